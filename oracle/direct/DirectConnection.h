// oracle/direct/DirectConnection.h - one Direct session with an Oracle
// server: connect (addresses in order, time-out, proxy tunnel), negotiation,
// O5LOGON, transactions, break, logoff and the LOB operations; statements
// (DirectStatement.h) run their calls through it.
#pragma once

#include "net/CRVio.h"
#include "oracle/direct/DirectAddress.h"
#include "oracle/direct/DirectLogon.h"
#include "oracle/direct/TtcBuffer.h"
#include "oracle/direct/TtcMessages.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace renovo {

class TTnsTransport;
class TScRandom;
struct TLobSink;

struct TDirectConnectOptions {
  // Seconds; 0: none. Bounds the TCP connect to each address and, as a whole,
  // the exchange from CONNECT to the end of the logon.
  int ConnectTimeout = 0;
  // Milliseconds a call may wait for its reply; 0: no limit. When it passes,
  // the call is broken off (ORA-03156, the session goes on) or, when the
  // server does not answer the break within BreakWait, the connection is
  // closed (ORA-03113, later calls ORA-03114).
  uint32_t CallTimeout = 0;
  // Milliseconds a break (and the logoff of Disconnect) waits for the
  // server's answer before the connection is closed.
  uint32_t BreakWait = 3000;
  TIPVersion IPVersion = ivIPv4;
  const TProxyOptions* Proxy = nullptr; // copied; a host name opens the tunnel
  uint32_t Sdu = 8192;
  int FieldVersion = 13; // announced; the session uses min(this, the server's)
  uint32_t AuthMode = 0; // 0x20 SYSDBA, 0x40 SYSOPER ...
  TDirectClientInfo Client;
};

// A LOB as a row or an operation hands it out: the locator (opaque bytes)
// with the length and chunk size the server sent along.
struct TDirectLob {
  std::string Locator;
  uint64_t Length = 0;    // bytes for BLOB, characters (UTF-16 units) for CLOB
  uint32_t ChunkSize = 0; // 0: not known
  bool IsClob() const;
  // A BFILE: a file on the server, named by directory alias and file name.
  bool IsFile() const;
  bool IsTemporary() const;
  // CLOB data travel as UTF-16BE and lengths count UTF-16 code units.
  bool IsUtf16() const;
};

// One session. Calls are made by one thread at a time (a lock enforces it);
// Break, Abort and Disconnect may come from any thread while a call runs, and
// none of them waits without a bound. The owner ends the session with
// Disconnect; the destructor only releases the socket, without a logoff, a
// wait or a trace call.
class TDirectConnection {
public:
  TDirectConnection();
  ~TDirectConnection();
  TDirectConnection(const TDirectConnection&) = delete;
  TDirectConnection& operator=(const TDirectConnection&) = delete;

  // Connects and logs on; Server is an EZConnect string or a descriptor
  // (DirectAddress.h). Raises EDirectError (ORA-12541, ORA-12170, ORA-12514,
  // ORA-01017 ...) and leaves the object unconnected.
  void Connect(const std::string& Server, const std::string& User, const std::string& Password,
               const TDirectConnectOptions& Options = {});
  // Logs off (waiting BreakWait at most) and closes; a failure of the logoff
  // is swallowed, the connection is closed either way. From another thread
  // while a call runs: the connection is aborted, and the call ends with
  // ORA-03113.
  void Disconnect();
  bool Connected() const { return FTransport != nullptr; }
  // Closes the socket at once, from any thread: a call waiting on it ends
  // with ORA-03113 (with Reason), the connection's resources go, and later
  // calls raise ORA-03114 until the next Connect.
  void Abort(const String& Reason = String());
  // A failure (or Abort) closed the connection; LostReason says what it was.
  bool Lost() const;
  String LostReason() const;
  // ORA-03114, with the failure that closed the connection when one did.
  [[noreturn]] void RaiseNotConnected() const;
  // Milliseconds; 0: no limit (TDirectConnectOptions::CallTimeout).
  uint32_t CallTimeout() const { return FCallTimeout; }
  void SetCallTimeout(uint32_t Milliseconds) { FCallTimeout = Milliseconds; }
  // Every packet of the next connections (and of the current one) goes to
  // Trace as well.
  void SetTrace(std::function<void(bool Sent, const std::string& Packet)> Trace);

  void Commit();
  void Rollback();
  void Ping();
  // Interrupts the call another thread is waiting in; that call ends with
  // ORA-01013 and the session stays usable. When the server's marker does
  // not come within BreakWait, the connection is aborted instead and the
  // call ends with ORA-03113. Nothing when no call runs.
  void Break();
  bool InTransaction() const { return FInTransaction; }

  const std::string& Banner() const { return FBanner; }
  uint32_t VersionNumber() const { return FVersionNumber; }
  // "19.3.0.0.0"
  std::string VersionText() const;
  uint32_t SessionId() const { return FSessionId; }
  int FieldVersion() const { return FFieldVersion; }
  uint32_t MaxStringSize() const { return FMaxStringSize; }
  uint16_t Charset() const { return FCharset; }
  uint16_t NCharset() const { return FNCharset; }
  uint32_t Sdu() const;

  // LOBs. Offsets are 1-based; amounts and lengths count bytes for BLOBs and
  // characters for CLOBs. Operations that change the LOB update the locator.
  uint64_t LobLength(TDirectLob& Lob);
  uint32_t LobChunkSize(TDirectLob& Lob);
  // The most units one request of a long read asks for (see LobReadTo).
  static constexpr uint64_t LobRequestUnits = uint64_t(1) << 22;
  // Reads up to Amount units (0: all) from Offset and appends them to Data;
  // returns the units read (0 at the end).
  uint64_t LobRead(TDirectLob& Lob, uint64_t Offset, uint64_t Amount, std::string& Data);
  // Reads up to Amount units (at least one) from Offset into Buffer, which
  // has room for Amount units; returns the units read. The bytes land in the
  // caller's memory without a string of their own.
  uint64_t LobRead(TDirectLob& Lob, uint64_t Offset, uint64_t Amount, void* Buffer);
  // Writes Data (bytes, or UTF-16BE for a CLOB) at Offset; returns the units
  // written.
  uint64_t LobWrite(TDirectLob& Lob, uint64_t Offset, const std::string& Data);
  void LobTrim(TDirectLob& Lob, uint64_t NewLength);
  // Type owClob or owBlob; CsForm 1 or 2 for character LOBs.
  TDirectLob LobCreateTemporary(uint8_t Type, uint8_t CsForm = 1);
  // BFILEs: whether the file exists, whether this session has it open, and
  // opening (read-only) and closing it. Reads and lengths work as above.
  bool LobFileExists(TDirectLob& File);
  bool LobFileIsOpen(TDirectLob& File);
  void LobFileOpen(TDirectLob& File);
  void LobFileClose(TDirectLob& File);
  // Freed with the next call (a piggyback), as the server expects.
  void LobFreeTemporary(const TDirectLob& Lob);

  // For statements: one round trip. Request holds the message after the
  // piggybacks, which are added here. Reply reads the reply; when the server
  // breaks a reply off, it is called again for what follows the reset.
  void Call(const TTtcWriter& Request, const std::function<void(TTtcReader&)>& Reply);
  // Starts a function message with the next sequence number.
  void BeginFunction(TTtcWriter& W, uint8_t Function);
  // The cursor is closed with the next call.
  void QueueCloseCursor(uint32_t CursorId);
  // Raises the server's error of End (when it has one) as EDirectError, and
  // takes the transaction state from it.
  void CheckCallEnd(const TTtcCallEnd& End);

private:
  class TSource;
  void OpenAddress(const TDirectTarget& Target, const TDirectAddress& Address,
                   const TDirectConnectOptions& Options, int Redirects);
  void Negotiate();
  void Logon(const std::string& User, const std::string& Password,
             const TDirectConnectOptions& Options);
  // How long a call may wait: the connect's deadline (already set), the
  // call time-out (with a break when it passes), or the logoff's BreakWait.
  enum TCallLimit { clConnectDeadline, clCallTimeout, clLogoff };
  void CallLocked(const TTtcWriter& Request, const std::function<void(TTtcReader&)>& Reply,
                  TCallLimit Limit);
  // After the call time-out passed: the break and its answer, within BreakWait.
  void BreakOffTimedOutCall();
  void SimpleCall(uint8_t Function);
  void LobOperation(TDirectLob& Lob, uint32_t Operation, uint64_t SourceOffset, uint64_t DestOffset,
                    bool HasAmount, uint64_t Amount, const std::string* Data, TLobSink* ReadData,
                    int64_t* AmountOut, bool* FlagOut = nullptr);
  uint64_t LobReadTo(TDirectLob& Lob, uint64_t Offset, uint64_t Amount, TLobSink& Sink);
  // One read request of LobReadTo, its reply checked.
  uint64_t LobReadRequest(TDirectLob& Lob, uint64_t Offset, uint64_t Amount, TLobSink& Sink);
  void WritePiggybacks(TTtcWriter& W);
  void DrainBreak();
  // Closes the connection after a failure; Reason is kept for ORA-03114.
  void Fail(const String& Reason);

  std::function<void(bool Sent, const std::string& Packet)> FTrace;
  std::unique_ptr<TTnsTransport> FTransport;
  std::unique_ptr<TSource> FSource;
  std::unique_ptr<TTtcReader> FReader;
  std::unique_ptr<TScRandom> FRandom;
  std::mutex FCallLock;  // one call at a time
  std::mutex FBreakLock; // guards the call state below and dropping FTransport against Break
  std::condition_variable FCallEnded;
  bool FCallRunning = false;
  uint64_t FCallNumber = 0;
  bool FBreakSent = false;
  String FLostReason;
  bool FConnecting = false;
  std::atomic<uint32_t> FCallTimeout{0};
  std::atomic<uint32_t> FBreakWait{3000};
  std::atomic<bool> FMarkerSeen{false}; // set under FBreakLock, read by the call without it
  uint8_t FSeq = 0;
  int FFieldVersion = 13;
  uint32_t FMaxStringSize = 4000;
  uint16_t FCharset = 873;
  uint16_t FNCharset = 2000;
  std::string FBanner;
  uint32_t FVersionNumber = 0;
  uint32_t FSessionId = 0;
  bool FInTransaction = false;
  std::vector<uint32_t> FCursorsToClose;
  std::vector<std::string> FLobsToFree;
};

// The readers of the server's replies that a connection reads itself (the
// statements' are in DirectStatement.h). Each raises EDirectError for bytes
// that cannot be such a reply.

// The PROTOCOL reply: the server's banner, character sets, the field version
// it compiled with and the longest string it takes.
struct TDirectProtocolInfo {
  std::string Banner;
  uint16_t Charset = 873;
  uint16_t NCharset = 2000;
  int FieldVersion = 255;
  uint32_t MaxStringSize = 4000;
};
void ReadProtocolReply(TTtcReader& R, TDirectProtocolInfo& Info);
void ReadDataTypesReply(TTtcReader& R);
// A reply of key/value PARAMETER messages (the logon rounds, the simple
// calls) and its end.
void ReadLogonReply(TTtcReader& R, int FieldVersion, std::vector<TTtcKeyValue>& Pairs,
                    TTtcCallEnd& End);
// The challenge of the first logon round's values.
TO5LogonChallenge LogonChallenge(const std::vector<TTtcKeyValue>& Pairs);
// The second round's values: the version number and session id, taken once
// the server's proof checks against ComboKey (ORA-28041).
void CheckLogonSession(const std::vector<TTtcKeyValue>& Pairs, const std::string& ComboKey,
                       uint32_t& VersionNumber, uint32_t& SessionId);
// Where a LOB read's bytes go: appended to Text, or (Text null) into Buffer,
// which has room for Room bytes, Used counting what landed.
struct TLobSink {
  std::string* Text = nullptr;
  uint8_t* Buffer = nullptr;
  size_t Room = 0;
  size_t Used = 0;
  // Bytes held so far.
  size_t Size() const { return Text ? Text->size() : Used; }
  // Back to Size bytes (the reply starts again after a reset).
  void Restart(size_t Size);
};
// The reply to a LOB operation: data read (into ReadData, which must be
// given for a read), the locator as the server changed it (LocatorSize
// bytes), the amount (HasAmount) or flag (HasFlag) the operation answers,
// and the end of the call.
struct TLobReplyShape {
  size_t LocatorSize = 0;
  bool CreateTemp = false;
  bool HasAmount = false;
  bool HasFlag = false;
};
void ReadLobReply(TTtcReader& R, int FieldVersion, const TLobReplyShape& Shape,
                  std::string& Locator, TLobSink* ReadData, int64_t* AmountOut, bool* FlagOut,
                  TTtcCallEnd& End);

} // namespace renovo
