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
};
const size_t CoreMessageCount = sizeof(CoreMessages) / sizeof(CoreMessages[0]);

} // namespace renovo
