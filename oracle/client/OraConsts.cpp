// oracle/client/OraConsts.cpp - the Oracle layer's message texts.
#include "oracle/client/OraConsts.h"

#include "rtl/SysUtils.h"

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
