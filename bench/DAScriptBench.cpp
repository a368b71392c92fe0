// bench/DAScriptBench.cpp - the script splitter's collecting pass against the
// core lexer alone.
//
// A script of 500,000 INSERT statements (about 50 MB of text, strings with
// doubled quotes, numbers, a comment now and then, CR LF line breaks). Ours:
// the script component collects its statement list (the splitter reads every
// token, follows the delimiter and the statement types and records each
// statement's positions). Baseline: the core lexer with the splitter's
// settings (blanks as tokens, no upper-casing, quoted strings as tokens,
// lines counted inside strings) reading every token of the same text and
// handing out its text, as the splitter's lexer does. Only the pass itself
// is timed on both sides (thread CPU time): the component's text is set
// before, since setting it also rescans macros, which is no splitting.
// Goal: at least half the lexer's throughput (0.5).
#include "BenchProcesses.h"
#include "BenchRatio.h"

#include "core/CRParser.h"
#include "rtl/SysUtils.h"
#include "tools/DAScript.h"

#include <string>

namespace renovo {
namespace {

constexpr int StatementCount = 500000;

// A script over the core SQL lexer (the base names no lexer).
class TBenchProcessor : public TDAScriptProcessor {
public:
  using TDAScriptProcessor::TDAScriptProcessor;
  TSQLParserClass GetParserClass() override { return TSQLParser::StaticClass(); }
};

class TBenchScript : public TDAScript {
public:
  using TDAScript::TDAScript;

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    static const TDAScriptProcessorClassDesc Desc = {
        TDAScriptProcessor::StaticClass(),
        [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
          return std::make_unique<TBenchProcessor>(Owner);
        }};
    return &Desc;
  }
};

const String& Script() {
  static const String Text = [] {
    String S;
    S.reserve(static_cast<size_t>(StatementCount) * 104);
    uint32_t Seed = 11;
    for (int I = 0; I < StatementCount; ++I) {
      Seed = Seed * 1103515245u + 12345u;
      const String N = IntToStr((Seed >> 8) % 1000000);
      if (I % 50 == 0)
        S += u"-- block " + N + u"\r\n";
      S += u"INSERT INTO audit_log (id, note, amount) VALUES (" + IntToStr(I) + u", 'it''s row " +
           N + u" of the batch', " + N + u".25);\r\n";
    }
    return S;
  }();
  return Text;
}

int64_t ScriptBytes() {
  return static_cast<int64_t>(Script().size() * sizeof(Char));
}

void CollectStatements(TBenchState& State) {
  auto Script_ = MakeObject<TBenchScript>(nullptr);
  double Seconds = 0;
  int Count = 0;
  for (auto _ : State) {
    Script_->SQL()->SetText(Script()); // the list goes with the old text
    const double Start = ThreadCpu();
    Count = Script_->Statements()->Count();
    Seconds += ThreadCpu() - Start;
  }
  if (Count != StatementCount) // a comment leads the statement after it
    State.SkipWithError("the splitter found " + std::to_string(Count) + " statements");
  State.SetManualSeconds(Seconds);
  State.SetBytesProcessed(State.Iterations() * ScriptBytes());
}

void LexTokens(TBenchState& State) {
  // The text the splitter's lexer gets: the lines joined again.
  TStringList Lines;
  Lines.SetText(Script());
  const String Text = TrimRight(Lines.Text());
  double Seconds = 0;
  int64_t Tokens = 0;
  String Lexem;
  for (auto _ : State) {
    const double Start = ThreadCpu();
    TSQLParser Parser(Text);
    Parser.SetOmitBlank(false);
    Parser.SetOmitComment(false);
    Parser.SetUppered(false);
    Parser.SetQuotedString(true);
    Parser.SetAdvancedStringParsing(true);
    Tokens = 0;
    while (Parser.GetNext(Lexem) != TokenEnd)
      ++Tokens;
    Seconds += ThreadCpu() - Start;
    benchmark::DoNotOptimize(Lexem.data());
  }
  benchmark::DoNotOptimize(Tokens);
  State.SetManualSeconds(Seconds);
  State.SetBytesProcessed(State.Iterations() * ScriptBytes());
}

const bool Registered = [] {
  RegisterPair("split 50 MB script, collecting", 0.5, "core lexer, same settings",
               CollectStatements, LexTokens);
  return true;
}();

} // namespace
} // namespace renovo
