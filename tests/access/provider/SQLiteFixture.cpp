// The provider suites' fixture for the SQLite test provider: a database file
// in a directory of this run.
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

namespace renovo {

const TProviderFixture& ProviderFixture() {
  static const TTempDir Dir;
  static const TProviderFixture Fixture = {
      u"SQLite",
      u"",
      u"",
      Dir.File(u"access.db"),
      {u"DROP TABLE IF EXISTS renovo_access_t", u"DROP TABLE IF EXISTS renovo_access_v",
       u"DROP TABLE IF EXISTS renovo_access_l"},
      {u"CREATE TABLE renovo_access_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30))",
       u"CREATE TABLE renovo_access_v (id INTEGER NOT NULL PRIMARY KEY, i INTEGER, f REAL, "
       u"s VARCHAR(30), b BLOB, n INTEGER)",
       u"CREATE TABLE renovo_access_l (id INTEGER NOT NULL PRIMARY KEY, data BLOB)"},
      [](TCRCommand* Command) {
        static_cast<TSQLiteCommand*>(Command)->SetBatchProtection(/*NeedTransaction=*/false,
                                                                  /*NeedSavepoint=*/true);
      },
      [](TCRConnection* Conn, TProviderCall Kind, int N) {
        static_cast<TSQLiteConnection*>(Conn)->FailAt(Kind, N);
      },
      [](TCRConnection* Conn, TProviderCall Kind, int N) {
        static_cast<TSQLiteConnection*>(Conn)->LoseConnectionAt(Kind, N);
      },
      [](TCRCommand* Command, int Value) {
        static_cast<TSQLiteCommand*>(Command)->ForceRowsAffected(Value);
      },
      [](TCRCommand* Command, bool Hold) {
        static_cast<TSQLiteCommand*>(Command)->HoldExecution(Hold);
      },
      [](TCRCommand* Command, uint32_t Timeout) {
        return static_cast<TSQLiteCommand*>(Command)->WaitExecutionHeld(Timeout);
      },
      [] {
        DefineSQLiteProcedure(u"renovo_access_p",
                              {{u"A", pdInput, dtInt64},
                               {u"B", pdInput, dtWStr},
                               {u"C", pdOutput, dtInt64},
                               {u"D", pdOutput, dtWStr}},
                              u"SELECT ? * 2 AS C, ? || '!' AS D");
      },
      {pcPrepare, pcExecute, pcFetch, pcCommit, pcConnect, pcClose},
      {},
      u"",
      true,
      // The test provider's cursor statement.
      u"OPEN :c FOR SELECT id, name FROM renovo_access_t ORDER BY id",
      nullptr,
      true,
      false,
      true,
      true,
      u"no such procedure: renovo_access_none",
      true,
      true,
      u"INTEGER",
  };
  return Fixture;
}

} // namespace renovo
