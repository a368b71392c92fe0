// testing/oraserver/OraSqlTranslate.cpp - Oracle SQL to SQLite SQL.
//
// The text is cut into tokens (words, numbers, quoted text, quoted names,
// binds, punctuation, blanks and comments); the rewrites look at neighbouring
// tokens with blanks skipped, and the result is the tokens joined again.
#include "testing/oraserver/OraSqlTranslate.h"

#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace renovo::oraserver {

namespace {

enum TTokenKind : uint8_t { tkWord, tkNumber, tkString, tkName, tkBind, tkPunct, tkBlank };

struct TToken {
  TTokenKind Kind;
  std::string Text;
  std::string Upper; // words only
};

} // namespace

static bool IsWordChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#' ||
         static_cast<unsigned char>(C) >= 0x80;
}

static std::string ToUpper(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

static std::vector<TToken> Tokenize(std::string_view Sql) {
  std::vector<TToken> Tokens;
  size_t P = 0;
  while (P < Sql.size()) {
    const char C = Sql[P];
    const size_t Start = P;
    if (std::isspace(static_cast<unsigned char>(C))) {
      while (P < Sql.size() && std::isspace(static_cast<unsigned char>(Sql[P])))
        ++P;
      Tokens.push_back({tkBlank, " ", {}});
    } else if (C == '-' && P + 1 < Sql.size() && Sql[P + 1] == '-') {
      while (P < Sql.size() && Sql[P] != '\n')
        ++P;
      Tokens.push_back({tkBlank, " ", {}});
    } else if (C == '/' && P + 1 < Sql.size() && Sql[P + 1] == '*') {
      const size_t End = Sql.find("*/", P + 2);
      P = End == std::string_view::npos ? Sql.size() : End + 2;
      Tokens.push_back({tkBlank, " ", {}});
    } else if (C == '\'' || C == '"') {
      ++P;
      for (;;) {
        if (P >= Sql.size())
          ThrowOra(C == '\'' ? 1756 : 1740, C == '\'' ? "quoted string not properly terminated"
                                                      : "missing double quote in identifier");
        if (Sql[P] == C) {
          if (P + 1 < Sql.size() && Sql[P + 1] == C) {
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        ++P;
      }
      Tokens.push_back(
          {C == '\'' ? tkString : tkName, std::string(Sql.substr(Start, P - Start)), {}});
    } else if (C == ':' && P + 1 < Sql.size() && IsWordChar(Sql[P + 1])) {
      ++P;
      while (P < Sql.size() && IsWordChar(Sql[P]))
        ++P;
      std::string T(Sql.substr(Start, P - Start));
      Tokens.push_back({tkBind, T, ToUpper(T)});
    } else if (std::isdigit(static_cast<unsigned char>(C)) ||
               (C == '.' && P + 1 < Sql.size() &&
                std::isdigit(static_cast<unsigned char>(Sql[P + 1])))) {
      while (P < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[P])) || Sql[P] == '.'))
        ++P;
      Tokens.push_back({tkNumber, std::string(Sql.substr(Start, P - Start)), {}});
    } else if (IsWordChar(C)) {
      while (P < Sql.size() && IsWordChar(Sql[P]))
        ++P;
      std::string T(Sql.substr(Start, P - Start));
      Tokens.push_back({tkWord, T, ToUpper(T)});
    } else {
      ++P;
      if (C == ':' && P < Sql.size() && Sql[P] == '=')
        ++P;
      else if (C == '|' && P < Sql.size() && Sql[P] == '|')
        ++P;
      Tokens.push_back({tkPunct, std::string(Sql.substr(Start, P - Start)), {}});
    }
  }
  return Tokens;
}

// Index of the next token that is not blank, from I on; Tokens.size() when none.
static size_t NextSolid(const std::vector<TToken>& Tokens, size_t I) {
  while (I < Tokens.size() && Tokens[I].Kind == tkBlank)
    ++I;
  return I;
}

// Index of the previous token that is not blank, before I; Tokens.size() when none.
static size_t PrevSolid(const std::vector<TToken>& Tokens, size_t I) {
  while (I > 0)
    if (Tokens[--I].Kind != tkBlank)
      return I;
  return Tokens.size();
}

static bool IsWord(const std::vector<TToken>& Tokens, size_t I, const char* Upper) {
  return I < Tokens.size() && Tokens[I].Kind == tkWord && Tokens[I].Upper == Upper;
}

static bool IsPunct(const std::vector<TToken>& Tokens, size_t I, const char* Text) {
  return I < Tokens.size() && Tokens[I].Kind == tkPunct && Tokens[I].Text == Text;
}

TSqlKind ClassifySql(std::string_view Sql) {
  const std::vector<TToken> Tokens = Tokenize(Sql);
  size_t I = NextSolid(Tokens, 0);
  while (IsPunct(Tokens, I, "("))
    I = NextSolid(Tokens, I + 1);
  if (I >= Tokens.size() || Tokens[I].Kind != tkWord)
    return skDdl;
  const std::string& W = Tokens[I].Upper;
  if (W == "SELECT" || W == "WITH")
    return skQuery;
  if (W == "INSERT" || W == "UPDATE" || W == "DELETE" || W == "MERGE")
    return skDml;
  if (W == "BEGIN" || W == "DECLARE" || W == "CALL")
    return skPlSql;
  if (W == "COMMIT")
    return skCommit;
  if (W == "ROLLBACK")
    return skRollback;
  if (W == "SET" || (W == "ALTER" && IsWord(Tokens, NextSolid(Tokens, I + 1), "SESSION")))
    return skSession;
  return skDdl;
}

std::string NormalizeSql(std::string_view Sql) {
  const std::vector<TToken> Tokens = Tokenize(Sql);
  std::string Out;
  bool PendingBlank = false, LastPunct = true;
  for (const TToken& T : Tokens) {
    if (T.Kind == tkBlank) {
      PendingBlank = true;
      continue;
    }
    const bool Punct = T.Kind == tkPunct;
    if (PendingBlank && !Punct && !LastPunct)
      Out.push_back(' ');
    PendingBlank = false;
    LastPunct = Punct;
    Out += T.Kind == tkWord || T.Kind == tkBind ? T.Upper : T.Text;
  }
  while (!Out.empty() && (Out.back() == ';' || Out.back() == ' '))
    Out.pop_back();
  return Out;
}

namespace {

struct TClockColumn {
  const char* Name; // the pseudo-column, upper case
  const char* Type;
  const char* Now; // SQLite's expression of the current time in the stored form
};

} // namespace

static const TClockColumn ClockColumns[] = {
    {"SYSDATE", "DATE", "strftime('%Y-%m-%d %H:%M:%S','now')"},
    {"SYSTIMESTAMP", "TIMESTAMP WITH TIME ZONE", "strftime('%Y-%m-%d %H:%M:%f','now')"},
    {"CURRENT_DATE", "DATE", "strftime('%Y-%m-%d %H:%M:%S','now')"},
    {"CURRENT_TIMESTAMP", "TIMESTAMP WITH TIME ZONE", "strftime('%Y-%m-%d %H:%M:%f','now')"},
};

static const TClockColumn* FindClockColumn(const std::string& Upper) {
  for (const TClockColumn& C : ClockColumns)
    if (Upper == C.Name)
      return &C;
  return nullptr;
}

static std::string ClockColumnName(const TClockColumn& C) {
  std::string Name = C.Name;
  for (char& Ch : Name)
    Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  return "\"" + Name + "\"";
}

// A scalar subquery: SQLite reports the declared type of the column it reads.
static std::string ClockRead(const TClockColumn& C) {
  return "(SELECT " + ClockColumnName(C) + " FROM temp." + std::string(ClockTable) + ")";
}

std::string ClockCreateSql() {
  std::string Sql = "CREATE TEMP TABLE " + std::string(ClockTable) + " (";
  for (const TClockColumn& C : ClockColumns)
    Sql += std::string(&C == ClockColumns ? "" : ", ") + ClockColumnName(C) + " " + C.Type;
  return Sql + "); INSERT INTO temp." + std::string(ClockTable) + " DEFAULT VALUES";
}

std::string ClockSetSql() {
  std::string Sql = "UPDATE temp." + std::string(ClockTable) + " SET ";
  for (const TClockColumn& C : ClockColumns)
    Sql += std::string(&C == ClockColumns ? "" : ", ") + ClockColumnName(C) + " = " + C.Now;
  return Sql;
}

std::string OracleColumnName(const std::string& SqliteName) {
  for (const TClockColumn& C : ClockColumns)
    if (SqliteName == ClockRead(C))
      return C.Name;
  return ToUpper(SqliteName);
}

static std::string DateLiteral(const std::string& Quoted) {
  const std::string Inner = Quoted.substr(1, Quoted.size() - 2);
  return "'" + NormalizeDateTime(Inner) + "'";
}

TTranslatedSql TranslateSql(std::string_view Sql) {
  std::vector<TToken> Tokens = Tokenize(Sql);
  TTranslatedSql R;
  const size_t First = NextSolid(Tokens, 0);
  const bool Definition = IsWord(Tokens, First, "CREATE") || IsWord(Tokens, First, "ALTER");
  std::vector<size_t> Collated; // tokens that end a CHAR type; rewritten last
  int Depth = 0;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    TToken& T = Tokens[I];
    if (T.Kind == tkPunct) {
      if (T.Text == "(")
        ++Depth;
      else if (T.Text == ")")
        --Depth;
      continue;
    }
    if (T.Kind == tkBind) {
      T.Text = "?";
      ++R.BindCount;
      continue;
    }
    if (T.Kind == tkNumber) {
      // VARCHAR2(20 CHAR): SQLite's type names take numbers only.
      const size_t N = NextSolid(Tokens, I + 1);
      if ((IsWord(Tokens, N, "CHAR") || IsWord(Tokens, N, "BYTE")) &&
          IsPunct(Tokens, NextSolid(Tokens, N + 1), ")"))
        Tokens[N].Text.clear();
      continue;
    }
    if (T.Kind != tkWord || T.Text.empty())
      continue;
    const size_t N = NextSolid(Tokens, I + 1);
    if (Definition && (T.Upper == "CHAR" || T.Upper == "NCHAR")) {
      // CHAR values are fetched blank-padded; comparing them without the
      // trailing blanks makes 'ab' and 'ab  ' equal, as in Oracle.
      size_t End = I;
      if (IsPunct(Tokens, N, "(")) {
        End = N;
        while (End < Tokens.size() && !IsPunct(Tokens, End, ")"))
          ++End;
      }
      if (End < Tokens.size())
        Collated.push_back(End);
      continue;
    }
    if (T.Upper == "FROM" && IsWord(Tokens, N, "DUAL")) {
      T.Text.clear();
      Tokens[N].Text.clear();
    } else if ((T.Upper == "DATE" || T.Upper == "TIMESTAMP") && N < Tokens.size() &&
               Tokens[N].Kind == tkString) {
      T.Text.clear();
      Tokens[N].Text = DateLiteral(Tokens[N].Text);
    } else if (const TClockColumn* Clock = FindClockColumn(T.Upper);
               Clock && !IsPunct(Tokens, PrevSolid(Tokens, I), ".") && !IsPunct(Tokens, N, "(")) {
      // A table or view keeps no reference to the session's temporary clock.
      T.Text = Definition ? "(" + std::string(Clock->Now) + ")" : ClockRead(*Clock);
    } else if (T.Upper == "NVL" && IsPunct(Tokens, N, "(")) {
      T.Text = "IFNULL";
    } else if ((T.Upper == "EMPTY_BLOB" || T.Upper == "EMPTY_CLOB") && IsPunct(Tokens, N, "(") &&
               IsPunct(Tokens, NextSolid(Tokens, N + 1), ")")) {
      const size_t Close = NextSolid(Tokens, N + 1);
      for (size_t K = I + 1; K <= Close; ++K)
        Tokens[K].Text.clear();
      T.Text = T.Upper == "EMPTY_BLOB" ? "X''" : "''";
    } else if (T.Upper == "MINUS") {
      T.Text = "EXCEPT";
    } else if (T.Upper == "FOR" && Depth == 0 && IsWord(Tokens, N, "UPDATE")) {
      for (size_t K = I; K < Tokens.size(); ++K)
        if (!(Tokens[K].Kind == tkPunct && Tokens[K].Text == ";"))
          Tokens[K].Text.clear();
      break;
    } else if (T.Upper == "PURGE" && (N >= Tokens.size() || IsPunct(Tokens, N, ";"))) {
      T.Text.clear();
    } else if (T.Upper == "TRUNCATE" && IsWord(Tokens, N, "TABLE")) {
      T.Text = "DELETE";
      Tokens[N].Text = "FROM";
    }
  }
  for (size_t I : Collated)
    Tokens[I].Text += " COLLATE RTRIM";
  for (const TToken& T : Tokens)
    R.Text += T.Text;
  while (!R.Text.empty() &&
         (R.Text.back() == ';' || std::isspace(static_cast<unsigned char>(R.Text.back()))))
    R.Text.pop_back();
  return R;
}

std::string AddRowIdColumn(std::string_view SqliteQuery) {
  const std::vector<TToken> Tokens = Tokenize(SqliteQuery);
  int Depth = 0;
  std::string Out;
  bool Done = false;
  for (const TToken& T : Tokens) {
    if (T.Kind == tkPunct && T.Text == "(")
      ++Depth;
    else if (T.Kind == tkPunct && T.Text == ")")
      --Depth;
    else if (Depth == 0 && T.Kind == tkWord &&
             (T.Upper == "DISTINCT" || T.Upper == "UNIQUE" || T.Upper == "GROUP" ||
              T.Upper == "UNION" || T.Upper == "INTERSECT" || T.Upper == "EXCEPT"))
      return {}; // a row of the result is no longer one row of the table
    else if (!Done && Depth == 0 && T.Kind == tkWord && T.Upper == "FROM") {
      Out += ", _rowid_ ";
      Done = true;
    }
    Out += T.Text;
  }
  return Done ? Out : std::string();
}

} // namespace renovo::oraserver
