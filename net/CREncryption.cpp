// net/CREncryption.cpp - the value encryptor's process-wide random generator.
#include "net/CRRNG.h"
#include "net/NetInitPrivate.h"

#include <memory>

namespace renovo {

static std::unique_ptr<TScRandomLFSR> GEncryptionRandom;

void CreateEncryptionRandom() {
  GEncryptionRandom = std::make_unique<TScRandomLFSR>();
}

void FreeEncryptionRandom() {
  GEncryptionRandom.reset();
}

} // namespace renovo
