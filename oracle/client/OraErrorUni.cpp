// oracle/client/OraErrorUni.cpp - Oracle errors from call statuses and
// diagnostic records.
#include "oracle/client/OraErrorUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraServerErrors.h"
#include "platform/CodePages.h"
#include "rtl/Components.h"

#include <cstdlib>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(EOraError, EDAError)
RENOVO_CLASS_IMPL(EOCIError, Exception)

EOraError::EOraError(int ErrorCode, String Msg, TObject* Component)
    : EDAError(ErrorCode, std::move(Msg)) {
  SetComponent(Component);
}

EOraError OraMessageError(TMessageId Id, TVarRecs Args, TObject* Component) {
  const TOraServerError Server = OraServerError(Id);
  RENOVO_ASSERT(Server.Number > 0);
  return EOraError(Server.Number, FormatRes(Id, Args) + (Server.LineEnd ? u"\n" : u""), Component);
}

bool IsConnectionLost(int OraError) {
  switch (OraError) {
  case 3106:  // fatal two-task communication protocol error
  case 3113:  // end-of-file on communication channel
  case 3114:  // not connected to ORACLE
  case 3135:  // connection lost contact
  case 12152: // unable to send break message
  case 12170: // connect timeout occurred
  case 12571: // packet writer failure
    return true;
  default:
    return false;
  }
}

bool EOraError::IsFatalError() const {
  switch (ErrorCode()) {
  case 28:    // your session has been killed
  case 1012:  // not logged on
  case 12203: // unable to connect to destination
  case 12514: // listener does not know of service
    return true;
  default:
    return IsConnectionLost(ErrorCode());
  }
}

bool EOraError::IsKeyViolation() const {
  return ErrorCode() == 1;
}

void TOraError::Check(_OCIErrorGet OCIErrorGet, sword Status, bool UnicodeEnv, void* hOCIError) {
  if (Status != OCI_SUCCESS)
    DoOraError(OCIErrorGet, Status, UnicodeEnv, hOCIError);
}

static bool IsTrailingJunk(Char C) {
  return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == 0;
}

void TOraError::DoOraError(_OCIErrorGet OCIErrorGet, sword ErrorCode, bool UnicodeEnv,
                           void* hOCIError) {
  String Msg;
  const int Code = GetOraError(OCIErrorGet, ErrorCode, UnicodeEnv, hOCIError, Msg);
  if (ErrorCode == OCI_SUCCESS_WITH_INFO)
    return;
  while (!Msg.empty() && IsTrailingJunk(Msg.back()))
    Msg.pop_back();
  throw EOraError(Code, std::move(Msg), nullptr);
}

// Reads record 1 of the error handle into ErrorMsg and Number; returns what
// OCIErrorGet answered, or -1 when it is on a stub that raised.
static sword ReadRecord(_OCIErrorGet OCIErrorGet, bool UnicodeEnv, void* hOCIError, sb4& Number,
                        String& ErrorMsg) {
  const size_t CharSize = UnicodeEnv ? 2 : 1;
  // One character more than announced keeps a terminator behind whatever the
  // supplier wrote.
  std::vector<uint8_t> Buffer((OraErrorBufferChars + 1) * CharSize, 0);
  sword Result = OCI_ERROR;
  try {
    Result = OCIErrorGet(hOCIError, 1, nullptr, &Number, Buffer.data(),
                         static_cast<ub4>(OraErrorBufferChars * CharSize), OCI_HTYPE_ERROR);
  } catch (const Exception&) {
    // No reader (a stub): the record is unreadable, as when it answers -1.
    Result = OCI_ERROR;
  }
  if (UnicodeEnv) {
    const Char* P = reinterpret_cast<const Char*>(Buffer.data());
    size_t N = 0;
    while (N < OraErrorBufferChars && P[N] != 0)
      ++N;
    ErrorMsg.assign(P, N);
  } else {
    const char* P = reinterpret_cast<const char*>(Buffer.data());
    size_t N = 0;
    while (N < OraErrorBufferChars && P[N] != 0)
      ++N;
    ErrorMsg = AnsiToString(std::string_view(P, N));
  }
  return Result;
}

int TOraError::GetOraError(_OCIErrorGet OCIErrorGet, sword ErrorCode, bool UnicodeEnv,
                           void* hOCIError, String& ErrorMsg) {
  sb4 Number = ErrorCode;
  switch (ErrorCode) {
  case OCI_SUCCESS:
    return 0;
  case OCI_SUCCESS_WITH_INFO:
  case OCI_NO_DATA:
  case OCI_ERROR: {
    const sword Result = ReadRecord(OCIErrorGet, UnicodeEnv, hOCIError, Number, ErrorMsg);
    switch (Result) {
    case OCI_SUCCESS:
      if (ErrorMsg.empty())
        ErrorMsg = u"ORA-" + IntToStr(Number);
      break;
    case OCI_ERROR: {
      // The record could not be read; a message that names its number
      // still gives it.
      const StringView Text = StringView(ErrorMsg).substr(0, OraErrorBufferChars);
      int32_t Parsed = 0;
      if (Text.size() >= 4 && Text.substr(0, 4) == u"ORA-" &&
          TryStrToInt(Text.substr(4, 5), Parsed))
        Number = Parsed;
      break;
    }
    case OCI_SUCCESS_WITH_INFO:
      ErrorMsg = u"OCI_SUCCESS_WITH_INFO";
      break;
    case OCI_NO_DATA:
      ErrorMsg = u"OCI_NO_DATA";
      break;
    default:
      break;
    }
    break;
  }
  case OCI_NEED_DATA:
    ErrorMsg = u"OCI_NEED_DATA";
    break;
  case OCI_INVALID_HANDLE:
    ErrorMsg = u"OCI_INVALID_HANDLE";
    break;
  default:
    ErrorMsg = u"Unknown error: ORA-" + IntToStr(ErrorCode);
    break;
  }
  return static_cast<int>(std::llabs(static_cast<long long>(Number)));
}

void RaiseError(const String& Msg) {
  throw EOCIError(Msg);
}

void RaiseOraError(int ErrorCode, const String& Msg) {
  throw EOraError(ErrorCode, Msg, nullptr);
}

} // namespace renovo
