// NUMBER encoding and decoding of int64 and double values against
// std::to_chars and std::from_chars of the same values in text: random
// integers of every magnitude, and doubles of 15 significant digits from
// 1e-20 to 1e20. One iteration covers all 4096 values (tens of microseconds),
// and the runner times hundreds of iterations at a stretch, far above the
// clock's resolution. The goal is 0.8 or more.
#include "BenchRatio.h"

#include "oracle/client/OraNumberUni.h"

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t ValueCount = 4096;

struct TNumberSet {
  std::vector<int64_t> Ints;
  std::vector<double> Reals;
  std::vector<uint8_t> IntBytes, RealBytes; // TOCINumber::MaxLength per value
  std::vector<int> IntLengths, RealLengths;
  std::vector<std::string> IntText, RealText;
};

const TNumberSet& Set() {
  static const TNumberSet S = [] {
    TNumberSet S;
    std::mt19937_64 Rng(5);
    std::uniform_int_distribution<int64_t> Mantissa(1, 999999999999999);
    std::uniform_int_distribution<int> Exponent(-20, 20);
    for (size_t I = 0; I < ValueCount; ++I) {
      const uint64_t Bits = Rng();
      const int64_t V = static_cast<int64_t>(Bits >> (Bits % 64));
      S.Ints.push_back(I % 2 ? V : -V);
      const std::string T = std::to_string(Mantissa(Rng)) + "e" + std::to_string(Exponent(Rng));
      double X;
      std::from_chars(T.data(), T.data() + T.size(), X);
      S.Reals.push_back(I % 2 ? X : -X);
    }
    char Buf[64];
    uint8_t Number[TOCINumber::MaxLength];
    for (size_t I = 0; I < ValueCount; ++I) {
      S.IntText.emplace_back(Buf, std::to_chars(Buf, Buf + sizeof Buf, S.Ints[I]).ptr);
      S.RealText.emplace_back(Buf, std::to_chars(Buf, Buf + sizeof Buf, S.Reals[I]).ptr);
      S.IntLengths.push_back(TOCINumber::FromInt(S.Ints[I], 8, OCI_NUMBER_SIGNED, Number));
      S.IntBytes.insert(S.IntBytes.end(), Number, Number + TOCINumber::MaxLength);
      S.RealLengths.push_back(TOCINumber::FromReal(S.Reals[I], 8, Number));
      S.RealBytes.insert(S.RealBytes.end(), Number, Number + TOCINumber::MaxLength);
    }
    return S;
  }();
  return S;
}

void Done(TBenchState& State) {
  State.SetItemsProcessed(static_cast<int64_t>(State.Iterations() * ValueCount));
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations() * ValueCount * sizeof(double)));
}

// The baselines: the same values to text and back.
template <typename T>
TBenchBody ToCharsBody(const std::vector<T> TNumberSet::*Values) {
  return [Values](TBenchState& State) {
    const std::vector<T>& V = Set().*Values;
    char Buf[32];
    for (auto _ : State)
      for (T X : V) {
        benchmark::DoNotOptimize(std::to_chars(Buf, Buf + sizeof Buf, X).ptr);
        benchmark::ClobberMemory();
      }
    Done(State);
  };
}

template <typename T>
TBenchBody FromCharsBody(const std::vector<std::string> TNumberSet::*Texts) {
  return [Texts](TBenchState& State) {
    const std::vector<std::string>& V = Set().*Texts;
    for (auto _ : State)
      for (const std::string& Text : V) {
        T X = 0;
        std::from_chars(Text.data(), Text.data() + Text.size(), X);
        benchmark::DoNotOptimize(X);
      }
    Done(State);
  };
}

void Register() {
  RegisterPair(
      "NumberFromInt", 0.8, "to_chars",
      [](TBenchState& State) {
        const TNumberSet& S = Set();
        uint8_t Number[TOCINumber::MaxLength];
        for (auto _ : State)
          for (int64_t V : S.Ints) {
            benchmark::DoNotOptimize(TOCINumber::FromInt(V, 8, OCI_NUMBER_SIGNED, Number));
            benchmark::ClobberMemory();
          }
        Done(State);
      },
      ToCharsBody(&TNumberSet::Ints));
  RegisterPair(
      "NumberToInt", 0.8, "from_chars",
      [](TBenchState& State) {
        const TNumberSet& S = Set();
        for (auto _ : State)
          for (size_t I = 0; I < ValueCount; ++I)
            benchmark::DoNotOptimize(TOCINumber::ToInt(&S.IntBytes[I * TOCINumber::MaxLength],
                                                       S.IntLengths[I], 8, OCI_NUMBER_SIGNED));
        Done(State);
      },
      FromCharsBody<int64_t>(&TNumberSet::IntText));
  RegisterPair(
      "NumberFromReal", 0.8, "to_chars",
      [](TBenchState& State) {
        const TNumberSet& S = Set();
        uint8_t Number[TOCINumber::MaxLength];
        for (auto _ : State)
          for (double V : S.Reals) {
            benchmark::DoNotOptimize(TOCINumber::FromReal(V, 8, Number));
            benchmark::ClobberMemory();
          }
        Done(State);
      },
      ToCharsBody(&TNumberSet::Reals));
  RegisterPair(
      "NumberToReal", 0.8, "from_chars",
      [](TBenchState& State) {
        const TNumberSet& S = Set();
        for (auto _ : State)
          for (size_t I = 0; I < ValueCount; ++I)
            benchmark::DoNotOptimize(
                TOCINumber::ToReal(&S.RealBytes[I * TOCINumber::MaxLength], S.RealLengths[I], 8));
        Done(State);
      },
      FromCharsBody<double>(&TNumberSet::RealText));
}

const bool Registered = (Register(), true);

} // namespace
} // namespace renovo
