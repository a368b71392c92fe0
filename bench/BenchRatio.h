// bench/BenchRatio.h - benchmarks in pairs: our code and a named baseline over
// the same input in the same process, timed in alternation so that a burst of
// load from elsewhere falls on both sides alike. The main prints, for each
// pair, the median of the rounds' throughput ratios, its spread and its goal;
// a pair whose rounds disagree runs more rounds, and says so when they still
// disagree instead of calling its goal met or missed.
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

  // The kind of a run apart from the timed rounds, for a pair that measures
  // the peak of resident memory a round adds (TPairOptions::PeakMemory).
  enum class TPeakRun {
    None,         // a timed round, or the calibration
    Cold,         // begins from a process that first returns what it freed
    Measured,     // measures its peak, from the memory the process holds
    ColdMeasured, // both
  };

  TBenchState(int64_t Iterations, bool ReusedSlots = false, TPeakRun Peak = TPeakRun::None)
      : FIterations(Iterations), FReusedSlots(ReusedSlots), FPeak(Peak) {}

  TIterator begin();
  TIterator end() { return TIterator(this, 0); }

  int64_t Iterations() const { return FIterations; }
  // Whether the pair keeps what a round makes in slots kept from round to
  // round (TStorage::Reused) instead of in fresh storage each round.
  bool ReusedSlots() const { return FReusedSlots; }
  // Whether the body first returns the memory the process freed but keeps
  // (kept blocks, the heap's free pages), so that none of it serves the run
  // unseen; and whether the body measures the run's peak of resident memory
  // and reports it as a figure. Both hold only in the runs apart from the
  // timed rounds: returning memory disturbs what the other pairs keep.
  bool ColdStart() const { return FPeak == TPeakRun::Cold || FPeak == TPeakRun::ColdMeasured; }
  bool MeasuresPeak() const {
    return FPeak == TPeakRun::Measured || FPeak == TPeakRun::ColdMeasured;
  }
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
  bool FReusedSlots;
  TPeakRun FPeak;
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

// Where both sides of a pair keep what a round makes (rows, a BLOB's bytes):
// in fresh storage each round, made and freed as a caller that runs the work
// once makes and frees it (the default), or in slots kept from round to round
// as a caller that repeats the work can keep them. A pair reuses slots only
// where its baseline can do the same; the runner prints which.
enum class TStorage { Fresh, Reused };

struct TPairOptions {
  // Times the pair by the wall clock: for sides that wait on another
  // process, whose CPU time the clock of this one does not see.
  bool Wall = false;
  std::vector<TCostGoal> CostGoals;
  TStorage Storage = TStorage::Fresh;
  // The sides measure the peak of resident memory one round adds
  // (TBenchState::MeasuresPeak). That needs memory returned first, which
  // would make the timed rounds of the other pairs fault in again what they
  // keep: so it is measured after every pair's timed rounds, in runs of one
  // round apart from them. With fresh storage that round begins from a
  // process that returned what it freed, as a caller running the work once
  // finds it; with reused slots a cold round of the side's own goes first,
  // and the measured round reuses what that one kept (its slots, the
  // library's kept blocks), as a caller repeating the work finds it. The
  // runner keeps from these runs only the figures the timed rounds did not
  // report.
  bool PeakMemory = false;
};

// The most the middle half of a pair's rounds may spread (the upper
// quartile of the round ratios over the lower one) for the runner to call a
// goal met or missed.
constexpr double MaxRoundSpread = 2.0;

// Registers a pair. The runner sizes each side's iterations to a fixed time,
// then times the sides in alternation (ours first in one round, the
// baseline first in the next) for a fixed number of rounds; each round gives one ratio of our
// throughput to the baseline's (process CPU time, which others on the machine cannot add to). While
// the middle half of a pair's round ratios (or of a cost goal's) spreads more than MaxRoundSpread,
// the pair runs more rounds, until they agree or it has spent its time; then it reports that it
// cannot decide. A goal that lies within the middle half of the rounds is reported as even
// within noise, neither met nor missed. Both bodies must do the same work per iteration. A Goal
// of 0 reports the ratio without a goal.
void RegisterPair(const std::string& Name, double Goal, const std::string& BaselineName,
                  TBenchBody Ours, TBenchBody Baseline, TPairOptions Options = {});

// Runs Release after the last pair, while the libraries the program started
// still run: for what a body keeps across rounds that needs them to go (a
// query kept open between rounds).
void AtBenchEnd(std::function<void()> Release);

} // namespace renovo
