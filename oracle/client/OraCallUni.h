// oracle/client/OraCallUni.h - the call-interface unit: the descriptor types
// of datetime values, Oracle character sets of code pages, and Oracle format
// models that write dates and times the way the process settings do.
#pragma once

#include "platform/Types.h"

#include <cstdint>

namespace renovo {

// Descriptor types of datetime values (the published call interface's numbers).
constexpr uint32_t OCI_DTYPE_TIMESTAMP = 68;
constexpr uint32_t OCI_DTYPE_TIMESTAMP_TZ = 69;
constexpr uint32_t OCI_DTYPE_TIMESTAMP_LTZ = 70;

// The Oracle character-set id of a Windows code page; 0 for a page Oracle
// has no set for. 65001 (UTF-8) answers DefaultCharsetForVersion(Version).
int CodePageToCharsetId(uint32_t CodePage, int Version);
// The UTF-8 character set of a client version number (10201 for 10.2.0.1):
// 873 above 8999, 871 from 8000, 870 from 7000, 0 below.
int DefaultCharsetForVersion(int Version);
// The most bytes one character of the set can take.
int MaxCharBytes(int CharsetId);
// The character width class: 1 below 1000, 4 for 1860 and 1863, else 2.
int CharsetCharWidth(int CharsetId);

// Oracle datetime format models built from the process settings' short date
// and long time formats and separators.
String GetOraDateFormat();
String GetOraTimeFormat(bool WithFraction);
// The date and time models joined by a blank; the time has fractions when
// Precision is not 0.
String GetOraTimeStampFormat(int Precision);
// GetOraTimeStampFormat + " TZH:TZM".
String GetOraTimeStampTZFormat(int Precision);

} // namespace renovo
