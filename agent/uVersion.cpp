// agent/uVersion.cpp - file versions through the platform's PE reader.
#include "agent/uVersion.h"

#include "platform/Files.h"
#include "platform/PEImage.h"
#include "rtl/SysUtils.h"

namespace renovo {

bool GetFileVersion(const String& Path, uint16_t& Major, uint16_t& Minor, uint16_t& Release,
                    uint16_t& Build) {
  Major = Minor = Release = Build = 0;
  if (!FileSystem().FileExists(Path))
    return false;
  const std::optional<TFileVersion> Version = ReadFileVersion(Path);
  if (!Version)
    return false;
  Major = Version->Major;
  Minor = Version->Minor;
  Release = Version->Release;
  Build = Version->Build;
  return true;
}

String FileVersionString(const String& Path) {
  uint16_t Major, Minor, Release, Build;
  if (!GetFileVersion(Path, Major, Minor, Release, Build))
    return String();
  return Format(u"%d.%d.%d.%d", {Major, Minor, Release, Build});
}

} // namespace renovo
