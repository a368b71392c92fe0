// access/DAMasterDetail.cpp - a data set as the detail of a master: master
// values bound to the parameters named after master fields, the link
// condition FinalSQL gets from MasterFields and DetailFields, the re-query
// when a linked value changed (at once, or by the detail-refresh timer
// after DetailDelay), a posted record that no longer matches its master
// leaving the detail, and field values as parameter values (also for the
// update engine). LocalMasterDetail leaves the link to the memory data set's
// filter over the fetched rows.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DBAccessUtils.h"
#include "core/Blobs.h"
#include "core/MemUtils.h"
#include "rtl/ScopeExit.h"

namespace renovo {

namespace {

// The dialect object of the data set's command, or the generic one.
TSQLInfo* SQLInfoOf(TCRCommand* Command) {
  return Command ? Command->SQLInfo() : DefaultSQLInfo;
}

// The master's field shown for a record-set descriptor, or nullptr.
TField* FieldOfDesc(TCustomDADataSet* DataSet, TFieldDesc* Desc) {
  for (int I = 0; I < DataSet->Fields()->Count(); ++I)
    if (TField* F = DataSet->Fields()->Fields(I); DataSet->GetFieldDesc(F) == Desc)
      return F;
  return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The link

bool TCustomDADataSet::UseLocalMasterDetail() {
  return FOptions->LocalMasterDetail();
}

void TCustomDADataSet::ExtractNextFieldName(StringView Names, int& Position, String& Name) {
  TMemDataSet::ExtractNextFieldName(Names, Position, Name);
  if (Name.empty())
    return;
  TSQLObjectInfo Info;
  SQLInfoOf(FICommand)->SplitObjectName(Name, Info);
  if (!Info.Name.empty())
    Name = Info.Name;
}

void TCustomDADataSet::ForEachLinkName(
    const std::function<bool(const String& MasterName, const String& DetailName)>& Visit) {
  int MasterPos = 1;
  int DetailPos = 1;
  String MasterName, DetailName;
  for (;;) {
    ExtractNextFieldName(MasterFields(), MasterPos, MasterName);
    ExtractNextFieldName(DetailFields(), DetailPos, DetailName);
    if (MasterName.empty() || DetailName.empty() || !Visit(MasterName, DetailName))
      return;
  }
}

String TCustomDADataSet::MasterDetailCondition() {
  if (!MasterSource() || MasterFields().empty() || DetailFields().empty() ||
      FOptions->LocalMasterDetail())
    return String();
  TSQLInfo* Info = SQLInfoOf(FICommand);
  const bool Quote = FOptions->QuoteNames();
  String Result;
  ForEachLinkName([&](const String& MasterName, const String& DetailName) {
    const String M = Info->NormalizeName(MasterName, Quote && Info->ParamQuoteAllowed());
    const String D = Info->NormalizeName(DetailName, Quote);
    if (!Result.empty())
      Result += u" AND ";
    if (FOptions->MasterFieldsNullable())
      Result += u" ( ( " + D + u" = :" + M + u" ) OR ( ( " + D + u" IS NULL ) AND ( :" + M +
                u" IS NULL ) ) )";
    else
      Result += D + u" = :" + M;
    return true;
  });
  return Result;
}

void TCustomDADataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                           std::vector<TField*>& DetailFields) {
  TDataSet* Master = MasterSource() ? MasterSource()->DataSet() : nullptr;
  if (!Master || ParamCount() == 0) {
    TMemDataSet::GetDetailLinkFields(MasterFields, DetailFields);
    return;
  }
  MasterFields.clear();
  DetailFields.clear();
  for (int I = 0; I < ParamCount(); ++I) {
    const String& Name = Params()->Items(I)->Name();
    TField* MasterField = Master->FindField(Name);
    if (!MasterField)
      continue;
    MasterFields.push_back(MasterField);
    if (TField* DetailField = FindField(Name))
      DetailFields.push_back(DetailField);
  }
}

// ---------------------------------------------------------------------------
// Master parameters

bool TCustomDADataSet::SetMasterParams(TDAParams* AParams, TField* Field) {
  if (FOptions->LocalMasterDetail())
    return TMemDataSet::UpdateLocalMDLinks(Field);
  if (!IsMasterActive())
    return false;
  TDataSet* Master = MasterSource()->DataSet();
  auto* DAMaster = dynamic_cast<TCustomDADataSet*>(Master);
  TCRRecordSet* MasterRS = DAMaster ? DAMaster->GetIRecordSet() : nullptr;
  TSQLInfo* Info = SQLInfoOf(FICommand);

  // A field of the parameter's name, else the field of a record-set
  // descriptor of that name (a field named otherwise than its column).
  const int Count = AParams->Count();
  std::vector<TField*> Linked(size_t(Count) * 2, nullptr);
  for (int I = 0; I < Count; ++I) {
    const String Name = Info->UnQuote(AParams->Items(I)->Name());
    if (TField* F = Master->FindField(Name))
      Linked[size_t(I)] = F;
    else if (MasterRS)
      if (TFieldDesc* Desc = MasterRS->FindField(Name))
        Linked[size_t(I + Count)] = FieldOfDesc(DAMaster, Desc);
  }
  for (int I = 0; I < Count; ++I)
    if (TField*& Second = Linked[size_t(I + Count)])
      for (int J = 0; J < Count; ++J)
        if (Linked[size_t(J)] == Second)
          Second = nullptr;

  bool Result = false;
  for (int I = 0; I < Count; ++I) {
    TField* F = Linked[size_t(I)] ? Linked[size_t(I)] : Linked[size_t(I + Count)];
    if (!F)
      continue;
    TDAParam* Param = AParams->Items(I);
    TFieldDesc* Desc = DAMaster ? DAMaster->GetFieldDesc(F) : nullptr;
    if (Desc && Desc->IsComplex()) {
      Param->SetDataType(F->DataType());
      TSharedObject* Obj = nullptr;
      if (!DAMaster->IsEmpty())
        Obj = DAMaster->Data()->GetFieldObject(Desc, DAMaster->ActiveBuffer());
      if (AssignParamObject(Param, Obj))
        Result = true;
    } else {
      const Variant Value = F->Value();
      const Variant Current = Param->Value();
      const bool Same =
          !Current.IsEmpty() ? VariantsEqual(Current, Value) : (Value.IsNull() || Value.IsEmpty());
      if (!Active() || !Same) {
        Param->AssignFieldValue(F, Value);
        Result = true;
      }
    }
    if (Param->ParamType() == ptUnknown)
      Param->SetParamType(ptInput);
  }
  return Result;
}

void TCustomDADataSet::BindMasterParams() {
  if (FOptions->LocalMasterDetail())
    return;
  if (IsMasterActive())
    SetMasterParams(Params(), nullptr);
  else if (MasterSource() && !MasterFields().empty() && !DetailFields().empty())
    GetDataSetService()->InitMasterParams(Params());
}

bool TCustomDADataSet::UpdateLocalMDLinks(TField* Field) {
  return SetMasterParams(Params(), Field);
}

// ---------------------------------------------------------------------------
// Refreshing the detail

void TCustomDADataSet::RefreshDetail() {
  TMemDataSet::RefreshDetail();
  if (FOptions->LocalMasterDetail() || !Active())
    return;
  TCustomDAConnection* Conn = UsedConnection();
  DoBeforeRefresh();
  const int Pushed =
      Conn ? TDBAccessUtils::PushOperation(Conn, clRefresh, TDBAccessUtils::IsFailOverAllowed(Conn))
           : -1;
  auto Last = ScopeFinally([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
    DoAfterRefresh();
  });
  BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeFinally([this] { EndConnection(); });
  DisableControls();
  auto Enable = ScopeFinally([this] { EnableControls(); });
  uint32_t MessageID = 0;
  for (;;) {
    MonitorExecute(MessageID, /*BeforeEvent=*/true, u"Refresh");
    try {
      NotifyWaitStart();
      DoBeforeExecute();
      FCommand->UpdateCommandSQL(1);
      FCommand->WriteParams(/*WriteValue=*/true);
      CheckBrowseMode();
      UpdateCursorPos();
      {
        auto Rewind = ScopeFinally([this] {
          Resync(TResyncMode());
          First();
        });
        ReopenData();
      }
      break;
    } catch (const EFailOver& E) {
      // A loss that an enclosing operation (an apply) repeats is its own.
      if (E.ConnLostCause() != clRefresh || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
    }
  }
  MonitorExecute(MessageID, /*BeforeEvent=*/false, u"Refresh");
  FRowsAffected = -1;
}

void TCustomDADataSet::RefreshLocalMasterDetail() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying))
    return;
  const bool WasActive = Active();
  Close();
  UnPrepare();
  // The link condition changed: the text is assembled again and its
  // parameters are read from it, keeping the values of those that stay.
  // The lower command describes the new text anew.
  if (FICommand) {
    FICommand->SetCursorState(csInactive);
    FICommand->SetCommandType(ctUnknown);
  }
  if (FCommand) {
    FCommand->SetSQLModified();
    FCommand->RescanParams();
  }
  if (WasActive)
    Open();
}

// ---------------------------------------------------------------------------
// A posted detail record

void TCustomDADataSet::CheckDetailAfterPost() {
  if (!MasterSource() || MasterFields().empty() || DetailFields().empty() ||
      FOptions->LocalMasterDetail() || !IsMasterActive())
    return;
  TDataSet* Master = MasterSource()->DataSet();
  TCRRecordSet* RS = GetIRecordSet();
  const bool CaseSensitive = !RS || RS->IsCaseSensitive();
  ForEachLinkName([&](const String& MasterName, const String& DetailName) {
    TField* MasterField = Master->FindField(MasterName);
    TField* DetailField = FindField(DetailName);
    if (!MasterField || !DetailField)
      return true;
    const Variant M = MasterField->Value();
    const Variant D = DetailField->Value();
    const bool Texts = VarIsStr(M) && VarIsStr(D);
    const bool Same = !CaseSensitive && Texts ? AnsiCompareText(M.AsString(), D.AsString()) == 0
                                              : VariantsEqual(M, D);
    if (Same)
      return true;
    if (CachedUpdates())
      DatabaseError(LoadResString(SMDCachedUpdates), this);
    // The record belongs to another master now.
    if (auto* MemData = dynamic_cast<TMemData*>(Data()))
      MemData->RemoveRecord();
    return false;
  });
}

// ---------------------------------------------------------------------------
// Parameters from fields

TRecordBuffer TCustomDADataSet::StateRecBuf(bool Old) {
  TRecordBuffer Buffer = nullptr;
  if (!Old) {
    GetActiveRecBuf(Buffer);
    return Buffer;
  }
  const TDataSetState Saved = SetTempState(dsOldValue);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  GetActiveRecBuf(Buffer);
  return Buffer;
}

void TCustomDADataSet::AssignObjectToParam(TDAParam* Param, TFieldDesc* Desc, bool Old) {
  TRecordBuffer Buffer = StateRecBuf(Old);
  TSharedObject* Obj = Buffer ? Data()->GetFieldObject(Desc, Buffer) : nullptr;
  if (Old && Desc->IsBlob() && Obj) {
    // The old value of a blob is its state before the edit, as a copy.
    TSharedRef<TBlob> Clone(static_cast<TBlob*>(Obj)->Clone(/*FromRollback=*/true));
    AssignParamObject(Param, Clone.Get());
  } else {
    AssignParamObject(Param, Obj);
  }
}

void TCustomDADataSet::AssignFieldToParam(TDAParam* Param, TField* Field, bool Old) {
  TFieldDesc* Desc = GetFieldDesc(Field);
  if (Desc && Desc->IsComplex()) {
    Param->SetDataType(Field->DataType());
    AssignObjectToParam(Param, Desc, Old);
  } else {
    Param->AssignFieldValue(Field, Old ? Field->OldValue() : Field->Value());
  }
  if (Desc)
    AssignFieldType(Param, Desc);
}

bool TCustomDADataSet::AssignParamObject(TDAParam* Param, TSharedObject* Obj) {
  TSharedObject* Old = Param->ParamObject();
  if (Obj == Old)
    return false;
  Param->SetParamObject(Obj);
  if (!Obj)
    Param->ParamObject(); // a fresh one
  return true;
}

} // namespace renovo
