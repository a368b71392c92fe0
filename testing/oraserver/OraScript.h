// testing/oraserver/OraScript.h - the test server's script: SQL run against
// the database at start, and canned answers for statements SQLite cannot run
// (session settings, DUAL queries of what SQLite lacks such as DBTIMEZONE,
// PL/SQL blocks), with the faults to inject into the answer of a statement.
// Other DUAL queries run in the database.
//
// Format, one directive a line ("#" starts a comment line):
//   sql <statement>                 run at start on a database without tables
//                                   (Oracle SQL, translated; readfile('name')
//                                   gives a file's bytes, relative to the script)
//   answer exact|prefix <SQL>       starts an answer for matching statements
//   column <NAME> <TYPE>            a column of the answer's rows, e.g. NUMBER(10)
//   row <v1> | <v2> ...             one row; \N is NULL
//   out <position> <value>          an OUT bind value of a PL/SQL block (1-based)
//   rows <n>                        rows affected
//   error <number> <text>           the statement fails with ORA-<number>: <text>
//   sleep <seconds>                 the statement runs that long; a break ends it
//   run                             the statement runs in the database; only the
//                                   faults of the answer apply
//   warning <number> <text>         a WARNING message in the response
//   parameter <keyword> <text>      a PARAMETER message with one keyword/value pair
//   piggyback <opcode>              a server-side piggyback message (1,2,3,5,7,9,10)
//   split <offset>[,<offset>...]    the response is cut into packets there
//   close-after <bytes>             the connection closes after that much response
//   marker-after <bytes>            a BREAK marker interrupts the response there
//
// Server-wide faults (outside an answer):
//   lob-length-surplus <bytes>      a non-empty BLOB's length is reported that many bytes
//                                   longer than its reads deliver (a short BLOB)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace renovo::oraserver {

struct TScriptColumn {
  std::string Name;
  std::string Type;
};

struct TExtraMessage {
  enum TKind : uint8_t { emWarning, emParameter, emPiggyback };
  TKind Kind;
  int Number = 0; // warning number, keyword number or piggyback opcode
  std::string Text;
};

struct TScriptAnswer {
  bool Prefix = false;
  std::string Match; // normalized (see NormalizeSql)
  std::vector<TScriptColumn> Columns;
  std::vector<std::vector<std::optional<std::string>>> Rows;
  std::vector<std::pair<int, std::optional<std::string>>> Outs;
  int64_t RowsAffected = 0;
  int ErrorNumber = 0;
  std::string ErrorText;
  double SleepSeconds = 0;
  bool RunInDatabase = false;
  std::vector<TExtraMessage> Extras;
  std::vector<size_t> SplitAt;
  long CloseAfter = -1;
  long MarkerAfter = -1;

  bool IsOut(int Position) const;
};

class TOraScript {
public:
  // Parses script text; Origin names it in error messages, BaseDir resolves
  // file names in its SQL. Throws Exception with the line number.
  static TOraScript Parse(std::string_view Text, const std::string& Origin);
  static TOraScript Load(const std::string& Path);
  // The answers every server has: ALTER SESSION and SET.
  static TOraScript Builtin();

  // Adds Other's start-up SQL and answers; Other's answers are tried first.
  void Merge(const TOraScript& Other);
  // The first answer for Sql, or nullptr.
  const TScriptAnswer* Find(std::string_view Sql) const;
  // Find for text NormalizeSql gave already.
  const TScriptAnswer* FindNormalized(const std::string& Normal) const;

  const std::vector<std::string>& StartupSql() const { return FStartupSql; }
  const std::string& BaseDir() const { return FBaseDir; }
  // Bytes added to the length reported for every BLOB (lob-length-surplus).
  int64_t LobLengthSurplus() const { return FLobLengthSurplus; }

private:
  std::vector<std::string> FStartupSql;
  std::vector<TScriptAnswer> FAnswers;
  std::string FBaseDir;
  int64_t FLobLengthSurplus = 0;
};

} // namespace renovo::oraserver
