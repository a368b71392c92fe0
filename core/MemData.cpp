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
#include "core/CRTimeStamp.h"
#include "core/CompressedBlobs.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/FloatText.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
    : FFields(std::make_unique<TFieldDescs>()), FStringHeap(std::make_unique<TStringHeap>()),
      FConstraints(std::make_unique<TCRObjectList>()),
      FFieldConstraints(std::make_unique<TCRObjectList>()) {}

// The descriptors, the heap and the events go with the members; no event
// fires while the record set is destroyed.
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
    const String Text = FormatRes(SObjectForFieldNil, {Field->Name(), Field->FieldNo() - 1});
    AssertionFailed(StringToUtf8(Text).c_str(), __FILE__, __LINE__);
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
// Record sets: lifecycle
//
// Every clean-up that runs while an error is on its way to the caller goes
// through Quietly: it may reach user code (OnFieldsChanged) or a provider's
// override, and a second error there must not replace the first one.

// Runs Step and discards its error.
template <typename F>
static void Quietly(F Step) noexcept {
  try {
    Step();
  } catch (...) {
    // The error already on its way out is the one the caller gets.
  }
}

void TData::Prepare() {
  InternalPrepare();
  FPrepared = true;
}

void TData::UnPrepare() {
  if (!FPrepared)
    return;
  FPrepared = false;
  if (FAutoInitFields)
    ClearFields();
  InternalUnPrepare();
}

void TData::Open() {
  if (FActive)
    return;
  InitData();
  auto Undo = ScopeExit([this] { FinishClose(/*Quiet=*/true); });
  InternalOpen(/*DisableInitFields=*/false);
  if (HasFilterText()) {
    // A filter that does not parse closes what the provider opened.
    auto CloseProvider = ScopeExit([this] { Quietly([this] { InternalClose(); }); });
    BuildFilterExpression();
    CloseProvider.Release();
  }
  Undo.Release();
  FActive = true;
}

void TData::Close() {
  auto Finish = ScopeExit([this] { FinishClose(/*Quiet=*/true); });
  if (FActive)
    InternalClose();
  Finish.Release();
  FinishClose(/*Quiet=*/false);
}

void TData::FinishClose(bool Quiet) {
  FActive = false;
  FreeFilterExpression();
  if (Quiet)
    Quietly([this] { FreeData(); });
  else
    FreeData();
  if (!FAutoInitFields || FPrepared)
    return;
  if (Quiet)
    Quietly([this] { ClearFields(); });
  else
    ClearFields();
}

void TData::CloseOnDestroy() noexcept {
  FOnFieldsChanged = nullptr;
  Quietly([this] { Close(); });
}

bool TData::IsFullReopen() {
  return true;
}

void TData::Reopen() {
  Close();
  Open();
}

void TData::InternalPrepare() {}

void TData::InternalUnPrepare() {}

void TData::InternalOpen(bool) {}

void TData::InternalClose() {}

void TData::InitData() {
  FBOF = true;
  FEOF = true;
  FRecordCount = 0;
  FRecordNoOffset = 0;
}

void TData::FreeData() {
  TData::InitData();
}

void TData::CheckFetched(void*, TFieldDesc*) {}

bool TData::FieldListDependsOnParams() {
  return false;
}

// ---------------------------------------------------------------------------
// Record sets: field set-up

void TData::InitFields() {
  // Descriptors built half way (a provider's description or the layout
  // failed) are not left behind.
  auto Undo = ScopeExit([this] {
    if (FAutoInitFields)
      Quietly([this] { ClearFields(); });
  });
  InternalInitFieldDescs();
  InitRecordSize();
  InitCalcDataSize();
  Undo.Release();
  if (FOnFieldsChanged)
    FOnFieldsChanged();
}

void TData::ExplicitInitFields() {
  InitFields();
}

void TData::ClearFields() {
  FFields->Clear();
  FDataSize = 0;
  FRecordSize = 0;
  FCalcDataSize = 0;
  FCalcRecordSize = 0;
  FHasBlobFields = false;
  FHasComplexFields = false;
  if (FOnFieldsChanged)
    FOnFieldsChanged();
}

// Duplicate names: the top-level descriptors sorted by name (equal names by
// FieldNo, both marked Reserved by the comparer); in each run of equal
// names the first keeps its name and the others take "_1", "_2", ... (the
// next number whose name is free); an empty name takes "_0" or the next
// free number. A run ends where the name differs from the previous one
// without its "_<n>" suffix.
static void MakeFieldNamesUnique(TFieldDescs& Fields) {
  TList Sorted;
  for (int I = 0; I < Fields.Count(); ++I) {
    TFieldDesc* Desc = Fields.Items(I);
    if (Desc && !Desc->HasParent()) {
      Desc->SetReserved(false);
      Sorted.Add(static_cast<TObject*>(Desc));
    }
  }
  Sorted.Sort(CompareFieldDescsByName);
  int N = 0;
  bool InRun = false;
  String RunName; // the name the descriptors of the current run share
  for (int I = 0; I < Sorted.Count(); ++I) {
    auto* Desc = static_cast<TFieldDesc*>(static_cast<TObject*>(Sorted.Items(I)));
    const bool Marked = Desc->Reserved();
    Desc->SetReserved(false);
    const String Name = Desc->Name();
    if (!Marked && !Name.empty()) {
      N = 0;
      InRun = false;
      continue;
    }
    if (!InRun || !AnsiSameText(RunName, Name)) {
      N = 0; // a new run of equal names
      InRun = true;
      RunName = Name;
    }
    if (N > 0 || Name.empty()) {
      String Candidate = Name + u"_" + IntToStr(N);
      while (Fields.FindField(Candidate)) {
        ++N;
        Candidate = Name + u"_" + IntToStr(N);
      }
      Desc->SetName(Candidate);
    }
    ++N;
  }
}

void TData::InternalInitFieldDescs() {
  if (FAutoInitFields) {
    {
      TOnFieldsChanged Held = std::move(FOnFieldsChanged);
      FOnFieldsChanged = nullptr;
      auto Restore = ScopeExit([&] { FOnFieldsChanged = std::move(Held); });
      ClearFields();
    }
    CreateFieldDescs();
    if (FOnGetCachedFields)
      FOnGetCachedFields();
    MakeFieldNamesUnique(*FFields);
  }
  CheckHasBlobFields();
  CheckHasComplexFields();
}

void TData::CreateFieldDescs() {}

// ---------------------------------------------------------------------------
// Record sets: navigation, records and bookmarks

[[noreturn]] static void RaiseAbstractError() {
  throw EAbstractError(LoadResString(SAbstractError));
}

bool TData::GetEOF() const {
  return FEOF;
}

bool TData::GetBOF() const {
  return FBOF;
}

int TData::GetRecordCount() const {
  return FRecordCount;
}

int TData::GetRecordNo() const {
  return -1;
}

void TData::SetRecordNo(int) {}

void TData::SetToBegin() {
  FBOF = true;
  FEOF = false;
}

void TData::SetToEnd() {
  FEOF = true;
  FBOF = false;
}

void TData::GetRecord(void*) {
  RaiseAbstractError();
}

void TData::GetNextRecord(void*) {
  RaiseAbstractError();
}

void TData::GetPriorRecord(void*) {
  RaiseAbstractError();
}

void TData::PutRecord(void*) {
  RaiseAbstractError();
}

void TData::AppendRecord(void*) {
  RaiseAbstractError();
}

void TData::InsertRecord(void*) {
  RaiseAbstractError();
}

void TData::UpdateRecord(void*) {
  RaiseAbstractError();
}

void TData::DeleteRecord() {
  RaiseAbstractError();
}

// Visits the blobs a record holds in its top-level blob fields.
template <typename F>
static void ForEachBlob(const TFieldDescs& Fields, void* RecBuf, F Visit) {
  ForEachComplexField(Fields, /*WithBlob=*/true, [&](TFieldDesc* Desc) {
    if (Desc->IsBlob())
      if (auto* Blob = dynamic_cast<TBlob*>(TData::GetObjectFromBuf(At(RecBuf, Desc->Offset()))))
        Visit(Blob);
  });
}

// A record buffer freed when the scope ends (its complex values are not).
class TTempRecBuf {
public:
  explicit TTempRecBuf(TData& Data) : FData(Data) { Data.AllocRecBuf(FBuf); }
  ~TTempRecBuf() { FData.FreeRecBuf(FBuf); }
  TTempRecBuf(const TTempRecBuf&) = delete;
  TTempRecBuf& operator=(const TTempRecBuf&) = delete;
  operator void*() const { return FBuf; }

private:
  TData& FData;
  void* FBuf = nullptr;
};

void TData::EditRecord(void* RecBuf) {
  TTempRecBuf Temp(*this);
  CheckFetched(RecBuf, nullptr);
  GetRecord(Temp);
  // The stored record's values stay with the stored record until PutRecord
  // replaces them; from here on Temp holds values of its own.
  CreateComplexFields(Temp, /*WithBlob=*/false);
  auto FreeCopies = ScopeExit([&] { FreeComplexFields(Temp, /*WithBlob=*/false); });
  CopyComplexFields(RecBuf, Temp, /*WithBlob=*/false);
  PutRecord(Temp);
  FreeCopies.Release();
}

void TData::PostRecord(void* RecBuf) {
  FFilterUseRollBack = true;
  auto Restore = ScopeExit([this] { FFilterUseRollBack = false; });
  TTempRecBuf Old(*this);
  GetRecord(Old);
  UpdateRecord(RecBuf);
  ForEachBlob(*FFields, RecBuf, [](TBlob* Blob) { Blob->Commit(); });
  FreeComplexFields(Old, /*WithBlob=*/false); // the replaced record's values
}

void TData::CancelRecord(void* RecBuf) {
  ForEachBlob(*FFields, RecBuf, [](TBlob* Blob) { Blob->Cancel(); });
  FreeComplexFields(RecBuf, /*WithBlob=*/false);
}

void TData::AppendBlankRecord() {
  TTempRecBuf Temp(*this);
  InitRecord(Temp);
  AppendRecord(Temp);
}

void TData::AddRef(void*) {}

void TData::ReleaseRef(void*, bool, bool) {}

void TData::GetBookmark(TRecBookmark* Bookmark) {
  Bookmark->Order = GetRecordNo();
}

void TData::SetToBookmark(const TRecBookmark* Bookmark) {
  if (Bookmark && Bookmark->Order != -1)
    SetRecordNo(Bookmark->Order);
}

bool TData::BookmarkValid(const TRecBookmark* Bookmark) {
  return Bookmark && Bookmark->Order != -1;
}

int TData::CompareBookmarks(const TRecBookmark* Bookmark1, const TRecBookmark* Bookmark2) {
  if (!Bookmark1)
    return Bookmark2 ? 1 : 0;
  if (!Bookmark2)
    return -1;
  if (Bookmark1->Order == Bookmark2->Order)
    return 0;
  return Bookmark1->Order < Bookmark2->Order ? -1 : 1;
}

bool TData::NeedGetRecordAfterGotoBookmark() {
  return false;
}

// ---------------------------------------------------------------------------
// Record sets: cached updates, filtering and events

void TData::SetCachedUpdates(bool Value) {
  if (Value == FCachedUpdates)
    return;
  if (FCachedUpdates)
    CancelUpdates();
  FCachedUpdates = Value;
  SetFilterItemTypes({isUnmodified, isUpdated, isAppended});
}

bool TData::GetUpdatesPending() const {
  return false;
}

TItemStatus TData::GetUpdateStatus() {
  return isUnmodified;
}

TUpdateRecAction TData::GetUpdateResult() {
  return urNone;
}

bool TData::HasUpdatedOrDeletedRecords() {
  return false;
}

void TData::SetCacheRecBuf(void*, void*) {}

void TData::ApplyUpdates(const TUpdateRecKinds&) {}

void TData::CommitUpdates() {}

void TData::CancelUpdates() {}

void TData::RestoreUpdates() {}

void TData::RevertRecord() {}

void TData::ApplyRecord(TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem) {
  if (FOnApplyRecord)
    FOnApplyRecord(UpdateKind, Action, LastItem);
}

void TData::GetOldRecord(void*) {}

void TData::FilterUpdated() {}

void TData::SetFilterItemTypes(const TItemTypes& Value) {
  FFilterItemTypes = Value;
}

bool TData::IsFiltered() const {
  return FCachedUpdates || FFilterFunc || FilterExpression() || FFilterMDFunc;
}

// Fires Event when it is assigned.
static void Fire(const TOnModifyRecord& Event) {
  if (Event)
    Event();
}

void TData::DoAfterApplyUpdates() {
  Fire(FAfterApplyUpdates);
}

void TData::DoOnAppend() {
  Fire(FOnAppend);
}

void TData::DoOnDelete() {
  Fire(FOnDelete);
}

void TData::DoOnUpdate() {
  Fire(FOnUpdate);
}

void TData::DoOnCacheChanged() {
  Fire(FOnCacheChanged);
}

void TData::DoOnCacheApplied() {
  Fire(FOnCacheApplied);
}

void TData::DoOnCacheCanceled() {
  Fire(FOnCacheCanceled);
}

// ---------------------------------------------------------------------------
// Record sets: values as Variants

[[noreturn]] static void RaiseCannotConvert() {
  throw EConvertError(LoadResString(SCannotConvertType));
}

[[noreturn]] static void RaiseCannotConvertType(uint16_t DataType) {
  throw EConvertError(LoadResString(SCannotConvertType) + u" " + IntToStr(DataType));
}

// Caller errors the record engine treats as its own bugs: they hold in
// every build, since the write behind them would overrun the record.
[[noreturn]] static void FailAssertion(const String& Text) {
  AssertionFailed(StringToUtf8(Text).c_str(), __FILE__, __LINE__);
}

static bool IsIntegerKind(TVarType Kind) {
  return Kind == varSmallint || Kind == varInteger || (Kind >= varShortInt && Kind <= varUInt64);
}

static bool IsFloatKind(TVarType Kind) {
  return Kind == varSingle || Kind == varDouble || Kind == varCurrency;
}

static bool IsNumericKind(TVarType Kind) {
  return IsIntegerKind(Kind) || IsFloatKind(Kind);
}

static bool IsTextKind(TVarType Kind) {
  return Kind == varOleStr || Kind == varString || Kind == varUString;
}

// A by-reference Variant of a scalar or text kind, or of a Variant, as the
// value it points at; any other Variant as it is (a bare object pointer
// then converts to nothing).
static Variant Dereferenced(const Variant& V) {
  if (!VarIsByRef(V) || !V.RefPointer())
    return V;
  const TVarType Base = V.VType() & varTypeMask;
  if (Base == varVariant)
    return *static_cast<const Variant*>(V.RefPointer());
  const bool Scalar = (Base >= varSmallint && Base <= varDate) || Base == varBoolean ||
                      (Base >= varShortInt && Base <= varUInt64);
  return Scalar || IsTextKind(Base) ? VarAsType(V, Base) : V;
}

// The element count of a byte array, which Value must be.
static int ByteArrayCount(const Variant& Value) {
  if (Value.VType() != (varArray | varByte))
    FailAssertion(LoadResString(SInvalidVType));
  return VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1;
}

// Copies the elements of a byte array into Dest.
static void CopyByteArray(const Variant& Value, void* Dest, int Count) {
  if (Count <= 0)
    return;
  // Locking counts inside the array's block and changes no value.
  auto& Array = const_cast<Variant&>(Value);
  const void* Bytes = VarArrayLock(Array);
  auto Unlock = ScopeExit([&] { VarArrayUnlock(Array); });
  std::memcpy(Dest, Bytes, static_cast<size_t>(Count));
}

// A byte array of bounds 0 to Count - 1 holding Count bytes of Source.
static Variant MakeByteArray(const void* Source, int Count) {
  Variant Result = VarArrayCreate(0, Count - 1, varByte);
  if (Count > 0) {
    void* Dest = VarArrayLock(Result);
    std::memcpy(Dest, Source, static_cast<size_t>(Count));
    VarArrayUnlock(Result);
  }
  return Result;
}

// The length of zero-terminated text of at most MaxLen units.
template <typename C>
static size_t BoundedLength(const C* Text, size_t MaxLen) {
  size_t Len = 0;
  while (Len < MaxLen && Text[Len] != 0)
    ++Len;
  return Len;
}

template <typename C>
static size_t TrimmedLength(const C* Text, size_t Len) {
  while (Len > 0 && Text[Len - 1] == C(' '))
    --Len;
  return Len;
}

template <typename T>
static T ReadValue(const void* Buf) {
  T Value;
  std::memcpy(&Value, Buf, sizeof(T));
  return Value;
}

template <typename T>
static void WriteValue(void* Buf, T Value) {
  std::memcpy(Buf, &Value, sizeof(T));
}

// The blob a slot holds; a slot without one fails the check every blob
// operation makes.
static TBlob* SlotBlob(const void* DataBuf) {
  auto* Blob = dynamic_cast<TBlob*>(TData::GetObjectFromBuf(DataBuf));
  if (!Blob)
    throw EBlobError(LoadResString(SInvalidBlob));
  return Blob;
}

void TData::GetDataAsVariant(void* DataBuf, uint16_t DataType, uint16_t, uint16_t FieldLength,
                             bool HasParent, bool IsFixed, Variant& Value, bool UseRollback) {
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (DataType) {
  case dtAStr:
  case dtExtAStr:
  case dtGuid: {
    const char* Text = DataType == dtExtAStr ? static_cast<const char*>(ReadSlot(DataBuf))
                                             : static_cast<const char*>(DataBuf);
    size_t Len = 0;
    if (Text)
      Len = DataType == dtAStr   ? BoundedLength(Text, FieldLength)
            : DataType == dtGuid ? BoundedLength(Text, SizeOfGuidText - 1)
                                 : std::strlen(Text);
    if (DataType == dtGuid) {
      Value = Len ? AnsiString(Text, Len) : AnsiString("{00000000-0000-0000-0000-000000000000}");
      break;
    }
    if (Trim)
      Len = TrimmedLength(Text, Len);
    Value = AnsiString(Text ? Text : "", Len);
    break;
  }
  case dtWStr:
  case dtExtWStr: {
    const Char* Text = DataType == dtExtWStr ? static_cast<const Char*>(ReadSlot(DataBuf))
                                             : static_cast<const Char*>(DataBuf);
    size_t Len = 0;
    if (Text)
      Len = DataType == dtWStr ? BoundedLength(Text, FieldLength)
                               : static_cast<size_t>(WideStrLength(Text));
    if (Trim)
      Len = TrimmedLength(Text, Len);
    Value = Variant::FromOleStr(Text ? StringView(Text, Len) : StringView());
    break;
  }
  case dtInt8:
    Value = ReadValue<int8_t>(DataBuf);
    break;
  case dtInt16:
    Value = ReadValue<int16_t>(DataBuf);
    break;
  case dtInt32:
    Value = ReadValue<int32_t>(DataBuf);
    break;
  case dtInt64:
    Value = static_cast<long long>(ReadValue<int64_t>(DataBuf));
    break;
  case dtUInt8:
    Value = ReadValue<uint8_t>(DataBuf);
    break;
  case dtUInt16:
    Value = ReadValue<uint16_t>(DataBuf);
    break;
  case dtUInt32:
    Value = ReadValue<uint32_t>(DataBuf);
    break;
  case dtUInt64:
    Value = static_cast<unsigned long long>(ReadValue<uint64_t>(DataBuf));
    break;
  case dtSingle:
    Value = static_cast<double>(ReadValue<float>(DataBuf));
    break;
  case dtFloat:
  case dtCurrency:
    Value = ReadValue<double>(DataBuf);
    break;
  case dtExtended: {
    Extended X = 0;
    std::memcpy(&X, DataBuf, 10);
    Value = static_cast<double>(X);
    break;
  }
  case dtBCD:
    Value = Currency::FromScaled(ReadValue<int64_t>(DataBuf));
    break;
  case dtFMTBCD:
    Value = VarFMTBcdCreate(ReadValue<TBcd>(DataBuf));
    break;
  case dtDate: {
    int32_t Day;
    DataClass()->GetDateFromBuf(DataBuf, &Day, HasParent, dfDate);
    Value = Variant::FromDate(static_cast<TDateTime>(Day - DateDelta));
    break;
  }
  case dtTime: {
    int32_t MSecs;
    DataClass()->GetDateFromBuf(DataBuf, &MSecs, HasParent, dfTime);
    Value = Variant::FromDate(static_cast<TDateTime>(MSecs) / MSecsPerDay);
    break;
  }
  case dtDateTime: {
    double MSecs;
    DataClass()->GetDateFromBuf(DataBuf, &MSecs, HasParent, dfMSecs);
    Value = Variant::FromDate(
        TimeStampToDateTimeChecked(MSecsToTimeStamp(static_cast<int64_t>(std::round(MSecs)))));
    break;
  }
  case dtSQLTimeStamp:
    Value = VarSQLTimeStampCreate(ReadValue<TSQLTimeStamp>(DataBuf));
    break;
  case dtSQLTimeStampOffset:
    Value = VarSQLTimeStampOffsetCreate(ReadValue<TSQLTimeStampOffset>(DataBuf));
    break;
  case dtBool:
    Value = ReadValue<int16_t>(DataBuf) != 0;
    break;
  case dtBytes:
    Value = MakeByteArray(DataBuf, FieldLength);
    break;
  case dtVarBytes: {
    // The slot holds Length + 2 bytes: a longer count is not the slot's.
    const int Count = std::min<int>(ReadWord(DataBuf), FieldLength);
    Value = MakeByteArray(static_cast<const uint8_t*>(DataBuf) + 2, Count);
    break;
  }
  case dtExtVarBytes: {
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(DataBuf));
    Value = Heap ? MakeByteArray(Heap + 2, ReadWord(Heap)) : MakeByteArray(nullptr, 0);
    break;
  }
  case dtBlob:
  case dtMemo:
  case dtWideMemo: {
    auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(DataBuf));
    if (!Blob) {
      Value = Null();
      break;
    }
    const bool Switch = UseRollback && !Blob->UseRollback() && Blob->CanRollback();
    if (Switch)
      Blob->SetUseRollback(true);
    auto Back = ScopeExit([&] {
      if (Switch)
        Blob->SetUseRollback(false);
    });
    if (Blob->IsNull())
      Value = Null();
    else if (DataType == dtBlob)
      Value = [&] {
        const TBytes Bytes = Blob->AsBytes();
        return MakeByteArray(Bytes.data(), static_cast<int>(Bytes.size()));
      }();
    else if (DataType == dtMemo)
      Value = Blob->AsString();
    else
      Value = Variant::FromOleStr(Blob->AsWideString());
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(DataBuf));
    Value = Obj ? Obj->Value() : Variant();
    break;
  }
  default:
    RaiseCannotConvertType(DataType);
  }
}

void TData::GetFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value, bool UseRollback) {
  if (GetNull(Field, RecBuf)) {
    Value = Null();
    return;
  }
  uint16_t DataType;
  bool IsBlank;
  bool NativeBuffer;
  void* Buf = GetFieldBuf(RecBuf, Field, DataType, IsBlank, NativeBuffer);
  if (!Buf) {
    Value = Null(); // a child field without its object
    return;
  }
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buf);
  });
  GetDataAsVariant(Buf, Field->DataType(), Field->SubDataType(), Field->Length(),
                   Field->HasParent(), Field->Fixed(), Value, UseRollback);
}

// The in-record code of a heap code, for a buffer that holds values in place.
static uint16_t FlatDataType(uint16_t DataType) {
  switch (DataType) {
  case dtExtAStr:
    return dtAStr;
  case dtExtWStr:
    return dtWStr;
  case dtExtVarBytes:
    return dtVarBytes;
  default:
    return DataType;
  }
}

void TData::GetMappedFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value,
                                    bool UseRollback, bool FlatRecBuf) {
  if (FlatRecBuf) {
    GetDataAsVariant(RecBuf, FlatDataType(Field->MappedDataType()), Field->SubDataType(),
                     Field->Length(), Field->HasParent(), Field->Fixed(), Value, UseRollback);
    return;
  }
  if (GetNull(Field, RecBuf)) {
    Value = Null();
    return;
  }
  uint16_t DataType;
  uint16_t FieldLength;
  bool HasParent;
  bool IsFixed;
  bool IsBlank;
  bool NativeBuffer;
  void* Buf = GetMappedFieldBuf(RecBuf, Field, DataType, FieldLength, HasParent, IsFixed, IsBlank,
                                NativeBuffer);
  if (!Buf) {
    Value = Null();
    return;
  }
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buf);
  });
  GetDataAsVariant(Buf, DataType, Field->SubDataType(), FieldLength, HasParent, IsFixed, Value,
                   UseRollback);
}

// The integer a text gives an integer field: decimal integer text, its
// parse error otherwise.
static int64_t ParseInteger(const Variant& V) {
  return StrToInt64(V.AsString());
}

// Value as a signed (Unsigned false) or unsigned integer for the integer
// codes 8, 9, 10, 12 and 13: numeric Variants by the Variant conversion
// (Convert), text parsed as a decimal integer and put through the same
// range check; any other kind cannot be converted.
template <typename T, typename C>
static T IntegerFor(const Variant& V, C Convert) {
  const TVarType Kind = V.VType();
  if (IsNumericKind(Kind))
    return Convert(V);
  if (IsTextKind(Kind))
    return Convert(Variant(static_cast<long long>(ParseInteger(V))));
  RaiseCannotConvert();
}

// Stores Value rounded to Scale unless it comes from the database.
static double Rounded(double Value, uint16_t Scale, bool IsDatabaseValue) {
  return IsDatabaseValue ? Value : RoundFloatToScale(Scale, Value);
}

void TData::PutDataAsVariant(void* DataBuf, uint16_t DataType, int DataSize, uint16_t Len,
                             uint16_t Scale, bool HasParent, const Variant& Value,
                             bool IsDatabaseValue) {
  if (DataType == dtVariant) {
    // The value itself, a by-reference Variant as such.
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(DataBuf));
    if (!Obj) {
      Obj = new TVariantObject();
      WriteSlot(DataBuf, Obj->GCHandle()); // the record's reference
    }
    Obj->SetValue(Value);
    return;
  }
  const Variant V = Dereferenced(Value);
  const TVarType Kind = V.VType();
  switch (DataType) {
  case dtAStr:
  case dtGuid: {
    const AnsiString Text = V.AsAnsiString();
    CopyAnsiL(static_cast<char*>(DataBuf), Text.c_str(), DataSize - 1);
    break;
  }
  case dtExtAStr: {
    const AnsiString Text = V.AsAnsiString();
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, FStringHeap->AllocStr(Text.c_str()));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtWStr: {
    const String Text = V.AsString();
    CopyWideStrL(static_cast<Char*>(DataBuf), Text.c_str(), DataSize / 2 - 1);
    break;
  }
  case dtExtWStr: {
    const String Text = V.AsString();
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, FStringHeap->AllocWideStr(Text.c_str()));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtInt8:
  case dtUInt8: {
    const int16_t N = DataType == dtInt8 ? V.AsShortInt() : V.AsByte();
    if (DataSize == 1)
      WriteValue(DataBuf, static_cast<uint8_t>(N));
    else if (DataSize == 2)
      WriteValue(DataBuf, N);
    else
      AssertionFailed(nullptr, __FILE__, __LINE__);
    break;
  }
  case dtInt16:
    WriteValue(DataBuf, IntegerFor<int16_t>(V, [](const Variant& X) { return X.AsSmallInt(); }));
    break;
  case dtUInt16:
    WriteValue(DataBuf, IntegerFor<uint16_t>(V, [](const Variant& X) { return X.AsWord(); }));
    break;
  case dtInt32:
    WriteValue(DataBuf, IntegerFor<int32_t>(V, [](const Variant& X) { return X.AsInteger(); }));
    break;
  case dtUInt32:
    WriteValue(DataBuf, IntegerFor<uint32_t>(V, [](const Variant& X) { return X.AsLongWord(); }));
    break;
  case dtInt64:
    WriteValue(DataBuf, IntegerFor<int64_t>(V, [](const Variant& X) { return X.AsInt64(); }));
    break;
  case dtUInt64:
    if (IsNumericKind(Kind))
      WriteValue(DataBuf, V.AsUInt64());
    else if (IsTextKind(Kind))
      WriteValue(DataBuf, StrToUInt64(V.AsString()));
    else
      RaiseCannotConvert();
    break;
  case dtSingle:
  case dtFloat:
  case dtExtended:
  case dtCurrency: {
    Extended X;
    if (IsIntegerKind(Kind))
      X = V.AsExtended();
    else if (IsFloatKind(Kind))
      X = Rounded(V.AsDouble(), Scale, IsDatabaseValue);
    else if (IsTextKind(Kind))
      X = Rounded(static_cast<double>(StrToFloat(V.AsString())), Scale, IsDatabaseValue);
    else
      RaiseCannotConvert();
    if (DataType == dtSingle) {
      // The Variant conversion refuses a value beyond the Single range.
      WriteValue(DataBuf, Variant(static_cast<double>(X)).AsSingle());
    } else if (DataType == dtExtended) {
      std::memcpy(DataBuf, &X, 10);
    } else {
      WriteValue(DataBuf, static_cast<double>(X));
    }
    break;
  }
  case dtBCD:
    WriteValue(DataBuf, V.AsCurrency().Scaled());
    break;
  case dtFMTBCD:
    WriteValue(DataBuf, VarIsFMTBcd(V) ? VarToBcd(V) : StrToBcd(VarToStr(V)));
    break;
  case dtDate:
  case dtTime:
  case dtDateTime: {
    const TDateTime Date = V.AsDateTime();
    DataClass()->PutDateToBuf(DataBuf, &Date, HasParent, dfDateTime);
    break;
  }
  case dtSQLTimeStamp:
    WriteValue(DataBuf, V.AsSQLTimeStamp());
    break;
  case dtSQLTimeStampOffset:
    WriteValue(DataBuf, V.AsSQLTimeStampOffset());
    break;
  case dtBool: {
    int16_t Stored;
    if (IsNumericKind(Kind)) {
      const int64_t N = V.AsInt64();
      // A value the 16 bits cannot hold is stored as True, never cut to 0.
      Stored = N >= INT16_MIN && N <= INT16_MAX ? static_cast<int16_t>(N) : int16_t(1);
    } else if (Kind == varBoolean) {
      Stored = V.AsBoolean() ? 1 : 0;
    } else if (IsTextKind(Kind)) {
      Stored = StrToBool(V.AsString()) ? 1 : 0;
    } else {
      RaiseCannotConvert();
    }
    WriteValue(DataBuf, Stored);
    break;
  }
  case dtBytes: {
    const int Count = ByteArrayCount(V);
    if (Count != Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    CopyByteArray(V, DataBuf, Count);
    break;
  }
  case dtVarBytes: {
    const int Count = ByteArrayCount(V);
    if (Count > Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    WriteWord(DataBuf, static_cast<uint16_t>(Count));
    CopyByteArray(V, static_cast<uint8_t*>(DataBuf) + 2, Count);
    break;
  }
  case dtExtVarBytes: {
    const int Count = ByteArrayCount(V);
    // The count word holds no more, and a read gives at most Len bytes.
    if (Count > Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    auto* Heap = static_cast<uint8_t*>(FStringHeap->NewBuf(Count + 2));
    WriteWord(Heap, static_cast<uint16_t>(Count));
    CopyByteArray(V, Heap + 2, Count);
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, Heap);
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtBlob:
  case dtMemo: {
    TBlob* Blob = SlotBlob(DataBuf);
    if (DataType == dtBlob && Kind == (varArray | varByte)) {
      // What GetDataAsVariant gives for a blob comes back as its bytes.
      TBytes Bytes(static_cast<size_t>(ByteArrayCount(V)));
      CopyByteArray(V, Bytes.data(), static_cast<int>(Bytes.size()));
      Blob->SetAsBytes(Bytes);
    } else {
      Blob->SetAsAnsiString(V.AsAnsiString());
    }
    break;
  }
  case dtWideMemo:
    SlotBlob(DataBuf)->SetAsWideString(V.AsString());
    break;
  default:
    RaiseCannotConvert();
  }
}

void TData::PutFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                              bool IsDatabaseValue) {
  if (VarIsNull(Value) || VarIsEmpty(Value)) {
    SetNull(Field, RecBuf, true);
    SetChanged(Field, RecBuf, true);
    return;
  }
  if (Field->HasParent()) {
    PutChildFieldAsVariant(Field, RecBuf, Value, IsDatabaseValue);
  } else {
    PutDataAsVariant(At(RecBuf, Field->Offset()), Field->DataType(), Field->Size(), Field->Length(),
                     Field->Scale(), /*HasParent=*/false, Value, IsDatabaseValue);
    SetNull(Field, RecBuf, false);
  }
  SetChanged(Field, RecBuf, true);
}

// A child value lives in its parent object, and the buffer that locates it
// may be the object's copy: converting into that buffer alone would lose
// the value. It is converted into a value of its own and handed to the
// object. A blob is shared: it takes the text in place, and the object is
// told the attribute holds it.
void TData::PutChildFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                                   bool IsDatabaseValue) {
  if (Field->IsBlob()) {
    uint16_t DataType;
    bool IsBlank;
    bool NativeBuffer;
    void* Buf = GetFieldBuf(RecBuf, Field, DataType, IsBlank, NativeBuffer);
    if (!Buf)
      return; // no parent object to hold the value
    auto FreeCopy = ScopeExit([&] {
      if (!NativeBuffer)
        Marshal::FreeHGlobal(Buf);
    });
    PutDataAsVariant(Buf, Field->DataType(), Field->Size(), Field->Length(), Field->Scale(),
                     /*HasParent=*/true, Value, IsDatabaseValue);
    PutChildField(Field, RecBuf, Buf);
    return;
  }
  const size_t Size = static_cast<size_t>(std::max(Field->Size(), SizeOfHandle));
  std::vector<uint8_t> Temp(Size, 0);
  void* Buf = Temp.data();
  auto FreeValue = ScopeExit([&] {
    // The object keeps its own copy of a heap string or a Variant.
    if (IsHeapString(Field->DataType())) {
      FStringHeap->DisposeBuf(ReadSlot(Buf));
    } else if (Field->DataType() == dtVariant) {
      if (TSharedObject* Obj = GetObjectFromBuf(Buf))
        Obj->Release(); // the temporary value's reference
    }
  });
  PutDataAsVariant(Buf, Field->DataType(), Field->Size(), Field->Length(), Field->Scale(),
                   /*HasParent=*/true, Value, IsDatabaseValue);
  PutChildField(Field, RecBuf, Buf);
}

// ---------------------------------------------------------------------------
// Record sets: value comparison
//
// Every comparison answers -1, 0 or 1 with the sign of (value or first
// record) minus (field or second record).

template <typename T>
static int Sign(T A, T B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

static int SignOf(int Value) {
  return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Floats within a positive tolerance are equal.
template <typename T>
static int CompareWithin(T A, T B, T Epsilon) {
  if (Epsilon > 0 && std::fabs(A - B) <= Epsilon)
    return 0;
  return Sign(A, B);
}

TCompareOptions GetSortOptions(TSortType SortType) {
  switch (SortType) {
  case stCaseInsensitive:
    return {coCaseInsensitive};
  case stBinary:
    return {coOrdinalCompare};
  default:
    return {};
  }
}

int TData::CompareAnsiPChar(const char* S1, const char* S2, const TCompareOptions& Options) {
  return CompareAnsiStr(AnsiString(S1 ? S1 : ""), AnsiString(S2 ? S2 : ""), Options);
}

int TData::CompareAnsiStr(const AnsiString& S1, const AnsiString& S2,
                          const TCompareOptions& Options) {
  if (Options.Contains(coOrdinalCompare)) {
    // Bytes as unsigned values.
    const size_t N = std::min(S1.size(), S2.size());
    const int R = std::memcmp(S1.data(), S2.data(), N);
    return R != 0 ? SignOf(R) : Sign(S1.size(), S2.size());
  }
  return LocaleCompare(AnsiToString(S1), AnsiToString(S2), Options.Contains(coCaseInsensitive));
}

int TData::CompareWideStrPrefix(const String& S1, const String& S2,
                                const TCompareOptions& Options) {
  const String Prefix = S2.substr(0, S1.size());
  if (Options.Contains(coOrdinalCompare))
    return CompareWideStr(S1, Prefix, Options);
  return LocaleCompare(S1, Prefix, Options.Contains(coCaseInsensitive));
}

int TData::CompareWideStr(const String& S1, const String& S2, const TCompareOptions& Options) {
  return LocaleCompare(S1, S2, Options.Contains(coCaseInsensitive),
                       Options.Contains(coOrdinalCompare));
}

int TData::CompareAnsiStrEx(const AnsiString& S1, const AnsiString& S2,
                            const TCompareOptions& Options) {
  if (Options.Contains(coPartialCompare)) {
    if (Options.Contains(coCaseInsensitive))
      return AnsiUpperCase(AnsiToString(S2)).find(AnsiUpperCase(AnsiToString(S1))) != String::npos
                 ? 0
                 : 1;
    return S2.find(S1) != AnsiString::npos ? 0 : 1;
  }
  if (Options.Contains(coPartialKey)) {
    const size_t N = S1.empty() ? S2.size() : S1.size();
    if (S2.size() < N)
      return 1;
    return CompareAnsiStr(S1, S2.substr(0, N), Options);
  }
  return CompareAnsiStr(S1, S2, Options);
}

int TData::CompareWideStrEx(const String& S1, const String& S2, const TCompareOptions& Options) {
  if (IsWin9xPlatform)
    return CompareAnsiStrEx(StringToAnsi(S1), StringToAnsi(S2), Options);
  if (Options.Contains(coPartialCompare)) {
    if (Options.Contains(coCaseInsensitive))
      return AnsiUpperCase(S2).find(AnsiUpperCase(S1)) != String::npos ? 0 : 1;
    return S2.find(S1) != String::npos ? 0 : 1;
  }
  if (Options.Contains(coPartialKey)) {
    if (S2.size() < S1.size())
      return 1;
    return CompareWideStrPrefix(S1, S2, Options);
  }
  return CompareWideStr(S1, S2, Options);
}

int TData::CompareBinary(const void* Buf1, int Len1, const TCompareOptions& Options, int Len2,
                         const void* Buf2) {
  const auto* B1 = static_cast<const uint8_t*>(Buf1);
  const auto* B2 = static_cast<const uint8_t*>(Buf2);
  Len1 = std::max(Len1, 0);
  Len2 = std::max(Len2, 0);
  if (Options.Contains(coPartialCompare)) {
    if (Len1 > Len2)
      return 1;
    for (int At = 0; At <= Len2 - Len1; ++At)
      if (Len1 == 0 || std::memcmp(B1, B2 + At, static_cast<size_t>(Len1)) == 0)
        return 0;
    return 1;
  }
  if (Options.Contains(coPartialKey)) {
    if (Len1 > Len2)
      return 1;
    return Len1 ? SignOf(std::memcmp(B1, B2, static_cast<size_t>(Len1))) : 0;
  }
  const int N = std::min(Len1, Len2);
  const int R = N ? std::memcmp(B1, B2, static_cast<size_t>(N)) : 0;
  return R != 0 ? SignOf(R) : Sign(Len1, Len2);
}

static bool IsStringCode(uint16_t DataType) {
  return DataType >= dtAStr && DataType <= dtExtWStr;
}

template <typename C>
static std::basic_string<C> TrimmedRight(std::basic_string<C> Text) {
  size_t Len = Text.size();
  while (Len > 0 && Text[Len - 1] == C(' '))
    --Len;
  Text.resize(Len);
  return Text;
}

String TData::FieldValueText(void* FieldBuf, uint16_t FieldDataType, uint16_t FieldLength,
                             bool IsFixed, bool HasParent, bool Wide, TCompareOptions& Options) {
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (FieldDataType) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr: {
    Variant Text;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, Text, false);
    const String S = Text.AsString();
    return Trim ? TrimmedRight(S) : S;
  }
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
  case dtUInt64: {
    Variant V;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, V, false);
    return FieldDataType == dtUInt64 ? IntToStr(static_cast<int64_t>(V.AsUInt64()))
                                     : IntToStr(V.AsInt64());
  }
  case dtSingle:
  case dtFloat:
  case dtCurrency: {
    Variant V;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, V, false);
    return FloatToStr(V.AsDouble());
  }
  case dtBCD:
    Options.Include(coCaseInsensitive);
    return CurrToStr(Currency::FromScaled(ReadValue<int64_t>(FieldBuf)));
  case dtFMTBCD:
    Options.Include(coCaseInsensitive);
    return BcdToStr(ReadValue<TBcd>(FieldBuf));
  case dtDate:
  case dtTime:
  case dtDateTime: {
    TDateTime Date;
    DataClass()->GetDateFromBuf(FieldBuf, &Date, HasParent, dfDateTime);
    return FieldDataType == dtDate   ? DateToStr(Date)
           : FieldDataType == dtTime ? TimeToStr(Date)
                                     : DateTimeToStr(Date);
  }
  case dtSQLTimeStamp: {
    const TSQLTimeStamp Stamp = ReadValue<TSQLTimeStamp>(FieldBuf);
    String Format = FormatSettings.ShortDateFormat + u" " + FormatSettings.LongTimeFormat;
    if (Stamp.Fractions != 0)
      Format += String(1, FormatSettings.DecimalSeparator) + u"zzz";
    String Result;
    FormatSQLTimeStamp(Result, Format, Stamp, FormatSettings);
    return Result;
  }
  case dtVariant: {
    Variant V;
    GetDataAsVariant(FieldBuf, dtVariant, 0, FieldLength, HasParent, false, V, false);
    return VarToStr(V);
  }
  case dtGuid:
    if (Wide)
      break;
    Options.Include(coCaseInsensitive);
    return AnsiToString(
        std::string_view(static_cast<const char*>(FieldBuf),
                         strnlen(static_cast<const char*>(FieldBuf), SizeOfGuidText - 1)));
  default:
    if (DataClass()->IsBlobDataType(FieldDataType)) {
      auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(FieldBuf));
      return Blob ? Blob->AsWideString() : String();
    }
    break;
  }
  RaiseCannotConvert();
}

int TData::CompareVariantStrings(const AnsiString& Value, void* FieldBuf, uint16_t FieldDataType,
                                 uint16_t FieldLength, bool IsFixed, bool HasParent,
                                 TCompareOptions Options) {
  const String FieldText =
      FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent, false, Options);
  const bool Trim = IsStringCode(FieldDataType) && (IsFixed ? FTrimFixedChar : FTrimVarChar);
  return CompareAnsiStrEx(Trim ? TrimmedRight(Value) : Value, StringToAnsi(FieldText), Options);
}

int TData::CompareVariantWideStrings(const String& Value, void* FieldBuf, uint16_t FieldDataType,
                                     uint16_t FieldLength, bool IsFixed, bool HasParent,
                                     TCompareOptions Options) {
  const String FieldText =
      FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent, true, Options);
  const bool Trim = IsStringCode(FieldDataType) && (IsFixed ? FTrimFixedChar : FTrimVarChar);
  return CompareWideStrEx(Trim ? TrimmedRight(Value) : Value, FieldText, Options);
}

int TData::CompareVariantValues(const Variant& Value, const Variant& Field,
                                const TCompareOptions& Options) {
  const bool ValueArray = VarIsArray(Value);
  const bool FieldArray = VarIsArray(Field);
  if (ValueArray || FieldArray) {
    if (VarIsNull(Value) && VarIsNull(Field))
      return 0;
    if (VarIsNull(Field))
      return 1;
    if (VarIsNull(Value))
      return -1;
    if (VarType(Value) != VarType(Field))
      return Sign(VarType(Value), VarType(Field));
    const int Len1 = VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1;
    const int Len2 = VarArrayHighBound(Field, 1) - VarArrayLowBound(Field, 1) + 1;
    if (Len1 != Len2)
      return Sign(Len1, Len2);
    if ((VarType(Value) & varTypeMask) != varByte) {
      for (int I = 0; I < Len1; ++I) {
        const int R =
            CompareVariantValues(VarArrayGet(Value, VarArrayLowBound(Value, 1) + I),
                                 VarArrayGet(Field, VarArrayLowBound(Field, 1) + I), Options);
        if (R != 0)
          return R;
      }
      return 0;
    }
    std::vector<uint8_t> A(static_cast<size_t>(Len1));
    std::vector<uint8_t> B(static_cast<size_t>(Len2));
    CopyByteArray(Value, A.data(), Len1);
    CopyByteArray(Field, B.data(), Len2);
    return CompareBinary(A.data(), Len1, Options, Len2, B.data());
  }
  const bool BothNumeric = VarIsNumeric(Value) && VarIsNumeric(Field);
  if (VarType(Value) == VarType(Field) || BothNumeric) {
    switch (VarCompareValue(Value, Field)) {
    case vrLessThan:
      return -1;
    case vrGreaterThan:
      return 1;
    case vrEqual:
      return 0;
    default:
      // Null against Null is equal; other unordered pairs go by kind.
      return Sign(VarType(Value), VarType(Field));
    }
  }
  if (!VarIsStr(Value) && !VarIsStr(Field))
    return Sign(VarType(Value), VarType(Field));
  return CompareAnsiStrEx(Value.AsAnsiString(), Field.AsAnsiString(), Options);
}

static int CompareBcdValues(const TBcd& V1, const TBcd& V2) {
  // The runtime's comparison orders fractions between -1 and 1 exactly,
  // so no shift of both values is needed to order them.
  return SignOf(BcdCompare(V1, V2));
}

int TData::InternalCompareFieldValue(void* ValuePtr, uint16_t ValueType, void* FieldBuf,
                                     uint16_t FieldDataType, uint16_t FieldLength, bool HasParent,
                                     bool IsFixed, const TCompareOptions& Options) {
  const bool Partial = Options.Contains(coPartialKey) || Options.Contains(coPartialCompare);
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (ValueType) {
  case dtAStr:
  case dtExtAStr:
  case dtGuid: {
    const auto* Text =
        static_cast<const char*>(ValueType == dtExtAStr ? ReadSlot(ValuePtr) : ValuePtr);
    const AnsiString Value(Text ? Text : "");
    if (!Partial && ((FieldDataType == dtAStr && !Trim) || FieldDataType == dtExtAStr)) {
      const auto* Field =
          static_cast<const char*>(FieldDataType == dtExtAStr ? ReadSlot(FieldBuf) : FieldBuf);
      const AnsiString FieldText = !Field ? AnsiString()
                                   : FieldDataType == dtExtAStr
                                       ? AnsiString(Field)
                                       : AnsiString(Field, strnlen(Field, FieldLength));
      return CompareAnsiPChar(Value.c_str(), FieldText.c_str(), Options);
    }
    return CompareVariantStrings(Value, FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent,
                                 Options);
  }
  case dtWStr:
  case dtExtWStr: {
    const auto* Text =
        static_cast<const Char*>(ValueType == dtExtWStr ? ReadSlot(ValuePtr) : ValuePtr);
    return CompareVariantWideStrings(Text ? String(Text) : String(), FieldBuf, FieldDataType,
                                     FieldLength, IsFixed, HasParent, Options);
  }
  case dtInt8:
    return Sign(ReadValue<int8_t>(ValuePtr), ReadValue<int8_t>(FieldBuf));
  case dtInt16:
    return Sign(ReadValue<int16_t>(ValuePtr), ReadValue<int16_t>(FieldBuf));
  case dtInt32:
    return Sign(ReadValue<int32_t>(ValuePtr), ReadValue<int32_t>(FieldBuf));
  case dtUInt8:
    return Sign(ReadValue<uint8_t>(ValuePtr), ReadValue<uint8_t>(FieldBuf));
  case dtUInt16:
    return Sign(ReadValue<uint16_t>(ValuePtr), ReadValue<uint16_t>(FieldBuf));
  case dtUInt32:
    return Sign(ReadValue<uint32_t>(ValuePtr), ReadValue<uint32_t>(FieldBuf));
  case dtInt64:
  case dtBCD:
    return Sign(ReadValue<int64_t>(ValuePtr), ReadValue<int64_t>(FieldBuf));
  case dtUInt64:
    return Sign(ReadValue<uint64_t>(ValuePtr), ReadValue<uint64_t>(FieldBuf));
  case dtSingle:
    return CompareWithin(ReadValue<float>(ValuePtr), ReadValue<float>(FieldBuf),
                         SingleCompareEpsilon);
  case dtFloat:
  case dtCurrency: {
    const double Value = ReadValue<double>(ValuePtr);
    if (FieldDataType >= dtDate && FieldDataType <= dtDateTime) {
      TDateTime Field;
      DataClass()->GetDateFromBuf(FieldBuf, &Field, HasParent, dfDateTime);
      return CompareWithin(Value, Field, DateTimeCompareEpsilon);
    }
    return CompareWithin(Value, ReadValue<double>(FieldBuf), DoubleCompareEpsilon);
  }
  case dtExtended: {
    Extended A = 0;
    Extended B = 0;
    std::memcpy(&A, ValuePtr, 10);
    std::memcpy(&B, FieldBuf, 10);
    return CompareWithin<Extended>(A, B, DoubleCompareEpsilon);
  }
  case dtFMTBCD:
    return CompareBcdValues(ReadValue<TBcd>(ValuePtr), ReadValue<TBcd>(FieldBuf));
  case dtDate:
  case dtTime:
  case dtDateTime: {
    TDateTime Value;
    TDateTime Field;
    DataClass()->GetDateFromBuf(ValuePtr, &Value, HasParent, dfDateTime);
    DataClass()->GetDateFromBuf(FieldBuf, &Field, HasParent, dfDateTime);
    return CompareWithin(Value, Field, DateTimeCompareEpsilon);
  }
  case dtSQLTimeStamp:
    return SignOf(CompareSQLTimeStamps(ReadValue<TSQLTimeStamp>(ValuePtr),
                                       ReadValue<TSQLTimeStamp>(FieldBuf)));
  case dtSQLTimeStampOffset:
    return SignOf(CompareSQLTimeStampOffsets(ReadValue<TSQLTimeStampOffset>(ValuePtr),
                                             ReadValue<TSQLTimeStampOffset>(FieldBuf)));
  case dtBool:
    return Sign(ReadValue<int16_t>(ValuePtr) != 0, ReadValue<int16_t>(FieldBuf) != 0);
  case dtBytes:
    return CompareBinary(ValuePtr, FieldLength, Options, FieldLength, FieldBuf);
  case dtVarBytes: {
    const auto* Value = static_cast<const uint8_t*>(ValuePtr);
    const int ValueLen = ReadWord(Value);
    switch (FieldDataType) {
    case dtBytes:
      return CompareBinary(Value + 2, ValueLen, Options, FieldLength, FieldBuf);
    case dtVarBytes: {
      const int FieldLen = std::min<int>(ReadWord(FieldBuf), FieldLength);
      return CompareBinary(Value + 2, ValueLen, Options, FieldLen,
                           static_cast<const uint8_t*>(FieldBuf) + 2);
    }
    case dtExtVarBytes: {
      const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
      return CompareBinary(Value + 2, ValueLen, Options, Heap ? ReadWord(Heap) : 0,
                           Heap ? Heap + 2 : nullptr);
    }
    default:
      // Byte strings and other kinds have no order between them.
      RaiseCannotConvert();
    }
  }
  case dtExtVarBytes: {
    const auto* Value = static_cast<const uint8_t*>(ReadSlot(ValuePtr));
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
    return CompareBinary(Value ? Value + 2 : nullptr, Value ? ReadWord(Value) : 0, Options,
                         Heap ? ReadWord(Heap) : 0, Heap ? Heap + 2 : nullptr);
  }
  case dtVariant: {
    auto* Value = static_cast<TVariantObject*>(GetObjectFromBuf(ValuePtr));
    auto* Field = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    return CompareVariantValues(Value ? Value->Value() : Variant(),
                                Field ? Field->Value() : Variant(), Options);
  }
  default:
    break;
  }
  if (DataClass()->IsBlobDataType(ValueType)) {
    auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(ValuePtr));
    // A wide memo is UTF-16 text: compared as such, nothing is lost to the
    // code page.
    TCompareOptions FieldOptions = Options;
    if (Blob && Blob->IsUnicode()) {
      const String FieldText = FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed,
                                              HasParent, /*Wide=*/true, FieldOptions);
      return CompareWideStrEx(Blob->AsWideString(), FieldText, FieldOptions);
    }
    const String FieldText = FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed,
                                            HasParent, /*Wide=*/false, FieldOptions);
    return CompareAnsiStrEx(Blob ? Blob->AsAnsiString() : AnsiString(), StringToAnsi(FieldText),
                            FieldOptions);
  }
  AssertionFailed(nullptr, __FILE__, __LINE__);
}

int TData::CompareFieldValue(void* ValuePtr, uint16_t ValueType, TFieldDesc* FieldDesc,
                             void* RecBuf, const TCompareOptions& Options, bool Mapped) {
  void* FieldBuf;
  uint16_t DataType = FieldDesc->DataType();
  uint16_t FieldLength = FieldDesc->Length();
  bool HasParent = FieldDesc->HasParent();
  bool IsFixed = FieldDesc->Fixed();
  bool IsBlank = false;
  bool NativeBuffer = true;
  if (FieldDesc->HasParent())
    GetChildField(FieldDesc, RecBuf, FieldBuf, IsBlank, NativeBuffer);
  else if (Mapped)
    FieldBuf = GetMappedFieldBuf(RecBuf, FieldDesc, DataType, FieldLength, HasParent, IsFixed,
                                 IsBlank, NativeBuffer);
  else
    FieldBuf = At(RecBuf, FieldDesc->Offset());
  if (!FieldBuf)
    return 1; // a child without its object: as a null, after any value
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(FieldBuf);
  });
  return InternalCompareFieldValue(ValuePtr, ValueType, FieldBuf, DataType, FieldLength, HasParent,
                                   IsFixed, Options);
}

int TData::CompareFields(void* RecBuf1, void* RecBuf2, TFieldDesc* FieldDesc,
                         const TCompareOptions& Options, bool Mapped) {
  const bool Null1 = GetNull(FieldDesc, RecBuf1);
  const bool Null2 = GetNull(FieldDesc, RecBuf2);
  const int NullFirst = Options.Contains(coInvertNullOrder) ? 1 : -1;
  if (Null1 && Null2)
    return 0;
  if (Null1)
    return NullFirst;
  if (Null2)
    return -NullFirst;
  uint16_t DataType = FieldDesc->DataType();
  void* ValueBuf;
  bool NativeBuffer = true;
  bool IsBlank;
  if (Mapped) {
    uint16_t FieldLength;
    bool HasParent;
    bool IsFixed;
    ValueBuf = GetMappedFieldBuf(RecBuf1, FieldDesc, DataType, FieldLength, HasParent, IsFixed,
                                 IsBlank, NativeBuffer);
  } else {
    ValueBuf = GetFieldBuf(RecBuf1, FieldDesc, DataType, IsBlank, NativeBuffer);
  }
  if (!ValueBuf)
    return NullFirst;
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(ValueBuf);
  });
  return CompareFieldValue(ValueBuf, DataType, FieldDesc, RecBuf2, Options, Mapped);
}

// ---------------------------------------------------------------------------
// Record sets: blob access
//
// A caller reads and writes in its own width (TrueUnicode: UTF-16 bytes,
// otherwise 8-bit bytes); a blob of the other width is served by
// translating positions into its own bytes and converting the text.

// Switches Blob to its rollback copy for one scope, when asked and when it
// has one and is not switched already.
class TRollbackScope {
public:
  TRollbackScope(TBlob* Blob, bool FromRollback)
      : FBlob(Blob), FSwitched(FromRollback && !Blob->UseRollback() && Blob->CanRollback()) {
    if (FSwitched)
      FBlob->SetUseRollback(true);
  }
  ~TRollbackScope() {
    if (FSwitched)
      FBlob->SetUseRollback(false);
  }
  TRollbackScope(const TRollbackScope&) = delete;
  TRollbackScope& operator=(const TRollbackScope&) = delete;

private:
  TBlob* FBlob;
  bool FSwitched;
};

// The blob's size in the caller's width.
static uint32_t SizeInWidth(TBlob* Blob, bool TrueUnicode) {
  if (TrueUnicode == Blob->IsUnicode())
    return Blob->Size();
  return TrueUnicode ? Blob->GetSizeUni() : Blob->GetSizeAnsi();
}

// The blob's own byte position of Position in the caller's width; the end
// (or beyond) is the blob's own size.
static uint32_t OwnPosition(TBlob* Blob, uint32_t Position, uint32_t SizeInCallerWidth,
                            bool TrueUnicode) {
  if (Position == 0)
    return 0;
  if (Position >= SizeInCallerWidth)
    return Blob->Size();
  return TrueUnicode ? Blob->TranslatePositionToUni(Position)
                     : Blob->TranslatePositionToAnsi(Position);
}

uint32_t TData::ReadBlob(TBlob* Blob, uint32_t Position, uint32_t Count, void* Dest,
                         bool FromRollback, bool TrueUnicode) {
  TRollbackScope Rollback(Blob, FromRollback);
  if (TrueUnicode == Blob->IsUnicode())
    return Blob->Read(Position, Count, Dest);
  const uint32_t Total = SizeInWidth(Blob, TrueUnicode);
  if (Position >= Total)
    return 0;
  const uint32_t Wanted = Count == 0 ? Total - Position : std::min(Count, Total - Position);
  const uint32_t Start = OwnPosition(Blob, Position, Total, TrueUnicode);
  const uint32_t End = OwnPosition(Blob, Position + Wanted, Total, TrueUnicode);
  std::string Own(End - Start, '\0');
  if (!Own.empty())
    Own.resize(Blob->Read(Start, static_cast<uint32_t>(Own.size()), Own.data()));
  if (TrueUnicode) {
    const String Text = AnsiToString(Own);
    const uint32_t Delivered = std::min<uint32_t>(Wanted, static_cast<uint32_t>(2 * Text.size()));
    std::memcpy(Dest, Text.data(), Delivered);
    return Delivered;
  }
  String Wide((Own.size() + 1) / 2, u'\0');
  std::memcpy(Wide.data(), Own.data(), Own.size());
  const AnsiString Text = StringToAnsi(Wide);
  const uint32_t Delivered = std::min<uint32_t>(Wanted, static_cast<uint32_t>(Text.size()));
  std::memcpy(Dest, Text.data(), Delivered);
  return Delivered;
}

uint32_t TData::ReadBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count,
                         void* Dest, bool FromRollback, bool TrueUnicode) {
  return ReadBlob(GetBlob(Field, RecBuf), Position, Count, Dest, FromRollback, TrueUnicode);
}

void TData::WriteBlob(TBlob* Blob, uint32_t Position, uint32_t Count, const void* Source,
                      bool TrueUnicode) {
  Blob->EnableRollback();
  if (TrueUnicode == Blob->IsUnicode()) {
    Blob->Write(Position, Count, Source);
    return;
  }
  const uint32_t Start = OwnPosition(Blob, Position, SizeInWidth(Blob, TrueUnicode), TrueUnicode);
  if (TrueUnicode) {
    const AnsiString Text = StringToAnsi(StringView(static_cast<const Char*>(Source), Count / 2));
    Blob->Write(Start, static_cast<uint32_t>(Text.size()), Text.data());
  } else {
    const String Text = AnsiToString(std::string_view(static_cast<const char*>(Source), Count));
    Blob->Write(Start, static_cast<uint32_t>(2 * Text.size()), Text.data());
  }
}

void TData::WriteBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count,
                      const void* Source, bool TrueUnicode) {
  WriteBlob(GetBlob(Field, RecBuf), Position, Count, Source, TrueUnicode);
  SetNull(Field, RecBuf, false);
}

uint32_t TData::TruncateBlob(TBlob* Blob, uint32_t Size, bool TrueUnicode) {
  Blob->EnableRollback();
  if (TrueUnicode != Blob->IsUnicode())
    Size = OwnPosition(Blob, Size, SizeInWidth(Blob, TrueUnicode), TrueUnicode);
  Blob->Truncate(Size);
  return Size;
}

uint32_t TData::TruncateBlob(TFieldDesc* Field, void* RecBuf, uint32_t Size, bool TrueUnicode) {
  const uint32_t Used = TruncateBlob(GetBlob(Field, RecBuf), Size, TrueUnicode);
  if (Used == 0)
    SetNull(Field, RecBuf, true);
  return Used;
}

uint32_t TData::GetBlobSize(TBlob* Blob, bool FromRollback, bool TrueUnicode) {
  TRollbackScope Rollback(Blob, FromRollback);
  return SizeInWidth(Blob, TrueUnicode);
}

uint32_t TData::GetBlobSize(TFieldDesc* Field, void* RecBuf, bool FromRollback, bool TrueUnicode) {
  if (GetNull(Field, RecBuf))
    return 0;
  return GetBlobSize(GetBlob(Field, RecBuf), FromRollback, TrueUnicode);
}

void TData::SetBlobSize(TBlob* Blob, uint32_t NewSize, bool FromRollback, bool TrueUnicode) {
  if (TrueUnicode == Blob->IsUnicode()) {
    Blob->SetSize(NewSize);
    return;
  }
  const uint32_t Current = GetBlobSize(Blob, FromRollback, TrueUnicode);
  if (NewSize > Current) {
    // Zero bytes in the blob's width: an 8-bit blob grows by one byte per
    // UTF-16 unit, a UTF-16 blob by one unit per 8-bit byte.
    const uint64_t Grow =
        TrueUnicode ? (uint64_t(NewSize) - Current) / 2 : 2 * (uint64_t(NewSize) - Current);
    Blob->SetSize(static_cast<uint32_t>(std::min<uint64_t>(Blob->Size() + Grow, UINT32_MAX)));
  } else {
    Blob->SetSize(OwnPosition(Blob, NewSize, Current, TrueUnicode));
  }
}

void TData::SetBlobSize(TFieldDesc* Field, void* RecBuf, uint32_t NewSize, bool FromRollback,
                        bool TrueUnicode) {
  TBlob* Blob = GetBlob(Field, RecBuf);
  SetNull(Field, RecBuf, false);
  SetBlobSize(Blob, NewSize, FromRollback, TrueUnicode);
}

// ---------------------------------------------------------------------------
// Unit services

float SingleCompareEpsilon = 0;
double DoubleCompareEpsilon = 0;
double DateTimeCompareEpsilon = 1.15e-08;

TNotifyWaitProc StartWaitProc = nullptr;
TNotifyWaitProc StopWaitProc = nullptr;
THostApplicationNameFunc HostApplicationNameFunc = nullptr;

void RaiseException(const String& Message) {
  throw EDatabaseError(Message);
}

void NotifyWaitStart() {
  if (StartWaitProc)
    StartWaitProc();
}

void NotifyWaitStop() {
  if (StopWaitProc)
    StopWaitProc();
}

void GetHostApplicationName(String& Name) {
  Name = HostApplicationNameFunc ? HostApplicationNameFunc() : String();
}

void InitializeMemData() {
  StartWaitProc = nullptr;
  StopWaitProc = nullptr;
  HostApplicationNameFunc = nullptr;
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
