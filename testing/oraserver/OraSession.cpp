// testing/oraserver/OraSession.cpp - one connection of the test server.
//
// States: Connect (CONNECT [+ overflow DATA] -> ACCEPT, REFUSE or RESEND) ->
// Negotiate (PROTOCOL, DATA TYPES) -> Logon (auth phase one, phase two) ->
// Ready (execute, fetch, LOB operations, commit, rollback, ping) -> Logoff ->
// EOF. DATA payloads are collected until they parse as one request; parsing
// has no side effects, so a request that ends early is parsed again from the
// start once the bytes its parse ran short of have arrived (a large value
// spans many packets). A MARKER while a call runs (only the
// script's "sleep" runs long) breaks it: BREAK, the client's RESET, RESET,
// then the call ends with ORA-01013.
//
// Queries run to completion when executed; the rows wait in the cursor for
// the fetches. Each LOB value sent to the client gets a locator that names an
// entry of the session's LOB table (a snapshot of the value, with the table
// row it came from, so that writes go back to it).
#include "testing/oraserver/OraSession.h"

#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraFunctions.h"
#include "testing/oraserver/OraPlSql.h"
#include "testing/oraserver/OraServer.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/OraWireValues.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace renovo::oraserver {

// The connection is gone or closed on purpose; Run ends quietly.
class ESessionClosed : public Exception {
  RENOVO_EXCEPTION(ESessionClosed, Exception)
};
RENOVO_CLASS_IMPL(ESessionClosed, Exception)

static constexpr uint32_t LobChunkSize = 8132;
// A LOB read of at least this many bytes leaves straight from the value.
static constexpr size_t LongLobPiece = size_t(1) << 20;
static constexpr size_t LocatorSize = 40;
static constexpr size_t MaxPendingRequest = 256 * 1024 * 1024;
static constexpr uint32_t CallStatusTransaction = 0x02;

struct TOraSession::TColumn {
  TDescribeColumn Desc;
  std::string Table; // origin, for LOB write-back
  std::string Origin;
};

// The encoded cells of the last two rows written, each row's one after
// another, and where each cell ends; Last: the last one's index (no ends: no
// row to compare with). A row is encoded into the other pair, so that once
// warm a row costs no allocation. Present: its bit vector.
struct TOraSession::TRowCoder {
  TTtcWriter Cells[2];
  std::vector<size_t> Ends[2];
  size_t Last = 0;
  std::vector<bool> Present;
};

struct TOraSession::TCursor {
  uint32_t Id = 0;
  std::string Sql;
  TSqlKind Kind = skDdl;
  TTranslatedSql Translated;
  const TScriptAnswer* Answer = nullptr;
  std::vector<TColumnMeta> Binds;
  std::vector<TColumnMeta> Defines;
  std::vector<TColumn> Columns;
  // The column types the parse's describe told the client. An expression
  // described before any row exists may be typed otherwise by the execute's
  // values; its cells still go as the client was told.
  std::vector<uint8_t> DescribedTypes;
  TResultSet Result;
  size_t NextRow = 0;
  uint64_t RowCount = 0;
  // What the rows sent so far leave for the next one to be compared with.
  TRowCoder Coder;
  // The next fetch's rows, encoded while the client still reads the last
  // ones (see EncodeAhead): header and rows, AheadRows of them from row
  // AheadFrom, for a fetch of AheadMax rows; AheadCoder is Coder after them.
  // Any request other than that fetch drops them.
  bool HasAhead = false;
  TTtcWriter Ahead;
  TRowCoder AheadCoder;
  size_t AheadFrom = 0, AheadRows = 0;
  uint32_t AheadMax = 0;
  bool HasLobs = false;
  TBindRow LastBinds;
  // A REF CURSOR's rows were read when it was opened; its first execute
  // only fetches them.
  bool Opened = false;
  int64_t LastRowId = 0; // of the last DML run
  // CURSOR(subquery) columns: each row's cursor is opened with the query.
  std::vector<TCursorItem> CursorItems;
  // The text with stored functions named without parentheses called (see
  // CallBareFunction); empty until one is.
  std::string Called;
  // The schema generation (TOraDatabase::SchemaGeneration) its translation
  // and describe are of; 0 for a cursor not translated so.
  uint64_t Generation = 0;
};

struct TOraSession::TLob {
  uint32_t Id = 0;
  bool Clob = false; // CLOB data is kept as UTF-16BE; lengths count code units
  bool Temp = false;
  std::string Table;
  std::string Column;
  int64_t RowId = 0; // 0: not tied to a row
  size_t Unit() const { return Clob ? 2 : 1; }
  const std::string& Data() const { return *FValue; }
  // The value to change: a value shared with other locators is copied first.
  std::string& Changed() {
    Edited = true;
    if (FValue.use_count() > 1)
      FValue = std::make_shared<std::string>(*FValue);
    return *FValue;
  }
  // Locators of one row's value selected again and again share its bytes
  // (see NewLob); each keeps the value it was selected with.
  std::shared_ptr<std::string> FValue;
  bool Edited = false; // changed through this locator: no longer the row's value as read
};

TOraSession::TOraSession(TOraServer& Server, int Fd, uint32_t SessionId)
    : FServer(Server), FFd(Fd), FSessionId(SessionId) {}

TOraSession::~TOraSession() {
  if (FFd >= 0)
    ::close(FFd);
}

void TOraSession::Shutdown() {
  FShutdown = true;
  ::shutdown(FFd, SHUT_RDWR);
}

void TOraSession::Run() {
  try {
    if (AcceptConnect())
      ServeRequests();
  } catch (const ESessionClosed&) {
  } catch (const ETnsProtocolError& E) {
    fprintf(stderr, "oraserver: session %u dropped: %s\n", FSessionId, E.what());
  } catch (const std::exception& E) {
    fprintf(stderr, "oraserver: session %u failed: %s\n", FSessionId, E.what());
  }
  try {
    FCursors.clear();
    if (FDb)
      FDb->Rollback();
  } catch (const std::exception&) {
  }
  ::shutdown(FFd, SHUT_RDWR);
}

// ---------------------------------------------------------------------------
// Transport

bool TOraSession::ReadMore(int TimeoutMs) {
  if (FShutdown)
    throw ESessionClosed();
  pollfd P{FFd, POLLIN, 0};
  const int Ready = ::poll(&P, 1, TimeoutMs);
  if (Ready < 0 && errno != EINTR)
    throw ESessionClosed();
  if (Ready <= 0)
    return false;
  char Buf[65536];
  const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
  if (N <= 0)
    throw ESessionClosed();
  FParser.Feed(Buf, static_cast<size_t>(N));
  return true;
}

bool TOraSession::NextPacket(TTnsPacket& Packet) {
  while (!FParser.Next(Packet))
    ReadMore(-1);
  return true;
}

void TOraSession::Send(const std::string& Bytes) {
  size_t Off = 0;
  while (Off < Bytes.size()) {
    const ssize_t N = ::send(FFd, Bytes.data() + Off, Bytes.size() - Off, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      throw ESessionClosed();
    Off += static_cast<size_t>(N);
  }
}

void TOraSession::SendMarker(TTnsMarkerKind Kind) {
  Send(BuildMarker(Kind, FLong));
}

// Sends Pieces in order, however many bytes each write takes.
void TOraSession::SendGathered(std::vector<iovec>& Pieces) {
  size_t First = 0;
  while (First < Pieces.size()) {
    msghdr M{};
    M.msg_iov = Pieces.data() + First;
    M.msg_iovlen = std::min<size_t>(Pieces.size() - First, IOV_MAX);
    const ssize_t N = ::sendmsg(FFd, &M, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      throw ESessionClosed();
    for (auto Left = static_cast<size_t>(N); Left > 0;) {
      iovec& P = Pieces[First];
      const size_t Taken = std::min(Left, P.iov_len);
      P.iov_base = static_cast<char*>(P.iov_base) + Taken;
      P.iov_len -= Taken;
      Left -= Taken;
      if (P.iov_len == 0)
        ++First;
    }
    while (First < Pieces.size() && Pieces[First].iov_len == 0)
      ++First;
  }
}

void TOraSession::SendPackets(std::string_view Payload, size_t Base, const TScriptAnswer* Faults) {
  SendPackets(std::vector<std::string_view>{Payload}, Base, Faults);
}

void TOraSession::SendPackets(const std::vector<std::string_view>& Parts, size_t Base,
                              const TScriptAnswer* Faults) {
  const size_t MaxPayload = FSdu - TnsHeaderSize - 2;
  const size_t Every = FServer.Config().SplitEvery;
  size_t Total = 0;
  for (std::string_view P : Parts)
    Total += P.size();
  // Only the packets' headers are framed here: the payload leaves from
  // where it is, in gathered writes of a batch of packets (the client reads
  // meanwhile), so a long answer such as a LOB read is not copied again.
  constexpr size_t BatchPackets = 128;
  constexpr size_t HeaderBytes = TnsHeaderSize + 2;
  std::string Headers;
  Headers.reserve(BatchPackets * HeaderBytes); // never moves: the pieces point into it
  std::vector<iovec> Pieces;
  std::vector<size_t> HeaderPieces;
  size_t Off = 0;              // payload bytes framed so far
  size_t Part = 0, InPart = 0; // where the next payload byte is
  while (Off < Total) {
    Headers.clear();
    Pieces.clear();
    HeaderPieces.clear();
    for (size_t Packets = 0; Packets < BatchPackets && Off < Total; ++Packets) {
      size_t N = std::min(MaxPayload, Total - Off);
      if (Every > 0)
        N = std::min(N, Every);
      if (Faults) {
        for (size_t Cut : Faults->SplitAt)
          if (Cut > Base + Off && Cut < Base + Off + N)
            N = Cut - Base - Off;
      }
      AppendDataHeader(Headers, 0, N, FLong);
      HeaderPieces.push_back(Pieces.size());
      Pieces.push_back({nullptr, HeaderBytes});
      for (size_t Left = N; Left > 0;) {
        while (InPart == Parts[Part].size()) {
          ++Part;
          InPart = 0;
        }
        const size_t Take = std::min(Left, Parts[Part].size() - InPart);
        Pieces.push_back({const_cast<char*>(Parts[Part].data() + InPart), Take});
        InPart += Take;
        Left -= Take;
      }
      Off += N;
    }
    for (size_t K = 0; K < HeaderPieces.size(); ++K)
      Pieces[HeaderPieces[K]].iov_base = Headers.data() + K * HeaderBytes;
    SendGathered(Pieces);
  }
}

void TOraSession::SendResponse(const std::string& Payload, const TScriptAnswer* Faults,
                               uint32_t CursorId) {
  if (Faults && Faults->CloseAfter >= 0) {
    const size_t N = std::min(Payload.size(), static_cast<size_t>(Faults->CloseAfter));
    SendPackets(std::string_view(Payload).substr(0, N), 0, Faults);
    throw ESessionClosed();
  }
  if (Faults && Faults->MarkerAfter >= 0 &&
      static_cast<size_t>(Faults->MarkerAfter) < Payload.size()) {
    SendPackets(std::string_view(Payload).substr(0, static_cast<size_t>(Faults->MarkerAfter)), 0,
                Faults);
    BreakExchange();
    // The cursor stays open, as after any failed call: the client learns its
    // id from the error and closes or re-executes it.
    TTtcWriter W;
    EndCall(W, CursorId, 1013, "ORA-01013: user requested cancel of current operation", 0);
    SendPackets(W.Bytes(), 0, nullptr);
    return;
  }
  SendPackets(Payload, 0, Faults);
}

void TOraSession::BreakExchange() {
  SendMarker(mkBreak);
  TTnsPacket P;
  for (;;) {
    NextPacket(P);
    if (P.Type == ptMarker && P.Body.size() >= 3 && static_cast<uint8_t>(P.Body[2]) == mkReset)
      break;
    // Anything else the client sent before its RESET belongs to the broken call.
  }
  SendMarker(mkReset);
}

// ---------------------------------------------------------------------------
// Connect

static bool ContainsNoCase(const std::vector<std::string>& List, const std::string& Value) {
  auto Lower = [](std::string S) {
    for (char& C : S)
      C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
  };
  const std::string V = Lower(Value);
  return std::any_of(List.begin(), List.end(), [&](const std::string& S) { return Lower(S) == V; });
}

static std::string RefuseText(int Error) {
  const std::string E = std::to_string(Error);
  return "(DESCRIPTION=(TMP=)(VSNNUM=318767104)(ERR=" + E + ")(ERROR_STACK=(ERROR=(CODE=" + E +
         ")(EMFI=4))))";
}

bool TOraSession::AcceptConnect() {
  const TOraServerConfig& Cfg = FServer.Config();
  bool Resent = false;
  for (;;) {
    TTnsPacket P;
    NextPacket(P);
    if (P.Type != ptConnect)
      ThrowProtocolError("expected CONNECT, got packet type " + std::to_string(P.Type));
    TTnsConnect C = ParseConnect(P.Body);
    if (C.Descriptor.empty() && C.DescriptorLength > 0) {
      TTnsPacket D;
      NextPacket(D);
      if (D.Type != ptData || D.Body.size() < 2)
        ThrowProtocolError("expected the connect data in a DATA packet");
      C.Descriptor = D.Body.substr(2);
      if (C.Descriptor.size() != C.DescriptorLength)
        ThrowProtocolError("connect data of " + std::to_string(C.Descriptor.size()) +
                           " bytes, announced " + std::to_string(C.DescriptorLength));
    }
    if (Cfg.ResendFirst && !Resent) {
      Resent = true;
      Send(BuildResend());
      continue;
    }
    int Refuse = Cfg.RefuseError;
    const std::string Service = DescriptorValue(C.Descriptor, "SERVICE_NAME");
    const std::string Sid = DescriptorValue(C.Descriptor, "SID");
    if (Refuse == 0) {
      if (!Service.empty())
        Refuse = ContainsNoCase(Cfg.Services, Service) ? 0 : 12514;
      else if (!Sid.empty())
        Refuse = ContainsNoCase(Cfg.Sids, Sid) ? 0 : 12505;
      else
        Refuse = 12504;
    }
    if (Refuse == 0 && C.Version < 315)
      Refuse = 12618;
    if (Refuse != 0) {
      Send(BuildRefuse(RefuseText(Refuse)));
      return false;
    }
    const uint16_t Version = static_cast<uint16_t>(std::min<uint32_t>(C.Version, 318));
    // Never more than the client proposed: it sizes its reads to the SDU.
    FSdu = std::clamp<uint32_t>(C.Sdu, 512, 65535);
    if (Cfg.Sdu)
      FSdu = std::min(FSdu, std::max<uint32_t>(Cfg.Sdu, 512));
    Send(BuildAccept(Version, FSdu, 65535));
    FLong = true;
    FParser.SetLongLengths(true);
    return true;
  }
}

// ---------------------------------------------------------------------------
// Requests

void TOraSession::ServeRequests() {
  std::string Pending;
  size_t Needed = 0; // below this size Pending cannot parse yet
  TParseContext Ctx;
  Ctx.CursorBinds = [this](uint32_t Id) -> const TCursorBinds* {
    const auto It = FCursorBinds.find(Id);
    return It == FCursorBinds.end() ? nullptr : &It->second;
  };
  for (;;) {
    TTnsPacket P;
    NextPacket(P);
    if (P.Type == ptMarker) {
      if (P.Body.size() >= 3 && static_cast<uint8_t>(P.Body[2]) == mkReset) {
        SendMarker(mkReset);
        continue;
      }
      // A break that arrives after its call has ended, or while a request is
      // still coming in: the client goes through the reset exchange and then
      // waits for the reply of the call it broke, so it gets one.
      Pending.clear();
      Needed = 0;
      BreakExchange();
      TTtcWriter W;
      EndCall(W, 0, 1013, "ORA-01013: user requested cancel of current operation", 0);
      SendPackets(W.Bytes(), 0, nullptr);
      continue;
    }
    if (P.Type != ptData)
      ThrowProtocolError("unexpected packet type " + std::to_string(P.Type) + " in a session");
    if (P.Body.size() < 2)
      ThrowProtocolError("DATA packet without data flags");
    const uint16_t Flags = static_cast<uint16_t>(static_cast<uint8_t>(P.Body[0]) << 8 |
                                                 static_cast<uint8_t>(P.Body[1]));
    if (Flags & DataFlagEof)
      return;
    Pending.append(P.Body, 2);
    if (Pending.size() > MaxPendingRequest)
      ThrowProtocolError("request larger than " + std::to_string(MaxPendingRequest) + " bytes");
    if (Pending.size() < Needed)
      continue;
    TRequest Req;
    try {
      Ctx.FieldVersion = FFieldVersion;
      TTtcReader R(Pending);
      Req = ParseRequest(R, Ctx);
      if (!R.AtEnd())
        ThrowProtocolError(std::to_string(R.Left()) + " bytes after the end of a request");
    } catch (const ETtcNeedMore& E) {
      Needed = E.Needed();
      continue;
    } catch (const ETnsProtocolError& E) {
      // A call the server cannot read (a bind type it does not know): the
      // packets still frame it, so the rest of it is drained and the call
      // answered with an error; the session goes on.
      if (!FLoggedOn || (Pending[0] != static_cast<char>(mtFunction) &&
                         Pending[0] != static_cast<char>(mtPiggyback)))
        throw;
      while (ReadMore(100)) {
        TTnsPacket Rest;
        while (FParser.Next(Rest)) {
        }
      }
      Pending.clear();
      Needed = 0;
      TTtcWriter W;
      EndCall(W, 0, 3115,
              "ORA-03115: unsupported network datatype or representation (" +
                  StringToUtf8(E.Message()) + ")",
              0);
      SendPackets(W.Bytes(), 0, nullptr);
      continue;
    }
    Pending.clear();
    Needed = 0;
    HandleRequest(Req);
  }
}

uint32_t TOraSession::CallStatus() const {
  return FDb && FDb->InTransaction() ? CallStatusTransaction : 0;
}

// ---------------------------------------------------------------------------
// Object and collection instances. A constructor call (the type's name as a
// function) makes the instance's image, as the client receives it, and a
// column declared with the type's name stores it as a blob.

static constexpr uint8_t ImageVersion81 = 0x80;
static constexpr uint8_t ImageCollection = 0x08;
static constexpr uint8_t ImageNoPrefix = 0x04;
static constexpr char ImageNull = '\xFF';
static constexpr char ImageAtomicNull = '\xFD';
static constexpr size_t ObjectHeaderSize = 7;

static void ImageLength(std::string& Out, size_t N) {
  if (N <= 245) {
    Out.push_back(static_cast<char>(N));
    return;
  }
  Out.push_back('\xFE');
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out.push_back(static_cast<char>((N >> Shift) & 0xFF));
}

static std::string Utf8ToUtf16BE(const std::string& Text);
static std::string EncodeBinaryDouble(double V, bool Float);

// An interval value's bytes: a DAY TO SECOND's marked seconds (see
// MarkedDayInterval) or a number of days (FractionDigits of its seconds
// kept), the marked months of a YEAR TO MONTH (see MarkedMonthInterval).
static std::string EncodeInterval(const TSqlValue& V, uint8_t Type, int FractionDigits) {
  TDecimal Seconds;
  if (Type == otIntervalDS && V.Kind == TSqlValue::vkText && ParseDayInterval(V.Bytes, Seconds))
    return EncodeDaySeconds(Seconds, FractionDigits);
  if (Type == otIntervalDS)
    return EncodeIntervalDS(V.Kind == TSqlValue::vkInteger
                                ? static_cast<double>(V.Int)
                                : std::strtod(V.AsText().c_str(), nullptr),
                            FractionDigits);
  const std::string T = V.AsText();
  int64_t Months = 0;
  if (!ParseMonthInterval(T, Months))
    ThrowOra(932, "inconsistent datatypes: expected INTERVAL YEAR TO MONTH got " +
                      std::string(V.Kind == TSqlValue::vkText ? "CHAR" : "NUMBER"));
  return EncodeIntervalYM(Months);
}

// The double of a stored value as BINARY_DOUBLE bytes carry it.
static double RealOf(const TSqlValue& V) {
  return V.Kind == TSqlValue::vkReal      ? V.Real
         : V.Kind == TSqlValue::vkInteger ? static_cast<double>(V.Int)
                                          : std::strtod(V.AsText().c_str(), nullptr);
}

// A type's OID as object and REF values carry it: with its length, a
// prefix (length 34, an OID and an extent follow) and the extent.
static void WriteTypeOid(TTtcWriter& W, const std::string& Oid) {
  const std::string Toid = std::string("\x00\x22\x02\x08", 4) + Oid + std::string(13, '\0') +
                           std::string("\x01\x00\x01", 3);
  W.WriteUB4(static_cast<uint32_t>(Toid.size()));
  W.WriteBytesWithLength(Toid);
}

// A REF value (a column's or an OUT bind's): the referenced type's OID (as
// an object's), then the REF's length and bytes; a null REF has neither.
static void WriteRefValue(TTtcWriter& W, const std::string& Oid, const TSqlValue& V) {
  if (V.IsNull()) {
    W.WriteUB4(0);
    W.WriteUB2(0);
    return;
  }
  WriteTypeOid(W, Oid);
  W.WriteUB2(static_cast<uint16_t>(V.Bytes.size()));
  W.WriteBytesWithLength(V.Bytes);
}

// An object value (a column's or an OUT bind's): the type's OID (with its
// prefix and extent), no OID or snapshot of its own, a version, the image's
// length and flags, then the image.
static void WriteObjectValue(TTtcWriter& W, const std::string& Oid, const TSqlValue& V) {
  if (V.IsNull()) {
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB2(0);
    W.WriteUB4(0);
    W.WriteUB2(0);
    return;
  }
  if (V.Kind != TSqlValue::vkBlob || V.Bytes.size() < ObjectHeaderSize)
    ThrowOra(932, "inconsistent datatypes: expected an object");
  WriteTypeOid(W, Oid);
  W.WriteUB4(0);
  W.WriteUB4(0);
  W.WriteUB2(1);
  W.WriteUB4(static_cast<uint32_t>(V.Bytes.size()));
  W.WriteUB2(1); // top level
  W.WriteBytesWithLength(V.Bytes);
}

// One attribute or element of a type, for the constructor.
struct TImagePart {
  std::string TypeName; // a built-in's name, or a type of the schema
  char Kind = 0;        // 0: a built-in, 'O': an object type, 'C': a collection type, 'R': a REF,
                        // 'X': SYS.XMLTYPE
};

static std::string XmlTypeImage(const std::string& Doc, const std::string& Locator);

static void ImageValue(std::string& Out, const TImagePart& P, const TSqlValue& V, bool InColl) {
  if (P.Kind == 'X') { // the document's XMLType image, length-prefixed
    if (V.IsNull()) {
      Out.push_back(ImageNull);
      return;
    }
    if (V.Kind == TSqlValue::vkBlob)
      ThrowOra(932, "inconsistent datatypes: expected - got BINARY");
    const std::string Image = XmlTypeImage(V.AsText(), {});
    ImageLength(Out, Image.size());
    Out += Image;
    return;
  }
  if (P.Kind == 'R') { // the REF's bytes, as a scalar's
    if (V.IsNull()) {
      Out.push_back(ImageNull);
      return;
    }
    if (V.Kind != TSqlValue::vkBlob || V.Bytes.empty())
      ThrowOra(932, "inconsistent datatypes: expected REF " + P.TypeName);
    ImageLength(Out, V.Bytes.size());
    Out += V.Bytes;
    return;
  }
  if (P.Kind != 0) {
    if (V.IsNull()) {
      Out.push_back(P.Kind == 'O' ? ImageAtomicNull : ImageNull);
      return;
    }
    if (V.Kind != TSqlValue::vkBlob || V.Bytes.size() < ObjectHeaderSize)
      ThrowOra(932, "inconsistent datatypes: expected " + P.TypeName);
    if (P.Kind == 'O' && !InColl) {
      Out += V.Bytes.substr(ObjectHeaderSize); // in place, without its header
    } else {
      ImageLength(Out, V.Bytes.size());
      Out += V.Bytes;
    }
    return;
  }
  std::string B;
  if (!V.IsNull()) {
    const std::string& T = P.TypeName;
    if (T == "NUMBER" || T == "INTEGER" || T == "FLOAT")
      B = EncodeNumber(V);
    else if (T == "DATE")
      B = EncodeDateTime(V.AsText(), false);
    else if (T == "TIMESTAMP" || T == "TIMESTAMP WITH LOCAL TIME ZONE")
      B = EncodeDateTime(V.AsText(), true);
    else if (T == "TIMESTAMP WITH TIME ZONE")
      B = EncodeTimestampTZ(V.AsText());
    else if (T == "BINARY_FLOAT" || T == "BINARY_DOUBLE")
      B = EncodeBinaryDouble(RealOf(V), T == "BINARY_FLOAT");
    else if (T == "RAW")
      B = V.Kind == TSqlValue::vkBlob ? V.Bytes : V.AsText();
    else if (T.find("CHAR") != std::string::npos)
      B = T[0] == 'N' ? Utf8ToUtf16BE(V.AsText()) : V.AsText(); // national text in UTF-16
    else
      ThrowOra(3115, "unsupported network datatype or representation: " + T);
  }
  if (B.empty()) {
    Out.push_back(ImageNull);
    return;
  }
  ImageLength(Out, B.size());
  Out += B;
}

// The image of an instance: its header (the total length filled in last),
// then the values.
static std::string InstanceImage(bool Collection, const std::vector<TImagePart>& Parts,
                                 const std::vector<TSqlValue>& Args) {
  std::string Out;
  Out.push_back(static_cast<char>(ImageVersion81 | (Collection ? ImageCollection : ImageNoPrefix)));
  Out.push_back(1);
  Out.append("\xFE\0\0\0\0", 5);
  if (Collection) {
    Out.append("\x01\x01", 2); // the prefix segment
    Out.push_back(0);          // collection flags
    ImageLength(Out, Args.size());
    for (const TSqlValue& V : Args)
      ImageValue(Out, Parts[0], V, true);
  } else {
    if (Args.size() != Parts.size())
      ThrowOra(Args.size() < Parts.size() ? 909 : 939, Args.size() < Parts.size()
                                                           ? "invalid number of arguments"
                                                           : "too many arguments for function");
    for (size_t I = 0; I < Args.size(); ++I)
      ImageValue(Out, Parts[I], Args[I], false);
  }
  for (int I = 0; I < 4; ++I)
    Out[3 + I] = static_cast<char>((Out.size() >> (24 - 8 * I)) & 0xFF);
  return Out;
}

// SYS.XMLTYPE: columns of the type keep the document's text, and values go
// out as an XMLType image, a small image of its own: the header (flags,
// version, the total length), a version byte, 32-bit flags, then the
// document's text (XmlText) or, for a long document, the locator of a CLOB
// that holds it (XmlLob), as servers send what they store as a CLOB.
static const std::string XmlTypeOid = TypeOid("SYS.XMLTYPE");
static constexpr uint32_t XmlLob = 0x01, XmlText = 0x04;
static constexpr size_t XmlInlineMax = 65535; // bytes of a document sent as text
// Its type descriptor segment: the length, version, no attributes.
static const std::string XmlTypeShape("\0\0\0\x12\x01\x01\0\0\0\0\0\0\0\0\0\0\0\x12", 18);

static bool IsXmlTypeName(const std::string& Declared) {
  return Declared == "XMLTYPE" || Declared == "SYS.XMLTYPE";
}

static bool IsXmlColumn(const TDescribeColumn& D) {
  return D.Type == otObject && D.TypeSchema == "SYS" && D.TypeName == "XMLTYPE";
}

// The image of a document given as text, or as a CLOB's Locator when that is
// not empty.
static std::string XmlTypeImage(const std::string& Doc, const std::string& Locator) {
  std::string Out;
  Out.push_back(static_cast<char>(ImageVersion81 | ImageNoPrefix));
  Out.push_back(1);
  Out.append("\xFE\0\0\0\0", 5);
  Out.push_back(1); // the XML image's version
  const uint32_t Form = Locator.empty() ? XmlText : XmlLob;
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out.push_back(static_cast<char>((Form >> Shift) & 0xFF));
  Out += Locator.empty() ? Doc : Locator;
  for (int I = 0; I < 4; ++I)
    Out[3 + I] = static_cast<char>((Out.size() >> (24 - 8 * I)) & 0xFF);
  return Out;
}

static std::string UpperName(const std::string& Name) {
  return StringToUtf8(UpperCase(Utf8ToString(Name)));
}

// The kind of a type of the schema: 'O' (object), 'C' (collection), or 0
// when there is no such type.
static char TypeKind(TOraSessionDb& Db, const std::string& Name) {
  const TResultSet R = Db.Query("SELECT typecode FROM oraserver_types WHERE type_name = ?",
                                {TSqlValue::Text(Name)}, /*WantRowIds=*/false);
  if (R.Rows.empty())
    return 0;
  return R.Rows[0][0].AsText() == "COLLECTION" ? 'C' : 'O';
}

// An attribute or element of type SYS.XMLTYPE (Owner as the type tables keep
// it).
static bool IsXmlAttr(const std::string& Owner, const std::string& Name) {
  return Name == "XMLTYPE" && (Owner.empty() || Owner == "SYS" || Owner == "PUBLIC");
}

// Registers the constructor of the type Name; false when there is no such
// type.
static bool AddConstructor(TOraSessionDb& Db, TOraDatabase& Database, const std::string& Name) {
  const char Kind = TypeKind(Db, Name);
  if (Kind == 0)
    return false;
  const TResultSet R = Kind == 'C'
                           ? Db.Query("SELECT elem_type_owner, elem_type_name, elem_type_mod FROM "
                                      "oraserver_coll_types WHERE type_name = ?",
                                      {TSqlValue::Text(Name)}, /*WantRowIds=*/false)
                           : Db.Query("SELECT attr_type_owner, attr_type_name, attr_type_mod FROM "
                                      "oraserver_type_attrs WHERE type_name = ? ORDER BY attr_no",
                                      {TSqlValue::Text(Name)}, /*WantRowIds=*/false);
  std::vector<TImagePart> Parts;
  for (const auto& Row : R.Rows) {
    TImagePart P;
    P.TypeName = Row[1].AsText();
    P.Kind = Row[2].AsText() == "REF"                 ? 'R'
             : IsXmlAttr(Row[0].AsText(), P.TypeName) ? 'X'
                                                      : TypeKind(Db, P.TypeName);
    Parts.push_back(P);
  }
  if (Parts.empty())
    return false;
  Database.AddFunction(Name, [Kind, Parts](const std::vector<TSqlValue>& Args) {
    TSqlValue V;
    V.Kind = TSqlValue::vkBlob;
    V.Bytes = InstanceImage(Kind == 'C', Parts, Args);
    return V;
  });
  return true;
}

// ---------------------------------------------------------------------------
// Object tables and REFs. CREATE TABLE t OF type makes a table of the type's
// attributes, listed with its type in oraserver_object_tables. A REF to one
// of its rows holds, as a real server's does, a length (34), the flags 0x02
// (an OID follows) and 0x08 (the table's OID follows), the row's 16-byte
// OID and the table's 16-byte OID. Here a row's OID is the first half of
// its table's OID and its rowid (eight bytes, big-endian), so DEREF finds
// the row without another index.

static constexpr size_t RefSize = 36;
static const char RefHeader[] = "\x00\x22\x02\x08";

static std::string TableOid(const std::string& Table) {
  return TypeOid("TABLE " + Table);
}

static std::string RowRef(const std::string& Table, int64_t RowId) {
  const std::string Table16 = TableOid(Table);
  std::string Ref(RefHeader, 4);
  Ref += Table16.substr(0, 8);
  for (int Shift = 56; Shift >= 0; Shift -= 8)
    Ref.push_back(static_cast<char>((static_cast<uint64_t>(RowId) >> Shift) & 0xFF));
  return Ref + Table16;
}

using TQueryFn = std::function<TResultSet(const std::string&, const std::vector<TSqlValue>&)>;

// The object table a REF points into (its name and type), or false.
static bool RefTable(const TQueryFn& Query, const std::string& Ref, std::string& Table,
                     std::string& Type, int64_t& RowId) {
  if (Ref.size() != RefSize || Ref.compare(0, 4, RefHeader, 4) != 0)
    return false;
  const std::string Table16 = Ref.substr(20, 16);
  uint64_t Row = 0;
  for (size_t I = 12; I < 20; ++I)
    Row = (Row << 8) | static_cast<uint8_t>(Ref[I]);
  RowId = static_cast<int64_t>(Row);
  for (const auto& T : Query("SELECT table_name, type_name FROM oraserver_object_tables", {}).Rows)
    if (TableOid(T[0].AsText()) == Table16 && Ref.compare(4, 8, Table16, 0, 8) == 0) {
      Table = T[0].AsText();
      Type = T[1].AsText();
      return true;
    }
  return false;
}

// An object a query's select list gets from DEREF or VALUE names its type in
// front of the image, so that the column can be described: a zero byte, the
// name's length and the name. Untag takes it off again before the rows go
// out; anywhere else (a value stored, a constructor's argument) the image
// comes without it.
static TSqlValue TaggedImage(const std::string& Type, std::string Image) {
  return TSqlValue::Blob(std::string(1, '\0') + static_cast<char>(Type.size()) + Type +
                         std::move(Image));
}

static std::string Untag(TSqlValue& V) {
  if (V.Kind != TSqlValue::vkBlob || V.Bytes.size() < 2 || V.Bytes[0] != '\0')
    return {};
  const size_t N = static_cast<uint8_t>(V.Bytes[1]);
  if (V.Bytes.size() < 2 + N)
    return {};
  std::string Type = V.Bytes.substr(2, N);
  V.Bytes.erase(0, 2 + N);
  return Type;
}

// DEREF: the image of the row a REF points to, Tagged or not; NULL for a
// null REF and for one whose row is gone.
static TSqlValue Deref(const TQueryFn& Query, const TSqlValue& Ref, bool Tagged) {
  if (Ref.IsNull())
    return TSqlValue::Null();
  if (Ref.Kind != TSqlValue::vkBlob)
    ThrowOra(932, "inconsistent datatypes: expected REF got " +
                      std::string(Ref.Kind == TSqlValue::vkText ? "CHAR" : "NUMBER"));
  std::string Table, Type;
  int64_t RowId = 0;
  if (!RefTable(Query, Ref.Bytes, Table, Type, RowId))
    return TSqlValue::Null();
  std::vector<TImagePart> Parts;
  std::string Columns;
  for (const auto& A : Query("SELECT attr_name, attr_type_name, attr_type_mod, (SELECT typecode "
                             "FROM oraserver_types t WHERE t.type_name = a.attr_type_name), "
                             "attr_type_owner FROM oraserver_type_attrs a WHERE type_name = ? "
                             "ORDER BY attr_no",
                             {TSqlValue::Text(Type)})
                           .Rows) {
    TImagePart P;
    P.TypeName = A[1].AsText();
    P.Kind = A[2].AsText() == "REF"                 ? 'R'
             : IsXmlAttr(A[4].AsText(), P.TypeName) ? 'X'
             : A[3].AsText() == "COLLECTION"        ? 'C'
             : A[3].IsNull()                        ? 0
                                                    : 'O';
    Parts.push_back(P);
    Columns += (Columns.empty() ? "\"" : ", \"") + A[0].AsText() + "\"";
  }
  const TResultSet R = Query("SELECT " + Columns + " FROM \"" + Table + "\" WHERE _rowid_ = ?",
                             {TSqlValue::RowId(RowId)});
  if (R.Rows.empty())
    return TSqlValue::Null();
  std::string Image = InstanceImage(false, Parts, R.Rows[0]);
  return Tagged ? TaggedImage(Type, std::move(Image)) : TSqlValue::Blob(std::move(Image));
}

// The functions REF(alias), VALUE(alias) and DEREF(expr) become (see
// TranslateSql); false for another name.
static bool AddRefFunction(TOraDatabase& Database, const std::string& Name) {
  const std::string Upper = StringToUtf8(UpperCase(Utf8ToString(Name)));
  if (Upper == "ORAREF") {
    Database.AddFunction(Name, [](const std::vector<TSqlValue>& Args) {
      if (Args.size() != 2)
        ThrowOra(909, "invalid number of arguments");
      return Args[1].IsNull() ? TSqlValue::Null()
                              : TSqlValue::Blob(RowRef(Args[0].AsText(), Args[1].Int));
    });
    return true;
  }
  if (Upper == "ORADEREF" || Upper == "ORAOBJECT") { // an object, tagged for a select list
    const bool Tagged = Upper == "ORAOBJECT";
    Database.AddFunction(Name, [&Database, Tagged](const std::vector<TSqlValue>& Args) {
      if (Args.size() != 1)
        ThrowOra(909, "invalid number of arguments");
      TQueryOnlyHost Host(Database);
      return Deref([&](const std::string& Sql,
                       const std::vector<TSqlValue>& Binds) { return Host.Query(Sql, Binds); },
                   Args[0], Tagged);
    });
    return true;
  }
  return false;
}

// CREATE TABLE name OF type [...]: the table of the type's attributes, and
// the row that lists it as the type's object table; DROP TABLE: the
// statement, and the removal of that row; false for other text.
static bool ObjectTableDdl(TOraSessionDb& Db, const std::string& Sql, std::string& Create,
                           std::string& Listing) {
  const std::vector<TSqlToken> Tokens = TokenizeSql(Sql);
  std::vector<const TSqlToken*> Solid;
  for (const TSqlToken& T : Tokens)
    if (T.Kind != tkBlank)
      Solid.push_back(&T);
  auto Word = [&](size_t I, const char* W) {
    return I < Solid.size() && Solid[I]->Kind == tkWord && Solid[I]->Upper == W;
  };
  auto Name = [&](size_t I) {
    return Solid[I]->Kind == tkName ? Solid[I]->Text.substr(1, Solid[I]->Text.size() - 2)
                                    : Solid[I]->Upper;
  };
  if (Word(0, "DROP") && Word(1, "TABLE") && Solid.size() > 2) {
    Create = Sql;
    Listing = "DELETE FROM oraserver_object_tables WHERE table_name = " + SqlQuote(Name(2));
    return true;
  }
  if (!Word(0, "CREATE") || !Word(1, "TABLE") || Solid.size() < 5 || !Word(3, "OF"))
    return false;
  const std::string Table = Name(2), Type = Name(4);
  if (TypeKind(Db, Type) != 'O')
    ThrowOra(902, "invalid datatype");
  std::string Columns;
  for (const auto& A :
       Db.Query("SELECT attr_name, attr_type_name, attr_type_mod, length, precision, scale FROM "
                "oraserver_type_attrs WHERE type_name = ? ORDER BY attr_no",
                {TSqlValue::Text(Type)}, /*WantRowIds=*/false)
           .Rows) {
    const std::string AttrType = A[1].AsText();
    std::string Decl = "\"" + A[0].AsText() + "\" ";
    // Types by their plain names: a column's declared type names its type.
    if (A[2].AsText() == "REF")
      Decl += "REF " + AttrType;
    else if (TypeKind(Db, AttrType) != 0)
      Decl += AttrType;
    else if (AttrType.find("CHAR") != std::string::npos || AttrType == "RAW")
      Decl += AttrType + (A[3].IsNull() ? "" : "(" + A[3].AsText() + ")");
    else if (AttrType == "NUMBER" && !A[4].IsNull())
      Decl += "NUMBER(" + A[4].AsText() + ", " + (A[5].IsNull() ? "0" : A[5].AsText()) + ")";
    else
      Decl += AttrType;
    Columns += (Columns.empty() ? "" : ", ") + Decl;
  }
  Create = "CREATE TABLE \"" + Table + "\" (" + Columns + ")";
  Listing = "INSERT OR REPLACE INTO oraserver_object_tables VALUES (" + SqlQuote(Table) + ", " +
            SqlQuote(Type) + ")";
  return true;
}

TOraSessionDb& TOraSession::Db() {
  if (!FDb) {
    FDb = std::make_unique<TOraSessionDb>(FServer.Database(), FSessionId,
                                          StringToUtf8(UpperCase(Utf8ToString(FUser))),
                                          [this] { return BreakPending(); });
    FDb->SetWaiting([this] { FServer.NoteSession(FSessionId, "waiting"); });
    FServer.Database().SetSessionTemporaryLobs(FSessionId, [this] {
      return static_cast<int64_t>(
          std::count_if(FLobs.begin(), FLobs.end(), [](const auto& L) { return L.second->Temp; }));
    });
    FServer.Database().SetSessionCursors(FSessionId, [this] {
      std::vector<std::string> Texts;
      for (const auto& [Id, C] : FCursors)
        Texts.push_back(C->Sql);
      return Texts;
    });
    FDb->SetHeldLob([this](const TResultColumn& Column, int64_t RowId, uint64_t Version) {
      return HeldLobValue(Column, RowId, Version);
    });
    // A stored function named in SQL becomes a function of the connection.
    FDb->SetFunctionResolver([this](const std::string& Name) {
      const TResultSet R = FDb->Query("SELECT kind FROM oraserver_programs WHERE name = ?",
                                      {TSqlValue::Text(Name)}, /*WantRowIds=*/false);
      TOraDatabase& Database = FServer.Database();
      if (R.Rows.empty())
        return AddRefFunction(Database, Name) || AddConstructor(*FDb, Database, Name);
      if (R.Rows[0][0].AsText() != "FUNCTION")
        return false;
      Database.AddFunction(Name, [&Database, Name](const std::vector<TSqlValue>& Args) {
        TQueryOnlyHost Host(Database);
        return CallPlSqlFunction(Host, Name, Args);
      });
      return true;
    });
  }
  return *FDb;
}

bool TOraSession::BreakPending() {
  if (FShutdown || FParser.Buffered() > 0)
    return true;
  pollfd P{FFd, POLLIN, 0};
  return ::poll(&P, 1, 0) > 0;
}

void TOraSession::FinishBreak() {
  TTnsPacket P;
  for (;;) {
    if (FParser.Next(P)) {
      if (P.Type == ptMarker) {
        BreakExchange();
        return;
      }
      ThrowProtocolError("packet type " + std::to_string(P.Type) + " during a running call");
    }
    if (!ReadMore(5000))
      return; // no break after all (a shutdown): the error stands alone
  }
}

void TOraSession::EndCall(TTtcWriter& W, uint32_t CursorId, uint32_t Error,
                          const std::string& Message, uint64_t RowCount, int64_t RowId,
                          int16_t Position) {
  TErrorInfo Info;
  if (RowId != 0)
    OracleRowIdParts(RowId, Info.RowIdObject, Info.RowIdFile, Info.RowIdBlock, Info.RowIdSlot);
  Info.CallStatus = CallStatus();
  Info.CursorId = CursorId;
  Info.ErrorNumber = Error;
  Info.Message = Message;
  Info.RowCount = RowCount;
  Info.ErrorPosition = Position;
  WriteError(W, Info, FFieldVersion);
}

// Where the client reads that Error stands in Sql, the text of the statement
// that raised it: a parse error found in Sql at its place in characters from
// 0; 0 for an error found while running or in another text (a program the
// statement called), and for a place beyond the field (a signed 16-bit
// number).
static int16_t ErrorPosition(const EOraReply& Error, std::string_view Sql) {
  if (Error.Position() == EOraReply::Nowhere || Error.Source() != Sql)
    return 0;
  const size_t Characters = CharacterCount(Sql.substr(0, Error.Position()));
  return Characters <= INT16_MAX ? static_cast<int16_t>(Characters) : 0;
}

void TOraSession::EndCall(TTtcWriter& W, uint32_t CursorId, const EOraReply& Error,
                          std::string_view Sql) {
  EndCall(W, CursorId, static_cast<uint32_t>(Error.Number()), Error.Text(), 0, 0,
          ErrorPosition(Error, Sql));
}

static constexpr size_t ReplyRoomKept = 1u << 20;

void TOraSession::HandleRequest(const TRequest& Req) {
  // Rows encoded ahead serve only the fetch that follows at once: any other
  // request may change what they would be (a define, the session's date
  // format, a cancel).
  if (FAheadHolder != 0 && !(Req.MessageType == mtFunction && Req.Function == fnFetch &&
                             Req.Fetch.CursorId == FAheadHolder)) {
    const auto It = FCursors.find(FAheadHolder);
    if (It != FCursors.end())
      It->second->HasAhead = false;
  }
  FAheadHolder = 0;
  FAheadCursor = 0;
  for (uint32_t Id : Req.CloseCursors) {
    FCursors.erase(Id);
    FCursorBinds.erase(Id);
  }
  for (uint32_t Id : Req.CancelCursors) {
    const auto It = FCursors.find(Id);
    if (It != FCursors.end())
      It->second->NextRow = It->second->Result.Rows.size();
  }
  for (const TLobOpRequest& L : Req.LobPiggybacks)
    if ((L.Operation & ~LobArray) == LobFreeTemp)
      FreeLobs(L.Locator);
  // A reply's room is kept for the next one unless the reply was a long
  // value's.
  if (FReply.Bytes().capacity() > ReplyRoomKept)
    std::string().swap(FReply.Bytes());
  TTtcWriter& W = FReply;
  W.Bytes().clear();
  const TScriptAnswer* Faults = nullptr;
  if (Req.MessageType == mtProtocol) {
    WriteProtocolReply(W, FServer.Config().FieldVersion);
    SendResponse(W.Bytes(), nullptr);
    return;
  }
  if (Req.MessageType == mtDataTypes) {
    if (Req.ClientFieldVersion > 0)
      FFieldVersion = std::min<int>(Req.ClientFieldVersion, FServer.Config().FieldVersion);
    WriteDataTypesReply(W);
    SendResponse(W.Bytes(), nullptr);
    return;
  }
  uint32_t CursorId = 0;
  try {
    switch (Req.Function) {
    case fnAuthPhaseOne:
      HandleAuthPhaseOne(Req.Auth, W);
      break;
    case fnAuthPhaseTwo:
      HandleAuthPhaseTwo(Req.Auth, W);
      break;
    default:
      if (!FLoggedOn)
        ThrowOra(1012, "not logged on");
      switch (Req.Function) {
      case fnExecute:
      case fnReExecute:
      case fnReExecuteAndFetch:
        CursorId = Req.Execute.CursorId;
        if (!HandleExecute(Req.Execute, W, Faults, CursorId))
          return;
        break;
      case fnFetch:
        CursorId = Req.Fetch.CursorId;
        HandleFetch(Req.Fetch, W, Faults);
        break;
      case fnLobOp:
        HandleLobOp(Req.Lob, W);
        break;
      case fnDescribeAny:
        HandleDescribe(Req.Describe, W);
        break;
      case fnCommit:
        Db().Commit();
        WriteStatus(W, CallStatus());
        break;
      case fnRollback:
        Db().Rollback();
        WriteStatus(W, CallStatus());
        break;
      case fnPing:
        WriteStatus(W, CallStatus());
        break;
      case fnLogoff:
        if (FDb)
          FDb->Rollback();
        if (FLoggedOn)
          FServer.NoteLogoff();
        FLoggedOn = false;
        WriteStatus(W, CallStatus());
        break;
      }
    }
  } catch (const EOraReply& E) {
    W.Bytes().clear();
    if (Faults)
      WriteExtras(Faults, W);
    EndCall(W, CursorId, E, Req.Execute.Sql);
  } catch (const ESessionClosed&) {
    throw;
  } catch (const ETnsProtocolError&) {
    throw;
  } catch (const std::exception& E) {
    // A fault of the server itself ends the call, not the session: the
    // client gets Oracle's internal error.
    W.Bytes().clear();
    EndCall(W, CursorId, 600,
            std::string("ORA-00600: internal error code, arguments: [oraserver], [") + E.what() +
                "]",
            0);
  }
  SendResponse(W.Bytes(), Faults, CursorId);
  // The client reads the rows just sent before it asks for more: the time
  // to encode its next ones.
  if (FAheadCursor != 0)
    EncodeAhead();
}

// ---------------------------------------------------------------------------
// Logon

void TOraSession::HandleAuthPhaseOne(const TAuthRequest& A, TTtcWriter& W) {
  const TOraServerConfig& Cfg = FServer.Config();
  TOraUser User;
  const bool Known = FServer.FindUser(A.User, User);
  FUser = A.User;
  // An unknown user gets a challenge like any other and fails in phase two,
  // so that user names cannot be probed.
  FLogon = std::make_unique<TO5LogonServer>(Known ? User.Verifier : ov12c,
                                            Known ? User.Password : std::string("\x01unknown"),
                                            Cfg.PbkdfIterations);
  WriteAuthParameters(W, FLogon->Challenge());
  WriteStatus(W, 0);
}

// A logon AS SYSDBA or AS SYSOPER needs a user that holds the privilege
// (Oracle refuses it after the password is checked); such a session is
// SYS's, or PUBLIC's for SYSOPER, whoever logged on. A preliminary
// connection (for starting an instance, which the server never needs) and
// the other administrative privileges are refused to every user.
void TOraSession::CheckAdministration(uint32_t Mode) {
  if (!(Mode & (AuthModePrelim | AuthModeSysDba | AuthModeSysOper | AuthModeOtherAdministration)))
    return;
  TOraUser User;
  if ((Mode & (AuthModePrelim | AuthModeOtherAdministration)) || !FServer.FindUser(FUser, User) ||
      !HoldsAdministration(User))
    ThrowOra(1031, "insufficient privileges");
  FUser = Mode & AuthModeSysDba ? "SYS" : "PUBLIC";
}

void TOraSession::HandleAuthPhaseTwo(const TAuthRequest& A, TTtcWriter& W) {
  std::string Response;
  if (!FLogon || !FLogon->Verify(A.Param("AUTH_SESSKEY"), A.Param("AUTH_PASSWORD"), Response)) {
    FLogon.reset();
    ThrowOra(1017, "invalid username/password; logon denied");
  }
  FLogon.reset();
  CheckAdministration(A.Mode);
  FLoggedOn = true;
  FServer.NoteLogon();
  const std::string Service =
      FServer.Config().Services.empty() ? "ORCLPDB1" : FServer.Config().Services.front();
  // The release's five numbers; from field version 11 on the second takes 8
  // bits and the fourth 8, before it 4 and 4.
  uint32_t Parts[5] = {};
  {
    const std::string& R = FServer.Config().Release;
    size_t At = 0;
    for (uint32_t& Part : Parts) {
      if (At > R.size())
        break;
      Part = static_cast<uint32_t>(std::strtoul(R.c_str() + At, nullptr, 10));
      const size_t Dot = R.find('.', At);
      At = Dot == std::string::npos ? R.size() + 1 : Dot + 1;
    }
  }
  const std::string VersionNumber = std::to_string(
      FFieldVersion >= 11
          ? Parts[0] << 24 | Parts[1] << 16 | Parts[2] << 12 | Parts[3] << 4 | Parts[4]
          : Parts[0] << 24 | Parts[1] << 20 | Parts[2] << 12 | Parts[3] << 8 | Parts[4]);
  WriteAuthParameters(W, {
                             {"AUTH_SVR_RESPONSE", Response, 0},
                             {"AUTH_VERSION_NO", VersionNumber, 0},
                             {"AUTH_SESSION_ID", std::to_string(FSessionId), 0},
                             {"AUTH_SERIAL_NUM", "1", 0},
                             {"AUTH_SC_SERVICE_NAME", Service, 0},
                             {"AUTH_INSTANCENAME", "oraserver", 0},
                             {"AUTH_DBNAME", Service, 0},
                             {"AUTH_SC_DBUNIQUE_NAME", "oraserver", 0},
                             {"AUTH_MAX_OPEN_CURSORS", "300", 0},
                             {"AUTH_MAX_IDEN_LENGTH", "128", 0},
                         });
  WriteStatus(W, 0);
}

// ---------------------------------------------------------------------------
// Column types

// Reads "(p[,s])" after a type name; returns false when absent.
static bool TypeArgs(const std::string& T, long& P, long& S) {
  const size_t Open = T.find('(');
  if (Open == std::string::npos)
    return false;
  P = std::strtol(T.c_str() + Open + 1, nullptr, 10);
  const size_t Comma = T.find(',', Open);
  S = Comma == std::string::npos ? 0 : std::strtol(T.c_str() + Comma + 1, nullptr, 10);
  return true;
}

// The describe entry of a declared type; false when the type is not known.
static bool DescribeDeclared(const std::string& Decl, TDescribeColumn& D) {
  std::string T;
  for (char C : Decl)
    T.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(C))));
  long P = 0, S = 0;
  const bool HasArgs = TypeArgs(T, P, S);
  auto Starts = [&](const char* Prefix) { return T.rfind(Prefix, 0) == 0; };
  if (Starts("FLOAT")) {
    // FLOAT(p) is a NUMBER of binary precision p (126 by default) and
    // scale -127.
    D.Type = otNumber;
    D.Precision = static_cast<int8_t>(HasArgs ? P : 126);
    D.Scale = -127;
    D.BufferSize = 22;
  } else if (Starts("NUMBER") || Starts("DECIMAL") || Starts("NUMERIC")) {
    D.Type = otNumber;
    D.Precision = static_cast<int8_t>(HasArgs ? P : 0);
    D.Scale = static_cast<int8_t>(HasArgs ? S : -127);
    D.BufferSize = 22;
  } else if (Starts("INT") || Starts("SMALLINT") || Starts("BIGINT")) {
    D.Type = otNumber;
    D.Precision = 38;
    D.Scale = 0;
    D.BufferSize = 22;
  } else if (Starts("BINARY_DOUBLE") || Starts("BINARY_FLOAT")) {
    D.Type = Starts("BINARY_DOUBLE") ? otBinaryDouble : otBinaryFloat;
    D.BufferSize = D.Type == otBinaryDouble ? 8 : 4;
  } else if (Starts("LONG")) {
    // LONG and LONG RAW: no size of their own; values travel with a trailer.
    D.Type = Starts("LONG RAW") ? otLongRaw : otLong;
    D.BufferSize = 0;
    D.CsForm = D.Type == otLong ? 1 : 0;
  } else if (Starts("VARCHAR") || Starts("NVARCHAR") || Starts("CHAR") || Starts("NCHAR")) {
    D.Type = Starts("VARCHAR") || Starts("NVARCHAR") ? otVarchar : otChar;
    const long Chars = HasArgs ? std::max(1L, P) : (D.Type == otChar ? 1 : 4000);
    // NCHAR and NVARCHAR2 are of the national character set and count
    // characters; other text counts bytes (Oracle's default) unless
    // declared "(n CHAR)", kept as a second argument of -1 (see
    // TranslateSql). A byte column holds n bytes, a character column n
    // characters of up to four bytes.
    D.CsForm = Starts("N") ? 2 : 1;
    D.CharUsed = D.CsForm == 2 || (HasArgs && S == -1);
    D.MaxChars = static_cast<uint32_t>(Chars);
    D.BufferSize = static_cast<uint32_t>(TextColumnBytes(Chars, D.CsForm == 2, D.CharUsed));
  } else if (Starts("DATE")) {
    D.Type = otDate;
    D.BufferSize = 7;
  } else if (Starts("TIMESTAMP")) {
    const bool Zoned = T.find("WITH TIME ZONE") != std::string::npos;
    const bool Local = T.find("WITH LOCAL TIME ZONE") != std::string::npos;
    D.Type = Zoned ? otTimestampTZ : Local ? otTimestampLTZ : otTimestamp;
    D.Scale = static_cast<int8_t>(HasArgs ? P : 6);
    D.BufferSize = Zoned ? 13 : 11;
  } else if (Starts("YEARTOMONTH") || Starts("DAYTOSECOND")) {
    // INTERVAL YEAR(p) TO MONTH, INTERVAL DAY(p) TO SECOND(s) (see
    // TranslateSql).
    const bool Year = Starts("YEARTOMONTH");
    D.Type = Year ? otIntervalYM : otIntervalDS;
    D.Precision = static_cast<int8_t>(HasArgs ? P : 2);
    D.Scale = static_cast<int8_t>(Year ? 0 : HasArgs ? S : 6);
    D.BufferSize = Year ? 5 : 11;
  } else if (Starts("RAW")) {
    D.Type = otRaw;
    D.BufferSize = static_cast<uint32_t>(HasArgs ? std::clamp(P, 1L, 32767L) : 2000);
    D.MaxChars = D.BufferSize;
  } else if (Starts("BLOB")) {
    D.Type = otBlob;
    D.BufferSize = 4000;
  } else if (Starts("BFILE")) {
    D.Type = otBfile;
    D.BufferSize = 530;
  } else if (Starts("CLOB") || Starts("NCLOB") || Starts("TEXT")) {
    D.Type = otClob;
    D.BufferSize = 4000;
    D.CsForm = 1;
  } else {
    return false;
  }
  return true;
}

// True when every value of an expression column is date text in the stored
// form (see OraWireValues.h).
static bool IsDateColumn(const TResultSet& R, size_t Col) {
  bool Any = false;
  for (const auto& Row : R.Rows) {
    const TSqlValue& V = Row[Col];
    if (V.IsNull())
      continue;
    if (V.Kind != TSqlValue::vkText || !IsStoredDateText(V.Bytes))
      return false;
    Any = true;
  }
  return Any;
}

// An expression column whose values are intervals (interval and time stamp
// arithmetic, SUM of intervals) described as the widest interval of their
// kind; false when a value is no interval or there is none.
static bool DescribeIntervals(const TResultSet& R, size_t Col, TDescribeColumn& D) {
  bool Days = false, Months = false;
  for (const auto& Row : R.Rows) {
    const TSqlValue& V = Row[Col];
    TDecimal Seconds;
    int64_t Count = 0;
    if (V.IsNull())
      continue;
    if (V.Kind != TSqlValue::vkText)
      return false;
    if (ParseDayInterval(V.Bytes, Seconds))
      Days = true;
    else if (ParseMonthInterval(V.Bytes, Count))
      Months = true;
    else
      return false;
  }
  if (Days == Months)
    return false;
  return DescribeDeclared(Days ? "DAYTOSECOND(9, 9)" : "YEARTOMONTH(9)", D);
}

// The describe entry of an expression column, from its values. Width: the
// item's own width when its text tells it (see ExpressionWidth), else 0.
// Without rows (a describe before the execute) a column of unknown width is
// described as Oracle describes a VARCHAR2 expression, 4000 wide, so that
// buffers sized by the describe hold the values the execute brings.
static TDescribeColumn DescribeValues(const TResultSet& R, size_t Col, bool MayBeDate,
                                      size_t Width) {
  TDescribeColumn D;
  size_t Longest = R.Rows.empty() && Width == 0 ? 4000 : std::max<size_t>(Width, 1);
  TSqlValue::TKind Kind = TSqlValue::vkNull;
  for (const auto& Row : R.Rows) {
    const TSqlValue& V = Row[Col];
    if (V.IsNull())
      continue;
    if (Kind == TSqlValue::vkNull)
      Kind = V.Kind;
    Longest = std::max(Longest, V.AsText().size());
  }
  if (Kind == TSqlValue::vkText && MayBeDate && IsDateColumn(R, Col)) {
    // Date arithmetic gives the stored date text: still a DATE; a time
    // stamp's text tells its type.
    std::string_view Format = "NLS_DATE_FORMAT";
    for (const auto& Row : R.Rows)
      if (!Row[Col].IsNull() && Format != "NLS_TIMESTAMP_TZ_FORMAT")
        Format = NlsDateFormatName(Row[Col].Bytes);
    D.Type = Format == "NLS_DATE_FORMAT"        ? otDate
             : Format == "NLS_TIMESTAMP_FORMAT" ? otTimestamp
                                                : otTimestampTZ;
    D.Scale = D.Type == otDate ? 0 : 9;
    D.BufferSize = D.Type == otDate ? 7 : D.Type == otTimestamp ? 11 : 13;
  } else if (Kind == TSqlValue::vkInteger || Kind == TSqlValue::vkDecimal) {
    D.Type = otNumber;
    D.Scale = -127;
    D.BufferSize = 22;
  } else if (Kind == TSqlValue::vkReal) { // BINARY_DOUBLE arithmetic
    D.Type = otBinaryDouble;
    D.BufferSize = 8;
  } else if (Kind == TSqlValue::vkBlob &&
             std::all_of(R.Rows.begin(), R.Rows.end(), [&](const auto& Row) {
               return Row[Col].IsNull() || IsBfileLocator(Row[Col].Bytes);
             })) {
    D.Type = otBfile; // BFILENAME()
    D.BufferSize = 530;
  } else if (Kind == TSqlValue::vkBlob) {
    D.Type = Longest > 32767 ? otBlob : otRaw;
    D.BufferSize = Longest > 32767 ? 4000 : static_cast<uint32_t>(Longest);
    D.MaxChars = D.BufferSize;
  } else if (Longest > 32767) {
    D.Type = otClob;
    D.BufferSize = 4000;
    D.CsForm = 1;
  } else {
    D.Type = otVarchar;
    D.CharUsed = true;
    D.MaxChars = static_cast<uint32_t>(Longest);
    D.BufferSize = static_cast<uint32_t>(
        TextColumnBytes(static_cast<long>(std::min<size_t>(Longest, 32767)), false, true));
    D.CsForm = 1;
  }
  return D;
}

// A CHAR expression described by its first branch ('a' in "SELECT 'a' ...
// UNION ALL SELECT 'bcd' ...") is as wide as its longest value, which
// the others are padded to.
static void WidenToValues(const TResultSet& R, size_t Col, TDescribeColumn& D) {
  // National text counts characters; a CHAR(n CHAR) of a CAST is as wide as
  // declared.
  const bool National = D.CsForm == 2;
  if (D.CharUsed && !National)
    return;
  size_t Longest = D.MaxChars;
  for (const auto& Row : R.Rows) {
    if (Row[Col].IsNull())
      continue;
    const std::string Text = Row[Col].AsText();
    const size_t Length = National ? CharacterCount(Text) : Text.size();
    Longest = std::max(Longest, Length);
  }
  if (Longest == D.MaxChars)
    return;
  D.MaxChars = static_cast<uint32_t>(std::min<size_t>(Longest, 32767));
  D.BufferSize =
      static_cast<uint32_t>(TextColumnBytes(static_cast<long>(D.MaxChars), D.CsForm == 2, false));
}

// ---------------------------------------------------------------------------
// Values

static std::string Utf8ToUtf16BE(const std::string& Text) {
  const String U = Utf8ToString(Text);
  std::string B;
  B.reserve(U.size() * 2);
  for (char16_t C : U) {
    B.push_back(static_cast<char>(C >> 8));
    B.push_back(static_cast<char>(C & 0xFF));
  }
  return B;
}

static std::string Utf16BEToUtf8(const std::string& Bytes) {
  String U;
  U.reserve(Bytes.size() / 2);
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
    U.push_back(static_cast<char16_t>(static_cast<uint8_t>(Bytes[I]) << 8 |
                                      static_cast<uint8_t>(Bytes[I + 1])));
  return StringToUtf8(U);
}

// The bytes of a BINARY_DOUBLE (8) or BINARY_FLOAT (4) value, as decoded
// below.
static std::string EncodeBinaryDouble(double V, bool Float) {
  uint64_t Bits = 0;
  const unsigned Width = Float ? 32 : 64;
  if (Float) {
    const float F = static_cast<float>(V);
    uint32_t X;
    std::memcpy(&X, &F, 4);
    Bits = X;
  } else {
    std::memcpy(&Bits, &V, 8);
  }
  const uint64_t Sign = uint64_t(1) << (Width - 1);
  const uint64_t All = Float ? 0xFFFFFFFFull : ~uint64_t(0);
  Bits = (Bits & Sign) ? ~Bits & All : Bits | Sign;
  std::string B;
  for (int S = static_cast<int>(Width) - 8; S >= 0; S -= 8)
    B += static_cast<char>(Bits >> S);
  return B;
}

// BINARY_DOUBLE/FLOAT bytes: big-endian IEEE with the sign bit flipped for
// non-negative values and all bits inverted for negative ones.
static double DecodeBinaryDouble(const std::string& B) {
  uint64_t Bits = 0;
  for (char C : B)
    Bits = Bits << 8 | static_cast<uint8_t>(C);
  if (B.size() == 4) {
    uint32_t F = static_cast<uint32_t>(Bits);
    F = (F & 0x80000000u) ? (F & 0x7FFFFFFFu) : ~F;
    float V;
    std::memcpy(&V, &F, 4);
    return V;
  }
  Bits = (Bits & 0x8000000000000000ull) ? (Bits & 0x7FFFFFFFFFFFFFFFull) : ~Bits;
  double V;
  std::memcpy(&V, &Bits, 8);
  return V;
}

std::vector<TSqlValue> TOraSession::ConvertBinds(const std::vector<TColumnMeta>& Meta,
                                                 const TBindRow& Row, bool PlSql) {
  std::vector<TSqlValue> Values;
  for (size_t I = 0; I < Row.size() && I < Meta.size(); ++I) {
    const TBindValue& B = Row[I];
    // Only PL/SQL takes a cursor: one the client passes back, or none.
    if (Meta[I].Type == otCursor && !PlSql)
      ThrowOra(932, "inconsistent datatypes: expected CHAR got REF CURSOR");
    if (Meta[I].Type == otCursor) {
      Values.push_back(B.Null ? TSqlValue::Null()
                              : TSqlValue::Integer(std::strtoll(B.Bytes.c_str(), nullptr, 10)));
      continue;
    }
    if (B.Null) {
      Values.push_back(TSqlValue::Null());
      continue;
    }
    switch (Meta[I].Type) {
    case otNumber:
    case otBinaryInteger:
      Values.push_back(DecodeNumber(B.Bytes));
      break;
    case otDate:
      Values.push_back(TSqlValue::Text(DecodeDateTime(B.Bytes, {-1, tzNone})));
      break;
    case otTimestamp:
    case otTimestampTZ:
    case otTimestampLTZ:
      // A client's time stamp is one of nine digits; WITH LOCAL TIME ZONE
      // in the session's zone.
      Values.push_back(TSqlValue::Text(
          DecodeDateTime(B.Bytes, {9, Meta[I].Type == otTimestampTZ ? tzKeep : tzSession})));
      break;
    case otRaw:
    case otLongRaw:
    case otRef:
    case otBfile: // the locator, as BFILENAME() stores it
      Values.push_back(TSqlValue::Blob(B.Bytes));
      break;
    case otIntervalDS:
      Values.push_back(TSqlValue::Text(MarkedDayInterval(DecodeDaySeconds(B.Bytes))));
      Values.back().IsRaw = true; // marked as SQLite keeps it
      break;
    case otIntervalYM:
      Values.push_back(TSqlValue::Text(MarkedMonthInterval(DecodeIntervalYM(B.Bytes))));
      Values.back().IsRaw = true; // marked as SQLite keeps it
      break;
    case otBinaryDouble:
    case otBinaryFloat:
      if (B.Bytes.size() != 8 && B.Bytes.size() != 4)
        ThrowProtocolError("binary float bind of " + std::to_string(B.Bytes.size()) + " bytes");
      Values.push_back(TSqlValue::FromReal(DecodeBinaryDouble(B.Bytes)));
      break;
    case otObject: // stored as its image, as the type's constructor makes it
      if (B.Bytes.size() < ObjectHeaderSize)
        ThrowProtocolError("object image of " + std::to_string(B.Bytes.size()) + " bytes");
      Values.push_back(Meta[I].TypeOid == XmlTypeOid ? TSqlValue::Text(XmlDocument(B.Bytes))
                                                     : TSqlValue::Blob(B.Bytes));
      break;
    case otBlob:
    case otClob: {
      TLob& L = FindLob(B.Bytes);
      Values.push_back(L.Clob ? TSqlValue::Text(Utf16BEToUtf8(L.Data()))
                              : TSqlValue::Blob(L.Data()));
      break;
    }
    default:
      // Oracle stores an empty string as NULL.
      Values.push_back(B.Bytes.empty()       ? TSqlValue::Null()
                       : Meta[I].CsForm == 2 ? TSqlValue::Text(Utf16BEToUtf8(B.Bytes))
                                             : TSqlValue::Text(B.Bytes));
      break;
    }
  }
  return Values;
}

// DUMP(:b) shows a bind as the client sent it, its type number, length and
// bytes (a CHAR bind is type 96, a BINARY_FLOAT 100, a TIMESTAMP 180), not
// as the server stores the value.
static void DumpedBinds(const TTranslatedSql& T, const std::vector<TColumnMeta>& Meta,
                        const TBindRow& Row, std::vector<TSqlValue>& Values) {
  for (size_t K : T.DumpBinds) {
    if (K >= Row.size() || K >= Meta.size() || K >= Values.size() || Row[K].Null)
      continue;
    std::string Text = "Typ=" + std::to_string(Meta[K].Type) +
                       " Len=" + std::to_string(Row[K].Bytes.size()) + ": ";
    for (size_t I = 0; I < Row[K].Bytes.size(); ++I) {
      if (I)
        Text += ',';
      Text += std::to_string(static_cast<uint8_t>(Row[K].Bytes[I]));
    }
    Values[K] = TSqlValue::Marked(std::string(DumpedMarker, DumpedMarkerSize) + Text);
  }
}

// ---------------------------------------------------------------------------
// Statements

TOraSession::TCursor& TOraSession::FindCursor(uint32_t Id) {
  const auto It = FCursors.find(Id);
  if (It == FCursors.end())
    ThrowOra(1001, "invalid cursor");
  return *It->second;
}

uint32_t TOraSession::NewCursorId() {
  const uint32_t Id = FNextCursor++;
  if (FNextCursor == 0x10000)
    FNextCursor = 1;
  return Id;
}

TOraSession::TCursor& TOraSession::ParseCursor(const TExecuteRequest& E) {
  uint32_t Id = E.CursorId;
  if (Id == 0 || FCursors.find(Id) == FCursors.end())
    Id = NewCursorId();
  auto C = std::make_unique<TCursor>();
  C->Id = Id;
  C->Sql = E.Sql;
  C->Kind = ClassifySql(E.Sql);
  if (C->Kind == skPlSql) {
    // A block begins with its keyword, so is never empty; its text (a block
    // of many statements) is normalized only to look for a script's answer.
    C->Answer = FServer.Script().Find(E.Sql);
  } else {
    const std::string Normal = NormalizeSql(E.Sql);
    if (Normal.empty())
      ThrowOra(900, "invalid SQL statement");
    if (Normal == "SELECT" || Normal == "WITH")
      ThrowOra(936, "missing expression", E.Sql, E.Sql.size());
    C->Answer = FServer.Script().FindNormalized(Normal);
  }
  if (C->Kind != skPlSql && (!C->Answer || C->Answer->RunInDatabase)) {
    std::string Create, Listing;
    if (C->Kind == skDdl && ObjectTableDdl(Db(), E.Sql, Create, Listing)) {
      C->Translated = TranslateSql(Create);
      C->Translated.Text += "; " + Listing;
    } else {
      TranslateQuery(*C, E.Sql);
    }
  }
  TCursor& Ref = *C;
  FCursors[Id] = std::move(C);
  return Ref;
}

void TOraSession::TranslateQuery(TCursor& C, std::string Sql) {
  if (C.Kind == skQuery)
    C.CursorItems = TakeCursorItems(Sql);
  // A query's translation looks columns up only where its text cannot tell
  // their tables (a hierarchical query over a join).
  const TColumnLookup Columns = C.Kind == skDml || C.Kind == skQuery || C.Kind == skDdl
                                    ? FServer.Database().ColumnLookup()
                                    : TColumnLookup();
  C.Generation = C.Kind == skQuery || C.Kind == skDml ? FServer.Database().SchemaGeneration() : 0;
  try {
    C.Translated = C.Kind == skQuery || C.Kind == skDml
                       ? *FTranslations.Translate(Sql, Columns, UpperName(FUser),
                                                  FServer.Database().SchemaGeneration())
                       : TranslateSql(Sql, Columns, UpperName(FUser));
  } catch (EOraReply& E) {
    MoveError(E, Sql, C.Sql); // from the text rewritten here
    throw;
  }
}

bool TOraSession::CallBareFunction(TCursor& C, const EOraReply& Error) {
  const std::string Text = Error.Text();
  const size_t Open = Text.find('"');
  const size_t Close = Open == std::string::npos ? Open : Text.find('"', Open + 1);
  if (Error.Number() != 904 || Close == std::string::npos)
    return false;
  const std::string Name = Text.substr(Open + 1, Close - Open - 1);
  if (Db().Query("SELECT 1 FROM oraserver_programs WHERE name = ? AND kind = 'FUNCTION'",
                 {TSqlValue::Text(Name)}, /*WantRowIds=*/false)
          .Rows.empty())
    return false;
  std::string Sql;
  const std::vector<TSqlToken> Tokens = TokenizeSql(C.Called.empty() ? C.Sql : C.Called);
  auto Solid = [&](size_t I, int Step) {
    for (I += Step; I < Tokens.size() && Tokens[I].Kind == tkBlank; I += Step) {
    }
    return I;
  };
  bool Changed = false;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    Sql += Tokens[I].Text;
    const size_t Next = Solid(I, 1), Prev = I ? Solid(I, -1) : Tokens.size();
    auto Punct = [&](size_t K, const char* P) {
      return K < Tokens.size() && Tokens[K].Kind == tkPunct && Tokens[K].Text == P;
    };
    if (Tokens[I].Kind == tkWord && Tokens[I].Upper == Name && !Punct(Next, "(") &&
        !Punct(Next, ".") && !Punct(Prev, ".")) {
      Sql += "()";
      Changed = true;
    }
  }
  if (!Changed)
    return false;
  C.Called = Sql;
  TranslateQuery(C, Sql);
  return true;
}

bool TOraSession::SleepInterruptibly(double Seconds) {
  const auto Deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<int64_t>(Seconds * 1e6));
  if (FServer.Config().StatementRunning)
    FServer.Config().StatementRunning();
  for (;;) {
    TTnsPacket P;
    while (FParser.Next(P)) {
      if (P.Type == ptMarker) {
        BreakExchange();
        return false;
      }
      ThrowProtocolError("packet type " + std::to_string(P.Type) + " during a running call");
    }
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Deadline)
      return true;
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count();
    ReadMore(static_cast<int>(std::min<int64_t>(Left + 1, 100)));
  }
}

// The referenced type of a REF column (declared REF type, or REF(alias))
// in RefType; the object type of a DEREF or VALUE column as the result,
// whose values lose the tag that names it.
std::string TOraSession::RefColumnTypes(TCursor& C, const std::vector<TSqlValue>& Binds,
                                        const std::vector<std::string>& Items, size_t Col,
                                        std::string& RefType) {
  const TQueryFn Query = [this](const std::string& Sql, const std::vector<TSqlValue>& B) {
    return Db().Query(Sql, B, /*WantRowIds=*/false);
  };
  // The type of the object table 'T' that oraref('T', ...) at Text's start names.
  auto TableType = [&](const std::string& Text) -> std::string {
    const size_t Open = Text.find('\'');
    const size_t Close = Open == std::string::npos ? Open : Text.find('\'', Open + 1);
    if (Close == std::string::npos)
      return {};
    const TResultSet R = Query("SELECT type_name FROM oraserver_object_tables WHERE table_name = ?",
                               {TSqlValue::Text(Text.substr(Open + 1, Close - Open - 1))});
    return R.Rows.empty() ? std::string() : R.Rows[0][0].AsText();
  };
  const std::string Declared =
      StringToUtf8(UpperCase(Utf8ToString(C.Result.Columns[Col].DeclType)));
  const std::string Item = Col < Items.size() ? Items[Col] : std::string();
  if (Declared.compare(0, 4, "REF ") == 0) {
    RefType = Declared.substr(4);
    return {};
  }
  if (Item.compare(0, 7, "oraref(") == 0) {
    RefType = TableType(Item);
    return {};
  }
  if (Item.compare(0, 10, "oraobject(") != 0)
    return {};
  std::string Type;
  for (auto& Row : C.Result.Rows) {
    std::string Tag = Untag(Row[Col]);
    if (Type.empty())
      Type = Tag;
  }
  if (!Type.empty())
    return Type;
  // No row to tell: VALUE(alias) names its table; DEREF(:bind) has the REF.
  if (Item.compare(0, 17, "oraobject(oraref(") == 0)
    return TableType(Item);
  if (Item == "oraobject(?)") {
    size_t Bind = 0;
    for (size_t K = 0; K < Col; ++K)
      Bind += static_cast<size_t>(std::count(Items[K].begin(), Items[K].end(), '?'));
    std::string Table;
    int64_t RowId = 0;
    if (Bind < Binds.size() && Binds[Bind].Kind == TSqlValue::vkBlob)
      RefTable(Query, Binds[Bind].Bytes, Table, Type, RowId);
  }
  return Type;
}

// Whether a query reads a view of the data dictionary (ALL_, USER_ or DBA_).
static bool ReadsDictionary(const std::string& Sql) {
  for (const TSqlToken& T : TokenizeSql(Sql))
    if (T.Kind == tkWord && (T.Upper.rfind("ALL_", 0) == 0 || T.Upper.rfind("USER_", 0) == 0 ||
                             T.Upper.rfind("DBA_", 0) == 0))
      return true;
  return false;
}

void TOraSession::RunQuery(TCursor& C, const TBindRow* Binds, const std::vector<TSqlValue>* Given,
                           bool DescribeOnly) {
  if (C.Opened) {
    C.Opened = false;
    return;
  }
  C.Columns.clear();
  C.Result = TResultSet();
  C.NextRow = 0;
  C.RowCount = 0;
  C.Coder.Ends[C.Coder.Last].clear();
  C.HasAhead = false;
  C.HasLobs = false;
  const TScriptAnswer* A = C.Answer;
  if (A && !A->RunInDatabase) {
    for (const TScriptColumn& SC : A->Columns) {
      TColumn Col;
      Col.Desc.Name = SC.Name;
      if (!DescribeDeclared(SC.Type, Col.Desc))
        ThrowOra(902, "invalid datatype " + SC.Type);
      C.Columns.push_back(Col);
      C.Result.Columns.push_back({SC.Name, SC.Type, {}, {}});
    }
    for (const auto& Row : A->Rows) {
      std::vector<TSqlValue> Values;
      for (const auto& V : Row)
        Values.push_back(V ? TSqlValue::Text(*V) : TSqlValue::Null());
      C.Result.Rows.push_back(std::move(Values));
    }
  } else {
    std::vector<TSqlValue> Values = Given   ? *Given
                                    : Binds ? ConvertBinds(C.Binds, *Binds)
                                            : std::vector<TSqlValue>();
    if (Binds && !Given)
      DumpedBinds(C.Translated, C.Binds, *Binds, Values);
    // The dictionary views compute most of their columns, which have no
    // declared type and are sized by their values: a describe alone would
    // make them one character wide. A query of the dictionary without binds
    // changes nothing, so its describe runs it for the values.
    const bool SizeByRows =
        DescribeOnly && C.Translated.BindCount == 0 && ReadsDictionary(C.Translated.Text);
    for (int Calls = 0;; ++Calls) {
      try {
        C.Result = DescribeOnly && !SizeByRows ? Db().Describe(C.Translated.Text)
                   : C.Translated.ForUpdate
                       ? Db().LockQuery(C.Translated.Text, Values, C.Translated.LockWait,
                                        C.Translated.SkipLocked)
                       : Db().Query(C.Translated.Text, Values, /*WantRowIds=*/true);
        break;
      } catch (const EOraReply& E) {
        if (Calls == 8 || !CallBareFunction(C, E))
          throw;
      }
    }
    // The hidden columns that feed the cursor columns' subqueries go.
    size_t Hidden = 0;
    for (const TCursorItem& Item : C.CursorItems)
      Hidden += Item.Outer.size();
    Hidden = std::min(Hidden, C.Result.Columns.size());
    std::vector<std::vector<TSqlValue>> OuterValues;
    if (Hidden > 0) {
      // What feeds a subquery has its own bytes.
      for (size_t R = 0; R < C.Result.Rows.size(); ++R)
        for (size_t K = C.Result.Columns.size() - Hidden; K < C.Result.Columns.size(); ++K)
          if (std::shared_ptr<std::string> Held = TakeHeld(C.Result, R, K))
            C.Result.Rows[R][K].Bytes = *Held;
      C.Result.Columns.resize(C.Result.Columns.size() - Hidden);
      for (auto& Row : C.Result.Rows) {
        OuterValues.emplace_back(Row.end() - static_cast<std::ptrdiff_t>(Hidden), Row.end());
        Row.resize(Row.size() - Hidden);
      }
    }
    const std::vector<std::string> Items = SelectItems(C.Translated.Text);
    // The items as the client wrote them name the expressions (when they
    // are as many as the columns: no star stands for several).
    std::vector<std::string> Written = SelectItems(C.Sql);
    if (Written.size() != C.Result.Columns.size())
      Written.clear();
    // The items that give the columns their values, through * and the
    // columns of subqueries, type them: looked for (both texts cut into
    // tokens again) only once an expression column needs them.
    std::vector<std::string> Sources, WrittenSources;
    bool SourcesFound = false;
    const auto FindSources = [&] {
      if (SourcesFound)
        return;
      SourcesFound = true;
      Sources = SourceItems(C.Translated.Text);
      if (Sources.size() < C.Result.Columns.size())
        Sources = Items;
      WrittenSources = SourceItems(C.Sql);
      if (WrittenSources.size() != C.Result.Columns.size())
        WrittenSources.clear();
    };
    for (size_t I = 0; I < C.Result.Columns.size(); ++I) {
      const TResultColumn& RC = C.Result.Columns[I];
      TColumn Col;
      const std::string Declared = StringToUtf8(UpperCase(Utf8ToString(RC.DeclType)));
      std::string RefType;
      const std::string ObjType = RefColumnTypes(C, Values, Items, I, RefType);
      if (IsXmlTypeName(Declared)) {
        Col.Desc.Type = otObject;
        Col.Desc.BufferSize = 2000;
        Col.Desc.TypeOid = XmlTypeOid;
        Col.Desc.TypeSchema = "SYS";
        Col.Desc.TypeName = "XMLTYPE";
      } else if (!RefType.empty() || !ObjType.empty() ||
                 (!Declared.empty() && TypeKind(Db(), Declared) != 0)) {
        const std::string Type = !RefType.empty() ? RefType : !ObjType.empty() ? ObjType : Declared;
        Col.Desc.Type = RefType.empty() ? otObject : otRef;
        Col.Desc.BufferSize = 2000;
        Col.Desc.TypeOid = TypeOid(Type);
        Col.Desc.TypeSchema = StringToUtf8(UpperCase(Utf8ToString(FUser)));
        Col.Desc.TypeName = Type;
      } else if (RC.Name.rfind("ora_rowid(", 0) == 0) {
        // A ROWID: its text of 18 characters, also before any row exists.
        DescribeDeclared("VARCHAR2(18)", Col.Desc);
      } else if (!DescribeDeclared(RC.DeclType, Col.Desc) &&
                 !DescribeIntervals(C.Result, I, Col.Desc)) {
        // A national literal's N and a CAST's national type are gone from
        // SQLite's form: the item as written tells them.
        FindSources();
        std::string Type =
            I < WrittenSources.size() ? NationalItemType(WrittenSources[I]) : std::string();
        if (Type.empty())
          Type = ExpressionType(Sources, I);
        if (!DescribeDeclared(Type, Col.Desc))
          Col.Desc =
              DescribeValues(C.Result, I, !IsTextExpression(Items, I), ExpressionWidth(Items, I));
        else if (Col.Desc.Type == otChar)
          WidenToValues(C.Result, I, Col.Desc);
      }
      Col.Desc.Name = OracleColumnName(RC.Name);
      if (I < Written.size()) {
        if (std::string Name = ExpressionColumnName(Written[I]); !Name.empty())
          Col.Desc.Name = Name.substr(0, 128);
      } else if (RC.Name.find(ValueMark) != std::string::npos) {
        // SQLite named a column through * by the server's form of its
        // expression: the item as written in its subquery names it.
        FindSources();
        if (I < WrittenSources.size())
          if (std::string Name = ExpressionColumnName(WrittenSources[I]); !Name.empty())
            Col.Desc.Name = Name.substr(0, 128);
      }
      Col.Desc.Nullable = !RC.NotNull;
      Col.Table = RC.Table;
      Col.Origin = RC.Column;
      C.Columns.push_back(Col);
    }
    if (SizeByRows) {
      TResultSet Described;
      Described.Columns = std::move(C.Result.Columns);
      C.Result = std::move(Described);
    }
    for (const TCursorItem& Item : C.CursorItems) {
      if (Item.Item >= C.Columns.size())
        continue;
      TDescribeColumn& D = C.Columns[Item.Item].Desc;
      if (D.Name == "NULL")
        D.Name = StringToUtf8(UpperCase(Utf8ToString("CURSOR(" + Item.Query + ")")));
      D.Type = otCursor;
      D.BufferSize = 4;
      D.Precision = D.Scale = 0;
      D.MaxChars = 0;
      D.CsForm = 0;
      for (size_t R = 0; R < C.Result.Rows.size(); ++R) {
        std::vector<TSqlValue> Values;
        for (size_t K : Item.Outer)
          if (R < OuterValues.size() && K < OuterValues[R].size())
            Values.push_back(OuterValues[R][K]);
        C.Result.Rows[R][Item.Item] = OpenRefCursor(Item.Query, Values);
      }
    }
  }
  for (const TColumn& Col : C.Columns)
    if (Col.Desc.Type == otBlob || Col.Desc.Type == otClob)
      C.HasLobs = true;
}

// What a PL/SQL block knows of a bind's declared type, whatever its value.
static TPlSqlBind::TDeclared PlSqlDeclared(uint8_t Type) {
  switch (Type) {
  case otVarchar:
  case otChar:
  case otLong:
    return TPlSqlBind::TDeclared::Text;
  case otRaw:
  case otLongRaw:
    return TPlSqlBind::TDeclared::Bytes;
  default:
    return TPlSqlBind::TDeclared::Other;
  }
}

// The name of a column conversion's kind (see ColumnConversion) as ORA-00932
// writes it.
static const char* KindTypeName(char Kind) {
  switch (Kind) {
  case 'N':
    return "NUMBER";
  case 'F':
    return "BINARY_FLOAT";
  case 'B':
    return "BINARY_DOUBLE";
  case 'D':
    return "DATE";
  case 'T':
  case 'U':
  case 'Z':
    return "TIMESTAMP";
  case 'R':
    return "BINARY";
  case 'L':
    return "CLOB";
  default:
    return "CHAR";
  }
}

void TOraSession::CheckBindTypes(const TCursor& C, const TBindRow& Row) {
  const TTranslatedSql& T = C.Translated;
  const auto Refuse = [](const char* Expected, const char* Got) {
    ThrowOra(932, std::string("inconsistent datatypes: expected ") + Expected + " got " + Got);
  };
  const auto Raw = [](uint8_t Type) { return Type == otRaw || Type == otLongRaw; };
  // A NULL of bytes into a number, float, date or time stamp column (the
  // values are checked as they are converted).
  const std::vector<char> Kinds = T.Parts.empty() ? BindColumnKinds(T.Text) : std::vector<char>();
  size_t Placeholder = 0;
  std::vector<size_t> Returns;
  for (size_t I = 0; I < C.Binds.size(); ++I) {
    if (I < T.ReturnBinds.size() && T.ReturnBinds[I]) {
      Returns.push_back(I);
      continue;
    }
    const char Kind = Placeholder < Kinds.size() ? Kinds[Placeholder] : 0;
    ++Placeholder;
    if (I < Row.size() && Row[I].Null && Raw(C.Binds[I].Type) && Kind &&
        std::strchr("NFBDTUZ", Kind))
      Refuse(KindTypeName(Kind), "BINARY");
  }
  if (Returns.empty())
    return;
  const std::vector<TTableColumn> Columns = FServer.Database().TableColumns(T.Table);
  for (size_t R = 0; R < Returns.size() && R < T.ReturnColumns.size(); ++R) {
    const auto Column = std::find_if(Columns.begin(), Columns.end(), [&](const TTableColumn& Col) {
      return UpperName(Col.Name) == UpperName(T.ReturnColumns[R]);
    });
    char Kind = 0;
    long P = 0, S = 0;
    if (T.ReturnColumns[R].empty() || Column == Columns.end() ||
        !ColumnConversion(Column->Type, Kind, P, S))
      continue;
    const uint8_t Type = C.Binds[Returns[R]].Type;
    const bool Number = Type == otNumber || Type == otBinaryInteger || Type == otBinaryFloat ||
                        Type == otBinaryDouble;
    // Text of a CHAR column goes into bytes as its hex digits (checked as
    // it is written); numbers, dates and CLOBs do not.
    if (Raw(Type) && std::strchr("NFBDTUZL", Kind))
      Refuse("BINARY", KindTypeName(Kind));
    if (Number && std::strchr("DTUZR", Kind))
      Refuse("NUMBER", KindTypeName(Kind));
  }
}

void TOraSession::DatesIntoText(const TCursor& C, std::vector<TSqlValue>& Values) {
  const TTranslatedSql& T = C.Translated;
  if (!T.Parts.empty())
    return;
  const std::vector<char> Kinds = BindColumnKinds(T.Text);
  size_t Placeholder = 0;
  for (size_t I = 0; I < C.Binds.size() && I < Values.size(); ++I) {
    if (I < T.ReturnBinds.size() && T.ReturnBinds[I])
      continue;
    const char Kind = Placeholder < Kinds.size() ? Kinds[Placeholder] : 0;
    ++Placeholder;
    const uint8_t Type = C.Binds[I].Type;
    TSqlValue& V = Values[I];
    if (!Kind || !std::strchr("SCL", Kind) || V.Kind != TSqlValue::vkText ||
        !IsStoredDateText(V.Bytes) ||
        (Type != otDate && Type != otTimestamp && Type != otTimestampTZ && Type != otTimestampLTZ))
      continue;
    V = TSqlValue::Text(FormatDateTime(V.Bytes,
                                       Db().Nls(Type == otDate          ? "NLS_DATE_FORMAT"
                                                : Type == otTimestampTZ ? "NLS_TIMESTAMP_TZ_FORMAT"
                                                                        : "NLS_TIMESTAMP_FORMAT"),
                                       Db().Nls("NLS_DATE_LANGUAGE")));
  }
}

int64_t TOraSession::RunDml(TCursor& C, const TExecuteRequest& E, std::vector<uint64_t>& Counts,
                            std::vector<TBatchError>& Errors, TTtcWriter& W) {
  int64_t Total = 0;
  const TTranslatedSql& T = C.Translated;
  const size_t Rows = std::max<size_t>(1, E.BindRows.size());
  for (size_t I = 0; I < Rows; ++I) {
    try {
      std::vector<TSqlValue> Values;
      CheckBindTypes(C, E.BindRows.empty() ? TBindRow() : E.BindRows[I]);
      if (!E.BindRows.empty()) {
        Values = ConvertBinds(C.Binds, E.BindRows[I]);
        DatesIntoText(C, Values);
        DumpedBinds(T, C.Binds, E.BindRows[I], Values);
        // The RETURNING targets have no placeholder.
        if (!T.ReturnBinds.empty()) {
          std::vector<TSqlValue> In;
          for (size_t K = 0; K < Values.size(); ++K)
            if (K >= T.ReturnBinds.size() || !T.ReturnBinds[K])
              In.push_back(std::move(Values[K]));
          Values = std::move(In);
        }
      }
      TResultSet Returned;
      int64_t N = 0;
      // A returned value that does not convert to its target undoes the
      // statement, as any failed statement is undone.
      const TOraDatabase::TMark Before = Db().Mark();
      if (T.Parts.empty()) {
        for (int Calls = 0;; ++Calls) {
          try {
            N = Db().Execute(T.Text, Values, T.Returning ? &Returned : nullptr);
            break;
          } catch (const EOraReply& Err) {
            if (Calls == 8 || !CallBareFunction(C, Err))
              throw;
          }
        }
      } else {
        for (const TSqlPart& Part : T.Parts) {
          std::vector<TSqlValue> Mapped;
          for (size_t K : Part.Binds) {
            if (K >= Values.size())
              ThrowOra(1008, "not all variables bound");
            Mapped.push_back(Values[K]);
          }
          N += Db().Execute(Part.Text, Mapped);
        }
      }
      C.LastRowId = Db().LastRowId();
      if (T.Returning) {
        const size_t Written = W.Bytes().size();
        try {
          WriteReturnedRows(C, Returned, W);
        } catch (const EOraReply&) {
          W.Bytes().resize(Written);
          Db().UndoTo(Before);
          throw;
        }
      }
      Counts.push_back(static_cast<uint64_t>(N));
      Total += N;
    } catch (const EOraReply& Err) {
      if (!(E.Options & ExecBatchErrors) || Err.Number() == 1013)
        throw;
      Counts.push_back(0);
      Errors.push_back({static_cast<uint32_t>(I), static_cast<uint32_t>(Err.Number()), Err.Text()});
    }
  }
  return Total;
}

void TOraSession::WriteExtras(const TScriptAnswer* A, TTtcWriter& W) {
  if (!A)
    return;
  for (const TExtraMessage& X : A->Extras) {
    switch (X.Kind) {
    case TExtraMessage::emWarning:
      WriteWarning(W, X.Number, X.Text);
      break;
    case TExtraMessage::emParameter:
      WriteExecuteParameter(W, X.Number, X.Text, nullptr);
      break;
    case TExtraMessage::emPiggyback:
      WriteServerPiggyback(W, X.Number);
      break;
    }
  }
}

// Oracle's implicit conversion of a value to a bind of type Type, where it
// has none: ORA-00932 naming the type expected and the value's type; a
// block's (PlSql) is PL/SQL's PLS-00382 as a compiled block reports it.
static void CheckConversion(uint8_t Type, const TSqlValue& V, bool PlSql) {
  if (V.IsNull())
    return;
  const bool Bytes = V.Kind == TSqlValue::vkBlob;
  const bool Number = V.Kind == TSqlValue::vkInteger || V.Kind == TSqlValue::vkDecimal ||
                      V.Kind == TSqlValue::vkReal;
  const bool Date = V.Kind == TSqlValue::vkText && IsStoredDateText(V.Bytes);
  const char* Expected = nullptr;
  switch (Type) {
  case otNumber:
  case otBinaryInteger:
  case otBinaryDouble:
  case otBinaryFloat:
    if (Bytes || Date)
      Expected = "NUMBER";
    break;
  case otDate:
  case otTimestamp:
  case otTimestampTZ:
  case otTimestampLTZ:
    if (Bytes || Number)
      Expected = Type == otDate ? "DATE" : "TIMESTAMP";
    break;
  case otClob:
    if (Bytes)
      Expected = "CLOB";
    break;
  case otBlob:
    if (!Bytes)
      Expected = "BLOB";
    break;
  case otRaw:
  case otLongRaw:
    if (Number || Date)
      Expected = "BINARY";
    break;
  default:
    break;
  }
  if (Expected && PlSql)
    ThrowOra(6550, "line 1, column 1:\nPLS-00382: expression is of wrong type");
  if (Expected)
    ThrowOra(932, std::string("inconsistent datatypes: expected ") + Expected + " got " +
                      (Bytes    ? "BINARY"
                       : Number ? "NUMBER"
                       : Date   ? "DATE"
                                : "CHAR"));
}

// True when Table's Column is a DATE or TIMESTAMP column.
bool TOraSession::IsDateTableColumn(const std::string& Table, const std::string& Column) {
  if (Table.empty() || Column.empty())
    return false;
  for (const TTableColumn& C : FServer.Database().TableColumns(Table))
    if (UpperName(C.Name) == UpperName(Column)) {
      const std::string Type = UpperName(OracleDeclaredType(C.Type));
      return Type.rfind("DATE", 0) == 0 || Type.rfind("TIMESTAMP", 0) == 0;
    }
  return false;
}

// Writes an OUT bind value in the bind's own type, then its length indicator.
// A bind without a buffer gets no value bytes: the client reads none. Text
// or bytes longer than the bind's buffer are the error TooLong: ORA-06502
// from PL/SQL, ORA-01406 from RETURNING (0: not checked).
void TOraSession::WriteBindValue(TTtcWriter& W, const TColumnMeta& M, const TSqlValue& V,
                                 const std::string& Table, const std::string& Column, int64_t RowId,
                                 int TooLong) {
  if (M.Type == otCursor) {
    WriteCursorValue(W, V);
    W.WriteSB4(0);
    return;
  }
  CheckConversion(M.Type, V, TooLong == 6502);
  if (M.Type == otObject) {
    // A document (an XMLType value is kept as text) goes as an XMLType,
    // whatever type the client named.
    const bool Document = !V.IsNull() && V.Kind != TSqlValue::vkBlob;
    WriteObjectValue(W, Document ? XmlTypeOid : M.TypeOid, XmlValue(V));
  } else if (M.Type == otRef) {
    WriteRefValue(W, M.TypeOid, V);
  } else if (M.Type == otBfile) { // the locator alone, as in a row
    W.WriteUB4(V.IsNull() ? 0 : static_cast<uint32_t>(V.Bytes.size()));
    if (!V.IsNull())
      W.WriteBytesWithLength(V.Bytes);
  } else if (M.BufferSize == 0 && M.Type != otLong && M.Type != otLongRaw && M.Type != otBlob &&
             M.Type != otClob) {
  } else if (M.Type == otBlob || M.Type == otClob) {
    if (V.IsNull()) {
      W.WriteUB4(0);
    } else {
      const bool Clob = M.Type == otClob;
      std::string Data = Clob ? Utf8ToUtf16BE(V.AsText()) : V.Bytes;
      const uint64_t Length = Data.size() / (Clob ? 2 : 1);
      const std::string Locator = NewLob(Clob, /*Temp=*/false, std::move(Data), Table, Column,
                                         Table.empty() || Column.empty() ? 0 : RowId);
      W.WriteUB4(static_cast<uint32_t>(Locator.size()));
      W.WriteUB8(Length);
      W.WriteUB4(LobChunkSize);
      W.WriteBytesWithLength(Locator);
    }
  } else if (V.IsNull()) {
    W.WriteU8(0);
  } else {
    switch (M.Type) {
    case otNumber:
    case otBinaryInteger:
      W.WriteBytesWithLength(EncodeNumber(V));
      break;
    case otDate:
    case otTimestamp:
      W.WriteBytesWithLength(EncodeDateTime(V.AsText(), M.Type == otTimestamp));
      break;
    case otTimestampLTZ: // the session's zone is the database's
      W.WriteBytesWithLength(EncodeDateTime(V.AsText(), true));
      break;
    case otTimestampTZ:
      W.WriteBytesWithLength(EncodeTimestampTZ(V.AsText()));
      break;
    case otBinaryDouble:
    case otBinaryFloat:
      W.WriteBytesWithLength(EncodeBinaryDouble(RealOf(V), M.Type == otBinaryFloat));
      break;
    case otIntervalDS:
    case otIntervalYM:
      W.WriteBytesWithLength(EncodeInterval(V, M.Type, 9));
      break;
    default: {
      const bool Raw = M.Type == otRaw || M.Type == otLongRaw;
      std::string Bytes;
      if (Raw && V.Kind == TSqlValue::vkBlob) {
        Bytes = V.Bytes;
      } else if (Raw) { // text as hex digits
        const std::string Hex = V.AsText();
        if (!HexDecode((Hex.size() % 2 ? "0" : "") + Hex, Bytes))
          ThrowOra(1465, "invalid hex number");
      } else if (V.Kind == TSqlValue::vkText && IsStoredDateText(V.Bytes) &&
                 (TooLong == 6502 || IsDateTableColumn(Table, Column))) {
        // A date into text, as Oracle converts it: by the session's
        // format of its type. A block's value is one by its form, a
        // returned column's by its type.
        const std::string Text = FormatDateTime(V.Bytes, Db().Nls(NlsDateFormatName(V.Bytes)),
                                                Db().Nls("NLS_DATE_LANGUAGE"));
        Bytes = M.CsForm == 2 ? Utf8ToUtf16BE(Text) : Text;
      } else if (std::string Text; V.Kind == TSqlValue::vkText && IntervalText(V.Bytes, Text)) {
        Bytes = M.CsForm == 2 ? Utf8ToUtf16BE(Text) : Text; // as Oracle writes an interval
      } else {
        Bytes = M.CsForm == 2 ? Utf8ToUtf16BE(V.AsText()) : V.AsText();
      }
      if (TooLong != 0 && M.BufferSize > 0 && Bytes.size() > M.BufferSize) {
        if (TooLong == 1406)
          ThrowOra(1406, "fetched column value was truncated");
        ThrowOra(6502, Raw ? "PL/SQL: numeric or value error: raw variable length too long"
                           : "PL/SQL: numeric or value error: character string buffer too small");
      }
      W.WriteBytesWithLength(Bytes);
      break;
    }
    }
  }
  // A LONG value, as in a row, carries its null indicator and return code.
  if (M.Type == otLong || M.Type == otLongRaw) {
    W.WriteSB4(V.IsNull() ? -1 : 0);
    W.WriteUB4(0);
  }
  W.WriteSB4(0);
}

void TOraSession::WriteReturnedRows(TCursor& C, const TResultSet& Returned, TTtcWriter& W) {
  const TTranslatedSql& T = C.Translated;
  W.WriteU8(mtRowData);
  size_t Column = 0;
  for (size_t I = 0; I < C.Binds.size(); ++I) {
    if (I >= T.ReturnBinds.size() || !T.ReturnBinds[I])
      continue;
    const std::string Origin = Column < T.ReturnColumns.size() ? T.ReturnColumns[Column] : "";
    W.WriteUB4(static_cast<uint32_t>(Returned.Rows.size()));
    for (const auto& Row : Returned.Rows) {
      if (Column + 1 >= Row.size())
        ThrowOra(913, "too many values");
      WriteBindValue(W, C.Binds[I], Row[Column], T.Table, Origin, Row.back().Int, 1406);
    }
    ++Column;
  }
  if (Column + 1 != Returned.Columns.size())
    ThrowOra(Column + 1 < Returned.Columns.size() ? 947 : 913,
             Column + 1 < Returned.Columns.size() ? "not enough values" : "too many values");
}

namespace {

// The interpreter's view of a session: Oracle SQL translated and run in the
// session's transaction.
class TSessionHost : public TPlSqlHost {
public:
  TSessionHost(const TSessionHost&) = delete; // its lookup refers to it
  TSessionHost& operator=(const TSessionHost&) = delete;
  // A block's statements look their tables' columns up once per run (until
  // it runs DDL).
  TSessionHost(TOraSessionDb& Db, TColumnLookup Columns, std::string Schema,
               TTranslationCache& Translations)
      : FDb(Db), FSchema(std::move(Schema)), FTranslations(Translations) {
    FColumns = [this, Look = std::move(Columns)](const std::string& Table) {
      const auto It = FKnownColumns.find(Table);
      if (It != FKnownColumns.end())
        return It->second;
      return FKnownColumns[Table] = Look(Table);
    };
  }
  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds) override {
    return FDb.Query(FTranslations.Translate(Sql, {}, FSchema, Generation())->Text, Binds,
                     /*WantRowIds=*/false);
  }
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                  TResultSet* Returned) override {
    const std::shared_ptr<const TTranslatedSql> Kept =
        FTranslations.Translate(Sql, FColumns, FSchema, Generation());
    const TTranslatedSql& T = *Kept;
    if (T.Parts.empty())
      return FDb.Execute(T.Text, Binds, T.Returning ? Returned : nullptr);
    int64_t N = 0; // MERGE and INSERT ALL
    for (const TSqlPart& Part : T.Parts) {
      std::vector<TSqlValue> Mapped;
      for (size_t K : Part.Binds)
        Mapped.push_back(K < Binds.size() ? Binds[K] : TSqlValue::Null());
      N += FDb.Execute(Part.Text, Mapped);
    }
    return N;
  }
  void Ddl(const std::string& Sql) override {
    FKnownColumns.clear();
    FDb.ExecuteDdl(TranslateSql(Sql, FColumns, FSchema).Text);
  }
  void Catalog(const std::string& Sql) override {
    FKnownColumns.clear();
    FDb.ExecuteDdl(Sql);
  }
  void SetClientIdentifier(const std::string& Value) override {
    FDb.SetNls("CLIENT_IDENTIFIER", Value);
  }
  void Commit() override { FDb.Commit(); }
  void Rollback() override { FDb.Rollback(); }
  void SetTransaction(TOraDatabase::TTransactionMode Mode) override { FDb.SetTransaction(Mode); }
  TOraSignals* Signals() override { return &FDb.Database().Signals(); }
  uint32_t SignalSession() override { return FDb.Session(); }
  using TOpener = std::function<TSqlValue(const std::string&, const std::vector<TSqlValue>&)>;
  void SetOpener(TOpener Open) { FOpen = std::move(Open); }
  void SetInterrupted(std::function<bool()> Check) { FInterrupted = std::move(Check); }
  bool Interrupted() override { return FInterrupted && FInterrupted(); }
  TSqlValue OpenCursor(const std::string& Sql, const std::vector<TSqlValue>& Binds) override {
    return FOpen ? FOpen(Sql, Binds) : TPlSqlHost::OpenCursor(Sql, Binds);
  }
  // The cursors the block returns, in order.
  std::vector<TSqlValue> Results;
  void ReturnResult(const TSqlValue& Cursor) override { Results.push_back(Cursor); }

private:
  uint64_t Generation() { return FDb.Database().SchemaGeneration(); }

  TOraSessionDb& FDb;
  TColumnLookup FColumns;
  std::map<std::string, std::vector<TTableColumn>> FKnownColumns;
  std::string FSchema;
  TTranslationCache& FTranslations;
  TOpener FOpen;
  std::function<bool()> FInterrupted;
};

// Binds a block assigns by its text: ":x :=" and the targets of INTO.
std::vector<std::string> AssignedBinds(const std::string& Source) {
  std::vector<std::string> Names;
  const std::shared_ptr<const std::vector<TSqlToken>> All = PlSqlTokens(Source);
  std::vector<const TSqlToken*> T;
  for (const TSqlToken& X : *All)
    if (X.Kind != tkBlank)
      T.push_back(&X);
  bool Into = false;
  for (size_t I = 0; I < T.size(); ++I) {
    if (T[I]->Kind == tkWord && T[I]->Upper == "INTO")
      Into = true;
    else if (T[I]->Kind == tkWord && T[I]->Upper == "FROM")
      Into = false;
    if (T[I]->Kind != tkBind)
      continue;
    const bool Assigned =
        (I + 1 < T.size() && T[I + 1]->Kind == tkPunct && T[I + 1]->Text == ":=") ||
        (I > 0 && T[I - 1]->Kind == tkWord && T[I - 1]->Upper == "OPEN");
    if (Assigned || Into)
      Names.push_back(BindName(*T[I]));
  }
  return Names;
}

} // namespace

// The text inside a quoted token, its doubled quote characters made single.
static std::string Unquoted(const std::string& Quoted) {
  const char Q = Quoted.front();
  std::string Value;
  for (size_t I = 1; I + 1 < Quoted.size(); ++I) {
    Value += Quoted[I];
    if (Quoted[I] == Q && Quoted[I + 1] == Q)
      ++I;
  }
  return Value;
}

// SAVEPOINT name marks the session's transaction; ROLLBACK [WORK] TO
// [SAVEPOINT] name undoes what came after the mark and drops the later
// savepoints. A mark of an ended transaction is none (ORA-01086).
void TOraSession::Savepoint(const std::string& Sql) {
  std::vector<TSqlToken> T;
  for (TSqlToken& X : TokenizeSql(Sql))
    if (X.Kind != tkBlank && X.Text != ";")
      T.push_back(std::move(X));
  const bool Set = T[0].Upper == "SAVEPOINT";
  size_t I = 1;
  for (const char* Word : {"WORK", "TO", "SAVEPOINT"})
    if (!Set && I < T.size() && T[I].Upper == Word)
      ++I;
  if (I + 1 != T.size() || (T[I].Kind != tkWord && T[I].Kind != tkName))
    ThrowOra(Set ? 900 : 933, Set ? "invalid SQL statement" : "SQL command not properly ended");
  const std::string Name = T[I].Kind == tkName ? Unquoted(T[I].Text) : T[I].Upper;
  const TOraDatabase::TMark Now = Db().Mark();
  auto Found = std::find_if(FSavepoints.begin(), FSavepoints.end(),
                            [&](const auto& S) { return S.first == Name; });
  if (Set) {
    if (Found != FSavepoints.end())
      FSavepoints.erase(Found);
    FSavepoints.emplace_back(Name, Now);
    return;
  }
  if (Found == FSavepoints.end() || Found->second.Ended != Now.Ended)
    ThrowOra(1086, "savepoint '" + Name + "' never established in this session or is invalid");
  Db().UndoTo(Found->second);
  FSavepoints.erase(Found + 1, FSavepoints.end());
}

// The settings of ALTER SESSION SET that change nothing a statement answers
// here (the plan, tracing, caches, warnings, commit durability): taken and
// without effect.
static bool WithoutEffect(const std::string& Name) {
  static const char* const Names[] = {"SQL_TRACE",
                                      "TIMED_STATISTICS",
                                      "STATISTICS_LEVEL",
                                      "TRACEFILE_IDENTIFIER",
                                      "EVENTS",
                                      "CURSOR_SHARING",
                                      "DB_FILE_MULTIBLOCK_READ_COUNT",
                                      "SORT_AREA_SIZE",
                                      "HASH_AREA_SIZE",
                                      "WORKAREA_SIZE_POLICY",
                                      "SKIP_UNUSABLE_INDEXES",
                                      "PLSQL_WARNINGS",
                                      "PLSQL_OPTIMIZE_LEVEL",
                                      "PLSQL_CODE_TYPE",
                                      "PLSQL_DEBUG",
                                      "DDL_LOCK_TIMEOUT",
                                      "RESULT_CACHE_MODE",
                                      "SESSION_CACHED_CURSORS",
                                      "QUERY_REWRITE_ENABLED",
                                      "QUERY_REWRITE_INTEGRITY",
                                      "STAR_TRANSFORMATION_ENABLED",
                                      "COMMIT_WRITE",
                                      "COMMIT_WAIT",
                                      "COMMIT_LOGGING",
                                      "RECYCLEBIN",
                                      "GLOBAL_NAMES",
                                      "PARALLEL_DEGREE_POLICY"};
  return Name.rfind("OPTIMIZER_", 0) == 0 || Name.rfind("_", 0) == 0 ||
         std::find(std::begin(Names), std::end(Names), Name) != std::end(Names);
}

// ALTER SESSION SET name = value ... (every setting checked before any takes
// effect): the NLS parameters of dates and time stamps, which TO_CHAR,
// TO_DATE and NLS_SESSION_PARAMETERS read; CURRENT_SCHEMA = name (a user of
// the server; ORA-01435 otherwise), which SYS_CONTEXT reads; OPTIMIZER_MODE
// = one of Oracle's modes (ORA-00096 otherwise); the settings WithoutEffect;
// the other NLS parameters, TIME_ZONE and ISOLATION_LEVEL at what the
// server works by. A setting the server does not build, and the forms of
// ALTER SESSION other than SET that change answers, are refused with
// ORA-03001; the others (parallel execution, resumable space, commit
// advice, closing a database link) change nothing here.
void TOraSession::SetSessionParameter(const std::string& Sql) {
  std::vector<TSqlToken> T;
  for (TSqlToken& X : TokenizeSql(Sql))
    if (X.Kind != tkBlank && X.Text != ";")
      T.push_back(std::move(X));
  const auto Word = [&](size_t I, const char* W) {
    return I < T.size() && T[I].Kind == tkWord && T[I].Upper == W;
  };
  if (Word(0, "SET")) {
    SetStatement(T);
    return;
  }
  if (!Word(2, "SET")) {
    if (((Word(2, "ENABLE") || Word(2, "DISABLE") || Word(2, "FORCE")) &&
         (Word(3, "PARALLEL") || Word(3, "RESUMABLE"))) ||
        (Word(2, "ENABLE") && Word(3, "COMMIT")) || Word(2, "ADVISE") ||
        (Word(2, "CLOSE") && Word(3, "DATABASE")))
      return;
    ThrowOra(3001, "unimplemented feature: ALTER SESSION " + (T.size() > 2 ? T[2].Upper : ""));
  }
  // The server's own values of the NLS parameters it does not let a
  // session change.
  static const std::pair<const char*, const char*> Fixed[] = {
      {"NLS_TERRITORY", "AMERICA"},    {"NLS_SORT", "BINARY"},
      {"NLS_COMP", "BINARY"},          {"NLS_LENGTH_SEMANTICS", "BYTE"},
      {"NLS_CALENDAR", "GREGORIAN"},   {"NLS_CURRENCY", "$"},
      {"NLS_ISO_CURRENCY", "AMERICA"}, {"NLS_DUAL_CURRENCY", "$"},
      {"NLS_NCHAR_CONV_EXCP", "FALSE"}};
  std::vector<std::pair<std::string, std::string>> Kept;
  for (size_t I = 3; I < T.size();) {
    if (T[I].Kind != tkWord)
      ThrowOra(922, "missing or invalid option");
    const std::string& Name = T[I].Upper;
    size_t At = I + 1;
    if (Name != "EVENTS" && (At >= T.size() || T[At++].Text != "="))
      ThrowOra(922, "missing or invalid option");
    if (At >= T.size() || T[At].Kind == tkPunct)
      ThrowOra(922, "missing or invalid option");
    const TSqlToken& V = T[At];
    const std::string Value = V.Kind == tkString || V.Kind == tkName ? Unquoted(V.Text) : V.Upper;
    // A value of several items: PLSQL_WARNINGS = 'a', 'b'.
    for (I = At + 1; I + 1 < T.size() && T[I].Text == ","; I += 2) {
    }
    if (Name == "CURRENT_SCHEMA") {
      // One name and nothing after it.
      if ((V.Kind != tkWord && V.Kind != tkName) || I < T.size())
        ThrowOra(922, "missing or invalid option");
      TOraUser User;
      if (Value != "SYS" && Value != "SYSTEM" && !FServer.FindUser(Value, User))
        ThrowOra(1435, "user does not exist");
      Kept.emplace_back(Name, Value);
    } else if (Name == "OPTIMIZER_MODE") {
      static const char* const Modes[] = {
          "FIRST_ROWS_1000", "FIRST_ROWS_100", "FIRST_ROWS_10", "FIRST_ROWS_1",
          "FIRST_ROWS",      "ALL_ROWS",       "CHOOSE",        "RULE"};
      const std::string Mode = V.Kind == tkString ? Unquoted(V.Text) : V.Upper;
      if (std::find(std::begin(Modes), std::end(Modes), Mode) == std::end(Modes))
        ThrowOra(96, "invalid value " + V.Text +
                         " for parameter optimizer_mode, must be from among first_rows_1000, "
                         "first_rows_100, first_rows_10, first_rows_1, first_rows, all_rows, "
                         "choose, rule");
      Kept.emplace_back(Name, Mode);
    } else if (Name == "ISOLATION_LEVEL") {
      if (Value == "READ" && Word(I, "COMMITTED"))
        ++I;
      else if (Value == "SERIALIZABLE")
        ThrowOra(3001, "unimplemented feature: ISOLATION_LEVEL = SERIALIZABLE");
      else
        ThrowOra(922, "missing or invalid option");
    } else if (Name == "TIME_ZONE") {
      // An offset beyond a zone's hours or minutes is refused; the
      // server's sessions keep the database's zone.
      int Minutes = 0;
      if (V.Kind == tkString)
        ZoneOffset(Value, Minutes);
      if ((V.Kind != tkString || Minutes != 0) && Value != "DBTIMEZONE")
        ThrowOra(3001, "unimplemented feature: TIME_ZONE other than the database's");
    } else if (Name == "NLS_DATE_FORMAT" || Name == "NLS_TIMESTAMP_FORMAT" ||
               Name == "NLS_TIMESTAMP_TZ_FORMAT" || Name == "NLS_TIME_FORMAT" ||
               Name == "NLS_TIME_TZ_FORMAT") {
      Kept.emplace_back(Name, V.Kind == tkString ? Value : V.Text);
    } else if (Name == "NLS_DATE_LANGUAGE" || Name == "NLS_LANGUAGE") {
      // A language names the months and days; NLS_LANGUAGE also the
      // messages, which the server has in AMERICAN only.
      const std::string Language = UpperName(Value);
      if (!DateLanguage(Language))
        ThrowOra(12705, "Cannot access NLS data files or invalid environment specified");
      if (Name == "NLS_LANGUAGE" && Language != "AMERICAN")
        ThrowOra(3001, "unimplemented feature: NLS_LANGUAGE other than AMERICAN");
      Kept.emplace_back("NLS_DATE_LANGUAGE", Language);
    } else if (Name == "NLS_NUMERIC_CHARACTERS") {
      // The decimal character, then the group separator: two different
      // single-byte characters, neither a digit nor + - < >.
      const auto Valid = [](char C) {
        return C >= ' ' && static_cast<unsigned char>(C) < 0x80 &&
               !std::isdigit(static_cast<unsigned char>(C)) && !std::strchr("+-<>", C);
      };
      if (V.Kind != tkString || Value.size() != 2 || Value[0] == Value[1] || !Valid(Value[0]) ||
          !Valid(Value[1]))
        ThrowOra(12705, "Cannot access NLS data files or invalid environment specified");
      Kept.emplace_back(Name, Value);
    } else if (const auto F = std::find_if(std::begin(Fixed), std::end(Fixed),
                                           [&](const auto& P) { return Name == P.first; });
               F != std::end(Fixed)) {
      if (UpperName(Value) != F->second)
        ThrowOra(3001, "unimplemented feature: " + Name + " other than " + F->second);
    } else if (!WithoutEffect(Name)) {
      ThrowOra(3001, "unimplemented feature: ALTER SESSION SET " + Name);
    }
  }
  for (const auto& [Name, Value] : Kept)
    Db().SetNls(Name, Value);
}

// SET TRANSACTION (see TransactionMode); SET ROLE, taken without effect as
// the server checks no privileges a role could grant; SET CONSTRAINTS,
// refused (the server checks a deferrable constraint only as declared).
void TOraSession::SetStatement(const std::vector<TSqlToken>& T) {
  const auto Word = [&](size_t I, const char* W) {
    return I < T.size() && T[I].Kind == tkWord && T[I].Upper == W;
  };
  if (Word(1, "TRANSACTION")) {
    size_t At = 2;
    TOraDatabase::TTransactionMode Mode = TOraDatabase::tmReadWrite;
    if (!TransactionMode(T, At, T.size(), Mode) || At != T.size())
      ThrowOra(900, "invalid SQL statement");
    Db().SetTransaction(Mode);
    return;
  }
  if (Word(1, "ROLE"))
    return;
  if (Word(1, "CONSTRAINT") || Word(1, "CONSTRAINTS"))
    ThrowOra(3001, "unimplemented feature: SET CONSTRAINTS");
  ThrowOra(900, "invalid SQL statement");
}

// ALTER USER name IDENTIFIED BY password [REPLACE old]: a session changes
// its own user's password. False for any other statement.
bool TOraSession::AlterUser(const std::string& Sql) {
  std::vector<TSqlToken> T;
  for (TSqlToken& X : TokenizeSql(Sql))
    if (X.Kind != tkBlank)
      T.push_back(std::move(X));
  auto Word = [&](size_t I, const char* W) { return I < T.size() && T[I].Upper == W; };
  if (!Word(0, "ALTER") || !Word(1, "USER"))
    return false;
  auto Value = [&](size_t I) {
    if (I >= T.size() || (T[I].Kind != tkWord && T[I].Kind != tkName))
      ThrowOra(988, "missing or invalid password(s)");
    return T[I].Kind == tkName ? T[I].Text.substr(1, T[I].Text.size() - 2) : T[I].Text;
  };
  if (!Word(3, "IDENTIFIED") || !Word(4, "BY"))
    ThrowOra(922, "missing or invalid option");
  const std::string User = T.size() > 2 && T[2].Kind == tkName
                               ? T[2].Text.substr(1, T[2].Text.size() - 2)
                               : (T.size() > 2 ? T[2].Text : std::string());
  if (!ContainsNoCase({User}, FUser))
    ThrowOra(1031, "insufficient privileges");
  const std::string New = Value(5);
  std::string Old;
  const bool Replace = Word(6, "REPLACE");
  if (Replace)
    Old = Value(7);
  FServer.ChangePassword(User, New, Replace ? &Old : nullptr);
  return true;
}

void TOraSession::RunBlock(TCursor& C, const TExecuteRequest& E, TTtcWriter& W) {
  const std::vector<std::string> Names = PlSqlBindNames(C.Sql);
  TSessionHost Host(Db(), FServer.Database().ColumnLookup(), UpperName(FUser), FTranslations);
  Host.SetOpener([this](const std::string& Sql, const std::vector<TSqlValue>& Binds) {
    return OpenRefCursor(Sql, Binds);
  });
  Host.SetInterrupted([this] { return BreakPending(); });
  // An array execution runs the block once per bind row; each run's OUT
  // values go back as a row of their own.
  const std::vector<std::string> Assigned = AssignedBinds(C.Sql);
  std::vector<uint8_t> Directions;
  TTtcWriter Outs;
  const size_t Runs = std::max<size_t>(1, E.BindRows.size());
  for (size_t Run = 0; Run < Runs; ++Run) {
    std::vector<TSqlValue> Values;
    if (Run < E.BindRows.size())
      Values = ConvertBinds(C.Binds, E.BindRows[Run], /*PlSql=*/true);
    std::vector<TPlSqlBind> Binds;
    for (size_t I = 0; I < Names.size(); ++I) {
      Binds.push_back({Names[I], I < Values.size() ? Values[I] : TSqlValue::Null(), false});
      if (I < C.Binds.size())
        Binds.back().Declared = PlSqlDeclared(C.Binds[I].Type);
      // A PL/SQL table: its elements, each as a bind of the table's type.
      if (I < C.Binds.size() && (C.Binds[I].Flags & BindFlagArray)) {
        TPlSqlBind& B = Binds.back();
        B.Table = true;
        B.MaxElements = C.Binds[I].MaxElements;
        if (Run < E.BindRows.size() && I < E.BindRows[Run].size()) {
          const TBindRow& Elements = E.BindRows[Run][I].Elements;
          B.Elements = ConvertBinds(std::vector<TColumnMeta>(Elements.size(), C.Binds[I]), Elements,
                                    /*PlSql=*/true);
        }
      }
    }
    const TOraDatabase::TMark Mark = Db().Mark();
    try {
      RunPlSql(Host, C.Sql, Binds);
    } catch (const EOraReply&) {
      Db().UndoTo(Mark); // the block's own changes go with its error
      throw;
    }
    if (C.Binds.empty())
      continue;
    // Binds the block assigns (or may assign) go back as IN/OUT values.
    if (Run == 0) {
      Directions.assign(C.Binds.size(), 32);
      for (size_t I = 0; I < C.Binds.size() && I < Binds.size(); ++I)
        if (Binds[I].Written ||
            std::find(Assigned.begin(), Assigned.end(), Binds[I].Name) != Assigned.end())
          Directions[I] = 48;
      if (std::find(Directions.begin(), Directions.end(), 48) == Directions.end())
        Directions.clear();
    }
    if (Directions.empty())
      continue;
    Outs.WriteU8(mtRowData);
    for (size_t I = 0; I < C.Binds.size() && I < Binds.size(); ++I) {
      if (Directions[I] != 48)
        continue;
      if (!Binds[I].Table) {
        WriteBindValue(Outs, C.Binds[I], Binds[I].Value, {}, {}, 0, 6502);
        continue;
      }
      // A table: its element count, then each element.
      Outs.WriteUB4(static_cast<uint32_t>(Binds[I].Elements.size()));
      for (const TSqlValue& Element : Binds[I].Elements)
        WriteBindValue(Outs, C.Binds[I], Element, {}, {}, 0, 6502);
    }
  }
  if (!Host.Results.empty()) {
    // Each with an empty key (no bytes); a value that is no open cursor is
    // the block's error.
    TTtcWriter Results;
    Results.WriteU8(mtImplicitResultSet);
    Results.WriteUB4(static_cast<uint32_t>(Host.Results.size()));
    for (const TSqlValue& V : Host.Results) {
      Results.WriteU8(0);
      if (!WriteCursorDescribe(Results, V))
        ThrowOra(1001, "invalid cursor");
    }
    W.WriteRaw(Results.Bytes());
  }
  if (Directions.empty())
    return;
  WriteIoVector(W, Directions);
  W.WriteRaw(Outs.Bytes());
}

TSqlValue TOraSession::OpenRefCursor(const std::string& Sql, const std::vector<TSqlValue>& Values) {
  auto Q = std::make_unique<TCursor>();
  Q->Id = NewCursorId();
  Q->Sql = Sql;
  Q->Kind = skQuery;
  TranslateQuery(*Q, Sql);
  RunQuery(*Q, nullptr, &Values);
  Q->Opened = true;
  const uint32_t Id = Q->Id;
  FCursors[Id] = std::move(Q);
  return TSqlValue::Integer(Id);
}

// A REF CURSOR value: the cursor's select list and id; a value that names
// no open cursor is none.
void TOraSession::WriteCursorValue(TTtcWriter& W, const TSqlValue& V) {
  TTtcWriter Describe;
  if (!WriteCursorDescribe(Describe, V)) {
    W.WriteU8(0);
    return;
  }
  W.WriteU8(1);
  W.WriteRaw(Describe.Bytes());
}

bool TOraSession::WriteCursorDescribe(TTtcWriter& W, const TSqlValue& V) {
  const auto It =
      V.Kind == TSqlValue::vkInteger ? FCursors.find(static_cast<uint32_t>(V.Int)) : FCursors.end();
  if (It == FCursors.end() || It->second->Kind != skQuery)
    return false;
  std::vector<TDescribeColumn> D;
  for (const TColumn& Col : It->second->Columns)
    D.push_back(Col.Desc);
  WriteDescribeBody(W, D, FFieldVersion);
  W.WriteUB2(static_cast<uint16_t>(It->first));
  return true;
}

// A type's descriptor segment as the thin clients read it: the segment's
// length, version and attribute count, then each attribute's code with its
// length, precision and scale or character set form; a collection is one
// attribute that gives its element's place, limit and kind.
static constexpr uint8_t TdsCollection = 28;

static std::string TdsAttribute(TOraSessionDb& Db, const std::vector<TSqlValue>& A) {
  // A: type name, length, character set name, precision, scale
  const std::string Type = A[0].AsText();
  const auto Int = [&](size_t I) { return A[I].IsNull() ? 0 : std::atoll(A[I].AsText().c_str()); };
  std::string T;
  auto U16 = [&](int64_t V) {
    T.push_back(static_cast<char>((V >> 8) & 0xFF));
    T.push_back(static_cast<char>(V & 0xFF));
  };
  if (TypeKind(Db, Type) != 0 || Type == "XMLTYPE") {
    T.push_back(27); // an object or collection: the client looks it up by name
    T.append(5, '\0');
  } else if (Type == "NUMBER" || Type == "INTEGER" || Type == "FLOAT") {
    T.push_back(6);
    T.push_back(static_cast<char>(Int(3)));
    T.push_back(static_cast<char>(Int(4)));
  } else if (Type.find("CHAR") != std::string::npos) {
    T.push_back(Type.find("VAR") != std::string::npos ? 7 : 1);
    U16(Int(1));
    T.push_back(A[2].AsText() == "NCHAR_CS" ? 2 : 1);
    U16(0); // character set
  } else if (Type == "RAW") {
    T.push_back(19);
    U16(Int(1));
  } else {
    static const std::pair<const char*, char> Codes[] = {{"DATE", 2},
                                                         {"TIMESTAMP", 21},
                                                         {"TIMESTAMP WITH TIME ZONE", 23},
                                                         {"TIMESTAMP WITH LOCAL TIME ZONE", 33},
                                                         {"BINARY_FLOAT", 37},
                                                         {"BINARY_DOUBLE", 45},
                                                         {"CLOB", 29},
                                                         {"NCLOB", 29},
                                                         {"BLOB", 30}};
    char Code = 0; // a kind the thin clients do not read
    for (const auto& [Name, C] : Codes)
      if (Type == Name)
        Code = C;
    T.push_back(Code);
    if (Code == 21 || Code == 23 || Code == 33)
      T.push_back(6); // fraction digits
  }
  return T;
}

static std::string TypeShape(TOraSessionDb& Db, const std::string& Name, char Kind) {
  std::string Body;
  uint16_t Count = 0;
  if (Kind == 'C') {
    const TResultSet R =
        Db.Query("SELECT elem_type_name, length, character_set_name, precision, scale, coll_type, "
                 "upper_bound FROM oraserver_coll_types WHERE type_name = ?",
                 {TSqlValue::Text(Name)}, /*WantRowIds=*/false);
    if (R.Rows.empty())
      ThrowOra(4043, "object " + Name + " does not exist");
    const auto& Row = R.Rows[0];
    Count = 1;
    Body.push_back(static_cast<char>(TdsCollection));
    Body.append(4, '\0'); // the element's place, filled below
    const uint32_t Limit =
        Row[6].IsNull() ? 0 : static_cast<uint32_t>(std::atoll(Row[6].AsText().c_str()));
    for (int Shift = 24; Shift >= 0; Shift -= 8)
      Body.push_back(static_cast<char>((Limit >> Shift) & 0xFF));
    Body.push_back(Row[5].AsText() == "TABLE" ? 2 : 3); // nested table or VARRAY
    Body += TdsAttribute(Db, Row);
  } else {
    const TResultSet R =
        Db.Query("SELECT attr_type_name, length, character_set_name, precision, scale FROM "
                 "oraserver_type_attrs WHERE type_name = ? ORDER BY attr_no",
                 {TSqlValue::Text(Name)}, /*WantRowIds=*/false);
    for (const auto& Row : R.Rows)
      Body += TdsAttribute(Db, Row);
    Count = static_cast<uint16_t>(R.Rows.size());
  }
  // Length (4), version op code and version (2), two bytes, the count (2),
  // four bytes (attributes flag, start op code, ADT number) and the offset
  // of the index table (4).
  constexpr size_t Head = 18;
  std::string T(Head, '\0');
  T[8] = static_cast<char>(Count >> 8);
  T[9] = static_cast<char>(Count & 0xFF);
  T += Body;
  if (Kind == 'C') {
    const size_t Element = Head + 1 + 4 + 4 + 1;
    for (int I = 0; I < 4; ++I)
      T[Head + 1 + I] = static_cast<char>((Element >> (24 - 8 * I)) & 0xFF);
  }
  for (int I = 0; I < 4; ++I)
    T[I] = static_cast<char>((T.size() >> (24 - 8 * I)) & 0xFF);
  return T;
}

// The thin clients' question for a type's shape (DBMS_PICKLER.GET_TYPE_SHAPE
// with the type's owner and name looked up by OID): answered from the type
// tables by bind name; FULL_NAME is IN OUT, the rest OUT.
static bool IsTypeShapeBlock(const std::string& Sql) {
  // Asked of every block run, so compared in place: the call's one dot is
  // looked for (a quick scan of a block that may be tens of kilobytes), and
  // the words around each dot compared without regard to case.
  constexpr std::string_view Package = "dbms_pickler", Function = ".get_type_shape";
  const std::string_view Text = Sql;
  auto SameNoCase = [](std::string_view Part, std::string_view Lower) {
    return std::equal(Part.begin(), Part.end(), Lower.begin(), Lower.end(), [](char S, char C) {
      return (S >= 'A' && S <= 'Z' ? static_cast<char>(S - 'A' + 'a') : S) == C;
    });
  };
  for (size_t Dot = Text.find('.', Package.size()); Dot != std::string_view::npos;
       Dot = Text.find('.', Dot + 1))
    if (SameNoCase(Text.substr(Dot - Package.size(), Package.size()), Package) &&
        SameNoCase(Text.substr(Dot, Function.size()), Function))
      return true;
  return false;
}

void TOraSession::RunTypeShapeBlock(TCursor& C, const TExecuteRequest& E, TTtcWriter& W) {
  const std::vector<std::string> Names = PlSqlBindNames(C.Sql);
  if (Names.size() != C.Binds.size())
    ThrowOra(6550, "line 1, column 1: PLS-00306: wrong number or types of arguments");
  std::string Full;
  for (size_t I = 0; I < Names.size(); ++I)
    if (UpperName(Names[I]) == "FULL_NAME" && !E.BindRows.empty() && I < E.BindRows[0].size() &&
        !E.BindRows[0][I].Null)
      Full = E.BindRows[0][I].Bytes;
  // "SCHEMA"."NAME", SCHEMA.NAME or NAME.
  std::vector<std::string> Parts;
  for (size_t Start = 0;;) {
    const size_t Dot = Full.find('.', Start);
    std::string P = Full.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start);
    Parts.push_back(P.size() >= 2 && P.front() == '"' && P.back() == '"' ? P.substr(1, P.size() - 2)
                                                                         : UpperName(P));
    if (Dot == std::string::npos)
      break;
    Start = Dot + 1;
  }
  const std::string User = UpperName(FUser);
  const std::string Name = Parts.back();
  // SYS.XMLTYPE: an opaque type ('X') without attributes.
  const bool Xml = Parts.size() == 2 && Parts[0] == "SYS" && Name == "XMLTYPE";
  const char Kind = Xml ? 'X'
                    : Parts.size() <= 2 && (Parts.size() == 1 || Parts[0] == User)
                        ? TypeKind(Db(), Name)
                        : 0;
  std::vector<uint8_t> Directions(C.Binds.size(), 16);
  std::vector<TSqlValue> Values(C.Binds.size());
  for (size_t I = 0; I < Names.size(); ++I) {
    const std::string N = UpperName(Names[I]);
    if (N == "FULL_NAME") {
      Directions[I] = 48;
      Values[I] = TSqlValue::Text(Full);
    } else if (N == "RET_VAL") {
      Values[I] = TSqlValue::Integer(Kind ? 0 : 1);
    } else if (!Kind) {
      continue;
    } else if (N == "OID") {
      Values[I] = TSqlValue::Blob(Xml ? XmlTypeOid : TypeOid(Name));
    } else if (N == "VERSION") {
      Values[I] = TSqlValue::Integer(1);
    } else if (N == "TDS") {
      Values[I] = TSqlValue::Blob(Xml ? XmlTypeShape : TypeShape(Db(), Name, Kind));
    } else if (N == "SCHEMA") {
      Values[I] = TSqlValue::Text(Xml ? "SYS" : User);
    } else if (N == "NAME") {
      Values[I] = TSqlValue::Text(Name);
    }
  }
  WriteIoVector(W, Directions);
  W.WriteU8(mtRowData);
  for (size_t I = 0; I < Names.size(); ++I) {
    if (C.Binds[I].Type == otCursor) {
      // The attributes: number, name, modifier, type name and owner,
      // package, and the OID of an attribute's own type.
      std::string Quoted = Name;
      for (size_t P = 0; (P = Quoted.find('\'', P)) != std::string::npos; P += 2)
        Quoted.insert(P, 1, '\'');
      Values[I] = OpenRefCursor(
          "SELECT attr_no, attr_name, attr_type_mod, attr_type_name, attr_type_owner, "
          "NULL AS package_name, CASE WHEN attr_type_owner IS NULL THEN NULL WHEN "
          "attr_type_owner = 'SYS' THEN oratypeoid('SYS.' || attr_type_name) ELSE "
          "oratypeoid(attr_type_name) END AS attr_type_oid FROM user_type_attrs "
          "WHERE type_name = '" +
              Quoted + (Xml ? "' AND 1 = 0" : "'") + " ORDER BY attr_no",
          {});
    }
    WriteBindValue(W, C.Binds[I], Values[I], {}, {}, 0);
  }
  // A re-execute sends the IN value alone.
  TCursorBinds& B = FCursorBinds[C.Id];
  B.OutOnly.assign(C.Binds.size(), false);
  for (size_t I = 0; I < Directions.size(); ++I)
    B.OutOnly[I] = Directions[I] == 16;
}

void TOraSession::WriteOutBinds(TCursor& C, TTtcWriter& W) {
  const TScriptAnswer* A = C.Answer;
  if (!A || A->Outs.empty() || C.Binds.empty())
    return;
  std::vector<uint8_t> Directions(C.Binds.size(), 32); // IN
  for (size_t I = 0; I < C.Binds.size(); ++I)
    if (A->IsOut(static_cast<int>(I + 1)))
      Directions[I] = 16; // OUT
  WriteIoVector(W, Directions);
  W.WriteU8(mtRowData);
  for (size_t I = 0; I < C.Binds.size(); ++I) {
    if (Directions[I] != 16)
      continue;
    for (const auto& O : A->Outs)
      if (O.first == static_cast<int>(I + 1)) {
        WriteBindValue(W, C.Binds[I], O.second ? TSqlValue::Text(*O.second) : TSqlValue::Null(), {},
                       {}, 0);
        break;
      }
  }
}

// A client defines a cursor's LOB columns once (as LONG or LONG RAW to take
// them as text or bytes) and reads them so after a reparse too: of the
// defines, those of LOB columns still of the type they were defined for
// stay; the other columns go as the new describe tells.
void TOraSession::KeepLobDefines(TCursor& C, const std::vector<uint8_t>& DescribedBefore) {
  bool Kept = false;
  for (size_t I = 0; I < C.Defines.size(); ++I) {
    const uint8_t Type = I < C.Columns.size() ? C.Columns[I].Desc.Type : 0;
    const bool Same = I < DescribedBefore.size() && DescribedBefore[I] == Type;
    if (Same && (Type == otClob || Type == otBlob))
      Kept = true;
    else
      C.Defines[I].Type = 0; // no define: the column goes as described
  }
  if (!Kept)
    C.Defines.clear();
}

bool TOraSession::HandleExecute(const TExecuteRequest& E, TTtcWriter& W,
                                const TScriptAnswer*& Faults, uint32_t& CursorId) {
  const bool Parse = E.Function == fnExecute && E.HasSql;
  TCursor& C = Parse ? ParseCursor(E) : FindCursor(E.CursorId);
  Faults = C.Answer;
  CursorId = C.Id;
  // A cursor executed again after DDL changed the schema: Oracle parses its
  // text again, and a query's new describe goes to the client with the
  // execute (the client takes it in place of the one it had).
  const bool Reparse = !Parse && C.Generation != 0 && !C.Opened &&
                       C.Generation != FServer.Database().SchemaGeneration();
  if (Reparse) {
    try {
      TranslateQuery(C, C.Sql);
    } catch (const EOraReply& Err) {
      EndCall(W, C.Id, Err, C.Sql);
      return true;
    }
  }
  if (!E.Binds.empty())
    C.Binds = E.Binds;
  // A re-execute carries no bind metadata: the parser takes the cursor's
  // latest, which a full execute of a parsed cursor may have changed.
  if (Parse || !E.Binds.empty()) {
    TCursorBinds& B = FCursorBinds[C.Id];
    B.PlSql = C.Kind == skPlSql;
    B.Binds = C.Binds;
    B.OutOnly.assign(C.Binds.size(), false);
    if (C.Answer && C.Kind == skPlSql)
      for (size_t I = 0; I < C.Binds.size(); ++I)
        B.OutOnly[I] = C.Answer->IsOut(static_cast<int>(I + 1));
    // RETURNING targets carry no value in the bind rows.
    for (size_t I = 0; I < C.Binds.size() && I < C.Translated.ReturnBinds.size(); ++I)
      B.OutOnly[I] = B.OutOnly[I] || C.Translated.ReturnBinds[I];
  }
  if (E.Options & ExecDefine) {
    C.Defines = E.Defines;
    // The rows asked for come with the define, as from a server: a REF
    // CURSOR with LOB columns gets its first rows so.
    bool Exhausted = false;
    if (C.Kind == skQuery && E.RowsToFetch > 0) {
      WriteRows(C, E.RowsToFetch, W);
      Exhausted = C.NextRow >= C.Result.Rows.size();
    }
    EndCall(W, C.Id, Exhausted ? 1403 : 0, Exhausted ? "ORA-01403: no data found" : "", C.RowCount);
    return true;
  }
  const TScriptAnswer* A = C.Answer;
  const bool Scripted = A && !A->RunInDatabase;
  const bool Execute = (E.Options & ExecExecute) != 0;
  if (Execute)
    FServer.NoteSession(FSessionId, "executing");
  try {
    if (Execute && A && A->SleepSeconds > 0 && !SleepInterruptibly(A->SleepSeconds)) {
      TTtcWriter Broken;
      EndCall(Broken, C.Id, 1013, "ORA-01013: user requested cancel of current operation", 0);
      SendPackets(Broken.Bytes(), 0, nullptr);
      return false;
    }
    if (Execute && C.Kind != skPlSql &&
        std::any_of(C.Binds.begin(), C.Binds.end(),
                    [](const TColumnMeta& M) { return (M.Flags & BindFlagArray) != 0; }))
      ThrowOra(1484, "arrays can only be bound to PL/SQL statements");
    if (Execute && Scripted && A->ErrorNumber != 0) {
      char Prefix[16];
      snprintf(Prefix, sizeof Prefix, "ORA-%05d: ", A->ErrorNumber);
      throw EOraReply(A->ErrorNumber, Prefix + A->ErrorText);
    }
    if (C.Kind == skQuery || (Scripted && !A->Columns.empty())) {
      std::vector<uint8_t> DescribedBefore;
      if (Parse)
        C.Defines.clear();
      if (Parse || Reparse)
        DescribedBefore.swap(C.DescribedTypes);
      if (Execute || (E.Options & ExecDescribe))
        RunQuery(C, E.BindRows.empty() ? nullptr : &E.BindRows.front(), nullptr,
                 /*DescribeOnly=*/!Execute);
      if (Reparse)
        KeepLobDefines(C, DescribedBefore);
      C.Opened = false;
      if (Parse || Reparse)
        WriteDescribeInfo(
            W,
            [&] {
              std::vector<TDescribeColumn> D;
              for (const TColumn& Col : C.Columns) {
                D.push_back(Col.Desc);
                C.DescribedTypes.push_back(Col.Desc.Type);
              }
              return D;
            }(),
            FFieldVersion);
      bool Exhausted = false;
      // Rows of LOB columns go out only after the client has defined them.
      // An execute that only fetches (no parse, no describe) goes on with an
      // open cursor: a REF CURSOR's first fetch comes so.
      const bool FetchOnly = !Parse && !(E.Options & ExecDescribe);
      if ((Execute || FetchOnly) && (E.Options & ExecFetch) && (!C.HasLobs || !C.Defines.empty())) {
        WriteRows(C, E.RowsToFetch, W);
        Exhausted = C.NextRow >= C.Result.Rows.size();
      }
      WriteExtras(A, W);
      EndCall(W, C.Id, Exhausted ? 1403 : 0, Exhausted ? "ORA-01403: no data found" : "",
              C.RowCount);
      return true;
    }
    uint64_t RowCount = 0;
    std::vector<uint64_t> Counts;
    std::vector<TBatchError> BatchErrors;
    // A parse alone finds what Oracle's parse finds: a missing table or
    // column, a syntax error.
    if (Parse && !Execute && C.Kind == skDml && !Scripted) {
      if (C.Translated.Parts.empty())
        Db().Describe(C.Translated.Text);
      for (const TSqlPart& Part : C.Translated.Parts)
        Db().Describe(Part.Text);
    }
    if (Execute) {
      switch (C.Kind) {
      case skDml:
        if (Scripted) {
          RowCount = static_cast<uint64_t>(A->RowsAffected);
          Counts.assign(std::max<size_t>(1, E.BindRows.size()), RowCount);
        } else {
          RowCount = static_cast<uint64_t>(RunDml(C, E, Counts, BatchErrors, W));
        }
        break;
      case skPlSql:
        if (!A && IsTypeShapeBlock(C.Sql)) {
          RunTypeShapeBlock(C, E, W);
          break;
        }
        if (!A) {
          RunBlock(C, E, W);
          // A block that ran counts one row processed, as on a server.
          RowCount = 1;
          break;
        }
        if (!A)
          ThrowOra(6550, "line 1, column 1: PLS-00201: the test server's script has no answer "
                         "for this block");
        RowCount = static_cast<uint64_t>(A->RowsAffected);
        if (!Scripted)
          ThrowOra(6550, "line 1, column 1: PL/SQL cannot run in the test server's database");
        WriteOutBinds(C, W);
        break;
      case skCommit:
        Db().Commit();
        break;
      case skRollback:
        Db().Rollback();
        break;
      case skSavepoint:
        Savepoint(C.Sql);
        break;
      case skSession:
        SetSessionParameter(C.Sql);
        break;
      default: // DDL commits what came before it
        if (!Scripted && AlterUser(C.Sql))
          break;
        if (!Scripted && GrantOrRevoke(C.Sql))
          break;
        if (!Scripted && IsProgramDdl(C.Sql))
          RunBlock(C, E, W);
        else if (!Scripted)
          Db().ExecuteDdl(C.Translated.Text);
        break;
      }
      if (E.Commit)
        Db().Commit();
    }
    if (C.Kind == skDml && (E.ExecFlags & ExecFlagDmlRowCounts))
      WriteExecuteParameter(W, 0, {}, &Counts);
    WriteExtras(A, W);
    if (!BatchErrors.empty()) {
      TErrorInfo Info;
      Info.CallStatus = CallStatus();
      Info.CursorId = C.Id;
      Info.ErrorNumber = 24381;
      Info.Message = "ORA-24381: error(s) in array DML";
      Info.RowCount = RowCount;
      Info.BatchErrors = std::move(BatchErrors);
      WriteError(W, Info, FFieldVersion);
      return true;
    }
    EndCall(W, C.Id, 0, {}, RowCount, C.Kind == skDml ? C.LastRowId : 0);
    return true;
  } catch (EOraReply& Err) {
    if (Err.Number() == 1013)
      FinishBreak();
    W.Bytes().clear();
    WriteExtras(A, W);
    // SQLite's parse of the translation found it.
    MoveError(Err, C.Translated.Text, C.Sql);
    for (const TSqlPart& Part : C.Translated.Parts)
      MoveError(Err, Part.Text, C.Sql);
    EndCall(W, C.Id, Err, C.Sql);
    return true;
  }
}

void TOraSession::HandleFetch(const TFetchRequest& F, TTtcWriter& W, const TScriptAnswer*& Faults) {
  TCursor& C = FindCursor(F.CursorId);
  Faults = C.Answer;
  WriteRows(C, F.Rows, W);
  const bool Exhausted = C.NextRow >= C.Result.Rows.size();
  EndCall(W, C.Id, Exhausted ? 1403 : 0, Exhausted ? "ORA-01403: no data found" : "", C.RowCount);
}

// CHAR values are stored as given and fetched blank-padded to the column's
// length (in bytes or characters, by its semantics), as Oracle keeps them; the column compares
// without trailing blanks, so both forms find the row.
static std::string BlankPadded(std::string Text, const TDescribeColumn& Desc) {
  const size_t Count = Desc.CharUsed ? CharacterCount(Text) : Text.size();
  if (Count < Desc.MaxChars)
    Text.append(Desc.MaxChars - Count, ' ');
  return Text;
}

static std::string_view AsChars(const uint8_t* Bytes, size_t Count) {
  return {reinterpret_cast<const char*>(Bytes), Count};
}

// V's text as AsText gives it, without a copy when V holds its text
// already (text, bytes and decimals do); Scratch holds any other.
static std::string_view TextView(const TSqlValue& V, std::string& Scratch) {
  if (V.Kind == TSqlValue::vkNull || V.Kind == TSqlValue::vkInteger || V.Kind == TSqlValue::vkReal)
    return Scratch = V.AsText();
  return V.Bytes;
}

struct TOraSession::TCellForm {
  uint8_t Type = 0;     // the type the client takes the cells in
  bool Trailer = false; // a null indicator and return code follow each cell
  bool Lob = false;     // a LOB column: its cells are never sent as duplicates
  bool AsLocator = false;
  bool Scalar = false; // no trailer, and a cell is its value alone (EncodeScalar)
};

// A cell of a column that is no object, REF, BFILE, cursor or LOB locator:
// the value alone, as the client defined it.
void TOraSession::EncodeScalar(const TCellForm& Form, const TDescribeColumn& Desc,
                               const TSqlValue& V, TTtcWriter& W) {
  if (V.IsNull()) {
    W.WriteU8(0);
  } else {
    std::string Scratch; // a text made for this value, when it holds none
    switch (Form.Type) {
    case otNumber: {
      uint8_t Bytes[NumberBytesCapacity];
      W.WriteBytesWithLength(AsChars(Bytes, WriteNumberBytes(V, Bytes)));
      break;
    }
    case otDate:
    case otTimestamp:
    case otTimestampLTZ: {
      uint8_t Bytes[DateTimeBytesCapacity];
      W.WriteBytesWithLength(
          AsChars(Bytes, WriteDateTimeBytes(TextView(V, Scratch), Form.Type != otDate, Bytes)));
      break;
    }
    case otTimestampTZ:
      W.WriteBytesWithLength(EncodeTimestampTZ(V.AsText()));
      break;
    case otBinaryDouble:
    case otBinaryFloat:
      W.WriteBytesWithLength(EncodeBinaryDouble(RealOf(V), Form.Type == otBinaryFloat));
      break;
    case otIntervalDS:
    case otIntervalYM:
      W.WriteBytesWithLength(EncodeInterval(V, Form.Type, Desc.Scale));
      break;
    default: { // text, raw and LOBs defined as LONG or LONG RAW
      const uint8_t From = Desc.Type;
      if (From == otDate || From == otTimestamp || From == otTimestampTZ ||
          From == otTimestampLTZ) {
        // A date defined as text is written by the session's NLS format.
        W.WriteBytesWithLength(
            FormatDateTime(V.AsText(),
                           Db().Nls(From == otDate          ? "NLS_DATE_FORMAT"
                                    : From == otTimestampTZ ? "NLS_TIMESTAMP_TZ_FORMAT"
                                                            : "NLS_TIMESTAMP_FORMAT"),
                           Db().Nls("NLS_DATE_LANGUAGE")));
        break;
      }
      // A number converts to text as TO_CHAR writes it: ".5", not "0.5".
      const bool Number =
          From == otNumber && (V.Kind == TSqlValue::vkInteger || V.Kind == TSqlValue::vkReal ||
                               V.Kind == TSqlValue::vkDecimal);
      const std::string_view Text =
          Number ? (Scratch = SessionNumberText(DecimalText(NumberPrecision(DecimalOf(V))),
                                                Db().Nls("NLS_NUMERIC_CHARACTERS")[0]))
          : Desc.Type == otChar ? (Scratch = BlankPadded(V.AsText(), Desc))
                                : TextView(V, Scratch);
      // National text travels in the national character set, UTF-16.
      if (Desc.CsForm == 2)
        W.WriteBytesWithLength(Utf8ToUtf16BE(std::string(Text)));
      else
        W.WriteBytesWithLength(Text);
      break;
    }
    }
  }
}

void TOraSession::EncodeCell(TCursor& C, const TCellForm& Form, size_t Col, size_t Row,
                             TTtcWriter& W) {
  const TSqlValue& V = C.Result.Rows[Row][Col];
  const TColumn& Column = C.Columns[Col];
  const bool Trailer = Form.Trailer;
  const bool AsLocator = Form.AsLocator;
  // A value the session held already serves a BLOB's locator; any other
  // form takes a copy of its bytes.
  if (!AsLocator || Column.Desc.Type != otBlob)
    if (std::shared_ptr<std::string> Held = TakeHeld(C.Result, Row, Col))
      C.Result.Rows[Row][Col].Bytes = *Held;
  if (Column.Desc.Type == otObject) {
    // The type's OID (with its prefix and extent), no OID or snapshot of
    // its own, a version, the image's length and flags, then the image.
    WriteObjectValue(W, Column.Desc.TypeOid, IsXmlColumn(Column.Desc) ? XmlValue(V) : V);
    return;
  }
  if (Column.Desc.Type == otRef) {
    WriteRefValue(W, Column.Desc.TypeOid, V);
    return;
  }
  if (Column.Desc.Type == otBfile) { // the locator alone, no length or chunk size
    W.WriteUB4(V.IsNull() ? 0 : static_cast<uint32_t>(V.Bytes.size()));
    if (!V.IsNull())
      W.WriteBytesWithLength(V.Bytes);
    return;
  }
  if (Column.Desc.Type == otCursor) {
    WriteCursorValue(W, V);
    return;
  }
  if (AsLocator) {
    if (V.IsNull()) {
      W.WriteUB4(0);
      return;
    }
    const bool Clob = Column.Desc.Type == otClob;
    // A row is encoded once (NextRow only moves on), so a BLOB's bytes move
    // into the locator's value instead of being copied, or the value the
    // session held already serves: a long value is held once from the
    // query to the last LOB read.
    std::shared_ptr<std::string> Data = TakeHeld(C.Result, Row, Col);
    if (!Data)
      Data = std::make_shared<std::string>(Clob ? Utf8ToUtf16BE(V.AsText())
                                                : std::move(C.Result.Rows[Row][Col].Bytes));
    const uint64_t Length = Data->size() / (Clob ? 2 : 1);
    const int64_t RowId = Row < C.Result.RowIds.size() ? C.Result.RowIds[Row] : 0;
    const std::string Locator = NewLob(Clob, /*Temp=*/false, std::move(Data), Column.Table,
                                       Column.Origin, RowId, C.Result.Version);
    W.WriteUB4(static_cast<uint32_t>(Locator.size()));
    W.WriteUB8(Length);
    W.WriteUB4(LobChunkSize);
    W.WriteBytesWithLength(Locator);
    return;
  }
  EncodeScalar(Form, Column.Desc, V, W);
  if (Trailer) {
    W.WriteSB4(V.IsNull() ? -1 : 0); // null indicator
    W.WriteUB4(0);                   // return code
  }
}

// What a cell's column and the client's defines decide, settled once for a
// fetch (a later fetch may define the columns otherwise).
std::vector<TOraSession::TCellForm> TOraSession::CellForms(const TCursor& C) {
  const size_t Columns = C.Columns.size();
  std::vector<TCellForm> Forms(Columns);
  for (size_t I = 0; I < Columns; ++I) {
    const TDescribeColumn& Desc = C.Columns[I].Desc;
    TCellForm& F = Forms[I];
    F.Type = I < C.DescribedTypes.size() ? C.DescribedTypes[I] : Desc.Type;
    uint32_t Size = Desc.BufferSize;
    if (I < C.Defines.size() && C.Defines[I].Type != 0) {
      F.Type = C.Defines[I].Type;
      Size = C.Defines[I].BufferSize;
    }
    F.Trailer = F.Type == otLong || F.Type == otLongRaw || Size > 32767;
    F.Lob = Desc.Type == otBlob || Desc.Type == otClob;
    F.AsLocator = (F.Type == otBlob || F.Type == otClob) && F.Lob;
    F.Scalar = !F.Trailer && !F.AsLocator && Desc.Type != otObject && Desc.Type != otRef &&
               Desc.Type != otBfile && Desc.Type != otCursor;
  }
  return Forms;
}

size_t TOraSession::EncodeRows(TCursor& C, const std::vector<TCellForm>& Forms, TRowCoder& Coder,
                               uint32_t MaxRows, bool Send, TTtcWriter& W) {
  const size_t From = C.NextRow;
  if (MaxRows == 0 || From >= C.Result.Rows.size())
    return 0;
  WriteRowHeader(W);
  const size_t Columns = Forms.size();
  size_t Done = 0;
  for (; Done < MaxRows && From + Done < C.Result.Rows.size(); ++Done) {
    const size_t RowIndex = From + Done;
    // The row's cells go into one buffer, each compared with the same
    // column's of the row before.
    const size_t Last = Coder.Last, Next = 1 - Last;
    TTtcWriter& Row = Coder.Cells[Next];
    Row.Bytes().clear();
    std::vector<size_t>& Ends = Coder.Ends[Next];
    Ends.resize(Columns);
    const std::vector<size_t>& PreviousEnds = Coder.Ends[Last];
    const char* Previous = Coder.Cells[Last].Bytes().data();
    const bool Compare = PreviousEnds.size() == Columns;
    std::vector<bool>& Present = Coder.Present;
    bool AnyDuplicate = false;
    for (size_t I = 0; I < Columns; ++I) {
      const size_t Start = Row.Size();
      // A value the session holds apart (a long one) takes EncodeCell's way.
      if (Forms[I].Scalar && C.Result.Held.empty())
        EncodeScalar(Forms[I], C.Columns[I].Desc, C.Result.Rows[RowIndex][I], Row);
      else
        EncodeCell(C, Forms[I], I, RowIndex, Row);
      Ends[I] = Row.Size();
      if (Compare && !Forms[I].Lob) {
        const size_t PreviousStart = I == 0 ? 0 : PreviousEnds[I - 1];
        const size_t Size = Ends[I] - Start;
        if (Size == PreviousEnds[I] - PreviousStart &&
            std::memcmp(Row.Bytes().data() + Start, Previous + PreviousStart, Size) == 0) {
          if (!AnyDuplicate)
            Present.assign(Columns, true);
          Present[I] = false;
          AnyDuplicate = true;
        }
      }
    }
    if (AnyDuplicate) {
      WriteBitVector(W, Present);
      W.WriteU8(mtRowData);
      const std::string_view Cells = Row.Bytes();
      for (size_t I = 0; I < Columns; ++I)
        if (Present[I]) {
          const size_t Start = I == 0 ? 0 : Ends[I - 1];
          W.WriteRaw(Cells.substr(Start, Ends[I] - Start));
        }
    } else {
      W.WriteU8(mtRowData);
      W.WriteRaw(Row.Bytes());
    }
    Coder.Last = Next;
    if (Send)
      SentRow(C);
  }
  return Done;
}

void TOraSession::SentRow(TCursor& C) {
  // A row is sent once (NextRow only moves on): its values go now, as a
  // server making rows as they are fetched would spend it, rather than all
  // of a long result's at once when the cursor closes. The row's own small
  // array stays with the result: freed among its values, it made the
  // allocator gather its free lists row by row.
  C.Result.Rows[C.NextRow].clear();
  ++C.NextRow;
  ++C.RowCount;
}

void TOraSession::WriteRows(TCursor& C, uint32_t MaxRows, TTtcWriter& W) {
  const bool Ahead = C.HasAhead && C.AheadFrom == C.NextRow && C.AheadMax == MaxRows;
  C.HasAhead = false;
  if (Ahead) {
    W.WriteRaw(C.Ahead.Bytes());
    for (size_t I = 0; I < C.AheadRows; ++I)
      SentRow(C);
    std::swap(C.Coder, C.AheadCoder);
  } else {
    EncodeRows(C, CellForms(C), C.Coder, MaxRows, /*Send=*/true, W);
  }
  if (C.NextRow < C.Result.Rows.size() && MaxRows > 0) {
    FAheadCursor = C.Id;
    FAheadRows = MaxRows;
  }
}

void TOraSession::EncodeAhead() {
  const uint32_t Id = std::exchange(FAheadCursor, 0);
  const auto It = FCursors.find(Id);
  if (It == FCursors.end())
    return;
  TCursor& C = *It->second;
  // Only rows whose encoding changes nothing: no LOB locators made, no held
  // values taken, no scripted answer's faults.
  const std::vector<TCellForm> Forms = CellForms(C);
  if (C.Answer || !C.Result.Held.empty() ||
      !std::all_of(Forms.begin(), Forms.end(), [](const TCellForm& F) { return F.Scalar; }))
    return;
  C.Ahead.Bytes().clear();
  C.AheadCoder = C.Coder;
  try {
    C.AheadRows = EncodeRows(C, Forms, C.AheadCoder, FAheadRows, /*Send=*/false, C.Ahead);
  } catch (...) {
    // The fetch itself meets the value again and answers with its error.
    return;
  }
  C.AheadFrom = C.NextRow;
  C.AheadMax = FAheadRows;
  C.HasAhead = true;
  FAheadHolder = C.Id;
}

// ---------------------------------------------------------------------------
// LOBs

std::string TOraSession::NewLob(bool Clob, bool Temp, std::string Data, const std::string& Table,
                                const std::string& Column, int64_t RowId, uint64_t Version) {
  return NewLob(Clob, Temp, std::make_shared<std::string>(std::move(Data)), Table, Column, RowId,
                Version);
}

std::string TOraSession::NewLob(bool Clob, bool Temp, std::shared_ptr<std::string> Value,
                                const std::string& Table, const std::string& Column, int64_t RowId,
                                uint64_t Version) {
  auto L = std::make_unique<TLob>();
  L->Id = FNextLob++;
  L->Clob = Clob;
  L->Temp = Temp;
  L->FValue = std::move(Value);
  L->Table = Table;
  L->Column = Column;
  L->RowId = RowId;
  ShareLobValue(*L, Version);
  std::string Loc(LocatorSize, '\0');
  Loc[1] = static_cast<char>(LocatorSize - 2);
  Loc[3] = 1;
  Loc[4] = Clob ? 0 : 0x01;
  Loc[5] = 0x08;                               // initialized
  Loc[6] = Clob ? static_cast<char>(0x80) : 0; // CLOB data travels as UTF-16
  Loc[7] = Temp ? 0x01 : 0;
  Loc[8] = 'o';
  Loc[9] = 'r';
  Loc[10] = 's';
  Loc[11] = 'v';
  for (int I = 0; I < 4; ++I)
    Loc[16 + I] = static_cast<char>(L->Id >> (24 - 8 * I));
  FLobs[L->Id] = std::move(L);
  return Loc;
}

// An XMLType value as the client receives it: a document kept as text
// becomes its image (text, or a CLOB when it is long); null values and
// bytes (an image already) stay as they are.
TSqlValue TOraSession::XmlValue(const TSqlValue& V) {
  if (V.IsNull() || V.Kind == TSqlValue::vkBlob)
    return V;
  const std::string Doc = V.AsText();
  return TSqlValue::Blob(
      Doc.size() <= XmlInlineMax
          ? XmlTypeImage(Doc, {})
          : XmlTypeImage({}, NewLob(/*Clob=*/true, /*Temp=*/false, Utf8ToUtf16BE(Doc), {}, {}, 0)));
}

// The document of an XMLType image a client sent: its text, or the text of
// the CLOB it names.
std::string TOraSession::XmlDocument(const std::string& Image) {
  size_t Pos = 0;
  auto Need = [&](size_t N) {
    if (N > Image.size() - Pos)
      ThrowProtocolError("XMLType image of " + std::to_string(Image.size()) + " bytes ends early");
  };
  auto Length = [&]() -> size_t {
    Need(1);
    const auto B = static_cast<uint8_t>(Image[Pos++]);
    if (B != 0xFE)
      return B;
    Need(4);
    size_t N = 0;
    for (int I = 0; I < 4; ++I)
      N = N << 8 | static_cast<uint8_t>(Image[Pos++]);
    return N;
  };
  Need(2);
  const auto Flags = static_cast<uint8_t>(Image[Pos]);
  Pos += 2; // flags, version
  Length();
  if (!(Flags & ImageNoPrefix)) {
    const size_t Prefix = Length();
    Need(Prefix);
    Pos += Prefix;
  }
  Need(5);
  uint32_t Form = 0;
  for (int I = 1; I <= 4; ++I)
    Form = Form << 8 | static_cast<uint8_t>(Image[Pos + I]);
  Pos += 5; // the XML image's version, its flags
  if (Form & 0x100000) {
    Need(4);
    Pos += 4;
  }
  if (Form & XmlText)
    return Image.substr(Pos);
  if (!(Form & XmlLob))
    ThrowOra(3115, "unsupported network datatype or representation (XMLType form " +
                       std::to_string(Form) + ")");
  TLob& L = FindLob(Image.substr(Pos));
  return L.Clob ? Utf16BEToUtf8(L.Data()) : L.Data();
}

void TOraSession::ShareLobValue(TLob& L, uint64_t Version) {
  // Short values are cheaper to copy than to compare.
  if (L.Temp || L.RowId == 0 || L.Table.empty() || L.Data().size() < LongLobValue)
    return;
  TRowLob& Last = FRowLobs[{L.Table, L.Column, L.RowId}];
  const auto It = FLobs.find(Last.Lob);
  if (It != FLobs.end() && !It->second->Edited && It->second->Clob == L.Clob) {
    const TLob& Held = *It->second;
    const bool Unchanged = Version != UnknownVersion && Version == Last.Version;
    if (Unchanged || L.FValue == Held.FValue || Held.Data() == L.Data())
      L.FValue = Held.FValue;
  }
  Last = {L.Id, Version};
}

std::shared_ptr<std::string> TOraSession::HeldLobValue(const TResultColumn& Column, int64_t RowId,
                                                       uint64_t Version) {
  const auto Row = FRowLobs.find({Column.Table, Column.Column, RowId});
  if (Version == UnknownVersion || Row == FRowLobs.end() || Row->second.Version != Version)
    return nullptr;
  const auto It = FLobs.find(Row->second.Lob);
  if (It == FLobs.end() || It->second->Edited || It->second->Clob)
    return nullptr;
  return It->second->FValue;
}

TOraSession::TLob& TOraSession::FindLob(const std::string& Locator) {
  if (Locator.size() == LocatorSize && Locator.compare(8, 4, "orsv") == 0) {
    uint32_t Id = 0;
    for (int I = 0; I < 4; ++I)
      Id = Id << 8 | static_cast<uint8_t>(Locator[16 + I]);
    const auto It = FLobs.find(Id);
    if (It != FLobs.end())
      return *It->second;
  }
  ThrowOra(22275, "invalid LOB locator specified");
}

void TOraSession::FreeLobs(const std::string& Locators) {
  for (size_t Off = 0; Off + LocatorSize <= Locators.size(); Off += LocatorSize) {
    try {
      TLob& L = FindLob(Locators.substr(Off, LocatorSize));
      FLobs.erase(L.Id);
    } catch (const EOraReply&) {
      // freeing an unknown temporary LOB is harmless
    }
  }
}

void TOraSession::WriteBackLob(TLob& L) {
  if (L.Temp || L.RowId == 0 || L.Table.empty())
    return;
  Db().WriteLob(L.Table, L.Column, L.RowId,
                L.Clob ? TSqlValue::Text(Utf16BEToUtf8(L.Data())) : TSqlValue::Blob(L.Data()));
}

// The type number of an argument's declared type, as a describe reports it
// (0: a type the server does not know, such as a %TYPE reference).
static uint16_t ArgumentTypeNumber(const std::string& Type) {
  static const struct {
    const char* Name;
    uint16_t Number;
  } Types[] = {{"VARCHAR2", otVarchar},
               {"VARCHAR", otVarchar},
               {"STRING", otVarchar},
               {"NVARCHAR2", otVarchar},
               {"NUMBER", otNumber},
               {"INTEGER", otNumber},
               {"INT", otNumber},
               {"PLS_INTEGER", otNumber},
               {"BINARY_INTEGER", otNumber},
               {"FLOAT", otNumber},
               {"DECIMAL", otNumber},
               {"DATE", otDate},
               {"RAW", otRaw},
               {"LONG", otLong},
               {"CHAR", otChar},
               {"NCHAR", otChar},
               {"CLOB", otClob},
               {"NCLOB", otClob},
               {"BLOB", otBlob},
               {"TIMESTAMP", otTimestamp},
               {"SYS_REFCURSOR", otCursor},
               {"REF CURSOR", otCursor},
               {"BINARY_DOUBLE", otBinaryDouble},
               {"BINARY_FLOAT", otBinaryFloat},
               {"BOOLEAN", 252}};
  for (const auto& T : Types)
    if (Type == T.Name)
      return T.Number;
  return 0;
}

// The reply is one PARAMETER message: UB4 object type (TDescribeType), UB4
// number of subprograms, and per subprogram its name (TWO), UB4 type, UB4
// number of arguments and per argument its name (TWO, empty for a function's
// result), UB4 position (0: the result), UB4 level, UB2 type number and UB4
// mode (0 IN, 1 OUT, 2 IN OUT); then the end of the call.
void TOraSession::HandleDescribe(const TDescribeRequest& D, TTtcWriter& W) {
  // [SCHEMA.]NAME or PACKAGE.MEMBER; unquoted parts in upper case.
  std::vector<std::string> Parts;
  for (size_t P = 0; P <= D.Name.size();) {
    std::string Part;
    if (P < D.Name.size() && D.Name[P] == '"') {
      const size_t Close = D.Name.find('"', P + 1);
      if (Close == std::string::npos)
        ThrowOra(1740, "missing double quote in identifier");
      Part = D.Name.substr(P + 1, Close - P - 1);
      P = Close + 1;
    } else {
      const size_t Dot = std::min(D.Name.find('.', P), D.Name.size());
      Part = StringToUtf8(UpperCase(Utf8ToString(D.Name.substr(P, Dot - P))));
      while (!Part.empty() && Part.back() == ' ')
        Part.pop_back();
      while (!Part.empty() && Part.front() == ' ')
        Part.erase(0, 1);
      P = Dot;
    }
    if (Part.empty())
      ThrowOra(4043, "object " + D.Name + " does not exist");
    Parts.push_back(Part);
    if (P < D.Name.size() && D.Name[P] != '.')
      ThrowOra(4043, "object " + D.Name + " does not exist");
    ++P;
  }
  if (Parts.size() > 3)
    ThrowOra(4043, "object " + D.Name + " does not exist");
  const std::string User = StringToUtf8(UpperCase(Utf8ToString(FUser)));
  if (Parts.size() > 1 && Parts[0] == User)
    Parts.erase(Parts.begin());
  std::string Name = Parts[0];
  for (size_t I = 1; I < Parts.size(); ++I)
    Name += "." + Parts[I];
  auto Query = [&](const std::string& Sql, std::vector<TSqlValue> Binds) {
    return Db().Query(Sql, Binds, /*WantRowIds=*/false);
  };
  const TResultSet Program =
      Query("SELECT kind FROM oraserver_programs WHERE name = ?", {TSqlValue::Text(Name)});
  if (Program.Rows.empty()) {
    const TResultSet Other = Query("SELECT object_type FROM user_objects WHERE object_name = ?",
                                   {TSqlValue::Text(Name)});
    if (!Other.Rows.empty())
      ThrowOra(24372, "invalid object for describe");
    ThrowOra(4043, "object " + D.Name + " does not exist");
  }
  const std::string Kind = Program.Rows[0][0].AsText();
  const uint32_t Type = Kind == "PACKAGE"    ? dtPackage
                        : Kind == "FUNCTION" ? dtFunction
                                             : dtProcedure;
  if (D.Type != dtAny && D.Type != Type)
    ThrowOra(4043, "object " + D.Name + " does not exist");
  // The subprograms: the object itself, or a package's members in the order
  // of their creation.
  struct TSub {
    std::string Name, Package;
    uint32_t Type;
  };
  std::vector<TSub> Subs;
  const size_t Dot = Name.find('.');
  if (Type == dtPackage) {
    const TResultSet Members =
        Query("SELECT substr(name, length(?) + 2), kind FROM oraserver_programs "
              "WHERE substr(name, 1, length(?) + 1) = ? || '.' ORDER BY rowid",
              {TSqlValue::Text(Name), TSqlValue::Text(Name), TSqlValue::Text(Name)});
    for (const auto& Row : Members.Rows)
      Subs.push_back(
          {Row[0].AsText(), Name, Row[1].AsText() == "FUNCTION" ? dtFunction : dtProcedure});
  } else if (Dot != std::string::npos) {
    Subs.push_back({Name.substr(Dot + 1), Name.substr(0, Dot), Type});
  } else {
    Subs.push_back({Name, {}, Type});
  }
  W.WriteU8(mtParameter);
  W.WriteUB4(Type);
  W.WriteUB4(static_cast<uint32_t>(Subs.size()));
  for (const TSub& S : Subs) {
    const TResultSet Args =
        Query("SELECT argument_name, position, data_type, in_out FROM oraserver_arguments "
              "WHERE object_name = ? AND package_name IS ? AND coalesce(data_level, 0) = 0 "
              "ORDER BY position",
              {TSqlValue::Text(S.Name),
               S.Package.empty() ? TSqlValue::Null() : TSqlValue::Text(S.Package)});
    W.WriteBytesWithTwoLengths(S.Name.substr(0, S.Name.find(':'))); // an overload's own name
    W.WriteUB4(S.Type);
    W.WriteUB4(static_cast<uint32_t>(Args.Rows.size()));
    for (const auto& A : Args.Rows) {
      W.WriteBytesWithTwoLengths(A[0].IsNull() ? std::string() : A[0].AsText());
      W.WriteUB4(static_cast<uint32_t>(A[1].Int));
      W.WriteUB4(0);
      W.WriteUB2(ArgumentTypeNumber(A[2].AsText()));
      const std::string InOut = A[3].AsText();
      W.WriteUB4(InOut == "IN/OUT" ? 2 : InOut == "OUT" ? 1 : 0);
    }
  }
  EndCall(W, 0, 0, {}, 0);
}

void TOraSession::HandleLobOp(const TLobOpRequest& R, TTtcWriter& W) {
  const uint32_t Op = R.Operation & ~LobArray;
  if (Op == LobFreeTemp) {
    FreeLobs(R.Locator);
    W.WriteU8(mtParameter);
    W.WriteRaw(R.Locator);
    EndCall(W, 0, 0, {}, 0);
    return;
  }
  if (Op == LobCreateTemp) {
    const std::string Loc = NewLob(R.DestOffset == otClob, /*Temp=*/true, std::string(), {}, {}, 0);
    W.WriteU8(mtParameter);
    std::string Echo = Loc;
    Echo.resize(R.Locator.size(), '\0');
    W.WriteRaw(Echo);
    W.WriteUB2(873);
    W.WriteU8(0);
    EndCall(W, 0, 0, {}, 0);
    return;
  }
  if (R.Locator.size() > 4 && (static_cast<uint8_t>(R.Locator[4]) & 0x08) != 0) {
    HandleFileOp(R, W);
    return;
  }
  TLob& L = FindLob(R.Locator);
  const size_t Unit = L.Unit();
  int64_t Amount = 0;
  bool Flag = false;
  switch (Op) {
  case LobGetLength:
    Amount = static_cast<int64_t>(L.Data().size() / Unit);
    if (!L.Clob && !L.Data().empty())
      Amount += FServer.Script().LobLengthSurplus();
    break;
  case LobGetChunkSize:
    Amount = LobChunkSize;
    break;
  case LobRead: {
    if (R.SourceOffset == 0)
      ThrowOra(1428, "argument '0' is out of range");
    const uint64_t Start = (R.SourceOffset - 1) * Unit;
    if (Start < L.Data().size()) {
      // An amount of 0 reads to the end, as clients ask for a LOB of
      // unknown length (an XMLType document sent as a CLOB).
      const uint64_t Want = R.HasAmount && R.Amount > 0 ? R.Amount * Unit : L.Data().size();
      const std::string_view Piece = std::string_view(L.Data()).substr(Start, Want);
      W.WriteU8(mtLobData);
      if (W.Size() == 1 && Piece.size() >= LongLobPiece) {
        // The answer's first bytes leave at once, straight from the LOB
        // (only the long form's own bytes are written), and the rest of the
        // answer follows in packets of its own (a reply may be cut
        // anywhere), so that a long piece is never copied.
        std::string Framing = W.Bytes();
        std::vector<std::string_view> Parts;
        TTtcWriter::LongBytesParts(Piece, Framing, Parts);
        SendPackets(Parts, 0, nullptr);
        W.Bytes().clear();
      } else {
        W.WriteBytesWithLength(Piece);
      }
      Amount = static_cast<int64_t>(Piece.size() / Unit);
    }
    break;
  }
  case LobWrite: {
    if (R.SourceOffset == 0)
      ThrowOra(1428, "argument '0' is out of range");
    const uint64_t Start = (R.SourceOffset - 1) * Unit;
    if (Start > MaxLobPieceBytes * 4ull)
      ThrowOra(22992, "cannot write past the test server's LOB size limit");
    // The gap before the written piece holds blanks in a CLOB, zero bytes
    // in a BLOB.
    std::string& Data = L.Changed();
    if (L.Clob) {
      while (Data.size() < Start)
        Data.append("\0 ", 2); // U+0020 in UTF-16BE
    } else if (Data.size() < Start) {
      Data.resize(Start, '\0');
    }
    Data.replace(Start, std::min<size_t>(R.Data.size(), Data.size() - Start), R.Data);
    WriteBackLob(L);
    Amount = static_cast<int64_t>(R.Data.size() / Unit);
    break;
  }
  case LobTrim:
    if (R.Amount * Unit > L.Data().size())
      ThrowOra(22926, "specified trim length is greater than current LOB value's length");
    L.Changed().resize(R.Amount * Unit);
    WriteBackLob(L);
    Amount = static_cast<int64_t>(L.Data().size() / Unit);
    break;
  case LobOpen:
  case LobClose:
    break;
  case LobIsOpen:
    Flag = false;
    break;
  default:
    ThrowOra(3115, "unsupported network datatype or representation (LOB operation " +
                       std::to_string(R.Operation) + ")");
  }
  W.WriteU8(mtParameter);
  W.WriteRaw(R.Locator);
  if (R.HasAmount)
    W.WriteSB8(Amount);
  if (Op == LobIsOpen)
    W.WriteU8(Flag ? 1 : 0);
  EndCall(W, 0, 0, {}, 0);
}

// The directory alias and file name of a BFILE locator: after its 16-byte
// fixed part, each a 16-bit big-endian length and the text.
static std::pair<std::string, std::string> FileNames(const std::string& Loc) {
  size_t Pos = 16;
  auto Next = [&] {
    if (Pos + 2 > Loc.size())
      ThrowOra(22275, "invalid LOB locator specified");
    const size_t N = static_cast<size_t>(static_cast<uint8_t>(Loc[Pos])) << 8 |
                     static_cast<uint8_t>(Loc[Pos + 1]);
    if (Pos + 2 + N > Loc.size())
      ThrowOra(22275, "invalid LOB locator specified");
    std::string T = Loc.substr(Pos + 2, N);
    Pos += 2 + N;
    return T;
  };
  std::string Dir = Next();
  return {Dir, Next()};
}

void TOraSession::HandleFileOp(const TLobOpRequest& R, TTtcWriter& W) {
  const uint32_t Op = R.Operation & ~LobArray;
  const auto [Dir, Name] = FileNames(R.Locator);
  const char* OpName = Op == LobFileExists ? "FILEEXISTS"
                       : Op == LobFileOpen ? "FILEOPEN"
                       : Op == LobRead     ? "FILEREAD"
                                           : "GETLENGTH";
  const auto& Dirs = FServer.Config().Directories;
  const auto D = Dirs.find(Dir);
  // A name that climbs out of the folder is no file of the directory.
  if (D == Dirs.end() || Name.find('/') != std::string::npos ||
      Name.find('\\') != std::string::npos || Name == "." || Name == "..")
    ThrowOra(22285, std::string("non-existent directory or file for ") + OpName + " operation");
  const std::string Key = Dir + "/" + Name;
  std::ifstream In(D->second + "/" + Name, std::ios::binary);
  const bool Exists = In.good() && !Name.empty();
  int64_t Amount = R.HasAmount ? static_cast<int64_t>(R.Amount) : 0;
  bool Flag = false;
  auto Require = [&] {
    if (!Exists)
      ThrowOra(22288, std::string("file or LOB operation ") + OpName +
                          " failed\nNo such file or directory");
  };
  switch (Op) {
  case LobFileExists:
    Flag = Exists;
    break;
  case LobFileIsOpen:
    Flag = FOpenFiles.count(Key) > 0;
    break;
  case LobFileOpen:
    Require();
    FOpenFiles.insert(Key);
    break;
  case LobFileClose:
    FOpenFiles.erase(Key);
    break;
  case LobGetLength:
    Require();
    In.seekg(0, std::ios::end);
    Amount = static_cast<int64_t>(In.tellg());
    break;
  case LobRead: {
    if (FOpenFiles.count(Key) == 0)
      ThrowOra(22289, "cannot perform FILEREAD operation on an unopened file or LOB");
    Require();
    if (R.SourceOffset == 0)
      ThrowOra(1428, "argument '0' is out of range");
    const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Amount = 0;
    if (R.SourceOffset - 1 < Data.size()) {
      const std::string Piece =
          Data.substr(R.SourceOffset - 1, R.HasAmount ? R.Amount : Data.size());
      W.WriteU8(mtLobData);
      W.WriteBytesWithLength(Piece);
      Amount = static_cast<int64_t>(Piece.size());
    }
    break;
  }
  default:
    ThrowOra(22286, "insufficient privileges on file or directory to perform FILEWRITE operation");
  }
  W.WriteU8(mtParameter);
  W.WriteRaw(R.Locator);
  if (R.HasAmount)
    W.WriteSB8(Amount);
  if (Op == LobFileExists || Op == LobFileIsOpen)
    W.WriteU8(Flag ? 1 : 0);
  EndCall(W, 0, 0, {}, 0);
}

} // namespace renovo::oraserver
