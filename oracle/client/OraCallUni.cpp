// oracle/client/OraCallUni.cpp - the call tables, Oracle homes and their
// discovery, environments and service contexts, text marshalling, character
// sets of code pages and format models from the process settings.
//
// Locks of the homes: the list's own lock serialises discovery and list release; one
// unit-wide home lock serialises Init and Release of every home (so no two
// libraries load or unload at once); the environment lock serialises finding
// or creating an environment in a home's list; the service-context lock
// serialises every environment's list of contexts. Reference counts change
// atomically without a lock.
#include "oracle/client/OraCallUni.h"

#include "core/MTSCall.h"
#include "oracle/client/OraConsts.h"
#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/PEImage.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "rtl/FormatSettings.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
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

// ---------------------------------------------------------------------------
// Text marshalling

void* StringToOCIBuffer(const String& S, ub4& Size, bool UnicodeEnv) {
  if (UnicodeEnv) {
    Size = static_cast<ub4>(S.size() * sizeof(Char));
    return const_cast<Char*>(S.c_str());
  }
  const AnsiString A = StringToAnsi(S);
  auto* Block = static_cast<char*>(std::malloc(A.size() + 1));
  if (!Block)
    throw EOutOfMemory(u"Out of memory");
  std::memcpy(Block, A.c_str(), A.size() + 1);
  Size = static_cast<ub4>(A.size());
  return Block;
}

void FreeOCIBuffer(void* Buffer, bool UnicodeEnv) {
  if (!UnicodeEnv)
    std::free(Buffer);
}

String OCIBufferToString(const void* Buffer, bool UnicodeEnv) {
  if (!Buffer)
    return String();
  if (UnicodeEnv)
    return String(static_cast<const Char*>(Buffer));
  return AnsiToString(static_cast<const char*>(Buffer));
}

String OCIBufferToStringLen(const void* Buffer, size_t Size, bool UnicodeEnv) {
  if (!Buffer || Size == 0)
    return String();
  if (UnicodeEnv)
    return String(static_cast<const Char*>(Buffer), Size / 2);
  return AnsiToString(std::string_view(static_cast<const char*>(Buffer), Size));
}

// ---------------------------------------------------------------------------
// Oracle homes

TOracleHomes* OracleHomes = nullptr;

bool EnvThreaded = true;
bool EnvMutexed = true;
bool EnvShared = false;
bool EnvEvents = true;
int EnvEventsMinVersion = 10200;
bool EnvNCharLiteralReplace = true;
int DefaultSubscriptionPort = 0;

static TCriticalSection& HomeLock() {
  static TCriticalSection Lock;
  return Lock;
}

static TCriticalSection& EnvironmentLock() {
  static TCriticalSection Lock;
  return Lock;
}

static TCriticalSection& SvcCtxLock() {
  static TCriticalSection Lock;
  return Lock;
}

// The client library's file names on this platform: the OCI library, the
// subdirectory of a home that holds it, the version 7 library, a separate
// client library, and versioned names of the OCI library.
struct TClientFileNames {
  const char16_t* OCILibrary;
  const char16_t* SubDir;
  const char16_t* OCI7Library;
  const char16_t* ClientMask;    // "" when the platform has none
  const char16_t* VersionedMask; // "" when the platform has none
};
#if defined(_WIN32)
static const TClientFileNames ClientFiles = {u"oci.dll", u"bin", u"ociw32.dll", u"oraclient*.dll",
                                             u"ora*.dll"};
constexpr Char PathListSeparator = u';'; // "C:\x" holds a colon
#else
static const TClientFileNames ClientFiles = {u"libclntsh.so", u"lib", u"", u"", u""};
constexpr Char PathListSeparator = u':';
#endif

// ---------------------------------------------------------------------------
// Versions

int OCIVersionNumber(const TOCIVersion& V) {
  const auto Digit = [](int N) { return std::clamp(N, 0, 9); };
  return std::max(V.Major, 0) * 1000 + Digit(V.Minor) * 100 + Digit(V.Update) * 10 + Digit(V.Patch);
}

TOCIVersion ParseOCIVersion(StringView Text) {
  int Parts[4] = {};
  size_t Start = 0;
  for (int I = 0; I < 4 && Start <= Text.size(); ++I) {
    size_t End = Text.find(u'.', Start);
    if (End == StringView::npos)
      End = Text.size();
    int32_t N = 0;
    const StringView Part = Text.substr(Start, End - Start);
    bool Digits = !Part.empty() && Part.size() <= 9;
    for (Char C : Part)
      Digits = Digits && C >= u'0' && C <= u'9';
    if (Digits && TryStrToInt(Part, N))
      Parts[I] = N;
    Start = End + 1;
  }
  return {Parts[0], Parts[1], Parts[2], Parts[3]};
}

// Whether the file at Path is a library this process can load: an ELF or PE
// image of the process's pointer width.
static bool IsImageForThisProcess(const String& Path) {
  TFileHandle H = InvalidFileHandle;
  if (FileSystem().Open(Path, fmOpenRead | fmShareDenyNone, H) != 0)
    return false;
  uint8_t Header[5] = {};
  size_t Done = 0;
  const int Err = FileSystem().Read(H, Header, sizeof(Header), Done);
  FileSystem().Close(H);
  if (Err == 0 && Done == sizeof(Header) && Header[0] == 0x7F && Header[1] == 'E' &&
      Header[2] == 'L' && Header[3] == 'F')
    return Header[4] == (sizeof(void*) == 8 ? 2 : 1); // ELFCLASS64 or ELFCLASS32
  const uint16_t Machine = ReadPEMachine(Path);
  return Machine == (sizeof(void*) == 8 ? peMachineAmd64 : peMachineI386);
}

bool HasOCI(const String& Dir) {
  for (const char16_t* Name : {ClientFiles.OCILibrary, ClientFiles.OCI7Library}) {
    if (!*Name)
      continue;
    for (const String& Candidate :
         {PathJoin(Dir, Name), PathJoin(PathJoin(Dir, ClientFiles.SubDir), Name)})
      if (FileSystem().FileExists(Candidate) && IsImageForThisProcess(Candidate))
        return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TOracleHome

RENOVO_CLASS_IMPL(TOracleHome, TObject)
RENOVO_CLASS_IMPL(TDirectHome, TOracleHome)
RENOVO_CLASS_IMPL(TOracleHomes, TObject)
RENOVO_CLASS_IMPL(EOCIInitError, Exception)
RENOVO_CLASS_IMPL(TOCIEnvironment, TObject)
RENOVO_CLASS_IMPL(TDirectEnvironment, TOCIEnvironment)
RENOVO_CLASS_IMPL(TOCISvcCtx, TObject)

TOracleHome::TOracleHome(TOracleHomes* AOwner) : FOwner(AOwner) {
  CreateTables();
}

void TOracleHome::CreateTables() {
  FOCI7 = std::make_unique<TOCI7API>(this);
  FOCI8 = CreateOCI8API();
  FMTS = std::make_unique<TMTSAPI>(this);
}

TOracleHome::~TOracleHome() {
  try {
    TOracleHome::Release();
  } catch (const Exception&) {
    // Releasing at the end frees what it can; an environment in use is
    // freed with the list below.
  }
  FEnvironments.clear();
}

TOCIEnvironmentClass TOracleHome::GetEnvironmentClass() const {
  return TOCIEnvironment::StaticClass();
}

std::unique_ptr<TOCI8API> TOracleHome::CreateOCI8API() {
  return std::make_unique<TOCI8API>(this);
}

bool TOracleHome::GetInited() const {
  return FOCILib != nullptr;
}

bool TOracleHome::Direct() const {
  return FOwner && FOwner->IsDirectHome(this);
}

TOCI7API* TOracleHome::OCI7() {
  if (!FPossibleOCICallStyles.Contains(OCI73))
    return nullptr;
  FOCI7->Init();
  return FOCI7.get();
}

TOCI8API* TOracleHome::OCI8() {
  if (!FPossibleOCICallStyles.Contains(OCI80))
    return nullptr;
  FOCI8->Init();
  return FOCI8.get();
}

TMTSAPI* TOracleHome::MTS() {
  if (!FPossibleOCICallStyles.Contains(OCI80))
    return nullptr;
  FOCI8->Init();
  FMTS->Init();
  return FMTS.get();
}

void TOracleHome::CheckOCI() const {
  if (FOCICallStyle != OCI73 && FOCICallStyle != OCI80)
    throw EOCIError(LoadResString(SOCINotInited));
}

void TOracleHome::CheckOCI73() const {
  if (FOCICallStyle != OCI73)
    throw EOCIError(LoadResString(SNeedOCI73));
}

void TOracleHome::CheckOCI80() const {
  if (FOCICallStyle != OCI80)
    throw EOCIError(LoadResString(SNeedOCI80));
}

void TOracleHome::CheckOCI81() const {
  if (FOCIVersion < 8100)
    throw EOCIError(LoadResString(SNeedOCI81));
}

void TOracleHome::CheckOCI90() const {
  if (FOCIVersion < 9000)
    throw EOCIError(LoadResString(SNeedOCI90));
}

// The first file of Dir matching Mask, or empty.
static String FindFirstFile(const String& Dir, const char16_t* Mask) {
  if (!*Mask)
    return String();
  std::vector<TFindEntry> Entries;
  if (FileSystem().FindFiles(PathJoin(Dir, Mask), Entries) != 0)
    return String();
  for (const TFindEntry& E : Entries)
    if (!E.Directory)
      return E.Name;
  return String();
}

void TOracleHome::FindLibraries() {
  if (!FOCIDLL.empty() || FPath.empty())
    return;
  const String Sub = PathJoin(FPath, ClientFiles.SubDir);
  for (const String& Dir : {Sub, FPath}) {
    const String Client = FindFirstFile(Dir, ClientFiles.ClientMask);
    if (!Client.empty()) {
      FOCIDLL = PathJoin(Dir, ClientFiles.OCILibrary);
      FOCIClientDLL = PathJoin(Dir, Client);
      return;
    }
  }
  for (const String& Dir : {Sub, FPath}) {
    const String Lib = PathJoin(Dir, ClientFiles.OCILibrary);
    if (FileSystem().FileExists(Lib)) {
      FOCIDLL = Lib;
      return;
    }
  }
  if (*ClientFiles.VersionedMask) {
    // Versioned library names: the one with the greatest version digits.
    std::vector<TFindEntry> Entries;
    String Best, BestKey;
    if (FileSystem().FindFiles(PathJoin(Sub, ClientFiles.VersionedMask), Entries) == 0)
      for (const TFindEntry& E : Entries) {
        const String Stem = E.Name.substr(0, E.Name.size() - PathExtension(E.Name).size());
        if (Stem.size() < 4 || Stem[3] < u'0' || Stem[3] > u'9')
          continue;
        const String Key = Stem.substr(3, 6);
        if (Best.empty() || Key > BestKey) {
          Best = E.Name;
          BestKey = Key;
        }
      }
    if (!Best.empty())
      FOCIDLL = PathJoin(Sub, Best);
  }
}

void TOracleHome::Init() {
  std::lock_guard<TCriticalSection> Lock(HomeLock());
  if (GetInited())
    return;
  FindLibraries();
  if (FOCIDLL.empty()) {
    if (!FName.empty())
      throw EOCIError(FPath.empty() ? LoadResString(SOCINotFoundNoPath)
                                    : LoadResString(SOCINotFound) + FPath);
    FOCIDLL = ClientFiles.OCILibrary;
  }
  String Error;
  if (!FOCIClientDLL.empty() && !FOCIClientLib)
    FOCIClientLib = DynamicLibraries().Load(FOCIClientDLL, Error); // a failure is ignored
  if (!FOCILib) {
    FOCILib = DynamicLibraries().Load(FOCIDLL, Error);
    if (!FOCILib)
      throw EOCIError(LoadResString(SCannotLoadOCI) + FOCIDLL);
  }
  DetectVersion();
}

using _OCIClientVersion = void(RENOVO_OCI_CALL*)(sword* major_version, sword* minor_version,
                                                 sword* update_num, sword* patch_num,
                                                 sword* port_update_num);

void TOracleHome::DetectVersion() {
  FOCIVersionSt.clear();
  FOCIVersion = 0;
  FOCIVersionInfo = TOCIVersion();
  if (!FOCILib)
    throw EOCIError(LoadResString(SOCINotLoaded));
  if (void* Proc = FOCI8->GetProc("OCIClientVersion")) {
    sword V[5] = {};
    reinterpret_cast<_OCIClientVersion>(Proc)(&V[0], &V[1], &V[2], &V[3], &V[4]);
    // Clients that report their version this way are 10 and later; later
    // majors are accepted whatever their number.
    if (V[0] >= 10)
      for (int I = 0; I < 5; ++I)
        FOCIVersionSt += (I ? u"." : u"") + IntToStr(V[I]);
  }
  if (FOCIVersionSt.empty())
    if (const std::optional<TVersionInfo> Info = ReadVersionInfo(FOCIDLL)) {
      String Table = u"040904B0";
      if (!Info->Translations.empty()) {
        const uint32_t T = Info->Translations.front();
        Table = IntToHex(T & 0xFFFF, 4) + IntToHex(T >> 16, 4);
      }
      if (const String* V = Info->FindString(Table, u"FileVersion"))
        FOCIVersionSt = *V;
    }
  if (FOCIVersionSt.empty()) {
    static const struct {
      const char* Export;
      const char16_t* Version;
    } ByExport[] = {
        {"OCIArrayDescriptorFree", u"11.1.0.0.0"}, {"OCIClientVersion", u"10.2.0.0.0"},
        {"OCILobWrite2", u"10.1.0.0.0"},           {"OCISessionPoolCreate", u"9.2.0.0.0"},
        {"OCIStmtFetch2", u"9.0.0.0.0"},           {"OCIEnvCreate", u"8.1.0.0.0"},
    };
    FOCIVersionSt = u"8.0.0.0.0";
    for (const auto& E : ByExport)
      if (TOCIAPI::HasProc(FOCILib, E.Export)) {
        FOCIVersionSt = E.Version;
        break;
      }
  }
  FOCIVersionInfo = ParseOCIVersion(FOCIVersionSt);
  FOCIVersion = OCIVersionNumber(FOCIVersionInfo);
  const bool OCI7Library =
      *ClientFiles.OCI7Library && SameText(PathFileName(FOCIDLL), ClientFiles.OCI7Library);
  if (OCI7Library || FOCIVersion / 100 == 73) {
    FPossibleOCICallStyles = {OCI73};
    FOCICallStyle = OCI73;
  } else if (FOCIVersion < 8000) {
    throw EOCIError(FormatRes(SOCIVersionNotSupported, {FOCIVersionSt}));
  } else {
    FPossibleOCICallStyles = {OCI73, OCI80};
    if (FOCICallStyle == OCINone)
      FOCICallStyle = OCI80;
  }
}

void TOracleHome::Release() {
  std::lock_guard<TCriticalSection> Lock(HomeLock());
  for (size_t I = FEnvironments.size(); I-- > 0;)
    FEnvironments[I]->Release();
  FEnvironments.clear();
  FMTS->Release();
  FOCI8->Release();
  FOCI7->Release();
  DynamicLibraries().Free(FOCILib);
  FOCILib = nullptr;
  DynamicLibraries().Free(FOCIClientLib);
  FOCIClientLib = nullptr;
  FOCIDLL.clear();
  FOCIClientDLL.clear();
  FOCIVersionSt.clear();
  FOCIVersion = 0;
  FOCIVersionInfo = TOCIVersion();
  FOCICallStyle = OCINone;
  FPossibleOCICallStyles = TOCICallStyleSet();
}

std::unique_ptr<TOCIEnvironment> TOracleHome::NewEnvironment(bool Unique, bool UnicodeEnv,
                                                             int SubscriptionPort) {
  if (GetEnvironmentClass() == TDirectEnvironment::StaticClass())
    return std::make_unique<TDirectEnvironment>(this, Unique, UnicodeEnv, SubscriptionPort);
  return std::make_unique<TOCIEnvironment>(this, Unique, UnicodeEnv, SubscriptionPort);
}

TOCIEnvironment* TOracleHome::AllocEnvironment(bool Unique, bool UnicodeEnv, int SubscriptionPort) {
  std::lock_guard<TCriticalSection> Lock(EnvironmentLock());
  if (!Unique)
    for (const auto& Env : FEnvironments)
      if (!Env->Unique() && Env->UnicodeEnv() == UnicodeEnv &&
          Env->SubscriptionPort() == SubscriptionPort)
        return Env.get();
  Init();
  FEnvironments.push_back(NewEnvironment(Unique, UnicodeEnv, SubscriptionPort));
  return FEnvironments.back().get();
}

TOCIEnvironment* TOracleHome::AllocEnvironment(OCIEnv* hOCIEnv) {
  std::lock_guard<TCriticalSection> Lock(EnvironmentLock());
  for (const auto& Env : FEnvironments)
    if (Env->hOCIEnv() == hOCIEnv)
      return Env.get();
  Init();
  FEnvironments.push_back(std::make_unique<TOCIEnvironment>(this, hOCIEnv));
  return FEnvironments.back().get();
}

TOCIEnvironment* TOracleHome::GetEnvironment(int Index) const {
  RENOVO_ASSERT(Index >= 0 && Index < EnvironmentCount());
  return FEnvironments[static_cast<size_t>(Index)].get();
}

void TOracleHome::FreeEnvironment(TOCIEnvironment* Env) {
  std::unique_ptr<TOCIEnvironment> Freed;
  {
    std::lock_guard<TCriticalSection> Lock(EnvironmentLock());
    const auto It = std::find_if(FEnvironments.begin(), FEnvironments.end(),
                                 [Env](const auto& E) { return E.get() == Env; });
    if (It == FEnvironments.end())
      return;
    Freed = std::move(*It);
    FEnvironments.erase(It);
  }
}

// ---------------------------------------------------------------------------
// TDirectHome

TDirectHome::TDirectHome(TOracleHomes* AOwner) : TOracleHome(AOwner) {
  CreateTables(); // again: the base constructor could not reach this class's CreateOCI8API
  FName = u"Direct";
}

TDirectHome::~TDirectHome() = default;

void TDirectHome::Init() {
  std::lock_guard<TCriticalSection> Lock(HomeLock());
  FOCIVersion = 9200;
  FOCIVersionInfo = {9, 2, 0, 0};
  FOCICallStyle = OCI80;
  FPossibleOCICallStyles = {OCI80};
}

bool TDirectHome::GetInited() const {
  return FOCICallStyle != OCINone && !FPossibleOCICallStyles.Empty();
}

TOCIEnvironmentClass TDirectHome::GetEnvironmentClass() const {
  return TDirectEnvironment::StaticClass();
}

std::unique_ptr<TOCI8API> TDirectHome::CreateOCI8API() {
  return std::make_unique<TDirectAPI>(this);
}

// ---------------------------------------------------------------------------
// TOracleHomes

static const char16_t* const OracleHomesKey = u"SOFTWARE\\ORACLE\\ORACLE_HOMES";
static const char16_t* const OracleKey = u"SOFTWARE\\ORACLE";

TOracleHomes::TOracleHomes() = default;

TOracleHomes::~TOracleHomes() {
  FInDestroying = true;
  try {
    Release();
  } catch (const Exception&) {
    // Nothing is in use any more once the list goes; what could not be
    // released is freed below.
  }
  FDirect.reset();
}

// Without trailing delimiter, and without a trailing "bin" directory.
static String HomePath(StringView Path) {
  String P(Path);
  if (!P.empty() && IsPathDelimiter(P.back()))
    P.pop_back();
  if (P.size() >= 4 && IsPathDelimiter(P[P.size() - 4]) &&
      SameText(StringView(P).substr(P.size() - 3), u"bin"))
    P.resize(P.size() - 4);
  return P;
}

TOracleHome* TOracleHomes::MakeHome(const String& Name, const String& Path, const String& TNSPath,
                                    const String& NLSLang, bool IsLite) {
  auto Home = std::make_unique<TOracleHome>(this);
  Home->FName = Name;
  Home->FPath = HomePath(Path);
  Home->FTNSPath = TNSPath;
  if (!Home->FTNSPath.empty() && IsPathDelimiter(Home->FTNSPath.back()))
    Home->FTNSPath.pop_back();
  Home->FNLSLang = NLSLang;
  Home->FOCILite = IsLite;
  FHomes.push_back(std::move(Home));
  return FHomes.back().get();
}

static bool ReadString(const String& Key, StringView Name, String& Value) {
  TSettingsValue V;
  if (Settings().ReadValue(srLocalMachine, Key, Name, V) != 0 || V.Kind != svString)
    return false;
  Value = V.Text;
  return true;
}

static String EnvironmentValue(const char16_t* Name) {
  String Value;
  if (!ProcessServices().EnvironmentVariable(Name, Value))
    Value.clear();
  return Value;
}

void TOracleHomes::ReadSettingsHome(const String& Key, const String& SubKey, int Kind) {
  const String FullKey = SubKey.empty() ? Key : Key + u"\\" + SubKey;
  bool Exists = false;
  if (Settings().KeyExists(srLocalMachine, FullKey, Exists) != 0 || !Exists)
    return;
  String Name;
  if (Kind == 0)
    Name = SubKey;
  else if (Kind == 2)
    Name = u"Instant";
  else if (!ReadString(FullKey, u"ORACLE_HOME_NAME", Name))
    return;
  String Location;
  if (!ReadString(FullKey, Kind == 2 ? u"OCIDLL" : u"ORACLE_HOME", Location))
    return;
  TOracleHome* Home = nullptr;
  for (const auto& H : FHomes)
    if (SameText(H->Name(), Name)) {
      Home = H.get();
      break;
    }
  if (!Home) {
    String Lite;
    const bool IsLite = ReadString(FullKey, u"OLITE", Lite) && Lite.size() >= 3 &&
                        SameText(StringView(Lite).substr(0, 3), u"YES");
    String TNS;
    if (FileSystem().FileExists(PathJoin(u".", u"tnsnames.ora")))
      TNS = u".";
    else if (!ReadString(FullKey, u"TNS_ADMIN", TNS))
      TNS = EnvironmentValue(u"TNS_ADMIN");
    String NLS;
    if (!ReadString(FullKey, u"NLS_LANG", NLS))
      NLS = EnvironmentValue(u"NLS_LANG");
    if (Kind == 2 && !PathExtension(Location).empty()) {
      Home = MakeHome(Name, PathDirectoryPart(Location), TNS, NLS, IsLite);
      Home->FOCIDLL = PathFileName(Location);
    } else {
      Home = MakeHome(Name, Location, TNS, NLS, IsLite);
    }
  }
  if (!FDefault && SubKey.empty() && Kind != 2 && HasOCI(Home->Path()))
    FDefault = Home;
}

// The home the environment variable ORACLE_HOME names, as Oracle's own tools
// on Linux find it: a listed home with that path, or a new one named
// "ORACLE_HOME".
void TOracleHomes::ReadEnvironmentHome() {
  const String Location = EnvironmentValue(u"ORACLE_HOME");
  if (Location.empty())
    return;
  const String Path = HomePath(Location);
  TOracleHome* Home = nullptr;
  for (const auto& H : FHomes)
    if (SameText(H->Path(), Path)) {
      Home = H.get();
      break;
    }
  if (!Home) {
    if (!HasOCI(Path))
      return;
    Home = MakeHome(u"ORACLE_HOME", Path, EnvironmentValue(u"TNS_ADMIN"),
                    EnvironmentValue(u"NLS_LANG"), /*IsLite=*/false);
  }
  if (!FDefault && HasOCI(Home->Path()))
    FDefault = Home;
}

void TOracleHomes::ReadPathHomes() {
  const String PathList = EnvironmentValue(u"PATH");
  int Counter = 0;
  size_t Start = 0;
  while (Start <= PathList.size()) {
    size_t End = PathList.find(PathListSeparator, Start);
    if (End == String::npos)
      End = PathList.size();
    String Entry = Trim(StringView(PathList).substr(Start, End - Start));
    Start = End + 1;
    if (Entry.empty())
      continue;
    Entry = PathWithDelimiter(Entry);
    TOracleHome* Found = nullptr;
    for (const auto& H : FHomes) {
      const String Dir = PathWithDelimiter(H->Path());
      if (SameText(Dir, Entry) || SameText(PathWithDelimiter(PathJoin(Dir, u"bin")), Entry)) {
        Found = H.get();
        break;
      }
    }
    if (Found) {
      if (!FDefault && HasOCI(Found->Path()))
        FDefault = Found;
    } else if (HasOCI(Entry)) {
      TOracleHome* Home =
          MakeHome(u"InstantClient" + IntToStr(++Counter), Entry, u"", u"", /*IsLite=*/true);
      if (!FDefault)
        FDefault = Home;
    }
  }
}

void TOracleHomes::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  FHomes.clear();
  FDefault = nullptr;
  if (HasOCI(u".")) {
    FDefault = MakeHome(u"", u".", u"", u"", /*IsLite=*/false);
  }
  std::vector<String> SubKeys;
  if (Settings().GetSubKeyNames(srLocalMachine, OracleHomesKey, SubKeys) == 0)
    for (const String& Sub : SubKeys)
      ReadSettingsHome(OracleHomesKey, Sub, 0);
  SubKeys.clear();
  if (Settings().GetSubKeyNames(srLocalMachine, OracleKey, SubKeys) == 0)
    for (const String& Sub : SubKeys)
      if (Sub.size() >= 4 && (SameText(StringView(Sub).substr(0, 4), u"HOME") ||
                              SameText(StringView(Sub).substr(0, 4), u"KEY_")))
        ReadSettingsHome(OracleKey, Sub, 1);
  ReadEnvironmentHome();
  ReadPathHomes();
  ReadSettingsHome(OracleKey, u"", 1);
  ReadSettingsHome(OracleKey, u"", 2);
  if (!FDefault)
    for (const auto& H : FHomes)
      if (HasOCI(H->Path())) {
        FDefault = H.get();
        break;
      }
  FInited = true;
}

void TOracleHomes::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  for (size_t I = FHomes.size(); I-- > 0;)
    FHomes[I]->Release();
  if (FDirect)
    FDirect->Release();
  FDefault = nullptr;
  FHomes.clear();
  FInited = false;
}

int TOracleHomes::Count() {
  Init();
  return static_cast<int>(FHomes.size());
}

TOracleHome* TOracleHomes::Homes(int Index) {
  Init();
  RENOVO_ASSERT(Index >= 0 && Index < static_cast<int>(FHomes.size()));
  return FHomes[static_cast<size_t>(Index)].get();
}

TOracleHome* TOracleHomes::Default() {
  Init();
  return FDefault;
}

void TOracleHomes::SetDefault(TOracleHome* Value) {
  Init();
  if (Value && std::none_of(FHomes.begin(), FHomes.end(),
                            [Value](const auto& H) { return H.get() == Value; }))
    throw EOCIError(LoadResString(SInvalidOracleHome));
  FDefault = Value;
}

// Made once even when two threads connect at once.
TOracleHome* TOracleHomes::Direct() {
  std::call_once(FDirectOnce, [this] { FDirect = std::make_unique<TDirectHome>(this); });
  return FDirect.get();
}

TOracleHome* TOracleHomes::AddHome(const String& Path) {
  return AddHome(u"", Path, u"", u"", false);
}

TOracleHome* TOracleHomes::AddHome(const String& Name, const String& Path) {
  return AddHome(Name, Path, u"", u"", false);
}

TOracleHome* TOracleHomes::AddHome(const String& Name, const String& Path, const String& TNSPath,
                                   bool IsLite) {
  return AddHome(Name, Path, TNSPath, u"", IsLite);
}

TOracleHome* TOracleHomes::AddHome(const String& Name, const String& Path, const String& TNSPath,
                                   const String& NLSLang, bool IsLite) {
  Init();
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  return MakeHome(Name, Path, TNSPath, NLSLang, IsLite);
}

TOracleHome* TOracleHomes::FindHome(const String& HomeName) {
  if (HomeName.empty())
    return Default();
  Init();
  for (const auto& H : FHomes)
    if (H->Name() == HomeName)
      return H.get();
  return nullptr;
}

TOracleHome* TOracleHomes::GetHome(const String& HomeName) {
  TOracleHome* Home = FindHome(HomeName);
  if (!Home)
    throw EOCIError(LoadResString(SInvalidOracleHomeName) + HomeName);
  return Home;
}

// ---------------------------------------------------------------------------
// Environments

ub4 OCIEnvironmentMode(int Version, bool UnicodeEnv) {
  ub4 Mode = OCI_OBJECT;
  if (UnicodeEnv && Version >= 9000) {
    Mode += OCI_UTF16;
    if (Version >= 10000 && EnvNCharLiteralReplace)
      Mode += OCI_NCHAR_LITERAL_REPLACE_ON;
  }
  if (EnvThreaded && Version > 8040)
    Mode += OCI_THREADED;
  if (EnvShared && Version >= 8140)
    Mode += OCI_SHARED;
  if (EnvEvents && Version >= 8140 && Version >= EnvEventsMinVersion)
    Mode += OCI_EVENTS;
  if (Version >= 8100 && EnvThreaded && !EnvMutexed)
    Mode += OCI_NO_MUTEX;
  return Mode;
}

ub4 DirectEnvironmentMode(bool UnicodeEnv) {
  ub4 Mode = OCI_OBJECT;
  if (UnicodeEnv) {
    Mode += OCI_UTF16;
    if (EnvNCharLiteralReplace)
      Mode += OCI_NCHAR_LITERAL_REPLACE_ON;
  }
  if (EnvThreaded)
    Mode += OCI_THREADED;
  if (EnvShared)
    Mode += OCI_SHARED;
  if (EnvEvents)
    Mode += OCI_EVENTS;
  if (EnvThreaded && !EnvMutexed)
    Mode += OCI_ENV_NO_MUTEX;
  return Mode;
}

TOCIEnvironment::TOCIEnvironment(TOracleHome* AHome, bool AUnique, bool AUnicodeEnv,
                                 int ASubscriptionPort)
    : FHome(AHome), FUnique(AUnique), FUnicodeEnv(AUnicodeEnv),
      FSubscriptionPort(ASubscriptionPort) {}

TOCIEnvironment::TOCIEnvironment(TOracleHome* AHome, OCIEnv* AhOCIEnv)
    : FHome(AHome), FhOCIEnv(AhOCIEnv), FNativeHandle(false) {
  OCIError* Err = AllocErrorHandle();
  auto FreeErr = ScopeExit([&] { FreeErrorHandle(Err); });
  FUnicodeEnv = API().IsUnicodeEnv(FhOCIEnv, Err);
}

TOCIEnvironment::~TOCIEnvironment() {
  try {
    TOCIEnvironment::Release();
  } catch (const Exception&) {
    // Freed while in use: the handles go with the process's end.
  }
}

TOCI8API& TOCIEnvironment::API() const {
  TOCI8API* API = FHome ? FHome->OCI8() : nullptr;
  RENOVO_ASSERT(API);
  return *API;
}

void TOCIEnvironment::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  if (!FNativeHandle) {
    FhOCIError = AllocErrorHandle();
    FInited = true;
    return;
  }
  if (FHome->PossibleOCICallStyles().Contains(OCI80)) {
    TOCI8API& Api = API();
    const int Version = FHome->OCIVersion();
    const ub4 Mode = OCIEnvironmentMode(Version, FUnicodeEnv);
    sword Status;
    if (Version >= 8100) {
      Status = Api.OCIEnvCreate(&FhOCIEnv, Mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    } else {
      Status = Api.OCIInitialize(Mode, nullptr, nullptr, nullptr, nullptr);
      if (Status == OCI_SUCCESS)
        Status = Api.OCIEnvInit(&FhOCIEnv, EnvThreaded ? 8 : 0, 0, nullptr);
    }
    if (Status != OCI_SUCCESS)
      throw EOCIInitError(FormatRes(SCannotInitOCI, {Status}));
    FhOCIError = AllocErrorHandle();
    if (FSubscriptionPort != 0 && Version >= 10200) {
      ub4 Port = static_cast<ub4>(FSubscriptionPort);
      TOraError::Check(
          Api.OCIErrorGet,
          Api.OCIAttrSet2(FhOCIEnv, OCI_HTYPE_ENV, &Port, 0, OCI_ATTR_SUBSCR_PORTNO, FhOCIError),
          FUnicodeEnv, FhOCIError);
    }
  }
  if (FHome->PossibleOCICallStyles().Contains(OCI73) && EnvThreaded)
    FHome->OCI7()->SetThreadSafety(true);
  FInited = true;
}

void TOCIEnvironment::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (!FInited)
    return;
  const bool Destroying = FHome && FHome->Owner() && FHome->Owner()->InDestroying();
  {
    std::lock_guard<TCriticalSection> CtxLock(SvcCtxLock());
    for (size_t I = FOCISvcCtxs.size(); I-- > 0;)
      if (I < FOCISvcCtxs.size())
        FOCISvcCtxs[I]->Release();
  }
  if (RefCount() > 0 && !Destroying)
    throw EOCIError(LoadResString(SEnvironmentInUse));
  FreeErrorHandle(FhOCIError);
  FhOCIError = nullptr;
  if (FHome && FHome->PossibleOCICallStyles().Contains(OCI80)) {
    if (FNativeHandle && FhOCIEnv)
      API().OCIHandleFree(FhOCIEnv, OCI_HTYPE_ENV);
    FhOCIEnv = nullptr;
  }
  FInited = false;
}

void TOCIEnvironment::AddRef() {
  InterlockedIncrement(FRefCount);
}

void TOCIEnvironment::ReleaseRef() {
  if (InterlockedDecrement(FRefCount) != 0)
    return;
  if (!FHome) {
    delete this;
    return;
  }
  // While the list goes, the home frees its environments itself.
  if (FUnique && !(FHome->Owner() && FHome->Owner()->InDestroying()))
    FHome->FreeEnvironment(this);
}

int TOCIEnvironment::RefCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(FRefCount)).load();
}

int TOCIEnvironment::SvcCtxCount() const {
  std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
  return static_cast<int>(FOCISvcCtxs.size());
}

void TOCIEnvironment::AddSvcCtx(TOCISvcCtx* Ctx) {
  {
    std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
    FOCISvcCtxs.push_back(Ctx);
  }
  AddRef();
}

void TOCIEnvironment::RemoveSvcCtx(TOCISvcCtx* Ctx) {
  {
    std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
    const auto It = std::find(FOCISvcCtxs.begin(), FOCISvcCtxs.end(), Ctx);
    if (It == FOCISvcCtxs.end())
      return;
    FOCISvcCtxs.erase(It);
  }
  ReleaseRef(); // may free this environment
}

OCIError* TOCIEnvironment::AllocErrorHandle() {
  void* h = nullptr;
  const sword Status = API().OCIHandleAlloc(FhOCIEnv, &h, OCI_HTYPE_ERROR, 0, nullptr);
  if (Status != OCI_SUCCESS)
    throw EOCIInitError(FormatRes(SCannotInitOCI, {Status}));
  return h;
}

void TOCIEnvironment::FreeErrorHandle(OCIError* h) {
  if (h)
    API().OCIHandleFree(h, OCI_HTYPE_ERROR);
}

OCISvcCtx* TOCIEnvironment::AllocSvcCtxHandle() {
  void* h = nullptr;
  API().Check(API().OCIHandleAlloc(FhOCIEnv, &h, OCI_HTYPE_SVCCTX, 0, nullptr), FUnicodeEnv,
              FhOCIError);
  return h;
}

void TOCIEnvironment::FreeSvcCtxHandle(OCISvcCtx* h) {
  API().OCIHandleFree(h, OCI_HTYPE_SVCCTX);
}

OCISvcCtx* TOCIEnvironment::AllocPooledSvcCtxHandle(const String& PoolName,
                                                    OCIAuthInfo* hOCIAuthInfo) {
  ub4 Size = 0;
  void* Name = StringToOCIBuffer(PoolName, Size, FUnicodeEnv);
  auto FreeName = ScopeExit([&] { FreeOCIBuffer(Name, FUnicodeEnv); });
  OCISvcCtx* h = nullptr;
  OraText* RetTag = nullptr;
  ub4 RetTagLen = 0;
  oraboolean Found = 0;
  API().Check(API().OCISessionGet(FhOCIEnv, FhOCIError, &h, hOCIAuthInfo,
                                  static_cast<OraText*>(Name), Size, nullptr, 0, &RetTag,
                                  &RetTagLen, &Found, /*OCI_SESSGET_SPOOL=*/1),
              FUnicodeEnv, FhOCIError);
  return h;
}

OCISvcCtx* TOCIEnvironment::AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                                       const String& Password) {
  AnsiString S = StringToAnsi(Server), U = StringToAnsi(UserName), P = StringToAnsi(Password);
  OCISvcCtx* h = nullptr;
  TMTSAPI* MTS = FHome->MTS();
  RENOVO_ASSERT(MTS);
  API().Check(MTS->OraMTSSvcGet(reinterpret_cast<OraText*>(U.data()),
                                reinterpret_cast<OraText*>(P.data()),
                                reinterpret_cast<OraText*>(S.data()), &h, &FhOCIEnv, 1),
              FUnicodeEnv, FhOCIError);
  return h;
}

TDirectEnvironment::~TDirectEnvironment() = default;

void TDirectEnvironment::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  const sword Status = API().OCIEnvCreate(&FhOCIEnv, DirectEnvironmentMode(FUnicodeEnv), nullptr,
                                          nullptr, nullptr, nullptr, 0, nullptr);
  if (Status != OCI_SUCCESS)
    throw EOCIError(LoadResString(SCannotInitDirect));
  FhOCIError = AllocErrorHandle();
  FInited = true;
}

// ---------------------------------------------------------------------------
// Service contexts

TOCISvcCtx::TOCISvcCtx(TOCIEnvironment* AEnvironment, bool AUseUnicode) : FUseUnicode(AUseUnicode) {
  SetEnvironment(AEnvironment);
}

TOCISvcCtx::TOCISvcCtx(TOCIEnvironment* AEnvironment, OCISvcCtx* AhOCISvcCtx, bool AUseUnicode)
    : FhOCISvcCtx(AhOCISvcCtx), FNativeHandle(false), FUseUnicode(AUseUnicode) {
  SetEnvironment(AEnvironment);
}

TOCISvcCtx::~TOCISvcCtx() {
  try {
    FreeSvcCtxHandle();
    SetEnvironment(nullptr);
  } catch (const Exception&) {
    // A handle that cannot be freed goes with the environment.
  }
}

void TOCISvcCtx::SetEnvironment(TOCIEnvironment* AEnvironment) {
  if (FEnvironment) {
    TOCIEnvironment* Old = FEnvironment;
    if (FhOCIError && Old->Inited())
      Old->FreeErrorHandle(FhOCIError);
    FhOCIError = nullptr;
    FEnvironment = nullptr;
    FHome = nullptr;
    FOCI7 = nullptr;
    FOCI8 = nullptr;
    FMTS = nullptr;
    FhOCIEnv = nullptr;
    FUnicodeEnv = false;
    Old->RemoveSvcCtx(this); // may free a unique environment
  }
  if (!AEnvironment)
    return;
  AEnvironment->Init();
  // Made before attaching: a failure leaves the environment as it was.
  OCIError* Err = AEnvironment->AllocErrorHandle();
  AEnvironment->AddSvcCtx(this);
  FEnvironment = AEnvironment;
  FHome = AEnvironment->Home();
  FOCI7 = FHome->OCI7();
  FOCI8 = FHome->OCI8();
  FhOCIEnv = AEnvironment->hOCIEnv();
  FUnicodeEnv = AEnvironment->UnicodeEnv();
  FMTS = nullptr;
  FhOCIError = Err;
}

void TOCISvcCtx::AllocSvcCtxHandle() {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocSvcCtxHandle();
  FNativeHandle = true;
}

void TOCISvcCtx::AllocPooledSvcCtxHandle(const String& PoolName, OCIAuthInfo* hOCIAuthInfo) {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocPooledSvcCtxHandle(PoolName, hOCIAuthInfo);
  FNativeHandle = true;
}

void TOCISvcCtx::AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                            const String& Password) {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocMTSPooledSvcCtxHandle(Server, UserName, Password);
  FNativeHandle = true;
}

void TOCISvcCtx::FreeSvcCtxHandle() {
  if (!FhOCISvcCtx)
    return;
  if (FNativeHandle && FEnvironment)
    FEnvironment->FreeSvcCtxHandle(FhOCISvcCtx);
  FhOCISvcCtx = nullptr;
}

void TOCISvcCtx::AddRef() {
  InterlockedIncrement(FRefCount);
}

void TOCISvcCtx::ReleaseRef() {
  if (InterlockedDecrement(FRefCount) == 0)
    delete this;
}

int TOCISvcCtx::RefCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(FRefCount)).load();
}

void TOCISvcCtx::Release() {
  if (RefCount() <= 0)
    return;
  if (!(FHome && FHome->Owner() && FHome->Owner()->InDestroying()))
    throw EOCIError(LoadResString(SSvcCtxInUse));
  FreeSvcCtxHandle();
  SetEnvironment(nullptr);
}

TMTSAPI* TOCISvcCtx::MTS() {
  if (!FMTS && FHome)
    FMTS = FHome->MTS();
  return FMTS;
}

void TOCISvcCtx::GetLDA(void* Value) {
  FOCI8->Check(FOCI8->OCISvcCtxToLda(FhOCISvcCtx, FhOCIError, Value), this);
}

void TOCISvcCtx::SetLDA(void* Value) {
  FOCI8->Check(FOCI8->OCILdaToSvcCtx(&FhOCISvcCtx, FhOCIError, Value), this);
}

// ---------------------------------------------------------------------------
// Character sets

namespace {

struct TCodePageCharset {
  uint16_t CodePage;
  uint16_t CharsetId;
};

} // namespace

// Code page = Oracle character-set id; 65001 depends on the client version.
static const TCodePageCharset CodePageCharsets[] = {
    {37, 5},     {437, 4},     {500, 6},     {850, 10},    {852, 150},   {855, 155},
    {857, 156},  {858, 28},    {860, 160},   {861, 161},   {862, 154},   {863, 390},
    {865, 190},  {866, 152},   {869, 385},   {870, 184},   {874, 41},    {921, 176},
    {923, 172},  {932, 832},   {936, 852},   {949, 846},   {950, 867},   {1026, 93},
    {1140, 7},   {1141, 189},  {1142, 198},  {1143, 199},  {1144, 200},  {1145, 98},
    {1146, 9},   {1147, 208},  {1148, 27},   {1200, 1000}, {1201, 2000}, {1250, 170},
    {1251, 171}, {1252, 178},  {1253, 174},  {1254, 177},  {1255, 175},  {1256, 560},
    {1257, 179}, {1258, 45},   {10000, 351}, {20106, 11},  {20107, 15},  {20108, 204},
    {20127, 1},  {20273, 180}, {20277, 182}, {20278, 183}, {20280, 181}, {20284, 95},
    {20285, 8},  {20297, 186}, {20420, 70},  {20423, 327}, {20424, 92},  {20866, 196},
    {20871, 94}, {20924, 101}, {21866, 51},  {28591, 31},  {28592, 32},  {28593, 33},
    {28594, 34}, {28595, 35},  {28596, 36},  {28597, 37},  {28599, 39},  {28603, 47},
    {28605, 46}, {38598, 38},  {51932, 829}, {51949, 840}, {54936, 854},
};

int CodePageToCharsetId(uint32_t CodePage, int Version) {
  if (CodePage == 65001)
    return DefaultCharsetForVersion(Version);
  for (const TCodePageCharset& Row : CodePageCharsets)
    if (Row.CodePage == CodePage)
      return Row.CharsetId;
  return 0;
}

uint32_t CharsetIdToCodePage(int CharsetId) {
  if (CharsetId == 873 || CharsetId == 871)
    return 65001;
  for (const TCodePageCharset& Row : CodePageCharsets)
    if (Row.CharsetId == CharsetId)
      return Row.CodePage;
  return 0;
}

int DefaultCharsetForVersion(int Version) {
  if (Version > 8999)
    return 873; // AL32UTF8
  if (Version >= 8000)
    return 871; // UTF8
  if (Version >= 7000)
    return 870; // UTFE
  return 0;
}

int MaxCharBytes(int CharsetId) {
  switch (CharsetId) {
  case 830:
  case 831:
  case 870:
  case 871:
    return 3;
  case 854:
  case 860:
  case 861:
  case 863:
  case 872:
  case 873:
  case 1860:
  case 1863:
    return 4;
  case 1000:
  case 2000:
    return 2;
  default:
    return CharsetId < 800 ? 1 : 2;
  }
}

int CharsetCharWidth(int CharsetId) {
  if (CharsetId < 1000)
    return 1;
  if (CharsetId == 1860 || CharsetId == 1863)
    return 4;
  return 2;
}

// ---------------------------------------------------------------------------
// Format models

static String Upper(Char C) {
  if (C < 0x80)
    return String(1, UpCase(C));
  return AnsiUpperCase(StringView(&C, 1));
}

// The length of the run of letter L (either case) at I.
static size_t RunLength(StringView F, size_t I, Char L) {
  size_t N = 0;
  while (I + N < F.size() && LowCase(F[I + N]) == L)
    ++N;
  return N;
}

// Copies quoted text at I (single or double quotes) into Out in double
// quotes, an unterminated quote running to the end, or puts Replacement for
// the character Separator. False, I unchanged, for anything else.
static bool CopyLiteral(StringView F, size_t& I, Char Separator, Char Replacement, String& Out) {
  const Char C = F[I];
  if (C == Separator) {
    Out += Replacement;
    ++I;
    return true;
  }
  if (C != u'\'' && C != u'"')
    return false;
  size_t J = I + 1;
  while (J < F.size() && F[J] != C)
    ++J;
  Out += u'"';
  Out.append(F.substr(I + 1, J - I - 1));
  Out += u'"';
  I = J < F.size() ? J + 1 : J;
  return true;
}

static bool StartsWithText(StringView F, size_t I, StringView Text) {
  return F.size() - I >= Text.size() && SameText(F.substr(I, Text.size()), Text);
}

// The designator at I ("AM/PM", "A/P", "AMPM", any case): its length, or 0.
static size_t DesignatorAt(StringView F, size_t I) {
  for (StringView D : {StringView(u"AM/PM"), StringView(u"AMPM"), StringView(u"A/P")})
    if (StartsWithText(F, I, D))
      return D.size();
  return 0;
}

String GetOraDateFormat() {
  const StringView F = FormatSettings.ShortDateFormat;
  String Out;
  size_t I = 0;
  while (I < F.size()) {
    if (CopyLiteral(F, I, u'/', FormatSettings.DateSeparator, Out))
      continue;
    const Char C = F[I];
    const Char L = LowCase(C);
    if (L == u'd' || L == u'm') {
      const size_t N = RunLength(F, I, L);
      static const char16_t* const Days[] = {u"fmDDfm", u"DD", u"DY", u"fmDAYfm"};
      static const char16_t* const Months[] = {u"fmMMfm", u"MM", u"MON", u"MONTH"};
      Out += (L == u'd' ? Days : Months)[(N < 4 ? N : 4) - 1];
      I += N;
      continue;
    }
    Out += L == u'g' ? String(u"E") : Upper(C);
    ++I;
  }
  return Out;
}

String GetOraTimeFormat(bool WithFraction) {
  const StringView F = FormatSettings.LongTimeFormat;
  const bool HasZ = F.find(u'z') != StringView::npos || F.find(u'Z') != StringView::npos;
  String Out;
  size_t I = 0;
  while (I < F.size()) {
    if (CopyLiteral(F, I, u':', FormatSettings.TimeSeparator, Out))
      continue;
    const Char C = F[I];
    if (const size_t N = DesignatorAt(F, I)) {
      Out += u"AM";
      I += N;
      continue;
    }
    const Char L = LowCase(C);
    const size_t N = RunLength(F, I, L);
    switch (L) {
    case u'h': {
      // A 12-hour clock when a designator follows.
      bool Twelve = false;
      for (size_t J = I + N; J < F.size() && !Twelve; ++J)
        Twelve = LowCase(F[J]) == u't' || DesignatorAt(F, J) != 0;
      const String Clock = Twelve ? u"12" : u"24";
      Out += N >= 2 ? u"HH" + Clock : u"fmHH" + Clock + u"fm";
      break;
    }
    case u'm':
    case u'n':
      Out += N >= 2 ? u"MI" : u"fmMIfm";
      break;
    case u's':
      Out += N >= 2 ? u"SS" : u"fmSSfm";
      if (WithFraction && !HasZ) {
        Out += FormatSettings.DecimalSeparator;
        Out += u"FF";
      }
      break;
    case u'z':
      Out += u"FF";
      break;
    case u't':
      Out += u"AM";
      break;
    default:
      Out += Upper(C);
      I += 1;
      continue;
    }
    I += N;
  }
  return Out;
}

String GetOraTimeStampFormat(int Precision) {
  return GetOraDateFormat() + u" " + GetOraTimeFormat(Precision != 0);
}

String GetOraTimeStampTZFormat(int Precision) {
  return GetOraTimeStampFormat(Precision) + u" TZH:TZM";
}

} // namespace renovo
