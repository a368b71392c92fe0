// bench/CRParserBench.cpp - the SQL lexer against SQLite's statement
// completeness scanner.
//
// A generated script of about 10 MB (queries with joins, inserts, updates,
// strings with doubled quotes, quoted names, numbers, comments of both kinds,
// line breaks of both kinds), all ASCII, so its UTF-8 bytes and its UTF-16
// units are the same characters. SQLite's scanner tokenizes the whole text to
// decide whether it ends a statement and hands out no token texts. The pairs,
// with the bytes each side reads:
//   lex UTF-8 stream: the lexer reads the UTF-8 bytes from a memory stream,
//     decoding them block by block; sqlite3_complete reads the same bytes.
//   lex String (UTF-16): the lexer over the script as a String, one lexer
//     rewound for each pass (creating it copies the text);
//     sqlite3_complete16 reads the same UTF-16 bytes (converting them to
//     UTF-8 first, as SQLite does for all UTF-16 input).
//   lex String; SQLite UTF-8: the same characters, the lexer reading the
//     String, sqlite3_complete the UTF-8 bytes, half as many (no goal).
//   lex+copy String; SQLite UTF-8: as that pair, every token's text copied
//     out too (no goal).
// All report the UTF-8 size, so the ratio is the ratio of the times. Goals
// for the pairs over the same bytes: the UTF-8 stream within two and a half
// times SQLite's time (0.4), the String within three times (0.33).
#include "BenchRatio.h"

#include "core/CLRClasses.h"
#include "core/CRParser.h"
#include "platform/Types.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <sqlite3.h>

#include <string>

namespace renovo {
namespace {

constexpr size_t ScriptChars = 10u << 20;

String Num(uint32_t& Seed) {
  Seed = Seed * 1103515245u + 12345u;
  return IntToStr((Seed >> 8) % 100000);
}

const String& Script() {
  static const String Text = [] {
    String S;
    uint32_t Seed = 7;
    for (int I = 0; S.size() < ScriptChars; ++I) {
      const String N = Num(Seed), M = Num(Seed);
      switch (I % 5) {
      case 0:
        S += u"SELECT e.emp_id, e.\"Last Name\", d.dept_name, COUNT(*) AS cnt\r\n"
             u"  FROM employees e\r\n"
             u"  INNER JOIN departments d ON d.dept_id = e.dept_id\r\n"
             u"  LEFT OUTER JOIN locations l ON l.loc_id = d.loc_id -- where it is\r\n"
             u" WHERE e.salary > " +
             N + u"." + M +
             u" AND e.name <> 'O''Brien'\r\n"
             u"   AND e.hired BETWEEN :from_date AND :to_date\r\n"
             u" GROUP BY e.emp_id, e.\"Last Name\", d.dept_name\r\n"
             u"HAVING COUNT(*) > " +
             M +
             u"\r\n"
             u" ORDER BY cnt DESC, 2;\r\n";
        break;
      case 1:
        S += u"INSERT INTO audit_log (id, created, note, amount) VALUES (" + N +
             u", CURRENT_TIMESTAMP, 'it''s row " + M + u" of the ''batch''', " + N + u".25);\n";
        break;
      case 2:
        S += u"/* Nightly maintenance: move the closed orders of customer " + N +
             u"\n   to the archive before the statistics run. */\n"
             u"UPDATE orders SET status = 'ARCHIVED', changed_by = USER\n"
             u" WHERE customer_id = " +
             N + u" AND status IN ('CLOSED', 'CANCELLED');\n";
        break;
      case 3:
        S += u"DELETE FROM sessions WHERE last_seen < SYSDATE - " + M +
             u" / 1440; -- idle sessions\r\n";
        break;
      default:
        S += u"SELECT CASE WHEN qty >= 10 THEN 'bulk' ELSE 'single' END AS kind, "
             u"SUM(price * qty) total FROM order_lines WHERE order_id IN "
             u"(SELECT id FROM orders WHERE placed > DATE '2024-01-01') GROUP BY 1;\r\n";
        break;
      }
    }
    return S;
  }();
  return Text;
}

const std::string& ScriptUtf8() {
  static const std::string Text = StringToUtf8(Script());
  return Text;
}

void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations() * ScriptUtf8().size()));
}

// Every token of the script; with HandOut, every token's text copied out too.
void LexScript(TBenchState& State, bool HandOut) {
  const String& Text = Script();
  int64_t Tokens = 0;
  TSQLParser Parser(Text); // once: creation copies the text
  String Lexem;
  for (auto _ : State) {
    Parser.ToBegin();
    Tokens = 0;
    if (HandOut) {
      while (Parser.GetNext(Lexem) != TokenEnd)
        ++Tokens;
    } else {
      while (Parser.GetNextToken() != TokenEnd)
        ++Tokens;
    }
    benchmark::DoNotOptimize(Lexem.data());
    if (Parser.CurrPos() != static_cast<int64_t>(Text.size()))
      State.SkipWithError("the lexer stopped early");
  }
  benchmark::DoNotOptimize(Tokens);
  CountBytes(State);
}

// Every token of the script's UTF-8 bytes read from a memory stream.
void LexUtf8Stream(TBenchState& State) {
  const std::string& Bytes = ScriptUtf8();
  TMemoryStream Stream;
  Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  int64_t Tokens = 0;
  for (auto _ : State) {
    Stream.SetPosition(0);
    TSQLParser Parser(&Stream, Encoding::UTF8());
    Tokens = 0;
    while (Parser.GetNextToken() != TokenEnd)
      ++Tokens;
    benchmark::DoNotOptimize(Tokens);
    if (Parser.CurrPos() != static_cast<int64_t>(Script().size()))
      State.SkipWithError("the lexer stopped early");
  }
  CountBytes(State);
}

// sqlite3_complete over the UTF-8 bytes; with Utf16, sqlite3_complete16 over
// the String, which converts it to UTF-8 and scans that.
void SqliteComplete(TBenchState& State, bool Utf16) {
  const String& Text = Script();
  const std::string& Bytes = ScriptUtf8();
  for (auto _ : State) {
    const int Complete = Utf16 ? sqlite3_complete16(Text.c_str()) : sqlite3_complete(Bytes.c_str());
    benchmark::DoNotOptimize(Complete);
    if (!Complete)
      State.SkipWithError("the script does not end a statement");
  }
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("lex 10 MB UTF-8 stream", 0.4, "sqlite3_complete(UTF-8)", LexUtf8Stream,
               [](TBenchState& S) { SqliteComplete(S, false); });
  RegisterPair(
      "lex 10 MB String (UTF-16)", 0.33, "sqlite3_complete16(UTF-16)",
      [](TBenchState& S) { LexScript(S, false); }, [](TBenchState& S) { SqliteComplete(S, true); });
  RegisterPair(
      "lex 10 MB String; SQLite UTF-8", 0, "sqlite3_complete(UTF-8)",
      [](TBenchState& S) { LexScript(S, false); },
      [](TBenchState& S) { SqliteComplete(S, false); });
  RegisterPair(
      "lex+copy String; SQLite UTF-8", 0, "sqlite3_complete(UTF-8)",
      [](TBenchState& S) { LexScript(S, true); }, [](TBenchState& S) { SqliteComplete(S, false); });
  return true;
}();

} // namespace
} // namespace renovo
