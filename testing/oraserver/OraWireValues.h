// testing/oraserver/OraWireValues.h - the test server's stored values on
// Oracle's wire: NUMBER, DATE and TIMESTAMP bytes made and read by the client
// library's value types, and the text form the server stores dates in.
#pragma once

#include "oracle/client/OraDateTimeUni.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraDecimal.h"

#include <string>
#include <string_view>

namespace renovo::oraserver {

// NUMBER bytes of a stored value: integers and reals as they are, text as
// Oracle number text. Throws EOraReply ORA-01722 for text that is not a
// number and ORA-01426 for a magnitude of 1E126 or more.
std::string EncodeNumber(const TSqlValue& V);
// The stored value of NUMBER bytes: an integer when it has no fraction and
// at most 18 digits, else a decimal; Oracle's infinities as doubles. Throws
// EOraReply ORA-01722 for bytes that are no NUMBER.
TSqlValue DecodeNumber(std::string_view Bytes);
// EncodeNumber's bytes written to Out: their count. Integers and decimals
// in the plain form the server stores them in ("-12.5", ".05") are written
// straight from their digits, a row's fetch costing no decimal arithmetic;
// any other value goes through EncodeNumber.
constexpr size_t NumberBytesCapacity = 21;
size_t WriteNumberBytes(const TSqlValue& V, uint8_t (&Out)[NumberBytesCapacity]);

// Date text as the server stores it: "YYYY-MM-DD HH:MM:SS" for a DATE, a
// TIMESTAMP(p) with "." and p digits of fraction after it, a TIMESTAMP
// WITH TIME ZONE with its zone after that (" +hh:mm"), the time being the
// zone's own. So a value's text tells its type, the digits FF writes and
// its zone.
//
// How a value keeps a zone: tzNone drops it (the zone's time stays), tzKeep
// keeps it (text without one gets the session's, +00:00), tzSession moves
// the time to the session's zone and drops it.
enum TZoneForm { tzNone, tzKeep, tzSession };
// The form of a value of a type: Digits of fraction (-1: a DATE's none),
// its zone.
struct TStampForm {
  int Digits = -1;
  TZoneForm Zone = tzNone;
};

// The stored text of "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or with ".fraction"
// (up to 9 digits; a "T" may stand for the blank): the fraction without
// trailing zeros. Throws EOraReply ORA-01861 for other text and the ORA
// error of a field out of range.
std::string NormalizeDateTime(std::string_view Text);
// Stored date text (or text NormalizeDateTime takes) in Form: the fraction
// rounded to Form's digits (a DATE's cut off), the zone as Form keeps it.
// Throws as NormalizeDateTime.
std::string StampAs(std::string_view Text, TStampForm Form);
// AT TIME ZONE: the instant of stored date text (without a zone, in the
// session's, UTC) in the zone of Minutes east of UTC, with that zone.
std::string StampAtZone(std::string_view Text, int Minutes);
// True for date text in the server's form.
bool IsStoredDateText(std::string_view Text);
// The NLS parameter whose format writes stored date text as text:
// NLS_DATE_FORMAT, NLS_TIMESTAMP_FORMAT or NLS_TIMESTAMP_TZ_FORMAT.
const char* NlsDateFormatName(std::string_view Text);
// Two stored dates in time order (values with zones as instants; one
// without in the session's zone, UTC): -1, 0 or 1.
int CompareStoredDates(std::string_view A, std::string_view B);
// The parts of stored date text (in its zone's time), and the stored text
// of parts (the fraction without trailing zeros). Throw as
// NormalizeDateTime.
TOraDateTimeParts DateTimeParts(std::string_view Text);
std::string DateTimeText(const TOraDateTimeParts& Parts);
// TO_CHAR and TO_DATE/TO_TIMESTAMP: stored date text by an Oracle format
// model and back, into Form. Throw EOraReply with the model's error. FF
// without digits writes the value's own. A model's time zone elements
// (TZH, TZM, TZR, TZD) write the value's zone (the session's, UTC, for a
// value without one); in a parsed model they end it and the zone is read
// from the text's end, a region's name refused (ORA-01882). Text that does
// not match a model is tried with the elements Oracle tries instead (MON
// for MONTH and back, MON or MONTH for MM, YYYY for YY, RRRR for RR).
// Names are those of the date language Language names (see DateLanguage;
// AMERICAN's for one the server does not carry).
std::string FormatDateTime(std::string_view Text, std::string_view Model,
                           std::string_view Language);
std::string ParseDateTime(std::string_view Text, std::string_view Model, TStampForm Form,
                          std::string_view Language);
// The date language of an NLS_DATE_LANGUAGE value (letter case aside):
// AMERICAN, ENGLISH, GERMAN or KOREAN, with Oracle's names; nullptr for a language
// the server does not carry.
const TOraDateLanguage* DateLanguage(std::string_view Name);
// Seconds since 1970-01-01 of a date's parts (proleptic Gregorian, the
// fraction left out), and the parts of such seconds.
int64_t CivilSeconds(const TOraDateTimeParts& Parts);
TOraDateTimeParts CivilParts(int64_t Seconds);
// A zone's offset from its text ("+02:00", "-5", "UTC", "GMT", "Z"): true,
// with its minutes east of UTC, when it is one; throws EOraReply ORA-01874
// or ORA-01875 for an hour or minute out of range.
bool ZoneOffset(std::string_view Zone, int& Minutes);
// The stored text of a zone of Minutes east of UTC: " +hh:mm".
std::string ZoneText(int Minutes);
// Takes a time zone off the end of date text (as ZoneOffset reads it):
// true, with its offset in minutes, when there is one.
bool SplitZone(std::string& Text, int& OffsetMinutes);

// DATE bytes (7) or TIMESTAMP bytes (7 without fraction, else 11) of stored
// date text, a zoned one's in its zone's time. Throws as NormalizeDateTime.
std::string EncodeDateTime(std::string_view Text, bool Timestamp);
// EncodeDateTime's bytes written to Out: their count. Text of the stored
// form with a year from 1 on is read straight into its bytes; any other
// text (and any invalid value, for its error) goes through EncodeDateTime.
constexpr size_t DateTimeBytesCapacity = 11;
size_t WriteDateTimeBytes(std::string_view Text, bool Timestamp,
                          uint8_t (&Out)[DateTimeBytesCapacity]);
// TIMESTAMP WITH TIME ZONE bytes (13) of stored date text (without a zone,
// in the session's, +00:00). Throws as NormalizeDateTime.
std::string EncodeTimestampTZ(std::string_view Text);
// The stored text of 7, 11 or 13 bytes (13: with its zone) in Form. Throws
// ETnsProtocolError for bytes that are no valid date.
std::string DecodeDateTime(std::string_view Bytes, TStampForm Form);

// Intervals' bytes (a DAY TO SECOND of a count of days, a YEAR TO MONTH of
// months): days, hours, minutes, seconds and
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

// An INTERVAL DAY TO SECOND that SQL computes with (a literal, NUMTODSINTERVAL,
// TO_DSINTERVAL, a bind, interval and time stamp arithmetic) is kept as its
// seconds, exact: ValueMark, DayIntervalTag and the marked number of the
// seconds without its own ValueMark, so that such values order under memcmp
// as the intervals do and a result column of them tells its type.
// The value carries its precisions after the number: ValueMark, the
// leading precision's digit and (DAY TO SECOND) the fraction's, Oracle's
// defaults DAY(2) TO SECOND(6) and YEAR(2) but for a column's (or a
// CAST's) value, so that its text is written with its column's. An
// interval column's collation (IntervalCollation) compares without them;
// under memcmp they order only among equal intervals, and equal intervals
// are as long (SQLite's join filters may tell values apart by length).
constexpr char DayIntervalTag = 'S';
constexpr int DefaultIntervalLeading = 2;
constexpr int DefaultIntervalFraction = 6;
std::string MarkedDayInterval(const TDecimal& Seconds, int Leading = DefaultIntervalLeading,
                              int Fraction = DefaultIntervalFraction);
// True, with the seconds, for text of that form.
bool ParseDayInterval(std::string_view Text, TDecimal& Seconds);
// An INTERVAL YEAR TO MONTH likewise: ValueMark, MonthIntervalTag and the
// marked number of its months.
constexpr char MonthIntervalTag = 'Y';
std::string MarkedMonthInterval(int64_t Months, int Leading = DefaultIntervalLeading);
bool ParseMonthInterval(std::string_view Text, int64_t& Months);
// Text without the precisions an interval carries; other text as it is.
std::string_view WithoutIntervalPrecisions(std::string_view Text);
// An interval's text as Oracle writes it (TO_CHAR, conversion to text): its
// leading field with at least its precision's digits, the seconds with
// its fraction's ("+001 02:03:04.50", "-02-03"); false for a value that is
// no interval.
bool IntervalText(std::string_view Text, std::string& Out);
// INTERVAL DAY TO SECOND bytes of Seconds, FractionDigits of the seconds'
// fraction kept (rounded). Throws EOraReply ORA-01873 for more than
// 999999999 days.
std::string EncodeDaySeconds(const TDecimal& Seconds, int FractionDigits);
// The seconds of INTERVAL DAY TO SECOND bytes; throws as DecodeIntervalDS.
TDecimal DecodeDaySeconds(std::string_view Bytes);
// The fields of an interval literal, from the leading to the trailing one.
enum TIntervalField { ifYear, ifMonth, ifDay, ifHour, ifMinute, ifSecond };
// The text of INTERVAL 'text' Leading(LeadingDigits) TO Trailing(FractionDigits)
// of days to seconds ("d hh:mi:ss.f" and its parts from Leading to
// Trailing): its seconds, the fraction rounded to FractionDigits. Throws
// EOraReply ORA-01867 for text of another form, ORA-01873 when the leading
// field has more than LeadingDigits digits, ORA-01850, -01851 or -01852 for
// an hour, minute or second out of range.
TDecimal DayIntervalLiteral(std::string_view Text, TIntervalField Leading, TIntervalField Trailing,
                            int LeadingDigits, int FractionDigits);
// The same for years and months ("y-m", "y" or "m"): months. ORA-01843 for
// a month above 11 after years.
int64_t MonthIntervalLiteral(std::string_view Text, TIntervalField Leading, TIntervalField Trailing,
                             int LeadingDigits);

// The 16-byte OID of an object or collection type, made from its name (the
// dictionary's TYPE_OID and the type OID of object values and binds);
// "SYS.XMLTYPE" gives the fixed OID of that type.
std::string TypeOid(std::string_view Name);

} // namespace renovo::oraserver
