// testing/oraserver/OraWireValues.h - the test server's stored values on
// Oracle's wire: NUMBER, DATE and TIMESTAMP bytes made and read by the client
// library's value types, and the text form the server stores dates in.
#pragma once

#include "oracle/client/OraDateTimeUni.h"
#include "testing/oraserver/OraDatabase.h"

#include <string>
#include <string_view>

namespace renovo::oraserver {

// NUMBER bytes of a stored value: integers and reals as they are, text as
// Oracle number text. Throws EOraReply ORA-01722 for text that is not a
// number and ORA-01426 for a magnitude of 1E126 or more.
std::string EncodeNumber(const TSqlValue& V);
// The stored value of NUMBER bytes: an integer when it has no fraction and
// at most 18 digits, else the nearest real. Throws ETnsProtocolError for
// bytes that are not a NUMBER.
TSqlValue DecodeNumber(std::string_view Bytes);

// Date text as the server stores it: "YYYY-MM-DD HH:MM:SS", with ".fraction"
// (trailing zeros dropped) when the nanoseconds are not zero. Accepts
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or with ".fraction" (up to 9 digits; a
// "T" may stand for the blank). Throws EOraReply ORA-01861 for other text and
// the ORA error of a field out of range.
std::string NormalizeDateTime(std::string_view Text);
// The parts of date text in the server's form, and that text of parts.
// Throw as NormalizeDateTime.
TOraDateTimeParts DateTimeParts(std::string_view Text);
std::string DateTimeText(const TOraDateTimeParts& Parts);
// TO_CHAR and TO_DATE/TO_TIMESTAMP: date text in the server's form by an
// Oracle format model and back (the fraction dropped unless Timestamp).
// Throw EOraReply with the model's error.
// A model's time zone elements (TZH, TZM, TZR, TZD) write the server's
// zone, UTC; in a parsed model they end it, the zone is read from the text's
// end and the time moved to UTC.
std::string FormatDateTime(std::string_view Text, std::string_view Model);
std::string ParseDateTime(std::string_view Text, std::string_view Model, bool Timestamp);
// Seconds since 1970-01-01 of a date's parts (proleptic Gregorian, the
// fraction left out), and the parts of such seconds.
int64_t CivilSeconds(const TOraDateTimeParts& Parts);
TOraDateTimeParts CivilParts(int64_t Seconds);
// Takes a time zone off the end of date text ("+02:00", "-05", "UTC",
// "GMT", "Z"): true, with its offset in minutes, when there is one.
bool SplitZone(std::string& Text, int& OffsetMinutes);
// Date text in the server's form at OffsetMinutes from UTC, moved to UTC.
std::string ShiftToUtc(std::string_view Text, int OffsetMinutes);

// DATE bytes (7) or TIMESTAMP bytes (7 without fraction, else 11) of date
// text in the server's form. Throws as NormalizeDateTime.
std::string EncodeDateTime(std::string_view Text, bool Timestamp);
// TIMESTAMP WITH TIME ZONE bytes (13) of date text taken as UTC, the
// server's zone. Throws as NormalizeDateTime.
std::string EncodeTimestampTZ(std::string_view Text);
// The server's date text of 7, 11 or 13 bytes (the zone bytes are not
// applied). Throws ETnsProtocolError for bytes that are no valid date.
std::string DecodeDateTime(std::string_view Bytes);

// Intervals: INTERVAL DAY TO SECOND is kept as a count of days, INTERVAL
// YEAR TO MONTH as text of MonthsMarker and a count of months (the forms
// date arithmetic takes). Their bytes: days, hours, minutes, seconds and
// nanoseconds (11), years and months (5), each field biased and signed as
// the whole. Decoding throws ETnsProtocolError for bytes of another size.
std::string EncodeIntervalDS(double Days, int FractionDigits = 9);
double DecodeIntervalDS(std::string_view Bytes);
std::string EncodeIntervalYM(int64_t Months);
int64_t DecodeIntervalYM(std::string_view Bytes);
// TO_DSINTERVAL's text ("[+|-]d hh:mi:ss[.f]") as days and TO_YMINTERVAL's
// ("[+|-]y-m") as months. Throw EOraReply ORA-01867 for other text.
double DayIntervalText(std::string_view Text);
int64_t MonthIntervalText(std::string_view Text);

// The 16-byte OID of an object or collection type, made from its name (the
// dictionary's TYPE_OID and the type OID of object values and binds);
// "SYS.XMLTYPE" gives the fixed OID of that type.
std::string TypeOid(std::string_view Name);

} // namespace renovo::oraserver
