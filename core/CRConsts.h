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

  // Shared objects, blobs and compressed blobs.
  SInvalidSharedObject = 65160, // "Invalid SharedObject"
  SInvalidClassTypecast,        // "Invalid class typecast"
  SInvalidBlob,                 // "Invalid BLOB"
  SBlobMustBeCached,            // "Blob must be in cached mode"
  SCannotChangeIsUnicode,       // "Cannot change IsUnicode if Size > 0"
  SInvalidBlobPosition,         // "Invalid BLOB position"
  SBlobSizeLimit,               // "BLOB of %d bytes cannot take %d bytes at position %d: ..."
  SBlobNotCompressed,           // "Blob is not compressed"
  SInvalidComprBlobSize,        // "Invalid compressed blob size"
  SInvalidComprBlobHeader,      // "Invalid compressed blob header"
  SInvalidComprBlobData,        // "Invalid compressed blob data"
  SInvalidUncomprBlobSize,      // "Invalid uncompressed blob size"

  // The SQL lexer.
  SUnknownSymbol = 65180, // "Parser: The unknown symbol $%.4x  '%s'"

  // Data-type codes, field descriptors, object types and record layout.
  SNoValueKind = 65190,
  SFieldDescNotFound,
  SAttributeNotFound,
  SFieldIsNotBlob,
  SValueTooLong,
};

} // namespace renovo
