// oracle/direct/TtcMessages.cpp - readers of the reply messages.
#include "oracle/direct/TtcMessages.h"

#include "oracle/direct/DirectConsts.h"

namespace renovo {

static uint32_t ReadCount(TTtcReader& R, uint32_t Max, const char* What) {
  const uint32_t N = R.ReadUB4();
  if (N > Max)
    RaiseProtocol(SDirectCountLimit, {What, N, Max});
  return N;
}

static void ReadPointer(TTtcReader& R) {
  R.ReadU8();
}

std::string RowidBytes(uint32_t Object, uint16_t File, uint32_t Block, uint16_t Row) {
  TTtcWriter W;
  for (int S = 24; S >= 0; S -= 8)
    W.WriteU8(static_cast<uint8_t>(Object >> S));
  W.WriteU16BE(File);
  for (int S = 24; S >= 0; S -= 8)
    W.WriteU8(static_cast<uint8_t>(Block >> S));
  W.WriteU16BE(Row);
  return W.Bytes();
}

void ReadErrorInfo(TTtcReader& R, int FieldVersion, TTtcCallEnd& End) {
  End.CallStatus = R.ReadUB4();
  R.ReadUB2(); // end-to-end sequence
  R.ReadUB4(); // current row number
  R.ReadUB2(); // error number (old)
  R.ReadUB2(); // array element errors
  R.ReadUB2();
  End.CursorId = R.ReadUB2();
  End.ErrorPosition = R.ReadSB2();
  for (int I = 0; I < 5; ++I)
    R.ReadU8(); // SQL type, fatal, flags, user cursor options, UPI parameter
  R.ReadU8();   // warning flags
  // The ROWID of the last row changed.
  const uint32_t Object = R.ReadUB4();
  const uint16_t File = R.ReadUB2();
  R.ReadU8();
  const uint32_t Block = R.ReadUB4();
  const uint16_t Row = R.ReadUB2();
  if (Object != 0 || Block != 0 || Row != 0)
    End.Rowid = RowidBytes(Object, File, Block, Row);
  R.ReadUB4(); // OS error
  R.ReadU8();  // statement number
  R.ReadU8();  // call number
  R.ReadUB2(); // padding
  R.ReadUB4(); // successful iterations
  const uint32_t LogicalRowid = ReadCount(R, TtcMaxName, "logical ROWID");
  if (LogicalRowid > 0)
    R.ReadBytes(TtcMaxName);
  // Batch errors: codes, offsets and messages, each a count and an array.
  uint32_t N = R.ReadUB2();
  if (N > 0) {
    ReadPointer(R);
    for (uint32_t I = 0; I < N; ++I)
      R.ReadUB2();
  }
  N = ReadCount(R, TtcMaxBinds * 64u, "batch error offset");
  if (N > 0) {
    ReadPointer(R);
    for (uint32_t I = 0; I < N; ++I)
      R.ReadUB4();
  }
  N = R.ReadUB2();
  if (N > 0) {
    ReadPointer(R);
    for (uint32_t I = 0; I < N; ++I) {
      R.ReadUB2();
      R.ReadBytes(TtcMaxMessage);
    }
  }
  End.ErrorNumber = R.ReadUB4();
  End.RowCount = R.ReadUB8();
  if (FieldVersion >= 14) {
    R.ReadUB4(); // SQL type
    R.ReadUB4(); // server checksum
  }
  if (End.ErrorNumber != 0) {
    End.Message = R.ReadBytes(TtcMaxMessage);
    while (!End.Message.empty() && (End.Message.back() == '\n' || End.Message.back() == '\0'))
      End.Message.pop_back();
  }
}

bool ReadCommonMessage(TTtcReader& R, uint8_t Type, int FieldVersion, TTtcCallEnd& End,
                       const char* Context) {
  switch (Type) {
  case tmWarning:
    SkipWarning(R);
    return false;
  case tmServerPiggyback:
    SkipServerPiggyback(R);
    return false;
  case tmError:
    ReadErrorInfo(R, FieldVersion, End);
    return true;
  case tmStatus:
    ReadStatus(R, End);
    return true;
  default:
    RaiseProtocol(SDirectMessageType, {static_cast<int>(Type), Context});
  }
}

void ReadStatus(TTtcReader& R, TTtcCallEnd& End) {
  End.CallStatus = R.ReadUB4();
  R.ReadUB2(); // end-to-end sequence
}

void SkipWarning(TTtcReader& R) {
  const uint16_t Number = R.ReadUB2();
  const uint16_t Length = R.ReadUB2();
  R.ReadUB2(); // flags
  if (Number != 0 && Length > 0)
    R.ReadBytes(TtcMaxMessage);
}

// Key/value pairs of the session-state messages: UB2 length + text, UB2
// length + bytes, UB2 keyword.
static void SkipStatePairs(TTtcReader& R, uint32_t Count) {
  for (uint32_t I = 0; I < Count; ++I) {
    if (R.ReadUB2() > 0)
      R.ReadBytes(TtcMaxMessage);
    if (R.ReadUB2() > 0)
      R.ReadBytes(TtcMaxMessage);
    R.ReadUB2();
  }
}

void SkipServerPiggyback(TTtcReader& R) {
  const uint8_t Opcode = R.ReadU8();
  switch (Opcode) {
  case 1: // query cache invalidation
  case 3: // trace event
    break;
  case 2: { // OS pid
    const uint16_t N = R.ReadUB2();
    R.ReadU8();
    R.Skip(N);
    break;
  }
  case 4: { // session return
    R.ReadUB2();
    R.ReadU8();
    const uint16_t N = R.ReadUB2();
    if (N > 0) {
      R.ReadU8();
      SkipStatePairs(R, N);
    }
    R.ReadUB4(); // flags
    R.ReadUB4(); // session id
    R.ReadUB2(); // serial number
    break;
  }
  case 5: { // session state sync
    R.ReadUB2();
    R.ReadU8();
    const uint32_t N = ReadCount(R, 65535, "session state");
    R.ReadU8();
    SkipStatePairs(R, N);
    R.ReadUB4();
    break;
  }
  case 7: // LTXID
    R.ReadBytesWithLength(TtcMaxName);
    break;
  case 8: // application continuity replay
    R.ReadUB2();
    R.ReadU8();
    R.ReadUB4();
    R.ReadUB4();
    R.ReadU8();
    R.ReadBytesWithLength(TtcMaxMessage);
    break;
  case 9: // extended sync
    R.ReadUB2();
    R.ReadU8();
    break;
  case 10: // session signature
    R.ReadUB2();
    R.ReadU8();
    R.ReadUB8();
    R.ReadUB8();
    R.ReadUB8();
    break;
  default:
    RaiseProtocol(SDirectMessageType, {static_cast<int>(Opcode), "a server piggyback"});
  }
}

std::vector<TTtcKeyValue> ReadKeyValues(TTtcReader& R) {
  const uint16_t N = R.ReadUB2();
  if (N > 1024)
    RaiseProtocol(SDirectCountLimit, {"key/value", static_cast<unsigned>(N), 1024u});
  std::vector<TTtcKeyValue> Pairs(N);
  for (TTtcKeyValue& P : Pairs) {
    P.Key = R.ReadBytesWithLength(TtcMaxName);
    P.Value = R.ReadBytesWithLength(TtcMaxMessage);
    P.Flags = R.ReadUB4();
  }
  return Pairs;
}

void ReadExecuteParameter(TTtcReader& R, bool WithRowCounts, std::vector<uint64_t>& RowCounts) {
  uint32_t N = R.ReadUB2(); // al8o4
  for (uint32_t I = 0; I < N; ++I)
    R.ReadUB4();
  N = R.ReadUB2(); // transaction bytes
  if (N > 0)
    R.Skip(N);
  N = R.ReadUB2(); // keyword/value pairs
  for (uint32_t I = 0; I < N; ++I) {
    if (R.ReadUB2() > 0)
      R.ReadBytes(TtcMaxMessage);
    if (R.ReadUB2() > 0)
      R.ReadBytes(TtcMaxMessage);
    R.ReadUB2(); // keyword number
  }
  N = R.ReadUB2(); // registration
  if (N > 0)
    R.Skip(N);
  if (WithRowCounts) {
    const uint32_t Count = ReadCount(R, 1000000, "row count");
    RowCounts.clear();
    for (uint32_t I = 0; I < Count; ++I)
      RowCounts.push_back(R.ReadUB8());
  }
}

std::vector<TDirectColumn> ReadDescribeInfo(TTtcReader& R, int FieldVersion) {
  R.ReadBytes(TtcMaxName); // opaque
  return ReadDescribeBody(R, FieldVersion);
}

std::vector<TDirectColumn> ReadDescribeBody(TTtcReader& R, int FieldVersion) {
  R.ReadUB4(); // max row size
  const uint32_t Count = ReadCount(R, TtcMaxColumns, "column");
  if (Count > 0)
    R.ReadU8();
  std::vector<TDirectColumn> Columns(Count);
  for (TDirectColumn& C : Columns) {
    C.Type = R.ReadU8();
    C.Flags = R.ReadU8();
    C.Precision = static_cast<int8_t>(R.ReadU8());
    C.Scale = static_cast<int8_t>(R.ReadU8());
    C.BufferSize = R.ReadUB4();
    R.ReadUB4();                       // max array elements
    R.ReadUB8();                       // continuation flags
    R.ReadBytesWithLength(TtcMaxName); // type OID
    R.ReadUB2();                       // version
    C.Charset = R.ReadUB2();
    C.CsForm = R.ReadU8();
    C.MaxChars = R.ReadUB4();
    if (FieldVersion >= 8)
      R.ReadUB4(); // oaccolid
    C.Nullable = R.ReadU8() != 0;
    R.ReadU8(); // v7 name length
    C.Name = R.ReadBytesWithLength(TtcMaxName);
    C.SchemaName = R.ReadBytesWithLength(TtcMaxName);
    C.TypeName = R.ReadBytesWithLength(TtcMaxName);
    R.ReadUB2(); // position
    R.ReadUB4(); // UDS flags
    if (FieldVersion >= 17) {
      R.ReadBytesWithLength(TtcMaxName); // domain schema
      R.ReadBytesWithLength(TtcMaxName); // domain name
    }
    if (FieldVersion >= 20) {
      const uint32_t Annotations = ReadCount(R, 65535, "annotation");
      if (Annotations > 0) {
        R.ReadU8();
        ReadCount(R, 65535, "annotation");
        R.ReadU8();
        for (uint32_t I = 0; I < Annotations; ++I) {
          R.ReadBytesWithLength(TtcMaxName);
          R.ReadBytesWithLength(TtcMaxMessage);
          R.ReadUB4();
        }
        R.ReadUB4();
      }
    }
    if (FieldVersion >= 24) {
      R.ReadUB4(); // vector dimensions
      R.ReadU8();  // vector format
      R.ReadU8();  // vector flags
    }
  }
  R.ReadBytesWithLength(TtcMaxName); // current date
  R.ReadUB4();                       // dcbflag
  R.ReadUB4();                       // dcbmdbz
  R.ReadUB4();                       // dcbmnpr
  R.ReadUB4();                       // dcbmxpr
  R.ReadBytesWithLength(TtcMaxName); // query cache key
  return Columns;
}

static void ReadBits(TTtcReader& R, size_t Columns, std::vector<bool>& Present) {
  const std::string Bits = R.ReadRaw((Columns + 7) / 8);
  Present.assign(Columns, false);
  for (size_t I = 0; I < Columns; ++I)
    Present[I] = (static_cast<uint8_t>(Bits[I / 8]) >> (I % 8)) & 1;
}

void ReadRowHeader(TTtcReader& R, size_t Columns, std::vector<bool>& Present, bool& HasBits) {
  R.ReadU8();  // flags
  R.ReadUB2(); // number of requests
  R.ReadUB4(); // iteration number
  R.ReadUB4(); // number of iterations
  R.ReadUB2(); // buffer length
  const uint32_t BitLength = ReadCount(R, TtcMaxColumns, "bit vector byte");
  if (BitLength > 0) {
    R.ReadU8();
    const std::string Bits = R.ReadRaw(BitLength);
    if (Columns > 0 && BitLength >= (Columns + 7) / 8) {
      Present.assign(Columns, false);
      for (size_t I = 0; I < Columns; ++I)
        Present[I] = (static_cast<uint8_t>(Bits[I / 8]) >> (I % 8)) & 1;
      HasBits = true;
    }
  }
  const uint32_t Rxhrid = ReadCount(R, TtcMaxName, "rxhrid");
  if (Rxhrid > 0)
    R.ReadBytes(TtcMaxName);
}

void ReadBitVector(TTtcReader& R, size_t Columns, std::vector<bool>& Present) {
  R.ReadUB2(); // columns sent
  ReadBits(R, Columns, Present);
}

std::vector<uint8_t> ReadIoVector(TTtcReader& R) {
  R.ReadU8(); // flags
  const uint32_t Low = R.ReadUB2();
  const uint32_t High = R.ReadUB4();
  if (High > TtcMaxBinds / 256 || High * 256u + Low > TtcMaxBinds)
    RaiseProtocol(SDirectCountLimit, {"bind", High, TtcMaxBinds / 256});
  const uint32_t Count = High * 256u + Low;
  R.ReadUB4(); // iterations this time
  R.ReadUB2(); // buffer length
  uint32_t N = R.ReadUB2();
  if (N > 0)
    R.Skip(N);
  N = R.ReadUB2();
  if (N > 0)
    R.Skip(N);
  std::vector<uint8_t> Directions(Count);
  for (uint8_t& D : Directions)
    D = R.ReadU8();
  return Directions;
}

} // namespace renovo
