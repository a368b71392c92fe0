// rtl/ObjectFields.h - fields of structured values: TObjectField with its
// child fields, TADTField (objects), TArrayField (arrays), TDataSetField
// (nested tables shown by a nested data set) and TReferenceField.
#pragma once

#include "rtl/Fields.h"

#include <memory>

namespace renovo {

// A field whose value is made of child fields. The children are listed in
// Fields and freed with the object field. Its value as a Variant is an
// array of the children's values; it is null when every child is null.
class TObjectField : public TField {
  RENOVO_CLASS(TObjectField)
public:
  explicit TObjectField(TComponent* AOwner);
  ~TObjectField() override;

  TFields* Fields() const { return FFields.get(); }
  int FieldCount() const;
  // The value of child Index.
  Variant FieldValues(int Index);
  void SetFieldValues(int Index, const Variant& Value);
  // The name of the object type in the database.
  const String& ObjectType() const { return FObjectType; }
  void SetObjectType(const String& Value) { FObjectType = Value; }

protected:
  // Frees the children, then the field teardown.
  void BeforeDestruction() override;
  // "(" + the children's texts joined with ", " + ")".
  String GetAsString() override;
  Variant GetAsVariant() override;
  // An array with one value per child.
  void SetVarValue(const Variant& V) override;
  bool GetIsNull() override;

private:
  std::unique_ptr<TFields> FFields;
  String FObjectType;
};

// ftADT: an object with named attributes.
class TADTField : public TObjectField {
  RENOVO_CLASS(TADTField)
public:
  explicit TADTField(TComponent* AOwner);
  ~TADTField() override;
};

// ftArray: Size elements; the children are named after their index.
class TArrayField : public TObjectField {
  RENOVO_CLASS(TArrayField)
public:
  explicit TArrayField(TComponent* AOwner);
  ~TArrayField() override;

protected:
  void CheckTypeSize(int Value) const override;
};

// ftDataSet: a nested table, shown by the data set whose DataSetField is
// this field. Its native data is a handle of PointerSize bytes.
class TDataSetField : public TObjectField {
  RENOVO_CLASS(TDataSetField)
public:
  explicit TDataSetField(TComponent* AOwner);
  ~TDataSetField() override;
  // The data set that shows the nested records; nullptr when none.
  TDataSet* NestedDataSet() const { return FNestedDataSet; }
  bool IncludeObjectField() const { return FIncludeObjectField; }
  void SetIncludeObjectField(bool Value) { FIncludeObjectField = Value; }

protected:
  bool GetIsNull() override;

private:
  friend class TDataSet;
  TDataSet* FNestedDataSet = nullptr; // not owned; the nested data set clears it
  bool FIncludeObjectField = false;
};

// ftReference: a reference to an object of ReferenceTableName.
class TReferenceField : public TDataSetField {
  RENOVO_CLASS(TReferenceField)
public:
  explicit TReferenceField(TComponent* AOwner);
  ~TReferenceField() override;
  const String& ReferenceTableName() const { return FReferenceTableName; }
  void SetReferenceTableName(const String& Value) { FReferenceTableName = Value; }

private:
  String FReferenceTableName;
};

} // namespace renovo
