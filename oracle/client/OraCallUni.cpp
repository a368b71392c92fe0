// oracle/client/OraCallUni.cpp - the call tables, text marshalling,
// character sets of code pages and format models from the process settings.
#include "oracle/client/OraCallUni.h"

#include "core/MTSCall.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraHomeUni.h"
#include "platform/CodePages.h"
#include "platform/Files.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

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
  throw Exception(LoadResString(SOCINotLinked));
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

// No lock and no library: the filler writes the same values on every call.
void TDirectAPI::Init() {
  if (TDirectAPIFiller Fill = DirectAPIFiller.load())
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
    throw Exception(LoadResString(SCannotLoadMTS) + Path);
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
