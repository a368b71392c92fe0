// oracle/client/OraCallUni.cpp - the call tables: the OCI 8, Direct, OCI 7
// and MTS entry tables, filled from a library or the Direct layer and reset
// to their stubs.
#include "oracle/client/OraCallUni.h"

#include "core/MTSCall.h"
#include "oracle/client/OraConsts.h"
#include "platform/Files.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace renovo {

// ---------------------------------------------------------------------------
// Call tables
//
// Every entry holds its typed stub until a library or the Direct layer fills
// it; Release puts the stubs back. The entry list (OCIEntries.h) gives each
// entry's export name and group, so filling is one loop over a descriptor
// table whose setters keep each entry's type.

void OCINotLinked() {
  throw EOCIError(LoadResString(SOCINotLinked));
}

bool OCIObjectSupport = true;

TOCIAPI::TOCIAPI(TOracleHome* AHome) : FHome(AHome) {}

TOCIAPI::~TOCIAPI() = default;

void* TOCIAPI::GetProc(const char* Name) const {
  if (!FHome || !FHome->OCILib())
    return nullptr;
  return DynamicLibraries().Symbol(FHome->OCILib(), Name);
}

void* TOCIAPI::GetClientProc(const char* Name) const {
  if (FHome && FHome->OCIClientLib())
    return DynamicLibraries().Symbol(FHome->OCIClientLib(), Name);
  return GetProc(Name);
}

bool TOCIAPI::HasProc(TLibHandle Library, const char* Name) {
  return Library && DynamicLibraries().Symbol(Library, Name) != nullptr;
}

namespace {

struct TOCI8EntryDesc {
  TOCI8API::TEntryInfo Info;
  void (*Set)(TOCI8API& API, void* Address); // nullptr: the stub
  bool (*Linked)(const TOCI8API& API);
};

} // namespace

static const TOCI8EntryDesc OCI8Entries[] = {
#define RENOVO_OCI_ENTRY_DESC(G, F, E, R, P)                                                       \
  {{#F, E, eg##G},                                                                                 \
   [](TOCI8API& API, void* Address) {                                                              \
     API.F = Address ? reinterpret_cast<_##F>(Address) : OCIStub<_##F>();                          \
   },                                                                                              \
   [](const TOCI8API& API) { return !IsOCIStub(API.F); }},
    RENOVO_OCI8_ENTRIES(RENOVO_OCI_ENTRY_DESC)
#undef RENOVO_OCI_ENTRY_DESC
};

static_assert(sizeof(OCI8Entries) / sizeof(OCI8Entries[0]) == 212,
              "the version 8 table has 212 entries");

RENOVO_CLASS_IMPL(TOCIAPI, TObject)
RENOVO_CLASS_IMPL(TOCI8API, TOCIAPI)
RENOVO_CLASS_IMPL(TDirectAPI, TOCI8API)
RENOVO_CLASS_IMPL(TOCI7API, TOCIAPI)
RENOVO_CLASS_IMPL(TMTSAPI, TOCIAPI)

TOCI8API::TOCI8API(TOracleHome* AHome) : TOCIAPI(AHome) {
  TOCI8API::Release();
}

TOCI8API::~TOCI8API() = default;

int TOCI8API::EntryCount() {
  return static_cast<int>(sizeof(OCI8Entries) / sizeof(OCI8Entries[0]));
}

const TOCI8API::TEntryInfo& TOCI8API::EntryInfo(int Index) {
  RENOVO_ASSERT(Index >= 0 && Index < EntryCount());
  return OCI8Entries[Index].Info;
}

bool TOCI8API::EntryLinked(int Index) const {
  RENOVO_ASSERT(Index >= 0 && Index < EntryCount());
  return OCI8Entries[Index].Linked(*this);
}

void TOCI8API::SetEntry(int Index, void* Address) {
  OCI8Entries[Index].Set(*this, Address);
}

void TOCI8API::ResetEntries() {
  for (int I = 0; I < EntryCount(); ++I)
    SetEntry(I, nullptr);
}

void TOCI8API::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  const bool OCI80Style = FHome->PossibleOCICallStyles().Contains(OCI80);
  const int Version = FHome->OCIVersion();
  for (int I = 0; I < EntryCount(); ++I) {
    const TEntryInfo& E = OCI8Entries[I].Info;
    bool Fill = false;
    switch (E.Group) {
    case egBase:
      Fill = OCI80Style;
      break;
    case egObject:
      Fill = OCI80Style && OCIObjectSupport;
      break;
    case egV8100:
      Fill = Version >= 8100;
      break;
    case egV9000:
    case egV9000Client:
      Fill = Version >= 9000;
      break;
    case egV10000:
      Fill = Version >= 10000;
      break;
    case egDirectOnly:
      SetEntry(I, nullptr);
      break;
    }
    if (Fill)
      SetEntry(I, E.Group == egV9000Client ? GetClientProc(E.Export) : GetProc(E.Export));
  }
  FInited = true;
}

void TOCI8API::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  FInited = false;
  ResetEntries();
}

void TOCI8API::Check(sword Status, const TOCISvcCtx* SvcCtx) const {
  if (Status != OCI_SUCCESS)
    DoOraError(Status, SvcCtx);
}

void TOCI8API::Check(sword Status, bool UnicodeEnv, OCIError* hOCIError) const {
  if (Status != OCI_SUCCESS)
    DoOraError(Status, UnicodeEnv, hOCIError);
}

void TOCI8API::DoOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const {
  TOraError::DoOraError(OCIErrorGet, ErrorCode, SvcCtx->UnicodeEnv(), SvcCtx->hOCIError());
}

void TOCI8API::DoOraError(sword ErrorCode, bool UnicodeEnv, OCIError* hOCIError) const {
  TOraError::DoOraError(OCIErrorGet, ErrorCode, UnicodeEnv, hOCIError);
}

int TOCI8API::GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx, String& ErrorMsg) const {
  return TOraError::GetOraError(OCIErrorGet, ErrorCode, SvcCtx->UnicodeEnv(), SvcCtx->hOCIError(),
                                ErrorMsg);
}

int TOCI8API::GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const {
  String Msg;
  return GetOraError(ErrorCode, SvcCtx, Msg);
}

ub4 TOCI8API::GetHeapAlloc(const TOCISvcCtx* SvcCtx) const {
  ub4 Value = 0;
  Check(OCIAttrGet2(SvcCtx->hOCIEnv(), OCI_HTYPE_ENV, &Value, nullptr, OCI_ATTR_HEAPALLOC,
                    SvcCtx->hOCIError()),
        SvcCtx);
  return Value;
}

ub4 TOCI8API::GetSharedHeapAlloc(const TOCISvcCtx* SvcCtx) const {
  ub4 Value = 0;
  Check(OCIAttrGet2(SvcCtx->hOCIEnv(), OCI_HTYPE_ENV, &Value, nullptr, OCI_ATTR_SHARED_HEAPALLOC,
                    SvcCtx->hOCIError()),
        SvcCtx);
  return Value;
}

bool TOCI8API::IsUnicodeEnv(OCIEnv* hOCIEnv, OCIError* hOCIError) const {
  if (FHome->OCIVersion() < 9000)
    return false;
  ub1 Value = 0;
  TOraError::Check(
      OCIErrorGet,
      OCIAttrGet1(hOCIEnv, OCI_HTYPE_ENV, &Value, nullptr, OCI_ATTR_ENV_UTF16, hOCIError),
      /*UnicodeEnv=*/false, hOCIError);
  return Value != 0;
}

// The filler the Direct layer installed, read by every Direct table's Init.
static std::atomic<TDirectAPIFiller> DirectAPIFiller{nullptr};

TDirectAPIFiller SetDirectAPIFiller(TDirectAPIFiller Filler) {
  return DirectAPIFiller.exchange(Filler);
}

TDirectAPI::TDirectAPI(TOracleHome* AHome) : TOCI8API(AHome) {}

TDirectAPI::~TDirectAPI() = default;

// No library: the filler is called once, under the table's lock, so that two
// threads connecting at once never see entries being written. Without a
// filler the table stays unfilled and a later call fills it.
void TDirectAPI::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  TDirectAPIFiller Fill = DirectAPIFiller.load();
  if (!Fill)
    return;
  Fill(*this);
  // Entries of the library's interface that the Direct layer never serves.
  for (const char* Name : {"OCIEnvInit",
                           "OCIInitialize",
                           "OCILdaToSvcCtx",
                           "OCISvcCtxToLda",
                           "OCIStmtFetch2",
                           "OCIStmtGetPieceInfo",
                           "OCIStmtSetPieceInfo",
                           "OCILobAppend",
                           "OCILobAssign",
                           "OCILobCharSetId",
                           "OCILobCopy",
                           "OCILobDisableBuffering",
                           "OCILobEnableBuffering",
                           "OCILobErase",
                           "OCILobFlushBuffer",
                           "OCILobIsEqual",
                           "OCILobLoadFromFile",
                           "OCIXMLTypeExtract",
                           "OCIXMLTypeTransform",
                           "OCIXMLTypeExists",
                           "OCIXMLTypeValidate",
                           "OCIXMLTypeIsSchemaBased",
                           "OCIXMLTypeGetSchema"})
    for (int I = 0; I < EntryCount(); ++I)
      if (std::strcmp(OCI8Entries[I].Info.Field, Name) == 0)
        SetEntry(I, nullptr);
  FInited = true;
}

// The version 7 table

static bool OCI7ThreadSafety = false;

TOCI7API::TOCI7API(TOracleHome* AHome) : TOCIAPI(AHome) {
  TOCI7API::Release();
}

TOCI7API::~TOCI7API() = default;

void TOCI7API::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  if (FHome->PossibleOCICallStyles().Contains(OCI73)) {
#define RENOVO_OCI_ENTRY_FILL(F, R, P)                                                             \
  if (void* Address = GetProc(#F))                                                                 \
    F = reinterpret_cast<_##F>(Address);
    RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_FILL)
#undef RENOVO_OCI_ENTRY_FILL
  }
  FInited = true;
}

void TOCI7API::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  FInited = false;
#define RENOVO_OCI_ENTRY_RESET(F, R, P) F = OCIStub<_##F>();
  RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_RESET)
#undef RENOVO_OCI_ENTRY_RESET
}

bool TOCI7API::GetThreadSafety() {
  return OCI7ThreadSafety;
}

void TOCI7API::SetThreadSafety(bool Value) {
  if (!FHome->PossibleOCICallStyles().Contains(OCI73))
    return;
  OCI7ThreadSafety = Value;
  // Current clients no longer export the version 7 interface; an absent
  // opinit means there is nothing to switch.
  Init();
  if (!IsOCIStub(opinit))
    opinit(0);
}

// The distributed-transaction table

#if defined(_WIN32)
static const char16_t* const MTSLibraryName = u"oramts.dll";
#else
static const char16_t* const MTSLibraryName = u"liboramts.so";
#endif

TMTSAPI::TMTSAPI(TOracleHome* AHome) : TOCIAPI(AHome) {
  TMTSAPI::Release();
}

TMTSAPI::~TMTSAPI() {
  TMTSAPI::Release();
}

void TMTSAPI::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  if (FHome->Direct())
    return;
  const String Path = PathJoin(PathDirectoryPart(FHome->OCIDLL()), MTSLibraryName);
  String Error;
  hMTSLib = DynamicLibraries().Load(Path, Error);
  if (!hMTSLib)
    throw EOCIError(LoadResString(SCannotLoadMTS) + Path);
#define RENOVO_OCI_ENTRY_FILL(F, R, P)                                                             \
  if (void* Address = DynamicLibraries().Symbol(hMTSLib, #F))                                      \
    F = reinterpret_cast<_##F>(Address);
  RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_FILL)
#undef RENOVO_OCI_ENTRY_FILL
  LoadDtcLibrary();
  FInited = true;
}

void TMTSAPI::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
#define RENOVO_OCI_ENTRY_RESET(F, R, P) F = OCIStub<_##F>();
  RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_RESET)
#undef RENOVO_OCI_ENTRY_RESET
  if (FInited) {
    FInited = false;
    FreeDtcLibrary();
  }
  if (hMTSLib) {
    DynamicLibraries().Free(hMTSLib);
    hMTSLib = nullptr;
  }
}

} // namespace renovo
