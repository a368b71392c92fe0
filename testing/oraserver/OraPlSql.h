// testing/oraserver/OraPlSql.h - the PL/SQL subset the test server runs:
// anonymous blocks and stored procedures and functions, interpreted
// statement by statement, their SQL and expressions run through the
// session's database.
#pragma once

#include "testing/oraserver/OraDatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace renovo::oraserver {

class TOraSignals;

// What the interpreter needs of its session. SQL is Oracle's, with binds
// :p1, :p2 ... numbered in the order of Binds.
class TPlSqlHost {
public:
  virtual ~TPlSqlHost() = default;
  virtual TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds) = 0;
  // Returned: the rows of a RETURNING ... INTO (its targets binds of no
  // value), the returned values and the rowid.
  virtual int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                          TResultSet* Returned = nullptr) = 0;
  virtual void Ddl(const std::string& Sql) = 0;
  // The server's own SQL of its catalogue (the program and argument tables):
  // run as DDL is, not translated.
  virtual void Catalog(const std::string& Sql) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // OPEN ... FOR: opens a cursor on the query for the client to fetch; the
  // value stands for it in the block (and goes back in a REF CURSOR bind).
  virtual TSqlValue OpenCursor(const std::string& Sql, const std::vector<TSqlValue>& Binds);
  // DBMS_SQL.RETURN_RESULT: the cursor goes to the client as an implicit
  // result of the block.
  virtual void ReturnResult(const TSqlValue& Cursor);
  // True when the call is to stop (a break, the client gone, the server
  // stopping): loops ask it each round, as their rounds may run no SQL.
  virtual bool Interrupted() { return false; }
  // DBMS_SESSION.SET_IDENTIFIER and CLEAR_IDENTIFIER (empty): the session's
  // client identifier, which SYS_CONTEXT('USERENV', 'CLIENT_IDENTIFIER')
  // reads. Nothing where the host has no session.
  virtual void SetClientIdentifier(const std::string& /*Value*/) {}
  // SET TRANSACTION, checked already: opens the session's transaction in
  // Mode. Nothing where the host has no session.
  virtual void SetTransaction(TOraDatabase::TTransactionMode /*Mode*/) {}
  // DBMS_ALERT and DBMS_PIPE: the database's alerts and pipes and the
  // session the calls are for; nullptr where the host has no session.
  virtual TOraSignals* Signals() { return nullptr; }
  virtual uint32_t SignalSession() { return 0; }
};

// The clauses of SET TRANSACTION from T[At] on, up to End: { READ ONLY |
// READ WRITE | ISOLATION LEVEL { SERIALIZABLE | READ COMMITTED } | USE
// ROLLBACK SEGMENT name } [NAME 'text'], or NAME 'text' alone. Mode: what
// they ask for; At moves past them. False at a token they cannot take (At
// on it).
bool TransactionMode(const std::vector<TSqlToken>& T, size_t& At, size_t End,
                     TOraDatabase::TTransactionMode& Mode);

// A bind of a block, by name (upper case unless quoted).
struct TPlSqlBind {
  std::string Name;
  TSqlValue Value;
  bool Written = false; // the block assigned it: an OUT value
  // A PL/SQL index-by table the client bound (Value unused): its elements,
  // index 1 on, as they came and as the block leaves them; the block may
  // leave at most MaxElements (ORA-06513).
  bool Table = false;
  uint32_t MaxElements = 0;
  std::vector<TSqlValue> Elements = {};
  // What the client declared the bind as, which a NULL value does not
  // tell: text, bytes, or something else.
  enum class TDeclared : uint8_t { Other, Text, Bytes } Declared = TDeclared::Other;
};

// The tokens of a PL/SQL source as the interpreter runs it: without blanks,
// the range operator ".." one token, then four blank end-of-file tokens.
// A source is cut once and kept while it is among those run lately (blocks
// run again, stored programs called again). Throws EOraReply for an
// unterminated quote.
std::shared_ptr<const std::vector<TSqlToken>> PlSqlTokens(const std::string& Source);

// The binds of a block in the order the client binds them (each name once).
std::vector<std::string> PlSqlBindNames(const std::string& Source);

// Runs an anonymous block (BEGIN or DECLARE) with its binds; CREATE [OR
// REPLACE] PROCEDURE or FUNCTION stores a program (in the server's program
// table, through Host.Ddl). What lies outside the subset raises ORA-06550
// with the line and column; errors of its SQL and RAISE_APPLICATION_ERROR
// raise their ORA errors. Throws EOraReply.
void RunPlSql(TPlSqlHost& Host, const std::string& Source, std::vector<TPlSqlBind>& Binds);

// Calls stored function Name (upper case) with Args; its result.
TSqlValue CallPlSqlFunction(TPlSqlHost& Host, const std::string& Name,
                            const std::vector<TSqlValue>& Args);

// The host of a function called from a running SQL statement: it queries the
// database as the statement sees it and may not change anything (ORA-14551).
class TQueryOnlyHost : public TPlSqlHost {
public:
  explicit TQueryOnlyHost(TOraDatabase& Db) : FDb(Db) {}
  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds) override;
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                  TResultSet* Returned) override;
  void Ddl(const std::string& Sql) override;
  void Catalog(const std::string& Sql) override;
  void Commit() override;
  void Rollback() override;
  bool Interrupted() override { return FDb.Interrupted(); }

private:
  TOraDatabase& FDb;
};

// True for CREATE [OR REPLACE] PROCEDURE / FUNCTION and DROP PROCEDURE /
// FUNCTION, which RunPlSql serves.
bool IsProgramDdl(const std::string& Sql);

} // namespace renovo::oraserver
