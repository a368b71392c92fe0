// testing/ArrayDataSet.cpp - TArrayDataSet and its blob stream.
//
// Buffer layout: the record area (one slot per field definition: a null
// byte, then the native data), the calculated area (CalcFieldsSize bytes),
// then TRecInfo (record id, record number, bookmark flag).
#include "testing/ArrayDataSet.h"

#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/FloatText.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>

namespace renovo {

// The value of a blob field of one record buffer, written back into the
// buffer when the stream goes if it was changed.
class TArrayBlobStream : public TMemoryStream {
public:
  TArrayBlobStream(TArrayDataSet* DataSet, TField* Field, TRecordBuffer Buffer,
                   TBlobStreamMode Mode);
  ~TArrayBlobStream() override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  void SetSize(int64_t NewSize) override;

private:
  TArrayDataSet* FDataSet; // not owned
  TField* FField;          // not owned
  TRecordBuffer FBuffer;   // not owned; nullptr when the state has no record
  bool FModified = false;
};

TArrayBlobStream::TArrayBlobStream(TArrayDataSet* DataSet, TField* Field, TRecordBuffer Buffer,
                                   TBlobStreamMode Mode)
    : FDataSet(DataSet), FField(Field), FBuffer(Buffer) {
  if (!Buffer)
    return;
  if (Mode == bmWrite) {
    FModified = true;
    return;
  }
  const auto& Slot = DataSet->FSlots[static_cast<size_t>(Field->FieldNo())];
  if (Buffer[Slot.Offset] == 0)
    return;
  int32_t Index;
  std::memcpy(&Index, Buffer + Slot.Offset + 1, sizeof(Index));
  const TBytes& Bytes = DataSet->FBlobs[static_cast<size_t>(Index)];
  if (!Bytes.empty())
    TMemoryStream::Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  SetPosition(0);
}

TArrayBlobStream::~TArrayBlobStream() {
  if (!FBuffer || !FModified)
    return;
  const auto& Slot = FDataSet->FSlots[static_cast<size_t>(FField->FieldNo())];
  const auto* Data = static_cast<const uint8_t*>(Memory());
  const auto Index = static_cast<int32_t>(FDataSet->FBlobs.size());
  FDataSet->FBlobs.emplace_back(Data, Data + Size());
  FBuffer[Slot.Offset] = Size() > 0 ? 1 : 0;
  std::memcpy(FBuffer + Slot.Offset + 1, &Index, sizeof(Index));
  if (auto* Blob = dynamic_cast<TBlobField*>(FField))
    Blob->SetModified(true);
  try {
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
  } catch (...) {
    HandleApplicationException(*AcquireExceptionObject());
  }
}

int32_t TArrayBlobStream::Write(const void* Buffer, int32_t Count) {
  if (!FBuffer)
    return 0;
  FModified = true;
  return TMemoryStream::Write(Buffer, Count);
}

void TArrayBlobStream::SetSize(int64_t NewSize) {
  FModified = FModified || FBuffer;
  TMemoryStream::SetSize(NewSize);
}

// ---------------------------------------------------------------------------
// TArrayDataSet

TArrayDataSet::TArrayDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TArrayDataSet::~TArrayDataSet() = default;

TArrayDataSet::TRecInfo TArrayDataSet::Info(TRecordBuffer Buffer) {
  TRecInfo R;
  std::memcpy(&R, Buffer + FRecordSize + CalcFieldsSize(), sizeof(R));
  return R;
}

void TArrayDataSet::SetInfo(TRecordBuffer Buffer, const TRecInfo& Value) {
  std::memcpy(Buffer + FRecordSize + CalcFieldsSize(), &Value, sizeof(Value));
}

TRecordBuffer TArrayDataSet::AllocRecordBuffer() {
  return new uint8_t[static_cast<size_t>(FRecordSize + CalcFieldsSize()) + sizeof(TRecInfo)]();
}

void TArrayDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

int TArrayDataSet::GetRecordSize() {
  return FRecordSize;
}

void TArrayDataSet::ComputeLayout() {
  TFieldDefList* Defs = FieldDefList();
  int MaxNo = 0;
  for (int I = 0; I < Defs->Count(); ++I)
    MaxNo = std::max(MaxNo, Defs->FieldDefs(I)->FieldNo());
  FSlots.assign(static_cast<size_t>(MaxNo) + 1, TSlot());
  int Offset = 0;
  for (int I = 0; I < Defs->Count(); ++I) {
    const TFieldDef* Def = Defs->FieldDefs(I);
    if (Def->DataType() == ftVariant)
      DatabaseError(u"ftVariant fields are not supported", this);
    if (Def->DataType() == ftADT || Def->DataType() == ftArray)
      continue;
    TSlot& Slot = FSlots[static_cast<size_t>(Def->FieldNo())];
    Slot.Offset = Offset;
    Slot.Size = TBlobField::IsBlobType(Def->DataType())
                    ? static_cast<int>(sizeof(int32_t))
                    : FieldDataSize(Def->DataType(), Def->Size());
    Offset += 1 + Slot.Size;
  }
  FRecordSize = Offset;
}

void TArrayDataSet::InternalOpen() {
  FOpen = true;
  {
    auto Failed = ScopeExit([this] { FOpen = false; });
    InternalInitFieldDefs();
    if (DefaultFields())
      CreateFields();
    BindFields(true);
    ComputeLayout();
    Failed.Release();
  }
  if (FRecordSize != FLayoutSize) {
    FRows.clear();
    FBlobs.clear();
    FLayoutSize = FRecordSize;
  }
  SetBookmarkSize(sizeof(int32_t));
  FOldBuffer = AllocRecordBuffer();
  FScratch = AllocRecordBuffer();
  FCursor = -1;
}

void TArrayDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
  FreeRecordBuffer(FOldBuffer);
  FreeRecordBuffer(FScratch);
  FOpen = false;
}

bool TArrayDataSet::IsCursorOpen() {
  return FOpen;
}

void TArrayDataSet::InternalInitFieldDefs() {
  // The definitions are the ones the test set.
}

int TArrayDataSet::IndexOfId(int32_t Id) const {
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Id == Id)
      return static_cast<int>(I);
  return -1;
}

void TArrayDataSet::FillBuffer(TRecordBuffer Buffer, int Row) {
  std::memcpy(Buffer, FRows[static_cast<size_t>(Row)].Data.data(),
              static_cast<size_t>(FRecordSize));
  SetInfo(Buffer, {FRows[static_cast<size_t>(Row)].Id, 0, bfCurrent});
}

bool TArrayDataSet::FilterTextAccepts() {
  const String Text = Trim(Filter());
  if (Text.empty())
    return true;
  const size_t Eq = Text.find(u'=');
  if (Eq == String::npos)
    DatabaseError(u"Filter must be FIELD = value: " + Text, this);
  const String Name = Trim(StringView(Text).substr(0, Eq));
  String Value = Trim(StringView(Text).substr(Eq + 1));
  const Variant FieldValue = FieldByName(Name)->Value();
  if (FieldValue.IsNull())
    return false;
  if (!Value.empty() && Value[0] == u'\'') {
    Value = AnsiDequotedStr(Value, u'\'');
    return FilterOptions().Contains(foCaseInsensitive) ? AnsiSameText(FieldValue.AsString(), Value)
                                                       : FieldValue.AsString() == Value;
  }
  return FieldValue == Variant(StrToFloat(Value));
}

bool TArrayDataSet::Accepts(TRecordBuffer Buffer) {
  if (!Filtered() && !FForceFilter)
    return true;
  const TDataSetState Saved = SetTempState(dsFilter);
  FFilterBuffer = Buffer;
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  bool Accept = true;
  if (OnFilterRecord())
    OnFilterRecord()(this, Accept);
  return Accept && FilterTextAccepts();
}

TGetResult TArrayDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
  const int Count = static_cast<int>(FRows.size());
  for (;;) {
    if (GetMode == gmNext && FCursor < Count)
      ++FCursor;
    else if (GetMode == gmPrior && FCursor >= 0)
      --FCursor;
    if (FCursor < 0)
      return grBOF;
    if (FCursor >= Count)
      return grEOF;
    FillBuffer(Buffer, FCursor);
    GetCalcFields(Buffer);
    if (Accepts(Buffer)) {
      TRecInfo I = Info(Buffer);
      I.RecNo = VisibleRecNo(FCursor);
      SetInfo(Buffer, I);
      return grOK;
    }
    if (GetMode == gmCurrent)
      return grError;
  }
}

int TArrayDataSet::VisibleRecNo(int Row) {
  if (!Filtered())
    return Row + 1;
  int N = 0;
  for (int I = 0; I <= Row; ++I) {
    FillBuffer(FScratch, I);
    if (Accepts(FScratch))
      ++N;
  }
  return N;
}

void TArrayDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(FRecordSize));
  SetInfo(Buffer, {0, -1, bfInserted});
}

void TArrayDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TArrayDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  const int32_t Id = Info(Buffer).Id;
  Data.resize(sizeof(Id));
  std::memcpy(Data.data(), &Id, sizeof(Id));
}

void TArrayDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  TRecInfo I = Info(Buffer);
  I.Id = 0;
  if (Data.size() == sizeof(I.Id))
    std::memcpy(&I.Id, Data.data(), sizeof(I.Id));
  SetInfo(Buffer, I);
}

TBookmarkFlag TArrayDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Info(Buffer).Flag);
}

void TArrayDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  TRecInfo I = Info(Buffer);
  I.Flag = Value;
  SetInfo(Buffer, I);
}

void TArrayDataSet::InternalFirst() {
  FCursor = -1;
}

void TArrayDataSet::InternalLast() {
  FCursor = static_cast<int>(FRows.size());
}

void TArrayDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  const int Row = IndexOfId(Info(Buffer).Id);
  FCursor = Row >= 0 ? Row : static_cast<int>(FRows.size());
}

void TArrayDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  int32_t Id = 0;
  if (Bookmark.size() == sizeof(Id))
    std::memcpy(&Id, Bookmark.data(), sizeof(Id));
  const int Row = IndexOfId(Id);
  if (Row < 0)
    DatabaseError(LoadResString(SRecordNotFound), this);
  FCursor = Row;
}

bool TArrayDataSet::BookmarkValid(const TBookmark& Bookmark) {
  int32_t Id = 0;
  if (Bookmark.size() != sizeof(Id))
    return false;
  std::memcpy(&Id, Bookmark.data(), sizeof(Id));
  return IndexOfId(Id) >= 0;
}

int TArrayDataSet::CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
  auto RowOf = [this](const TBookmark& B) {
    int32_t Id = 0;
    if (B.size() == sizeof(Id))
      std::memcpy(&Id, B.data(), sizeof(Id));
    return B.empty() ? -2 : IndexOfId(Id);
  };
  const int R1 = RowOf(B1);
  const int R2 = RowOf(B2);
  return R1 < R2 ? -1 : R1 > R2 ? 1 : 0;
}

TRecordBuffer TArrayDataSet::StateBuffer() {
  switch (State()) {
  case dsBrowse:
  case dsBlockRead:
    return IsEmpty() ? nullptr : ActiveBuffer();
  case dsEdit:
  case dsInsert:
  case dsNewValue:
    return ActiveBuffer();
  case dsCalcFields:
    return CalcBuffer();
  case dsFilter:
    return FFilterBuffer;
  case dsOldValue:
  case dsCurValue: {
    if (WindowRecordCount() == 0)
      return nullptr;
    const int Row = IndexOfId(Info(ActiveBuffer()).Id);
    if (Row < 0 || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
      return nullptr; // a new record has no stored values
    FillBuffer(FOldBuffer, Row);
    GetCalcFields(FOldBuffer);
    return FOldBuffer;
  }
  default:
    return nullptr;
  }
}

bool TArrayDataSet::GetFieldData(TField* Field, void* Buffer) {
  const TDataSetState S = State();
  TRecordBuffer Record = StateBuffer();
  if (!Record)
    return false;
  if (Field->FieldNo() < 1) {
    const bool HasCalc = S == dsBrowse || S == dsEdit || S == dsInsert || S == dsCalcFields ||
                         S == dsFilter || S == dsBlockRead;
    return HasCalc && ReadCalcField(Record, Field, Buffer);
  }
  const TSlot& Slot = FSlots[static_cast<size_t>(Field->FieldNo())];
  if (Slot.Offset < 0 || Record[Slot.Offset] == 0)
    return false;
  if (Buffer && !Field->IsBlob())
    std::memcpy(Buffer, Record + Slot.Offset + 1,
                static_cast<size_t>(std::min(Slot.Size, Field->DataSize())));
  return true;
}

void TArrayDataSet::SetFieldData(TField* Field, const void* Buffer) {
  CheckWriteState();
  TRecordBuffer Record = StateBuffer();
  if (!Record)
    DatabaseError(LoadResString(SNotEditing), this);
  if (Field->FieldNo() < 1) {
    WriteCalcField(Record, Field, Buffer);
  } else {
    if (State() == dsCalcFields)
      DatabaseError(LoadResString(SNotEditing), this);
    CheckFieldWrite(Field);
    Field->Validate(Buffer);
    const TSlot& Slot = FSlots[static_cast<size_t>(Field->FieldNo())];
    if (Slot.Offset < 0)
      return;
    std::memset(Record + Slot.Offset, 0, static_cast<size_t>(Slot.Size) + 1);
    if (Buffer && !Field->IsBlob()) {
      Record[Slot.Offset] = 1;
      std::memcpy(Record + Slot.Offset + 1, Buffer,
                  static_cast<size_t>(std::min(Slot.Size, Field->DataSize())));
    }
  }
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

std::unique_ptr<TStream> TArrayDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != bmRead) {
    if (State() != dsEdit && State() != dsInsert && State() != dsNewValue)
      DatabaseError(LoadResString(SNotEditing), this);
    CheckFieldWrite(Field);
  }
  return std::make_unique<TArrayBlobStream>(this, Field, StateBuffer(), Mode);
}

void TArrayDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer Buffer = ActiveBuffer();
  TBytes Data(Buffer, Buffer + FRecordSize);
  if (State() == dsEdit) {
    const int Row = IndexOfId(Info(Buffer).Id);
    if (Row < 0)
      DatabaseError(LoadResString(SRecordNotFound), this);
    FRows[static_cast<size_t>(Row)].Data = std::move(Data);
    FCursor = Row;
    return;
  }
  int At = static_cast<int>(FRows.size());
  if (GetBookmarkFlag(Buffer) == bfBOF)
    At = 0;
  else if (GetBookmarkFlag(Buffer) == bfInserted && IndexOfId(Info(Buffer).Id) >= 0)
    At = IndexOfId(Info(Buffer).Id);
  FRows.insert(FRows.begin() + At, TRow{FNextId++, std::move(Data)});
  FCursor = At;
}

void TArrayDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  const int At = Append ? static_cast<int>(FRows.size())
                        : std::clamp(FCursor, 0, static_cast<int>(FRows.size()));
  FRows.insert(FRows.begin() + At, TRow{FNextId++, TBytes(Buffer, Buffer + FRecordSize)});
  FCursor = At;
}

void TArrayDataSet::InternalDelete() {
  if (!CanModify())
    DatabaseError(LoadResString(SDataSetReadOnly), this);
  const int Row = IndexOfId(Info(ActiveBuffer()).Id);
  if (Row < 0)
    DatabaseError(LoadResString(SRecordNotFound), this);
  FRows.erase(FRows.begin() + Row);
  FCursor = Row;
}

bool TArrayDataSet::GetCanModify() {
  return !FReadOnly;
}

int TArrayDataSet::GetRecordCount() {
  if (!FOpen)
    return 0;
  if (!Filtered())
    return static_cast<int>(FRows.size());
  int N = 0;
  for (int I = 0; I < static_cast<int>(FRows.size()); ++I) {
    FillBuffer(FScratch, I);
    if (Accepts(FScratch))
      ++N;
  }
  return N;
}

int TArrayDataSet::GetRecNo() {
  TRecordBuffer Buffer = StateBuffer();
  if (!Buffer || State() == dsOldValue || State() == dsCurValue)
    return 0;
  return Info(Buffer).RecNo;
}

void TArrayDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  for (int I = 0, N = 0; I < static_cast<int>(FRows.size()); ++I) {
    FillBuffer(FScratch, I);
    if (!Accepts(FScratch) || ++N != Value)
      continue;
    DoBeforeScroll();
    FCursor = I;
    Resync(TResyncMode());
    DoAfterScroll();
    return;
  }
}

// Searching ----------------------------------------------------------------

static bool KeyMatches(const Variant& Value, const Variant& Key, TLocateOptions Options) {
  if (Value.IsNull() || Key.IsNull())
    return Value.IsNull() && Key.IsNull();
  if (VarIsStr(Value) || VarIsStr(Key)) {
    String V = Value.AsString();
    const String K = Key.AsString();
    if (Options.Contains(loPartialKey) && V.size() > K.size())
      V.resize(K.size());
    return Options.Contains(loCaseInsensitive) ? AnsiSameText(V, K) : V == K;
  }
  try {
    return Value == Key;
  } catch (const EVariantError&) {
    return false;
  }
}

int TArrayDataSet::FindRow(const String& KeyFields, const Variant& KeyValues,
                           TLocateOptions Options) {
  std::vector<TField*> Fields;
  GetFieldList(Fields, KeyFields);
  if (Fields.empty())
    return -1;
  for (int Row = 0; Row < static_cast<int>(FRows.size()); ++Row) {
    FillBuffer(FScratch, Row);
    GetCalcFields(FScratch);
    if (!Accepts(FScratch))
      continue;
    const TDataSetState Saved = SetTempState(dsFilter);
    FFilterBuffer = FScratch;
    bool Match = true;
    {
      auto Restore = ScopeExit([&] { RestoreState(Saved); });
      for (size_t I = 0; I < Fields.size() && Match; ++I) {
        const Variant Key =
            Fields.size() == 1 && !VarIsArray(KeyValues)
                ? KeyValues
                : VarArrayGet(KeyValues, VarArrayLowBound(KeyValues, 1) + static_cast<int>(I));
        Match = KeyMatches(Fields[I]->Value(), Key, Options);
      }
    }
    if (Match)
      return Row;
  }
  return -1;
}

bool TArrayDataSet::Locate(const String& KeyFields, const Variant& KeyValues,
                           TLocateOptions Options) {
  CheckBrowseMode();
  const int Row = FindRow(KeyFields, KeyValues, Options);
  if (Row < 0)
    return false;
  DoBeforeScroll();
  FCursor = Row;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TArrayDataSet::Lookup(const String& KeyFields, const Variant& KeyValues,
                              const String& ResultFields) {
  if (!Active())
    return Null();
  const int Row = FindRow(KeyFields, KeyValues, TLocateOptions());
  if (Row < 0)
    return Null();
  TRecordBuffer Buffer = TempBuffer();
  FillBuffer(Buffer, Row);
  const TDataSetState Saved = SetTempState(dsCalcFields);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  CalculateFields(Buffer);
  return FieldValues(ResultFields);
}

bool TArrayDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  TGetResult Result;
  {
    FForceFilter = true;
    auto Done = ScopeExit([this] { FForceFilter = false; });
    if (GoForward) {
      if (Restart)
        InternalFirst();
      Result = GetRecord(TempBuffer(), gmNext, false);
    } else {
      if (Restart)
        InternalLast();
      Result = GetRecord(TempBuffer(), gmPrior, false);
    }
  }
  if (Result == grOK) {
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return Found();
}

void TArrayDataSet::SetFiltered(bool Value) {
  if (Active())
    CheckBrowseMode();
  if (Value == Filtered())
    return;
  TDataSet::SetFiltered(Value);
  if (Active())
    First();
}

void TArrayDataSet::SetFilterText(const String& Value) {
  if (Active())
    CheckBrowseMode();
  TDataSet::SetFilterText(Value);
  if (Active() && Filtered())
    First();
}

void TArrayDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (Active())
    CheckBrowseMode();
  TDataSet::SetOnFilterRecord(Value);
  if (Active() && Filtered())
    First();
}

} // namespace renovo
