// testing/oraserver/OraWireValues.h - exact conversions between the text the
// test server stores and Oracle's NUMBER, DATE and TIMESTAMP byte formats.
// Kept apart so that it can later give way to the library's own value types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace renovo::oraserver {

// Decimal text ("-123.45", "1E-10", "42") to NUMBER bytes, exactly; values with
// more than 40 significant digits are rounded half away from zero. Throws
// EOraReply ORA-01722 for text that is not a number and ORA-01426 when the
// magnitude is 1E126 or more; magnitudes below 1E-130 become zero.
std::string EncodeOraNumber(std::string_view Text);
// NUMBER bytes to canonical decimal text: no exponent, no redundant zeros
// ("0.5", "100", "-1.5"), "-" for negative values. The two
// infinities give "-1E126" and "1E126". Throws ETnsProtocolError for bytes that
// cannot be a NUMBER.
std::string DecodeOraNumber(std::string_view Bytes);

// Parts of a DATE or TIMESTAMP.
struct TOraDateTime {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  uint32_t Nanos = 0;
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or with ".fraction" (up to 9 digits; a
// "T" may stand for the blank). Throws EOraReply ORA-01861 for other text and
// ORA-01847/ORA-01843/ORA-01850.. for fields out of range.
TOraDateTime ParseOraDateTime(std::string_view Text);
// "YYYY-MM-DD HH:MM:SS", with ".fraction" (trailing zeros dropped) when the
// nanoseconds are not zero. This is the form the server stores.
std::string FormatOraDateTime(const TOraDateTime& D);

// 7 bytes (DATE) or 11 bytes (TIMESTAMP, nanoseconds big-endian).
std::string EncodeOraDate(const TOraDateTime& D);
std::string EncodeOraTimestamp(const TOraDateTime& D);
// 7, 11 or 13 bytes (zone bytes ignored). Throws ETnsProtocolError otherwise.
TOraDateTime DecodeOraDateTime(std::string_view Bytes);

} // namespace renovo::oraserver
