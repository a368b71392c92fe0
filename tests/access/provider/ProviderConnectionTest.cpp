// The lower connection over a provider: connecting, running statements
// through the internal command, and the one-slot caches of the internal
// command and record set.
#include "testing/ProviderFixture.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

class ProviderConnectionTest : public TProviderTest {};

TEST_F(ProviderConnectionTest, ConnectExecuteDisconnect) {
  TObjectPtr<TCRConnection> Conn = Connect();
  EXPECT_TRUE(Conn->GetConnected());
  EXPECT_TRUE(Conn->IsValid());
  EXPECT_NE(Conn->GetServerVersion(), u"");

  Conn->ExecuteSQL(u"CREATE TABLE renovo_access_ddl (x INTEGER)");
  Conn->ExecuteSQL(u"DROP TABLE renovo_access_ddl");
  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (1, 'one')");
  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (2, 'two')");
  Conn->ExecuteSQL(u"UPDATE renovo_access_t SET name = 'zwei' WHERE id = 2");
  Conn->ExecuteSQL(u"DELETE FROM renovo_access_t WHERE id = 1");
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t"), 1);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t WHERE name = 'zwei'"), 1);

  // A statement the server refuses raises its error; the cache stays usable.
  EXPECT_THROW(Conn->ExecuteSQL(u"INSERT INTO renovo_access_missing VALUES (1)"), EDatabaseError);
  EXPECT_THROW(Conn->OpenRecordSet(u"SELECT nothing FROM renovo_access_missing"), EDatabaseError);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t"), 1);

  CommitPending(Conn.get());
  Conn->Disconnect();
  EXPECT_FALSE(Conn->GetConnected());
  Conn->SetConnected(true);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t"), 1);
}

TEST_F(ProviderConnectionTest, CommandCacheKeepsOne) {
  TObjectPtr<TCRConnection> Conn = Connect();
  Conn->SetComponent(Conn.get());
  TCRCommand* First = Conn->GetCommand();
  TCRCommand* Second = Conn->GetCommand();
  ASSERT_NE(First, Second);
  EXPECT_EQ(First->GetConnection(), Conn.get());
  // Made now (the first may be the one a connect step cached before).
  EXPECT_EQ(Second->Component(), Conn.get());

  // The first released fills the slot; the second is freed.
  TCRCommand* const Kept = First;
  Conn->ReleaseCommand(First);
  Conn->ReleaseCommand(Second);
  EXPECT_EQ(First, nullptr);
  EXPECT_EQ(Second, nullptr);
  TCRCommand* Again = Conn->GetCommand();
  EXPECT_EQ(Again, Kept);
  TCRCommand* Fresh = Conn->GetCommand();
  EXPECT_NE(Fresh, Kept);
  Conn->ReleaseCommand(Fresh);
  Conn->ReleaseCommand(Again);
  TCRCommand* None = nullptr;
  Conn->ReleaseCommand(None);
}

TEST_F(ProviderConnectionTest, RecordSetCacheAndEmptyResults) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TCRRecordSet* RecordSet = Conn->GetRecordSet();
  // An internal record set fetches everything in one go.
  EXPECT_TRUE(RecordSet->GetFetchAll());
  EXPECT_FALSE(RecordSet->FlatBuffers());
  EXPECT_TRUE(RecordSet->LongStrings());
  TCRRecordSet* const Kept = RecordSet;
  Conn->ReleaseRecordSet(RecordSet);
  EXPECT_EQ(RecordSet, nullptr);

  // No rows: nil, and the record set goes back to the slot.
  EXPECT_EQ(Conn->OpenRecordSet(u"SELECT id FROM renovo_access_t WHERE 1 = 0"), nullptr);
  TCRRecordSet* Taken = Conn->GetRecordSet();
  EXPECT_EQ(Taken, Kept);
  Conn->ReleaseRecordSet(Taken);

  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (7, 'seven')");
  TCRRecordSet* Rows = Conn->OpenRecordSet(u"SELECT id, name FROM renovo_access_t");
  ASSERT_NE(Rows, nullptr);
  EXPECT_EQ(Rows, Kept);
  EXPECT_TRUE(Rows->Active());
  EXPECT_EQ(Rows->RecordCount(), 1);
  Conn->ReleaseRecordSet(Rows);
  EXPECT_EQ(Rows, nullptr);
  EXPECT_FALSE(Kept->Active());
}

} // namespace
} // namespace renovo
