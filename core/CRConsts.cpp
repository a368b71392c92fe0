// core/CRConsts.cpp - the core library's message texts.
#include "core/CRConsts.h"

namespace renovo {

extern const TMessageText CoreMessages[];
extern const size_t CoreMessageCount;

const TMessageText CoreMessages[] = {
    {SInvalidBufferLength, u"Invalid buffer length"},
    {SKeyAlreadyInList, u"String \"%s\" is already in the list"},
    {SInvalidUInt64, u"''%s'' is not a valid integer value"},
    {SFunctionNotLinked, u"Function is not linked"},
    {SDtcLibraryNotFound, u"Can not find xolehlp.dll"},
    {SCoreOutOfMemory, u"Out of memory"},
    {SCompressorNotLinked, u"Compressor function is not linked"},
    {SUncompressorNotLinked, u"Uncompressor function is not linked"},
    {SZLibTargetBufferTooSmall, u"ZLib error: target buffer may be too small"},
    {SZLibError, u"Error"},
    {SUnknownDataType, u"Unknown data type"},
    {SDataTypeNotSupported, u"Data type is not supported"},
    {SUpdateFailed, u"Update failed"},
    {SDataSetNotPrepared, u"DataSet is not prepared"},
    {SRecordSetMissing, u"FIRecordSet must be setted to this time"},
    {SFieldNil, u"Field cannot be nil"},
    {SWrongDataSet, u"Wrong DataSet"},
    {SBlobStreamPosition, u"Blob stream position %s is outside 0 to 4294967295"},
    {SNoIndexActive, u"No index currently active"},
    {SNotCachedUpdates, u"Not in cached update mode"},
    {SInvalidSharedObject, u"Invalid SharedObject"},
    {SInvalidClassTypecast, u"Invalid class typecast"},
    {SInvalidBlob, u"Invalid BLOB"},
    {SBlobMustBeCached, u"Blob must be in cached mode"},
    {SCannotChangeIsUnicode, u"Cannot change IsUnicode if Size > 0"},
    {SInvalidBlobPosition, u"Invalid BLOB position"},
    {SBlobSizeLimit, u"BLOB of %d bytes cannot take %d bytes at position %d: its size is limited "
                     u"to 4294967295 bytes"},
    {SBlobNotCompressed, u"Blob is not compressed"},
    {SInvalidComprBlobSize, u"Invalid compressed blob size"},
    {SInvalidComprBlobHeader, u"Invalid compressed blob header"},
    {SInvalidComprBlobData, u"Invalid compressed blob data"},
    {SInvalidUncomprBlobSize, u"Invalid uncompressed blob size"},
    {SXmlPrefixWithoutNamespace, u"Cannot use a prefix with an empty namespace"},
    {SXmlAttributeInContent,
     u"Token WriteAttributeString in state Content would result in an invalid XML document"},
    {SXmlNoStartTag, u"There was no XML start tag open"},
    {SXmlNamespaceWithoutPrefix, u"Cannot use a namespace without a prefix for an attribute"},
    {SNotEnoughTimers, u"Not enough timers available"},
    {SMasterNotMemDataSet, u"Master dataset must be inherited from TMemDataSet"},
    {SUnknownSymbol, u"Parser: The unknown symbol $%.4x  '%s'"},
    {SInvalidUtf8Stream, u"Parser: bytes %s at stream offset %d are not valid UTF-8"},
    {SNoValueKind, u"Data type %d names no value kind a record can hold"},
    {SFieldDescNotFound, u"Field %s not found"},
    {SAttributeNotFound, u"Attribute %s not found"},
    {SFieldIsNotBlob, u"Field is not BLOB"},
    {SValueTooLong, u"Field %s: a value of %d bytes does not fit its %d bytes"},
    {SCannotConvertType, u"Cannot convert type"},
    {SInvalidVType, u"Invalid VType"},
    {SInvalidDataSize, u"Invalid data size"},
    {SObjectForFieldNil, u"Object for field %s (%d) = nil"},
    {SIllegalFilterExpression, u"Illegal filter expression"},
    {SIllegalConstraintExpression, u"Illegal constraint expression"},
    {SNoRecordToEvaluate, u"An expression over fields was evaluated without a record"},
    {SInvalidIndexFieldNames, u"Invalid IndexFieldNames format!"},
};
const size_t CoreMessageCount = sizeof(CoreMessages) / sizeof(CoreMessages[0]);

} // namespace renovo
