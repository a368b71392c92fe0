// platform/PEImagePosix.cpp - no system service reads version resources here;
// the PE reader of PEImage.cpp is the only one.
#include "platform/PEImage.h"

namespace renovo {

std::optional<TFileVersion> ReadSystemFileVersion(const String& /*Path*/) {
  return std::nullopt;
}

} // namespace renovo
