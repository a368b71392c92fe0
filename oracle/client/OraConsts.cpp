// oracle/client/OraConsts.cpp - the Oracle layer's message texts.
#include "oracle/client/OraConsts.h"

#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText OraMessages[];
extern const size_t OraMessageCount;

const TMessageText OraMessages[] = {
    {SInvalidInterval, u"Invalid interval"},
    {SCannotConvertNumberToBCD, u"Cannot convert to Number to BCD"},
    {SInvalidNumberBytes, u"Invalid Oracle Number bytes: %s"},
    {SInvalidDateTimeLength, u"Invalid length %d of a date or timestamp value"},
    {SInvalidIntervalLength, u"Invalid length %d of an interval value, %d expected"},
};
const size_t OraMessageCount = sizeof(OraMessages) / sizeof(OraMessages[0]);

void RaiseOra(const char16_t* Text) {
  throw Exception(String(Text));
}

} // namespace renovo
