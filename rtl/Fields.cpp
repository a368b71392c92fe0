// rtl/Fields.cpp - TField, TFields and TFieldList.
#include "rtl/Fields.h"

#include "platform/CodePages.h"
#include "rtl/ObjectFields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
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
    FParentField->Fields()->Extract(this);
  else if (FDataSet)
    FDataSet->Fields()->Extract(this);
}

void TField::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] {
    if (FParentField)
      FParentField->Fields()->Remove(this);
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
    FParentField->Fields()->Remove(this);
  else if (FDataSet)
    FDataSet->Fields()->Remove(this);
  FParentField = nullptr;
  SetTreeDataSet(this, ADataSet);
  if (ADataSet)
    ADataSet->Fields()->Add(this);
}

void TField::SetTreeDataSet(TField* Field, TDataSet* DS) {
  Field->FDataSet = DS;
  if (auto* Object = dynamic_cast<TObjectField*>(Field))
    for (int I = 0; I < Object->Fields()->Count(); ++I)
      SetTreeDataSet(Object->Fields()->Fields(I), DS);
}

void TField::SetParentField(TObjectField* AField) {
  if (AField == FParentField)
    return;
  if (!AField) {
    SetDataSet(nullptr);
    return;
  }
  CheckInactive();
  if (AField->DataSet())
    AField->DataSet()->CheckInactive();
  AField->Fields()->CheckFieldName(FFieldName);
  if (FParentField)
    FParentField->Fields()->Remove(this);
  else if (FDataSet)
    FDataSet->Fields()->Remove(this);
  FParentField = AField;
  SetTreeDataSet(this, AField->DataSet());
  AField->Fields()->Add(this);
}

void TField::SetFieldName(const String& Value) {
  if (Value == FFieldName)
    return;
  CheckInactive();
  TFields* Owner = FParentField ? FParentField->Fields() : FDataSet ? FDataSet->Fields() : nullptr;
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
  const TFields* Owner = FParentField ? FParentField->Fields()
                         : FDataSet   ? FDataSet->Fields()
                                      : nullptr;
  return Owner ? Owner->IndexOf(this) : -1;
}

void TField::SetIndex(int Value) {
  TFields* Owner = FParentField ? FParentField->Fields() : FDataSet ? FDataSet->Fields() : nullptr;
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

bool TField::GetData(void* Buffer, bool NativeFormat) {
  if (!FDataSet)
    DatabaseErrorFmt(LoadResString(SDataSetMissing), {DisplayName()});
  if (FValidating) {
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
  return FDataSet->GetFieldData(this, Buffer, NativeFormat);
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

TDataSet* TFields::DataSet() const {
  return FOwnerField ? FOwnerField->DataSet() : FDataSet;
}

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
    if (auto* Object = dynamic_cast<TObjectField*>(Field))
      AddFields(Object->Fields(), List, Names);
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

} // namespace renovo
