// platform/Types.h - the basic value types every layer shares: text kinds,
// sized integers, and UTF-8/UTF-16 conversion at OS boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace renovo {

// UTF-16 code units; every length, position and offset in characters counts these.
using String = std::u16string;
using WideString = std::u16string;
using StringView = std::u16string_view;
using Char = char16_t;
using WideChar = char16_t;
// Bytes in the process ANSI code page (see platform/CodePages.h).
using AnsiString = std::string;
using AnsiChar = char;
using TBytes = std::vector<uint8_t>;

using Byte = uint8_t;
using ShortInt = int8_t;
using SmallInt = int16_t;
using Word = uint16_t;
using Integer = int32_t;
using Cardinal = uint32_t;
using LongWord = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;
using Extended = long double;
// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must be the 80-bit x87 format");
static_assert(sizeof(Char) == 2);

// The 32-bit Windows program (i686-w64-mingw32) is what ships, but its suites
// run only where the kernel runs 32-bit programs; elsewhere the 64-bit
// Windows tree stands in for it. What that tree cannot show about the 32-bit
// layouts that cross a boundary (records, call-interface values and cells,
// handles, the system's structures) each layer states where the layout is
// declared, under this condition, so that a wrong size fails the 32-bit
// build.
#if defined(_WIN32) && !defined(_WIN64)
#define RENOVO_WIN32_I686 1
#else
#define RENOVO_WIN32_I686 0
#endif

#if RENOVO_WIN32_I686
static_assert(sizeof(void*) == 4 && sizeof(NativeInt) == 4 && sizeof(NativeUInt) == 4);
static_assert(sizeof(Extended) == 12 && sizeof(TDateTime) == 8);
// The system's structures align 64-bit members to 8 bytes; Char and the
// system's wide characters are the same units.
static_assert(alignof(int64_t) == 8 && alignof(double) == 8);
static_assert(sizeof(wchar_t) == sizeof(Char));
#endif

// Strict conversions between UTF-8 and UTF-16. Ill-formed input (bad UTF-8
// sequences, lone surrogates) becomes U+FFFD, never an exception: these run at
// OS boundaries (file names, argv, environment), where the text is not ours.
String Utf8ToString(std::string_view Text);
std::string StringToUtf8(StringView Text);

// The same conversions into a buffer of DestSize units (bytes) that the
// caller owns. They stop before the first character whose units (bytes) do
// not fit, and return how many they wrote. Text.size() units always suffice
// for Utf8ToUtf16, 3 * Text.size() bytes for Utf16ToUtf8.
size_t Utf8ToUtf16(std::string_view Text, Char* Dest, size_t DestSize);
size_t Utf16ToUtf8(StringView Text, char* Dest, size_t DestSize);
// The number of units (bytes) the whole of Text converts to.
size_t Utf8ToUtf16Length(std::string_view Text);
size_t Utf16ToUtf8Length(StringView Text);

// ASCII-only literal helper for code that builds text from char literals.
String AsciiToString(std::string_view Text);

} // namespace renovo
