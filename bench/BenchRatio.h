// bench/BenchRatio.h - benchmarks in pairs: our code and a named baseline over
// the same input in the same process, timed in alternation so that a burst of
// load from elsewhere falls on both sides alike. The main prints, for each
// pair, the median of the rounds' throughput ratios, its spread and its goal.
#pragma once

#include <benchmark/benchmark.h> // DoNotOptimize and ClobberMemory

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace renovo {

// One timed run of a body: `for (auto _ : State)` runs the iterations the
// runner asks for, and the clock runs only inside that loop, so a body sets
// up before it and checks its results after it.
class TBenchState {
public:
  // The loop variable's type: never read, so marked so that no warning
  // asks for a use.
  struct [[maybe_unused]] TValue {};
  class TIterator {
  public:
    TIterator(TBenchState* State, int64_t Left) : FState(State), FLeft(Left) {}
    TValue operator*() const { return {}; }
    void operator++() { --FLeft; }
    bool operator!=(const TIterator&) {
      if (FLeft > 0)
        return true;
      FState->StopClock();
      return false;
    }

  private:
    TBenchState* FState;
    int64_t FLeft;
  };

  explicit TBenchState(int64_t Iterations) : FIterations(Iterations) {}

  TIterator begin();
  TIterator end() { return TIterator(this, 0); }

  int64_t Iterations() const { return FIterations; }
  // The bytes or items all iterations processed; the throughput is counted in
  // bytes when set, else in items, else in iterations.
  void SetBytesProcessed(int64_t Bytes) { FBytes = Bytes; }
  void SetItemsProcessed(int64_t Items) { FItems = Items; }
  // Marks the run as failed (wrong result); the pair is reported as failed.
  void SkipWithError(const std::string& Message) { FError = Message; }
  // A figure of this run printed beside the throughput (the median of the
  // rounds), such as the CPU time per row another process spent; a pair may
  // give one a goal (TPairOptions::CostGoals).
  void SetFigure(const std::string& Name, double Value);
  // The time of the run as the body measured it (another process's own
  // clock, without the exchange that asked it to work); the runner then
  // uses it instead of its own.
  void SetManualSeconds(double Seconds) { FManualSeconds = Seconds; }
  double ManualSeconds() const { return FManualSeconds; }

  double CpuSeconds() const { return FCpuSeconds; }
  double WallSeconds() const { return FWallSeconds; }
  int64_t Bytes() const { return FBytes; }
  int64_t Items() const { return FItems; }
  const std::string& Error() const { return FError; }
  const std::vector<std::pair<std::string, double>>& Figures() const { return FFigures; }

private:
  void StopClock();

  int64_t FIterations;
  int64_t FBytes = 0, FItems = 0;
  double FCpuStart = 0, FWallStart = 0;
  double FCpuSeconds = 0, FWallSeconds = 0;
  double FManualSeconds = -1;
  std::string FError;
  std::vector<std::pair<std::string, double>> FFigures;
};

using TBenchBody = std::function<void(TBenchState&)>;

// A figure both sides report that is a cost per unit of work (lower is
// better): each round gives the ratio of the baseline's figure to ours,
// printed as a second ratio of the pair with its own goal.
struct TCostGoal {
  std::string Figure;
  double Goal = 0;
};

struct TPairOptions {
  // Times the pair by the wall clock: for sides that wait on another
  // process, whose CPU time the clock of this one does not see.
  bool Wall = false;
  std::vector<TCostGoal> CostGoals;
};

// Registers a pair. The runner sizes each side's iterations to a fixed time,
// then times the sides in alternation, ours then the baseline, for a fixed
// number of rounds; each round gives one ratio of our throughput to the
// baseline's (process CPU time, which others on the machine cannot add to).
// Both bodies must do the same work per iteration. A Goal of 0 reports the
// ratio without a goal.
void RegisterPair(const std::string& Name, double Goal, const std::string& BaselineName,
                  TBenchBody Ours, TBenchBody Baseline, TPairOptions Options = {});

} // namespace renovo
