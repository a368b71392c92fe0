// A fixture for the data set's suites: a connection to an SQLite file in a
// temporary folder, the suite's tables, and a data set on the connection.
#pragma once

#include "access/DADataSet.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace renovo {

class SQLiteDataSetTest : public ::testing::Test {
protected:
  // Connects, runs each statement in turn and gives DS the connection.
  void Connect(std::initializer_list<const char16_t*> Statements) {
    Conn = MakeObject<TSQLiteDAConnection>(nullptr);
    Conn->SetServer(Dir.File(u"main.db"));
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    for (const char16_t* SQL : Statements)
      Conn->ExecuteSQLText(SQL);
    DS = MakeObject<TCustomDADataSet>(nullptr);
    DS->SetConnection(Conn.get());
  }

  TTempDir Dir;
  TObjectPtr<TSQLiteDAConnection> Conn;
  TObjectPtr<TCustomDADataSet> DS;
};

} // namespace renovo
