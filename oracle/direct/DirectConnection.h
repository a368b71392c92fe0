// oracle/direct/DirectConnection.h - one Direct session with an Oracle
// server: connect (addresses in order, time-out, proxy tunnel), negotiation,
// O5LOGON, transactions, break, logoff and the LOB operations; statements
// (DirectStatement.h) run their calls through it.
#pragma once

#include "net/CRVio.h"
#include "oracle/direct/DirectAddress.h"
#include "oracle/direct/TtcBuffer.h"
#include "oracle/direct/TtcMessages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace renovo {

class TTnsTransport;
class TScRandom;

struct TDirectConnectOptions {
  int ConnectTimeout = 0; // seconds; 0: none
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
// Break may come from any thread while a call runs. The owner ends the
// session with Disconnect; the destructor only releases the socket, without
// a logoff, a wait or a trace call.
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
  // Logs off and closes; a failure of the logoff is swallowed, the
  // connection is closed either way.
  void Disconnect();
  bool Connected() const { return FTransport != nullptr; }
  // Every packet of the next connections (and of the current one) goes to
  // Trace as well.
  void SetTrace(std::function<void(bool Sent, const std::string& Packet)> Trace);

  void Commit();
  void Rollback();
  void Ping();
  // Interrupts the call another thread is waiting in; that call ends with
  // ORA-01013 and the session stays usable. Nothing when no call runs.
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
  // Reads up to Amount units (0: all) from Offset and appends them to Data;
  // returns the units read (0 at the end).
  uint64_t LobRead(TDirectLob& Lob, uint64_t Offset, uint64_t Amount, std::string& Data);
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
  void SimpleCall(uint8_t Function);
  void LobOperation(TDirectLob& Lob, uint32_t Operation, uint64_t SourceOffset, uint64_t DestOffset,
                    bool HasAmount, uint64_t Amount, const std::string* Data, std::string* ReadData,
                    int64_t* AmountOut, bool* FlagOut = nullptr);
  void WritePiggybacks(TTtcWriter& W);
  void DrainBreak();
  void Fail();

  std::function<void(bool Sent, const std::string& Packet)> FTrace;
  std::unique_ptr<TTnsTransport> FTransport;
  std::unique_ptr<TSource> FSource;
  std::unique_ptr<TTtcReader> FReader;
  std::unique_ptr<TScRandom> FRandom;
  std::mutex FCallLock;  // one call at a time
  std::mutex FBreakLock; // guards FCallRunning, FBreakSent and dropping FTransport against Break
  bool FCallRunning = false;
  bool FBreakSent = false;
  bool FMarkerSeen = false;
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

} // namespace renovo
