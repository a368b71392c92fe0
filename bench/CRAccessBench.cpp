// bench/CRAccessBench.cpp - setting a lower command's SQL text against the
// lexer's plain walk over the same text.
//
// The statement: about 4 KB, an INSERT of 50 columns from 50 markers, with
// block and inline comments, string literals holding a colon, casts written
// "::" and CR LF line breaks. Our side sets it as a command's text: the marker scan (blanks
// returned as tokens), the rewrite into "?" markers, 50 new descriptors and
// 50 position records, the statement type. The baseline makes the generic
// SQL lexer over the same text and reads every token to the end, as any
// analysis of the text would at least. Both report the text's size. Goal:
// at least half the lexer's throughput (0.5).
#include "BenchRatio.h"
#include "SqlTokenWalk.h"

#include "access/CRAccess.h"
#include "core/CRParser.h"
#include "rtl/SysUtils.h"

namespace renovo {

namespace {

// A command of the generic dialect without a server.
class TBenchCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TBenchCommand)
};

} // namespace

RENOVO_COMMAND_CLASS_IMPL(TBenchCommand, TCRCommand, nullptr, nullptr, TSQLParser::StaticClass())

namespace {

constexpr int Markers = 50;

const String& Statement() {
  static const String Text = [] {
    String Columns, Values;
    for (int I = 0; I < Markers; ++I) {
      const String Name = u"customer_attribute_" + IntToStr(I);
      Columns += (I ? u",\r\n  " : u"\r\n  ") + Name;
      String Value = u":" + Name;
      if (I % 7 == 3)
        Value = u"COALESCE(" + Value + u", 'n/a: none')";
      else if (I % 7 == 5)
        Value += u"::text";
      Values += (I ? u",\r\n  " : u"\r\n  ") + Value;
    }
    String S = u"/* Nightly load of the customer attributes: every value is bound;\r\n"
               u"   the marker ':not_a_marker' in this comment stays text. */\r\n"
               u"INSERT INTO customer_attributes (" +
               Columns + u")\r\nVALUES (" + Values + u")";
    // Inline comments up to 4 KB.
    while (S.size() < 4096 - 64)
      S += u"\r\n-- 'padding: comment text that the scan copies as it stands'";
    return S;
  }();
  return Text;
}

void CountBytes(TBenchState& State) {
  CountTextBytes(State, Statement());
}

void SetCommandText(TBenchState& State) {
  const String& Text = Statement();
  TBenchCommand Command;
  for (auto _ : State) {
    Command.SetSQL(Text);
    benchmark::DoNotOptimize(Command.SQL().data());
  }
  if (Command.Params()->Count() != Markers || Command.ParamsInfo()->Count() != Markers ||
      Command.ParsedSQLType() != qtInsert)
    State.SkipWithError("the scan did not find the 50 markers of an INSERT");
  CountBytes(State);
}

void LexText(TBenchState& State) {
  WalkSQLTokens(State, Statement(), 4 * Markers);
}

const bool Registered = [] {
  RegisterPair("SetSQL 4 KB, 50 markers", 0.5, "TSQLParser token walk", SetCommandText, LexText);
  return true;
}();

} // namespace
} // namespace renovo
