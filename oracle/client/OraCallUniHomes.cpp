// oracle/client/OraCallUniHomes.cpp - Oracle homes and their discovery:
// client versions, each home's libraries and environments, the Direct home,
// and the list of homes read from the settings store and the environment.
//
// Locks of the homes: the list's own lock serialises discovery and list release; one
// unit-wide home lock serialises Init and Release of every home (so no two
// libraries load or unload at once); the environment lock serialises finding
// or creating an environment in a home's list; the service-context lock
// (OraCallUniEnv.cpp) serialises every environment's list of contexts.
// Reference counts change atomically without a lock.
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "platform/Files.h"
#include "platform/PEImage.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <mutex>

namespace renovo {

// ---------------------------------------------------------------------------
// Oracle homes

TOracleHomes* OracleHomes = nullptr;

static TCriticalSection& HomeLock() {
  static TCriticalSection Lock;
  return Lock;
}

static TCriticalSection& EnvironmentLock() {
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

} // namespace renovo
