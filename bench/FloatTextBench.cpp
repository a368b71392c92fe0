// bench/FloatTextBench.cpp - FloatToStr and StrToFloat against std::to_chars
// and std::from_chars doing the same work on the same doubles: random bit
// patterns and 15-digit decimals. FloatToStr writes 15 significant digits
// into a String; the baseline is to_chars with 15 significant digits (the
// general form) widened into a String. StrToFloat reads FloatToStr's text;
// from_chars reads the same text as ASCII. Goal: within three times the
// baseline's time (0.33).
#include "BenchRatio.h"

#include "rtl/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t ValueCount = 4096;

struct TValueSet {
  std::vector<double> Values;
  std::vector<String> Text;       // FloatToStr text
  std::vector<std::string> Ascii; // the same text, one byte a character
};

TValueSet MakeSet(bool Bits) {
  TValueSet S;
  std::mt19937_64 Rng(Bits ? 1 : 2);
  std::uniform_int_distribution<int64_t> Mantissa(1, 999999999999999);
  std::uniform_int_distribution<int> Exponent(-20, 20);
  while (S.Values.size() < ValueCount) {
    double X;
    if (Bits) {
      const uint64_t B = Rng();
      std::memcpy(&X, &B, sizeof X);
      if (!std::isnormal(X))
        continue;
    } else {
      const std::string T = std::to_string(Mantissa(Rng)) + "e" + std::to_string(Exponent(Rng));
      std::from_chars(T.data(), T.data() + T.size(), X);
    }
    S.Values.push_back(X);
    S.Text.push_back(FloatToStr(X));
    S.Ascii.emplace_back(S.Text.back().begin(), S.Text.back().end());
  }
  return S;
}

const TValueSet& Set(bool Bits) {
  static const TValueSet BitSet = MakeSet(true), DecimalSet = MakeSet(false);
  return Bits ? BitSet : DecimalSet;
}

void Done(TBenchState& State) {
  State.SetItemsProcessed(State.Iterations() * int64_t(ValueCount));
}

TBenchBody FloatToStrBody(bool Bits) {
  return [Bits](TBenchState& State) {
    const TValueSet& S = Set(Bits);
    for (auto _ : State)
      for (double X : S.Values) {
        String T = FloatToStr(X);
        benchmark::DoNotOptimize(T.data());
      }
    Done(State);
  };
}

TBenchBody ToCharsBody(bool Bits) {
  return [Bits](TBenchState& State) {
    const TValueSet& S = Set(Bits);
    char Buf[64];
    for (auto _ : State)
      for (double X : S.Values) {
        const auto R = std::to_chars(Buf, Buf + sizeof Buf, X, std::chars_format::general, 15);
        String T(Buf, R.ptr);
        benchmark::DoNotOptimize(T.data());
      }
    Done(State);
  };
}

TBenchBody StrToFloatBody(bool Bits) {
  return [Bits](TBenchState& State) {
    const TValueSet& S = Set(Bits);
    for (auto _ : State)
      for (const String& T : S.Text) {
        double X;
        TryStrToFloat(T, X);
        benchmark::DoNotOptimize(X);
      }
    Done(State);
  };
}

TBenchBody FromCharsBody(bool Bits) {
  return [Bits](TBenchState& State) {
    const TValueSet& S = Set(Bits);
    for (auto _ : State)
      for (const std::string& T : S.Ascii) {
        double X;
        std::from_chars(T.data(), T.data() + T.size(), X);
        benchmark::DoNotOptimize(X);
      }
    Done(State);
  };
}

const bool Registered = [] {
  constexpr double Goal = 1.0 / 3;
  for (bool Bits : {true, false}) {
    const std::string Set = Bits ? " random bits" : " 15-digit decimals";
    RegisterPair("FloatToStr" + Set, Goal, "to_chars(15 digits)", FloatToStrBody(Bits),
                 ToCharsBody(Bits));
    RegisterPair("StrToFloat" + Set, Goal, "from_chars", StrToFloatBody(Bits), FromCharsBody(Bits));
  }
  return true;
}();

} // namespace
} // namespace renovo
