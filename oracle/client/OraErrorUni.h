// oracle/client/OraErrorUni.h - Oracle errors: the exception of the Oracle
// layer and the routines that turn a call status and an error handle into it.
#pragma once

#include "access/DBAccess.h"
#include "oracle/client/OCIConstants.h"
#include "rtl/SysUtils.h"

namespace renovo {

class TComponent;

// An Oracle error: ErrorCode is the Oracle error number, positive.
class EOraError : public EDAError {
  RENOVO_EXCEPTION(EOraError, EDAError)
public:
  EOraError(int ErrorCode, String Msg, TObject* Component);

  // The component on whose behalf the error was raised; nil when created.
  TComponent* Sender() const { return FSender; }
  void SetSender(TComponent* Value) { FSender = Value; }

  // The session is lost: the connection is gone (IsConnectionLost), or
  // errors 28, 1012, 12203 and 12514.
  bool IsFatalError() const override;
  // Error 1: a unique constraint was violated.
  bool IsKeyViolation() const override;

private:
  TComponent* FSender = nullptr; // not owned
};

// The Oracle error means the connection to the server is gone: ORA-03106,
// 03113, 03114, 03135, 12152, 12170 and 12571. The Direct connection drops its
// transport on these; failover takes them (through IsFatalError) as a lost
// session.
bool IsConnectionLost(int OraError);

// A failure of the Oracle layer itself, not of a server: a missing entry or
// library, a home or handle in the wrong state, a message imitating a server
// error. (The call interface's callers knew these as plain runtime errors.)
RENOVO_DECLARE_EXCEPTION(EOCIError, Exception)

// The diagnostic record reader of a call table (OCIErrorGet): handle, record
// number, SQL state, error number, buffer, buffer size in bytes, handle type.
using _OCIErrorGet = sword(RENOVO_OCI_CALL*)(void* hndlp, ub4 recordno, OraText* sqlstate,
                                             sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type);

// The characters of the buffer a diagnostic record is read into.
inline constexpr int OraErrorBufferChars = 1024;

// Turns call statuses into Oracle errors. OCIErrorGet is passed in, not taken
// from a table, so that any call table (the library's or the Direct one) works.
class TOraError {
public:
  // When Status is not 0: DoOraError.
  static void Check(_OCIErrorGet OCIErrorGet, sword Status, bool UnicodeEnv, void* hOCIError);
  // Reads the error and raises EOraError with its number and its message
  // without trailing blanks and line breaks; status 1 (success with
  // information) raises nothing.
  static void DoOraError(_OCIErrorGet OCIErrorGet, sword ErrorCode, bool UnicodeEnv,
                         void* hOCIError);
  // The error number (positive) and text of a failed call's status; never
  // raises. Status 0 gives 0 and leaves ErrorMsg.
  static int GetOraError(_OCIErrorGet OCIErrorGet, sword ErrorCode, bool UnicodeEnv,
                         void* hOCIError, String& ErrorMsg);
};

// Raises EOCIError with Msg: the Oracle layer's own errors.
[[noreturn]] void RaiseError(const String& Msg);
// Raises EOraError with ErrorCode and Msg and no component.
[[noreturn]] void RaiseOraError(int ErrorCode, const String& Msg);

} // namespace renovo
