// Fixtures for the suites that drive the universal components on the SQLite
// test provider: a connection over a fresh database with a second SQLite
// connection that prepares and checks tables, and the update engine's
// fixture on top (table emp (ID, NAME) with three rows, a query over it and
// the statements SQLite starts on the components' connection).
#pragma once

#include "access/DADataSetUpdater.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace renovo {

using Rows = std::vector<std::string>;

// A universal connection to the SQLite test provider over the database file
// Path, connected, with the login prompt off.
TObjectPtr<TUniConnection> ConnectSQLite(const String& Path);

// A provider under the "MySQL" row whose data sets need transactions of
// their own: several transactions per connection.
class TSeveralTransactionsProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TSeveralTransactionsProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  static String GetProviderName() { return u"MySQL"; }
  bool IsDataSetNeedTransaction() const override { return true; }
};

// Conn over the database FileName in a fresh temporary folder, and Peek, a
// second SQLite connection to it.
class SQLiteConnectionTest : public ::testing::Test {
protected:
  void Connect(const String& FileName) {
    Path = Dir.File(FileName);
    Conn = ConnectSQLite(Path);
    Peek = std::make_unique<TSQLitePeek>(Path);
  }
  TObjectPtr<TUniQuery> NewQuery(const String& SQL) {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(SQL);
    return Q;
  }

  TTempDir Dir;
  String Path;
  TObjectPtr<TUniConnection> Conn;
  std::unique_ptr<TSQLitePeek> Peek;
};

class UniQuerySQLiteTest : public SQLiteConnectionTest {
protected:
  void SetUp() override {
    Connect(u"upd.db");
    Peek->Exec("CREATE TABLE emp (ID INTEGER PRIMARY KEY, NAME VARCHAR(30))");
    Peek->Exec("INSERT INTO emp VALUES (1, 'ann'), (2, 'bob'), (3, 'cid')");
    Query = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
  }
  TDADataSetUpdater* Updater(TCustomDADataSet* DataSet) {
    DataSet->CheckDataSetService();
    return DataSet->Updater();
  }
  // Statements SQLite starts on the components' connection from now on,
  // until StopTracing or the end of the case.
  void TraceStatements();
  void StopTracing();
  void TearDown() override;
  bool Traced(const std::string& SQL) const {
    return std::find(Trace.begin(), Trace.end(), SQL) != Trace.end();
  }
  // Traced statements beginning with Prefix.
  int TracedCount(const std::string& Prefix) const {
    return static_cast<int>(std::count_if(
        Trace.begin(), Trace.end(), [&](const std::string& S) { return S.rfind(Prefix, 0) == 0; }));
  }
  void SetLines(TStrings* List, const String& Text) { List->SetText(Text); }
  // The IDs of the data set's records in order.
  static std::vector<int> Ids(TDataSet* DataSet) {
    std::vector<int> Result;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
      Result.push_back(DataSet->FieldByName(u"ID")->AsInteger());
    return Result;
  }
  bool InTransaction() { return Conn->InTransaction(); }

  TObjectPtr<TUniQuery> Query;
  Rows Trace;
};

} // namespace renovo
