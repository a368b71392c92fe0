// bench/UniSqlFormatterBench.cpp - expanding universal SQL against the
// lexer's plain walk over the same text.
//
// The statement: about 4 KB, a SELECT of 40 columns, each an escape: scalar
// functions, date and time-stamp literals, macros with and without a rest,
// and conditional sections, between quoted names, strings, line comments and
// CR LF line breaks. Our side expands it with a formatter that has function
// and literal templates, a predefined macro and two macros in force. The
// baseline makes the generic SQL lexer over the same text, blanks returned
// as tokens as the formatter has them, and reads every token to the end.
// Both report the text's size. Goal: at least 0.4 of the lexer's throughput.
#include "BenchRatio.h"
#include "SqlTokenWalk.h"

#include "access/UniSqlFormatter.h"
#include "core/CRParser.h"
#include "core/CRTypes.h"
#include "rtl/StringLists.h"
#include "rtl/SysUtils.h"

namespace renovo {
namespace {

constexpr int Escapes = 40;

class TBenchFormatter : public TUniSqlFormatter {
public:
  TBenchFormatter() {
    Functions.Add(u"UPPER", u"UPPER(%s)");
    Functions.Add(u"LOCATE", u"INSTR(%1:s, %0:s)");
    Functions.Add(u"SUBSTRING", u"SUBSTR(%s, %s, %s)");
    Functions.Add(DateLiteralName, u"TO_DATE(%s, 'yyyy-mm-dd')");
    Functions.Add(DateTimeLiteralName, u"TO_DATE(%s, 'yyyy-mm-dd hh24:mi:ss')");
    Macros.Add(u"ORACLE", u"");
    Macros.Add(u"VARCHAR", u"VARCHAR2");
    FFunctions = &Functions;
    FPredefinedMacros = &Macros;
    Names.Add(u"SCHEMA");
    Values.Add(u"sales");
    Names.Add(u"LIMITROWS");
    Values.Add(u"FETCH FIRST 100 ROWS ONLY");
    SetUserMacros(&Names, &Values);
  }
  TStrValueStringList Functions;
  TStrValueStringList Macros;
  TStringList Names;
  TStringList Values;
};

const String& Statement() {
  static const String Text = [] {
    String S = u"-- Monthly report of the customer attributes\r\nSELECT\r\n";
    for (int I = 0; I < Escapes; ++I) {
      const String N = IntToStr(I);
      S += I ? u",\r\n  " : u"  ";
      switch (I % 5) {
      case 0:
        S += u"{fn UPPER(c.\"Name " + N + u"\")} AS upper_name_" + N;
        break;
      case 1:
        S += u"{fn LOCATE('x', c.attribute_" + N + u")} AS pos_" + N;
        break;
      case 2:
        S += u"{date '2020-01-" + IntToStr(10 + I % 19) + u"'} AS date_" + N;
        break;
      case 3:
        S += u"CAST(c.attribute_" + N + u" AS {VARCHAR}(30)) AS text_" + N;
        break;
      default:
        S += u"{if ORACLE}{fn SUBSTRING(c.attribute_" + N + u", 1, 10)}{else}c.attribute_" + N +
             u"{endif} AS part_" + N;
        break;
      }
      S += u" -- column " + N;
    }
    S += u"\r\nFROM {SCHEMA}.customers c\r\n"
         u"WHERE c.created > {timestamp '2020-01-01 00:00:00'} AND c.note <> 'it''s {none}'\r\n";
    while (S.size() < 4096 - 64)
      S += u"  AND c.flag_" + IntToStr(static_cast<int>(S.size())) + u" = 'padding text'\r\n";
    S += u"{LIMITROWS}";
    return S;
  }();
  return Text;
}

void CountBytes(TBenchState& State) {
  CountTextBytes(State, Statement());
}

void ExpandText(TBenchState& State) {
  const String& Text = Statement();
  TBenchFormatter Formatter;
  String SQL;
  for (auto _ : State) {
    SQL = Text;
    Formatter.Expand(SQL);
    benchmark::DoNotOptimize(SQL.data());
  }
  if (SQL.find(u"{fn") != String::npos || SQL.find(u"{if") != String::npos ||
      SQL.find(u"sales.customers") == String::npos ||
      SQL.find(u"SUBSTR(c.attribute_4,  1,  10)") == String::npos)
    State.SkipWithError("the escapes were not expanded");
  CountBytes(State);
}

void LexText(TBenchState& State) {
  WalkSQLTokens(State, Statement(), 10 * Escapes, /*WithBlanks=*/true);
}

const bool Registered = [] {
  RegisterPair("Expand 4 KB, 40 escapes", 0.4, "TSQLParser token walk", ExpandText, LexText);
  return true;
}();

} // namespace
} // namespace renovo
