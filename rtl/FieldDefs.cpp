// rtl/FieldDefs.cpp - TNamedItem, TDefCollection, TFieldDef, TFieldDefs and
// TFieldDefList.
#include "rtl/FieldDefs.h"

#include "rtl/FieldClasses.h"
#include "rtl/ListsPrivate.h"
#include "rtl/ObjectFields.h"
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

TClass TFieldDef::FieldClass() const {
  TDataSet* DS = Defs() ? Defs()->DataSet() : nullptr;
  return DS ? DS->FieldClassOfDef(this) : nullptr;
}

TField* TFieldDef::CreateField(TComponent* Owner, TObjectField* ParentField,
                               const String& FieldName, bool CreateChildren) {
  TDataSet* DS = Defs() ? Defs()->DataSet() : nullptr;
  const TClass Class = FieldClass();
  if (!Class)
    DatabaseErrorFmt(LoadResString(SUnknownFieldType), {Name()}, DS);
  auto* Field = static_cast<TField*>(Class->CreateComponent(Owner));
  auto Failed = ScopeFinally([Field] { Field->Free(); });
  Field->SetFieldName(FieldName.empty() ? Name() : FieldName);
  if (Field->Size() != FSize)
    Field->SetSize(FSize);
  Field->SetRequired(Required());
  if (FAttributes.Contains(faReadonly))
    Field->SetReadOnly(true);
  if (FAttributes.Contains(faHiddenCol))
    Field->SetVisible(false);
  if (FAttributes.Contains(faFixed))
    if (auto* Text = dynamic_cast<TStringField*>(Field))
      Text->SetFixedChar(true);
  if (FPrecision > 0) {
    if (auto* Bcd = dynamic_cast<TBCDField*>(Field))
      Bcd->SetPrecision(FPrecision);
    else if (auto* FmtBcd = dynamic_cast<TFMTBCDField*>(Field))
      FmtBcd->SetPrecision(FPrecision);
    else if (auto* Float = dynamic_cast<TFloatField*>(Field))
      Float->SetPrecision(FPrecision);
  }
  if (FInternalCalcField)
    Field->SetFieldKind(fkInternalCalc);
  if (ParentField)
    Field->SetParentField(ParentField);
  else
    Field->SetDataSet(DS);
  auto* Object = dynamic_cast<TObjectField*>(Field);
  if (CreateChildren && Object && HasChildDefs())
    for (int I = 0; I < FChildDefs->Count(); ++I)
      FChildDefs->Items(I)->CreateField(Owner, Object);
  Failed.Release();
  return Field;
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

TFieldDefs::TFieldDefs(TDataSet* ADataSet, TFieldDef* AParentDef)
    : TDefCollection(ADataSet,
                     AParentDef ? static_cast<TPersistent*>(AParentDef)
                                : static_cast<TPersistent*>(ADataSet),
                     TFieldDef::StaticClass()),
      FParentDef(AParentDef) {}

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

TFieldDef* TFieldDefs::Find(StringView Name) const {
  TNamedItem* Item = TDefCollection::Find(Name);
  if (!Item)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {Name}, DataSet());
  return static_cast<TFieldDef*>(Item);
}

void TFieldDefs::Update() {
  if (FParentDef) {
    if (auto* Parent = dynamic_cast<TFieldDefs*>(FParentDef->Collection()))
      Parent->Update();
    return;
  }
  if (!DataSet())
    return;
  UpdateDefs([this] { DataSet()->LoadFieldDefs(); });
}

void TFieldDefs::Update(TCollectionItem* Item) {
  TDefCollection::Update(Item);
  if (DataSet())
    DataSet()->FFieldDefList->SetUpdated(false);
  if (FParentDef)
    if (auto* Parent = dynamic_cast<TFieldDefs*>(FParentDef->Collection()))
      Parent->Update(FParentDef);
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

void TFieldDefList::Update() {
  FList.clear();
  FNames.clear();
  AddDefs(FDataSet->FieldDefs(), String(), false);
  FUpdated = true;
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

TFieldDef* TFieldDefList::FieldByName(StringView FullName) const {
  TFieldDef* Def = Find(FullName);
  if (!Def)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FullName}, FDataSet);
  return Def;
}

} // namespace renovo
