// Fuzzes DATE, TIMESTAMP and INTERVAL values: bytes as a server may send
// them, text read by format models, parts with zone text. A value that
// checks clean must print by a full model and parse back to an equal value;
// zoned bytes moved to zone time and back must come back unchanged; every
// routine either gives a value or raises an Exception.
//
// Input: a selector byte, then the rest. Selector bits 0-1: the timestamp
// type (0 plain, 1 and 3 with time zone, 2 with local time zone); bits 2-4
// the mode: 0 text and model split at the first NUL, 1 bytes (cut to 13, 11,
// 7 or 0), 2 parts from bytes and zone text after them, 3 YEAR TO MONTH
// text, 4 YEAR TO MONTH bytes, 5 DAY TO SECOND text, 6 DAY TO SECOND bytes,
// 7 the model after a NUL printed over bytes before it; bits 5-7 a precision.
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraClientInit.h"
#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraIntervalUni.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "datetime fuzzer: %s\n", What);
    std::abort();
  }
}

String Text(const uint8_t* Data, size_t Size) {
  return Utf8ToString(
      std::string(reinterpret_cast<const char*>(Data), std::min<size_t>(Size, 300)));
}

uint32_t TypeOf(uint8_t Selector) {
  switch (Selector & 3) {
  case 0:
    return OCI_DTYPE_TIMESTAMP;
  case 2:
    return OCI_DTYPE_TIMESTAMP_LTZ;
  default:
    return OCI_DTYPE_TIMESTAMP_TZ;
  }
}

// A value that checks clean prints by a full model and parses back equal.
void RoundTrip(const TOCIDateTime& D) {
  if (D.IsNull() || D.Check() != 0)
    return;
  const bool Zoned = D.DescriptorType() == OCI_DTYPE_TIMESTAMP_TZ;
  const String Model =
      Zoned ? u"SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM" : u"SYYYY-MM-DD HH24:MI:SS.FF9";
  const String Printed = D.ToString(Model, 9);
  (void)D.ToString(u"", 0);
  if (Zoned)
    (void)D.GetTimeZoneName();
  TOCIDateTime Back(D.DescriptorType());
  Back.Parse(Printed, Model);
  Check(Back.Check() == 0, "a printed value parses to one that fails its check");
  Check(Back.Compare(D) == 0, "a printed value parses to another value");
  Check(Back.ToString(Model, 9) == Printed, "a printed value prints otherwise");
}

// The routines of the Direct layer over zoned bytes.
void ZoneShifts(const uint8_t* Bytes, int Length) {
  uint8_t V[13], W[13];
  std::memcpy(V, Bytes, Length);
  ShiftToZoneTime(V, Length, true);
  std::memcpy(W, V, Length);
  ShiftToUTC(W, Length);
  int L = Length;
  std::memcpy(W, V, Length);
  DropTimeZoneBytes(W, L);
  Check(L <= Length, "dropping the zone grows the value");
  L = Length;
  std::memcpy(W, Bytes, Length);
  ShiftAndDropTimeZoneBytes(W, L, Bytes[0] - 128);
  Check(L <= Length, "dropping the zone grows the value");
}

void FromBytes(uint32_t Type, const uint8_t* Data, size_t Size, int Precision) {
  const int Length = Size >= 13 ? 13 : Size >= 11 ? 11 : Size >= 7 ? 7 : 0;
  TOCIDateTime D(Type);
  D.SetValue(TBytes(Data, Data + Length));
  const uint32_t Checked = D.Check();
  if (Length > 0)
    ZoneShifts(Data, Length);
  try {
    (void)D.ToString(u"", Precision);
    (void)D.ToString(u"DD-MON-RR HH:MI:SSXFF AM TZR TZD DAY DY J Q WW IW D DDD", Precision);
  } catch (const Exception&) {
    Check(Checked != 0, "a value that checks clean does not print");
  }
  int Y, M, Dd, H, Mi, S;
  uint32_t F;
  try {
    D.GetDate(Y, M, Dd);
    D.GetTime(H, Mi, S, F);
    D.GetTimeZoneOffset(H, Mi);
  } catch (const Exception&) {
  }
  try {
    RoundTrip(D);
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    Check(false, "a value that checks clean fails to print and parse back");
  }
  if (Length == 13 && Checked == 0) {
    // Moved to zone time and back: the same bytes.
    uint8_t V[13];
    std::memcpy(V, Data, 13);
    const bool Moved = (V[11] & 0x80) ? (V[12] & 3) != 0 : (V[11] & 0x40) != 0;
    if (!Moved) {
      ShiftToZoneTime(V, 13, true);
      ShiftToUTC(V, 13);
      Check(std::memcmp(V, Data, 13) == 0, "zone time and back changes the value");
    }
  }
}

template <typename TInterval>
void IntervalText(const String& S, int Precision) {
  TInterval I;
  I.SetLeadPrecision(9);
  I.SetFracPrecision(9);
  try {
    I.Parse(S);
  } catch (const Exception&) {
    Check(I.IsNull(), "a refused text changed the value");
    return;
  }
  Check(I.Check() == 0, "parsed text fails its check");
  (void)I.ToString(Precision, Precision);
  const String Printed = I.ToString(9, 9);
  TInterval Back;
  Back.SetLeadPrecision(9);
  Back.SetFracPrecision(9);
  Back.Parse(Printed);
  Check(Back.Value() == I.Value(), "parse, print, parse gives other bytes");
}

template <typename TInterval>
void IntervalBytes(const uint8_t* Data, size_t Size, int Precision) {
  TInterval I;
  if (Size < TInterval::Length)
    return;
  I.SetValue(TBytes(Data, Data + TInterval::Length));
  const uint32_t Checked = I.Check();
  try {
    (void)I.ToString(Precision, Precision);
  } catch (const Exception&) {
  }
  TInterval Zero;
  Zero.AllocValue();
  try {
    (void)I.Compare(Zero);
  } catch (const Exception&) {
  }
  if (Checked != 0)
    return;
  String Printed;
  try {
    Printed = I.ToString(9, 9);
  } catch (const Exception&) {
    return; // fields of different signs
  }
  TInterval Back;
  Back.SetLeadPrecision(9);
  Back.SetFracPrecision(9);
  try {
    Back.Parse(Printed);
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    Check(false, "a clean value prints text that does not parse");
  }
  Check(Back.Compare(I) == 0, "a clean value prints text of another value");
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
  const uint32_t Type = TypeOf(Selector);
  const int Precision = Selector >> 5;
  ++Data;
  --Size;
  const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  const size_t Head = Nul ? size_t(Nul - Data) : Size;
  const size_t TailStart = Nul ? Head + 1 : Size;
  try {
    switch ((Selector >> 2) & 7) {
    case 0: {
      TOCIDateTime D(Type);
      try {
        D.Parse(Text(Data, Head), Text(Data + TailStart, Size - TailStart));
      } catch (const Exception&) {
        Check(D.IsNull(), "a refused text changed the value");
        return 0;
      }
      Check(D.Check() == 0, "parsed text fails its check");
      (void)D.ToString(Text(Data + TailStart, Size - TailStart), Precision);
      RoundTrip(D);
      break;
    }
    case 1:
      FromBytes(Type, Data, Size, Precision);
      break;
    case 2: {
      if (Size < 12)
        return 0;
      auto Int = [&](int I) {
        int32_t V;
        std::memcpy(&V, Data + I, 4);
        return V;
      };
      TOCIDateTime D(Type);
      D.Construct(Int(0) % 20000, Data[4] - 64, Data[5] - 64, Data[6] - 64, Data[7] - 64,
                  Data[8] - 64, static_cast<uint32_t>(Int(8)), Text(Data + 12, Size - 12));
      Check(D.Check() == 0, "constructed value fails its check");
      RoundTrip(D);
      break;
    }
    case 3:
      IntervalText<TOCIIntervalYM>(Text(Data, Size), Precision);
      break;
    case 4:
      IntervalBytes<TOCIIntervalYM>(Data, Size, Precision);
      break;
    case 5:
      IntervalText<TOCIIntervalDS>(Text(Data, Size), Precision);
      break;
    case 6:
      IntervalBytes<TOCIIntervalDS>(Data, Size, Precision);
      break;
    default: {
      TOCIDateTime D(Type);
      const int Length = Head >= 13 ? 13 : Head >= 11 ? 11 : Head >= 7 ? 7 : 0;
      D.SetValue(TBytes(Data, Data + Length));
      if (D.Check() == 0)
        (void)D.ToString(Text(Data + TailStart, Size - TailStart), Precision);
      break;
    }
    }
  } catch (const Exception&) {
  }
  return 0;
}
