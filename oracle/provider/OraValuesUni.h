// oracle/provider/OraValuesUni.h - the Oracle values that parameters, binds
// and record buffers share: NUMBER, the three TIMESTAMP kinds and the two
// INTERVAL kinds. Each works locally, on the byte codecs of oracle/client, or
// on an environment, through its call table; both give the same bytes.
#pragma once

#include "core/SharedObjects.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraNumberUni.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"

#include <cstdint>
#include <memory>

namespace renovo {

class TOCIDateTime;
class TOCIInterval;

// How a value holds its storage.
enum THandleType : uint8_t {
  htLocal,  // no environment: a local byte value of its own
  htNative, // on an environment: storage this value made and frees
  htShared, // storage of another owner (a parameter's value array, an object
            // attribute), never freed by this value
};

// The base of the Oracle values: the environment (a counted reference, nil
// locally), the null indicator and the handle type. Values are shared by
// reference count (TSharedObject) and take no lock; one value must not be
// used on two threads at once, since it uses its environment's single error
// handle.
class TOraValue : public TSharedObject {
  RENOVO_CLASS(TOraValue)
public:
  TOCIEnvironment* Environment() const { return FEnvironment; }
  THandleType HandleType() const { return FHandleType; }
  // Always this value's own indicator: -1 null, 0 not null. An owner whose
  // storage the value shares reads it from here.
  int16_t* IndicatorPtr() { return &FIndicator; }
  bool IsNull() const { return FIndicator == -1; }
  void SetIsNull(bool Value) { FIndicator = Value ? -1 : 0; }

  // A value on its own storage (htNative) lets it go to another owner: the
  // storage is no longer freed with the value. Other handle types stay.
  void ShareHandle();

protected:
  // Takes a reference to AEnvironment when it is given (htNative), else local.
  explicit TOraValue(TOCIEnvironment* AEnvironment);
  ~TOraValue() override;

  bool Local() const { return FEnvironment == nullptr; }
  // Both values stand on one environment, so the call table may join them.
  bool SameEnvironment(const TOraValue& Other) const {
    return FEnvironment && FEnvironment == Other.FEnvironment;
  }
  // The environment's call table and handles; only with an environment.
  TOCI8API& API() const;
  OCIEnv* hEnv() const { return FEnvironment->hOCIEnv(); }
  OCIError* hErr() const { return FEnvironment->hOCIError(); }
  bool UnicodeEnv() const { return FEnvironment->UnicodeEnv(); }
  // Raises EOraError for a status other than success (with information).
  void Check(sword Status) const;
  // Drops the old reference, takes one to AEnvironment and makes the value
  // htNative on it, or htLocal without one.
  void SwapEnvironment(TOCIEnvironment* AEnvironment);

  // No pointer to the indicator: it is always this one, and a value is read
  // once per record cell by the converters and field reads, so it stays
  // small and its indicator, buffer pointer and bytes close together.
  TOCIEnvironment* FEnvironment = nullptr; // counted: AddRef here, ReleaseRef when left
  int16_t FIndicator = -1;
  THandleType FHandleType = htLocal;
};

// One Oracle NUMBER in the call interface's 22 bytes: a count byte, then the
// NUMBER bytes as the server stores them. The buffer is the value's own,
// or, after SetOCINumberPtr, 22 bytes of another owner that every write lands
// in. Special values: minus infinity 1, 0x00 ("-~"); plus infinity 2, 0xFF,
// 0x65 ("~"). A failed write leaves the value as it was.
class TOraNumber : public TOraValue {
  RENOVO_CLASS(TOraNumber)
public:
  TOraNumber();
  // On AOCIEnvironment, local when it is nil.
  explicit TOraNumber(TOCIEnvironment* AOCIEnvironment);
  // On the context's environment, local when the context is nil.
  explicit TOraNumber(TOCISvcCtx* AOCISvcCtx);

  // A copy of the 22 bytes; writing them makes the value not null.
  OCINumber GetOCINumber() const;
  void SetOCINumber(const OCINumber& Value);
  OCINumber* OCINumberPtr() const { return reinterpret_cast<OCINumber*>(FOCINumberPtr); }
  // Uses Value's 22 bytes from now on (htShared); the indicator stays this
  // value's own.
  void SetOCINumberPtr(OCINumber* Value);

  // Text in the process settings' decimal separator, never starting with it
  // (0.5, -0.5); "~" and "-~" for the infinities; empty for null. On an
  // environment of a client below 8.1 the float with one fractional digit.
  String AsString() const;
  // AsString's characters into Out (LocalTextLength of them) when the local
  // codec makes them: for a value without an environment, and for one on an
  // environment of the Direct home, whose call table writes the codec's text
  // (no format, the process settings' separators). Returns their count (0
  // for null), or -1 for a value on a client library's environment.
  static constexpr int LocalTextLength = TOCINumber::MaxTextLength + 1;
  int LocalText(Char* Out) const;
  // The empty text makes the value null and leaves its bytes; "~" and "-~"
  // store the infinities. Other text is parsed with the mask that
  // OraNumberFormatMask builds; text that is no number raises (locally
  // EOraValueError "'<text>' is not a valid Oracle Number value").
  void SetAsString(const String& Value);
  // Raises EIntOverflow when the value lies outside the signed 32-bit range.
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  // 0 for null.
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  // NullBcd for null; the decimal of the bytes in both modes.
  TBcd AsBCD() const;
  void SetAsBCD(const TBcd& Value);

  // On the environment given (nil: local); bytes and null flag stay. A shared
  // buffer is copied into the value's own first.
  void SetEnvironment(TOCIEnvironment* AEnvironment);
  void Disconnect() override;

  // Dest's null flag becomes this value's; the bytes land in Dest's buffer
  // (an owner's when Dest shares one), through OCINumberAssign when both
  // stand on one environment.
  void Assign(const TOraNumber& Source);
  void AssignTo(TOraNumber& Dest) const;
  // Negative, 0 or positive: through OCINumberCmp when both stand on one
  // environment, else through the local codec. Null flags are not consulted.
  int Compare(const TOraNumber& Dest) const;

protected:
  ~TOraNumber() override;

private:
  const uint8_t* Bytes() const { return FOCINumberPtr + 1; }
  // The count byte; one above what a NUMBER has (from an owner's buffer)
  // raises SInvalidNumberBytes before anything reads past the 22 bytes.
  int Length() const;
  // Stores Value's 22 bytes and makes the value not null.
  void Store(const OCINumber& Value);

  uint8_t* FOCINumberPtr; // FOwnNumber, or the owner's 22 bytes (htShared)
  OCINumber FOwnNumber{};
};

// The format mask of the call interface's text conversion for Text, under the
// process settings' separators: S for a leading sign, D for the first decimal
// separator, G for a thousands separator after a digit and before the decimal
// separator, 9 for every other character; the exponent mask (one 9, D, 41
// nines, EEEE, with S before a signed text) once an e or E appears. Longer
// masks are cut to 63 characters (64 after a sign).
String OraNumberFormatMask(StringView Text);

// Shared by the time stamp and the interval: the call interface's descriptor
// of one value, made on demand, in a cell whose address binds and defines
// take.
class TOraDescriptorValue : public TOraValue {
  RENOVO_CLASS(TOraDescriptorValue)
public:
  uint32_t DescriptorType() const { return FDescriptorType; }

  // On the environment given (nil: local). A value is carried over through a
  // local copy of its parts; the null flag stays.
  void SetEnvironment(TOCIEnvironment* AEnvironment);
  void Disconnect() override;

protected:
  TOraDescriptorValue(TOCIEnvironment* AEnvironment, uint32_t ADescriptorType);
  ~TOraDescriptorValue() override;

  // With an environment: allocates the descriptor when the cell is empty
  // (the value is then htNative).
  void MakeDescriptor();
  // Frees a native descriptor, empties the cell; the value is null and
  // htNative afterwards. Checked raises the call's error.
  void FreeDescriptor(bool Checked);
  // Releases the storage of either mode; the value is null afterwards.
  void ReleaseStorage();
  // Releases the storage and takes a descriptor of another owner (htShared,
  // not null); nullptr leaves the value without storage. Needs an
  // environment for a descriptor.
  void TakeDescriptor(void* Descriptor);
  virtual void FreeLocal() = 0;
  // A local byte object with this (not null) value, and the value rebuilt
  // from such an object.
  virtual std::unique_ptr<TObject> SaveLocal() = 0;
  virtual void RestoreLocal(TObject& Saved) = 0;

  // The Compare and AssignTo of the time stamp and the interval (which
  // befriend this class), given their kind's call-table entry: through the
  // environment when both stand on one, else on their local values.
  // AssignValue leaves the settings alone: the caller has set Dest's type,
  // storage and settings first.
  template <class TValue, class TCall>
  static int CompareValues(TValue& Left, TValue& Right, TCall TOCI8API::*Compare);
  template <class TValue, class TCall>
  static void AssignValue(TValue& Source, TValue& Dest, TCall TOCI8API::*Assign);

  void* FDescriptor = nullptr; // the cell; its address goes to binds and defines
  uint32_t FDescriptorType;
};

// One TIMESTAMP (68), TIMESTAMP WITH TIME ZONE (69) or TIMESTAMP WITH LOCAL
// TIME ZONE (70) value. Text goes by an Oracle datetime format model (Format,
// the process settings' model when empty) with Precision fraction digits.
class TOraTimeStamp : public TOraDescriptorValue {
  RENOVO_CLASS(TOraTimeStamp)
public:
  // ADataType: dtSQLTimeStamp (24) or odtTimeStamp (109) give type 68,
  // odtTimeStampWithTZ (110) 69, odtTimeStampWithLTZ (111) 68 as well (a
  // holder that needs 70 sets it); any other code fails an assertion.
  explicit TOraTimeStamp(uint16_t ADataType);
  TOraTimeStamp(TOCIEnvironment* AOCIEnvironment, uint16_t ADataType);
  TOraTimeStamp(TOCISvcCtx* AOCISvcCtx, uint16_t ADataType);

  // Another type releases the storage: the value is null afterwards.
  void SetDescriptorType(uint32_t Value);
  // The descriptor, made on demand (nullptr locally).
  OCIDateTime* GetOCIDateTime();
  // A descriptor of another owner (htShared, not null); needs an environment.
  void SetOCIDateTime(OCIDateTime* Value);
  OCIDateTime** OCIDateTimePtr();
  const String& Format() const { return FFormat; }
  // The empty text stores the default model of the descriptor type.
  void SetFormat(const String& Value);
  uint8_t Precision() const { return FPrecision; }
  void SetPrecision(uint8_t Value) { FPrecision = Value; }
  // "+hh:mm". In a UTF-16 environment the call interface's name is read as
  // UTF-16. Type 68 raises ORA-01878.
  String TimeZone();

  // Empty for null. On an environment, ORA-01877 (the buffer is too small)
  // and conversion errors give the empty text.
  String AsString();
  // The empty text makes the value null; a refused text leaves the value as
  // it was. On an environment the text is read into a fresh descriptor; a
  // shared value copies it into its owner's.
  void SetAsString(const String& Value);
  // 0 for null; before 1899-12-30 the time moves away from zero.
  TDateTime AsDateTime();
  void SetAsDateTime(TDateTime Value);
  // The null SQL time stamp for null; Fractions are milliseconds.
  TSQLTimeStamp AsTimeStamp();
  void SetAsTimeStamp(const TSQLTimeStamp& Value);

  void Assign(TOraTimeStamp& Source);
  // Dest takes this value's type unless Dest is 70 or this value is 68, then
  // its format (its own default when this one is empty), precision, null
  // flag and value; values of different types go through their parts.
  void AssignTo(TOraTimeStamp& Dest);
  // Through OCIDateTimeCompare when both stand on one environment (nulls
  // included); otherwise a null side or different types raise ORA-01870.
  int Compare(TOraTimeStamp& Dest);

  // FSec in nanoseconds; TimeZone "[+|-]h:m" (type 69; empty: the local
  // zone). The value is not null afterwards.
  void Construct(int Year, int Month, int Day, int Hour, int Min, int Sec, uint32_t FSec,
                 const String& TimeZone);
  void GetDate(int& Year, int& Month, int& Day);
  void GetTime(int& Hour, int& Min, int& Sec, uint32_t& FSec);
  // Keeps the time and the zone; a zone that cannot be read is left empty.
  void SetDate(int Year, int Month, int Day);
  void SetTime(int Hour, int Min, int Sec, uint32_t FSec);
  void GetTimeZoneOffset(int& TZHour, int& TZMin);
  // Rebuilds the value in the zone TZHour:TZMin; raises
  // EOraValueError SInvalidOraTimeStamp
  // when the result does not check.
  void SetTimeZoneOffset(int TZHour, int TZMin);

protected:
  ~TOraTimeStamp() override;
  void FreeLocal() override;
  std::unique_ptr<TObject> SaveLocal() override;
  void RestoreLocal(TObject& Saved) override;

private:
  void MakeStorage();
  TOCIDateTime& LocalValue();
  // A local copy of this (not null) value of its own type, rebuilt from its
  // parts.
  std::unique_ptr<TOCIDateTime> LocalCopy();
  // Construct from a local value's parts (and zone, for type 69).
  void ConstructFrom(const TOCIDateTime& Value);
  void Validate();

  friend class TOraDescriptorValue; // CompareValues, AssignValue

  std::unique_ptr<TOCIDateTime> FLocalDateTime;
  uint8_t FPrecision = 6;
  String FFormat;
};

// One INTERVAL YEAR TO MONTH (62) or DAY TO SECOND (63) value, written as
// text with LeadPrecision digits of the years or days and FracPrecision
// digits of the fraction.
class TOraInterval : public TOraDescriptorValue {
  RENOVO_CLASS(TOraInterval)
public:
  // ADataType: odtIntervalYM (112) gives 62, odtIntervalDS (113) 63; any
  // other code fails an assertion.
  explicit TOraInterval(uint16_t ADataType);
  TOraInterval(TOCIEnvironment* AOCIEnvironment, uint16_t ADataType);
  TOraInterval(TOCISvcCtx* AOCISvcCtx, uint16_t ADataType);

  // Another type releases the storage: the value is null afterwards.
  void SetDescriptorType(uint32_t Value);
  OCIInterval* GetOCIInterval();
  void SetOCIInterval(OCIInterval* Value);
  OCIInterval** OCIIntervalPtr();
  uint8_t LeadPrecision() const { return FLeadPrecision; }
  void SetLeadPrecision(uint8_t Value);
  uint8_t FracPrecision() const { return FFracPrecision; }
  void SetFracPrecision(uint8_t Value);

  String AsString();
  // The empty text makes the value null and keeps the descriptor; a parsed
  // value that does not check raises
  // EOraValueError SInvalidInterval.
  void SetAsString(const String& Value);

  void Assign(TOraInterval& Source);
  // Dest takes this value's kind, precisions, null flag and value.
  void AssignTo(TOraInterval& Dest);
  // Through OCIIntervalCompare when both stand on one environment (nulls
  // included); otherwise a null side or another kind raise ORA-01870.
  int Compare(TOraInterval& Dest);

  // The fields of the value's kind; locally the other kind's fields raise
  // EInvalidCast. FSec in nanoseconds. A set on an environment starts from a
  // cleared descriptor; the value is not null afterwards.
  void GetYearMonth(int& Year, int& Month);
  void SetYearMonth(int Year, int Month);
  void GetDaySecond(int& Day, int& Hour, int& Min, int& Sec, int& FSec);
  void SetDaySecond(int Day, int Hour, int Min, int Sec, int FSec);

protected:
  ~TOraInterval() override;
  void FreeLocal() override;
  std::unique_ptr<TObject> SaveLocal() override;
  void RestoreLocal(TObject& Saved) override;

private:
  void MakeStorage();
  TOCIInterval& LocalValue();
  void ClearDescriptor();
  // A local copy of this (not null) value, rebuilt from its fields.
  std::unique_ptr<TOCIInterval> LocalCopy();
  // Writes the fields of a local value of this kind.
  void SetFieldsFrom(TOCIInterval& Value);

  friend class TOraDescriptorValue; // CompareValues, AssignValue

  std::unique_ptr<TOCIInterval> FLocalInterval;
  uint8_t FFracPrecision = 6;
  uint8_t FLeadPrecision = 2;
};

} // namespace renovo
