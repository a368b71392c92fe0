// testing/oraserver/OraWireValues.cpp - stored values to wire bytes and back
// through the client library's TOCINumber and TOCIDateTime, with their
// refusals turned into the ORA errors a client sees.
#include "testing/oraserver/OraWireValues.h"

#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraNumberUni.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace renovo::oraserver {

// The library raises "ORA-nnnnn text" (or "ORA-nnnnn: text") as a plain
// exception; the client gets it as the ORA error of that number.
[[noreturn]] static void ThrowAsOraReply(const Exception& E, int Otherwise) {
  const std::string Text = StringToUtf8(E.Message());
  if (Text.size() > 10 && Text.compare(0, 4, "ORA-") == 0) {
    size_t P = 9;
    while (P < Text.size() && (Text[P] == ':' || Text[P] == ' '))
      ++P;
    ThrowOra(std::stoi(Text.substr(4, 5)), Text.substr(P));
  }
  ThrowOra(Otherwise, Text);
}

std::string EncodeNumber(const TSqlValue& V) {
  uint8_t Bytes[TOCINumber::MaxLength];
  int Length;
  try {
    switch (V.Kind) {
    case TSqlValue::vkInteger:
      Length = TOCINumber::FromInt(V.Int, 8, OCI_NUMBER_SIGNED, Bytes);
      break;
    case TSqlValue::vkReal:
      Length = TOCINumber::FromReal(V.Real, 8, Bytes);
      break;
    default: {
      // A number's own digits as a NUMBER keeps them, text as Oracle
      // converts it (see TextNumber).
      TDecimal D;
      if (!ParseDecimal(V.AsText(), D))
        ThrowOra(1722, "invalid number");
      return DecimalNumberBytes(V.Kind == TSqlValue::vkText ? TextNumber(D) : NumberPrecision(D));
    }
    }
  } catch (const EOraReply&) {
    throw;
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1722);
  }
  return std::string(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Length));
}

TSqlValue DecodeNumber(std::string_view Bytes) {
  const auto* B = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int N = static_cast<int>(Bytes.size());
  String Text;
  try {
    Text = TOCINumber::ToString(B, N);
  } catch (const Exception&) {
    ThrowOra(1722, "invalid number");
  }
  // Oracle's infinities (a client's Infinity) as doubles: a BINARY_DOUBLE
  // takes them, a NUMBER column refuses them.
  if (Text.find(u'~') != String::npos)
    return TSqlValue::FromReal(Text[0] == u'-' ? -HUGE_VAL : HUGE_VAL);
  TDecimal D;
  if (!ParseDecimal(StringToUtf8(Text), D))
    ThrowOra(1722, "invalid number");
  return StoredNumber(D);
}

static_assert(NumberBytesCapacity == TOCINumber::MaxLength);

// Decimal text is written straight from its digits while they make an
// integer below 10^18 (a NUMBER keeps them all, and one digit more fits 64
// bits); a digit that would take it further sends the text the general way.
static constexpr uint64_t DirectDigitsBound = 100000000000000000; // 10^17
// Decimal text longer than this goes the general way; shorter text keeps
// its powers of ten far inside a NUMBER's range.
static constexpr size_t MaxDirectText = 64;

// NUMBER bytes of Magnitude * 10^-Scale (Scale even, may be below 0),
// negative or not: an exponent byte for the base-100 digit that comes
// first, then the base-100 digits without trailing zeros, each plus 1 (a
// negative value's: 101 minus it, closed by 102).
static size_t ScaledNumberBytes(bool Negative, uint64_t Magnitude, int Scale, uint8_t* Out) {
  if (Magnitude == 0) {
    Out[0] = 0x80;
    return 1;
  }
  while (Magnitude % 100 == 0) {
    Magnitude /= 100;
    Scale -= 2;
  }
  uint8_t Pairs[10]; // least significant first
  int Count = 0;
  for (; Magnitude != 0; Magnitude /= 100)
    Pairs[Count++] = static_cast<uint8_t>(Magnitude % 100);
  const uint8_t Exponent = static_cast<uint8_t>(0x80 | (Count - 1 - Scale / 2 + 65));
  Out[0] = Negative ? static_cast<uint8_t>(~Exponent) : Exponent;
  size_t N = 1;
  while (Count > 0) {
    const uint8_t Pair = Pairs[--Count];
    Out[N++] = static_cast<uint8_t>(Negative ? 101 - Pair : Pair + 1);
  }
  if (Negative) // at most 11 bytes so far: room for the terminator
    Out[N++] = 102;
  return N;
}

// NUMBER bytes of decimal text of the plain form ("-12.50", ".05", "7.")
// with fewer than 19 significant digits: false for other text.
static bool PlainDecimalBytes(std::string_view Text, uint8_t* Out, size_t& Length) {
  if (Text.size() > MaxDirectText)
    return false;
  const bool Negative = !Text.empty() && Text[0] == '-';
  size_t P = Negative ? 1 : 0;
  uint64_t Magnitude = 0;
  bool TooLong = false;
  // Digits from P on into Magnitude: how many.
  auto Digits = [&] {
    const size_t Start = P;
    for (; P < Text.size(); ++P) {
      const unsigned Digit = static_cast<unsigned>(Text[P] - '0');
      if (Digit > 9)
        break;
      if (Magnitude >= DirectDigitsBound) {
        TooLong = true;
        break;
      }
      Magnitude = Magnitude * 10 + Digit;
    }
    return P - Start;
  };
  size_t Count = Digits();
  int Scale = 0;
  if (P < Text.size() && Text[P] == '.') {
    ++P;
    Scale = static_cast<int>(Digits());
    Count += static_cast<size_t>(Scale);
  }
  if (TooLong || P != Text.size() || Count == 0)
    return false;
  if (Scale % 2 != 0) { // base-100 digits align with the decimal point
    Magnitude *= 10;
    ++Scale;
  }
  Length = ScaledNumberBytes(Negative, Magnitude, Scale, Out);
  return true;
}

size_t WriteNumberBytes(const TSqlValue& V, uint8_t (&Out)[NumberBytesCapacity]) {
  if (V.Kind == TSqlValue::vkInteger)
    return ScaledNumberBytes(
        V.Int < 0, V.Int < 0 ? 0 - static_cast<uint64_t>(V.Int) : static_cast<uint64_t>(V.Int), 0,
        Out);
  size_t Length = 0;
  if (V.Kind == TSqlValue::vkDecimal && PlainDecimalBytes(V.Bytes, Out, Length))
    return Length;
  const std::string B = EncodeNumber(V);
  std::memcpy(Out, B.data(), B.size());
  return B.size();
}

// Stored date text's zone: " +hh:mm" or " -hh:mm" after the time. Takes it
// off Text: true, with its minutes east of UTC.
static bool TakeStoredZone(std::string_view& Text, int& Minutes) {
  Minutes = 0;
  const size_t N = Text.size();
  if (N < 19 + 7 || Text[N - 7] != ' ' || (Text[N - 6] != '+' && Text[N - 6] != '-') ||
      Text[N - 3] != ':')
    return false;
  for (size_t I : {N - 5, N - 4, N - 2, N - 1})
    if (!std::isdigit(static_cast<unsigned char>(Text[I])))
      return false;
  const int Hours = (Text[N - 5] - '0') * 10 + (Text[N - 4] - '0');
  Minutes =
      (Text[N - 6] == '-' ? -1 : 1) * (Hours * 60 + (Text[N - 2] - '0') * 10 + (Text[N - 1] - '0'));
  Text.remove_suffix(7);
  return true;
}

// The parts of date text in the server's form (its zone taken off before);
// Digits: the fraction's digits, -1 without one. Fields are range-checked
// when the value is built.
static TOraDateTimeParts ParseParts(std::string_view Text, int& Digits) {
  auto Fail = [] { ThrowOra(1861, "literal does not match format string"); };
  size_t P = 0;
  auto Number = [&](size_t MinDigits, size_t MaxDigits) {
    const size_t Start = P;
    long V = 0;
    while (P < Text.size() && P - Start < MaxDigits &&
           std::isdigit(static_cast<unsigned char>(Text[P])))
      V = V * 10 + (Text[P++] - '0');
    if (P - Start < MinDigits)
      Fail();
    return static_cast<int>(V);
  };
  auto Expect = [&](char C) {
    if (P >= Text.size() || Text[P] != C)
      Fail();
    ++P;
  };
  TOraDateTimeParts D;
  Digits = -1;
  const bool NegativeYear = P < Text.size() && Text[P] == '-';
  if (NegativeYear)
    ++P;
  D.Year = Number(1, 4);
  if (NegativeYear)
    D.Year = -D.Year;
  Expect('-');
  D.Month = Number(1, 2);
  Expect('-');
  D.Day = Number(1, 2);
  if (P < Text.size() && (Text[P] == ' ' || Text[P] == 'T')) {
    ++P;
    D.Hour = Number(1, 2);
    Expect(':');
    D.Minute = Number(1, 2);
    Expect(':');
    D.Second = Number(1, 2);
    if (P < Text.size() && Text[P] == '.') {
      ++P;
      const size_t Start = P;
      uint32_t Frac = 0;
      while (P < Text.size() && std::isdigit(static_cast<unsigned char>(Text[P]))) {
        if (P - Start >= 9)
          ThrowOra(1880, "the fractional seconds must be between 0 and 999999999");
        Frac = Frac * 10 + static_cast<uint32_t>(Text[P++] - '0');
      }
      Digits = static_cast<int>(P - Start);
      for (size_t I = P - Start; I < 9; ++I)
        Frac *= 10;
      D.FSec = Frac;
    }
  }
  if (P != Text.size())
    Fail();
  return D;
}

namespace {

// Date text read: its parts (in its zone's time), its fraction's digits
// (-1: none) and its zone.
struct TStamp {
  TOraDateTimeParts Parts;
  int Digits = -1;
  bool Zoned = false;
  int Zone = 0; // minutes east of UTC
};

} // namespace

static TStamp ReadStamp(std::string_view Text) {
  TStamp S;
  S.Zoned = TakeStoredZone(Text, S.Zone);
  S.Parts = ParseParts(Text, S.Digits);
  return S;
}

// Digits of fraction below 0: none (a DATE); TrimmedDigits: as many as the
// value has, without trailing zeros.
static constexpr int TrimmedDigits = -2;

std::string ZoneText(int Minutes) {
  char Buf[16];
  const int M = Minutes < 0 ? -Minutes : Minutes;
  snprintf(Buf, sizeof Buf, " %c%02d:%02d", Minutes < 0 ? '-' : '+', M / 60, M % 60);
  return Buf;
}

static std::string StampText(const TOraDateTimeParts& D, int Digits, bool Zoned, int Zone) {
  char Buf[64];
  snprintf(Buf, sizeof Buf, "%s%04d-%02d-%02d %02d:%02d:%02d", D.Year < 0 ? "-" : "",
           D.Year < 0 ? -D.Year : D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second);
  std::string S = Buf;
  if (Digits > 0 || (Digits == TrimmedDigits && D.FSec != 0)) {
    snprintf(Buf, sizeof Buf, ".%09u", D.FSec);
    std::string Frac = Buf;
    if (Digits == TrimmedDigits)
      while (Frac.back() == '0')
        Frac.pop_back();
    else
      Frac.resize(static_cast<size_t>(std::min(Digits, 9)) + 1);
    S += Frac;
  }
  return Zoned ? S + ZoneText(Zone) : S;
}

static std::string FormatParts(const TOraDateTimeParts& D) {
  return StampText(D, TrimmedDigits, false, 0);
}

// The value of parts, checked: plain, or in the zone of Zone minutes.
static TOCIDateTime BuildParts(const TOraDateTimeParts& D, bool Zoned, int Zone) {
  TOCIDateTime V(Zoned ? OCI_DTYPE_TIMESTAMP_TZ : OCI_DTYPE_TIMESTAMP);
  try {
    V.Construct(D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second, D.FSec,
                Zoned ? Utf8ToString(ZoneText(Zone).substr(1)) : String());
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1861);
  }
  return V;
}

// The TIMESTAMP value of date text: plain (the zone's own time), or WITH
// TIME ZONE (text without a zone in the session's, UTC).
static TOCIDateTime BuildValue(std::string_view Text, uint32_t Type = OCI_DTYPE_TIMESTAMP) {
  const TStamp S = ReadStamp(Text);
  return BuildParts(S.Parts, Type == OCI_DTYPE_TIMESTAMP_TZ, S.Zone);
}

TOraDateTimeParts DateTimeParts(std::string_view Text) {
  const TStamp S = ReadStamp(Text);
  BuildParts(S.Parts, false, 0);
  return S.Parts;
}

std::string DateTimeText(const TOraDateTimeParts& Parts) {
  BuildParts(Parts, false, 0);
  return FormatParts(Parts);
}

// Rounds the fraction to Digits (a DATE's, below 0, is dropped), carrying
// into the seconds.
static void RoundFraction(TOraDateTimeParts& P, int Digits) {
  if (Digits < 0) {
    P.FSec = 0;
    return;
  }
  uint32_t Unit = 1;
  for (int I = Digits; I < 9; ++I)
    Unit *= 10;
  const uint64_t F = (static_cast<uint64_t>(P.FSec) + Unit / 2) / Unit * Unit;
  if (F < 1000000000u) {
    P.FSec = static_cast<uint32_t>(F);
    return;
  }
  P = CivilParts(CivilSeconds(P) + 1);
}

std::string StampAs(std::string_view Text, TStampForm Form) {
  TStamp S = ReadStamp(Text);
  BuildParts(S.Parts, S.Zoned, S.Zone);
  if (Form.Zone == tzSession && S.Zoned && S.Zone != 0) {
    const uint32_t FSec = S.Parts.FSec;
    S.Parts = CivilParts(CivilSeconds(S.Parts) - S.Zone * 60);
    S.Parts.FSec = FSec;
  }
  RoundFraction(S.Parts, Form.Digits);
  const bool Zoned = Form.Zone == tzKeep;
  BuildParts(S.Parts, Zoned, Zoned ? S.Zone : 0);
  return StampText(S.Parts, Form.Digits, Zoned, Zoned ? S.Zone : 0);
}

std::string StampAtZone(std::string_view Text, int Minutes) {
  TStamp S = ReadStamp(Text);
  BuildParts(S.Parts, S.Zoned, S.Zone);
  const uint32_t FSec = S.Parts.FSec;
  TOraDateTimeParts P = CivilParts(CivilSeconds(S.Parts) + (Minutes - S.Zone) * 60);
  P.FSec = FSec;
  BuildParts(P, true, Minutes);
  return StampText(P, std::max(S.Digits, 0), true, Minutes);
}

const char* NlsDateFormatName(std::string_view Text) {
  int Zone = 0;
  if (TakeStoredZone(Text, Zone))
    return "NLS_TIMESTAMP_TZ_FORMAT";
  return Text.find('.') != std::string_view::npos ? "NLS_TIMESTAMP_FORMAT" : "NLS_DATE_FORMAT";
}

int CompareStoredDates(std::string_view A, std::string_view B) {
  int ZA = 0, ZB = 0;
  TakeStoredZone(A, ZA);
  TakeStoredZone(B, ZB);
  if (ZA == ZB && A[0] != '-' && B[0] != '-') {
    // One zone, years of four digits: the text orders, the fractions
    // compared as if padded to one length.
    const int C = std::memcmp(A.data(), B.data(), 19);
    if (C != 0)
      return C < 0 ? -1 : 1;
    const std::string_view FA = A.substr(std::min<size_t>(A.size(), 20));
    const std::string_view FB = B.substr(std::min<size_t>(B.size(), 20));
    for (size_t I = 0; I < FA.size() || I < FB.size(); ++I) {
      const char X = I < FA.size() ? FA[I] : '0', Y = I < FB.size() ? FB[I] : '0';
      if (X != Y)
        return X < Y ? -1 : 1;
    }
    return 0;
  }
  // The instants: each in UTC.
  int Unused = 0;
  const TOraDateTimeParts PA = ParseParts(A, Unused), PB = ParseParts(B, Unused);
  const int64_t SA = CivilSeconds(PA) - ZA * 60, SB = CivilSeconds(PB) - ZB * 60;
  if (SA != SB)
    return SA < SB ? -1 : 1;
  return PA.FSec < PB.FSec ? -1 : PA.FSec > PB.FSec ? 1 : 0;
}

// The time zone elements of a format model (TZH, TZM, TZR, TZD) outside its
// quoted text: where each starts, by its length (3).
static std::vector<size_t> ZoneElements(std::string_view Model) {
  std::vector<size_t> At;
  bool Quoted = false;
  for (size_t I = 0; I < Model.size(); ++I) {
    if (Model[I] == '"')
      Quoted = !Quoted;
    if (Quoted || I + 3 > Model.size())
      continue;
    const auto U = [&](size_t K) {
      return static_cast<char>(std::toupper(static_cast<unsigned char>(Model[K])));
    };
    if (U(I) == 'T' && U(I + 1) == 'Z' &&
        (U(I + 2) == 'H' || U(I + 2) == 'M' || U(I + 2) == 'R' || U(I + 2) == 'D'))
      At.push_back(I);
  }
  return At;
}

int64_t CivilSeconds(const TOraDateTimeParts& P) {
  const int64_t Yr = P.Year - (P.Month <= 2);
  const int64_t Era = (Yr >= 0 ? Yr : Yr - 399) / 400;
  const int64_t Yoe = Yr - Era * 400;
  const int64_t Doy = (153 * (P.Month + (P.Month > 2 ? -3 : 9)) + 2) / 5 + P.Day - 1;
  const int64_t Days = Era * 146097 + Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy - 719468;
  return Days * 86400 + P.Hour * 3600 + P.Minute * 60 + P.Second;
}

TOraDateTimeParts CivilParts(int64_t Seconds) {
  TOraDateTimeParts P;
  int64_t Days = Seconds >= 0 ? Seconds / 86400 : -((-Seconds + 86399) / 86400);
  const int64_t Sod = Seconds - Days * 86400;
  Days += 719468;
  const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const int64_t Doe = Days - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  P.Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  P.Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  P.Year = static_cast<int>(Yoe + Era * 400 + (P.Month <= 2));
  P.Hour = static_cast<int>(Sod / 3600);
  P.Minute = static_cast<int>(Sod / 60 % 60);
  P.Second = static_cast<int>(Sod % 60);
  return P;
}

bool ZoneOffset(std::string_view Zone, int& Minutes) {
  Minutes = 0;
  while (!Zone.empty() && Zone.front() == ' ')
    Zone.remove_prefix(1);
  while (!Zone.empty() && Zone.back() == ' ')
    Zone.remove_suffix(1);
  std::string U(Zone);
  for (char& C : U)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  if (U == "UTC" || U == "GMT" || U == "Z")
    return true;
  if (U.size() < 2 || (U[0] != '+' && U[0] != '-'))
    return false;
  size_t P = 1;
  int Hours = 0, Mins = 0, N = 0;
  while (P < U.size() && std::isdigit(static_cast<unsigned char>(U[P])) && N < 2)
    Hours = Hours * 10 + (U[P++] - '0'), ++N;
  if (N == 0)
    return false;
  if (P < U.size()) {
    if (U[P] != ':' || P + 3 != U.size() || !std::isdigit(static_cast<unsigned char>(U[P + 1])) ||
        !std::isdigit(static_cast<unsigned char>(U[P + 2])))
      return false;
    Mins = (U[P + 1] - '0') * 10 + (U[P + 2] - '0');
  }
  if (Hours > 14 || (U[0] == '-' && Hours > 12))
    ThrowOra(1874, "time zone hour must be between -12 and 14");
  if (Mins > 59)
    ThrowOra(1875, "time zone minute must be between -59 and 59");
  Minutes = (U[0] == '-' ? -1 : 1) * (Hours * 60 + Mins);
  return true;
}

bool SplitZone(std::string& Text, int& OffsetMinutes) {
  OffsetMinutes = 0;
  size_t End = Text.find_last_not_of(' ');
  if (End == std::string::npos)
    return false;
  std::string T = Text.substr(0, End + 1);
  for (const char* Name : {"UTC", "GMT", "Z"}) {
    const size_t N = std::strlen(Name);
    if (T.size() > N && T.compare(T.size() - N, N, Name) == 0 &&
        (T[T.size() - N - 1] == ' ' ||
         std::isdigit(static_cast<unsigned char>(T[T.size() - N - 1])))) {
      Text = T.substr(0, T.size() - N);
      while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
      return true;
    }
  }
  // [+-]hh[:mi]: a sign after a blank or a digit of the time.
  size_t P = T.size();
  while (P > 0 && (std::isdigit(static_cast<unsigned char>(T[P - 1])) || T[P - 1] == ':'))
    --P;
  // A blank before the sign, or a time (a colon) before it: a date's own
  // "-31" is no zone.
  if (P == 0 || (T[P - 1] != '+' && T[P - 1] != '-') || P == T.size() || P < 2 ||
      !(T[P - 2] == ' ' ||
        (std::isdigit(static_cast<unsigned char>(T[P - 2])) && T.find(':') < P - 1)))
    return false;
  if (!ZoneOffset(std::string_view(T).substr(P - 1), OffsetMinutes))
    return false;
  Text = T.substr(0, P - 1);
  while (!Text.empty() && Text.back() == ' ')
    Text.pop_back();
  return true;
}

const TOraDateLanguage* DateLanguage(std::string_view Name) {
  static const TOraDateLanguage English{
      {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN", u"JUL", u"AUG", u"SEP", u"OCT", u"NOV",
       u"DEC"},
      {u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"MAY", u"JUNE", u"JULY", u"AUGUST",
       u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER"},
      {u"SUN", u"MON", u"TUE", u"WED", u"THU", u"FRI", u"SAT"},
      {u"SUNDAY", u"MONDAY", u"TUESDAY", u"WEDNESDAY", u"THURSDAY", u"FRIDAY", u"SATURDAY"},
      {u"AM", u"PM", u"A.M.", u"P.M."},
      {u"AD", u"BC", u"A.D.", u"B.C."}};
  // Oracle's Korean month abbreviations are three characters wide: a blank
  // after a month of one digit.
  static const TOraDateLanguage Korean{
      {u"1\uC6D4 ", u"2\uC6D4 ", u"3\uC6D4 ", u"4\uC6D4 ", u"5\uC6D4 ", u"6\uC6D4 ", u"7\uC6D4 ",
       u"8\uC6D4 ", u"9\uC6D4 ", u"10\uC6D4", u"11\uC6D4", u"12\uC6D4"},
      {u"1\uC6D4", u"2\uC6D4", u"3\uC6D4", u"4\uC6D4", u"5\uC6D4", u"6\uC6D4", u"7\uC6D4",
       u"8\uC6D4", u"9\uC6D4", u"10\uC6D4", u"11\uC6D4", u"12\uC6D4"},
      {u"\uC77C", u"\uC6D4", u"\uD654", u"\uC218", u"\uBAA9", u"\uAE08", u"\uD1A0"},
      {u"\uC77C\uC694\uC77C", u"\uC6D4\uC694\uC77C", u"\uD654\uC694\uC77C", u"\uC218\uC694\uC77C",
       u"\uBAA9\uC694\uC77C", u"\uAE08\uC694\uC77C", u"\uD1A0\uC694\uC77C"},
      {u"\uC624\uC804", u"\uC624\uD6C4", u"\uC624\uC804", u"\uC624\uD6C4"},
      {u"\uC11C\uAE30", u"\uAE30\uC6D0\uC804", u"\uC11C\uAE30", u"\uAE30\uC6D0\uC804"}};
  static const TOraDateLanguage German{
      {u"JAN", u"FEB", u"MRZ", u"APR", u"MAI", u"JUN", u"JUL", u"AUG", u"SEP", u"OKT", u"NOV",
       u"DEZ"},
      {u"JANUAR", u"FEBRUAR", u"M\u00C4RZ", u"APRIL", u"MAI", u"JUNI", u"JULI", u"AUGUST",
       u"SEPTEMBER", u"OKTOBER", u"NOVEMBER", u"DEZEMBER"},
      {u"SO", u"MO", u"DI", u"MI", u"DO", u"FR", u"SA"},
      {u"SONNTAG", u"MONTAG", u"DIENSTAG", u"MITTWOCH", u"DONNERSTAG", u"FREITAG", u"SAMSTAG"},
      {u"AM", u"PM", u"A.M.", u"P.M."},
      {u"N. CHR.", u"V. CHR.", u"N. CHR.", u"V. CHR."}};
  std::string Upper(Name);
  for (char& C : Upper)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  if (Upper == "AMERICAN" || Upper == "ENGLISH")
    return &English;
  if (Upper == "KOREAN")
    return &Korean;
  if (Upper == "GERMAN")
    return &German;
  return nullptr;
}

static const TOraDateLanguage& LanguageOf(std::string_view Name) {
  const TOraDateLanguage* L = DateLanguage(Name);
  return L ? *L : *DateLanguage("AMERICAN");
}

std::string FormatDateTime(std::string_view Text, std::string_view Model,
                           std::string_view Language) {
  const TStamp S = ReadStamp(Text);
  TOCIDateTime V = BuildParts(S.Parts, S.Zoned, S.Zone);
  // FF without digits writes the value's own, as its type's precision.
  const int Digits = std::max(S.Digits, 0);
  V.SetFracPrecision(Digits);
  // A value without a zone is in the session's, UTC: its zone elements.
  std::string M(Model);
  if (!S.Zoned) {
    const std::vector<size_t> Zones = ZoneElements(Model);
    for (auto It = Zones.rbegin(); It != Zones.rend(); ++It) {
      const char Kind = static_cast<char>(std::toupper(static_cast<unsigned char>(M[*It + 2])));
      M.replace(*It, 3,
                Kind == 'H'   ? "\"+00\""
                : Kind == 'M' ? "\"00\""
                : Kind == 'R' ? "\"+00:00\""
                              : "\"UTC\"");
    }
  }
  try {
    return StringToUtf8(V.ToString(Utf8ToString(M), Digits, &LanguageOf(Language)));
  } catch (const EOraReply&) {
    throw;
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1821);
  }
}

// The models Oracle tries when text does not match a model: MON for MONTH
// and the other way round, MON or MONTH for MM, YYYY for YY and RRRR for RR
// (SQL Language Reference, "String-to-Date Conversion Rules"); the model
// itself not among them.
static std::vector<std::string> AlternativeModels(std::string_view Model) {
  struct TSpot {
    size_t At, Length;
    std::vector<const char*> Instead;
  };
  std::vector<TSpot> Months, Years;
  bool Quoted = false;
  for (size_t I = 0; I < Model.size();) {
    if (Model[I] == '"')
      Quoted = !Quoted;
    if (Quoted || !std::isalpha(static_cast<unsigned char>(Model[I]))) {
      ++I;
      continue;
    }
    const auto Starts = [&](const char* Element) {
      for (size_t K = 0; Element[K]; ++K)
        if (I + K >= Model.size() ||
            std::toupper(static_cast<unsigned char>(Model[I + K])) != Element[K])
          return false;
      return true;
    };
    if (Starts("MONTH")) {
      Months.push_back({I, 5, {"MON"}});
      I += 5;
    } else if (Starts("MON")) {
      Months.push_back({I, 3, {"MONTH"}});
      I += 3;
    } else if (Starts("MM")) {
      Months.push_back({I, 2, {"MON", "MONTH"}});
      I += 2;
    } else if (Starts("YYYY") || Starts("RRRR")) {
      I += 4;
    } else if (Starts("YYY")) {
      I += 3;
    } else if (Starts("YY") || Starts("RR")) {
      Years.push_back({I, 2, {Starts("YY") ? "YYYY" : "RRRR"}});
      I += 2;
    } else {
      ++I;
    }
  }
  size_t MonthChoices = 1;
  for (const TSpot& S : Months)
    MonthChoices = std::max(MonthChoices, S.Instead.size() + 1);
  std::vector<std::string> Models;
  for (size_t M = 0; M < MonthChoices; ++M)
    for (size_t Y = 0; Y < (Years.empty() ? 1u : 2u); ++Y) {
      if (M == 0 && Y == 0)
        continue;
      std::vector<std::pair<const TSpot*, const char*>> Changes;
      for (const TSpot& S : Months)
        if (M > 0)
          Changes.push_back({&S, S.Instead[std::min(M, S.Instead.size()) - 1]});
      for (const TSpot& S : Years)
        if (Y > 0)
          Changes.push_back({&S, S.Instead[0]});
      std::sort(Changes.begin(), Changes.end(),
                [](const auto& A, const auto& B) { return A.first->At > B.first->At; });
      std::string Text(Model);
      for (const auto& [Spot, Instead] : Changes)
        Text.replace(Spot->At, Spot->Length, Instead);
      Models.push_back(std::move(Text));
    }
  return Models;
}

std::string ParseDateTime(std::string_view Text, std::string_view Model, TStampForm Form,
                          std::string_view Language) {
  const TOraDateLanguage& Names = LanguageOf(Language);
  // Zone elements end the model (... TZH:TZM, ... TZR): the zone is read
  // from the text's end; text without one is in the session's zone, UTC.
  std::string T(Text), M(Model);
  int Offset = 0;
  bool Zoned = false;
  const std::vector<size_t> Zones = ZoneElements(Model);
  if (!Zones.empty()) {
    M = M.substr(0, Zones.front());
    while (!M.empty() && (M.back() == ' ' || M.back() == ':'))
      M.pop_back();
    Zoned = SplitZone(T, Offset);
  }
  TOCIDateTime V(OCI_DTYPE_TIMESTAMP);
  try {
    V.Parse(Utf8ToString(T), Utf8ToString(M), &Names);
  } catch (const Exception& First) {
    bool Parsed = false;
    for (const std::string& Other : AlternativeModels(M)) {
      try {
        V.Parse(Utf8ToString(T), Utf8ToString(Other), &Names);
        Parsed = true;
        break;
      } catch (const Exception&) {
      }
    }
    if (!Parsed && !Zones.empty() && !Zoned)
      ThrowOra(1882, "timezone region not found");
    if (!Parsed)
      ThrowAsOraReply(First, 1861);
  }
  TOraDateTimeParts P;
  V.GetDate(P.Year, P.Month, P.Day);
  V.GetTime(P.Hour, P.Minute, P.Second, P.FSec);
  RoundFraction(P, Form.Digits);
  if (Form.Zone == tzSession && Offset != 0) {
    const uint32_t FSec = P.FSec;
    P = CivilParts(CivilSeconds(P) - Offset * 60);
    P.FSec = FSec;
  }
  const bool Keep = Form.Zone == tzKeep;
  BuildParts(P, Keep, Keep ? Offset : 0);
  return StampText(P, Form.Digits, Keep, Keep ? Offset : 0);
}

bool IsStoredDateText(std::string_view T) {
  int Zone = 0;
  TakeStoredZone(T, Zone);
  if (!T.empty() && T[0] == '-')
    T.remove_prefix(1);
  static const char Shape[] = "dddd-dd-dd dd:dd:dd";
  if (T.size() < sizeof Shape - 1 || (T.size() > 19 && (T[19] != '.' || T.size() == 20)))
    return false;
  for (size_t I = 0; I < T.size(); ++I) {
    if (I == 19)
      continue;
    const char S = I < sizeof Shape - 1 ? Shape[I] : 'd';
    if (S == 'd' ? !std::isdigit(static_cast<unsigned char>(T[I])) : T[I] != S)
      return false;
  }
  return true;
}

std::string NormalizeDateTime(std::string_view Text) {
  BuildValue(Text);
  return FormatParts(ReadStamp(Text).Parts);
}

std::string EncodeDateTime(std::string_view Text, bool Timestamp) {
  const TOCIDateTime V = BuildValue(Text);
  const TBytes& B = V.Value();
  return std::string(B.begin(), Timestamp ? B.end() : B.begin() + 7);
}

// The bytes of stored date text "YYYY-MM-DD HH:MM:SS", a fraction of 1 to
// 9 digits and a zone (dropped, its time kept) optional, with a year from 1
// on and every field valid: false for any other text.
static bool StoredDateBytes(std::string_view Text, bool Timestamp, uint8_t* Out, size_t& Length) {
  int Zone = 0;
  TakeStoredZone(Text, Zone);
  static constexpr size_t PlainSize = 19; // "YYYY-MM-DD HH:MM:SS"
  static constexpr size_t FractionDigits = 9;
  const size_t N = Text.size();
  if (N != PlainSize && (N < PlainSize + 2 || N > PlainSize + 1 + FractionDigits))
    return false;
  bool Valid = true;
  // The number of Count digits at Pos.
  auto Number = [&](size_t Pos, size_t Count) {
    int V = 0;
    for (size_t I = Pos; I < Pos + Count; ++I) {
      const unsigned Digit = static_cast<unsigned>(Text[I] - '0');
      Valid = Valid && Digit <= 9;
      V = V * 10 + static_cast<int>(Digit);
    }
    return V;
  };
  TOraDateTimeParts P;
  P.Year = Number(0, 4);
  P.Month = Number(5, 2);
  P.Day = Number(8, 2);
  P.Hour = Number(11, 2);
  P.Minute = Number(14, 2);
  P.Second = Number(17, 2);
  if (N > PlainSize) {
    P.FSec = static_cast<uint32_t>(Number(PlainSize + 1, N - PlainSize - 1));
    for (size_t I = N - PlainSize - 1; I < FractionDigits; ++I)
      P.FSec *= 10;
  }
  if (!Valid || Text[4] != '-' || Text[7] != '-' || Text[10] != ' ' || Text[13] != ':' ||
      Text[16] != ':' || (N > PlainSize && Text[PlainSize] != '.'))
    return false;
  if (P.Year == 0 || P.Month < 1 || P.Month > 12 || P.Day < 1 ||
      P.Day > DaysInMonth(P.Year, P.Month) || P.Hour > 23 || P.Minute > 59 || P.Second > 59)
    return false;
  // A time stamp without a fraction has a DATE's bytes.
  const bool Fraction = Timestamp && P.FSec != 0;
  WriteOraDateTimeBytes(Out, P, Fraction);
  Length = Fraction ? DateTimeBytesCapacity : 7;
  return true;
}

size_t WriteDateTimeBytes(std::string_view Text, bool Timestamp,
                          uint8_t (&Out)[DateTimeBytesCapacity]) {
  size_t Length = 0;
  if (StoredDateBytes(Text, Timestamp, Out, Length))
    return Length;
  const std::string B = EncodeDateTime(Text, Timestamp);
  std::memcpy(Out, B.data(), B.size());
  return B.size();
}

std::string EncodeTimestampTZ(std::string_view Text) {
  const TOCIDateTime V = BuildValue(Text, OCI_DTYPE_TIMESTAMP_TZ);
  return std::string(V.Value().begin(), V.Value().end());
}

std::string DecodeDateTime(std::string_view Bytes, TStampForm Form) {
  const bool Zoned = Bytes.size() == 13;
  TOCIDateTime V(Zoned ? OCI_DTYPE_TIMESTAMP_TZ : OCI_DTYPE_TIMESTAMP);
  try {
    V.SetValue(TBytes(Bytes.begin(), Bytes.end()));
  } catch (const Exception& E) {
    ThrowProtocolError(StringToUtf8(E.Message()));
  }
  if (V.IsNull())
    ThrowProtocolError("date value of 0 bytes");
  if (const uint32_t Bits = V.Check())
    ThrowProtocolError("date bytes out of range (check bits " + std::to_string(Bits) + ")");
  TOraDateTimeParts D;
  V.GetDate(D.Year, D.Month, D.Day);
  V.GetTime(D.Hour, D.Minute, D.Second, D.FSec);
  int Zone = 0;
  if (Zoned) {
    int Hour = 0, Minute = 0;
    V.GetTimeZoneOffset(Hour, Minute);
    Zone = Hour * 60 + Minute;
  }
  const std::string Stored = StampText(D, 9, Zoned, Zone);
  return StampAs(Stored, Form);
}

// Interval fields: 32-bit fields around this middle, 8-bit ones around 60.
static constexpr uint32_t IntervalMid = 0x80000000u;
static constexpr int IntervalOffset = 60;

static void PutU32(std::string& B, int64_t V) {
  const uint32_t U = static_cast<uint32_t>(V + IntervalMid);
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    B.push_back(static_cast<char>((U >> Shift) & 0xFF));
}

static int64_t GetU32(std::string_view B, size_t At) {
  uint32_t U = 0;
  for (size_t I = At; I < At + 4; ++I)
    U = U << 8 | static_cast<uint8_t>(B[I]);
  return static_cast<int64_t>(U) - IntervalMid;
}

std::string EncodeIntervalDS(double Days, int FractionDigits) {
  const bool Negative = Days < 0;
  const double Magnitude = std::fabs(Days);
  int64_t Whole = static_cast<int64_t>(Magnitude);
  int64_t Nanos = std::llround((Magnitude - static_cast<double>(Whole)) * 86400e9);
  // The fraction the type keeps, rounded.
  int64_t Unit = 1;
  for (int I = FractionDigits; I < 9; ++I)
    Unit *= 10;
  Nanos = (Nanos + Unit / 2) / Unit * Unit;
  if (Nanos >= 86400000000000LL) {
    ++Whole;
    Nanos -= 86400000000000LL;
  }
  const int64_t Sign = Negative ? -1 : 1;
  const int64_t Seconds = Nanos / 1000000000;
  std::string B;
  PutU32(B, Sign * Whole);
  B.push_back(static_cast<char>(Sign * (Seconds / 3600) + IntervalOffset));
  B.push_back(static_cast<char>(Sign * (Seconds / 60 % 60) + IntervalOffset));
  B.push_back(static_cast<char>(Sign * (Seconds % 60) + IntervalOffset));
  PutU32(B, Sign * (Nanos % 1000000000));
  return B;
}

double DecodeIntervalDS(std::string_view B) {
  if (B.size() != 11)
    ThrowProtocolError("INTERVAL DAY TO SECOND of " + std::to_string(B.size()) + " bytes");
  const auto Field = [&](size_t I) { return static_cast<uint8_t>(B[I]) - IntervalOffset; };
  const double Seconds =
      Field(4) * 3600.0 + Field(5) * 60.0 + Field(6) + static_cast<double>(GetU32(B, 7)) / 1e9;
  return static_cast<double>(GetU32(B, 0)) + Seconds / 86400;
}

std::string EncodeIntervalYM(int64_t Months) {
  std::string B;
  PutU32(B, Months / 12);
  B.push_back(static_cast<char>(Months % 12 + IntervalOffset));
  return B;
}

int64_t DecodeIntervalYM(std::string_view B) {
  if (B.size() != 5)
    ThrowProtocolError("INTERVAL YEAR TO MONTH of " + std::to_string(B.size()) + " bytes");
  return GetU32(B, 0) * 12 + (static_cast<uint8_t>(B[4]) - IntervalOffset);
}

[[noreturn]] static void BadInterval() {
  ThrowOra(1867, "the interval is invalid");
}

// Interval text without its leading blanks and sign; Negative: the sign was -.
static std::string Unsigned(std::string_view Text, bool& Negative) {
  std::string T(Text);
  T.erase(0, T.find_first_not_of(' '));
  Negative = !T.empty() && T[0] == '-';
  if (!T.empty() && (T[0] == '-' || T[0] == '+'))
    T.erase(0, 1);
  return T;
}

double DayIntervalText(std::string_view Text) {
  bool Negative = false;
  const std::string T = Unsigned(Text, Negative);
  unsigned long long Days = 0;
  int H = 0, M = 0, Consumed = 0;
  double S = 0;
  if (std::sscanf(T.c_str(), "%llu %d:%d:%lf%n", &Days, &H, &M, &S, &Consumed) != 4 ||
      T.find_first_not_of(' ', static_cast<size_t>(Consumed)) != std::string::npos || H > 23 ||
      M > 59 || S >= 60)
    BadInterval();
  const double Value = static_cast<double>(Days) + (H * 3600 + M * 60 + S) / 86400;
  return Negative ? -Value : Value;
}

int64_t MonthIntervalText(std::string_view Text) {
  bool Negative = false;
  const std::string T = Unsigned(Text, Negative);
  long long Years = 0;
  int Months = 0, Consumed = 0;
  if (std::sscanf(T.c_str(), "%lld-%d%n", &Years, &Months, &Consumed) != 2 ||
      T.find_first_not_of(' ', static_cast<size_t>(Consumed)) != std::string::npos || Months > 11)
    BadInterval();
  return (Negative ? -1 : 1) * (Years * 12 + Months);
}

// The precisions' digit.
static char PrecisionDigit(int Digits) {
  return static_cast<char>('0' + std::clamp(Digits, 0, 9));
}

std::string MarkedDayInterval(const TDecimal& Seconds, int Leading, int Fraction) {
  std::string Out = MarkedNumber(Seconds);
  Out.insert(Out.begin() + 1, DayIntervalTag);
  Out += {ValueMark, PrecisionDigit(Leading), PrecisionDigit(Fraction)};
  return Out;
}

// Where an interval's precisions begin (no marked number holds ValueMark
// past its first byte); Text.size() when it carries none.
static size_t PrecisionsAt(std::string_view Text) {
  if (Text.size() < 3 || Text[0] != ValueMark ||
      (Text[1] != DayIntervalTag && Text[1] != MonthIntervalTag))
    return Text.size();
  const size_t At = Text.find(ValueMark, 2);
  return At == std::string_view::npos ? Text.size() : At;
}

std::string_view WithoutIntervalPrecisions(std::string_view Text) {
  return Text.substr(0, PrecisionsAt(Text));
}

// The marked number of an interval of Tag, else empty.
static std::string TaggedNumber(std::string_view Text, char Tag) {
  if (Text.size() < 3 || Text[0] != ValueMark || Text[1] != Tag)
    return {};
  std::string Number(1, ValueMark);
  Number.append(Text.substr(2, PrecisionsAt(Text) - 2));
  return Number;
}

bool ParseDayInterval(std::string_view Text, TDecimal& Seconds) {
  const std::string Number = TaggedNumber(Text, DayIntervalTag);
  return !Number.empty() && ParseMarkedNumber(Number, Seconds);
}

std::string MarkedMonthInterval(int64_t Months, int Leading) {
  std::string Out = MarkedInteger(Months);
  Out.insert(Out.begin() + 1, MonthIntervalTag);
  Out += {ValueMark, PrecisionDigit(Leading)};
  return Out;
}

bool ParseMonthInterval(std::string_view Text, int64_t& Months) {
  const std::string Number = TaggedNumber(Text, MonthIntervalTag);
  if (Number.empty())
    return false;
  const TSqlValue V = MarkedNumberValue(Number);
  Months = V.Int;
  return V.Kind == TSqlValue::vkInteger;
}

// A whole non-negative decimal of up to 18 digits as an integer.
static int64_t WholeOf(const TDecimal& D) {
  return std::strtoll(DecimalText(RoundDecimal(D, 0, /*Round=*/false)).c_str(), nullptr, 10);
}

bool IntervalText(std::string_view Text, std::string& Out) {
  TDecimal Seconds;
  int64_t Months = 0;
  const bool Day = ParseDayInterval(Text, Seconds);
  if (!Day && !ParseMonthInterval(Text, Months))
    return false;
  const size_t At = PrecisionsAt(Text);
  const int Leading =
      At + 1 < Text.size() ? std::clamp(Text[At + 1] - '0', 0, 9) : DefaultIntervalLeading;
  const int Fraction =
      At + 2 < Text.size() ? std::clamp(Text[At + 2] - '0', 0, 9) : DefaultIntervalFraction;
  char Buf[64];
  if (Day) {
    const bool Negative = Seconds.Negative && !Seconds.IsZero();
    Seconds.Negative = false;
    Seconds = RoundDecimal(Seconds, Fraction);
    const TDecimal Whole = RoundDecimal(Seconds, 0, /*Round=*/false);
    const long long Total = WholeOf(Whole);
    int Length =
        std::snprintf(Buf, sizeof Buf, "%c%0*lld %02lld:%02lld:%02lld", Negative ? '-' : '+',
                      Leading, Total / 86400, Total / 3600 % 24, Total / 60 % 60, Total % 60);
    if (Fraction > 0) {
      int64_t Scale = 1;
      for (int I = 0; I < Fraction; ++I)
        Scale *= 10;
      const long long Part =
          WholeOf(MultiplyDecimals(SubtractDecimals(Seconds, Whole), DecimalOfInteger(Scale)));
      Length += std::snprintf(Buf + Length, sizeof Buf - static_cast<size_t>(Length), ".%0*lld",
                              Fraction, Part);
    }
  } else {
    const long long Magnitude = Months < 0 ? -Months : Months;
    std::snprintf(Buf, sizeof Buf, "%c%0*lld-%02lld", Months < 0 ? '-' : '+', Leading,
                  Magnitude / 12, Magnitude % 12);
  }
  Out = Buf;
  return true;
}

std::string EncodeDaySeconds(const TDecimal& Seconds, int FractionDigits) {
  TDecimal Magnitude = RoundDecimal(Seconds, std::clamp(FractionDigits, 0, 9));
  const bool Negative = Magnitude.Negative && !Magnitude.IsZero();
  Magnitude.Negative = false;
  static const TDecimal MostSeconds = DecimalOfInteger(int64_t(1000000000) * 86400);
  if (CompareDecimals(Magnitude, MostSeconds) >= 0)
    ThrowOra(1873, "the leading precision of the interval is too small");
  const TDecimal Whole = RoundDecimal(Magnitude, 0, /*Round=*/false);
  const int64_t Total = WholeOf(Whole);
  const int64_t Nanos =
      WholeOf(MultiplyDecimals(SubtractDecimals(Magnitude, Whole), DecimalOfInteger(1000000000)));
  const int64_t Sign = Negative ? -1 : 1;
  std::string B;
  PutU32(B, Sign * (Total / 86400));
  B.push_back(static_cast<char>(Sign * (Total / 3600 % 24) + IntervalOffset));
  B.push_back(static_cast<char>(Sign * (Total / 60 % 60) + IntervalOffset));
  B.push_back(static_cast<char>(Sign * (Total % 60) + IntervalOffset));
  PutU32(B, Sign * Nanos);
  return B;
}

TDecimal DecodeDaySeconds(std::string_view B) {
  if (B.size() != 11)
    ThrowProtocolError("INTERVAL DAY TO SECOND of " + std::to_string(B.size()) + " bytes");
  const auto Field = [&](size_t I) {
    return static_cast<int64_t>(static_cast<uint8_t>(B[I])) - IntervalOffset;
  };
  const int64_t Whole = GetU32(B, 0) * 86400 + Field(4) * 3600 + Field(5) * 60 + Field(6);
  return AddDecimals(DecimalOfInteger(Whole),
                     DivideDecimals(DecimalOfInteger(GetU32(B, 7)), DecimalOfInteger(1000000000)));
}

// The digits of the whole part of a literal's leading field, leading zeros
// not counted.
static int LeadingDigitCount(const TDecimal& D) {
  return D.IsZero() ? 0 : std::max(LeadingPower(D) + 1, 0);
}

[[noreturn]] static void LeadingTooSmall() {
  ThrowOra(1873, "the leading precision of the interval is too small");
}

// Literal text without blanks around it and its sign.
static std::string LiteralBody(std::string_view Text, bool& Negative) {
  std::string T = Unsigned(Text, Negative);
  T.erase(T.find_last_not_of(' ') + 1);
  return T;
}

// Digits at T[P] on (with a fraction when Fraction), as a decimal; P moves
// past them. Throws ORA-01867 when there are none.
static TDecimal FieldValue(const std::string& T, size_t& P, bool Fraction) {
  const size_t Start = P;
  while (P < T.size() && std::isdigit(static_cast<unsigned char>(T[P])))
    ++P;
  if (Fraction && P < T.size() && T[P] == '.') {
    ++P;
    while (P < T.size() && std::isdigit(static_cast<unsigned char>(T[P])))
      ++P;
  }
  TDecimal D;
  if (P == Start || !ParseDecimal(T.substr(Start, P - Start), D))
    BadInterval();
  return D;
}

TDecimal DayIntervalLiteral(std::string_view Text, TIntervalField Leading, TIntervalField Trailing,
                            int LeadingDigits, int FractionDigits) {
  bool Negative = false;
  const std::string T = LiteralBody(Text, Negative);
  // Per field from DAY on: its seconds, the bound of a trailing field and
  // the error beyond it.
  static const struct {
    int64_t Seconds;
    int Most;
    int Error;
    const char* Message;
  } Fields[] = {{86400, 0, 0, ""},
                {3600, 23, 1850, "hour must be between 0 and 23"},
                {60, 59, 1851, "minutes must be between 0 and 59"},
                {1, 59, 1852, "seconds must be between 0 and 59"}};
  TDecimal Total;
  size_t P = 0;
  for (int F = Leading; F <= Trailing; ++F) {
    const auto& Field = Fields[F - ifDay];
    if (F != Leading) {
      if (P >= T.size() || T[P] != (F == ifHour ? ' ' : ':'))
        BadInterval();
      ++P;
    }
    const TDecimal V = FieldValue(T, P, F == ifSecond);
    if (F == Leading && LeadingDigitCount(V) > LeadingDigits)
      LeadingTooSmall();
    if (F != Leading && CompareDecimals(V, DecimalOfInteger(Field.Most + 1)) >= 0)
      ThrowOra(Field.Error, Field.Message);
    Total = AddDecimals(Total, MultiplyDecimals(V, DecimalOfInteger(Field.Seconds)));
  }
  if (P != T.size())
    BadInterval();
  Total = RoundDecimal(Total, std::clamp(FractionDigits, 0, 9));
  Total.Negative = Negative && !Total.IsZero();
  return Total;
}

int64_t MonthIntervalLiteral(std::string_view Text, TIntervalField Leading, TIntervalField Trailing,
                             int LeadingDigits) {
  bool Negative = false;
  const std::string T = LiteralBody(Text, Negative);
  size_t P = 0;
  const TDecimal First = FieldValue(T, P, /*Fraction=*/false);
  if (LeadingDigitCount(First) > LeadingDigits)
    LeadingTooSmall();
  int64_t Months = WholeOf(First) * (Leading == ifYear ? 12 : 1);
  if (Trailing == ifMonth && Leading == ifYear) {
    if (P >= T.size() || T[P] != '-')
      BadInterval();
    ++P;
    const int64_t Month = WholeOf(FieldValue(T, P, /*Fraction=*/false));
    if (Month > 11)
      ThrowOra(1843, "not a valid month");
    Months += Month;
  }
  if (P != T.size())
    BadInterval();
  return Negative ? -Months : Months;
}

std::string TypeOid(std::string_view Name) {
  if (Name == "SYS.XMLTYPE") // the fixed OID servers give SYS.XMLTYPE
    return std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\x01\0", 16);
  std::string Oid;
  for (uint64_t Seed : {uint64_t(14695981039346656037ULL), uint64_t(1099511628211ULL)}) {
    uint64_t H = Seed;
    for (char C : Name)
      H = (H ^ static_cast<uint8_t>(C)) * 1099511628211ULL;
    for (int Shift = 56; Shift >= 0; Shift -= 8)
      Oid.push_back(static_cast<char>((H >> Shift) & 0xFF));
  }
  return Oid;
}

} // namespace renovo::oraserver
