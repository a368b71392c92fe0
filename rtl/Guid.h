// rtl/Guid.h - GUIDs and their text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "platform/Types.h"

#include <cstdint>

namespace renovo {

// 16 bytes: D1, D2 and D3 are numbers (little-endian in memory), D4 eight bytes
// in text order.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID&) const = default;
};
static_assert(sizeof(TGUID) == 16);

// 38 characters, upper-case hexadecimal digits.
String GUIDToString(const TGUID& Guid);
// Exactly 38 characters: "{", 8 hexadecimal digits, "-", 4, "-", 4, "-", 4,
// "-", 12, "}", digits in either case. StringToGUID raises EConvertError
// SInvalidGUID.
TGUID StringToGUID(StringView S);
bool TryStringToGUID(StringView S, TGUID& Guid);
// A random (version 4) GUID.
TGUID CreateGUID();

} // namespace renovo
