// testing/oraserver/OraWireValues.cpp - NUMBER, DATE and TIMESTAMP bytes.
//
// NUMBER: byte 0 is the base-100 exponent of the first digit plus 0xC1 for
// positive values (its complement for negative ones); then base-100 digits
// stored as digit + 1 (positive) or 101 - digit (negative, followed by 102
// when fewer than 20 digits). Zero is 0x80.
// DATE: century + 100, year of century + 100, month, day, hour + 1,
// minute + 1, second + 1; TIMESTAMP adds nanoseconds as 4 bytes big-endian.
#include "testing/oraserver/OraWireValues.h"

#include "testing/oraserver/TtcBuffer.h"

#include <cctype>
#include <cstdio>

namespace renovo::oraserver {

static constexpr int MaxMantissaDigits = 40; // decimal digits (20 base-100 digits)

[[noreturn]] static void ThrowInvalidNumber() { ThrowOra(1722, "invalid number"); }

std::string EncodeOraNumber(std::string_view Text) {
  size_t P = 0;
  while (P < Text.size() && Text[P] == ' ')
    ++P;
  bool Negative = false;
  if (P < Text.size() && (Text[P] == '-' || Text[P] == '+'))
    Negative = Text[P++] == '-';
  // Digits without leading zeros, and the position of the decimal point
  // relative to the first kept digit.
  std::string Digits;
  long PointPos = 0;
  bool SeenPoint = false, SeenDigit = false;
  for (; P < Text.size(); ++P) {
    const char C = Text[P];
    if (C >= '0' && C <= '9') {
      SeenDigit = true;
      if (Digits.empty() && C == '0') {
        if (SeenPoint)
          --PointPos;
        continue;
      }
      Digits.push_back(C);
      if (!SeenPoint)
        ++PointPos;
    } else if (C == '.' && !SeenPoint) {
      SeenPoint = true;
    } else {
      break;
    }
  }
  if (!SeenDigit)
    ThrowInvalidNumber();
  if (P < Text.size() && (Text[P] == 'e' || Text[P] == 'E')) {
    ++P;
    bool ExpNegative = false;
    if (P < Text.size() && (Text[P] == '-' || Text[P] == '+'))
      ExpNegative = Text[P++] == '-';
    long Exp = 0;
    bool ExpDigit = false;
    for (; P < Text.size() && Text[P] >= '0' && Text[P] <= '9'; ++P) {
      ExpDigit = true;
      if (Exp < 100000)
        Exp = Exp * 10 + (Text[P] - '0');
    }
    if (!ExpDigit)
      ThrowInvalidNumber();
    PointPos += ExpNegative ? -Exp : Exp;
  }
  while (P < Text.size() && Text[P] == ' ')
    ++P;
  if (P != Text.size())
    ThrowInvalidNumber();
  while (!Digits.empty() && Digits.back() == '0')
    Digits.pop_back();
  if (Digits.empty())
    return std::string(1, '\x80');
  // Align to base-100: the value is 0.Digits * 10^PointPos; PointPos must be
  // even so that digit pairs fall on base-100 boundaries.
  if (PointPos % 2 != 0) {
    Digits.insert(Digits.begin(), '0');
    ++PointPos;
  }
  if (static_cast<int>(Digits.size()) > MaxMantissaDigits) {
    const bool RoundUp = Digits[MaxMantissaDigits] >= '5';
    Digits.resize(MaxMantissaDigits);
    if (RoundUp) {
      int I = MaxMantissaDigits - 1;
      while (I >= 0 && Digits[I] == '9')
        Digits[I--] = '0';
      if (I >= 0) {
        ++Digits[I];
      } else {
        Digits.insert(Digits.begin(), {'0', '1'});
        Digits.resize(MaxMantissaDigits);
        PointPos += 2;
      }
    }
    while (!Digits.empty() && Digits.back() == '0')
      Digits.pop_back();
    if (!Digits.empty() && Digits.size() >= 2 && Digits[0] == '0' && Digits[1] == '0') {
      Digits.erase(0, 2);
      PointPos -= 2;
    }
  }
  if (Digits.size() % 2 != 0)
    Digits.push_back('0');
  const long Exponent = PointPos / 2 - 1; // base-100 exponent of the first digit
  if (Exponent > 62)
    ThrowOra(1426, "numeric overflow");
  if (Exponent < -65)
    return std::string(1, '\x80');
  std::string Out;
  const int ExpByte = static_cast<int>(0xC1 + Exponent);
  Out.push_back(static_cast<char>(Negative ? (~ExpByte & 0xFF) : ExpByte));
  size_t Count = Digits.size() / 2;
  while (Count > 0 && Digits[2 * Count - 2] == '0' && Digits[2 * Count - 1] == '0')
    --Count;
  for (size_t I = 0; I < Count; ++I) {
    const int D = (Digits[2 * I] - '0') * 10 + (Digits[2 * I + 1] - '0');
    Out.push_back(static_cast<char>(Negative ? 101 - D : D + 1));
  }
  if (Negative && Count < 20)
    Out.push_back(102);
  return Out;
}

std::string DecodeOraNumber(std::string_view Bytes) {
  if (Bytes.empty())
    ThrowProtocolError("empty NUMBER");
  const uint8_t B0 = static_cast<uint8_t>(Bytes[0]);
  if (Bytes.size() == 1 && B0 == 0x80)
    return "0";
  if (Bytes.size() == 1 && B0 == 0x00)
    return "-1E126";
  if (Bytes.size() == 2 && B0 == 0xFF && static_cast<uint8_t>(Bytes[1]) == 0x65)
    return "1E126";
  if (Bytes.size() > 21)
    ThrowProtocolError("NUMBER of " + std::to_string(Bytes.size()) + " bytes");
  const bool Positive = (B0 & 0x80) != 0;
  size_t N = Bytes.size();
  if (!Positive && static_cast<uint8_t>(Bytes[N - 1]) == 102)
    --N;
  const int Exponent = ((Positive ? B0 : (~B0 & 0xFF)) & 0x7F) - 65;
  std::string Pairs;
  for (size_t I = 1; I < N; ++I) {
    const int Raw = static_cast<uint8_t>(Bytes[I]);
    const int D = Positive ? Raw - 1 : 101 - Raw;
    if (D < 0 || D > 99)
      ThrowProtocolError("NUMBER digit byte " + std::to_string(Raw) + " out of range");
    Pairs.push_back(static_cast<char>('0' + D / 10));
    Pairs.push_back(static_cast<char>('0' + D % 10));
  }
  if (Pairs.empty())
    ThrowProtocolError("NUMBER without digits");
  // Decimal point after 2 * (Exponent + 1) characters of Pairs.
  const long PointAt = 2L * (Exponent + 1);
  std::string IntPart, FracPart;
  if (PointAt >= static_cast<long>(Pairs.size())) {
    IntPart = Pairs + std::string(static_cast<size_t>(PointAt - static_cast<long>(Pairs.size())), '0');
  } else if (PointAt <= 0) {
    FracPart = std::string(static_cast<size_t>(-PointAt), '0') + Pairs;
  } else {
    IntPart = Pairs.substr(0, static_cast<size_t>(PointAt));
    FracPart = Pairs.substr(static_cast<size_t>(PointAt));
  }
  const size_t FirstNonZero = IntPart.find_first_not_of('0');
  IntPart = FirstNonZero == std::string::npos ? "0" : IntPart.substr(FirstNonZero);
  while (!FracPart.empty() && FracPart.back() == '0')
    FracPart.pop_back();
  std::string Out = Positive ? "" : "-";
  Out += IntPart;
  if (!FracPart.empty())
    Out += "." + FracPart;
  return Out;
}

static bool IsLeap(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

static int DaysInMonth(int Y, int M) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}

static void CheckParts(const TOraDateTime& D) {
  if (D.Year < -4712 || D.Year > 9999 || D.Year == 0)
    ThrowOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
  if (D.Month < 1 || D.Month > 12)
    ThrowOra(1843, "not a valid month");
  if (D.Day < 1 || D.Day > DaysInMonth(D.Year, D.Month))
    ThrowOra(1847, "day of month must be between 1 and last day of month");
  if (D.Hour < 0 || D.Hour > 23)
    ThrowOra(1850, "hour must be between 0 and 23");
  if (D.Minute < 0 || D.Minute > 59)
    ThrowOra(1851, "minutes must be between 0 and 59");
  if (D.Second < 0 || D.Second > 59)
    ThrowOra(1852, "seconds must be between 0 and 59");
}

TOraDateTime ParseOraDateTime(std::string_view Text) {
  auto Fail = [] { ThrowOra(1861, "literal does not match format string"); };
  size_t P = 0;
  auto Number = [&](size_t MinDigits, size_t MaxDigits) {
    const size_t Start = P;
    long V = 0;
    while (P < Text.size() && P - Start < MaxDigits && std::isdigit(static_cast<unsigned char>(Text[P])))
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
  TOraDateTime D;
  bool NegativeYear = false;
  if (P < Text.size() && Text[P] == '-') {
    NegativeYear = true;
    ++P;
  }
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
      D.Nanos = Frac;
    }
  }
  if (P != Text.size())
    Fail();
  CheckParts(D);
  return D;
}

std::string FormatOraDateTime(const TOraDateTime& D) {
  char Buf[64];
  snprintf(Buf, sizeof Buf, "%s%04d-%02d-%02d %02d:%02d:%02d", D.Year < 0 ? "-" : "",
           D.Year < 0 ? -D.Year : D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second);
  std::string S = Buf;
  if (D.Nanos != 0) {
    snprintf(Buf, sizeof Buf, ".%09u", D.Nanos);
    std::string Frac = Buf;
    while (Frac.back() == '0')
      Frac.pop_back();
    S += Frac;
  }
  return S;
}

std::string EncodeOraDate(const TOraDateTime& D) {
  std::string B(7, '\0');
  // Division and remainder toward zero keep negative years consistent with
  // the decoding formula byte0 * 100 + byte1 - 10100.
  B[0] = static_cast<char>(D.Year / 100 + 100);
  B[1] = static_cast<char>(D.Year % 100 + 100);
  B[2] = static_cast<char>(D.Month);
  B[3] = static_cast<char>(D.Day);
  B[4] = static_cast<char>(D.Hour + 1);
  B[5] = static_cast<char>(D.Minute + 1);
  B[6] = static_cast<char>(D.Second + 1);
  return B;
}

std::string EncodeOraTimestamp(const TOraDateTime& D) {
  std::string B = EncodeOraDate(D);
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    B.push_back(static_cast<char>(D.Nanos >> Shift));
  return B;
}

TOraDateTime DecodeOraDateTime(std::string_view Bytes) {
  if (Bytes.size() != 7 && Bytes.size() != 11 && Bytes.size() != 13)
    ThrowProtocolError("date value of " + std::to_string(Bytes.size()) + " bytes");
  auto U = [&](size_t I) { return static_cast<int>(static_cast<uint8_t>(Bytes[I])); };
  TOraDateTime D;
  D.Year = U(0) * 100 + U(1) - 10100;
  D.Month = U(2);
  D.Day = U(3);
  D.Hour = U(4) - 1;
  D.Minute = U(5) - 1;
  D.Second = U(6) - 1;
  if (Bytes.size() >= 11)
    D.Nanos = static_cast<uint32_t>(U(7)) << 24 | static_cast<uint32_t>(U(8)) << 16 |
              static_cast<uint32_t>(U(9)) << 8 | static_cast<uint32_t>(U(10));
  try {
    CheckParts(D);
  } catch (const EOraReply& E) {
    ThrowProtocolError("date bytes out of range: " + E.Text());
  }
  if (D.Nanos > 999999999)
    ThrowProtocolError("nanoseconds " + std::to_string(D.Nanos) + " out of range");
  return D;
}

} // namespace renovo::oraserver
