// access/UniSQL.cpp - TUniSQL.
//
// Parameters and markers: while the connection has no lower connection the
// statement parses its final text itself (ParseSQL), one parameter per name
// and one "?" per marker; FParamRefs then lists the parameter of each marker
// in order. Once a lower command exists it parses the text again into
// descriptions, one per marker; WriteParams feeds description i from
// FParamRefs[i] while the cache has one entry per description, else finds
// the parameter by name and rebuilds the cache. Any change of the parameter
// list clears the cache (TUniParams::Update), except while the statement
// rebuilds the list itself (FLockParamRefsReset).
//
// Macro version: the statement remembers the connection's macro version of
// the text it last assembled; a later version re-expands the text into the
// command before the next prepare or execution (re-preparing a prepared
// command, whose server statement holds the old text).
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "access/UniPrivate.h"
#include "core/CRParser.h"
#include "rtl/ScopeExit.h"

#include <map>

namespace renovo {

RENOVO_COMPONENT_IMPL(TUniSQL, TCustomDASQL)

TUniSQL::TUniSQL(TComponent* AOwner)
    : TCustomDASQL(AOwner), FSpecificOptions(std::make_unique<TSpecificOptionsHolder>(
                                this, [this]() -> TUniProvider* { return CheckedProvider(); })) {
  SetParamsObject(std::make_unique<TUniParams>(this, this));
  FEnableUniSQL = EnableUniSQL;
  SetAutoCommit(true);
}

TUniSQL::~TUniSQL() {
  // The collection outlives this part of the statement.
  Params()->SetStatement(nullptr);
}

void TUniSQL::BeforeDestruction() {
  FParamRefs.clear();
  TCustomDASQL::BeforeDestruction();
}

void TUniSQL::AssignTo(TPersistent* Dest) const {
  TCustomDASQL::AssignTo(Dest);
  if (auto* Other = dynamic_cast<TUniSQL*>(Dest))
    Other->SpecificOptions()->Assign(SpecificOptions());
}

TUniConnection* TUniSQL::Connection() const {
  return dynamic_cast<TUniConnection*>(TCustomDASQL::Connection());
}

TUniTransaction* TUniSQL::Transaction() {
  return dynamic_cast<TUniTransaction*>(GetTransaction());
}

void TUniSQL::SetSpecificOptions(const TStrings* Value) {
  FSpecificOptions->Values()->Assign(Value);
}

TUniProvider* TUniSQL::CheckedProvider() {
  auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection());
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  return Conn->CheckedProvider();
}

TUniConnection* TUniSQL::ProviderConnection() {
  auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection());
  return Conn && Conn->Provider() ? Conn : nullptr;
}

TUniParam* TUniSQL::FindParam(StringView Name) const {
  return Params()->FindParam(Name);
}

TUniParam* TUniSQL::ParamByName(StringView Name) const {
  return Params()->ParamByName(Name);
}

TUniConnection* TUniSQL::UniParamsConnection() {
  return dynamic_cast<TUniConnection*>(UsedConnection());
}

void TUniSQL::UniParamsChanged() {
  if (!ComponentState().Contains(csDestroying) && !FLockParamRefsReset)
    FParamRefs.clear();
}

// ---------------------------------------------------------------------------
// Provider, connection and transaction

void TUniSQL::SetICommand(TCRCommand* Value) {
  TCustomDASQL::SetICommand(Value);
  if (Value)
    CheckedProvider()->SetObjectProps(Value, SpecificOptions());
}

// The providers give the universal components no map of their own: the
// connection's map is the one their parameters and fields use.
TFieldTypeMapClass TUniSQL::GetFieldTypeMapClass() {
  if (TCustomDAConnection* Conn = UsedConnection())
    return TDBAccessUtils::GetFieldTypeMapClass(Conn);
  return TCustomDASQL::GetFieldTypeMapClass();
}

void TUniSQL::BeginConnection(bool NoConnectCheck) {
  TCustomDASQL::BeginConnection(NoConnectCheck);
  if (FSpecificOptions->IsModified() && GetICommand()) {
    CheckedProvider()->SetObjectProps(GetICommand(), SpecificOptions());
    FSpecificOptions->SetIsModified(false);
  }
  if (!FFixedUsedTransaction)
    FFixedUsedTransaction = UsedTransaction();
}

void TUniSQL::EndConnection() {
  TCustomDASQL::EndConnection();
  if (!Prepared())
    FFixedUsedTransaction = nullptr;
}

TDATransaction* TUniSQL::GetTransaction() {
  TDATransaction* Result = TCustomDASQL::GetTransaction();
  if (!Result && !EnableInternalTransaction && !ComponentState().Contains(csAncestor))
    if (auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection()))
      Result = Conn->DefaultTransaction();
  return Result;
}

TDATransaction* TUniSQL::UsedTransaction() {
  return FFixedUsedTransaction ? FFixedUsedTransaction : TCustomDASQL::UsedTransaction();
}

bool TUniSQL::NeedRecreateProcCall() {
  return CheckedProvider()->NeedRecreateProcCall();
}

bool TUniSQL::IsInOutParamSupported() {
  TUniConnection* Conn = ProviderConnection();
  return Conn ? Conn->Provider()->IsInOutParamSupported() : TCustomDASQL::IsInOutParamSupported();
}

// ---------------------------------------------------------------------------
// Text

String TUniSQL::GetFinalSQL() {
  String Text = TCustomDASQL::GetFinalSQL();
  if (FEnableUniSQL && EnableUniSQL)
    if (auto* Conn = dynamic_cast<TUniConnection*>(UsedConnection()))
      Conn->ExpandMacros(Text);
  return Text;
}

void CheckUniMacrosVersion(TUniConnection* Conn, TCRCommand* Command, bool Expanded, int& Version,
                           const std::function<void()>& Reassemble) {
  if (!EnableUniSQL || !Conn || Conn->MacrosVersion() <= Version)
    return;
  // A text that is never expanded (a procedure call) stays as it is.
  if (Command && Expanded) {
    const bool WasPrepared = Command->GetPrepared();
    if (WasPrepared)
      Command->Unprepare();
    Reassemble();
    if (WasPrepared)
      Command->Prepare();
  }
  Version = Conn->MacrosVersion();
}

void TUniSQL::CheckMacrosVersion() {
  CheckUniMacrosVersion(UniParamsConnection(), GetICommand(), FEnableUniSQL, FMacrosVersion,
                        [this] {
                          AssembleSQL();
                          WriteParams(/*WriteValue=*/true);
                        });
}

void TUniSQL::SQLChanged() {
  FWriteAllParams = LockScanParams();
  // A new text of the user's is expanded again, also after a procedure call.
  FEnableUniSQL = EnableUniSQL;
  TCustomDAConnection* Conn = UsedConnection();
  if (Conn && TDBAccessUtils::GetIConnection(Conn)) {
    TCustomDASQL::SQLChanged();
  } else if ((ParamCheck() || ComponentState().Contains(csDesigning)) && !LockScanParams()) {
    TUniParams Parsed;
    std::vector<TDAParam*> Refs;
    ParseSQL(GetFinalSQL(), &Parsed, &Refs);
    Parsed.AssignValues(Params());
    // The parsed parameters move over as they are, so Refs stays valid.
    RebuildParams([&](TUniParams* Current) {
      while (Parsed.Count() > 0)
        Parsed.Items(0)->SetCollection(Current);
      FParamRefs = std::move(Refs);
    });
  }
  if (auto* UniConn = dynamic_cast<TUniConnection*>(Conn))
    FMacrosVersion = UniConn->MacrosVersion();
}

static bool IsParamNameCode(int Code) {
  return Code == TokenIdent || Code == TokenNumber || Code >= lxAll;
}

String TUniSQL::ParseSQL(const String& SQL, TDAParams* Params, std::vector<TDAParam*>* Refs) {
  return UniParseSQL(ProviderConnection(), SQL, Params, Refs);
}

String UniParseSQL(TUniConnection* Conn, const String& SQL, TDAParams* Params,
                   std::vector<TDAParam*>* Refs) {
  Char LeftQuote = u'"';
  Char RightQuote = u'"';
  TClass ParserClass = TSQLParser::StaticClass();
  bool Supported = true;
  if (Conn && Conn->Provider()) {
    TUniSqlFormatter* Formatter = Conn->SQLFormatter();
    LeftQuote = Formatter->LeftQuote();
    RightQuote = Formatter->RightQuote();
    if (TClass Class = Conn->Provider()->GetParserClass())
      ParserClass = Class;
    Supported = Conn->Provider()->IsParamsSupported();
  }
  if (Params)
    Params->BeginUpdate();
  auto End = ScopeFinally([Params] {
    if (Params)
      Params->EndUpdate();
  });
  if (Params)
    Params->Clear();
  if (Refs)
    Refs->clear();
  if (!Supported)
    return SQL;

  std::unique_ptr<TSQLParser> Parser(static_cast<TSQLParser*>(ParserClass->Create()));
  Parser->SetOmitBlank(false);
  Parser->SetOmitComment(true);
  Parser->SetQuotedString(true);
  Parser->SetUppered(false);
  Parser->SetDecSeparator(u'.');
  Parser->SetText(SQL);
  String Result;
  Result.reserve(SQL.size() + SQL.size() / 2);
  size_t Copied = 0; // the text before this position is in Result
  for (int Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
    if (Code != lxColon)
      continue;
    const auto Colon = static_cast<size_t>(Parser->TokenPos());
    int Next = Parser->GetNextToken();
    bool At = false;
    if (Next == lxAt) {
      At = true;
      Next = Parser->GetNextToken();
    }
    // Anything else after the colon ("::", ":=", a blank) stays in the text.
    if (!Params || !IsParamNameCode(Next)) {
      if (Next == TokenEnd)
        break;
      continue;
    }
    String Name = Parser->Lexem();
    if (Name.size() >= 2 && Name.front() == LeftQuote && Name.back() == RightQuote)
      Name = Name.substr(1, Name.size() - 2);
    if (At)
      Name.insert(Name.begin(), u'@');
    TDAParam* Param = Params->FindParam(Name);
    if (!Param) {
      Param = static_cast<TDAParam*>(Params->Add());
      Param->SetName(Name);
    }
    if (Refs)
      Refs->push_back(Param);
    Result.append(SQL, Copied, Colon - Copied);
    Result += u'?';
    Copied = static_cast<size_t>(Parser->CurrPos());
  }
  if (Copied == 0)
    return SQL;
  Result.append(SQL, Copied, String::npos);
  return Result;
}

void TUniSQL::CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
  if (!NeedDescribe)
    FWriteAllParams = true;
  {
    auto Restore = ScopeExit([&] {
      if (!NeedDescribe)
        FWriteAllParams = false;
    });
    TCustomDASQL::CreateProcCall(Name, NeedDescribe, IsQuery);
  }
  FEnableUniSQL = false;
}

// ---------------------------------------------------------------------------
// Prepare and execute

void TUniSQL::InternalPrepare() {
  try {
    CheckMacrosVersion();
    TCustomDASQL::InternalPrepare();
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

void TUniSQL::InternalUnPrepare() {
  try {
    TCustomDASQL::InternalUnPrepare();
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

void TUniSQL::InternalExecute(int Iters, int Offset) {
  try {
    CheckMacrosVersion();
    TCustomDASQL::InternalExecute(Iters, Offset);
  } catch (const Exception& E) {
    RaiseAsUniError(E);
  }
}

// ---------------------------------------------------------------------------
// Parameters

void TUniSQL::AssignParam(TDAParam* Param, TParamDesc* ParamDesc) {
  TCustomDASQL::AssignParam(Param, ParamDesc);
  auto* UniParam = dynamic_cast<TUniParam*>(Param);
  if (UniParam && UniParam->IsObjectDataType(Param->DataType()) && ParamDesc->GetObject()) {
    Param->SetParamObject(ParamDesc->GetObject());
    ParamDesc->SetObject(nullptr);
  }
}

void TUniSQL::AssignParamValue(TParamDesc* ParamDesc, TDAParam* Param) {
  auto* UniParam = dynamic_cast<TUniParam*>(Param);
  if (Param->ValueCount() <= 1 || !UniParam ||
      !UniParam->IsSharedObjectDataType(Param->DataType())) {
    TCustomDASQL::AssignParamValue(ParamDesc, Param);
    return;
  }
  // The provider's objects in place of the neutral ones, element by element.
  const Variant Values = Param->Value();
  const int Count = Param->ValueCount();
  Variant Native = VarArrayCreate(0, Count - 1, varVariant);
  for (int I = 0; I < Count; ++I) {
    const Variant Item = VarArrayGet(Values, I);
    if (IsObjectMarker(Item))
      VarArrayPut(Native,
                  ObjectMarker(UniParam->ConvertParamObject(TSharedObject::FromVariant(Item))), I);
    else
      VarArrayPut(Native, Item, I);
  }
  UniParam->SetNativeDataPtr(Native);
  ParamDesc->SetValue(Native);
}

void TUniSQL::CreateParams() {
  TCRCommand* Command = GetICommand();
  if (!Command) {
    TCustomDASQL::CreateParams();
    return;
  }
  RebuildParams([&](TUniParams* Current) {
    // A name met again feeds its marker from the parameter made for it
    // first; unnamed markers each have their own.
    std::map<String, TDAParam*> Seen;
    TParamDescs* Descs = Command->Params();
    for (int I = 0; I < Descs->Count(); ++I) {
      TParamDesc* Desc = Descs->GetItems(I);
      const String Key = UpperCase(Desc->GetName());
      TDAParam*& Param = Seen[Key];
      if (!Param || Key.empty()) {
        Param = static_cast<TDAParam*>(Current->Add());
        AssignParam(Param, Desc);
      }
      FParamRefs.push_back(Param);
    }
  });
}

void TUniSQL::RebuildParams(const std::function<void(TUniParams* Current)>& Fill) {
  FLockParamRefsReset = true;
  auto Unlock = ScopeExit([this] { FLockParamRefsReset = false; });
  TUniParams* Current = Params();
  Current->BeginUpdate();
  auto End = ScopeFinally([Current] { Current->EndUpdate(); });
  Current->Clear();
  FParamRefs.clear();
  Fill(Current);
}

void TUniSQL::WriteParams(bool WriteValue) {
  TCRCommand* Command = GetICommand();
  if (!Command)
    return;
  TUniParams* Current = Params();
  if ((!ParamCheck() || FWriteAllParams) && Current->ParamsChangeType() != ctUsers) {
    TCustomDASQL::WriteParams(WriteValue);
    return;
  }
  TParamDescs* Descs = Command->Params();
  const bool Valid = static_cast<int>(FParamRefs.size()) == Descs->Count();
  {
    FLockParamRefsReset = true;
    auto Unlock = ScopeExit([this] { FLockParamRefsReset = false; });
    if (!Valid)
      FParamRefs.clear();
    for (int I = 0; I < Descs->Count(); ++I) {
      TParamDesc* Desc = Descs->GetItems(I);
      TDAParam* Param;
      if (Valid) {
        Param = FParamRefs[static_cast<size_t>(I)];
      } else {
        Param = Current->FindParam(Desc->GetName());
        if (!Param && Current->ParamsChangeType() == ctGenerated) {
          Param = static_cast<TDAParam*>(Current->Add());
          AssignParam(Param, Desc);
        }
        FParamRefs.push_back(Param);
      }
      if (!Param)
        continue;
      AssignParamDesc(Desc, Param);
      if (WriteValue)
        AssignParamValue(Desc, Param);
    }
  }
  if (Current->ParamsChangeType() != ctUsers) {
    Current->SetParamsChangeType(ctGenerated);
    return;
  }
  bool Differs = Current->Count() != Descs->Count();
  for (int I = 0; I < Descs->Count() && !Differs; ++I)
    Differs = Current->Items(I)->Name() != Descs->GetItems(I)->GetName();
  if (Differs)
    FParamRefs.clear();
  TCustomDASQL::WriteParams(WriteValue);
}

void TUniSQL::ReadParams() {
  if (!ParamCheck() || FWriteAllParams) {
    TCustomDASQL::ReadParams();
    return;
  }
  TCRCommand* Command = GetICommand();
  RENOVO_ASSERT(Command);
  Variant Has;
  if (!Command->GetProp(prHasOutParamValues, Has) || !Has.AsBoolean())
    return;
  TParamDescs* Descs = Command->Params();
  const bool InOut = IsInOutParamSupported();
  for (int I = 0; I < Descs->Count(); ++I) {
    TParamDesc* Desc = Descs->GetItems(I);
    TDAParam* Param =
        static_cast<size_t>(I) < FParamRefs.size() ? FParamRefs[static_cast<size_t>(I)] : nullptr;
    if (!Param)
      Param = Params()->FindParam(Desc->GetName());
    if (Param && Param->ParamType() != ptInput && (InOut || Param->ParamType() != ptUnknown))
      AssignParamDescValue(Param, Desc);
  }
  Command->SetProp(prHasOutParamValues, Variant(false));
}

TDAParam* TUniSQL::FindResultParam() {
  TDAParam* Result = TCustomDASQL::FindResultParam();
  if (!Result)
    Result = Params()->FindParam(u"Result");
  if (Result && Result->DataType() == ftUnknown)
    Result->SetDataType(ftInteger);
  return Result;
}

} // namespace renovo
