// rtl/FieldClasses.h - the field classes of the scalar field types: text,
// integers, floating point, BCD, Boolean, dates and times, SQL time stamps,
// binary values, blobs and memos, Variants. Object fields are in
// rtl/ObjectFields.h.
//
// Text conversions follow the runtime's value rules (docs/RuntimeValues.md)
// with the process format settings. Text that does not parse raises, naming
// the field, SInvalidIntegerValue, SInvalidFloatValue or SInvalidBoolValue;
// dates and time stamps raise the runtime's
// date errors. Writing the empty text clears a non-text field.
#pragma once

#include "rtl/Fields.h"

namespace renovo {

// ftString (ftFixedChar when FixedChar): 8-bit text in the process ANSI
// code page, at most Size bytes (longer values are cut). Size 20 at creation.
class TStringField : public TField {
  RENOVO_CLASS(TStringField)
public:
  explicit TStringField(TComponent* AOwner);
  ~TStringField() override;
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool Value);
  void SetAsString(const String& V) override;
  void SetAsAnsiString(const AnsiString& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(Currency V) override;
  void SetAsBCD(const TBcd& V) override;
  void SetAsDateTime(TDateTime V) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;
  // "T" or "F".
  void SetAsBoolean(bool V) override;

protected:
  String GetAsString() override;
  AnsiString GetAsAnsiString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  TDateTime GetAsDateTime() override;
  TSQLTimeStamp GetAsSQLTimeStamp() override;
  // True when the text starts with T, t, Y or y.
  bool GetAsBoolean() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  void CheckTypeSize(int Value) const override;

private:
  // The 8-bit text of a direct read (TField::DirectValue), cut to Size;
  // false when the read goes through the data set.
  bool ReadDirectText(std::string_view& Text) const;
  // GetAsString of a value that is not read from its slot in the record.
  String GetAsStringOtherwise();

  bool FFixedChar = false;
};

// ftWideString (ftFixedWideChar when FixedChar): UTF-16 text of at most Size
// characters.
class TWideStringField : public TStringField {
  RENOVO_CLASS(TWideStringField)
public:
  explicit TWideStringField(TComponent* AOwner);
  ~TWideStringField() override;
  void SetAsString(const String& V) override;
  void SetAsAnsiString(const AnsiString& V) override;

protected:
  String GetAsString() override;
  AnsiString GetAsAnsiString() override;
  Variant GetAsVariant() override;
};

// ftGuid: a GUID as its 38-character text.
class TGuidField : public TStringField {
  RENOVO_CLASS(TGuidField)
public:
  explicit TGuidField(TComponent* AOwner);
  ~TGuidField() override;
};

// The base of the numeric fields.
class TNumericField : public TField {
  RENOVO_CLASS(TNumericField)
public:
  explicit TNumericField(TComponent* AOwner);
  ~TNumericField() override;
};

// The integer fields: values of the type's width, read and written as 64-bit
// integers. A value outside the field's limits (the type's range, narrowed
// by MinValue and MaxValue of the class when either is not 0) raises the
// field's range error; floats are rounded to the nearest integer, a tie to
// even.
class TIntegralField : public TNumericField {
  RENOVO_CLASS(TIntegralField)
public:
  ~TIntegralField() override;
  void SetAsString(const String& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(Currency V) override;
  void SetAsBCD(const TBcd& V) override;

protected:
  explicit TIntegralField(TComponent* AOwner);
  String GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  // The integer kind of the type.
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  // The smallest and largest value a write accepts.
  virtual void GetLimits(int64_t& Min, int64_t& Max) const;
};

// ftInteger and its narrower kinds (ftSmallint, ftShortint, ftByte, ftWord,
// ftAutoInc).
class TIntegerField : public TIntegralField {
  RENOVO_CLASS(TIntegerField)
public:
  explicit TIntegerField(TComponent* AOwner);
  ~TIntegerField() override;
  int32_t MinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value) { FMinValue = Value; }
  int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value) { FMaxValue = Value; }

protected:
  void GetLimits(int64_t& Min, int64_t& Max) const override;
  // The range of the type itself.
  void SetRange(int64_t Min, int64_t Max) {
    FMinRange = Min;
    FMaxRange = Max;
  }

private:
  int32_t FMinValue = 0;
  int32_t FMaxValue = 0;
  int64_t FMinRange;
  int64_t FMaxRange;
};

class TSmallintField : public TIntegerField {
  RENOVO_CLASS(TSmallintField)
public:
  explicit TSmallintField(TComponent* AOwner);
  ~TSmallintField() override;
};

class TShortintField : public TIntegerField {
  RENOVO_CLASS(TShortintField)
public:
  explicit TShortintField(TComponent* AOwner);
  ~TShortintField() override;
};

class TByteField : public TIntegerField {
  RENOVO_CLASS(TByteField)
public:
  explicit TByteField(TComponent* AOwner);
  ~TByteField() override;
};

class TWordField : public TIntegerField {
  RENOVO_CLASS(TWordField)
public:
  explicit TWordField(TComponent* AOwner);
  ~TWordField() override;
};

class TAutoIncField : public TIntegerField {
  RENOVO_CLASS(TAutoIncField)
public:
  explicit TAutoIncField(TComponent* AOwner);
  ~TAutoIncField() override;
};

// ftLongWord: unsigned 32-bit integers.
class TLongWordField : public TIntegralField {
  RENOVO_CLASS(TLongWordField)
public:
  explicit TLongWordField(TComponent* AOwner);
  ~TLongWordField() override;
  uint32_t MinValue() const { return FMinValue; }
  void SetMinValue(uint32_t Value) { FMinValue = Value; }
  uint32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(uint32_t Value) { FMaxValue = Value; }

protected:
  void GetLimits(int64_t& Min, int64_t& Max) const override;

private:
  uint32_t FMinValue = 0;
  uint32_t FMaxValue = 0;
};

// ftLargeint: 64-bit integers.
class TLargeintField : public TIntegralField {
  RENOVO_CLASS(TLargeintField)
public:
  explicit TLargeintField(TComponent* AOwner);
  ~TLargeintField() override;
  int64_t MinValue() const { return FMinValue; }
  void SetMinValue(int64_t Value) { FMinValue = Value; }
  int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int64_t Value) { FMaxValue = Value; }

protected:
  void GetLimits(int64_t& Min, int64_t& Max) const override;

private:
  int64_t FMinValue = 0;
  int64_t FMaxValue = 0;
};

// ftFloat (also ftCurrency, ftSingle and ftExtended through the classes
// below): text with Precision significant digits (15 at creation). A value
// outside MinValue to MaxValue, when either is not 0, raises the range error.
class TFloatField : public TNumericField {
  RENOVO_CLASS(TFloatField)
public:
  explicit TFloatField(TComponent* AOwner);
  ~TFloatField() override;
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }
  // The value at the width the type stores.
  Extended AsExtended();
  void SetAsExtended(Extended V);
  void SetAsString(const String& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(renovo::Currency V) override;
  void SetAsBCD(const TBcd& V) override;

protected:
  String GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  renovo::Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;

private:
  int FPrecision = 15;
  bool FCurrency = false;
  double FMinValue = 0;
  double FMaxValue = 0;
};

// ftCurrency: a float field shown as money.
class TCurrencyField : public TFloatField {
  RENOVO_CLASS(TCurrencyField)
public:
  explicit TCurrencyField(TComponent* AOwner);
  ~TCurrencyField() override;
};

// ftSingle: 4-byte floating point; precision 7 at creation.
class TSingleField : public TFloatField {
  RENOVO_CLASS(TSingleField)
public:
  explicit TSingleField(TComponent* AOwner);
  ~TSingleField() override;
};

// ftExtended: 10-byte floating point; precision 18 at creation.
class TExtendedField : public TFloatField {
  RENOVO_CLASS(TExtendedField)
public:
  explicit TExtendedField(TComponent* AOwner);
  ~TExtendedField() override;
};

// ftBCD: a Currency value (native data: a TBcd); Size is the number of
// decimals of the native data (0 to 32, 4 at creation; a Currency holds 4). A value outside
// MinValue to MaxValue, when either is not 0, raises the range error.
class TBCDField : public TNumericField {
  RENOVO_CLASS(TBCDField)
public:
  explicit TBCDField(TComponent* AOwner);
  ~TBCDField() override;
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  renovo::Currency MinValue() const { return FMinValue; }
  void SetMinValue(renovo::Currency Value) { FMinValue = Value; }
  renovo::Currency MaxValue() const { return FMaxValue; }
  void SetMaxValue(renovo::Currency Value) { FMaxValue = Value; }
  void SetAsString(const String& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(renovo::Currency V) override;
  void SetAsBCD(const TBcd& V) override;

protected:
  String GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  renovo::Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  void CheckTypeSize(int Value) const override;

private:
  int FPrecision = 0;
  bool FCurrency = false;
  renovo::Currency FMinValue;
  renovo::Currency FMaxValue;
};

// ftFMTBcd: a TBcd of Precision digits with Size decimals (15 and 4 at
// creation). Values are rounded to Size decimals; one whose integer part
// needs more than Precision - Size digits raises "BCD overflow".
class TFMTBCDField : public TNumericField {
  RENOVO_CLASS(TFMTBCDField)
public:
  explicit TFMTBCDField(TComponent* AOwner);
  ~TFMTBCDField() override;
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  void SetAsString(const String& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(Currency V) override;
  void SetAsBCD(const TBcd& V) override;

protected:
  String GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  void CheckTypeSize(int Value) const override;

private:
  int FPrecision = 15;
};

// ftBoolean: text by DisplayValues, "True;False" at creation (the texts for
// True and False). Reading text accepts either text or a leading part of it,
// letter case aside.
class TBooleanField : public TField {
  RENOVO_CLASS(TBooleanField)
public:
  explicit TBooleanField(TComponent* AOwner);
  ~TBooleanField() override;
  const String& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& Value);
  void SetAsBoolean(bool V) override;
  void SetAsString(const String& V) override;

protected:
  bool GetAsBoolean() override;
  String GetAsString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;

private:
  String FDisplayValues;
  String FTextValues[2]; // False, True
};

// ftDateTime (ftDate and ftTime through the classes below). The native data
// is a TDateTimeRec: days (ftDate), milliseconds of the day (ftTime) or
// milliseconds since 0001-01-01 as a double (ftDateTime); DataConvert turns
// it into a TDateTime and back.
class TDateTimeField : public TField {
  RENOVO_CLASS(TDateTimeField)
public:
  explicit TDateTimeField(TComponent* AOwner);
  ~TDateTimeField() override;
  void SetAsDateTime(TDateTime V) override;
  void SetAsFloat(double V) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;
  void SetAsString(const String& V) override;

protected:
  TDateTime GetAsDateTime() override;
  double GetAsFloat() override;
  TSQLTimeStamp GetAsSQLTimeStamp() override;
  // DateTimeToStr, DateToStr or TimeToStr by type.
  String GetAsString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
};

class TDateField : public TDateTimeField {
  RENOVO_CLASS(TDateField)
public:
  explicit TDateField(TComponent* AOwner);
  ~TDateField() override;
};

class TTimeField : public TDateTimeField {
  RENOVO_CLASS(TTimeField)
public:
  explicit TTimeField(TComponent* AOwner);
  ~TTimeField() override;
};

// ftTimeStamp: a TSQLTimeStamp.
class TSQLTimeStampField : public TField {
  RENOVO_CLASS(TSQLTimeStampField)
public:
  explicit TSQLTimeStampField(TComponent* AOwner);
  ~TSQLTimeStampField() override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;
  void SetAsDateTime(TDateTime V) override;
  void SetAsString(const String& V) override;

protected:
  TSQLTimeStamp GetAsSQLTimeStamp() override;
  TDateTime GetAsDateTime() override;
  String GetAsString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
};

// ftTimeStampOffset: a TSQLTimeStampOffset.
class TSQLTimeStampOffsetField : public TField {
  RENOVO_CLASS(TSQLTimeStampOffsetField)
public:
  explicit TSQLTimeStampOffsetField(TComponent* AOwner);
  ~TSQLTimeStampOffsetField() override;
  void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;
  void SetAsDateTime(TDateTime V) override;

protected:
  TSQLTimeStampOffset GetAsSQLTimeStampOffset() override;
  TSQLTimeStamp GetAsSQLTimeStamp() override;
  TDateTime GetAsDateTime() override;
  String GetAsString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
};

// The base of ftBytes and ftVarBytes: bytes, shown as 8-bit text.
class TBinaryField : public TField {
  RENOVO_CLASS(TBinaryField)
public:
  explicit TBinaryField(TComponent* AOwner);
  ~TBinaryField() override;
  void SetAsString(const String& V) override;
  void SetAsAnsiString(const AnsiString& V) override;

protected:
  String GetAsString() override;
  AnsiString GetAsAnsiString() override;
  // An array of bytes.
  Variant GetAsVariant() override;
  // A byte array, or text as its 8-bit bytes.
  void SetVarValue(const Variant& V) override;
  void CheckTypeSize(int Value) const override;
};

// ftBytes: exactly Size bytes (shorter values are padded with zeros, longer
// ones cut). Size 16 at creation.
class TBytesField : public TBinaryField {
  RENOVO_CLASS(TBytesField)
public:
  explicit TBytesField(TComponent* AOwner);
  ~TBytesField() override;
  void SetAsBytes(const TBytes& V) override;

protected:
  TBytes GetAsBytes() override;
};

// ftVarBytes: up to Size bytes after a 2-byte length.
class TVarBytesField : public TBinaryField {
  RENOVO_CLASS(TVarBytesField)
public:
  explicit TVarBytesField(TComponent* AOwner);
  ~TVarBytesField() override;
  void SetAsBytes(const TBytes& V) override;

protected:
  TBytes GetAsBytes() override;
};

// ftBlob and the other blob types: a value of any length read and written
// through the data set's blob streams (CreateBlobStream). Modified tells
// whether a stream wrote the value of the current edit.
class TBlobField : public TField {
  RENOVO_CLASS(TBlobField)
public:
  explicit TBlobField(TComponent* AOwner);
  ~TBlobField() override;
  // The blob type is the field's data type; only blob types are accepted.
  TBlobType BlobType() const { return DataType(); }
  void SetBlobType(TBlobType Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // Bytes of the value.
  int64_t BlobSize();
  // Replaces the value with all of Stream, read from its start.
  void LoadFromStream(TStream& Stream);
  // Writes the value to Stream at its position.
  void SaveToStream(TStream& Stream);
  void SetAsBytes(const TBytes& V) override;
  void SetAsString(const String& V) override;
  void SetAsAnsiString(const AnsiString& V) override;
  // Empties the value.
  void Clear() override;

  // Whether Type is one of the blob types.
  static bool IsBlobType(TFieldType Type);

protected:
  TBytes GetAsBytes() override;
  String GetAsString() override;
  AnsiString GetAsAnsiString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  bool GetIsBlob() const override;
  void CheckTypeSize(int Value) const override;

private:
  // A stream over the value; raises SDataSetMissing without one.
  std::unique_ptr<TStream> OpenBlob(TBlobStreamMode Mode);
  bool FModified = false;
};

// ftMemo: 8-bit text in the process ANSI code page.
class TMemoField : public TBlobField {
  RENOVO_CLASS(TMemoField)
public:
  explicit TMemoField(TComponent* AOwner);
  ~TMemoField() override;

protected:
  Variant GetAsVariant() override;
};

// ftWideMemo: UTF-16 text, two bytes per character (little-endian).
class TWideMemoField : public TBlobField {
  RENOVO_CLASS(TWideMemoField)
public:
  explicit TWideMemoField(TComponent* AOwner);
  ~TWideMemoField() override;
  void SetAsString(const String& V) override;
  void SetAsAnsiString(const AnsiString& V) override;

protected:
  String GetAsString() override;
  AnsiString GetAsAnsiString() override;
  Variant GetAsVariant() override;
};

// ftGraphic: a blob that holds a picture.
class TGraphicField : public TBlobField {
  RENOVO_CLASS(TGraphicField)
public:
  explicit TGraphicField(TComponent* AOwner);
  ~TGraphicField() override;
};

// ftVariant: any Variant. The native data is a constructed Variant object:
// the data set assigns to it and reads from it, never copies its bytes.
class TVariantField : public TField {
  RENOVO_CLASS(TVariantField)
public:
  explicit TVariantField(TComponent* AOwner);
  ~TVariantField() override;
  void SetAsString(const String& V) override;
  void SetAsInteger(int32_t V) override;
  void SetAsLargeInt(int64_t V) override;
  void SetAsFloat(double V) override;
  void SetAsCurrency(Currency V) override;
  void SetAsBCD(const TBcd& V) override;
  void SetAsBoolean(bool V) override;
  void SetAsDateTime(TDateTime V) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;

protected:
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& V) override;
  String GetAsString() override;
  int32_t GetAsInteger() override;
  int64_t GetAsLargeInt() override;
  double GetAsFloat() override;
  Currency GetAsCurrency() override;
  TBcd GetAsBCD() override;
  bool GetAsBoolean() override;
  TDateTime GetAsDateTime() override;
  TSQLTimeStamp GetAsSQLTimeStamp() override;
};

} // namespace renovo
