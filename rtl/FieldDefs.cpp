// rtl/FieldDefs.cpp - TNamedItem, TDefCollection, TFieldDef, TFieldDefs and
// TFieldDefList.
#include "rtl/FieldDefs.h"

#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TNamedItem, TCollectionItem)
RENOVO_CLASS_IMPL(TDefCollection, TOwnedCollection)
RENOVO_CLASS_IMPL_CREATABLE(TFieldDef, TNamedItem)
RENOVO_CLASS_IMPL(TFieldDefs, TDefCollection)
RENOVO_CLASS_IMPL(TFieldDefList, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TIndexDef, TNamedItem)

// ---------------------------------------------------------------------------
// TNamedItem

TNamedItem::~TNamedItem() = default;

void TNamedItem::SetName(const String& Value) {
  if (Value == FName)
    return;
  if (auto* Defs = dynamic_cast<TDefCollection*>(Collection())) {
    const TNamedItem* Other = Defs->Find(Value);
    if (Other && Other != this)
      DatabaseErrorFmt(LoadResString(SDuplicateDefName), {Value, Defs->ClassName()});
  }
  FName = Value;
  Changed(/*AllItems=*/false);
}

String TNamedItem::GetDisplayName() const {
  return FName;
}

// ---------------------------------------------------------------------------
// TDefCollection

TDefCollection::TDefCollection(TDataSet* ADataSet, TPersistent* AOwner,
                               TCollectionItemClass ItemClass)
    : TOwnedCollection(AOwner, ItemClass), FDataSet(ADataSet) {}

TDefCollection::~TDefCollection() = default;

TNamedItem* TDefCollection::Find(StringView Name) const {
  const int I = IndexOf(Name);
  return I < 0 ? nullptr : static_cast<TNamedItem*>(Items(I));
}

int TDefCollection::IndexOf(StringView Name) const {
  for (int I = 0; I < Count(); ++I)
    if (AnsiSameText(static_cast<TNamedItem*>(Items(I))->Name(), Name))
      return I;
  return -1;
}

void TDefCollection::GetItemNames(std::vector<String>& List) const {
  List.clear();
  for (int I = 0; I < Count(); ++I)
    List.push_back(static_cast<TNamedItem*>(Items(I))->Name());
}

void TDefCollection::Update(TCollectionItem* Item) {
  TOwnedCollection::Update(Item);
  if (FInternalUpdateCount == 0)
    FUpdated = false;
}

void TDefCollection::UpdateDefs(const std::function<void()>& Method) {
  // Method may ask for the definitions again (through the flat list).
  if (FUpdated || FInternalUpdateCount > 0)
    return;
  ++FInternalUpdateCount;
  {
    auto Internal = ScopeExit([this] { --FInternalUpdateCount; });
    auto Update = UpdateScope(*this);
    Method();
  }
  FUpdated = true;
}

// ---------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TCollection* Collection) : TNamedItem(Collection) {}

TFieldDef::TFieldDef(TFieldDefs* Owner, const String& Name, TFieldType DataType, int Size,
                     bool Required, int FieldNo)
    : TNamedItem(Owner) {
  SetName(Name);
  FDataType = DataType;
  FSize = Size;
  FFieldNo = FieldNo;
  if (Required)
    FAttributes.Include(faRequired);
  DefChanged();
}

TFieldDef::~TFieldDef() = default;

TFieldDefs* TFieldDef::Defs() const {
  return static_cast<TFieldDefs*>(Collection());
}

void TFieldDef::DefChanged() {
  Changed(/*AllItems=*/false);
}

void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  DefChanged();
}

void TFieldDef::SetSize(int Value) {
  FSize = Value;
  DefChanged();
}

void TFieldDef::SetPrecision(int Value) {
  FPrecision = Value;
  DefChanged();
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  DefChanged();
}

void TFieldDef::SetRequired(bool Value) {
  if (Value)
    FAttributes.Include(faRequired);
  else
    FAttributes.Exclude(faRequired);
  DefChanged();
}

void TFieldDef::SetInternalCalcField(bool Value) {
  FInternalCalcField = Value;
  DefChanged();
}

TFieldDefs* TFieldDef::ChildDefs() {
  if (!FChildDefs)
    FChildDefs = std::make_unique<TFieldDefs>(Defs() ? Defs()->DataSet() : nullptr, this);
  return FChildDefs.get();
}

bool TFieldDef::HasChildDefs() const {
  return FChildDefs && FChildDefs->Count() > 0;
}

TFieldDef* TFieldDef::AddChild() {
  return ChildDefs()->AddFieldDef();
}

TFieldDef* TFieldDef::ParentDef() const {
  return Defs() ? Defs()->ParentDef() : nullptr;
}

void TFieldDef::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TFieldDef*>(Source);
  if (!Other) {
    TNamedItem::Assign(Source);
    return;
  }
  if (Collection())
    Collection()->BeginUpdate();
  auto EndUpdate = ScopeFinally([this] {
    if (Collection())
      Collection()->EndUpdate();
  });
  SetName(Other->Name());
  FDataType = Other->FDataType;
  FSize = Other->FSize;
  FPrecision = Other->FPrecision;
  FFieldNo = Other->FFieldNo;
  FAttributes = Other->FAttributes;
  FInternalCalcField = Other->FInternalCalcField;
  if (Other->HasChildDefs())
    ChildDefs()->Assign(Other->FChildDefs.get());
  else if (FChildDefs)
    FChildDefs->Clear();
  DefChanged();
}

// ---------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::~TFieldDefs() = default;

// The largest FieldNo among Defs and their children.
static int MaxFieldNo(const TFieldDefs* Defs) {
  int Result = 0;
  for (int I = 0; I < Defs->Count(); ++I) {
    TFieldDef* Def = Defs->Items(I);
    Result = std::max(Result, Def->FieldNo());
    if (Def->HasChildDefs())
      Result = std::max(Result, MaxFieldNo(Def->ChildDefs()));
  }
  return Result;
}

TFieldDef* TFieldDefs::AddFieldDef() {
  const TFieldDefs* Root = this;
  while (Root->FParentDef && Root->FParentDef->Collection())
    Root = static_cast<const TFieldDefs*>(Root->FParentDef->Collection());
  const int FieldNo = MaxFieldNo(Root) + 1;
  auto* Def = static_cast<TFieldDef*>(TCollection::Add());
  Def->SetFieldNo(FieldNo);
  return Def;
}

void TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
  auto Update = UpdateScope(*this);
  TFieldDef* Def = AddFieldDef();
  auto Failed = ScopeFinally([Def] { Def->Free(); });
  Def->SetName(Name);
  Def->SetDataType(DataType);
  Def->SetSize(Size);
  Def->SetRequired(Required);
  Failed.Release();
}

// ---------------------------------------------------------------------------
// TIndexDef

TIndexDef::~TIndexDef() = default;

void TIndexDef::SetFields(const String& Value) {
  FFields = Value;
  Changed(/*AllItems=*/false);
}

void TIndexDef::SetDescFields(const String& Value) {
  FDescFields = Value;
  Changed(/*AllItems=*/false);
}

void TIndexDef::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TIndexDef*>(Source);
  if (!Other) {
    TNamedItem::Assign(Source);
    return;
  }
  SetName(Other->Name());
  FFields = Other->FFields;
  FDescFields = Other->FDescFields;
  Changed(/*AllItems=*/false);
}

// ---------------------------------------------------------------------------
// TFieldDefList

TFieldDefList::~TFieldDefList() = default;

void TFieldDefList::AddDefs(TFieldDefs* Defs, const String& Prefix, bool Array) {
  const bool UnNamed = Defs->ParentDef() && Defs->ParentDef()->Attributes().Contains(faUnNamed);
  for (int I = 0; I < Defs->Count(); ++I) {
    TFieldDef* Def = Defs->Items(I);
    String FullName;
    if (Prefix.empty() || UnNamed)
      FullName = Def->Name();
    else if (Array)
      FullName = Prefix + u"[" + IntToStr(I) + u"]";
    else
      FullName = Prefix + u"." + Def->Name();
    FList.push_back(Def);
    FNames.push_back(FullName);
    if (Def->HasChildDefs())
      AddDefs(Def->ChildDefs(), FullName, Def->DataType() == ftArray);
  }
}

int TFieldDefList::IndexOf(StringView FullName) const {
  for (size_t I = 0; I < FNames.size(); ++I)
    if (AnsiSameText(FNames[I], FullName))
      return static_cast<int>(I);
  return -1;
}

TFieldDef* TFieldDefList::Find(StringView FullName) const {
  const int I = IndexOf(FullName);
  return I < 0 ? nullptr : FList[static_cast<size_t>(I)];
}

} // namespace renovo
