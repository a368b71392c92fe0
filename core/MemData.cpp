// core/MemData.cpp - field descriptors, object types and attribute paths, and
// the record set's layout and native field access.
//
// Record buffer (RecordSize bytes), then the calculated area when the buffer
// holds calculated values:
//
//   [data area: DataSize bytes][indicators: 1 per descriptor][pad to even]
//   [calculated values: CalcDataSize][indicators: 1 per calculated][pad]
//
// A data field's indicator is at DataSize + FieldNo - 1, a calculated
// field's at RecordSize + CalcDataSize + ActualFieldNo - 1. Child fields
// take no bytes of the data area; their values live in the object that
// their top-level field holds. Slots of heap strings, blobs and objects are
// SizeOfHandle bytes holding a pointer (a string-heap buffer) or a shared
// object's handle. A record holds one reference to each of them; the record
// that drops its reference clears the slot, so a slot is never left pointing
// at a value the record no longer counts.
#include "core/MemData.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/CRFunctions.h"
#include "core/CompressedBlobs.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TAttribute, TObject)
RENOVO_CLASS_IMPL(TAttributeChain, TObject)
RENOVO_CLASS_IMPL(TObjectType, TSharedObject)
RENOVO_CLASS_IMPL(TDBObject, TSharedObject)
RENOVO_CLASS_IMPL(EAttributeNotFound, Exception)
RENOVO_CLASS_IMPL(EFieldNotFound, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TFieldDesc, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TFieldDescs, TCRObjectList)
RENOVO_DATA_CLASS_IMPL(
    TData, TObject, []() -> TObject* { return new TData(); },
    (TDataClassOps{&TData::GetBufferSize, &TData::IsBlobDataType, &TData::IsObjectDataType,
                   &TData::IsSharedObjectDataType, &TData::IsComplexDataType,
                   &TData::GetDateFromBuf, &TData::PutDateToBuf}))

// Array types expand into at most this many element descriptors.
constexpr int MaxArrayFieldCount = 100;

// ---------------------------------------------------------------------------
// Record-set classes

// The entry of Cls or of its nearest ancestor that has one; TData has all.
template <typename F>
static F FindOp(TRecordSetClass Cls, F TDataClassOps::*Entry) {
  for (;;) {
    RENOVO_ASSERT(Cls != nullptr);
    if (Cls->Ops.*Entry)
      return Cls->Ops.*Entry;
    Cls = static_cast<TRecordSetClass>(Cls->Parent);
  }
}

int TDataClassDesc::GetBufferSize(uint16_t DataType, int LengthInChars) const {
  return FindOp(this, &TDataClassOps::GetBufferSize)(this, DataType, LengthInChars);
}

bool TDataClassDesc::IsBlobDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsBlobDataType)(this, DataType);
}

bool TDataClassDesc::IsObjectDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsObjectDataType)(this, DataType);
}

bool TDataClassDesc::IsSharedObjectDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsSharedObjectDataType)(this, DataType);
}

bool TDataClassDesc::IsComplexDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsComplexDataType)(this, DataType);
}

void TDataClassDesc::GetDateFromBuf(const void* Buf, void* Date, bool HasParent,
                                    TDateFormat Format) const {
  FindOp(this, &TDataClassOps::GetDateFromBuf)(this, Buf, Date, HasParent, Format);
}

void TDataClassDesc::PutDateToBuf(void* Buf, const void* Date, bool HasParent,
                                  TDateFormat Format) const {
  FindOp(this, &TDataClassOps::PutDateToBuf)(this, Buf, Date, HasParent, Format);
}

// ---------------------------------------------------------------------------
// Object types

// Holder := Value with the counts moved: the old type released, the new one
// given the holder's own reference.
static void AssignCounted(TObjectType*& Holder, TObjectType* Value) {
  if (Value == Holder)
    return;
  ReleaseShared(Holder);
  Holder = Value;
  if (Value)
    Value->AddRef();
}

TAttribute::~TAttribute() {
  ReleaseShared(FObjectType);
}

void TAttribute::SetObjectType(TObjectType* Value) {
  AssignCounted(FObjectType, Value);
}

String TAttribute::GetActualName() const {
  return FName;
}

void TAttribute::SetActualName(StringView) {}

TAttributeChain::TAttributeChain(TAttribute* Attribute, TAttributeChain* Prev, int32_t Index)
    : FAttribute(Attribute), FIndex(Index), FPrev(Prev) {
  if (Prev)
    Prev->FNext = this;
}

TAttributeChain::~TAttributeChain() {
  // The links are unhooked before they go, so that none reaches back here.
  for (TAttributeChain* P = FPrev; P;) {
    TAttributeChain* Before = P->FPrev;
    P->FPrev = P->FNext = nullptr;
    delete P;
    P = Before;
  }
  for (TAttributeChain* N = FNext; N;) {
    TAttributeChain* After = N->FNext;
    N->FPrev = N->FNext = nullptr;
    delete N;
    N = After;
  }
}

TAttributeChain* TAttributeChain::First() {
  TAttributeChain* Link = this;
  while (Link->FPrev)
    Link = Link->FPrev;
  return Link;
}

TAttributeChain* TAttributeChain::Last() {
  TAttributeChain* Link = this;
  while (Link->FNext)
    Link = Link->FNext;
  return Link;
}

String TAttributeChain::GetAsString() const {
  String Result;
  for (const TAttributeChain* Link = this; Link; Link = Link->FNext) {
    if (Link->FIndex >= 0) {
      Result += u'[';
      Result += IntToStr(Link->FIndex);
      Result += u']';
    } else {
      if (!Result.empty())
        Result += u'.';
      Result += Link->FAttribute->Name();
    }
  }
  return Result;
}

TObjectType::~TObjectType() {
  ClearAttributes();
}

void TObjectType::AddAttribute(TAttribute* Attribute) {
  Attribute->SetOwner(this);
  FAttributes->Add(static_cast<TObject*>(Attribute));
}

void TObjectType::ClearAttributes() {
  FAttributes->Clear();
}

// The attribute of Type named UpperName (already upper-cased), or nullptr.
static TAttribute* FindOwnAttribute(const TObjectType& Type, StringView UpperName) {
  for (int I = 0; I < Type.AttributeCount(); ++I) {
    TAttribute* Attr = Type.Attributes(I);
    if (AnsiUpperCase(Attr->Name()) == UpperName)
      return Attr;
  }
  return nullptr;
}

// A non-negative decimal index of at most nine digits.
static bool ParseElementIndex(StringView Text, int32_t& Index) {
  if (Text.empty() || Text.size() > 9)
    return false;
  int32_t Value = 0;
  for (Char C : Text) {
    if (C < u'0' || C > u'9')
      return false;
    Value = Value * 10 + (C - u'0');
  }
  Index = Value;
  return true;
}

static bool IsObjectKind(uint16_t DataType) {
  return DataType >= dtObject && DataType <= dtTable;
}

// Each step takes one name or one "[index]" from the left of the upper-cased
// path: "[n]" is the element n (a "." after it is taken too); otherwise the
// name runs to the first "." (taken) or "[" (left for the next step) or to
// the end. A step that goes on into a further step must name an object,
// reference, array or table attribute, whose type the next step searches.
std::unique_ptr<TAttributeChain> TObjectType::ParseAttributeChain(StringView Name) {
  const String Path = AnsiUpperCase(Name);
  size_t Pos = 0;
  TObjectType* Type = this;
  std::unique_ptr<TAttributeChain> Last; // any link owns the whole chain
  for (;;) {
    while (Pos < Path.size() && Path[Pos] == u' ')
      ++Pos;
    const StringView Rest = StringView(Path).substr(Pos);
    String StepName;
    int32_t Index = -1;
    bool GoesOn = false;
    if (!Rest.empty() && Rest[0] == u'[') {
      const size_t Close = Rest.find(u']');
      if (Close == StringView::npos || !ParseElementIndex(Rest.substr(1, Close - 1), Index))
        return nullptr;
      Pos += Close + 1;
      if (Pos < Path.size() && Path[Pos] == u'.') {
        ++Pos;
        GoesOn = true;
      }
      StepName = u"ELEMENT";
    } else {
      const size_t Dot = Rest.find(u'.');
      const size_t Bracket = Rest.find(u'[');
      if (Dot != StringView::npos && (Bracket == StringView::npos || Dot < Bracket)) {
        StepName = Rest.substr(0, Dot);
        Pos += Dot + 1;
        GoesOn = true;
      } else if (Bracket != StringView::npos) {
        StepName = Rest.substr(0, Bracket);
        Pos += Bracket;
      } else {
        StepName = Rest;
        Pos = Path.size();
      }
    }
    TAttribute* Attr = FindOwnAttribute(*Type, StepName);
    if (!Attr)
      return nullptr;
    auto* Link = new TAttributeChain(Attr, Last.get(), Index);
    (void)Last.release(); // the new link owns the chain now
    Last.reset(Link);

    if (!GoesOn && Pos < Path.size()) {
      if (Path[Pos] != u'[')
        return nullptr; // text after an element index that is neither "." nor "["
      GoesOn = true;
    }
    if (!GoesOn)
      return Last;
    if (!IsObjectKind(Attr->DataType()) || !Attr->ObjectType())
      return nullptr;
    Type = Attr->ObjectType();
  }
}

TAttribute* TObjectType::FindAttribute(StringView Name) {
  std::unique_ptr<TAttributeChain> Chain = ParseAttributeChain(Name);
  return Chain ? Chain->Attribute() : nullptr;
}

TAttribute* TObjectType::GetAttribute(StringView Name) {
  TAttribute* Attr = FindAttribute(Name);
  if (!Attr)
    throw EAttributeNotFound(FormatRes(SAttributeNotFound, {Name}));
  return Attr;
}

std::unique_ptr<TAttributeChain> TObjectType::GetAttributeChain(StringView Name) {
  std::unique_ptr<TAttributeChain> Chain = ParseAttributeChain(Name);
  if (!Chain)
    throw EAttributeNotFound(FormatRes(SAttributeNotFound, {Name}));
  TAttributeChain* First = Chain.release()->First();
  return std::unique_ptr<TAttributeChain>(First);
}

TDBObject::~TDBObject() = default;

void TDBObject::SetObjectType(TObjectType* Value) {
  AssignCounted(FObjectType, Value);
}

void TDBObject::GetAttributeValue(StringView, void*& AttrBuf, bool& IsBlank, bool& NativeBuffer) {
  AttrBuf = nullptr;
  IsBlank = true;
  NativeBuffer = true;
}

void TDBObject::SetAttributeValue(StringView, const void*) {}

bool TDBObject::GetAttrIsNull(StringView) {
  return true;
}

// ---------------------------------------------------------------------------
// Field descriptors

TFieldDesc::TFieldDesc(TRecordSetClass RecordSetClass)
    : FRecordSetClass(RecordSetClass ? RecordSetClass : TData::StaticClass()) {}

TFieldDesc::~TFieldDesc() {
  ReleaseShared(FObjectType);
}

void TFieldDesc::Assign(const TFieldDesc& FieldDesc) {
  FName = FieldDesc.FName;
  FActualName = FieldDesc.FActualName;
  SetDataType(FieldDesc.FDataType);
  SetSubDataType(FieldDesc.FSubDataType);
  FLength = FieldDesc.FLength;
  FScale = FieldDesc.FScale;
  FSize = FieldDesc.FSize;
  FOffset = FieldDesc.FOffset;
  FRequired = FieldDesc.FRequired;
  FFieldNo = FieldDesc.FFieldNo;
}

void TFieldDesc::SetDataType(uint16_t Value) {
  FDataType = Value;
  FIsBlob = FRecordSetClass->IsBlobDataType(Value);
  FIsObject = FRecordSetClass->IsObjectDataType(Value);
  FIsSharedObject = FRecordSetClass->IsSharedObjectDataType(Value);
  FIsComplex = FRecordSetClass->IsComplexDataType(Value);
}

void TFieldDesc::SetSubDataType(uint16_t Value) {
  FSubDataType = Value;
}

uint16_t TFieldDesc::GetMappedDataType() const {
  return FDataType;
}

void TFieldDesc::SetObjectType(TObjectType* Value) {
  AssignCounted(FObjectType, Value);
}

void TFieldDesc::SetParentField(TFieldDesc* Value) {
  FParentField = Value;
  FHasParent = Value != nullptr;
}

TFieldDescs::~TFieldDescs() = default;

int TFieldDescs::Add(std::unique_ptr<TFieldDesc> FieldDesc) {
  const int Index = TList::Add(static_cast<TObject*>(FieldDesc.get()));
  (void)FieldDesc.release(); // the list owns it now
  return Index;
}

TFieldDesc* TFieldDescs::FindField(StringView Name) const {
  for (int I = 0; I < Count(); ++I) {
    TFieldDesc* Desc = Items(I);
    if (Desc && !Desc->HasParent() && AnsiSameText(Desc->Name(), Name))
      return Desc;
  }
  for (int I = 0; I < Count(); ++I) {
    TFieldDesc* Desc = Items(I);
    if (Desc && ((Desc->HasParent() && AnsiSameText(Desc->Name(), Name)) ||
                 AnsiSameText(Desc->ActualName(), Name)))
      return Desc;
  }
  return nullptr;
}

TFieldDesc* TFieldDescs::FieldByName(StringView Name) const {
  TFieldDesc* Desc = FindField(Name);
  if (!Desc)
    throw EFieldNotFound(FormatRes(SFieldDescNotFound, {Name}));
  return Desc;
}

TFieldDesc* TFieldDescs::FieldByActualFieldNo(int32_t ActualFieldNo) const {
  for (int I = 0; I < Count(); ++I) {
    TFieldDesc* Desc = Items(I);
    if (Desc && Desc->ActualFieldNo() == ActualFieldNo)
      return Desc;
  }
  return nullptr;
}

int CompareFieldDescsByName(void* Item1, void* Item2) {
  if (Item1 == Item2)
    return 0;
  auto* Desc1 = static_cast<TFieldDesc*>(static_cast<TObject*>(Item1));
  auto* Desc2 = static_cast<TFieldDesc*>(static_cast<TObject*>(Item2));
  const int Result = AnsiCompareText(Desc1->Name(), Desc2->Name());
  if (Result != 0)
    return Result;
  Desc1->SetReserved(true);
  Desc2->SetReserved(true);
  return static_cast<int>(Desc1->FieldNo()) - static_cast<int>(Desc2->FieldNo());
}

// ---------------------------------------------------------------------------
// Record sets: class operations

int TData::GetBufferSize(TRecordSetClass, uint16_t DataType, int LengthInChars) {
  return DataTypeBufferSize(DataType, LengthInChars);
}

bool TData::IsBlobDataType(TRecordSetClass, uint16_t DataType) {
  return DataType >= dtBlob && DataType <= dtWideMemo;
}

bool TData::IsObjectDataType(TRecordSetClass, uint16_t) {
  return false;
}

bool TData::IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType) {
  return Cls->IsBlobDataType(DataType) || Cls->IsObjectDataType(DataType);
}

bool TData::IsComplexDataType(TRecordSetClass Cls, uint16_t DataType) {
  switch (DataType) {
  case dtExtAStr:
  case dtExtWStr:
  case dtExtVarBytes:
  case dtVariant:
    return true;
  default:
    return Cls->IsSharedObjectDataType(DataType);
  }
}

void TData::GetDateFromBuf(TRecordSetClass, const void* Buf, void* Date, bool, TDateFormat Format) {
  TDateTime Stored;
  std::memcpy(&Stored, Buf, sizeof(Stored));
  switch (Format) {
  case dfMSecs: {
    const double MSecs = static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(Stored)));
    std::memcpy(Date, &MSecs, sizeof(MSecs));
    break;
  }
  case dfDateTime:
    std::memcpy(Date, Buf, sizeof(TDateTime));
    break;
  case dfTime: {
    const int32_t Time = DateTimeToTimeStamp(Stored).Time;
    std::memcpy(Date, &Time, sizeof(Time));
    break;
  }
  case dfDate: {
    const int32_t Day = DateTimeToTimeStamp(Stored).Date;
    std::memcpy(Date, &Day, sizeof(Day));
    break;
  }
  }
}

void TData::PutDateToBuf(TRecordSetClass, void* Buf, const void* Date, bool, TDateFormat Format) {
  TTimeStamp Stamp;
  switch (Format) {
  case dfMSecs: {
    double MSecs;
    std::memcpy(&MSecs, Date, sizeof(MSecs));
    MSecs = std::round(MSecs);
    // Beyond the calendar (or not a number): an invalid stamp that the
    // conversion below refuses, never an out-of-range integer conversion.
    if (std::fabs(MSecs) < 1e15)
      Stamp = MSecsToTimeStamp(static_cast<int64_t>(MSecs));
    break;
  }
  case dfDateTime:
    std::memcpy(Buf, Date, sizeof(TDateTime));
    return;
  case dfTime:
    std::memcpy(&Stamp.Time, Date, sizeof(Stamp.Time));
    Stamp.Date = DateDelta;
    break;
  case dfDate:
    std::memcpy(&Stamp.Date, Date, sizeof(Stamp.Date));
    Stamp.Time = 0;
    break;
  }
  const TDateTime Value = TimeStampToDateTimeChecked(Stamp);
  std::memcpy(Buf, &Value, sizeof(Value));
}

// ---------------------------------------------------------------------------
// Record sets: descriptors and layout

TData::TData()
    : FFields(std::make_unique<TFieldDescs>()), FStringHeap(std::make_unique<TStringHeap>()) {}

TData::~TData() = default;

void TData::SetTrimFixedChar(bool Value) {
  FTrimFixedChar = Value;
}

void TData::SetTrimVarChar(bool Value) {
  FTrimVarChar = Value;
}

TFieldDescClass TData::GetFieldDescType() {
  return TFieldDesc::StaticClass();
}

std::unique_ptr<TFieldDesc> TData::CreateFieldDesc() {
  std::unique_ptr<TObject> Obj(GetFieldDescType()->Create());
  auto* Desc = dynamic_cast<TFieldDesc*>(Obj.get());
  RENOVO_ASSERT(Desc != nullptr);
  (void)Obj.release();
  Desc->FRecordSetClass = DataClass();
  return std::unique_ptr<TFieldDesc>(Desc);
}

static void CheckValueKind(const TFieldDesc* Desc) {
  if (!IsValueDataType(Desc->DataType()))
    throw EInvalidDataType(FormatRes(SNoValueKind, {static_cast<int>(Desc->DataType())}));
}

void TData::InitRecordSize() {
  int Size = 0;
  for (int I = 0; I < FFields->Count(); ++I) {
    TFieldDesc* Desc = FFields->Items(I);
    if (!Desc || Desc->HasParent() || Desc->FieldDescKind() == fdkCalculated)
      continue;
    CheckValueKind(Desc);
    if (Desc->DataType() == dtWStr && (Size & 1) != 0)
      ++Size; // UTF-16 text starts at an even offset
    Desc->SetOffset(Size);
    Size += Desc->Size();
  }
  FDataSize = Size;
  FRecordSize = FDataSize + GetIndicatorSize();
  if ((FRecordSize & 1) != 0)
    ++FRecordSize;
}

void TData::InitCalcDataSize() {
  int Size = 0;
  int Count = 0;
  for (int I = 0; I < FFields->Count(); ++I) {
    TFieldDesc* Desc = FFields->Items(I);
    if (!Desc || Desc->FieldDescKind() != fdkCalculated)
      continue;
    CheckValueKind(Desc);
    if (Desc->DataType() == dtWStr && ((FRecordSize + Size) & 1) != 0)
      ++Size;
    Desc->SetOffset(FRecordSize + Size);
    Desc->SetActualFieldNo(++Count);
    Size += Desc->Size();
  }
  FCalcDataSize = Size;
  FCalcRecordSize = Count + Size;
  if ((FCalcRecordSize & 1) != 0)
    ++FCalcRecordSize;
}

int TData::GetIndicatorItemSize() {
  return 1;
}

int TData::GetIndicatorSize() {
  return GetIndicatorItemSize() * FFields->Count();
}

bool TData::CheckHasBlobFields() {
  FHasBlobFields = false;
  for (int I = 0; I < FFields->Count() && !FHasBlobFields; ++I)
    FHasBlobFields = FFields->Items(I) && FFields->Items(I)->IsBlob();
  return FHasBlobFields;
}

bool TData::CheckHasComplexFields() {
  FHasComplexFields = false;
  for (int I = 0; I < FFields->Count() && !FHasComplexFields; ++I)
    FHasComplexFields = FFields->Items(I) && FFields->Items(I)->IsComplex();
  return FHasComplexFields;
}

bool TData::HasFields(const TDataTypeSet& FieldTypes) const {
  for (int I = 0; I < FFields->Count(); ++I) {
    const TFieldDesc* Desc = FFields->Items(I);
    if (Desc && Desc->DataType() < FieldTypes.size() && FieldTypes.test(Desc->DataType()))
      return true;
  }
  return false;
}

bool TData::IsEqualDataType(const TFieldDesc* Field1, const TFieldDesc* Field2) const {
  return Field1->DataType() == Field2->DataType() &&
         (Field1->DataType() != dtBytes || Field1->Length() == Field2->Length()) &&
         !Field1->IsBlob();
}

// ---------------------------------------------------------------------------
// Record buffers and null indicators

static uint8_t* At(void* RecBuf, int Offset) {
  return static_cast<uint8_t*>(RecBuf) + Offset;
}

static void* ReadSlot(const void* Slot) {
  return Marshal::ReadIntPtr(Slot);
}

static void WriteSlot(void* Slot, void* Value) {
  Marshal::WriteIntPtr(Slot, Value);
}

void TData::AllocRecBuf(void*& RecBuf) {
  RecBuf = Marshal::AllocHGlobal(FRecordSize);
}

void TData::FreeRecBuf(void* RecBuf) {
  Marshal::FreeHGlobal(RecBuf);
}

// Every record starts zero-filled, whether or not it has complex fields: a
// slot is then nil until a value is stored, and no byte of a null value is
// left uninitialised.
void TData::InitRecord(void* RecBuf) {
  std::memset(RecBuf, 0, static_cast<size_t>(FRecordSize));
  for (int I = 0; I < FFields->Count(); ++I)
    if (TFieldDesc* Desc = FFields->Items(I))
      SetNull(Desc, RecBuf, true);
}

uint8_t* TData::IndicatorPtr(TFieldDesc* Field, void* RecBuf) const {
  if (Field->FieldDescKind() == fdkCalculated) {
    RENOVO_ASSERT(Field->ActualFieldNo() >= 1);
    return At(RecBuf, FRecordSize + FCalcDataSize + Field->ActualFieldNo() - 1);
  }
  RENOVO_ASSERT(Field->FieldNo() >= 1 && Field->FieldNo() <= FFields->Count());
  return At(RecBuf, FDataSize + Field->FieldNo() - 1);
}

bool TData::GetNull(TFieldDesc* Field, void* RecBuf) {
  if (Field->HasParent())
    return GetChildFieldIsNull(Field, RecBuf);
  if (*IndicatorPtr(Field, RecBuf) != 1)
    return false;
  return GetNullByBlob(Field, RecBuf);
}

bool TData::GetNullByBlob(TFieldDesc* Field, void* RecBuf) {
  if (!Field->IsBlob())
    return true;
  auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(At(RecBuf, Field->Offset())));
  if (Blob && Blob->GetSize() > 0) {
    *IndicatorPtr(Field, RecBuf) = 0;
    return false;
  }
  return true;
}

void TData::SetNull(TFieldDesc* Field, void* RecBuf, bool Value) {
  if (Field->HasParent()) {
    if (Value)
      PutChildField(Field, RecBuf, nullptr);
    return;
  }
  *IndicatorPtr(Field, RecBuf) = Value ? 1 : 0;
  if (Value && Field->IsBlob())
    if (auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(At(RecBuf, Field->Offset()))))
      Blob->Clear();
}

bool TData::GetChanged(TFieldDesc*, void*) {
  return false;
}

void TData::SetChanged(TFieldDesc*, void*, bool) {}

bool TData::NeedConvertEOL() {
  return false;
}

// ---------------------------------------------------------------------------
// Native field access

static bool IsHeapString(uint16_t DataType) {
  return DataType == dtExtAStr || DataType == dtExtWStr || DataType == dtExtVarBytes;
}

static bool IsBlobCode(uint16_t DataType) {
  return DataType >= dtBlob && DataType <= dtWideMemo;
}

// At most MaxLen bytes of Source up to its zero byte, then a zero byte.
static void CopyAnsiL(char* Dest, const char* Source, int MaxLen) {
  const size_t Len = strnlen(Source, static_cast<size_t>(std::max(MaxLen, 0)));
  std::memcpy(Dest, Source, Len);
  Dest[Len] = 0;
}

static uint16_t ReadWord(const void* P) {
  uint16_t W;
  std::memcpy(&W, P, sizeof(W));
  return W;
}

static void WriteWord(void* P, uint16_t W) {
  std::memcpy(P, &W, sizeof(W));
}

// A heap copy of a 16-bit byte count and its bytes; nullptr for nullptr.
static void* NewHeapBytes(TStringHeap& Heap, const void* Source) {
  if (!Source)
    return nullptr;
  const int Count = ReadWord(Source) + 2;
  void* Copy = Heap.NewBuf(Count);
  std::memcpy(Copy, Source, static_cast<size_t>(Count));
  return Copy;
}

void TData::GetField(TFieldDesc* Field, void* RecBuf, void* Dest, bool NeedConvert, bool& IsBlank) {
  IsBlank = GetNull(Field, RecBuf);
  if (!Dest)
    return;
  const uint16_t DataType = Field->DataType();
  if (IsBlank && (!Field->IsComplex() || IsHeapString(DataType) || DataType == dtVariant))
    return; // a blank blob or object still delivers its handle

  void* Buffer;
  bool NativeBuffer = true;
  if (Field->HasParent()) {
    bool ChildBlank;
    GetChildField(Field, RecBuf, Buffer, ChildBlank, NativeBuffer);
  } else {
    Buffer = At(RecBuf, Field->Offset());
  }
  if (Buffer) {
    auto FreeCopy = ScopeExit([&] {
      if (!NativeBuffer)
        Marshal::FreeHGlobal(Buffer);
    });
    GetFieldData(Field, Buffer, Dest, NeedConvert);
  }

  if (IsBlank || DataType < dtAStr || DataType > dtExtWStr)
    return;
  if (!(Field->Fixed() ? FTrimFixedChar : FTrimVarChar))
    return;
  if (DataType == dtAStr || DataType == dtExtAStr) {
    auto* Text = static_cast<char*>(Dest);
    TrimAnsiBufRight(Text, static_cast<int>(strnlen(Text, Field->Length())));
  } else {
    auto* Text = static_cast<Char*>(Dest);
    TrimWideBufRight(Text, WideStrLength(Text));
  }
}

void TData::GetFieldData(TFieldDesc* Field, void* FieldBuf, void* Dest, bool) {
  const int Length = Field->Length();
  switch (Field->DataType()) {
  case dtAStr:
  case dtExtAStr: {
    const char* Text = Field->DataType() == dtAStr ? static_cast<const char*>(FieldBuf)
                                                   : static_cast<const char*>(ReadSlot(FieldBuf));
    RENOVO_ASSERT(Text != nullptr);
    auto* Out = static_cast<char*>(Dest);
    if (!Text)
      *Out = 0;
    else if (NeedConvertEOL())
      AddCRToBuf(Text, static_cast<int>(strnlen(Text, Length)), Out, Length);
    else
      CopyAnsiL(Out, Text, Length); // the heap copy too: Dest holds Length + 1 bytes
    break;
  }
  case dtWStr:
  case dtExtWStr: {
    const Char* Text = Field->DataType() == dtWStr ? static_cast<const Char*>(FieldBuf)
                                                   : static_cast<const Char*>(ReadSlot(FieldBuf));
    RENOVO_ASSERT(Text != nullptr);
    auto* Out = static_cast<Char*>(Dest);
    if (!Text)
      *Out = 0;
    else if (NeedConvertEOL())
      AddCRToWideBuf(Text, std::min(WideStrLength(Text), Length), Out, Length);
    else
      CopyWideStrL(Out, Text, Length);
    break;
  }
  case dtUInt32:
    std::memcpy(Dest, FieldBuf, 4);
    break;
  case dtFMTBCD:
    std::memcpy(Dest, FieldBuf, 34);
    break;
  case dtDate:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfDate);
    break;
  case dtTime:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfTime);
    break;
  case dtDateTime:
    DataClass()->GetDateFromBuf(FieldBuf, Dest, Field->HasParent(), dfMSecs);
    break;
  case dtBytes:
    std::memcpy(Dest, FieldBuf, static_cast<size_t>(Length));
    break;
  case dtVarBytes:
    std::memcpy(Dest, FieldBuf, static_cast<size_t>(Length) + 2);
    break;
  case dtExtVarBytes: {
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
    // Dest holds Length + 2 bytes: a longer heap value is cut to them.
    const uint16_t Count = Heap ? std::min<uint16_t>(ReadWord(Heap), Field->Length()) : 0;
    WriteWord(Dest, Count);
    if (Count)
      std::memcpy(static_cast<uint8_t*>(Dest) + 2, Heap + 2, Count);
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    *static_cast<Variant*>(Dest) = Obj ? Obj->Value() : Variant();
    break;
  }
  default:
    std::memcpy(Dest, FieldBuf,
                static_cast<size_t>(Field->IsBlob() ? SizeOfHandle : Field->Size()));
    break;
  }
}

void* TData::GetFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType, bool& IsBlank,
                         bool& NativeBuffer) {
  DataType = FieldDesc->DataType();
  if (FieldDesc->HasParent()) {
    void* Buffer;
    GetChildField(FieldDesc, RecBuf, Buffer, IsBlank, NativeBuffer);
    return Buffer;
  }
  IsBlank = GetNull(FieldDesc, RecBuf);
  NativeBuffer = true;
  return At(RecBuf, FieldDesc->Offset());
}

void* TData::GetMappedFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType,
                               uint16_t& FieldLength, bool& HasParent, bool& IsFixed, bool& IsBlank,
                               bool& NativeBuffer) {
  FieldLength = FieldDesc->Length();
  HasParent = FieldDesc->HasParent();
  IsFixed = FieldDesc->Fixed();
  return GetFieldBuf(RecBuf, FieldDesc, DataType, IsBlank, NativeBuffer);
}

// Whether the stored text of a text field is empty (a nil heap pointer too).
static bool IsEmptyText(uint16_t DataType, const void* FieldBuf) {
  switch (DataType) {
  case dtAStr:
    return *static_cast<const char*>(FieldBuf) == 0;
  case dtExtAStr: {
    const auto* Text = static_cast<const char*>(ReadSlot(FieldBuf));
    return !Text || *Text == 0;
  }
  case dtWStr:
    return ReadWord(FieldBuf) == 0;
  case dtExtWStr: {
    const void* Text = ReadSlot(FieldBuf);
    return !Text || ReadWord(Text) == 0;
  }
  default:
    return false;
  }
}

void TData::PutField(TFieldDesc* Field, void* RecBuf, void* Source, bool NeedConvert,
                     bool IsDatabaseValue) {
  if (!Source) {
    SetNull(Field, RecBuf, true);
    SetChanged(Field, RecBuf, true);
    return;
  }
  if (Field->HasParent()) {
    PutChildField(Field, RecBuf, Source);
    return;
  }
  void* FieldBuf = At(RecBuf, Field->Offset());
  PutFieldData(Field, FieldBuf, Source, NeedConvert, IsDatabaseValue);
  const bool Null =
      (FSetEmptyStrToNull || FRequireEmptyStrToNull) && IsEmptyText(Field->DataType(), FieldBuf);
  SetNull(Field, RecBuf, Null);
  SetChanged(Field, RecBuf, true);
}

void TData::PutFieldData(TFieldDesc* Field, void* FieldBuf, void* Source, bool,
                         bool IsDatabaseValue) {
  const uint16_t DataType = Field->DataType();
  switch (DataType) {
  case dtAStr:
    CopyAnsiL(static_cast<char*>(FieldBuf), static_cast<const char*>(Source), Field->Size() - 1);
    break;
  case dtExtAStr:
  case dtExtWStr: {
    // The new copy first: Source may be the old buffer itself.
    void* Old = ReadSlot(FieldBuf);
    void* New =
        DataType == dtExtAStr
            ? static_cast<void*>(FStringHeap->AllocStr(static_cast<const char*>(Source)))
            : static_cast<void*>(FStringHeap->AllocWideStr(static_cast<const Char*>(Source)));
    WriteSlot(FieldBuf, New);
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtWStr:
    CopyWideStrL(static_cast<Char*>(FieldBuf), static_cast<const Char*>(Source), Field->Length());
    break;
  case dtFloat: {
    double Value;
    std::memcpy(&Value, Source, sizeof(Value));
    if (!IsDatabaseValue)
      Value = RoundFloatToScale(Field->Scale(), Value);
    std::memcpy(FieldBuf, &Value, sizeof(Value));
    break;
  }
  case dtDate:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfDate);
    break;
  case dtTime:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfTime);
    break;
  case dtDateTime:
    DataClass()->PutDateToBuf(FieldBuf, Source, Field->HasParent(), dfMSecs);
    break;
  case dtBytes:
    std::memcpy(FieldBuf, Source, Field->Length());
    break;
  case dtVarBytes: {
    const uint16_t Count = ReadWord(Source);
    if (Count > Field->Length())
      throw EDatabaseError(FormatRes(SValueTooLong, {Field->Name(), Count, Field->Length()}));
    std::memcpy(FieldBuf, Source, static_cast<size_t>(Count) + 2);
    break;
  }
  case dtExtVarBytes: {
    void* Old = ReadSlot(FieldBuf);
    WriteSlot(FieldBuf, NewHeapBytes(*FStringHeap, Source));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    if (!Obj) {
      // A slot made by InitRecord alone: the record gets its object here.
      Obj = new TVariantObject();
      WriteSlot(FieldBuf, Obj->GCHandle());
    }
    auto& Value = *static_cast<Variant*>(Source);
    Obj->SetValue(Value);
    Value = Variant();
    break;
  }
  default:
    std::memcpy(FieldBuf, Source,
                static_cast<size_t>(Field->IsBlob() ? SizeOfHandle : Field->Size()));
    break;
  }
}

// ---------------------------------------------------------------------------
// Complex values

// Visits the complex top-level fields that are not calculated; blob fields
// only WithBlob.
template <typename F>
static void ForEachComplexField(const TFieldDescs& Fields, bool WithBlob, F Visit) {
  for (int I = 0; I < Fields.Count(); ++I) {
    TFieldDesc* Desc = Fields.Items(I);
    if (Desc && Desc->IsComplex() && !Desc->HasParent() && Desc->FieldDescKind() != fdkCalculated &&
        (WithBlob || !Desc->IsBlob()))
      Visit(Desc);
  }
}

void TData::CreateComplexFields(void* RecBuf, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { CreateComplexField(RecBuf, Desc); });
}

void TData::CreateComplexField(void* RecBuf, TFieldDesc* Field) {
  void* Slot = At(RecBuf, Field->Offset());
  const uint16_t DataType = Field->DataType();
  if (IsHeapString(DataType)) {
    WriteSlot(Slot, nullptr);
  } else if (IsBlobCode(DataType)) {
    auto* Blob = new TCompressedBlob(DataType == dtWideMemo);
    Blob->EnableRollback();
    SetBlob(Field, RecBuf, Blob); // the record's reference is the one new made
  } else if (DataType == dtVariant) {
    WriteSlot(Slot, (new TVariantObject())->GCHandle()); // the record's reference
  }
}

void TData::AddRefComplexFields(void* RecBuf, bool CreateBlob) {
  if (!FHasComplexFields)
    return;
  ForEachComplexField(*FFields, /*WithBlob=*/true, [&](TFieldDesc* Desc) {
    void* Slot = At(RecBuf, Desc->Offset());
    if (IsHeapString(Desc->DataType())) {
      FStringHeap->AddRef(ReadSlot(Slot)); // the other record's own reference
    } else if (TSharedObject* Obj = GetObjectFromBuf(Slot)) {
      Obj->AddRef(); // the other record's own reference
    } else if (CreateBlob) {
      CreateComplexField(RecBuf, Desc);
    }
  });
}

void TData::FreeComplexFields(void* RecBuf, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { FreeComplexField(RecBuf, Desc); });
}

void TData::FreeComplexField(void* RecBuf, TFieldDesc* Field) {
  void* Slot = At(RecBuf, Field->Offset());
  const uint16_t DataType = Field->DataType();
  if (IsHeapString(DataType)) {
    void* Buf = ReadSlot(Slot);
    WriteSlot(Slot, nullptr);
    // After Clear the heap's blocks are gone and Buf with them.
    if (Buf && !FStringHeap->Empty())
      FStringHeap->DisposeBuf(Buf); // this record's reference
  } else if (IsBlobCode(DataType) || DataType == dtVariant) {
    if (TSharedObject* Obj = GetObjectFromBuf(Slot)) {
      WriteSlot(Slot, nullptr);
      Obj->Free(); // this record's reference
    }
  }
}

void TData::CopyComplexFields(void* Source, void* Dest, bool WithBlob) {
  if (FHasComplexFields)
    ForEachComplexField(*FFields, WithBlob,
                        [&](TFieldDesc* Desc) { CopyComplexField(Source, Dest, Desc); });
}

void TData::CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) {
  void* SourceSlot = At(Source, Field->Offset());
  void* DestSlot = At(Dest, Field->Offset());
  switch (Field->DataType()) {
  case dtExtAStr:
    WriteSlot(DestSlot, FStringHeap->AllocStr(static_cast<const char*>(ReadSlot(SourceSlot))));
    break;
  case dtExtWStr:
    WriteSlot(DestSlot, FStringHeap->AllocWideStr(static_cast<const Char*>(ReadSlot(SourceSlot))));
    break;
  case dtExtVarBytes:
    WriteSlot(DestSlot, NewHeapBytes(*FStringHeap, ReadSlot(SourceSlot)));
    break;
  case dtVariant: {
    auto* From = static_cast<TVariantObject*>(GetObjectFromBuf(SourceSlot));
    auto* To = static_cast<TVariantObject*>(GetObjectFromBuf(DestSlot));
    if (!To) {
      To = new TVariantObject();
      WriteSlot(DestSlot, To->GCHandle()); // the destination record's reference
    }
    To->SetValue(From ? From->Value() : Variant());
    break;
  }
  default:
    break;
  }
}

TSharedObject* TData::GetObjectFromBuf(const void* Buffer) {
  void* Handle = ReadSlot(Buffer);
  if (!Handle)
    return nullptr;
  // Handles are made from TObject pointers of shared objects.
  return static_cast<TSharedObject*>(static_cast<TObject*>(GetGCHandleTarget(Handle)));
}

TSharedObject* TData::GetFieldObject(TFieldDesc* Field, void* RecBuf) {
  if (!Field->HasParent())
    return GetObjectFromBuf(At(RecBuf, Field->Offset()));
  void* Buffer;
  bool IsBlank;
  bool NativeBuffer;
  GetChildField(Field, RecBuf, Buffer, IsBlank, NativeBuffer);
  if (!Buffer)
    return nullptr;
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buffer);
  });
  return GetObjectFromBuf(Buffer);
}

TBlob* TData::GetBlob(TFieldDesc* Field, void* RecBuf) {
  if (!Field->IsBlob())
    throw EDatabaseError(LoadResString(SFieldIsNotBlob));
  auto* Blob = dynamic_cast<TBlob*>(GetFieldObject(Field, RecBuf));
  if (!Blob) {
    const std::string Text = "Object for field " + StringToUtf8(Field->Name()) + " (" +
                             std::to_string(Field->FieldNo() - 1) + ") = nil";
    AssertionFailed(Text.c_str(), __FILE__, __LINE__);
  }
  return Blob;
}

void TData::SetBlob(TFieldDesc* Field, void* RecBuf, TBlob* Blob) {
  if (!Field->IsBlob())
    throw EDatabaseError(LoadResString(SFieldIsNotBlob));
  WriteSlot(At(RecBuf, Field->Offset()), Blob ? Blob->GCHandle() : nullptr);
}

// ---------------------------------------------------------------------------
// Child fields

void TData::GetChildFieldPath(TFieldDesc* Field, TFieldDesc*& TopField, String& Path) {
  Path = Field->Name();
  TFieldDesc* Parent = Field->ParentField();
  while (Parent && Parent->HasParent()) {
    if (Parent->DataType() == dtArray)
      Path = Parent->Name() + Path; // ARR[1]
    else
      Path = Parent->Name() + u"." + Path; // STREET.NAME
    Parent = Parent->ParentField();
  }
  TopField = Parent;
}

// The object the top-level field of Field holds, and the path below it.
static TDBObject* ChildFieldObject(TData& Data, TFieldDesc* Field, void* RecBuf, String& Path) {
  TFieldDesc* TopField;
  Data.GetChildFieldPath(Field, TopField, Path);
  RENOVO_ASSERT(TopField != nullptr);
  if (!TopField)
    return nullptr;
  return dynamic_cast<TDBObject*>(
      TData::GetObjectFromBuf(static_cast<uint8_t*>(RecBuf) + TopField->Offset()));
}

void TData::GetChildField(TFieldDesc* Field, void* RecBuf, void*& Buffer, bool& IsBlank,
                          bool& NativeBuffer) {
  String Path;
  TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path);
  if (!Obj) {
    Buffer = nullptr;
    IsBlank = true;
    NativeBuffer = true;
    return;
  }
  Obj->GetAttributeValue(Path, Buffer, IsBlank, NativeBuffer);
}

void TData::PutChildField(TFieldDesc* Field, void* RecBuf, const void* ValuePtr) {
  String Path;
  if (TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path))
    Obj->SetAttributeValue(Path, ValuePtr);
}

bool TData::GetChildFieldIsNull(TFieldDesc* Field, void* RecBuf) {
  String Path;
  TDBObject* Obj = ChildFieldObject(*this, Field, RecBuf, Path);
  return !Obj || Obj->GetAttrIsNull(Path);
}

void TData::GetArrayFieldName(TObjectType*, int ItemIndex, String& Name) {
  Name = u"[" + IntToStr(ItemIndex) + u"]";
}

void TData::CreateObjectFields(TObjectType* ObjectType, TFieldDesc* Parent) {
  const bool IsArray = ObjectType->DataType() == dtArray;
  const int ItemCount =
      IsArray && !FSparseArrays ? std::min<int>(ObjectType->Size(), MaxArrayFieldCount) : 1;
  for (int I = 0; I < ObjectType->AttributeCount(); ++I) {
    TAttribute* Attr = ObjectType->Attributes(I);
    for (int Item = 0; Item < ItemCount; ++Item) {
      std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
      Desc->SetParentField(Parent);
      String Name;
      if (IsArray) {
        GetArrayFieldName(ObjectType, Item, Name);
        Desc->SetActualName(Parent ? Parent->ActualName() + Name : Name);
      } else {
        Name = Attr->Name();
        Desc->SetActualName(Parent ? Parent->ActualName() + u"." + Name : Name);
      }
      Desc->SetName(Name);
      Desc->SetDataType(Attr->DataType());
      Desc->SetSize(Attr->Size());
      Desc->SetFixed(Attr->Fixed());
      Desc->SetLength(Attr->Length());
      Desc->SetObjectType(Attr->ObjectType());
      Desc->SetFieldNo(static_cast<uint16_t>(FFields->Count() + 1));
      Desc->SetReadOnly(Parent && Parent->ReadOnly());
      TFieldDesc* Added = Desc.get();
      FFields->Add(std::move(Desc));
      if ((Added->DataType() == dtObject || Added->DataType() == dtArray) && Added->ObjectType())
        CreateObjectFields(Added->ObjectType(), Added);
    }
  }
}

// ---------------------------------------------------------------------------
// Numbers and line ends

double RoundFloatToScale(int Scale, double Value) {
  if (Scale <= 0)
    return Value;
  uint64_t Bits;
  std::memcpy(&Bits, &Value, sizeof(Bits));
  const int Exponent = static_cast<int>((Bits >> 52) & 0x7FF);
  if (Exponent < 1 || Exponent - 1023 >= 50)
    return Value; // zero, subnormal, 2^50 and beyond, infinities and NaN
  const double Factor = PowerOfTen(static_cast<uint32_t>(Scale));
  const double Scaled = Value * Factor;
  if (Scaled == std::trunc(Scaled))
    return Value;
  return (Value > 0 ? std::trunc(Scaled + 0.5) : std::trunc(Scaled - 0.5)) / Factor;
}

template <typename C>
static int AddCR(const C* Source, int SourceLength, C* Dest, int DestLength) {
  int I = 0;
  int J = 0;
  while (I < SourceLength && J < DestLength && Source[I] != 0) {
    const C Ch = Source[I];
    if (Ch == C('\r') && I + 1 < SourceLength && Source[I + 1] == C('\n')) {
      Dest[J++] = C('\r');
      Dest[J++] = C('\n');
      I += 2;
    } else if (Ch == C('\n')) {
      Dest[J++] = C('\r');
      Dest[J++] = C('\n');
      ++I;
    } else {
      Dest[J++] = Ch;
      ++I;
    }
  }
  // A final CR LF may have passed DestLength by one unit.
  J = std::min(J, std::max(DestLength, 0));
  Dest[J] = 0;
  return J;
}

template <typename C>
static int RemoveCR(const C* Source, int SourceLength, C* Dest, int DestLength) {
  int I = 0;
  int J = 0;
  while (I < SourceLength && J < DestLength) {
    if (Source[I] == C('\r') && I + 1 < SourceLength && Source[I + 1] == C('\n')) {
      Dest[J++] = C('\n');
      I += 2;
    } else {
      Dest[J++] = Source[I++];
    }
  }
  Dest[J] = 0;
  return J;
}

int AddCRToBuf(const char* Source, int SourceLength, char* Dest, int DestLength) {
  return AddCR(Source, SourceLength, Dest, DestLength);
}

int RemoveCRFromBuf(const char* Source, int SourceLength, char* Dest, int DestLength) {
  return RemoveCR(Source, SourceLength, Dest, DestLength);
}

int AddCRToWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength) {
  return AddCR(Source, SourceLength, Dest, DestLength);
}

int RemoveCRFromWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength) {
  return RemoveCR(Source, SourceLength, Dest, DestLength);
}

} // namespace renovo
