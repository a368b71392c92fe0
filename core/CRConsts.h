// core/CRConsts.h - ids of the core library's message texts. The general
// library's messages start at 65120.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TCoreMessage : TMessageId {
  SInvalidBufferLength = 65120,
  SKeyAlreadyInList,
  SInvalidUInt64,
  SFunctionNotLinked,
  SDtcLibraryNotFound,
  SCoreOutOfMemory,
  SCompressorNotLinked,
  SUncompressorNotLinked,
  SZLibTargetBufferTooSmall,
  SZLibError,

  // The memory data set.
  SUnknownDataType = 65130,
  SDataTypeNotSupported,
  SUpdateFailed,
  SDataSetNotPrepared,
  SRecordSetMissing,
  SFieldNil,
  SWrongDataSet,
  SBlobStreamPosition,
  SNoIndexActive,
  SNotCachedUpdates,

  // Shared objects, blobs and compressed blobs.
  SInvalidSharedObject = 65160,
  SInvalidClassTypecast,
  SInvalidBlob,
  SBlobMustBeCached,
  SCannotChangeIsUnicode,
  SInvalidBlobPosition,
  SBlobSizeLimit,
  SBlobNotCompressed,
  SInvalidComprBlobSize,
  SInvalidComprBlobHeader,
  SInvalidComprBlobData,
  SInvalidUncomprBlobSize,

  // The XML writer, the window timer and local master/detail.
  SXmlPrefixWithoutNamespace = 65172,
  SXmlAttributeInContent,
  SXmlNoStartTag,
  SXmlNamespaceWithoutPrefix,
  SNotEnoughTimers,
  SMasterNotMemDataSet = 65178,

  // The SQL lexer.
  SUnknownSymbol = 65180,
  SInvalidUtf8Stream,

  // Data-type codes, field descriptors, object types and record layout.
  SNoValueKind = 65190,
  SFieldDescNotFound,
  SAttributeNotFound,
  SFieldIsNotBlob,
  SValueTooLong,

  // Record sets and their values.
  SCannotConvertType = 65140,
  SInvalidVType,
  SInvalidDataSize,
  SObjectForFieldNil,
  SIllegalFilterExpression,
  SIllegalConstraintExpression,
  SNoRecordToEvaluate,
  SInvalidIndexFieldNames,
};

} // namespace renovo
