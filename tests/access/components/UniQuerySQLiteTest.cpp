// The SQLite connection of the components' fixtures and the statement trace
// of the update-engine fixture.
#include "UniQuerySQLiteTest.h"

#include <sqlite3.h>

#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TSeveralTransactionsProvider, TSQLiteUniProvider)

TObjectPtr<TUniConnection> ConnectSQLite(const String& Path) {
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetProviderName(u"SQLite");
  Conn->SetServer(Path);
  Conn->SetLoginPrompt(false);
  Conn->Connect();
  return Conn;
}

static sqlite3* Handle(TUniConnection* Conn) {
  return static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn))->Handle();
}

void UniQuerySQLiteTest::TraceStatements() {
  sqlite3_trace_v2(
      Handle(Conn.get()), SQLITE_TRACE_STMT,
      [](unsigned, void* Context, void*, void* Text) {
        const char* SQL = static_cast<const char*>(Text);
        if (std::strncmp(SQL, "--", 2) != 0)
          static_cast<Rows*>(Context)->push_back(SQL);
        return 0;
      },
      &Trace);
}

void UniQuerySQLiteTest::StopTracing() {
  sqlite3_trace_v2(Handle(Conn.get()), 0, nullptr, nullptr);
}

void UniQuerySQLiteTest::TearDown() {
  if (Conn->Connected())
    StopTracing();
}

} // namespace renovo
