// agent/uVersion.h - the managed executable's file version from its version
// resource.
#pragma once

#include "platform/Types.h"

namespace renovo {

// Reads the four version words of the executable at Path; all four are 0
// first. False when the file is missing or has no readable version resource.
bool GetFileVersion(const String& Path, uint16_t& Major, uint16_t& Minor, uint16_t& Release,
                    uint16_t& Build);
// The file version as "major.minor.release.build" in plain decimal, or empty
// text when GetFileVersion gives False.
String FileVersionString(const String& Path);

} // namespace renovo
