// oracle/client/OraConsts.h - ids of the Oracle layer's message texts. The
// Oracle layer's messages start at 65024.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TOraMessage : TMessageId {
  SNeedOCI81 = 65024,                // "Need Oracle 8i Call Interface"
  SNeedOCI90 = 65025,                // "Need Oracle 9 Call Interface"
  SCannotInitOCI = 65052,            // "Can't initialize OCI. Error %d"
  SOCINotInited = 65053,             // "OCI is not inizialized"
  SNeedOCI73 = 65054,                // "Need Oracle 7.3 Call Interface"
  SNeedOCI80 = 65055,                // "Need Oracle 8 Call Interface"
  SOCINotLinked = 65067,             // "OCI function is not linked"
  SCannotLoadMTS = 65068,            // "Cannot load MTS: " + path
  SOCINotFound = 65069,              // "OCI is not found: " + path
  SOCINotFoundNoPath = 65070,        // "OCI is not found"
  SCannotLoadOCI = 65071,            // "Cannot load OCI: " + file
  SOCINotLoaded = 65072,             // "OCI is not loaded."
  SOCIVersionNotSupported = 65073,   // "OCI version %s is not supported"
  SInvalidOracleHome = 65074,        // "Invalid OracleHome"
  SInvalidOracleHomeName = 65075,    // "Invalid Oracle Home: " + name
  SCannotInitDirect = 65076,         // "Can't initialize Direct mode"
  SEnvironmentInUse = 65077,         // releasing an environment in use
  SSvcCtxInUse = 65078,              // releasing a service context in use
  SInvalidInterval = 65045,          // "Invalid interval"
  SCannotConvertNumberToBCD = 65046, // "Cannot convert to Number to BCD"
  SInvalidNumberBytes = 65064,       // "Invalid Oracle Number bytes: %s"
  SInvalidDateTimeLength = 65065,    // "Invalid length %d of a date or timestamp value"
  SInvalidIntervalLength = 65066,    // "Invalid length %d of an interval value, %d expected"
};

// Texts that imitate server errors. They begin with the Oracle error number
// and are raised as plain exceptions, not as Oracle errors.
inline constexpr const char16_t* SOraNumericOverflow = u"ORA-01426 numeric overflow";
inline constexpr const char16_t* SOraInvalidNumber = u"ORA-01722 invalid number";
inline constexpr const char16_t* SOraSignedYearWithBC =
    u"ORA-01819 signed year precludes use of BC/AD";
inline constexpr const char16_t* SOraHH24WithMeridian =
    u"ORA-01818 'HH24' precludes use of meridian indicator";
inline constexpr const char16_t* SOraFormatNotRecognized = u"ORA-01821 date format not recognized";
inline constexpr const char16_t* SOraPictureEndsBeforeInput =
    u"ORA-01830 date format picture ends before converting entire input string";
inline constexpr const char16_t* SOraMonthConflictsJulian =
    u"ORA-01833 month conflicts with Julian date";
inline constexpr const char16_t* SOraDayConflictsJulian =
    u"ORA-01834 day of month conflicts with Julian date";
inline constexpr const char16_t* SOraWeekdayConflictsJulian =
    u"ORA-01835 day of week conflicts with Julian date";
inline constexpr const char16_t* SOraDateNotValidForMonth =
    u"ORA-01839 date not valid for month specified";
inline constexpr const char16_t* SOraInputNotLongEnough =
    u"ORA-01840 input value not long enough for date format";
inline constexpr const char16_t* SOraYearRange =
    u"ORA-01841 (full) year must be between -4713 and +9999, and not be 0";
inline constexpr const char16_t* SOraInvalidMonth = u"ORA-01843 not a valid month";
inline constexpr const char16_t* SOraInvalidWeekday = u"ORA-01846 not a valid day of the week";
inline constexpr const char16_t* SOraDayOfMonthRange =
    u"ORA-01847 day of month must be between 1 and last day of month";
inline constexpr const char16_t* SOraDayOfYearRange =
    u"ORA-01848 day of year must be between 1 and 365 (366 for leap year)";
inline constexpr const char16_t* SOraHour12Range = u"ORA-01849 hour must be between 1 and 12";
inline constexpr const char16_t* SOraHour24Range = u"ORA-01850 hour must be between 0 and 23";
inline constexpr const char16_t* SOraMinuteRange = u"ORA-01851 minutes must be between 0 and 59";
inline constexpr const char16_t* SOraSecondRange = u"ORA-01852 seconds must be between 0 and 59";
inline constexpr const char16_t* SOraMeridianRequired = u"ORA-01855 AM/A.M. or PM/P.M. required";
inline constexpr const char16_t* SOraEraRequired = u"ORA-01856 BC/B.C. or AD/A.D. required";
inline constexpr const char16_t* SOraNonNumeric =
    u"ORA-01858 a non-numeric character was found where a numeric was expected";
inline constexpr const char16_t* SOraLiteralMismatch =
    u"ORA-01861 literal does not match format string";
inline constexpr const char16_t* SOraIntervalInvalid = u"ORA-01867: the interval is invalid";
inline constexpr const char16_t* SOraNotComparable =
    u"ORA-01870 the intervals or datetimes are not mutually comparable";
inline constexpr const char16_t* SOraIntervalLeadPrecision =
    u"ORA-01873: the leading pricision of interval is too small";
inline constexpr const char16_t* SOraIntervalInvalidMonth = u"ORA-01843: not a valid month";
inline constexpr const char16_t* SOraZoneHourRange =
    u"ORA-01874 time zone hour must be between -12 and 13";
inline constexpr const char16_t* SOraZoneMinuteRange =
    u"ORA-01875 time zone minute must be between -59 and 59";
inline constexpr const char16_t* SOraFieldNotFound =
    u"ORA-01878 specified field not found in datetime or interval";
inline constexpr const char16_t* SOraFractionRange =
    u"ORA-01880 the fractional seconds must be between 0 and 999999999";

// Raises the plain exception with Text.
[[noreturn]] void RaiseOra(const char16_t* Text);

} // namespace renovo
