// testing/TestRecordSet.cpp - the test provider's record set, its object
// types and object instances.
#include "testing/TestRecordSet.h"

#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "rtl/ScopeExit.h"

#include <cstring>

namespace renovo {

RENOVO_DATA_CLASS_IMPL(TTestRecordSet, TData, nullptr,
                       (TDataClassOps{.IsObjectDataType = &TTestRecordSet::IsObjectDataType}))

Variant ByteArray(std::vector<uint8_t> Bytes) {
  Variant V = VarArrayCreate(0, static_cast<int>(Bytes.size()) - 1, varByte);
  for (size_t I = 0; I < Bytes.size(); ++I)
    VarArrayPut(V, Variant(Bytes[I]), static_cast<int>(I));
  return V;
}

std::vector<uint8_t> ArrayBytes(const Variant& V) {
  std::vector<uint8_t> Bytes;
  for (int I = VarArrayLowBound(V, 1); I <= VarArrayHighBound(V, 1); ++I)
    Bytes.push_back(VarArrayGet(V, I).AsByte());
  return Bytes;
}

// ---------------------------------------------------------------------------
// Object types and instances

TTestObjectType::TTestObjectType(StringView Name, uint16_t DataType, int32_t Size) {
  FName = Name;
  FDataType = DataType;
  FSize = Size;
}

TTestObjectType::~TTestObjectType() = default;

TAttribute* TTestObjectType::Add(StringView Name, uint16_t DataType, TObjectType* Type,
                                 int Length) {
  auto* Attr = new TAttribute();
  Attr->SetName(Name);
  Attr->SetDataType(DataType);
  Attr->SetLength(static_cast<uint16_t>(Length));
  Attr->SetSize(DataTypeBufferSize(DataType, Length));
  Attr->SetAttributeNo(static_cast<uint16_t>(AttributeCount() + 1));
  Attr->SetObjectType(Type);
  AddAttribute(Attr);
  return Attr;
}

TTestDBObject::TTestDBObject(TObjectType* Type) {
  SetObjectType(Type);
}

TTestDBObject::~TTestDBObject() {
  SetObjectType(nullptr);
}

bool TTestDBObject::GetIsNull() const {
  return FValues.empty();
}

void TTestDBObject::GetAttributeValue(StringView Name, void*& AttrBuf, bool& IsBlank,
                                      bool& NativeBuffer) {
  const int Size = FObjectType->GetAttribute(Name)->Size();
  auto It = FValues.find(AnsiUpperCase(Name));
  IsBlank = It == FValues.end();
  NativeBuffer = false;
  AttrBuf = Marshal::AllocHGlobal(Size);
  std::memset(AttrBuf, 0, static_cast<size_t>(Size));
  if (!IsBlank)
    std::memcpy(AttrBuf, It->second.data(), It->second.size());
}

void TTestDBObject::SetAttributeValue(StringView Name, const void* ValuePtr) {
  const String Path = AnsiUpperCase(Name);
  if (!ValuePtr) {
    FValues.erase(Path);
    return;
  }
  const int Size = FObjectType->GetAttribute(Path)->Size();
  const auto* P = static_cast<const uint8_t*>(ValuePtr);
  FValues[Path] = TBytes(P, P + Size);
}

bool TTestDBObject::GetAttrIsNull(StringView Name) {
  return FValues.count(AnsiUpperCase(Name)) == 0;
}

// ---------------------------------------------------------------------------
// The record set

TTestRecordSet::TTestRecordSet() = default;

TTestRecordSet::~TTestRecordSet() {
  CloseOnDestroy();
  FreeRows();
}

bool TTestRecordSet::IsObjectDataType(TRecordSetClass, uint16_t DataType) {
  return DataType >= dtObject && DataType <= dtTable;
}

void TTestRecordSet::Step() {
  ++FSteps;
  if (FSteps == FFailAt)
    throw EDatabaseError(u"fault at step " + IntToStr(FSteps));
}

void TTestRecordSet::InternalPrepare() {
  Log("InternalPrepare");
  Step();
}

void TTestRecordSet::InternalUnPrepare() {
  Log("InternalUnPrepare");
  Step();
}

void TTestRecordSet::InternalOpen(bool DisableInitFields) {
  Log("InternalOpen");
  Step(); // the execution
  FCursorOpen = true;
  // The provider's own undo: the records fetched so far go with FreeData.
  auto CloseCursor = ScopeExit([this] { FCursorOpen = false; });
  if (!DisableInitFields)
    InitFields();
  Fetch();
  CloseCursor.Release();
}

void TTestRecordSet::InternalClose() {
  Log("InternalClose");
  FCursorOpen = false;
  Step();
}

void TTestRecordSet::InitData() {
  Log("InitData");
  TData::InitData();
  FCurrent = -1;
}

void TTestRecordSet::FreeData() {
  Log("FreeData");
  FreeRows();
  TData::FreeData();
  FCurrent = -1;
}

void TTestRecordSet::CreateFieldDescs() {
  Log("CreateFieldDescs");
  for (const TTestColumn& Column : FColumns) {
    Step();
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(Column.Name);
    Desc->SetActualName(Column.Name);
    Desc->SetDataType(Column.DataType);
    Desc->SetLength(static_cast<uint16_t>(Column.Length));
    Desc->SetScale(Column.Scale);
    Desc->SetFixed(Column.Fixed);
    Desc->SetSize(DataClass()->GetBufferSize(Column.DataType, Column.Length));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Desc->SetActualFieldNo(Fields()->Count() + 1);
    Desc->SetObjectType(Column.ObjectType);
    TFieldDesc* Added = Desc.get();
    Fields()->Add(std::move(Desc));
    if (Column.ObjectType)
      CreateObjectFields(Column.ObjectType, Added);
  }
}

void TTestRecordSet::InitRecordSize() {
  Log("InitRecordSize");
  Step();
  TData::InitRecordSize();
}

void TTestRecordSet::CreateComplexField(void* RecBuf, TFieldDesc* Field) {
  if (Field->IsObject())
    Marshal::WriteIntPtr(static_cast<uint8_t*>(RecBuf) + Field->Offset(), nullptr);
  else
    TData::CreateComplexField(RecBuf, Field);
}

void TTestRecordSet::FreeComplexField(void* RecBuf, TFieldDesc* Field) {
  if (!Field->IsObject()) {
    TData::FreeComplexField(RecBuf, Field);
    return;
  }
  void* Slot = static_cast<uint8_t*>(RecBuf) + Field->Offset();
  TSharedObject* Obj = GetObjectFromBuf(Slot);
  Marshal::WriteIntPtr(Slot, nullptr);
  ReleaseShared(Obj); // the record's reference
}

void TTestRecordSet::CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) {
  if (!Field->IsObject()) {
    TData::CopyComplexField(Source, Dest, Field);
    return;
  }
  TSharedObject* Obj = GetObjectFromBuf(static_cast<uint8_t*>(Source) + Field->Offset());
  if (Obj)
    Obj->AddRef(); // the destination record's reference
  Marshal::WriteIntPtr(static_cast<uint8_t*>(Dest) + Field->Offset(),
                       Obj ? Obj->GCHandle() : nullptr);
}

void TTestRecordSet::Fetch() {
  Log("Fetch");
  std::vector<TFieldDesc*> Columns; // the top-level descriptors, in column order
  for (int I = 0; I < Fields()->Count(); ++I)
    if (!Fields()->Items(I)->HasParent() && Fields()->Items(I)->FieldDescKind() == fdkData)
      Columns.push_back(Fields()->Items(I));
  for (const std::vector<Variant>& Values : FSourceRows) {
    Step();
    void* Rec = NewRecord();
    InitRecord(Rec);
    CreateComplexFields(Rec, /*WithBlob=*/true);
    FRows.push_back(Rec); // from here FreeData frees it
    ++FRecordCount;
    for (size_t C = 0; C < Values.size() && C < Columns.size(); ++C) {
      const Variant& Value = Values[C];
      TFieldDesc* Field = Columns[C];
      if (VarIsNull(Value) || VarIsEmpty(Value))
        continue;
      if (Field->IsObject()) {
        TSharedObject* Obj = TSharedObject::FromVariant(Value);
        Obj->AddRef(); // the record's reference
        Marshal::WriteIntPtr(static_cast<uint8_t*>(Rec) + Field->Offset(), Obj->GCHandle());
        SetNull(Field, Rec, false);
      } else {
        PutFieldAsVariant(Field, Rec, Value, /*IsDatabaseValue=*/true);
      }
    }
    // A fetched value is where an edit starts: nothing to roll back to.
    for (TFieldDesc* Field : Columns)
      if (Field->IsBlob())
        GetBlob(Field, Rec)->Commit();
  }
}

void TTestRecordSet::FreeRows() {
  for (void* Rec : FRows) {
    FreeComplexFields(Rec, /*WithBlob=*/true);
    FreeRecBuf(Rec);
  }
  FRows.clear();
}

void* TTestRecordSet::NewRecord() {
  return Marshal::AllocHGlobal(RecordSize() + CalcRecordSize());
}

void* TTestRecordSet::NewRow(void* Source) {
  void* Rec = NewRecord();
  std::memcpy(Rec, Source, static_cast<size_t>(RecordSize()));
  return Rec;
}

int TTestRecordSet::GetRecordNo() const {
  return FCurrent >= 0 && FCurrent < RowsHeld() ? FCurrent + 1 : 0;
}

void TTestRecordSet::SetRecordNo(int Value) {
  if (Value >= 1 && Value <= RowsHeld()) {
    FCurrent = Value - 1;
    FBOF = false;
    FEOF = false;
  }
}

void TTestRecordSet::SetToBegin() {
  TData::SetToBegin();
  FCurrent = -1;
}

void TTestRecordSet::SetToEnd() {
  TData::SetToEnd();
  FCurrent = RowsHeld();
}

void TTestRecordSet::GetRecord(void* RecBuf) {
  if (FCurrent < 0 || FCurrent >= RowsHeld())
    throw EDatabaseError(u"no current record");
  std::memcpy(RecBuf, Row(FCurrent), static_cast<size_t>(RecordSize()));
}

void TTestRecordSet::GetNextRecord(void* RecBuf) {
  if (FCurrent + 1 >= RowsHeld()) {
    FCurrent = RowsHeld();
    FEOF = true;
    return;
  }
  ++FCurrent;
  FBOF = false;
  FEOF = false;
  GetRecord(RecBuf);
}

void TTestRecordSet::GetPriorRecord(void* RecBuf) {
  if (FCurrent <= 0) {
    FCurrent = -1;
    FBOF = true;
    return;
  }
  --FCurrent;
  FBOF = false;
  FEOF = false;
  GetRecord(RecBuf);
}

void TTestRecordSet::PutRecord(void* RecBuf) {
  if (FCurrent < 0 || FCurrent >= RowsHeld())
    throw EDatabaseError(u"no current record");
  std::memcpy(Row(FCurrent), RecBuf, static_cast<size_t>(RecordSize()));
}

void TTestRecordSet::AppendRecord(void* RecBuf) {
  DoOnAppend();
  FRows.push_back(NewRow(RecBuf));
  FCurrent = RowsHeld() - 1;
  ++FRecordCount;
}

void TTestRecordSet::InsertRecord(void* RecBuf) {
  DoOnAppend();
  const int At = FCurrent < 0 ? 0 : std::min(FCurrent, RowsHeld());
  FRows.insert(FRows.begin() + At, NewRow(RecBuf));
  FCurrent = At;
  ++FRecordCount;
}

void TTestRecordSet::UpdateRecord(void* RecBuf) {
  DoOnUpdate();
  PutRecord(RecBuf);
}

void TTestRecordSet::DeleteRecord() {
  if (FCurrent < 0 || FCurrent >= RowsHeld())
    throw EDatabaseError(u"no current record");
  DoOnDelete();
  void* Rec = Row(FCurrent);
  FRows.erase(FRows.begin() + FCurrent);
  FreeComplexFields(Rec, /*WithBlob=*/true);
  FreeRecBuf(Rec);
  --FRecordCount;
  if (FCurrent >= RowsHeld())
    FCurrent = RowsHeld() - 1;
}

TTestRecordList::TTestRecordList(std::vector<TTestColumn> Columns,
                                 std::vector<std::vector<Variant>> Rows)
    : FColumns(std::move(Columns)), FRows(std::move(Rows)) {}

TTestRecordList::~TTestRecordList() = default;

void TTestRecordList::CreateFieldDescs() {
  for (const TTestColumn& Column : FColumns) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(Column.Name);
    Desc->SetDataType(Column.DataType);
    Desc->SetLength(static_cast<uint16_t>(Column.Length));
    Desc->SetSize(DataTypeBufferSize(Column.DataType, Column.Length));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }
}

void TTestRecordList::InternalOpen(bool DisableInitFields) {
  if (!DisableInitFields)
    InitFields();
  BlockMan()->RecordSize = RecordSize();
  void* Rec;
  AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { FreeRecBuf(Rec); });
  // Fetched rows are no cached inserts.
  const bool Cached = FCachedUpdates;
  FCachedUpdates = false;
  auto Restore = ScopeExit([&] { FCachedUpdates = Cached; });
  for (const std::vector<Variant>& Row : FRows) {
    InitRecord(Rec);
    CreateComplexFields(Rec, /*WithBlob=*/true);
    for (size_t I = 0; I < Row.size(); ++I)
      PutFieldAsVariant(Fields()->Items(static_cast<int>(I)), Rec, Row[I], true);
    AppendRecord(Rec);
  }
}

std::unique_ptr<TTestRecordSet> NewTestRecordSet(std::vector<TTestColumn> Columns,
                                                 const std::vector<std::vector<Variant>>& Rows) {
  auto Data = std::make_unique<TTestRecordSet>();
  Data->SetColumns(std::move(Columns));
  for (const auto& Row : Rows)
    Data->AddRow(Row);
  return Data;
}

} // namespace renovo
