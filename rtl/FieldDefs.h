// rtl/FieldDefs.h - field definitions: the columns a data set offers
// (TFieldDef in TFieldDefs, with child definitions for object types) and the
// flat list of all of them by full name (TFieldDefList).
#pragma once

#include "rtl/Collections.h"
#include "rtl/DBTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TDefCollection;
class TObjectField;

// A collection item with a name unique in its collection (letter case aside).
class TNamedItem : public TCollectionItem {
  RENOVO_CLASS(TNamedItem)
public:
  explicit TNamedItem(TCollection* Collection = nullptr) : TCollectionItem(Collection) {}
  ~TNamedItem() override;
  const String& Name() const { return FName; }
  // Raises SDuplicateDefName when another item has the name.
  void SetName(const String& Value);

protected:
  String GetDisplayName() const override;

private:
  String FName;
};

// A collection of named definitions of a data set. Updated tells whether
// the definitions are current: any change outside an update that the data
// set runs itself makes them stale.
class TDefCollection : public TOwnedCollection {
  RENOVO_CLASS(TDefCollection)
public:
  TDefCollection(TDataSet* ADataSet, TPersistent* AOwner, TCollectionItemClass ItemClass);
  ~TDefCollection() override;
  TDataSet* DataSet() const { return FDataSet; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Letter case aside; nullptr when absent.
  TNamedItem* Find(StringView Name) const;
  int IndexOf(StringView Name) const;
  void GetItemNames(std::vector<String>& List) const;

protected:
  void Update(TCollectionItem* Item) override;
  // Runs Method inside BeginUpdate/EndUpdate without making the definitions
  // stale, then marks them current.
  void UpdateDefs(const std::function<void()>& Method);

private:
  TDataSet* FDataSet; // not owned; the data set (or its definitions) owns this collection
  bool FUpdated = false;
  int FInternalUpdateCount = 0;
};

class TFieldDefs;

// The definition of one column: name, type, size, precision, attributes and,
// for object types, child definitions. FieldNo numbers the definitions of a
// data set from 1, children included.
class TFieldDef : public TNamedItem {
  RENOVO_CLASS(TFieldDef)
public:
  explicit TFieldDef(TCollection* Collection = nullptr);
  // Adds the definition to Owner with the given values.
  TFieldDef(TFieldDefs* Owner, const String& Name, TFieldType DataType, int Size, bool Required,
            int FieldNo);
  ~TFieldDef() override;

  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value);
  // The definitions of the children (made on first use).
  TFieldDefs* ChildDefs();
  bool HasChildDefs() const;
  // A new child definition.
  TFieldDef* AddChild();
  // The definition this one is a child of; nullptr at the top.
  TFieldDef* ParentDef() const;
  // The data set's class for this definition's fields (FieldClassOfDef).
  TClass FieldClass() const;
  // Creates the field of this definition, owned by Owner (a component or
  // nullptr), in the data set or as a child of ParentField, named FieldName
  // (the definition's name when empty), with its children when
  // CreateChildren. Raises SUnknownFieldType when the type
  // has no field class.
  TField* CreateField(TComponent* Owner, TObjectField* ParentField = nullptr,
                      const String& FieldName = String(), bool CreateChildren = true);
  void Assign(const TPersistent* Source) override;

private:
  void DefChanged();
  TFieldDefs* Defs() const;

  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  int FFieldNo = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
  std::unique_ptr<TFieldDefs> FChildDefs;
};

// The field definitions of a data set, or the children of one definition.
class TFieldDefs : public TDefCollection {
  RENOVO_CLASS(TFieldDefs)
public:
  // Definitions of ADataSet; with AParentDef, the children of that definition.
  explicit TFieldDefs(TDataSet* ADataSet, TFieldDef* AParentDef = nullptr);
  ~TFieldDefs() override;

  TFieldDef* Items(int Index) const { return static_cast<TFieldDef*>(TCollection::Items(Index)); }
  TFieldDef* operator[](int Index) const { return Items(Index); }
  TFieldDef* ParentDef() const { return FParentDef; }
  // A new definition numbered after every definition of the data set.
  TFieldDef* AddFieldDef();
  void Add(const String& Name, TFieldType DataType, int Size = 0, bool Required = false);
  // Raises SFieldNotFound naming the data set.
  TFieldDef* Find(StringView Name) const;
  // Makes the definitions current: unless Updated, the data set reads them
  // (InternalInitFieldDefs, through an info-only open when it is closed).
  void Update();
  // Whether columns with faHiddenCol get default fields (false at creation).
  bool HiddenFields() const { return FHiddenFields; }
  void SetHiddenFields(bool Value) { FHiddenFields = Value; }

protected:
  void Update(TCollectionItem* Item) override;

private:
  TFieldDef* FParentDef; // not owned; the parent definition owns these children
  bool FHiddenFields = false;
};

// An index of a data set: the fields it orders by and those of them that
// it orders descending (field names separated by ";").
class TIndexDef : public TNamedItem {
  RENOVO_CLASS(TIndexDef)
public:
  explicit TIndexDef(TCollection* Collection = nullptr) : TNamedItem(Collection) {}
  ~TIndexDef() override;
  const String& Fields() const { return FFields; }
  void SetFields(const String& Value);
  const String& DescFields() const { return FDescFields; }
  void SetDescFields(const String& Value);
  void Assign(const TPersistent* Source) override;

private:
  String FFields;
  String FDescFields;
};

// Every definition of a data set with its full name: children follow their
// parents as "PARENT.CHILD", array elements as "PARENT[n]", and the children
// of a definition with faUnNamed under their own names.
class TFieldDefList : public TObject {
  RENOVO_CLASS(TFieldDefList)
public:
  explicit TFieldDefList(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  TFieldDefList(const TFieldDefList&) = delete;
  TFieldDefList& operator=(const TFieldDefList&) = delete;
  ~TFieldDefList() override;

  int Count() const { return static_cast<int>(FList.size()); }
  TFieldDef* FieldDefs(int Index) const { return FList.at(static_cast<size_t>(Index)); }
  const String& FullNames(int Index) const { return FNames.at(static_cast<size_t>(Index)); }
  // By full name, letter case aside; nullptr when absent.
  TFieldDef* Find(StringView FullName) const;
  // Raises SFieldNotFound naming the data set.
  TFieldDef* FieldByName(StringView FullName) const;
  int IndexOf(StringView FullName) const;
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Rebuilds the list from the data set's definitions.
  void Update();

private:
  void AddDefs(TFieldDefs* Defs, const String& Prefix, bool Array);

  std::vector<TFieldDef*> FList;
  std::vector<String> FNames;
  TDataSet* FDataSet; // not owned; the data set owns this list
  bool FUpdated = false;
};

} // namespace renovo
