// Fuzzes the runtime's readers of text: integers, booleans, floats, currency,
// decimals, dates and times, time stamps, GUIDs, the string-list text forms,
// and the FormatFloat and FormatDateTime patterns.
//
// Properties: a Try reader and its raising twin agree (false exactly when
// EConvertError, or EBcdException for decimals, is raised); a value read, printed
// and read again is the same value (floats: printed the same); a string
// list's delimited or comma text read back gives the same lines.
//
// Input: a selector byte, then UTF-8 text. Selector low three bits: 0
// integers, 1 booleans, 2 floats and currency, 3 decimals, 4 dates and time
// stamps, 5 GUIDs, 6 string lists (bit 3 strict delimiter, bit 4 another
// line break), 7 patterns (the text up to a NUL is the pattern, 8 bytes
// after it the value).
#include "rtl/Currency.h"
#include "rtl/DateText.h"
#include "rtl/FMTBcd.h"
#include "rtl/FloatText.h"
#include "rtl/Guid.h"
#include "rtl/RtlInit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/StringLists.h"
#include "rtl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What, StringView Text = {}) {
  if (!Ok) {
    std::fprintf(stderr, "rtl text fuzzer: %s [%s]\n", What, StringToUtf8(Text).c_str());
    std::abort();
  }
}

// The raising reader fails exactly when the Try reader does.
void Agree(bool TryOk, const std::function<void()>& Raising, StringView Text) {
  bool Raised = false;
  try {
    Raising();
  } catch (const EConvertError&) {
    Raised = true;
  } catch (const EBcdException&) {
    Raised = true;
  }
  Check(TryOk != Raised, "a Try reader and its raising twin disagree", Text);
}

void Integers(const String& S) {
  int32_t I32 = 0;
  int64_t I64 = 0;
  uint64_t U64 = 0;
  const bool Ok32 = TryStrToInt(S, I32), Ok64 = TryStrToInt64(S, I64),
             OkU64 = TryStrToUInt64(S, U64);
  Agree(
      Ok32, [&] { Check(StrToInt(S) == I32, "StrToInt differs", S); }, S);
  Agree(
      Ok64, [&] { Check(StrToInt64(S) == I64, "StrToInt64 differs", S); }, S);
  Agree(
      OkU64, [&] { Check(StrToUInt64(S) == U64, "StrToUInt64 differs", S); }, S);
  // Hexadecimal text fills the width's bits ("$FFFFFFFF" is -1 as 32 bits).
  const bool Hex = S.find_first_of(u"$xX") != String::npos;
  if (Ok32 && !Hex)
    Check(Ok64 && I64 == I32, "a 32-bit value is no 64-bit value", S);
  if (Ok64) {
    int64_t Back = 0;
    Check(TryStrToInt64(IntToStr(I64), Back) && Back == I64, "a 64-bit value reads back otherwise",
          S);
  }
  if (OkU64) {
    uint64_t Back = 0;
    Check(TryStrToUInt64(UIntToStr(U64), Back) && Back == U64,
          "an unsigned value reads back otherwise", S);
  }
  (void)StrToInt64Def(S, 7);
}

void Booleans(const String& S) {
  bool B = false;
  const bool Ok = TryStrToBool(S, B);
  Agree(
      Ok, [&] { Check(StrToBool(S) == B, "StrToBool differs", S); }, S);
  Check(StrToBoolDef(S, !B) == B || !Ok, "StrToBoolDef differs", S);
}

void Floats(const String& S) {
  Extended E = 0;
  const bool Ok = TryStrToFloat(S, E);
  Agree(
      Ok, [&] { Check(StrToFloat(S) == E, "StrToFloat differs", S); }, S);
  double D = 0;
  if (TryStrToFloat(S, D) && std::isfinite(D)) {
    const String Printed = FloatToStr(D);
    double Back = 0;
    Check(TryStrToFloat(Printed, Back), "a printed float does not read back", S);
    Check(FloatToStr(Back) == Printed, "a printed float prints otherwise", S);
    (void)FormatFloat(u"#,##0.00;-#,##0.00;zero", D);
    (void)FormatFloat(u"0.###E+00", D);
  }
  Currency C;
  const bool OkC = TryStrToCurr(S, C);
  Agree(
      OkC, [&] { Check(StrToCurr(S) == C, "StrToCurr differs", S); }, S);
  if (OkC) {
    Currency Back;
    Check(TryStrToCurr(CurrToStr(C), Back) && Back == C, "a currency reads back otherwise", S);
  }
}

void Decimals(const String& S) {
  TBcd B;
  const bool Ok = TryStrToBcd(S, B);
  Agree(
      Ok, [&] { (void)StrToBcd(S); }, S);
  if (Ok) {
    const String Printed = BcdToStr(B);
    TBcd Back;
    Check(TryStrToBcd(Printed, Back), "a printed decimal does not read back", S);
    Check(BcdCompare(B, Back) == 0, "a printed decimal reads back otherwise", S);
  }
}

void Dates(const String& S) {
  TDateTime D = 0, T = 0, DT = 0;
  const bool OkD = TryStrToDate(S, D), OkT = TryStrToTime(S, T), OkDT = TryStrToDateTime(S, DT);
  Agree(
      OkD, [&] { Check(StrToDate(S) == D, "StrToDate differs", S); }, S);
  Agree(
      OkT, [&] { Check(StrToTime(S) == T, "StrToTime differs", S); }, S);
  Agree(
      OkDT, [&] { Check(StrToDateTime(S) == DT, "StrToDateTime differs", S); }, S);
  if (OkDT) {
    const String Printed = DateTimeToStr(DT);
    TDateTime Back = 0;
    Check(TryStrToDateTime(Printed, Back), "a printed date and time does not read back", S);
    Check(DateTimeToStr(Back) == Printed, "a printed date and time prints otherwise", S);
  }
  TSQLTimeStamp TS;
  const bool OkTS = TryStrToSQLTimeStamp(S, TS);
  Agree(
      OkTS, [&] { Check(StrToSQLTimeStamp(S) == TS, "StrToSQLTimeStamp differs", S); }, S);
  if (OkTS)
    (void)SQLTimeStampToStr(u"", TS);
}

void Guids(const String& S) {
  TGUID G;
  const bool Ok = TryStringToGUID(S, G);
  Agree(
      Ok, [&] { Check(StringToGUID(S) == G, "StringToGUID differs", S); }, S);
  if (Ok) {
    TGUID Back;
    Check(TryStringToGUID(GUIDToString(G), Back) && Back == G, "a GUID reads back otherwise", S);
  }
}

void Lists(const String& S, uint8_t Selector) {
  TStringList L;
  if (Selector & 16)
    L.SetLineBreak(u"|");
  L.SetText(S);
  const String Text = L.Text();
  TStringList Again;
  if (Selector & 16)
    Again.SetLineBreak(u"|");
  Again.SetText(Text);
  Check(Again.Text() == Text, "text read back gives other text", S);

  // Lines as they come from delimited text; written and read back the same.
  TStringList D;
  D.SetStrictDelimiter((Selector & 8) != 0);
  D.SetDelimitedText(S);
  const String Delimited = D.DelimitedText();
  TStringList DBack;
  DBack.SetStrictDelimiter((Selector & 8) != 0);
  DBack.SetDelimitedText(Delimited);
  Check(DBack.Count() == D.Count(), "delimited text reads back another count", S);
  for (int I = 0; I < D.Count(); ++I)
    Check(DBack.Strings(I) == D.Strings(I), "delimited text reads back another line", S);

  TStringList C;
  C.SetCommaText(S);
  TStringList CBack;
  CBack.SetCommaText(C.CommaText());
  Check(CBack.Count() == C.Count(), "comma text reads back another count", S);
  for (int I = 0; I < C.Count(); ++I)
    Check(CBack.Strings(I) == C.Strings(I), "comma text reads back another line", S);
  for (int I = 0; I < L.Count(); ++I) {
    (void)L.Names(I);
    (void)L.ValueFromIndex(I);
  }
}

void Patterns(const uint8_t* Data, size_t Size) {
  const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  const size_t Head = Nul ? size_t(Nul - Data) : Size;
  const String Pattern = Utf8ToString(std::string(reinterpret_cast<const char*>(Data), Head));
  uint8_t Bits[8] = {};
  if (Nul)
    std::memcpy(Bits, Nul + 1, std::min<size_t>(8, Size - Head - 1));
  double Value;
  std::memcpy(&Value, Bits, 8);
  try {
    (void)FormatFloat(Pattern, Value);
  } catch (const Exception&) {
  }
  // Dates from year 1 to 9999 and a little beyond both ends.
  const double Date = std::isfinite(Value) ? std::fmod(Value, 3000000.0) : 0;
  try {
    (void)FormatDateTime(Pattern, Date);
  } catch (const Exception&) {
  }
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&RtlLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 2048)
    return 0;
  const uint8_t Selector = Data[0];
  ++Data;
  --Size;
  if ((Selector & 7) == 7) {
    Patterns(Data, Size);
    return 0;
  }
  const String S = Utf8ToString(std::string(reinterpret_cast<const char*>(Data), Size));
  switch (Selector & 7) {
  case 0:
    Integers(S);
    break;
  case 1:
    Booleans(S);
    break;
  case 2:
    Floats(S);
    break;
  case 3:
    Decimals(S);
    break;
  case 4:
    Dates(S);
    break;
  case 5:
    Guids(S);
    break;
  default:
    Lists(S, Selector);
    break;
  }
  return 0;
}
