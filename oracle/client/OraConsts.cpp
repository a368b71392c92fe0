// oracle/client/OraConsts.cpp - the Oracle layer's message texts.
#include "oracle/client/OraConsts.h"

namespace renovo {

extern const TMessageText OraMessages[];
extern const size_t OraMessageCount;

const TMessageText OraMessages[] = {
    {SNeedOCI81, u"Need Oracle 8i Call Interface"},
    {SNeedOCI90, u"Need Oracle 9 Call Interface"},
    {SCannotInitOCI, u"Can't initialize OCI. Error %d"},
    {SOCINotInited, u"OCI is not inizialized"},
    {SNeedOCI73, u"Need Oracle 7.3 Call Interface"},
    {SNeedOCI80, u"Need Oracle 8 Call Interface"},
    {SOCINotLinked, u"OCI function is not linked"},
    {SCannotLoadMTS, u"Cannot load MTS: "},
    {SOCINotFound, u"OCI is not found: "},
    {SOCINotFoundNoPath, u"OCI is not found"},
    {SCannotLoadOCI, u"Cannot load OCI: "},
    {SOCINotLoaded, u"OCI is not loaded."},
    {SOCIVersionNotSupported, u"OCI version %s is not supported"},
    {SInvalidOracleHome, u"Invalid OracleHome"},
    {SInvalidOracleHomeName, u"Invalid Oracle Home: "},
    {SCannotInitDirect, u"Can't initialize Direct mode"},
    {SEnvironmentInUse, u"OCI Environment cannot be released, because it is being used"},
    {SSvcCtxInUse, u"OCISvcCtx cannot be released, because it is being used"},
    {SInvalidRowIdLength, u"Invalid length %d of a ROWID value, at least %d expected"},
    {SUseUnicodeRequired, u"UseUnicode option must be set to True for Unicode OCI environment"},
    {SObjectNotExist, u"Object %s does not exist"},
    {SUnknownDatePart, u"Unknown datepart: %s"},
    {SMTSReadOnly, u"Readonly transactions are not supported with MTS"},
    {SInvalidObjectType, u"Invalid object type"},
    {SConnectionClosed, u"Operation is not allowed when the connection is closed"},
    {SLobNotAllocated, u"Lob is not allocated"},
    {SSvcCtxNotDefined, u"OCISvcCtx is not defined"},
    {SLobNotInited, u"Lob locator should be inited"},
    {SInvalidLobType, u"Invalid LOB type."},
    {SNeedUnicodeForClob, u"IsUnicode must be set to True for CLOB in Unicode OCI environment"},
    {SLobIncompleteUtf8,
     u"%s value ends inside a UTF-8 character: its last %d bytes cannot be written"},
    {SLobReadStalled, u"%s read delivered no data after %d bytes while more was announced"},
    {SSessionNotDefined, u"Session is not defined"},
    {SSessionNotConnected, u"Session is not connected"},
    {SCursorNotOpened, u"Cursor must be opened"},
    {SStmtCacheNotSupportedDirect, u"Statement cache is not supported in Direct mode"},
    {SUnknownOraParamType, u"Unknown data type of parameter %s"},
    {SParamArrayTooShort, u"%s parameter must be array with length %d"},
    {SInvalidOraTimeStamp, u"Invalid timestamp"},
    {SInvalidInterval, u"Invalid interval"},
    {SCannotConvertNumberToBCD, u"Cannot convert to Number to BCD"},
    {SInvalidNumberBytes, u"Invalid Oracle Number bytes: %s"},
    {SInvalidDateTimeLength, u"Invalid length %d of a date or timestamp value"},
    {SInvalidIntervalLength, u"Invalid length %d of an interval value, %d expected"},
    {SInvalidOraNumber, u"'%s' is not a valid Oracle Number value"},
    {SOraNumericOverflow, u"ORA-01426 numeric overflow"},
    {SOraInvalidNumber, u"ORA-01722 invalid number"},
    {SOraSignedYearWithBC, u"ORA-01819 signed year precludes use of BC/AD"},
    {SOraHH24WithMeridian, u"ORA-01818 'HH24' precludes use of meridian indicator"},
    {SOraFormatNotRecognized, u"ORA-01821 date format not recognized"},
    {SOraPictureEndsBeforeInput,
     u"ORA-01830 date format picture ends before converting entire input string"},
    {SOraMonthConflictsJulian, u"ORA-01833 month conflicts with Julian date"},
    {SOraDayConflictsJulian, u"ORA-01834 day of month conflicts with Julian date"},
    {SOraWeekdayConflictsJulian, u"ORA-01835 day of week conflicts with Julian date"},
    {SOraDateNotValidForMonth, u"ORA-01839 date not valid for month specified"},
    {SOraInputNotLongEnough, u"ORA-01840 input value not long enough for date format"},
    {SOraYearRange, u"ORA-01841 (full) year must be between -4713 and +9999, and not be 0"},
    {SOraInvalidMonth, u"ORA-01843 not a valid month"},
    {SOraInvalidWeekday, u"ORA-01846 not a valid day of the week"},
    {SOraDayOfMonthRange, u"ORA-01847 day of month must be between 1 and last day of month"},
    {SOraDayOfYearRange, u"ORA-01848 day of year must be between 1 and 365 (366 for leap year)"},
    {SOraHour12Range, u"ORA-01849 hour must be between 1 and 12"},
    {SOraHour24Range, u"ORA-01850 hour must be between 0 and 23"},
    {SOraMinuteRange, u"ORA-01851 minutes must be between 0 and 59"},
    {SOraSecondRange, u"ORA-01852 seconds must be between 0 and 59"},
    {SOraMeridianRequired, u"ORA-01855 AM/A.M. or PM/P.M. required"},
    {SOraEraRequired, u"ORA-01856 BC/B.C. or AD/A.D. required"},
    {SOraNonNumeric, u"ORA-01858 a non-numeric character was found where a numeric was expected"},
    {SOraLiteralMismatch, u"ORA-01861 literal does not match format string"},
    {SOraIntervalInvalid, u"ORA-01867: the interval is invalid"},
    {SOraNotComparable, u"ORA-01870 the intervals or datetimes are not mutually comparable"},
    {SOraIntervalLeadPrecision, u"ORA-01873: the leading pricision of interval is too small"},
    {SOraIntervalInvalidMonth, u"ORA-01843: not a valid month"},
    {SOraZoneHourRange, u"ORA-01874 time zone hour must be between -12 and 13"},
    {SOraZoneMinuteRange, u"ORA-01875 time zone minute must be between -59 and 59"},
    {SOraFieldNotFound, u"ORA-01878 specified field not found in datetime or interval"},
    {SOraFractionRange, u"ORA-01880 the fractional seconds must be between 0 and 999999999"},
    {SOraFormatTooLong, u"ORA-01801 date format is too long for internal buffer"},
};
const size_t OraMessageCount = sizeof(OraMessages) / sizeof(OraMessages[0]);

RENOVO_CLASS_IMPL(EOraValueError, Exception)

void RaiseOra(TMessageId Id) {
  throw EOraValueError(LoadResString(Id));
}

} // namespace renovo
