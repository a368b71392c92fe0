// tests/oracle/client/FakeOci.cpp - a fake Oracle client library: a shared
// object exporting a subset of the call interface with the C calling
// convention, enough to be discovered, loaded, versioned, to make
// environments and to log on (OCI 8 and OCI 7.3 style, from a session pool,
// from a logon data area), to run statements without results, to ping and
// break, to start, prepare, commit, roll back and detach transactions with
// scripted statuses, to make LOB locators empty LOBs and switch their
// buffering, to give statements back to a
// statement cache, and to serve the distributed-transaction entries that the
// fake distributed-transaction library (FakeMts.cpp) forwards here. Its logon
// calls are written to a log, and a failure can be injected at any call of
// it. It links nothing of the project. It also makes session pools; built
// with FAKE_OCI_81 it is an 8.1 client, without those and the version entry.
#include "FakeExport.h"

#include "oracle/client/OCIConstants.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
int Version[5] = {19, 21, 0, 0, 0};
uint32_t LastEnvMode = 0;
int LiveHandles = 0;
int32_t EnvCreateResult = 0;
struct THandle {
  uint32_t Type;
};
// The logged calls, "Name(arguments)" each ended by a line feed; the
// number of calls since the log was cleared; the call that fails (0: none).
std::string Log;
int Calls = 0;
int FailAt = 0;
// Statuses scripted for the transaction calls: each call of a name takes
// the next of its list, success once the list is used up.
std::map<std::string, std::deque<int32_t>> TransStatuses;
// The XID area last set on a transaction handle.
unsigned char LastXID[140] = {};
std::string Banner = "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production";
// The failover record last set on a server handle: callback and context.
struct TFailover {
  int32_t(FAKE_CALL* Callback)(void*, void*, void*, uint32_t, uint32_t);
  void* Context;
} Failover = {nullptr, nullptr};

// The statement type of the last text prepared (below).
uint16_t LastStatementType();
// Writes the scripted elements into the last PL/SQL table bound (below).
void WriteTableOut();
// Attributes of subscriptions and of change-notification descriptors
// (below).
int32_t SubscrAttrSet(void* h, void* attributep, uint32_t size, uint32_t attr);
int32_t ChDesAttrGet(const void* h, void* attributep, uint32_t* sizep, uint32_t attr);
// The OCI 8 select list and fetch (below): a query's execution, the
// statement and parameter-descriptor attributes they answer.
int32_t ExecuteQuery8(uint32_t iters, uint32_t mode);
bool StmtAttrGet8(uint32_t attr, void* attributep);
int32_t ParamAttrGet(const void* h, void* attributep, uint32_t* sizep, uint32_t attr);
// Attributes of direct-path handles and of their column parameters; false
// when the handle is none of them (below).
bool DirPathAttrSet(void* h, uint32_t htype, void* attributep, uint32_t size, uint32_t attr,
                    int32_t& Result);
bool DirPathAttrGet(const void* h, uint32_t htype, void* attributep, uint32_t attr);
// A direct-path context made or freed (below).
void DirPathHandle(void* h, uint32_t type, bool Made);
// The error OCIErrorGet reports: ORA-00942 unless a direct-path row was
// rejected since the last reset.
int32_t ErrorCode = 942;
std::string ErrorText = "ORA-00942: table or view does not exist";
// A column of the direct-path column list at List (below).
int32_t DirPathParamGet(const void* List, uint32_t pos, void** parmdpp);
// OCI 8 bind handles of a statement, its LONG values at execution and the
// attributes of a bind (below).
void* BindOf(void* Stmt, const std::string& Name, uint16_t Dty, uint32_t Mode);
void StatementGone(const void* Stmt);
int32_t ExchangeLongs8(void* Stmt, uint32_t Iters, uint32_t RowOff);
void CountRows8(uint32_t Iters, uint32_t RowOff, uint32_t Mode);
int32_t BindAttrSet(void* Bind, const void* attributep, uint32_t attr);

// Logs one call; false when this call is the one to fail.
bool Logged(const std::string& Call) {
  Log += Call + "\n";
  return ++Calls != FailAt;
}
std::string Num(uint64_t V) {
  return std::to_string(V);
}
} // namespace

// Test controls.
FAKE_EXPORT void FAKE_CALL FakeOciSetVersion(int Major, int Minor) {
  Version[0] = Major;
  Version[1] = Minor;
}
FAKE_EXPORT uint32_t FAKE_CALL FakeOciLastEnvMode() {
  return LastEnvMode;
}
FAKE_EXPORT int FAKE_CALL FakeOciLiveHandles() {
  return LiveHandles;
}
FAKE_EXPORT void FAKE_CALL FakeOciSetEnvCreateResult(int32_t Result) {
  EnvCreateResult = Result;
}
// Clears the log, the call count and the scripted statuses; the FailAt-th
// call from here fails.
FAKE_EXPORT void FAKE_CALL FakeOciReset(int AFailAt) {
  Log.clear();
  Calls = 0;
  FailAt = AFailAt;
  TransStatuses.clear();
  ErrorCode = 942;
  ErrorText = "ORA-00942: table or view does not exist";
}
// The error OCIErrorGet reports until the next reset.
FAKE_EXPORT void FAKE_CALL FakeOciSetError(int32_t Code, const char* Text) {
  ErrorCode = Code;
  ErrorText = Text;
}
// The next call of the transaction entry Name (OCITransStart, ...) that is
// not the one to fail answers Status.
FAKE_EXPORT void FAKE_CALL FakeOciScriptTrans(const char* Name, int32_t Status) {
  TransStatuses[Name].push_back(Status);
}
FAKE_EXPORT const unsigned char* FAKE_CALL FakeOciLastXID() {
  return LastXID;
}
FAKE_EXPORT const char* FAKE_CALL FakeOciLog() {
  return Log.c_str();
}
FAKE_EXPORT int FAKE_CALL FakeOciCalls() {
  return Calls;
}
FAKE_EXPORT void FAKE_CALL FakeOciSetBanner(const char* Text) {
  Banner = Text;
}
// Calls the registered failover callback as the library would.
FAKE_EXPORT int32_t FAKE_CALL FakeOciFireFailover(uint32_t Type, uint32_t Event) {
  return Failover.Callback ? Failover.Callback(nullptr, nullptr, Failover.Context, Type, Event)
                           : -1;
}

// The call interface. An 8.1 client has no version entry.
#ifndef FAKE_OCI_81
FAKE_EXPORT void FAKE_CALL OCIClientVersion(int* Major, int* Minor, int* Update, int* Patch,
                                            int* PortUpdate) {
  *Major = Version[0];
  *Minor = Version[1];
  *Update = Version[2];
  *Patch = Version[3];
  *PortUpdate = Version[4];
}
#endif

// Room for what a subscription handle keeps (its callback and context).
static void* NewHandle(uint32_t Type) {
  auto* H = static_cast<THandle*>(std::calloc(1, 32));
  H->Type = Type;
  ++LiveHandles;
  return H;
}

FAKE_EXPORT int32_t FAKE_CALL OCIEnvCreate(void** envp, uint32_t mode, void*, void*, void*, void*,
                                           size_t, void**) {
  LastEnvMode = mode;
  if (EnvCreateResult != 0)
    return EnvCreateResult;
  *envp = NewHandle(1);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIHandleAlloc(const void* parent, void** hndlpp, uint32_t type,
                                             size_t, void**) {
  if (!parent)
    return -2;
  if (!Logged("OCIHandleAlloc(" + Num(type) + ")"))
    return -1;
  *hndlpp = NewHandle(type);
  DirPathHandle(*hndlpp, type, true);
  return 0;
}

// Descriptors (LOB locators, ROWIDs): live like handles, not logged.
FAKE_EXPORT int32_t FAKE_CALL OCIDescriptorAlloc(const void* parent, void** descpp, uint32_t type,
                                                 size_t, void**) {
  if (!parent)
    return -2;
  *descpp = NewHandle(type);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL OCIDescriptorFree(void* descp, uint32_t type) {
  auto* H = static_cast<THandle*>(descp);
  if (!H || H->Type != type)
    return -2;
  std::free(H);
  --LiveHandles;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIHandleFree(void* hndlp, uint32_t type) {
  auto* H = static_cast<THandle*>(hndlp);
  if (!H || H->Type != type)
    return -2;
  Log += "OCIHandleFree(" + Num(type) + ")\n";
  DirPathHandle(H, type, false);
  if (type == 4)
    StatementGone(H);
  std::free(H);
  --LiveHandles;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIErrorGet(void*, uint32_t, unsigned char*, int32_t* errcodep,
                                          unsigned char* bufp, uint32_t bufsiz, uint32_t) {
  const std::string Text = ErrorText + "\n";
  *errcodep = ErrorCode;
  if (bufsiz > Text.size())
    std::memcpy(bufp, Text.c_str(), Text.size() + 1);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIAttrGet(const void* trgthndlp, uint32_t htype, void* attributep,
                                         uint32_t* sizep, uint32_t attr, void*) {
  if (htype >= 77 && htype <= 79) // change-notification descriptors
    return ChDesAttrGet(trgthndlp, attributep, sizep, attr);
  if (DirPathAttrGet(trgthndlp, htype, attributep, attr))
    return 0;
  if (htype == 3 && (attr == 6 || attr == 7)) {
    // The server and session behind a service context, as a session pool's
    // has them: handles of the library, never freed by the caller.
    static THandle PoolServer = {8}, PoolSession = {9};
    *static_cast<void**>(attributep) = attr == 6 ? &PoolServer : &PoolSession;
    return 0;
  }
  if (htype == 4 && attr == 24) { // the statement type of the last text prepared
    const uint16_t Type = LastStatementType();
    std::memcpy(attributep, &Type, 2);
    return 0;
  }
  if (htype == 53)
    return ParamAttrGet(trgthndlp, attributep, sizep, attr);
  if (htype == 4 && StmtAttrGet8(attr, attributep))
    return 0;
  *static_cast<uint8_t*>(attributep) = 0;
  return 0;
}

// A LOB locator (descriptor type 50): its handle with whether it was made an
// empty LOB (attribute 45, OCI_ATTR_LOBEMPTY).
struct TLobLocator {
  uint32_t Type;
  uint32_t Empty;
};

FAKE_EXPORT int32_t FAKE_CALL OCIAttrSet(void* trgthndlp, uint32_t htype, void* attributep,
                                         uint32_t size, uint32_t attr, void*) {
  if (htype == 50 && attr == 45) {
    uint32_t V = 0;
    std::memcpy(&V, attributep, 4);
    if (!Logged("OCIAttrSet(50,45,&" + Num(V) + "," + Num(size) + ")"))
      return -1;
    static_cast<TLobLocator*>(trgthndlp)->Empty = 1;
    return 0;
  }
  if (htype == 13)
    return SubscrAttrSet(trgthndlp, attributep, size, attr);
  if (htype == 5)
    return BindAttrSet(trgthndlp, attributep, attr);
  if (int32_t Result = 0; DirPathAttrSet(trgthndlp, htype, attributep, size, attr, Result))
    return Result;
  std::string Value;
  switch (attr) {
  case 6: // server and session handles
  case 7:
  case 99:
  case 414: // the subscription of a statement
    Value = "h" + Num(static_cast<THandle*>(attributep)->Type);
    break;
  case 8: // the transaction handle of a service context
    Value = attributep ? "h" + Num(static_cast<THandle*>(attributep)->Type) : "nil";
    break;
  case 27: { // the XID area: format id and lengths
    std::memcpy(LastXID, attributep, sizeof LastXID);
    int32_t F[3];
    std::memcpy(F, attributep, sizeof F);
    Value = "xid(" + std::to_string(F[0]) + "," + std::to_string(F[1]) + "," +
            std::to_string(F[2]) + ")," + Num(size);
    break;
  }
  case 43: // the failover record
    std::memcpy(&Failover, attributep, sizeof Failover);
    Value = "focbk";
    break;
  case 11: // prefetch rows and memory
  case 13:
  case 31:
  case 176:
  case 10001:
  case 10002: {
    uint32_t V = 0;
    std::memcpy(&V, attributep, 4);
    Value = "&" + Num(V);
    break;
  }
  default:
    Value = "\"" + std::string(static_cast<const char*>(attributep), size) + "\"";
  }
  return Logged("OCIAttrSet(" + Num(htype) + "," + Num(attr) + "," + Value + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCIServerAttach(void*, void*, const unsigned char* name, int32_t len,
                                              uint32_t mode) {
  return Logged("OCIServerAttach(" +
                std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(len)) + "," +
                Num(mode) + ")")
             ? 0
             : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCIServerDetach(void*, void*, uint32_t mode) {
  return Logged("OCIServerDetach(" + Num(mode) + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCISessionBegin(void*, void*, void*, uint32_t cred, uint32_t mode) {
  return Logged("OCISessionBegin(" + Num(cred) + "," + Num(mode) + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCISessionEnd(void*, void*, void*, uint32_t mode) {
  return Logged("OCISessionEnd(" + Num(mode) + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCIServerVersion(void*, void*, unsigned char* bufp, uint32_t bufsz,
                                               uint8_t) {
  if (!Logged("OCIServerVersion(" + Num(bufsz) + ")"))
    return -1;
  const size_t N = Banner.size() < bufsz ? Banner.size() : bufsz - 1;
  std::memcpy(bufp, Banner.data(), N);
  bufp[N] = 0;
  return 0;
}

// A session of a pool: a new service-context handle.
FAKE_EXPORT int32_t FAKE_CALL OCISessionGet(void* envhp, void*, void** svchp, void*,
                                            unsigned char* pool, uint32_t poolLen, void*, uint32_t,
                                            void*, void*, void*, uint32_t mode) {
  if (!envhp ||
      !Logged("OCISessionGet(" + std::string(reinterpret_cast<const char*>(pool), poolLen) + "," +
              Num(mode) + ")"))
    return -1;
  *svchp = NewHandle(3);
  return 0;
}

// The handle itself is freed by its owner afterwards.
FAKE_EXPORT int32_t FAKE_CALL OCISessionRelease(void*, void*, void*, uint32_t, uint32_t mode) {
  return Logged("OCISessionRelease(" + Num(mode) + ")") ? 0 : -1;
}

// The OCI 7.3 logon: the texts end at their terminator (length -1).
FAKE_EXPORT int32_t FAKE_CALL olog(void*, unsigned char*, unsigned char* uid, int32_t,
                                   unsigned char* pswd, int32_t, unsigned char* conn, int32_t,
                                   uint32_t mode) {
  return Logged(std::string("olog(") + reinterpret_cast<char*>(uid) + "," +
                reinterpret_cast<char*>(pswd) + "," + reinterpret_cast<char*>(conn) + "," +
                Num(mode) + ")")
             ? 0
             : -1017;
}

FAKE_EXPORT int32_t FAKE_CALL ologof(void*) {
  return Logged("ologof()") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL ocom(void*) {
  return Logged("ocom()") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL orol(void*) {
  return Logged("orol()") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL oerhms(void*, int16_t rcode, unsigned char* buf, int32_t bufsiz) {
  std::snprintf(reinterpret_cast<char*>(buf), static_cast<size_t>(bufsiz), "ORA-%05d: fake error",
                rcode < 0 ? -rcode : rcode);
  return 0;
}

// Statements. With statement logging on (FakeOciLogStatements) the OCI 8
// statement calls are logged and can fail; the OCI 7.3 ones always are. A
// query (a text starting with SELECT) gives the rows "row1" to "rowN" of
// FakeOciSetRows as text into the define of its first column.
namespace {
bool LogStatements = false;
std::string LastText;
int QueryRows = 0;
struct TDefine {
  unsigned char* Buffer = nullptr;
  int32_t Size = 0;
  int16_t* Indicator = nullptr;
  int32_t Skip = 0;
  int32_t IndSkip = 0;
} Define;
uint32_t Fetched = 0;

// The SQL function code of a statement text (OCI 7.3) or its statement type
// (OCI 8).
uint16_t FunctionCode(const std::string& Text) {
  if (Text.rfind("SELECT", 0) == 0)
    return 4;
  if (Text.rfind("INSERT", 0) == 0)
    return 3;
  if (Text.rfind("BEGIN", 0) == 0)
    return 34;
  return 0;
}
uint16_t StatementType(const std::string& Text) {
  switch (FunctionCode(Text)) {
  case 4:
    return 1;
  case 3:
    return 4;
  case 34:
    return 8;
  default:
    return 0;
  }
}
bool LoggedStatement(const std::string& Call) {
  return !LogStatements || Logged(Call);
}
// The cursor data area's fields: function code, rows processed, return code.
void SetCda(void* Cursor, uint16_t Code, uint32_t Rows, uint16_t ReturnCode) {
  auto* Cda = static_cast<unsigned char*>(Cursor);
  std::memcpy(Cda + 2, &Code, 2);
  std::memcpy(Cda + 4, &Rows, 4);
  std::memcpy(Cda + 12, &ReturnCode, 2);
}
// The rows from Fetched on, at most Count, into the define.
uint32_t FillRows(uint32_t Count) {
  uint32_t Done = 0;
  for (; Done < Count && Fetched < static_cast<uint32_t>(QueryRows); ++Done, ++Fetched) {
    if (!Define.Buffer)
      continue;
    const std::string Text = "row" + std::to_string(Fetched + 1);
    const int32_t Step = Define.Skip > 0 ? Define.Skip : Define.Size;
    std::snprintf(reinterpret_cast<char*>(Define.Buffer + Step * Done),
                  static_cast<size_t>(Define.Size), "%s", Text.c_str());
    if (Define.Indicator)
      *reinterpret_cast<int16_t*>(reinterpret_cast<unsigned char*>(Define.Indicator) +
                                  (Define.IndSkip > 0 ? Define.IndSkip : 2) * Done) = 0;
  }
  return Done;
}
uint16_t LastStatementType() {
  return StatementType(LastText);
}
} // namespace

FAKE_EXPORT void FAKE_CALL FakeOciLogStatements(int On) {
  LogStatements = On != 0;
}
FAKE_EXPORT void FAKE_CALL FakeOciSetRows(int Rows) {
  QueryRows = Rows;
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtPrepare(void*, void*, const unsigned char* text, uint32_t len,
                                             uint32_t, uint32_t) {
  const std::string Text(reinterpret_cast<const char*>(text), len);
  if (!LoggedStatement("OCIStmtPrepare(" + Text + ")"))
    return -1;
  LastText = Text;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIBindByName(void* stmtp, void** bindpp, void*,
                                            const unsigned char* name, int32_t namelen, void*,
                                            int32_t size, uint16_t dty, void*, void*, void*,
                                            uint32_t, void*, uint32_t mode) {
  if (!LoggedStatement(
          "OCIBindByName(" +
          std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(namelen)) + "," +
          Num(dty) + "," + Num(static_cast<uint32_t>(size)) + "," + Num(mode) + ")"))
    return -1;
  *bindpp =
      BindOf(stmtp, std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(namelen)),
             dty, mode);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIBindArrayOfStruct(void*, void*, uint32_t pvskip, uint32_t indskip,
                                                   uint32_t alskip, uint32_t) {
  return LoggedStatement("OCIBindArrayOfStruct(" + Num(pvskip) + "," + Num(indskip) + "," +
                         Num(alskip) + ")")
             ? 0
             : -1;
}

// A text with "FROM FROM" fails at its execution as a server's parse
// would: ORA-00903, and the statement's parse error offset (attribute 129)
// is the second FROM's place in the text prepared.
static uint16_t ParseErrorOffset = 0;

FAKE_EXPORT int32_t FAKE_CALL OCIStmtExecute(void*, void* stmtp, void*, uint32_t iters,
                                             uint32_t rowoff, void*, void*, uint32_t mode) {
  if (!LoggedStatement("OCIStmtExecute(" + Num(iters) + "," + Num(rowoff) + "," + Num(mode) + ")"))
    return -1;
  if (const size_t At = LastText.find("FROM FROM"); At != std::string::npos) {
    ParseErrorOffset = static_cast<uint16_t>(At + 5);
    ErrorCode = 903;
    ErrorText = "ORA-00903: invalid table name";
    return -1;
  }
  if (const int32_t Longs = ExchangeLongs8(stmtp, iters, rowoff))
    return Longs;
  const int32_t Status = ExecuteQuery8(iters, mode);
  CountRows8(iters, rowoff, mode);
  return Status;
}

// The OCI 7.3 row-by-row fetch of a LONG column in pieces
// (FakeOciSetLongValues): a column defined by odefinps with opcode 0 makes
// ofen answer -3130 for each row whose value is not empty; ogetpi then
// reports the piece (1 first, 2 next) with the define's context, osetpi
// takes the place, and the next ofen writes at most the place's length
// there and sets it, until the value is done (0). Values: one size a row,
// -1 NULL; the bytes 'a' + (I * 7 + Row) % 26.
namespace {
struct TLongFetch {
  int32_t Position = 0; // 0: no piecewise define
  void* Context = nullptr;
  int16_t* Indicator = nullptr;
  std::vector<int> Sizes;
  bool InValue = false;
  unsigned char Piece = 0;
  size_t Done = 0; // bytes of the row's value handed over
  unsigned char* Place = nullptr;
  uint32_t* PlaceLength = nullptr;
} LongFetch;
void ResetLongFetch() {
  LongFetch.Position = 0;
  LongFetch.InValue = false;
}
int LongSize(uint32_t Row) {
  return Row < LongFetch.Sizes.size() ? LongFetch.Sizes[Row] : -1;
}
} // namespace

FAKE_EXPORT void FAKE_CALL FakeOciSetLongValues(const char* Sizes) {
  LongFetch.Sizes.clear();
  for (const char* P = Sizes; *P;) {
    char* End = nullptr;
    LongFetch.Sizes.push_back(static_cast<int>(std::strtol(P, &End, 10)));
    P = *End == ',' ? End + 1 : End;
  }
}

// OCI 7.3.
FAKE_EXPORT int32_t FAKE_CALL oopen(void* cursor, void*, unsigned char*, int32_t, int32_t,
                                    unsigned char*, int32_t) {
  if (!Logged("oopen()"))
    return -1;
  SetCda(cursor, 0, 0, 0);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL oparse(void* cursor, unsigned char* sqlstm, int32_t sqllen, int32_t,
                                     uint32_t lngflg) {
  // The length counts the terminator.
  const std::string Text(reinterpret_cast<const char*>(sqlstm),
                         std::strlen(reinterpret_cast<const char*>(sqlstm)));
  if (!Logged("oparse(" + Text + "," + Num(static_cast<uint32_t>(sqllen) - Text.size()) + "," +
              Num(lngflg) + ")"))
    return -1;
  LastText = Text;
  Define = TDefine();
  ResetLongFetch();
  SetCda(cursor, FunctionCode(Text), 0, 0);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL obndrv(void*, unsigned char* sqlvar, int32_t sqlvl, unsigned char*,
                                     int32_t progvl, int32_t ftype, int32_t, int16_t*,
                                     unsigned char*, int32_t, int32_t) {
  return Logged("obndrv(" +
                std::string(reinterpret_cast<const char*>(sqlvar), static_cast<size_t>(sqlvl)) +
                "," + Num(static_cast<uint32_t>(ftype)) + "," + Num(static_cast<uint32_t>(progvl)) +
                ")")
             ? 0
             : -1;
}
// The OCI 7.3 exchange of LONG pieces by polling (FakeOciSetPolling): oexn
// asks for In input values, each ended by a last piece, then hands out Out
// in pieces of at most 5 bytes, while answering -3129 and -3130. The
// contexts of the obindps binds, in order, name the input values; the last
// of them names the output.
namespace {
std::vector<void*> PieceContexts;
int PollIn = 0;
bool PollOutWanted = false;
std::string PollOut;
enum { PhaseNone, PhaseIn, PhaseOut } Phase = PhaseNone;
int PollValue = 0; // the input value being asked for
unsigned char AskedPiece = 0;
unsigned char LastSetPiece = 0;
constexpr int32_t PieceInStatus = -3129;
constexpr int32_t PieceOutStatus = -3130;
constexpr size_t FakeOutPiece = 5;

// After a piece came: the next request, or 0 when the statement is done.
int32_t NextPollStatus() {
  if (Phase == PhaseIn) {
    if (LastSetPiece == 3) { // the value ended
      ++PollValue;
      AskedPiece = 1;
    } else {
      AskedPiece = 2;
    }
    if (PollValue < PollIn)
      return PieceInStatus;
    Phase = PollOutWanted ? PhaseOut : PhaseNone;
    AskedPiece = 1;
  } else if (Phase == PhaseOut) {
    AskedPiece = 2;
  }
  if (Phase == PhaseOut && !PollOut.empty())
    return PieceOutStatus;
  Phase = PhaseNone;
  return 0;
}
} // namespace

FAKE_EXPORT void FAKE_CALL FakeOciSetPolling(int In, const char* Out) {
  PollIn = In;
  PollOutWanted = Out != nullptr;
  PollOut = Out ? Out : "";
  Phase = PhaseNone;
  PieceContexts.clear();
}

FAKE_EXPORT int32_t FAKE_CALL obindps(void*, unsigned char, unsigned char* sqlvar, int32_t sqlvl,
                                      unsigned char* pvctx, int32_t, int32_t ftype, int32_t,
                                      int16_t*, unsigned char*, unsigned char*, int32_t, int32_t,
                                      int32_t, int32_t, uint32_t, uint32_t*, unsigned char*,
                                      int32_t, int32_t) {
  if (!Logged("obindps(" +
              std::string(reinterpret_cast<const char*>(sqlvar), static_cast<size_t>(sqlvl)) + "," +
              Num(static_cast<uint32_t>(ftype)) + ")"))
    return -1;
  PieceContexts.push_back(pvctx);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL ogetpi(void*, unsigned char* piecep, void** ctxpp, uint32_t* iterp,
                                     uint32_t* indexp) {
  if (LongFetch.InValue) {
    if (!Logged("ogetpi(" + Num(LongFetch.Piece) + ")"))
      return -1;
    *piecep = LongFetch.Piece;
    *ctxpp = LongFetch.Context;
    *iterp = 0;
    *indexp = 0;
    return 0;
  }
  if (!Logged("ogetpi(" + Num(AskedPiece) + ")"))
    return -1;
  *piecep = AskedPiece;
  const size_t At = Phase == PhaseIn ? static_cast<size_t>(PollValue) : PieceContexts.size() - 1;
  *ctxpp = At < PieceContexts.size() ? PieceContexts[At] : nullptr;
  *iterp = 0;
  *indexp = 0;
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL osetpi(void*, unsigned char piece, void* bufp, uint32_t* lenp) {
  if (LongFetch.InValue) {
    if (!Logged("osetpi(" + Num(piece) + "," + Num(*lenp) + ")"))
      return -1;
    LongFetch.Place = static_cast<unsigned char*>(bufp);
    LongFetch.PlaceLength = lenp;
    return 0;
  }
  std::string Data;
  if (Phase == PhaseIn && bufp)
    Data.assign(static_cast<const char*>(bufp), *lenp);
  if (Phase == PhaseOut && bufp) {
    const size_t N = std::min<size_t>({*lenp, FakeOutPiece, PollOut.size()});
    std::memcpy(bufp, PollOut.data(), N);
    Data = PollOut.substr(0, N);
    PollOut.erase(0, N);
    *lenp = static_cast<uint32_t>(N);
  }
  if (!Logged("osetpi(" + Num(piece) + "," + Data + ")"))
    return -1;
  LastSetPiece = piece;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL oexn(void* cursor, int32_t iters, int32_t rowoff) {
  if (!Logged("oexn(" + Num(static_cast<uint32_t>(iters)) + "," +
              Num(static_cast<uint32_t>(rowoff)) + ")"))
    return -1;
  if (Phase != PhaseNone) {
    if (const int32_t Status = NextPollStatus())
      return Status;
  } else if (PollIn > 0 || PollOutWanted) {
    Phase = PollIn > 0 ? PhaseIn : PhaseOut;
    PollValue = 0;
    AskedPiece = 1;
    if (Phase == PhaseIn || !PollOut.empty())
      return Phase == PhaseIn ? PieceInStatus : PieceOutStatus;
    Phase = PhaseNone;
  }
  Fetched = 0;
  const uint16_t Code = FunctionCode(LastText);
  WriteTableOut();
  SetCda(cursor, Code, Code == 4 ? 0 : static_cast<uint32_t>(iters - rowoff), 0);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL odefin(void*, int32_t pos, unsigned char* buf, int32_t bufl,
                                     int32_t ftype, int32_t, int16_t* indp, unsigned char*, int32_t,
                                     int32_t, uint16_t*, uint16_t*) {
  if (!Logged("odefin(" + Num(static_cast<uint32_t>(pos)) + "," +
              Num(static_cast<uint32_t>(ftype)) + "," + Num(static_cast<uint32_t>(bufl)) + ")"))
    return -1;
  if (pos == 1)
    Define = {buf, bufl, indp, 0, 0};
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL odefinps(void*, unsigned char opcode, int32_t pos, unsigned char* buf,
                                       int32_t bufl, int32_t ftype, int32_t, int16_t* indp,
                                       unsigned char*, int32_t, int32_t, uint16_t*, uint16_t*,
                                       int32_t pvskip, int32_t indskip, int32_t, int32_t) {
  if (!Logged("odefinps(" + Num(static_cast<uint32_t>(pos)) + "," +
              Num(static_cast<uint32_t>(ftype)) + "," + Num(static_cast<uint32_t>(bufl)) + "," +
              Num(static_cast<uint32_t>(pvskip)) + ")"))
    return -1;
  if (opcode == 0) {
    LongFetch.Position = pos;
    LongFetch.Context = buf;
    LongFetch.Indicator = indp;
  } else if (pos == 1) {
    Define = {buf, bufl, indp, pvskip, indskip};
  }
  return 0;
}
// The rows processed count the rows fetched so far; past the last row the
// call answers 4 with return code 1403.
FAKE_EXPORT int32_t FAKE_CALL ofen(void* cursor, int32_t nrows) {
  if (!Logged("ofen(" + Num(static_cast<uint32_t>(nrows)) + ")"))
    return -1;
  if (LongFetch.Position > 0 && nrows == 1) {
    constexpr int32_t MorePieces = -3130;
    TLongFetch& L = LongFetch;
    if (!L.InValue) {
      if (Fetched >= static_cast<uint32_t>(QueryRows)) {
        SetCda(cursor, 4, Fetched, 1403);
        return 4;
      }
      FillRows(1); // the first column's text; counts the row
      --Fetched;   // counted when its value is done
      const int Size = LongSize(Fetched);
      *L.Indicator = Size < 0 ? -1 : 0;
      if (Size > 0) {
        L.InValue = true;
        L.Piece = 1;
        L.Done = 0;
        return MorePieces;
      }
    } else {
      const size_t Size = static_cast<size_t>(LongSize(Fetched));
      const size_t N = std::min<size_t>(*L.PlaceLength, Size - L.Done);
      for (size_t I = 0; I < N; ++I)
        L.Place[I] = static_cast<unsigned char>('a' + ((L.Done + I) * 7 + Fetched) % 26);
      *L.PlaceLength = static_cast<uint32_t>(N);
      L.Done += N;
      if (L.Done < Size) {
        L.Piece = 2;
        return MorePieces;
      }
      L.InValue = false;
    }
    ++Fetched;
    SetCda(cursor, 4, Fetched, 0);
    return 0;
  }
  const uint32_t Got = FillRows(static_cast<uint32_t>(nrows));
  const bool End = Got < static_cast<uint32_t>(nrows);
  SetCda(cursor, 4, Fetched, End ? 1403 : 0);
  return End ? 4 : 0;
}
FAKE_EXPORT int32_t FAKE_CALL ocan(void*) {
  return Logged("ocan()") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL oclose(void*) {
  return Logged("oclose()") ? 0 : -1;
}

// The OCI 7.3 describe: the select list every query reports, set as
// "NAME:type:size:precision:scale:nullok" entries joined by ";"; past its
// end the call answers -303. Text counts bytes unless the entry ends in ":C"
// (characters of up to four bytes, AL32UTF8) or ":N" (national text of two
// bytes a character, AL16UTF16); its size is then in characters.
namespace {
struct TDescribed {
  std::string Name;
  int16_t Type, Precision, Scale, NullOk;
  int32_t Size;
  char Semantics; // 'B'ytes, 'C'haracters, 'N'ational
};
std::deque<TDescribed> SelectList;
bool IsText(const TDescribed& D) {
  return D.Type == renovo::SQLT_CHR || D.Type == renovo::SQLT_AFC;
}
// The bytes a value of the entry may take.
int32_t DataSize(const TDescribed& D) {
  if (!IsText(D) || D.Semantics == 'B')
    return D.Size;
  return D.Size * (D.Semantics == 'N' ? 2 : 4);
}
} // namespace
FAKE_EXPORT void FAKE_CALL FakeOciSetSelectList(const char* Spec) {
  SelectList.clear();
  for (const char* P = Spec; *P;) {
    TDescribed D{};
    char Name[64] = {};
    int Type = 0, Size = 0, Precision = 0, Scale = 0, NullOk = 0, Used = 0;
    if (std::sscanf(P, "%63[^:]:%d:%d:%d:%d:%d%n", Name, &Type, &Size, &Precision, &Scale, &NullOk,
                    &Used) != 6)
      break;
    D = {Name,
         static_cast<int16_t>(Type),
         static_cast<int16_t>(Precision),
         static_cast<int16_t>(Scale),
         static_cast<int16_t>(NullOk),
         Size,
         'B'};
    P += Used;
    if (P[0] == ':' && (P[1] == 'C' || P[1] == 'N')) {
      D.Semantics = P[1];
      P += 2;
    }
    SelectList.push_back(D);
    if (*P == ';')
      ++P;
  }
}
FAKE_EXPORT int32_t FAKE_CALL odescr(void*, int32_t pos, int32_t* dbsize, int16_t* dbtype,
                                     signed char* cbuf, int32_t* cbufl, int32_t* dsize,
                                     int16_t* prec, int16_t* scale, int16_t* nullok) {
  if (!Logged("odescr(" + Num(static_cast<uint32_t>(pos)) + ")"))
    return -1;
  if (pos < 1 || static_cast<size_t>(pos) > SelectList.size())
    return -303;
  const TDescribed& D = SelectList[static_cast<size_t>(pos - 1)];
  *dbsize = DataSize(D);
  *dbtype = D.Type;
  const size_t Len = std::min(D.Name.size(), static_cast<size_t>(*cbufl));
  std::memcpy(cbuf, D.Name.data(), Len);
  *cbufl = static_cast<int32_t>(Len);
  *dsize = D.Size;
  *prec = D.Precision;
  *scale = D.Scale;
  *nullok = D.NullOk;
  return 0;
}

// Breaking a call, and the OCI 7.3 non-blocking switch.
FAKE_EXPORT int32_t FAKE_CALL OCIBreak(void*, void*) {
  return Logged("OCIBreak()") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL obreak(void*) {
  return Logged("obreak()") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL onbset(void*) {
  return Logged("onbset()") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL onbclr(void*) {
  return Logged("onbclr()") ? 0 : -1;
}

// LOB locators: an empty LOB made through attribute 45 is initialised and
// of length 0, and none is temporary; the buffering switches are logged.
FAKE_EXPORT int32_t FAKE_CALL OCILobLocatorIsInit(void*, void*, const void* locp,
                                                  uint8_t* is_initialized) {
  if (!Logged("OCILobLocatorIsInit()"))
    return -1;
  *is_initialized = static_cast<const TLobLocator*>(locp)->Empty ? 1 : 0;
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL OCILobIsTemporary(void*, void*, void*, uint8_t* is_temporary) {
  *is_temporary = 0;
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL OCILobGetLength(void*, void*, void*, uint32_t* lenp) {
  if (!Logged("OCILobGetLength()"))
    return -1;
  *lenp = 0;
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL OCILobEnableBuffering(void*, void*, void* locp) {
  return Logged("OCILobEnableBuffering(" + Num(static_cast<TLobLocator*>(locp)->Empty) + ")") ? 0
                                                                                              : -1;
}
FAKE_EXPORT int32_t FAKE_CALL OCILobDisableBuffering(void*, void*, void* locp) {
  return Logged("OCILobDisableBuffering(" + Num(static_cast<TLobLocator*>(locp)->Empty) + ")") ? 0
                                                                                               : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCIPing(void*, void*, uint32_t mode) {
  return Logged("OCIPing(" + Num(mode) + ")") ? 0 : -1;
}

// The transaction entries: logged with their time-out and flags, answering
// the scripted status.
static int32_t TransCall(const std::string& Name, const std::string& Args) {
  if (!Logged(Name + "(" + Args + ")"))
    return -1;
  std::deque<int32_t>& Q = TransStatuses[Name];
  if (Q.empty())
    return 0;
  const int32_t Status = Q.front();
  Q.pop_front();
  return Status;
}
FAKE_EXPORT int32_t FAKE_CALL OCITransStart(void*, void*, uint32_t timeout, uint32_t flags) {
  return TransCall("OCITransStart", Num(timeout) + "," + Num(flags));
}
FAKE_EXPORT int32_t FAKE_CALL OCITransPrepare(void*, void*, uint32_t flags) {
  return TransCall("OCITransPrepare", Num(flags));
}
FAKE_EXPORT int32_t FAKE_CALL OCITransCommit(void*, void*, uint32_t flags) {
  return TransCall("OCITransCommit", Num(flags));
}
FAKE_EXPORT int32_t FAKE_CALL OCITransRollback(void*, void*, uint32_t flags) {
  return TransCall("OCITransRollback", Num(flags));
}
FAKE_EXPORT int32_t FAKE_CALL OCITransDetach(void*, void*, uint32_t flags) {
  return TransCall("OCITransDetach", Num(flags));
}

// A service context over a logon data area: a new service-context handle.
FAKE_EXPORT int32_t FAKE_CALL OCILdaToSvcCtx(void** svchpp, void*, void* ldap) {
  if (!ldap || !Logged("OCILdaToSvcCtx()"))
    return -1;
  *svchpp = NewHandle(3);
  return 0;
}

// The distributed-transaction entries. A transaction object shows as "txn",
// none as "nil"; an enlistment context is a handle of type 200, freed by its
// release (also when the release fails).
static std::string Txn(const void* Trans) {
  return Trans ? "txn" : "nil";
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcGet(unsigned char* uname, unsigned char* pwd,
                                           unsigned char* db, void** svc, void**, uint32_t flags) {
  if (!Logged(std::string("OraMTSSvcGet(") + reinterpret_cast<char*>(uname) + "," +
              reinterpret_cast<char*>(pwd) + "," + reinterpret_cast<char*>(db) + "," + Num(flags) +
              ")"))
    return -1;
  *svc = NewHandle(3);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcRel(void*) {
  return Logged("OraMTSSvcRel()") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSJoinTxn(void*, void* trans) {
  return Logged("OraMTSJoinTxn(" + Txn(trans) + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSEnlCtxGet(unsigned char* uname, unsigned char* pwd,
                                              unsigned char* db, void*, void*, uint32_t flags,
                                              void** ctx) {
  if (!Logged(std::string("OraMTSEnlCtxGet(") + reinterpret_cast<char*>(uname) + "," +
              reinterpret_cast<char*>(pwd) + "," + reinterpret_cast<char*>(db) + "," + Num(flags) +
              ")"))
    return -1;
  *ctx = NewHandle(200);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSEnlCtxRel(void* ctx) {
  const bool Ok = Logged("OraMTSEnlCtxRel()");
  if (ctx) {
    std::free(ctx);
    --LiveHandles;
  }
  return Ok ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcEnlist(void*, void*, void* trans, uint32_t flags) {
  return Logged("OraMTSSvcEnlist(" + Txn(trans) + "," + Num(flags) + ")") ? 0 : -1;
}

// A statement of the statement cache, as its prepare hands one out (the
// caller writes it where the prepare would); a release takes it back.
FAKE_EXPORT void* FAKE_CALL FakeOciCachedStatement() {
  Log += "cached statement\n";
  return NewHandle(4);
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtRelease(void* stmtp, void*, const unsigned char*, uint32_t,
                                             uint32_t mode) {
  auto* H = static_cast<THandle*>(stmtp);
  if (!H || H->Type != 4)
    return -2;
  if (!Logged("OCIStmtRelease(" + Num(mode) + ")"))
    return -1;
  StatementGone(H);
  std::free(H);
  --LiveHandles;
  return 0;
}

// Session pools (not in an 8.1 client): each create logs its connect
// string, sizes, increment and mode and names the pool "spool" and a number;
// the name stays valid until the library is unloaded.
#ifndef FAKE_OCI_81
namespace {
std::deque<std::string> PoolNames;
} // namespace

FAKE_EXPORT int32_t FAKE_CALL
OCISessionPoolCreate(void* envhp, void*, void* spoolhp, unsigned char** poolName,
                     uint32_t* poolNameLen, const unsigned char* connStr, uint32_t connStrLen,
                     uint32_t sessMin, uint32_t sessMax, uint32_t sessIncr, unsigned char*,
                     uint32_t useridLen, unsigned char*, uint32_t passwordLen, uint32_t mode) {
  if (!envhp || !spoolhp || static_cast<THandle*>(spoolhp)->Type != 27 ||
      !Logged("OCISessionPoolCreate(" +
              std::string(reinterpret_cast<const char*>(connStr), connStrLen) + "," + Num(sessMin) +
              "," + Num(sessMax) + "," + Num(sessIncr) + "," + Num(useridLen) + "," +
              Num(passwordLen) + "," + Num(mode) + ")"))
    return -1;
  PoolNames.push_back("spool" + Num(PoolNames.size() + 1));
  *poolName = reinterpret_cast<unsigned char*>(PoolNames.back().data());
  *poolNameLen = static_cast<uint32_t>(PoolNames.back().size());
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCISessionPoolDestroy(void* spoolhp, void*, uint32_t mode) {
  if (!spoolhp || static_cast<THandle*>(spoolhp)->Type != 27)
    return -2;
  return Logged("OCISessionPoolDestroy(" + Num(mode) + ")") ? 0 : -1;
}
#endif
// Change notification. A subscription handle (type 13) keeps the callback
// and context set on it; FakeOciNotify builds a descriptor tree from a
// script and calls the callback of the last registered subscription from a
// thread of its own, as the library does. The script: the notification
// type, then per table ";NAME:flags", followed by ":rowid/flags" per row
// (e.g. "6;T1:4:AAA/4,AAB/4;T2:1").
namespace {
using TFakeNotify = uint32_t(FAKE_CALL*)(void* ctx, void* subscrhp, void* payload, uint32_t paylen,
                                         void* desc, uint32_t mode);
struct TFakeSubscription {
  uint32_t Type; // 13
  TFakeNotify Callback;
  void* Context;
};
TFakeSubscription* Registered = nullptr;
// Descriptors: a notification (77), a table (78), a row (79); a collection
// of descriptor pointers (type 0, not a handle).
struct TFakeChDes {
  uint32_t Type;
  uint32_t NotifyType = 0;
  std::string Name;
  uint32_t Flags = 0;
  struct TFakeColl* Children = nullptr;
};
struct TFakeColl {
  std::vector<TFakeChDes*> Items;
};
std::vector<std::unique_ptr<TFakeChDes>> ChDesKeep;
std::vector<std::unique_ptr<TFakeColl>> CollKeep;

TFakeChDes* NewChDes(uint32_t Type) {
  ChDesKeep.push_back(std::make_unique<TFakeChDes>());
  ChDesKeep.back()->Type = Type;
  return ChDesKeep.back().get();
}
TFakeColl* NewColl() {
  CollKeep.push_back(std::make_unique<TFakeColl>());
  return CollKeep.back().get();
}

int32_t SubscrAttrSet(void* h, void* attributep, uint32_t size, uint32_t attr) {
  auto* S = static_cast<TFakeSubscription*>(h);
  std::string Value;
  if (attr == 95) {
    std::memcpy(&S->Callback, &attributep, sizeof S->Callback);
    Value = "callback";
  } else if (attr == 96) {
    S->Context = attributep;
    Value = "ctx";
  } else {
    uint32_t V = 0;
    std::memcpy(&V, attributep, size < 4 ? size : 4);
    Value = Num(V);
  }
  return Logged("OCIAttrSet(13," + Num(attr) + "," + Value + ")") ? 0 : -1;
}

int32_t ChDesAttrGet(const void* h, void* attributep, uint32_t* sizep, uint32_t attr) {
  const auto* D = static_cast<const TFakeChDes*>(h);
  switch (attr) {
  case 406: // the notification type
  case 410: // table and row flags
  case 413: {
    const uint32_t V = attr == 406 ? D->NotifyType : D->Flags;
    std::memcpy(attributep, &V, 4);
    return 0;
  }
  case 408: // the collections of tables and rows
  case 411:
    *static_cast<void**>(attributep) = D->Children;
    return 0;
  case 409: // table name and row id as text
  case 412:
    *static_cast<const char**>(attributep) = D->Name.c_str();
    if (sizep)
      *sizep = static_cast<uint32_t>(D->Name.size());
    return 0;
  default:
    return -1;
  }
}
} // namespace

FAKE_EXPORT int32_t FAKE_CALL OCISubscriptionRegister(void*, void** subscrhpp, uint16_t count,
                                                      void*, uint32_t mode) {
  if (!Logged("OCISubscriptionRegister(" + Num(count) + "," + Num(mode) + ")"))
    return -1;
  Registered = static_cast<TFakeSubscription*>(*subscrhpp);
  return 0;
}
FAKE_EXPORT int32_t FAKE_CALL OCISubscriptionUnRegister(void*, void* subscrhp, void*,
                                                        uint32_t mode) {
  if (Registered == subscrhp)
    Registered = nullptr;
  return Logged("OCISubscriptionUnRegister(" + Num(mode) + ")") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL OCISubscriptionEnable(void*, void*, uint32_t mode) {
  return Logged("OCISubscriptionEnable(" + Num(mode) + ")") ? 0 : -1;
}
FAKE_EXPORT int32_t FAKE_CALL OCISubscriptionDisable(void*, void*, uint32_t mode) {
  return Logged("OCISubscriptionDisable(" + Num(mode) + ")") ? 0 : -1;
}

FAKE_EXPORT int32_t FAKE_CALL OCICollSize(void*, void*, const void* coll, int32_t* size) {
  *size = static_cast<int32_t>(static_cast<const TFakeColl*>(coll)->Items.size());
  return 0;
}
// The element is the address of the descriptor pointer, as for a
// collection of descriptors.
FAKE_EXPORT int32_t FAKE_CALL OCICollGetElem(void*, void*, const void* coll, int32_t index,
                                             int* exists, void** elem, void** elemind) {
  const auto* C = static_cast<const TFakeColl*>(coll);
  if (index < 0 || static_cast<size_t>(index) >= C->Items.size()) {
    *exists = 0;
    return 0;
  }
  *exists = 1;
  *elem = const_cast<TFakeChDes**>(&C->Items[static_cast<size_t>(index)]);
  if (elemind)
    *elemind = nullptr;
  return 0;
}

// Delivers the scripted notification to the last registered subscription
// from a thread of its own and waits for the callback; -1 without one.
FAKE_EXPORT int32_t FAKE_CALL FakeOciNotify(const char* Script) {
  if (!Registered || !Registered->Callback)
    return -1;
  TFakeChDes* Root = NewChDes(77);
  const std::string S = Script;
  size_t P = S.find(';');
  Root->NotifyType = static_cast<uint32_t>(std::atoi(S.substr(0, P).c_str()));
  if (P != std::string::npos)
    Root->Children = NewColl();
  while (P != std::string::npos) {
    const size_t E = S.find(';', P + 1);
    const std::string T = S.substr(P + 1, E == std::string::npos ? std::string::npos : E - P - 1);
    P = E;
    TFakeChDes* Table = NewChDes(78);
    Root->Children->Items.push_back(Table);
    const size_t C1 = T.find(':');
    const size_t C2 = T.find(':', C1 + 1);
    Table->Name = T.substr(0, C1);
    Table->Flags = static_cast<uint32_t>(std::atoi(T.substr(C1 + 1, C2 - C1 - 1).c_str()));
    if (C2 == std::string::npos)
      continue;
    Table->Children = NewColl();
    for (size_t R = C2 + 1; R < T.size() + 1;) {
      size_t RE = T.find(',', R);
      if (RE == std::string::npos)
        RE = T.size();
      const std::string Row = T.substr(R, RE - R);
      TFakeChDes* RowDes = NewChDes(79);
      const size_t Slash = Row.find('/');
      RowDes->Name = Row.substr(0, Slash);
      RowDes->Flags = static_cast<uint32_t>(std::atoi(Row.substr(Slash + 1).c_str()));
      Table->Children->Items.push_back(RowDes);
      R = RE + 1;
    }
  }
  TFakeSubscription* Sub = Registered;
  std::thread Library([&] { Sub->Callback(Sub->Context, Sub, nullptr, 0, Root, 0); });
  Library.join();
  return 0;
}

// The OCI 8 select list and fetch. A query described by OCIParamGet reports
// the entries of FakeOciSetSelectList (type, size, precision, scale,
// nullable; text by its semantics: its characters, its bytes, whether it
// counts characters and its character set form); its rows are
// those of FakeOciSetRows, "rowN" into the define of the first column.
// OCIStmtFetch goes on from the current row; OCIStmtFetch2 positions first
// (first, last, absolute, relative, prior, current) and logs its rows,
// orientation and offset. The row count is the highest row fetched and the
// rows fetched those of the last call; past either end a fetch answers
// OCI_NO_DATA.
namespace {
// A select-list entry; Index lies where a direct-path column's does (below)
// and is -2, so that the direct-path attributes never take it for theirs.
struct TParamDesc {
  uint32_t Type; // 53
  int Index;
  uint32_t Position;
};
THandle Defines[64];
uint32_t RowCount = 0;
uint32_t RowsFetched = 0;
// The current row, 1-based; 0 before the first.
uint32_t Current = 0;

int32_t ExecuteQuery8(uint32_t iters, uint32_t mode) {
  RowCount = RowsFetched = 0;
  Current = 0;
  Fetched = 0;
  constexpr uint32_t DescribeOnly = 0x10;
  if (StatementType(LastText) != 1 || (mode & DescribeOnly) || iters == 0)
    return 0;
  RowsFetched = FillRows(iters);
  Current = RowCount = Fetched;
  return RowsFetched < iters ? 100 : 0;
}
bool StmtAttrGet8(uint32_t attr, void* attributep) {
  uint32_t V = 0;
  switch (attr) {
  case 9: // row count
    V = RowCount;
    break;
  case 18: // parameter count
    V = StatementType(LastText) == 1 ? static_cast<uint32_t>(SelectList.size()) : 0;
    break;
  case 197: // rows fetched
    V = RowsFetched;
    break;
  case 129: // parse error offset, 16 bits
    std::memcpy(attributep, &ParseErrorOffset, 2);
    return true;
  default:
    return false;
  }
  std::memcpy(attributep, &V, 4);
  return true;
}
int32_t ParamAttrGet(const void* h, void* attributep, uint32_t* sizep, uint32_t attr) {
  const auto* P = static_cast<const TParamDesc*>(h);
  if (P->Position < 1 || P->Position > SelectList.size())
    return -2;
  const TDescribed& D = SelectList[P->Position - 1];
  const auto Put = [&](auto V) { std::memcpy(attributep, &V, sizeof V); };
  switch (attr) {
  case renovo::OCI_ATTR_NAME:
    *static_cast<const char**>(attributep) = D.Name.c_str();
    if (sizep)
      *sizep = static_cast<uint32_t>(D.Name.size());
    break;
  case renovo::OCI_ATTR_DATA_TYPE:
    Put(static_cast<renovo::ub2>(D.Type));
    break;
  case renovo::OCI_ATTR_DATA_SIZE: // in bytes
    Put(static_cast<renovo::ub2>(DataSize(D)));
    break;
  case renovo::OCI_ATTR_CHAR_SIZE: // the declared characters of text, of a byte column its bytes
    Put(static_cast<renovo::ub2>(IsText(D) ? D.Size : 0));
    break;
  case renovo::OCI_ATTR_CHAR_USED:
    Put(static_cast<renovo::ub1>(IsText(D) && D.Semantics != 'B' ? 1 : 0));
    break;
  case renovo::OCI_ATTR_PRECISION:
    Put(static_cast<renovo::sb2>(D.Precision));
    break;
  case renovo::OCI_ATTR_SCALE:
  case renovo::OCI_ATTR_FSPRECISION:
    Put(static_cast<renovo::sb1>(D.Scale));
    break;
  case renovo::OCI_ATTR_IS_NULL:
    Put(static_cast<renovo::ub1>(D.NullOk));
    break;
  case renovo::OCI_ATTR_CHARSET_FORM:
    Put(D.Semantics == 'N' ? renovo::SQLCS_NCHAR : renovo::SQLCS_IMPLICIT);
    break;
  default:
    Put(static_cast<renovo::ub1>(0));
  }
  return 0;
}
} // namespace

// A direct-path column list hands out its columns (DirPathParamGet, below);
// a described query its select-list entries.
FAKE_EXPORT int32_t FAKE_CALL OCIParamGet(const void* hndlp, uint32_t htype, void*, void** parmdpp,
                                          uint32_t pos) {
  if (htype == 53)
    return DirPathParamGet(hndlp, pos, parmdpp);
  if (!hndlp || htype != 4 || pos < 1 || pos > SelectList.size())
    return -1;
  auto* P = static_cast<TParamDesc*>(NewHandle(53));
  P->Index = -2; // no direct-path column
  P->Position = pos;
  *parmdpp = P;
  return 0;
}

// A 9.0 client (built with FAKE_OCI_81 and FAKE_OCI_90): the 8.1 library
// with OCIStmtFetch2, by which a home tells a 9.0 client; its fetches are
// not served.
#ifdef FAKE_OCI_90
FAKE_EXPORT int32_t FAKE_CALL OCIStmtFetch2(void*, void*, uint32_t, uint16_t, int32_t, uint32_t) {
  Logged("OCIStmtFetch2");
  return -1;
}
#endif

// OCI 7.3 stored-procedure describe and PL/SQL table binds. odessp answers
// the rows FakeOciAddArgument scripted, whatever the name; obndra logs a
// bind with its capacity, and for a table its count and character elements;
// the next oexn writes the elements FakeOciSetTableOut scripted into the
// last table bound, with their count.
namespace {
struct TFakeArgument {
  uint16_t Overload, Position, Level;
  std::string Name;
  uint16_t Type;
  uint8_t Default, Mode;
  uint32_t Length;
  int16_t Precision, Scale;
};
std::vector<TFakeArgument> Arguments;
struct TFakeTableBind {
  unsigned char* Values = nullptr;
  int32_t Size = 0;
  int32_t Type = 0;
  int16_t* Indicators = nullptr;
  uint16_t* Lengths = nullptr;
  uint32_t Max = 0;
  uint32_t* Count = nullptr;
} LastTable;
std::vector<std::string> TableOut;
bool TableOutPending = false;

bool IsCharType(int32_t Type) {
  return Type == 1 || Type == 5 || Type == 96;
}

void WriteTableOut() {
  if (!TableOutPending || !LastTable.Count)
    return;
  TableOutPending = false;
  const size_t N = std::min<size_t>(TableOut.size(), LastTable.Max);
  for (size_t I = 0; I < N; ++I) {
    const size_t Length = std::min<size_t>(TableOut[I].size(), static_cast<size_t>(LastTable.Size));
    unsigned char* Element = LastTable.Values + I * static_cast<size_t>(LastTable.Size);
    std::memcpy(Element, TableOut[I].data(), Length);
    // STRING elements end with a zero.
    if (LastTable.Type == 5 && Length < static_cast<size_t>(LastTable.Size))
      Element[Length] = 0;
    if (LastTable.Lengths)
      LastTable.Lengths[I] = static_cast<uint16_t>(Length);
    if (LastTable.Indicators)
      LastTable.Indicators[I] = 0;
  }
  *LastTable.Count = static_cast<uint32_t>(N);
}
} // namespace

FAKE_EXPORT void FAKE_CALL FakeOciClearArguments() {
  Arguments.clear();
  LastTable = TFakeTableBind();
  TableOut.clear();
  TableOutPending = false;
}

FAKE_EXPORT void FAKE_CALL FakeOciAddArgument(uint16_t Overload, uint16_t Position, uint16_t Level,
                                              const char* Name, uint16_t Type, uint8_t Default,
                                              uint8_t Mode, uint32_t Length, int16_t Precision,
                                              int16_t Scale) {
  Arguments.push_back(
      {Overload, Position, Level, Name, Type, Default, Mode, Length, Precision, Scale});
}

// Elements joined by ",".
FAKE_EXPORT void FAKE_CALL FakeOciSetTableOut(const char* Elements) {
  TableOut.clear();
  const std::string S = Elements;
  for (size_t P = 0; P <= S.size();) {
    const size_t E = std::min(S.find(',', P), S.size());
    TableOut.push_back(S.substr(P, E - P));
    P = E + 1;
  }
  TableOutPending = true;
}

FAKE_EXPORT int32_t FAKE_CALL odessp(void*, unsigned char* objnam, size_t onlen, unsigned char*,
                                     size_t, unsigned char*, size_t, uint16_t* ovrld, uint16_t* pos,
                                     uint16_t* level, unsigned char** argnam, uint16_t* arnlen,
                                     uint16_t* dtype, unsigned char* defsup, unsigned char* mode,
                                     uint32_t* dtsiz, int16_t* prec, int16_t* scale,
                                     unsigned char* radix, uint32_t* spare, uint32_t* arrsiz) {
  if (!Logged("odessp(" + std::string(reinterpret_cast<const char*>(objnam), onlen) + "," +
              Num(*arrsiz) + ")"))
    return -1;
  const size_t N = std::min<size_t>(Arguments.size(), *arrsiz);
  for (size_t I = 0; I < N; ++I) {
    const TFakeArgument& A = Arguments[I];
    ovrld[I] = A.Overload;
    pos[I] = A.Position;
    level[I] = A.Level;
    const size_t Length = std::min<size_t>(A.Name.size(), arnlen[I]);
    std::memcpy(argnam[I], A.Name.data(), Length);
    arnlen[I] = static_cast<uint16_t>(Length);
    dtype[I] = A.Type;
    defsup[I] = A.Default;
    mode[I] = A.Mode;
    dtsiz[I] = A.Length;
    prec[I] = A.Precision;
    scale[I] = A.Scale;
    radix[I] = 10;
    spare[I] = 0;
  }
  *arrsiz = static_cast<uint32_t>(N);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL obndra(void*, unsigned char* sqlvar, int32_t sqlvl,
                                     unsigned char* progv, int32_t progvl, int32_t ftype, int32_t,
                                     int16_t* indp, uint16_t* alen, uint16_t*, uint32_t maxsiz,
                                     uint32_t* cursiz, unsigned char*, int32_t, int32_t) {
  std::string Call =
      "obndra(" + std::string(reinterpret_cast<const char*>(sqlvar), static_cast<size_t>(sqlvl)) +
      "," + Num(static_cast<uint32_t>(ftype)) + "," + Num(static_cast<uint32_t>(progvl)) + "," +
      Num(maxsiz);
  if (cursiz) {
    Call += "," + Num(*cursiz);
    // STRING elements end with a zero, the others have their lengths.
    for (uint32_t I = 0; I < *cursiz && IsCharType(ftype); ++I) {
      const char* Element = reinterpret_cast<const char*>(progv) + I * static_cast<size_t>(progvl);
      const size_t Length =
          ftype == 5 ? strnlen(Element, static_cast<size_t>(progvl)) : (alen ? alen[I] : 0);
      Call += "," + std::string(Element, Length);
    }
    LastTable = {progv, progvl, ftype, indp, alen, maxsiz, cursiz};
  }
  return Logged(Call + ")") ? 0 : -1;
}

// Direct-path loading. The context (14) takes the schema, table and column
// count; its column list hands out one parameter descriptor (53) per column,
// which takes the column's name, external type, size, character set and date
// format. The column array (15, FakeOciDirPathSetRows rows) keeps the
// caller's addresses as the library does; ColArrayToStream reads them into
// the stream (at most the stream's rows at a time, FakeOciDirPathSetRows's
// second number, answering -24200 when rows are left), LoadStream appends the stream's rows to the
// loaded ones, Finish commits them and Abort drops them. FakeOciDirPathReject makes the Nth row
// converted (AtLoad 0) or loaded (AtLoad 1) since the last prepare fail with ORA-12899 at a column:
// the call answers -1 with the rows before it in OCI_ATTR_ROW_COUNT; a load goes on after the row
// when called again.
namespace {
struct TDpParam {
  uint32_t Type; // 53
  int Index;     // -1: the column list
};
struct TDpColumn {
  std::string Name, DateFormat;
  uint32_t Type = 0, Size = 0, Charset = 0, Precision = 0, Scale = 0;
};
struct TDpEntry {
  const unsigned char* Data = nullptr;
  uint32_t Length = 0;
  unsigned char Flag = 1;
};
// A value as it reached the stream: null, or its bytes.
struct TDpValue {
  bool Null = true;
  std::string Bytes;
};
using TDpRow = std::vector<TDpValue>;
struct TDirPath {
  void* Context = nullptr;
  TDpParam* List = nullptr;
  std::string Schema, Table;
  std::vector<TDpColumn> Columns;
  uint32_t ArrayRows = 10;
  int StreamRows = 0; // 0: the whole array; -1: not one row
  std::vector<std::vector<TDpEntry>> Array;
  std::vector<TDpRow> Stream;
  size_t StreamAt = 0;           // the next stream row to load
  std::vector<TDpRow> Loaded;    // loaded, not yet finished
  std::vector<TDpRow> Committed; // finished
  uint32_t ArrayRowCount = 0, StreamRowCount = 0;
  uint16_t FailedColumn = 0;
  int RejectAtLoad = 0, RejectRow = 0, RejectColumn = 0;
  int Converted = 0, LoadedSeen = 0; // rows offered since the prepare
} Dp;

std::string Text(const void* P, uint32_t Size) {
  return std::string(static_cast<const char*>(P), Size);
}
uint32_t Number(const void* P, uint32_t Size) {
  uint32_t V = 0;
  if (Size == 1)
    V = *static_cast<const uint8_t*>(P);
  else if (Size == 2)
    V = *static_cast<const uint16_t*>(P);
  else
    std::memcpy(&V, P, 4);
  return V;
}
void Reject(int Column) {
  ErrorCode = 12899;
  ErrorText = "ORA-12899: value too large for column";
  Dp.FailedColumn = static_cast<uint16_t>(Column);
}

// The column list lives as long as its context.
void DirPathHandle(void* h, uint32_t type, bool Made) {
  if (type != 14)
    return;
  if (Made) {
    Dp.Context = h;
    return;
  }
  if (h != Dp.Context)
    return;
  Dp.Context = nullptr;
  if (Dp.List) {
    std::free(Dp.List);
    --LiveHandles;
    Dp.List = nullptr;
  }
}

bool DirPathAttrSet(void* h, uint32_t htype, void* attributep, uint32_t size, uint32_t attr,
                    int32_t& Result) {
  std::string Value;
  if (htype == 14 && h == Dp.Context) {
    if (attr == 9)
      Dp.Schema = Value = Text(attributep, size);
    else if (attr == 4)
      Dp.Table = Value = Text(attributep, size);
    else if (attr == 102)
      Dp.Columns.assign(Number(attributep, size), TDpColumn());
    if (Value.empty())
      Value = Num(Number(attributep, size));
  } else if (htype == 53 && static_cast<TDpParam*>(h)->Index >= 0) {
    const auto I = static_cast<size_t>(static_cast<TDpParam*>(h)->Index);
    if (I >= Dp.Columns.size()) {
      Result = -2;
      return true;
    }
    TDpColumn& C = Dp.Columns[I];
    if (attr == 4 || attr == 75) {
      Value = Text(attributep, size);
      (attr == 4 ? C.Name : C.DateFormat) = Value;
    } else {
      const uint32_t V = Number(attributep, size);
      Value = Num(V);
      if (attr == 2)
        C.Type = V;
      else if (attr == 1)
        C.Size = V;
      else if (attr == 31)
        C.Charset = V;
      else if (attr == 5)
        C.Precision = V;
      else if (attr == 6)
        C.Scale = V;
    }
  } else {
    return false;
  }
  Result = Logged("OCIAttrSet(" + Num(htype) + "," + Num(attr) + "," + Value + ")") ? 0 : -1;
  return true;
}

bool DirPathAttrGet(const void* h, uint32_t htype, void* attributep, uint32_t attr) {
  if (htype == 14 && h == Dp.Context && attr == 103) {
    if (!Dp.List) {
      Dp.List = static_cast<TDpParam*>(NewHandle(53));
      Dp.List->Index = -1;
    }
    *static_cast<void**>(attributep) = Dp.List;
    return true;
  }
  if (htype == 53 && h == Dp.List && attr == 123) {
    *static_cast<uint8_t*>(attributep) = 11; // a list
    return true;
  }
  if (htype == 15 || htype == 16) {
    uint32_t V = 0;
    uint16_t V2 = 0;
    if (attr == 81)
      V = Dp.ArrayRows;
    else if (attr == 9)
      V = htype == 15 ? Dp.ArrayRowCount : Dp.StreamRowCount;
    else if (attr == 102)
      V2 = static_cast<uint16_t>(Dp.Columns.size());
    else if (attr == 82)
      V2 = Dp.FailedColumn;
    else
      return false;
    if (attr == 102 || attr == 82)
      std::memcpy(attributep, &V2, 2);
    else
      std::memcpy(attributep, &V, 4);
    return true;
  }
  return false;
}
} // namespace

FAKE_EXPORT void FAKE_CALL FakeOciDirPathSetRows(int ArrayRows, int StreamRows) {
  Dp.ArrayRows = static_cast<uint32_t>(ArrayRows);
  Dp.StreamRows = StreamRows;
}
FAKE_EXPORT void FAKE_CALL FakeOciDirPathReject(int AtLoad, int Row, int Column) {
  Dp.RejectAtLoad = AtLoad;
  Dp.RejectRow = Row;
  Dp.RejectColumn = Column;
}
// "SCHEMA.TABLE".
FAKE_EXPORT const char* FAKE_CALL FakeOciDirPathTable() {
  static std::string S;
  S = Dp.Schema + "." + Dp.Table;
  return S.c_str();
}
// "NAME:type:size:charset:precision:scale:format" of column I.
FAKE_EXPORT const char* FAKE_CALL FakeOciDirPathColumn(int I) {
  static std::string S;
  const TDpColumn& C = Dp.Columns.at(static_cast<size_t>(I));
  S = C.Name + ":" + Num(C.Type) + ":" + Num(C.Size) + ":" + Num(C.Charset) + ":" +
      Num(C.Precision) + ":" + Num(C.Scale) + ":" + C.DateFormat;
  return S.c_str();
}
// The rows loaded: finished ones when Committed, else those not finished.
FAKE_EXPORT int FAKE_CALL FakeOciDirPathRows(int Committed) {
  return static_cast<int>((Committed ? Dp.Committed : Dp.Loaded).size());
}
// The bytes of a loaded value (finished ones when Committed); nullptr for
// null.
FAKE_EXPORT const unsigned char* FAKE_CALL FakeOciDirPathValue(int Committed, int Row, int Column,
                                                               int* Length) {
  const TDpValue& V = (Committed ? Dp.Committed : Dp.Loaded)
                          .at(static_cast<size_t>(Row))
                          .at(static_cast<size_t>(Column));
  *Length = static_cast<int>(V.Bytes.size());
  return V.Null ? nullptr : reinterpret_cast<const unsigned char*>(V.Bytes.data());
}

namespace {
int32_t DirPathParamGet(const void* hndlp, uint32_t pos, void** parmdpp) {
  if (hndlp != Dp.List || pos < 1 || pos > Dp.Columns.size())
    return -1;
  auto* P = static_cast<TDpParam*>(NewHandle(53));
  P->Index = static_cast<int>(pos - 1);
  *parmdpp = P;
  return 0;
}
} // namespace

FAKE_EXPORT int32_t FAKE_CALL OCIDefineByPos(void*, void** defnpp, void*, uint32_t position,
                                             void* valuep, int32_t value_sz, uint16_t dty,
                                             void* indp, uint16_t*, uint16_t*, uint32_t mode) {
  if (position < 1 || position > std::size(Defines) ||
      !LoggedStatement("OCIDefineByPos(" + Num(position) + "," + Num(dty) + "," +
                       Num(static_cast<uint32_t>(value_sz)) + "," + Num(mode) + ")"))
    return -1;
  Defines[position - 1].Type = 6;
  *defnpp = &Defines[position - 1];
  if (position == 1)
    Define = {static_cast<unsigned char*>(valuep), value_sz, static_cast<int16_t*>(indp), 0, 0};
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDefineArrayOfStruct(void* defnp, void*, uint32_t pvskip,
                                                     uint32_t indskip, uint32_t, uint32_t) {
  if (!LoggedStatement("OCIDefineArrayOfStruct(" + Num(pvskip) + "," + Num(indskip) + ")"))
    return -1;
  if (defnp == &Defines[0]) {
    Define.Skip = static_cast<int32_t>(pvskip);
    Define.IndSkip = static_cast<int32_t>(indskip);
  }
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathPrepare(void* dpctx, void*, void*) {
  if (!dpctx || static_cast<THandle*>(dpctx)->Type != 14 ||
      !Logged("OCIDirPathPrepare(" + Dp.Schema + "." + Dp.Table + "," + Num(Dp.Columns.size()) +
              ")"))
    return -1;
  Dp.Array.assign(Dp.ArrayRows, std::vector<TDpEntry>(Dp.Columns.size()));
  Dp.Stream.clear();
  Dp.StreamAt = 0;
  Dp.Loaded.clear();
  Dp.Committed.clear();
  Dp.Converted = Dp.LoadedSeen = 0;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathColArrayEntrySet(void*, void*, uint32_t rownum,
                                                         uint16_t colIdx, unsigned char* cvalp,
                                                         uint32_t clen, unsigned char cflg) {
  if (rownum >= Dp.Array.size() || colIdx >= Dp.Columns.size())
    return -2;
  Dp.Array[rownum][colIdx] = {cvalp, clen, cflg};
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathColArrayReset(void*, void*) {
  if (!Logged("OCIDirPathColArrayReset()"))
    return -1;
  for (auto& Row : Dp.Array)
    for (TDpEntry& E : Row)
      E = TDpEntry();
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathColArrayToStream(void*, const void*, void*, void*,
                                                         uint32_t rowcnt, uint32_t rowoff) {
  if (!Logged("OCIDirPathColArrayToStream(" + Num(rowcnt) + "," + Num(rowoff) + ")"))
    return -1;
  Dp.ArrayRowCount = 0;
  for (uint32_t R = rowoff; R < rowcnt && R < Dp.Array.size(); ++R) {
    if (Dp.StreamRows != 0 && static_cast<int>(Dp.Stream.size()) >= Dp.StreamRows)
      return -24200; // the stream is full: load it and come again
    if (Dp.RejectAtLoad == 0 && ++Dp.Converted == Dp.RejectRow) {
      Reject(Dp.RejectColumn);
      return -1;
    }
    TDpRow Row;
    for (const TDpEntry& E : Dp.Array[R]) {
      TDpValue V;
      V.Null = E.Flag == 1;
      if (!V.Null)
        V.Bytes.assign(reinterpret_cast<const char*>(E.Data), E.Length);
      Row.push_back(V);
    }
    Dp.Stream.push_back(Row);
    ++Dp.ArrayRowCount;
  }
  return 0;
}

// Rows from the 1-based row First on, at most Count.
static int32_t FetchFrom(int64_t First, uint32_t Count) {
  RowsFetched = 0;
  if (First < 1 || First > QueryRows)
    return 100;
  Fetched = static_cast<uint32_t>(First - 1);
  RowsFetched = FillRows(Count);
  Current = Fetched;
  RowCount = std::max(RowCount, Current);
  return RowsFetched < Count ? 100 : 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtFetch(void*, void*, uint32_t nrows, uint16_t orientation,
                                           uint32_t) {
  if (!LoggedStatement("OCIStmtFetch(" + Num(nrows) + "," + Num(orientation) + ")"))
    return -1;
  return FetchFrom(static_cast<int64_t>(Current) + 1, nrows);
}

// A 9.0 entry: not in an 8.1 client, whose version its presence would raise.
#ifndef FAKE_OCI_81
FAKE_EXPORT int32_t FAKE_CALL OCIStmtFetch2(void*, void*, uint32_t nrows, uint16_t orientation,
                                            int32_t offset, uint32_t) {
  if (!LoggedStatement("OCIStmtFetch2(" + Num(nrows) + "," + Num(orientation) + "," +
                       std::to_string(offset) + ")"))
    return -1;
  int64_t First = static_cast<int64_t>(Current) + 1;
  switch (orientation) {
  case 1: // current
    First = Current;
    break;
  case 4: // first
    First = 1;
    break;
  case 8: // last
    First = QueryRows;
    break;
  case 16: // prior
    First = static_cast<int64_t>(Current) - 1;
    break;
  case 32: // absolute
    First = offset;
    break;
  case 64: // relative
    First = static_cast<int64_t>(Current) + offset;
    break;
  default:
    break;
  }
  return FetchFrom(First, nrows);
}
#endif

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathLoadStream(void*, void*, void*) {
  if (!Logged("OCIDirPathLoadStream(" + Num(Dp.Stream.size() - Dp.StreamAt) + ")"))
    return -1;
  while (Dp.StreamAt < Dp.Stream.size()) {
    const size_t At = Dp.StreamAt++;
    if (Dp.RejectAtLoad == 1 && ++Dp.LoadedSeen == Dp.RejectRow) {
      Dp.StreamRowCount = static_cast<uint32_t>(At);
      Reject(Dp.RejectColumn);
      return -1;
    }
    Dp.Loaded.push_back(Dp.Stream[At]);
  }
  Dp.StreamRowCount = static_cast<uint32_t>(Dp.Stream.size());
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathStreamReset(void*, void*) {
  if (!Logged("OCIDirPathStreamReset()"))
    return -1;
  Dp.Stream.clear();
  Dp.StreamAt = 0;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathFinish(void*, void*) {
  if (!Logged("OCIDirPathFinish()"))
    return -1;
  Dp.Committed.insert(Dp.Committed.end(), Dp.Loaded.begin(), Dp.Loaded.end());
  Dp.Loaded.clear();
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIDirPathAbort(void*, void*) {
  Log += "OCIDirPathAbort()\n";
  Dp.Loaded.clear();
  return 0;
}

// OCI 8 binds and LONG values at execution. Each bind of a statement is a
// handle of its own, kept per name until the statement is freed. A bind made
// for data at execution (mode 2) takes its value in pieces when the
// statement runs: through the callbacks OCIBindDynamic registered, or, when
// FakeOciSetLongBinds asks for polling, by answering OCI_NEED_DATA (99) and
// naming the bind, its direction and the piece wanted through
// OCIStmtGetPieceInfo until every value is done. The binds named by
// FakeOciSetLongBinds are outputs receiving its value (nullptr: NULL) in
// pieces of at most 5 bytes; the others are inputs. Input values go first,
// every row's in turn, then the outputs. Each piece is logged as
// "in(NAME,ITER,PIECE,DATA)" or "out(NAME,ITER,PIECE,DATA)"; DATA is "nil"
// for a nil buffer of length 0 and "null" for a NULL indicator. A bind's
// character-set and size attributes are logged as numbers.
namespace {
using TFakeInBind = int32_t(FAKE_CALL*)(void*, void*, uint32_t, uint32_t, void**, uint32_t*,
                                        uint8_t*, void**);
using TFakeOutBind = int32_t(FAKE_CALL*)(void*, void*, uint32_t, uint32_t, void**, uint32_t**,
                                         uint8_t*, void**, uint16_t**);
struct TFakeBind {
  uint32_t Type = 5;
  std::string Name;
  uint16_t Dty = 0;
  uint32_t Mode = 0;
  void* InContext = nullptr;
  TFakeInBind In = nullptr;
  void* OutContext = nullptr;
  TFakeOutBind Out = nullptr;
};
std::map<const void*, std::vector<std::unique_ptr<TFakeBind>>> Binds;
constexpr uint32_t DataAtExec = 2;
constexpr int32_t NeedData = 99;
constexpr int32_t CallbackContinue = -24200;
constexpr uint8_t OnePiece = 0, FirstPiece = 1, NextPiece = 2, LastPiece = 3;
constexpr size_t LongOutPiece = 5;

bool LongPolling = false;
std::string LongOutName;
bool LongOutNull = true;
std::string LongOutValue;

// One value the library asks for.
struct TLongRequest {
  TFakeBind* Bind;
  uint32_t Iter;
  bool Out;
};
// The polling exchange under way: the requests, the one asked for, the
// piece asked and the place the last OCIStmtSetPieceInfo gave.
struct TLongExchange {
  const void* Stmt = nullptr;
  std::vector<TLongRequest> Requests;
  size_t At = 0;
  uint8_t Asked = FirstPiece;
  std::string Left; // output bytes not yet handed out
  const void* Buffer = nullptr;
  uint32_t* Length = nullptr;
  const void* Indicator = nullptr;
  uint8_t Piece = 0;
} Exchange;

void* BindOf(void* Stmt, const std::string& Name, uint16_t Dty, uint32_t Mode) {
  auto& List = Binds[Stmt];
  auto It = std::find_if(List.begin(), List.end(), [&](const auto& B) { return B->Name == Name; });
  if (It == List.end()) {
    List.push_back(std::make_unique<TFakeBind>());
    It = std::prev(List.end());
  }
  TFakeBind& B = **It;
  B.Name = Name;
  B.Dty = Dty;
  B.Mode = Mode;
  B.In = nullptr;
  B.Out = nullptr;
  return &B;
}

void StatementGone(const void* Stmt) {
  Binds.erase(Stmt);
  if (Exchange.Stmt == Stmt)
    Exchange = TLongExchange();
}

std::string PieceText(const void* Buffer, uint32_t Length, const void* Indicator) {
  if (Indicator && *static_cast<const int16_t*>(Indicator) == -1)
    return "null";
  if (!Buffer)
    return Length == 0 ? "nil" : "nil!" + Num(Length);
  return std::string(static_cast<const char*>(Buffer), Length);
}
void LogPiece(const TLongRequest& R, uint8_t Piece, const std::string& Data) {
  Log += (R.Out ? "out(" : "in(") + R.Bind->Name + "," + Num(R.Iter) + "," + Num(Piece) + "," +
         Data + ")\n";
}
// Hands out the next output bytes into Buffer (room Length), with the
// indicator; true when the value is done.
bool GiveOut(const TLongRequest& R, uint8_t Piece, void* Buffer, uint32_t* Length,
             void* Indicator) {
  const size_t N = std::min<size_t>({*Length, LongOutPiece, Exchange.Left.size()});
  if (N > 0)
    std::memcpy(Buffer, Exchange.Left.data(), N);
  *Length = static_cast<uint32_t>(N);
  if (Indicator)
    *static_cast<int16_t*>(Indicator) = LongOutNull ? -1 : 0;
  LogPiece(R, Piece, LongOutNull ? "null" : Exchange.Left.substr(0, N));
  Exchange.Left.erase(0, N);
  return Exchange.Left.empty();
}

// The values a statement's binds for data at execution take, in the order
// asked for.
std::vector<TLongRequest> LongRequests(const void* Stmt, uint32_t Iters, uint32_t RowOff) {
  std::vector<TLongRequest> Result;
  const auto Found = Binds.find(Stmt);
  if (Found == Binds.end())
    return Result;
  for (const bool Out : {false, true})
    for (uint32_t Iter = RowOff; Iter < std::max(Iters, RowOff + 1); ++Iter)
      for (const auto& B : Found->second)
        if ((B->Mode & DataAtExec) && (B->Name == LongOutName) == Out)
          Result.push_back({B.get(), Iter, Out});
  return Result;
}

// Every value through the bind callbacks; -1 when a callback fails.
int32_t CallBack(const std::vector<TLongRequest>& Requests) {
  for (const TLongRequest& R : Requests) {
    TFakeBind& B = *R.Bind;
    if (!R.Out) {
      if (!B.In)
        return -1;
      for (uint8_t Asked = FirstPiece;; Asked = NextPiece) {
        void* Buffer = nullptr;
        uint32_t Length = 0;
        uint8_t Piece = Asked;
        void* Indicator = nullptr;
        if (B.In(B.InContext, &B, R.Iter, 0, &Buffer, &Length, &Piece, &Indicator) !=
            CallbackContinue)
          return -1;
        LogPiece(R, Piece, PieceText(Buffer, Length, Indicator));
        if (Piece == LastPiece || Piece == OnePiece)
          break;
      }
      continue;
    }
    if (!B.Out)
      return -1;
    Exchange.Left = LongOutNull ? std::string() : LongOutValue;
    for (bool First = true;; First = false) {
      const bool Ends = Exchange.Left.size() <= LongOutPiece;
      uint8_t Piece = Ends ? (First ? OnePiece : LastPiece) : (First ? FirstPiece : NextPiece);
      const uint8_t Given = Piece;
      void* Buffer = nullptr;
      uint32_t* Length = nullptr;
      void* Indicator = nullptr;
      uint16_t* ReturnCode = nullptr;
      if (B.Out(B.OutContext, &B, R.Iter, 0, &Buffer, &Length, &Piece, &Indicator, &ReturnCode) !=
              CallbackContinue ||
          !Length)
        return -1;
      if (ReturnCode)
        *ReturnCode = 0;
      if (GiveOut(R, Given, Buffer, Length, Indicator))
        break;
    }
  }
  return 0;
}

// The next request after a piece came or went; the status to answer.
int32_t NextRequest(bool ValueDone) {
  if (ValueDone) {
    ++Exchange.At;
    Exchange.Asked = FirstPiece;
    if (Exchange.At < Exchange.Requests.size() && Exchange.Requests[Exchange.At].Out)
      Exchange.Left = LongOutNull ? std::string() : LongOutValue;
  } else {
    Exchange.Asked = NextPiece;
  }
  Exchange.Buffer = nullptr;
  Exchange.Length = nullptr;
  if (Exchange.At < Exchange.Requests.size())
    return NeedData;
  Exchange = TLongExchange();
  return 0;
}

int32_t ExchangeLongs8(void* Stmt, uint32_t Iters, uint32_t RowOff) {
  if (Exchange.Stmt == Stmt && Exchange.At < Exchange.Requests.size()) {
    // The piece the caller placed since the library asked.
    const TLongRequest& R = Exchange.Requests[Exchange.At];
    if (!Exchange.Length) { // nothing placed: the exchange is given up
      Exchange = TLongExchange();
      return -1;
    }
    if (!R.Out) {
      LogPiece(R, Exchange.Piece, PieceText(Exchange.Buffer, *Exchange.Length, nullptr));
      return NextRequest(Exchange.Piece == LastPiece || Exchange.Piece == OnePiece);
    }
    const bool Done = GiveOut(R, Exchange.Asked, const_cast<void*>(Exchange.Buffer),
                              Exchange.Length, const_cast<void*>(Exchange.Indicator));
    return NextRequest(Done);
  }
  std::vector<TLongRequest> Requests = LongRequests(Stmt, Iters, RowOff);
  if (Requests.empty())
    return 0;
  if (!LongPolling)
    return CallBack(Requests);
  Exchange = TLongExchange();
  Exchange.Stmt = Stmt;
  Exchange.Requests = std::move(Requests);
  if (Exchange.Requests[0].Out)
    Exchange.Left = LongOutNull ? std::string() : LongOutValue;
  return NeedData;
}

// A statement other than a query processes a row an iteration; a block one.
void CountRows8(uint32_t Iters, uint32_t RowOff, uint32_t Mode) {
  constexpr uint32_t DescribeOnly = 0x10;
  const uint16_t Type = StatementType(LastText);
  if (Mode & DescribeOnly)
    return;
  if (Type == 4)
    RowCount = Iters > RowOff ? Iters - RowOff : 0;
  else if (Type == 8)
    RowCount = 1;
}

int32_t BindAttrSet(void* Bind, const void* attributep, uint32_t attr) {
  auto* B = static_cast<TFakeBind*>(Bind);
  if (!B || B->Type != 5)
    return -2;
  int32_t V = 0;
  if (attr == 32) // charset form
    V = *static_cast<const uint8_t*>(attributep);
  else if (attr == 31) // charset id
    V = *static_cast<const uint16_t*>(attributep);
  else // sizes
    std::memcpy(&V, attributep, 4);
  return LoggedStatement("OCIAttrSet(5," + Num(attr) + "," + B->Name + "," + std::to_string(V) +
                         ")")
             ? 0
             : -1;
}
} // namespace

// Polling: 1 to ask for the values by OCI_NEED_DATA although callbacks are
// registered. OutName: the output bind (nullptr: none); OutValue its value.
FAKE_EXPORT void FAKE_CALL FakeOciSetLongBinds(int Polling, const char* OutName,
                                               const char* OutValue) {
  LongPolling = Polling != 0;
  LongOutName = OutName ? OutName : "";
  LongOutNull = OutValue == nullptr;
  LongOutValue = OutValue ? OutValue : "";
  Exchange = TLongExchange();
}

FAKE_EXPORT int32_t FAKE_CALL OCIBindDynamic(void* bindp, void*, void* ictxp, TFakeInBind icbfp,
                                             void* octxp, TFakeOutBind ocbfp) {
  auto* B = static_cast<TFakeBind*>(bindp);
  if (!B || B->Type != 5 || !LoggedStatement("OCIBindDynamic(" + B->Name + ")"))
    return -1;
  B->InContext = ictxp;
  B->In = icbfp;
  B->OutContext = octxp;
  B->Out = ocbfp;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtGetPieceInfo(void* stmtp, void*, void** hndlpp,
                                                  uint32_t* typep, uint8_t* in_outp,
                                                  uint32_t* iterp, uint32_t* idxp,
                                                  uint8_t* piecep) {
  if (Exchange.Stmt != stmtp || Exchange.At >= Exchange.Requests.size())
    return -1;
  const TLongRequest& R = Exchange.Requests[Exchange.At];
  if (!LoggedStatement("OCIStmtGetPieceInfo(" + R.Bind->Name + "," + Num(Exchange.Asked) + ")"))
    return -1;
  *hndlpp = R.Bind;
  *typep = 5;
  *in_outp = R.Out ? 2 : 1;
  *iterp = R.Iter;
  *idxp = 0;
  *piecep = Exchange.Asked;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtSetPieceInfo(void* hndlp, uint32_t type, void*,
                                                  const void* bufp, uint32_t* alenp, uint8_t piece,
                                                  const void* indp, uint16_t*) {
  if (Exchange.At >= Exchange.Requests.size() || type != 5 ||
      hndlp != Exchange.Requests[Exchange.At].Bind || !alenp ||
      !LoggedStatement("OCIStmtSetPieceInfo(" + Num(*alenp) + "," + Num(piece) + ")"))
    return -1;
  Exchange.Buffer = bufp;
  Exchange.Length = alenp;
  Exchange.Indicator = indp;
  Exchange.Piece = piece;
  return 0;
}
