// core/MemDSRange.cpp - the memory data set's sort order and ranges over
// it: two key buffers (start and end) edited in the key-edit state, and the
// record set's range filter that compares them with each record.
//
// A key buffer is a record buffer of the data set; the byte at record
// information + RecInfoKeyExclusive holds its exclusive flag. The columns a
// range uses are marked on the record list's sort columns
// (UseForRangeStart, UseForRangeEnd): a range over the first k columns
// ignores the rest.
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "core/MemDSPrivate.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <cstring>

namespace renovo {

void TMemDataSet::SetIndexFieldNames(const String& Value) {
  if (Value == FIndexFieldNames)
    return;
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (auto* MemData = dynamic_cast<TMemData*>(FData.get())) {
    if (FRanged) {
      ResetRange();
      MemData->ClearItemsOmittedStatus();
    }
    MemData->SetIndexFieldNames(Value);
    if (Active() && !UseLocalMasterDetail())
      Resync(TResyncMode());
  }
  FIndexFieldNames = Value;
}

void TMemDataSet::CheckSetKeyMode() {
  if (State() != dsSetKey)
    DatabaseError(LoadResString(SNotEditing), this);
}

// The complex values a key took are released before the buffer is emptied;
// a key buffer starts zeroed, so that its slots hold no stale handles.
void TMemDataSet::ClearKeyBuffer(TRecordBuffer Buffer) {
  if (!Buffer)
    return;
  if (FData && FData->HasComplexFields())
    FData->FreeComplexFields(Buffer, /*WithBlob=*/true);
  std::memset(Buffer, 0, static_cast<size_t>(FRecBufSize));
  if (FData)
    FData->InitRecord(Buffer);
}

void TMemDataSet::SetKeyBuffer(TRecordBuffer Buffer, bool Clear) {
  auto* MemData = dynamic_cast<TMemData*>(FData.get());
  if (!MemData || MemData->IndexFieldCount() == 0)
    DatabaseError(LoadResString(SNoIndexActive), this);
  if (State() != dsSetKey)
    CheckBrowseMode();
  SetState(dsSetKey);
  FRangeCurrentBuffer = Buffer;
  if (Clear)
    ClearKeyBuffer(Buffer);
  for (int I = 0; I < MemData->IndexFieldCount(); ++I) {
    TSortColumn* Column = MemData->GetIndexField(I);
    if (Buffer == FRangeStartBuffer)
      Column->UseForRangeStart = true;
    else
      Column->UseForRangeEnd = true;
  }
  DataEvent(deDataSetChange, 0);
}

void TMemDataSet::SetKeyFields(TRecordBuffer Buffer, const std::vector<Variant>& Values) {
  SetKeyBuffer(Buffer, /*Clear=*/true);
  auto* MemData = static_cast<TMemData*>(FData.get());
  for (int I = 0; I < MemData->IndexFieldCount(); ++I) {
    TSortColumn* Column = MemData->GetIndexField(I);
    if (static_cast<size_t>(I) < Values.size()) {
      if (TField* Field = FieldByNumber(Column->FieldDesc->FieldNo()))
        Field->SetValue(Values[static_cast<size_t>(I)]);
    } else if (Buffer == FRangeStartBuffer) {
      Column->UseForRangeStart = false;
    } else {
      Column->UseForRangeEnd = false;
    }
  }
}

void TMemDataSet::SetRangeStart() {
  SetKeyBuffer(FRangeStartBuffer, /*Clear=*/true);
}

void TMemDataSet::SetRangeEnd() {
  SetKeyBuffer(FRangeEndBuffer, /*Clear=*/true);
}

void TMemDataSet::EditRangeStart() {
  SetKeyBuffer(FRangeStartBuffer, /*Clear=*/false);
}

void TMemDataSet::EditRangeEnd() {
  SetKeyBuffer(FRangeEndBuffer, /*Clear=*/false);
}

bool TMemDataSet::KeyExclusive() {
  CheckSetKeyMode();
  return FRangeCurrentBuffer[FRecInfoOfs + RecInfoKeyExclusive] != 0;
}

void TMemDataSet::SetKeyExclusive(bool Value) {
  CheckSetKeyMode();
  FRangeCurrentBuffer[FRecInfoOfs + RecInfoKeyExclusive] = Value ? 1 : 0;
  SetModified(true);
}

void TMemDataSet::SetRange(const std::vector<Variant>& StartValues,
                           const std::vector<Variant>& EndValues, bool StartExclusive,
                           bool EndExclusive) {
  CheckBrowseMode();
  SetKeyFields(FRangeStartBuffer, StartValues);
  FRangeStartBuffer[FRecInfoOfs + RecInfoKeyExclusive] = StartExclusive ? 1 : 0;
  SetKeyFields(FRangeEndBuffer, EndValues);
  FRangeEndBuffer[FRecInfoOfs + RecInfoKeyExclusive] = EndExclusive ? 1 : 0;
  SetModified(true);
  ApplyRange();
}

void TMemDataSet::ApplyRange() {
  if (State() != dsSetKey)
    return;
  const bool WasModified = Modified();
  CheckBrowseMode();
  if (WasModified) {
    FData->SetFilterRangeFunc([this](void* RecBuf) { return RangeFilter(RecBuf); });
    FData->FilterUpdated();
    Resync(TResyncMode());
    First();
  }
  FRanged = true;
}

void TMemDataSet::CancelRange() {
  if (!FRanged)
    return;
  FData->SetFilterRangeFunc(nullptr);
  FData->FilterUpdated();
  Resync(TResyncMode());
  First();
  FRanged = false;
}

void TMemDataSet::ResetRange() {
  ClearKeyBuffer(FRangeStartBuffer);
  ClearKeyBuffer(FRangeEndBuffer);
  if (FData)
    FData->SetFilterRangeFunc(nullptr);
  FRanged = false;
}

// The key of a column in a key buffer against the record's value: a null
// key lies below every value, a null value below every key.
static int CompareRangeKey(TData* Data, TFieldDesc* Desc, void* KeyBuffer, void* RecBuf) {
  const bool KeyNull = Data->GetNull(Desc, KeyBuffer);
  const bool ValueNull = Data->GetNull(Desc, RecBuf);
  if (KeyNull || ValueNull)
    return KeyNull == ValueNull ? 0 : KeyNull ? -1 : 1;
  uint16_t DataType, Length;
  bool HasParent, IsFixed, IsBlank, NativeBuffer;
  void* Key = Data->GetMappedFieldBuf(KeyBuffer, Desc, DataType, Length, HasParent, IsFixed,
                                      IsBlank, NativeBuffer);
  auto Free = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Key);
  });
  return Data->CompareFieldValue(Key, DataType, Desc, RecBuf, TCompareOptions(),
                                 /*Mapped=*/true);
}

// An exclusive bound rejects a record only when every column the bound
// uses equals its key: an exclusive start of (1, 5) keeps (1, 7).
bool TMemDataSet::RangeFilter(void* RecBuf) {
  auto* MemData = dynamic_cast<TMemData*>(FData.get());
  if (!MemData)
    return true;
  int S = 0;
  int E = 0;
  bool UsesStart = false;
  bool UsesEnd = false;
  for (int I = 0; I < MemData->IndexFieldCount(); ++I) {
    TSortColumn* Column = MemData->GetIndexField(I);
    if (Column->UseForRangeStart && S == 0) {
      UsesStart = true;
      S = CompareRangeKey(FData.get(), Column->FieldDesc, FRangeStartBuffer, RecBuf);
      if (S > 0)
        return false;
    }
    if (Column->UseForRangeEnd && E == 0) {
      UsesEnd = true;
      E = CompareRangeKey(FData.get(), Column->FieldDesc, FRangeEndBuffer, RecBuf);
      if (E < 0)
        return false;
    }
    if (S < 0 && E > 0)
      return true;
  }
  if (UsesStart && S == 0 && FRangeStartBuffer[FRecInfoOfs + RecInfoKeyExclusive] != 0)
    return false;
  if (UsesEnd && E == 0 && FRangeEndBuffer[FRecInfoOfs + RecInfoKeyExclusive] != 0)
    return false;
  return true;
}

} // namespace renovo
