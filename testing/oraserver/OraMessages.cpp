// testing/oraserver/OraMessages.cpp - request decoding and reply encoding.
//
// A request is zero or more piggybacks (type 17) and then one message: the
// PROTOCOL or DATA TYPES negotiation, or a function call (type 3, function
// code, sequence number, body). There is no length field: a request is
// complete when it parses. Replies are sequences of messages that end with
// ERROR or STATUS.
#include "testing/oraserver/OraMessages.h"

#include "testing/oraserver/OraSqlTranslate.h"

#include <algorithm>
#include <cctype>

namespace renovo::oraserver {

static constexpr uint32_t MaxStringSize = 32767; // announced by runtime capability 0x04
static constexpr size_t MaxNameBytes = 4096;

std::string TAuthRequest::Param(const std::string& Key) const {
  for (const TAuthParam& P : Params)
    if (P.Key == Key)
      return P.Value;
  return {};
}

static void ExpectPointer(TTtcReader& R, const char* What) {
  const uint8_t P = R.ReadU8();
  if (P > 1)
    ThrowProtocolError(std::string("pointer byte ") + std::to_string(P) + " for " + What);
}

static uint32_t ReadCapped(TTtcReader& R, uint32_t Max, const char* What) {
  const uint32_t V = R.ReadUB4();
  if (V > Max)
    ThrowProtocolError(std::string(What) + " " + std::to_string(V) + " exceeds the limit " +
                       std::to_string(Max));
  return V;
}

static TColumnMeta ReadColumnMeta(TTtcReader& R, int FieldVersion) {
  TColumnMeta M;
  M.Type = R.ReadU8();
  M.Flags = R.ReadU8();
  R.ReadU8(); // precision
  R.ReadU8(); // scale
  M.BufferSize = R.ReadUB4();
  M.MaxElements = R.ReadUB4();
  M.ContFlags = R.ReadUB8();
  const uint32_t OidLength = R.ReadUB4();
  if (OidLength > 0)
    M.TypeOid = R.ReadBytesWithLength(MaxNameBytes);
  R.ReadUB2(); // version
  M.Charset = R.ReadUB2();
  M.CsForm = R.ReadU8();
  M.LobPrefetch = R.ReadUB4();
  if (FieldVersion >= 8)
    R.ReadUB4(); // oaccolid
  return M;
}

static TBindValue ReadBindValue(TTtcReader& R, const TColumnMeta& M) {
  TBindValue V;
  switch (M.Type) {
  case otCursor: {
    // A REF CURSOR: UB4 count, then that many UB4 cursor ids (none for a
    // cursor the client has not opened).
    const uint32_t N = ReadCapped(R, 1, "cursor bind count");
    if (N > 0) {
      const uint32_t Id = R.ReadUB4();
      V.Bytes = std::to_string(Id);
      V.Null = false;
    }
    return V;
  }
  case otRef: {
    // The referenced type's OID (with its prefix and extent), then the REF's
    // length and bytes; no bytes for a null REF.
    if (ReadCapped(R, MaxNameBytes, "type OID length") > 0)
      R.ReadBytesWithLength(MaxNameBytes);
    if (const uint16_t Len = R.ReadUB2(); Len > 0) {
      V.Bytes = R.ReadBytesWithLength(MaxNameBytes);
      if (V.Bytes.size() != Len)
        ThrowProtocolError("REF of " + std::to_string(V.Bytes.size()) + " bytes announced as " +
                           std::to_string(Len));
      V.Null = false;
    }
    return V;
  }
  case otObject: {
    // The type's OID, the instance's OID and snapshot (none for a value),
    // a version, the image's length and flags, then the image itself; a
    // null instance has no image.
    for (const char* What : {"type OID length", "OID length", "snapshot length"})
      if (ReadCapped(R, MaxNameBytes, What) > 0)
        R.ReadBytesWithLength(MaxNameBytes);
    R.ReadUB4(); // version
    const uint32_t Len = ReadCapped(R, static_cast<uint32_t>(MaxBindBytes), "object image length");
    R.ReadUB4(); // flags
    if (Len > 0) {
      V.Bytes = R.ReadBytesWithLength(MaxBindBytes);
      if (V.Bytes.size() != Len)
        ThrowProtocolError("object image of " + std::to_string(V.Bytes.size()) +
                           " bytes announced as " + std::to_string(Len));
      V.Null = false;
    }
    return V;
  }
  case otClob:
  case otBlob:
  case otBfile: {
    const uint32_t Len = ReadCapped(R, MaxNameBytes, "LOB locator length");
    if (Len > 0) {
      V.Bytes = R.ReadBytesWithLength(MaxNameBytes);
      V.Null = false;
    }
    return V;
  }
  case otVarchar:
  case otNumber:
  case otBinaryInteger:
  case otLong:
  case otDate:
  case otRaw:
  case otLongRaw:
  case otChar:
  case otBinaryFloat:
  case otBinaryDouble:
  case otTimestamp:
  case 181: // TIMESTAMP WITH TIME ZONE
  case otIntervalYM:
  case otIntervalDS:
  case 231: // TIMESTAMP WITH LOCAL TIME ZONE
  case 11:  // ROWID
  case 208: // UROWID
  {
    bool IsNull = false;
    V.Bytes = R.ReadBytesWithLength(MaxBindBytes, &IsNull);
    V.Null = IsNull;
    return V;
  }
  default:
    ThrowProtocolError("bind of unsupported type " + std::to_string(M.Type));
  }
}

static TBindRow ReadBindRow(TTtcReader& R, const std::vector<TColumnMeta>& Binds,
                            const std::vector<bool>& Skip, bool PlSql) {
  TBindRow Row(Binds.size());
  // Values longer than the maximum string size travel at the end of the row
  // (SQL only).
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (size_t I = 0; I < Binds.size(); ++I) {
      if (I < Skip.size() && Skip[I])
        continue;
      const bool Long = !PlSql && Binds[I].BufferSize > MaxStringSize;
      if ((Pass == 0) == Long)
        continue;
      if (Binds[I].Flags & BindFlagArray) {
        // A PL/SQL table: its element count, at most the elements it takes,
        // then each element.
        const uint32_t N =
            ReadCapped(R, std::min(Binds[I].MaxElements, MaxExecutions), "table bind elements");
        for (uint32_t K = 0; K < N; ++K)
          Row[I].Elements.push_back(ReadBindValue(R, Binds[I]));
        continue;
      }
      Row[I] = ReadBindValue(R, Binds[I]);
    }
  }
  return Row;
}

static bool LooksLikePlSql(const std::string& Sql) {
  size_t P = Sql.find_first_not_of(" \t\r\n(");
  if (P == std::string::npos)
    return false;
  std::string W;
  while (P < Sql.size() && std::isalpha(static_cast<unsigned char>(Sql[P])))
    W.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(Sql[P++]))));
  return W == "BEGIN" || W == "DECLARE" || W == "CALL";
}

static void ParseExecute(TTtcReader& R, const TParseContext& Ctx, TExecuteRequest& E) {
  E.Function = fnExecute;
  E.Options = R.ReadUB4();
  E.CursorId = R.ReadUB4();
  const uint8_t SqlPtr = R.ReadU8();
  R.ReadUB4(); // SQL length
  ExpectPointer(R, "al8i4");
  const uint32_t Al8i4Count = ReadCapped(R, 64, "al8i4 length");
  R.ReadU8();  // al8o4
  R.ReadU8();  // al8o4l
  R.ReadUB4(); // prefetch buffer size
  E.RowsToFetch = R.ReadUB4();
  R.ReadUB4(); // maximum LONG size
  ExpectPointer(R, "binds");
  const uint32_t NumBinds = ReadCapped(R, MaxBindsOrDefines, "bind count");
  for (int I = 0; I < 5; ++I)
    R.ReadU8(); // al8app, al8txn, al8txl, al8kv, al8kvl
  ExpectPointer(R, "defines");
  const uint32_t NumDefines = ReadCapped(R, MaxBindsOrDefines, "define count");
  R.ReadUB4(); // registration id (low)
  R.ReadU8();  // al8objlist
  R.ReadU8();  // al8objlen
  R.ReadU8();  // al8blv
  R.ReadUB4(); // al8blvl
  R.ReadU8();  // al8dnam
  R.ReadUB4(); // al8dnaml
  R.ReadUB4(); // registration id (high)
  R.ReadU8();  // DML row counts pointer
  R.ReadUB4(); // DML row count buffer length
  R.ReadU8();  // DML row counts length pointer
  if (Ctx.FieldVersion >= 8) {
    R.ReadU8();
    R.ReadUB4();
    R.ReadU8();
    R.ReadUB4();
    R.ReadU8();
  }
  if (Ctx.FieldVersion >= 9) {
    R.ReadU8();
    R.ReadUB4();
  }
  if (SqlPtr) {
    E.HasSql = true;
    E.Sql = R.ReadBytesWithLength(MaxSqlBytes);
  }
  uint32_t Al8i4[64] = {};
  for (uint32_t I = 0; I < Al8i4Count; ++I)
    Al8i4[I] = R.ReadUB4();
  const bool IsQuery = Al8i4[7] != 0;
  E.ExecFlags = Al8i4[9];
  E.Commit = (E.Options & ExecCommit) != 0;
  E.Executions = IsQuery ? 1 : std::max<uint32_t>(1, Al8i4[1]);
  if (E.Executions > MaxExecutions)
    ThrowProtocolError("execution count " + std::to_string(E.Executions) + " exceeds the limit");
  if (E.Options & ExecDefine) {
    for (uint32_t I = 0; I < NumDefines; ++I)
      E.Defines.push_back(ReadColumnMeta(R, Ctx.FieldVersion));
    return;
  }
  if (NumBinds == 0)
    return;
  for (uint32_t I = 0; I < NumBinds; ++I)
    E.Binds.push_back(ReadColumnMeta(R, Ctx.FieldVersion));
  bool PlSql = LooksLikePlSql(E.Sql);
  // The targets of RETURNING ... INTO are described but carry no value.
  std::vector<bool> Skip = PlSql ? std::vector<bool>() : ReturnBindMask(E.Sql);
  if (!E.HasSql && Ctx.CursorBinds) {
    if (const TCursorBinds* C = Ctx.CursorBinds(E.CursorId)) {
      PlSql = C->PlSql;
      Skip = C->PlSql ? std::vector<bool>() : C->OutOnly;
    }
  }
  // Without a bind that carries a value no bind rows are sent.
  if (std::count(Skip.begin(), Skip.end(), true) == static_cast<long>(E.Binds.size()) &&
      !E.Binds.empty())
    return;
  for (uint32_t Row = 0; Row < E.Executions; ++Row) {
    if (R.ReadU8() != mtRowData)
      ThrowProtocolError("bind row does not start with ROW DATA");
    E.BindRows.push_back(ReadBindRow(R, E.Binds, Skip, PlSql));
  }
}

static void ParseReExecute(TTtcReader& R, const TParseContext& Ctx, uint8_t Function,
                           TExecuteRequest& E) {
  E.Function = Function;
  E.CursorId = R.ReadUB4();
  const uint32_t Iterations = ReadCapped(R, MaxExecutions, "iteration count");
  const uint32_t Flags1 = R.ReadUB4();
  const uint32_t Flags2 = R.ReadUB4();
  E.Options = (Function == fnReExecuteAndFetch ? (ExecExecute | ExecFetch) : ExecExecute) |
              (Flags1 & ExecExecute);
  E.Commit = (Flags2 & 0x01) != 0;
  E.RowsToFetch = Function == fnReExecuteAndFetch ? Iterations : 0;
  E.Executions = Function == fnReExecuteAndFetch ? 1 : std::max<uint32_t>(1, Iterations);
  const TCursorBinds* C = Ctx.CursorBinds ? Ctx.CursorBinds(E.CursorId) : nullptr;
  if (!C || C->Binds.empty())
    return;
  size_t Sent = 0;
  for (size_t I = 0; I < C->Binds.size(); ++I)
    if (I >= C->OutOnly.size() || !C->OutOnly[I])
      ++Sent;
  if (Sent == 0)
    return;
  for (uint32_t Row = 0; Row < E.Executions; ++Row) {
    if (R.ReadU8() != mtRowData)
      ThrowProtocolError("bind row does not start with ROW DATA");
    E.BindRows.push_back(ReadBindRow(R, C->Binds, C->OutOnly, C->PlSql));
  }
}

static TLobOpRequest ParseLobOp(TTtcReader& R) {
  TLobOpRequest L;
  const uint8_t SourcePtr = R.ReadU8();
  const uint32_t SourceLength = ReadCapped(R, 1024 * 1024, "locator length");
  const uint8_t DestPtr = R.ReadU8();
  L.DestLength = R.ReadUB4();
  R.ReadUB4(); // short source offset
  R.ReadUB4(); // short destination offset
  const uint8_t CharsetPtr = R.ReadU8();
  R.ReadU8(); // short amount pointer
  R.ReadU8(); // NULL LOB pointer
  L.Operation = R.ReadUB4();
  ExpectPointer(R, "SCN");
  R.ReadU8(); // SCN length
  L.SourceOffset = R.ReadUB8();
  L.DestOffset = R.ReadUB8();
  L.HasAmount = R.ReadU8() != 0;
  for (int I = 0; I < 3; ++I)
    R.ReadU16BE(); // array LOB fields
  if (SourcePtr)
    L.Locator = R.ReadRaw(SourceLength);
  if (DestPtr)
    R.Skip(ReadCapped(R, 1024 * 1024, "destination locator length"));
  if (CharsetPtr)
    L.Charset = R.ReadUB4();
  if ((L.Operation & ~LobArray) == LobWrite) {
    if (R.ReadU8() != mtLobData)
      ThrowProtocolError("LOB write without LOB DATA");
    L.HasData = true;
    L.Data = R.ReadBytesWithLength(MaxLobPieceBytes);
  }
  if (L.HasAmount)
    L.Amount = R.ReadUB8();
  return L;
}

// Module, action, client identifier and the like: read and dropped. Each
// text has a header (pointer, byte length) among the fixed fields; the texts
// present follow them, in header order.
static void SkipEndToEndAttributes(TTtcReader& R) {
  ExpectPointer(R, "cidnam");
  ExpectPointer(R, "cidser");
  R.ReadUB4(); // which attributes are set
  std::vector<uint32_t> Texts;
  auto TextHeader = [&] {
    const bool Present = R.ReadU8() != 0;
    const uint32_t Length = ReadCapped(R, MaxNameBytes, "end-to-end attribute length");
    if (Present && Length > 0)
      Texts.push_back(Length);
  };
  for (int I = 0; I < 4; ++I)
    TextHeader(); // client identifier, module, action, ECID
  R.ReadU8();     // cidcct
  R.ReadUB4();    // cidecs
  TextHeader();   // client info
  R.ReadU8();     // cideci pointer
  R.ReadUB4();    // cideci length
  R.ReadU8();     // cidcct
  R.ReadUB4();    // cidecs
  TextHeader();   // database operation
  for (uint32_t Length : Texts)
    R.ReadBytesWithLength(Length);
}

static void ParseAuth(TTtcReader& R, TAuthRequest& A) {
  const uint8_t UserPtr = R.ReadU8();
  const uint32_t UserLength = ReadCapped(R, MaxNameBytes, "user name length");
  A.Mode = R.ReadUB4();
  ExpectPointer(R, "auth pairs");
  const uint32_t Pairs = ReadCapped(R, MaxAuthPairs, "auth pair count");
  R.ReadU8();
  R.ReadU8();
  if (UserPtr && UserLength > 0)
    A.User = R.ReadBytesWithLength(MaxNameBytes);
  for (uint32_t I = 0; I < Pairs; ++I) {
    TAuthParam P;
    P.Key = R.ReadBytesWithTwoLengths(MaxNameBytes);
    P.Value = R.ReadBytesWithTwoLengths(64 * 1024);
    P.Flags = R.ReadUB4();
    A.Params.push_back(std::move(P));
  }
}

TRequest ParseRequest(TTtcReader& R, const TParseContext& Ctx) {
  TRequest Req;
  for (int Piggybacks = 0;; ++Piggybacks) {
    if (Piggybacks > 32)
      ThrowProtocolError("more than 32 piggybacks in one request");
    const uint8_t Type = R.ReadU8();
    Req.MessageType = Type;
    if (Type == mtProtocol) {
      R.ReadU8();               // client protocol level
      R.ReadNulTerminated(64);  // accepted versions
      R.ReadNulTerminated(256); // driver name
      return Req;
    }
    if (Type == mtDataTypes) {
      R.ReadU16LE(); // client charset
      R.ReadU16LE(); // client national charset
      R.ReadU8();    // encoding flags
      const std::string Compile = R.ReadBytesWithLength(255);
      R.ReadBytesWithLength(255); // runtime capabilities
      Req.ClientFieldVersion = Compile.size() > 7 ? static_cast<uint8_t>(Compile[7]) : 0;
      for (int I = 0;; ++I) {
        if (I > 2048)
          ThrowProtocolError("data type list longer than 2048 entries");
        if (R.ReadU16BE() == 0)
          break;
        R.ReadU16BE();
        R.ReadU16BE();
        R.ReadU16BE();
      }
      return Req;
    }
    if (Type == mtPiggyback) {
      const uint8_t Code = R.ReadU8();
      R.ReadU8(); // sequence number
      if (Code == fnCloseCursors || Code == fnCancelCursors) {
        ExpectPointer(R, "cursor list");
        const uint32_t N = ReadCapped(R, 65535, "cursor count");
        std::vector<uint32_t>& Ids = Code == fnCloseCursors ? Req.CloseCursors : Req.CancelCursors;
        for (uint32_t I = 0; I < N; ++I)
          Ids.push_back(R.ReadUB4());
      } else if (Code == fnEndToEndAttributes) {
        SkipEndToEndAttributes(R);
      } else if (Code == fnLobOp) {
        Req.LobPiggybacks.push_back(ParseLobOp(R));
      } else {
        ThrowProtocolError("unsupported piggyback function " + std::to_string(Code));
      }
      continue;
    }
    if (Type != mtFunction)
      ThrowProtocolError("unexpected message type " + std::to_string(Type) + " in a request");
    Req.Function = R.ReadU8();
    R.ReadU8(); // sequence number
    switch (Req.Function) {
    case fnAuthPhaseOne:
    case fnAuthPhaseTwo:
      ParseAuth(R, Req.Auth);
      break;
    case fnExecute:
      ParseExecute(R, Ctx, Req.Execute);
      break;
    case fnReExecute:
    case fnReExecuteAndFetch:
      ParseReExecute(R, Ctx, Req.Function, Req.Execute);
      break;
    case fnFetch:
      Req.Fetch.CursorId = R.ReadUB4();
      Req.Fetch.Rows = ReadCapped(R, 1000000, "fetch row count");
      break;
    case fnLobOp:
      Req.Lob = ParseLobOp(R);
      break;
    case fnDescribeAny:
      Req.Describe.Type = R.ReadUB4();
      Req.Describe.Name = R.ReadBytesWithTwoLengths(MaxNameBytes);
      break;
    case fnCommit:
    case fnRollback:
    case fnLogoff:
    case fnPing:
      break;
    default:
      ThrowProtocolError("unsupported function code " + std::to_string(Req.Function));
    }
    return Req;
  }
}

void WriteProtocolReply(TTtcWriter& W, int FieldVersion) {
  W.WriteU8(mtProtocol);
  W.WriteU8(6); // protocol level 8.1 and later
  W.WriteU8(0);
  W.WriteRaw("x86_64/Linux 2.4.xx");
  W.WriteU8(0);
  W.WriteU16LE(873); // AL32UTF8
  W.WriteU8(0);      // server flags
  W.WriteU16LE(0);   // no charset elements
  // FDO: the national charset (AL16UTF16) at index 6 + FDO[5] + FDO[6] + 3.
  const char Fdo[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, static_cast<char>(0xD0)};
  W.WriteU16BE(sizeof Fdo);
  W.WriteRaw(std::string_view(Fdo, sizeof Fdo));
  std::string Compile(53, '\0');
  Compile[0] = 6;
  Compile[1] = 1;
  Compile[4] = static_cast<char>(0xEA);
  Compile[7] = static_cast<char>(FieldVersion);
  Compile[15] = 0x29;
  Compile[37] = 0x30; // big chunks in the long byte-string form
  W.WriteBytesWithLength(Compile);
  std::string Runtime(11, '\0');
  Runtime[0] = 2;
  Runtime[6] = 0x05; // 32K strings
  W.WriteBytesWithLength(Runtime);
}

void WriteDataTypesReply(TTtcWriter& W) {
  W.WriteU8(mtDataTypes);
  W.WriteU16BE(0);
}

void WriteAuthParameters(TTtcWriter& W, const std::vector<TAuthParam>& Params) {
  W.WriteU8(mtParameter);
  W.WriteUB2(static_cast<uint16_t>(Params.size()));
  for (const TAuthParam& P : Params) {
    W.WriteBytesWithTwoLengths(P.Key);
    W.WriteBytesWithTwoLengths(P.Value);
    W.WriteUB4(P.Flags);
  }
}

void WriteStatus(TTtcWriter& W, uint32_t CallStatus) {
  W.WriteU8(mtStatus);
  W.WriteUB4(CallStatus);
  W.WriteUB2(0);
}

void WriteError(TTtcWriter& W, const TErrorInfo& Info, int FieldVersion) {
  W.WriteU8(mtError);
  W.WriteUB4(Info.CallStatus);
  W.WriteUB2(0); // end-to-end sequence
  W.WriteUB4(Info.CurrentRow);
  W.WriteUB2(static_cast<uint16_t>(std::min<uint32_t>(Info.ErrorNumber, 0xFFFF)));
  W.WriteUB2(0);
  W.WriteUB2(0);
  W.WriteUB2(static_cast<uint16_t>(Info.CursorId));
  W.WriteSB2(Info.ErrorPosition);
  for (int I = 0; I < 5; ++I)
    W.WriteU8(0); // SQL type, fatal, flags, cursor options, UPI parameter
  W.WriteU8(0);   // warning flags
  // ROWID: object, file, a byte, block, slot.
  W.WriteUB4(Info.RowIdObject);
  W.WriteUB2(Info.RowIdFile);
  W.WriteU8(0);
  W.WriteUB4(Info.RowIdBlock);
  W.WriteUB2(Info.RowIdSlot);
  W.WriteUB4(0); // OS error
  W.WriteU8(0);  // statement number
  W.WriteU8(0);  // call number
  W.WriteUB2(0); // padding
  W.WriteUB4(0); // successful iterations
  W.WriteUB4(0); // logical ROWID
  // Batch errors: codes, row offsets, messages; each array after a byte of
  // packed size the client skips.
  const std::vector<TBatchError>& B = Info.BatchErrors;
  W.WriteUB2(static_cast<uint16_t>(B.size()));
  if (!B.empty()) {
    W.WriteU8(static_cast<uint8_t>(std::min<size_t>(B.size(), 0xFD)));
    for (const TBatchError& E : B)
      W.WriteUB2(static_cast<uint16_t>(std::min<uint32_t>(E.Number, 0xFFFF)));
  }
  W.WriteUB4(static_cast<uint32_t>(B.size()));
  if (!B.empty()) {
    W.WriteU8(static_cast<uint8_t>(std::min<size_t>(B.size(), 0xFD)));
    for (const TBatchError& E : B)
      W.WriteUB4(E.Row);
  }
  W.WriteUB2(static_cast<uint16_t>(B.size()));
  if (!B.empty()) {
    W.WriteU8(0);
    for (const TBatchError& E : B) {
      W.WriteUB2(static_cast<uint16_t>(E.Message.size()));
      W.WriteBytesWithLength(E.Message);
      W.WriteU16BE(0); // end marker
    }
  }
  W.WriteUB4(Info.ErrorNumber);
  W.WriteUB8(Info.RowCount);
  if (FieldVersion >= 14) {
    W.WriteUB4(0);
    W.WriteUB4(0);
  }
  if (Info.ErrorNumber != 0)
    W.WriteBytesWithLength(Info.Message + "\n");
}

void WriteDescribeInfo(TTtcWriter& W, const std::vector<TDescribeColumn>& Columns,
                       int FieldVersion) {
  W.WriteU8(mtDescribeInfo);
  W.WriteU8(0); // opaque bytes
  WriteDescribeBody(W, Columns, FieldVersion);
}

void WriteDescribeBody(TTtcWriter& W, const std::vector<TDescribeColumn>& Columns,
                       int FieldVersion) {
  uint32_t RowSize = 0;
  for (const TDescribeColumn& C : Columns)
    RowSize += C.BufferSize;
  W.WriteUB4(RowSize);
  W.WriteUB4(static_cast<uint32_t>(Columns.size()));
  if (!Columns.empty())
    W.WriteU8(1);
  uint16_t Position = 0;
  for (const TDescribeColumn& C : Columns) {
    W.WriteU8(C.Type);
    W.WriteU8(0); // flags
    W.WriteU8(static_cast<uint8_t>(C.Precision));
    W.WriteU8(static_cast<uint8_t>(C.Scale));
    W.WriteUB4(C.BufferSize);
    W.WriteUB4(0); // max array elements
    W.WriteUB8(0); // continuation flags
    if (C.TypeOid.empty()) {
      W.WriteUB4(0); // type OID
      W.WriteUB2(0); // version
    } else {
      W.WriteUB4(static_cast<uint32_t>(C.TypeOid.size()));
      W.WriteBytesWithLength(C.TypeOid);
      W.WriteUB2(1);
    }
    W.WriteUB2(C.CsForm ? 873 : 0);
    W.WriteU8(C.CsForm);
    W.WriteUB4(C.MaxChars);
    if (FieldVersion >= 8)
      W.WriteUB4(0); // oaccolid
    W.WriteU8(C.Nullable ? 1 : 0);
    W.WriteU8(0); // v7 name length
    W.WriteBytesWithTwoLengths(C.Name);
    if (C.TypeName.empty()) {
      W.WriteUB4(0); // schema
      W.WriteUB4(0); // type name
    } else {
      W.WriteBytesWithTwoLengths(C.TypeSchema);
      W.WriteBytesWithTwoLengths(C.TypeName);
    }
    W.WriteUB2(++Position);
    W.WriteUB4(0); // UDS flags
  }
  W.WriteUB4(0); // current date
  W.WriteUB4(0); // dcbflag
  W.WriteUB4(0); // dcbmdbz
  W.WriteUB4(0); // dcbmnpr
  W.WriteUB4(0); // dcbmxpr
  W.WriteUB4(0); // query cache key
}

void WriteRowHeader(TTtcWriter& W) {
  W.WriteU8(mtRowHeader);
  W.WriteU8(0);  // flags
  W.WriteUB2(0); // requests
  W.WriteUB4(0); // iteration number
  W.WriteUB4(1); // iterations
  W.WriteUB2(0); // buffer length
  W.WriteUB4(0); // bit vector
  W.WriteUB4(0); // rxhrid
}

void WriteBitVector(TTtcWriter& W, const std::vector<bool>& Present) {
  W.WriteU8(mtBitVector);
  uint16_t Sent = 0;
  for (bool P : Present)
    Sent = static_cast<uint16_t>(Sent + (P ? 1 : 0));
  W.WriteUB2(Sent);
  std::string Bits((Present.size() + 7) / 8, '\0');
  for (size_t I = 0; I < Present.size(); ++I)
    if (Present[I])
      Bits[I / 8] = static_cast<char>(Bits[I / 8] | (1 << (I % 8)));
  W.WriteRaw(Bits);
}

void WriteIoVector(TTtcWriter& W, const std::vector<uint8_t>& Directions) {
  W.WriteU8(mtIoVector);
  W.WriteU8(0); // flags
  W.WriteUB2(static_cast<uint16_t>(Directions.size()));
  W.WriteUB4(0); // iteration number (binds above 65535 would go here)
  W.WriteUB4(1); // iterations this time
  W.WriteUB2(0); // buffer length
  W.WriteUB2(0); // bit vector
  W.WriteUB2(0); // rowid
  for (uint8_t D : Directions)
    W.WriteU8(D);
}

void WriteExecuteParameter(TTtcWriter& W, int Keyword, const std::string& Text,
                           const std::vector<uint64_t>* RowCounts) {
  W.WriteU8(mtParameter);
  W.WriteUB2(0); // al8o4l
  W.WriteUB2(0); // al8txl
  if (Keyword > 0) {
    W.WriteUB2(1);
    W.WriteUB2(static_cast<uint16_t>(Text.size()));
    if (!Text.empty())
      W.WriteBytesWithLength(Text);
    W.WriteUB2(0); // no binary value
    W.WriteUB2(static_cast<uint16_t>(Keyword));
  } else {
    W.WriteUB2(0);
  }
  W.WriteUB2(0); // registration
  if (RowCounts) {
    W.WriteUB4(static_cast<uint32_t>(RowCounts->size()));
    for (uint64_t N : *RowCounts)
      W.WriteUB8(N);
  }
}

void WriteWarning(TTtcWriter& W, int Number, const std::string& Text) {
  W.WriteU8(mtWarning);
  W.WriteUB2(static_cast<uint16_t>(Number));
  W.WriteUB2(static_cast<uint16_t>(Text.size()));
  W.WriteUB2(0); // flags
  if (Number != 0 && !Text.empty())
    W.WriteBytesWithLength(Text);
}

void WriteServerPiggyback(TTtcWriter& W, int Opcode) {
  W.WriteU8(mtServerPiggyback);
  W.WriteU8(static_cast<uint8_t>(Opcode));
  switch (Opcode) {
  case 2: // OS pid
    W.WriteUB2(4);
    W.WriteU8(0);
    W.WriteRaw("4242");
    break;
  case 5: // session state sync, no elements
    W.WriteUB2(0);
    W.WriteU8(0);
    W.WriteUB4(0);
    W.WriteU8(0);
    W.WriteUB4(0);
    break;
  case 7: // LTXID
    W.WriteBytesWithTwoLengths(std::string(16, '\x01'));
    break;
  case 9: // extended sync
    W.WriteUB2(0);
    W.WriteU8(0);
    break;
  case 10: // session signature
    W.WriteUB2(0);
    W.WriteU8(0);
    W.WriteUB8(1);
    W.WriteUB8(2);
    W.WriteUB8(3);
    break;
  default: // 1 query cache invalidation, 3 trace event: no body
    break;
  }
}

} // namespace renovo::oraserver
