// tests/tools/scripts/ScriptTestSupport.h - what the scripts suite starts
// (the tools library and the SQLite test provider) and its fixture: a
// universal connection to a fresh SQLite database.
#pragma once

#include "access/Uni.h"
#include "platform/Startup.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace renovo {

extern const TLibraryDesc ScriptTestLibrary;

class ScriptDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override;
  // A new connection to the database file Name of the fixture's folder.
  TObjectPtr<TUniConnection> Connect(const char16_t* Name);
  // Runs statements directly on the lower connection.
  void Run(TUniConnection* Conn, const String& SQL);
  void Run(const String& SQL) { Run(Conn.get(), SQL); }
  // The rows of a query, each row's values as text ("NULL" for null) joined
  // by "|".
  std::vector<std::string> Rows(TUniConnection* Conn, const String& SQL);
  std::vector<std::string> Rows(const String& SQL) { return Rows(Conn.get(), SQL); }

  TTempDir Dir;
  TObjectPtr<TUniConnection> Conn;
};

} // namespace renovo
