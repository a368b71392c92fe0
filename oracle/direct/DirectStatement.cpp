// oracle/direct/DirectStatement.cpp - statements of the Direct session.
//
// Execute (function 94) parses on the first run (the server assigns the
// cursor id in its ERROR message); later runs with the same bind types use
// re-execute (4) or re-execute-and-fetch (78). A query with LOB columns gets
// a define call (execute with DEFINE) before its first fetch, which makes the
// server send locators with their length and chunk size. Rows of a reply are
// buffered and handed out by Fetch; a column left out by a bit vector repeats
// the previous row's value, also across fetch calls.
#include "oracle/direct/DirectStatement.h"

#include "oracle/direct/DirectConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cctype>

namespace renovo {

static constexpr uint32_t ExecParse = 0x01;
static constexpr uint32_t ExecBind = 0x08;
static constexpr uint32_t ExecDefine = 0x10;
static constexpr uint32_t ExecExecute = 0x20;
static constexpr uint32_t ExecFetch = 0x40;
static constexpr uint32_t ExecCommit = 0x100;
static constexpr uint32_t ExecPlSqlBind = 0x400;
static constexpr uint32_t ExecNotPlSql = 0x8000;
static constexpr uint32_t ExecDescribe = 0x20000;
// Bind metadata flags: indicators are used; the bind is a PL/SQL table.
static constexpr uint8_t BindIndicators = 0x01;
static constexpr uint8_t BindArray = 0x40;
static constexpr uint64_t ContLobPrefetch = 0x2000000;
// An object value: its type OID travels with a prefix (the length of what
// follows, "has an OID", "has an extent OID") and the extent OID after it;
// the value is a top-level instance.
static constexpr char ObjectToidPrefix[] = "\x00\x22\x02\x08";
static constexpr char ObjectExtentOid[] = "\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x00\x01";
static constexpr uint32_t ObjectTopLevel = 1;
static constexpr uint8_t DirectionOut = 16;

static bool IsLob(uint8_t Type) {
  return Type == owClob || Type == owBlob;
}

static TDirectStatementKind Classify(const std::string& Sql) {
  size_t P = 0;
  for (;;) {
    while (P < Sql.size() && (std::isspace(static_cast<unsigned char>(Sql[P])) || Sql[P] == '('))
      ++P;
    if (Sql.compare(P, 2, "--") == 0) {
      P = Sql.find('\n', P);
      if (P == std::string::npos)
        return dkOther;
    } else if (Sql.compare(P, 2, "/*") == 0) {
      P = Sql.find("*/", P + 2);
      if (P == std::string::npos)
        return dkOther;
      P += 2;
    } else {
      break;
    }
  }
  std::string W;
  while (P < Sql.size() && std::isalpha(static_cast<unsigned char>(Sql[P])))
    W.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(Sql[P++]))));
  if (W == "SELECT" || W == "WITH")
    return dkQuery;
  if (W == "INSERT" || W == "UPDATE" || W == "DELETE" || W == "MERGE")
    return dkDml;
  if (W == "BEGIN" || W == "DECLARE" || W == "CALL")
    return dkPlSql;
  return dkOther;
}

// The placeholders after the INTO of a DML statement's RETURNING clause
// (outside literals, quoted names, comments and parentheses); they are the
// statement's last binds.
static size_t ReturningTargets(const std::string& Sql) {
  auto Word = [&](size_t P, size_t& End) {
    End = P;
    while (End < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[End])) ||
                                Sql[End] == '_' || Sql[End] == '$' || Sql[End] == '#'))
      ++End;
    std::string W;
    for (size_t K = P; K < End; ++K)
      W.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(Sql[K]))));
    return W;
  };
  int Depth = 0;
  bool Returning = false, Into = false;
  size_t Targets = 0;
  for (size_t P = 0; P < Sql.size();) {
    const char C = Sql[P];
    if (C == '\'' || C == '"') {
      const size_t E = Sql.find(C, P + 1);
      P = E == std::string::npos ? Sql.size() : E + 1;
    } else if (Sql.compare(P, 2, "--") == 0) {
      const size_t E = Sql.find('\n', P);
      P = E == std::string::npos ? Sql.size() : E + 1;
    } else if (Sql.compare(P, 2, "/*") == 0) {
      const size_t E = Sql.find("*/", P + 2);
      P = E == std::string::npos ? Sql.size() : E + 2;
    } else if (C == '(' || C == ')') {
      Depth += C == '(' ? 1 : -1;
      ++P;
    } else if (C == ':' && P + 1 < Sql.size() && Sql[P + 1] != '=' && Sql[P + 1] != ':') {
      size_t E = P + 1;
      while (E < Sql.size() && std::isspace(static_cast<unsigned char>(Sql[E])))
        ++E;
      if (Into && E < Sql.size() &&
          (std::isalnum(static_cast<unsigned char>(Sql[E])) || Sql[E] == '"' || Sql[E] == '_'))
        ++Targets;
      P = P + 1;
    } else if (std::isalpha(static_cast<unsigned char>(C)) && Depth == 0) {
      size_t E;
      const std::string W = Word(P, E);
      if (W == "RETURNING" || W == "RETURN")
        Returning = true;
      else if (Returning && W == "INTO")
        Into = true;
      P = E;
    } else if (std::isalnum(static_cast<unsigned char>(C)) || C == '_') {
      size_t E;
      Word(P, E);
      P = E;
    } else {
      ++P;
    }
  }
  return Targets;
}

std::string DirectRowidText(const std::string& Raw) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (Raw.size() != 12)
    return {};
  std::string Text;
  size_t At = 0;
  // Object (4 bytes, 6 digits), file (2, 3), block (4, 6), row (2, 3).
  for (const auto& [Bytes, Width] : {std::pair{4, 6}, {2, 3}, {4, 6}, {2, 3}}) {
    uint64_t N = 0;
    for (int I = 0; I < Bytes; ++I)
      N = N << 8 | static_cast<uint8_t>(Raw[At++]);
    for (int I = Width - 1; I >= 0; --I)
      Text += Digits[(N >> (6 * I)) & 63];
  }
  return Text;
}

std::string DirectRowidBytes(const std::string& Text) {
  if (Text.size() != 18)
    return {};
  std::string Raw;
  size_t At = 0;
  for (const auto& [Bytes, Width] : {std::pair{4, 6}, {2, 3}, {4, 6}, {2, 3}}) {
    uint64_t N = 0;
    for (int I = 0; I < Width; ++I) {
      const char C = Text[At++];
      int Digit = -1;
      if (C >= 'A' && C <= 'Z')
        Digit = C - 'A';
      else if (C >= 'a' && C <= 'z')
        Digit = C - 'a' + 26;
      else if (C >= '0' && C <= '9')
        Digit = C - '0' + 52;
      else if (C == '+')
        Digit = 62;
      else if (C == '/')
        Digit = 63;
      if (Digit < 0)
        return {};
      N = N << 6 | static_cast<uint64_t>(Digit);
    }
    if (N >> (8 * Bytes) != 0)
      return {};
    for (int I = Bytes - 1; I >= 0; --I)
      Raw.push_back(static_cast<char>((N >> (8 * I)) & 0xFF));
  }
  return Raw;
}

TDirectStatement::TDirectStatement(TDirectConnection* Conn) : FConn(Conn) {}

TDirectStatement::~TDirectStatement() {
  if (FConn)
    FConn->QueueCloseCursor(FCursorId);
}

void TDirectStatement::Prepare(const std::string& Sql) {
  if (FConn && FCursorId != 0)
    FConn->QueueCloseCursor(FCursorId);
  FSql = Sql;
  FKind = Classify(Sql);
  FReturningBinds = FKind == dkDml ? ReturningTargets(Sql) : 0;
  FCursorId = 0;
  FAdopted = false;
  FFetchPending = false;
  FColumns.clear();
  FBytesAlone.clear();
  FRows.clear();
  FBuffered.clear();
  FSpare.clear(); // another statement's values, LONG ones perhaps large
  FLastRow.clear();
  FLastRowBuffered = false;
  FDirections.clear();
  FImplicit.clear();
  FSentBindShape.clear();
  FExecuted = false;
  FDefined = false;
  FEndOfData = false;
  FRowCount = 0;
  FLastRowid.clear();
}

uint32_t TDirectStatement::BindBufferSize(const TDirectBind& B) const {
  if (B.MaxSize > 0)
    return B.MaxSize;
  switch (B.Type) {
  case owNumber:
    return 22;
  case owDate:
    return 7;
  case owTimestamp:
  case owTimestampLTZ:
    return 11;
  case owTimestampTZ:
    return 13;
  case owBinaryDouble:
    return 8;
  case owBinaryFloat:
    return 4;
  case owClob:
  case owBlob:
  case owBfile:
    return 4000;
  case owObject: // an image of any length, as the thin clients send it
    return 0;
  case owCursor:
    return 4;
  default:
    break;
  }
  size_t Longest = 1;
  for (const TDirectValue& V : B.Values)
    Longest = std::max(Longest, V.Bytes.size());
  return static_cast<uint32_t>(std::min<size_t>(Longest, 0x7FFFFFFF));
}

void TDirectStatement::AdoptCursor(uint32_t CursorId, std::vector<TDirectColumn> Columns) {
  if (FConn && FCursorId != 0 && FCursorId != CursorId)
    FConn->QueueCloseCursor(FCursorId);
  FCursorId = 0; // kept or closed above
  Prepare({});
  FKind = dkQuery;
  FCursorId = CursorId;
  FColumns = std::move(Columns);
  FBytesAlone.clear();
  FBinds.clear();
  FExecuted = true;
  FAdopted = true;
  FFetchPending = true;
}

TDirectStatement::TSentBind TDirectStatement::SentShape(const TDirectBind& B) const {
  return {B.Type, BindBufferSize(B), B.MaxElements, B.TypeOid};
}

bool TDirectStatement::SameBindShape() const {
  if (FSentBindShape.size() != FBinds.size())
    return false;
  for (size_t I = 0; I < FBinds.size(); ++I)
    if (!(FSentBindShape[I] == SentShape(FBinds[I])))
      return false;
  return true;
}

void TDirectStatement::WriteColumnMeta(TTtcWriter& W, uint8_t Type, uint8_t Flags,
                                       uint32_t BufferSize, uint64_t ContFlags, uint8_t CsForm,
                                       const std::string& TypeOid, uint32_t MaxElements) {
  W.WriteU8(Type);
  W.WriteU8(Flags);
  W.WriteU8(0); // precision
  W.WriteU8(0); // scale
  W.WriteUB4(BufferSize);
  W.WriteUB4(MaxElements); // of a PL/SQL table, else 0
  W.WriteUB8(ContFlags);
  W.WriteBytesWithLength(TypeOid); // an object's type OID, else none
  W.WriteUB4(0);                   // version
  W.WriteUB4(CsForm == 0 ? 0 : CsForm == 2 ? 2000 : 873);
  W.WriteU8(CsForm);
  W.WriteUB4(0); // max characters / LOB prefetch length
  if (FConn->FieldVersion() >= 8)
    W.WriteUB4(0); // oaccolid
}

// A type's OID as object and REF values carry it: with its prefix and the
// extent OID.
static std::string ValueTypeOid(const std::string& Oid) {
  return std::string(ObjectToidPrefix, sizeof ObjectToidPrefix - 1) + Oid +
         std::string(ObjectExtentOid, sizeof ObjectExtentOid - 1);
}

// An object bind's value: the type's OID with its prefix (no object OID, an
// extent OID) and the image; a null object has neither.
static void WriteObjectValue(TTtcWriter& W, const std::string& Oid, const std::string* Image) {
  if (!Image) {
    for (int I = 0; I < 5; ++I)
      W.WriteUB4(0); // type OID, OID, snapshot, version, image length
    W.WriteUB4(ObjectTopLevel);
    return;
  }
  W.WriteBytesWithLength(ValueTypeOid(Oid));
  W.WriteUB4(0); // OID
  W.WriteUB4(0); // snapshot
  W.WriteUB4(0); // version
  W.WriteUB4(static_cast<uint32_t>(Image->size()));
  W.WriteUB4(ObjectTopLevel);
  W.WriteBytes(*Image);
}

// A REF bind's value: the referenced type's OID with its prefix and extent,
// as an object's, then the REF's length and bytes; a null REF sends neither.
static void WriteRefValue(TTtcWriter& W, const std::string& Oid, const TDirectValue* V) {
  if (!V || V->Bytes.empty()) {
    W.WriteUB4(0); // type OID
    W.WriteUB4(0); // REF length
    return;
  }
  W.WriteBytesWithLength(Oid.empty() ? std::string() : ValueTypeOid(Oid));
  W.WriteUB4(static_cast<uint32_t>(V->Bytes.size()));
  W.WriteBytes(V->Bytes);
}

bool TDirectStatement::SendsNoValue(size_t Index) const {
  return FBinds[Index].Returning ||
         (Index < FDirections.size() && FDirections[Index] == DirectionOut);
}

// One value of a bind row; nullptr or a null value is NULL.
void TDirectStatement::WriteBindValue(TTtcWriter& W, const TDirectBind& B, const TDirectValue* V) {
  const bool Null = !V || V->Null;
  if (B.Type == owObject) {
    WriteObjectValue(W, B.TypeOid, Null ? nullptr : &V->Bytes);
  } else if (B.Type == owCursor) {
    // How many cursor ids follow (one or none), then the id; no cursor is
    // written as a count of one byte holding zero.
    if (Null || V->CursorId == 0) {
      W.WriteU8(1);
      W.WriteU8(0);
    } else {
      W.WriteUB4(1);
      W.WriteUB4(V->CursorId);
    }
  } else if (B.Type == owRef) {
    WriteRefValue(W, B.TypeOid, Null ? nullptr : V);
  } else if (IsLob(B.Type) || B.Type == owBfile) {
    if (Null)
      W.WriteUB4(0);
    else
      W.WriteBytesWithLength(V->Bytes);
  } else if (Null) {
    W.WriteU8(0);
  } else {
    W.WriteBytes(V->Bytes);
  }
}

void TDirectStatement::WriteBindRows(TTtcWriter& W, uint32_t Iterations, bool SkipOutOnly) {
  const uint32_t MaxString = FConn->MaxStringSize();
  // The binds that carry a value, in the order a row sends them: values
  // longer than the maximum string size go last (SQL only). Without any no
  // rows go.
  std::vector<const TDirectBind*> Order;
  Order.reserve(FBinds.size());
  for (int Pass = 0; Pass < 2; ++Pass)
    for (size_t I = 0; I < FBinds.size(); ++I) {
      const TDirectBind& B = FBinds[I];
      if (B.Returning || (SkipOutOnly && SendsNoValue(I)))
        continue;
      const bool Long = FKind != dkPlSql && BindBufferSize(B) > MaxString;
      if ((Pass == 1) == Long)
        Order.push_back(&B);
    }
  if (Order.empty())
    return;
  // The rows' room at once (a value's length takes a byte, long ones more).
  size_t Room = Iterations;
  for (const TDirectBind* B : Order)
    for (size_t It = 0; It < Iterations && It < B->Values.size(); ++It)
      Room += B->Values[It].Bytes.size() + 1;
  W.Reserve(Room);
  for (uint32_t It = 0; It < Iterations; ++It) {
    W.WriteU8(tmRowData);
    for (const TDirectBind* Bind : Order) {
      const TDirectBind& B = *Bind;
      if (B.MaxElements > 0) {
        // A table: its element count, then each element.
        W.WriteUB4(static_cast<uint32_t>(B.Values.size()));
        for (const TDirectValue& E : B.Values)
          WriteBindValue(W, B, &E);
        continue;
      }
      WriteBindValue(W, B, It < B.Values.size() ? &B.Values[It] : nullptr);
    }
  }
}

void TDirectStatement::SendExecute(uint32_t Options, uint32_t Iterations, bool Define,
                                   uint32_t FetchRows) {
  const int Fv = FConn->FieldVersion();
  const bool Parse = (Options & ExecParse) != 0;
  const bool HasBinds = !Define && !FBinds.empty() && (Options & (ExecBind)) != 0;
  const bool Query = FKind == dkQuery;
  uint32_t RowsToFetch = 0;
  if (Options & ExecFetch)
    RowsToFetch = FetchRows;
  else if (!Query)
    RowsToFetch = 1;
  FRowLimit = FBuffered.size() + (Query ? RowsToFetch : 0);
  TTtcWriter W;
  FConn->BeginFunction(W, tfExecute);
  W.WriteUB4(Options);
  W.WriteUB4(FCursorId);
  W.WritePtr(Parse);
  W.WriteUB4(Parse ? static_cast<uint32_t>(FSql.size()) : 0);
  W.WritePtr(true);
  W.WriteUB4(13);
  W.WritePtr(false);
  W.WritePtr(false);
  W.WriteUB4(0);
  W.WriteUB4(RowsToFetch);
  W.WriteUB4(0x7FFFFFFF); // max LONG size
  W.WritePtr(HasBinds);
  W.WriteUB4(HasBinds ? static_cast<uint32_t>(FBinds.size()) : 0);
  for (int I = 0; I < 5; ++I)
    W.WritePtr(false);
  W.WritePtr(Define);
  W.WriteUB4(Define ? static_cast<uint32_t>(FColumns.size()) : 0);
  W.WriteUB4(0); // registration id
  W.WritePtr(false);
  W.WritePtr(true);
  W.WritePtr(false);
  W.WriteUB4(0);
  W.WritePtr(false);
  W.WriteUB4(0);
  W.WriteUB4(0);     // registration id (high)
  W.WritePtr(false); // DML row counts
  W.WriteUB4(0);
  W.WritePtr(false);
  if (Fv >= 8) {
    W.WritePtr(false);
    W.WriteUB4(0);
    W.WritePtr(false);
    W.WriteUB4(0);
    W.WritePtr(false);
  }
  if (Fv >= 9) {
    W.WritePtr(false);
    W.WriteUB4(0);
  }
  if (Parse)
    W.WriteBytes(FSql);
  uint32_t Al8i4[13] = {};
  Al8i4[0] = Parse ? 1 : 0;
  Al8i4[1] = Query ? (FExecuted ? RowsToFetch : 0) : Iterations;
  Al8i4[7] = Query ? 1 : 0;
  Al8i4[9] = (Options & ExecExecute) ? 0x8000 : 0;
  for (uint32_t V : Al8i4)
    W.WriteUB4(V);
  if (Define) {
    for (const TDirectColumn& C : FColumns)
      WriteColumnMeta(W, C.Type, 0, C.BufferSize, IsLob(C.Type) ? ContLobPrefetch : 0, C.CsForm);
  } else if (HasBinds) {
    FSentBindShape.clear();
    for (const TDirectBind& B : FBinds) {
      const uint8_t Cs =
          B.Type == owVarchar || B.Type == owChar || B.Type == owLong || B.Type == owClob ? B.CsForm
                                                                                          : 0;
      WriteColumnMeta(W, B.Type, B.MaxElements > 0 ? BindIndicators | BindArray : BindIndicators,
                      BindBufferSize(B), IsLob(B.Type) ? ContLobPrefetch : 0, Cs, B.TypeOid,
                      B.MaxElements);
      FSentBindShape.push_back(SentShape(B));
    }
    WriteBindRows(W, Query || FKind == dkPlSql ? 1 : Iterations, /*SkipOutOnly=*/false);
  }
  RunCall(W);
}

void TDirectStatement::SendReExecute(uint32_t Iterations, bool Commit) {
  const bool Query = FKind == dkQuery;
  FRowLimit = FBuffered.size() + (Query ? FPrefetchRows : 0);
  constexpr size_t KeptRequest = size_t(1) << 20;
  TTtcWriter& W = FReExecuteRequest;
  W.Clear();
  auto Trim = ScopeExit([&] {
    if (W.Bytes().capacity() > KeptRequest)
      W = TTtcWriter();
  });
  FConn->BeginFunction(W, Query ? tfReExecuteAndFetch : tfReExecute);
  W.WriteUB4(FCursorId);
  W.WriteUB4(Query ? FPrefetchRows : Iterations);
  W.WriteUB4(ExecExecute);
  W.WriteUB4(Commit ? 1 : 0);
  WriteBindRows(W, Query || FKind == dkPlSql ? 1 : Iterations, /*SkipOutOnly=*/true);
  RunCall(W);
}

void TDirectStatement::SendFetch(uint32_t Rows) {
  FRowLimit = FBuffered.size() + Rows;
  TTtcWriter W;
  FConn->BeginFunction(W, tfFetch);
  W.WriteUB4(FCursorId);
  W.WriteUB4(Rows);
  RunCall(W);
}

void TDirectStatement::RunCall(const TTtcWriter& W) {
  FEnd = {};
  FConn->Call(W, [&](TTtcReader& R) {
    FEnd = {};
    ProcessReply(R, FConn->FieldVersion(), FConn->MaxStringSize());
  });
}

// Takes the cursor id, counts and errors of the call's end; 1403 ends the
// rows of a query.
void TDirectStatement::Finish(bool FetchCall) {
  if (FEnd.CursorId != 0)
    FCursorId = FEnd.CursorId;
  FErrorPosition = FEnd.ErrorPosition;
  FRowCount = FEnd.RowCount;
  if (FKind != dkQuery)
    FLastRowid = FEnd.Rowid;
  if (FEnd.ErrorNumber == 1403 && (FetchCall || FKind == dkQuery)) {
    FEndOfData = true;
    TTtcCallEnd End = FEnd;
    End.ErrorNumber = 0;
    FConn->CheckCallEnd(End);
    return;
  }
  FConn->CheckCallEnd(FEnd);
}

void TDirectStatement::Describe() {
  if (FColumns.empty() || FCursorId == 0) {
    SendExecute(ExecParse | ExecDescribe | ExecNotPlSql, 0, false, 0);
    Finish(false);
  }
}

void TDirectStatement::Execute(uint32_t Iterations, bool Commit) {
  if (Iterations == 0)
    Iterations = 1;
  if (FKind == dkQuery)
    Iterations = 1;
  // The last binds of a DML statement with RETURNING ... INTO are its
  // targets: they send nothing and take the rows returned.
  for (size_t I = 0; I < FBinds.size(); ++I) {
    TDirectBind& B = FBinds[I];
    B.Returning = FReturningBinds > 0 && I + FReturningBinds >= FBinds.size();
    if (B.Returning) {
      B.Out = true;
      B.Values.clear();
      B.ReturnedRows.clear();
    }
  }
  for (const TDirectBind& B : FBinds)
    if (B.Values.size() < Iterations && !(B.Out && FKind == dkPlSql) && !B.Returning &&
        B.MaxElements == 0)
      RaiseDirect(SDirectBadBind,
                  {static_cast<int>(&B - FBinds.data() + 1), "fewer values than executions"});
  FRows.clear();
  FBuffered.clear();
  FLastRow.clear();
  FLastRowBuffered = false;
  FImplicit.clear();
  FHasBits = false;
  FEndOfData = false;
  const bool Reuse = FExecuted && FCursorId != 0 && FKind != dkOther && SameBindShape() &&
                     (FKind != dkQuery || !FColumns.empty());
  if (Reuse) {
    SendReExecute(Iterations, Commit);
  } else {
    uint32_t Options = ExecExecute;
    if (FCursorId == 0 || FKind == dkOther)
      Options |= ExecParse;
    if (!FBinds.empty())
      Options |= ExecBind;
    if (FKind == dkPlSql)
      Options |= FBinds.empty() ? 0 : ExecPlSqlBind;
    else
      Options |= ExecNotPlSql;
    if (FKind == dkQuery && FPrefetchRows > 0)
      Options |= ExecFetch;
    if (Commit && FKind != dkQuery)
      Options |= ExecCommit;
    if (Options & ExecParse) {
      FCursorId = 0;
      FDefined = false;
    }
    SendExecute(Options, Iterations, false, FPrefetchRows);
  }
  FExecuted = true;
  Finish(false);
}

void TDirectStatement::DefineLobs() {
  SendExecute(ExecDefine | ExecNotPlSql, 0, /*Define=*/true, 0);
  Finish(false);
  FDefined = true;
}

uint32_t TDirectStatement::Fetch(uint32_t MaxRows) {
  // The rows handed out last become the spares the next rows are read into
  // (their values keep their byte buffers); a call that read at least as
  // many rows as the last one handed out left no spares, and takes them all
  // at once.
  if (FSpare.empty())
    FSpare.swap(FRows);
  else
    for (std::vector<TDirectValue>& Row : FRows)
      FSpare.push_back(std::move(Row));
  FRows.clear();
  if (MaxRows == 0)
    return 0;
  if (!FExecuted || FKind != dkQuery)
    RaiseDirect(SDirectNotExecuted, {});
  const bool HasLobs = std::any_of(FColumns.begin(), FColumns.end(),
                                   [](const TDirectColumn& C) { return IsLob(C.Type); });
  if (HasLobs && !FDefined && !FEndOfData)
    DefineLobs();
  while (FBuffered.size() < MaxRows && !FEndOfData) {
    const auto Rows = static_cast<uint32_t>(MaxRows - FBuffered.size());
    if (FFetchPending) {
      // The first fetch of a cursor the server opened is an execute that
      // only fetches, as the cursor is not set up for plain fetches yet.
      FFetchPending = false;
      SendExecute(ExecFetch | ExecNotPlSql, 0, false, Rows);
    } else {
      SendFetch(Rows);
    }
    Finish(true);
  }
  if (FBuffered.size() <= MaxRows) {
    if (FLastRowBuffered) {
      FLastRow = FBuffered.back(); // the rows leave: the next fetch may repeat its values
      FLastRowBuffered = false;
    }
    FRows.swap(FBuffered);
    FBuffered.clear();
  } else {
    FRows.assign(std::make_move_iterator(FBuffered.begin()),
                 std::make_move_iterator(FBuffered.begin() + MaxRows));
    FBuffered.erase(FBuffered.begin(), FBuffered.begin() + MaxRows);
  }
  return static_cast<uint32_t>(FRows.size());
}

// ---------------------------------------------------------------------------
// Replies

void TDirectStatement::ReadValue(TTtcReader& R, uint8_t Type, uint32_t BufferSize,
                                 uint32_t MaxStringSize, bool OutBind, TDirectValue& V) {
  // A reused value keeps its byte buffer.
  V.Clear();
  switch (Type) {
  case owClob:
  case owBlob: {
    const uint32_t N = R.ReadUB4();
    if (N > 0) {
      V.LobLength = R.ReadUB8();
      V.LobChunkSize = R.ReadUB4();
      V.Bytes = R.ReadBytes(TtcMaxName);
      V.Null = false;
    }
    break;
  }
  case owBfile: {
    const uint32_t N = R.ReadUB4();
    if (N > 0) {
      V.Bytes = R.ReadBytes(TtcMaxName);
      V.Null = false;
    }
    break;
  }
  case owObject: {
    // The type's OID, the instance's OID and snapshot, a version, then the
    // object image; an image of no bytes is a null object.
    R.ReadBytesWithLength(TtcMaxName); // type OID
    R.ReadBytesWithLength(TtcMaxName); // OID
    R.ReadBytesWithLength(TtcMaxName); // snapshot
    R.ReadUB2();                       // version
    const uint32_t N = R.ReadUB4();
    R.ReadUB2(); // flags
    if (N > 0) {
      V.Bytes = R.ReadBytes(TtcMaxValue);
      V.Null = false;
    }
    break;
  }
  case owCursor: {
    // A REF CURSOR: its select list, then its id; a length of zero is none.
    const uint8_t N = R.ReadU8();
    if (N != 0 && N != 0xFF) {
      auto Columns =
          std::make_shared<std::vector<TDirectColumn>>(ReadDescribeBody(R, FFieldVersion));
      V.CursorId = R.ReadUB2();
      V.CursorColumns = std::move(Columns);
      V.Null = V.CursorId == 0;
    }
    break;
  }
  case owRef: {
    // The referenced type's OID, then the REF's length and bytes (none: a
    // null REF).
    V.TypeOid = R.ReadBytesWithLength(TtcMaxName);
    if (R.ReadUB2() > 0) {
      V.Bytes = R.ReadBytes(TtcMaxName);
      V.Null = V.Bytes.empty();
    }
    break;
  }
  case owRowid:
    if (!OutBind) {
      const uint8_t First = R.ReadU8();
      if (First == 0 || First == 255)
        break;
      const uint32_t Rba = R.ReadUB4();
      const uint16_t Partition = R.ReadUB2();
      R.ReadU8();
      const uint32_t Block = R.ReadUB4();
      const uint16_t Slot = R.ReadUB2();
      V.Bytes = RowidBytes(Rba, Partition, Block, Slot);
      V.Null = false;
      break;
    }
    [[fallthrough]];
  default: {
    const bool Long = Type == owLong || Type == owLongRaw;
    if (!OutBind && BufferSize == 0 && !Long && Type != owURowid)
      break; // a column that is always NULL sends nothing
    bool IsNull = true;
    R.ReadBytesInto(V.Bytes, TtcMaxValue, &IsNull);
    V.Null = IsNull;
    if (Long || BufferSize > MaxStringSize) {
      R.ReadSB4(); // null indicator
      R.ReadUB4(); // return code
    }
    break;
  }
  }
  if (OutBind)
    R.ReadSB4(); // actual length indicator
}

// Whether a column's value comes as its bytes alone (no locator, object
// image, cursor, REF, ROWID parts, or the LONG form's trailing indicator):
// most columns of a row, read without the general value reader.
static bool ComesAsBytesAlone(const TDirectColumn& C, uint32_t MaxStringSize) {
  switch (C.Type) {
  case owClob:
  case owBlob:
  case owBfile:
  case owObject:
  case owCursor:
  case owRef:
  case owRowid:
  case owLong:
  case owLongRaw:
  case owURowid:
    return false;
  default:
    return C.BufferSize != 0 && C.BufferSize <= MaxStringSize;
  }
}

const uint8_t* TDirectStatement::BytesAloneColumns(uint32_t MaxStringSize) {
  if (FBytesAlone.size() != FColumns.size() || FBytesAloneMax != MaxStringSize) {
    FBytesAlone.resize(FColumns.size());
    for (size_t I = 0; I < FColumns.size(); ++I)
      FBytesAlone[I] = ComesAsBytesAlone(FColumns[I], MaxStringSize);
    FBytesAloneMax = MaxStringSize;
  }
  return FBytesAlone.data();
}

void TDirectStatement::ReadRow(TTtcReader& R, uint32_t MaxStringSize, const uint8_t* BytesAlone) {
  std::vector<TDirectValue> Row;
  if (!FSpare.empty()) {
    Row = std::move(FSpare.back());
    FSpare.pop_back();
  }
  const size_t Count = FColumns.size();
  Row.resize(Count);
  const std::vector<TDirectValue>& Last = FLastRowBuffered ? FBuffered.back() : FLastRow;
  TDirectValue* Values = Row.data();
  for (size_t I = 0; I < Count; ++I) {
    TDirectValue& V = Values[I];
    if (FHasBits && I < FPresent.size() && !FPresent[I] && I < Last.size()) {
      V = Last[I];
      continue;
    }
    if (BytesAlone[I]) { // as ReadValue reads it
      V.Clear();
      bool IsNull = true;
      R.ReadBytesInto(V.Bytes, TtcMaxValue, &IsNull);
      V.Null = IsNull;
      continue;
    }
    const TDirectColumn& C = FColumns[I];
    ReadValue(R, C.Type, C.BufferSize, MaxStringSize, /*OutBind=*/false, V);
  }
  FHasBits = false;
  FBuffered.push_back(std::move(Row));
  FLastRowBuffered = true;
}

void TDirectStatement::ReadOutBinds(TTtcReader& R, uint32_t MaxStringSize) {
  for (size_t I = 0; I < FBinds.size(); ++I) {
    TDirectBind& B = FBinds[I];
    const bool Out = I < FDirections.size() ? (FDirections[I] & DirectionOut) != 0 : B.Out;
    if (!Out)
      continue;
    if (B.MaxElements > 0) {
      // A table: its element count (never more than it takes), then each
      // element with its length indicator.
      const uint32_t BufferSize = BindBufferSize(B);
      const uint32_t N = R.ReadUB4();
      if (N > B.MaxElements)
        RaiseProtocol(SDirectCountLimit, {"table element", N, B.MaxElements});
      // Each element is read before the next is made (as returned rows).
      B.Values.clear();
      for (uint32_t K = 0; K < N; ++K) {
        B.Values.emplace_back();
        ReadValue(R, B.Type, BufferSize, MaxStringSize, /*OutBind=*/true, B.Values.back());
      }
      B.Returned = true;
      continue;
    }
    if (B.Values.empty())
      B.Values.resize(1);
    ReadValue(R, B.Type, BindBufferSize(B), MaxStringSize, /*OutBind=*/true, B.Values[0]);
    B.Returned = true;
  }
}

void TDirectStatement::ReadReturnedRows(TTtcReader& R, uint32_t MaxStringSize) {
  for (size_t I = FBinds.size() - FReturningBinds; I < FBinds.size(); ++I) {
    TDirectBind& B = FBinds[I];
    // Each value is read before the next is made: a count the reply does
    // not hold ends in a read error, not in memory.
    const uint32_t N = R.ReadUB4();
    for (uint32_t K = 0; K < N; ++K) {
      B.Values.emplace_back();
      ReadValue(R, B.Type, BindBufferSize(B), MaxStringSize, /*OutBind=*/true, B.Values.back());
    }
    B.ReturnedRows.push_back(N);
    B.Returned = true;
  }
}

void TDirectStatement::ProcessReply(TTtcReader& R, int FieldVersion, uint32_t MaxStringSize) {
  std::vector<uint64_t> Counts;
  FFieldVersion = FieldVersion;
  // BytesAloneColumns' table, looked up once for the reply's rows (and
  // again after a new select list).
  const uint8_t* BytesAlone = nullptr;
  for (;;) {
    const uint8_t Type = R.ReadU8();
    switch (Type) {
    case tmDescribeInfo:
      FColumns = ReadDescribeInfo(R, FieldVersion);
      FBytesAlone.clear();
      BytesAlone = nullptr;
      FLastRow.clear();
      FLastRowBuffered = false;
      break;
    case tmRowHeader:
      ReadRowHeader(R, FColumns.size(), FPresent, FHasBits);
      break;
    case tmBitVector:
      ReadBitVector(R, FColumns.size(), FPresent);
      FHasBits = true;
      break;
    case tmRowData:
      if (FKind == dkDml && FReturningBinds > 0 && FReturningBinds <= FBinds.size()) {
        ReadReturnedRows(R, MaxStringSize);
      } else if (FKind == dkPlSql || (FColumns.empty() && !FDirections.empty())) {
        ReadOutBinds(R, MaxStringSize);
      } else {
        if (!BytesAlone)
          BytesAlone = BytesAloneColumns(MaxStringSize);
        ReadRow(R, MaxStringSize, BytesAlone);
      }
      if (FBuffered.size() > FRowLimit)
        RaiseProtocol(SDirectCountLimit, {"row", static_cast<unsigned>(FBuffered.size()),
                                          static_cast<unsigned>(FRowLimit)});
      break;
    case tmIoVector:
      FDirections = ReadIoVector(R);
      if (FDirections.size() != FBinds.size())
        RaiseProtocol(SDirectCountLimit,
                      {"bind direction", static_cast<unsigned>(FDirections.size()),
                       static_cast<unsigned>(FBinds.size())});
      break;
    case tmParameter:
      ReadExecuteParameter(R, false, Counts);
      break;
    case tmImplicitResultSet: {
      // Cursors a PL/SQL block returned: each an opaque key, its select
      // list and its id.
      const uint32_t N = R.ReadUB4();
      if (N > TtcMaxBinds)
        RaiseProtocol(SDirectCountLimit, {"implicit result", N, TtcMaxBinds});
      for (uint32_t I = 0; I < N; ++I) {
        R.Skip(R.ReadU8());
        TDirectValue V;
        V.CursorColumns =
            std::make_shared<std::vector<TDirectColumn>>(ReadDescribeBody(R, FieldVersion));
        V.CursorId = R.ReadUB2();
        V.Null = V.CursorId == 0;
        FImplicit.push_back(std::move(V));
      }
      break;
    }
    default:
      if (ReadCommonMessage(R, Type, FieldVersion, FEnd, "a statement call"))
        return;
    }
  }
}

} // namespace renovo
