// oracle/provider/OraClassesUni.cpp - the Oracle connection (TOCIConnection)
// but for what it runs on its own session (OraSessionUni.cpp): its
// properties, the server and client versions, its errors and the session
// lock, the environment, call style and logon, disconnection, distributed
// transactions, probing the session, the schema and user, sharing a session,
// password changes and table fields. Beside it the process's list of
// connections (TConnectionList), and of the command and the record set what
// is not their statements or fetches (OraCommandUni.cpp, OraRecordSetUni.cpp):
// their property tables, the command's type-map precisions and the record
// set's class operations on data-type codes.
#include "oracle/provider/OraClassesUni.h"

#include "access/DAConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/client/OraServerErrors.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCIConnection, TCRConnection)
RENOVO_DATA_CLASS_IMPL(
    TOCIRecordSet, TCRRecordSet, []() -> TObject* { return new TOCIRecordSet(); },
    (TDataClassOps{.GetBufferSize = &TOCIRecordSet::GetBufferSize,
                   .IsBlobDataType = &TOCIRecordSet::IsBlobDataType,
                   .IsObjectDataType = &TOCIRecordSet::IsObjectDataType,
                   .IsSharedObjectDataType = &TOCIRecordSet::IsSharedObjectDataType,
                   .IsComplexDataType = &TOCIRecordSet::IsComplexDataType,
                   .GetDateFromBuf = &TOCIRecordSet::GetDateFromBuf,
                   .PutDateToBuf = &TOCIRecordSet::PutDateToBuf}))
RENOVO_CLASS_IMPL_CREATABLE(TOCIFieldDesc, TCRFieldDesc)
RENOVO_CLASS_IMPL(TConnectionList, TThreadList)

// The 64-bit integer limit when EnableLargeint asks for one and none is set.
static constexpr int DefaultLargeIntPrecision = 18;

// A precision and scale limit, set as its text ("14,4") into the two
// members Precision and Scale.
template <auto Precision, auto Scale>
static constexpr TPropInfo PrecisionScaleProp(int Code) {
  using C = typename PropDetail::TMember<decltype(Precision)>::Class;
  return PropSetter(Code, [](TObject* Obj, const Variant& V) {
    C* Target = static_cast<C*>(Obj);
    ParsePrecisionScale(V.AsString(), Target->*Precision, Target->*Scale);
  });
}

// ---------------------------------------------------------------------------
// TOCIConnection

template <TNlsParamType Type>
constexpr TPropInfo TOCIConnection::NlsProp(int Code) {
  return PropAccessors(
      Code,
      [](TObject* Obj, const Variant& V) {
        static_cast<TOCIConnection*>(Obj)->ApplyNlsParam(Type, V.AsString());
      },
      [](TObject* Obj, Variant& V) { V = static_cast<TOCIConnection*>(Obj)->GetNlsParam(Type); });
}

template <typename T>
void TOCIConnection::ChangeSessionSetting(T& Field, const T& Value) {
  if (Value != Field && FConnected)
    Disconnect();
  Field = Value;
}

// Codes whose reading goes to the base class are set-only here.
constinit const TPropInfo TOCIConnection::PropInfos[] = {
    PropMember<&TOCIConnection::FConnectionTimeout>(prConnectionTimeout),
    PropMember<&TOCIConnection::FIPVersion>(prIPVersion),
    PropMember<&TOCIConnection::FUseUnicode>(prUseUnicode),
    PropMember<&TOCIConnection::FThreadSafety>(prThreadSafety, paSet),
    NlsProp<nlsDateFormat>(prDateFormat),
    NlsProp<nlsDateLanguage>(prDateLanguage),
    NlsProp<nlsTimeStampFormat>(prTimeStampFormat),
    NlsProp<nlsTimeStampTZFormat>(prTimeStampTZFormat),
    NlsProp<nlsNumericCharacters>(prNumericCharacters),
    PropMember<&TOCIConnection::FConnectMode>(prConnectMode),
    PropAccessors(
        prCharLength,
        [](TObject* Obj, const Variant& V) {
          static_cast<TOCIConnection*>(Obj)->SetCharLength(V.AsInteger());
        },
        [](TObject* Obj, Variant& V) {
          const auto* C = static_cast<TOCIConnection*>(Obj);
          V = C->FQueryCharLength ? 0 : C->FCharLength;
        }),
    PropMember<&TOCIConnection::FEnableIntegers>(prEnableIntegers, paSet),
    PropMember<&TOCIConnection::FInternalName>(prInternalName, paSet),
    PropMember<&TOCIConnection::FCharset>(prCharset,
                                          [](TObject* Obj, const Variant& V) {
                                            static_cast<TOCIConnection*>(Obj)->SetCharset(
                                                V.AsString());
                                          }),
    PropMember<&TOCIConnection::FEnableNumbers>(prEnableNumbers, paSet),
    PropMember<&TOCIConnection::FIntegerPrecision>(prIntegerPrecision, paSet),
    PropMember<&TOCIConnection::FFloatPrecision>(prFloatPrecision, paSet),
    PropMember<&TOCIConnection::FSmallintPrecision>(prSmallintPrecision, paSet),
    PropMember<&TOCIConnection::FLargeIntPrecision>(prLargeintPrecision, paSet),
    PropMember<&TOCIConnection::FDisconnectMode>(prDisconnectMode, paSet),
    PropMember<&TOCIConnection::FStatementCache>(prStatementCache, paSet),
    PropSetter(prStatementCacheSize,
               [](TObject* Obj, const Variant& V) {
                 auto* C = static_cast<TOCIConnection*>(Obj);
                 C->FStatementCacheSize = V.AsInteger();
                 C->ApplyStatementCacheSize();
               }),
    // Read only: the longest string column of the server.
    {prMaxStringSize, pkVariant, paGet, nullptr, nullptr,
     [](TObject* Obj, Variant& V) {
       V = static_cast<int16_t>(static_cast<TOCIConnection*>(Obj)->GetMaxStringSize());
     },
     0},
    PropMember<&TOCIConnection::FHomeName>(prHomeName,
                                           [](TObject* Obj, const Variant& V) {
                                             auto* C = static_cast<TOCIConnection*>(Obj);
                                             C->ChangeSessionSetting(C->FHomeName, V.AsString());
                                           }),
    PropMember<&TOCIConnection::FDirect>(prDirect,
                                         [](TObject* Obj, const Variant& V) {
                                           auto* C = static_cast<TOCIConnection*>(Obj);
                                           C->FDirect = V.AsBoolean();
                                           if (C->FDirect)
                                             C->SetOCICallStyle(OCI80);
                                         }),
    PropSetter(prClientIdentifier,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCIConnection*>(Obj)->ChangeClientIdentifier(V.AsString());
               }),
    PropSetter(prOptimizerMode,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCIConnection*>(Obj)->ChangeOptimizerMode(
                     static_cast<TOptimizerMode>(V.AsInteger()));
               }),
    // Direct mode knows the OCI 8 call style only.
    PropSetter(prUseOCI7,
               [](TObject* Obj, const Variant& V) {
                 auto* C = static_cast<TOCIConnection*>(Obj);
                 if (C->FDirect)
                   C->SetOCICallStyle(OCI80);
                 else if (V.AsBoolean())
                   C->SetOCICallStyle(OCI73);
                 else
                   C->SetOCICallStyle(C->FOCISvcCtx ? C->FOCISvcCtx->Home()->OCICallStyle()
                                                    : OCINone);
               }),
    PropMember<&TOCIConnection::FSchema>(prSchema,
                                         [](TObject* Obj, const Variant& V) {
                                           static_cast<TOCIConnection*>(Obj)->ChangeSchema(
                                               V.AsString());
                                         }),
    PropMember<&TOCIConnection::FEnableSQLTimeStamp>(prEnableSQLTimeStamp, paSet),
    PropMember<&TOCIConnection::FIntervalAsString>(prIntervalAsString, paSet),
    PrecisionScaleProp<&TOCIConnection::FBCDPrecision, &TOCIConnection::FBCDScale>(prBCDPrecision),
    PrecisionScaleProp<&TOCIConnection::FFmtBCDPrecision, &TOCIConnection::FFmtBCDScale>(
        prFMTBCDPrecision),
    PropMember<&TOCIConnection::FEnableLargeint>(prEnableLargeint, paSet),
    PropMember<&TOCIConnection::FUnicodeEnvironment>(prUnicodeEnvironment,
                                                     [](TObject* Obj, const Variant& V) {
                                                       auto* C = static_cast<TOCIConnection*>(Obj);
                                                       C->ChangeSessionSetting(
                                                           C->FUnicodeEnvironment, V.AsBoolean());
                                                     }),
    PropMember<&TOCIConnection::FEnableWideOraClob>(prEnableWideOraClob, paSet),
    PropMember<&TOCIConnection::FUnicodeAsNational>(prUnicodeAsNational, paSet),
    PropMember<&TOCIConnection::FSubscriptionPort>(prSubscriptionPort,
                                                   [](TObject* Obj, const Variant& V) {
                                                     auto* C = static_cast<TOCIConnection*>(Obj);
                                                     C->ChangeSessionSetting(C->FSubscriptionPort,
                                                                             V.AsInteger());
                                                   }),
};
constinit const TPropTable TOCIConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                        std::size(PropInfos)};

TOCIConnection::TOCIConnection() {
  SetProp(prAutoCommit, Variant(true));
  ParsePrecisionScale(u"14,4", FBCDPrecision, FBCDScale);
  ParsePrecisionScale(u"39,39", FFmtBCDPrecision, FFmtBCDScale);
  FNlsParams[nlsDateLanguage].Name = u"NLS_DATE_LANGUAGE";
  FNlsParams[nlsDateFormat].Name = u"NLS_DATE_FORMAT";
  FNlsParams[nlsNumericCharacters].Name = u"NLS_NUMERIC_CHARACTERS";
  FNlsParams[nlsTimeStampFormat].Name = u"NLS_TIMESTAMP_FORMAT";
  FNlsParams[nlsTimeStampTZFormat].Name = u"NLS_TIMESTAMP_TZ_FORMAT";
  if (ConnectionList)
    ConnectionList->Add(this);
}

TOCIConnection::~TOCIConnection() = default;

void TOCIConnection::BeforeDestruction() {
  // A detached worker is waited for first, since its call still uses this
  // connection's session and tells the watchdog of its reply; then the
  // watchdog ends, at once when idle.
  WaitDetachedThreads(this);
  if (TTimeoutThread* Watchdog = std::exchange(FTimeoutThread, nullptr)) {
    Watchdog->Release();
    TObjectDeleter()(Watchdog);
  }
  TCRConnection::BeforeDestruction();
  if (ConnectionList)
    ConnectionList->Remove(this);
  FreeOCI7Areas();
}

void TOCIConnection::FreeOCI7Areas() {
  std::free(HDA);
  if (FOwnLDA)
    std::free(LDA);
  HDA = nullptr;
  LDA = nullptr;
  FOwnLDA = false;
}

TCRCommandClass TOCIConnection::GetCommandClass() {
  return TOCICommand::StaticClass();
}

TClass TOCIConnection::GetRecordSetClass() {
  return TOCIRecordSet::StaticClass();
}

TClass TOCIConnection::GetMapRulesClass() {
  return TOraMapRules::StaticClass();
}

void TOCIConnection::InitInternalCommand(TCRCommand* Command) {
  Command->SetProp(prAutoCommit, Variant(false));
}

// ---------------------------------------------------------------------------
// Versions

String ExtractServerVersion(const String& Banner) {
  const size_t Dot = Banner.find(u'.');
  if (Dot == String::npos || Dot == 0)
    return String();
  size_t Start = Dot - 1;
  if (Dot >= 2 && Banner[Dot - 2] >= u'0' && Banner[Dot - 2] <= u'9')
    Start = Dot - 2;
  const size_t End = Banner.find(u' ', Start);
  if (End == String::npos)
    return String();
  return Banner.substr(Start, End - Start);
}

String TOCIConnection::GetServerVersionFull() {
  if (!FOracleVersionFull.empty() || !FOCISvcCtx)
    return FOracleVersionFull;
  // The OCI 7.3 style reads the banner by a statement.
  if (FOCICallStyle != OCI80) {
    // The statement's binds ask for the server version again; until the
    // banner is known they get none. A failed query may be asked again.
    if (FBannerAsked)
      return FOracleVersionFull;
    FBannerAsked = true;
    auto AskAgain = ScopeExit([&] { FBannerAsked = false; });
    try {
      FOracleVersionFull = QueryServerBanner();
    } catch (const EOraError& E) {
      // A server without the banner's package gives none, for good.
      if (E.ErrorCode() != 6550)
        throw;
    }
    AskAgain.Release();
    return FOracleVersionFull;
  }
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  constexpr ub4 Chars = 255;
  std::vector<char> Buf((Chars + 1) * static_cast<size_t>(OCICharSize(Unicode)), '\0');
  TOCI8API& A = *FOCISvcCtx->OCI8();
  try {
    Lock();
    auto Unlock = ScopeExit([&] { Release(); });
    Check(A.OCIServerVersion(FOCISvcCtx->hOCISvcCtx(), FOCISvcCtx->hOCIError(),
                             reinterpret_cast<OraText*>(Buf.data()),
                             Chars * static_cast<ub4>(OCICharSize(Unicode)), OCI_HTYPE_SVCCTX));
  } catch (const EOraError& E) {
    if (E.ErrorCode() != 6550)
      throw;
    return FOracleVersionFull;
  }
  FOracleVersionFull = OCIBufferToString(Buf.data(), Unicode);
  return FOracleVersionFull;
}

String TOCIConnection::GetServerVersion() {
  if (FOracleVersionSt.empty())
    FOracleVersionSt = ExtractServerVersion(GetServerVersionFull());
  return FOracleVersionSt;
}

String TOCIConnection::GetClientVersion() {
  TOracleHome* Home = FOCISvcCtx ? FOCISvcCtx->Home() : nullptr;
  return Home ? Home->OCIVersionSt() : String();
}

int TOCIConnection::GetOracleVersion() {
  if (FOracleVersion == 0)
    FOracleVersion = OCIVersionNumber(ParseOCIVersion(GetServerVersion()));
  return FOracleVersion;
}

int TOCIConnection::GetMaxStringSize() {
  if (FMaxStringSize != 0 || !FConnected)
    return FMaxStringSize;
  FMaxStringSize = 2000;
  if (FOCICallStyle == OCI73)
    return FMaxStringSize;
  if (IsDirectHome()) {
    // "Oracle7" servers keep 2000.
    char Banner[8] = {};
    TOCI8API& A = *FOCISvcCtx->OCI8();
    Lock();
    auto Unlock = ScopeExit([&] { Release(); });
    Check(A.OCIServerVersion(FOCISvcCtx->hOCISvcCtx(), FOCISvcCtx->hOCIError(),
                             reinterpret_cast<OraText*>(Banner), sizeof Banner, OCI_HTYPE_SVCCTX));
    if (Banner[6] != '7')
      FMaxStringSize = 4000;
  } else if (GetOracleVersion() / 1000 != 7) {
    FMaxStringSize = 4000;
  }
  return FMaxStringSize;
}

// ---------------------------------------------------------------------------
// Errors and the session lock

void TOCIConnection::Lock() {
  if (!FThreadSafety)
    return;
  if (FLock.TryEnter())
    return;
  if (LockWaitHook)
    LockWaitHook(this);
  FLock.Enter();
}

void TOCIConnection::Release() {
  if (FThreadSafety)
    FLock.Leave();
}

void TOCIConnection::OraError(TOCICallStyle CallStyle, sword ErrorCode, bool UseCallback,
                              TObject* Component, const TOCISvcCtx* Context) {
  const TOCISvcCtx* Called = Context ? Context : FOCISvcCtx;
  UseCallback = UseCallback && Called == FOCISvcCtx;
  String Msg;
  int Code = 0;
  if (CallStyle == OCI73) {
    const sword Status = ErrorCode == -9 ? -1 : ErrorCode;
    char Buf[513] = {};
    FOCISvcCtx->OCI7()->oerhms(LDA, static_cast<sb2>(Status), reinterpret_cast<OraText*>(Buf), 512);
    Msg = AnsiToString(Buf);
    Code = std::abs(Status);
  } else if (CallStyle == OCI80) {
    Code = Called->OCI8()->GetOraError(ErrorCode, Called, Msg);
  } else {
    RaiseError(LoadResString(SOCINotInited));
  }
  FLastError = Code;
  EOraError E(Code, Msg, Component);
  // A warning, except that a compilation with errors fails the call.
  if (ErrorCode == OCI_SUCCESS_WITH_INFO && CallStyle == OCI80 && Code != 24344) {
    if (OnInfoMessage())
      OnInfoMessage()(E);
    return;
  }
  if (UseCallback) {
    bool Fail = true;
    DoError(E, Fail);
    if (!Fail)
      throw EAbort(String());
  }
  throw E;
}

void TOCIConnection::Check(sword Status) {
  if (Status != OCI_SUCCESS)
    OraError(FOCICallStyle, Status, true, Component());
}

void TOCIConnection::CheckOCI() const {
  if (FOCICallStyle != OCI73 && FOCICallStyle != OCI80)
    RaiseError(LoadResString(SOCINotInited));
}

void TOCIConnection::CheckOCI73() const {
  if (FOCICallStyle != OCI73)
    RaiseError(LoadResString(SNeedOCI73));
}

void TOCIConnection::CheckOCI80() const {
  if (FOCICallStyle != OCI80)
    RaiseError(LoadResString(SNeedOCI80));
}

void TOCIConnection::BreakExec() {
  if (!FConnected || !FOCISvcCtx)
    return;
  CheckOCI();
  sword Status = OCI_SUCCESS;
  if (FOCICallStyle == OCI73)
    Status = FOCISvcCtx->OCI7()->obreak(LDA);
  else
    Status = FOCISvcCtx->OCI8()->OCIBreak(FOCISvcCtx->hOCISvcCtx(), FOCISvcCtx->hOCIError());
  if (Status != OCI_SUCCESS)
    OraError(FOCICallStyle, Status, false, Component());
}

void TOCIConnection::SetNonBlocking(bool Value) {
  if (!FConnected || FOCICallStyle != OCI73 || !LDA)
    return;
  TOCI7API& A = *FOCISvcCtx->OCI7();
  const sword Status = Value ? A.onbset(LDA) : A.onbclr(LDA);
  if (Status != 0)
    OraError(OCI73, Status, true, Component());
}

// ---------------------------------------------------------------------------
// Environment, call style and logon

bool UseUniqueEnvironment = false;

bool TOCIConnection::IsDirectHome() const {
  return FOCISvcCtx && FOCISvcCtx->Home() && FOCISvcCtx->Home()->Direct();
}

bool TOCIConnection::IsClientHome() const {
  return FOCISvcCtx && FOCISvcCtx->Home() &&
         FOCISvcCtx->Home()->PossibleOCICallStyles().Contains(OCI73);
}

TOCIEnvironment* TOCIConnection::AllocEnvironment() {
  const bool Unique = FThreadSafety && UseUniqueEnvironment;
  if (FDirect)
    return OracleHomes->Direct()->AllocEnvironment(Unique, FUnicodeEnvironment, 0);
  return OracleHomes->GetHome(FHomeName)->AllocEnvironment(Unique && FConnectionType != ctOCIPooled,
                                                           FUnicodeEnvironment, FSubscriptionPort);
}

void TOCIConnection::ResolveCallStyle() {
  FOracleVersionSt.clear();
  FOracleVersionFull.clear();
  FBannerAsked = false;
  FOracleVersion = 0;
  TOracleHome* Home = FOCISvcCtx->Home();
  if (FOCICallStyle == OCINone || !Home->PossibleOCICallStyles().Contains(FOCICallStyle))
    FOCICallStyle = Home->OCICallStyle();
  FOCICallStyleCommand = FOCICallStyle;
}

void TOCIConnection::SetOnInfoMessage(TInfoMessageCallback Value) {
  if (!Value) {
    TCRConnection::SetOnInfoMessage(nullptr);
    return;
  }
  // OraError hands the hook the EOraError of each warning.
  TCRConnection::SetOnInfoMessage([Callback = std::move(Value)](const Exception& E) {
    if (const auto* Warning = dynamic_cast<const EOraError*>(&E))
      Callback(*Warning);
  });
}

void TOCIConnection::SetConnectionType(TConnectionType Value) {
  RENOVO_ASSERT(!FConnected);
  FConnectionType = Value;
}

void TOCIConnection::SetProxyConnection(TOCIConnection* Value) {
  RENOVO_ASSERT(!FConnected);
  FProxyConnection = Value;
}

void TOCIConnection::GetLogonHandles(OCIServer*& Server, OCISession*& Session) {
  Server = hServer;
  Session = hSession;
  if ((Server && Session) || !FConnected || !FOCISvcCtx || !FOCISvcCtx->hOCISvcCtx())
    return;
  TOCI8API& A = *FOCISvcCtx->OCI8();
  OCISvcCtx* Svc = FOCISvcCtx->hOCISvcCtx();
  OCIError* Err = FOCISvcCtx->hOCIError();
  Check(A.OCIAttrGet1(Svc, OCI_HTYPE_SVCCTX, &Server, nullptr, OCI_ATTR_SERVER, Err));
  Check(A.OCIAttrGet1(Svc, OCI_HTYPE_SVCCTX, &Session, nullptr, OCI_ATTR_SESSION, Err));
}

void TOCIConnection::Connect(const String& ConnectString) {
  if (FConnected)
    return;
  TOCIEnvironment* Env = AllocEnvironment();
  FOCISvcCtx = new TOCISvcCtx(Env, FUseUnicode);
  FOCISvcCtx->AddRef();
  // A connect that fails gives back what it got: a session that was logged
  // on is logged off again. The connect's error is the one reported; the
  // logoff of a session whose link is gone fails too, and its error is
  // dropped. The error hook of a lost link may have disconnected already,
  // which gave the context back.
  auto Undo = ScopeFinally([&] {
    if (FConnected) {
      Disconnect(); // gives the context back whatever the logoff does
      return;
    }
    if (TOCISvcCtx* Context = std::exchange(FOCISvcCtx, nullptr))
      Context->ReleaseRef();
  });
  ResolveCallStyle();
  if (FOCICallStyle == OCI73)
    LogonOCI73();
  else if (FOCICallStyle == OCI80)
    LogonOCI80(ConnectString);
  else
    RaiseError(LoadResString(SOCINotInited));
  FConnected = true;
  FOCISvcCtx->SetErrorHook([this](const EOraError& E) {
    EOraError Error(E);
    HandleWorkerError(&Error);
  });
  ApplyStatementCacheSize();
  RegisterFailover();
  {
    // The session's own statements are part of the connect: a server that
    // stops answering them is given up after the connect time-out, as one
    // that stops answering the logon is.
    if (FConnectionTimeout > 0)
      RunTimeoutThread(FConnectionTimeout);
    auto Unwatched = ScopeExit([&] { StopTimeoutThread(); });
    SetupSession();
  }
  TCRConnection::Connect(ConnectString);
  Undo.Release();
}

void TOCIConnection::LogonOCI73() {
  if (!LDA) {
    LDA = std::calloc(1, 64);
    FOwnLDA = true;
  }
  if (!HDA)
    HDA = static_cast<ub1*>(std::calloc(1, 256));
  std::memset(HDA, 0, 256);
  TOCI7API& A = *FOCISvcCtx->OCI7();
  AnsiString U = StringToAnsi(Username()), P = StringToAnsi(Password()), S = StringToAnsi(Server());
  const sword Status =
      A.olog(LDA, HDA, reinterpret_cast<OraText*>(U.data()), -1,
             reinterpret_cast<OraText*>(P.data()), -1, reinterpret_cast<OraText*>(S.data()), -1, 0);
  if (Status != 0) {
    auto Free = ScopeExit([&] { FreeOCI7Areas(); });
    OraError(OCI73, Status, true, Component());
  }
  if (FThreadSafety && !TOCI7API::GetThreadSafety())
    A.SetThreadSafety(true);
}

// OCIServerAttach with the server text exactly as given.
static sword AttachServer(TOCI8API& A, OCIServer* Srv, OCIError* Err, const String& Server,
                          bool Unicode) {
  ub4 Size = 0;
  void* Buf = StringToOCIBuffer(Server, Size, Unicode);
  auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, Unicode); });
  return A.OCIServerAttach(Srv, Err, static_cast<OraText*>(Buf), static_cast<sb4>(Size),
                           OCI_DEFAULT);
}

void TOCIConnection::SetTextAttr(void* Handle, ub4 HandleType, const String& Value, ub4 Attr,
                                 OCIError* Err) {
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  ub4 Size = 0;
  void* Buf = StringToOCIBuffer(Value, Size, Unicode);
  auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, Unicode); });
  Check(FOCISvcCtx->OCI8()->OCIAttrSet1(Handle, HandleType, Buf, Size, Attr, Err));
}

ub4 TOCIConnection::SessionMode() const {
  static constexpr ub4 Modes[] = {OCI_DEFAULT, OCI_SYSOPER, OCI_SYSDBA, OCI_SYSASM,
                                  OCI_SYSBKP,  OCI_SYSDGD,  OCI_SYSKMT};
  ub4 Mode = Modes[FConnectMode];
  if (FStatementCache && IsClientHome() && FOCICallStyle == OCI80 &&
      FOCISvcCtx->Home()->OCIVersion() > 9200)
    Mode |= OCI_STMT_CACHE;
  return Mode;
}

void TOCIConnection::SetDirectAttributes(OCISvcCtx* Svc, OCIError* Err) {
  TOCI8API& A = *FOCISvcCtx->OCI8();
  if (IsDirectHome()) {
    Check(A.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &FConnectionTimeout, 0, DIRECT_ATTR_CONNECT_TIMEOUT,
                        Err));
    if (FUseUnicode) {
      ub4 Utf16 = 1000;
      Check(A.OCIAttrSet2(Svc, OCI_HTYPE_SVCCTX, &Utf16, 0, OCI_ATTR_CHARSET_ID, Err));
    } else if (!FCharset.empty()) {
      SetTextAttr(Svc, OCI_HTYPE_SVCCTX, FCharset, OCI_ATTR_CHARSET, Err);
    }
  }
  if (FDirect) {
    int32_t IPVersion = FIPVersion;
    Check(A.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &IPVersion, 0, DIRECT_ATTR_IP_VERSION, Err));
  }
}

void TOCIConnection::FreeLogonHandles() {
  TOCI8API* A = FOCISvcCtx ? FOCISvcCtx->OCI8() : nullptr;
  if (A) {
    if (hOCIAuthInfo)
      A->OCIHandleFree(hOCIAuthInfo, OCI_HTYPE_SESSION);
    if (hSession)
      A->OCIHandleFree(hSession, OCI_HTYPE_SESSION);
    if (hServer)
      A->OCIHandleFree(hServer, OCI_HTYPE_SERVER);
  }
  hOCIAuthInfo = nullptr;
  hSession = nullptr;
  hServer = nullptr;
}

void TOCIConnection::LogonOCI80(const String& ConnectString) {
  if (FConnectionType == ctMTSPooled) {
    FOCISvcCtx->AllocMTSPooledSvcCtxHandle(Server(), Username(), Password());
    if (FOCISvcCtx->UnicodeEnv() && !FUseUnicode) {
      FConnected = true;
      RaiseError(LoadResString(SUseUnicodeRequired));
    }
    return;
  }
  if (FOCISvcCtx->UnicodeEnv() && !FUseUnicode)
    RaiseError(LoadResString(SUseUnicodeRequired));
  TOCI8API& A = *FOCISvcCtx->OCI8();
  OCIEnv* Env = FOCISvcCtx->hOCIEnv();
  OCIError* Err = FOCISvcCtx->hOCIError();
  if (FConnectionType == ctOCIPooled) {
    auto GiveBack = ScopeExit([&] { FreeLogonHandles(); });
    if (!hOCIAuthInfo)
      Check(A.OCIHandleAlloc(Env, &hOCIAuthInfo, OCI_HTYPE_SESSION, 0, nullptr));
    SetTextAttr(hOCIAuthInfo, OCI_HTYPE_SESSION, Username(), OCI_ATTR_USERNAME, Err);
    SetTextAttr(hOCIAuthInfo, OCI_HTYPE_SESSION, Password(), OCI_ATTR_PASSWORD, Err);
    FOCISvcCtx->AllocPooledSvcCtxHandle(ConnectString, hOCIAuthInfo);
    GiveBack.Release();
    return;
  }
  FOCISvcCtx->AllocSvcCtxHandle();
  OCISvcCtx* Svc = FOCISvcCtx->hOCISvcCtx();
  bool Attached = false;
  // On any error, also EFailOver (the failover machinery connects again over
  // new handles), this attempt's handles are given back.
  auto GiveBack = ScopeExit([&] {
    if (Attached)
      A.OCIServerDetach(hServer, Err, OCI_DEFAULT);
    FreeLogonHandles();
    FOCISvcCtx->FreeSvcCtxHandle();
  });
  OCIServer* ProxyServer = nullptr;
  OCISession* ProxySession = nullptr;
  if (FProxyConnection)
    FProxyConnection->GetLogonHandles(ProxyServer, ProxySession);
  // A proxy logon opens its session on the proxy connection's server.
  if (!FProxyConnection && !hServer)
    Check(A.OCIHandleAlloc(Env, &hServer, OCI_HTYPE_SERVER, 0, nullptr));
  if (!hSession)
    Check(A.OCIHandleAlloc(Env, &hSession, OCI_HTYPE_SESSION, 0, nullptr));
  // The Direct layer sets the identifier with the session set-up.
  if (!FClientIdentifier.empty() && IsClientHome() && FOCISvcCtx->Home()->OCIVersion() > 8999)
    SetTextAttr(hSession, OCI_HTYPE_SESSION, FClientIdentifier, OCI_ATTR_CLIENT_IDENTIFIER, Err);
  if (!FProxyConnection) {
    Check(AttachServer(A, hServer, Err, Server(), FOCISvcCtx->UnicodeEnv()));
    Attached = true;
    if (IsClientHome())
      SetTextAttr(hServer, OCI_HTYPE_SERVER, FInternalName, OCI_ATTR_INTERNAL_NAME, Err);
  }
  Check(A.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, FProxyConnection ? ProxyServer : hServer, 0,
                      OCI_ATTR_SERVER, Err));
  ub4 Credentials = OCI_CRED_EXT;
  if (FProxyConnection) {
    SetTextAttr(hSession, OCI_HTYPE_SESSION, Username(), OCI_ATTR_USERNAME, Err);
    if (!Password().empty())
      SetTextAttr(hSession, OCI_HTYPE_SESSION, Password(), OCI_ATTR_PASSWORD, Err);
    Check(A.OCIAttrSet1(hSession, OCI_HTYPE_SESSION, ProxySession, 0, OCI_ATTR_PROXY_CREDENTIALS,
                        Err));
    Credentials = OCI_CRED_PROXY;
  } else if (!Username().empty()) {
    SetTextAttr(hSession, OCI_HTYPE_SESSION, Username(), OCI_ATTR_USERNAME, Err);
    SetTextAttr(hSession, OCI_HTYPE_SESSION, Password(), OCI_ATTR_PASSWORD, Err);
    Credentials = OCI_CRED_RDBMS;
  }
  const ub4 Mode = SessionMode();
  SetDirectAttributes(Svc, Err);
  Check(A.OCISessionBegin(Svc, Err, hSession, Credentials, Mode));
  Check(A.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, hSession, 0, OCI_ATTR_SESSION, Err));
  if (IsClientHome() && GetOracleVersion() < 8000)
    FOCICallStyleCommand = OCI73;
  GiveBack.Release();
}

void TOCIConnection::ApplyStatementCacheSize() {
  if (!FConnected || !FStatementCache || !IsClientHome() || FOCICallStyle != OCI80 ||
      FOCISvcCtx->Home()->OCIVersion() <= 9200)
    return;
  ub4 Size = static_cast<ub4>(FStatementCacheSize);
  Check(FOCISvcCtx->OCI8()->OCIAttrSet2(FOCISvcCtx->hOCISvcCtx(), OCI_HTYPE_SVCCTX, &Size, 4,
                                        OCI_ATTR_STMTCACHESIZE, FOCISvcCtx->hOCIError()));
}

void TOCIConnection::RegisterFailover() {
  if (!IsClientHome() || FOCICallStyle != OCI80 || FConnectionType != ctDefault || !hServer ||
      GetOracleVersion() < 8000)
    return;
  FFailoverRecord.Callback = reinterpret_cast<void*>(&TOCIConnection::FailoverCallback);
  FFailoverRecord.Context = this;
  Check(FOCISvcCtx->OCI8()->OCIAttrSet1(hServer, OCI_HTYPE_SERVER, &FFailoverRecord, 0,
                                        OCI_ATTR_FOCBK, FOCISvcCtx->hOCIError()));
}

sb4 RENOVO_OCI_CALL TOCIConnection::FailoverCallback(void*, void*, void* Context, ub4 FailoverType,
                                                     ub4 FailoverEvent) {
  auto* Conn = static_cast<TOCIConnection*>(Context);
  RENOVO_ASSERT(Conn && ConnectionList && ConnectionList->Contains(Conn));
  // The new session gets the user's NLS values. The client library called
  // in here: nothing may unwind through its frames, and the handler below
  // still hears of the event.
  if (FailoverEvent == OCI_FO_END) {
    try {
      Conn->SetSessionNlsParams();
    } catch (const Exception&) {
    }
  }
  if (!Conn->FOnFailover)
    return 0;
  bool Retry = false;
  Conn->FOnFailover(FailoverEvent, FailoverType, Retry);
  return Retry ? OCI_FO_RETRY : 0;
}

// ---------------------------------------------------------------------------
// Disconnection

void TOCIConnection::Disconnect() {
  // No break may come for a session being closed; a detached worker leaves
  // its call first.
  StopTimeoutThread();
  WaitDetachedThreads(this);
  FUnusable.store(false);
  if (!FConnected)
    return;
  FConnected = false;
  // Everything the session told is forgotten, also when there was no
  // service context.
  auto Forget = ScopeExit([&] {
    if (FOCISvcCtx) {
      // The LOBs that still hold the context have no session to lose.
      if (FNativeConnection)
        FOCISvcCtx->SetErrorHook(nullptr);
      FOCISvcCtx->ReleaseRef();
      FOCISvcCtx = nullptr;
    }
    FNativeConnection = true;
    FOracleVersionSt.clear();
    FOracleVersionFull.clear();
    FBannerAsked = false;
    FOracleVersion = 0;
    FCachedSchema.clear();
    FCachedUser.clear();
    FMaxStringSize = 0;
    FCharsetId = 0;
    FInternalCharsetId = 0;
    if (FQueryCharLength)
      FCharLength = 0;
    for (TNlsSessionParam& P : FNlsParams)
      if (!P.IsUserDefined)
        P.Value.clear();
  });
  if (!FOCISvcCtx)
    return;
  if (FOCICallStyle == OCI73) {
    auto FreeAreas = ScopeExit([&] { FreeOCI7Areas(); });
    if (FNativeConnection && LDA) {
      const sword Status = FOCISvcCtx->OCI7()->ologof(LDA);
      if (Status != 0)
        OraError(OCI73, Status, false, Component());
    }
    return;
  }
  CheckOCI();
  TOCI8API& A = *FOCISvcCtx->OCI8();
  OCISvcCtx* Svc = FOCISvcCtx->hOCISvcCtx();
  OCIError* Err = FOCISvcCtx->hOCIError();
  auto FreeHandles = ScopeExit([&] {
    FreeLogonHandles();
    FreeOCI7Areas();
  });
  sword Status = OCI_SUCCESS;
  if (FConnectionType == ctOCIPooled) {
    Status = A.OCISessionRelease(Svc, Err, nullptr, 0, OCI_DEFAULT);
    FOCISvcCtx->FreeSvcCtxHandle();
  } else if (FConnectionType == ctMTSPooled) {
    TMTSAPI* MTS = FOCISvcCtx->MTS();
    OCISvcCtx* H = Svc;
    Status = MTS ? MTS->OraMTSSvcRel(H) : OCI_SUCCESS;
    FOCISvcCtx->FreeSvcCtxHandle();
  } else if (FNativeConnection) {
    // The types described on this session are detached or dropped with it.
    if (ObjectTypes)
      ObjectTypes->ClearTypes(FOCISvcCtx, FDisconnectMode);
    if (Err && hSession)
      Status = A.OCISessionEnd(Svc, Err, hSession, OCI_DEFAULT);
    if (hServer) {
      const sword Detach = A.OCIServerDetach(hServer, Err, OCI_DEFAULT);
      if (Status == OCI_SUCCESS)
        Status = Detach;
    }
    FOCISvcCtx->FreeSvcCtxHandle();
  }
  // The handles are gone whatever the server said; its answer is raised
  // without the failover hook (there is no session left to repeat).
  if (Status != OCI_SUCCESS && Status != OCI_SUCCESS_WITH_INFO)
    OraError(OCI80, Status, false, Component());
}

// ---------------------------------------------------------------------------
// Distributed transactions

void TOCIConnection::CheckMTS(sword Result) {
  // The service answers 0 or an error of its own; the Oracle error it met
  // is on the service context's error handle.
  if (Result != 0)
    OraError(OCI80, OCI_ERROR, true, Component());
}

void TOCIConnection::Enlist(TCRTransaction* Transaction) {
  if (Transaction->ReadOnly())
    RaiseError(LoadResString(SMTSReadOnly));
  if (Transaction->IsolationLevel() != ilReadCommitted)
    RaiseError(LoadResString(SMTSIsolationNotSupported));
  RENOVO_ASSERT(!hMTSSvcCtx);
  CheckConnected();
  TMTSAPI& M = *FOCISvcCtx->MTS();
  OCISvcCtx* Svc = FOCISvcCtx->hOCISvcCtx();
  OCIError* Err = FOCISvcCtx->hOCIError();
  void* Trans = Transaction->GetMTSTransaction();
  if (FConnectionType == ctMTSPooled) {
    const sword R = M.OraMTSSvcEnlist(Svc, Err, Trans, 0);
    if (R == 0)
      hMTSSvcCtx = Svc;
    CheckMTS(R);
    return;
  }
  AnsiString U = StringToAnsi(Username()), P = StringToAnsi(Password()), S = StringToAnsi(Server());
  void* Ctx = nullptr;
  CheckMTS(M.OraMTSEnlCtxGet(reinterpret_cast<OraText*>(U.data()),
                             reinterpret_cast<OraText*>(P.data()),
                             reinterpret_cast<OraText*>(S.data()), Svc, Err, 0, &Ctx));
  // A context that joined nothing is given back at once, so that no
  // enlistment is left behind that UnEnlist would have to undo.
  const sword R = M.OraMTSJoinTxn(static_cast<OCISvcCtx*>(Ctx), Trans);
  if (R != 0)
    M.OraMTSEnlCtxRel(Ctx);
  else
    hMTSSvcCtx = Ctx;
  CheckMTS(R);
}

void TOCIConnection::UnEnlist(TCRTransaction* /*Transaction*/) {
  if (!hMTSSvcCtx)
    return;
  TMTSAPI& M = *FOCISvcCtx->MTS();
  void* Ctx = std::exchange(hMTSSvcCtx, nullptr);
  if (FConnectionType == ctMTSPooled) {
    CheckMTS(M.OraMTSSvcEnlist(static_cast<OCISvcCtx*>(Ctx), FOCISvcCtx->hOCIError(), nullptr, 0));
    return;
  }
  // The context goes also when leaving the transaction failed.
  sword R = M.OraMTSJoinTxn(static_cast<OCISvcCtx*>(Ctx), nullptr);
  const sword Rel = M.OraMTSEnlCtxRel(Ctx);
  if (R == 0)
    R = Rel;
  CheckMTS(R);
}

// ---------------------------------------------------------------------------
// Probing the session, objects and the pool

void TOCIConnection::CheckConnected() const {
  if (!FConnected || !FOCISvcCtx)
    RaiseError(LoadResString(SConnectionClosed));
}

bool TOCIConnection::ProbeByStatement() {
  return IsDirectHome() || FOCISvcCtx->Home()->OCIVersion() < 10200 || GetOracleVersion() < 10200;
}

void TOCIConnection::Ping() {
  CheckConnected();
  if (ProbeByStatement()) {
    ExecuteSQL(u"Begin Null; End;");
    return;
  }
  Lock();
  auto Unlock = ScopeExit([&] { Release(); });
  Check(
      FOCISvcCtx->OCI8()->OCIPing(FOCISvcCtx->hOCISvcCtx(), FOCISvcCtx->hOCIError(), OCI_DEFAULT));
}

bool TOCIConnection::CheckIsValid() {
  if (!FIsValid)
    return false;
  FIsValid = true;
  try {
    CheckConnected();
    if (ProbeByStatement()) {
      GetInternalTransaction()->Commit();
    } else {
      Lock();
      auto Unlock = ScopeExit([&] { Release(); });
      Check(FOCISvcCtx->OCI8()->OCIPing(FOCISvcCtx->hOCISvcCtx(), FOCISvcCtx->hOCIError(),
                                        OCI_DEFAULT));
    }
  } catch (const Exception&) {
    FIsValid = false;
  }
  return FIsValid;
}

void TOCIConnection::ReturnToPool() {
  RENOVO_ASSERT(Pool());
  FOnFailover = nullptr;
  TCRConnection::ReturnToPool();
}

TDBObject* TOCIConnection::CreateObject(uint16_t DataType, TCRTransaction* Transaction) {
  if (!TOCIRecordSet::IsObjectDataType(TOCIRecordSet::StaticClass(), DataType))
    RaiseError(LoadResString(SInvalidObjectType));
  TOraObject* Object = nullptr;
  if (DataType == dtObject)
    Object = new TOraObject();
  else if (DataType == dtReference)
    Object = new TOraRef();
  else if (DataType == odtXML)
    Object = new TOraXML();
  else if (DataType == odtAnyData)
    Object = new TOraAnyData();
  else if (DataType == dtArray)
    Object = new TOraArray();
  else if (DataType == dtTable)
    Object = new TOraNestTable();
  else
    return TCRConnection::CreateObject(DataType, Transaction);
  Object->SetOCISvcCtx(FOCISvcCtx);
  return Object;
}

// ---------------------------------------------------------------------------
// Schema and user

String TOCIConnection::QueryIdentifier(const String& SQL) {
  TCRCommand* Command = GetCommand();
  auto Back = ScopeFinally([&] { ReleaseCommand(Command); });
  Command->SetSQL(SQL);
  TParamDesc* Result = Command->Params()->GetItems(0);
  Result->SetDataType(dtAStr);
  Result->SetParamType(pdOutput);
  Result->SetSize(50);
  Command->Execute();
  return SQLInfo()->QuoteIfNeed(Result->GetValue().AsString());
}

String TOCIConnection::GetCurrentSchema() {
  CheckConnected();
  if (GetOracleVersion() < 8100)
    return FSchema.empty() ? GetDefaultSchema() : FSchema;
  return QueryIdentifier(u"begin  :Result := SYS_CONTEXT ('USERENV', 'CURRENT_SCHEMA');end;");
}

String TOCIConnection::GetDefaultSchema() {
  switch (FConnectMode) {
  case cmSysOper:
  case cmSysDBA:
  case cmSysBackup:
  case cmSysDG:
  case cmSysKM:
    return u"SYS";
  default:
    return SQLInfo()->NormalizeName(Username());
  }
}

String TOCIConnection::GetCachedSchema() {
  if (FCachedSchema.empty())
    FCachedSchema = FSchema.empty() ? GetCurrentSchema() : SQLInfo()->NormalizeName(FSchema);
  return FCachedSchema;
}

String TOCIConnection::GetCurrentUser() {
  CheckConnected();
  if (GetOracleVersion() <= 8099)
    return Username();
  return QueryIdentifier(u"begin  :Result := SYS_CONTEXT ('USERENV', 'SESSION_USER');end;");
}

String TOCIConnection::GetCachedUser() {
  if (FCachedUser.empty())
    FCachedUser = GetCurrentUser();
  return FCachedUser;
}

// ---------------------------------------------------------------------------
// Sharing, password and table fields

void TOCIConnection::SetOCISvcCtx(TOCISvcCtx* Value) {
  if (Value == FOCISvcCtx)
    return;
  Disconnect();
  if (Value)
    Value->AddRef();
  if (FOCISvcCtx)
    FOCISvcCtx->ReleaseRef();
  FOCISvcCtx = Value;
  FNativeConnection = Value == nullptr;
  FConnected = Value && Value->hOCISvcCtx();
  FOCICallStyleCommand = FOCICallStyle;
}

void TOCIConnection::SetLDA(void* Value) {
  if (Value == LDA)
    return;
  Disconnect();
  FreeOCI7Areas();
  if (!Value)
    return;
  if (!FOCISvcCtx) {
    FOCISvcCtx = new TOCISvcCtx(AllocEnvironment(), FUseUnicode);
    FOCISvcCtx->AddRef();
  }
  auto GiveBack = ScopeExit([&] {
    FOCISvcCtx->ReleaseRef();
    FOCISvcCtx = nullptr;
  });
  ResolveCallStyle();
  if (FOCICallStyle == OCI80 && !FOCISvcCtx->hOCISvcCtx())
    FOCISvcCtx->SetLDA(Value);
  GiveBack.Release();
  LDA = Value;
  FNativeConnection = false;
  FConnected = true;
}

void TOCIConnection::Assign(TCRConnection* Source) {
  TCRConnection::Assign(Source);
  auto* S = dynamic_cast<TOCIConnection*>(Source);
  if (!S)
    return;
  FThreadSafety = S->FThreadSafety;
  FConnectMode = S->FConnectMode;
  FEnableIntegers = S->FEnableIntegers;
  FEnableLargeint = S->FEnableLargeint;
  FEnableNumbers = S->FEnableNumbers;
  FEnableWideOraClob = S->FEnableWideOraClob;
  FConnectionTimeout = S->FConnectionTimeout;
  FStatementCache = S->FStatementCache;
  FStatementCacheSize = S->FStatementCacheSize;
  FHomeName = S->FHomeName;
  FDirect = S->FDirect;
  FIPVersion = S->FIPVersion;
  FConnectionType = S->FConnectionType;
  FClientIdentifier = S->FClientIdentifier;
  FOptimizerMode = S->FOptimizerMode;
  FSchema = S->FSchema;
  FEnableSQLTimeStamp = S->FEnableSQLTimeStamp;
  FIntervalAsString = S->FIntervalAsString;
  FSmallintPrecision = S->FSmallintPrecision;
  FIntegerPrecision = S->FIntegerPrecision;
  FLargeIntPrecision = S->FLargeIntPrecision;
  FFloatPrecision = S->FFloatPrecision;
  FBCDPrecision = S->FBCDPrecision;
  FBCDScale = S->FBCDScale;
  FFmtBCDPrecision = S->FFmtBCDPrecision;
  FFmtBCDScale = S->FFmtBCDScale;
  FCharset = S->FCharset;
  FCharLength = S->FCharLength;
  FQueryCharLength = S->FQueryCharLength;
  FUseUnicode = S->FUseUnicode;
  FNlsParams = S->FNlsParams;
  FUnicodeAsNational = S->FUnicodeAsNational;
}

void TOCIConnection::AssignConnect(TCRConnection* Source) {
  if (Source == this)
    return;
  Disconnect();
  auto* S = static_cast<TOCIConnection*>(Source);
  if (!S)
    return;
  FOCICallStyle = S->FOCICallStyle;
  CheckOCI();
  SetOCISvcCtx(S->FOCISvcCtx);
  if (FOCICallStyle == OCI73) {
    // The source's logon data area, which stays the source's.
    LDA = S->LDA;
    FOwnLDA = false;
    FConnected = S->FConnected;
  }
  Assign(S);
  FCachedSchema = S->FCachedSchema;
  FCachedUser = S->FCachedUser;
  FCharsetId = S->FCharsetId;
  FMaxStringSize = S->FMaxStringSize;
  // The internal transaction joins the source's with the transaction unit.
}

void TOCIConnection::ChangePassword(const String& NewPassword) {
  const bool Temporary = !FConnected;
  TOCISvcCtx* Ctx = FOCISvcCtx;
  if (Temporary) {
    Ctx = new TOCISvcCtx(AllocEnvironment(), FUseUnicode);
    Ctx->AddRef();
  }
  // The temporary session's handles go whatever happens.
  OCIServer* Srv = nullptr;
  OCISession* Ses = nullptr;
  bool Attached = false, Begun = false;
  TOCI8API& A = *Ctx->OCI8();
  auto Drop = ScopeExit([&] {
    if (!Temporary)
      return;
    if (Begun)
      A.OCISessionEnd(Ctx->hOCISvcCtx(), Ctx->hOCIError(), Ses, OCI_DEFAULT);
    if (Attached)
      A.OCIServerDetach(Srv, Ctx->hOCIError(), OCI_DEFAULT);
    Ctx->FreeSvcCtxHandle();
    if (Ses)
      A.OCIHandleFree(Ses, OCI_HTYPE_SESSION);
    if (Srv)
      A.OCIHandleFree(Srv, OCI_HTYPE_SERVER);
    Ctx->ReleaseRef();
  });
  const bool Unicode = Ctx->UnicodeEnv();
  OCIError* Err = Ctx->hOCIError();
  auto Chk = [&](sword Status) {
    if (Status != OCI_SUCCESS)
      A.Check(Status, Ctx);
  };
  if (Temporary) {
    Ctx->AllocSvcCtxHandle();
    Chk(A.OCIHandleAlloc(Ctx->hOCIEnv(), &Srv, OCI_HTYPE_SERVER, 0, nullptr));
    Chk(A.OCIHandleAlloc(Ctx->hOCIEnv(), &Ses, OCI_HTYPE_SESSION, 0, nullptr));
    Chk(AttachServer(A, Srv, Err, Server(), Unicode));
    Attached = true;
    Chk(A.OCIAttrSet1(Ctx->hOCISvcCtx(), OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err));
    Chk(A.OCIAttrSet1(Ctx->hOCISvcCtx(), OCI_HTYPE_SVCCTX, Ses, 0, OCI_ATTR_SESSION, Err));
    if (Ctx->Home()->Direct()) {
      std::swap(Ctx, FOCISvcCtx);
      auto Back = ScopeExit([&] { std::swap(Ctx, FOCISvcCtx); });
      SetDirectAttributes(FOCISvcCtx->hOCISvcCtx(), Err);
    }
  }
  ub4 USize = 0, OSize = 0, NSize = 0;
  void* U = StringToOCIBuffer(Username(), USize, Unicode);
  void* O = StringToOCIBuffer(Password(), OSize, Unicode);
  void* N = StringToOCIBuffer(NewPassword, NSize, Unicode);
  auto FreeTexts = ScopeExit([&] {
    FreeOCIBuffer(U, Unicode);
    FreeOCIBuffer(O, Unicode);
    FreeOCIBuffer(N, Unicode);
  });
  const sword Status = A.OCIPasswordChange(Ctx->hOCISvcCtx(), Err, static_cast<OraText*>(U), USize,
                                           static_cast<OraText*>(O), OSize,
                                           static_cast<OraText*>(N), NSize, OCI_AUTH);
  Begun = Temporary && Status == OCI_SUCCESS;
  if (Temporary)
    Chk(Status);
  else if (Status != OCI_SUCCESS)
    Check(Status);
  // The next logon, and a reconnect after a failover, use the new password.
  SetPassword(NewPassword);
}

void TOCIConnection::GetTableFields(const String& TableName, std::vector<String>& Fields) {
  Fields.clear();
  if (!FOCISvcCtx || FOCICallStyleCommand == OCI73 ||
      (FOCICallStyle == OCI80 && GetOracleVersion() == 8050))
    return;
  TOCI8API& A = *FOCISvcCtx->OCI8();
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  OCIError* Err = FOCISvcCtx->hOCIError();
  void* Describe = nullptr;
  Lock();
  auto Unlock = ScopeExit([&] { Release(); });
  Check(A.OCIHandleAlloc(FOCISvcCtx->hOCIEnv(), &Describe, OCI_HTYPE_DESCRIBE, 0, nullptr));
  auto FreeDescribe = ScopeExit([&] { A.OCIHandleFree(Describe, OCI_HTYPE_DESCRIBE); });
  ub1 Public = 1;
  Check(A.OCIAttrSet1(Describe, OCI_HTYPE_DESCRIBE, &Public, 0, OCI_ATTR_DESC_PUBLIC, Err));
  auto TextAttr = [&](void* Param, ub4 Attr) {
    void* P = nullptr;
    ub4 Size = 0;
    Check(A.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &P, &Size, Attr, Err));
    return P ? OCIBufferToStringLen(P, Size, Unicode) : String();
  };
  String Name = TableName;
  bool Linked = false;
  for (;;) {
    ub4 Size = 0;
    void* Buf = StringToOCIBuffer(Name, Size, Unicode);
    auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, Unicode); });
    try {
      Check(A.OCIDescribeAny(FOCISvcCtx->hOCISvcCtx(), Err, Buf, Size, OCI_OTYPE_NAME, 0,
                             OCI_PTYPE_UNK, Describe));
    } catch (const EOraError&) {
      Fields.clear();
      return;
    }
    void* Param = nullptr;
    ub1 Type = 0;
    Check(A.OCIAttrGet1(Describe, OCI_HTYPE_DESCRIBE, &Param, nullptr, OCI_ATTR_PARAM, Err));
    Check(A.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Type, nullptr, OCI_ATTR_PTYPE, Err));
    if (Type == OCI_PTYPE_TABLE || Type == OCI_PTYPE_VIEW) {
      ub2 Count = 0;
      void* List = nullptr;
      Check(A.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_COLS, Err));
      Check(A.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &List, nullptr, OCI_ATTR_LIST_COLUMNS, Err));
      for (ub4 I = 1; I <= Count; ++I) {
        void* Column = nullptr;
        Check(A.OCIParamGet(List, OCI_DTYPE_PARAM, Err, &Column, I));
        auto FreeColumn = ScopeExit([&] { A.OCIDescriptorFree(Column, OCI_DTYPE_PARAM); });
        Fields.push_back(TextAttr(Column, OCI_ATTR_NAME));
      }
      return;
    }
    if (Type != OCI_PTYPE_SYN)
      throw OraMessageError(SObjectNotExist, {TableName}, Component());
    auto Quoted = [](const String& S) { return u"\"" + S + u"\""; };
    const String Schema = TextAttr(Param, OCI_ATTR_SCHEMA_NAME);
    const String Link = TextAttr(Param, OCI_ATTR_LINK);
    String Target = Quoted(TextAttr(Param, OCI_ATTR_NAME));
    if (!Schema.empty())
      Target = Quoted(Schema) + u"." + Target;
    if (!Link.empty()) {
      if (Linked) {
        Fields.clear();
        return;
      }
      Linked = true;
      Target += u"@" + Quoted(Link);
    }
    Name = Target;
  }
}

void TOCIConnection::SetOCICallStyle(TOCICallStyle Value) {
  if (Value == FOCICallStyle)
    return;
  if (FConnected)
    Disconnect();
  FOCICallStyle = Value;
}

void TOCIConnection::ApplyNlsParam(TNlsParamType Type, const String& Value) {
  TNlsSessionParam& Param = FNlsParams[Type];
  if (Param.Value == Value)
    return;
  Param.Value = Value;
  Param.IsUserDefined = !Value.empty();
  if (Param.IsUserDefined && FConnected)
    SetNlsParameter(Param);
}

void TOCIConnection::SetCharLength(int Value) {
  if (Value == FCharLength && (!FQueryCharLength || Value == 0))
    return;
  FQueryCharLength = Value == 0;
  FCharLength = Value;
  FMaxStringSize = 0;
  if (Value == 0 && FConnected)
    QuerySessionInfo();
}

// ---------------------------------------------------------------------------
// TConnectionList

TConnectionList* ConnectionList = nullptr;

TConnectionList::TConnectionList() = default;
TConnectionList::~TConnectionList() = default;

int TConnectionList::GetCount() {
  const int Count = LockList()->Count();
  UnlockList();
  return Count;
}

TOCIConnection* TConnectionList::GetConnection(int Index) {
  auto* C = static_cast<TOCIConnection*>(LockList()->Items(Index));
  UnlockList();
  return C;
}

bool TConnectionList::Contains(const TOCIConnection* Connection) {
  const bool Found = LockList()->IndexOf(const_cast<TOCIConnection*>(Connection)) >= 0;
  UnlockList();
  return Found;
}

void TConnectionList::DisconnectAll() {
  LockList();
  auto Unlock = ScopeExit([&] { UnlockList(); });
  const int Count = GetCount();
  for (int I = 0; I < Count; ++I) {
    try {
      GetConnection(I)->Disconnect();
    } catch (...) {
      // The next connection is still closed.
    }
  }
}

void InitializeConnectionList() {
  ConnectionList = new TConnectionList();
}

void FinalizeConnectionList() {
  if (!ConnectionList)
    return;
  ConnectionList->DisconnectAll();
  delete ConnectionList;
  ConnectionList = nullptr;
}

// ---------------------------------------------------------------------------
// TOCICommand

constinit const TPropInfo TOCICommand::PropInfos[] = {
    PropMember<&TOCICommand::FFieldsAsString>(prFieldsAsString),
    PropMember<&TOCICommand::FCommandTimeout>(prCommandTimeout),
    PropMember<&TOCICommand::FNonBlocking>(prNonBlocking),
    PropMember<&TOCICommand::FCacheLobs>(prCacheLobs),
    // The flag goes to the current cursor, which the next execution reads.
    PropMember<&TOCICommand::FScrollableCursor>(prScrollableCursor,
                                                [](TObject* Obj, const Variant& V) {
                                                  auto* C = static_cast<TOCICommand*>(Obj);
                                                  C->FScrollableCursor = V.AsBoolean();
                                                  C->FCursorRef->SetScrollable(V.AsBoolean());
                                                }),
    // Stored in the own cursor, applied when its next statement handle is set.
    PropSetter(prPrefetchRows,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCICommand*>(Obj)->FCursor->StorePrefetchRows(V.AsInteger());
               }),
    PropMember<&TOCICommand::FStoreRowId>(prStoreRowId),
    PropMember<&TOCICommand::FRawAsString>(prRawAsString),
    PropMember<&TOCICommand::FNumberAsString>(prNumberAsString),
    PropMember<&TOCICommand::FIntegerPrecision>(prIntegerPrecision, paSet),
    PropMember<&TOCICommand::FFloatPrecision>(prFloatPrecision, paSet),
    PropMember<&TOCICommand::FTemporaryLobUpdate>(prTemporaryLobUpdate),
    PropMember<&TOCICommand::FStatementCache>(prStatementCache, paSet),
    PropMember<&TOCICommand::FSmallintPrecision>(prSmallintPrecision, paSet),
    PropMember<&TOCICommand::FLargeIntPrecision>(prLargeintPrecision, paSet),
    PrecisionScaleProp<&TOCICommand::FBCDPrecision, &TOCICommand::FBCDScale>(prBCDPrecision),
    PrecisionScaleProp<&TOCICommand::FFmtBCDPrecision, &TOCICommand::FFmtBCDScale>(
        prFMTBCDPrecision),
    PropMember<&TOCICommand::FCheckParamHasDefault>(prCheckParamHasDefault, paSet),
    PropMember<&TOCICommand::FUseDefaultDataTypes>(prUseDefaultDataTypes, paSet),
    PropMember<&TOCICommand::FProcNamedParams>(prProcNamedParams),
    PropMember<&TOCICommand::FPrefetchLobSize>(prPrefetchLobSize),
    // Read only: the statement type, the rows processed (fetched for a
    // query) and the parse error offset in the command's own text.
    TPropInfo{prSQLType, pkVariant, paGet, nullptr, nullptr,
              [](TObject* Obj, Variant& V) {
                V = Variant(static_cast<int>(static_cast<TOCICommand*>(Obj)->FSQLType));
              },
              0},
    TPropInfo{prRowsAffected, pkVariant, paGet, nullptr, nullptr,
              [](TObject* Obj, Variant& V) {
                const auto* C = static_cast<TOCICommand*>(Obj);
                V = Variant(C->FFetchedRows > 0 ? C->FFetchedRows : C->FRowsProcessed);
              },
              0},
    TPropInfo{prErrorOffset, pkVariant, paGet, nullptr, nullptr,
              [](TObject* Obj, Variant& V) {
                const auto* C = static_cast<TOCICommand*>(Obj);
                int Offset = C->FErrorOffset;
                OraPrepareSQLText(TrimRight(C->FSQL), &Offset);
                V = Variant(Offset);
              },
              0},
};
constinit const TPropTable TOCICommand::PropTable = {&TCRCommand::PropTable, PropInfos,
                                                     std::size(PropInfos)};

void TOCICommand::SetConnection(TCRConnection* Value) {
  RENOVO_ASSERT(!Value || Value->InheritsFrom(TOCIConnection::StaticClass()));
  if (Value == FConnection)
    return;
  // The statement belongs to the old session.
  if (GetCursorState() != csInactive)
    Close();
  TCRCommand::SetConnection(Value);
}

int TOCICommand::GetSmallintPrecision() const {
  return FSmallintPrecision == -1 ? OCIConnection()->SmallintPrecision() : FSmallintPrecision;
}

int TOCICommand::GetIntegerPrecision() const {
  return FIntegerPrecision == -1 ? OCIConnection()->IntegerPrecision() : FIntegerPrecision;
}

int TOCICommand::GetLargeIntPrecision() const {
  const int Precision =
      FLargeIntPrecision == -1 ? OCIConnection()->LargeIntPrecision() : FLargeIntPrecision;
  return Precision == 0 && OCIConnection()->EnableLargeint() ? DefaultLargeIntPrecision : Precision;
}

int TOCICommand::GetFloatPrecision() const {
  return FFloatPrecision == -1 ? OCIConnection()->FloatPrecision() : FFloatPrecision;
}

int TOCICommand::GetBCDPrecision() const {
  return FBCDPrecision == -1 ? OCIConnection()->BCDPrecision() : FBCDPrecision;
}

int TOCICommand::GetBCDScale() const {
  return FBCDPrecision == -1 ? OCIConnection()->BCDScale() : FBCDScale;
}

int TOCICommand::GetFmtBCDPrecision() const {
  return FFmtBCDPrecision == -1 ? OCIConnection()->FmtBCDPrecision() : FFmtBCDPrecision;
}

int TOCICommand::GetFmtBCDScale() const {
  return FFmtBCDPrecision == -1 ? OCIConnection()->FmtBCDScale() : FFmtBCDScale;
}

TOraTypeMapOptions TOCICommand::GetTypeMapOptions() const {
  const TOCIConnection* Connection = OCIConnection();
  RENOVO_ASSERT(Connection);
  TOraTypeMapOptions Options;
  Options.UseUnicode = Connection->UseUnicode();
  Options.EnableIntegers = Connection->EnableIntegers();
  Options.EnableNumbers = Connection->EnableNumbers();
  Options.EnableWideOraClob = Connection->EnableWideOraClob();
  Options.EnableSQLTimeStamp = Connection->EnableSQLTimeStamp();
  Options.IntervalAsString = Connection->IntervalAsString();
  Options.EnableBCD = Connection->EnableBCD() || EnableBCD();
  Options.EnableFMTBCD = Connection->EnableFMTBCD() || EnableFMTBCD();
  Options.FieldsAsString = FFieldsAsString;
  Options.NumberAsString = FNumberAsString;
  Options.RawAsString = FRawAsString;
  Options.UseDefaultDataTypes = FUseDefaultDataTypes;
  Options.SmallintPrecision = GetSmallintPrecision();
  Options.IntegerPrecision = GetIntegerPrecision();
  Options.LargeIntPrecision = GetLargeIntPrecision();
  Options.FloatPrecision = GetFloatPrecision();
  Options.BCDPrecision = GetBCDPrecision();
  Options.BCDScale = GetBCDScale();
  Options.FmtBCDPrecision = GetFmtBCDPrecision();
  Options.FmtBCDScale = GetFmtBCDScale();
  return Options;
}

// ---------------------------------------------------------------------------
// TOCIFieldDesc

TOCIFieldDesc::TOCIFieldDesc(TRecordSetClass RecordSetClass) : TCRFieldDesc(RecordSetClass) {}
TOCIFieldDesc::~TOCIFieldDesc() = default;

void TOCIFieldDesc::SetDataType(uint16_t Value) {
  TCRFieldDesc::SetDataType(Value);
  FIsConverted = TOCIRecordSet::IsConvertedFieldType(Value);
}

void TOCIFieldDesc::SetSubDataType(uint16_t Value) {
  TCRFieldDesc::SetSubDataType(Value);
  FIsBlobSubType = FRecordSetClass->IsBlobDataType(Value);
  SetIsNational(Value >= odtNCharFixed && Value <= odtNClob);
}

// ---------------------------------------------------------------------------
// TOCIRecordSet

bool TOCIRecordSet::IsBlobDataType(TRecordSetClass, uint16_t DataType) {
  switch (DataType) {
  case dtBlob:
  case dtMemo:
  case dtWideMemo:
  case odtBlob:
  case odtClob:
  case odtClobWide:
  case odtBFile:
  case odtCFile:
  case odtNClob:
    return true;
  default:
    return false;
  }
}

bool TOCIRecordSet::IsObjectDataType(TRecordSetClass, uint16_t DataType) {
  switch (DataType) {
  case dtObject:
  case dtReference:
  case dtArray:
  case dtTable:
  case odtXML:
  case odtAnyData:
    return true;
  default:
    return false;
  }
}

bool TOCIRecordSet::IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType) {
  return Cls->IsBlobDataType(DataType) || Cls->IsObjectDataType(DataType) || DataType == dtCursor ||
         (DataType >= odtTimeStamp && DataType <= odtNumber);
}

bool TOCIRecordSet::IsComplexDataType(TRecordSetClass Cls, uint16_t DataType) {
  return DataType == dtExtAStr || DataType == dtExtWStr || DataType == dtExtVarBytes ||
         Cls->IsSharedObjectDataType(DataType);
}

bool TOCIRecordSet::IsConvertedFieldType(uint16_t DataType) {
  switch (DataType) {
  case dtInt64:
  case dtUInt64:
  case dtBCD:
  case dtFMTBCD:
  case dtSQLTimeStamp:
    return true;
  default:
    return false;
  }
}

TFieldDescClass TOCIRecordSet::GetFieldDescType() {
  return TOCIFieldDesc::StaticClass();
}

constinit const TPropInfo TOCIRecordSet::PropInfos[] = {
    PropSetter(prFieldsAsString,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCIRecordSet*>(Obj)->OCICommand()->SetProp(prFieldsAsString, V);
               }),
    PropAccessors(
        prCommandTimeout,
        [](TObject* Obj, const Variant& V) {
          static_cast<TOCIRecordSet*>(Obj)->OCICommand()->SetProp(prCommandTimeout, V);
        },
        [](TObject* Obj, Variant& V) {
          V = static_cast<TOCIRecordSet*>(Obj)->OCICommand()->CommandTimeout();
        }),
    PropMember<&TOCIRecordSet::FAutoClose>(prAutoClose),
    // Deferred LOB contents want their lengths prefetched.
    PropMember<&TOCIRecordSet::FDeferredLobRead>(prDeferredLobRead,
                                                 [](TObject* Obj, const Variant& V) {
                                                   auto* Rs = static_cast<TOCIRecordSet*>(Obj);
                                                   Rs->FDeferredLobRead = V.AsBoolean();
                                                   Rs->OCICommand()->SetPrefetchLobLength(
                                                       Rs->FDeferredLobRead ? 1 : 0);
                                                 }),
    PropMember<&TOCIRecordSet::FHideRowId>(prHideRowId),
    PropMember<&TOCIRecordSet::FHasObjectFields>(prHasObjectFields, paGet),
    PropAccessors(
        prOpenNext,
        [](TObject* Obj, const Variant& V) {
          static_cast<TOCIRecordSet*>(Obj)->OCICommand()->SetOpenNext(V.AsBoolean());
        },
        [](TObject* Obj, Variant& V) {
          V = static_cast<TOCIRecordSet*>(Obj)->OCICommand()->OpenNext();
        }),
};
constinit const TPropTable TOCIRecordSet::PropTable = {&TCRRecordSet::PropTable, PropInfos,
                                                       std::size(PropInfos)};

TOCIRecordSet::TOCIRecordSet() : FGCHandle(AllocUtilHandle(this)) {
  SetProp(prFetchRows, Variant(25));
}

void TOCIRecordSet::CreateCommand() {
  SetCommand(MakeObject<TOCICommand>().release());
}

TOCIRecordSet::~TOCIRecordSet() {
  FreeUtilHandle(FGCHandle); // an after-fetch message still queued finds nothing
  CloseOnDestroy();
  FreeFetchBuffer();
}

} // namespace renovo
