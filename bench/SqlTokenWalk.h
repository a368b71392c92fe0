// bench/SqlTokenWalk.h - the baseline the access benchmarks measure their
// text work against: the SQL lexer's plain walk over the same text.
#pragma once

#include "BenchRatio.h"

#include "core/CRParser.h"

#include <cstdint>

namespace renovo {

// Counts Text's bytes as processed by the iterations run.
inline void CountTextBytes(TBenchState& State, const String& Text) {
  State.SetBytesProcessed(State.Iterations() * static_cast<int64_t>(Text.size()));
}

// Walks every token of Text in each iteration; the run fails when fewer
// than MinTokens came. WithBlanks: blanks and comments are tokens and case
// is kept, as the SQL formatter reads.
inline void WalkSQLTokens(TBenchState& State, const String& Text, int64_t MinTokens,
                          bool WithBlanks = false) {
  int64_t Tokens = 0;
  for (auto _ : State) {
    TSQLParser Parser(Text);
    if (WithBlanks) {
      Parser.SetOmitBlank(false);
      Parser.SetUppered(false);
    }
    Tokens = 0;
    while (Parser.GetNextToken() != TokenEnd)
      ++Tokens;
    benchmark::DoNotOptimize(Tokens);
  }
  if (Tokens < MinTokens)
    State.SkipWithError("the lexer stopped early");
  CountTextBytes(State, Text);
}

} // namespace renovo
