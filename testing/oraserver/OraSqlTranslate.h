// testing/oraserver/OraSqlTranslate.h - the small translation that lets
// SQLite run the Oracle SQL the clients and test suites send: bind variables,
// DUAL, date literals, a few functions and clauses SQLite lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace renovo::oraserver {

class EOraReply;

enum TSqlKind : uint8_t {
  skQuery,   // SELECT, WITH
  skDml,     // INSERT, UPDATE, DELETE, MERGE
  skPlSql,   // BEGIN, DECLARE, CALL
  skDdl,     // CREATE, DROP, ALTER (not ALTER SESSION), TRUNCATE, GRANT ...
  skSession, // ALTER SESSION, SET ...
  skCommit,
  skRollback,
  skSavepoint, // SAVEPOINT name, ROLLBACK [WORK] TO [SAVEPOINT] name
};

enum TSqlTokenKind : uint8_t { tkWord, tkNumber, tkString, tkName, tkBind, tkPunct, tkBlank };

// A token of Oracle SQL or PL/SQL: words (Upper in upper case), numbers,
// 'text', "names", binds (:name, Upper in upper case), punctuation (":=" and
// "||" are one), blanks and comments (as one blank).
struct TSqlToken {
  TSqlTokenKind Kind;
  std::string Text;
  std::string Upper;
  size_t Offset = 0; // in the text
};

// Cuts text into tokens. Throws EOraReply for an unterminated quote.
std::vector<TSqlToken> TokenizeSql(std::string_view Sql);
// The same without the blanks and comments.
std::vector<TSqlToken> TokenizeSqlSolid(std::string_view Sql);

// Where the token that stands at byte At of From stands in Into, a text
// made from From (its translation, a rewriting): the place of its like that
// has as many of its likes before it as in From, else of the first; the end
// of Into for the end of From; EOraReply::Nowhere when Into lacks it.
size_t PositionInText(std::string_view From, size_t At, std::string_view Into);
// Where the name Name (perhaps qualified: "t.c") first stands in Sql: the
// place of its first part; EOraReply::Nowhere when Sql lacks it.
size_t NamePosition(std::string_view Sql, std::string_view Name);
// Places a parse error found in From (or in the text being translated: a
// placed error of no text) where its token stands in Into (see
// PositionInText); other errors stay as they are.
void MoveError(EOraReply& E, std::string_view From, std::string_view Into);

// The characters of UTF-8 text, as a length in characters counts them.
size_t CharacterCount(std::string_view Text);

// A string literal as SQLite reads it: q'[text]' and N'text' (kept as
// written by TokenizeSql) in plain quotes; other literals unchanged.
std::string StandardString(const std::string& Literal);

// The name a bind token gives its bind: upper case unless quoted, without
// the blanks Oracle allows after the colon (": 1" is bind 1).
std::string BindName(const TSqlToken& T);

// How the server treats a statement, from its first keyword.
TSqlKind ClassifySql(std::string_view Sql);

// Text for matching against script answers: letters upper-cased outside
// quoted text, runs of blanks made one blank, blanks around punctuation and
// trailing semicolons dropped.
std::string NormalizeSql(std::string_view Sql);

// One SQLite statement of several that stand for one Oracle statement, with
// the places (among the original's binds) of the binds it takes, in order.
struct TSqlPart {
  std::string Text;
  std::vector<size_t> Binds;
};

struct TTranslatedSql {
  std::string Text;  // for SQLite
  int BindCount = 0; // bind placeholders, each one position as Oracle counts them
  // DML: the table it changes (as written, unquoted).
  std::string Table;
  // DML with RETURNING ... INTO: true; SQLite's RETURNING list then ends with
  // the rowid.
  bool Returning = false;
  // Per returned expression: the column of Table it names, empty for other
  // expressions.
  std::vector<std::string> ReturnColumns;
  // SELECT ... FOR UPDATE [NOWAIT | WAIT n | SKIP LOCKED]: the clause is
  // dropped, the rows are to be locked, waiting for other sessions' locks
  // LockWait seconds (-1: without bound, 0: NOWAIT), or SkipLocked leaving
  // the rows others lock out.
  bool ForUpdate = false;
  int LockWait = -1;
  bool SkipLocked = false;
  // MERGE and INSERT ALL: the statements that run in its place (Text then
  // lists them for reading only).
  std::vector<TSqlPart> Parts;
  // Per bind (in order of occurrence): true for a target of RETURNING ...
  // INTO, which has no placeholder in Text. Empty without RETURNING.
  std::vector<bool> ReturnBinds;
  // The binds (places among all binds) that stand alone as DUMP's argument:
  // DUMP shows the bind's own type and bytes (see DumpedMarker).
  std::vector<size_t> DumpBinds;
};

// The ReturnBinds of TranslateSql, for a parser that needs only those; empty
// for statements without RETURNING ... INTO or that cannot be translated.
std::vector<bool> ReturnBindMask(std::string_view Sql);

// Per "?" placeholder of translated Text (in order): the kind of oracolumn()
// conversion the bind goes through straight into a column, 0 for a bind used
// otherwise.
std::vector<char> BindColumnKinds(std::string_view Text);

// A column of a table as SQLite declares it.
struct TTableColumn {
  std::string Name;
  std::string Type;
};
// The columns of a table (named as SQLite names it), in order; empty when
// there is no such table.
using TColumnLookup = std::function<std::vector<TTableColumn>(const std::string& Table)>;

// Rewrites Oracle SQL for SQLite. Every ":name" or ":1" becomes "?" (Oracle
// binds SQL by position of occurrence); "FROM DUAL" is dropped; DATE '...'
// and TIMESTAMP '...' become the stored text form; the time pseudo-columns
// (SYSDATE, SYSTIMESTAMP, CURRENT_DATE, CURRENT_TIMESTAMP) read the clock
// table, or the current time in CREATE and ALTER statements; NVL,
// EMPTY_BLOB(), EMPTY_CLOB(), MINUS, "FOR UPDATE ..." and "PURGE"
// are rewritten or dropped; TRUNCATE TABLE becomes DELETE FROM; the length
// semantics in VARCHAR2(n CHAR) are dropped; CHAR and NCHAR columns of CREATE
// and ALTER statements compare without trailing blanks (COLLATE RTRIM).
// Given Columns, the values an INSERT, UPDATE or MERGE stores are converted
// to their columns' types as Oracle converts them (text to exact numbers,
// numbers rounded to their scale, hex text to bytes ...), as CASTs are;
// a comparison or sort of a LOB column is ORA-00932, and a concatenation of
// text (no LOB) longer than a VARCHAR2's 4000 bytes ORA-01489.
// Throws EOraReply for an unterminated quote or a bad date literal.
// Schema: the session's user, whose name qualifying a name is dropped.
TTranslatedSql TranslateSql(std::string_view Sql, const TColumnLookup& Columns = {},
                            std::string_view Schema = {});

// Translations of the queries and DML a session runs again (a PL/SQL
// block's statements run once per round of a loop and once per run of the
// block; a client's statement executed anew), by their text, the schema and
// whether columns were looked up, kept while the database's schema stays at
// one generation (TOraDatabase::SchemaGeneration). TranslateSql is a
// function of these alone for queries and DML; DDL, which may read the
// clock, is not for this cache.
// A translation is shared, not copied (a block's statement is looked up
// for each run of it): it stays whole for its holder while a statement run
// meanwhile starts the cache again.
class TTranslationCache {
public:
  std::shared_ptr<const TTranslatedSql> Translate(std::string_view Sql,
                                                  const TColumnLookup& Columns,
                                                  std::string_view Schema, uint64_t Generation);

private:
  std::unordered_map<std::string, std::shared_ptr<const TTranslatedSql>> FKept;
  // The key of the last look-up, its room kept for the next (most find
  // their translation kept).
  std::string FKey;
  uint64_t FGeneration = 0;
};

// The CREATE TABLE text Sql, as SQLite keeps a table's, with one change of
// an ALTER TABLE (see TranslateSql): Action 'T' gives column Name (as SQLite
// names it) the type Arg (with the check and collation the translation of
// its definition gives it), 'N' makes the column NOT NULL, 'n' drops its NOT
// NULL, 'R' drops the foreign keys that refer to table Name (those that
// name the columns Arg there, when Arg is not empty: as SQLite names them,
// upper case, comma separated), 'X' drops the check, NOT NULL, foreign or
// unique key constraint called Name (ORA-02443 when there is none,
// ORA-03001 for a primary key), 'K' names the keys that have no name of
// their own, the text being of table Name, apart from the constraint names
// of Arg (one a line). ORA-00904 for a column the table lacks.
std::string AlteredTableSql(std::string_view Sql, char Action, const std::string& Name,
                            const std::string& Arg);

// A constraint of a CREATE TABLE text that carries a name of its own: its
// type as the dictionary shows it ('P', 'U', 'R' or 'C'), its name as Oracle
// writes it, its columns as SQLite names them in upper case (a check's:
// none) and a check's condition as written.
struct TNamedConstraint {
  char Type = 0;
  std::string Name;
  std::vector<std::string> Columns;
  std::string Condition;
};
std::vector<TNamedConstraint> NamedConstraints(std::string_view Sql);

// A column's declared type as SQLite keeps it ("NUMBER TEXT(10,2)", see
// TranslateSql) as Oracle declares it ("NUMBER(10,2)").
std::string OracleDeclaredType(std::string_view Declared);
// The conversion of a value stored as Declared (a column's type as SQLite
// keeps it, a CAST's or a variable's type): oracolumn's kind, precision or
// length, and scale (see OraFunctions.cpp); false for a type that takes
// values as they come.
bool ColumnConversion(const std::string& Declared, char& Kind, long& P, long& S);

// The clock: a one-row temporary table of each database connection whose
// columns, declared DATE or TIMESTAMP WITH TIME ZONE, hold the current time
// (UTC, the server's zone). SQLite reports the declared type of a column,
// never of an expression, so the time pseudo-columns are read from it to be
// described with their Oracle types. It is set before each statement that
// reads it, so that a statement sees one time.
constexpr std::string_view ClockTable = "oraserver_clock";
// Creates the clock table (in the connection's temporary database).
std::string ClockCreateSql();
// Sets the clock to the current time.
std::string ClockSetSql();
// The name of a query's result column that SQLite named SqliteName: the
// pseudo-column's own name for an unaliased time pseudo-column (SQLite names
// it by its replacement text), else SqliteName in upper case.
std::string OracleColumnName(const std::string& SqliteName);

// Text as an SQL string literal ('it''s').
std::string SqlQuote(const std::string& Text);
// A name as an SQL quoted identifier ("a""b").
std::string SqlName(const std::string& Name);
// The view through which statements reach a synonym's local target.
std::string SynonymViewSql(const std::string& Synonym, const std::string& Target);

// A name as SQLite has it (a quoted Oracle name with small letters carries a
// tilde before each) as Oracle writes it.
std::string OracleName(const std::string& SqliteName);

// The name Oracle gives select item Item (as written in the client's
// statement) when it is an expression without an alias: its text, blanks
// between tokens dropped and letters upper-cased but in quoted names
// ("COUNT(*)", "ID+1", "NVL(NAME,'X')"), as a lone literal is named; empty
// for a column, a pseudo-column, an item with
// an alias and a star, which keep the name SQLite gives.
std::string ExpressionColumnName(const std::string& Item);

// The items of a query's (first) select list, as written; empty when the
// text is no SELECT.
std::vector<std::string> SelectItems(std::string_view SqliteQuery);
// For each column of a query, the select item its value comes from: a *,
// q.* or a column of a subquery of the FROM stands for the subquery's items
// it reads ("SELECT * FROM (SELECT 'abc' x FROM dual)": "'abc' x"), other
// items for themselves. Empty when a * reads a table, whose columns are not
// known here.
std::vector<std::string> SourceItems(std::string_view Query);

// A CURSOR(subquery) item of a query's select list (a cursor column): its
// position in the list (from 0) and its subquery. Columns of the outer
// query the subquery names are its binds :p1, :p2 ...; their values come
// from hidden columns added at the end of the outer select list (Outer: the
// index of each among the hidden columns).
struct TCursorItem {
  size_t Item = 0;
  std::string Query;
  std::vector<size_t> Outer;
};
// Takes the cursor items out of the select list of the Oracle query Sql,
// each replaced by NULL, and adds the hidden columns; none for other
// statements.
std::vector<TCursorItem> TakeCursorItems(std::string& Sql);
// The Oracle type of select item Index when a conversion function gives it
// (TO_DATE, TO_TIMESTAMP, TO_NUMBER), a function of numbers (COUNT, SUM,
// AVG, LENGTH) or it is a number, also for NULL values; else empty.
std::string ExpressionType(const std::vector<std::string>& Items, size_t Index);
// The type Oracle gives a select item (as written in the client's
// statement) of national text, perhaps with an alias: a national literal is
// an NCHAR of its length in characters (N'abc': NCHAR(3)), a CAST to NCHAR(n)
// or NVARCHAR2(n) that type; else empty.
std::string NationalItemType(const std::string& Item);
// True when select item Index is an expression of text (a literal or a
// function giving text): its values are never taken for dates.
bool IsTextExpression(const std::vector<std::string>& Items, size_t Index);
// The width Oracle gives select item Index before it has a value, when the
// item alone tells it: a literal's own length, USER's and SYS_CONTEXT's,
// 1 for NULL; 0 when unknown.
size_t ExpressionWidth(const std::vector<std::string>& Items, size_t Index);

// Inserts ", _rowid_" before the top-level FROM of a query, so that the rows
// of a single-table query can be written back; empty when there is no FROM or
// a result row need not be one table row (DISTINCT, GROUP BY, set operators).
std::string AddRowIdColumn(std::string_view SqliteQuery);

} // namespace renovo::oraserver
