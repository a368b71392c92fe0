// bench/BenchRatio.cpp - the pair runner and the main of a benchmark program:
// starts the library named by RENOVO_BENCH_INIT (and RENOVO_BENCH_INIT2 when a
// program needs a second one), runs the pairs in
// alternation, prints each pair's median ratio with its spread and goal.
//
// Why alternation: on a shared machine a burst of load lasts a fraction of a
// second. Timing all of one side and then all of the other lets a burst fall
// on one side only, and the ratio moves by whole factors from run to run.
// Timing ours, then the baseline, round after round, puts both sides of every
// round under the same load; the median round ratio ignores the rounds a burst
// split, and the lowest and highest round show how far a run can be trusted.
// Slower spells that last seconds (a busy neighbour on the same core) are met
// by letting the pairs take turns: each pair's rounds spread over the whole
// run instead of falling into one spell.
#include "BenchRatio.h"

#include RENOVO_BENCH_INIT_HEADER
#ifdef RENOVO_BENCH_INIT2_HEADER
#include RENOVO_BENCH_INIT2_HEADER
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <vector>

namespace renovo {
namespace {

struct TPair {
  std::string Name;
  std::string Baseline;
  double Goal;
  TBenchBody Ours, Base;
  TPairOptions Options;
};

std::vector<TPair>& Pairs() {
  static std::vector<TPair> List;
  return List;
}

#ifndef RENOVO_BENCH_ROUNDS
#define RENOVO_BENCH_ROUNDS 31
#endif

struct TOptions {
  int Rounds = RENOVO_BENCH_ROUNDS;
  double RoundSeconds = 0.02; // per side and round
  bool Wall = false;          // time by the wall clock instead of CPU time
  std::string Filter;         // regular expression over pair names
};

double CpuNow() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One side of one round: the time it took and the work it did.
struct TSideRun {
  double Seconds = 0;
  double Work = 0;
  bool Bytes = false; // Work counts bytes, else items or iterations
  std::string Error;
  std::vector<std::pair<std::string, double>> Figures;
};

TSideRun RunSide(const TBenchBody& Body, int64_t Iterations, bool Wall) {
  TBenchState State(Iterations);
  Body(State);
  TSideRun R;
  R.Seconds = State.ManualSeconds() >= 0 ? State.ManualSeconds()
              : Wall                     ? State.WallSeconds()
                                         : State.CpuSeconds();
  R.Work = State.Bytes()   ? double(State.Bytes())
           : State.Items() ? double(State.Items())
                           : double(State.Iterations());
  R.Bytes = State.Bytes() != 0;
  R.Error = State.Error();
  R.Figures = State.Figures();
  return R;
}

// The iterations that make one side last about RoundSeconds; the first run
// also builds the sample data and warms the caches, untimed.
int64_t Calibrate(const TBenchBody& Body, const TOptions& Options, bool Wall, std::string& Error) {
  int64_t N = 1;
  for (;;) {
    const TSideRun R = RunSide(Body, N, Wall);
    if (!R.Error.empty()) {
      Error = R.Error;
      return 0;
    }
    if (R.Seconds >= Options.RoundSeconds / 4) {
      const double PerIteration = R.Seconds / double(N);
      return std::max<int64_t>(1, int64_t(Options.RoundSeconds / PerIteration + 0.5));
    }
    const double Grow = R.Seconds > 0 ? Options.RoundSeconds / R.Seconds : 100;
    N = int64_t(double(N) * std::clamp(Grow, 2.0, 100.0));
  }
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t M = V.size() / 2;
  return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

// Items in the unit their rate needs: an operation that takes milliseconds
// counts in hundreds per second, not in "0.00 M/s".
std::string Throughput(double WorkPerSecond, bool Bytes) {
  char Buf[32];
  if (Bytes)
    std::snprintf(Buf, sizeof Buf, "%.0f MB/s", WorkPerSecond / 1e6);
  else if (WorkPerSecond >= 1e6)
    std::snprintf(Buf, sizeof Buf, "%.2f M/s", WorkPerSecond / 1e6);
  else if (WorkPerSecond >= 1e4)
    std::snprintf(Buf, sizeof Buf, "%.1f k/s", WorkPerSecond / 1e3);
  else
    std::snprintf(Buf, sizeof Buf, "%.0f /s", WorkPerSecond);
  return Buf;
}

// A pair's calibration and the rounds measured so far.
struct TPairRun {
  const TPair* Pair;
  int64_t NOurs = 0, NBase = 0;
  std::vector<double> Ratios, OursRates, BaseRates;
  bool Bytes = false;
  std::string Error;
  // Each figure's rounds, ours and the baseline's, in the order first seen.
  std::vector<std::string> FigureNames;
  std::map<std::string, std::vector<double>> OursFigures, BaseFigures;
};

void KeepFigures(TPairRun& R, const TSideRun& Side,
                 std::map<std::string, std::vector<double>>& To) {
  for (const auto& [Name, Value] : Side.Figures) {
    if (std::find(R.FigureNames.begin(), R.FigureNames.end(), Name) == R.FigureNames.end())
      R.FigureNames.push_back(Name);
    To[Name].push_back(Value);
  }
}

void RunRound(TPairRun& R, const TOptions& Options) {
  const bool Wall = Options.Wall || R.Pair->Options.Wall;
  const TSideRun A = RunSide(R.Pair->Ours, R.NOurs, Wall);
  const TSideRun B = RunSide(R.Pair->Base, R.NBase, Wall);
  R.Error = !A.Error.empty() ? A.Error : B.Error;
  // Below the clock's resolution a round says nothing; calibration makes
  // this rare.
  if (!R.Error.empty() || A.Seconds <= 0 || B.Seconds <= 0)
    return;
  R.OursRates.push_back(A.Work / A.Seconds);
  R.BaseRates.push_back(B.Work / B.Seconds);
  R.Ratios.push_back(R.OursRates.back() / R.BaseRates.back());
  R.Bytes = A.Bytes;
  KeepFigures(R, A, R.OursFigures);
  KeepFigures(R, B, R.BaseFigures);
}

std::string GoalVerdict(double Goal, double Mid, double Low, double High) {
  if (Goal <= 0)
    return "no goal";
  char Buf[48];
  std::snprintf(Buf, sizeof Buf, "goal %.2f  ", Goal);
  std::string Verdict = Buf;
  Verdict += Mid >= Goal ? "met" : "MISSED";
  if (Low < Goal && High >= Goal)
    Verdict += " (spread crosses the goal)";
  return Verdict;
}

// The figures of both sides (medians), and the ratio of each cost with a
// goal: the baseline's figure over ours, round by round.
void PrintFigures(const TPairRun& R) {
  const TPair& P = *R.Pair;
  const auto MedianOf = [](const std::map<std::string, std::vector<double>>& Of,
                           const std::string& Name) {
    const auto It = Of.find(Name);
    return It == Of.end() || It->second.empty() ? -1.0 : Median(It->second);
  };
  for (const std::string& Name : R.FigureNames) {
    const double Ours = MedianOf(R.OursFigures, Name), Base = MedianOf(R.BaseFigures, Name);
    std::string Line = "      " + Name + ":";
    char Buf[64];
    if (Ours >= 0) {
      std::snprintf(Buf, sizeof Buf, " renovo %.4g", Ours);
      Line += Buf;
    }
    if (Base >= 0) {
      std::snprintf(Buf, sizeof Buf, "%s %s %.4g", Ours >= 0 ? "," : "", P.Baseline.c_str(), Base);
      Line += Buf;
    }
    std::printf("%s\n", Line.c_str());
  }
  for (const TCostGoal& Cost : P.Options.CostGoals) {
    const auto O = R.OursFigures.find(Cost.Figure);
    const auto B = R.BaseFigures.find(Cost.Figure);
    std::vector<double> Ratios;
    if (O != R.OursFigures.end() && B != R.BaseFigures.end())
      for (size_t I = 0; I < O->second.size() && I < B->second.size(); ++I)
        if (O->second[I] > 0)
          Ratios.push_back(B->second[I] / O->second[I]);
    const std::string Label = "    " + Cost.Figure + ", " + P.Baseline + " / renovo";
    if (Ratios.empty()) {
      std::printf("  %-30s not reported by both sides\n", Label.c_str());
      continue;
    }
    const double Mid = Median(Ratios);
    const auto [Low, High] = std::minmax_element(Ratios.begin(), Ratios.end());
    std::printf("  %-30s %5.2f  [%5.2f .. %5.2f]  %-58s %s\n", Label.c_str(), Mid, *Low, *High, "",
                GoalVerdict(Cost.Goal, Mid, *Low, *High).c_str());
  }
}

void PrintPair(const TPairRun& R) {
  const TPair& P = *R.Pair;
  if (!R.Error.empty()) {
    std::printf("  %-30s FAILED: %s\n", P.Name.c_str(), R.Error.c_str());
    return;
  }
  if (R.Ratios.empty()) {
    std::printf("  %-30s no round was long enough to time\n", P.Name.c_str());
    return;
  }
  const double Mid = Median(R.Ratios);
  const auto [Low, High] = std::minmax_element(R.Ratios.begin(), R.Ratios.end());
  const std::string Verdict = GoalVerdict(P.Goal, Mid, *Low, *High);
  const std::string Rates = "renovo " + Throughput(Median(R.OursRates), R.Bytes) + ", " +
                            P.Baseline + " " + Throughput(Median(R.BaseRates), R.Bytes);
  std::printf("  %-30s %5.2f  [%5.2f .. %5.2f]  %-58s %s\n", P.Name.c_str(), Mid, *Low, *High,
              Rates.c_str(), Verdict.c_str());
  PrintFigures(R);
}

// Calibrates every pair, then runs round 1 of every pair, round 2 of every
// pair, and so on: a pair's rounds spread over the whole program, so a slow
// spell of the machine lasting seconds (a neighbour on the same core) touches
// a few rounds of each pair instead of all rounds of one.
void RunPairs(const std::vector<const TPair*>& Selected, const TOptions& Options) {
  std::vector<TPairRun> Runs;
  for (const TPair* P : Selected) {
    TPairRun R;
    R.Pair = P;
    const bool Wall = Options.Wall || P->Options.Wall;
    R.NOurs = Calibrate(P->Ours, Options, Wall, R.Error);
    if (R.Error.empty())
      R.NBase = Calibrate(P->Base, Options, Wall, R.Error);
    Runs.push_back(std::move(R));
  }
  for (int Round = 0; Round < Options.Rounds; ++Round)
    for (TPairRun& R : Runs)
      if (R.Error.empty())
        RunRound(R, Options);
  for (const TPairRun& R : Runs)
    PrintPair(R);
}

bool ParseOptions(int Argc, char** Argv, TOptions& Options) {
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    const auto Value = [&](const char* Prefix) -> const char* {
      const size_t N = std::char_traits<char>::length(Prefix);
      return Arg.compare(0, N, Prefix) == 0 ? Arg.c_str() + N : nullptr;
    };
    if (const char* V = Value("--filter="))
      Options.Filter = V;
    else if (const char* V = Value("--rounds="))
      Options.Rounds = std::max(1, std::atoi(V));
    else if (const char* V = Value("--round-ms="))
      Options.RoundSeconds = std::max(1, std::atoi(V)) / 1000.0;
    else if (Arg == "--wall")
      Options.Wall = true;
    else {
      std::fprintf(stderr,
                   "unknown argument %s\n"
                   "usage: %s [--filter=REGEX] [--rounds=N] [--round-ms=MS] [--wall]\n",
                   Arg.c_str(), Argv[0]);
      return false;
    }
  }
  return true;
}

} // namespace

TBenchState::TIterator TBenchState::begin() {
  FCpuStart = CpuNow();
  FWallStart = WallNow();
  return TIterator(this, FIterations);
}

void TBenchState::SetFigure(const std::string& Name, double Value) {
  for (auto& Figure : FFigures)
    if (Figure.first == Name) {
      Figure.second = Value;
      return;
    }
  FFigures.emplace_back(Name, Value);
}

void TBenchState::StopClock() {
  FWallSeconds = WallNow() - FWallStart;
  FCpuSeconds = CpuNow() - FCpuStart;
}

void RegisterPair(const std::string& Name, double Goal, const std::string& BaselineName,
                  TBenchBody Ours, TBenchBody Baseline, TPairOptions Options) {
  Pairs().push_back(
      {Name, BaselineName, Goal, std::move(Ours), std::move(Baseline), std::move(Options)});
}

} // namespace renovo

int main(int argc, char** argv) {
  renovo::TOptions Options;
  if (!renovo::ParseOptions(argc, argv, Options))
    return 2;
#ifdef RENOVO_BENCH_INIT2
  renovo::TStartup Startup({&renovo::RENOVO_BENCH_INIT, &renovo::RENOVO_BENCH_INIT2});
#else
  renovo::TStartup Startup({&renovo::RENOVO_BENCH_INIT});
#endif
  std::printf("throughput ratio renovo / baseline: median of %d rounds [lowest .. highest "
              "round]; each round times renovo, then the baseline, for about %.0f ms each (%s); "
              "the pairs take turns round by round\n",
              Options.Rounds, Options.RoundSeconds * 1000,
              Options.Wall ? "wall clock" : "process CPU time unless a pair says wall clock");
  const std::regex Filter(Options.Filter);
  std::vector<const renovo::TPair*> Selected;
  for (const renovo::TPair& P : renovo::Pairs())
    if (Options.Filter.empty() || std::regex_search(P.Name, Filter))
      Selected.push_back(&P);
  renovo::RunPairs(Selected, Options);
  return 0;
}
