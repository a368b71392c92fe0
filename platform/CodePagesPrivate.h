// platform/CodePagesPrivate.h - what the code-page conversions of every
// system share: UTF-16 in bytes, which is converted unit by unit (a lone
// surrogate stays as it is) rather than by the system's converter.
#pragma once

#include "platform/Types.h"

#include <string>
#include <string_view>

namespace renovo {

constexpr uint32_t CP_UTF16LE = 1200;
constexpr uint32_t CP_UTF16BE = 1201;

// UTF-16 bytes in either order; a trailing odd byte becomes U+FFFD.
void Utf16BytesToString(std::string_view Text, bool BigEndian, String& Out);
// The units of Text as bytes in either order.
void StringToUtf16Bytes(StringView Text, bool BigEndian, std::string& Out);

} // namespace renovo
