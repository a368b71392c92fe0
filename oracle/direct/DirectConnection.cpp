// oracle/direct/DirectConnection.cpp - the Direct session.
//
// Connect: for each address in turn, TCP connect (time-out, proxy tunnel),
// CONNECT/ACCEPT (RESEND answered, REFUSE mapped to ORA-12514/12505/12564,
// REDIRECT followed); then PROTOCOL, DATA TYPES, AUTH phase one and two.
// A call: piggybacks (cursors to close, temporary LOBs to free) and one
// function message go out; the reply is read until ERROR or STATUS. A MARKER
// from the server mid-reply (a break) starts the reset exchange, after which
// the reply starts again: TSource signals that with TResetDone.
// Break: MARKER INTERRUPT while a call runs. When the call had already ended
// on the server, the server still answers the marker (BREAK, reset, ORA-01013);
// that answer is read and dropped before the call returns, so that the next
// call gets its own reply.
// Waits: every wait on the server has a bound when one is configured. The
// connect time-out bounds the logon as well; the call time-out ends a call
// with a break, and a break that gets no answer within BreakWait (from the
// time-out or from another thread) aborts the transport: the blocked receive
// returns and the connection is lost, which later calls report.
#include "oracle/direct/DirectConnection.h"

#include "net/CRRNG.h"
#include "net/CRVioTcp.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectLogon.h"
#include "oracle/direct/TnsPacket.h"
#include "platform/Clock.h"
#include "platform/Memory.h"
#include "platform/Sockets.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

namespace renovo {

namespace {
// The reply was broken off by a marker and the reset exchange is done.
class TResetDone : public Exception {
  RENOVO_EXCEPTION(TResetDone, Exception)
};
} // namespace

RENOVO_CLASS_IMPL(TResetDone, Exception)

bool TDirectLob::IsClob() const {
  return Locator.size() > 4 && (static_cast<uint8_t>(Locator[4]) & 0x09) == 0;
}

bool TDirectLob::IsFile() const {
  return Locator.size() > 4 && (static_cast<uint8_t>(Locator[4]) & 0x08) != 0;
}

bool TDirectLob::IsTemporary() const {
  return Locator.size() > 7 && ((static_cast<uint8_t>(Locator[7]) & 0x01) != 0 ||
                                (static_cast<uint8_t>(Locator[4]) & 0x40) != 0);
}

bool TDirectLob::IsUtf16() const {
  return IsClob() && Locator.size() > 6 && (static_cast<uint8_t>(Locator[6]) & 0x80) != 0;
}

// The payloads of DATA packets, for the reader; markers start the reset.
class TDirectConnection::TSource : public TTtcSource {
public:
  // MarkerSeen is called when the server's marker has come.
  TSource(TTnsTransport& Transport, std::function<void()> MarkerSeen)
      : FTransport(Transport), FMarkerSeen(std::move(MarkerSeen)) {}
  void NextPayload(std::string& Buffer) override { NextPayloadTo(nullptr, 0, Buffer); }

  size_t NextPayloadTo(uint8_t* Dest, size_t Room, std::string& Rest) override {
    for (;;) {
      uint16_t Flags = 0;
      size_t Written = 0;
      if (FTransport.ReceiveDataTo(Dest, Room, Written, Rest, Flags, FOther)) {
        if (Flags & TnsDataFlagEof)
          RaiseDirect(SDirectEndOfFile, {u"the server ended the session"});
        return Written;
      }
      if (FOther.Type == tpMarker) {
        Reset();
        throw TResetDone();
      }
      if (FOther.Type == tpControl)
        continue;
      RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(FOther.Type), "DATA"});
    }
  }

  // After a time-out: the rest of the broken-off reply is dropped up to the
  // server's marker, and the reset exchange follows.
  void SkipToMarker() {
    for (;;) {
      TTnsPacket P = FTransport.Receive();
      if (P.Type == tpMarker)
        break;
    }
    Reset();
  }

private:
  // Answers the server's marker with RESET, then skips packets up to the
  // server's RESET and any markers right after it.
  void Reset() {
    FMarkerSeen();
    FTransport.SendMarker(tmReset);
    for (;;) {
      TTnsPacket P = FTransport.Receive();
      if (P.Type == tpMarker && P.Body.size() >= 3 && static_cast<uint8_t>(P.Body[2]) == tmReset)
        return;
    }
  }

  TTnsTransport& FTransport;
  std::function<void()> FMarkerSeen;
  TTnsPacket FOther; // a packet other than DATA
};

TDirectConnection::TDirectConnection() : FRandom(std::make_unique<TScRandom>()) {}

// Releases the socket without a logoff (no I/O, no trace): owners Disconnect.
TDirectConnection::~TDirectConnection() = default;

void TDirectConnection::SetTrace(std::function<void(bool Sent, const std::string& Packet)> Trace) {
  FTrace = std::move(Trace);
  if (FTransport)
    FTransport->SetTrace(FTrace);
}

uint32_t TDirectConnection::Sdu() const {
  return FTransport ? FTransport->Sdu() : 0;
}

std::string TDirectConnection::VersionText() const {
  const uint32_t V = FVersionNumber;
  uint32_t Parts[5];
  if (FFieldVersion >= 11)
    Parts[0] = V >> 24, Parts[1] = V >> 16 & 0xFF, Parts[2] = V >> 12 & 0xF,
    Parts[3] = V >> 4 & 0xFF, Parts[4] = V & 0xF;
  else
    Parts[0] = V >> 24, Parts[1] = V >> 20 & 0xF, Parts[2] = V >> 12 & 0xFF,
    Parts[3] = V >> 8 & 0xF, Parts[4] = V & 0xFF;
  std::string S;
  for (int I = 0; I < 5; ++I)
    S += (I ? "." : "") + std::to_string(Parts[I]);
  return S;
}

// ---------------------------------------------------------------------------
// Connect

static std::string Clean(std::string S) {
  S.erase(
      std::remove_if(S.begin(), S.end(), [](char C) { return C == '(' || C == ')' || C == '='; }),
      S.end());
  return S;
}

void TDirectConnection::Connect(const std::string& Server, const std::string& User,
                                const std::string& Password, const TDirectConnectOptions& Options) {
  Disconnect();
  {
    std::lock_guard<std::mutex> B(FBreakLock);
    FLostReason.clear();
  }
  FCallTimeout = Options.CallTimeout;
  FBreakWait = Options.BreakWait;
  TDirectConnectOptions Opt = Options;
  Opt.Client.Program = Clean(Opt.Client.Program);
  Opt.Client.Machine = Clean(Opt.Client.Machine);
  Opt.Client.OsUser = Clean(Opt.Client.OsUser);
  const TDirectTarget Target = ParseDirectServer(Server, Opt.Client);
  std::unique_ptr<Exception> Last;
  for (const TDirectAddress& A : Target.Addresses) {
    try {
      OpenAddress(Target, A, Opt, 0);
      Last.reset();
      break;
    } catch (const EDirectError& E) {
      Last = E.Clone();
    }
  }
  if (Last)
    Last->Raise();
  FConnecting = true;
  auto CloseOnFailure = ScopeExit([&] {
    FConnecting = false;
    Fail(String());
    std::lock_guard<std::mutex> B(FBreakLock);
    FLostReason.clear(); // never connected: nothing was lost
  });
  Negotiate();
  Logon(User, Password, Opt);
  CloseOnFailure.Release();
  FConnecting = false;
  FTransport->SetDeadline(0);
}

void TDirectConnection::OpenAddress(const TDirectTarget& Target, const TDirectAddress& A,
                                    const TDirectConnectOptions& Opt, int Redirects) {
  const String Host = Utf8ToString(A.Host);
  auto Vio = std::make_unique<TCRVioTcp>(Opt.Proxy, u"Renovo", Host, A.Port, Opt.IPVersion);
  Vio->SetConnectionTimeout(Opt.ConnectTimeout);
  Vio->SetReceiveTimeout(0); // a statement may run for as long as it takes
  const std::string Where = A.Host + ":" + std::to_string(A.Port);
  try {
    Vio->Connect();
  } catch (const SocketException& E) {
    const std::string Cause = Where + ": " + StringToUtf8(E.Message());
    switch (E.ErrorCode()) {
    case SockErrTimedOut:
      RaiseDirect(SDirectConnectTimeout, {Cause});
    case SockErrHostNotFound:
    case SockErrTryAgain:
    case SockErrNoRecovery:
    case SockErrNoData:
      RaiseDirect(SDirectUnknownHost, {Cause});
    default:
      RaiseDirect(SDirectNoListener, {Cause});
    }
  }
  auto Transport = std::make_unique<TTnsTransport>(std::move(Vio));
  Transport->SetTrace(FTrace);
  // From CONNECT to the end of the logon.
  if (Opt.ConnectTimeout > 0)
    Transport->SetDeadline(Clock().TickCount64() + uint64_t(Opt.ConnectTimeout) * 1000,
                           FormatRes(SDirectWaitConnect, {Where, Opt.ConnectTimeout}));
  std::string Refusal, Redirect;
  const bool Accepted = Transport->Open(Target.Descriptor, Opt.Sdu, Refusal, Redirect);
  if (!Accepted && !Redirect.empty()) {
    if (Redirects >= 4)
      RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(tpRedirect), "ACCEPT"});
    TDirectTarget Next = ParseDirectServer(Redirect, Opt.Client);
    Next.Descriptor = Target.Descriptor;
    return OpenAddress(Next, Next.Addresses.front(), Opt, Redirects + 1);
  }
  if (!Accepted) {
    const int Err = TnsRefuseError(Refusal);
    if (Err == 12514)
      RaiseDirect(SDirectUnknownService, {Target.ServiceName});
    if (Err == 12505)
      RaiseDirect(SDirectUnknownSid, {Target.Sid});
    RaiseDirect(SDirectRefused, {Err, Refusal});
  }
  FTransport = std::move(Transport);
  FSource = std::make_unique<TSource>(*FTransport, [this] {
    {
      std::lock_guard<std::mutex> B(FBreakLock);
      FMarkerSeen = true;
    }
    FCallEnded.notify_all(); // a break waits for the server's marker
  });
  FReader = std::make_unique<TTtcReader>(FSource.get());
  FSeq = 0;
  FFieldVersion = Opt.FieldVersion;
  FCursorsToClose.clear();
  FLobsToFree.clear();
  FInTransaction = false;
}

// Client capabilities (indexes and bits of the protocol): SQL version 6,
// O5LOGON, the field version, fast bit vectors and end-of-call status, UB8 LOB
// sizes, LOB prefetch, big chunks in byte strings; runtime: 8.1 compatibility
// and 32K strings; no time-zone exchange, tokens or pipelining.
static std::string CompileCaps(int FieldVersion) {
  std::string C(53, '\0');
  C[0] = 6;
  C[4] = static_cast<char>(0x08 | 0x02 | 0x20 | 0x40 | 0x80);
  C[7] = static_cast<char>(FieldVersion);
  C[8] = 1;
  C[9] = 1;
  C[15] = 0x20 | 0x01 | 0x08;
  C[16] = static_cast<char>(0x10 | 0x80);
  C[17] = 3;
  C[18] = 7;
  C[19] = 3;
  C[21] = 1;
  C[23] = static_cast<char>(0x01 | 0x02 | 0x04 | 0x08 | 0x40 | 0x80);
  C[26] = 0x04;
  C[27] = 1;
  C[31] = 0x10;
  C[34] = 12;
  C[35] = 0x20;
  C[37] = static_cast<char>(0x10 | 0x20 | 0x80 | 0x08);
  C[39] = 8;
  C[40] = 0x04;
  C[42] = 0x01 | 0x04;
  return C;
}

// The type conversions the client asks for: wire type, the type the server
// sends it as, representation (10 Oracle format, 1 universal).
struct TTypeEntry {
  uint16_t Type, Converted, Representation;
};
static const TTypeEntry DataTypes[] = {
    {1, 1, 1},     {2, 2, 10},    {8, 8, 1},     {11, 11, 1},   {12, 12, 10},  {23, 23, 1},
    {24, 24, 1},   {96, 96, 1},   {100, 100, 1}, {101, 101, 1}, {102, 102, 1}, {104, 11, 1},
    {112, 112, 1}, {113, 113, 1}, {114, 114, 1}, {180, 180, 1}, {181, 181, 1}, {182, 182, 1},
    {183, 183, 1}, {208, 208, 1}, {231, 231, 1}, {3, 2, 10},    {4, 2, 10},    {5, 1, 1},
    {6, 2, 10},    {9, 1, 1},     {15, 23, 1},   {68, 2, 10},   {94, 8, 1},    {95, 24, 1},
    {97, 96, 1},   {187, 180, 1}, {188, 181, 1}, {189, 182, 1}, {190, 183, 1}, {232, 231, 1},
};

void TDirectConnection::Negotiate() {
  // PROTOCOL
  TTtcWriter W;
  W.WriteU8(tmProtocol);
  W.WriteU8(6);
  W.WriteU8(0);
  W.WriteRaw("renovo-direct");
  W.WriteU8(0);
  TDirectProtocolInfo Info;
  Info.Charset = FCharset;
  Info.NCharset = FNCharset;
  Call(W, [&](TTtcReader& R) { ReadProtocolReply(R, Info); });
  FBanner = Info.Banner;
  FCharset = Info.Charset;
  FNCharset = Info.NCharset;
  FFieldVersion = std::min(FFieldVersion, Info.FieldVersion);
  FMaxStringSize = Info.MaxStringSize;

  // DATA TYPES
  W.Clear();
  W.WriteU8(tmDataTypes);
  W.WriteU16LE(873);
  W.WriteU16LE(873);
  W.WriteU8(0x01 | 0x02); // multi-byte, length conversion
  W.WriteBytes(CompileCaps(FFieldVersion));
  std::string Runtime(7, '\0');
  Runtime[0] = 2;
  Runtime[6] = 0x01 | 0x04;
  W.WriteBytes(Runtime);
  for (const TTypeEntry& E : DataTypes) {
    W.WriteU16BE(E.Type);
    W.WriteU16BE(E.Converted);
    W.WriteU16BE(E.Representation);
    W.WriteU16BE(0);
  }
  W.WriteU16BE(0);
  Call(W, [&](TTtcReader& R) { ReadDataTypesReply(R); });
}

void ReadProtocolReply(TTtcReader& R, TDirectProtocolInfo& Info) {
  const uint8_t Type = R.ReadU8();
  if (Type != tmProtocol)
    RaiseProtocol(SDirectMessageType, {static_cast<int>(Type), "PROTOCOL"});
  R.ReadU8(); // server protocol level
  R.ReadU8();
  Info.Banner.clear();
  for (uint8_t C; (C = R.ReadU8()) != 0;) {
    if (Info.Banner.size() >= 1024)
      RaiseProtocol(SDirectLengthLimit, {"banner", 1024u, 1024u});
    Info.Banner.push_back(static_cast<char>(C));
  }
  Info.Charset = R.ReadU16LE();
  R.ReadU8(); // server flags
  const uint16_t Elements = R.ReadU16LE();
  R.Skip(size_t(Elements) * 5);
  const uint16_t FdoLength = R.ReadU16BE();
  const std::string Fdo = R.ReadRaw(FdoLength);
  if (Fdo.size() >= 7) {
    const size_t Ix = 6 + static_cast<uint8_t>(Fdo[5]) + static_cast<uint8_t>(Fdo[6]);
    if (Fdo.size() >= Ix + 5)
      Info.NCharset = static_cast<uint16_t>(static_cast<uint8_t>(Fdo[Ix + 3]) << 8 |
                                            static_cast<uint8_t>(Fdo[Ix + 4]));
  }
  const std::string Compile = R.ReadBytes(255);
  const std::string Runtime = R.ReadBytes(255);
  if (Compile.size() > 7)
    Info.FieldVersion = static_cast<uint8_t>(Compile[7]);
  Info.MaxStringSize = Runtime.size() > 6 && (Runtime[6] & 0x04) ? 32767 : 4000;
}

void ReadDataTypesReply(TTtcReader& R) {
  const uint8_t Type = R.ReadU8();
  if (Type != tmDataTypes)
    RaiseProtocol(SDirectMessageType, {static_cast<int>(Type), "DATA TYPES"});
  for (int I = 0;; ++I) {
    if (I > 4096)
      RaiseProtocol(SDirectCountLimit, {"data type", 4097u, 4096u});
    if (R.ReadU16BE() == 0)
      break;
    if (R.ReadU16BE() != 0)
      R.Skip(4);
  }
}

void ReadLogonReply(TTtcReader& R, int FieldVersion, std::vector<TTtcKeyValue>& Pairs,
                    TTtcCallEnd& End) {
  for (;;) {
    const uint8_t Type = R.ReadU8();
    switch (Type) {
    case tmParameter: {
      std::vector<TTtcKeyValue> More = ReadKeyValues(R);
      Pairs.insert(Pairs.end(), More.begin(), More.end());
      break;
    }
    default:
      if (ReadCommonMessage(R, Type, FieldVersion, End, "a logon call"))
        return;
    }
  }
}

static const std::string* FindValue(const std::vector<TTtcKeyValue>& Pairs, const char* Key,
                                    uint32_t* Flags = nullptr) {
  for (const TTtcKeyValue& P : Pairs)
    if (P.Key == Key) {
      if (Flags)
        *Flags = P.Flags;
      return &P.Value;
    }
  return nullptr;
}

static uint32_t NumberValue(const std::vector<TTtcKeyValue>& Pairs, const char* Key,
                            bool Required) {
  const std::string* V = FindValue(Pairs, Key);
  if (!V) {
    if (Required)
      RaiseProtocol(SDirectBadNumber, {Key, ""});
    return 0;
  }
  if (V->empty() || V->size() > 10 || V->find_first_not_of("0123456789") != std::string::npos)
    RaiseProtocol(SDirectBadNumber, {Key, *V});
  const unsigned long long N = std::stoull(*V);
  if (N > 0xFFFFFFFFull)
    RaiseProtocol(SDirectBadNumber, {Key, *V});
  return static_cast<uint32_t>(N);
}

static void WriteAuthRequest(TTtcWriter& W, const std::string& User, uint32_t Mode,
                             const std::vector<TTtcKeyValue>& Pairs) {
  W.WritePtr(!User.empty());
  W.WriteUB4(static_cast<uint32_t>(User.size()));
  W.WriteUB4(Mode);
  W.WritePtr(true);
  W.WriteUB4(static_cast<uint32_t>(Pairs.size()));
  W.WriteU8(1);
  W.WriteU8(1);
  if (!User.empty())
    W.WriteBytes(User);
  for (const TTtcKeyValue& P : Pairs) {
    W.WriteBytesWithLength(P.Key);
    W.WriteBytesWithLength(P.Value);
    W.WriteUB4(P.Flags);
  }
}

void TDirectConnection::Logon(const std::string& User, const std::string& Password,
                              const TDirectConnectOptions& Opt) {
  constexpr uint32_t ModeLogon = 0x01;
  constexpr uint32_t ModeWithPassword = 0x100;
  TTtcWriter W;
  BeginFunction(W, tfAuthPhaseOne);
  WriteAuthRequest(W, User, Opt.AuthMode | ModeLogon,
                   {{"AUTH_TERMINAL", "unknown", 0},
                    {"AUTH_PROGRAM_NM", Opt.Client.Program, 0},
                    {"AUTH_MACHINE", Opt.Client.Machine, 0},
                    {"AUTH_PID", "1", 0},
                    {"AUTH_SID", Opt.Client.OsUser, 0}});
  std::vector<TTtcKeyValue> Pairs;
  TTtcCallEnd End;
  Call(W, [&](TTtcReader& R) {
    Pairs.clear();
    ReadLogonReply(R, FFieldVersion, Pairs, End);
  });
  CheckCallEnd(End);

  const TO5LogonChallenge Ch = LogonChallenge(Pairs);
  const TO5LogonAnswer A = O5LogonAnswer(
      Ch, Password, [this](uint8_t* B, size_t N) { FRandom->Random(B, static_cast<int>(N)); });

  std::vector<TTtcKeyValue> Out{{"AUTH_SESSKEY", A.SessionKey, 1}};
  if (!A.SpeedyKey.empty())
    Out.push_back({"AUTH_PBKDF2_SPEEDY_KEY", A.SpeedyKey, 0});
  Out.push_back({"AUTH_PASSWORD", A.Password, 0});
  Out.push_back({"SESSION_CLIENT_CHARSET", "873", 0});
  Out.push_back({"SESSION_CLIENT_DRIVER_NAME", "renovo-direct", 0});
  Out.push_back({"SESSION_CLIENT_VERSION", "318767104", 0});
  W.Clear();
  BeginFunction(W, tfAuthPhaseTwo);
  WriteAuthRequest(W, User, Opt.AuthMode | ModeLogon | ModeWithPassword, Out);
  Call(W, [&](TTtcReader& R) {
    Pairs.clear();
    End = {};
    ReadLogonReply(R, FFieldVersion, Pairs, End);
  });
  CheckCallEnd(End);
  CheckLogonSession(Pairs, A.ComboKey, FVersionNumber, FSessionId);
}

TO5LogonChallenge LogonChallenge(const std::vector<TTtcKeyValue>& Pairs) {
  TO5LogonChallenge Ch;
  if (const std::string* V = FindValue(Pairs, "AUTH_SESSKEY"))
    Ch.SessionKey = *V;
  if (const std::string* V = FindValue(Pairs, "AUTH_VFR_DATA", &Ch.VerifierType))
    Ch.Salt = *V;
  if (Ch.VerifierType == VerifierType12c) {
    if (const std::string* V = FindValue(Pairs, "AUTH_PBKDF2_CSK_SALT"))
      Ch.CskSalt = *V;
    Ch.VgenCount = NumberValue(Pairs, "AUTH_PBKDF2_VGEN_COUNT", true);
    Ch.SderCount = NumberValue(Pairs, "AUTH_PBKDF2_SDER_COUNT", true);
  }
  return Ch;
}

void CheckLogonSession(const std::vector<TTtcKeyValue>& Pairs, const std::string& ComboKey,
                       uint32_t& VersionNumber, uint32_t& SessionId) {
  const uint32_t Version = NumberValue(Pairs, "AUTH_VERSION_NO", true);
  const uint32_t Session = NumberValue(Pairs, "AUTH_SESSION_ID", true);
  NumberValue(Pairs, "AUTH_SERIAL_NUM", true);
  const std::string* Proof = FindValue(Pairs, "AUTH_SVR_RESPONSE");
  if (!Proof || !O5LogonServerProofValid(ComboKey, *Proof))
    RaiseDirect(SDirectServerProof, {});
  VersionNumber = Version;
  SessionId = Session;
}

// ---------------------------------------------------------------------------
// Calls

void TDirectConnection::BeginFunction(TTtcWriter& W, uint8_t Function) {
  W.WriteU8(tmFunction);
  W.WriteU8(Function);
  FSeq = static_cast<uint8_t>(FSeq == 255 ? 1 : FSeq + 1);
  W.WriteU8(FSeq);
}

void TDirectConnection::QueueCloseCursor(uint32_t CursorId) {
  if (CursorId != 0 && FTransport)
    FCursorsToClose.push_back(CursorId);
}

void TDirectConnection::WritePiggybacks(TTtcWriter& W) {
  if (!FCursorsToClose.empty()) {
    W.WriteU8(tmPiggyback);
    W.WriteU8(tfCloseCursors);
    FSeq = static_cast<uint8_t>(FSeq == 255 ? 1 : FSeq + 1);
    W.WriteU8(FSeq);
    W.WriteU8(1);
    W.WriteUB4(static_cast<uint32_t>(FCursorsToClose.size()));
    for (uint32_t Id : FCursorsToClose)
      W.WriteUB4(Id);
    FCursorsToClose.clear();
  }
  if (!FLobsToFree.empty()) {
    std::string All;
    for (const std::string& L : FLobsToFree)
      All += L;
    W.WriteU8(tmPiggyback);
    W.WriteU8(tfLobOp);
    FSeq = static_cast<uint8_t>(FSeq == 255 ? 1 : FSeq + 1);
    W.WriteU8(FSeq);
    W.WritePtr(true);
    W.WriteUB4(static_cast<uint32_t>(All.size()));
    W.WritePtr(false);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WritePtr(false);
    W.WritePtr(false);
    W.WritePtr(false);
    W.WriteUB4(0x0111 | 0x80000);
    W.WritePtr(false);
    W.WriteU8(0);
    W.WriteUB8(0);
    W.WriteUB8(0);
    W.WritePtr(false);
    for (int I = 0; I < 3; ++I)
      W.WriteU16BE(0);
    W.WriteRaw(All);
    FLobsToFree.clear();
  }
}

void TDirectConnection::Fail(const String& Reason) {
  std::lock_guard<std::mutex> B(FBreakLock); // Break may be using the transport
  if (FTransport) {
    FTransport->Abort(Reason);
    FReader.reset();
    FSource.reset();
    FTransport.reset();
    FInTransaction = false;
    if (FLostReason.empty())
      FLostReason = Reason.empty() ? LoadResString(SDirectWaitAbort) : Reason;
  }
}

bool TDirectConnection::Lost() const {
  std::lock_guard<std::mutex> B(const_cast<std::mutex&>(FBreakLock));
  return !FTransport && !FLostReason.empty();
}

String TDirectConnection::LostReason() const {
  std::lock_guard<std::mutex> B(const_cast<std::mutex&>(FBreakLock));
  return FLostReason;
}

void TDirectConnection::RaiseNotConnected() const {
  const String Reason = LostReason();
  if (!Reason.empty())
    RaiseDirect(SDirectClosed, {Reason});
  RaiseDirect(SDirectNotConnected, {});
}

void TDirectConnection::DrainBreak() {
  TTtcCallEnd End;
  for (;;) {
    try {
      FReader->Reset();
      for (;;) {
        if (ReadCommonMessage(*FReader, FReader->ReadU8(), FFieldVersion, End, "a break"))
          return;
      }
    } catch (const TResetDone&) {
      // The marker came; the ORA-01013 reply follows.
    }
  }
}

void TDirectConnection::Call(const TTtcWriter& Request,
                             const std::function<void(TTtcReader&)>& Reply) {
  std::lock_guard<std::mutex> Guard(FCallLock);
  CallLocked(Request, Reply, FConnecting ? clConnectDeadline : clCallTimeout);
}

void TDirectConnection::CallLocked(const TTtcWriter& Request,
                                   const std::function<void(TTtcReader&)>& Reply,
                                   TCallLimit Limit) {
  if (!FTransport)
    RaiseNotConnected();
  // Piggybacked calls go first in the same message; without them the
  // request goes as it is (a batch's message is not copied).
  TTtcWriter Full;
  WritePiggybacks(Full);
  if (!Full.Bytes().empty())
    Full.WriteRaw(Request.Bytes());
  const std::string& Message = Full.Bytes().empty() ? Request.Bytes() : Full.Bytes();
  {
    std::lock_guard<std::mutex> B(FBreakLock);
    FCallRunning = true;
    ++FCallNumber;
    FBreakSent = false;
    FMarkerSeen = false;
  }
  auto EndCall = ScopeExit([&] {
    {
      std::lock_guard<std::mutex> B(FBreakLock);
      FCallRunning = false;
    }
    FCallEnded.notify_all();
  });
  const uint32_t LimitMs = Limit == clCallTimeout ? FCallTimeout.load()
                           : Limit == clLogoff    ? FBreakWait.load()
                                                  : 0;
  if (LimitMs > 0)
    FTransport->SetDeadline(Clock().TickCount64() + LimitMs, String());
  auto Unlimited = ScopeExit([&] {
    if (LimitMs > 0 && FTransport)
      FTransport->SetDeadline(0);
  });
  std::exception_ptr ServerError;
  bool TimedOut = false;
  try {
    FReader->Reset();
    FTransport->SendData(Message);
    for (;;) {
      try {
        Reply(*FReader);
        break;
      } catch (const TResetDone&) {
        FReader->Reset();
      }
    }
    if (FBreakSent && !FMarkerSeen)
      DrainBreak();
  } catch (const ETnsTimeout& E) {
    if (Limit != clCallTimeout) {
      Fail(E.Message());
      throw;
    }
    // Only a call time-out between packets can be broken off in band.
    if (FTransport->Desynchronized()) {
      const String Reason = FormatRes(SDirectWaitCallCut, {LimitMs});
      Fail(Reason);
      RaiseDirect(SDirectEndOfFile, {Reason});
    }
    TimedOut = true;
  } catch (const EDirectError& E) {
    if (IsConnectionLost(E.ErrorCode())) {
      Fail(E.Message());
      throw;
    }
    ServerError = std::current_exception();
  } catch (const SocketException& E) {
    Fail(E.Message());
    RaiseDirect(SDirectEndOfFile, {E.Message()});
  }
  if (TimedOut) {
    BreakOffTimedOutCall();
    RaiseDirect(SDirectCallTimeout, {LimitMs});
  }
  if (ServerError) {
    if (FBreakSent && !FMarkerSeen && FTransport)
      DrainBreak();
    std::rethrow_exception(ServerError);
  }
}

void TDirectConnection::BreakOffTimedOutCall() {
  const uint32_t Wait = FBreakWait;
  const String Reason = FormatRes(SDirectWaitCall, {FCallTimeout.load(), Wait});
  try {
    bool Sent;
    {
      std::lock_guard<std::mutex> B(FBreakLock);
      Sent = FBreakSent; // another thread's break may be on its way already
      FBreakSent = true;
    }
    if (!Sent && !FTransport->TrySendMarker(tmInterrupt, static_cast<int>(Wait)))
      RaiseDirect(SDirectEndOfFile, {Reason});
    FTransport->SetDeadline(Clock().TickCount64() + Wait, Reason);
    if (!FMarkerSeen) {
      FSource->SkipToMarker();
      // The server answered; the rest of its answer (a rollback may come
      // first) gets a wait of its own.
      FTransport->SetDeadline(Clock().TickCount64() + Wait, Reason);
    }
    DrainBreak(); // the server's answer: ORA-01013
  } catch (const EDirectError&) {
    Fail(Reason);
    RaiseDirect(SDirectEndOfFile, {Reason});
  } catch (const SocketException&) {
    Fail(Reason);
    RaiseDirect(SDirectEndOfFile, {Reason});
  }
}

void TDirectConnection::CheckCallEnd(const TTtcCallEnd& End) {
  FInTransaction = (End.CallStatus & CallStatusTransaction) != 0;
  if (End.ErrorNumber != 0)
    throw EDirectError(static_cast<int>(End.ErrorNumber), Utf8ToString(End.Message));
}

void TDirectConnection::SimpleCall(uint8_t Function) {
  TTtcWriter W;
  BeginFunction(W, Function);
  TTtcCallEnd End;
  Call(W, [&](TTtcReader& R) {
    std::vector<TTtcKeyValue> Ignored;
    End = {};
    ReadLogonReply(R, FFieldVersion, Ignored, End);
  });
  CheckCallEnd(End);
}

void TDirectConnection::Commit() {
  SimpleCall(tfCommit);
}

void TDirectConnection::Rollback() {
  SimpleCall(tfRollback);
}

void TDirectConnection::Ping() {
  SimpleCall(tfPing);
}

void TDirectConnection::Break() {
  std::unique_lock<std::mutex> B(FBreakLock);
  if (!FCallRunning || FBreakSent || !FTransport)
    return;
  FBreakSent = true;
  const uint64_t Call = FCallNumber;
  const uint32_t Wait = FBreakWait;
  // The lock keeps the transport while the marker goes out (bounded by Wait)
  // and is let go while the call reads the answer.
  if (FTransport->TrySendMarker(tmInterrupt, static_cast<int>(Wait)) &&
      FCallEnded.wait_for(B, std::chrono::milliseconds(Wait),
                          [&] { return FMarkerSeen || !FCallRunning || FCallNumber != Call; }))
    return;
  if (FCallRunning && FCallNumber == Call && FTransport)
    FTransport->Abort(FormatRes(SDirectWaitBreak, {Wait}));
}

void TDirectConnection::Abort(const String& Reason) {
  const String Why = Reason.empty() ? LoadResString(SDirectWaitAbort) : Reason;
  std::unique_lock<std::mutex> Guard(FCallLock, std::try_to_lock);
  if (!Guard.owns_lock()) {
    // A call runs: its receive returns once the socket is closed, and the
    // call lets go of the connection.
    {
      std::lock_guard<std::mutex> B(FBreakLock);
      if (FTransport)
        FTransport->Abort(Why);
    }
    Guard.lock();
  }
  Fail(Why);
}

void TDirectConnection::Disconnect() {
  std::unique_lock<std::mutex> Guard(FCallLock, std::try_to_lock);
  if (!Guard.owns_lock()) {
    // Another thread's call holds the connection: it is aborted, and the
    // session ends with it.
    {
      std::lock_guard<std::mutex> B(FBreakLock);
      if (FTransport)
        FTransport->Abort(LoadResString(SDirectWaitDisconnect));
    }
    Guard.lock();
  }
  if (!FTransport) {
    std::lock_guard<std::mutex> B(FBreakLock);
    FLostReason.clear(); // closed by its owner, not lost
    return;
  }
  try {
    TTtcWriter W;
    BeginFunction(W, tfLogoff);
    CallLocked(
        W,
        [&](TTtcReader& R) {
          std::vector<TTtcKeyValue> Ignored;
          TTtcCallEnd End;
          ReadLogonReply(R, FFieldVersion, Ignored, End);
        },
        clLogoff);
  } catch (const Exception&) {
    // The session ends either way.
  }
  std::lock_guard<std::mutex> B(FBreakLock); // Break may be using the transport
  if (FTransport)
    FTransport->Close();
  FReader.reset();
  FSource.reset();
  FTransport.reset();
  FInTransaction = false;
  FLostReason.clear(); // closed by its owner, not lost
}

// ---------------------------------------------------------------------------
// LOBs

static constexpr uint32_t OpGetLength = 0x0001;
static constexpr uint32_t OpRead = 0x0002;
static constexpr uint32_t OpTrim = 0x0020;
static constexpr uint32_t OpWrite = 0x0040;
static constexpr uint32_t OpCreateTemp = 0x0110;
static constexpr uint32_t OpGetChunkSize = 0x4000;
static constexpr uint32_t OpFileOpen = 0x0100;
static constexpr uint32_t OpFileClose = 0x0200;
static constexpr uint32_t OpFileIsOpen = 0x0400;
static constexpr uint32_t OpFileExists = 0x0800;
static constexpr uint64_t FileReadOnly = 11; // the open mode on the wire

void TDirectConnection::LobOperation(TDirectLob& Lob, uint32_t Operation, uint64_t SourceOffset,
                                     uint64_t DestOffset, bool HasAmount, uint64_t Amount,
                                     const std::string* Data, TLobSink* ReadData,
                                     int64_t* AmountOut, bool* FlagOut) {
  const bool CreateTemp = Operation == OpCreateTemp;
  TTtcWriter W;
  BeginFunction(W, tfLobOp);
  W.WritePtr(true);
  W.WriteUB4(static_cast<uint32_t>(Lob.Locator.size()));
  W.WritePtr(false);
  W.WriteUB4(CreateTemp ? 10 : 0); // duration: the session
  W.WriteUB4(0);
  W.WriteUB4(0);
  W.WritePtr(CreateTemp); // charset
  W.WritePtr(false);
  W.WritePtr(CreateTemp || FlagOut); // NULL LOB; also asks for the answer's flag
  W.WriteUB4(Operation);
  W.WritePtr(false); // SCN
  W.WriteU8(0);
  W.WriteUB8(SourceOffset);
  W.WriteUB8(DestOffset);
  W.WritePtr(HasAmount);
  for (int I = 0; I < 3; ++I)
    W.WriteU16BE(0);
  W.WriteRaw(Lob.Locator);
  if (CreateTemp)
    W.WriteUB4(SourceOffset == 2 ? 2000 : 873);
  if (Data) {
    W.WriteU8(tmLobData);
    W.WriteBytes(*Data);
  }
  if (HasAmount)
    W.WriteUB8(Amount);
  TTtcCallEnd End;
  const TLobReplyShape Shape{Lob.Locator.size(), CreateTemp, HasAmount, FlagOut != nullptr};
  const size_t Before = ReadData ? ReadData->Size() : 0;
  Call(W, [&](TTtcReader& R) {
    End = {};
    if (ReadData)
      ReadData->Restart(Before); // the reply starts again after a reset
    ReadLobReply(R, FFieldVersion, Shape, Lob.Locator, ReadData, AmountOut, FlagOut, End);
  });
  CheckCallEnd(End);
}

void TLobSink::Restart(size_t Size) {
  if (Text)
    Text->resize(Size);
  else
    Used = Size;
}

void ReadLobReply(TTtcReader& R, int FieldVersion, const TLobReplyShape& Shape,
                  std::string& Locator, TLobSink* ReadData, int64_t* AmountOut, bool* FlagOut,
                  TTtcCallEnd& End) {
  for (;;) {
    const uint8_t Type = R.ReadU8();
    switch (Type) {
    case tmLobData:
      if (!ReadData)
        RaiseProtocol(SDirectMessageType, {static_cast<int>(Type), "a LOB operation"});
      if (ReadData->Text)
        R.ReadBytesInto(*ReadData->Text, TtcMaxValue);
      else
        ReadData->Used +=
            R.ReadBytesTo(ReadData->Buffer + ReadData->Used, ReadData->Room - ReadData->Used);
      break;
    case tmParameter:
      Locator = R.ReadRaw(Shape.LocatorSize);
      if (Shape.CreateTemp) {
        R.ReadUB2(); // character set
        R.ReadU8();
      } else if (Shape.HasAmount) {
        const int64_t N = R.ReadSB8();
        if (AmountOut)
          *AmountOut = N;
      }
      if (Shape.HasFlag) {
        const bool Flag = R.ReadU8() != 0;
        if (FlagOut)
          *FlagOut = Flag;
      }
      break;
    default:
      if (ReadCommonMessage(R, Type, FieldVersion, End, "a LOB operation"))
        return;
    }
  }
}

uint64_t TDirectConnection::LobLength(TDirectLob& Lob) {
  int64_t N = 0;
  LobOperation(Lob, OpGetLength, 0, 0, true, 0, nullptr, nullptr, &N);
  Lob.Length = N < 0 ? 0 : static_cast<uint64_t>(N);
  return Lob.Length;
}

uint32_t TDirectConnection::LobChunkSize(TDirectLob& Lob) {
  int64_t N = 0;
  LobOperation(Lob, OpGetChunkSize, 0, 0, true, 0, nullptr, nullptr, &N);
  Lob.ChunkSize = N < 0 || N > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(N);
  return Lob.ChunkSize;
}

uint64_t TDirectConnection::LobRead(TDirectLob& Lob, uint64_t Offset, uint64_t Amount,
                                    std::string& Data) {
  // Room for the bytes to come, so that they land without the copies of a
  // growing string: what was asked for, or the rest of a LOB of known length
  // when the read goes to its end or adds a further piece to the bytes the
  // string holds (a caller collecting pieces holds the rest in the end; a
  // string doubling its way there would hold most bytes twice for a moment).
  // The bytes land exactly in the room (the reader never appends past a
  // value). Only a hint, bounded: the length came from the server, and a
  // longer answer still grows the string as it comes.
  constexpr uint64_t MaxReserve = 256u << 20;
  const size_t Unit = Lob.IsUtf16() ? 2 : 1;
  const uint64_t Left = Lob.Length >= Offset ? Lob.Length - Offset + 1 : 0;
  const uint64_t Expect =
      Lob.Length > 0 && (Amount == 0 || Amount > Left || !Data.empty()) ? Left : Amount;
  const uint64_t Room = std::min(Expect, MaxReserve / Unit) * Unit;
  if (Room > 0 && Room <= Data.max_size() - Data.size() && Data.size() + Room > Data.capacity()) {
    // The fresh block is advised before the bytes held are copied in, so
    // that large pages may back all of it: a page fault for every 4 KB
    // costs more than the bytes they hold take to arrive.
    std::string Grown;
    Grown.reserve(Data.size() + static_cast<size_t>(Room));
    AdviseLargeBlock(Grown.data(), Grown.capacity());
    Grown.append(Data);
    Data.swap(Grown);
  }
  TLobSink Sink;
  Sink.Text = &Data;
  return LobReadTo(Lob, Offset, Amount, Sink);
}

uint64_t TDirectConnection::LobRead(TDirectLob& Lob, uint64_t Offset, uint64_t Amount,
                                    void* Buffer) {
  const size_t Unit = Lob.IsUtf16() ? 2 : 1;
  if (Amount == 0 || Amount > std::numeric_limits<size_t>::max() / Unit)
    RaiseDirect(SDirectApiLobBuffer,
                {static_cast<unsigned>(std::min<uint64_t>(Amount, UINT32_MAX))});
  TLobSink Sink;
  Sink.Buffer = static_cast<uint8_t*>(Buffer);
  Sink.Room = static_cast<size_t>(Amount) * Unit;
  return LobReadTo(Lob, Offset, Amount, Sink);
}

uint64_t TDirectConnection::LobReadTo(TDirectLob& Lob, uint64_t Offset, uint64_t Amount,
                                      TLobSink& Sink) {
  // A long read of a LOB whose units are fixed in size (a BLOB, a UTF-16
  // CLOB) and whose length is known goes in requests of LobRequestUnits:
  // one request for everything lets the server run far ahead of the copy,
  // and is slower than reading in pieces, while each request costs a round
  // trip; a few megabytes a request read a long LOB faster than 1 MB pieces
  // do. The last request asks for the rest as the caller asked for it, so a
  // LOB longer than the length known still reads to its end; a short piece
  // ends the read.
  uint64_t Done = 0;
  if (Lob.Length > 0 && (!Lob.IsClob() || Lob.IsUtf16())) {
    const uint64_t Known = Lob.Length >= Offset ? Lob.Length - Offset + 1 : 0;
    for (uint64_t Want = Amount > 0 ? std::min(Amount, Known) : Known; Want > LobRequestUnits;
         Want -= LobRequestUnits) {
      const uint64_t Got = LobReadRequest(Lob, Offset + Done, LobRequestUnits, Sink);
      Done += Got;
      if (Got < LobRequestUnits)
        return Done;
    }
  }
  return Done + LobReadRequest(Lob, Offset + Done, Amount > 0 ? Amount - Done : 0, Sink);
}

uint64_t TDirectConnection::LobReadRequest(TDirectLob& Lob, uint64_t Offset, uint64_t Amount,
                                           TLobSink& Sink) {
  const size_t Before = Sink.Size();
  int64_t N = 0;
  // "Everything" goes on the wire as the most a 32-bit amount reaches from
  // Offset, as servers expect.
  const uint64_t Wire = Amount > 0               ? Amount
                        : Offset < 0xFFFFFFFFull ? 0xFFFFFFFFull - Offset + 1
                                                 : 1;
  const size_t Unit = Lob.IsUtf16() ? 2 : 1;
  LobOperation(Lob, OpRead, Offset, 0, true, Wire, nullptr, &Sink, &N);
  const size_t Got = Sink.Size() - Before;
  if (Got % Unit != 0)
    RaiseProtocol(SDirectLobReply,
                  {static_cast<unsigned long long>(Got), static_cast<unsigned>(Unit)});
  if (Amount > 0 && Got / Unit > Amount)
    RaiseProtocol(SDirectLengthLimit, {"LOB piece", static_cast<unsigned long long>(Got),
                                       static_cast<unsigned long long>(Amount * Unit)});
  return Got / Unit;
}

uint64_t TDirectConnection::LobWrite(TDirectLob& Lob, uint64_t Offset, const std::string& Data) {
  int64_t N = 0;
  const size_t Unit = Lob.IsUtf16() ? 2 : 1;
  LobOperation(Lob, OpWrite, Offset, 0, true, Data.size() / Unit, &Data, nullptr, &N);
  return N < 0 ? 0 : static_cast<uint64_t>(N);
}

void TDirectConnection::LobTrim(TDirectLob& Lob, uint64_t NewLength) {
  int64_t N = 0;
  LobOperation(Lob, OpTrim, 0, 0, true, NewLength, nullptr, nullptr, &N);
  Lob.Length = NewLength;
}

TDirectLob TDirectConnection::LobCreateTemporary(uint8_t Type, uint8_t CsForm) {
  TDirectLob Lob;
  Lob.Locator.assign(40, '\0');
  LobOperation(Lob, OpCreateTemp, CsForm, Type, false, 0, nullptr, nullptr, nullptr);
  LobChunkSize(Lob);
  return Lob;
}

bool TDirectConnection::LobFileExists(TDirectLob& File) {
  bool Flag = false;
  LobOperation(File, OpFileExists, 0, 0, false, 0, nullptr, nullptr, nullptr, &Flag);
  return Flag;
}

bool TDirectConnection::LobFileIsOpen(TDirectLob& File) {
  bool Flag = false;
  LobOperation(File, OpFileIsOpen, 0, 0, false, 0, nullptr, nullptr, nullptr, &Flag);
  return Flag;
}

void TDirectConnection::LobFileOpen(TDirectLob& File) {
  int64_t N = 0;
  LobOperation(File, OpFileOpen, 0, 0, true, FileReadOnly, nullptr, nullptr, &N);
}

void TDirectConnection::LobFileClose(TDirectLob& File) {
  LobOperation(File, OpFileClose, 0, 0, false, 0, nullptr, nullptr, nullptr);
}

void TDirectConnection::LobFreeTemporary(const TDirectLob& Lob) {
  if (FTransport && !Lob.Locator.empty())
    FLobsToFree.push_back(Lob.Locator);
}

} // namespace renovo
