// Smart fetch through TUniQuery over the SQLite test provider: the data set
// gives its generator to the record set, opens with the keys only, and its
// record buffers read every row (loaded by key on demand) with the right
// values, forwards and backwards, while earlier batches are released.
#include "access/Uni.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace renovo {
namespace {

class DASmartFetchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Path = Dir.File(u"sf.db");
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u"SQLite");
    Conn->SetServer(Path);
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    Peek = std::make_unique<TSQLitePeek>(Path);
    Peek->Exec("CREATE TABLE S (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), NOTE TEXT)");
    Peek->Exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100) "
               "INSERT INTO S SELECT I, 'name' || I, 'note ' || I FROM N");
    Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID");
    Query->SetKeyFields(u"ID");
    Query->SetFetchRows(10);
    Query->SmartFetch()->SetEnabled(true);
  }

  TTempDir Dir;
  String Path;
  TObjectPtr<TUniConnection> Conn;
  std::unique_ptr<TSQLitePeek> Peek;
  TObjectPtr<TUniQuery> Query;
};

TEST_F(DASmartFetchTest, EveryRowReadsItsOwnValues) {
  for (bool LiveBlock : {true, false}) {
    SCOPED_TRACE(LiveBlock ? "live block" : "rows kept");
    Query->Close();
    Query->SmartFetch()->SetLiveBlock(LiveBlock);
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 100);
    int Id = 0;
    for (Query->First(); !Query->Eof(); Query->Next()) {
      ++Id;
      ASSERT_EQ(Query->FieldByName(u"ID")->AsInteger(), Id);
      ASSERT_EQ(Query->FieldByName(u"NOTE")->AsString(), u"note " + IntToStr(Id));
    }
    EXPECT_EQ(Id, 100);
    for (Query->Last(); !Query->Bof(); Query->Prior()) {
      ASSERT_EQ(Query->FieldByName(u"NAME")->AsString(), u"name" + IntToStr(Id));
      --Id;
    }
    EXPECT_EQ(Id, 0);
    Query->Close();
  }
}

} // namespace
} // namespace renovo
