// core/MemDataTypes.cpp - the descriptions a record set is built from:
// database object types with their attributes and attribute paths, objects
// of those types, and field descriptors.
#include "core/CRConsts.h"
#include "core/MemData.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TAttribute, TObject)
RENOVO_CLASS_IMPL(TAttributeChain, TObject)
RENOVO_CLASS_IMPL(TObjectType, TSharedObject)
RENOVO_CLASS_IMPL(TDBObject, TSharedObject)
RENOVO_CLASS_IMPL(EAttributeNotFound, Exception)
RENOVO_CLASS_IMPL(EFieldNotFound, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TFieldDesc, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TFieldDescs, TCRObjectList)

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

} // namespace renovo
