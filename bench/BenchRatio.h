// bench/BenchRatio.h - benchmarks in pairs: our code and a named baseline run
// over the same input in the same process. After the run the main prints, for
// each pair, our throughput divided by the baseline's, and the goal it must
// reach.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace renovo {

using TBenchBody = std::function<void(benchmark::State&)>;

// Registers "<Name>/renovo" and "<Name>/<BaselineName>", each run three times;
// the ratio compares the fastest runs. Each body processes
// the same bytes per iteration and reports them with SetBytesProcessed. A Goal
// of 0 reports the ratio without a goal.
void RegisterPair(const std::string& Name, double Goal, const std::string& BaselineName,
                  TBenchBody Ours, TBenchBody Baseline);

} // namespace renovo
