// FloatToStr and StrToFloat against std::to_chars and std::from_chars on the
// same doubles: random bit patterns (mostly 17-digit shortest forms) and
// 15-digit decimals. Prints each pair's time ratio; the goal is 3x or less.
#include "rtl/FloatText.h"
#include "rtl/RtlInit.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t ValueCount = 4096;

struct TValueSet {
  std::vector<double> Values;
  std::vector<std::string> Ascii; // std::to_chars text
  std::vector<String> Text;       // FloatToStr text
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
    char Buf[64];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, X);
    S.Values.push_back(X);
    S.Ascii.emplace_back(Buf, R.ptr);
    S.Text.push_back(FloatToStr(X));
  }
  return S;
}

const TValueSet& Set(bool Bits) {
  static const TValueSet BitSet = MakeSet(true), DecimalSet = MakeSet(false);
  return Bits ? BitSet : DecimalSet;
}

void BM_ToChars(benchmark::State& State) {
  const TValueSet& S = Set(State.range(0));
  char Buf[64];
  size_t I = 0;
  for (auto _ : State) {
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, S.Values[I++ % ValueCount]);
    benchmark::DoNotOptimize(R.ptr);
  }
}

void BM_FloatToStr(benchmark::State& State) {
  const TValueSet& S = Set(State.range(0));
  size_t I = 0;
  for (auto _ : State) {
    String T = FloatToStr(S.Values[I++ % ValueCount]);
    benchmark::DoNotOptimize(T.data());
  }
}

void BM_FromChars(benchmark::State& State) {
  const TValueSet& S = Set(State.range(0));
  size_t I = 0;
  for (auto _ : State) {
    const std::string& T = S.Ascii[I++ % ValueCount];
    double X;
    std::from_chars(T.data(), T.data() + T.size(), X);
    benchmark::DoNotOptimize(X);
  }
}

void BM_StrToFloat(benchmark::State& State) {
  const TValueSet& S = Set(State.range(0));
  size_t I = 0;
  for (auto _ : State) {
    double X;
    TryStrToFloat(S.Text[I++ % ValueCount], X);
    benchmark::DoNotOptimize(X);
  }
}

// Medians of five runs: a busy machine disturbs single runs.
BENCHMARK(BM_ToChars)->Arg(1)->Arg(0)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FloatToStr)->Arg(1)->Arg(0)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FromChars)->Arg(1)->Arg(0)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_StrToFloat)->Arg(1)->Arg(0)->Repetitions(5)->DisplayAggregatesOnly(true);

// Console output plus the median time of each benchmark, for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median")
        FTimes[R.run_name.function_name + "/" + R.run_name.args] = R.GetAdjustedCPUTime();
  }

  void PrintRatios() const {
    const char* const Sets[2][2] = {{"1", "random bits"}, {"0", "15-digit decimals"}};
    const char* const Pairs[2][2] = {{"BM_FloatToStr", "BM_ToChars"},
                                     {"BM_StrToFloat", "BM_FromChars"}};
    for (const auto& S : Sets)
      for (const auto& P : Pairs) {
        const auto Ours = FTimes.find(std::string(P[0]) + "/" + S[0]);
        const auto Base = FTimes.find(std::string(P[1]) + "/" + S[0]);
        if (Ours != FTimes.end() && Base != FTimes.end() && Base->second > 0)
          std::printf("ratio %s / %s (%s): %.2fx (goal: 3x or less)\n", P[0] + 3, P[1] + 3, S[1],
                      Ours->second / Base->second);
      }
  }

private:
  std::map<std::string, double> FTimes;
};

} // namespace
} // namespace renovo

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::RtlLibrary});
  benchmark::Initialize(&argc, argv);
  renovo::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
