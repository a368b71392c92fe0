// oracle/client/OraDateTimeUni.h - Oracle DATE and TIMESTAMP values (plain,
// with time zone, with local time zone) in their 7, 11 or 13 bytes: parts,
// zones, order, checks and text by Oracle format models; the time-zone
// region table and the routines that move zoned bytes between zone time and
// UTC. The same bytes are the values on Oracle's wire.
#pragma once

#include "oracle/client/OraCallUni.h"
#include "rtl/System.h"

#include <cstdint>

namespace renovo {

// A time-zone region: its id as stored in bytes 11 and 12 (the low byte,
// with bit 7 set, in byte 11) and its standard offset (the minute is never
// negative; a region west of UTC with minutes lies Hour:Minute west).
struct TTimeZoneRegion {
  uint16_t Id;
  int8_t Hour;
  uint8_t Minute;
};

extern const TTimeZoneRegion TimeZoneRegions[];
extern const int TimeZoneRegionCount;
// The index of the region Id in TimeZoneRegions, -1 when absent.
int FindTimeZoneRegion(uint16_t Id);

// Parts of a date and time. Years run from -4712 to 9999 without a year 0
// (-1 is the year before 1); the calendar is the Gregorian one throughout.
struct TOraDateTimeParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  uint32_t FSec = 0; // nanoseconds
};

// The names a date language gives the elements of a format model: the
// months (MON, MONTH), the days from Sunday on (DY, DAY), the meridians
// (AM, PM, A.M., P.M.) and the eras (AD, BC, A.D., B.C.). MONTH and DAY pad
// to their longest name. Text is read without regard to letter case.
struct TOraDateLanguage {
  String ShortMonths[12];
  String LongMonths[12];
  String ShortDays[7];
  String LongDays[7];
  String Meridians[4];
  String Eras[4];
};

// One TIMESTAMP value of a descriptor type (68, 69 or 70) in byte form:
// empty (null), 7 bytes (no fraction), 11 bytes, or 13 with the zone. A type
// 69 value holds UTC and its zone; a type 70 value holds the time of the
// server's zone (-7:00 until SetServerTZ). Parts given to and taken from a
// type 69 value are in its zone, those of a type 70 value in the local zone.
// Not thread-safe.
class TOCIDateTime : public TObject {
  RENOVO_CLASS(TOCIDateTime)
public:
  explicit TOCIDateTime(uint32_t DescriptorType);
  ~TOCIDateTime() override;

  bool IsNull() const { return FValue.empty(); }
  const TBytes& Value() const { return FValue; }
  // Takes 0, 7, 11 or 13 bytes; other lengths raise "Invalid length %d of a
  // date or timestamp value".
  void SetValue(const TBytes& Value);
  uint32_t DescriptorType() const { return FDescriptorType; }
  int FracPrecision() const { return FFracPrecision; }
  void SetFracPrecision(int Value);
  // The server zone of a type 70 value.
  void SetServerTZ(int Hour, int Minute);
  // The server zone in minutes east of UTC.
  int GetServerTZOffset() const { return FServerTZHour * 60 + FServerTZMinute; }
  virtual void SetValueLength(int N);

  // Copies the whole value, its precision, type and server zone. Raises
  // ORA-01870 when the classes differ.
  void Assign(const TOCIDateTime& Source);
  // -1, 0 or 1 by the bytes from the first, a missing byte counting as 0;
  // the zone bytes of a type 69 value take no part, so equal instants in
  // different zones are equal. Different types or a null side raise ORA-01870.
  int Compare(const TOCIDateTime& Other) const;
  // The call interface's datetime check bits of the stored value; 0 when valid.
  uint32_t Check() const;

  // Sets the value from parts; TimeZone (type 69) is "[+|-]h:m" or empty for
  // the local zone's current offset. Raises the ORA message of the first
  // part out of range.
  void Construct(int Year, int Month, int Day, int Hour, int Minute, int Second, uint32_t FSec,
                 StringView TimeZone);
  void GetDate(int& Year, int& Month, int& Day) const;
  void SetDate(int Year, int Month, int Day);
  void GetTime(int& Hour, int& Minute, int& Second, uint32_t& FSec) const;
  void SetTime(int Hour, int Minute, int Second, uint32_t FSec);
  // Type 69: the stored zone (0:00 for a null or short value or an unknown
  // region); type 70: the local zone's current offset; type 68 raises
  // ORA-01878.
  void GetTimeZoneOffset(int& TZHour, int& TZMinute) const;
  // Type 69 only (others raise ORA-01878): stores the zone bytes; the stored
  // UTC time stays.
  void SetTimeZoneOffset(int TZHour, int TZMinute);
  // "+hh:mm" or "-hh:mm".
  String GetTimeZoneName() const;

  // Text by an Oracle datetime format model; an empty model is the one the
  // process settings give (with the zone for type 69). FSPrec is the digits
  // of FF without a digit (0: the value's precision). Names are Language's,
  // else the process settings' months and days with English meridians and
  // eras.
  String ToString(StringView Fmt, int FSPrec, const TOraDateLanguage* Language = nullptr) const;
  // Sets the value from text by a format model; the value stays as it was
  // when the text is refused (with the ORA message of the first problem).
  // Text left over after the model, other than blanks, is refused. Names
  // are read as ToString writes them.
  void Parse(StringView DateStr, StringView Fmt, const TOraDateLanguage* Language = nullptr);

  // The byte routines below applied to this value.
  void DropTimeZone();
  void ShiftAndDropTimeZone(int Minutes);

private:
  TOraDateTimeParts ZoneParts() const;
  TOraDateTimeParts PartsForSetting();
  void StoreZoneParts(TOraDateTimeParts Parts);
  int ZoneShift() const;

  TBytes FValue;
  uint8_t FFracPrecision = 9;
  uint32_t FDescriptorType;
  int FServerTZHour = 0;
  int FServerTZMinute = 0;
};

// Byte routines of zoned values, used on values sent and received by the
// Direct network layer. Only 13-byte values carry a zone.
//
// Zone bytes, hour/minute form: zone hour + 20 (bit 6 set: the date and time
// have been moved to zone time), zone minute + 60. Region form: byte 11 has
// bit 7 set; the two low bits of byte 12 mark zone time.
//
// Moves the date and time to zone time and marks it (nothing when Flag is
// false or Length is not 13).
void ShiftToZoneTime(uint8_t* Value, int Length, bool Flag);
// Moves a marked value back to UTC and clears the mark.
void ShiftToUTC(uint8_t* Value, int Length);
// Makes a 13-byte value a plain TIMESTAMP in its zone's time: a value moved
// to zone time loses its zone bytes, any other is moved by its zone first.
void DropTimeZoneBytes(uint8_t* Value, int& Length);
// Adds Minutes, drops the zone bytes and cuts the value to 11 bytes, or 7
// when the fraction is 0.
void ShiftAndDropTimeZoneBytes(uint8_t* Value, int& Length, int Minutes);
// The local zone's current offset in minutes east of UTC (daylight saving
// time included).
int GetLocalTZOffset();

// The bytes of P as a DATE (7) or, with Fraction, as a TIMESTAMP with its
// nanoseconds (11), at V; P's fields must be in range.
void WriteOraDateTimeBytes(uint8_t* V, const TOraDateTimeParts& P, bool Fraction);

// Calendar routines over years -4712..9999 (no year 0, Gregorian rules).
int DaysInMonth(int Year, int Month);
int DaysInYear(int Year);
// The day number of January 1 of Year; day numbers count days, so the
// difference of two is the days between them.
int StartOfYear(int Year);
// Day of the year, 1..366.
int DayOfYearOf(int Year, int Month, int Day);
// The ISO week: weeks start on Monday and week 1 holds the year's first
// Thursday. WeekYear gets the year the week belongs to.
int WeekOfYearOf(int Year, int Month, int Day, int& WeekYear);
int SecondsOfDay(int Hour, int Minute, int Second);

} // namespace renovo
