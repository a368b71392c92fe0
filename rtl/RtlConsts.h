// rtl/RtlConsts.h - ids of the runtime's own message texts.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TRtlMessage : TMessageId {
  SAssertionFailure = 100,  // "Assertion failure"
  SAssertError,             // "%s (%s, line %d)"
  SInvalidFormat,           // "Format '%s' invalid or incompatible with argument"
  SArgumentMissing,         // "No argument for format '%s'"
  SInvalidInteger,          // "'%s' is not a valid integer value"
  SInvalidBoolean,          // "'%s' is not a valid boolean value"
  SOSError,                 // "System Error.  Code: %d.\n%s"
  SCannotCreateClass,       // "Cannot create an instance of class %s"
  SAbstractError,           // "Abstract Error"
  SAssignError,             // "Cannot assign a %s to a %s"
  SListIndexError,          // "List index out of bounds (%d)"
  SListCapacityError,       // "List capacity out of bounds (%d)"
  SListCountError,          // "List count out of bounds (%d)"
  SSortedListError,         // "Operation not allowed on sorted list"
  SDuplicateString,         // "String list does not allow duplicates"
  SDuplicateName,           // "A component named %s already exists"
  SInvalidName,             // "'%s' is not a valid component name"
  SFCreateError,            // "Cannot create file \"%s\". %s"
  SFOpenError,              // "Cannot open file \"%s\". %s"
  SReadError,               // "Stream read error"
  SWriteError,              // "Stream write error"
  SMemoryStreamError,       // "Out of memory while expanding memory stream"
  SFieldNotFound,           // "Field '%s' not found"
  SEnumValueError,          // "'%s' is not a valid %s value"

  // containers and components
  SDuplicateItem = 200,     // "List does not allow duplicates ($0%x)"
  SInvalidProperty,         // "Invalid property value"
  SInvalidPropertyElement,  // "Invalid property element: %s"

  // streams, ini files, threads
  SStreamReadOSError = 300, // "Stream read error: %s"
  SStreamWriteOSError,      // "Stream write error: %s"
  SStreamSeekOSError,       // "Stream seek error: %s"
  SSeekOutOfRange,          // "Seek offset %d is outside the 32-bit range of %s"
  SNegativeStreamSize,      // "Stream size %d is negative"
  SIniFileWriteError,       // "Unable to write to %s"
  SIniInvalidSection,       // "Section name '%s' cannot be stored in an ini file"
  SIniInvalidKey,           // "Key name '%s' cannot be stored in an ini file"
  SIniInvalidValue,         // "The value of key '%s' holds a line break, which an ini file cannot store"
  SThreadStartError,        // "Cannot call Start on a running or finished thread"
  SThreadCreateError,       // "Thread creation error: %s"
  SThreadWaitNotStarted,    // "Cannot wait for a thread that was not started"
  SThreadWaitSelf,          // "A thread cannot wait for itself"
  SThreadWaitFreeOnTerminate, // "Cannot wait for a thread that frees itself on termination"
  SCheckSynchronizeError,   // "CheckSynchronize called from thread %d, which is not the main thread"
  SSyncAbandoned,           // "The main thread stopped before running a synchronized method"

  // values
  SInvalidFloat = 400,      // "'%s' is not a valid floating point value"
  SInvalidDate,             // "'%s' is not a valid date"
  SInvalidTime,             // "'%s' is not a valid time"
  SInvalidDateTime,         // "'%s' is not a valid date and time"
  SInvalidTimeStamp,        // "'%d.%d' is not a valid timestamp"
  SDateEncodeError,         // "Invalid argument to date encode"
  STimeEncodeError,         // "Invalid argument to time encode"
  SInvalidGUID,             // "'%s' is not a valid GUID value"
  SBcdOverflow,             // "BCD overflow"
  SInvalidBcdValue,         // "%s is not a valid BCD value"
  SOverflow,                // "Floating point overflow"
  SZeroDivide,              // "Floating point division by zero"
  SInvalidOp,               // "Invalid floating point operation"
  SVarTypeCouldNotConvert,  // "Could not convert variant of type (%s) into type (%s)"
  SVarTypeConvertOverflow,  // "Overflow while converting variant of type (%s) into type (%s)"
  SVarNotArray,             // "Variant is not an array"
  SVarArrayBounds,          // "Variant or safe array index out of bounds"
  SVarArrayLocked,          // "Variant or safe array is locked"
  SVarBadType,              // "Invalid variant type"
  SInvalidVarOp,            // "Invalid variant operation"
};

} // namespace renovo
