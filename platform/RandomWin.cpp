// platform/RandomWin.cpp - random bytes from the system's preferred generator
// (BCryptGenRandom).
#include "platform/Random.h"
#include "platform/WinPrivate.h"

#include <bcrypt.h>
#include <cstdint>

namespace renovo {

bool SystemRandomBytes(void* Buffer, size_t Count) {
  auto* Pos = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const ULONG Part = Count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(Count);
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, Pos, Part, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    Pos += Part;
    Count -= Part;
  }
  return true;
}

} // namespace renovo
