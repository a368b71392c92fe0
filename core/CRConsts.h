// core/CRConsts.h - ids of the core library's message texts. The general
// library's messages start at 65120.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TCoreMessage : TMessageId {
  SInvalidBufferLength = 65120, // "Invalid buffer length"
  SKeyAlreadyInList,            // "String \"%s\" is already in the list"
  SInvalidUInt64,               // "''%s'' is not a valid integer value"
  SFunctionNotLinked,           // "Function is not linked"
  SDtcLibraryNotFound,          // "Can not find xolehlp.dll"
  SCoreOutOfMemory,             // "Out of memory"
  SCompressorNotLinked,         // "Compressor function is not linked"
  SUncompressorNotLinked,       // "Uncompressor function is not linked"
  SZLibTargetBufferTooSmall,    // "ZLib error: target buffer may be too small"
  SZLibError,                   // "Error"
};

} // namespace renovo
