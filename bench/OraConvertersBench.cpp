// The Oracle NUMBER on-demand converters (to Int32, Int64, double, dtBCD and
// text) over one million numbers held by record cells, against the NUMBER
// codec converting the same 22-byte numbers directly. The values stand on an
// environment of the Direct home, as a record's fetched in Direct mode do on
// their session's, and both sides read the bytes where the record keeps them,
// in each cell's value: the converter through the cell's handle, the codec
// from the value's buffer. The numbers have up to nine integer and four
// fraction digits, so that every target takes them. The goal is 0.8 or more:
// a converter adds at most a quarter to the codec's own cost.
#include "BenchRatio.h"

#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraDataConvertersUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "typemap/CRDataConverters.h"

#include <cstring>
#include <random>
#include <vector>

namespace renovo {
namespace {

constexpr size_t NumberCount = 1000000;

struct TNumbers {
  std::vector<const TOraNumber*> Values; // alive for the run
  std::vector<void*> Cells;              // the record cells: the values' handles
};

// A session's environment in Direct mode; the values keep it alive.
TOCIEnvironment* DirectEnvironment() {
  TOracleHome* Home = OracleHomes->Direct();
  Home->Init();
  TOCIEnvironment* Env = Home->AllocEnvironment(/*Unique=*/true, /*UnicodeEnv=*/false, 0);
  Env->Init();
  return Env;
}

const TNumbers& Numbers() {
  static const TNumbers N = [] {
    TNumbers N;
    TOCIEnvironment* Env = DirectEnvironment();
    std::mt19937_64 Rng(11);
    std::uniform_int_distribution<int64_t> Scaled(-9999999999999, 9999999999999);
    for (size_t I = 0; I < NumberCount; ++I) {
      OCINumber Num{};
      Num.OCINumberPart[0] =
          static_cast<ub1>(TOCINumber::FromScaledInt64(Scaled(Rng), 2, Num.OCINumberPart + 1));
      auto* V = new TOraNumber(Env);
      V->SetOCINumber(Num);
      N.Values.push_back(V);
      N.Cells.push_back(V->GCHandle());
    }
    return N;
  }();
  return N;
}

void Done(TBenchState& State) {
  State.SetItemsProcessed(static_cast<int64_t>(State.Iterations() * NumberCount));
}

// Our side: Proc over every cell into Dest.
TBenchBody ConverterBody(TConvertProcedure Proc, int32_t DestLen) {
  return [Proc, DestLen](TBenchState& State) {
    const TNumbers& N = Numbers();
    char Dest[64];
    TConvertInfo Info;
    Info.Dest = Dest;
    for (auto _ : State)
      for (void* const& Cell : N.Cells) {
        Info.Source = const_cast<void**>(&Cell);
        Info.DestLen = DestLen;
        benchmark::DoNotOptimize(Proc(Info));
        benchmark::ClobberMemory();
      }
    Done(State);
  };
}

// The baseline: Codec over every value's bytes, its length byte first.
template <class TCodec>
TBenchBody CodecBody(TCodec Codec) {
  return [Codec](TBenchState& State) {
    const TNumbers& N = Numbers();
    for (auto _ : State)
      for (const TOraNumber* Value : N.Values) {
        const auto* Native = Value->OCINumberPtr()->OCINumberPart;
        benchmark::DoNotOptimize(Codec(Native + 1, Native[0]));
        benchmark::ClobberMemory();
      }
    Done(State);
  };
}

void Register() {
  using namespace TDataConverters;
  RegisterPair("NumberToInt32", 0.8, "ToInt", ConverterBody(NumberToInt32, 0),
               CodecBody([](const uint8_t* B, int L) {
                 return TOCINumber::ToInt(B, L, 4, OCI_NUMBER_SIGNED);
               }));
  RegisterPair("NumberToInt64", 0.8, "ToInt", ConverterBody(NumberToInt64, 0),
               CodecBody([](const uint8_t* B, int L) {
                 return TOCINumber::ToInt(B, L, 8, OCI_NUMBER_SIGNED);
               }));
  RegisterPair("NumberToFloat", 0.8, "ToReal", ConverterBody(NumberToFloat, 0),
               CodecBody([](const uint8_t* B, int L) { return TOCINumber::ToReal(B, L, 8); }));
  RegisterPair("NumberToBCD", 0.8, "ToScaledInt64", ConverterBody(NumberToBCD, 0),
               CodecBody([](const uint8_t* B, int L) {
                 int64_t Value;
                 bool Fraction;
                 TOCINumber::ToScaledInt64(B, L, 2, Value, Fraction);
                 return Value;
               }));
  RegisterPair("NumberToAStr", 0.8, "ToString", ConverterBody(NumberToAStr, 40),
               CodecBody([](const uint8_t* B, int L) { return TOCINumber::ToString(B, L); }));
}

const bool Registered = (Register(), true);

} // namespace
} // namespace renovo
