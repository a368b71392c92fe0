// bench/TypeMapBench.cpp - the integer-to-text and text-to-integer
// converters against std::to_chars and std::from_chars doing the same work:
// 10 000 000 signed 64-bit values of mixed magnitude per iteration, written
// as zero-terminated 8-bit text into a record-sized buffer, and read back
// from that text. Goal: within two times the baseline's time (0.5).
#include "BenchRatio.h"

#include "typemap/CRNumberConverters.h"
#include "typemap/CRTextConverters.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int64_t ValueCount = 10000000;
constexpr size_t TextCount = 4096;

// A value of I: magnitudes from one digit to nineteen, both signs.
int64_t ValueOf(int64_t I) {
  uint64_t X = static_cast<uint64_t>(I) * 0x9E3779B97F4A7C15u;
  X ^= X >> 29;
  const int Digits = static_cast<int>(X % 19);
  uint64_t Limit = 1;
  for (int D = 0; D < Digits; ++D)
    Limit *= 10;
  const int64_t V = static_cast<int64_t>((X >> 8) % Limit);
  return (X & 1) ? -V : V;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> T = [] {
    std::vector<std::string> R;
    for (size_t I = 0; I < TextCount; ++I)
      R.push_back(std::to_string(ValueOf(static_cast<int64_t>(I))));
    return R;
  }();
  return T;
}

void Done(TBenchState& State) {
  State.SetItemsProcessed(State.Iterations() * ValueCount);
}

void IntToText(TBenchState& State) {
  char Dest[32];
  TConvertInfo Info;
  Info.Dest = Dest;
  for (auto _ : State)
    for (int64_t I = 0; I < ValueCount; ++I) {
      int64_t V = ValueOf(I);
      Info.Source = &V;
      Info.DestLen = 30;
      TDataConverters::Int64ToAStr(Info);
      benchmark::DoNotOptimize(Dest);
    }
  Done(State);
}

void ToChars(TBenchState& State) {
  char Dest[32];
  for (auto _ : State)
    for (int64_t I = 0; I < ValueCount; ++I) {
      const auto R = std::to_chars(Dest, Dest + 30, ValueOf(I));
      *R.ptr = 0;
      benchmark::DoNotOptimize(Dest);
    }
  Done(State);
}

void TextToInt(TBenchState& State) {
  const std::vector<std::string>& T = Texts();
  int64_t V = 0;
  TConvertInfo Info;
  Info.Dest = &V;
  for (auto _ : State)
    for (int64_t I = 0; I < ValueCount; ++I) {
      Info.Source = const_cast<char*>(T[static_cast<size_t>(I) % TextCount].c_str());
      TDataConverters::AStrToInt64(Info);
      benchmark::DoNotOptimize(V);
    }
  Done(State);
}

void FromChars(TBenchState& State) {
  const std::vector<std::string>& T = Texts();
  int64_t V = 0;
  for (auto _ : State)
    for (int64_t I = 0; I < ValueCount; ++I) {
      // The converter measures its zero-terminated text too.
      const char* S = T[static_cast<size_t>(I) % TextCount].c_str();
      std::from_chars(S, S + std::strlen(S), V);
      benchmark::DoNotOptimize(V);
    }
  Done(State);
}

const bool Registered = [] {
  RegisterPair("Int64ToAStr", 0.5, "to_chars", IntToText, ToChars);
  RegisterPair("AStrToInt64", 0.5, "from_chars", TextToInt, FromChars);
  return true;
}();

} // namespace
} // namespace renovo
