// access/DAProviderSupport.cpp - what a component that packages the data
// set's rows for a client (and resolves the client's changes back) asks of
// it: statements with "?" markers run on a data set of the same class, the
// table, key fields and default order, parameters by position or name, and
// the update transaction.
#include "access/DAConnection.h"
#include "access/DADataSet.h"
#include "access/DADataSetUpdater.h"
#include "core/CRParser.h"
#include "core/MemFilter.h"
#include "rtl/FieldDefs.h"
#include "rtl/ScopeExit.h"

namespace renovo {

bool DeferredKeyFieldsDetection = true;

namespace {

TSQLInfo* SQLInfoOf(TCRCommand* Command) {
  return Command ? Command->SQLInfo() : DefaultSQLInfo;
}

// A data set of the class of DataSet (a plain TCustomDADataSet when the
// class is not created through its reference) on the same connection.
TObjectPtr<TCustomDADataSet> MakeSibling(TCustomDADataSet* DataSet) {
  TCustomDADataSet* Made = nullptr;
  if (DataSet->ClassType()->ComponentFactory)
    Made = dynamic_cast<TCustomDADataSet*>(DataSet->ClassType()->CreateComponent(nullptr));
  TObjectPtr<TCustomDADataSet> Result(Made ? Made : new TCustomDADataSet(nullptr));
  Result->SetConnection(DataSet->UsedConnection());
  Result->SetTransaction(DataSet->UsedUpdateTransaction());
  return Result;
}

} // namespace

String TCustomDADataSet::ProviderMarkersToNames(const String& SQLText) {
  auto Parser = CreateSQLParser(GetParserClass(), SQLText);
  Parser->SetOmitBlank(false);
  Parser->SetOmitComment(true);
  Parser->SetQuotedString(true);
  String Result;
  size_t Copied = 0;
  int Number = 0;
  for (int Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
    if (Code != lxQuestion && !(Code == TokenSymbol && Parser->Lexem() == u"?"))
      continue;
    const auto At = static_cast<size_t>(Parser->TokenPos());
    Result.append(SQLText, Copied, At - Copied);
    Result += u":" + IntToStr(++Number);
    Copied = At + 1;
  }
  Result.append(SQLText, Copied, String::npos);
  return Result;
}

// Runs SQL (markers renamed) with AParams, in order and named "1", "2", ...,
// on Target; the rows it affected.
static int RunProviderStatement(TCustomDADataSet* Source, TCustomDADataSet* Target,
                                const String& SQL, TParams* AParams) {
  Target->SetSQLText(Source->ProviderMarkersToNames(SQL));
  TDAParams* Params = Target->Params();
  Params->BeginUpdate();
  {
    auto End = ScopeFinally([Params] { Params->EndUpdate(); });
    if (AParams)
      Params->Assign(AParams);
    else
      Params->Clear();
    for (int I = 0; I < Params->Count(); ++I) {
      TDAParam* P = Params->Items(I);
      P->SetName(IntToStr(I + 1));
      if (P->ParamType() == ptUnknown)
        P->SetParamType(ptInput);
    }
  }
  Target->SetDebug(Source->Debug());
  Target->Execute();
  return Target->RowsAffected();
}

int TCustomDADataSet::ProviderExecuteStatement(const String& SQL, TParams* AParams) {
  TObjectPtr<TCustomDADataSet> Target = MakeSibling(this);
  return RunProviderStatement(this, Target.get(), SQL, AParams);
}

int TCustomDADataSet::ProviderExecuteStatement(const String& SQL, TParams* AParams,
                                               TObjectPtr<TDataSet>& ResultSet) {
  TObjectPtr<TCustomDADataSet> Target = MakeSibling(this);
  const int Result = RunProviderStatement(this, Target.get(), SQL, AParams);
  ResultSet = TObjectPtr<TDataSet>(Target.release());
  return Result;
}

int TCustomDADataSet::ProviderExecuteStatement(const String& SQL, TParams* AParams,
                                               TObjectPtr<TDataSet>* ResultSet) {
  return ResultSet ? ProviderExecuteStatement(SQL, AParams, *ResultSet)
                   : ProviderExecuteStatement(SQL, AParams);
}

String TCustomDADataSet::ProviderGetTableName() {
  TSQLInfo* Info = SQLInfoOf(FICommand);
  if (Active()) {
    if (TCRRecordSet* RS = GetIRecordSet())
      if (TCRTableInfo* Table = RS->UpdatingTableInfo())
        return Table->TableName();
    return Info->NormalizeName(FUpdatingTable);
  }
  String Name = !FOldTableName.empty() ? FOldTableName : FUpdatingTable;
  if (Name.empty()) {
    // The first table of the text's FROM clause.
    const String From = SQLGetFrom(Trim(SQL()->Text()));
    auto Parser = CreateSQLParser(GetParserClass(), From);
    Parser->SetOmitBlank(true);
    Parser->SetOmitComment(true);
    for (int Code = Parser->GetNextToken(); Code == TokenIdent || Code == lxDot;
         Code = Parser->GetNextToken())
      Name += Parser->Lexem();
  }
  return Name.empty() ? Name : Info->NormalizeName(Name);
}

String TCustomDADataSet::ProviderGetKeyFields() {
  String Result = TMemDataSet::ProviderGetKeyFields();
  if (!Result.empty())
    return Result;
  if (!FOldKeyFields.empty())
    return FOldKeyFields;
  if (!FKeyFields.empty()) {
    FOldKeyFields = FKeyFields;
    return FOldKeyFields;
  }
  GetDataSetService();
  if (DeferredKeyFieldsDetection)
    return FOldKeyFields;
  return DetectKeyFields(this);
}

String TCustomDADataSet::DetectKeyFields(TDataSet* Target) {
  if (!FKeyFields.empty()) {
    FOldKeyFields = FKeyFields;
    MarkKeyFields(Target, FOldKeyFields);
    return FOldKeyFields;
  }
  TQuickOpenInfo Info;
  bool Opened = false;
  if (!Active() && UsedConnection() &&
      (!GetIRecordSet() || GetIRecordSet()->Fields()->Count() == 0)) {
    QuickOpen(Info, /*Refresh=*/false);
    Opened = true;
  }
  auto Restore = ScopeFinally([&] {
    if (Opened)
      this->Restore(Info, /*RestoreActive=*/true);
  });
  if (TCRRecordSet* RS = GetIRecordSet()) {
    TFieldDescArray Keys;
    RS->GetKeyFieldDescs(Keys);
    String Names;
    for (TFieldDesc* Desc : Keys)
      if (Target->FindField(Desc->Name()))
        Names += (Names.empty() ? u"" : u";") + Desc->Name();
    MarkKeyFields(Target, Names);
    FOldKeyFields = Names;
  }
  return FOldKeyFields;
}

void TCustomDADataSet::MarkKeyFields(TDataSet* Target, const String& Names) {
  for (size_t Position = 0; Position < Names.size();)
    if (TField* Field = Target->FindField(ExtractFieldName(Names, Position)))
      Field->SetProviderFlags(Field->ProviderFlags().Include(pfInKey));
}

bool TCustomDADataSet::ProviderUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  TUpdateAction Action = uaFail;
  if (OnUpdateRecord())
    OnUpdateRecord()(Delta, UpdateKind, Action);
  if (Action == uaApplied)
    return true;
  if (!Delta)
    return false;
  CheckDataSetService();
  return Updater()->PerformPSUpdateRecord(UpdateKind, Delta);
}

void TCustomDADataSet::ProviderSetCommandText(const String& CommandText) {
  if (!CommandText.empty())
    SetSQLText(CommandText);
}

void TCustomDADataSet::ProviderEndTransaction(bool Commit) {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn || !FAutoCommit || !Conn->AutoCommit())
    return;
  if (TDATransaction* Transaction = UsedUpdateTransaction()) {
    if (Commit)
      Transaction->Commit();
    else
      Transaction->Rollback();
  }
}

void TCustomDADataSet::ProviderStartTransaction() {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn || !FAutoCommit || !Conn->AutoCommit())
    return;
  if (TDATransaction* Transaction = UsedUpdateTransaction())
    Transaction->StartTransaction();
}

bool TCustomDADataSet::ProviderInTransaction() {
  TDATransaction* Transaction = UsedUpdateTransaction();
  return Transaction && Transaction->Active();
}

TParams* TCustomDADataSet::ProviderGetParams() {
  return Params();
}

void TCustomDADataSet::ProviderReset() {
  TMemDataSet::ProviderReset();
  if (Active()) {
    Close();
    Open();
  }
}

void TCustomDADataSet::ProviderSetParams(TParams* AParams) {
  if (!AParams || AParams->Count() == 0)
    return;
  TDAParams* Own = Params();
  if (AParams->Count() >= Own->Count()) {
    Own->Assign(AParams);
    return;
  }
  Own->BeginUpdate();
  auto End = ScopeFinally([Own] { Own->EndUpdate(); });
  for (int I = 0; I < AParams->Count(); ++I) {
    TParam* Given = AParams->Items(I);
    TParam* Target = Own->FindParam(Given->Name());
    if (!Target)
      Target = Own->Items(I);
    Target->Assign(Given);
  }
}

std::unique_ptr<TIndexDef> TCustomDADataSet::ProviderGetDefaultOrder() {
  const String OrderBy = GetOrderBy();
  if (OrderBy.empty())
    return nullptr;
  auto Result = std::make_unique<TIndexDef>();
  String Fields, DescFields, Last;
  auto Append = [](String& List, const String& Name) {
    if (!List.empty())
      List += u";";
    List += Name;
  };
  TBoolParser Parser(OrderBy);
  Parser.SetDecSeparator(u'.');
  for (int Code = Parser.GetNextToken(); Code != TokenEnd; Code = Parser.GetNextToken()) {
    const String& Lexem = Parser.Lexem();
    if (Code == TokenIdent || Code == TokenString) {
      String Name = Lexem;
      if (Code == TokenString && Name.size() >= 2)
        Name = Name.substr(1, Name.size() - 2);
      if (FindField(Name)) {
        Append(Fields, Name);
        Last = Name;
      } else if (SameText(Name, u"DESC") && !Last.empty()) {
        Append(DescFields, Last);
      }
    } else if (Code == TokenNumber) {
      int N = 0;
      if (!TryStrToInt(Lexem, N) || N < 1 || N > FieldDefs()->Count())
        continue;
      Last = FieldDefs()->Items(N - 1)->Name();
      Append(Fields, Last);
    } else if (SameText(Lexem, u"DESC") && !Last.empty()) {
      Append(DescFields, Last);
    }
  }
  Result->SetFields(Fields);
  Result->SetDescFields(DescFields);
  return Result;
}

} // namespace renovo
