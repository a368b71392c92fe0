// access/DAConsts.cpp - the access layer's message texts.
#include "access/DAConsts.h"

namespace renovo {

extern const TMessageText AccessMessages[];
extern const size_t AccessMessageCount;

const TMessageText AccessMessages[] = {
    {SInvalidProviderName, u"%s is not a valid provider name"},
    {SProviderNotRegistered,
     u"%s provider is not registered. You should add the %s unit to the uses clause of any unit "
     u"in your project or place the %s component on the form."},
    {SProviderNotDefined, u"Provider is not defined"},
    {SInvalidOptionName, u"\"%s\" is not a valid option name for %s UniProvider"},
    {SInvalidOptionValue, u"Invalid value: %s for option %s"},
    {SUnknownParamDataType, u"Unknown data type"},
    {SEventsNotSupported, u"Event notification is not supported by DBMS or provider"},
    {SMTSNotSupported, u"MS DTC transactions not supported"},
    {SOperationNotSupported, u"Operation is not supported by the database"},
    {SInTransaction, u"Can't perform operation on active transaction"},
    {SNotInTransaction, u"Can't perform operation on inactive transaction"},
    {SInvalidBulkSQL, u"The SQL statement is not allowable for a bulk operation"},
    {SInvalidBatchParamsCount, u"Invalid batch parameters count"},
    {SArrayIndexOutOfRange, u"Array index out of range"},
    {SFetchCanceled, u"Query opening was canceled during data fetching"},
    {SUnexpectedChar, u"Unexpected character"},
    {SUnexpectedElse, u"Unexpected {else}"},
    {SUnexpectedEndif, u"Unexpected {endif}"},
    {SIfNotCompleted, u"{if} statement not completed"},
    {SEmptyMacroOrFunctionName, u"Empty macro or function name"},
    {SEmptyFunctionName, u"Empty function name"},
    {SInvalidBracketCount, u"Invalid bracket count in function call"},
    {SWrongArgCnt, u"Wrong argument count for function: %s"},
    {SUnknownFunction, u"Unknown function: %s"},
    {SInvalidYearMonthDay, u"Invalid year-month-day string. The format is {date 'yyyy-mm-dd'}"},
    {SInvalidHourMinuteSecond,
     u"Invalid hour-minute-second string. The format is {time 'hh:mm:ss'}"},
    {SInvalidTimestamp,
     u"Invalid timestamp string. The format is {timestamp 'yyyy-mm-dd hh:mm:ss'}"},
    {SMacroTooDeep,
     u"Macro %s: macro values nested more than %d levels deep (a macro refers to itself)"},
    {SEscapeTooDeep, u"SQL escapes nested more than %d levels deep"},
    {SCannotConnect, u"Cannot connect to database"},
    {SPoolingNotAllowed, u"Operation is not allowed when Pooling is True"},
    {SConnectionParameterUnknown, u"Connection parameter is unknown"},
    {SMultipleTransactionsNotSupported, u"Multiple transactions are not supported by the database"},
    {SConnectionInTransactionNotActive, u"One of the connections in the transaction is not active"},
    {SMTSIsolationNotSupported, u"Transaction isolation level is not supported with MTS"},
    {SLoginServer, u"SERVER"},
    {SLoginUsername, u"USERNAME"},
    {SLoginPassword, u"PASSWORD"},
    {SMTSCallFailed, u"The transaction coordinator failed with code 0x%s"},
    {SOperationOnActiveConnection, u"This operation is not allowed on active connection"},
    {SConnectionNotDefined, u"Connection is not defined"},
    {SConnectionNotConnected, u"Connection is not connected"},
    {SCyclicMacroConditions, u"Cyclic macros conditions"},
    {SConnectionParameterNameMissing, u"Connection parameter name missing"},
    {SConnectionParameterAddedTwice, u"Connection parameter cannot be added twice: %s"},
    {SConnectionParameterNameUnknown, u"Connection parameter name is unknown: %s"},
    {SInvalidConnectionParameterValue, u"Invalid connection parameter value:\r\n%s=%s"},
    {SCouldNotConvertToOrdinal, u"Could not convert into ordinal value"},
    {SCouldNotConvertToBoolean, u"Could not convert into boolean value"},
    {SCouldNotConvertToEnumeration, u"Could not convert into enumeration"},
    {SMaxConnectionsReached, u"Maximum connections reached in pool"},
};
const size_t AccessMessageCount = sizeof(AccessMessages) / sizeof(AccessMessages[0]);

} // namespace renovo
