// rtl/Params.h - statement parameters: TParam, one named value with its data
// type and direction, and TParams, the collection a statement or data set
// owns.
#pragma once

#include "rtl/Collections.h"
#include "rtl/DB.h"
#include "rtl/SysUtils.h"

#include <memory>
#include <vector>

namespace renovo {

class TParams;

// The field type a Variant kind implies: integers by width, Single, Double
// (ftFloat), Currency (ftCurrency), Date (ftDateTime), UTF-16 text
// (ftWideString), 8-bit text (ftString), Boolean, FMTBcd, SQL time stamps
// with and without offset; ftUnknown for anything else.
TFieldType VarTypeToDataType(TVarType VarType);
// The Variant kind that holds values of a field type; varEmpty when none.
TVarType DataTypeToVarType(TFieldType DataType);

// One parameter. The accessors are virtual so that a descendant can keep
// some values elsewhere (blobs as objects, arrays of values). The value is
// one Variant; parameters of one collection that
// share a name (letter case aside) share the value and Bound of the first of
// them (ParamRef). Setting Value of a parameter whose DataType is ftUnknown
// gives it the type the Variant implies; the typed setters set the type of
// their kind. Getters convert by the runtime's Variant rules and answer 0,
// False or the empty text for a null value.
class TParam : public TCollectionItem {
  RENOVO_CLASS(TParam)
public:
  explicit TParam(TCollection* Collection = nullptr);
  TParam(TParams* AParams, TParamType AParamType);
  ~TParam() override;

  const String& Name() const { return FName; }
  void SetName(const String& Value);
  TFieldType DataType() const { return FDataType; }
  // A new type converts a value that is not null to the type's Variant kind;
  // one that does not convert is cleared.
  virtual void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  bool Bound() const;
  void SetBound(bool Value);
  virtual int Size() const { return FSize; }
  virtual void SetSize(int Value) { FSize = Value; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  int NumericScale() const { return FNumericScale; }
  void SetNumericScale(int Value) { FNumericScale = Value; }
  // The parameter that holds this one's value: the first of the collection
  // with the same name, else this one. Remembered until a parameter anywhere
  // is renamed, moved, added or taken out.
  TParam* ParamRef() const;
  void SetIndex(int Value) override;

  virtual bool IsNull() const;
  // Null value; type and direction stay.
  virtual void Clear();
  virtual Variant Value() const;
  virtual void SetValue(const Variant& V);

  virtual String AsString() const;
  virtual void SetAsString(const String& V);
  String AsWideString() const { return AsString(); }
  virtual void SetAsWideString(const String& V);
  virtual AnsiString AsAnsiString() const;
  virtual void SetAsAnsiString(const AnsiString& V);
  String AsMemo() const { return AsString(); }
  virtual void SetAsMemo(const String& V);
  TBytes AsBlob() const { return AsBytes(); }
  virtual void SetAsBlob(const TBytes& V);
  virtual TBytes AsBytes() const;
  virtual void SetAsBytes(const TBytes& V);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t V);
  virtual int16_t AsSmallInt() const;
  virtual void SetAsSmallInt(int16_t V);
  virtual uint16_t AsWord() const;
  virtual void SetAsWord(uint16_t V);
  virtual int8_t AsShortInt() const;
  virtual void SetAsShortInt(int8_t V);
  virtual uint8_t AsByte() const;
  virtual void SetAsByte(uint8_t V);
  virtual uint32_t AsLongWord() const;
  virtual void SetAsLongWord(uint32_t V);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t V);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double V);
  virtual float AsSingle() const;
  virtual void SetAsSingle(float V);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency V);
  // ftBCD holds a Currency.
  Currency AsBCD() const { return AsCurrency(); }
  virtual void SetAsBCD(Currency V);
  virtual TBcd AsFMTBCD() const;
  virtual void SetAsFMTBCD(const TBcd& V);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool V);
  TDateTime AsDate() const { return AsDateTime(); }
  virtual void SetAsDate(TDateTime V);
  TDateTime AsTime() const { return AsDateTime(); }
  virtual void SetAsTime(TDateTime V);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime V);
  virtual TSQLTimeStamp AsSQLTimeStamp() const;
  virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& V);
  virtual TSQLTimeStampOffset AsSQLTimeStampOffset() const;
  virtual void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V);
  // The value as text; writing stores the text as the value, type kept.
  String Text() const { return AsString(); }
  virtual void SetText(const String& V);

  // Type and value of Field: a fixed-width text field gives ftFixedChar or
  // ftFixedWideChar; Null clears the value.
  virtual void AssignFieldValue(TField* Field, const Variant& Value);
  // AssignFieldValue with the field's value, and the field's name.
  void AssignField(TField* Field);
  // A TParam source copies name, type, value, direction (when this one has
  // none), size, precision and scale; a TField source is AssignField.
  void Assign(const TPersistent* Source) override;

protected:
  // Into a TField: the field takes the value.
  void AssignTo(TPersistent* Dest) const override;
  String GetDisplayName() const override;
  // Stores V as the value (through ParamRef) without inferring a type.
  void StoreValue(const Variant& V);
  // Sets the data type without converting the value.
  void SetDataTypeValue(TFieldType Value) { FDataType = Value; }

private:
  friend class TParams;
  // FoldNameHash of the name; False when the name is not plain.
  bool NameHash(uint64_t& Hash) const { return FNameHash.Get(FName, Hash); }
  void SetNameField(const String& Value);
  // Gives the list holding this parameter a new names version.
  void NamesChanged();

  String FName;
  mutable TParam* FRef = nullptr; // ParamRef's answer while FRefVersion is current
  mutable uint64_t FRefVersion = 0;
  TFoldedNameHash FNameHash;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  bool FBound = false;
  int FSize = 0;
  int FPrecision = 0;
  int FNumericScale = 0;
  Variant FData;
};

// The parameters of a statement. Names compare in the user's locale, letter
// case aside; the first parameter of a name is the one found.
class TParams : public TCollection {
  RENOVO_CLASS(TParams)
public:
  // Owner: the statement or data set, returned as the collection's owner.
  explicit TParams(TPersistent* AOwner = nullptr);
  ~TParams() override;

  TParam* Items(int Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
  TParam* operator[](int Index) const { return Items(Index); }
  TParam* FindParam(StringView Name) const;
  // Raises SParameterNotFound, naming the owner when it is a component.
  TParam* ParamByName(StringView Name) const;
  TParam* CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType);
  // Takes a parameter made without a collection.
  void AddParam(TParam* Value);
  // Takes Value out without freeing it.
  void RemoveParam(TParam* Value);
  // Gives each parameter of Value's names the value and type of Value's
  // parameter; names absent here are skipped.
  void AssignValues(const TParams* Value);
  // Moves every parameter of Source, in order, into this list, which must
  // be empty. What the parameters knew of each other's names holds here
  // too: a statement that moves its old parameters aside reads their
  // values without looking them up again.
  void TakeParams(TParams* Source);
  // The parameters of a list of names separated by ";" (ParamByName each).
  void GetParamList(std::vector<TParam*>& List, StringView ParamNames) const;
  // The same count, and each parameter of the same name, type and value.
  bool IsEqual(const TParams* Value) const;
  // The value of one parameter, or an array for several names separated by ";".
  Variant ParamValues(StringView ParamName) const;
  void SetParamValues(StringView ParamName, const Variant& Value);
  TPersistent* GetOwner() const override { return FOwner; }

protected:
  // A collection of a descendant parameter class.
  TParams(TPersistent* AOwner, TCollectionItemClass ItemClass);
  // An item that comes or goes changes which parameter holds a name's value.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  friend class TParam;
  struct TNameIndex;
  // FindParam through the name index; False when the index cannot answer
  // (it is not built yet or Name is not a plain name). Hash, when given, is
  // FoldNameHash of Name.
  bool IndexedFind(StringView Name, const uint64_t* Hash, TParam*& Found) const;
  // FindParam of the name of Param, with the hash Param keeps.
  TParam* FindParamOf(const TParam* Param) const;
  // FindParam by asking each parameter in turn.
  TParam* ScanFind(StringView Name) const;
  // Whether Value has as many parameters as this list, of the same names
  // place by place, none of them empty or another's (letter case aside).
  bool SameUniqueNames(const TParams* Value) const;
  // A change of the names, places or membership of this list's parameters:
  // the remembered lookups of this list (and of no other) start over.
  void NamesChanged();

  TPersistent* FOwner;    // not owned; the owner holds this collection
  uint64_t FNamesVersion; // this list's current state of names, see NewNamesVersion
  mutable std::unique_ptr<TNameIndex> FNameIndex;
};

} // namespace renovo
