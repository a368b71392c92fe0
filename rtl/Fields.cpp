// rtl/Fields.cpp - TField, TFields and TFieldList, and the code of TDataSet
// that needs them.
#include "rtl/Fields.h"

#include "platform/CodePages.h"
#include "rtl/Dates.h"
#include "rtl/FieldDefs.h"
#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace renovo {

RENOVO_COMPONENT_IMPL(TField, TComponent)
RENOVO_CLASS_IMPL(TFields, TObject)
RENOVO_CLASS_IMPL(TFieldList, TObject)

int FieldDataSize(TFieldType DataType, int Size) {
  switch (DataType) {
  case ftString:
  case ftFixedChar:
  case ftGuid:
    return Size + 1;
  case ftWideString:
  case ftFixedWideChar:
    return (Size + 1) * 2;
  case ftShortint:
  case ftByte:
    return 1;
  case ftSmallint:
  case ftWord:
  case ftBoolean:
    return 2;
  case ftInteger:
  case ftAutoInc:
  case ftLongWord:
  case ftSingle:
  case ftDate:
  case ftTime:
    return 4;
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftDateTime:
    return 8;
  case ftExtended:
    return 10;
  case ftBCD:
  case ftFMTBcd:
    return static_cast<int>(sizeof(TBcd));
  case ftTimeStamp:
  case ftOraTimeStamp:
    return static_cast<int>(sizeof(TSQLTimeStamp));
  case ftTimeStampOffset:
  case ftCustomTimeStampOffset:
    return static_cast<int>(sizeof(TSQLTimeStampOffset));
  case ftBytes:
    return Size;
  case ftVarBytes:
    return Size + 2;
  case ftVariant:
    return static_cast<int>(sizeof(Variant));
  case ftReference:
  case ftDataSet:
  case ftCursor:
    return PointerSize;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  // Deleted without Free: out of the list, silently.
  if (FParentField)
    FParentField->ChildFields()->Extract(this);
  else if (FDataSet)
    FDataSet->Fields()->Extract(this);
}

void TField::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] {
    if (FParentField)
      FParentField->ChildFields()->Remove(this);
    else if (FDataSet)
      FDataSet->Fields()->Remove(this);
  });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TField::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet && !FParentField)
    return;
  if (FDataSet)
    FDataSet->CheckInactive();
  if (ADataSet) {
    ADataSet->CheckInactive();
    ADataSet->Fields()->CheckFieldName(FFieldName);
  }
  if (FParentField)
    FParentField->ChildFields()->Remove(this);
  else if (FDataSet)
    FDataSet->Fields()->Remove(this);
  FParentField = nullptr;
  SetTreeDataSet(this, ADataSet);
  if (ADataSet)
    ADataSet->Fields()->Add(this);
}

void TField::SetTreeDataSet(TField* Field, TDataSet* DS) {
  Field->FDataSet = DS;
  Field->SetDirectPlace(TFieldDirectPlace());
  if (const TFields* Children = Field->ChildFields())
    for (int I = 0; I < Children->Count(); ++I)
      SetTreeDataSet(Children->Fields(I), DS);
}

TFields* TField::ChildFields() const {
  return nullptr;
}

void TField::SetFieldName(const String& Value) {
  if (Value == FFieldName)
    return;
  CheckInactive();
  TFields* Owner = FParentField ? FParentField->ChildFields()
                   : FDataSet   ? FDataSet->Fields()
                                : nullptr;
  if (Owner && !AnsiSameText(Value, FFieldName))
    Owner->CheckFieldName(Value);
  FFieldName = Value;
  if (Owner)
    Owner->Changed();
}

String TField::FullName() const {
  if (!FParentField)
    return FFieldName;
  if (FParentField->DataType() == ftArray)
    return FParentField->FullName() + u"[" + IntToStr(Index()) + u"]";
  return FParentField->FullName() + u"." + FFieldName;
}

String TField::DisplayName() const {
  return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
}

void TField::SetFieldKind(TFieldKind Value) {
  if (Value == FFieldKind)
    return;
  CheckInactive();
  FFieldKind = Value;
}

void TField::SetSize(int Value) {
  CheckInactive();
  CheckTypeSize(Value);
  FSize = Value;
}

void TField::CheckTypeSize(int Value) const {
  if (Value != 0)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

int TField::Index() const {
  const TFields* Owner = FParentField ? FParentField->ChildFields()
                         : FDataSet   ? FDataSet->Fields()
                                      : nullptr;
  return Owner ? Owner->IndexOf(this) : -1;
}

void TField::SetIndex(int Value) {
  TFields* Owner = FParentField ? FParentField->ChildFields()
                   : FDataSet   ? FDataSet->Fields()
                                : nullptr;
  if (Owner)
    Owner->SetFieldIndex(this, Value);
}

bool TField::CanModify() {
  if (FReadOnly || !FDataSet)
    return false;
  if (FFieldKind != fkData && FFieldKind != fkInternalCalc)
    return false;
  return FDataSet->CanModify();
}

void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet)
    return;
  CheckInactive();
  if (FLookupDataSet)
    RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = Value;
  if (Value)
    FreeNotification(Value);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLookupDataSet)
    FLookupDataSet = nullptr;
}

void TField::CheckInactive() const {
  if (FDataSet)
    FDataSet->CheckInactive();
}

void TField::AccessError(StringView TypeName) const {
  DatabaseErrorFmt(LoadResString(SFieldAccessError), {DisplayName(), TypeName});
}

void TField::RangeError(Extended Value, Extended Min, Extended Max) const {
  DatabaseErrorFmt(LoadResString(SFieldRangeError), {Value, DisplayName(), Min, Max});
}

int TField::GetDataSize() const {
  return FieldDataSize(FDataType, FSize);
}

bool TField::GetIsBlob() const {
  return false;
}

bool TField::GetIsNull() {
  return !GetData(nullptr);
}

void TField::Bind(bool Binding) {
  if (!Binding || FFieldKind != fkLookup)
    return;
  if (!FLookupDataSet || FKeyFields.empty() || FLookupKeyFields.empty() ||
      FLookupResultField.empty())
    DatabaseErrorFmt(LoadResString(SLookupInfoError), {DisplayName()}, FDataSet);
  if (FLookupDataSet == FDataSet)
    DatabaseError(LoadResString(SCircularDataLink), FDataSet);
}

void TField::Change() {
  if (FOnChange)
    FOnChange(this);
}

// Values ------------------------------------------------------------------

void TField::CopyNative(void* Dest, const void* Source, size_t Size) {
  switch (Size) {
  case 8:
    std::memcpy(Dest, Source, 8);
    break;
  case 4:
    std::memcpy(Dest, Source, 4);
    break;
  case 2:
    std::memcpy(Dest, Source, 2);
    break;
  default:
    std::memcpy(Dest, Source, Size);
    break;
  }
}

void TField::CopyDirect(const uint8_t* Value, void* Buffer) const {
  if (FDirectPlace.Convert) {
    FDirectPlace.Convert(FDirectPlace.Context, Value, Buffer);
    return;
  }
  // Text kept apart fills no more than its own bytes; a room in the record
  // is copied whole.
  const size_t Size = FDirectPlace.Indirect
                          ? strnlen(reinterpret_cast<const char*>(Value), FDirectPlace.Size)
                          : FDirectPlace.Size;
  CopyNative(Buffer, Value, Size);
  if (FDirectPlace.Terminate)
    static_cast<uint8_t*>(Buffer)[Size] = 0;
}

bool TField::GetDataOfDataSet(void* Buffer, bool NativeFormat) {
  if (!FDataSet || FValidating)
    return GetDataAside(Buffer, NativeFormat);
  if (Buffer && !NativeFormat)
    if (const uint8_t* Value = DirectValue()) {
      ConvertDirect(Value, Buffer);
      return true;
    }
  return FDataSet->GetFieldData(this, Buffer, NativeFormat);
}

bool TField::GetDataAside(void* Buffer, bool NativeFormat) {
  if (!FDataSet)
    DatabaseErrorFmt(LoadResString(SDataSetMissing), {DisplayName()});
  if (!FValueBuffer)
    return false;
  if (Buffer) {
    if (NativeFormat)
      std::memcpy(Buffer, FValueBuffer, static_cast<size_t>(DataSize()));
    else
      FDataSet->DataConvert(this, FValueBuffer, Buffer, /*ToNative=*/false);
  }
  return true;
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
  if (!FDataSet)
    DatabaseErrorFmt(LoadResString(SDataSetMissing), {DisplayName()});
  FDataSet->SetFieldData(this, Buffer, NativeFormat);
}

void TField::Validate(const void* Buffer) {
  if (!FOnValidate)
    return;
  FValidating = true;
  FValueBuffer = Buffer;
  auto Done = ScopeExit([this] {
    FValidating = false;
    FValueBuffer = nullptr;
  });
  FOnValidate(this);
}

void TField::FocusControl() {
  if (FDataSet && FDataSet->Active()) {
    TField* Field = this;
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&Field));
  }
}

void TField::Clear() {
  SetData(nullptr);
}

void TField::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (const auto* Other = dynamic_cast<const TField*>(Source)) {
    SetAsVariant(const_cast<TField*>(Other)->Value());
    return;
  }
  TComponent::Assign(Source);
}

void TField::SetAsVariant(const Variant& V) {
  if (V.IsNull() || V.IsEmpty()) {
    Clear();
    return;
  }
  try {
    SetVarValue(V);
  } catch (const EVariantError&) {
    DatabaseErrorFmt(LoadResString(SFieldValueError), {DisplayName()});
  }
}

Variant TField::OldValue() {
  return FDataSet ? FDataSet->GetStateFieldValue(dsOldValue, this) : Null();
}

Variant TField::NewValue() {
  return FDataSet ? FDataSet->GetStateFieldValue(dsNewValue, this) : Null();
}

void TField::SetNewValue(const Variant& V) {
  if (!FDataSet)
    DatabaseErrorFmt(LoadResString(SDataSetMissing), {DisplayName()});
  FDataSet->SetStateFieldValue(dsNewValue, this, V);
}

Variant TField::CurValue() {
  return FDataSet ? FDataSet->GetStateFieldValue(dsCurValue, this) : Null();
}

// The base conversions: what a class does not override it cannot do.
String TField::GetAsString() {
  AccessError(u"String");
}
String TField::GetAsWideString() {
  return GetAsString();
}
AnsiString TField::GetAsAnsiString() {
  return StringToAnsi(GetAsString());
}
int32_t TField::GetAsInteger() {
  AccessError(u"Integer");
}
int64_t TField::GetAsLargeInt() {
  AccessError(u"LargeInt");
}
double TField::GetAsFloat() {
  AccessError(u"Float");
}
Currency TField::GetAsCurrency() {
  AccessError(u"Currency");
}
TBcd TField::GetAsBCD() {
  AccessError(u"BCD");
}
TDateTime TField::GetAsDateTime() {
  AccessError(u"DateTime");
}
TSQLTimeStamp TField::GetAsSQLTimeStamp() {
  AccessError(u"SQLTimeStamp");
}
TSQLTimeStampOffset TField::GetAsSQLTimeStampOffset() {
  AccessError(u"SQLTimeStampOffset");
}
bool TField::GetAsBoolean() {
  AccessError(u"Boolean");
}
TBytes TField::GetAsBytes() {
  AccessError(u"Bytes");
}
Variant TField::GetAsVariant() {
  AccessError(u"Variant");
}

void TField::SetVarValue(const Variant&) {
  AccessError(u"Variant");
}
void TField::SetAsString(const String&) {
  AccessError(u"String");
}
void TField::SetAsWideString(const String& V) {
  SetAsString(V);
}
void TField::SetAsAnsiString(const AnsiString& V) {
  SetAsString(AnsiToString(V));
}
void TField::SetAsInteger(int32_t) {
  AccessError(u"Integer");
}
void TField::SetAsLargeInt(int64_t) {
  AccessError(u"LargeInt");
}
void TField::SetAsFloat(double) {
  AccessError(u"Float");
}
void TField::SetAsCurrency(Currency) {
  AccessError(u"Currency");
}
void TField::SetAsBCD(const TBcd&) {
  AccessError(u"BCD");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError(u"DateTime");
}
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp&) {
  AccessError(u"SQLTimeStamp");
}
void TField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset&) {
  AccessError(u"SQLTimeStampOffset");
}
void TField::SetAsBoolean(bool) {
  AccessError(u"Boolean");
}
void TField::SetAsBytes(const TBytes&) {
  AccessError(u"Bytes");
}

// ---------------------------------------------------------------------------
// TFields

TFields::TFields(TDataSet* ADataSet, TObjectField* AOwnerField)
    : FDataSet(ADataSet), FOwnerField(AOwnerField) {}

TFields::~TFields() = default;

TField* TFields::Fields(int Index) const {
  if (Index < 0 || Index >= Count())
    DatabaseError(LoadResString(SFieldIndexError), DataSet());
  return FList[static_cast<size_t>(Index)];
}

TField* TFields::FindField(StringView FieldName) const {
  for (TField* Field : FList)
    if (AnsiSameText(Field->FieldName(), FieldName))
      return Field;
  return nullptr;
}

TField* TFields::FieldByName(StringView FieldName) const {
  TField* Field = FindField(FieldName);
  if (!Field)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FieldName}, DataSet());
  return Field;
}

TField* TFields::FieldByNumber(int FieldNo) const {
  if (FieldNo < 1)
    return nullptr;
  for (TField* Field : FList)
    if (Field->FieldNo() == FieldNo)
      return Field;
  return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
  auto It = std::find(FList.begin(), FList.end(), Field);
  return It == FList.end() ? -1 : static_cast<int>(It - FList.begin());
}

void TFields::CheckFieldName(StringView FieldName) const {
  if (FieldName.empty())
    DatabaseError(LoadResString(SFieldNameMissing), DataSet());
  if (FindField(FieldName))
    DatabaseErrorFmt(LoadResString(SDuplicateFieldName), {FieldName}, DataSet());
}

void TFields::Add(TField* Field) {
  FList.push_back(Field);
  Changed();
}

bool TFields::Extract(TField* Field) {
  auto It = std::find(FList.begin(), FList.end(), Field);
  if (It == FList.end())
    return false;
  FList.erase(It);
  if (TDataSet* DS = DataSet())
    DS->FFieldList->SetUpdated(false);
  return true;
}

void TFields::Remove(TField* Field) {
  if (Extract(Field))
    Changed();
}

void TFields::Clear() {
  TFirstError Errors;
  while (!FList.empty()) {
    TField* Field = FList.back();
    // A field whose teardown already runs (it freed this list's owner from
    // a handler) is past its own removal: only take it out.
    if (Field->Freeing())
      Extract(Field);
    else
      Errors.Run([Field] { Field->Free(); }); // the field takes itself out
  }
  Errors.Raise();
}

void TFields::SetFieldIndex(TField* Field, int Value) {
  const int Cur = IndexOf(Field);
  if (Cur < 0)
    return;
  Value = std::clamp(Value, 0, Count() - 1);
  if (Value == Cur)
    return;
  FList.erase(FList.begin() + Cur);
  FList.insert(FList.begin() + Value, Field);
  Changed();
}

void TFields::Changed() {
  TDataSet* DS = DataSet();
  if (!DS)
    return;
  DS->FFieldList->SetUpdated(false);
  if (!DS->ComponentState().Contains(csDestroying))
    DS->DataEvent(deFieldListChange, 0);
}

// ---------------------------------------------------------------------------
// TFieldList

TFieldList::~TFieldList() = default;

static void AddFields(const TFields* Fields, std::vector<TField*>& List,
                      std::vector<String>& Names) {
  for (int I = 0; I < Fields->Count(); ++I) {
    TField* Field = Fields->Fields(I);
    List.push_back(Field);
    Names.push_back(Field->FullName());
    if (const TFields* Children = Field->ChildFields())
      AddFields(Children, List, Names);
  }
}

void TFieldList::Update() {
  FList.clear();
  FNames.clear();
  AddFields(FDataSet->Fields(), FList, FNames);
  FUpdated = true;
}

TField* TFieldList::Find(StringView FullName) const {
  for (size_t I = 0; I < FList.size(); ++I)
    if (AnsiSameText(FNames[I], FullName))
      return FList[I];
  return nullptr;
}

TField* TFieldList::FieldByName(StringView FullName) const {
  TField* Field = Find(FullName);
  if (!Field)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FullName}, FDataSet);
  return Field;
}

// ---------------------------------------------------------------------------
// TDataSet's code that reaches into its fields (construction and freeing of
// its field lists, binding, values, conversions, calculated fields): it needs
// the field classes, which stand above the data set.

// Field types whose field and definition types may differ: the members of
// one group show each other's values.
static int CompatibilityGroup(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftFixedChar:
  case ftGuid:
    return 1;
  case ftWideString:
  case ftFixedWideChar:
    return 2;
  case ftInteger:
  case ftAutoInc:
    return 3;
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return 4;
  case ftBlob:
  case ftGraphic:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
    return 5;
  case ftTimeStamp:
  case ftOraTimeStamp:
    return 6;
  default:
    return 0;
  }
}

namespace {

// The native value of a read converted to the field's own format: a few
// bytes, no heap block for them.
class TConvertedNative {
public:
  explicit TConvertedNative(size_t Size) : FLarge(Size > sizeof FSmall ? Size : 0) {}
  uint8_t* Data() { return FLarge.empty() ? FSmall : FLarge.data(); }

private:
  alignas(8) uint8_t FSmall[64];
  TBytes FLarge;
};

} // namespace

// The types whose native data differs from the field's own format.
static bool NeedsConversion(TFieldType Type) {
  return Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftBCD;
}

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)),
      FFieldList(std::make_unique<TFieldList>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFieldDefList(std::make_unique<TFieldDefList>(this)),
      FConstraints(std::make_unique<TCheckConstraints>(this)) {}

TDataSet::~TDataSet() {
  // Deleted without Free: nothing is told, nothing is left pointing here.
  UnlinkDataSetField();
  DataSourcesDeleted();
  while (FFields->Count() > 0)
    delete FFields->Fields(FFields->Count() - 1);
}

void TDataSet::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { Close(); });
  // A Close whose state change raised has not reached the cursor yet.
  if (IsCursorOpen())
    Errors.Run([this] { CloseCursor(); });
  UnlinkDataSetField();
  DetachDataSources(Errors);
  Errors.Run([this] { FFields->Clear(); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  switch (Event) {
  case deFieldChange: {
    auto* Field = reinterpret_cast<TField*>(Info);
    if (Field && (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc))
      SetModified(true);
    UpdateCalcFields();
    if (Field)
      Field->Change();
    break;
  }
  case deFieldListChange:
    FFieldList->SetUpdated(false);
    break;
  case dePropertyChange:
    FFieldDefs->SetUpdated(false);
    break;
  default:
    break;
  }
  if (FTempStateDepth > 0)
    return;
  if (FDisableCount > 0) {
    // Links must still learn that the data set closed.
    if (Event == deUpdateState && FState == dsInactive)
      NotifyDataSources(Event, Info);
    else if (Event == deLayoutChange)
      FEnableEvent = deLayoutChange;
    return;
  }
  if (FState == dsBlockRead && Event != deUpdateState)
    return;
  // A data set browsed in code has neither links nor nested data sets: the
  // step pays no calls for them.
  if (!FDataSources.empty())
    NotifyDataSources(Event, Info);
  if ((Event == deDataSetChange || Event == deDataSetScroll) && !FNestedDataSets.empty())
    NotifyNestedDataSets();
}

void TDataSet::SetDirectPlace(TField* Field, const TFieldDirectPlace& Place) {
  Field->SetDirectPlace(Place);
}

void TField::SetDirectPlace(const TFieldDirectPlace& Place) {
  FDirectPlace = Place;
  const bool Plain = Place.Stamp != 0 && !Place.Convert && !Place.Indirect && !Place.Terminate;
  FDirectPlainSize = Plain ? Place.Size : 0;
}

void TDataSet::NotifyNestedDataSets() {
  const std::vector<TDataSet*> Nested = FNestedDataSets;
  for (TDataSet* DS : Nested)
    if (DS->Active())
      DS->DataEvent(deParentScroll, 0);
}

void TDataSet::SetFields(std::initializer_list<Variant> Values) {
  CheckWriteState();
  int I = 0;
  for (const Variant& V : Values) {
    if (I >= FieldCount())
      break;
    TField* Field = FFields->Fields(I++);
    if (!V.IsEmpty())
      Field->SetAsVariant(V);
  }
}

void TDataSet::CheckFieldWrite(TField* Field) const {
  if (Field->ReadOnly() && FState != dsSetKey && FState != dsFilter)
    DatabaseErrorFmt(LoadResString(SFieldReadOnly), {Field->DisplayName()});
}

void TDataSet::CheckRequiredFields() {
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I) {
    TField* Field = List->Fields(I);
    if (Field->Required() && !Field->ReadOnly() && Field->FieldKind() == fkData &&
        Field->IsNull()) {
      Field->FocusControl();
      DatabaseErrorFmt(LoadResString(SFieldRequired), {Field->DisplayName()});
    }
  }
}

int TDataSet::FieldCount() const {
  return FFields->Count();
}

TFieldList* TDataSet::FieldList() {
  if (!FFieldList->Updated())
    FFieldList->Update();
  return FFieldList.get();
}

TField* TDataSet::FindField(StringView FieldName) {
  if (TField* Field = FFields->FindField(FieldName))
    return Field;
  return FieldList()->Find(FieldName);
}

TField* TDataSet::FieldByName(StringView FieldName) {
  TField* Field = FindField(FieldName);
  if (!Field)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FieldName}, this);
  return Field;
}

TField* TDataSet::FieldByNumber(int FieldNo) {
  if (FieldNo < 1)
    return nullptr;
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I)
    if (List->Fields(I)->FieldNo() == FieldNo)
      return List->Fields(I);
  return nullptr;
}

void TDataSet::GetFieldNames(TStrings* List) {
  auto Update = UpdateScope(*List);
  List->Clear();
  if (FieldCount() > 0) {
    for (int I = 0; I < FieldCount(); ++I)
      List->Add(FFields->Fields(I)->FieldName());
  } else {
    FFieldDefs->Update();
    for (int I = 0; I < FFieldDefs->Count(); ++I)
      List->Add(FFieldDefs->Items(I)->Name());
  }
}

Variant TDataSet::FieldValues(StringView FieldNames) {
  if (FieldNames.find(u';') == StringView::npos)
    return FieldByName(Trim(FieldNames))->Value();
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  std::vector<Variant> Values;
  Values.reserve(List.size());
  for (TField* Field : List)
    Values.push_back(Field->Value());
  return VarArrayOf(Values.data(), Values.size());
}

void TDataSet::SetFieldValues(StringView FieldNames, const Variant& Value) {
  if (FieldNames.find(u';') == StringView::npos) {
    FieldByName(Trim(FieldNames))->SetValue(Value);
    return;
  }
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  const int Low = VarArrayLowBound(Value, 1);
  for (size_t I = 0; I < List.size(); ++I)
    List[I]->SetValue(VarArrayGet(Value, Low + static_cast<int>(I)));
}

void TDataSet::CheckFieldCompatible(TField* Field, const TFieldDef* FieldDef) {
  const TFieldType F = Field->DataType();
  const TFieldType D = FieldDef->DataType();
  if (F == D)
    return;
  const int Group = CompatibilityGroup(F);
  if (Group != 0 && Group == CompatibilityGroup(D))
    return;
  DatabaseErrorFmt(LoadResString(SFieldTypeMismatch),
                   {Field->DisplayName(), FieldTypeName(F), FieldTypeName(D)}, this);
}

void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I) {
    TField* Field = List->Fields(I);
    if (!Binding) {
      Field->Bind(false);
      Field->FFieldNo = 0;
      continue;
    }
    switch (Field->FieldKind()) {
    case fkCalculated:
    case fkLookup:
      Field->FFieldNo = -1;
      Field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += Field->DataSize() + 1;
      break;
    case fkAggregate:
      Field->FFieldNo = -1;
      break;
    default: {
      const TFieldDef* Def = FieldDefList()->Find(Field->FullName());
      if (!Def)
        DatabaseErrorFmt(LoadResString(SFieldNotFound), {Field->DisplayName()}, this);
      CheckFieldCompatible(Field, Def);
      Field->FFieldNo = Def->FieldNo();
      if (Field->FieldKind() == fkInternalCalc)
        FInternalCalcFields = true;
      if (Field->IsBlob())
        Field->FSize = Def->Size();
      break;
    }
    }
    Field->Bind(true);
  }
}

void TDataSet::DestroyFields() {
  FFields->Clear();
}

void TField::ConvertDirect(const uint8_t* Value, void* Buffer) {
  // As TDataSet::GetFieldData converts a native value read into a buffer
  // of its own.
  if (!NeedsConversion(DataType())) {
    CopyDirect(Value, Buffer);
    return;
  }
  TConvertedNative Native(static_cast<size_t>(DataSize()));
  CopyDirect(Value, Native.Data());
  FDataSet->DataConvert(this, Native.Data(), Buffer, /*ToNative=*/false);
}

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat || !Buffer || !NeedsConversion(Field->DataType()))
    return GetFieldData(Field, Buffer);
  TConvertedNative Native(static_cast<size_t>(Field->DataSize()));
  const bool Result = GetFieldData(Field, Native.Data());
  if (Result)
    DataConvert(Field, Native.Data(), Buffer, /*ToNative=*/false);
  return Result;
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  if (NativeFormat || !Buffer || !NeedsConversion(Field->DataType())) {
    SetFieldData(Field, Buffer);
    return;
  }
  TBytes Native(static_cast<size_t>(Field->DataSize()));
  DataConvert(Field, Buffer, Native.data(), /*ToNative=*/true);
  SetFieldData(Field, Native.data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
  case ftDate:
  case ftTime:
  case ftDateTime: {
    if (ToNative) {
      TDateTime Value;
      std::memcpy(&Value, Source, sizeof(Value));
      const TTimeStamp TS = DateTimeToTimeStamp(Value);
      if (Field->DataType() == ftDate) {
        std::memcpy(Dest, &TS.Date, sizeof(TS.Date));
      } else if (Field->DataType() == ftTime) {
        std::memcpy(Dest, &TS.Time, sizeof(TS.Time));
      } else {
        const double MSecs = static_cast<double>(TimeStampToMSecs(TS));
        std::memcpy(Dest, &MSecs, sizeof(MSecs));
      }
    } else {
      TTimeStamp TS;
      if (Field->DataType() == ftDate) {
        std::memcpy(&TS.Date, Source, sizeof(TS.Date));
      } else if (Field->DataType() == ftTime) {
        std::memcpy(&TS.Time, Source, sizeof(TS.Time));
        TS.Date = DateDelta;
      } else {
        double MSecs;
        std::memcpy(&MSecs, Source, sizeof(MSecs));
        TS = MSecsToTimeStamp(std::llround(MSecs));
      }
      const TDateTime Value = TimeStampToDateTime(TS);
      std::memcpy(Dest, &Value, sizeof(Value));
    }
    break;
  }
  case ftBCD:
    if (ToNative) {
      Currency Value;
      std::memcpy(&Value, Source, sizeof(Value));
      // Room for the 15 integer digits of any Currency besides the decimals.
      const int Decimals = std::clamp(Field->Size(), 0, 32);
      TBcd Bcd;
      if (!CurrToBCD(Value, Bcd, std::max(32, 15 + Decimals), Decimals))
        throw EBcdOverflowException(LoadResString(SBcdOverflow));
      std::memcpy(Dest, &Bcd, sizeof(Bcd));
    } else {
      TBcd Bcd;
      std::memcpy(&Bcd, Source, sizeof(Bcd));
      Currency Value;
      if (!BCDToCurr(Bcd, Value))
        throw EBcdOverflowException(LoadResString(SBcdOverflow));
      std::memcpy(Dest, &Value, sizeof(Value));
    }
    break;
  default:
    std::memcpy(Dest, Source, static_cast<size_t>(Field->DataSize()));
    break;
  }
}

bool TDataSet::ReadCalcField(TRecordBuffer Buffer, TField* Field, void* Dest) {
  const uint8_t* Slot = Buffer + GetRecordSize() + Field->Offset();
  if (Slot[0] == 0)
    return false;
  if (Dest)
    std::memcpy(Dest, Slot + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TDataSet::WriteCalcField(TRecordBuffer Buffer, TField* Field, const void* Source) {
  uint8_t* Slot = Buffer + GetRecordSize() + Field->Offset();
  Slot[0] = Source ? 1 : 0;
  if (Source)
    std::memcpy(Slot + 1, Source, static_cast<size_t>(Field->DataSize()));
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  const TDataSetState Saved = SetTempState(State);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  return Field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  const TDataSetState Saved = SetTempState(State);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  Field->SetValue(Value);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  const TDataSetState Saved = SetTempState(dsCalcFields);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  ClearCalcFields(Buffer);
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I)
    if (List->Fields(I)->FieldKind() == fkLookup)
      CalcLookupValue(List->Fields(I));
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* Source = Field->LookupDataSet();
  if (!Source || !Source->Active())
    return;
  const Variant Keys = FieldValues(Field->KeyFields());
  Field->SetAsVariant(Source->Lookup(Field->LookupKeyFields(), Keys, Field->LookupResultField()));
}

String TDataSet::ProviderGetKeyFields() {
  String Result;
  for (int I = 0; I < FieldCount(); ++I) {
    TField* Field = FFields->Fields(I);
    if (!Field->ProviderFlags().Contains(pfInKey))
      continue;
    if (!Result.empty())
      Result += u';';
    Result += Field->FieldName();
  }
  return Result;
}

} // namespace renovo
