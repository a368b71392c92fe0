// oracle/provider/OraFormatsUni.h - Oracle's byte forms as the commands, record
// sets and parameters meet them: the text forms of a ROWID, the 7-byte DATE
// to and from the runtime's date-time, and time stamps to and from the SQL
// time stamp. Stateless.
#pragma once

#include "oracle/provider/OraValuesUni.h"
#include "rtl/Dates.h"

#include <array>
#include <cstdint>
#include <span>

namespace renovo {

// The bytes of a ROWID's parts, high byte first.
std::array<uint8_t, 2> Int16ToBytesBE(uint16_t Value);
std::array<uint8_t, 4> Int32ToBytesBE(uint32_t Value);

// The ROWID base-64 of Bytes: the standard alphabet, no padding, with
// -Shift zero bits (0, 2 or 4) before the first byte, so a 4-byte part
// (Shift -4) gives 6 characters and a 2-byte part (Shift -2) 3.
String RowIdBase64(std::span<const uint8_t> Bytes, int Shift);

// The text of a ROWID: the extended form of 18 characters (object, file,
// block, row) when the object number is not 0, else the restricted form
// BBBBBBBB.RRRR.FFFF in upper-case hexadecimal. Each writer raises
// EOraValueError SInvalidRowIdLength when the bytes are fewer than its layout
// needs.
//
// The 13 ROWID bytes of an OCI 7 cursor data area (little-endian object at 0,
// file at 4, block at 7 and row at 11, the last two taken either side of a
// padding byte).
String RowId7ToString(std::span<const uint8_t> RowId);
// The 14 bytes of a ROWID descriptor (little-endian object at 0, file at 4,
// block at 8, row at 12).
String RowIdDescToString(std::span<const uint8_t> Desc);
// The 13 physical ROWID bytes (a kind byte, then big-endian object at 1,
// file at 5, block at 7, row at 11).
String RowIdBytesToString(std::span<const uint8_t> Bytes);
// A universal ROWID: "*" and the base-64 of the bytes after the kind byte;
// at least 2 bytes.
String UniversalRowIdToString(std::span<const uint8_t> Bytes);

// The 7-byte DATE: century + 100, year of the century + 100, month, day,
// hour + 1, minute + 1, second + 1. A year before the common era reads as its
// magnitude. Fewer than 7 bytes raise EOraValueError SInvalidDateTimeLength;
// a date outside the calendar raises EConvertError SDateEncodeError, a time
// outside the day STimeEncodeError.
TTimeStamp OraDateToTimeStamp(std::span<const uint8_t> Date);
TDateTime OraDateToDateTime(std::span<const uint8_t> Date);
// Milliseconds since the start of year 1.
double OraDateToMSecs(std::span<const uint8_t> Date);
// Writes the 7 bytes (milliseconds are dropped); a Date of fewer bytes
// raises SInvalidDateTimeLength, a value before year 1 SDateEncodeError.
void DateTimeToOraDate(std::span<uint8_t> Date, TDateTime Value);
void MSecsToOraDate(std::span<uint8_t> Date, double MSecs);

// The null SQL time stamp for a null value; Fractions are milliseconds.
TSQLTimeStamp OraTimeStampToSQLTimeStamp(TOraTimeStamp& Value);
// All seven fields 0 make the value null; otherwise it is built from them
// (Fractions as milliseconds) in the local zone.
void SQLTimeStampToOraTimeStamp(TOraTimeStamp& Value, const TSQLTimeStamp& TimeStamp);

// The value's descriptor now belongs to another owner (htNative becomes
// htShared; other handle types stay).
void SetTimeStampHandleShared(TOraTimeStamp& Value);
void SetIntervalHandleShared(TOraInterval& Value);

} // namespace renovo
