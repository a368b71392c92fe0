// access/DAParams.h - the parameters of the access layer's statements and
// data sets: TDAParam (one value or an array of values for a DML array
// execution, large values as shared objects), its element accessor
// TDAParamValue, and the collection TDAParams.
#pragma once

#include "net/CREncryption.h"
#include "rtl/Params.h"

#include <functional>
#include <memory>

namespace renovo {

class TBlob;
class TCRCursor;
class TCRConnection;
class TDAParams;
class TDAParamValue;
class TSharedObject;
class TStream;

// The large-value types of parameters: ftBlob, ftMemo, ftGraphic,
// ftFmtMemo, ftOraBlob, ftOraClob and ftWideMemo.
bool IsBlobParamType(TFieldType DataType);

// One parameter of a statement component or data set. A single value lives
// in the platform parameter's Variant (shared with the first parameter of the
// same name), or, for a shared-object type (blobs and memos in the base), in
// the parameter's own object (FParamObject). With ValueCount above 1 the
// values live in FDataPtr, a Variant array of Variants 0 .. ValueCount - 1,
// one element per row; an element of a shared-object type holds its object
// as a marker (varByRef of no base type) with one reference of the
// parameter's. Values(I) reaches element I through one reused accessor.
//
// Single-value getters raise EDatabaseError SDMLArraySingleValue while the
// parameter holds an array; single-value setters first make it single-valued.
// Owned by its collection. One thread.
class TDAParam : public TParam {
  RENOVO_CLASS(TDAParam)
public:
  explicit TDAParam(TCollection* Collection = nullptr);
  ~TDAParam() override;

  // The type a value of a Variant kind implies where the parameter has none:
  // as the platform's, but Currency gives ftBCD; unsigned 64-bit integers,
  // arrays and references give ftUnknown.
  static TFieldType VarTypeToDataType(TVarType VarType);

  // Which types keep their value in a shared object, and which of those are
  // blobs whose text, bytes and null state the accessors reach: ftBlob,
  // ftMemo, ftGraphic, ftFmtMemo and ftWideMemo in the base.
  virtual bool IsSharedObjectDataType(TFieldType DataType) const;
  virtual bool IsBlobDataType(TFieldType DataType) const;
  // Whether the blob of the type holds UTF-16 text: ftWideMemo.
  virtual bool IsBlobUnicode(TFieldType DataType) const;

  // The old object goes (and with an array, every element's object), the
  // value becomes null and the sub type 0; a shared-object type of a
  // single-valued parameter gets its object at once. On an array the type
  // is checked first (CheckArrayType).
  void SetDataType(TFieldType Value) override;
  // The declared size for the lower layer; separate from the platform's.
  int Size() const override { return FSize; }
  void SetSize(int Value) override { FSize = Value; }
  uint16_t SubDataType() const { return FSubDataType; }
  void SetSubDataType(uint16_t Value) { FSubDataType = Value; }

  // Blob types: the blob's null state; an array is never null.
  bool IsNull() const override;
  // Back to one value; a blob-typed parameter empties its blob and keeps
  // its type and object; others clear the value.
  void Clear() override;
  // A copy of the value array while ValueCount > 1; the blob's text for a
  // blob type.
  Variant Value() const override;
  // A byte array or a value that is no array: the single value (a blob type
  // takes it into its blob: Null empties, bytes as bytes, anything else as
  // text); a type is inferred only while DataType is ftUnknown. An array of
  // Variants or of one kind: one element per array element, converted to
  // the parameter's type (the first non-null element gives the type of an
  // untyped array of one kind; an array of Variants starts untyped). Bound
  // becomes True.
  void SetValue(const Variant& V) override;

  String AsString() const override;
  // Through AsAnsiString for ftString and ftFixedChar, else AsWideString.
  void SetAsString(const String& V) override;
  void SetAsWideString(const String& V) override;
  String AsWideString() const;
  AnsiString AsAnsiString() const override;
  void SetAsAnsiString(const AnsiString& V) override;
  TBytes AsBytes() const override;
  void SetAsBytes(const TBytes& V) override;
  // DataType := ftBlob (ftMemo), then the blob takes the bytes (text).
  void SetAsBlob(const TBytes& V) override;
  void SetAsMemo(const String& V) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t V) override;
  int16_t AsSmallInt() const override;
  void SetAsSmallInt(int16_t V) override;
  uint16_t AsWord() const override;
  void SetAsWord(uint16_t V) override;
  int8_t AsShortInt() const override;
  void SetAsShortInt(int8_t V) override;
  uint8_t AsByte() const override;
  void SetAsByte(uint8_t V) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t V) override;
  double AsFloat() const override;
  void SetAsFloat(double V) override;
  TSQLTimeStamp AsSQLTimeStamp() const override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;
  void SetText(const String& V) override;
  // The blob of the parameter: an untyped parameter becomes ftBlob (ftMemo)
  // first; nullptr for a type that is no blob type.
  TBlob* AsBlobRef();
  TBlob* AsMemoRef();
  // Value becomes the parameter's object (one reference taken); the type
  // becomes ftBlob, or ftMemo / ftWideMemo by the blob's text width.
  void SetAsBlobRef(TBlob* Value);
  void SetAsMemoRef(TBlob* Value);

  int ValueCount() const { return FValueCount; }
  // Below 1 counts as 1. To an array: the single value becomes element 0;
  // elements beyond a smaller count go; back to 1: element 0 becomes the
  // single value. An array of a type the connection's command cannot bind
  // raises before anything changes.
  virtual void SetValueCount(int Value);
  // The element accessor at Index; ERangeError SArrayIndexOutOfRange
  // outside 0 .. ValueCount - 1. The same object for every index.
  TDAParamValue* Values(int Index);

  // Empties Field's type rules: a fixed-length text field gives ftFixedChar
  // or ftFixedWideChar, a memo longer than 255 the matching string type;
  // Null clears the parameter, any other value is set through Value.
  void AssignFieldValue(TField* Field, const Variant& Value) override;
  // A TDAParam source: type, value (objects shared), value count, sizes,
  // national flag and encryptor; another TParam: type, value, name and
  // direction (when this one has none); a TField: AssignField; a string
  // list: AsMemo := its text.
  void Assign(const TPersistent* Source) override;

  // BlobType must be a blob type (ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  // ftOraBlob, ftOraClob, ftWideMemo), else EDatabaseError
  // SDataTypeNotSupported; the stream is read whole from position 0.
  void LoadFromFile(const String& FileName, TFieldType BlobType);
  virtual void LoadFromStream(TStream& Stream, TFieldType BlobType);
  // The bytes become the blob's content as they are (zero bytes included).
  void SetBlobData(const void* Buffer, int Size);
  void SetBlobData(const TBytes& Buffer);

  // The object the lower layer binds: the blob in the base.
  virtual TSharedObject* GetNativeParamObject();
  // The provider's own object for Obj: Obj itself in the base.
  virtual TSharedObject* ConvertParamObject(TSharedObject* Obj);
  // The single value's object, made on first read for a shared-object type
  // (a value set before moves into it). Setting takes one reference and
  // releases the old object.
  TSharedObject* ParamObject();
  void SetParamObject(TSharedObject* Value);

  bool National() const { return FNational; }
  virtual void SetNational(bool Value) { FNational = Value; }
  const TEncryptionMethod& Encryptor() const { return FEncryptor; }
  void SetEncryptor(TEncryptionMethod Value) { FEncryptor = std::move(Value); }

  // The parameter's streamed values. DataType is stored under its own name
  // while its code (low 7 bits) is at most 51, else as "ExtDataType"; the
  // value only while Bound and single-valued. "ExtDataType" travels as the
  // component stream's integer value (access/DAStreaming.h).
  bool IsDataTypeStored() const;
  bool IsExtDataTypeStored() const { return !IsDataTypeStored(); }
  bool IsValueStored() const;
  void WriteExtDataType(TStream& Stream) const;
  // A stream that ends early or holds another tag raises EReadError.
  void ReadExtDataType(TStream& Stream);

protected:
  // The cursor of an ftCursor parameter (an untyped one becomes ftCursor).
  TCRCursor* AsCursor();
  void SetAsCursor(TCRCursor* Value);
  // A new TBlob for the blob types (UTF-16 for IsBlobUnicode), else nullptr.
  virtual TSharedObject* CreateObject();
  // Releases the single value's object.
  virtual void FreeObject();
  // With the collection's connection: the type must be one its command class
  // binds as an array, else EDatabaseError SDataTypeNotAllowedForArray.
  virtual void CheckArrayType(TFieldType DataType);
  // Releases the elements' objects of an array of a shared-object type.
  virtual void FreeValues();
  virtual TClass GetParamValueClass() const;

private:
  friend class TDAParamValue;
  friend class TDAParams;
  friend class TDBAccessUtils;
  // Lets the objects of the value (or of every element) leave the server.
  void DisconnectObjects();
  // Raises SDMLArraySingleValue while the parameter holds an array.
  void CheckSingleValue() const;
  // Makes the parameter single-valued (ValueCount := 1).
  void MakeSingle();
  // The type of a typed setter of the kind: no object is made; an object of
  // a type left behind goes.
  void SetTypeDirect(TFieldType Value);
  // The blob of a blob-typed single value (assertion: the object is a TBlob).
  TBlob* Blob();
  // The elements of the array (valid until the count changes).
  Variant* Elements() const;
  // Stores V through the platform, the type inferred when there is none.
  void StorePlain(const Variant& V);

  int FSize = 0;
  uint16_t FSubDataType = 0;
  std::unique_ptr<TDAParamValue> FParamValue;
  TSharedObject* FParamObject = nullptr; // one reference owned
  mutable Variant FDataPtr;              // the value array while FValueCount > 1
  int FValueCount = 1;
  bool FNational = false;
  TEncryptionMethod FEncryptor;
};

// The accessor of one element of a parameter (Index). With a single-valued
// parameter it reads and writes the parameter itself. Typed setters check the
// kind against the parameter's data type (an untyped parameter takes the
// kind's type) and raise EDatabaseError SParamDifferentDataType for one that
// does not fit; getters of a null element answer 0, False, empty text or
// the null BCD and time stamp values. Owned by its parameter.
class TDAParamValue : public TObject {
  RENOVO_CLASS(TDAParamValue)
public:
  explicit TDAParamValue(TDAParam* Param = nullptr);
  ~TDAParamValue() override;

  int Index() const { return FIndex; }
  TDAParam* Param() const { return FParam; }

  virtual TFieldType GetDataType() const;
  virtual void SetDataType(TFieldType Value);

  int16_t AsSmallInt() const { return static_cast<int16_t>(GetAsInteger()); }
  virtual void SetAsSmallInt(int16_t V);
  int32_t AsInteger() const { return GetAsInteger(); }
  virtual void SetAsInteger(int32_t V);
  uint16_t AsWord() const { return static_cast<uint16_t>(GetAsInteger()); }
  virtual void SetAsWord(uint16_t V);
  int8_t AsShortInt() const { return static_cast<int8_t>(GetAsInteger()); }
  virtual void SetAsShortInt(int8_t V);
  uint8_t AsByte() const { return static_cast<uint8_t>(GetAsInteger()); }
  virtual void SetAsByte(uint8_t V);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t V);
  virtual uint32_t AsLongWord() const;
  virtual void SetAsLongWord(uint32_t V);
  virtual String AsString() const;
  virtual void SetAsString(const String& V);
  virtual AnsiString AsAnsiString() const;
  virtual void SetAsAnsiString(const AnsiString& V);
  virtual String AsWideString() const;
  virtual void SetAsWideString(const String& V);
  virtual Currency AsBCD() const;
  virtual void SetAsBCD(Currency V);
  virtual TBcd AsFMTBCD() const;
  virtual void SetAsFMTBCD(const TBcd& V);
  virtual TSQLTimeStamp AsSQLTimeStamp() const;
  virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& V);
  virtual TSQLTimeStampOffset AsSQLTimeStampOffset() const;
  virtual void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool V);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency V);
  TDateTime AsDate() const { return GetAsDateTime(); }
  virtual void SetAsDate(TDateTime V);
  TDateTime AsTime() const { return GetAsDateTime(); }
  virtual void SetAsTime(TDateTime V);
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  virtual void SetAsDateTime(TDateTime V);
  virtual float AsSingle() const;
  virtual void SetAsSingle(float V);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double V);
  String AsMemo() const { return AsString(); }
  virtual void SetAsMemo(const String& V);
  virtual TBytes AsBytes() const;
  virtual void SetAsBytes(const TBytes& V);
  TBytes AsBlob() const { return AsBytes(); }
  virtual void SetAsBlob(const TBytes& V);
  virtual TBlob* AsBlobRef();
  virtual void SetAsBlobRef(TBlob* V);
  virtual Variant Value() const;
  virtual void SetValue(const Variant& V);
  virtual bool IsNull() const;
  virtual void SetIsNull(bool Value);
  // The element becomes null.
  virtual void Clear();

protected:
  virtual int32_t GetAsInteger() const;
  virtual TDateTime GetAsDateTime() const;
  // An untyped parameter takes Requested; a typed one must have Requested
  // or one of Accepted.
  virtual void CheckDataType(TFieldType Requested, std::initializer_list<TFieldType> Accepted);
  // The object of a shared-object element; made when missing.
  virtual TSharedObject* CreateObject();
  virtual void FreeObject();
  virtual TSharedObject* GetParamObject();
  virtual void SetParamObject(TSharedObject* Obj);

private:
  friend class TDAParam;
  bool IsArray() const;
  Variant& Element() const;
  // The element's blob, made when missing (blob types only).
  TBlob* ElementBlob();
  // Stores V as the element (an array) after the kind check.
  void PutElement(const Variant& V);

  TDAParam* FParam; // not owned; the parameter owns this accessor
  int FIndex = 0;
};

enum TParamsChangeType : uint8_t { ctGenerated, ctUsers, ctUserChecked };

// The parameters of a statement component or data set (Owner, not owned).
// Lookup by name ignores letter case (the user's locale); of two parameters
// of one name only the first is found.
class TDAParams : public TParams {
  RENOVO_CLASS(TDAParams)
public:
  explicit TDAParams(TPersistent* Owner = nullptr);
  ~TDAParams() override;

  TDAParam* Items(int Index) const { return static_cast<TDAParam*>(TParams::Items(Index)); }
  TDAParam* operator[](int Index) const { return Items(Index); }
  TDAParam* FindParam(StringView Name) const {
    return static_cast<TDAParam*>(TParams::FindParam(Name));
  }
  TDAParam* ParamByName(StringView Name) const {
    return static_cast<TDAParam*>(TParams::ParamByName(Name));
  }
  // Added untyped, then DataType := FldType (a blob type gets its blob).
  TDAParam* CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType);

  // The first parameter's count (1 for none); setting sets every parameter's.
  int ValueCount() const;
  void SetValueCount(int Value);
  // The lower connection of the owner's connection, through the function
  // the owner (a statement component or data set) installs; nullptr without
  // owner or connection. An owner that installed none fails an assertion
  // naming its class.
  virtual TCRConnection* UsedConnection() const;
  void SetUsedConnectionFunc(std::function<TCRConnection*()> Value) {
    FUsedConnectionFunc = std::move(Value);
  }
  // Objects that hold server resources let them go.
  void Disconnect();

  // The streamed value "ParamData": the parameters as a collection of the
  // component stream (Name, DataType or ExtDataType, ParamType, Size when
  // set, Value when stored; binary blobs as bytes). Reading replaces the
  // list once every item was read; a malformed stream raises EReadError
  // and changes nothing.
  void WriteParamData(TStream& Stream) const;
  void ReadParamData(TStream& Stream);

  TParamsChangeType ParamsChangeType() const { return FParamsChangeType; }
  void SetParamsChangeType(TParamsChangeType Value) { FParamsChangeType = Value; }
  bool NeedsUpdateItem() const { return FNeedsUpdateItem; }
  void SetNeedsUpdateItem(bool Value) { FNeedsUpdateItem = Value; }

protected:
  // A descendant's collection of its own parameter class.
  TDAParams(TPersistent* Owner, TCollectionItemClass ItemClass);
  // ctUserChecked becomes ctUsers; the platform's handling runs only while
  // NeedsUpdateItem.
  void Update(TCollectionItem* Item) override;

private:
  std::function<TCRConnection*()> FUsedConnectionFunc;
  bool FNeedsUpdateItem = true;
  TParamsChangeType FParamsChangeType = ctGenerated;
};

} // namespace renovo
