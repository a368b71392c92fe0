// oracle/direct/DirectConsts.cpp - the Direct network layer's message texts.
#include "oracle/direct/DirectConsts.h"

namespace renovo {

extern const TMessageText DirectMessages[];
extern const size_t DirectMessageCount;

const TMessageText DirectMessages[] = {
    {SDirectEndOfFile, u"ORA-03113: end-of-file on communication channel\n%s"},
    {SDirectNotConnected, u"ORA-03114: not connected to ORACLE"},
    {SDirectProtocol, u"ORA-03106: fatal two-task communication protocol error\n%s"},
    {SDirectConnectTimeout, u"ORA-12170: TNS:Connect timeout occurred\n%s"},
    {SDirectNoListener, u"ORA-12541: TNS:no listener\n%s"},
    {SDirectUnknownService, u"ORA-12514: TNS:listener does not currently know of service "
                            u"requested in connect descriptor\nservice \"%s\""},
    {SDirectUnknownSid, u"ORA-12505: TNS:listener does not currently know of SID given in "
                        u"connect descriptor\nSID \"%s\""},
    {SDirectRefused, u"ORA-12564: TNS:connection refused\nthe listener answered with error %d: %s"},
    {SDirectUnknownHost,
     u"ORA-12545: Connect failed because target host or object does not exist\n%s"},
    {SDirectBadAddress, u"ORA-12154: TNS:could not resolve the connect identifier specified\n%s"},
    {SDirectServerProof,
     u"ORA-28041: Authentication protocol internal error\nthe server's logon response is not "
     u"valid"},
    {SDirectNoData, u"ORA-01403: no data found"},
    {SDirectBadBind, u"ORA-01036: illegal variable name/number\nbind %d: %s"},
    {SDirectUnsupportedType,
     u"ORA-03115: unsupported network datatype or representation\ncolumn type %d"},
    {SDirectClosed, u"ORA-03114: not connected to ORACLE\nthe session was closed after: %s"},
    {SDirectVerifier, u"ORA-28040: No matching authentication protocol\nverifier type 0x%x"},
    {SDirectNotExecuted, u"ORA-24338: statement handle not executed"},
    {SDirectNotAllBound, u"ORA-01008: not all variables bound\nbind %d: %s"},
    {SDirectCallTimeout, u"ORA-03156: OCI call timed out\nno reply within the call time-out of "
                         u"%d ms: the call was broken off and the session goes on"},
    {SDirectWaitConnect, u"%s: no answer to the connect request within the connect time-out "
                         u"of %d s"},
    {SDirectWaitCall, u"no reply within the call time-out of %d ms, and no answer to the break "
                      u"within %d ms: the connection was closed"},
    {SDirectWaitBreak, u"no answer to the break within %d ms: the connection was closed"},
    {SDirectWaitDisconnect, u"the connection was closed by a disconnect while a call was running"},
    {SDirectWaitAbort, u"the connection was aborted"},
    {SDirectWaitCallCut, u"no reply within the call time-out of %d ms, in the middle of a "
                         u"packet: the connection was closed"},
    {SDirectPacketLength, u"packet length %u is outside %u to %u"},
    {SDirectUnexpectedPacket, u"packet type %d where %s was expected"},
    {SDirectShortBody, u"%s body of %u bytes is too short"},
    {SDirectVersion, u"protocol version %d is below %d"},
    {SDirectIntWidth, u"integer of width %d where at most %d is allowed"},
    {SDirectLengthLimit, u"%s of %u bytes exceeds the limit of %u bytes"},
    {SDirectCountLimit, u"%s count %u exceeds the limit of %u"},
    {SDirectValueRange, u"%s %u is outside %u to %u"},
    {SDirectMessageType, u"unexpected message type %d in the reply to %s"},
    {SDirectEndsEarly, u"the reply ends after %u bytes"},
    {SDirectBadSdu, u"session data unit %u is outside %u to %u"},
    {SDirectBadNumber, u"%s \"%s\" is not a number"},
    {SDirectLobReply, u"LOB reply of %u bytes is not a whole number of %u-byte units"},
    {SDirectLobShort, u"LOB read delivered nothing at offset %s with %s more units announced"},
    {SDirectBinaryReal, u"binary floating-point value of %u bytes"},
    {SDirectApiScrollable,
     u"ORA-03001: unimplemented feature\nscrollable cursors are not supported in Direct mode"},
    {SDirectApiNoPosition, u"ORA-24334: no descriptor for this position\nposition %u"},
    {SDirectApiTruncated, u"ORA-01406: fetched column value was truncated"},
    {SDirectApiBadAttribute, u"ORA-24315: illegal attribute type\nattribute %u of handle type %u"},
    {SDirectApiUnsupported, u"ORA-03001: unimplemented feature\n%s"},
    {SDirectApiFailure, u"ORA-00600: internal error code, arguments: [%s]"},
    {SDirectApiOutOfMemory, u"ORA-04030: out of process memory"},
    {SDirectApiIntLength,
     u"ORA-03001: unimplemented feature\nan integer of %u bytes; 1, 2, 4 or 8 expected"},
    {SDirectApiRealLength,
     u"ORA-03001: unimplemented feature\na floating-point value of %u bytes; 4 or 8 expected"},
    {SDirectApiNumberText,
     u"ORA-22065: number to text translation for the given format causes overflow\n%u bytes "
     u"needed, the buffer holds %u"},
    {SDirectApiTextBuffer,
     u"ORA-01877: string is too long for internal buffer\n%u bytes needed, the buffer holds %u"},
    {SDirectApiBadNumber, u"ORA-22060: argument [%u] is an invalid or uninitialized number"},
    {SDirectApiDescriptorKind,
     u"ORA-01870: the intervals or datetimes are not mutually comparable\ndescriptor types %u "
     u"and %u"},
    {SDirectApiCharset, u"ORA-12715: invalid character set specified\ncharacter set id %u"},
    {SDirectApiNoText, u"ORA-24373: invalid length specified for statement"},
    {SDirectApiLobBuffer,
     u"ORA-24801: illegal parameter value in OCI lob function\nbuffer length or piece %u"},
    {SDirectApiNoObject, u"ORA-04043: object %s does not exist"},
    {SDirectApiBadUser, u"ORA-01935: missing user or role name"},
    {SDirectApiBadPassword, u"ORA-00988: missing or invalid password(s)"},
    {SDirectApiNotAFile, u"ORA-22275: invalid LOB locator specified\nnot a BFILE locator"},
    {SDirectApiFileName, u"ORA-22298: length of directory alias name or file name too long"},
    {SDirectApiFileMode,
     u"ORA-24801: illegal parameter value in OCI lob function\na BFILE opens read-only (mode 1), "
     u"not in mode %u"},
    {SDirectApiNoRowid, u"ORA-01410: invalid ROWID\nthe descriptor holds no ROWID"},
    {SDirectApiCallback, u"ORA-24343: user defined callback error\nthe callback answered %d"},
    {SDirectApiTypeNotFound, u"ORA-22303: type \"%s\".\"%s\" not found"},
    {SDirectApiTypeKind, u"ORA-03115: unsupported network datatype or representation\n"
                         u"type \"%s\".\"%s\", attribute %s of type %s"},
    {SDirectApiBadArgument, u"ORA-21560: argument %d is null, invalid, or out of range"},
    {SDirectApiNoAttribute,
     u"ORA-21560: argument %d is null, invalid, or out of range\nno attribute \"%s\" in type %s"},
    {SDirectApiNoElement, u"ORA-22160: element at index [%d] does not exist"},
    {SDirectApiIndexRange, u"ORA-22165: given index [%d] must be in the range of [%d] to [%d]"},
    {SDirectApiNullAttribute,
     u"ORA-21560: argument %d is null, invalid, or out of range\nattribute \"%s\" is null"},
    {SDirectApiBadImage, u"ORA-03115: unsupported network datatype or representation\n"
                         u"the image of an instance of type %s is malformed"},
    {SDirectApiNotObjectDefine,
     u"ORA-01007: variable not in select list\nthe define is not of a named type (108)"},
    {SDirectApiNotObjectBind, u"ORA-01036: illegal variable name/number\nthe bind is of "
                              u"external type %d, not of a named type (108) or a REF (110)"},
    {SDirectApiObjectCell, u"ORA-21560: argument %d is null, invalid, or out of range\nthe cell "
                           u"of bind %s holds no instance of type %s"},
    {SDirectApiNoObjectType, u"ORA-01036: illegal variable name/number\nbind %s of a named type "
                             u"(108) or a REF (110) was given no object type (OCIBindObject)"},
    {SDirectApiAttrCell, u"ORA-21560: argument %d is null, invalid, or out of range\nattribute %s "
                         u"holds no descriptor of type %d"},
    {SDirectApiNotACursor,
     u"ORA-01036: illegal variable name/number\n%s %d: a REF CURSOR (type 116) takes the "
     u"address of a statement handle"},
    {SDirectApiCursorElsewhere,
     u"ORA-01001: invalid cursor\n%s %d: the REF CURSOR belongs to another connection or to "
     u"the statement itself"},
    {SDirectApiPinOption,
     u"ORA-03001: unimplemented feature\nDirect mode pins with OCI_PIN_ANY, "
     u"OCI_DURATION_SESSION and OCI_LOCK_NONE only: argument %d is %d, not %d"},
    {SDirectApiNullRef,
     u"ORA-21700: object does not exist or is marked for delete\nthe REF is null"},
    {SDirectApiDanglingRef, u"ORA-21700: object does not exist or is marked for delete"},
    {SDirectApiXmlForm, u"ORA-03115: unsupported network datatype or representation\n"
                        u"an XMLType value of form 0x%x is neither text nor a CLOB"},
    {SDirectApiXmlMismatch, u"ORA-00932: inconsistent datatypes: expected %s got %s"},
    {SDirectApiAnyDataCode, u"ORA-22626: Type Mismatch while constructing or accessing "
                            u"OCIAnyData\ntype code %d is not one an ANYDATA holds"},
    {SDirectApiAnyDataTdo,
     u"ORA-22626: Type Mismatch while constructing or accessing OCIAnyData\nthe type descriptor is "
     u"not the value's type of type code %d"},
    {SDirectApiAnyDataValue, u"ORA-22626: Type Mismatch while constructing or accessing "
                             u"OCIAnyData\nthe value given is not one of type code %d"},
    {SDirectApiAnyDataAsked, u"ORA-22626: Type Mismatch while constructing or accessing "
                             u"OCIAnyData\ntype code %d asked of a value of type code %d"},
    {SDirectApiAnyDataEmpty, u"ORA-22626: Type Mismatch while constructing or accessing "
                             u"OCIAnyData\nthe ANYDATA holds no value"},
    {SDirectApiReturnedRows, u"ORA-24369: required callbacks not registered for one or more "
                             u"bind handles\n%d rows returned into bind %d of one element"},
    {SDirectApiTableElements,
     u"ORA-06513: PL/SQL: index for PL/SQL table out of range for host language array\n"
     u"bind %d: %u elements in a table of %u"},
    {SDirectApiAnyDataWire,
     u"ORA-03001: unimplemented feature\nANYDATA columns and binds are not served in Direct "
     u"mode: the protocol's image of an ANYDATA value is not known to this client"},
};
const size_t DirectMessageCount = sizeof(DirectMessages) / sizeof(DirectMessages[0]);

RENOVO_CLASS_IMPL(EDirectError, EOraError)

int DirectErrorNumber(const String& Text) {
  if (Text.size() < 9 || Text.compare(0, 4, u"ORA-") != 0)
    return 0;
  int Number = 0;
  for (size_t I = 4; I < 9; ++I) {
    if (Text[I] < u'0' || Text[I] > u'9')
      return 0;
    Number = Number * 10 + (Text[I] - u'0');
  }
  return Number;
}

void RaiseDirect(TMessageId Id, TVarRecs Args) {
  String Msg = FormatRes(Id, Args);
  const int Number = DirectErrorNumber(Msg);
  RENOVO_ASSERT(Number > 0);
  throw EDirectError(Number, std::move(Msg));
}

void RaiseProtocol(TMessageId Id, TVarRecs Args) {
  RaiseDirect(SDirectProtocol, {FormatRes(Id, Args)});
}

} // namespace renovo
