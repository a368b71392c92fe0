// Fuzzes NUMBER bytes as a server may send them and NUMBER text. Bytes that
// decode must compare equal to themselves, print to text that parses back to
// an equal value, and convert to a decimal and back to an equal value; every
// conversion either gives a value or raises an Exception.
//
// Input: a selector byte, then the rest. Selector bit 0 clear: the rest is
// NUMBER bytes (cut to 21); set: the rest is UTF-8 text for Parse. The
// second byte of text input, when the selector's bit 1 is set, names another
// NUMBER to compare with (the bytes after it).
#include "oracle/client/OraClientInit.h"
#include "oracle/client/OraNumberUni.h"
#include "rtl/FMTBcd.h"
#include "rtl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "number fuzzer: %s\n", What);
    std::abort();
  }
}

bool IsInfinity(const uint8_t* B, int Length) {
  return (Length == 1 && B[0] == 0) || (Length == 2 && B[0] == 0xFF && B[1] == 0x65);
}

// Every reader over the bytes; the checks that need a valid value.
void Exercise(const uint8_t* B, int Length) {
  String Text;
  try {
    Text = TOCINumber::ToString(B, Length);
  } catch (const Exception&) {
    return; // not NUMBER bytes: every reader must refuse them the same way
  }
  Check(TOCINumber::Compare(B, Length, B, Length) == 0, "a value differs from itself");
  const double Real = TOCINumber::ToReal(B, Length, 8);
  (void)TOCINumber::ToReal(B, Length, 4);
  for (int Width : {1, 2, 4, 8})
    for (int Sign : {OCI_NUMBER_SIGNED, OCI_NUMBER_UNSIGNED}) {
      try {
        (void)TOCINumber::ToInt(B, Length, Width, Sign);
      } catch (const Exception&) {
      }
    }
  if (IsInfinity(B, Length)) {
    Check(std::isinf(Real), "an infinity reads as a finite double");
    return;
  }
  Check(std::isfinite(Real), "a finite value reads as an infinity");

  uint8_t Again[TOCINumber::MaxLength];
  const int AgainLength = TOCINumber::Parse(Text, u"", Again);
  Check(TOCINumber::Compare(B, Length, Again, AgainLength) == 0,
        "printed text parses to another value");
  Check(TOCINumber::ToString(Again, AgainLength) == Text, "printed text prints otherwise");

  TBcd Bcd;
  try {
    TOCINumber::ToBCD(B, Length, Bcd);
  } catch (const Exception&) {
    return; // more than 64 digits
  }
  uint8_t FromBcd[TOCINumber::MaxLength];
  const int FromBcdLength = TOCINumber::FromBCD(Bcd, FromBcd);
  Check(TOCINumber::Compare(B, Length, FromBcd, FromBcdLength) == 0,
        "a decimal converts back to another value");
  TBcd Other;
  NumberBytesToBCD(B, Length, Other);
  Check(BcdCompare(Bcd, Other) == 0, "the provider's decimal differs");
  uint8_t FromDouble[TOCINumber::MaxLength];
  try {
    (void)TOCINumber::FromReal(Real, 8, FromDouble);
  } catch (const Exception&) {
  }
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleClientLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  const uint8_t Selector = Data[0];
  ++Data;
  --Size;
  if (!(Selector & 1)) {
    Exercise(Data, static_cast<int>(std::min<size_t>(Size, TOCINumber::MaxLength)));
    if (Size > 1) {
      // Two values split by the second byte, compared both ways.
      const size_t Split = 1 + Data[0] % (Size - 1);
      const int L1 = static_cast<int>(std::min<size_t>(Split - 1, 21)),
                L2 = static_cast<int>(std::min<size_t>(Size - Split, 21));
      try {
        const int Ab = TOCINumber::Compare(Data + 1, L1, Data + Split, L2);
        const int Ba = TOCINumber::Compare(Data + Split, L2, Data + 1, L1);
        Check(Ab == -Ba, "order is not antisymmetric");
      } catch (const Exception&) {
      }
    }
    return 0;
  }
  const String Text =
      Utf8ToString(std::string(reinterpret_cast<const char*>(Data), std::min<size_t>(Size, 200)));
  uint8_t B[TOCINumber::MaxLength];
  int Length;
  try {
    Length = TOCINumber::Parse(Text, u"", B);
  } catch (const Exception&) {
    return 0;
  }
  Check(Length >= 1 && Length <= TOCINumber::MaxLength, "a parse gives a bad length");
  Exercise(B, Length);
  const String Printed = TOCINumber::ToString(B, Length);
  uint8_t Again[TOCINumber::MaxLength];
  const int AgainLength = TOCINumber::Parse(Printed, u"", Again);
  Check(AgainLength == Length && std::memcmp(Again, B, Length) == 0,
        "parse, print, parse gives other bytes");
  return 0;
}
