// oracle/direct/DirectOCIPrivate.h - what the Direct call-table entries share:
// the handle kinds behind the opaque pointers, the check of a handle's tag and
// kind, and the guard that turns an exception into status -1 and an error
// record. Every handle starts with a tag naming its kind, so a wrong or freed
// handle is answered with OCI_INVALID_HANDLE instead of being used.
#pragma once

#include "access/DBAccess.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraIntervalUni.h"
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectStatement.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace renovo {

constexpr uint32_t HandleTag = 0x44495245; // "DIRE"
constexpr ub4 DescLob = 50;
constexpr ub4 DescParam = 53;
constexpr ub4 DescChangeNotification = 74;
constexpr ub4 ModeDescribeOnly = 16;
constexpr ub4 ModeCommitOnSuccess = 32;
constexpr ub4 ModeScrollable = 8;
constexpr ub2 FetchNext = 2;
constexpr ub2 FetchDefault = 0;

// SQLT type numbers of the caller's buffers.
enum : ub2 {
  SqltChr = 1,
  SqltNum = 2,
  SqltInt = 3,
  SqltStr = 5,
  SqltVnu = 6,
  SqltDat = 12,
  SqltBin = 23,
  SqltAfc = 96,
  SqltClob = 112,
  SqltBlob = 113,
};

struct THandle {
  uint32_t Tag = HandleTag;
  ub4 Kind;
  explicit THandle(ub4 AKind) : Kind(AKind) {}
  virtual ~THandle() { Tag = 0; }
};

struct TEnv : THandle {
  ub4 Mode = 0;
  TEnv() : THandle(OCI_HTYPE_ENV) {}
};

struct TErr : THandle {
  bool HasRecord = false;
  sb4 Code = 0;
  std::string Text;
  TErr() : THandle(OCI_HTYPE_ERROR) {}
};

struct TServer : THandle {
  std::shared_ptr<TDirectConnection> Conn = std::make_shared<TDirectConnection>();
  std::string Address;
  bool Attached = false;
  TServer() : THandle(OCI_HTYPE_SERVER) {}
};

struct TSession : THandle {
  std::string User, Password;
  TSession() : THandle(OCI_HTYPE_SESSION) {}
};

struct TSvc : THandle {
  TServer* Server = nullptr;
  TSession* Session = nullptr;
  ub4 ConnectTimeout = 0;
  ub4 IPVersion = 0;
  std::string Charset;
  TSvc() : THandle(OCI_HTYPE_SVCCTX) {}
};

struct TBind : THandle {
  std::string Name;
  void* Value = nullptr;
  sb4 Size = 0;
  ub2 Type = 0;
  sb2* Ind = nullptr;
  ub2* Len = nullptr;
  TBind() : THandle(OCI_HTYPE_BIND) {}
};

struct TDefine : THandle {
  ub4 Position = 0;
  void* Value = nullptr;
  sb4 Size = 0;
  ub2 Type = 0;
  sb2* Ind = nullptr;
  ub2* Len = nullptr;
  ub2* Code = nullptr;
  ub4 ValueSkip = 0, IndSkip = 0, LenSkip = 0, CodeSkip = 0;
  TDefine() : THandle(OCI_HTYPE_DEFINE) {}
};

struct TStmt : THandle {
  std::shared_ptr<TDirectConnection> Conn; // kept while the handle lives
  std::unique_ptr<TDirectStatement> Statement;
  std::vector<std::unique_ptr<TBind>> Binds;
  std::vector<std::unique_ptr<TDefine>> Defines;
  std::map<ub4, TDefine*> ByPosition;
  ub4 PrefetchRows = 0;
  uint64_t Fetched = 0;
  TStmt() : THandle(OCI_HTYPE_STMT) {}
};

struct TParam : THandle {
  TDirectColumn Column;
  TParam() : THandle(DescParam) {}
};

struct TLocator : THandle {
  TDirectLob Lob;
  bool Initialized = false;
  // Polling read in progress: where the next piece starts and what is left.
  bool Polling = false;
  uint64_t NextOffset = 0;
  uint64_t Left = 0;
  TLocator() : THandle(DescLob) {}
};

struct TChangeDesc : THandle {
  TChangeDesc() : THandle(DescChangeNotification) {}
};

// A TIMESTAMP descriptor (68 plain, 69 with time zone, 70 with local time
// zone): the value in the bytes the server sends, so values fetched and
// values built by the entries agree.
struct TDateTimeDesc : THandle {
  TOCIDateTime Value;
  explicit TDateTimeDesc(ub4 AKind) : THandle(AKind), Value(AKind) {}
};

// An INTERVAL descriptor (62 YEAR TO MONTH, 63 DAY TO SECOND). The leading
// and fraction precisions are the widest, 9 digits: a descriptor takes any
// value a column holds.
struct TIntervalDesc : THandle {
  std::unique_ptr<TOCIInterval> Value;
  explicit TIntervalDesc(ub4 AKind);
};

template <class T>
inline T* As(const void* P, ub4 Kind) {
  auto* H = static_cast<THandle*>(const_cast<void*>(P));
  if (!H || H->Tag != HandleTag || H->Kind != Kind)
    return nullptr;
  return static_cast<T*>(H);
}

inline void SetRecord(TErr* E, sb4 Code, const std::string& Text) {
  if (!E)
    return;
  E->HasRecord = true;
  E->Code = Code;
  if (Text.compare(0, 4, "ORA-") == 0) {
    E->Text = Text;
  } else {
    char Prefix[16];
    std::snprintf(Prefix, sizeof Prefix, "ORA-%05d: ", static_cast<int>(Code));
    E->Text = Prefix + Text;
  }
}

// Runs Body with the record cleared; an exception becomes -1 and a record.
template <class F>
sword Guard(OCIError* ErrH, F&& Body) {
  TErr* E = As<TErr>(ErrH, OCI_HTYPE_ERROR);
  if (!E)
    return OCI_INVALID_HANDLE;
  E->HasRecord = false;
  try {
    return Body(E);
  } catch (const EDAError& X) {
    SetRecord(E, X.ErrorCode(), StringToUtf8(X.Message()));
  } catch (const Exception& X) {
    SetRecord(E, 600, StringToUtf8(FormatRes(SDirectApiFailure, {X.Message()})));
  } catch (const std::bad_alloc&) {
    SetRecord(E, 4030, "ORA-04030: out of process memory");
  }
  return OCI_ERROR;
}

inline std::string Text(const OraText* P, sb4 Len) {
  if (!P)
    return {};
  if (Len < 0)
    return reinterpret_cast<const char*>(P);
  return std::string(reinterpret_cast<const char*>(P), static_cast<size_t>(Len));
}

inline TDirectConnection& Connected(TSvc* S) {
  if (!S->Server || !S->Server->Conn->Connected())
    RaiseDirect(3114, SDirectNotConnected, {});
  return *S->Server->Conn;
}

template <class T>
inline void Put(void* Dest, T Value) {
  std::memcpy(Dest, &Value, sizeof Value);
}

// Assigns the value entries (NUMBER, DATETIME, INTERVAL): they work on the
// caller's value buffers and descriptors without a round trip.
void FillDirectValueAPI(TOCI8API& API);
// A new TIMESTAMP or INTERVAL descriptor of Kind; nullptr for another kind.
THandle* NewValueDescriptor(ub4 Kind);
// Kind is one NewValueDescriptor makes.
bool IsValueDescriptor(ub4 Kind);

} // namespace renovo
