// A fixture for the suites that drive the update engine through TUniQuery
// on the SQLite test provider: table emp (ID, NAME) with three rows, a
// query over it, a second SQLite connection that checks writes, and the
// statements SQLite starts on the components' connection.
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

class UniQuerySQLiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    Path = Dir.File(u"upd.db");
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u"SQLite");
    Conn->SetServer(Path);
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    Peek = std::make_unique<TSQLitePeek>(Path);
    Peek->Exec("CREATE TABLE emp (ID INTEGER PRIMARY KEY, NAME VARCHAR(30))");
    Peek->Exec("INSERT INTO emp VALUES (1, 'ann'), (2, 'bob'), (3, 'cid')");
    Query = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
  }

  TObjectPtr<TUniQuery> NewQuery(const String& SQL) {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(SQL);
    return Q;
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

  TTempDir Dir;
  String Path;
  TObjectPtr<TUniConnection> Conn;
  std::unique_ptr<TSQLitePeek> Peek;
  TObjectPtr<TUniQuery> Query;
  Rows Trace;
};

} // namespace renovo
