// Fuzzes what the test server does with a request once it is parsed: the
// SQL it classifies, normalizes and translates for SQLite, the bind values
// it decodes and encodes (NUMBER and date bytes and text), its script files,
// and the logon parameters of the password check. Later suites trust these
// answers, so each must be right, not only survive.
//
// Input: a selector byte, then the bytes. Selector low three bits: 0 SQL, 1
// NUMBER bytes, 2 number text, 3 date text, 4 date bytes, 5 a script, 6
// logon keys (the bytes split at the first NUL).
//
// Properties: a is refused only with an ORA reply and binds as many places as
// it counts; NUMBER bytes decoded, encoded and decoded give the same value;
// date text normalized, encoded and decoded is the normalized text; a script
// is refused only with a line-numbered Exception and finds its own answers;
// a password check with foreign keys fails without a crash.
#include "oracle/client/OraClientInit.h"
#include "rtl/SysUtils.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraScript.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace renovo;
using namespace renovo::oraserver;

namespace {

void Check(bool Ok, const char* What, std::string_view Input = {}) {
  if (!Ok) {
    std::fprintf(stderr, "oraserver values fuzzer: %s [%.*s]\n", What, int(Input.size()),
                 Input.data());
    std::abort();
  }
}

bool SameValue(const TSqlValue& A, const TSqlValue& B) {
  if (A.Kind != B.Kind)
    return false;
  switch (A.Kind) {
  case TSqlValue::vkInteger:
    return A.Int == B.Int;
  case TSqlValue::vkReal:
    return A.Real == B.Real || (std::isnan(A.Real) && std::isnan(B.Real));
  default:
    return A.Bytes == B.Bytes;
  }
}

void Sql(const std::string& Text) {
  (void)OracleColumnName(Text);
  // An unterminated quote is refused with its ORA reply by every reader.
  // Normalized text is a matching key, not SQL: blanks dropped around
  // punctuation may join "- -" into a comment, so it is not read again.
  TTranslatedSql T;
  try {
    (void)NormalizeSql(Text);
    (void)ClassifySql(Text);
    T = TranslateSql(Text);
  } catch (const EOraReply&) {
    return;
  }
  Check(T.BindCount >= 0, "a negative bind count", Text);
  Check(static_cast<size_t>(T.BindCount) <= Text.size(), "more binds than characters", Text);
  (void)AddRowIdColumn(T.Text);
}

void NumberBytes(const std::string& Bytes) {
  TSqlValue V;
  try {
    V = DecodeNumber(Bytes);
  } catch (const EOraReply&) {
    return;
  }
  // Numbers of more digits than a double holds stay exact, as decimal text.
  Check(V.Kind == TSqlValue::vkInteger || V.Kind == TSqlValue::vkReal ||
            V.Kind == TSqlValue::vkDecimal,
        "a number of another kind", Bytes);
  std::string Again;
  try {
    Again = EncodeNumber(V);
  } catch (const EOraReply&) {
    Check(V.Kind == TSqlValue::vkReal, "a decoded integer does not encode", Bytes);
    return; // a real rounded up to 1E126
  }
  // A real keeps the 15 or 16 digits a NUMBER made from a double holds.
  // (and may come back as an integer).
  const TSqlValue Back = DecodeNumber(Again);
  auto AsDouble = [](const TSqlValue& X) {
    return X.Kind == TSqlValue::vkInteger ? static_cast<double>(X.Int) : X.Real;
  };
  Check(SameValue(Back, V) || (V.Kind == TSqlValue::vkReal &&
                               std::fabs(AsDouble(Back) - V.Real) <= 1e-14 * std::fabs(V.Real)),
        "NUMBER bytes decoded and encoded change", Bytes);
}

void NumberText(const std::string& Text) {
  std::string Bytes;
  try {
    Bytes = EncodeNumber(TSqlValue::Text(Text));
  } catch (const EOraReply&) {
    return;
  }
  const TSqlValue V = DecodeNumber(Bytes);
  Check(EncodeNumber(V) == Bytes || V.Kind == TSqlValue::vkReal,
        "an exact number encodes otherwise", Text);
}

void DateText(const std::string& Text) {
  std::string Normal;
  try {
    Normal = NormalizeDateTime(Text);
  } catch (const EOraReply&) {
    return;
  }
  Check(NormalizeDateTime(Normal) == Normal, "normalized date text normalizes otherwise", Text);
  const TStampForm Stamp{9, tzNone}, Day{-1, tzNone}, Zoned{9, tzKeep};
  const std::string Ts = EncodeDateTime(Normal, true);
  Check(DecodeDateTime(Ts, Stamp) == StampAs(Normal, Stamp), "timestamp bytes decode to other text",
        Text);
  const std::string Date = EncodeDateTime(Normal, false);
  Check(Date.size() == 7, "DATE bytes of another length", Text);
  Check(DecodeDateTime(Date, Day) == StampAs(Normal, Day), "DATE bytes decode to another date",
        Text);
  const std::string Tz = EncodeTimestampTZ(Normal);
  Check(Tz.size() == 13 && DecodeDateTime(Tz, Zoned) == StampAs(Normal, Zoned),
        "zoned bytes decode otherwise", Text);
}

// Bytes that decode (the zone kept where they hold one) encode to bytes that
// decode to the same text.
void DateBytes(const std::string& Bytes) {
  const bool HasZone = Bytes.size() == 13;
  const TStampForm Form{9, HasZone ? tzKeep : tzNone};
  std::string Text;
  try {
    Text = DecodeDateTime(Bytes, Form);
  } catch (const ETnsProtocolError&) {
    return;
  }
  std::string Again;
  try {
    Again = HasZone ? EncodeTimestampTZ(Text) : EncodeDateTime(Text, true);
  } catch (const EOraReply& E) {
    std::fprintf(stderr, "%s\n", E.what());
    Check(false, "decoded date text does not encode", Bytes);
  }
  Check(DecodeDateTime(Again, Form) == Text, "date bytes decoded and encoded change", Bytes);
}

void Script(const std::string& Text) {
  TOraScript S;
  try {
    S = TOraScript::Parse(Text, "fuzz");
  } catch (const EOraReply&) {
    return; // SQL of a line that does not translate
  } catch (const Exception& E) {
    Check(StringToUtf8(E.Message()).rfind("fuzz, line ", 0) == 0, "a refusal without its line",
          Text);
    return;
  }
  // Every exact answer finds an answer for its own text.
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos)
      End = Text.size();
    const std::string_view Line(Text.data() + Start, End - Start);
    if (Line.rfind("answer exact ", 0) == 0)
      Check(S.Find(Line.substr(13)) != nullptr, "an exact answer does not find its text", Text);
    Start = End + 1;
  }
}

void Logon(const std::string& Bytes, bool Twelve) {
  const size_t Nul = Bytes.find('\0');
  const std::string Key = Bytes.substr(0, Nul);
  const std::string Password = Nul == std::string::npos ? std::string() : Bytes.substr(Nul + 1);
  std::string Decoded;
  if (HexDecode(Key, Decoded)) {
    std::string Upper = Key;
    std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                   [](unsigned char C) { return char(std::toupper(C)); });
    Check(HexUpper(Decoded) == Upper, "hexadecimal decoded and encoded differs", Key);
  }
  TO5LogonServer Server(Twelve ? ov12c : ov11g, "secret", /*VgenCount=*/2, /*SderCount=*/1);
  (void)Server.Challenge();
  std::string Response;
  Check(!Server.Verify(Key, Password, Response), "foreign keys pass the password check", Bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleClientLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 4096)
    return 0;
  const uint8_t Selector = Data[0];
  const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  switch (Selector & 7) {
  case 0:
    Sql(Rest);
    break;
  case 1:
    NumberBytes(Rest.substr(0, 40));
    break;
  case 2:
    NumberText(Rest.substr(0, 200));
    break;
  case 3:
    DateText(Rest.substr(0, 100));
    break;
  case 4:
    DateBytes(Rest.substr(0, 16));
    break;
  case 5:
    Script(Rest);
    break;
  default:
    Logon(Rest, (Selector & 8) != 0);
    break;
  }
  return 0;
}
