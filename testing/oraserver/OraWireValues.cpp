// testing/oraserver/OraWireValues.cpp - stored values to wire bytes and back
// through the client library's TOCINumber and TOCIDateTime, with their
// refusals turned into the ORA errors a client sees.
#include "testing/oraserver/OraWireValues.h"

#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraNumberUni.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/TtcBuffer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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

std::string FormatDateTime(std::string_view Text, std::string_view Model) {
  const TOCIDateTime V = BuildValue(Text);
  try {
    return StringToUtf8(V.ToString(Utf8ToString(std::string(Model)), 0));
  } catch (const EOraReply&) {
    throw;
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1821);
  }
}

std::string ParseDateTime(std::string_view Text, std::string_view Model, bool Timestamp) {
  TOCIDateTime V(OCI_DTYPE_TIMESTAMP);
  try {
    V.Parse(Utf8ToString(std::string(Text)), Utf8ToString(std::string(Model)));
  } catch (const Exception& E) {
    ThrowAsOraReply(E, 1861);
  }
  TOraDateTimeParts P;
  V.GetDate(P.Year, P.Month, P.Day);
  V.GetTime(P.Hour, P.Minute, P.Second, P.FSec);
  if (!Timestamp)
    P.FSec = 0;
  return FormatParts(P);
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
