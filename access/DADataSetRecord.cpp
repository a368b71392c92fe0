// access/DADataSetRecord.cpp - the record operations of TCustomDADataSet:
// re-reading one record or the whole result, locks, applying cached
// updates, the edit steps around which the update engine locks, refreshes
// and holds the connection, coming back to a record by its key, default
// values of new records and the settings the update engine reads.
//
// Connection holds of the edit steps: an edit (insert) that the update
// engine wants connected (NeedConnectOnEdit, NeedConnectOnInsert) takes a
// hold before PrepareEdit (PrepareInsert) and keeps it until post or
// cancel, which give it back when the engine says one was taken
// (NeedReleaseConnection, asked before the state changes); a failed start
// gives it back at once.
#include "access/DAConsts.h"
#include "access/DADataSetUpdater.h"
#include "access/DASQLGenerator.h"
#include "access/DBAccessUtils.h"
#include "core/CRParser.h"
#include "rtl/FieldClasses.h"
#include "rtl/FormatSettings.h"
#include "rtl/ScopeExit.h"

namespace renovo {

bool FullResyncAfterLocate = false;

// ---------------------------------------------------------------------------
// The current record's key

bool TCustomDADataSet::GetCurrentKeys(TFieldDescArray& KeyDescs, Variant& Values) {
  KeyDescs.clear();
  Values = Null();
  TCRRecordSet* RS = GetIRecordSet();
  if (!RS)
    return false;
  RS->GetKeyFieldDescs(KeyDescs);
  if (KeyDescs.empty())
    for (int I = 0; I < RS->Fields()->Count(); ++I) {
      TFieldDesc* Desc = RS->Fields()->Items(I);
      if (Desc->FieldDescKind() == fdkData && !Desc->HasParent() && !Desc->IsBlob() &&
          !Desc->IsObject())
        KeyDescs.push_back(Desc);
    }
  if (KeyDescs.empty())
    return false;
  TRecordBuffer Buffer = nullptr;
  const bool HasRecord = Active() && GetActiveRecBuf(Buffer);
  std::vector<Variant> Items(KeyDescs.size(), Null());
  if (HasRecord)
    for (size_t I = 0; I < KeyDescs.size(); ++I)
      RS->GetMappedFieldAsVariant(KeyDescs[I], Buffer, Items[I]);
  Values = Items.size() == 1 ? Items[0] : VarArrayOf(Items.data(), Items.size());
  return true;
}

bool TCustomDADataSet::LocateByKeys(const TFieldDescArray& KeyDescs, const Variant& Values) {
  DoBeforeScroll();
  CheckActive();
  std::vector<TFieldDesc*> Search;
  for (TFieldDesc* Desc : KeyDescs) {
    TField* Field = FindField(Desc->Name());
    TFieldDesc* Own = Field ? GetFieldDesc(Field) : nullptr;
    Search.push_back(Own ? Own : Desc);
  }
  const bool Found = LocateRecord(Search, Values, TLocateExOptions(), /*SavePos=*/false);
  if (!Found)
    return false;
  if (FullResyncAfterLocate || Data()->GetEOF() || Data()->GetBOF())
    Resync(TResyncMode());
  else
    Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

bool TCustomDADataSet::LocateRecord(const std::vector<TFieldDesc*>& KeyFields,
                                    const Variant& KeyValues, TLocateExOptions Options,
                                    bool SavePos) {
  // The search walks the rows held; rows still arriving would be missed
  // (and the list they are linked into read while it changes).
  if (NonBlocking() && Active())
    if (TCRRecordSet* RS = GetIRecordSet())
      RS->WaitForFetchEnd();
  return TMemDataSet::LocateRecord(KeyFields, KeyValues, Options, SavePos);
}

void TCustomDADataSet::GotoCurrent(TCustomDADataSet* DataSet) {
  TFieldDescArray KeyDescs;
  Variant Values;
  std::vector<TField*> Fields;
  if (DataSet->GetCurrentKeys(KeyDescs, Values))
    for (TFieldDesc* Desc : KeyDescs) {
      TField* Field = FindField(Desc->Name());
      if (!Field) {
        Fields.clear();
        break;
      }
      Fields.push_back(Field);
    }
  if (Fields.empty() || !LocateEx(Fields, Values, TLocateExOptions()))
    First();
}

void TCustomDADataSet::SetFiltered(bool Value) {
  if (Value == Filtered() || !Active()) {
    TMemDataSet::SetFiltered(Value);
    return;
  }
  TFieldDescArray KeyDescs;
  Variant Key;
  const bool HasKey = !IsEmpty() && GetCurrentKeys(KeyDescs, Key);
  TMemDataSet::SetFiltered(Value);
  if (Active() && HasKey && !IsEmpty())
    LocateByKeys(KeyDescs, Key);
}

// ---------------------------------------------------------------------------
// Refresh

void TCustomDADataSet::ReopenData() {
  try {
    TMemDataSet::ReopenData();
  } catch (const EFailOver&) {
    throw;
  } catch (...) {
    // Half-read records are not shown as a result.
    Close();
    throw;
  }
}

void TCustomDADataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  TCustomDAConnection* Conn = UsedConnection();
  const int Pushed =
      Conn ? TDBAccessUtils::PushOperation(Conn, clRefresh, TDBAccessUtils::IsFailOverAllowed(Conn))
           : -1;
  auto Pop = ScopeExit([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
  });
  UpdateCursorPos();
  TFieldDescArray KeyDescs;
  Variant Key;
  const bool HasKey = !IsEmpty() && GetCurrentKeys(KeyDescs, Key);
  // The descriptors go with the reopen: the key is searched by name.
  std::vector<String> KeyNames;
  for (TFieldDesc* Desc : KeyDescs)
    KeyNames.push_back(Desc->Name());
  // Smart fetch: finding the key again reads only key values, which the key
  // rows hold; no row is loaded by key on the way.
  TCRRecordSet* RS = GetIRecordSet();
  if (RS)
    RS->SetNotFetchPrefetchedFields(true);
  auto Fetching = ScopeExit([&] {
    if (RS)
      RS->SetNotFetchPrefetchedFields(false);
  });
  for (;;) {
    try {
      BeginConnection(/*NoConnectCheck=*/true);
      auto End = ScopeFinally([this] { EndConnection(); });
      FRecordCount = 0;
      if ((!FFetchAll || FNonBlocking) && FOptions->QueryRecCount())
        FRecordCount = GetDataSetService()->GetRecCount();
      uint32_t MessageID = 0;
      MonitorExecute(MessageID, /*BeforeEvent=*/true, u"Refresh");
      if (!FNonBlocking)
        NotifyWaitStart();
      DoBeforeExecute();
      FCommand->WriteParams(/*WriteValue=*/true);
      TMemDataSet::InternalRefresh();
      MonitorExecute(MessageID, /*BeforeEvent=*/false, u"Refresh");
      break;
    } catch (const EFailOver& E) {
      // A loss that an enclosing operation (an apply) repeats is its own.
      if (E.ConnLostCause() != clRefresh || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
    }
  }
  FRowsAffected = -1;
  Resync(TResyncMode());
  bool Found = false;
  if (HasKey) {
    TFieldDescArray Descs;
    for (const String& Name : KeyNames)
      if (TFieldDesc* Desc = GetIRecordSet()->Fields()->FindField(Name))
        Descs.push_back(Desc);
    Found = Descs.size() == KeyNames.size() && LocateByKeys(Descs, Key);
  }
  if (!Found)
    First();
  Fetching.Release();
  if (RS)
    RS->SetNotFetchPrefetchedFields(false); // the handler reads rows as usual
  DoAfterRefresh();
}

void TCustomDADataSet::RefreshRecord() {
  CheckActive();
  switch (State()) {
  case dsEdit:
    Cancel();
    break;
  case dsInsert:
    Cancel();
    return;
  case dsSetKey:
    Post();
    break;
  default:
    break;
  }
  if (IsEmpty())
    return;
  UpdateCursorPos();
  Updater()->PerformRefreshRecord();
  if (FRowsAffected == 0) {
    if (FOptions->RemoveOnRefresh())
      if (auto* MemData = dynamic_cast<TMemData*>(Data())) {
        UpdateCursorPos();
        MemData->RemoveRecord();
      }
    Resync(TResyncMode());
  } else if (FRowsAffected > 0) {
    Resync(TResyncMode());
  }
}

void TCustomDADataSet::RefreshQuick(bool CheckDeleted) {
  CheckActive();
  Updater()->PerformRefreshQuick(CheckDeleted);
}

// ---------------------------------------------------------------------------
// Locks

void TCustomDADataSet::Lock() {
  CheckActive();
  Updater()->PerformLock();
}

void TCustomDADataSet::UnLock() {
  CheckActive();
  Updater()->PerformUnLock();
}

// ---------------------------------------------------------------------------
// Applying cached updates

void TCustomDADataSet::ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds) {
  CheckActive();
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  TDATransaction* Trans = UsedUpdateTransaction();
  const bool Multiple = TDBAccessUtils::IsMultipleTransactionsSupported(Conn);
  const bool Allowed = TDBAccessUtils::IsFailOverAllowed(Conn) && (!FAutoCommit || Multiple);
  const int Pushed = TDBAccessUtils::PushOperation(Conn, clApply, Allowed);
  auto Pop = ScopeExit([&] { TDBAccessUtils::PopOperation(Conn, Pushed); });
  const bool OldAutoCommit = FAutoCommit;
  for (;;) {
    bool Committing = false; // a commit of the pass was asked for
    try {
      const bool NeedForApply = TDBAccessUtils::NeedTransactionForApply(Conn);
      bool Started = false;
      if (NeedForApply || (Conn->Options()->DisconnectedMode() && !FAutoCommit)) {
        if (!Trans)
          DatabaseError(LoadResString(STransactionNotAssigned), this);
        if (!Trans->Active()) {
          Trans->StartTransaction();
          Started = true;
        }
        SetAutoCommit(false);
      }
      if (!Started)
        if (TDADataSetUpdater* U = Updater())
          Started = U->LockTrStarted() == ltsOnLockCachedUpdates;
      {
        auto Back = ScopeExit([&] { SetAutoCommit(OldAutoCommit); });
        TMemDataSet::ApplyUpdates(UpdateRecKinds);
      }
      if (NeedForApply && FAutoCommit) {
        if (Started) {
          Committing = true;
          Trans->Commit();
        } else if (Multiple) {
          Committing = true;
          TDBAccessUtils::CommitRetaining(Trans);
        }
      }
      return;
    } catch (const EFailOver& E) {
      if (E.ConnLostCause() != clApply)
        throw;
      // The lost session took the pass's work with it: what the pass
      // applied is pending again, to be sent again or decided on. The
      // server may have kept a pass whose commit was asked for.
      if (Active())
        RestoreUpdates();
      if (Committing)
        RaiseApplyOutcomeUnknown(E);
      TDBAccessUtils::RestoreAfterFailOver(Conn);
    }
  }
}

// ---------------------------------------------------------------------------
// Edit steps

void TCustomDADataSet::StartEditStep(bool Hold, const std::function<void()>& Steps) {
  if (Hold)
    BeginConnection(/*NoConnectCheck=*/true);
  auto Release = ScopeExit([&] {
    if (Hold)
      EndConnection();
  });
  Steps();
  Release.Release();
}

void TCustomDADataSet::InternalEdit() {
  TDADataSetUpdater* U = Updater();
  StartEditStep(U && U->NeedConnectOnEdit(), [&] {
    if (U)
      U->PrepareEdit();
    TMemDataSet::InternalEdit();
  });
}

void TCustomDADataSet::InternalInsert() {
  TDADataSetUpdater* U = Updater();
  StartEditStep(U && U->NeedConnectOnInsert(), [&] {
    if (U)
      U->PrepareInsert();
    TMemDataSet::InternalInsert();
  });
}

void TCustomDADataSet::InternalDelete() {
  if (TDADataSetUpdater* U = Updater())
    U->PrepareDelete();
  TMemDataSet::InternalDelete();
}

void TCustomDADataSet::InternalCancel() {
  TDADataSetUpdater* U = Updater();
  const bool Held = U && U->NeedReleaseConnection();
  auto Release = ScopeFinally([&] {
    if (Held)
      EndConnection();
  });
  auto Cancel = ScopeFinally([this] { TMemDataSet::InternalCancel(); });
  if (U)
    U->FinishEdit();
}

void TCustomDADataSet::InternalPost() {
  TDADataSetUpdater* U = Updater();
  const bool Held = U && U->NeedReleaseConnection();
  auto Release = ScopeFinally([&] {
    if (Held)
      EndConnection();
  });
  if (State() == dsBrowse)
    return;
  TMemDataSet::InternalPost();
  CheckDetailAfterPost();
}

bool TCustomDADataSet::GetCanModify() {
  return Active() && !FReadOnly && !FUniDirectional &&
         (GetDataSetService()->IsAnyFieldCanBeModified() ||
          GetDataSetService()->CanModifyWithoutTable());
}

void TCustomDADataSet::SetStateFieldValue(TDataSetState State, TField* Field,
                                          const Variant& Value) {
  auto* Large = dynamic_cast<TLargeintField*>(Field);
  if (!Large || Field->FieldKind() != fkData) {
    TMemDataSet::SetStateFieldValue(State, Field, Value);
    return;
  }
  const TDataSetState Saved = EnterTempState(State);
  auto Restore = ScopeExit([&] { LeaveTempState(Saved); });
  if (VarIsNull(Value))
    Large->Clear();
  else
    Large->SetAsLargeInt(Value.AsInt64());
}

// ---------------------------------------------------------------------------
// Default values of a new record

// The literal of a default expression: any number of "(", one number,
// string, true or false, as many ")". False for anything else.
static bool DefaultLiteral(TSQLParserClass ParserClass, const String& Expression, String& Text,
                           bool& IsNumber) {
  auto Parser = CreateSQLParser(ParserClass, Expression);
  Parser->SetOmitBlank(true);
  Parser->SetOmitComment(true);
  Parser->SetQuotedString(true);
  Parser->SetDecSeparator(u'.');
  int Open = 0;
  int Code = Parser->GetNextToken();
  for (; Code == lxOpen; Code = Parser->GetNextToken())
    ++Open;
  const String Lexem = Parser->Lexem();
  IsNumber = Code == TokenNumber;
  if (Code == TokenString) {
    // The lexer ends a string at a doubled quote: the pieces that touch
    // are one string.
    String Quoted;
    int64_t End = Parser->TokenPos();
    for (; Code == TokenString && Parser->TokenPos() == End; Code = Parser->GetNextToken()) {
      Quoted += Parser->Lexem();
      End = Parser->TokenPos() + static_cast<int64_t>(Parser->Lexem().size());
    }
    if (Code == TokenString)
      return false;
    Text = AnsiDequotedStr(Quoted, Quoted[0]);
  } else if (IsNumber ||
             (Code == TokenIdent && (SameText(Lexem, u"true") || SameText(Lexem, u"false")))) {
    Text = Lexem;
    Code = Parser->GetNextToken();
  } else {
    return false;
  }
  for (; Code == lxClose && Open > 0; Code = Parser->GetNextToken())
    --Open;
  return Code == TokenEnd && Open == 0;
}

static bool IsNumericField(TField* Field) {
  switch (Field->DataType()) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftAutoInc:
  case ftLargeint:
  case ftFMTBcd:
  case ftShortint:
  case ftByte:
  case ftLongWord:
  case ftExtended:
  case ftSingle:
    return true;
  default:
    return false;
  }
}

void TCustomDADataSet::SetDefaultExpressionValues() {
  FInSettingDefaultExpressionValues = true;
  auto Reset = ScopeExit([this] { FInSettingDefaultExpressionValues = false; });
  TDADataSetUpdater* U = Updater();
  std::vector<TField*> Collected;
  String Expressions;
  const Char DecimalSeparator = FormatSettings.DecimalSeparator;
  for (int I = 0; I < Fields()->Count(); ++I) {
    TField* Field = Fields()->Fields(I);
    const String& Expression = Field->DefaultExpression();
    if (Expression.empty())
      continue;
    String Text;
    bool IsNumber = false;
    if (DefaultLiteral(GetParserClass(), Expression, Text, IsNumber)) {
      const bool Numeric = IsNumericField(Field);
      if ((IsNumber || Numeric) && DecimalSeparator != u'.')
        ReplaceCharInString(Text, u'.', DecimalSeparator);
      if (Numeric)
        Field->SetAsString(Text);
      else
        Field->SetValue(Variant(Text));
      continue;
    }
    Variant Value;
    if (U && U->GetDefaultExpressionValue(Expression, Value)) {
      Field->SetValue(Value);
      continue;
    }
    Collected.push_back(Field);
    Expressions += (Expressions.empty() ? u"" : u", ") + Expression;
  }
  if (Collected.empty() || !U)
    return;
  const String SQL = GetDataSetService()->SQLGenerator()->GenerateSelectValues(Expressions);
  const std::vector<Variant> Values = U->SelectDbValues(u"Select default values", SQL);
  for (size_t I = 0; I < Collected.size() && I < Values.size(); ++I)
    Collected[I]->SetValue(Values[I]);
}

// ---------------------------------------------------------------------------
// Settings the update engine reads

void TCustomDADataSet::SetCheckMode(TCheckMode Value) {
  FCheckMode = Value;
  if (TDADataSetUpdater* U = Updater())
    U->SetCheckMode(Value);
}

void TCustomDADataSet::SetDMLRefresh(bool Value) {
  if (Value == FDMLRefresh)
    return;
  FDMLRefresh = Value;
  GetDataSetService()->SQLGenerator()->SetDMLRefresh(Value);
}

} // namespace renovo
