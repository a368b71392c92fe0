// access/DAConnectionOps.cpp - the connection's convenience operations: one
// statement or stored procedure through the connection's internal statement,
// and name lists (tables, databases, procedures, columns, key columns) from
// a temporary metadata component; the factories of the components bound to
// a connection, for the base and the universal connection.
#include "access/CRAccess.h"
#include "access/DAConnection.h"
#include "access/DAConnectionPrivate.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DAMetaData.h"
#include "access/DASQL.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "access/UniMetaData.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "rtl/VariantKinds.h"

#include <utility>

namespace renovo {

void MoveClientToConnection(TDAConnectionClient& Client, TCustomDAConnection* Old,
                            const std::function<void()>& Close, TCustomDAConnection*& Connection,
                            TCustomDAConnection*& RegisteredWith, TCustomDAConnection* Value) {
  if (Old) {
    Close();
    if (RegisteredWith == Old) {
      RegisteredWith = nullptr;
      TDBAccessUtils::UnRegisterClient(Old, Client.ClientComponent());
    }
  }
  Connection = Value;
  if (Value) {
    TDBAccessUtils::RegisterClient(
        Value, Client.ClientComponent(),
        [&Client](TObject*, bool Connecting) { Client.ConnectChange(Connecting); });
    RegisteredWith = Value;
  }
}

// ---------------------------------------------------------------------------
// The internal statement

void TCustomDAConnection::CheckCommand() {
  if (FCommand)
    return;
  FCommand = CreateSQL();
  FCommand->SetDebug(FDebug);
}

TCustomDASQL* TCustomDAConnection::GetSQL() {
  CheckCommand();
  return FCommand;
}

TDAParam* TCustomDAConnection::ParamByName(StringView Name) {
  return GetSQL()->ParamByName(Name);
}

void TCustomDAConnection::SetDebug(bool Value) {
  FDebug = Value;
  if (FCommand)
    FCommand->SetDebug(Value);
}

void TCustomDAConnection::FreeCommand(bool Teardown) {
  TCustomDASQL* Command = std::exchange(FCommand, nullptr);
  if (!Command)
    return;
  if (Teardown)
    Command->Free();
  else
    delete Command;
}

// Integers of up to 32 bits go in as Integer, the rest as they are; a
// 32-bit unsigned value goes in as a 64-bit integer, since as Integer any
// value above 2^31 - 1 would turn negative.
static void AssignParamValue(TDAParam* Param, const Variant& Value) {
  if (VarTypeFitsInt32(VarType(Value)))
    Param->SetAsInteger(static_cast<int32_t>(Value.AsInt64()));
  else if (VarType(Value) == varLongWord)
    Param->SetAsLargeInt(Value.AsInt64());
  else
    Param->SetValue(Value);
}

// Name/value pairs: an even count, none, or one Null; every name a text.
static void CheckPairs(const std::vector<Variant>& Params) {
  const bool SingleNull = Params.size() == 1 && VarIsNull(Params[0]);
  bool Valid = SingleNull || Params.size() % 2 == 0;
  for (size_t I = 0; Valid && !SingleNull && I < Params.size(); I += 2)
    Valid = VarIsStr(Params[I]);
  if (!Valid)
    throw EDatabaseError(LoadResString(SInvalidParamsArray));
}

Variant TCustomDAConnection::ExecCommand(bool ByName, bool SkipResult, bool UnbindInputs,
                                         const std::vector<Variant>& Params,
                                         bool NullWithoutResult) {
  TCustomDASQL* Command = FCommand;
  TDAParams* List = Command->Params();
  // A statement's parameters read back what the server gives them, where
  // the statement can; a procedure's keep their described directions.
  const TParamType Direction = Command->IsInOutParamSupported() ? ptInputOutput : ptUnknown;
  if (UnbindInputs)
    for (int I = 0; I < List->Count(); ++I)
      if (List->Items(I)->ParamType() == ptInput)
        List->Items(I)->SetBound(false);
  if (ByName) {
    CheckPairs(Params);
    const bool None = Params.size() == 1 && VarIsNull(Params[0]);
    for (size_t I = 0; !None && I + 1 < Params.size(); I += 2) {
      TDAParam* Param = List->ParamByName(VarToStr(Params[I]));
      if (!SkipResult)
        Param->SetParamType(Direction);
      AssignParamValue(Param, Params[I + 1]);
    }
  } else {
    size_t Next = 0;
    for (int I = 0; I < List->Count(); ++I) {
      TDAParam* Param = List->Items(I);
      if (SkipResult && Param->ParamType() == ptResult)
        continue;
      if (Next < Params.size()) {
        if (!SkipResult)
          Param->SetParamType(Direction);
        AssignParamValue(Param, Params[Next++]);
      } else if (SkipResult && Param->ParamType() == ptInput) {
        Param->SetBound(false);
      } else if (!SkipResult) {
        break;
      }
    }
  }
  TDAParam* Result = Command->FindResultParam();
  if (Result && Result->DataType() == ftUnknown)
    Result->SetDataType(ftString);
  Command->Execute();
  if (Result)
    return Result->Value();
  return NullWithoutResult ? Null() : Variant();
}

Variant TCustomDAConnection::ExecSQL(const String& Text, const std::vector<Variant>& Params) {
  TCustomDASQL* Command = GetSQL();
  Command->SQL()->Clear();
  Command->SetSQLText(Text);
  return ExecCommand(/*ByName=*/false, /*SkipResult=*/false, /*UnbindInputs=*/false, Params,
                     /*NullWithoutResult=*/true);
}

Variant TCustomDAConnection::ExecSQLEx(const String& Text, const std::vector<Variant>& Params) {
  CheckPairs(Params);
  TCustomDASQL* Command = GetSQL();
  Command->SQL()->Clear();
  Command->SetSQLText(Text);
  return ExecCommand(/*ByName=*/true, /*SkipResult=*/false, /*UnbindInputs=*/false, Params,
                     /*NullWithoutResult=*/false);
}

Variant TCustomDAConnection::ExecProc(const String& Name, const std::vector<Variant>& Params) {
  TCustomDASQL* Command = GetSQL();
  Command->SQL()->Clear();
  Command->CreateProcCall(Name, /*NeedDescribe=*/true, /*IsQuery=*/false);
  return ExecCommand(/*ByName=*/false, /*SkipResult=*/true, /*UnbindInputs=*/false, Params,
                     /*NullWithoutResult=*/false);
}

Variant TCustomDAConnection::ExecProcEx(const String& Name, const std::vector<Variant>& Params) {
  TCustomDASQL* Command = GetSQL();
  Command->SQL()->Clear();
  Command->CreateProcCall(Name, /*NeedDescribe=*/true, /*IsQuery=*/false);
  return ExecCommand(/*ByName=*/true, /*SkipResult=*/true, /*UnbindInputs=*/true, Params,
                     /*NullWithoutResult=*/false);
}

// ---------------------------------------------------------------------------
// Name lists

namespace {

// A metadata component of the connection for one request, holding a counted
// connect while it works (unless told not to). Its user gives the connect
// back with Close, on both paths (a scope guard): the destructor only frees
// the component, so that it never reaches the server.
class TNameListRequest {
public:
  TNameListRequest(TCustomDAConnection* Conn, const String& Kind, bool Hold)
      : FConn(Conn), FMeta(Conn->CreateMetaData()) {
    FMeta->SetMetaDataKind(Kind);
    if (Hold)
      TDBAccessUtils::InternalConnect(FConn);
    FHeld = Hold;
  }
  TNameListRequest(const TNameListRequest&) = delete;
  TNameListRequest& operator=(const TNameListRequest&) = delete;
  // Gives the counted connect back (which may disconnect); once.
  void Close() {
    if (std::exchange(FHeld, false))
      TDBAccessUtils::InternalDisconnect(FConn);
  }

  TDAMetaData* operator->() const { return FMeta.get(); }
  TDAMetaData* Meta() const { return FMeta.get(); }
  // The column's text in the current row; empty when the column is missing
  // or null.
  String Text(StringView Column) const {
    TField* Field = FMeta->FindField(Column);
    return Field && !Field->IsNull() ? Field->AsString() : String();
  }

private:
  TCustomDAConnection* FConn;
  bool FHeld = false;
  TObjectPtr<TDAMetaData> FMeta;
};

} // namespace

// The name quoted when the connection's dialect needs it.
static String QuoteIfNeeded(TSQLInfo* Info, const String& Name) {
  return Info && Info->QuotesNeeded(Name) ? Info->Quote(Name) : Name;
}

// The connection's dialect; nullptr before a lower connection exists.
static TSQLInfo* ConnectionSQLInfo(TCustomDAConnection* Conn) {
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn);
  return Lower ? Lower->SQLInfo() : nullptr;
}

void TCustomDAConnection::GetTableNames(TStrings* List, bool AllTables, bool OnlyTables) {
  TNameListRequest Request(this, u"tables", /*Hold=*/true);
  auto Closed = ScopeFinally([&] { Request.Close(); });
  if (!AllTables)
    Request->Restrictions()->Add(u"SCOPE=LOCAL");
  if (OnlyTables)
    Request->Restrictions()->Add(u"TABLE_TYPE=TABLE");
  Request->Open();
  TSQLInfo* Info = ConnectionSQLInfo(this);
  const String DefaultSchema = DefaultTableSchema();
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  for (Request->First(); !Request->Eof(); Request->Next()) {
    String Name = QuoteIfNeeded(Info, Request.Text(u"TABLE_NAME"));
    const String Schema = Request.Text(u"TABLE_SCHEMA");
    if (AllTables) {
      if (!Schema.empty())
        Name = QuoteIfNeeded(Info, Schema) + u"." + Name;
      const String Catalog = Request.Text(u"TABLE_CATALOG");
      if (!Catalog.empty())
        Name = QuoteIfNeeded(Info, Catalog) + u"." + Name;
    } else if (!DefaultSchema.empty() && !Schema.empty() && LowerCase(Schema) != DefaultSchema) {
      Name = Schema + u"." + Name;
    }
    List->Add(Name);
  }
}

void TCustomDAConnection::GetDatabaseNames(TStrings* List) {
  TNameListRequest Request(this, u"Databases", /*Hold=*/false);
  Request->Open();
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  for (Request->First(); !Request->Eof(); Request->Next())
    List->Add(Request.Text(u"DATABASE_NAME"));
}

void TCustomDAConnection::GetStoredProcNames(TStrings* List, bool AllProcs) {
  TNameListRequest Request(this, u"procedures", /*Hold=*/true);
  auto Closed = ScopeFinally([&] { Request.Close(); });
  if (!AllProcs)
    Request->Restrictions()->Add(u"SCOPE=LOCAL");
  Request->Open();
  TSQLInfo* Info = ConnectionSQLInfo(this);
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  for (Request->First(); !Request->Eof(); Request->Next()) {
    String Name = QuoteIfNeeded(Info, Request.Text(u"PROCEDURE_NAME"));
    const String Package = Request.Text(u"PROCEDURE_PACKAGE");
    if (!Package.empty())
      Name = QuoteIfNeeded(Info, Package) + u"." + Name;
    if (AllProcs) {
      const String Schema = Request.Text(u"PROCEDURE_SCHEMA");
      if (!Schema.empty())
        Name = QuoteIfNeeded(Info, Schema) + u"." + Name;
      const String Catalog = Request.Text(u"PROCEDURE_CATALOG");
      if (!Catalog.empty())
        Name = QuoteIfNeeded(Info, Catalog) + u"." + Name;
    }
    const String Overload = Request.Text(u"OVERLOAD");
    if (!Overload.empty())
      Name += (Info ? Info->ProcedureOverloadSeparator() : u':') + Overload;
    List->Add(Name);
  }
}

void TCustomDAConnection::GetFieldNames(const String& TableName, TStrings* List) {
  TNameListRequest Request(this, u"columns", /*Hold=*/true);
  auto Closed = ScopeFinally([&] { Request.Close(); });
  Request->Restrictions()->Add(u"SCOPE=LOCAL");
  Request->Restrictions()->Add(u"TABLE_NAME=" + TableName);
  Request->Open();
  TSQLInfo* Info = ConnectionSQLInfo(this);
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  for (Request->First(); !Request->Eof(); Request->Next())
    List->Add(QuoteIfNeeded(Info, Request.Text(u"COLUMN_NAME")));
}

void TCustomDAConnection::GetKeyFieldNames(const String& TableName, TStrings* List) {
  TNameListRequest Request(this, u"Constraints", /*Hold=*/true);
  auto Closed = ScopeFinally([&] { Request.Close(); });
  Request->Restrictions()->Add(u"SCOPE=LOCAL");
  Request->Restrictions()->SetValues(u"Table_Name", TableName);
  Request->Open();
  List->BeginUpdate();
  auto EndUpdate = ScopeFinally([List] { List->EndUpdate(); });
  List->Clear();
  // The first primary key constraint, then its columns.
  String Constraint;
  for (Request->First(); !Request->Eof(); Request->Next())
    if (Request.Text(u"CONSTRAINT_TYPE") == u"PRIMARY KEY") {
      Constraint = Request.Text(u"CONSTRAINT_NAME");
      break;
    }
  if (Constraint.empty())
    return;
  Request->Close();
  Request->SetMetaDataKind(u"ConstraintColumns");
  Request->Open();
  TSQLInfo* Info = ConnectionSQLInfo(this);
  for (Request->First(); !Request->Eof(); Request->Next())
    if (Request.Text(u"CONSTRAINT_NAME") == Constraint)
      List->Add(QuoteIfNeeded(Info, Request.Text(u"COLUMN_NAME")));
}

// ---------------------------------------------------------------------------
// Factories

// A new component bound to Conn. Binding may reach the server and raise (a
// lost link): the component is freed then, as no caller holds it yet.
template <class T>
static T* Bound(T* Component, TCustomDAConnection* Conn) {
  TObjectPtr<T> Held(Component);
  Held->SetConnection(Conn);
  return Held.release();
}

TCustomDADataSet* TCustomDAConnection::CreateDataSet(TComponent* AOwner) {
  return Bound(new TCustomDADataSet(AOwner), this);
}

TCustomDASQL* TCustomDAConnection::CreateSQL() {
  return Bound(new TCustomDASQL(nullptr), this);
}

TDAMetaData* TCustomDAConnection::CreateMetaData() {
  return Bound(new TDAMetaData(nullptr), this);
}

TCustomDADataSet* TUniConnection::CreateDataSet(TComponent* AOwner) {
  return Bound(new TUniQuery(AOwner), this);
}

TCustomDASQL* TUniConnection::CreateSQL() {
  TUniSQL* Result = Bound(new TUniSQL(nullptr), this);
  Result->SetAutoCommit(true);
  return Result;
}

TDAMetaData* TUniConnection::CreateMetaData() {
  return Bound(new TUniMetaData(nullptr), this);
}

} // namespace renovo
