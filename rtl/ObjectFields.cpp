// rtl/ObjectFields.cpp - object, ADT, array, data-set and reference fields.
#include "rtl/ObjectFields.h"

#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_COMPONENT_IMPL(TObjectField, TField)
RENOVO_COMPONENT_IMPL(TADTField, TObjectField)
RENOVO_COMPONENT_IMPL(TArrayField, TObjectField)
RENOVO_COMPONENT_IMPL(TDataSetField, TObjectField)
RENOVO_COMPONENT_IMPL(TReferenceField, TDataSetField)

TObjectField::TObjectField(TComponent* AOwner)
    : TField(AOwner), FFields(std::make_unique<TFields>(nullptr, this)) {}

TObjectField::~TObjectField() {
  // Deleted without Free: the children go silently too.
  while (FFields->Count() > 0)
    delete FFields->Fields(FFields->Count() - 1);
}

void TObjectField::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { FFields->Clear(); });
  Errors.Run([this] { TField::BeforeDestruction(); });
  Errors.Raise();
}

int TObjectField::FieldCount() const {
  return FFields->Count();
}

Variant TObjectField::FieldValues(int Index) {
  return FFields->Fields(Index)->Value();
}

void TObjectField::SetFieldValues(int Index, const Variant& Value) {
  FFields->Fields(Index)->SetValue(Value);
}

String TObjectField::GetAsString() {
  String Result = u"(";
  for (int I = 0; I < FFields->Count(); ++I) {
    if (I > 0)
      Result += u", ";
    Result += FFields->Fields(I)->AsString();
  }
  return Result + u")";
}

Variant TObjectField::GetAsVariant() {
  if (IsNull())
    return Null();
  std::vector<Variant> Values;
  Values.reserve(static_cast<size_t>(FFields->Count()));
  for (int I = 0; I < FFields->Count(); ++I)
    Values.push_back(FFields->Fields(I)->Value());
  return VarArrayOf(Values.data(), Values.size());
}

void TObjectField::SetVarValue(const Variant& V) {
  const int Low = VarArrayLowBound(V, 1);
  const int Count = std::min(FFields->Count(), VarArrayHighBound(V, 1) - Low + 1);
  for (int I = 0; I < Count; ++I)
    FFields->Fields(I)->SetValue(VarArrayGet(V, Low + I));
}

bool TObjectField::GetIsNull() {
  if (FFields->Count() == 0)
    return TField::GetIsNull();
  for (int I = 0; I < FFields->Count(); ++I)
    if (!FFields->Fields(I)->IsNull())
      return false;
  return true;
}

TADTField::TADTField(TComponent* AOwner) : TObjectField(AOwner) {
  SetDataType(ftADT);
}
TADTField::~TADTField() = default;

TArrayField::TArrayField(TComponent* AOwner) : TObjectField(AOwner) {
  SetDataType(ftArray);
  SetSizeUnchecked(10);
}
TArrayField::~TArrayField() = default;

void TArrayField::CheckTypeSize(int Value) const {
  if (Value < 0)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

TDataSetField::TDataSetField(TComponent* AOwner) : TObjectField(AOwner) {
  SetDataType(ftDataSet);
}

TDataSetField::~TDataSetField() {
  if (FNestedDataSet) {
    if (TDataSet* Parent = DataSet()) {
      auto& Nested = Parent->FNestedDataSets;
      Nested.erase(std::remove(Nested.begin(), Nested.end(), FNestedDataSet), Nested.end());
    }
    FNestedDataSet->FDataSetField = nullptr;
    FNestedDataSet = nullptr;
  }
}

bool TDataSetField::GetIsNull() {
  return TField::GetIsNull();
}

TReferenceField::TReferenceField(TComponent* AOwner) : TDataSetField(AOwner) {
  SetDataType(ftReference);
}
TReferenceField::~TReferenceField() = default;

} // namespace renovo
