// oracle/client/OraIntervalUni.h - Oracle INTERVAL YEAR TO MONTH (5 bytes)
// and INTERVAL DAY TO SECOND (11 bytes) values: fields, checks, order and
// text. The same bytes are the values on Oracle's wire.
#pragma once

#include "rtl/System.h"

#include <cstdint>

namespace renovo {

// One interval value in byte form; empty means null. All fields of a value
// carry the same sign. Not thread-safe.
class TOCIInterval : public TObject {
  RENOVO_CLASS(TOCIInterval)
public:
  ~TOCIInterval() override;

  bool IsNull() const { return FValue.empty(); }
  const TBytes& Value() const { return FValue; }
  // Takes an empty array or one of the kind's length; other lengths raise
  // SInvalidIntervalLength.
  void SetValue(const TBytes& Value);
  // Digits of the years or days (1..9; 0 counts as 1); 2 after creation.
  int LeadPrecision() const { return FLeadPrecision; }
  void SetLeadPrecision(int Value);
  // Digits of the fraction of a second; 6 after creation.
  int FracPrecision() const { return FFracPrecision; }
  void SetFracPrecision(int Value);

  // Sets the value to a zero interval of its kind.
  void AllocValue();
  // The call interface's interval check bits; 0 when valid (and for null).
  virtual uint32_t Check() const = 0;
  // Sets the value from text; a refused text leaves the value as it was
  // and raises the ORA message of the first field in error.
  virtual void Parse(StringView Value) = 0;
  // The text of the value: a sign, then the fields with Precision digits of
  // the leading field and Scale digits of the fraction (each 1..9, 0 meaning
  // 1). A null value gives empty text; fields of different signs raise
  // SInvalidInterval.
  virtual String ToString(int Precision, int Scale) const = 0;
  // Sets the value from a NUMBER of years (YEAR TO MONTH) or days (DAY TO
  // SECOND), rounded half away from zero to the last field.
  virtual void FromNumber(const uint8_t* Number, int Length) = 0;

  // Copies bytes and precisions; another class raises ORA-01870.
  void Assign(const TOCIInterval& Source);
  // -1, 0 or 1 in the order of the intervals; another class or a null side
  // raises ORA-01870.
  int Compare(const TOCIInterval& Other) const;

protected:
  explicit TOCIInterval(int ValueLength);
  int ValueLength() const { return FValueLength; }
  // The bytes to write into, allocated when null.
  uint8_t* Bytes();

  TBytes FValue;
  uint8_t FLeadPrecision = 2;
  uint8_t FFracPrecision = 6;

private:
  int FValueLength;
};

class TOCIIntervalYM : public TOCIInterval {
  RENOVO_CLASS(TOCIIntervalYM)
public:
  static constexpr int Length = 5;
  TOCIIntervalYM();
  ~TOCIIntervalYM() override;

  void SetYearMonth(int Year, int Month);
  // Zeros for a null value.
  void GetYearMonth(int& Year, int& Month) const;

  uint32_t Check() const override;
  void Parse(StringView Value) override;
  String ToString(int Precision, int Scale = 0) const override;
  void FromNumber(const uint8_t* Number, int Length) override;
};

class TOCIIntervalDS : public TOCIInterval {
  RENOVO_CLASS(TOCIIntervalDS)
public:
  static constexpr int Length = 11;
  TOCIIntervalDS();
  ~TOCIIntervalDS() override;

  // FSecond in nanoseconds.
  void SetDaySecond(int Day, int Hour, int Minute, int Second, int FSecond);
  // Zeros for a null value.
  void GetDaySecond(int& Day, int& Hour, int& Minute, int& Second, int& FSecond) const;

  uint32_t Check() const override;
  void Parse(StringView Value) override;
  String ToString(int Precision, int Scale) const override;
  void FromNumber(const uint8_t* Number, int Length) override;
};

} // namespace renovo
