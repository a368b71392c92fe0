// oracle/provider/OraSessionUni.cpp - what a TOCIConnection runs on its own
// session: the set-up right after logon (the user's NLS values, the session
// query, the optimizer mode, the client identifier, the current schema), the
// settings that act at once on an open session, and the statements behind
// Ping, the validity probe and the OCI 7.3 server banner. Everything runs
// through the connection's internal command, which never commits.
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraServerErrors.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraSQLInfoUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <iterator>

namespace renovo {

namespace {

// The internal command with SQL set, given back when the scope ends.
class TInternalCommand {
public:
  TInternalCommand(TCRConnection& Connection, const String& SQL)
      : FConnection(Connection), FCommand(Connection.GetCommand()) {
    auto GiveBack = ScopeFinally([&] { FConnection.ReleaseCommand(FCommand); });
    FCommand->SetSQL(SQL);
    GiveBack.Release();
  }
  ~TInternalCommand() { FConnection.ReleaseCommand(FCommand); }
  TInternalCommand(const TInternalCommand&) = delete;
  TInternalCommand& operator=(const TInternalCommand&) = delete;

  TCRCommand* operator->() const { return FCommand; }
  TParamDesc* Param(StringView Name) const { return FCommand->Params()->ParamByName(Name); }

private:
  TCRConnection& FConnection;
  TCRCommand* FCommand;
};

// The parameter's value as text; empty when null.
String TextValue(const TParamDesc* Param) {
  return Param->GetNull() ? String() : Param->GetValue().AsString();
}

} // namespace

String OraSessionInfoSQL(int ServerVersion, bool AskCharsetId, const String& CharsetName) {
  String SQL = u"declare  cursor NlsParamsCursor is    SELECT * FROM nls_session_parameters;"
               u"begin  SELECT Nvl(Lengthb(Chr(16777216)), Nvl(Lengthb(Chr(65536)), "
               u"Nvl(Lengthb(Chr(256)), 1))), Nvl(Lengthb(Chr(1)), 1)    INTO :MaxCharLength, "
               u":MinCharLength FROM dual;  for NlsRecord in NlsParamsCursor loop    "
               u"if NlsRecord.parameter = 'NLS_DATE_LANGUAGE' then      "
               u":NlsDateLanguage := NlsRecord.value;    "
               u"elsif NlsRecord.parameter = 'NLS_DATE_FORMAT' then      "
               u":NlsDateFormat := NlsRecord.value;    "
               u"elsif NlsRecord.parameter = 'NLS_NUMERIC_CHARACTERS' then      "
               u":NlsNumericCharacters := NlsRecord.value;";
  if (ServerVersion >= 8000)
    SQL += u"    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_FORMAT' then"
           u"      :NlsTimeStampFormat := NlsRecord.value;"
           u"    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_TZ_FORMAT' then"
           u"      :NlsTimeStampTZFormat := NlsRecord.value;";
  SQL += u"    end if;  end loop;";
  if (AskCharsetId) {
    if (!CharsetName.empty())
      SQL += u"  SELECT NLS_CHARSET_ID(" + TSQLInfo::ToStringConst(CharsetName) +
             u") INTO :CharsetId FROM DUAL;";
    else
      SQL += u"  SELECT NLS_CHARSET_ID(CLIENT_CHARSET) INTO :CharsetId FROM V$SESSION_CONNECT_INFO "
             u"WHERE SID = SYS_CONTEXT('USERENV', 'SID') AND ROWNUM <= 1;";
  }
  SQL += u"end;";
  return SQL;
}

void TOCIConnection::SetupSession() {
  SetSessionNlsParams();
  InitSessionParameters();
  SetOptimizerMode();
  // A client home from 9.0 sets the identifier at logon; older homes and
  // the Direct home (whose logon does not carry it) set it by PL/SQL.
  if (!FClientIdentifier.empty() && (IsDirectHome() || FOCISvcCtx->Home()->OCIVersion() < 9000))
    SetClientIdentifier();
  if (!FSchema.empty())
    SetCurrentSchema(FSchema);
}

// ---------------------------------------------------------------------------
// NLS values and the session query

void TOCIConnection::SetSessionNlsParams() {
  for (const TNlsSessionParam& Param : FNlsParams)
    if (Param.IsUserDefined)
      SetNlsParameter(Param);
}

void TOCIConnection::SetNlsParameter(const TNlsSessionParam& Param) {
  ExecuteSQL(u"ALTER SESSION SET " + Param.Name + u"=" + TSQLInfo::ToStringConst(Param.Value));
}

String TOCIConnection::GetNlsParam(TNlsParamType Type) {
  if (FNlsParams[Type].Value.empty() && FConnected)
    QuerySessionInfo();
  return FNlsParams[Type].Value;
}

void TOCIConnection::InitSessionParameters() {
  if (!FCharset.empty() || FCharLength == 0)
    QuerySessionInfo();
}

void TOCIConnection::QuerySessionInfo() {
  if (!FConnected)
    return;
  try {
    FInternalCharsetId = 0;
    const int ServerVersion = GetOracleVersion();
    const int HomeVersion = FOCISvcCtx->Home()->OCIVersion();
    String Name = FCharset;
    if (Name.empty()) {
      if (IsDirectHome()) {
        FInternalCharsetId = CodePageToCharsetId(AnsiCodePage(), ServerVersion);
      } else if (ServerVersion < 11000 || HomeVersion < 11000) {
        const String& NlsLang = FOCISvcCtx->Home()->NLSLang();
        const size_t Dot = NlsLang.find(u'.');
        Name = Dot == String::npos ? NlsLang : NlsLang.substr(Dot + 1);
      }
    }
    const bool AskCharsetId = FInternalCharsetId == 0 && ServerVersion >= 8000 &&
                              (!Name.empty() || (ServerVersion >= 11000 && HomeVersion >= 11000));

    TInternalCommand Command(*this, OraSessionInfoSQL(ServerVersion, AskCharsetId, Name));
    TParamDescs* Params = Command->Params();
    for (int I = 0; I < Params->Count(); ++I) {
      TParamDesc* P = Params->GetItems(I);
      P->SetDataType(dtAStr);
      P->SetParamType(pdOutput);
      P->SetSize(40);
    }
    for (const char16_t* Int : {u"MaxCharLength", u"MinCharLength", u"CharsetId"})
      if (TParamDesc* P = Params->FindParam(Int))
        P->SetDataType(dtInt32);
    Command->Execute();

    auto Length = [&](const char16_t* ParamName) {
      const TParamDesc* P = Command.Param(ParamName);
      return P->GetNull() ? 1 : P->GetValue().AsInteger();
    };
    FMaxCharLength = Length(u"MaxCharLength");
    FMinCharLength = Length(u"MinCharLength");
    FNlsParams[nlsDateLanguage].Value = TextValue(Command.Param(u"NlsDateLanguage"));
    FNlsParams[nlsDateFormat].Value = TextValue(Command.Param(u"NlsDateFormat"));
    FNlsParams[nlsNumericCharacters].Value = TextValue(Command.Param(u"NlsNumericCharacters"));
    if (ServerVersion >= 8000) {
      FNlsParams[nlsTimeStampFormat].Value = TextValue(Command.Param(u"NlsTimeStampFormat"));
      FNlsParams[nlsTimeStampTZFormat].Value = TextValue(Command.Param(u"NlsTimeStampTZFormat"));
    }
    if (AskCharsetId) {
      const TParamDesc* P = Command.Param(u"CharsetId");
      FInternalCharsetId = P->GetNull() ? CodePageToCharsetId(AnsiCodePage(), ServerVersion)
                                        : P->GetValue().AsInteger();
    }
    if (!FCharset.empty())
      FCharsetId = FInternalCharsetId;
    if (FQueryCharLength)
      FCharLength = FInternalCharsetId != 0 ? MaxCharBytes(FInternalCharsetId) : FMaxCharLength;
  } catch (const Exception& E) {
    // A lost link ends the session (the error handling may have closed it
    // already); otherwise the session works without what the query would
    // have told.
    const auto* Ora = dynamic_cast<const EOraError*>(&E);
    if (!FConnected || (Ora && Ora->IsFatalError()))
      throw;
    FCharsetId = 0;
    FInternalCharsetId = 0;
  }
}

void TOCIConnection::SetCharset(const String& Value) {
  if (Value == FCharset)
    return;
  const String OldName = FCharset;
  const int OldId = FCharsetId, OldInternalId = FInternalCharsetId;
  FCharset = Value;
  auto Restore = ScopeExit([&] {
    FCharset = OldName;
    FCharsetId = OldId;
    FInternalCharsetId = OldInternalId;
  });
  QuerySessionInfo();
  Restore.Release();
}

// ---------------------------------------------------------------------------
// Optimizer mode and client identifier

void TOCIConnection::SetOptimizerMode() {
  static constexpr const char16_t* Texts[] = {
      nullptr,       u"FIRST_ROWS_1000", u"FIRST_ROWS_100", u"FIRST_ROWS_10", u"FIRST_ROWS_1",
      u"FIRST_ROWS", u"ALL_ROWS",        u"CHOOSE",         u"RULE"};
  static_assert(std::size(Texts) == omRule + 1);
  TOptimizerMode Mode = FOptimizerMode;
  if (Mode == omDefault)
    return;
  // The FIRST_ROWS_n modes came with 9.0.
  if (Mode >= omFirstRows1000 && Mode <= omFirstRows1 && GetOracleVersion() < 9000)
    Mode = omFirstRows;
  ExecuteSQL(String(u"ALTER SESSION SET OPTIMIZER_MODE = ") + Texts[Mode]);
}

void TOCIConnection::ChangeOptimizerMode(TOptimizerMode Value) {
  if (Value == FOptimizerMode)
    return;
  FOptimizerMode = Value;
  if (FConnected)
    SetOptimizerMode();
}

void TOCIConnection::CheckClientIdentifier(const String& Value) {
  const String Trimmed = TrimLeft(Value);
  if (!Trimmed.empty() && Trimmed[0] == u':')
    RaiseError(LoadResString(SClientIdentifierColon));
}

void TOCIConnection::SetClientIdentifier() {
  CheckClientIdentifier(FClientIdentifier);
  if (GetOracleVersion() < 9000)
    return;
  TInternalCommand Command(*this, u"BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;");
  TParamDesc* P = Command->Params()->GetItems(0);
  P->SetDataType(dtAStr);
  P->SetParamType(pdInput);
  P->SetSize(static_cast<int>(FClientIdentifier.size()));
  P->SetValue(Variant(FClientIdentifier));
  try {
    Command->Execute();
  } catch (const EOraError& E) {
    if (E.ErrorCode() != 6550)
      throw;
    throw EOraError(6550,
                    Format(LoadResString(SGrantDbmsSession), {Username()}) + u"\r\r" + E.Message(),
                    Component());
  }
}

void TOCIConnection::ChangeClientIdentifier(const String& Value) {
  if (Value == FClientIdentifier)
    return;
  // Refused before anything is stored or sent.
  CheckClientIdentifier(Value);
  FClientIdentifier = Value;
  if (FConnected)
    SetClientIdentifier();
}

// ---------------------------------------------------------------------------
// Schema

void TOCIConnection::SetCurrentSchema(const String& Name) {
  CheckConnected();
  const String Target = Name.empty() ? GetDefaultSchema() : Name;
  // One identifier: a quoted name stays as it is, another takes the upper
  // case and quotes when it needs them, so blanks, quotes and ";" inside it
  // are part of the name.
  const TSQLInfo* Info = SQLInfo();
  const String Identifier = Info->IsQuoted(Target) ? Info->Quote(Info->UnQuote(Target))
                                                   : Info->QuoteIfNeed(UpperCase(Target));
  try {
    ExecuteSQL(u"ALTER SESSION SET CURRENT_SCHEMA = " + Identifier);
  } catch (const EOraError& E) {
    if (E.ErrorCode() != 1435)
      throw;
    throw OraMessageError(SSchemaNotExist, {}, this);
  }
  FSchema = Name;
  FCachedSchema.clear();
}

void TOCIConnection::ChangeSchema(const String& Value) {
  if (Value == FSchema)
    return;
  if (FConnected)
    SetCurrentSchema(Value);
  else
    FSchema = Value;
}

// ---------------------------------------------------------------------------
// Statements of the connection

String TOCIConnection::QueryServerBanner() {
  TInternalCommand Command(*this,
                           u"begin SELECT Product, Version INTO :Product, :Version FROM "
                           u"SYS.PRODUCT_COMPONENT_VERSION WHERE Upper(Product) LIKE '%ORACLE%'; "
                           u"end;");
  for (const char16_t* Name : {u"Product", u"Version"}) {
    TParamDesc* P = Command.Param(Name);
    P->SetDataType(dtAStr);
    P->SetParamType(pdOutput);
    P->SetSize(65);
  }
  Command->Execute();
  FOracleVersionSt = TextValue(Command.Param(u"Version"));
  return TextValue(Command.Param(u"Product")) + TextValue(Command.Param(u"Version"));
}

} // namespace renovo
