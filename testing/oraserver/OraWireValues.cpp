// testing/oraserver/OraWireValues.cpp - stored values to wire bytes and back
// through the client library's TOCINumber and TOCIDateTime, with their
// refusals turned into the ORA errors a client sees.
#include "testing/oraserver/OraWireValues.h"

#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraNumberUni.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/TtcBuffer.h"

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
      // Text as Oracle converts it: decimal, rounded to a NUMBER's digits.
      TDecimal D;
      if (!ParseDecimal(V.AsText(), D))
        ThrowOra(1722, "invalid number");
      Length = TOCINumber::Parse(Utf8ToString(DecimalText(NumberPrecision(D))), u"", Bytes);
      break;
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
  try {
    const String Text = TOCINumber::ToString(B, N);
    const size_t Digits = Text.size() - (Text[0] == u'-' ? 1 : 0);
    if (Text.find_first_of(u".~") == String::npos && Digits <= 18)
      return TSqlValue::Integer(TOCINumber::ToInt(B, N, 8, OCI_NUMBER_SIGNED));
    const double Real = TOCINumber::ToReal(B, N, 8);
    // A double goes out with 15 or 16 digits: a value it gives back
    // unchanged is stored as one, any other keeps its digits.
    uint8_t Again[TOCINumber::MaxLength];
    const int AgainLength =
        Text.find(u'~') == String::npos ? TOCINumber::FromReal(Real, 8, Again) : 0;
    if (AgainLength == 0 ||
        (AgainLength == N && std::memcmp(Again, B, static_cast<size_t>(N)) == 0))
      return TSqlValue::FromReal(Real);
    return TSqlValue::Decimal(StringToUtf8(Text));
  } catch (const Exception& E) {
    ThrowProtocolError(StringToUtf8(E.Message()));
  }
}

// The parts of date text in the server's form; fields are range-checked
// when the value is built.
static TOraDateTimeParts ParseParts(std::string_view Text) {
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
      for (size_t I = P - Start; I < 9; ++I)
        Frac *= 10;
      D.FSec = Frac;
    }
  }
  if (P != Text.size())
    Fail();
  return D;
}

static std::string FormatParts(const TOraDateTimeParts& D) {
  char Buf[64];
  snprintf(Buf, sizeof Buf, "%s%04d-%02d-%02d %02d:%02d:%02d", D.Year < 0 ? "-" : "",
           D.Year < 0 ? -D.Year : D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second);
  std::string S = Buf;
  if (D.FSec != 0) {
    snprintf(Buf, sizeof Buf, ".%09u", D.FSec);
    std::string Frac = Buf;
    while (Frac.back() == '0')
      Frac.pop_back();
    S += Frac;
  }
  return S;
}

// The TIMESTAMP value of date text, plain or in UTC.
static TOCIDateTime BuildValue(std::string_view Text, uint32_t Type = OCI_DTYPE_TIMESTAMP) {
  const TOraDateTimeParts D = ParseParts(Text);
  TOCIDateTime V(Type);
  try {
    V.Construct(D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second, D.FSec,
                Type == OCI_DTYPE_TIMESTAMP_TZ ? u"+00:00" : u"");
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1861);
  }
  return V;
}

TOraDateTimeParts DateTimeParts(std::string_view Text) {
  BuildValue(Text);
  return ParseParts(Text);
}

std::string DateTimeText(const TOraDateTimeParts& Parts) {
  TOCIDateTime V(OCI_DTYPE_TIMESTAMP);
  try {
    V.Construct(Parts.Year, Parts.Month, Parts.Day, Parts.Hour, Parts.Minute, Parts.Second,
                Parts.FSec, u"");
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1861);
  }
  return FormatParts(Parts);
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
  const std::string Zone = T.substr(P);
  const size_t Colon = Zone.find(':');
  const int Hours = std::atoi(Zone.substr(0, Colon).c_str());
  const int Minutes = Colon == std::string::npos ? 0 : std::atoi(Zone.c_str() + Colon + 1);
  if (Hours > 14 || Minutes > 59)
    ThrowOra(1874, "time zone hour must be between -15 and 15");
  OffsetMinutes = (T[P - 1] == '-' ? -1 : 1) * (Hours * 60 + Minutes);
  Text = T.substr(0, P - 1);
  while (!Text.empty() && Text.back() == ' ')
    Text.pop_back();
  return true;
}

std::string ShiftToUtc(std::string_view Text, int OffsetMinutes) {
  const TOraDateTimeParts Given = DateTimeParts(Text);
  TOraDateTimeParts P = CivilParts(CivilSeconds(Given) - OffsetMinutes * 60);
  P.FSec = Given.FSec;
  return DateTimeText(P);
}

std::string FormatDateTime(std::string_view Text, std::string_view Model) {
  const TOCIDateTime V = BuildValue(Text);
  // Values are kept in UTC, the server's zone: its zone elements.
  std::string M(Model);
  const std::vector<size_t> Zones = ZoneElements(Model);
  for (auto It = Zones.rbegin(); It != Zones.rend(); ++It) {
    const char Kind = static_cast<char>(std::toupper(static_cast<unsigned char>(M[*It + 2])));
    M.replace(*It, 3,
              Kind == 'H'   ? "\"+00\""
              : Kind == 'M' ? "\"00\""
              : Kind == 'R' ? "\"+00:00\""
                            : "\"UTC\"");
  }
  try {
    return StringToUtf8(V.ToString(Utf8ToString(M), 0));
  } catch (const EOraReply&) {
    throw;
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1821);
  }
}

std::string ParseDateTime(std::string_view Text, std::string_view Model, bool Timestamp) {
  // Zone elements end the model (... TZH:TZM, ... TZR): the zone is read
  // from the text's end and the time kept in UTC, the server's zone.
  std::string T(Text), M(Model);
  int Offset = 0;
  const std::vector<size_t> Zones = ZoneElements(Model);
  if (!Zones.empty()) {
    M = M.substr(0, Zones.front());
    while (!M.empty() && (M.back() == ' ' || M.back() == ':'))
      M.pop_back();
    SplitZone(T, Offset);
  }
  TOCIDateTime V(OCI_DTYPE_TIMESTAMP);
  try {
    V.Parse(Utf8ToString(T), Utf8ToString(M));
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1861);
  }
  TOraDateTimeParts P;
  V.GetDate(P.Year, P.Month, P.Day);
  V.GetTime(P.Hour, P.Minute, P.Second, P.FSec);
  if (!Timestamp)
    P.FSec = 0;
  return Offset == 0 ? FormatParts(P) : ShiftToUtc(FormatParts(P), Offset);
}

std::string NormalizeDateTime(std::string_view Text) {
  BuildValue(Text);
  return FormatParts(ParseParts(Text));
}

std::string EncodeDateTime(std::string_view Text, bool Timestamp) {
  const TOCIDateTime V = BuildValue(Text);
  const TBytes& B = V.Value();
  return std::string(B.begin(), Timestamp ? B.end() : B.begin() + 7);
}

std::string EncodeTimestampTZ(std::string_view Text) {
  const TOCIDateTime V = BuildValue(Text, OCI_DTYPE_TIMESTAMP_TZ);
  return std::string(V.Value().begin(), V.Value().end());
}

std::string DecodeDateTime(std::string_view Bytes) {
  TOCIDateTime V(OCI_DTYPE_TIMESTAMP);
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
  return FormatParts(D);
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
