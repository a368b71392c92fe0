// access/DADataSetUpdater.cpp - TDADataSetUpdater's statements: choosing
// the text of a statement type, the update query that runs it, parameters
// from the record, execution with row-count checks, values read back, and
// batches of cached updates.
//
// One statement goes through PerformSQL:
//   PrepareUpdateSQL (text: update object, SQL list, or generated; the
//   update query of the type) -> WriteUQParams (values from the record) ->
//   ExecuteUpdate -> post-processing (rows counted, refreshed row or return
//   parameters written into the record).
// While cached updates are applied in batches, each record's statement is
// only appended (text with "P_<n>_" parameter names, parameters copied into
// the batch statement's query, whose parameters the batch collects);
// FlushBatch runs them as one statement.
#include "access/DADataSetUpdater.h"

#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "access/DASQLMonitor.h"
#include "access/DAUpdateSQL.h"
#include "access/DBAccessUtils.h"
#include "core/CLRClasses.h"
#include "core/MemUtils.h"
#include "rtl/ScopeExit.h"

#include <cmath>
#include <exception>

namespace renovo {

RENOVO_CLASS_IMPL(TDADataSetUpdater, TDataSetUpdater)

TDADataSetUpdater::TDADataSetUpdater(TDataSetService* AOwner)
    : TDataSetUpdater(AOwner), FDADataSet(static_cast<TCustomDADataSet*>(FDataSet)),
      FDADataSetService(static_cast<TDADataSetService*>(AOwner)),
      FParamsInfo(std::make_unique<TDAParamsInfo>()),
      FBatchSQLs(std::make_unique<WideStringBuilder>(100)) {}

TDADataSetUpdater::~TDADataSetUpdater() {
  for (TObjectPtr<TComponent>& Query : FOwnedQueries)
    Query.reset();
}

bool BaseSQLForRefreshWhere = false;

// A keyword at the start of Text (any case) followed by a non-name
// character or the end: the rest, trimmed, in Rest.
static bool StartsWithKeyword(const String& Text, StringView Keyword, String& Rest) {
  const size_t N = Keyword.size();
  if (Text.size() < N || !AnsiSameText(StringView(Text).substr(0, N), Keyword))
    return false;
  if (Text.size() > N) {
    const Char C = Text[N];
    if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
        C == u'_' || C == u'$' || C == u'#')
      return false;
  }
  Rest = Trim(Text.substr(N));
  return true;
}

// A generated text into a statement, its parameter and macro scans held
// off as asked.
static void SetStatementText(TCustomDASQL* Statement, const String& Text, bool LockScanParams,
                             bool LockMacros);

// ---------------------------------------------------------------------------
// Small answers

TDASQLGenerator* TDADataSetUpdater::SQLGenerator() const {
  return FDADataSetService->SQLGenerator();
}

void TDADataSetUpdater::SetUpdateQuery(TComponent* Query) {
  FUpdateQuery = Query;
  FUpdateQueryDataSet = dynamic_cast<TCustomDADataSet*>(Query);
  FUpdateQuerySQL = FUpdateQueryDataSet ? nullptr : dynamic_cast<TCustomDASQL*>(Query);
}

TDAParams* TDADataSetUpdater::UpdateQueryParams() const {
  if (TCustomDADataSet* DS = UpdateDataSet())
    return DS->Params();
  if (TCustomDASQL* SQL = UpdateSQLComponent())
    return SQL->Params();
  return nullptr;
}

TCRCommand* TDADataSetUpdater::UpdateCommand() const {
  if (TCustomDADataSet* DS = UpdateDataSet())
    return DS->GetICommand();
  if (TCustomDASQL* SQL = UpdateSQLComponent())
    return SQL->GetICommand();
  return nullptr;
}

// The generator's service asks the engine, which stands above the
// generator.
TCRCommand* TDASQLGeneratorService::GetUpdateCommand() {
  TDADataSetUpdater* Updater = FDataSet->Updater();
  return Updater ? Updater->UpdateCommand() : nullptr;
}

TStrings* TDADataSetUpdater::UpdateQuerySQL() const {
  if (TCustomDADataSet* DS = UpdateDataSet())
    return DS->SQL();
  if (TCustomDASQL* SQL = UpdateSQLComponent())
    return SQL->SQL();
  return nullptr;
}

TRecordBuffer TDADataSetUpdater::NewRecBuf() const {
  if (FDADataSet->InCacheProcessing())
    return FDADataSet->FNewCacheRecBuf;
  return FDADataSet->ActiveBuffer();
}

bool TDADataSetUpdater::InCachedUpdates() const {
  return FDADataSet->CachedUpdates();
}

void TDADataSetUpdater::SetParamDirection(TDAParam* Param) {
  Param->SetParamType(ptInput);
}

bool TDADataSetUpdater::NeedReturnParams() {
  return FDADataSet->Options()->ReturnParams() || FDADataSet->DMLRefresh();
}

bool TDADataSetUpdater::NeedRefreshAfterDML() {
  return !FDADataSet->DMLRefresh() || FDADataSet->Options()->FullRefresh();
}

bool TDADataSetUpdater::NeedReleaseConnection() {
  return (FDADataSet->State() == dsEdit && NeedConnectOnEdit()) ||
         (FDADataSet->State() == dsInsert && NeedConnectOnInsert());
}

bool TDADataSetUpdater::ValuesEqual(const Variant& Value1, const Variant& Value2) {
  if (VariantsEqual(Value1, Value2))
    return true;
  // Date-times as the record engine compares them: within about a
  // millisecond.
  auto IsDateTime = [](const Variant& V) { return V.VType() == varDate || VarIsSQLTimeStamp(V); };
  if (Value1.VType() != Value2.VType() || !IsDateTime(Value1))
    return false;
  return std::fabs(Value1.AsDouble() - Value2.AsDouble()) <= 1.15e-08;
}

// ---------------------------------------------------------------------------
// Record-engine entries

bool TDADataSetUpdater::PerformAppend() {
  const bool Result = PerformSQL(String(), TStatementTypes{stInsert});
  if (!Result) {
    if (FDADataSet->Options()->StrictUpdate())
      DatabaseErrorFmt(LoadResString(SUpdateRecordsFailed), {0});
    return false;
  }
  if (BatchUpdate())
    return true;
  SetIdentityFieldValue();
  if (TCustomDADataSet* DS = UpdateDataSet())
    FDADataSet->FLastInsertId = DS->LastInsertId();
  if (FDADataSet->RefreshOptions().Contains(roAfterInsert) && NeedRefreshAfterDML())
    PerformRefreshInUpdate();
  return true;
}

bool TDADataSetUpdater::PerformUpdate() {
  return PerformUpdateDelete(stUpdate);
}

bool TDADataSetUpdater::PerformDelete() {
  return PerformUpdateDelete(stDelete);
}

bool TDADataSetUpdater::BatchUpdate() {
  return BatchUpdateSupported() && FDADataSet->InCacheProcessing() &&
         FDADataSet->Options()->UpdateBatchSize() > 1 && !FDADataSet->UpdateObject();
}

bool TDADataSetUpdater::BatchIsFull() {
  return BatchUpdate() && FBatchStatements > 0 &&
         FBatchStatements >= FDADataSet->Options()->UpdateBatchSize();
}

void TDADataSetUpdater::ClearBatch() {
  FBatchSQLs->SetLength(0);
  // The parameter objects stay for the next batch (AppendToBatch).
  FBatchParamCount = 0;
  FBatchStatements = 0;
}

TDAParam* TDADataSetUpdater::NextBatchParam(TDAParams* Batch, const TDAParam* Source) {
  const int Index = FBatchParamCount++;
  if (Index < Batch->Count()) {
    TDAParam* P = Batch->Items(Index);
    // Taken again as new: no name (so that it shares no value with a
    // namesake), not bound; one of another type, holding an object (a
    // blob) or an array of values is made afresh instead.
    if (P->DataType() == Source->DataType() && !P->IsSharedObjectDataType(P->DataType()) &&
        P->ValueCount() <= 1) {
      if (!P->Name().empty())
        P->SetName(String());
      P->SetBound(false);
      return P;
    }
    P->Free();
    auto* Made = static_cast<TDAParam*>(Batch->Add());
    Made->SetIndex(Index);
    return Made;
  }
  return static_cast<TDAParam*>(Batch->Add());
}

void TDADataSetUpdater::AppendToBatch(TDAParams* Params) {
  TDAParams* Batch = BatchParams();
  const String Prefix = u"P_" + IntToStr(FBatchStatements - 1) + u"_";
  Batch->BeginUpdate();
  auto EndUpdate = ScopeExit([Batch] { Batch->EndUpdate(); });
  for (int I = 0; I < Params->Count(); ++I) {
    TDAParam* Source = Params->Items(I);
    TDAParam* P = NextBatchParam(Batch, Source);
    // Type and value before the name: a parameter without a name looks
    // for no namesake in the (long) batch list.
    P->SetDataType(Source->DataType());
    P->SetSubDataType(Source->SubDataType());
    P->SetParamType(Source->ParamType());
    P->SetSize(Source->Size());
    P->SetNational(Source->National());
    if (Source->IsNull())
      P->Clear();
    else
      P->SetValue(Source->Value());
    const String& Name = Source->Name();
    P->SetName(Name.rfind(Prefix, 0) == 0 ? Name : Prefix + Name);
  }
}

TDAParams* TDADataSetUpdater::BatchParams() {
  TComponent*& Query = FUpdateComponents[stBatchUpdate];
  if (!Query) {
    TCustomDAConnection* Conn = FDADataSet->UsedConnection();
    RENOVO_ASSERT(Conn);
    FOwnedQueries[stBatchUpdate].reset(Conn->CreateDataSet(nullptr));
    Query = FOwnedQueries[stBatchUpdate].get();
    static_cast<TCustomDADataSet*>(Query)->SetParamCheck(false);
  }
  return static_cast<TCustomDADataSet*>(Query)->Params();
}

void TDADataSetUpdater::FlushBatch() {
  if (FBatchStatements == 0)
    return;
  auto Clear = ScopeExit([this] { ClearBatch(); });
  // Parameters kept from a longer batch before are not this one's.
  TDAParams* Batch = BatchParams();
  while (Batch->Count() > FBatchParamCount)
    Batch->Items(Batch->Count() - 1)->Free();
  PerformSQL(String(), TStatementTypes{stBatchUpdate});
}

// ---------------------------------------------------------------------------
// PerformSQL

bool TDADataSetUpdater::PerformSQL(const String& SQL, TStatementTypes StatementTypes) {
  FDADataSet->BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeExit([this] { FDADataSet->EndConnection(); });
  PrepareUpdateSQL(SQL, StatementTypes, /*Generate=*/true);
  if (Trim(FStatementText).empty())
    return false;
  TDAParams* Params = UpdateQueryParams();
  const bool IsBatch = StatementTypes == TStatementTypes{stBatchUpdate};
  // The batch's query collected its parameters already.
  if (!IsBatch)
    WriteUQParams(StatementTypes);
  const bool Batching = BatchUpdate() && !IsBatch;

  TCustomDADataSet* DS = UpdateDataSet();
  auto CloseQuery = ScopeExit([&] {
    if (DS)
      DS->Close();
    // A blob parameter shares the record's blob: only the reference goes.
    if (!IsBatch)
      for (int I = 0; I < Params->Count(); ++I)
        if (Params->Items(I)->IsSharedObjectDataType(Params->Items(I)->DataType()) &&
            Params->Items(I)->ValueCount() <= 1)
          Params->Items(I)->SetParamObject(nullptr);
  });
  if (!Batching) {
    Params->SetParamsChangeType(ctUserChecked);
    auto Reset = ScopeExit([Params] { Params->SetParamsChangeType(ctGenerated); });
    if (FDADataSet->HasBeforeUpdateExecute()) {
      FDADataSet->FBeforeUpdateExecute(FDADataSet, StatementTypes, Params);
      for (int I = 0; I < Params->Count(); ++I) {
        TDAParam* P = Params->Items(I);
        if (P->DataType() == ftUnknown && P->ParamType() != ptResult)
          DatabaseErrorFmt(LoadResString(SUnknownParamDataTypeOf), {P->Name()});
      }
    }
    ExecuteUpdate(StatementTypes);
  }

  // Post-processing.
  const TStatementTypes CheckDeleted{stRefreshCheckDeleted};
  const TStatementTypes Quick{stRefreshQuick};
  const bool StrictUpdate = FDADataSet->Options()->StrictUpdate();
  if (DS && StatementTypes == CheckDeleted) {
    ProcessRefreshCheckDeleted();
  } else if (DS && StatementTypes == Quick) {
    ProcessRefreshQuick();
  } else if (DS && (StatementTypes.Contains(stLock) || StatementTypes.Contains(stRefresh)) &&
             DS->IsQuery()) {
    const int Count = DS->RecordCount();
    FDADataSet->FRowsAffected = Count;
    if (StrictUpdate && Count != 1)
      DatabaseErrorFmt(LoadResString(SRefreshFailed), {Count});
    const TRefreshOptions Options = FDADataSet->RefreshOptions();
    if (StatementTypes.Contains(stRefresh) ||
        (StatementTypes.Contains(stLock) &&
         (FCheckMode == cmException || FCheckMode == cmRefresh) && !Options.Contains(roBeforeEdit)))
      ReadRefreshRow(StatementTypes);
  } else if (!Batching) {
    const int Rows = DS ? DS->RowsAffected() : UpdateSQLComponent()->RowsAffected();
    FDADataSet->FRowsAffected = Rows;
    if (StrictUpdate && (Rows == 0 || Rows > 1) && !IsBatch) {
      if (StatementTypes.Contains(stLock))
        DatabaseError(LoadResString(SRecordChanged));
      DatabaseErrorFmt(LoadResString(SUpdateRecordsFailed), {Rows});
    }
    if (NeedReturnParams() || StatementTypes.Contains(stRefresh)) {
      if (RefreshByUpdateQuery())
        ReadRefreshRow(StatementTypes);
      else
        ReadReturnParams();
    }
  }
  if (TCRRecordSet* RS = FDADataSet->GetIRecordSet())
    if (TRecordBuffer Buf = NewRecBuf(); Buf && !Batching)
      for (int I = 0; I < RS->Fields()->Count(); ++I)
        RS->SetChanged(RS->Fields()->Items(I), Buf, false);
  if (StatementTypes.Contains(stLock)) {
    TCustomDAConnection* Conn = FDADataSet->UsedConnection();
    if (Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn) && FFixedTransaction) {
      RENOVO_ASSERT(DS);
      if (!DS->IsQuery())
        TDBAccessUtils::DecUnCommitedStatementCount(FFixedTransaction);
    }
  }
  if (!Batching && FDADataSet->HasAfterUpdateExecute())
    FDADataSet->FAfterUpdateExecute(FDADataSet, StatementTypes, Params);
  return true;
}

// ---------------------------------------------------------------------------
// Choosing the text and the update query

String TDADataSetUpdater::GetUpdateStatement(TStatementType StatementType) {
  TStrings* List = FDADataSet->UpdateSQL(StatementType);
  if (!List)
    return String();
  String Result = List->Text();
  String Rest;
  if (StatementType == stRefresh) {
    if (StartsWithKeyword(Trim(Result), u"WHERE", Rest)) {
      const String Base = BaseSQLForRefreshWhere ? FDADataSet->Command()->StatementFinalSQL()
                                                 : FDADataSet->FinalSQL();
      Result = FDADataSet->SQLAddWhere(Base, Rest);
    }
  } else if (StatementType == stLock) {
    const String Trimmed = Trim(Result);
    if (StartsWithKeyword(Trimmed, u"FOR", Rest))
      Result = GetUpdateStatement(stRefresh) + u"\r\n" + Trimmed;
  }
  return Result;
}

void TDADataSetUpdater::CheckUpdateQuery(TStatementType StatementType) {
  TCustomDAConnection* Conn = FDADataSet->UsedConnection();
  TComponent* Query = FUpdateComponents[StatementType];
  if (!Query) {
    RENOVO_ASSERT(Conn);
    FOwnedQueries[StatementType].reset(Conn->CreateDataSet(nullptr));
    Query = FOwnedQueries[StatementType].get();
    FUpdateComponents[StatementType] = Query;
  }
  SetUpdateQuery(Query);
  // The transaction the statement runs in.
  TDATransaction* Trans = FFixedTransaction;
  if (!Trans) {
    TDATransaction* UpdTrans = FDADataSet->UpdateTransaction();
    if ((StatementType == stRefresh || StatementType == stCustom) &&
        (!UpdTrans || !UpdTrans->Active()))
      Trans = FDADataSet->UsedTransaction();
    else
      Trans = FDADataSet->UsedUpdateTransaction();
  }
  if (auto* DS = dynamic_cast<TCustomDADataSet*>(Query)) {
    if (DS->Connection() != Conn)
      DS->SetConnection(Conn);
    DS->FLockDebug = true;
    DS->Close();
    if (DS->Transaction() != Trans)
      DS->SetTransaction(Trans);
    DS->CheckIRecordSet();
    DS->CheckDataSetService();
    if (TCRRecordSet* RS = DS->GetIRecordSet())
      RS->SetComponent(DS);
    // The batch's parameters are collected in it (BatchParams).
    if (StatementType == stBatchUpdate)
      DS->SetParamCheck(false);
    DS->SetReadOnly(true);
    TDADataSetOptions* Own = FDADataSet->Options();
    TDADataSetOptions* Opt = DS->Options();
    Opt->SetNumberRange(false);
    Opt->SetTrimFixedChar(Own->TrimFixedChar());
    Opt->SetTrimVarChar(Own->TrimVarChar());
    Opt->SetSetEmptyStrToNull(Own->SetEmptyStrToNull());
    Opt->SetFullRefresh(Own->FullRefresh());
    Opt->SetInsertAllSetFields(Own->InsertAllSetFields());
    Opt->SetCompressBlobMode(Own->CompressBlobMode());
    if (!Opt->FlatBuffers())
      Opt->SetFlatBuffers(true);
    if ((StatementType == stRefresh || StatementType == stRefreshQuick ||
         StatementType == stRefreshCheckDeleted) &&
        Opt->LongStrings() != Own->LongStrings())
      Opt->SetLongStrings(Own->LongStrings());
  } else if (auto* SQL = dynamic_cast<TCustomDASQL*>(Query)) {
    if (SQL->Connection() != Conn)
      SQL->SetConnection(Conn);
    SQL->SetLockDebug(true);
    if (SQL->Transaction() != Trans)
      SQL->SetTransaction(Trans);
  } else {
    const std::string Text = "FUpdateQuery is " + StringToUtf8(Query->ClassName());
    AssertionFailed(Text.c_str(), __FILE__, __LINE__);
  }
  PrepareUpdateQuery(StatementType);
}

void TDADataSetUpdater::PrepareUpdateSQL(const String& SQL, TStatementTypes StatementTypes,
                                         bool Generate) {
  FParamsInfo->Clear();
  FIsUsedIndexNameForFields = false;
  if (StatementTypes.Contains(stLock) && StatementTypes.Contains(stRefresh))
    StatementTypes.Exclude(stRefresh);
  TStatementType Type = stCustom;
  int Members = 0;
  for (int T = 0; T <= stRecCount; ++T)
    if (StatementTypes.Contains(static_cast<TStatementType>(T))) {
      Type = static_cast<TStatementType>(T);
      ++Members;
    }
  if (Members != 1)
    Type = stCustom;

  SetUpdateQuery(nullptr);
  TCustomDAUpdateSQL* UpdateObject = FDADataSet->UpdateObject();
  if (UpdateObject)
    if (TComponent* User = UpdateObject->ObjectOf(Type)) {
      SetUpdateQuery(User);
      // A component given without a connection runs on the data set's.
      if (auto* UserSQL = dynamic_cast<TCustomDASQL*>(User); UserSQL && !UserSQL->Connection())
        UserSQL->SetConnection(FDADataSet->UsedConnection());
      else if (auto* UserDS = dynamic_cast<TCustomDADataSet*>(User);
               UserDS && !UserDS->Connection())
        UserDS->SetConnection(FDADataSet->UsedConnection());
      auto* UserDS = dynamic_cast<TCustomDADataSet*>(User);
      if (!(UserDS && UserDS->IsSQLOptional())) {
        TStrings* Text = UpdateQuerySQL();
        if (!Text || Text->Count() == 0)
          DatabaseError(LoadResString(SUpdateObjectEmptySQL));
      }
    }
  const bool Internal = !FUpdateQuery;
  if (Internal)
    CheckUpdateQuery(Type);
  if (!FUpdateQuery) {
    int Bits = 0;
    for (int T = 0; T <= stRecCount; ++T)
      if (StatementTypes.Contains(static_cast<TStatementType>(T)))
        Bits |= 1 << T;
    const std::string Text = "FUpdateQuery = nil. StatementTypes = " + std::to_string(Bits);
    AssertionFailed(Text.c_str(), __FILE__, __LINE__);
  }

  const bool Batching = BatchUpdate();
  String S;
  bool Generated = false;
  if (Internal) {
    const bool Writes = StatementTypes.Contains(stInsert) || StatementTypes.Contains(stUpdate) ||
                        StatementTypes.Contains(stDelete) || StatementTypes.Contains(stBatchUpdate);
    const bool AutoCommit = Writes && FDADataSet->AutoCommit();
    if (TCustomDADataSet* DS = UpdateDataSet())
      DS->SetAutoCommit(AutoCommit);
    else
      UpdateSQLComponent()->SetAutoCommit(AutoCommit);
    S = SQL;
    if (Type == stBatchUpdate) {
      S = WrapBatchSQL(FBatchSQLs->ToString());
    } else if (S.empty()) {
      if (UpdateObject)
        if (TStrings* List = UpdateObject->SQLOf(Type))
          S = List->Text();
      if (S.empty()) {
        S = GetUpdateStatement(Type);
        if (!S.empty() && FDADataSet->MacroCount() > 0)
          FDADataSet->Macros()->Expand(S);
      }
    }
    if (Trim(S).empty() && Generate) {
      TDASQLGenerator* Gen = SQLGenerator();
      const int Index = Batching ? FBatchStatements : -1;
      const bool Substitute =
          !(StatementTypes.Contains(stRefreshQuick) ||
            StatementTypes.Contains(stRefreshCheckDeleted) ||
            (StatementTypes.Contains(stRefresh) &&
             (FDADataSet->ParamCount() > 0 || FDADataSet->Options()->FullRefresh())));
      Gen->SetIRecordSet(FDADataSet->GetIRecordSet());
      Gen->SetSubstituteParamName(Substitute);
      const bool ModifiedOnly = !(FDADataSet->ComponentState().Contains(csDesigning) ||
                                  FDADataSet->Options()->UpdateAllFields());
      S = Gen->GenerateSQL(FParamsInfo.get(), static_cast<_TStatementType>(Type), ModifiedOnly,
                           Index);
      FIsUsedIndexNameForFields = Gen->IsUsedIndexNameForFields();
      Generated = true;
      TDAParams* Params = UpdateQueryParams();
      if (Substitute) {
        Params->BeginUpdate();
        auto EndUpdate = ScopeExit([Params] { Params->EndUpdate(); });
        Params->Clear();
        for (int I = 0; I < FParamsInfo->Count(); ++I) {
          TDAParamInfo* Info = FParamsInfo->GetItem(I);
          auto* P = static_cast<TDAParam*>(Params->Add());
          P->SetName(Info->ParamName);
          P->SetParamType(static_cast<TParamType>(Info->ParamType));
        }
      }
      TCustomDAConnection* Conn = FDADataSet->UsedConnection();
      // A statement of the batch only joins the batch text.
      const bool InBatch = Batching && Type != stBatchUpdate;
      if (!InBatch && (FQueryTexts[Type] != S || !FDADataSet->Options()->PrepareUpdateSQL() ||
                       (Conn && Conn->Options()->DisconnectedMode()))) {
        FQueryTexts[Type] = S;
        const bool LockMacros = Type == stInsert || Type == stUpdate || Type == stDelete;
        TCustomDASQL* Statement =
            UpdateDataSet() ? UpdateDataSet()->Command() : UpdateSQLComponent();
        SetStatementText(Statement, S, Substitute, LockMacros);
      }
    }
  }

  if (Batching && Type != stBatchUpdate && Type != stLock && Type != stRefresh) {
    if (!Generated && !S.empty()) {
      TCRCommand* Command = FDADataSet->GetICommand();
      S = Command->ParseSQL(S, nullptr, u":P_" + IntToStr(FBatchStatements) + u"_");
    }
    if (!Trim(S).empty()) {
      if (FBatchStatements > 0)
        FBatchSQLs->Append(u"\r\n");
      FBatchSQLs->Append(S);
      FBatchSQLs->Append(GetBatchStatementDelimiter());
      ++FBatchStatements;
    }
  }

  if (!Generated && Internal && !S.empty() && FQueryTexts[Type] != S) {
    FQueryTexts[Type] = S;
    if (Type != stBatchUpdate)
      UpdateQueryParams()->Clear();
    UpdateQuerySQL()->SetText(S);
  }
  if (Internal)
    FStatementText = S;
  else if (TStrings* Text = UpdateQuerySQL())
    FStatementText = Text->Text();

  TCustomDAConnection* Conn = FDADataSet->UsedConnection();
  // A statement collected into a batch never runs on its own; the batch
  // statement itself keeps its preparation while its text stays the same.
  if (FDADataSet->Options()->PrepareUpdateSQL() && !(Conn && Conn->Options()->DisconnectedMode()) &&
      (!Batching || Type == stBatchUpdate)) {
    if (TCustomDADataSet* DS = UpdateDataSet())
      DS->Options()->SetAutoPrepare(true);
    else if (TCustomDASQL* SQLComp = UpdateSQLComponent(); SQLComp && !SQLComp->Prepared())
      SQLComp->Prepare();
  }
}

// ---------------------------------------------------------------------------
// Parameters

TField* TDADataSetUpdater::FindParamField(String& Name, bool& Old, bool& Master, int& FieldNo) {
  Old = false;
  Master = false;
  FieldNo = -1;
  TDataSet* MasterDataSet = nullptr;
  if (FDADataSet->MasterSource() && !FDADataSet->MasterFields().empty())
    MasterDataSet = FDADataSet->MasterSource()->DataSet();
  const String Full = Name;
  String Short = Name;
  if (Short.size() > 4 && AnsiSameText(Short.substr(0, 4), u"OLD_")) {
    Old = true;
    Short = Short.substr(4);
  } else if (MasterDataSet && Short.size() > 4 && AnsiSameText(Short.substr(0, 4), u"MAS_")) {
    Master = true;
    Short = Short.substr(4);
  }
  if (Old || Master) {
    // A field named with the prefix itself wins.
    if (TField* Own = FDADataSet->FindField(Full)) {
      Old = Master = false;
      return Own;
    }
    if (MasterDataSet)
      if (TField* Own = MasterDataSet->FindField(Full)) {
        Old = false;
        Master = true;
        return Own;
      }
    Name = Short;
  }
  if (Master)
    return MasterDataSet->FindField(Name);
  if (!Name.empty() && Name[0] >= u'0' && Name[0] <= u'9') {
    FieldNo = StrToIntDef(Name, -1);
    if (FieldNo > 0 && FieldNo <= FDADataSet->Fields()->Count())
      return FDADataSet->Fields()->Fields(FieldNo - 1);
    return nullptr;
  }
  if (TCRRecordSet* RS = FDADataSet->GetIRecordSet()) {
    TCRTableInfo* Table = RS->UpdatingTableInfo();
    for (int I = 0; I < RS->Fields()->Count(); ++I) {
      auto* Desc = dynamic_cast<TCRFieldDesc*>(RS->Fields()->Items(I));
      if (Desc && Desc->TableInfo() == Table && Table && AnsiSameText(Desc->ActualName(), Name))
        if (TField* F = FDADataSet->FindField(Desc->Name()))
          return F;
    }
  }
  return FDADataSet->FindField(Name);
}

void TDADataSetUpdater::ReadParamValue(TDAParam* Param, TField* Field, bool Old, bool Master) {
  if (IsParamTyped(Param) && (Param->ParamType() == ptOutput || Param->ParamType() == ptResult)) {
    Param->SetDataType(Field->DataType());
    Param->Clear();
    return;
  }
  if (Master) {
    Param->AssignFieldValue(Field, Old ? Field->OldValue() : Field->Value());
    return;
  }
  TCRRecordSet* RS = FDADataSet->GetIRecordSet();
  TFieldDesc* Desc = nullptr;
  if (Field->FieldNo() > 0)
    Desc = RS->Fields()->FindField(Field->FieldName());
  if (!Desc)
    Desc = RS->Fields()->FindField(Field->FieldName());
  if (!Desc)
    DatabaseErrorFmt(LoadResString(SNoCorrespondParam), {Param->Name()});
  FDADataSet->AssignFieldDescToParam(Param, Desc, Old);
}

void TDADataSetUpdater::WriteUQParams(TStatementTypes StatementTypes) {
  TDAParams* Params = UpdateQueryParams();
  TCRRecordSet* RS = FDADataSet->GetIRecordSet();
  const bool Batching = BatchUpdate();
  const bool RefreshQuick =
      StatementTypes.Contains(stRefreshQuick) || StatementTypes.Contains(stRefreshCheckDeleted);
  // A statement of a batch is written into its own query's parameters
  // first and copied to the batch's at the end (AppendToBatch).
  auto Append = ScopeExit([&] {
    if (Batching && std::uncaught_exceptions() == 0)
      AppendToBatch(Params);
  });
  const int First = 0;
  TDAParams* Target = Params;
  const int InfoCount = FParamsInfo->Count();
  const int Count = Target->Count();
  TSQLInfo* Info = FDADataSet->GetICommand() ? FDADataSet->GetICommand()->SQLInfo() : nullptr;
  for (int I = First; I < Count; ++I) {
    TDAParam* Param = Target->Items(I);
    int InfoNo = I - First;
    if (!Batching && StatementTypes.Contains(stRefresh) && InfoCount > 0)
      InfoNo = I - (Count - InfoCount);
    TField* Field = nullptr;
    bool Old = false, Master = false;
    int FieldNo = -1;
    String Name;
    if (InfoCount > 0 && !RefreshQuick &&
        ((InfoNo >= 0 && InfoNo < InfoCount) || !StatementTypes.Contains(stRefresh))) {
      TDAParamInfo* PI = FParamsInfo->GetItem(InfoNo);
      Field = PI->FieldDesc ? FDADataSet->FindField(PI->FieldDesc->Name()) : nullptr;
      Old = PI->Old;
      if (!Field && PI->FieldDesc) {
        // A descriptor without a field object: straight from the record.
        FDADataSet->AssignFieldDescToParam(Param, PI->FieldDesc,
                                           Old && !(FDADataSet->State() == dsInsert));
        if (!IsParamTyped(Param))
          SetParamDirection(Param);
        continue;
      }
    } else {
      Name = Info ? Info->UnQuote(Param->Name()) : Param->Name();
      if (Batching && Name.size() > 2 && Name.compare(0, 2, u"P_") == 0) {
        size_t Pos = 2;
        while (Pos < Name.size() && Name[Pos] >= u'0' && Name[Pos] <= u'9')
          ++Pos;
        if (Pos > 2 && Pos < Name.size() && Name[Pos] == u'_')
          Name = Name.substr(Pos + 1);
      }
      const bool RefreshOfDetail = StatementTypes.Contains(stRefresh) &&
                                   FDADataSet->MasterSource() && FDADataSet->ParamCount() > 0 &&
                                   FDADataSet->MasterFields().empty() &&
                                   FDADataSet->DetailFields().empty();
      if (!(RefreshOfDetail && FDADataSet->FindParam(Name)))
        Field = FindParamField(Name, Old, Master, FieldNo);
    }
    if (Field) {
      const bool UseOld =
          Old && (!(FDADataSet->State() == dsInsert) || FDADataSet->InDeferredPost());
      ReadParamValue(Param, Field, UseOld, Master);
    } else {
      RENOVO_ASSERT(!Name.empty());
      TFieldDesc* Desc = nullptr;
      if (FieldNo > 0 && FieldNo <= RS->Fields()->Count())
        Desc = RS->Fields()->Items(FieldNo - 1);
      if (!Desc)
        Desc = RS->Fields()->FindField(Name);
      if (!IsParamTyped(Param))
        SetParamDirection(Param);
      TDAParam* Own = FDADataSet->FindParam(Name);
      if (Desc && (Desc->DataType() == dtObject || Desc->DataType() == dtArray ||
                   Desc->DataType() == dtTable)) {
        FDADataSet->AssignFieldDescToParam(Param, Desc, false);
      } else if (Own && (StatementTypes.Contains(stRefresh) || RefreshQuick ||
                         Own->ParamType() == ptResult)) {
        Param->Assign(Own);
      } else if (Desc) {
        FDADataSet->AssignFieldDescToParam(Param, Desc, false);
      } else if (!FDADataSet->HasBeforeUpdateExecute() && Param->ParamType() != ptOutput &&
                 Param->ParamType() != ptResult) {
        DatabaseErrorFmt(LoadResString(SNoCorrespondParam), {Param->Name()});
      }
      continue;
    }
    if (!IsParamTyped(Param))
      SetParamDirection(Param);
  }
  // A refresh of the changed rows runs the detail's own statement: its
  // master parameters take the master's values, not a namesake field's.
  if (RefreshQuick && !FDADataSet->Options()->LocalMasterDetail() && FDADataSet->IsMasterActive())
    FDADataSet->SetMasterParams(Params, nullptr);
}

// ---------------------------------------------------------------------------
// Execution and values read back

void TDADataSetUpdater::ExecuteUpdate(TStatementTypes StatementTypes) {
  TCustomDAConnection* Conn = FDADataSet->UsedConnection();
  const bool Monitoring = !FDADataSet->FLockDebug && Conn &&
                          IsMonitoring(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet->Debug());
  String Caption;
  static const char16_t* const Names[] = {u"Query",       u"Insert",       u"Update",
                                          u"Delete",      u"Lock",         u"Refresh",
                                          u"Custom",      u"RefreshQuick", u"RefreshCheckDeleted",
                                          u"BatchUpdate", u"RecCount"};
  for (int T = 0; T <= stRecCount; ++T)
    if (StatementTypes.Contains(static_cast<TStatementType>(T))) {
      if (!Caption.empty())
        Caption += u",";
      Caption += Names[T];
    }
  uint32_t MessageID = 0;
  TStrings* Text = UpdateQuerySQL();
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet, Text->Text(),
                   UpdateQueryParams(), Caption, MessageID, /*BeforeEvent=*/true);
  if (TCustomDADataSet* DS = UpdateDataSet())
    DS->Execute();
  else
    UpdateSQLComponent()->Execute();
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet, Text->Text(),
                   UpdateQueryParams(), Caption, MessageID, /*BeforeEvent=*/false);
}

void TDADataSetUpdater::ReadReturnParams() {
  TDAParams* Params = UpdateQueryParams();
  TCRRecordSet* RS = FDADataSet->GetIRecordSet();
  TRecordBuffer Buf = NewRecBuf();
  if (!Buf)
    return;
  const int InfoCount = FParamsInfo->Count();
  for (int I = 0; I < Params->Count(); ++I) {
    TDAParam* Param = Params->Items(I);
    const TParamType Dir = Param->ParamType();
    if (IsParamTyped(Param) && Dir != ptOutput && Dir != ptInputOutput && Dir != ptResult)
      continue;
    TField* Field = nullptr;
    bool Old = false, Master = false;
    if (InfoCount > 0) {
      if (I >= InfoCount)
        continue;
      TDAParamInfo* PI = FParamsInfo->GetItem(I);
      Old = PI->Old;
      Field = PI->FieldDesc ? FDADataSet->FindField(PI->FieldDesc->Name()) : nullptr;
    } else {
      String Name = Param->Name();
      int FieldNo = -1;
      Field = FindParamField(Name, Old, Master, FieldNo);
      if (Master)
        continue;
    }
    if (!Field || Old || !FDADataSet->IsFieldUpdatable(Field))
      continue;
    TFieldDesc* Desc = RS->Fields()->FindField(Field->FieldName());
    if (!Desc)
      continue;
    Variant Current;
    RS->GetFieldAsVariant(Desc, Buf, Current);
    if (Param->IsNull()) {
      if (!RS->GetNull(Desc, Buf))
        RS->SetNull(Desc, Buf, true);
    } else {
      const Variant Value = Param->Value();
      if (!VariantsEqual(Value, Current))
        RS->PutFieldAsVariant(Desc, Buf, Value);
    }
  }
}

void TDADataSetUpdater::ReadRefreshRow(TStatementTypes StatementTypes) {
  TCustomDADataSet* DS = UpdateDataSet();
  if (!DS || DS->IsEmpty())
    return;
  TRecordBuffer Target = NewRecBuf();
  if (!Target)
    return;
  const bool CopyMode = !(StatementTypes.Contains(stLock) && FCheckMode == cmException &&
                          !FDADataSet->RefreshOptions().Contains(roBeforeEdit));
  const bool OnActive = !FDADataSet->InCacheProcessing();
  const bool Release = CopyMode && OnActive;
  if (Release)
    FDADataSet->ReleaseBufferRef(Target, /*Force=*/false);
  auto Take = ScopeExit([&] {
    if (Release)
      FDADataSet->AddBufferRef(Target);
  });
  ApplyRefreshedRow(StatementTypes, Target, CopyMode);
  if (!CopyMode)
    return;
  const bool RefreshKind = StatementTypes.Contains(stRefresh) || StatementTypes.Contains(stLock);
  if (RefreshKind && OnActive && !FRefreshInUpdate && FDADataSet->State() == dsBrowse) {
    FDADataSet->UpdateCursorPos();
    static_cast<TMemData*>(FDADataSet->Data())->RefreshRecord(Target);
  }
}

bool TDADataSetUpdater::ApplyRefreshedRow(TStatementTypes StatementTypes, TRecordBuffer RecBuf,
                                          bool CopyMode) {
  bool Changed = false;
  TCustomDADataSet* DS = UpdateDataSet();
  TCRRecordSet* Source = DS->GetIRecordSet();
  TCRRecordSet* RS = FDADataSet->GetIRecordSet();
  TRecordBuffer SourceBuf = DS->ActiveBuffer();
  TRecordBuffer OldBuf = nullptr;
  if (!CopyMode) {
    // The values the record had when read: old values while editing.
    const TDataSetState State = FDADataSet->State();
    if (FDADataSet->CachedUpdates() || State == dsEdit || State == dsInsert || State == dsSetKey) {
      const TDataSetState Back = FDADataSet->EnterTempState(dsOldValue);
      auto Leave = ScopeExit([&] { FDADataSet->LeaveTempState(Back); });
      FDADataSet->GetActiveRecBuf(OldBuf);
    }
    if (!OldBuf)
      OldBuf = RecBuf;
  }
  TDASQLGenerator* Gen = SQLGenerator();
  for (int I = 0; I < Source->Fields()->Count(); ++I) {
    TFieldDesc* From = Source->Fields()->Items(I);
    if (From->HasParent() || From->FieldDescKind() != fdkData)
      continue;
    TFieldDesc* To = nullptr;
    if (FIsUsedIndexNameForFields) {
      const int Index = Gen->DecodeFieldIndex(From->Name());
      if (Index >= 0 && Index < RS->Fields()->Count())
        To = RS->Fields()->Items(Index);
    } else {
      To = RS->Fields()->FindField(From->Name());
    }
    if (!To)
      continue;
    const bool IsObject = To->IsComplex() && To->DataType() != dtExtAStr &&
                          To->DataType() != dtExtWStr && To->DataType() != dtExtVarBytes;
    const bool RefreshKind = StatementTypes.Contains(stRefresh) ||
                             StatementTypes.Contains(stRefreshQuick) ||
                             StatementTypes.Contains(stLock);
    if (IsObject && !RefreshKind)
      continue;
    Variant Value;
    Source->GetFieldAsVariant(From, SourceBuf, Value);
    if (CopyMode) {
      if (NeedCompareOnRefresh(To)) {
        Variant Current;
        RS->GetFieldAsVariant(To, RecBuf, Current);
        if (!ValuesEqual(Current, Value)) {
          Changed = true;
          FDADataSet->FDataWasChanged = true;
        }
        if (StatementTypes.Contains(stRefreshQuick))
          AfterRefreshRecord(To, Value);
      }
      if (VarIsNull(Value) || VarIsEmpty(Value))
        RS->SetNull(To, RecBuf, true);
      else
        RS->PutFieldAsVariant(To, RecBuf, Value);
    } else if (!IsObject) {
      Variant Current;
      RS->GetFieldAsVariant(To, OldBuf, Current);
      if (!ValuesEqual(Current, Value))
        DatabaseError(LoadResString(SRecordChanged));
    }
  }
  return Changed;
}

void TDADataSetUpdater::SetIdentityFieldValue() {
  TCRFieldDesc* Identity = FDADataSetService->GetIdentityField();
  Variant Value;
  if (!Identity || !GetIdentityFieldValue(Value))
    return;
  if (TField* Field = FDADataSet->FindField(Identity->Name())) {
    const bool ReadOnly = Field->ReadOnly();
    Field->SetReadOnly(false);
    auto Back = ScopeExit([&] { Field->SetReadOnly(ReadOnly); });
    const TDataSetState Old = FDADataSet->EnterTempState(dsNewValue);
    auto Leave = ScopeExit([&] { FDADataSet->LeaveTempState(Old); });
    Field->SetValue(Value);
  } else if (TRecordBuffer Buf = NewRecBuf()) {
    FDADataSet->GetIRecordSet()->PutFieldAsVariant(Identity, Buf, Value);
  }
}

// ---------------------------------------------------------------------------
// Other entries

bool TDADataSetUpdater::PerformPSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  const TStatementType Type = UpdateKindToStatementType(UpdateKind);
  PrepareUpdateSQL(String(), TStatementTypes{Type}, /*Generate=*/false);
  TStrings* Text = UpdateQuerySQL();
  if (!Text || Text->Count() == 0) {
    // The provider writes the record itself: it needs the key fields.
    if (DeferredKeyFieldsDetection && (Type == stUpdate || Type == stDelete) &&
        FDADataSet->FOldKeyFields.empty())
      FDADataSet->DetectKeyFields(Delta);
    return false;
  }
  TDAParams* Params = UpdateQueryParams();
  for (int I = 0; I < Params->Count(); ++I) {
    TDAParam* Param = Params->Items(I);
    String Name = Param->Name();
    const bool Old = Name.size() > 4 && AnsiSameText(Name.substr(0, 4), u"OLD_");
    if (Old)
      Name = Name.substr(4);
    TField* Field = Delta->FindField(Name);
    if (!Field)
      continue;
    if (Old) {
      Param->AssignFieldValue(Field, Field->OldValue());
    } else {
      const Variant New = Field->NewValue();
      Param->AssignFieldValue(Field, VarIsEmpty(New) ? Field->OldValue() : New);
    }
  }
  ExecuteUpdate(TStatementTypes{Type});
  return true;
}

Variant TDADataSetUpdater::SelectDbValue(const String& OperationName, const String& SQL) {
  std::vector<Variant> Values = SelectDbValues(OperationName, SQL);
  return Values.empty() ? Null() : Values[0];
}

std::vector<Variant> TDADataSetUpdater::SelectDbValues(const String& OperationName,
                                                       const String& SQL) {
  CheckUpdateQuery(stCustom);
  TCustomDADataSet* DS = UpdateDataSet();
  RENOVO_ASSERT(DS);
  DS->SetSQLText(SQL);
  FQueryTexts[stCustom] = SQL;
  FDADataSet->BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeExit([this] { FDADataSet->EndConnection(); });
  TCustomDAConnection* Conn = FDADataSet->UsedConnection();
  const bool Monitoring = !FDADataSet->FLockDebug && Conn &&
                          IsMonitoring(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet->Debug());
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet, SQL, DS->Params(),
                   OperationName, MessageID, /*BeforeEvent=*/true);
  DS->Open();
  auto Close = ScopeExit([DS] { DS->Close(); });
  std::vector<Variant> Result;
  for (int I = 0; I < DS->Fields()->Count(); ++I)
    Result.push_back(DS->IsEmpty() ? Null() : DS->Fields()->Fields(I)->Value());
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(Conn), FDADataSet, SQL, DS->Params(),
                   OperationName, MessageID, /*BeforeEvent=*/false);
  return Result;
}

void TDADataSetUpdater::CloseUpdateQueries() {
  for (TComponent* Query : FUpdateComponents) {
    if (auto* DS = dynamic_cast<TCustomDADataSet*>(Query)) {
      DS->Close();
      DS->UnPrepare();
      for (int I = 0; I < DS->Params()->Count(); ++I)
        if (DS->Params()->Items(I)->IsSharedObjectDataType(DS->Params()->Items(I)->DataType()) &&
            DS->Params()->Items(I)->ValueCount() <= 1)
          DS->Params()->Items(I)->SetParamObject(nullptr);
    } else if (auto* SQL = dynamic_cast<TCustomDASQL*>(Query)) {
      SQL->UnPrepare();
    }
  }
}

void SetStatementText(TCustomDASQL* Statement, const String& Text, bool LockScanParams,
                      bool LockMacros) {
  TDADataSetUpdater::SetSQLText(Statement, Text, LockScanParams, LockMacros);
}

void TDADataSetUpdater::SetSQLText(TCustomDASQL* Statement, const String& Text, bool LockScanParams,
                                   bool LockMacros) {
  const bool OldScan = Statement->FLockScanParams, OldMacros = Statement->FLockMacros;
  Statement->FLockScanParams = LockScanParams;
  Statement->FLockMacros = LockMacros;
  auto Restore = ScopeExit([&] {
    Statement->FLockScanParams = OldScan;
    Statement->FLockMacros = OldMacros;
  });
  Statement->SetSQLText(Text);
}

// ---------------------------------------------------------------------------
// The data set's parameters from the record

void TCustomDADataSet::AssignFieldType(TDAParam* Param, TFieldDesc* FieldDesc) {
  TFieldType Type = GetFieldType(FieldDesc->DataType());
  const bool Long = FieldDesc->Length() >= 256;
  if (Type == ftString && FieldDesc->Fixed())
    Type = ftFixedChar;
  else if (Type == ftWideString && FieldDesc->Fixed())
    Type = ftFixedWideChar;
  else if (Type == ftMemo && Long)
    Type = ftString;
  else if (Type == ftWideMemo && Long)
    Type = ftWideString;
  if (Param->DataType() != Type)
    Param->SetDataType(Type);
  Param->SetSubDataType(FieldDesc->SubDataType() ? FieldDesc->SubDataType()
                                                 : FieldDesc->DataType());
  if (auto* CR = dynamic_cast<TCRFieldDesc*>(FieldDesc))
    Param->SetNational(CR->IsNational());
  Param->SetSize(FieldDesc->Length());
}

bool TCustomDADataSet::AssignFieldDescToParam(TDAParam* Param, TFieldDesc* FieldDesc, bool Old) {
  AssignFieldType(Param, FieldDesc);
  // The value of an encrypted field is encrypted on its way to the server.
  if (auto* CR = dynamic_cast<TCRFieldDesc*>(FieldDesc))
    Param->SetEncryptor(CR->Encryptor());
  TRecordBuffer Buf = nullptr;
  {
    const TDataSetState Back = EnterTempState(Old ? dsOldValue : dsNewValue);
    auto Leave = ScopeExit([&] { LeaveTempState(Back); });
    GetActiveRecBuf(Buf);
  }
  TCRRecordSet* RS = GetIRecordSet();
  // The new value of a blob is shared, not copied; an old value is read.
  if (Buf && !Old && FieldDesc->IsBlob() && Param->IsSharedObjectDataType(Param->DataType())) {
    if (TSharedObject* Obj = RS->GetFieldObject(FieldDesc, Buf)) {
      Param->SetParamObject(Obj);
      return true;
    }
  }
  Variant Value;
  if (Buf)
    RS->GetFieldAsVariant(FieldDesc, Buf, Value);
  if (VarIsNull(Value) || VarIsEmpty(Value))
    Param->Clear();
  else
    Param->SetValue(Value);
  return true;
}

} // namespace renovo
