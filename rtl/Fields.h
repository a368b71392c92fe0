// rtl/Fields.h - TField, the base of the field objects through which a data
// set's values are read and written, and the field lists TFields (the fields
// of a data set or of an object field) and TFieldList (all of them, flat).
#pragma once

#include "rtl/DB.h"

#include <cstring>
#include <functional>
#include <vector>

namespace renovo {

class TObjectField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;

// Bytes of the native data of a field of DataType and Size: text with its
// terminating zero, the fixed width of numbers, dates and time stamps, Size
// bytes (ftBytes) or a 2-byte length and Size bytes (ftVarBytes), a Variant,
// PointerSize for references and nested data sets; 0 for blobs and the
// object types ftADT and ftArray, whose values live elsewhere.
int FieldDataSize(TFieldType DataType, int Size);

// A column of a data set. Values go through the data set (GetFieldData and
// SetFieldData), which picks the record buffer of its state. A field belongs
// to the Fields of its data set, or of its parent object field, which frees
// it with itself. Errors of conversions name the field:
//   SFieldAccessError for a conversion the class lacks,
//   SFieldValueError for a Variant that does not convert.
// Not thread-safe.
class TField : public TComponent {
  RENOVO_CLASS(TField)
public:
  explicit TField(TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Moves the field to ADataSet's Fields. Raises "Cannot perform this
  // operation on an open dataset" when either data set is open, and
  // SDuplicateFieldName when ADataSet has a field of that name.
  void SetDataSet(TDataSet* ADataSet);
  TObjectField* ParentField() const;
  // Makes the field a child of AField (nullptr: of no one).
  void SetParentField(TObjectField* AField);
  // The fields this field holds: an object field's children, nullptr for
  // any other field.
  virtual TFields* ChildFields() const;

  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  // FieldName after the parents' full names: "ADDR.CITY", "PHONES[1]".
  String FullName() const;
  // DisplayLabel, or FieldName when it has none.
  String DisplayName() const;
  const String& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(const String& Value) { FDisplayLabel = Value; }
  // From 1 for a data field (its definition's number); below 1 for a
  // calculated or lookup field; 0 while unbound.
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  TFieldType DataType() const { return FDataType; }
  // Characters of text fields, bytes of binary fields, decimals of BCD
  // fields, elements of array fields; 0 for other types. Raises "Invalid
  // field size" for a size the type does not allow.
  int Size() const { return FSize; }
  void SetSize(int Value);
  // Bytes of the native data (FieldDataSize).
  int DataSize() const { return GetDataSize(); }
  // Position of the field's slot in the calculated area (calculated and
  // lookup fields).
  int Offset() const { return FOffset; }
  // Position in the owning Fields list.
  int Index() const;
  void SetIndex(int Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool IsBlob() const { return GetIsBlob(); }
  bool IsNull() { return GetIsNull(); }
  // Writable: not read-only, a data or internal calculated field of a data
  // set that can modify.
  virtual bool CanModify();

  // What providers and generated SQL need to know of the column.
  const String& Origin() const { return FOrigin; }
  void SetOrigin(const String& Value) { FOrigin = Value; }
  TProviderFlags ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
  TAutoRefreshFlag AutoGenerateValue() const { return FAutoGenerateValue; }
  void SetAutoGenerateValue(TAutoRefreshFlag Value) { FAutoGenerateValue = Value; }
  const String& DefaultExpression() const { return FDefaultExpression; }
  void SetDefaultExpression(const String& Value) { FDefaultExpression = Value; }
  const String& CustomConstraint() const { return FCustomConstraint; }
  void SetCustomConstraint(const String& Value) { FCustomConstraint = Value; }
  const String& ConstraintErrorMessage() const { return FConstraintErrorMessage; }
  void SetConstraintErrorMessage(const String& Value) { FConstraintErrorMessage = Value; }

  // A lookup field shows LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this data set's KeyFields (";"-separated lists).
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { FKeyFields = Value; }
  const String& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& Value) { FLookupKeyFields = Value; }
  const String& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& Value) { FLookupResultField = Value; }

  // Values in the data set's current state. A null value reads as the empty
  // text, 0, False, an empty byte array, or Null for Value.
  Variant Value() { return GetAsVariant(); }
  void SetValue(const Variant& V) { SetAsVariant(V); }
  Variant AsVariant() { return GetAsVariant(); }
  // Null or Empty clears the field.
  void SetAsVariant(const Variant& V);
  String AsString() { return GetAsString(); }
  virtual void SetAsString(const String& V);
  String AsWideString() { return GetAsWideString(); }
  virtual void SetAsWideString(const String& V);
  AnsiString AsAnsiString() { return GetAsAnsiString(); }
  virtual void SetAsAnsiString(const AnsiString& V);
  int32_t AsInteger() { return GetAsInteger(); }
  virtual void SetAsInteger(int32_t V);
  int64_t AsLargeInt() { return GetAsLargeInt(); }
  virtual void SetAsLargeInt(int64_t V);
  double AsFloat() { return GetAsFloat(); }
  virtual void SetAsFloat(double V);
  Currency AsCurrency() { return GetAsCurrency(); }
  virtual void SetAsCurrency(Currency V);
  TBcd AsBCD() { return GetAsBCD(); }
  virtual void SetAsBCD(const TBcd& V);
  TDateTime AsDateTime() { return GetAsDateTime(); }
  virtual void SetAsDateTime(TDateTime V);
  TSQLTimeStamp AsSQLTimeStamp() { return GetAsSQLTimeStamp(); }
  virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& V);
  TSQLTimeStampOffset AsSQLTimeStampOffset() { return GetAsSQLTimeStampOffset(); }
  virtual void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V);
  bool AsBoolean() { return GetAsBoolean(); }
  virtual void SetAsBoolean(bool V);
  TBytes AsBytes() { return GetAsBytes(); }
  virtual void SetAsBytes(const TBytes& V);

  // The value before the current edit, the value being written, and the
  // value the data set's source holds now (through GetStateFieldValue).
  Variant OldValue();
  Variant NewValue();
  void SetNewValue(const Variant& V);
  Variant CurValue();

  virtual void Clear();
  // Copies the value of a TField source; Null clears.
  void Assign(const TPersistent* Source) override;

  // Native field data through the data set; Buffer nullptr asks for the null
  // state only or, writing, sets null. Raises SDataSetMissing
  // without a data set. While OnValidate runs, reads give the value being
  // validated. A field with a direct place (TDataSet::SetDirectPlace) reads
  // a native value there when its data set allows it.
  bool GetData(void* Buffer, bool NativeFormat = true) {
    // Inline: the step every value of a browse in code takes.
    if (Buffer && NativeFormat)
      if (const uint8_t* Value = DirectValue()) {
        CopyDirect(Value, Buffer);
        return true;
      }
    return GetDataOfDataSet(Buffer, NativeFormat);
  }
  void SetData(const void* Buffer, bool NativeFormat = true);
  // Copies a native value of Size bytes; the sizes of numbers take a copy
  // of a fixed size.
  static void CopyNative(void* Dest, const void* Source, size_t Size);
  // Runs OnValidate for the value in Buffer (native format) before the data
  // set stores it; an exception from the handler stops the write.
  void Validate(const void* Buffer);
  // Asks the controls of this field to take the focus.
  void FocusControl();

  const TFieldNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TFieldNotifyEvent E) { FOnChange = std::move(E); }
  const TFieldNotifyEvent& OnValidate() const { return FOnValidate; }
  void SetOnValidate(TFieldNotifyEvent E) { FOnValidate = std::move(E); }

protected:
  // Takes the field out of its Fields (announced to the data set's links as
  // a change of the field list), then the component teardown.
  void BeforeDestruction() override;
  virtual String GetAsString();
  virtual String GetAsWideString();
  virtual AnsiString GetAsAnsiString();
  virtual int32_t GetAsInteger();
  virtual int64_t GetAsLargeInt();
  virtual double GetAsFloat();
  virtual Currency GetAsCurrency();
  virtual TBcd GetAsBCD();
  virtual TDateTime GetAsDateTime();
  virtual TSQLTimeStamp GetAsSQLTimeStamp();
  virtual TSQLTimeStampOffset GetAsSQLTimeStampOffset();
  virtual bool GetAsBoolean();
  virtual TBytes GetAsBytes();
  virtual Variant GetAsVariant();
  // Stores a Variant that is neither Null nor Empty; EVariantError becomes
  // SFieldValueError.
  virtual void SetVarValue(const Variant& V);
  virtual int GetDataSize() const;
  virtual bool GetIsBlob() const;
  virtual bool GetIsNull();
  // Raises SInvalidFieldSize when the type does not allow Value.
  virtual void CheckTypeSize(int Value) const;
  // Called when the data set binds (true) or unbinds its fields; the base
  // checks the lookup definition.
  virtual void Bind(bool Binding);
  // Runs OnChange (the data set calls it for deFieldChange).
  virtual void Change();
  // The native value in the active record, when a direct read may take it
  // there (TDataSet::SetDirectPlace): DirectSize() bytes, 8-bit text (at
  // most DirectSize() bytes up to a zero byte) followed by its zero byte in
  // the buffer it is copied to. nullptr when the read goes through the data
  // set, null values included.
  const uint8_t* DirectValue() const {
    if (FDirectPlace.Stamp == 0)
      return nullptr;
    const uint8_t* Value = DirectSlot();
    if (!Value || !FDirectPlace.Indirect)
      return Value;
    const uint8_t* Address; // read from a slot at any offset
    std::memcpy(&Address, Value, sizeof(Address));
    return Address;
  }
  // A number of sizeof(T) bytes stored as it is read, straight from the
  // active record (DirectValue): the readers of the usual kinds take it
  // without a copy through GetData. False sends the read through GetData.
  template <class T>
  bool ReadPlainDirect(T& Value) const {
    if (FDirectPlainSize != sizeof(T))
      return false;
    const uint8_t* Stored = DirectSlot();
    if (!Stored)
      return false;
    std::memcpy(&Value, Stored, sizeof(T));
    return true;
  }
  uint32_t DirectSize() const { return FDirectPlace.Size; }
  bool DirectIsText() const { return FDirectPlace.Terminate; }
  // Whether the field has a place in the record itself: DirectSlot is then
  // its DirectValue, whose DirectSize() bytes are readable, those after a
  // zero byte that ends text included.
  bool DirectInRecord() const { return FDirectPlace.Stamp != 0 && !FDirectPlace.Indirect; }
  // The bytes of the field's place in the active record, for a field that
  // has a place; nullptr when the read goes through the data set.
  const uint8_t* DirectSlot() const {
    // A place is set only while the field has a data set.
    if (FValidating)
      return nullptr;
    const uint8_t* Record = FDataSet->DirectRecord(FDirectPlace.Stamp);
    if (!Record || Record[FDirectPlace.Indicator] == FDirectPlace.NullMark)
      return nullptr;
    return Record + FDirectPlace.Offset;
  }
  void SetDataType(TFieldType Value) { FDataType = Value; }
  void SetSizeUnchecked(int Value) { FSize = Value; }
  // Raises SFieldAccessError.
  [[noreturn]] void AccessError(StringView TypeName) const;
  // Raises "%g is not a valid value for field '%s'. The allowed range is %g
  // to %g".
  [[noreturn]] void RangeError(Extended Value, Extended Min, Extended Max) const;
  void CheckInactive() const;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // Gives Field and its children (for an object field) the data set DS.
  static void SetTreeDataSet(TField* Field, TDataSet* DS);
  // Gives the field a place (of no stamp: none).
  void SetDirectPlace(const TFieldDirectPlace& Place);
  // GetData without a data set (raises) or while OnValidate runs.
  bool GetDataAside(void* Buffer, bool NativeFormat);
  // GetData without a direct read of a native value.
  bool GetDataOfDataSet(void* Buffer, bool NativeFormat);
  // A direct read in the field's own format: the native value converted.
  void ConvertDirect(const uint8_t* Value, void* Buffer);
  // The value of DirectValue into Buffer.
  void CopyDirect(const uint8_t* Value, void* Buffer) const;

  friend class TDataSet;
  friend class TFields;
  friend class TObjectField;

  TDataSet* FDataSet = nullptr;       // not owned; its Fields (or the parent's) list this field
  TField* FParentField = nullptr;     // not owned; the parent (a TObjectField) frees this field
  TDataSet* FLookupDataSet = nullptr; // not owned; cleared by Notification(opRemove)
  String FFieldName;
  String FDisplayLabel;
  String FOrigin;
  String FDefaultExpression;
  String FCustomConstraint;
  String FConstraintErrorMessage;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
  TFieldType FDataType = ftUnknown;
  TFieldKind FFieldKind = fkData;
  int FSize = 0;
  int FFieldNo = 0;
  int FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  TProviderFlags FProviderFlags{pfInUpdate, pfInWhere};
  TAutoRefreshFlag FAutoGenerateValue = arNone;
  bool FValidating = false;
  const void* FValueBuffer = nullptr; // the value under validation; not owned
  TFieldDirectPlace FDirectPlace;     // set by the data set (SetDirectPlace)
  // FDirectPlace.Size when a place holds the value as it is read (nothing
  // to convert, follow or terminate), else 0: the one test of the numeric
  // readers.
  uint32_t FDirectPlainSize = 0;
  TFieldNotifyEvent FOnChange;
  TFieldNotifyEvent FOnValidate;
};

using TFieldClass = TClass;

// The fields of a data set, or the children of an object field. The list
// does not own them: TDataSet and TObjectField free their fields, and a
// field freed elsewhere takes itself out. Names are unique in a list
// (letter case aside).
class TFields : public TObject {
  RENOVO_CLASS(TFields)
public:
  explicit TFields(TDataSet* ADataSet, TObjectField* AOwnerField = nullptr);
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;
  ~TFields() override;

  int Count() const { return static_cast<int>(FList.size()); }
  // Raises SFieldIndexError for a bad index.
  TField* Fields(int Index) const;
  TField* operator[](int Index) const { return Fields(Index); }
  // Letter case aside; nullptr when absent.
  TField* FindField(StringView FieldName) const;
  // Raises SFieldNotFound naming the data set.
  TField* FieldByName(StringView FieldName) const;
  // The field whose FieldNo is FieldNo (from 1); nullptr when none.
  TField* FieldByNumber(int FieldNo) const;
  int IndexOf(const TField* Field) const;
  // Raises SFieldNameMissing for an empty name, SDuplicateFieldName for a
  // name in use.
  void CheckFieldName(StringView FieldName) const;
  // Frees every field of the list, each one even when a teardown raises;
  // the first error then goes on.
  void Clear();
  // The data set of the fields (the parent's for children).
  TDataSet* DataSet() const;
  TObjectField* OwnerField() const { return FOwnerField; }

private:
  friend class TField;
  void Add(TField* Field);
  void Remove(TField* Field);
  // Takes Field out without telling the data set; false when not listed.
  bool Extract(TField* Field);
  void SetFieldIndex(TField* Field, int Value);
  void Changed();

  std::vector<TField*> FList;
  TDataSet* FDataSet;        // not owned; the data set owns this list
  TObjectField* FOwnerField; // not owned; the object field owns this list
};

// Every field of a data set, children after their parents, with their full
// names. Rebuilt on first use after the fields changed.
class TFieldList : public TObject {
  RENOVO_CLASS(TFieldList)
public:
  explicit TFieldList(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  TFieldList(const TFieldList&) = delete;
  TFieldList& operator=(const TFieldList&) = delete;
  ~TFieldList() override;

  int Count() const { return static_cast<int>(FList.size()); }
  TField* Fields(int Index) const { return FList.at(static_cast<size_t>(Index)); }
  // By full name, letter case aside; nullptr when absent.
  TField* Find(StringView FullName) const;
  // Raises SFieldNotFound naming the data set.
  TField* FieldByName(StringView FullName) const;
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Rebuilds the list from the data set's fields.
  void Update();

private:
  std::vector<TField*> FList;
  std::vector<String> FNames;
  TDataSet* FDataSet; // not owned; the data set owns this list
  bool FUpdated = false;
};

} // namespace renovo
