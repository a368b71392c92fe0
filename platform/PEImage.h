// platform/PEImage.h - what is read from PE/COFF executable files: the
// machine type and the version resource (VS_VERSIONINFO), for 32-bit (PE32)
// and 64-bit (PE32+) images.
#pragma once

#include "platform/Types.h"

#include <optional>
#include <vector>

namespace renovo {

// Machine types of the COFF header that callers test for.
constexpr uint16_t peMachineI386 = 0x014C;
constexpr uint16_t peMachineAmd64 = 0x8664;

// The four 16-bit words of a version: major, minor, release, build.
struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// One text of the version resource's string tables.
struct TVersionString {
  String Table; // language and code page as eight hexadecimal digits ("040904B0")
  String Name;  // "FileVersion", "ProductName", ...
  String Value;
};

// The version resource of an image.
struct TVersionInfo {
  bool HasFixed = false;       // the fixed part is present and signed
  TFileVersion FileVersion;    // from the fixed part
  TFileVersion ProductVersion; // from the fixed part
  // The translations: language in the low word, code page in the high word.
  std::vector<uint32_t> Translations;
  std::vector<TVersionString> Strings;

  // The value of Name in Table, both compared without regard to ASCII case;
  // nullptr when there is none.
  const String* FindString(StringView Table, StringView Name) const;
};

// The machine field of the file's COFF header; 0 when the file is missing,
// cannot be read, or is not a PE image.
uint16_t ReadPEMachine(const String& Path);

// The version resource of the PE image at Path; none when the file is
// missing, unreadable, no PE image, truncated, malformed, or has no version
// resource. Every offset in the file is checked before it is read, so no
// input reads outside the file. Reads go through the file seam.
std::optional<TVersionInfo> ReadVersionInfo(const String& Path);
// The fixed file version of the image at Path; none as above, and also when
// the version resource lacks its fixed part.
std::optional<TFileVersion> ReadFileVersion(const String& Path);

// The fixed file version as the system's own version service reads it
// (GetFileVersionInfoW and VerQueryValueW on Windows); none where the system
// has no such service, and as for ReadFileVersion. It bypasses the file seam.
std::optional<TFileVersion> ReadSystemFileVersion(const String& Path);

// ReadVersionInfo over an image held in memory.
std::optional<TVersionInfo> ParseVersionInfo(const uint8_t* Image, size_t Size);

} // namespace renovo
