// bench/BenchRatio.cpp - the pair registry and the main of a benchmark
// program: starts the library named by RENOVO_BENCH_INIT, runs the benchmarks,
// prints the ratios.
#include "BenchRatio.h"

#include RENOVO_BENCH_INIT_HEADER

#include <cstdio>
#include <map>
#include <vector>

namespace renovo {
namespace {

constexpr int RatioRepetitions = 3;

struct TPair {
  std::string Name;
  std::string Baseline;
  double Goal;
};

std::vector<TPair>& Pairs() {
  static std::vector<TPair> List;
  return List;
}

// Keeps the best seconds per iteration of each benchmark's repetitions while
// the console shows them: on a shared or virtual machine a repetition is only
// ever slowed down by others, so the fastest is the one to compare.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.run_type != Run::RT_Iteration || R.error_occurred || R.iterations <= 0)
        continue;
      const double Seconds = R.real_accumulated_time / double(R.iterations);
      const auto [It, New] = FSeconds.try_emplace(R.run_name.function_name, Seconds);
      if (!New && Seconds < It->second)
        It->second = Seconds;
    }
    ConsoleReporter::ReportRuns(Runs);
  }

  // Prints each pair's ratio and whether it meets its goal.
  void PrintRatios() const {
    std::printf("\nthroughput ratio, renovo / baseline (same buffers, same process)\n");
    for (const TPair& P : Pairs()) {
      const auto Ours = FSeconds.find(P.Name + "/renovo");
      const auto Base = FSeconds.find(P.Name + "/" + P.Baseline);
      if (Ours == FSeconds.end() || Base == FSeconds.end())
        continue; // filtered out
      const double Ratio = Base->second / Ours->second;
      if (P.Goal > 0) {
        const bool Met = Ratio >= P.Goal;
        std::printf("  %-28s %5.2f  (against %s, goal %.2f) %s\n", P.Name.c_str(), Ratio,
                    P.Baseline.c_str(), P.Goal, Met ? "met" : "MISSED");
      } else {
        std::printf("  %-28s %5.2f  (against %s)\n", P.Name.c_str(), Ratio, P.Baseline.c_str());
      }
    }
  }

private:
  std::map<std::string, double> FSeconds;
};

} // namespace

void RegisterPair(const std::string& Name, double Goal, const std::string& BaselineName,
                  TBenchBody Ours, TBenchBody Baseline) {
  Pairs().push_back({Name, BaselineName, Goal});
  benchmark::RegisterBenchmark((Name + "/renovo").c_str(), std::move(Ours))
      ->Repetitions(RatioRepetitions);
  benchmark::RegisterBenchmark((Name + "/" + BaselineName).c_str(), std::move(Baseline))
      ->Repetitions(RatioRepetitions);
}

} // namespace renovo

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::RENOVO_BENCH_INIT});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  renovo::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  Reporter.PrintRatios();
  return 0;
}
