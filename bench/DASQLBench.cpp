// bench/DASQLBench.cpp - giving an SQL statement component a new text
// against the lexer's plain walk over the same text.
//
// The statement: about 4 KB, an UPDATE of 29 columns and a key from 30
// markers, with 10 macros naming the columns, schema, table, key and
// filter, with comments and CR LF line breaks. Our side gives the component the text (two texts
// that differ in their last comment take turns, so every assignment is a change): the macro scan,
// the macro expansion, the command's marker scan with its 30 descriptors, the 30 parameters rebuilt
// and the old values found again by name. The baseline makes the generic SQL lexer over the same
// text and reads every token to the end. Goal: a quarter of the lexer's throughput (0.25).
#include "BenchRatio.h"
#include "SqlTokenWalk.h"

#include "access/DASQL.h"
#include "core/CRParser.h"
#include "rtl/SysUtils.h"

namespace renovo {

namespace {

// A command of the generic dialect without a server.
class TBenchSQLCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TBenchSQLCommand)
public:
  bool GetPrepared() override { return false; }
};

// A connection that only names its command class: the component makes its
// command from it without connecting.
class TBenchConnection : public TCustomDAConnection {
  RENOVO_CLASS(TBenchConnection)
public:
  using TCustomDAConnection::TCustomDAConnection;

protected:
  TCRCommandClass GetICommandClass() override { return TBenchSQLCommand::StaticClass(); }
};

} // namespace

RENOVO_COMMAND_CLASS_IMPL(
    TBenchSQLCommand, TCRCommand, []() -> TObject* { return new TBenchSQLCommand(); }, nullptr,
    TSQLParser::StaticClass())
RENOVO_CLASS_IMPL(TBenchConnection, TCustomDAConnection)

namespace {

// 29 columns set and the key: 30 markers; 6 column macros, the schema,
// table, key and filter: 10 macros.
constexpr int Markers = 30;
constexpr int Macros = 10;

String Statement(Char Last) {
  String Sets;
  for (int I = 0; I < Markers - 1; ++I)
    Sets += (I ? u",\r\n  " : u"\r\n  ") + (u"&col" + IntToStr(I % 6)) + u" = :customer_value_" +
            IntToStr(I);
  String S = u"/* Nightly update of the customer attributes; '&not_a_macro' and\r\n"
             u"   ':not_a_marker' in this comment stay text. */\r\n"
             u"UPDATE &schema.&table SET" +
             Sets + u"\r\nWHERE &key = :key_value AND &filter";
  while (S.size() < 4096 - 64)
    S += u"\r\n-- padding: comment text that every scan reads as it stands";
  S += u"\r\n-- ";
  S += Last;
  return S;
}

const String& Text(int Which) {
  static const String Texts[2] = {Statement(u'a'), Statement(u'b')};
  return Texts[Which];
}

void CountBytes(TBenchState& State) {
  CountTextBytes(State, Text(0));
}

void SetComponentText(TBenchState& State) {
  auto Conn = MakeObject<TBenchConnection>(nullptr);
  auto SQL = MakeObject<TCustomDASQL>(nullptr);
  SQL->SetConnection(Conn.get());
  int Which = 0;
  for (auto _ : State) {
    SQL->SetSQLText(Text(Which));
    Which ^= 1;
    benchmark::DoNotOptimize(SQL->Params());
  }
  if (SQL->ParamCount() != Markers || SQL->MacroCount() != Macros ||
      SQL->GetICommand()->Params()->Count() != Markers)
    State.SkipWithError("the component did not find the 30 parameters and 10 macros");
  CountBytes(State);
}

void LexText(TBenchState& State) {
  WalkSQLTokens(State, Text(0), 4 * Markers);
}

const bool Registered = [] {
  RegisterPair("TCustomDASQL text 4 KB, 30 params, 10 macros", 0.25, "TSQLParser token walk",
               SetComponentText, LexText);
  return true;
}();

} // namespace
} // namespace renovo
