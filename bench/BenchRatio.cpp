// bench/BenchRatio.cpp - the pair runner and the main of a benchmark program:
// starts the library named by RENOVO_BENCH_INIT (and RENOVO_BENCH_INIT2 when a
// program needs a second one), runs the pairs in
// alternation, prints each pair's median ratio with its spread and goal.
//
// Why alternation: on a shared machine a burst of load lasts a fraction of a
// second. Timing all of one side and then all of the other lets a burst fall
// on one side only, and the ratio moves by whole factors from run to run.
// Timing ours and the baseline round after round (the one that goes first
// changing from round to round) puts both sides of every round under the
// same load; the median round ratio ignores the rounds a burst
// split, and the lowest and highest round show how far a run can be trusted.
// Slower spells that last seconds (a busy neighbour on the same core) are met
// by letting the pairs take turns: each pair's rounds spread over the whole
// run instead of falling into one spell.
//
// When rounds disagree: on a loaded machine a pair's round ratios may scatter
// so widely that their median says nothing (one run 0.03, the next 0.67).
// The middle half of the rounds (lower to upper quartile) is the measure of
// that scatter, since a few rounds a burst split do not move it: while it
// spreads more than MaxRoundSpread the pair runs more rounds, taking turns
// with the other undecided pairs, until it agrees or the pair has spent
// ExtraTimeFactor times the time its first rounds took. A pair that still
// disagrees prints that it cannot decide instead of met or MISSED.
//
// When rounds agree but the goal lies within their middle half (as for two
// ways of our own code to do the same work), the median falls on either side
// of the goal from run to run: the pair prints that it is even with the goal
// within noise instead of met or MISSED.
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

std::vector<std::function<void()>>& Releases() {
  static std::vector<std::function<void()>> List;
  return List;
}

#ifndef RENOVO_BENCH_ROUNDS
#define RENOVO_BENCH_ROUNDS 31
#endif

struct TOptions {
  int Rounds = RENOVO_BENCH_ROUNDS;
  // The time an undecided pair may spend on more rounds, in multiples of
  // what its first Rounds rounds took.
  double ExtraTimeFactor = 2;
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

TSideRun RunSide(const TBenchBody& Body, int64_t Iterations, bool Wall, bool Reused,
                 TBenchState::TPeakRun Peak = TBenchState::TPeakRun::None) {
  TBenchState State(Iterations, Reused, Peak);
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

// The iterations that make one side last about RoundSeconds. The first run
// builds the sample data and warms the caches: its time is not taken, as a
// side whose one iteration is long would otherwise be sized by its coldest
// run, and run its rounds with fewer iterations than their time holds.
int64_t Calibrate(const TBenchBody& Body, const TOptions& Options, bool Wall, bool Reused,
                  std::string& Error) {
  int64_t N = 1;
  for (bool Warm = false;; Warm = true) {
    const TSideRun R = RunSide(Body, N, Wall, Reused);
    if (!R.Error.empty()) {
      Error = R.Error;
      return 0;
    }
    if (!Warm)
      continue;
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

// The value below which a share Q of the values lie, between neighbours.
double Quantile(std::vector<double> V, double Q) {
  std::sort(V.begin(), V.end());
  const double At = Q * double(V.size() - 1);
  const size_t Low = size_t(At);
  const size_t High = std::min(Low + 1, V.size() - 1);
  return V[Low] + (V[High] - V[Low]) * (At - double(Low));
}

// The spread of a set of round ratios: the middle half's, and the extremes.
struct TSpread {
  double Median = 0, LowerQuartile = 0, UpperQuartile = 0, Lowest = 0, Highest = 0;
  // Whether the middle half lies within MaxRoundSpread: the rounds agree.
  bool Agrees() const {
    return LowerQuartile > 0 && UpperQuartile / LowerQuartile <= MaxRoundSpread;
  }
  double Factor() const { return LowerQuartile > 0 ? UpperQuartile / LowerQuartile : 0; }
};

TSpread SpreadOf(const std::vector<double>& V) {
  TSpread S;
  if (V.empty())
    return S;
  S.Median = Median(V);
  S.LowerQuartile = Quantile(V, 0.25);
  S.UpperQuartile = Quantile(V, 0.75);
  const auto [Low, High] = std::minmax_element(V.begin(), V.end());
  S.Lowest = *Low;
  S.Highest = *High;
  return S;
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
  double Seconds = 0; // wall time its rounds took
  double Budget = 0;  // wall time it may take in all (set after the first rounds)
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

bool Reused(const TPair& P) {
  return P.Options.Storage == TStorage::Reused;
}

// One round of both sides. Every other round the baseline goes first: the
// side that runs first follows another pair's work (memory it just freed,
// caches it filled), and taking turns at it leaves neither side that lot.
void RunRound(TPairRun& R, const TOptions& Options) {
  const bool Wall = Options.Wall || R.Pair->Options.Wall;
  const double Start = WallNow();
  TSideRun A, B;
  if (R.Ratios.size() % 2 == 0) {
    A = RunSide(R.Pair->Ours, R.NOurs, Wall, Reused(*R.Pair));
    B = RunSide(R.Pair->Base, R.NBase, Wall, Reused(*R.Pair));
  } else {
    B = RunSide(R.Pair->Base, R.NBase, Wall, Reused(*R.Pair));
    A = RunSide(R.Pair->Ours, R.NOurs, Wall, Reused(*R.Pair));
  }
  R.Seconds += WallNow() - Start;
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

// The peak of resident memory a round of each side adds, for a pair that
// measures it (TPairOptions::PeakMemory): runs of one round after the timed
// rounds of every pair, whose figures the timed rounds did not report are
// kept beside theirs.
void MeasurePeaks(TPairRun& R, const TOptions& Options) {
  using TPeakRun = TBenchState::TPeakRun;
  const TPair& P = *R.Pair;
  const bool Wall = Options.Wall || P.Options.Wall;
  for (const auto& [Body, Figures] :
       {std::pair{&P.Ours, &R.OursFigures}, std::pair{&P.Base, &R.BaseFigures}}) {
    TSideRun Side;
    if (Reused(P)) {
      Side = RunSide(*Body, 1, Wall, true, TPeakRun::Cold);
      if (Side.Error.empty())
        Side = RunSide(*Body, 1, Wall, true, TPeakRun::Measured);
    } else {
      Side = RunSide(*Body, 1, Wall, false, TPeakRun::ColdMeasured);
    }
    if (!Side.Error.empty()) {
      R.Error = Side.Error;
      return;
    }
    Side.Figures.erase(std::remove_if(Side.Figures.begin(), Side.Figures.end(),
                                      [&](const std::pair<std::string, double>& F) {
                                        return Figures->count(F.first) != 0;
                                      }),
                       Side.Figures.end());
    KeepFigures(R, Side, *Figures);
  }
}

// The round ratios of each cost with a goal: the baseline's figure over
// ours, round by round.
std::vector<double> CostRatios(const TPairRun& R, const std::string& Figure) {
  const auto O = R.OursFigures.find(Figure);
  const auto B = R.BaseFigures.find(Figure);
  std::vector<double> Ratios;
  if (O != R.OursFigures.end() && B != R.BaseFigures.end())
    for (size_t I = 0; I < O->second.size() && I < B->second.size(); ++I)
      if (O->second[I] > 0)
        Ratios.push_back(B->second[I] / O->second[I]);
  return Ratios;
}

// Whether every ratio of the pair that has a goal has rounds that agree
// (a failed pair has nothing more to decide).
bool Decided(const TPairRun& R) {
  if (!R.Error.empty())
    return true;
  if (R.Pair->Goal > 0 && !SpreadOf(R.Ratios).Agrees())
    return false;
  for (const TCostGoal& Cost : R.Pair->Options.CostGoals) {
    const std::vector<double> Ratios = CostRatios(R, Cost.Figure);
    if (Cost.Goal > 0 && !Ratios.empty() && !SpreadOf(Ratios).Agrees())
      return false;
  }
  return true;
}

std::string GoalVerdict(double Goal, const TSpread& S, size_t Rounds) {
  if (Goal <= 0)
    return "no goal";
  char Buf[96];
  if (!S.Agrees()) {
    std::snprintf(Buf, sizeof Buf,
                  "goal %.2f  cannot decide: the middle half of %zu rounds spreads %.2fx", Goal,
                  Rounds, S.Factor());
    return Buf;
  }
  // A goal inside the middle half is as far from the median as rounds lie
  // from one another: which side of it the median falls is the noise's
  // choice, so the pair says so instead of met or missed. More rounds would
  // not narrow the middle half, only show it better.
  if (S.LowerQuartile <= Goal && Goal <= S.UpperQuartile) {
    std::snprintf(Buf, sizeof Buf, "goal %.2f  even within noise: the middle half holds the goal",
                  Goal);
    return Buf;
  }
  std::snprintf(Buf, sizeof Buf, "goal %.2f  %s", Goal, S.Median >= Goal ? "met" : "MISSED");
  return Buf;
}

// The ratio's median, the middle half of its rounds and their extremes.
std::string SpreadText(const TSpread& S) {
  char Buf[96];
  std::snprintf(Buf, sizeof Buf, "%5.2f  [%5.2f .. %5.2f] (%5.2f .. %5.2f)", S.Median,
                S.LowerQuartile, S.UpperQuartile, S.Lowest, S.Highest);
  return Buf;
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
    const std::vector<double> Ratios = CostRatios(R, Cost.Figure);
    const std::string Label = "    " + Cost.Figure + ", " + P.Baseline + " / renovo";
    if (Ratios.empty()) {
      std::printf("  %-30s not reported by both sides\n", Label.c_str());
      continue;
    }
    const TSpread S = SpreadOf(Ratios);
    std::printf("  %-30s %s  %-50s %s\n", Label.c_str(), SpreadText(S).c_str(), "",
                GoalVerdict(Cost.Goal, S, Ratios.size()).c_str());
  }
}

std::string PairName(const TPair& P) {
  return Reused(P) ? P.Name + ", reused slots" : P.Name;
}

void PrintPair(const TPairRun& R) {
  const TPair& P = *R.Pair;
  const std::string Name = PairName(P);
  if (!R.Error.empty()) {
    std::printf("  %-30s FAILED: %s\n", Name.c_str(), R.Error.c_str());
    return;
  }
  if (R.Ratios.empty()) {
    std::printf("  %-30s no round was long enough to time\n", Name.c_str());
    return;
  }
  const TSpread S = SpreadOf(R.Ratios);
  const std::string Rates = "renovo " + Throughput(Median(R.OursRates), R.Bytes) + ", " +
                            P.Baseline + " " + Throughput(Median(R.BaseRates), R.Bytes);
  std::printf("  %-30s %s  %-50s %s\n", Name.c_str(), SpreadText(S).c_str(), Rates.c_str(),
              GoalVerdict(P.Goal, S, R.Ratios.size()).c_str());
  PrintFigures(R);
}

// Calibrates every pair, then runs round 1 of every pair, round 2 of every
// pair, and so on: a pair's rounds spread over the whole program, so a slow
// spell of the machine lasting seconds (a neighbour on the same core) touches
// a few rounds of each pair instead of all rounds of one. Then the pairs
// whose rounds disagree take turns in the same way until they agree or have
// spent their time. Last, the pairs that measure a peak of memory do so,
// when no timed round is left for what they return to disturb.
void RunPairs(const std::vector<const TPair*>& Selected, const TOptions& Options) {
  std::vector<TPairRun> Runs;
  for (const TPair* P : Selected) {
    TPairRun R;
    R.Pair = P;
    const bool Wall = Options.Wall || P->Options.Wall;
    R.NOurs = Calibrate(P->Ours, Options, Wall, Reused(*P), R.Error);
    if (R.Error.empty())
      R.NBase = Calibrate(P->Base, Options, Wall, Reused(*P), R.Error);
    Runs.push_back(std::move(R));
  }
  for (int Round = 0; Round < Options.Rounds; ++Round)
    for (TPairRun& R : Runs)
      if (R.Error.empty())
        RunRound(R, Options);
  for (TPairRun& R : Runs)
    R.Budget = R.Seconds * (1 + Options.ExtraTimeFactor);
  for (bool More = true; More;) {
    More = false;
    for (TPairRun& R : Runs)
      if (!Decided(R) && R.Seconds < R.Budget) {
        RunRound(R, Options);
        More = true;
      }
  }
  for (TPairRun& R : Runs)
    if (R.Error.empty() && R.Pair->Options.PeakMemory)
      MeasurePeaks(R, Options);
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
    else if (const char* V = Value("--extra-time="))
      Options.ExtraTimeFactor = std::max(0.0, std::atof(V));
    else if (Arg == "--wall")
      Options.Wall = true;
    else {
      std::fprintf(stderr,
                   "unknown argument %s\n"
                   "usage: %s [--filter=REGEX] [--rounds=N] [--round-ms=MS] [--extra-time=F] "
                   "[--wall]\n",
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

void AtBenchEnd(std::function<void()> Release) {
  Releases().push_back(std::move(Release));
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
  std::printf("throughput ratio renovo / baseline: median of %d rounds [the middle half of "
              "them] (lowest .. highest round); each round times renovo and the baseline, taking "
              "turns at going first, for about %.0f ms each (%s); the pairs take turns round by "
              "round; a pair whose middle "
              "half spreads over %.0fx runs more rounds, for up to %.0f times as long again, and "
              "cannot decide if it still does; both sides keep what they make in fresh storage "
              "each round unless a pair says \"reused slots\"\n",
              Options.Rounds, Options.RoundSeconds * 1000,
              Options.Wall ? "wall clock" : "process CPU time unless a pair says wall clock",
              renovo::MaxRoundSpread, Options.ExtraTimeFactor);
  const std::regex Filter(Options.Filter);
  std::vector<const renovo::TPair*> Selected;
  for (const renovo::TPair& P : renovo::Pairs())
    if (Options.Filter.empty() || std::regex_search(P.Name, Filter))
      Selected.push_back(&P);
  renovo::RunPairs(Selected, Options);
  for (auto It = renovo::Releases().rbegin(); It != renovo::Releases().rend(); ++It)
    (*It)();
  return 0;
}
