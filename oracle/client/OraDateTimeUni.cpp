// oracle/client/OraDateTimeUni.cpp - DATE and TIMESTAMP bytes and their text.
//
// Bytes: 0 century + 100 and 1 year of the century + 100 (both toward zero,
// so -4712 is 53 88), 2 month, 3 day, 4-6 hour, minute and second + 1,
// 7-10 nanoseconds big-endian, 11-12 the zone (see the header). A value is
// kept at the length it needs: 7 without fraction and zone, 11 with a
// fraction, 13 with a zone (always 13 for type 69).
//
// Calendar arithmetic runs on day numbers of rtl's calendar after lifting
// the year by 8000 (a whole number of 400-year cycles), so years back to
// -4712 keep their weekdays and leap years; Oracle's year -1 is the
// astronomical year 0.
#include "oracle/client/OraDateTimeUni.h"

#include "oracle/client/OraConsts.h"
#include "platform/Clock.h"
#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TOCIDateTime, TObject)

static constexpr int DateLength = 7;
static constexpr int TimeStampLength = 11;
static constexpr int ZonedLength = 13;
static constexpr int YearLift = 8000;
static constexpr uint8_t ZoneTimeMark = 0x40;    // byte 11, hour/minute form
static constexpr uint8_t RegionMark = 0x80;      // byte 11
static constexpr uint8_t RegionZoneTimeMark = 3; // byte 12, region form
static constexpr int MinYear = -4712;
static constexpr int MaxYear = 9999;

// ---------------------------------------------------------------------------
// Time-zone regions

// Region ids with their standard offsets. Oracle numbers its regions in the
// time-zone file of the server; these are the ids known to this library, and
// a value with any other region reads as 0:00.
const TTimeZoneRegion TimeZoneRegions[] = {
    {0x7880, 1, 0}, {0xB080, 2, 0},   {0xF480, 0, 0},  {0x4481, 1, 0},
    {0xAC80, 3, 0}, {0xD881, -3, 30}, {0x2084, 3, 30}, {0x608F, 13, 45},
};
const int TimeZoneRegionCount = sizeof(TimeZoneRegions) / sizeof(TimeZoneRegions[0]);

int FindTimeZoneRegion(uint16_t Id) {
  for (int I = 0; I < TimeZoneRegionCount; ++I)
    if (TimeZoneRegions[I].Id == Id)
      return I;
  return -1;
}

static int RegionOffset(int Index) {
  if (Index < 0)
    return 0;
  const TTimeZoneRegion& R = TimeZoneRegions[Index];
  return R.Hour < 0 ? R.Hour * 60 - R.Minute : R.Hour * 60 + R.Minute;
}

// ---------------------------------------------------------------------------
// Calendar

static int AstronomicalYear(int Year) {
  return Year > 0 ? Year : Year + 1;
}
static int OracleYear(int Astronomical) {
  return Astronomical > 0 ? Astronomical : Astronomical - 1;
}

static int64_t OraDayNumber(int Year, int Month, int Day) {
  return DayNumber(AstronomicalYear(Year) + YearLift, Month, Day);
}

static void DecodeOraDayNumber(int64_t Number, int& Year, int& Month, int& Day) {
  int Lifted;
  DecodeDayNumber(static_cast<int32_t>(Number), Lifted, Month, Day);
  Year = OracleYear(Lifted - YearLift);
}

int DaysInMonth(int Year, int Month) {
  return DaysInAMonth(AstronomicalYear(Year), Month);
}
int DaysInYear(int Year) {
  return IsLeapYear(AstronomicalYear(Year)) ? 366 : 365;
}
int StartOfYear(int Year) {
  return static_cast<int>(OraDayNumber(Year, 1, 1));
}

int DayOfYearOf(int Year, int Month, int Day) {
  return static_cast<int>(OraDayNumber(Year, Month, Day) - OraDayNumber(Year, 1, 1)) + 1;
}

// 1 Monday .. 7 Sunday (day 1 of rtl's calendar, 0001-01-01, is a Monday);
// unchecked bytes may give days before day 1.
static int IsoWeekday(int64_t Number) {
  return static_cast<int>(((Number - 1) % 7 + 7) % 7) + 1;
}

int WeekOfYearOf(int Year, int Month, int Day, int& WeekYear) {
  // The week belongs to the year of its Thursday.
  const int64_t Number = OraDayNumber(Year, Month, Day);
  const int64_t Thursday = Number + 4 - IsoWeekday(Number);
  int M, D;
  DecodeOraDayNumber(Thursday, WeekYear, M, D);
  return static_cast<int>((Thursday - OraDayNumber(WeekYear, 1, 1)) / 7) + 1;
}

int SecondsOfDay(int Hour, int Minute, int Second) {
  return (Hour * 60 + Minute) * 60 + Second;
}

int GetLocalTZOffset() {
  return Clock().LocalTimeZone(Clock().UnixTimeMs() / 1000).OffsetMinutes;
}

// ---------------------------------------------------------------------------
// Bytes

static uint32_t ReadBE32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

static void WriteBE32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V >> 24);
  P[1] = uint8_t(V >> 16);
  P[2] = uint8_t(V >> 8);
  P[3] = uint8_t(V);
}

// Zeros for a null or short value.
static TOraDateTimeParts ReadParts(const uint8_t* V, int Length) {
  TOraDateTimeParts P;
  if (Length < DateLength)
    return P;
  P.Year = V[0] * 100 + V[1] - 10100;
  P.Month = V[2];
  P.Day = V[3];
  P.Hour = V[4] - 1;
  P.Minute = V[5] - 1;
  P.Second = V[6] - 1;
  if (Length >= TimeStampLength)
    P.FSec = ReadBE32(V + 7);
  return P;
}

static void WriteDate(uint8_t* V, int Year, int Month, int Day) {
  V[0] = static_cast<uint8_t>(Year / 100 + 100);
  V[1] = static_cast<uint8_t>(Year % 100 + 100);
  V[2] = static_cast<uint8_t>(Month);
  V[3] = static_cast<uint8_t>(Day);
}

static void WriteTime(uint8_t* V, int Hour, int Minute, int Second) {
  V[4] = static_cast<uint8_t>(Hour + 1);
  V[5] = static_cast<uint8_t>(Minute + 1);
  V[6] = static_cast<uint8_t>(Second + 1);
}

void WriteOraDateTimeBytes(uint8_t* V, const TOraDateTimeParts& P, bool Fraction) {
  WriteDate(V, P.Year, P.Month, P.Day);
  WriteTime(V, P.Hour, P.Minute, P.Second);
  if (Fraction)
    WriteBE32(V + DateLength, P.FSec);
}

// Date, hour and minute moved by Minutes; seconds and fraction stay.
static void ShiftParts(TOraDateTimeParts& P, int64_t Minutes) {
  if (Minutes == 0)
    return;
  int64_t Total = OraDayNumber(P.Year, P.Month, P.Day) * 1440 + P.Hour * 60 + P.Minute + Minutes;
  int64_t Day = Total / 1440;
  int64_t Rest = Total % 1440;
  if (Rest < 0) {
    Rest += 1440;
    --Day;
  }
  DecodeOraDayNumber(Day, P.Year, P.Month, P.Day);
  P.Hour = static_cast<int>(Rest / 60);
  P.Minute = static_cast<int>(Rest % 60);
}

static void ShiftBytes(uint8_t* V, int Minutes) {
  if (Minutes == 0)
    return;
  TOraDateTimeParts P = ReadParts(V, DateLength);
  ShiftParts(P, Minutes);
  WriteDate(V, P.Year, P.Month, P.Day);
  WriteTime(V, P.Hour, P.Minute, P.Second);
}

static bool IsRegion(const uint8_t* V) {
  return (V[11] & RegionMark) != 0;
}
static uint16_t RegionId(const uint8_t* V) {
  return static_cast<uint16_t>(V[11] | (V[12] & ~RegionZoneTimeMark) << 8);
}
// The zone offset in minutes of the zone bytes at V (13 bytes).
static int ZoneBytesOffset(const uint8_t* V) {
  if (IsRegion(V))
    return RegionOffset(FindTimeZoneRegion(RegionId(V)));
  return ((V[11] & ~ZoneTimeMark) - 20) * 60 + (V[12] - 60);
}
static bool IsMovedToZoneTime(const uint8_t* V) {
  return IsRegion(V) ? (V[12] & RegionZoneTimeMark) != 0 : (V[11] & ZoneTimeMark) != 0;
}

void ShiftToZoneTime(uint8_t* Value, int Length, bool Flag) {
  if (!Flag || Length != ZonedLength || IsMovedToZoneTime(Value))
    return;
  const int Offset = ZoneBytesOffset(Value);
  if (IsRegion(Value))
    Value[12] |= RegionZoneTimeMark;
  else
    Value[11] |= ZoneTimeMark;
  ShiftBytes(Value, Offset);
}

void ShiftToUTC(uint8_t* Value, int Length) {
  if (Length != ZonedLength || !IsMovedToZoneTime(Value))
    return;
  if (IsRegion(Value))
    Value[12] &= static_cast<uint8_t>(~RegionZoneTimeMark);
  else
    Value[11] &= static_cast<uint8_t>(~ZoneTimeMark);
  ShiftBytes(Value, -ZoneBytesOffset(Value));
}

void ShiftAndDropTimeZoneBytes(uint8_t* Value, int& Length, int Minutes) {
  if (Length < DateLength)
    return;
  ShiftBytes(Value, Minutes);
  if (Length >= ZonedLength)
    Value[11] = Value[12] = 0;
  Length = Length >= TimeStampLength && ReadBE32(Value + 7) != 0 ? TimeStampLength : DateLength;
}

void DropTimeZoneBytes(uint8_t* Value, int& Length) {
  if (Length != ZonedLength)
    return;
  ShiftAndDropTimeZoneBytes(Value, Length, IsMovedToZoneTime(Value) ? 0 : ZoneBytesOffset(Value));
}

// ---------------------------------------------------------------------------
// The value

TOCIDateTime::TOCIDateTime(uint32_t DescriptorType) : FDescriptorType(DescriptorType) {
  RENOVO_ASSERT(DescriptorType == OCI_DTYPE_TIMESTAMP || DescriptorType == OCI_DTYPE_TIMESTAMP_TZ ||
                DescriptorType == OCI_DTYPE_TIMESTAMP_LTZ);
  if (DescriptorType == OCI_DTYPE_TIMESTAMP_LTZ)
    FServerTZHour = -7;
}

TOCIDateTime::~TOCIDateTime() = default;

void TOCIDateTime::SetValue(const TBytes& Value) {
  const size_t N = Value.size();
  if (N != 0 && N != DateLength && N != TimeStampLength && N != ZonedLength)
    throw EOraValueError(FormatRes(SInvalidDateTimeLength, {static_cast<int>(N)}));
  FValue = Value;
}

void TOCIDateTime::SetFracPrecision(int Value) {
  RENOVO_ASSERT(Value >= 0 && Value <= 9);
  FFracPrecision = static_cast<uint8_t>(Value);
}

void TOCIDateTime::SetServerTZ(int Hour, int Minute) {
  FServerTZHour = Hour;
  FServerTZMinute = Minute;
}

void TOCIDateTime::SetValueLength(int N) {
  FValue.resize(static_cast<size_t>(N));
}

void TOCIDateTime::Assign(const TOCIDateTime& Source) {
  if (Source.ClassType() != ClassType())
    RaiseOra(SOraNotComparable);
  FValue = Source.FValue;
  FFracPrecision = Source.FFracPrecision;
  FDescriptorType = Source.FDescriptorType;
  FServerTZHour = Source.FServerTZHour;
  FServerTZMinute = Source.FServerTZMinute;
}

int TOCIDateTime::Compare(const TOCIDateTime& Other) const {
  if (Other.FDescriptorType != FDescriptorType || IsNull() || Other.IsNull())
    RaiseOra(SOraNotComparable);
  // Zone bytes take no part: a zoned value holds UTC (a value moved to zone
  // time is moved back first), and a value of another type is read without
  // its zone.
  uint8_t Mine[ZonedLength] = {}, Theirs[ZonedLength] = {};
  std::memcpy(Mine, FValue.data(), std::min<size_t>(FValue.size(), ZonedLength));
  std::memcpy(Theirs, Other.FValue.data(), std::min<size_t>(Other.FValue.size(), ZonedLength));
  if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ) {
    ShiftToUTC(Mine, static_cast<int>(FValue.size()));
    ShiftToUTC(Theirs, static_cast<int>(Other.FValue.size()));
  }
  for (size_t I = 0; I < TimeStampLength; ++I) {
    const int A = Mine[I];
    const int B = Theirs[I];
    if (A != B)
      return A < B ? -1 : 1;
  }
  return 0;
}

uint32_t TOCIDateTime::Check() const {
  if (IsNull())
    return 0;
  const TOraDateTimeParts P = ReadParts(FValue.data(), static_cast<int>(FValue.size()));
  uint32_t Bits = 0;
  if (P.Day == 0)
    Bits |= 3;
  else if (P.Day > (P.Month >= 1 && P.Month <= 12 ? DaysInMonth(P.Year, P.Month) : 31))
    Bits |= 1;
  if (P.Month == 0)
    Bits |= 12;
  else if (P.Month > 12)
    Bits |= 4;
  if (P.Year > MaxYear)
    Bits |= 16;
  else if (P.Year < MinYear)
    Bits |= 48;
  if (P.Year == 0)
    Bits |= 0x2000;
  // The century and year bytes are excess-100 with one sign: a year byte of
  // the other sign gives a year that has another stored form.
  const uint8_t Century = FValue[0], YearInCentury = FValue[1];
  if (YearInCentury < 1 || YearInCentury > 199 || (Century > 100 && YearInCentury < 100) ||
      (Century < 100 && YearInCentury > 100))
    Bits |= 16;
  // A time byte of 0 lies below the range: the "below valid" bit joins.
  if (P.Hour < 0)
    Bits |= 0xC0;
  else if (P.Hour > 23)
    Bits |= 0x40;
  if (P.Minute < 0)
    Bits |= 0x300;
  else if (P.Minute > 59)
    Bits |= 0x100;
  if (P.Second < 0)
    Bits |= 0xC00;
  else if (P.Second > 59 || P.FSec > 999999999)
    Bits |= 0x400;
  if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ && FValue.size() >= ZonedLength &&
      !IsRegion(FValue.data())) {
    const int H = (FValue[11] & ~ZoneTimeMark) - 20, M = FValue[12] - 60;
    if (H < -12 || H > 14 || M > 59 || M < -59 || (H > 0 && M < 0) || (H < 0 && M > 0))
      Bits |= 0x4000;
  }
  return Bits;
}

// Minutes to add to the stored parts to get the parts in the value's zone.
int TOCIDateTime::ZoneShift() const {
  switch (FDescriptorType) {
  case OCI_DTYPE_TIMESTAMP_TZ:
    if (FValue.size() < ZonedLength || IsMovedToZoneTime(FValue.data()))
      return 0;
    return ZoneBytesOffset(FValue.data());
  case OCI_DTYPE_TIMESTAMP_LTZ:
    return GetLocalTZOffset() - GetServerTZOffset();
  default:
    return 0;
  }
}

TOraDateTimeParts TOCIDateTime::ZoneParts() const {
  TOraDateTimeParts P = ReadParts(FValue.data(), static_cast<int>(FValue.size()));
  if (!IsNull())
    ShiftParts(P, ZoneShift());
  return P;
}

// Stores parts given in the value's zone (its zone bytes already set).
void TOCIDateTime::StoreZoneParts(TOraDateTimeParts P) {
  ShiftParts(P, -ZoneShift());
  if (FValue.size() < DateLength) {
    FValue.assign(DateLength, 0);
    WriteTime(FValue.data(), 0, 0, 0);
  }
  if (P.FSec != 0 && FValue.size() < TimeStampLength)
    FValue.resize(TimeStampLength);
  WriteDate(FValue.data(), P.Year, P.Month, P.Day);
  WriteTime(FValue.data(), P.Hour, P.Minute, P.Second);
  if (FValue.size() >= TimeStampLength)
    WriteBE32(FValue.data() + 7, P.FSec);
  // Cut to the length the value needs.
  size_t Needed = DateLength;
  if (FValue.size() >= ZonedLength &&
      (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ || FValue[11] != 0 || FValue[12] != 0))
    Needed = ZonedLength;
  else if (FValue.size() >= TimeStampLength && P.FSec != 0)
    Needed = TimeStampLength;
  FValue.resize(Needed);
}

static void CheckDateParts(int Year, int Month, int Day) {
  if (Year == 0 || Year < MinYear || Year > MaxYear)
    RaiseOra(SOraYearRange);
  if (Month < 1 || Month > 12)
    RaiseOra(SOraInvalidMonth);
  if (Day < 1 || Day > 31)
    RaiseOra(SOraDayOfMonthRange);
  if (Day > DaysInMonth(Year, Month))
    RaiseOra(SOraDateNotValidForMonth);
}

static void CheckTimeParts(int Hour, int Minute, int Second, uint32_t FSec) {
  if (Hour < 0 || Hour > 23)
    RaiseOra(SOraHour24Range);
  if (Minute < 0 || Minute > 59)
    RaiseOra(SOraMinuteRange);
  if (Second < 0 || Second > 59)
    RaiseOra(SOraSecondRange);
  if (FSec > 999999999)
    RaiseOra(SOraFractionRange);
}

// "[+|-]h:[+|-]m" (blanks around it allowed): the zone in hours and minutes,
// the minute taking the hour's sign.
static void ParseZoneText(StringView Text, int& Hour, int& Minute) {
  size_t P = 0, End = Text.size();
  while (P < End && Text[P] == u' ')
    ++P;
  while (End > P && Text[End - 1] == u' ')
    --End;
  auto Digits = [&](int& Value) {
    if (P >= End || Text[P] < u'0' || Text[P] > u'9')
      RaiseOra(SOraNonNumeric);
    Value = 0;
    for (int N = 0; N < 2 && P < End && Text[P] >= u'0' && Text[P] <= u'9'; ++N)
      Value = Value * 10 + (Text[P++] - u'0');
  };
  bool Negative = false;
  if (P < End && (Text[P] == u'-' || Text[P] == u'+'))
    Negative = Text[P++] == u'-';
  Digits(Hour);
  if (Negative)
    Hour = -Hour;
  if (Hour < -12 || Hour > 14)
    RaiseOra(SOraZoneHourRange);
  if (P >= End || Text[P] != u':')
    RaiseOra(SOraFormatNotRecognized);
  ++P;
  if (P < End && (Text[P] == u'-' || Text[P] == u'+'))
    ++P;
  Digits(Minute);
  if (Minute > 59)
    RaiseOra(SOraZoneMinuteRange);
  if (P != End)
    RaiseOra(SOraFormatNotRecognized);
  if (Negative)
    Minute = -Minute;
}

void TOCIDateTime::Construct(int Year, int Month, int Day, int Hour, int Minute, int Second,
                             uint32_t FSec, StringView TimeZone) {
  CheckDateParts(Year, Month, Day);
  CheckTimeParts(Hour, Minute, Second, FSec);
  int TZHour = 0, TZMinute = 0;
  if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ) {
    if (TimeZone.empty()) {
      const int Local = GetLocalTZOffset();
      TZHour = Local / 60;
      TZMinute = Local % 60;
    } else {
      ParseZoneText(TimeZone, TZHour, TZMinute);
    }
  }
  FValue.clear();
  if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ)
    SetTimeZoneOffset(TZHour, TZMinute);
  StoreZoneParts({Year, Month, Day, Hour, Minute, Second, FSec});
}

void TOCIDateTime::GetDate(int& Year, int& Month, int& Day) const {
  const TOraDateTimeParts P = ZoneParts();
  Year = P.Year;
  Month = P.Month;
  Day = P.Day;
}

// The parts of a null value that gets a date or a time: 0001-01-01 00:00; a
// type 69 value takes the local zone.
TOraDateTimeParts TOCIDateTime::PartsForSetting() {
  if (!IsNull())
    return ZoneParts();
  if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ) {
    const int Local = GetLocalTZOffset();
    SetTimeZoneOffset(Local / 60, Local % 60);
  }
  TOraDateTimeParts P;
  P.Year = P.Month = P.Day = 1;
  return P;
}

void TOCIDateTime::SetDate(int Year, int Month, int Day) {
  CheckDateParts(Year, Month, Day);
  TOraDateTimeParts P = PartsForSetting();
  P.Year = Year;
  P.Month = Month;
  P.Day = Day;
  StoreZoneParts(P);
}

void TOCIDateTime::GetTime(int& Hour, int& Minute, int& Second, uint32_t& FSec) const {
  const TOraDateTimeParts P = ZoneParts();
  Hour = P.Hour;
  Minute = P.Minute;
  Second = P.Second;
  FSec = P.FSec;
}

void TOCIDateTime::SetTime(int Hour, int Minute, int Second, uint32_t FSec) {
  CheckTimeParts(Hour, Minute, Second, FSec);
  TOraDateTimeParts P = PartsForSetting();
  P.Hour = Hour;
  P.Minute = Minute;
  P.Second = Second;
  P.FSec = FSec;
  StoreZoneParts(P);
}

void TOCIDateTime::GetTimeZoneOffset(int& TZHour, int& TZMinute) const {
  TZHour = TZMinute = 0;
  int Offset = 0;
  switch (FDescriptorType) {
  case OCI_DTYPE_TIMESTAMP_TZ:
    if (FValue.size() < ZonedLength)
      return;
    if (!IsRegion(FValue.data())) {
      TZHour = (FValue[11] & ~ZoneTimeMark) - 20;
      TZMinute = FValue[12] - 60;
      return;
    }
    Offset = ZoneBytesOffset(FValue.data());
    break;
  case OCI_DTYPE_TIMESTAMP_LTZ:
    if (IsNull())
      return;
    Offset = GetLocalTZOffset();
    break;
  default:
    RaiseOra(SOraFieldNotFound);
  }
  TZHour = Offset / 60;
  TZMinute = Offset % 60;
}

void TOCIDateTime::SetTimeZoneOffset(int TZHour, int TZMinute) {
  if (FDescriptorType != OCI_DTYPE_TIMESTAMP_TZ)
    RaiseOra(SOraFieldNotFound);
  if (FValue.size() < ZonedLength) {
    const bool WasNull = FValue.size() < DateLength;
    FValue.resize(ZonedLength);
    if (WasNull)
      WriteTime(FValue.data(), 0, 0, 0);
  }
  FValue[11] = static_cast<uint8_t>(TZHour + 20);
  FValue[12] = static_cast<uint8_t>(TZMinute + 60);
}

static void AppendTwoDigits(String& S, int V) {
  S += static_cast<Char>(u'0' + V / 10 % 10);
  S += static_cast<Char>(u'0' + V % 10);
}

// "+hh:mm": negative when the hour is, or the hour is 0 and the minute is.
static String ZoneName(int Hour, int Minute) {
  const bool Negative = Hour < 0 || (Hour == 0 && Minute < 0);
  String S(1, Negative ? u'-' : u'+');
  AppendTwoDigits(S, Hour < 0 ? -Hour : Hour);
  S += u':';
  AppendTwoDigits(S, Minute < 0 ? -Minute : Minute);
  return S;
}

String TOCIDateTime::GetTimeZoneName() const {
  int H, M;
  GetTimeZoneOffset(H, M);
  return ZoneName(H, M);
}

void TOCIDateTime::DropTimeZone() {
  int Length = static_cast<int>(FValue.size());
  DropTimeZoneBytes(FValue.data(), Length);
  FValue.resize(static_cast<size_t>(Length));
}

void TOCIDateTime::ShiftAndDropTimeZone(int Minutes) {
  int Length = static_cast<int>(FValue.size());
  ShiftAndDropTimeZoneBytes(FValue.data(), Length, Minutes);
  FValue.resize(static_cast<size_t>(Length));
}

// ---------------------------------------------------------------------------
// Format models

namespace {

enum TElement : uint8_t {
  feQuoted,
  feSeparator,
  feAD,
  feADDot,
  feBC,
  feBCDot,
  feAM,
  feAMDot,
  fePM,
  fePMDot,
  feCC,
  feD,
  feDD,
  feDDD,
  feDY,
  feDAY,
  feFF,
  feFM,
  feFX,
  feHH,
  feHH12,
  feHH24,
  feIYYY,
  feIYY,
  feIY,
  feI,
  feIW,
  feJ,
  feMI,
  feMM,
  feMON,
  feMONTH,
  feQ,
  feRM,
  feRRRR,
  feRR,
  feSS,
  feSSSSS,
  feSYYYY,
  feTZH,
  feTZM,
  feTZR,
  feTZD,
  feW,
  feWW,
  feX,
  feYCommaYYY,
  feYYYY,
  feYYY,
  feYY,
  feY,
};

struct TElementName {
  const char16_t* Text;
  TElement Element;
};

// One element of a model: what it is, where and how long, the digits of FF.
struct TToken {
  TElement Element;
  size_t Start;
  size_t Length;
  int Digits = 0;
};

} // namespace

// Longer names before the shorter ones they begin with.
static const TElementName ElementNames[] = {
    {u"A.D.", feADDot},  {u"A.M.", feAMDot},  {u"AD", feAD},
    {u"AM", feAM},       {u"B.C.", feBCDot},  {u"BC", feBC},
    {u"CC", feCC},       {u"DAY", feDAY},     {u"DDD", feDDD},
    {u"DD", feDD},       {u"DY", feDY},       {u"D", feD},
    {u"FF", feFF},       {u"FM", feFM},       {u"FX", feFX},
    {u"HH12", feHH12},   {u"HH24", feHH24},   {u"HH", feHH},
    {u"IYYY", feIYYY},   {u"IYY", feIYY},     {u"IW", feIW},
    {u"IY", feIY},       {u"I", feI},         {u"J", feJ},
    {u"MONTH", feMONTH}, {u"MON", feMON},     {u"MI", feMI},
    {u"MM", feMM},       {u"P.M.", fePMDot},  {u"PM", fePM},
    {u"Q", feQ},         {u"RRRR", feRRRR},   {u"RR", feRR},
    {u"RM", feRM},       {u"SSSSS", feSSSSS}, {u"SS", feSS},
    {u"SYYYY", feSYYYY}, {u"TZH", feTZH},     {u"TZM", feTZM},
    {u"TZR", feTZR},     {u"TZD", feTZD},     {u"WW", feWW},
    {u"W", feW},         {u"X", feX},         {u"Y,YYY", feYCommaYYY},
    {u"YYYY", feYYYY},   {u"YYY", feYYY},     {u"YY", feYY},
    {u"Y", feY},
};

static bool IsSeparator(Char C) {
  return C == u' ' || C == u'-' || C == u'+' || C == u'/' || C == u',' || C == u'.' || C == u';' ||
         C == u':' || C == u'\'';
}

static bool IsLowerAscii(Char C) {
  return C >= u'a' && C <= u'z';
}
static bool IsDigit(Char C) {
  return C >= u'0' && C <= u'9';
}

// The next element of Fmt at I; raises ORA-01821 for anything else.
static TToken NextToken(StringView Fmt, size_t I) {
  const Char C = Fmt[I];
  if (C == u'"') {
    size_t J = I + 1;
    while (J < Fmt.size() && Fmt[J] != u'"')
      ++J;
    return {feQuoted, I, (J < Fmt.size() ? J + 1 : J) - I};
  }
  if (IsSeparator(C))
    return {feSeparator, I, 1};
  for (const TElementName& E : ElementNames) {
    const size_t N = std::char_traits<char16_t>::length(E.Text);
    if (Fmt.size() - I < N)
      continue;
    bool Match = true;
    for (size_t K = 0; K < N && Match; ++K)
      Match = UpCase(Fmt[I + K]) == E.Text[K];
    if (!Match)
      continue;
    TToken T{E.Element, I, N};
    if (E.Element == feFF && I + N < Fmt.size() && Fmt[I + N] >= u'1' && Fmt[I + N] <= u'9') {
      T.Digits = Fmt[I + N] - u'0';
      ++T.Length;
    }
    return T;
  }
  RaiseOra(SOraFormatNotRecognized);
}

namespace {
enum TNameCase : uint8_t { ncUpper, ncCapital, ncLower };
}

static TNameCase CaseOf(StringView Fmt, const TToken& T) {
  if (IsLowerAscii(Fmt[T.Start]))
    return ncLower;
  if (T.Length > 1 && IsLowerAscii(Fmt[T.Start + 1]))
    return ncCapital;
  return ncUpper;
}

static String InCase(StringView Name, TNameCase Case) {
  switch (Case) {
  case ncUpper:
    return AnsiUpperCase(Name);
  case ncLower:
    return AnsiLowerCase(Name);
  default:
    return Name.empty() ? String()
                        : AnsiUpperCase(Name.substr(0, 1)) + AnsiLowerCase(Name.substr(1));
  }
}

static void AppendNumber(String& S, int64_t V, int Width, bool Fill) {
  Char Buf[24];
  int N = 0;
  uint64_t U = V < 0 ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  do {
    Buf[N++] = static_cast<Char>(u'0' + U % 10);
    U /= 10;
  } while (U != 0);
  if (V < 0)
    S += u'-';
  for (int I = N; !Fill && I < Width; ++I)
    S += u'0';
  while (N > 0)
    S += Buf[--N];
}

static void AppendPadded(String& S, const String& Name, size_t Width, bool Fill) {
  S += Name;
  for (size_t I = Name.size(); !Fill && I < Width; ++I)
    S += u' ';
}

static const char16_t* const RomanMonths[] = {u"I",   u"II",   u"III", u"IV", u"V",  u"VI",
                                              u"VII", u"VIII", u"IX",  u"X",  u"XI", u"XII"};

namespace {
// The names a model's elements take (see TOraDateLanguage), and the widths
// MONTH and DAY pad to.
struct TNames {
  const String* ShortMonths;
  const String* LongMonths;
  const String* ShortDays;
  const String* LongDays;
  const String* Meridians;
  const String* Eras;
  size_t MonthWidth;
  size_t DayWidth;
};
} // namespace

static size_t Longest(const String* Names, int Count) {
  size_t Width = 0;
  for (int I = 0; I < Count; ++I)
    Width = std::max(Width, Names[I].size());
  return Width;
}

static TNames NamesOf(const TOraDateLanguage* Language) {
  static const String EnglishMeridians[4] = {u"AM", u"PM", u"A.M.", u"P.M."};
  static const String EnglishEras[4] = {u"AD", u"BC", u"A.D.", u"B.C."};
  if (!Language)
    return {FormatSettings.ShortMonthNames,
            FormatSettings.LongMonthNames,
            FormatSettings.ShortDayNames,
            FormatSettings.LongDayNames,
            EnglishMeridians,
            EnglishEras,
            9,
            9};
  return {Language->ShortMonths,
          Language->LongMonths,
          Language->ShortDays,
          Language->LongDays,
          Language->Meridians,
          Language->Eras,
          Longest(Language->LongMonths, 12),
          Longest(Language->LongDays, 7)};
}

// The model the process settings give when Fmt is empty.
static String ModelOrDefault(StringView Fmt, uint32_t DescriptorType, int Precision) {
  if (!Fmt.empty())
    return String(Fmt);
  return DescriptorType == OCI_DTYPE_TIMESTAMP_TZ ? GetOraTimeStampTZFormat(Precision)
                                                  : GetOraTimeStampFormat(Precision);
}

String TOCIDateTime::ToString(StringView Format, int FSPrec,
                              const TOraDateLanguage* Language) const {
  if (IsNull())
    return {};
  const String Model = ModelOrDefault(Format, FDescriptorType, FSPrec ? FSPrec : FFracPrecision);
  const StringView Fmt = Model;
  const TOraDateTimeParts P = ZoneParts();
  int TZHour = 0, TZMinute = 0;
  if (FDescriptorType != OCI_DTYPE_TIMESTAMP)
    GetTimeZoneOffset(TZHour, TZMinute);
  const TFormatSettings& Settings = FormatSettings;
  const TNames Names = NamesOf(Language);
  const int AbsYear = P.Year < 0 ? -P.Year : P.Year;
  const bool Valid = P.Month >= 1 && P.Month <= 12 && P.Day >= 1;
  const int64_t Number = OraDayNumber(P.Year, Valid ? P.Month : 1, Valid ? P.Day : 1);
  const int Hour12 = P.Hour % 12 == 0 ? 12 : P.Hour % 12;
  String S;
  bool Fill = false;
  for (size_t I = 0; I < Fmt.size();) {
    const TToken T = NextToken(Fmt, I);
    const TNameCase Case = CaseOf(Fmt, T);
    switch (T.Element) {
    case feQuoted: {
      const bool Closed = T.Length > 1 && Fmt[T.Start + T.Length - 1] == u'"';
      S.append(Fmt.substr(T.Start + 1, T.Length - (Closed ? 2 : 1)));
      break;
    }
    case feSeparator:
      S += Fmt[T.Start];
      break;
    case feAD:
    case feBC:
      S += InCase(Names.Eras[P.Year < 0 ? 1 : 0], Case == ncLower ? ncLower : ncUpper);
      break;
    case feADDot:
    case feBCDot:
      S += InCase(Names.Eras[P.Year < 0 ? 3 : 2], Case == ncLower ? ncLower : ncUpper);
      break;
    case feAM:
    case fePM:
      S += InCase(Names.Meridians[P.Hour < 12 ? 0 : 1], Case == ncLower ? ncLower : ncUpper);
      break;
    case feAMDot:
    case fePMDot:
      S += InCase(Names.Meridians[P.Hour < 12 ? 2 : 3], Case == ncLower ? ncLower : ncUpper);
      break;
    case feCC:
      AppendNumber(S, (AbsYear - 1) / 100 + 1, 2, Fill);
      break;
    case feD:
      AppendNumber(S, IsoWeekday(Number) % 7 + 1, 1, Fill);
      break;
    case feDD:
      AppendNumber(S, P.Day, 2, Fill);
      break;
    case feDDD:
      AppendNumber(S, Number - OraDayNumber(P.Year, 1, 1) + 1, 3, Fill);
      break;
    case feDY:
      S += InCase(Names.ShortDays[IsoWeekday(Number) % 7], Case);
      break;
    case feDAY:
      AppendPadded(S, InCase(Names.LongDays[IsoWeekday(Number) % 7], Case), Names.DayWidth, Fill);
      break;
    case feFF: {
      Char Digits[10];
      uint32_t F = P.FSec;
      for (int K = 8; K >= 0; --K, F /= 10)
        Digits[K] = static_cast<Char>(u'0' + F % 10);
      const int N = T.Digits ? T.Digits : (FSPrec > 0 && FSPrec <= 9 ? FSPrec : FFracPrecision);
      S.append(Digits, static_cast<size_t>(N));
      break;
    }
    case feFM:
      Fill = !Fill;
      break;
    case feFX:
    case feTZD:
      break;
    case feHH:
    case feHH12:
      AppendNumber(S, Hour12, 2, Fill);
      break;
    case feHH24:
      AppendNumber(S, P.Hour, 2, Fill);
      break;
    case feIYYY:
    case feIYY:
    case feIY:
    case feI: {
      int WeekYear;
      WeekOfYearOf(P.Year, Valid ? P.Month : 1, Valid ? P.Day : 1, WeekYear);
      const int Abs = WeekYear < 0 ? -WeekYear : WeekYear;
      const int Width = T.Element == feIYYY  ? 4
                        : T.Element == feIYY ? 3
                        : T.Element == feIY  ? 2
                                             : 1;
      AppendNumber(S,
                   Width == 4 ? Abs
                              : Abs % (Width == 3   ? 1000
                                       : Width == 2 ? 100
                                                    : 10),
                   Width, Fill);
      break;
    }
    case feIW: {
      int WeekYear;
      AppendNumber(S, WeekOfYearOf(P.Year, Valid ? P.Month : 1, Valid ? P.Day : 1, WeekYear), 2,
                   Fill);
      break;
    }
    case feJ:
      // Julian day 2451545 is 2000-01-01.
      AppendNumber(S, Number - OraDayNumber(2000, 1, 1) + 2451545, 7, Fill);
      break;
    case feMI:
      AppendNumber(S, P.Minute, 2, Fill);
      break;
    case feMM:
      AppendNumber(S, P.Month, 2, Fill);
      break;
    case feMON:
      S += InCase(Valid ? Names.ShortMonths[P.Month - 1] : String(), Case);
      break;
    case feMONTH:
      AppendPadded(S, InCase(Valid ? Names.LongMonths[P.Month - 1] : String(), Case),
                   Names.MonthWidth, Fill);
      break;
    case feQ:
      AppendNumber(S, (P.Month + 2) / 3, 1, Fill);
      break;
    case feRM:
      S += Valid ? (Case == ncLower ? AnsiLowerCase(RomanMonths[P.Month - 1])
                                    : String(RomanMonths[P.Month - 1]))
                 : String();
      break;
    case feRRRR:
    case feYYYY:
      AppendNumber(S, AbsYear, 4, Fill);
      break;
    case feRR:
    case feYY:
      AppendNumber(S, AbsYear % 100, 2, Fill);
      break;
    case feYYY:
      AppendNumber(S, AbsYear % 1000, 3, Fill);
      break;
    case feY:
      AppendNumber(S, AbsYear % 10, 1, Fill);
      break;
    case feYCommaYYY:
      AppendNumber(S, AbsYear / 1000, 1, Fill);
      S += u',';
      AppendNumber(S, AbsYear % 1000, 3, false);
      break;
    case feSS:
      AppendNumber(S, P.Second, 2, Fill);
      break;
    case feSSSSS:
      AppendNumber(S, SecondsOfDay(P.Hour, P.Minute, P.Second), 5, Fill);
      break;
    case feSYYYY:
      S += P.Year < 0 ? u'-' : u' ';
      AppendNumber(S, AbsYear, 4, Fill);
      break;
    case feTZH:
      S += TZHour < 0 || (TZHour == 0 && TZMinute < 0) ? u'-' : u'+';
      AppendNumber(S, TZHour < 0 ? -TZHour : TZHour, 2, Fill);
      break;
    case feTZM:
      AppendNumber(S, TZMinute < 0 ? -TZMinute : TZMinute, 2, Fill);
      break;
    case feTZR:
      S += ZoneName(TZHour, TZMinute);
      break;
    case feW:
      AppendNumber(S, (P.Day - 1) / 7 + 1, 1, Fill);
      break;
    case feWW:
      AppendNumber(S, (Number - OraDayNumber(P.Year, 1, 1)) / 7 + 1, 2, Fill);
      break;
    case feX:
      S += Settings.DecimalSeparator;
      break;
    }
    I += T.Length;
  }
  return S;
}

// ---------------------------------------------------------------------------
// Parse

namespace {

// What the walk over the model found in the text.
struct TParsed {
  TOraDateTimeParts Parts;
  int DayOfYear = 0;
  int Weekday = 0; // 1 = Sunday; 0 when no day of the week was read
  bool MonthSet = false, DaySet = false;
  bool Meridian = false, Afternoon = false, TwelveHour = false, Hour24 = false;
  bool Era = false, BeforeChrist = false, SignedYear = false;
  bool ZoneSet = false;
  int ZoneHour = 0, ZoneMinute = 0;
  bool ZoneNegative = false;
};

// The text being read: upper-cased, its own length, a position. Reads past
// the end see blanks.
class TInput {
public:
  explicit TInput(StringView Text) : FText(AnsiUpperCase(Text)) {}
  size_t Pos() const { return FPos; }
  size_t Left() const { return FPos < FText.size() ? FText.size() - FPos : 0; }
  Char Peek(size_t Ahead = 0) const {
    return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : u' ';
  }
  void Skip(size_t N = 1) { FPos += N; }
  bool StartsWith(StringView S) const {
    return FPos <= FText.size() && FText.size() - FPos >= S.size() &&
           StringView(FText).substr(FPos, S.size()) == S;
  }
  // A number of at most MaxDigits digits; ORA-01858 when none starts here.
  int Number(int MaxDigits, int* Count = nullptr) {
    if (Left() == 0 || !IsDigit(Peek()))
      RaiseOra(SOraNonNumeric);
    int V = 0, N = 0;
    while (N < MaxDigits && IsDigit(Peek())) {
      V = V * 10 + (Peek() - u'0');
      Skip();
      ++N;
    }
    if (Count)
      *Count = N;
    return V;
  }
  // An optional sign; true for "-".
  bool Sign() {
    if (Peek() == u'-' || Peek() == u'+') {
      const bool Negative = Peek() == u'-';
      Skip();
      return Negative;
    }
    return false;
  }

private:
  String FText;
  size_t FPos = 0;
};

} // namespace

static bool IsSignedElement(TElement E) {
  return E == feSYYYY || E == feTZH || E == feTZR;
}

static void NeedLeft(const TInput& In, size_t N) {
  if (In.Left() < N)
    RaiseOra(SOraInputNotLongEnough);
}

// Reads First or Second (letter case aside); true for Second.
static bool ReadEither(TInput& In, const String& First, const String& Second, TMessageId Message) {
  const String A = AnsiUpperCase(First), B = AnsiUpperCase(Second);
  NeedLeft(In, std::min(A.size(), B.size()));
  const bool IsSecond = !B.empty() && In.StartsWith(B);
  if (!IsSecond && (A.empty() || !In.StartsWith(A)))
    RaiseOra(Message);
  In.Skip(IsSecond ? B.size() : A.size());
  return IsSecond;
}

// The index of the longest of Names (12 or 7) that the text starts with, -1.
// Blanks that pad a long name to Width characters go with it.
static int MatchName(TInput& In, const String* Names, int Count, size_t Width) {
  int Best = -1;
  size_t BestLength = 0;
  for (int I = 0; I < Count; ++I) {
    const String Name = AnsiUpperCase(Names[I]);
    if (!Name.empty() && Name.size() > BestLength && In.StartsWith(Name)) {
      Best = I;
      BestLength = Name.size();
    }
  }
  if (Best >= 0)
    In.Skip(BestLength);
  for (size_t N = BestLength; Best >= 0 && N < Width && In.Left() > 0 && In.Peek() == u' '; ++N)
    In.Skip();
  return Best;
}

static int CheckedNumber(TInput& In, int MaxDigits, int Low, int High, TMessageId Message) {
  const int V = In.Number(MaxDigits);
  if (V < Low || V > High)
    RaiseOra(Message);
  return V;
}

// A zone hour or minute: optional sign and two digits; a blank gives 0.
static int ZoneField(TInput& In, int Low, int High, TMessageId Message, bool& Negative) {
  if (In.Peek() == u' ' && In.Left() > 0) {
    Negative = false;
    return 0;
  }
  Negative = In.Sign();
  const int V = In.Number(2);
  const int Signed = Negative ? -V : V;
  if (Signed < Low || Signed > High)
    RaiseOra(Message);
  return Signed;
}

// A quoted literal of the model: the text must hold it (letter case aside).
static void ReadLiteral(TInput& In, StringView Fmt, const TToken& T) {
  size_t End = T.Start + 1;
  while (End < T.Start + T.Length && Fmt[End] != u'"')
    ++End;
  const String Literal = AnsiUpperCase(Fmt.substr(T.Start + 1, End - T.Start - 1));
  if (In.Left() < Literal.size() || !In.StartsWith(Literal))
    RaiseOra(SOraLiteralMismatch);
  In.Skip(Literal.size());
}

// A separator of the model takes the run of separators in the text; before
// a signed element (SignNext) a final sign right before a digit belongs to
// that element.
static void SkipSeparators(TInput& In, bool SignNext) {
  size_t N = 0;
  while (N < In.Left() && IsSeparator(In.Peek(N)))
    ++N;
  if (SignNext && N > 1 && (In.Peek(N - 1) == u'-' || In.Peek(N - 1) == u'+') &&
      IsDigit(In.Peek(N)))
    --N;
  In.Skip(N);
}

// AD or BC, A.D. or B.C. (not with a signed year); AM or PM, A.M. or P.M.
// (not with HH24).
static void ReadEraOrMeridian(TInput& In, TElement E, TParsed& R, const TNames& Names) {
  const int Dotted = E == feADDot || E == feBCDot || E == feAMDot || E == fePMDot ? 2 : 0;
  if (E == feAD || E == feBC || E == feADDot || E == feBCDot) {
    if (R.SignedYear)
      RaiseOra(SOraSignedYearWithBC);
    R.BeforeChrist = ReadEither(In, Names.Eras[Dotted], Names.Eras[Dotted + 1], SOraEraRequired);
    R.Era = true;
    return;
  }
  if (R.Hour24)
    RaiseOra(SOraHH24WithMeridian);
  R.Afternoon =
      ReadEither(In, Names.Meridians[Dotted], Names.Meridians[Dotted + 1], SOraMeridianRequired);
  R.Meridian = true;
}

// A numeric field, checked against its range: the day of the month or of
// the year, the weekday, the month, the hour (of 12 or 24; the two clocks
// and a meridian with HH24 exclude each other), the minute, the second.
static void ReadField(TInput& In, TElement E, TParsed& R) {
  switch (E) {
  case feDD:
    R.Parts.Day = CheckedNumber(In, 2, 1, 31, SOraDayOfMonthRange);
    R.DaySet = true;
    break;
  case feDDD:
    R.DayOfYear = CheckedNumber(In, 3, 1, 366, SOraDayOfYearRange);
    break;
  case feD:
    R.Weekday = CheckedNumber(In, 1, 1, 7, SOraInvalidWeekday);
    break;
  case feMM:
    R.Parts.Month = CheckedNumber(In, 2, 1, 12, SOraInvalidMonth);
    R.MonthSet = true;
    break;
  case feMI:
    R.Parts.Minute = CheckedNumber(In, 2, 0, 59, SOraMinuteRange);
    break;
  case feSS:
    R.Parts.Second = CheckedNumber(In, 2, 0, 59, SOraSecondRange);
    break;
  case feHH24:
    if (R.Meridian)
      RaiseOra(SOraHH24WithMeridian);
    R.Parts.Hour = CheckedNumber(In, 2, 0, 23, SOraHour24Range);
    R.Hour24 = true;
    break;
  default: // HH, HH12
    if (R.Hour24)
      RaiseOra(SOraHH24WithMeridian);
    R.Parts.Hour = CheckedNumber(In, 2, 1, 12, SOraHour12Range);
    R.TwelveHour = true;
    break;
  }
}

// A day name (DY, DAY) or a month name or Roman month (MON, MONTH, RM).
static void ReadName(TInput& In, TElement E, TParsed& R, const TNames& Names) {
  if (E == feDY || E == feDAY) {
    NeedLeft(In, E == feDY ? std::min<size_t>(3, Longest(Names.ShortDays, 7)) : 1);
    const int Day = MatchName(In, E == feDY ? Names.ShortDays : Names.LongDays, 7,
                              E == feDAY ? Names.DayWidth : 0);
    if (Day < 0)
      RaiseOra(SOraInvalidWeekday);
    R.Weekday = Day + 1;
    return;
  }
  int Month = -1;
  if (E == feRM) {
    NeedLeft(In, 1);
    size_t Longest = 0;
    for (int K = 0; K < 12; ++K) {
      const StringView Roman = RomanMonths[K];
      if (Roman.size() > Longest && In.StartsWith(Roman)) {
        Month = K;
        Longest = Roman.size();
      }
    }
    if (Month >= 0)
      In.Skip(Longest);
  } else {
    NeedLeft(In, E == feMON ? std::min<size_t>(3, Longest(Names.ShortMonths, 12)) : 1);
    Month = MatchName(In, E == feMON ? Names.ShortMonths : Names.LongMonths, 12,
                      E == feMONTH ? Names.MonthWidth : 0);
  }
  if (Month < 0)
    RaiseOra(SOraInvalidMonth);
  R.Parts.Month = Month + 1;
  R.MonthSet = true;
}

// A year element. Two digits read as YY fall in the current century, as RR
// or RRRR in the 50-year window around the current year; YYYY keeps them as
// they are. YYY and Y replace the last digits of the year so far; SYYYY
// takes a sign (or a blank for none).
static void ReadYear(TInput& In, TElement E, int CurrentYear, TParsed& R) {
  if (E == feYYY) {
    R.Parts.Year = R.Parts.Year / 1000 * 1000 + In.Number(3);
    return;
  }
  if (E == feY) {
    R.Parts.Year = R.Parts.Year / 10 * 10 + In.Number(1);
    return;
  }
  if (E == feSYYYY) {
    if (R.Era)
      RaiseOra(SOraSignedYearWithBC);
    bool Negative = false;
    if (In.Peek() == u' ' && In.Left() > 0)
      In.Skip();
    else
      Negative = In.Sign();
    const int V = In.Number(4);
    R.Parts.Year = Negative ? -V : V;
    R.SignedYear = true;
    return;
  }
  const int V = In.Number(4);
  int Year = V;
  if (V < 100 && (E == feYY || E == feYYYY)) {
    if (E == feYY)
      Year = CurrentYear / 100 * 100 + V;
  } else if (V < 100) {
    const int Century = CurrentYear / 100 * 100, Last = CurrentYear % 100;
    Year = Century + V;
    if (V < 50 && Last > 49)
      Year += 100;
    else if (V >= 50 && Last < 50)
      Year -= 100;
  }
  R.Parts.Year = Year;
}

// A time zone element: the hour (TZH), the minute (TZM), or both as
// "HH:MI" (TZR).
static void ReadZone(TInput& In, TElement E, TParsed& R) {
  bool Negative = false;
  if (E != feTZM) {
    R.ZoneHour = ZoneField(In, -12, 14, SOraZoneHourRange, Negative);
    R.ZoneNegative = Negative;
    R.ZoneSet = true;
    if (E == feTZH)
      return;
    if (In.Peek() != u':')
      RaiseOra(SOraLiteralMismatch);
    In.Skip();
  }
  const int Minute = ZoneField(In, -59, 59, SOraZoneMinuteRange, Negative);
  R.ZoneMinute = Minute < 0 ? -Minute : Minute;
  if (Minute < 0 && R.ZoneHour == 0)
    R.ZoneNegative = true;
}

// The fraction of FF: at most Digits digits (9 when the model gives none),
// kept in nanoseconds.
static void ReadFraction(TInput& In, int Digits, TParsed& R) {
  const int Max = Digits ? Digits : 9;
  int Count;
  const int Fraction = In.Number(9, &Count);
  if (Count > Max || IsDigit(In.Peek()))
    RaiseOra(SOraFractionRange);
  uint32_t Nanos = static_cast<uint32_t>(Fraction);
  for (int K = Count; K < 9; ++K)
    Nanos *= 10;
  R.Parts.FSec = Nanos;
}

// X: the decimal separator, with separators around it. False when the text
// has none, so that the fraction after it is left out.
static bool ReadDecimalSeparator(TInput& In) {
  const Char Decimal = FormatSettings.DecimalSeparator;
  while (In.Left() > 0 && In.Peek() != Decimal && IsSeparator(In.Peek()))
    In.Skip();
  const bool Found = In.Left() > 0 && In.Peek() == Decimal;
  if (Found)
    In.Skip();
  while (In.Left() > 0 && IsSeparator(In.Peek()))
    In.Skip();
  return Found;
}

// Once every element is read: the era's sign, the year's range, a day of
// the year resolved to its month and day (agreeing with those read), the
// day within its month, the weekday, and the 12-hour clock.
static void ResolveParsed(TParsed& R) {
  TOraDateTimeParts& P = R.Parts;
  if (R.BeforeChrist)
    P.Year = -P.Year;
  if (P.Year == 0 || P.Year < MinYear || P.Year > MaxYear)
    RaiseOra(SOraYearRange);
  if (R.DayOfYear != 0) {
    if (R.DayOfYear > DaysInYear(P.Year))
      RaiseOra(SOraDayOfYearRange);
    int Year, Month, Day;
    DecodeOraDayNumber(OraDayNumber(P.Year, 1, 1) + R.DayOfYear - 1, Year, Month, Day);
    if (R.MonthSet && Month != P.Month)
      RaiseOra(SOraMonthConflictsJulian);
    if (R.DaySet && Day != P.Day)
      RaiseOra(SOraDayConflictsJulian);
    P.Month = Month;
    P.Day = Day;
  }
  if (P.Day > DaysInMonth(P.Year, P.Month))
    RaiseOra(SOraDateNotValidForMonth);
  if (R.Weekday != 0 && IsoWeekday(OraDayNumber(P.Year, P.Month, P.Day)) % 7 + 1 != R.Weekday)
    RaiseOra(SOraWeekdayConflictsJulian);
  if (R.TwelveHour) {
    if (R.Afternoon && P.Hour < 12)
      P.Hour += 12;
    else if (!R.Afternoon && P.Hour == 12)
      P.Hour = 0;
  }
}

// Text the model has no element for would be lost (a time after a date
// model, a fifth year digit): refused. Trailing blanks are harmless.
static void CheckInputEnd(TInput& In) {
  while (In.Left() > 0 && In.Peek() == u' ')
    In.Skip();
  if (In.Left() > 0)
    RaiseOra(SOraPictureEndsBeforeInput);
}

// The zone offset read, signed; the local one when the text gave none.
static void ParsedZone(const TParsed& R, int& Hour, int& Minute) {
  Hour = R.ZoneHour;
  Minute = R.ZoneMinute;
  if (!R.ZoneSet) {
    const int Local = GetLocalTZOffset();
    Hour = Local / 60;
    Minute = Local % 60;
  } else if (R.ZoneNegative) {
    Hour = Hour > 0 ? -Hour : Hour;
    Minute = -Minute;
  }
}

void TOCIDateTime::Parse(StringView DateStr, StringView Format, const TOraDateLanguage* Language) {
  const String Model = ModelOrDefault(Format, FDescriptorType, FFracPrecision);
  const TNames Names = NamesOf(Language);
  const StringView Fmt = Model;
  TInput In(DateStr);
  TParsed R;
  {
    Word Y, M, D;
    DecodeDate(Date(), Y, M, D);
    R.Parts.Year = Y;
    R.Parts.Month = M;
    R.Parts.Day = 1;
  }
  const int CurrentYear = R.Parts.Year;
  const bool Zoned = FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ;
  bool NoDecimalSeparator = false;
  for (size_t I = 0; I < Fmt.size();) {
    const TToken T = NextToken(Fmt, I);
    I += T.Length;
    switch (T.Element) {
    case feQuoted:
      ReadLiteral(In, Fmt, T);
      break;
    case feSeparator:
      SkipSeparators(In, I < Fmt.size() && IsSignedElement(NextToken(Fmt, I).Element));
      break;
    case feAD:
    case feBC:
    case feADDot:
    case feBCDot:
    case feAM:
    case fePM:
    case feAMDot:
    case fePMDot:
      ReadEraOrMeridian(In, T.Element, R, Names);
      break;
    case feCC:
    case feFM:
    case feFX:
      break;
    case feTZD:
      if (!Zoned)
        RaiseOra(SOraFormatNotRecognized);
      break;
    case feDD:
    case feDDD:
    case feD:
    case feMM:
    case feMI:
    case feSS:
    case feHH:
    case feHH12:
    case feHH24:
      ReadField(In, T.Element, R);
      break;
    case feDY:
    case feDAY:
    case feMON:
    case feMONTH:
    case feRM:
      ReadName(In, T.Element, R, Names);
      break;
    case feFF:
      if (!NoDecimalSeparator)
        ReadFraction(In, T.Digits, R);
      break;
    case feYYYY:
    case feRRRR:
    case feYY:
    case feRR:
    case feYYY:
    case feY:
    case feSYYYY:
      ReadYear(In, T.Element, CurrentYear, R);
      break;
    case feTZH:
    case feTZM:
    case feTZR:
      if (!Zoned)
        RaiseOra(SOraFormatNotRecognized);
      ReadZone(In, T.Element, R);
      break;
    case feX:
      NoDecimalSeparator = !ReadDecimalSeparator(In);
      break;
    default: // J, Q, W, WW, IW, I, IY, IYY, IYYY, SSSSS, Y,YYY: written, not read
      RaiseOra(SOraFormatNotRecognized);
    }
  }
  CheckInputEnd(In);
  ResolveParsed(R);

  // Nothing is refused from here on: the old value goes now.
  FValue.clear();
  if (Zoned) {
    int Hour, Minute;
    ParsedZone(R, Hour, Minute);
    SetTimeZoneOffset(Hour, Minute);
  }
  StoreZoneParts(R.Parts);
}

} // namespace renovo
