// testing/PeFixture.h - small PE32 and PE32+ images with a version resource,
// made by the tests themselves (no resource compiler needed).
#pragma once

#include "platform/PEImage.h"

#include <utility>
#include <vector>

namespace renovo {

// What the generated image holds. The defaults make a 32-bit i386 image
// whose file version is 1.2.0.15.
struct TPeImageSpec {
  bool Pe64 = false;       // PE32+ instead of PE32
  uint16_t Machine = 0;    // 0: i386 for PE32, AMD64 for PE32+
  bool WithVersion = true; // a version resource at all
  bool WithFixed = true;   // its fixed part
  TFileVersion FileVersion{1, 2, 0, 15};
  TFileVersion ProductVersion{1, 2, 0, 15};
  String Table = u"040904B0"; // the one string table
  std::vector<std::pair<String, String>> Strings = {{u"FileVersion", u"1.2.0.15"}};
  std::vector<uint32_t> Translations = {0x04B00409};
};

// The bytes of the image; its version data starts at PeVersionDataOffset.
TBytes BuildPeImage(const TPeImageSpec& Spec = {});
// Writes BuildPeImage(Spec) to Path (no seam).
void WritePeImage(const String& Path, const TPeImageSpec& Spec = {});

constexpr size_t PeVersionDataOffset = 0x258;

} // namespace renovo
