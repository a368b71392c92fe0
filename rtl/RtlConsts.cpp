// rtl/RtlConsts.cpp - the runtime's message texts.
#include "rtl/RtlConsts.h"

namespace renovo {

extern const TMessageText RtlMessages[];
extern const size_t RtlMessageCount;

const TMessageText RtlMessages[] = {
    {SAssertionFailure, u"Assertion failure"},
    {SAssertError, u"%s (%s, line %d)"},
    {SInvalidFormat, u"Format '%s' invalid or incompatible with argument"},
    {SArgumentMissing, u"No argument for format '%s'"},
    {SInvalidInteger, u"'%s' is not a valid integer value"},
    {SInvalidBoolean, u"'%s' is not a valid boolean value"},
    {SOSError, u"System Error.  Code: %d.\n%s"},
    {SCannotCreateClass, u"Cannot create an instance of class %s"},
    {SAbstractError, u"Abstract Error"},
    {SAssignError, u"Cannot assign a %s to a %s"},
    {SListIndexError, u"List index out of bounds (%d)"},
    {SListCapacityError, u"List capacity out of bounds (%d)"},
    {SListCountError, u"List count out of bounds (%d)"},
    {SSortedListError, u"Operation not allowed on sorted list"},
    {SDuplicateString, u"String list does not allow duplicates"},
    {SDuplicateName, u"A component named %s already exists"},
    {SInvalidName, u"'%s' is not a valid component name"},
    {SFCreateError, u"Cannot create file \"%s\". %s"},
    {SFOpenError, u"Cannot open file \"%s\". %s"},
    {SReadError, u"Stream read error"},
    {SWriteError, u"Stream write error"},
    {SMemoryStreamError, u"Out of memory while expanding memory stream"},
    {SFieldNotFound, u"Field '%s' not found"},
    {SEnumValueError, u"'%s' is not a valid %s value"},
    // containers and components
    {SDuplicateItem, u"List does not allow duplicates ($0%x)"},
    {SInvalidProperty, u"Invalid property value"},
    {SInvalidPropertyElement, u"Invalid property element: %s"},
    // streams, ini files, threads
    {SStreamReadOSError, u"Stream read error: %s"},
    {SStreamWriteOSError, u"Stream write error: %s"},
    {SStreamSeekOSError, u"Stream seek error: %s"},
    {SSeekOutOfRange, u"Seek offset %d is outside the 32-bit range of %s"},
    {SNegativeStreamSize, u"Stream size %d is negative"},
    {SIniFileWriteError, u"Unable to write to %s"},
    {SIniInvalidSection, u"Section name '%s' cannot be stored in an ini file"},
    {SIniInvalidKey, u"Key name '%s' cannot be stored in an ini file"},
    {SIniInvalidValue, u"The value of key '%s' holds a line break, which an ini file cannot store"},
    {SThreadStartError, u"Cannot call Start on a running or finished thread"},
    {SThreadCreateError, u"Thread creation error: %s"},
    {SThreadWaitNotStarted, u"Cannot wait for a thread that was not started"},
    {SThreadWaitSelf, u"A thread cannot wait for itself"},
    {SThreadWaitFreeOnTerminate, u"Cannot wait for a thread that frees itself on termination"},
    {SCheckSynchronizeError, u"CheckSynchronize called from thread %d, which is not the main thread"},
    {SSyncAbandoned, u"The main thread stopped before running a synchronized method"},
    // values
    {SInvalidFloat, u"'%s' is not a valid floating point value"},
    {SInvalidDate, u"'%s' is not a valid date"},
    {SInvalidTime, u"'%s' is not a valid time"},
    {SInvalidDateTime, u"'%s' is not a valid date and time"},
    {SInvalidTimeStamp, u"'%d.%d' is not a valid timestamp"},
    {SDateEncodeError, u"Invalid argument to date encode"},
    {STimeEncodeError, u"Invalid argument to time encode"},
    {SInvalidGUID, u"'%s' is not a valid GUID value"},
    {SBcdOverflow, u"BCD overflow"},
    {SInvalidBcdValue, u"%s is not a valid BCD value"},
    {SOverflow, u"Floating point overflow"},
    {SZeroDivide, u"Floating point division by zero"},
    {SInvalidOp, u"Invalid floating point operation"},
    {SVarTypeCouldNotConvert, u"Could not convert variant of type (%s) into type (%s)"},
    {SVarTypeConvertOverflow, u"Overflow while converting variant of type (%s) into type (%s)"},
    {SVarNotArray, u"Variant is not an array"},
    {SVarArrayBounds, u"Variant or safe array index out of bounds"},
    {SVarArrayLocked, u"Variant or safe array is locked"},
    {SVarBadType, u"Invalid variant type"},
    {SInvalidVarOp, u"Invalid variant operation"},
};
const size_t RtlMessageCount = sizeof(RtlMessages) / sizeof(RtlMessages[0]);

} // namespace renovo
