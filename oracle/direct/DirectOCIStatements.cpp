// oracle/direct/DirectOCIStatements.cpp - the statement entries of the call
// table: prepare, binds (by name and position, arrays, callbacks), execute,
// defines (strided and through callbacks) and fetch, with the caller's text
// converted between its character set and the session's.
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "platform/CodePages.h"
#include "rtl/ShortCopy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace renovo {

// --- character sets ------------------------------------------------------

// The code page of the caller's text: its character set id, 0 meaning the
// process ANSI code page (a Direct environment is never a UTF-16 one).
// 0 for a set the process cannot convert.
static uint32_t KnownCallerPage(ub2 Csid) {
  if (Csid == 0)
    return AnsiCodePage();
  const uint32_t Page = CharsetIdToCodePage(Csid);
  return Page != 0 && IsCodePageSupported(Page) ? Page : 0;
}

static uint32_t CallerPage(ub2 Csid) {
  const uint32_t Page = KnownCallerPage(Csid);
  if (Page == 0)
    RaiseDirect(SDirectApiCharset, {Csid});
  return Page;
}

// The session sends text in UTF-8, national text in UTF-16BE.
static uint32_t SessionPage(bool National) {
  return National ? 1201 : CP_UTF8;
}

std::string SessionToCaller(const std::string& Text, bool National, ub2 Csid) {
  const uint32_t From = SessionPage(National), To = CallerPage(Csid);
  if (From == To || Text.empty())
    return Text;
  return StringToCodePage(CodePageToString(Text, From), To);
}

// Text of the caller that is UTF-8 already, as the session takes it: bytes
// that are no UTF-8 become U+FFFD, as in every conversion of text (a lone
// surrogate of UTF-16 text does the same), so the server never receives
// text that is not in its character set.
static void AssignWellFormedUtf8(std::string_view Text, std::string& Out) {
  if (Utf8WellFormedLength(Text) == Text.size())
    Out.assign(Text);
  else
    Out = StringToUtf8(Utf8ToString(Text));
}

void CallerToSession(std::string_view Text, bool National, ub2 Csid, std::string& Out) {
  const uint32_t From = CallerPage(Csid), To = SessionPage(National);
  if (From == To && To == CP_UTF8)
    AssignWellFormedUtf8(Text, Out);
  else if (From == To || Text.empty())
    Out.assign(Text);
  else
    Out = StringToCodePage(CodePageToString(std::string(Text), From), To);
}

std::string CallerToSession(std::string_view Text, bool National, ub2 Csid) {
  std::string Out;
  CallerToSession(Text, National, Csid, Out);
  return Out;
}

std::string CallerText(bool Utf16, const OraText* P, sb4 Len) {
  if (!P)
    return {};
  const auto* C = reinterpret_cast<const char*>(P);
  size_t N = 0;
  if (Len >= 0)
    N = static_cast<size_t>(Len);
  else if (Utf16)
    while (C[N] || C[N + 1])
      N += 2;
  else
    N = std::strlen(C);
  const uint32_t Page = Utf16 ? 1200 : AnsiCodePage();
  std::string T(C, N);
  if (Page != CP_UTF8)
    return StringToUtf8(CodePageToString(T, Page));
  std::string Out;
  AssignWellFormedUtf8(T, Out);
  return Out;
}

std::string ToCallerText(bool Utf16, const std::string& Utf8) {
  const uint32_t Page = Utf16 ? 1200 : AnsiCodePage();
  return Page == CP_UTF8 ? Utf8 : StringToCodePage(Utf8ToString(Utf8), Page);
}

size_t CallerBytesPerUnit(ub2 Csid) {
  const uint32_t Page = CallerPage(Csid);
  if (Page == 1200 || Page == 1201)
    return 2;
  const int Id = Csid ? Csid : CodePageToCharsetId(Page, 9200);
  return Id ? static_cast<size_t>(std::min(MaxCharBytes(Id), 3)) : 3;
}

bool CallerIsUtf16(ub2 Csid) {
  const uint32_t Page = CallerPage(Csid);
  return Page == 1200 || Page == 1201;
}

void CheckCallback(sb4 Result) {
  if (Result != OCI_CONTINUE)
    RaiseDirect(SDirectApiCallback, {Result});
}

// --- statement texts -----------------------------------------------------

// The first words of a statement, upper-cased, comments and blanks skipped,
// "OR REPLACE" dropped: {"CREATE", "PACKAGE"} for "create or replace
// package ...".
static std::vector<std::string> LeadingWords(const std::string& Sql) {
  std::vector<std::string> Words;
  size_t P = 0;
  while (P < Sql.size() && Words.size() < 4) {
    const char C = Sql[P];
    if (Sql.compare(P, 2, "--") == 0) {
      P = Sql.find('\n', P);
      if (P == std::string::npos)
        break;
    } else if (Sql.compare(P, 2, "/*") == 0) {
      P = Sql.find("*/", P + 2);
      if (P == std::string::npos)
        break;
      P += 2;
    } else if (std::isalpha(static_cast<unsigned char>(C))) {
      std::string W;
      while (P < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[P])) || Sql[P] == '_'))
        W += static_cast<char>(std::toupper(static_cast<unsigned char>(Sql[P++])));
      Words.push_back(std::move(W));
    } else if (std::isspace(static_cast<unsigned char>(C)) || C == '(') {
      ++P;
    } else {
      break;
    }
  }
  if (Words.size() >= 3 && Words[1] == "OR" && Words[2] == "REPLACE")
    Words.erase(Words.begin() + 1, Words.begin() + 3);
  Words.resize(2);
  return Words;
}

ub2 StatementType(const TDirectStatement& S) {
  if (S.Adopted()) // a REF CURSOR: a query without a text of its own
    return OCI_STMT_SELECT;
  static const std::pair<const char*, ub2> Types[] = {
      {"SELECT", OCI_STMT_SELECT},   {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
      {"DELETE", OCI_STMT_DELETE},   {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
      {"DROP", OCI_STMT_DROP},       {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
      {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},     {"MERGE", OCI_STMT_MERGE},
      {"EXPLAIN", OCI_STMT_EXPLAIN1}};
  const std::string W = LeadingWords(S.Sql())[0];
  for (const auto& [Word, Type] : Types)
    if (W == Word)
      return Type;
  return 0;
}

// The SQL function code of the version 7 interface, which callers read for
// statements whose type is none of the common ones: the first two words
// decide, or the first alone.
ub2 FunctionCode(const TDirectStatement& S) {
  static const std::pair<const char*, ub2> Codes[] = {{"CREATE TABLE", 1},
                                                      {"INSERT", 3},
                                                      {"SELECT", 4},
                                                      {"WITH", 4},
                                                      {"UPDATE", 5},
                                                      {"DROP VIEW", 7},
                                                      {"DROP TABLE", 8},
                                                      {"DELETE", 9},
                                                      {"CREATE VIEW", 10},
                                                      {"DROP USER", 11},
                                                      {"CREATE ROLE", 12},
                                                      {"CREATE SEQUENCE", 13},
                                                      {"ALTER SEQUENCE", 14},
                                                      {"DROP SEQUENCE", 16},
                                                      {"CREATE USER", 19},
                                                      {"CREATE INDEX", 20},
                                                      {"DROP INDEX", 21},
                                                      {"CREATE PROCEDURE", 24},
                                                      {"ALTER PROCEDURE", 25},
                                                      {"ALTER TABLE", 26},
                                                      {"EXPLAIN", 27},
                                                      {"GRANT", 28},
                                                      {"REVOKE", 29},
                                                      {"CREATE SYNONYM", 30},
                                                      {"DROP SYNONYM", 31},
                                                      {"SET TRANSACTION", 33},
                                                      {"BEGIN", 34},
                                                      {"DECLARE", 34},
                                                      {"CALL", 34},
                                                      {"LOCK TABLE", 35},
                                                      {"RENAME", 37},
                                                      {"COMMENT", 38},
                                                      {"ALTER INDEX", 41},
                                                      {"ALTER SESSION", 52},
                                                      {"ALTER USER", 53},
                                                      {"COMMIT", 54},
                                                      {"ROLLBACK", 55},
                                                      {"SAVEPOINT", 56},
                                                      {"CREATE TRIGGER", 59},
                                                      {"ALTER TRIGGER", 60},
                                                      {"DROP TRIGGER", 61},
                                                      {"DROP PROCEDURE", 68},
                                                      {"CREATE TYPE", 77},
                                                      {"DROP TYPE", 78},
                                                      {"TRUNCATE TABLE", 85},
                                                      {"CREATE FUNCTION", 91},
                                                      {"DROP FUNCTION", 93},
                                                      {"CREATE PACKAGE", 94},
                                                      {"DROP PACKAGE", 96},
                                                      {"MERGE", 189}};
  if (S.Adopted())
    return 4;
  const auto W = LeadingWords(S.Sql());
  const std::string Two = W[0] + " " + W[1];
  for (const auto& [Words, Code] : Codes)
    if (Two == Words || W[0] == Words)
      return Code;
  return 0;
}

// The key a bind name is matched by, as Oracle matches it: a quoted name
// ("Key Id", :"Key Id") keeps its case without the quotes, any other is
// upper-cased; a leading colon is dropped.
static std::string BindKey(std::string Name) {
  if (!Name.empty() && Name[0] == ':')
    Name.erase(0, 1);
  if (Name.size() >= 2 && Name.front() == '"' && Name.back() == '"')
    return Name.substr(1, Name.size() - 2);
  for (char& C : Name)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Name;
}

// Placeholder names (bind keys) in the order of the text, quotes and
// comments skipped; a PL/SQL block names each once.
static std::vector<std::string> Placeholders(const std::string& Sql, bool Unique) {
  std::vector<std::string> Names;
  auto Add = [&](std::string N) {
    if (!Unique || std::find(Names.begin(), Names.end(), N) == Names.end())
      Names.push_back(std::move(N));
  };
  for (size_t I = 0; I < Sql.size(); ++I) {
    const char C = Sql[I];
    if (C == ':' && I + 1 < Sql.size() && Sql[I + 1] == '"') {
      const size_t E = Sql.find('"', I + 2);
      if (E == std::string::npos)
        break;
      Add(Sql.substr(I + 2, E - I - 2));
      I = E;
    } else if (C == '\'' || C == '"') {
      const size_t E = Sql.find(C, I + 1);
      I = E == std::string::npos ? Sql.size() : E;
    } else if (C == '-' && I + 1 < Sql.size() && Sql[I + 1] == '-') {
      const size_t E = Sql.find('\n', I);
      I = E == std::string::npos ? Sql.size() : E;
    } else if (C == '/' && I + 1 < Sql.size() && Sql[I + 1] == '*') {
      const size_t E = Sql.find("*/", I + 2);
      I = E == std::string::npos ? Sql.size() : E + 1;
    } else if (C == ':' && I + 1 < Sql.size() &&
               (std::isalnum(static_cast<unsigned char>(Sql[I + 1])) || Sql[I + 1] == '_')) {
      size_t E = I + 1;
      while (E < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[E])) || Sql[E] == '_' ||
                                Sql[E] == '$' || Sql[E] == '#'))
        ++E;
      Add(BindKey(Sql.substr(I + 1, E - I - 1)));
      I = E - 1;
    }
  }
  return Names;
}

// A BINARY_DOUBLE or BINARY_FLOAT as the server sends it: big-endian IEEE
// bits, the sign bit set on positive values and every bit inverted on
// negative ones, so that the bytes sort as the numbers do.
double BinaryReal(const std::string& Bytes) {
  if (Bytes.size() != 4 && Bytes.size() != 8)
    RaiseProtocol(SDirectBinaryReal, {static_cast<unsigned>(Bytes.size())});
  uint64_t Bits = 0;
  for (char C : Bytes)
    Bits = Bits << 8 | static_cast<uint8_t>(C);
  const unsigned Width = static_cast<unsigned>(Bytes.size() * 8);
  const uint64_t Sign = uint64_t(1) << (Width - 1);
  const uint64_t All = Width == 64 ? ~uint64_t(0) : (uint64_t(1) << Width) - 1;
  Bits = (Bits & Sign) ? Bits & ~Sign : ~Bits & All;
  if (Width == 64) {
    double D;
    std::memcpy(&D, &Bits, 8);
    return D;
  }
  const auto Low = static_cast<uint32_t>(Bits);
  float F;
  std::memcpy(&F, &Low, 4);
  return F;
}

// The server's bytes of a BINARY_DOUBLE (8 bytes) or, with Float, a
// BINARY_FLOAT (4 bytes): the inverse of BinaryReal.
std::string BinaryRealBytes(double Value, bool Float) {
  uint64_t Bits;
  if (Float) {
    const auto F = static_cast<float>(Value);
    uint32_t B32;
    std::memcpy(&B32, &F, 4);
    Bits = B32;
  } else {
    std::memcpy(&Bits, &Value, 8);
  }
  const unsigned Width = Float ? 32 : 64;
  const uint64_t Sign = uint64_t(1) << (Width - 1);
  const uint64_t All = Width == 64 ? ~uint64_t(0) : (uint64_t(1) << Width) - 1;
  Bits = (Bits & Sign) ? ~Bits & All : Bits | Sign;
  std::string Out;
  for (int S = static_cast<int>(Width) - 8; S >= 0; S -= 8)
    Out += static_cast<char>(Bits >> S);
  return Out;
}

namespace {

// --- prepare ---------------------------------------------------------------

// A new statement object for the text on Conn (nullptr: the connection is
// taken from the service context at execute); binds and defines are kept.
void Attach(TStmt& St, std::shared_ptr<TDirectConnection> Conn, const std::string& Sql) {
  St.Statement.reset(); // its cursor is queued on the connection it was made for
  St.Conn = std::move(Conn);
  St.Statement = std::make_unique<TDirectStatement>(St.Conn.get());
  St.Statement->Prepare(Sql);
  St.Fetched = 0;
  St.Executed = false;
  St.Exhausted = false;
}

void PrepareText(TStmt& St, std::shared_ptr<TDirectConnection> Conn, const OraText* Text_,
                 ub4 Length) {
  if (!Text_)
    RaiseDirect(SDirectApiNoText, {});
  St.Binds.clear();
  St.Defines.clear();
  St.ByPosition.clear();
  Attach(St, std::move(Conn), CallerText(St.Utf16, Text_, static_cast<sb4>(Length)));
}

sword RENOVO_OCI_CALL StmtPrepare3(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp,
                                   const OraText* stmt, ub4 stmt_len, ub4, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!S || !St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    Connected(S);
    PrepareText(*St, S->Server->Conn, stmt, stmt_len);
    return OCI_SUCCESS;
  });
}

// Without a service context: the statement meets its connection at execute.
sword RENOVO_OCI_CALL StmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt,
                                  ub4 stmt_len, ub4, ub4) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    PrepareText(*St, nullptr, stmt, stmt_len);
    return OCI_SUCCESS;
  });
}

// A new statement handle on the service context. There is no statement cache
// in Direct mode: a key alone finds nothing, and the handle is freed with
// OCIHandleFree.
sword RENOVO_OCI_CALL StmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                   const OraText* stmt, ub4 stmt_len, const OraText*, ub4, ub4,
                                   ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S || !stmtp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    Connected(S);
    auto St = std::make_unique<TStmt>();
    St->Utf16 = S->Utf16;
    St->Env = S->Env;
    PrepareText(*St, S->Server->Conn, stmt, stmt_len);
    *stmtp = St.release();
    return OCI_SUCCESS;
  });
}

// --- binds -----------------------------------------------------------------

bool BindTypeServed(ub2 Type) {
  switch (Type) {
  case SQLT_CHR:
  case SQLT_INT:
  case SQLT_UIN:
  case SQLT_FLT:
  case SQLT_BFLOAT:
  case SQLT_BDOUBLE:
  case SQLT_STR:
  case SQLT_VNU:
  case SQLT_DAT:
  case SQLT_LNG:
  case SQLT_BIN:
  case SQLT_LBI:
  case SQLT_AFC:
  case SQLT_CLOB:
  case SQLT_BLOB:
  case SQLT_BFILE:
  case SQLT_NTY: // with OCIBindObject
  case SQLT_RSET:
  case SQLT_REF:
  case SQLT_TIMESTAMP: // a descriptor's address in each element
  case SQLT_TIMESTAMP_TZ:
  case SQLT_TIMESTAMP_LTZ:
  case SQLT_INTERVAL_YM:
  case SQLT_INTERVAL_DS:
  case SQLT_RDD: // a ROWID descriptor's address
    return true;
  default:
    return false;
  }
}

// The descriptor kind a define of a date-time or interval type fills; 0
// for other types.
ub4 DateTimeDescriptorKind(ub2 Type) {
  switch (Type) {
  case SQLT_TIMESTAMP:
    return OCI_DTYPE_TIMESTAMP;
  case SQLT_TIMESTAMP_TZ:
    return OCI_DTYPE_TIMESTAMP_TZ;
  case SQLT_TIMESTAMP_LTZ:
    return OCI_DTYPE_TIMESTAMP_LTZ;
  case SQLT_INTERVAL_YM:
    return OCI_DTYPE_INTERVAL_YM;
  case SQLT_INTERVAL_DS:
    return OCI_DTYPE_INTERVAL_DS;
  default:
    return 0;
  }
}

// Numbers and dates are read and written at the buffer's own size.
void CheckBufferSize(ub2 Type, sb4 Size) {
  bool Fits = true;
  switch (Type) {
  case SQLT_INT:
  case SQLT_UIN:
    Fits = Size == 1 || Size == 2 || Size == 4 || Size == 8;
    break;
  case SQLT_FLT:
    Fits = Size == 4 || Size == 8;
    break;
  case SQLT_BFLOAT:
    Fits = Size == 4;
    break;
  case SQLT_BDOUBLE:
    Fits = Size == 8;
    break;
  case SQLT_DAT:
    Fits = Size >= 7;
    break;
  case SQLT_VNU:
    Fits = Size >= 22;
    break;
  default:
    break;
  }
  if (!Fits)
    RaiseDirect(SDirectUnsupportedType, {Type});
}

bool IsTextType(ub2 Type) {
  return Type == SQLT_CHR || Type == SQLT_STR || Type == SQLT_AFC || Type == SQLT_LNG;
}

// Finds or makes the bind of a name (Position 0) or a position.
sword MakeBind(TStmt* St, OCIBind** bindp, OCIError* errhp, std::string Name, ub4 Position,
               void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub4 maxarr_len,
               ub4* curelep, ub4 mode) {
  if (!St || !bindp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    Name = BindKey(std::move(Name));
    if (Name.empty() && Position == 0)
      RaiseDirect(SDirectBadBind, {0, u""});
    if (!BindTypeServed(dty))
      RaiseDirect(SDirectUnsupportedType, {dty});
    CheckBufferSize(dty, value_sz);
    // A PL/SQL index-by table: its elements lie in the buffers as an
    // array's, their count in *curelep.
    const bool Table = maxarr_len > 0 && curelep;
    if (Table && (mode & OCI_DATA_AT_EXEC))
      RaiseDirect(SDirectApiUnsupported, {u"PL/SQL table binds through callbacks"});
    if (Table && (dty == SQLT_RSET || dty == SQLT_NTY || dty == SQLT_REF))
      RaiseDirect(SDirectApiUnsupported, {u"PL/SQL tables of cursors, objects or REFs"});
    TBind* B = nullptr;
    for (auto& Old : St->Binds)
      if (Position ? Old->Position == Position : Old->Name == Name)
        B = Old.get();
    if (!B) {
      St->Binds.push_back(std::make_unique<TBind>());
      B = St->Binds.back().get();
    }
    *B = TBind();
    B->Utf16 = St->Utf16;
    B->Name = Name;
    B->Position = Position;
    B->Value = valuep;
    B->Size = value_sz;
    B->Type = dty;
    B->Ind = static_cast<sb2*>(indp);
    B->Len = alenp;
    B->DataAtExec = (mode & OCI_DATA_AT_EXEC) != 0;
    B->MaxElements = Table ? maxarr_len : 0;
    B->CurElements = Table ? curelep : nullptr;
    *bindp = B;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL BindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                 const OraText* placeholder, sb4 placeh_len, void* valuep,
                                 sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2*,
                                 ub4 maxarr_len, ub4* curelep, ub4 mode) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  return MakeBind(St, bindp, errhp, St ? CallerText(St->Utf16, placeholder, placeh_len) : "", 0,
                  valuep, value_sz, dty, indp, alenp, maxarr_len, curelep, mode);
}

sword RENOVO_OCI_CALL BindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                                void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2*,
                                ub4 maxarr_len, ub4* curelep, ub4 mode) {
  if (position == 0)
    return Guard(errhp, [&](TErr*) -> sword { RaiseDirect(SDirectBadBind, {0, u""}); });
  return MakeBind(As<TStmt>(stmtp, OCI_HTYPE_STMT), bindp, errhp, {}, position, valuep, value_sz,
                  dty, indp, alenp, maxarr_len, curelep, mode);
}

sword RENOVO_OCI_CALL BindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                        ub4 alskip, ub4) {
  TBind* B = As<TBind>(bindp, OCI_HTYPE_BIND);
  if (!B)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    B->ValueSkip = pvskip;
    B->IndSkip = indskip;
    B->LenSkip = alskip;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL BindDynamic(OCIBind* bindp, OCIError* errhp, void* ictxp,
                                  OCICallbackInBind icbfp, void* octxp, OCICallbackOutBind ocbfp) {
  TBind* B = As<TBind>(bindp, OCI_HTYPE_BIND);
  if (!B)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    B->InContext = ictxp;
    B->InCallback = icbfp;
    B->OutContext = octxp;
    B->OutCallback = ocbfp;
    return OCI_SUCCESS;
  });
}

// Element I of an array bind (or of strided record buffers).
template <class T>
T* Element(void* Base, ub4 Skip, size_t Natural, ub4 I) {
  if (!Base)
    return nullptr;
  return reinterpret_cast<T*>(static_cast<uint8_t*>(Base) + (Skip ? Skip : Natural) * I);
}

void* BindValue(const TBind& B, ub4 I) {
  // A descriptor's element is its address, whatever size the caller named.
  const size_t Natural = DateTimeDescriptorKind(B.Type) != 0 || B.Type == SQLT_RDD
                             ? OCIPointerCellSize
                             : static_cast<size_t>(std::max<sb4>(B.Size, 0));
  return Element<uint8_t>(B.Value, B.ValueSkip, Natural, I);
}

// A ROWID's text: 18 digits, in bytes of the widest character set.
constexpr uint32_t RowidTextMax = 18 * 4;

// The wire type and the largest value of a date-time or interval bind.
uint8_t DateTimeWireType(ub2 Type) {
  switch (Type) {
  case SQLT_TIMESTAMP_TZ:
    return owTimestampTZ;
  case SQLT_TIMESTAMP_LTZ:
    return owTimestampLTZ;
  case SQLT_INTERVAL_YM:
    return owIntervalYM;
  case SQLT_INTERVAL_DS:
    return owIntervalDS;
  default:
    return owTimestamp;
  }
}
uint32_t DateTimeWireSize(ub2 Type) {
  switch (Type) {
  case SQLT_TIMESTAMP_TZ:
    return 13;
  case SQLT_INTERVAL_YM:
    return 5;
  default:
    return 11;
  }
}

// The bytes of the date-time or interval descriptor whose address the cell
// at P holds; nullptr when the cell holds none of the bind's kind.
const TBytes* DescriptorBytes(const void* P, ub2 Type) {
  const ub4 Kind = DateTimeDescriptorKind(Type);
  void* Desc = nullptr;
  std::memcpy(&Desc, P, sizeof Desc);
  if (Kind == OCI_DTYPE_INTERVAL_YM || Kind == OCI_DTYPE_INTERVAL_DS) {
    auto* D = As<TIntervalDesc>(Desc, Kind);
    return D ? &D->Value->Value() : nullptr;
  }
  auto* D = As<TDateTimeDesc>(Desc, Kind);
  return D ? &D->Value.Value() : nullptr;
}
sb2* BindInd(const TBind& B, ub4 I) {
  return Element<sb2>(B.Ind, B.IndSkip, sizeof(sb2), I);
}
ub2* BindLen(const TBind& B, ub4 I) {
  return Element<ub2>(B.Len, B.LenSkip, sizeof(ub2), I);
}

// The value of element I through the in-bind callback, piece by piece.
void ValueFromCallback(TBind& B, ub4 I, TDirectValue& V) {
  constexpr size_t MaxEmptyPieces = 1000;
  V.Null = false;
  ub1 Asked = OCI_FIRST_PIECE;
  for (size_t Empty = 0;;) {
    void* Buf = nullptr;
    ub4 Len = 0;
    ub1 Piece = Asked;
    void* Ind = nullptr;
    CheckCallback(B.InCallback(B.InContext, &B, I, 0, &Buf, &Len, &Piece, &Ind));
    if (Ind && *static_cast<sb2*>(Ind) < 0)
      V.Null = true;
    if (Buf && Len > 0) {
      V.Bytes.append(static_cast<const char*>(Buf), Len);
      Empty = 0;
    } else if (++Empty > MaxEmptyPieces) {
      RaiseDirect(SDirectApiCallback, {static_cast<int>(Piece)});
    }
    if (Piece == OCI_LAST_PIECE || Piece == OCI_ONE_PIECE)
      break;
    if (V.Bytes.size() > static_cast<size_t>(INT32_MAX))
      RaiseDirect(SDirectBadBind, {static_cast<int>(I + 1), Utf8ToString(B.Name)});
    Asked = OCI_NEXT_PIECE;
  }
  if (V.Null)
    V.Bytes.clear();
}

int64_t ReadInt(const uint8_t* P, sb4 Size) {
  switch (Size) {
  case 1:
    return static_cast<int8_t>(*P);
  case 2: {
    int16_t X;
    std::memcpy(&X, P, 2);
    return X;
  }
  case 4: {
    int32_t X;
    std::memcpy(&X, P, 4);
    return X;
  }
  default: {
    int64_t X;
    std::memcpy(&X, P, 8);
    return X;
  }
  }
}

uint64_t ReadUnsigned(const uint8_t* P, sb4 Size) {
  const int64_t I = ReadInt(P, Size);
  return Size >= 8 ? static_cast<uint64_t>(I)
                   : static_cast<uint64_t>(I) & ((uint64_t(1) << (Size * 8)) - 1);
}

double ReadReal(const uint8_t* P, sb4 Size) {
  if (Size == 4) {
    float F;
    std::memcpy(&F, P, 4);
    return F;
  }
  double D;
  std::memcpy(&D, P, 8);
  return D;
}

// The bytes of a terminated text of at most Size bytes, before its zero
// character (two zero bytes at an even offset in UTF-16).
size_t TerminatedLength(const uint8_t* P, size_t Size, bool Wide) {
  if (!Wide)
    return strnlen(reinterpret_cast<const char*>(P), Size);
  size_t N = 0;
  while (N + 1 < Size && (P[N] || P[N + 1]))
    N += 2;
  return std::min(N, Size & ~size_t(1));
}

// The wire form of one bind: its type, and the value of each execution from
// element First on.
// Recycled: the values of the bind's last execution, whose room the new
// ones take (a batch then allocates nothing for its values' slots).
TDirectBind WireBind(TBind& B, ub4 First, ub4 Count, bool PlSql, ub2 SvcCsid,
                     std::vector<TDirectValue>&& Recycled) {
  const ub2 Csid = renovo::DefaultCsid(B.Csid, SvcCsid, B.Utf16);
  TDirectBind W;
  W.Values = std::move(Recycled);
  W.Out = true; // the caller's buffer gets the value back when the server sends one
  const bool National = B.CsForm == 2;
  switch (B.Type) {
  case SQLT_INT:
  case SQLT_UIN:
  case SQLT_FLT:
  case SQLT_BFLOAT:
  case SQLT_BDOUBLE:
  case SQLT_VNU:
    W.Type = owNumber;
    W.CsForm = 0;
    W.MaxSize = 22;
    break;
  case SQLT_DAT:
    W.Type = owDate;
    W.CsForm = 0;
    W.MaxSize = 7;
    break;
  case SQLT_BIN:
  case SQLT_LBI:
    W.Type = B.Type == SQLT_BIN ? owRaw : owLongRaw;
    W.CsForm = 0;
    break;
  case SQLT_BLOB:
  case SQLT_CLOB:
    W.Type = B.Type == SQLT_BLOB ? owBlob : owClob;
    W.CsForm = B.Type == SQLT_BLOB ? 0 : B.CsForm;
    break;
  case SQLT_BFILE:
    W.Type = owBfile;
    W.CsForm = 0;
    break;
  case SQLT_RDD: // as its text, which the server takes for a ROWID
    W.Type = owVarchar;
    W.CsForm = 1;
    W.MaxSize = RowidTextMax;
    break;
  case SQLT_TIMESTAMP:
  case SQLT_TIMESTAMP_TZ:
  case SQLT_TIMESTAMP_LTZ:
  case SQLT_INTERVAL_YM:
  case SQLT_INTERVAL_DS:
    W.Type = DateTimeWireType(B.Type);
    W.CsForm = 0;
    W.MaxSize = DateTimeWireSize(B.Type);
    break;
  case SQLT_NTY:
  case SQLT_REF:
    if (!B.ObjectType)
      RaiseDirect(SDirectApiNoObjectType, {B.Name.empty() ? Utf8ToString(std::to_string(B.Position))
                                                          : Utf8ToString(B.Name)});
    W.Type = B.Type == SQLT_REF ? owRef : owObject;
    W.CsForm = 0;
    W.TypeOid = ObjectBindTypeOid(B);
    W.Values.clear();
    // An object's indicator is the instance's (or the one OCIBindObject
    // named); a REF has none but the bind's own.
    for (ub4 I = First; I < First + Count; ++I) {
      const sb2* Ind = B.Type == SQLT_REF ? BindInd(B, I) : nullptr;
      W.Values.push_back(Ind && *Ind < 0 ? TDirectValue() : ObjectBindValue(B, I, Csid));
    }
    return W;
  default: // text
    W.Type = B.Type == SQLT_LNG ? owLong : owVarchar;
    W.CsForm = National ? 2 : 1;
    break;
  }
  if (W.MaxSize == 0 && !B.DataAtExec && B.Type != SQLT_BLOB && B.Type != SQLT_CLOB &&
      B.Type != SQLT_BFILE)
    W.MaxSize = static_cast<uint32_t>(std::max<sb4>(B.Size, 1)) *
                (IsTextType(B.Type) ? (National ? 2 : 4) : 1);
  size_t Longest = 0;
  // The values of the last execution are overwritten in place: their texts'
  // room is used again.
  W.Values.resize(Count);
  for (ub4 I = First; I < First + Count; ++I) {
    TDirectValue& V = W.Values[I - First];
    V.Clear();
    if (B.DataAtExec) {
      // No in-callback: an OUT-only value, sent as NULL.
      if (B.InCallback)
        ValueFromCallback(B, I, V);
      if (!V.Null && IsTextType(B.Type))
        V.Bytes = CallerToSession(V.Bytes, National, Csid);
      Longest = std::max(Longest, V.Bytes.size());
      continue;
    }
    const sb2* Ind = BindInd(B, I);
    const auto* P = static_cast<const uint8_t*>(BindValue(B, I));
    V.Null = (Ind && *Ind < 0) || !P;
    if (!V.Null) {
      const ub2* Len = BindLen(B, I);
      const size_t Size = Len ? *Len : static_cast<size_t>(std::max<sb4>(B.Size, 0));
      uint8_t N[22];
      switch (B.Type) {
      case SQLT_INT:
        V.Bytes.assign(reinterpret_cast<char*>(N),
                       static_cast<size_t>(TOCINumber::FromInt(ReadInt(P, B.Size), 8, 2, N)));
        break;
      case SQLT_UIN:
        V.Bytes.assign(reinterpret_cast<char*>(N),
                       static_cast<size_t>(TOCINumber::FromInt(
                           static_cast<int64_t>(ReadUnsigned(P, B.Size)), 8, 0, N)));
        break;
      case SQLT_FLT:
      case SQLT_BFLOAT:
      case SQLT_BDOUBLE:
        V.Bytes.assign(reinterpret_cast<char*>(N),
                       static_cast<size_t>(TOCINumber::FromReal(ReadReal(P, B.Size), 8, N)));
        break;
      case SQLT_DAT:
        V.Bytes.assign(reinterpret_cast<const char*>(P), 7);
        break;
      case SQLT_VNU:
        V.Bytes.assign(reinterpret_cast<const char*>(P + 1), std::min<size_t>(P[0], 21));
        break;
      case SQLT_BIN:
      case SQLT_LBI:
        V.Bytes.assign(reinterpret_cast<const char*>(P), Size);
        break;
      case SQLT_BLOB:
      case SQLT_CLOB:
      case SQLT_BFILE: {
        TLocator* L = nullptr;
        std::memcpy(&L, P, sizeof L);
        if (!As<TLocator>(L, B.Type == SQLT_BFILE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB))
          RaiseDirect(SDirectBadBind, {static_cast<int>(I + 1), Utf8ToString(B.Name)});
        V.Null = !L->Initialized;
        if (L->Initialized)
          V.Bytes = L->Lob.Locator;
        break;
      }
      case SQLT_RDD: {
        TRowidDesc* D = nullptr;
        std::memcpy(&D, P, sizeof D);
        if (!As<TRowidDesc>(D, OCI_DTYPE_ROWID))
          RaiseDirect(SDirectBadBind, {static_cast<int>(I + 1), Utf8ToString(B.Name)});
        V.Bytes = DirectRowidText(D->Bytes);
        V.Null = V.Bytes.empty();
        break;
      }
      case SQLT_TIMESTAMP:
      case SQLT_TIMESTAMP_TZ:
      case SQLT_TIMESTAMP_LTZ:
      case SQLT_INTERVAL_YM:
      case SQLT_INTERVAL_DS: {
        const TBytes* Bytes = DescriptorBytes(P, B.Type);
        if (!Bytes)
          RaiseDirect(SDirectBadBind, {static_cast<int>(I + 1), Utf8ToString(B.Name)});
        V.Null = Bytes->empty();
        V.Bytes.assign(Bytes->begin(), Bytes->end());
        break;
      }
      default: {
        size_t L = Size;
        if (B.Type == SQLT_STR)
          L = TerminatedLength(P, L, CallerIsUtf16(Csid));
        CallerToSession(std::string_view(reinterpret_cast<const char*>(P), L), National, Csid,
                        V.Bytes);
        break;
      }
      }
    }
  }
  // A value given through callbacks is as long as the pieces make it; what a
  // PL/SQL block may give back is held to the block's limit.
  constexpr size_t PlSqlLimit = 32767;
  if (B.DataAtExec && PlSql)
    W.MaxSize = static_cast<uint32_t>(std::clamp<size_t>(
        std::max<size_t>(Longest, static_cast<size_t>(std::max<sb4>(B.Size, 1))), 1, PlSqlLimit));
  // A value only received (a RETURNING target) is as long as the caller
  // said, within a column's limit.
  else if (B.DataAtExec && !B.InCallback && B.Size > 0)
    W.MaxSize = static_cast<uint32_t>(std::min<size_t>(
        static_cast<size_t>(B.Size) * (IsTextType(B.Type) ? (National ? 2 : 4) : 1), PlSqlLimit));
  return W;
}

// --- REF CURSORs -------------------------------------------------------------

// The statement handle in a caller's cell (a REF CURSOR bind or define);
// What and Position name the bind or define in the error.
TStmt* CursorHandle(const void* Cell, const TStmt& Owner, const char16_t* What, int Position) {
  TStmt* H = nullptr;
  if (Cell)
    std::memcpy(&H, Cell, sizeof H);
  if (!As<TStmt>(H, OCI_HTYPE_STMT))
    RaiseDirect(SDirectApiNotACursor, {What, Position});
  if (H == &Owner)
    RaiseDirect(SDirectApiCursorElsewhere, {What, Position});
  return H;
}

// A REF CURSOR bind: the cursor the handle holds goes in when the server
// opened it (a cursor passed back); otherwise none, and the server's cursor
// comes back through the same handle.
TDirectBind CursorBind(TBind& B, const TStmt& St, int Position) {
  TDirectBind W;
  W.Type = owCursor;
  W.CsForm = 0;
  W.Out = true;
  TDirectValue V;
  const TStmt* H = CursorHandle(B.Value, St, u"bind", Position);
  const sb2* Ind = BindInd(B, 0);
  if (!(Ind && *Ind < 0) && H->Statement && H->Statement->Adopted() && H->Executed) {
    if (H->Conn != St.Conn)
      RaiseDirect(SDirectApiCursorElsewhere, {u"bind", Position});
    V.CursorId = H->Statement->CursorId();
    V.Null = false;
  }
  W.Values.push_back(std::move(V));
  return W;
}

// The statement handle H takes the cursor V the server opened for a
// statement of Owner; what it held before (a cursor, binds, defines) goes.
// A null value leaves it holding no cursor.
void AdoptCursor(TStmt& H, const TStmt& Owner, const TDirectValue& V) {
  H.Binds.clear();
  H.Defines.clear();
  H.ByPosition.clear();
  H.Fetched = 0;
  H.Exhausted = false;
  H.DefaultCsid = Owner.DefaultCsid;
  if (V.Null || !V.CursorColumns) {
    H.Statement.reset(); // its cursor is closed with the next call
    H.Executed = false;
    return;
  }
  if (H.Conn != Owner.Conn || !H.Statement) {
    H.Statement.reset();
    H.Conn = Owner.Conn;
    H.Statement = std::make_unique<TDirectStatement>(H.Conn.get());
  }
  H.Statement->AdoptCursor(V.CursorId, *V.CursorColumns);
  H.Executed = true;
}

// The caller's binds as wire binds, in the order of the placeholders, for
// the executions of elements First to First + Count - 1.
void PrepareBinds(TStmt& St, ub4 First, ub4 Count) {
  std::vector<TDirectBind>& Out = St.Statement->Binds();
  std::vector<std::vector<TDirectValue>> Recycled;
  Recycled.reserve(Out.size());
  for (TDirectBind& Old : Out)
    Recycled.push_back(std::move(Old.Values));
  Out.clear();
  if (St.Binds.empty())
    return;
  const auto Names = Placeholders(St.Statement->Sql(), St.Statement->Kind() == dkPlSql);
  for (size_t I = 0; I < Names.size(); ++I) {
    TBind* B = nullptr;
    for (const auto& Candidate : St.Binds)
      if (Candidate->Position == I + 1 || (!Candidate->Position && Candidate->Name == Names[I]))
        B = Candidate.get();
    if (!B)
      RaiseDirect(SDirectNotAllBound, {static_cast<int>(I + 1), Utf8ToString(Names[I])});
    const bool PlSql = St.Statement->Kind() == dkPlSql;
    std::vector<TDirectValue> Slots =
        I < Recycled.size() ? std::move(Recycled[I]) : std::vector<TDirectValue>();
    if (B->MaxElements > 0) {
      // A table sends the elements its count names, whatever the executions.
      const ub4 Elements = *B->CurElements;
      if (Elements > B->MaxElements)
        RaiseDirect(SDirectApiTableElements,
                    {static_cast<int>(I + 1), Elements, static_cast<unsigned>(B->MaxElements)});
      Out.push_back(WireBind(*B, 0, Elements, PlSql, St.DefaultCsid, std::move(Slots)));
      Out.back().MaxElements = B->MaxElements;
      continue;
    }
    Out.push_back(B->Type == SQLT_RSET
                      ? CursorBind(*B, St, static_cast<int>(I + 1))
                      : WireBind(*B, First, Count, PlSql, St.DefaultCsid, std::move(Slots)));
  }
}

// --- values into the caller's buffers ---------------------------------------

bool IsWireText(uint8_t WireType) {
  return WireType == owVarchar || WireType == owChar || WireType == owLong;
}

struct TTarget {
  ub2 Type;
  sb4 Size;
  ub2 Csid;
};

bool StoreBytes(const std::string& Bytes, const TTarget& T, bool Wide, void* Dest, sb2* Ind,
                ub2* Len);

// The conversions of a non-null value that the fetch loop also takes
// without StoreValue's dispatch (the define's kind is known per fetch).

// A NUMBER as an integer of the target's size (SQLT_INT, SQLT_UIN).
inline void StoreNumberAsInt(const TDirectValue& V, const TTarget& T, uint8_t* D, ub2* Len) {
  const int64_t I =
      TOCINumber::ToInt(reinterpret_cast<const uint8_t*>(V.Bytes.data()),
                        static_cast<int>(V.Bytes.size()), T.Size, T.Type == SQLT_INT ? 2 : 0);
  PutIntOfSize(D, T.Size, I);
  if (Len)
    *Len = static_cast<ub2>(T.Size);
}

// A real as a float or double of the target's size.
inline void StoreReal(double R, const TTarget& T, uint8_t* D, ub2* Len) {
  if (T.Size == 4)
    Put<float>(D, static_cast<float>(R));
  else
    Put<double>(D, R);
  if (Len)
    *Len = static_cast<ub2>(T.Size);
}

// A NUMBER as SQLT_VNU: its length byte, then its bytes.
inline void StoreVarNumber(const TDirectValue& V, uint8_t* D) {
  D[0] = static_cast<uint8_t>(std::min<size_t>(V.Bytes.size(), 21));
  CopyShortBytes(D + 1, V.Bytes.data(), D[0]);
}

// Copies a value into the caller's buffer; returns true when it was cut.
bool StoreValue(const TDirectValue& V, uint8_t WireType, bool National, const TTarget& T,
                void* Dest, sb2* Ind, ub2* Len) {
  if (V.Null) {
    if (Ind)
      *Ind = -1;
    if (Len)
      *Len = 0;
    return false;
  }
  if (Ind)
    *Ind = 0;
  auto* D = static_cast<uint8_t*>(Dest);
  const auto* NumberBytes = reinterpret_cast<const uint8_t*>(V.Bytes.data());
  const int NumberLength = static_cast<int>(V.Bytes.size());
  switch (T.Type) {
  case SQLT_INT:
  case SQLT_UIN:
    if (WireType != owNumber)
      RaiseDirect(SDirectUnsupportedType, {WireType});
    StoreNumberAsInt(V, T, D, Len);
    return false;
  case SQLT_FLT:
  case SQLT_BFLOAT:
  case SQLT_BDOUBLE: {
    if (WireType == owNumber)
      StoreReal(TOCINumber::ToReal(NumberBytes, NumberLength, 8), T, D, Len);
    else if (WireType == owBinaryDouble || WireType == owBinaryFloat)
      StoreReal(BinaryReal(V.Bytes), T, D, Len);
    else
      RaiseDirect(SDirectUnsupportedType, {WireType});
    return false;
  }
  case SQLT_VNU:
    StoreVarNumber(V, D);
    return false;
  case SQLT_TIMESTAMP:
  case SQLT_TIMESTAMP_TZ:
  case SQLT_TIMESTAMP_LTZ:
  case SQLT_INTERVAL_YM:
  case SQLT_INTERVAL_DS: {
    // The descriptor whose address the define's place holds takes the
    // server's bytes.
    const ub4 Kind = DateTimeDescriptorKind(T.Type);
    void* Desc = nullptr;
    std::memcpy(&Desc, Dest, sizeof Desc);
    const TBytes Bytes(V.Bytes.begin(), V.Bytes.end());
    const bool Interval = Kind == OCI_DTYPE_INTERVAL_YM || Kind == OCI_DTYPE_INTERVAL_DS;
    const bool WireFits = Interval ? WireType == owIntervalYM || WireType == owIntervalDS
                                   : WireType == owTimestamp || WireType == owTimestampTZ ||
                                         WireType == owTimestampLTZ || WireType == owDate;
    if (!WireFits)
      RaiseDirect(SDirectUnsupportedType, {WireType});
    if (Interval) {
      auto* D = As<TIntervalDesc>(Desc, Kind);
      if (!D)
        RaiseDirect(SDirectUnsupportedType, {T.Type});
      D->Value->SetValue(Bytes);
    } else {
      auto* D = As<TDateTimeDesc>(Desc, Kind);
      if (!D)
        RaiseDirect(SDirectUnsupportedType, {T.Type});
      D->Value.SetValue(Bytes);
    }
    if (Len)
      *Len = static_cast<ub2>(OCIPointerCellSize);
    return false;
  }
  case SQLT_RDD: {
    // The ROWID's bytes into the descriptor whose address the place holds:
    // a column brings them, an out-bind its text.
    TRowidDesc* R = nullptr;
    std::memcpy(&R, Dest, sizeof R);
    if (!As<TRowidDesc>(R, OCI_DTYPE_ROWID))
      RaiseDirect(SDirectUnsupportedType, {T.Type});
    std::string Raw = WireType == owRowid && V.Bytes.size() == 12
                          ? V.Bytes
                          : DirectRowidBytes(V.Bytes); // ASCII in the session's set
    if (Raw.empty())
      RaiseDirect(SDirectApiNoRowid, {});
    R->Bytes = std::move(Raw);
    if (Len)
      *Len = static_cast<ub2>(OCIPointerCellSize);
    return false;
  }
  case SQLT_BLOB:
  case SQLT_CLOB:
  case SQLT_BFILE: {
    TLocator* L = nullptr;
    std::memcpy(&L, Dest, sizeof L);
    if (!As<TLocator>(L, T.Type == SQLT_BFILE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB))
      RaiseDirect(SDirectUnsupportedType, {T.Type});
    L->Lob = V.AsLob();
    L->Initialized = true;
    L->Polling = false;
    return false;
  }
  default:
    break;
  }
  // Text and bytes: text in the caller's character set; a NUMBER asked for
  // as text comes as its digits.
  std::string Converted;
  const std::string* B = &V.Bytes;
  if (IsTextType(T.Type) && IsWireText(WireType)) {
    if (SessionPage(National) != CallerPage(T.Csid)) // else the bytes go as they came
      B = &(Converted = SessionToCaller(V.Bytes, National, T.Csid));
  } else if (IsTextType(T.Type)) {
    std::string Ascii;
    if (WireType == owNumber) {
      Ascii = StringToUtf8(TOCINumber::ToString(NumberBytes, NumberLength));
    } else if (WireType == owRowid) {
      Ascii = DirectRowidText(V.Bytes);
    } else if (WireType == owRaw || WireType == owLongRaw) {
      static const char Hex[] = "0123456789ABCDEF";
      for (char C : V.Bytes) {
        Ascii += Hex[static_cast<uint8_t>(C) >> 4];
        Ascii += Hex[static_cast<uint8_t>(C) & 15];
      }
    } else { // dates and the like have no text without the session's formats
      RaiseDirect(SDirectUnsupportedType, {WireType});
    }
    B = &(Converted = SessionToCaller(Ascii, false, T.Csid));
  }
  return StoreBytes(*B, T, IsTextType(T.Type) && CallerIsUtf16(T.Csid), Dest, Ind, Len);
}

// Copies text or bytes in the caller's form into its buffer (Wide: UTF-16
// text); returns true when they were cut.
bool StoreBytes(const std::string& Bytes, const TTarget& T, bool Wide, void* Dest, sb2* Ind,
                ub2* Len) {
  const std::string* B = &Bytes;
  auto* D = static_cast<uint8_t*>(Dest);
  // A terminated text ends with a zero character: two bytes in UTF-16.
  const size_t Zero = T.Type == SQLT_STR ? (Wide ? 2 : 1) : 0;
  const size_t Size = static_cast<size_t>(std::max<sb4>(T.Size, 0));
  const size_t Room = Size >= Zero ? Size - Zero : 0;
  size_t N = std::min(B->size(), Room);
  if (Wide)
    N &= ~size_t(1);
  std::memcpy(D, B->data(), N);
  if (Zero > 0 && Size >= Zero)
    std::memset(D + N, 0, Zero);
  const bool Cut = N < B->size();
  if (T.Type == SQLT_AFC && !Cut) { // fixed-width text is padded with blanks to the buffer
    for (; N + (Wide ? 2 : 1) <= Size; N += Wide ? 2 : 1) {
      D[N] = ' ';
      if (Wide)
        D[N + 1] = 0;
    }
  }
  if (Len)
    *Len = static_cast<ub2>(N);
  if (Cut && Ind)
    *Ind = static_cast<sb2>(std::min<size_t>(B->size(), 32767));
  return Cut;
}

// Hands a value to an out-bind or define callback in the pieces it asks for.
template <class Ask>
void StoreThroughCallback(const std::string& Data, bool Null, Ask&& AskPiece) {
  size_t Pos = 0;
  ub1 Piece = OCI_ONE_PIECE;
  do {
    void* Buf = nullptr;
    ub4* Len = nullptr;
    void* Ind = nullptr;
    ub2* Code = nullptr;
    CheckCallback(AskPiece(&Buf, &Len, Piece, &Ind, &Code));
    if (Ind)
      *static_cast<sb2*>(Ind) = Null ? -1 : 0;
    if (Code)
      *Code = 0;
    const size_t Room = Len ? *Len : 0;
    const size_t N = Null || !Buf ? 0 : std::min(Room, Data.size() - Pos);
    if (N > 0)
      std::memcpy(Buf, Data.data() + Pos, N);
    if (Len)
      *Len = static_cast<ub4>(N);
    if (N == 0 && !Null && Pos < Data.size())
      RaiseDirect(SDirectApiCallback, {0});
    Pos += N;
    Piece = OCI_NEXT_PIECE;
  } while (!Null && Pos < Data.size());
}

// The converted bytes a callback receives: text in the caller's set.
std::string CallbackBytes(const TDirectValue& V, uint8_t WireType, bool National, ub2 Type,
                          ub2 Csid) {
  if (!V.Null && IsTextType(Type) && IsWireText(WireType))
    return SessionToCaller(V.Bytes, National, Csid);
  return V.Bytes;
}

// The rows a RETURNING target took: through the out-bind callback each row
// of execution K as index R of iteration First + K; into the buffers one
// row per execution (none leaves a null, more need the callback).
void StoreReturnedRows(TStmt& St, TBind& B, const TDirectBind& W, ub4 First, int Position,
                       bool& Cut) {
  const bool National = W.CsForm == 2;
  const ub2 Csid = DefaultCsid(B.Csid, St.DefaultCsid, B.Utf16);
  size_t Row = 0;
  for (ub4 K = 0; K < W.ReturnedRows.size(); ++K) {
    const uint32_t Count = W.ReturnedRows[K];
    if (B.OutCallback) {
      for (ub4 R = 0; R < Count; ++R, ++Row) {
        const TDirectValue& V = W.Values[Row];
        const std::string Data = CallbackBytes(V, W.Type, National, B.Type, Csid);
        StoreThroughCallback(
            Data, V.Null, [&](void** Buf, ub4** Len, ub1 Piece, void** Ind, ub2** Code) {
              ub1 P = Piece;
              return B.OutCallback(B.OutContext, &B, First + K, R, Buf, Len, &P, Ind, Code);
            });
      }
      continue;
    }
    if (Count > 1)
      RaiseDirect(SDirectApiReturnedRows, {static_cast<int>(Count), Position});
    void* Dest = BindValue(B, First + K);
    if (!Dest) {
      Row += Count;
      continue;
    }
    const TDirectValue Null;
    const TDirectValue& V = Count == 1 ? W.Values[Row] : Null;
    Cut |= StoreValue(V, W.Type, National, {B.Type, B.Size, Csid}, Dest, BindInd(B, First + K),
                      BindLen(B, First + K));
    Row += Count;
  }
}

bool StoreOutBinds(TStmt& St, ub4 First) {
  bool Cut = false;
  const auto Names = Placeholders(St.Statement->Sql(), St.Statement->Kind() == dkPlSql);
  const auto& W = St.Statement->Binds();
  for (size_t I = 0; I < Names.size() && I < W.size(); ++I) {
    for (const auto& B : St.Binds) {
      if (B->Position ? B->Position != I + 1 : B->Name != Names[I])
        continue;
      if (B->Type == SQLT_NTY) {
        // Only a value the server sent back is read into the instance (the
        // value sent stays as the caller made it); the bind's indicator is
        // not used, the instance's indicator image says it.
        for (ub4 K = 0; W[I].Returned && B->ObjectType && K < W[I].Values.size(); ++K)
          if (IsXmlTypeDesc(B->ObjectType))
            StoreXmlValue(W[I].Values[K], St.Session, *St.Conn, B->ObjectCell + First + K,
                          B->ObjectInd ? B->ObjectInd + First + K : nullptr);
          else
            StoreObjectValue(W[I].Values[K], B->ObjectType, B->ObjectCell + First + K,
                             B->ObjectInd ? B->ObjectInd + First + K : nullptr,
                             DefaultCsid(B->Csid, St.DefaultCsid, B->Utf16), *St.Conn);
        continue;
      }
      if (B->Type == SQLT_RSET) {
        // Only a value the server sent back: the one sent in is the handle's own.
        const auto& Directions = St.Statement->Directions();
        if (I < Directions.size() && (Directions[I] & 16) != 0 && !W[I].Values.empty()) {
          const TDirectValue& V = W[I].Values[0];
          if (sb2* Ind = BindInd(*B, 0))
            *Ind = V.Null ? -1 : 0;
          AdoptCursor(*CursorHandle(B->Value, St, u"bind", static_cast<int>(I + 1)), St, V);
        }
        continue;
      }
      if (B->Type == SQLT_REF) { // the same for a REF the server sent back
        for (ub4 K = 0; W[I].Returned && B->ObjectType && K < W[I].Values.size(); ++K)
          StoreRefValue(W[I].Values[K], B->ObjectType, B->ObjectCell + First + K);
        continue;
      }
      if (W[I].Returning) {
        StoreReturnedRows(St, *B, W[I], First, static_cast<int>(I + 1), Cut);
        continue;
      }
      // A value the server did not send back is the one the caller's buffer
      // already holds.
      if (!W[I].Returned)
        continue;
      if (B->MaxElements > 0) {
        // A table the server sent back: its elements from the first on,
        // and their count.
        const ub2 Csid = DefaultCsid(B->Csid, St.DefaultCsid, B->Utf16);
        for (ub4 K = 0; K < W[I].Values.size(); ++K)
          if (void* Dest = BindValue(*B, K))
            Cut |= StoreValue(W[I].Values[K], W[I].Type, W[I].CsForm == 2, {B->Type, B->Size, Csid},
                              Dest, BindInd(*B, K), BindLen(*B, K));
        *B->CurElements = static_cast<ub4>(W[I].Values.size());
        continue;
      }
      for (ub4 K = 0; K < W[I].Values.size(); ++K) {
        const TDirectValue& V = W[I].Values[K];
        const bool National = W[I].CsForm == 2;
        if (B->OutCallback) {
          TBind* Handle = B.get();
          const std::string Data = CallbackBytes(V, W[I].Type, National, B->Type,
                                                 DefaultCsid(B->Csid, St.DefaultCsid, B->Utf16));
          StoreThroughCallback(
              Data, V.Null, [&](void** Buf, ub4** Len, ub1 Piece, void** Ind, ub2** Code) {
                ub1 P = Piece;
                return B->OutCallback(B->OutContext, Handle, First + K, 0, Buf, Len, &P, Ind, Code);
              });
        } else if (void* Dest = BindValue(*B, First + K)) {
          Cut |= StoreValue(V, W[I].Type, National,
                            {B->Type, B->Size, DefaultCsid(B->Csid, St.DefaultCsid, B->Utf16)},
                            Dest, BindInd(*B, First + K), BindLen(*B, First + K));
        }
      }
    }
  }
  return Cut;
}

sword Truncated(TErr* E) {
  SetRecord(E, SDirectApiTruncated, {});
  return OCI_SUCCESS_WITH_INFO;
}

// --- defines and fetch ---------------------------------------------------------

// How one define takes its column's values, worked out once a fetch call
// (the character sets' lookups and the define's kind cost more than a
// value's copy).
enum TStoreKind : uint8_t {
  skGeneral,  // StoreValue decides, or a callback, cursor or object takes it
  skBytes,    // the bytes as they came: text in the caller's character set, a DATE
  skInt,      // a NUMBER as an integer
  skReal,     // a NUMBER as a float or double
  skVarNumber // a NUMBER as SQLT_VNU
};

struct TDefinePlan {
  TDefine* D;
  size_t Column; // the value's index in a row
  const TDirectColumn* C;
  bool National;
  TTarget Target;
  bool Wide; // the caller's text is UTF-16
  // A value into the caller's buffer (no callback, cursor or object).
  bool Plain;
  TStoreKind Kind;
  // skBytes: a value of up to Room bytes is copied whole and, when Zero,
  // terminated by a zero byte (no blank padding, no UTF-16 pairs to keep).
  bool WholeCopy;
  bool Zero;
  size_t Room;
  // The define's value, indicator and length cells of the first row, and
  // their strides (the skips, or the natural sizes).
  uint8_t *ValueBase, *IndBase, *LenBase;
  size_t ValueStride, IndStride, LenStride;

  uint8_t* Value(ub4 Row) const { return ValueBase ? ValueBase + ValueStride * Row : nullptr; }
  sb2* Ind(ub4 Row) const {
    return IndBase ? reinterpret_cast<sb2*>(IndBase + IndStride * Row) : nullptr;
  }
  ub2* Len(ub4 Row) const {
    return LenBase ? reinterpret_cast<ub2*>(LenBase + LenStride * Row) : nullptr;
  }
};

// The kind of a plain define's values that the fetch loop stores itself
// (text aside).
static TStoreKind PlainStoreKind(ub2 Type, uint8_t WireType) {
  if (Type == SQLT_DAT) // StoreValue copies any value's bytes to a DATE
    return skBytes;
  if (WireType != owNumber)
    return skGeneral;
  switch (Type) {
  case SQLT_INT:
  case SQLT_UIN:
    return skInt;
  case SQLT_FLT:
  case SQLT_BFLOAT:
  case SQLT_BDOUBLE:
    return skReal;
  case SQLT_VNU:
    return skVarNumber;
  default:
    return skGeneral;
  }
}

std::vector<TDefinePlan> PlanDefines(const TStmt& St) {
  const TDirectStatement& S = *St.Statement;
  std::vector<TDefinePlan> Plan;
  Plan.reserve(St.ByPosition.size());
  for (const auto& [Pos, D] : St.ByPosition) {
    if (Pos == 0 || Pos > S.Columns().size())
      continue;
    const TDirectColumn& C = S.Columns()[Pos - 1];
    TDefinePlan P{};
    P.D = D;
    P.Column = Pos - 1;
    P.C = &C;
    P.National = C.CsForm == 2;
    P.Target = {D->Type, D->Size, 0};
    P.Target.Csid = DefaultCsid(D->Csid, St.DefaultCsid, D->Utf16);
    P.Plain = !D->Dynamic && D->Type != SQLT_RSET && !D->ObjectType && C.Type != owObject &&
              C.Type != owRef && D->Type != SQLT_NTY && D->Type != SQLT_REF;
    // (A set the process cannot convert raises when a value needs it.)
    if (P.Plain && IsTextType(D->Type) && IsWireText(C.Type)) {
      const uint32_t Page = KnownCallerPage(P.Target.Csid);
      P.Wide = Page == 1200 || Page == 1201;
      if (Page != 0 && SessionPage(P.National) == Page)
        P.Kind = skBytes;
    } else if (P.Plain) {
      P.Kind = PlainStoreKind(D->Type, C.Type);
    }
    const auto Size = static_cast<size_t>(std::max<sb4>(D->Size, 0));
    P.Zero = D->Type == SQLT_STR;
    P.WholeCopy = P.Kind == skBytes && !P.Wide && D->Type != SQLT_AFC && Size >= P.Zero;
    P.Room = P.WholeCopy ? Size - P.Zero : 0;
    P.ValueBase = static_cast<uint8_t*>(D->Value);
    P.IndBase = reinterpret_cast<uint8_t*>(D->Ind);
    P.LenBase = reinterpret_cast<uint8_t*>(D->Len);
    P.ValueStride = D->ValueSkip ? D->ValueSkip : Size;
    P.IndStride = D->IndSkip ? D->IndSkip : sizeof(sb2);
    P.LenStride = D->LenSkip ? D->LenSkip : sizeof(ub2);
    Plan.push_back(P);
  }
  return Plan;
}

// Stores a value of a plain define of a kind the loop takes itself; false
// for the others (and for nulls), which StoreValue takes.
static inline bool StoreFast(const TDefinePlan& P, const TDirectValue& V, uint8_t* Value, ub4 Row,
                             bool& Cut) {
  if (V.Null)
    return false;
  switch (P.Kind) {
  case skBytes: {
    sb2* Ind = P.Ind(Row);
    if (Ind)
      *Ind = 0;
    const size_t N = V.Bytes.size();
    if (P.WholeCopy && N <= P.Room) { // StoreBytes' result for a value that fits
      CopyShortBytes(Value, V.Bytes.data(), N);
      if (P.Zero)
        Value[N] = 0;
      if (ub2* Len = P.Len(Row))
        *Len = static_cast<ub2>(N);
      return true;
    }
    Cut |= StoreBytes(V.Bytes, P.Target, P.Wide, Value, Ind, P.Len(Row));
    return true;
  }
  case skInt:
    StoreNumberAsInt(V, P.Target, Value, P.Len(Row));
    break;
  case skReal:
    StoreReal(TOCINumber::ToReal(reinterpret_cast<const uint8_t*>(V.Bytes.data()),
                                 static_cast<int>(V.Bytes.size()), 8),
              P.Target, Value, P.Len(Row));
    break;
  case skVarNumber:
    StoreVarNumber(V, Value);
    break;
  default:
    return false;
  }
  if (sb2* Ind = P.Ind(Row))
    *Ind = 0;
  return true;
}

// Fetches up to N rows into the defines; returns the rows stored.
uint32_t FetchInto(TStmt& St, uint32_t N, bool& Cut) {
  TDirectStatement& S = *St.Statement;
  uint32_t Done = 0;
  std::vector<TDefinePlan> Plan;
  while (Done < N) {
    const uint32_t Got = S.Fetch(N - Done);
    if (Got == 0)
      break;
    if (Plan.empty())
      Plan = PlanDefines(St);
    for (uint32_t R = 0; R < Got; ++R, ++Done) {
      const auto& Row = S.Rows()[R];
      const size_t RowSize = Row.size();
      const TDirectValue* Values = Row.data();
      for (const TDefinePlan& P : Plan) {
        if (P.Column >= RowSize)
          continue;
        TDefine* D = P.D;
        const TDirectColumn& C = *P.C;
        const TDirectValue& V = Values[P.Column];
        if (P.Plain) {
          if (uint8_t* Value = P.Value(Done); Value && !StoreFast(P, V, Value, Done, Cut))
            Cut |= StoreValue(V, C.Type, P.National, P.Target, Value, P.Ind(Done), P.Len(Done));
          continue;
        }
        if (D->Dynamic) {
          TDefine* Handle = D;
          const std::string Data = CallbackBytes(V, C.Type, P.National, D->Type, P.Target.Csid);
          StoreThroughCallback(
              Data, V.Null, [&](void** Buf, ub4** Len, ub1 Piece, void** Ind, ub2** Code) {
                ub1 Pc = Piece;
                return Handle->Callback(Handle->Context, Handle, Done, Buf, Len, &Pc, Ind, Code);
              });
          continue;
        }
        if (D->Type == SQLT_RSET) { // a cursor column: each row's cursor into its handle
          if (C.Type != owCursor)
            RaiseDirect(SDirectUnsupportedType, {C.Type});
          if (auto* Ind = Element<sb2>(D->Ind, D->IndSkip, sizeof(sb2), Done))
            *Ind = V.Null ? -1 : 0;
          const void* Cell = Element<uint8_t>(D->Value, D->ValueSkip, OCIPointerCellSize, Done);
          AdoptCursor(*CursorHandle(Cell, St, u"define", static_cast<int>(P.Column + 1)), St, V);
          continue;
        }
        auto* Value = Element<uint8_t>(D->Value, D->ValueSkip,
                                       static_cast<size_t>(std::max<sb4>(D->Size, 0)), Done);
        if (!Value)
          continue;
        if (D->ObjectType) {
          if (C.Type != (D->Type == SQLT_REF ? owRef : owObject))
            RaiseDirect(SDirectUnsupportedType, {C.Type});
          if (auto* Ind = Element<sb2>(D->Ind, D->IndSkip, sizeof(sb2), Done))
            *Ind = V.Null ? -1 : 0;
          if (D->Type == SQLT_REF) {
            StoreRefValue(V, D->ObjectType, reinterpret_cast<void**>(Value));
            continue;
          }
          if (IsXmlTypeDesc(D->ObjectType) || IsXmlColumn(C)) {
            CheckXmlColumn(C, D->ObjectType);
            StoreXmlValue(V, St.Session, *St.Conn, reinterpret_cast<void**>(Value),
                          D->ObjectInd ? D->ObjectInd + Done : nullptr);
            continue;
          }
          StoreObjectValue(V, D->ObjectType, reinterpret_cast<void**>(Value),
                           D->ObjectInd ? D->ObjectInd + Done : nullptr, P.Target.Csid, *St.Conn);
          continue;
        }
        if (C.Type == owObject || C.Type == owRef || D->Type == SQLT_NTY || D->Type == SQLT_REF)
          RaiseDirect(SDirectUnsupportedType, {C.Type});
        Cut |= StoreValue(V, C.Type, P.National, P.Target, Value,
                          Element<sb2>(D->Ind, D->IndSkip, sizeof(sb2), Done),
                          Element<ub2>(D->Len, D->LenSkip, sizeof(ub2), Done));
      }
    }
  }
  St.Fetched += Done;
  St.Exhausted = Done < N;
  return Done;
}

sword RENOVO_OCI_CALL StmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                  ub4 rowoff, const OCISnapshot*, OCISnapshot*, ub4 mode) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!S || !St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr* E) -> sword {
    if (!St->Statement)
      RaiseDirect(SDirectNotExecuted, {});
    if (mode & OCI_STMT_SCROLLABLE_READONLY)
      RaiseDirect(SDirectApiScrollable, {});
    Connected(S);
    if (St->Statement->Adopted()) {
      // A REF CURSOR the server opened runs nothing of its own: it is
      // described already, and an execute only fetches its next rows.
      if (St->Conn != S->Server->Conn)
        RaiseDirect(SDirectApiCursorElsewhere, {u"statement", 0});
      bool Cut = false;
      if ((mode & OCI_DESCRIBE_ONLY) == 0 && iters > 0 && FetchInto(*St, iters, Cut) < iters)
        return OCI_NO_DATA;
      return Cut ? Truncated(E) : OCI_SUCCESS;
    }
    // A statement prepared without a service context, or on another one,
    // runs on this one.
    if (St->Conn != S->Server->Conn)
      Attach(*St, S->Server->Conn, std::string(St->Statement->Sql()));
    TDirectStatement& Stmt = *St->Statement;
    St->DefaultCsid = S->Csid;
    St->NextResult = 0;
    St->Session = S->Session;
    if (mode & OCI_DESCRIBE_ONLY) {
      if (Stmt.Kind() == dkQuery)
        Stmt.Describe();
      return OCI_SUCCESS;
    }
    Stmt.SetPrefetchRows(St->PrefetchRows);
    const bool Commit = (mode & OCI_COMMIT_ON_SUCCESS) != 0;
    if (Stmt.Kind() == dkQuery) {
      PrepareBinds(*St, 0, 1);
      Stmt.Execute(1, false);
      St->Executed = true;
      St->Exhausted = false;
      St->Fetched = 0;
      bool Cut = false;
      if (iters > 0 && FetchInto(*St, iters, Cut) < iters)
        return OCI_NO_DATA;
      if (Commit)
        Connected(S).Commit();
      return Cut ? Truncated(E) : OCI_SUCCESS;
    }
    if (iters == 0 || rowoff >= iters)
      RaiseDirect(SDirectBadBind, {0, u"iters"});
    PrepareBinds(*St, rowoff, iters - rowoff);
    Stmt.Execute(iters - rowoff, Commit);
    St->Executed = true;
    return StoreOutBinds(*St, rowoff) ? Truncated(E) : OCI_SUCCESS;
  });
}

// A column of a statement's select list or of a described object's list.
sword RENOVO_OCI_CALL ParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                               ub4 pos) {
  TStmt* St = htype == OCI_HTYPE_STMT ? As<TStmt>(hndlp, OCI_HTYPE_STMT) : nullptr;
  TParamHandle* List =
      htype == OCI_DTYPE_PARAM ? As<TParamHandle>(hndlp, OCI_DTYPE_PARAM) : nullptr;
  if ((!St && !(List && List->IsList)) || !parmdpp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (St && !St->Statement)
      RaiseDirect(SDirectNotExecuted, {});
    if (List && !List->Entries.empty()) {
      if (pos < List->FirstEntry || pos - List->FirstEntry >= List->Entries.size())
        RaiseDirect(SDirectApiNoPosition, {pos});
      *parmdpp = List->Entries[pos - List->FirstEntry].get();
      return OCI_SUCCESS;
    }
    const auto& Cols = St ? St->Statement->Columns() : List->Columns;
    if (pos == 0 || pos > Cols.size())
      RaiseDirect(SDirectApiNoPosition, {pos});
    auto* P = new TParamHandle();
    P->Utf16 = St ? St->Utf16 : List->Utf16;
    P->Env = St ? St->Env : List->DescribeEnv; // the caller frees it, or its environment does
    P->Column = Cols[pos - 1];
    // Named types and date-time kinds are described by their external codes,
    // as the client library describes them.
    switch (P->Column.Type) {
    case owObject: // an object or collection column is of a named type
      P->Column.Type = SQLT_NTY;
      break;
    case owRef:
      P->Column.Type = SQLT_REF;
      break;
    case owTimestamp:
      P->Column.Type = SQLT_TIMESTAMP;
      break;
    case owTimestampTZ:
      P->Column.Type = SQLT_TIMESTAMP_TZ;
      break;
    case owTimestampLTZ:
      P->Column.Type = SQLT_TIMESTAMP_LTZ;
      break;
    case owIntervalYM:
      P->Column.Type = SQLT_INTERVAL_YM;
      break;
    case owIntervalDS:
      P->Column.Type = SQLT_INTERVAL_DS;
      break;
    default:
      break;
    }
    if (St) // a list holds its names in the caller's form already
      for (std::string* N : {&P->Column.Name, &P->Column.TypeName, &P->Column.SchemaName})
        *N = ToCallerText(P->Utf16, *N);
    *parmdpp = P;
    return OCI_SUCCESS;
  });
}

bool DefineTypeServed(ub2 Type) {
  return BindTypeServed(Type) || Type == SQLT_NUM || Type == SQLT_DAT || Type == SQLT_NTY ||
         Type == SQLT_REF || DateTimeDescriptorKind(Type) != 0;
}

sword RENOVO_OCI_CALL DefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                  void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                  ub2* rcodep, ub4 mode) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St || !defnp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!DefineTypeServed(dty))
      RaiseDirect(SDirectUnsupportedType, {dty});
    CheckBufferSize(dty, value_sz);
    // A define at a position already defined replaces the earlier one (a
    // new block of rows defines its columns again).
    St->Defines.push_back(std::make_unique<TDefine>());
    TDefine* D = St->Defines.back().get();
    D->Position = position;
    D->Value = valuep;
    D->Size = value_sz;
    D->Type = dty;
    D->Ind = static_cast<sb2*>(indp);
    D->Len = rlenp;
    D->Code = rcodep;
    D->Dynamic = (mode & OCI_DYNAMIC_FETCH) != 0;
    D->Utf16 = St->Utf16;
    St->ByPosition[position] = D;
    *defnp = D;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL DefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip,
                                          ub4 indskip, ub4 rlskip, ub4 rcskip) {
  TDefine* D = As<TDefine>(defnp, OCI_HTYPE_DEFINE);
  if (!D)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    D->ValueSkip = pvskip;
    D->IndSkip = indskip;
    D->LenSkip = rlskip;
    D->CodeSkip = rcskip;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL DefineDynamic(OCIDefine* defnp, OCIError* errhp, void* octxp,
                                    OCICallbackDefine ocbfp) {
  TDefine* D = As<TDefine>(defnp, OCI_HTYPE_DEFINE);
  if (!D)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!D->Dynamic || !ocbfp)
      RaiseDirect(SDirectApiUnsupported, {u"a callback on a define not made for one"});
    D->Context = octxp;
    D->Callback = ocbfp;
    return OCI_SUCCESS;
  });
}

} // namespace

// The parts of an object name: identifiers, plain or in double quotes,
// joined by dots; false for anything else, which never reaches the server.
bool SplitObjectName(const std::string& Name, std::vector<std::string>& Parts) {
  size_t P = 0;
  while (P < Name.size()) {
    std::string Part;
    if (Name[P] == '"') {
      const size_t E = Name.find('"', P + 1);
      if (E == std::string::npos || E == P + 1)
        return false;
      Part = Name.substr(P, E - P + 1);
      P = E + 1;
    } else {
      while (P < Name.size() && (std::isalnum(static_cast<unsigned char>(Name[P])) ||
                                 Name[P] == '_' || Name[P] == '$' || Name[P] == '#'))
        Part += Name[P++];
      if (Part.empty())
        return false;
    }
    Parts.push_back(std::move(Part));
    if (P < Name.size() && (Name[P] != '.' || ++P == Name.size()))
      return false;
  }
  return !Parts.empty() && Parts.size() <= 2;
}

// The identifier as the dictionary holds it: unquoted, or upper-cased.
std::string Unquoted(const std::string& Part) {
  if (Part.size() >= 2 && Part.front() == '"')
    return Part.substr(1, Part.size() - 2);
  std::string U = Part;
  for (char& C : U)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return U;
}

// The rows of a dictionary query with text arguments, every value as text.
std::vector<std::vector<std::string>> QueryText(TDirectConnection& Conn, const std::string& Sql,
                                                const std::vector<std::string>& Args) {
  TDirectStatement Q(&Conn);
  Q.Prepare(Sql);
  for (const std::string& A : Args) {
    TDirectBind B;
    TDirectValue V;
    V.Null = A.empty();
    V.Bytes = A;
    B.Values.push_back(std::move(V));
    Q.Binds().push_back(std::move(B));
  }
  Q.Execute();
  std::vector<std::vector<std::string>> Rows;
  while (Q.Fetch(100) > 0)
    for (const auto& Row : Q.Rows()) {
      std::vector<std::string> Text;
      for (size_t I = 0; I < Row.size(); ++I) {
        const TDirectValue& V = Row[I];
        Text.push_back(V.Null ? std::string()
                       : Q.Columns()[I].Type == owNumber
                           ? StringToUtf8(TOCINumber::ToString(
                                 reinterpret_cast<const uint8_t*>(V.Bytes.data()),
                                 static_cast<int>(V.Bytes.size())))
                           : V.Bytes);
      }
      Rows.push_back(std::move(Text));
    }
  return Rows;
}

namespace {

// The data type (OCI_ATTR_DATA_TYPE) of a dictionary's argument type name; 0
// when unknown.
ub2 ArgumentType(const std::string& Name) {
  static const std::pair<const char*, ub2> Types[] = {
      {"VARCHAR2", SQLT_CHR},
      {"NVARCHAR2", SQLT_CHR},
      {"VARCHAR", SQLT_CHR},
      {"NUMBER", SQLT_NUM},
      {"FLOAT", SQLT_NUM},
      {"INTEGER", SQLT_NUM},
      {"BINARY_INTEGER", SQLT_INT},
      {"PLS_INTEGER", SQLT_INT},
      {"LONG", SQLT_LNG},
      {"ROWID", SQLT_RID},
      {"DATE", SQLT_DAT},
      {"RAW", SQLT_BIN},
      {"LONG RAW", SQLT_LBI},
      {"CHAR", SQLT_AFC},
      {"NCHAR", SQLT_AFC},
      {"BINARY_FLOAT", SQLT_IBFLOAT},
      {"BINARY_DOUBLE", SQLT_IBDOUBLE},
      {"REF CURSOR", SQLT_CUR},
      {"CLOB", SQLT_CLOB},
      {"NCLOB", SQLT_CLOB},
      {"BLOB", SQLT_BLOB},
      {"BFILE", SQLT_BFILE},
      {"TIMESTAMP", SQLT_TIMESTAMP},
      {"TIMESTAMP WITH TIME ZONE", SQLT_TIMESTAMP_TZ},
      {"INTERVAL YEAR TO MONTH", SQLT_INTERVAL_YM},
      {"INTERVAL DAY TO SECOND", SQLT_INTERVAL_DS},
      {"TIMESTAMP WITH LOCAL TIME ZONE", SQLT_TIMESTAMP_LTZ},
      {"PL/SQL RECORD", SQLT_REC},
      {"PL/SQL TABLE", SQLT_TAB},
      {"PL/SQL BOOLEAN", SQLT_BOL},
      {"BOOLEAN", SQLT_BOL}};
  for (const auto& [N, Type] : Types)
    if (Name == N)
      return Type;
  return 0;
}

// An argument from its dictionary row (argument, position, type, mode,
// defaulted, length, precision, scale, object, type owner, type name).
std::unique_ptr<TParamHandle> Argument(bool Utf16, const std::vector<std::string>& A) {
  auto E = std::make_unique<TParamHandle>();
  E->Utf16 = Utf16;
  E->Owned = true;
  E->ObjectKind = OCI_PTYPE_ARG;
  E->Column.Name = ToCallerText(Utf16, A[0]);
  // An object, collection or XMLTYPE is a named type, a REF one to an
  // object: each names its type and schema.
  if (A[2] == "OBJECT" || A[2] == "TABLE" || A[2] == "VARRAY" || A[2] == "REF" ||
      A[2] == "OPAQUE/XMLTYPE") {
    E->Column.Type = A[2] == "REF" ? SQLT_REF : SQLT_NTY;
    E->Column.SchemaName = ToCallerText(Utf16, A[9]);
    E->Column.TypeName = ToCallerText(Utf16, A[10]);
  } else {
    E->Column.Type = static_cast<uint8_t>(std::min<ub2>(ArgumentType(A[2]), 255));
  }
  E->IoMode = A[3] == "IN/OUT" ? OCI_TYPEPARAM_INOUT
              : A[3] == "OUT"  ? OCI_TYPEPARAM_OUT
                               : OCI_TYPEPARAM_IN;
  E->HasDefault = A[4] == "Y";
  E->Column.BufferSize = static_cast<uint32_t>(std::strtoul(A[5].c_str(), nullptr, 10));
  E->Column.Precision = static_cast<int8_t>(std::strtol(A[6].c_str(), nullptr, 10));
  E->Column.Scale = static_cast<int8_t>(std::strtol(A[7].c_str(), nullptr, 10));
  return E;
}

// A procedure or function with its argument list from the dictionary rows
// (as Argument reads them, then the level), in order; a function's result
// is position 0. A row of level 1 after a PL/SQL table is its element, entry
// 1 of the table's own list; deeper levels (a record's fields) are left out.
std::unique_ptr<TParamHandle> Subprogram(bool Utf16, const std::string& Name,
                                         const std::vector<std::vector<std::string>>& Args,
                                         bool Function) {
  auto P = std::make_unique<TParamHandle>();
  P->Utf16 = Utf16;
  P->Owned = true;
  P->ObjectKind = Function ? OCI_PTYPE_FUNC : OCI_PTYPE_PROC;
  P->Column.Name = ToCallerText(Utf16, Name);
  P->List = std::make_unique<TParamHandle>();
  P->List->Utf16 = Utf16;
  P->List->IsList = true;
  P->List->ListType = Function ? OCI_LTYPE_ARG_FUNC : OCI_LTYPE_ARG_PROC;
  P->List->FirstEntry = Function ? 0 : 1;
  for (const auto& A : Args) {
    if (A[11] != "0" && !A[11].empty()) {
      TParamHandle* Table = P->List->Entries.empty() ? nullptr : P->List->Entries.back().get();
      if (A[11] == "1" && Table && Table->Column.Type == SQLT_TAB && !Table->List) {
        Table->List = std::make_unique<TParamHandle>();
        Table->List->Utf16 = Utf16;
        Table->List->IsList = true;
        Table->List->ListType = OCI_LTYPE_ARG_PROC;
        Table->List->FirstEntry = 1;
        Table->List->Entries.push_back(Argument(Utf16, A));
      }
      continue;
    }
    P->List->Entries.push_back(Argument(Utf16, A));
  }
  return P;
}

// Describes a stored procedure, function or package (Kind OCI_PTYPE_UNK: any
// of them, OCI_PTYPE_PROC, OCI_PTYPE_FUNC, OCI_PTYPE_PKG) through the dictionary: NAME,
// PACKAGE.MEMBER or SCHEMA.NAME.
std::unique_ptr<TParamHandle> DescribeProgram(TDirectConnection& Conn, bool Utf16,
                                              const std::vector<std::string>& Parts, ub1 Kind) {
  // The arguments of one subprogram: of one overload when it has several.
  static const char* const ArgumentSql =
      "SELECT argument_name, position, data_type, in_out, defaulted, data_length, "
      "data_precision, data_scale, object_name, type_owner, type_name, data_level "
      "FROM all_arguments WHERE object_name = :1 AND "
      "NVL(package_name, ' ') = NVL(:2, ' ') AND NVL(overload, ' ') = NVL(:3, ' ') "
      "ORDER BY sequence";
  std::string Package, Object = Unquoted(Parts.back()), Overload;
  if (Parts.size() == 2) {
    // A package member by its name: the first of its overloads.
    const auto Member = QueryText(Conn,
                                  "SELECT object_type, overload FROM all_procedures WHERE "
                                  "object_name = :1 AND procedure_name = :2 ORDER BY subprogram_id",
                                  {Unquoted(Parts[0]), Object});
    if (!Member.empty()) {
      Package = Unquoted(Parts[0]);
      Overload = Member[0][1];
    }
  }
  // A package is listed with its members; a procedure or function alone.
  std::string Type;
  for (const auto& Row :
       QueryText(Conn, "SELECT object_type FROM all_procedures WHERE object_name = :1",
                 {Package.empty() ? Object : Package}))
    if (Type.empty() || Row[0] == "PACKAGE")
      Type = Row[0];
  if (Package.empty() && Type == "PACKAGE" && (Kind == OCI_PTYPE_UNK || Kind == OCI_PTYPE_PKG)) {
    auto P = std::make_unique<TParamHandle>();
    P->Utf16 = Utf16;
    P->ObjectKind = OCI_PTYPE_PKG;
    P->Column.Name = ToCallerText(Utf16, Object);
    P->List = std::make_unique<TParamHandle>();
    P->List->Utf16 = Utf16;
    P->List->IsList = true;
    P->List->ListType = OCI_LTYPE_SUBPRG;
    P->List->FirstEntry = 0;
    // Each overload of a member is an entry of its own.
    for (const auto& M : QueryText(Conn,
                                   "SELECT procedure_name, overload FROM all_procedures WHERE "
                                   "object_name = :1 AND procedure_name IS NOT NULL "
                                   "ORDER BY procedure_name, subprogram_id",
                                   {Object})) {
      const auto Args = QueryText(Conn, ArgumentSql, {M[0], Object, M[1]});
      const bool Function = !Args.empty() && Args[0][1] == "0";
      P->List->Entries.push_back(Subprogram(Utf16, M[0], Args, Function));
    }
    return P;
  }
  const auto Args = QueryText(Conn, ArgumentSql, {Object, Package, Overload});
  const bool Function = Package.empty() ? Type == "FUNCTION" : !Args.empty() && Args[0][1] == "0";
  if ((Package.empty() && Type != "PROCEDURE" && Type != "FUNCTION") ||
      (Kind == OCI_PTYPE_PROC && Function) || (Kind == OCI_PTYPE_FUNC && !Function) ||
      Kind == OCI_PTYPE_PKG)
    return nullptr;
  auto P = Subprogram(Utf16, Object, Args, Function);
  P->Owned = false; // the describe handle's own parameter
  return P;
}

// A synonym (OCI_PTYPE_SYN) by its name: where it leads (the target's schema and
// name, and its database link). A one-part name is the schema's synonym,
// else, when the schema has no object of the name and Public is set, a
// public synonym; nullptr when the name is no synonym.
std::unique_ptr<TParamHandle> DescribeSynonym(TDirectConnection& Conn, bool Utf16,
                                              const std::string& User,
                                              const std::vector<std::string>& Parts, bool Public) {
  if (Parts.size() > 2)
    return nullptr;
  const std::string Name = Unquoted(Parts.back());
  static const char* const Sql = "SELECT table_owner, table_name, db_link FROM all_synonyms "
                                 "WHERE owner = :1 AND synonym_name = :2";
  auto Rows = QueryText(Conn, Sql, {Parts.size() == 2 ? Unquoted(Parts[0]) : User, Name});
  if (Rows.empty() && Parts.size() == 1 && Public &&
      QueryText(Conn, "SELECT 1 FROM all_objects WHERE owner = :1 AND object_name = :2",
                {User, Name})
          .empty())
    Rows = QueryText(Conn, Sql, {"PUBLIC", Name});
  if (Rows.empty())
    return nullptr;
  auto P = std::make_unique<TParamHandle>();
  P->Utf16 = Utf16;
  P->ObjectKind = OCI_PTYPE_SYN;
  P->Column.SchemaName = ToCallerText(Utf16, Rows[0][0]);
  P->Column.Name = ToCallerText(Utf16, Rows[0][1]);
  P->Link = ToCallerText(Utf16, Rows[0][2]);
  return P;
}

// The lists under a described object P learn the environment of the describe
// handle, whose free frees what OCIParamGet makes from them.
void SetDescribeEnv(TParamHandle& P, TEnv* Env) {
  P.DescribeEnv = Env;
  if (P.List)
    SetDescribeEnv(*P.List, Env);
  for (const auto& E : P.Entries)
    SetDescribeEnv(*E, Env);
}

// Describes a table or view by name (OCI_PTYPE_TABLE, the server deciding the
// type, which it does by describing a query of it), a synonym, a stored
// procedure, function or package through the dictionary, or an object type,
// into D->Param.
sword DescribeObject(TSvc* S, TDescribe* D, OCIError* errhp, void* objptr, ub4 objnm_len,
                     ub1 objptr_typ, ub1 objtyp) {
  return Guard(errhp, [&](TErr*) -> sword {
    D->Param.reset();
    const bool ByTdo = objptr_typ == OCI_OTYPE_PTR;
    if (objtyp == OCI_PTYPE_TYPE || ByTdo) { // an object type, by name or by its descriptor
      D->Param =
          DescribeObjectType(*S, D->Utf16, ByTdo ? objptr : nullptr,
                             ByTdo ? std::string()
                                   : CallerText(D->Utf16, static_cast<const OraText*>(objptr),
                                                static_cast<sb4>(objnm_len)));
      return OCI_SUCCESS;
    }
    const std::string Name =
        CallerText(D->Utf16, static_cast<const OraText*>(objptr), static_cast<sb4>(objnm_len));
    if (objptr_typ != OCI_OTYPE_NAME || (objtyp > OCI_PTYPE_PKG && objtyp != OCI_PTYPE_SYN))
      RaiseDirect(SDirectApiUnsupported, {u"describing object types by reference or kind"});
    std::vector<std::string> Parts;
    if (!SplitObjectName(Name, Parts))
      RaiseDirect(SDirectApiNoObject, {Utf8ToString(Name)});
    // SYS.XMLTYPE and SYS.ANYDATA, also by their public synonyms, are
    // opaque types the server lists nowhere: described as the types.
    if (objtyp == OCI_PTYPE_UNK && Parts.size() == 2) {
      const std::string Owner = Unquoted(Parts[0]), Type = Unquoted(Parts[1]);
      if ((Owner == "SYS" || Owner == "PUBLIC") && (Type == "XMLTYPE" || Type == "ANYDATA")) {
        D->Param = DescribeObjectType(*S, D->Utf16, nullptr, Name);
        return OCI_SUCCESS;
      }
    }
    TDirectConnection& Conn = Connected(S);
    // A synonym is answered as one when the server decides the type (the
    // caller follows it to its target), or when a synonym is asked for.
    if (objtyp == OCI_PTYPE_UNK || objtyp == OCI_PTYPE_SYN) {
      if (auto P = DescribeSynonym(Conn, D->Utf16, S->Session ? Unquoted(S->Session->User) : "",
                                   Parts, D->Public)) {
        D->Param = std::move(P);
        return OCI_SUCCESS;
      }
      if (objtyp == OCI_PTYPE_SYN)
        RaiseDirect(SDirectApiNoObject, {Utf8ToString(Name)});
    }
    // A table or view first (one round trip); what is none, a stored
    // program, or when the server decides, an object type.
    auto Program = [&] {
      if (auto P = DescribeProgram(Conn, D->Utf16, Parts, objtyp)) {
        D->Param = std::move(P);
        return OCI_SUCCESS;
      }
      if (objtyp == OCI_PTYPE_UNK &&
          !QueryText(Conn, "SELECT 1 FROM all_types WHERE owner = :1 AND type_name = :2",
                     {Parts.size() > 1 ? Unquoted(Parts[0])
                      : S->Session     ? Unquoted(S->Session->User)
                                       : std::string(),
                      Unquoted(Parts.back())})
               .empty()) {
        D->Param = DescribeObjectType(*S, D->Utf16, nullptr, Name);
        return OCI_SUCCESS;
      }
      RaiseDirect(SDirectApiNoObject, {Utf8ToString(Name)});
    };
    if (objtyp >= OCI_PTYPE_PROC)
      return Program();
    TDirectStatement Query(&Conn);
    Query.Prepare("SELECT * FROM " + Parts[0] + (Parts.size() > 1 ? "." + Parts[1] : ""));
    try {
      Query.Describe();
    } catch (const EDirectError& E) {
      constexpr int NoTable = 942, NotAllowedHere = 4044;
      if (E.ErrorCode() != NoTable && E.ErrorCode() != NotAllowedHere)
        throw;
      if (objtyp == OCI_PTYPE_UNK)
        return Program();
      RaiseDirect(SDirectApiNoObject, {Utf8ToString(Name)});
    }
    auto P = std::make_unique<TParamHandle>();
    P->Utf16 = D->Utf16;
    P->ObjectKind = OCI_PTYPE_TABLE; // a view describes the same
    P->Column.Name = ToCallerText(D->Utf16, Unquoted(Parts.back()));
    P->Column.SchemaName = ToCallerText(D->Utf16, Parts.size() > 1 ? Unquoted(Parts[0]) : "");
    P->Columns = Query.Columns();
    for (TDirectColumn& C : P->Columns)
      for (std::string* N : {&C.Name, &C.TypeName, &C.SchemaName})
        *N = ToCallerText(D->Utf16, *N);
    P->List = std::make_unique<TParamHandle>();
    P->List->Utf16 = D->Utf16;
    P->List->IsList = true;
    P->List->Columns = P->Columns;
    D->Param = std::move(P);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL DescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len,
                                  ub1 objptr_typ, ub1, ub1 objtyp, OCIDescribe* dschp) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TDescribe* D = As<TDescribe>(dschp, OCI_HTYPE_DESCRIBE);
  if (!S || !D || !objptr)
    return OCI_INVALID_HANDLE;
  const sword Status = DescribeObject(S, D, errhp, objptr, objnm_len, objptr_typ, objtyp);
  if (D->Param)
    SetDescribeEnv(*D->Param, D->Env);
  return Status;
}

// The implicit results of the last execute, each in a statement handle of
// its own: the next one, or the one at the 0-based index a non-zero mode
// names. Past the last: OCI_NO_DATA.
sword RENOVO_OCI_CALL StmtGetNextResult(OCIStmt* stmtp, OCIError* errhp, void** result, ub4* rtype,
                                        ub4 At) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St || !result || !rtype)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *result = nullptr;
    if (!St->Statement || !St->Executed)
      return OCI_NO_DATA;
    const auto& Results = St->Statement->ImplicitResults();
    const ub4 Index = At > 0 ? At : St->NextResult;
    if (Index >= Results.size())
      return OCI_NO_DATA;
    St->NextResult = Index + 1;
    auto H = std::make_unique<TStmt>();
    H->Utf16 = St->Utf16;
    AdoptCursor(*H, *St, Results[Index]);
    H->Parent = St;
    St->Results.push_back(H.get());
    *result = H.release();
    *rtype = OCI_RESULT_TYPE_SELECT;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL StmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr* E) -> sword {
    if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT)
      RaiseDirect(SDirectApiScrollable, {});
    if (!St->Statement || !St->Executed)
      RaiseDirect(SDirectNotExecuted, {});
    bool Cut = false;
    if (FetchInto(*St, nrows, Cut) < nrows)
      return OCI_NO_DATA;
    return Cut ? Truncated(E) : OCI_SUCCESS;
  });
}

} // namespace

TStmt::~TStmt() {
  for (TStmt* R : Results) {
    R->Parent = nullptr;
    delete R;
  }
  if (Parent)
    std::erase(Parent->Results, this);
}

void FillDirectStatementAPI(TOCI8API& API) {
  API.OCIStmtPrepare = &StmtPrepare;
  API.OCIStmtPrepare2 = &StmtPrepare2;
  API.OCIStmtPrepare3 = &StmtPrepare3;
  API.OCIStmtGetNextResult = &StmtGetNextResult;
  API.OCIBindByName = &BindByName;
  API.OCIBindByPos = &BindByPos;
  API.OCIBindArrayOfStruct = &BindArrayOfStruct;
  API.OCIBindDynamic = &BindDynamic;
  API.OCIStmtExecute = &StmtExecute;
  API.OCIParamGet = &ParamGet;
  API.OCIDefineByPos = &DefineByPos;
  API.OCIDefineArrayOfStruct = &DefineArrayOfStruct;
  API.OCIDefineDynamic = &DefineDynamic;
  API.OCIStmtFetch = &StmtFetch;
  API.OCIDescribeAny = &DescribeAny;
}

} // namespace renovo
