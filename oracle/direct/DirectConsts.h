// oracle/direct/DirectConsts.h - the Direct network layer's message texts and
// its error class. The layer's messages use ids 64600 to 64699,
// 64800 to 64869, 65500 and 65522.
#pragma once

#include "oracle/client/OraErrorUni.h"
#include "rtl/ResStr.h"
#include "rtl/SysUtils.h"

namespace renovo {

enum TDirectMessage : TMessageId {
  SDirectEndOfFile = 64600,       // ORA-03113 with the cause
  SDirectNotConnected = 64601,    // ORA-03114
  SDirectProtocol = 64602,        // ORA-03106 with what was wrong
  SDirectConnectTimeout = 64603,  // ORA-12170 with the address
  SDirectNoListener = 64604,      // ORA-12541 with the address and cause
  SDirectUnknownService = 64605,  // ORA-12514 with the service
  SDirectUnknownSid = 64606,      // ORA-12505 with the SID
  SDirectRefused = 64607,         // ORA-12564 with the listener's error number
  SDirectUnknownHost = 64608,     // ORA-12545 with the host and cause
  SDirectBadAddress = 64609,      // ORA-12154 with what could not be read
  SDirectServerProof = 64610,     // ORA-28041 (server's logon proof is wrong)
  SDirectNoData = 64611,          // ORA-01403
  SDirectBadBind = 64613,         // ORA-01036 a bind the client cannot send
  SDirectUnsupportedType = 64614, // ORA-03115 with the type number
  SDirectClosed = 64615,          // ORA-03114 after the session was closed by a failure
  SDirectVerifier = 64616,        // ORA-28040 with the verifier type
  SDirectNotExecuted = 64617,     // ORA-24338
  SDirectNotAllBound = 64618,     // ORA-01008 with the placeholder left without a bind
  SDirectCallTimeout = 64619,     // ORA-03156: the call time-out passed, the break was answered
  // More details of ORA-03106.
  SDirectValueRange = 64625, // a number from the server outside what real servers send
  // Details of ORA-03106 (what was wrong with the server's bytes).
  SDirectPacketLength = 64630,
  SDirectUnexpectedPacket = 64631,
  SDirectShortBody = 64632,
  SDirectVersion = 64633,
  SDirectIntWidth = 64634,
  SDirectLengthLimit = 64635,
  SDirectCountLimit = 64636,
  SDirectMessageType = 64637,
  SDirectEndsEarly = 64638,
  SDirectBadSdu = 64639,
  SDirectBadNumber = 64640,
  SDirectLobReply = 64641,
  SDirectBinaryReal = 64642,
  SDirectLobShort = 64649, // a LOB read ends before the length the server announced
  // Why a wait ended the connection (details of ORA-12170, ORA-03113, ORA-03114).
  SDirectWaitConnect = 64643,
  SDirectWaitCall = 64644,
  SDirectWaitBreak = 64645,
  SDirectWaitDisconnect = 64646,
  SDirectWaitAbort = 64647,
  SDirectWaitCallCut = 64648,
  // The call table's entries.
  SDirectApiScrollable = 64650,
  SDirectApiNoPosition = 64651,
  SDirectApiTruncated = 64652,
  SDirectApiBadAttribute = 64653,
  SDirectApiUnsupported = 64654,
  SDirectApiFailure = 64655,
  SDirectApiIntLength = 64656,
  SDirectApiRealLength = 64657,
  SDirectApiNumberText = 64658,
  SDirectApiTextBuffer = 64659,
  SDirectApiBadNumber = 64660,
  SDirectApiDescriptorKind = 64661,
  SDirectApiOutOfMemory = 64662,
  // More of the call table's entries.
  SDirectApiCharset = 64680,
  SDirectApiNoText = 64681,
  SDirectApiCallback = 64682,
  SDirectApiLobBuffer = 64683,
  SDirectApiNoObject = 64684,
  SDirectApiBadUser = 64685,
  SDirectApiBadPassword = 64686,
  SDirectApiNotAFile = 64687,
  SDirectApiFileName = 64688,
  SDirectApiFileMode = 64689,
  SDirectApiNoRowid = 64690,
  // The object and collection entries.
  SDirectApiTypeNotFound = 64800,
  SDirectApiTypeKind = 64801,
  SDirectApiBadArgument = 64802,
  SDirectApiNoAttribute = 64803,
  SDirectApiNoElement = 64804,
  SDirectApiIndexRange = 64805,
  SDirectApiNullAttribute = 64806,
  SDirectApiBadImage = 64810,
  SDirectApiNotObjectDefine = 64811,
  // Object binds.
  SDirectApiNotObjectBind = 64820,
  SDirectApiObjectCell = 64821,
  SDirectApiNoObjectType = 64823,
  SDirectApiAttrCell = 64824,
  // XMLType values.
  SDirectApiXmlForm = 64830,
  SDirectApiXmlMismatch = 64831,
  // REFs and pins.
  SDirectApiPinOption = 64840,
  SDirectApiNullRef = 64841,
  SDirectApiDanglingRef = 64842,
  // REF CURSORs.
  SDirectApiNotACursor = 64850,
  SDirectApiCursorElsewhere = 64851,
  // ANYDATA values.
  SDirectApiAnyDataCode = 64860,
  SDirectApiAnyDataWire = 64861,
  SDirectApiAnyDataTdo = 64862,
  SDirectApiAnyDataValue = 64863,
  SDirectApiAnyDataAsked = 64864,
  SDirectApiAnyDataEmpty = 64865,
  // DML RETURNING INTO.
  SDirectApiReturnedRows = 65500,
  // PL/SQL index-by tables.
  SDirectApiTableElements = 65522,
};

// An Oracle error: from the server (number and text as it sent them) or
// stated by the client for a network or protocol failure (ORA-03113,
// ORA-12541 ...). ErrorCode is the ORA number. An EOraError, so the
// provider's handlers treat it like an error read from an error record.
class EDirectError : public EOraError {
  RENOVO_EXCEPTION(EDirectError, EOraError)
public:
  EDirectError(int ErrorCode, String Msg) : EOraError(ErrorCode, std::move(Msg), nullptr) {}
};

// The ORA number Text starts with ("ORA-" and five digits); 0 when it starts
// with none.
int DirectErrorNumber(const String& Text);
// Raises EDirectError with the formatted text of Id and the ORA number that
// text starts with (every text raised this way starts with one; the messages
// check holds the tables to that).
[[noreturn]] void RaiseDirect(TMessageId Id, TVarRecs Args);
// ORA-03106 "fatal two-task communication protocol error" with the detail
// text of Id.
[[noreturn]] void RaiseProtocol(TMessageId Id, TVarRecs Args);

} // namespace renovo
