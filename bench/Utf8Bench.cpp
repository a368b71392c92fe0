// bench/Utf8Bench.cpp - the UTF-8 to UTF-16 conversion and back (the one
// behind Utf8ToString, StringToUtf8 and the UTF-8 encoding) against ICU's
// UTF-8 converter, on the same 16 MB of mixed text: English, accented Latin,
// Cyrillic, Greek, Chinese, Japanese, Korean and emoji. Both sides write into
// buffers sized before the clock runs. Goal: at least ICU's converter's
// throughput. ICU's dedicated UTF-8 transform (u_strFromUTF8WithSub,
// u_strToUTF8WithSub) is shown beside it.
#include "BenchRatio.h"

#include "platform/Types.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t TextBytes = 16u << 20;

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
        {50,
         {"the", "update", "version", "database", "record", "server", "field", "value", "2024",
          "id=42;"}},
        {15,
         {"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9",
          "Stra\xc3\x9f"
          "e",
          "M\xc3\xbcller", "se\xc3\xb1or", "gar\xc3\xa7on"}},
        {8,
         {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xb1\xd0\xb0\xd0\xb7\xd0\xb0",
          "\xce\xb1\xce\xb2\xce\xb3",
          "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1"}},
        {12,
         {"\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93", "\xe6\x9b\xb4\xe6\x96\xb0",
          "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
          "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}},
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

// Reports the bytes of UTF-8 text that pass per iteration.
void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations() * Corpus().Utf8.size()));
}

void OursToUtf16(TBenchState& State) {
  const TCorpus& C = Corpus();
  String Out(C.Utf8.size(), u'\0');
  for (auto _ : State) {
    const size_t N = Utf8ToUtf16(C.Utf8, Out.data(), Out.size());
    benchmark::DoNotOptimize(N);
    if (N != C.Utf16.size())
      State.SkipWithError("wrong length");
  }
  CountBytes(State);
}

void IcuConverterToUtf16(TBenchState& State) {
  const TCorpus& C = Corpus();
  String Out(C.Utf8.size(), u'\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_resetToUnicode(IcuUtf8());
    const int32_t N = ucnv_toUChars(IcuUtf8(), Out.data(), static_cast<int32_t>(Out.size()),
                                    C.Utf8.data(), static_cast<int32_t>(C.Utf8.size()), &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf16.size())
      State.SkipWithError("ICU failed");
  }
  CountBytes(State);
}

void IcuTransformToUtf16(TBenchState& State) {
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
  CountBytes(State);
}

void OursToUtf8(TBenchState& State) {
  const TCorpus& C = Corpus();
  std::string Out(3 * C.Utf16.size(), '\0');
  for (auto _ : State) {
    const size_t N = Utf16ToUtf8(C.Utf16, Out.data(), Out.size());
    benchmark::DoNotOptimize(N);
    if (N != C.Utf8.size())
      State.SkipWithError("wrong length");
  }
  CountBytes(State);
}

void IcuConverterToUtf8(TBenchState& State) {
  const TCorpus& C = Corpus();
  std::string Out(3 * C.Utf16.size(), '\0');
  for (auto _ : State) {
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(IcuUtf8());
    const int32_t N = ucnv_fromUChars(IcuUtf8(), Out.data(), static_cast<int32_t>(Out.size()),
                                      C.Utf16.data(), static_cast<int32_t>(C.Utf16.size()), &Err);
    benchmark::DoNotOptimize(N);
    if (U_FAILURE(Err) || static_cast<size_t>(N) != C.Utf8.size())
      State.SkipWithError("ICU failed");
  }
  CountBytes(State);
}

void IcuTransformToUtf8(TBenchState& State) {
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
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("UTF-8 to UTF-16", 1.0, "icu-converter", OursToUtf16, IcuConverterToUtf16);
  RegisterPair("UTF-16 to UTF-8", 1.0, "icu-converter", OursToUtf8, IcuConverterToUtf8);
  RegisterPair("UTF-8 to UTF-16 (transform)", 0, "icu-transform", OursToUtf16, IcuTransformToUtf16);
  RegisterPair("UTF-16 to UTF-8 (transform)", 0, "icu-transform", OursToUtf8, IcuTransformToUtf8);
  return true;
}();

} // namespace
} // namespace renovo
