// core/MemDSEdit.cpp - the memory data set's editing cycle: new and edited
// records in the active buffer, posting them into the record set (whose
// events reach the update handler), cancelling, the deferred post, default
// values and the record and field constraints checked on post.
//
// An insert or edit begun through the record set sets FInInserting or
// FInEditing; post, cancel, delete and close clear them. While both are
// clear a post has nothing to store. A deferred post keeps the written
// values in FOldDeferredPostBuf as the old values until the next begin,
// post or cancel.
#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "core/MemDS.h"
#include "core/MemDSPrivate.h"
#include "core/MemFilter.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <cstring>

namespace renovo {

// An empty buffer for a record: every value null, complex values of its
// own.
void TMemDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  CheckData(__LINE__);
  ReleaseBufferRef(Buffer, false);
  FData->InitRecord(Buffer);
  if (FData->HasComplexFields())
    FData->CreateComplexFields(Buffer, /*WithBlob=*/true);
}

// A new record: no record number, appended, inserted; its old values are
// all null. The bookmark names no record, so that a buffer reused from the
// window does not place the new record next to a stale one.
void TMemDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  const int32_t NoRecord = -1;
  std::memcpy(Buffer + FRecInfoOfs + RecInfoRecNo, &NoRecord, sizeof(NoRecord));
  Buffer[FRecInfoOfs + RecInfoStatus] = isAppended;
  Buffer[FRecInfoOfs + RecInfoBookmarkFlag] = bfInserted;
  Buffer[FRecInfoOfs + RecInfoKeyExclusive] = 0;
  const TRecBookmark None;
  std::memcpy(Buffer + FBookmarkOfs, &None, sizeof(None));
  if (FOldRecBuf)
    FData->InitRecord(FOldRecBuf);
}

void TMemDataSet::InternalInsert() {
  CheckData(__LINE__);
  EndDeferredPost();
  FInInserting = true;
}

// The record set keeps the values before the edit; the active buffer gets
// complex values of its own.
void TMemDataSet::InternalEdit() {
  CheckData(__LINE__);
  EndDeferredPost();
  TRecordBuffer Buffer = ActiveBuffer();
  ReleaseBufferRef(Buffer, false);
  FData->EditRecord(Buffer);
  FInEditing = true;
}

void TMemDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  CheckData(__LINE__);
  if (Append)
    FData->AppendRecord(Buffer);
  else
    FData->InsertRecord(Buffer);
}

void TMemDataSet::InternalDelete() {
  CheckData(__LINE__);
  if (!CanModify())
    DatabaseError(LoadResString(SDataSetReadOnly), this);
  ReleaseBufferRef(ActiveBuffer(), false);
  FData->DeleteRecord();
  FInInserting = false;
  FInEditing = false;
}

// A failing check or write leaves the flags and the edited values as they
// are: the framework stays in its editing state for a correction or a
// cancel.
void TMemDataSet::InternalPost() {
  CheckData(__LINE__);
  if (State() == dsBrowse || (!FInInserting && !FInEditing))
    return;
  TDataSet::InternalPost();
  TRecordBuffer Buffer = ActiveBuffer();
  FData->CheckConstraints(Buffer, FData->Constraints());
  FData->CheckConstraints(Buffer, FData->FieldConstraints());
  if (FData->HasBlobFields())
    for (int I = 0; I < Fields()->Count(); ++I) {
      TField* Field = Fields()->Fields(I);
      TFieldDesc* Desc = Field->FieldNo() > 0 ? GetFieldDesc(Field->FieldNo()) : nullptr;
      if (!Desc || !Desc->IsBlob() || Desc->HasParent())
        continue;
      TBlob* Blob = FData->GetBlob(Desc, Buffer);
      if (auto* BlobField = dynamic_cast<TBlobField*>(Field);
          BlobField && Blob && Blob->CanRollback())
        BlobField->SetModified(true);
    }
  if (State() == dsEdit) {
    FData->PostRecord(Buffer);
  } else {
    // A new record goes before the record it was inserted at; an appended
    // one after the last, a first one at the start.
    switch (GetBookmarkFlag(Buffer)) {
    case bfEOF:
      FData->SetToEnd();
      break;
    case bfBOF:
      FData->SetToBegin();
      break;
    default:
      break;
    }
    FData->InsertRecord(Buffer);
  }
  EndDeferredPost();
  FInInserting = false;
  FInEditing = false;
}

void TMemDataSet::InternalCancel() {
  CheckData(__LINE__);
  EndDeferredPost();
  FInInserting = false;
  FInEditing = false;
  TRecordBuffer Buffer = ActiveBuffer();
  if (State() == dsEdit)
    FData->CancelRecord(Buffer);
  else if (State() == dsInsert && FData->HasComplexFields())
    FData->FreeComplexFields(Buffer, /*WithBlob=*/true);
}

void TMemDataSet::Post() {
  TDataSet::Post();
  if (State() == dsSetKey) {
    DataEvent(deCheckBrowseMode, 0);
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
  }
}

// The copy holds one more reference to each complex value of the cancelled
// buffer, so that nothing read from it meanwhile points at freed memory.
// A record list that was refreshed meanwhile has freed them with its
// records.
void TMemDataSet::Cancel() {
  if (!FData)
    return;
  TRecordBuffer Copy = nullptr;
  int32_t Iteration = -1;
  auto* MemData = dynamic_cast<TMemData*>(FData.get());
  if ((State() == dsEdit || State() == dsInsert) && FData->HasComplexFields()) {
    Copy = static_cast<TRecordBuffer>(Marshal::AllocHGlobal(FRecBufSize));
    std::memcpy(Copy, ActiveBuffer(), static_cast<size_t>(FRecBufSize));
    FData->AddRefComplexFields(Copy, /*CreateBlob=*/false);
    if (MemData)
      Iteration = MemData->GetRefreshIteration();
  }
  auto FreeCopy = ScopeExit([&] {
    if (!Copy)
      return;
    if (!MemData || MemData->GetRefreshIteration() == Iteration)
      FData->FreeComplexFields(Copy, /*WithBlob=*/true);
    Marshal::FreeHGlobal(Copy);
  });
  TDataSet::Cancel();
}

void TMemDataSet::WriteActiveRecord() {
  TDataSetUpdater* Updater = DataSetService()->Updater();
  if (!Updater)
    return;
  if (State() == dsEdit)
    Updater->DoPerformUpdate();
  else
    Updater->DoPerformAppend();
}

void TMemDataSet::DeferredPost() {
  CheckData(__LINE__);
  if (FCachedUpdates)
    return;
  UpdateRecord();
  if (State() != dsEdit && State() != dsInsert)
    return;
  DataEvent(deCheckBrowseMode, 0);
  CheckRequiredFields();
  UpdateCursorPos();
  WriteActiveRecord();
  if (!FOldDeferredPostBuf)
    FOldDeferredPostBuf = NewRecordBuffer();
  else
    FData->FreeComplexFields(FOldDeferredPostBuf, /*WithBlob=*/false);
  std::memcpy(FOldDeferredPostBuf, ActiveBuffer(), static_cast<size_t>(FRecBufSize));
  FOldDeferredPostBuf[FRecInfoOfs + RecInfoRefFlag] = 0;
  FData->CreateComplexFields(FOldDeferredPostBuf, /*WithBlob=*/false);
  FData->CopyComplexFields(ActiveBuffer(), FOldDeferredPostBuf, /*WithBlob=*/false);
  FInDeferredPost = true;
}

void TMemDataSet::EndDeferredPost() {
  FInDeferredPost = false;
  if (!FOldDeferredPostBuf)
    return;
  if (FData)
    FData->FreeComplexFields(FOldDeferredPostBuf, /*WithBlob=*/false);
  Marshal::FreeHGlobal(FOldDeferredPostBuf);
  FOldDeferredPostBuf = nullptr;
}

void TMemDataSet::SetDefaultExpressionValues() {
  FInSettingDefaultExpressionValues = true;
  auto Reset = ScopeExit([this] { FInSettingDefaultExpressionValues = false; });
  for (int I = 0; I < Fields()->Count(); ++I) {
    TField* Field = Fields()->Fields(I);
    if (!Field->DefaultExpression().empty())
      Field->SetAsString(AnsiDequotedStr(Field->DefaultExpression(), u'\''));
  }
}

void TMemDataSet::CreateConstraints() {
  if (!FData || !FData->Active())
    return;
  BuildRecordConstraints();
  BuildFieldConstraints();
}

void TMemDataSet::BuildRecordConstraints() {
  FData->Constraints()->Clear();
  for (int I = 0; I < Constraints()->Count(); ++I) {
    TCheckConstraint* Item = Constraints()->Items(I);
    if (Item->CustomConstraint().empty())
      continue;
    auto Constraint = std::make_unique<TConstraint>(
        FData.get(), Item->CustomConstraint(), Item->ErrorMessage(), /*UseCreateExpression=*/true);
    FData->Constraints()->Add(static_cast<TObject*>(Constraint.get()));
    Constraint.release(); // the list owns it now
  }
}

void TMemDataSet::BuildFieldConstraints() {
  const int DescCount = FData->Fields()->Count();
  for (int I = 0; I < Fields()->Count(); ++I) {
    TField* Field = Fields()->Fields(I);
    if (Field->FieldNo() < 1 || Field->FieldNo() > DescCount)
      continue;
    TFieldDesc* Desc = GetFieldDesc(Field);
    if (!Desc)
      continue;
    TFieldConstraint* Current = Desc->CustomConstraint();
    const String& Text = Field->CustomConstraint();
    if (!Text.empty() && Current) {
      Current->UpdateConstraint(Text, Field->ConstraintErrorMessage(), Desc);
    } else if (!Text.empty()) {
      auto Constraint = std::make_unique<TFieldConstraint>(
          FData.get(), Text, Field->ConstraintErrorMessage(), Desc, /*UseCreateExpression=*/true);
      Desc->SetCustomConstraint(Constraint.get());
      FData->FieldConstraints()->Add(static_cast<TObject*>(Constraint.get()));
      Constraint.release(); // the list owns it now
    } else if (Current) {
      Current->EmptyConstraint();
    }
  }
}

} // namespace renovo
