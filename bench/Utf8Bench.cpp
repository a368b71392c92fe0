// The UTF-8 to UTF-16 conversion and back (the one behind Utf8ToString,
// StringToUtf8 and the UTF-8 encoding) against ICU's UTF-8 converter, on the
// same 64 MB of mixed text: English, accented Latin, Cyrillic, Greek,
// Chinese, Japanese, Korean and emoji. Both write into buffers sized before
// the clock runs. Prints each pair's time ratio; the goal is 1x or less.
// ICU's dedicated UTF-8 transform (u_strFromUTF8, u_strToUTF8) is shown too.
#include "platform/PlatformInit.h"
#include "platform/Types.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t TextBytes = 64u << 20;

struct TCorpus {
  std::string Utf8;
  String Utf16;
};

// Words of several scripts, drawn at random with English most often, as in
// the mixed data of a database that serves several countries.
const TCorpus& Corpus() {
  static const TCorpus C = [] {
    struct TScript {
      int Weight;
      std::vector<const char*> Words;
    };
    const TScript Scripts[] = {
        {50, {"the", "update", "version", "database", "record", "server", "field", "value", "2024", "id=42;"}},
        {15, {"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9", "Stra\xc3\x9f" "e", "M\xc3\xbcller", "se\xc3\xb1or", "gar\xc3\xa7on"}},
        {8, {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xb1\xd0\xb0\xd0\xb7\xd0\xb0",
             "\xce\xb1\xce\xb2\xce\xb3", "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1"}},
        {12, {"\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93", "\xe6\x9b\xb4\xe6\x96\xb0", "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf",
              "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}},
        {3, {"\xf0\x9f\x98\x80", "\xf0\x9f\x9a\x80", "\xf0\x9f\x91\x8d"}},
    };
    std::vector<const char*> Pool;
    for (const TScript& S : Scripts)
      for (int I = 0; I < S.Weight; ++I)
        Pool.push_back(S.Words[static_cast<size_t>(I) % S.Words.size()]);
    std::mt19937 Rng(7);
    std::uniform_int_distribution<size_t> Pick(0, Pool.size() - 1);
    TCorpus Result;
    Result.Utf8.reserve(TextBytes + 64);
    while (Result.Utf8.size() < TextBytes) {
      Result.Utf8 += Pool[Pick(Rng)];
      Result.Utf8 += Rng() % 16 == 0 ? '\n' : ' ';
    }
    Result.Utf16 = Utf8ToString(Result.Utf8);
    return Result;
  }();
  return C;
}

UConverter* IcuUtf8() {
  static UConverter* Cnv = [] {
    UErrorCode Err = U_ZERO_ERROR;
    return ucnv_open("UTF-8", &Err);
  }();
  return Cnv;
}

void BM_Utf8ToUtf16(benchmark::State& State) {
  const TCorpus& C = Corpus();
  String Out(C.Utf8.size(), u'\0');
  for (auto _ : State) {
    const size_t N = Utf8ToUtf16(C.Utf8, Out.data(), Out.size());
    benchmark::DoNotOptimize(N);
    if (N != C.Utf16.size())
      State.SkipWithError("wrong length");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

void BM_IcuConverterToUtf16(benchmark::State& State) {
  const TCorpus& C = Corpus();
  String Out(C.Utf8.size(), u'\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_resetToUnicode(IcuUtf8());
    const int32_t N = ucnv_toUChars(IcuUtf8(), Out.data(), static_cast<int32_t>(Out.size()), C.Utf8.data(),
                                    static_cast<int32_t>(C.Utf8.size()), &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf16.size())
      State.SkipWithError("ICU failed");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

void BM_IcuTransformToUtf16(benchmark::State& State) {
  const TCorpus& C = Corpus();
  String Out(C.Utf8.size(), u'\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = 0;
    u_strFromUTF8WithSub(Out.data(), static_cast<int32_t>(Out.size()), &N, C.Utf8.data(),
                         static_cast<int32_t>(C.Utf8.size()), 0xFFFD, nullptr, &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf16.size())
      State.SkipWithError("ICU failed");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

void BM_Utf16ToUtf8(benchmark::State& State) {
  const TCorpus& C = Corpus();
  std::string Out(3 * C.Utf16.size(), '\0');
  for (auto _ : State) {
    const size_t N = Utf16ToUtf8(C.Utf16, Out.data(), Out.size());
    benchmark::DoNotOptimize(N);
    if (N != C.Utf8.size())
      State.SkipWithError("wrong length");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

void BM_IcuConverterToUtf8(benchmark::State& State) {
  const TCorpus& C = Corpus();
  std::string Out(3 * C.Utf16.size(), '\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(IcuUtf8());
    const int32_t N = ucnv_fromUChars(IcuUtf8(), Out.data(), static_cast<int32_t>(Out.size()), C.Utf16.data(),
                                      static_cast<int32_t>(C.Utf16.size()), &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf8.size())
      State.SkipWithError("ICU failed");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

void BM_IcuTransformToUtf8(benchmark::State& State) {
  const TCorpus& C = Corpus();
  std::string Out(3 * C.Utf16.size(), '\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = 0;
    u_strToUTF8WithSub(Out.data(), static_cast<int32_t>(Out.size()), &N, C.Utf16.data(),
                       static_cast<int32_t>(C.Utf16.size()), 0xFFFD, nullptr, &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf8.size())
      State.SkipWithError("ICU failed");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Utf8.size()));
}

// Medians of five runs: a busy machine disturbs single runs.
BENCHMARK(BM_Utf8ToUtf16)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuConverterToUtf16)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuTransformToUtf16)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf8)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuConverterToUtf8)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuTransformToUtf8)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Console output plus the median time of each benchmark, for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median")
        FTimes[R.run_name.function_name] = R.GetAdjustedRealTime();
  }

  void PrintRatios() const {
    const char* const Pairs[][3] = {
        {"BM_Utf8ToUtf16", "BM_IcuConverterToUtf16", "goal: 1x or less"},
        {"BM_Utf16ToUtf8", "BM_IcuConverterToUtf8", "goal: 1x or less"},
        {"BM_Utf8ToUtf16", "BM_IcuTransformToUtf16", "for information"},
        {"BM_Utf16ToUtf8", "BM_IcuTransformToUtf8", "for information"},
    };
    for (const auto& P : Pairs) {
      const auto Ours = FTimes.find(P[0]);
      const auto Base = FTimes.find(P[1]);
      if (Ours != FTimes.end() && Base != FTimes.end() && Base->second > 0)
        std::printf("ratio %s / %s (64 MB mixed text): %.2fx (%s)\n", P[0] + 3, P[1] + 3, Ours->second / Base->second,
                    P[2]);
    }
  }

private:
  std::map<std::string, double> FTimes;
};

} // namespace
} // namespace renovo

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::PlatformLibrary});
  benchmark::Initialize(&argc, argv);
  renovo::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
