// Smart fetch through TUniQuery over the SQLite test provider: the data set
// gives its generator to the record set, opens with the keys only, and its
// record buffers read every row (loaded by key on demand) with the right
// values, forwards and backwards, while earlier batches are released; rows
// gone on the server leave the data set's window, loads reconnect in
// disconnected mode, and a refresh finds its key without loading rows.
#include "rtl/DataLinks.h"

#include <string>

#include "tests/access/components/UniQuerySQLiteTest.h"

namespace renovo {
namespace {

class DASmartFetchTest : public UniQuerySQLiteTest {
protected:
  void SetUp() override {
    UniQuerySQLiteTest::SetUp();
    Peek->Exec("CREATE TABLE S (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), NOTE TEXT)");
    Peek->Exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100) "
               "INSERT INTO S SELECT I, 'name' || I, 'note ' || I FROM N");
    Query = NewQuery(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID");
    Query->SetKeyFields(u"ID");
    Query->SetFetchRows(10);
    Query->SmartFetch()->SetEnabled(true);
  }

  String Note() { return Query->FieldByName(u"NOTE")->AsString(); }
  int Id() { return Query->FieldByName(u"ID")->AsInteger(); }
  // Loads by key SQLite ran since tracing began.
  int Loads() const {
    return static_cast<int>(std::count_if(Trace.begin(), Trace.end(), [](const std::string& S) {
      return S.find("(ID=") != std::string::npos;
    }));
  }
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

// Rows deleted on the server after the keys were read leave the data set
// when their batch loads: the window of a grid-like link shows the rows that
// stay, and every row read afterwards has its own values.
TEST_F(DASmartFetchTest, VanishedRowsLeaveTheWindow) {
  auto Source = MakeObject<TDataSource>(nullptr);
  Source->SetDataSet(Query.get());
  auto Link = MakeObject<TDataLink>();
  Link->SetBufferCount(5);
  Link->SetDataSource(Source.get());
  for (bool LiveBlock : {true, false}) {
    SCOPED_TRACE(LiveBlock ? "live block" : "rows kept");
    Query->SmartFetch()->SetLiveBlock(LiveBlock);
    Query->Open();
    Peek->Exec("DELETE FROM S WHERE ID IN (1, 2, 4)");
    EXPECT_EQ(Note(), u"note 3"); // the first row is gone: its successor shows
    EXPECT_EQ(Query->RecordCount(), 97);
    std::vector<int> Window;
    for (int I = 0; I < Link->RecordCount(); ++I) {
      Link->SetActiveRecord(I);
      Window.push_back(Id());
    }
    Link->SetActiveRecord(0);
    EXPECT_EQ(Window, (std::vector<int>{3, 5, 6, 7, 8}));
    int Rows = 0;
    for (Query->First(); !Query->Eof(); Query->Next()) {
      ++Rows;
      ASSERT_EQ(Note(), u"note " + IntToStr(Id()));
    }
    EXPECT_EQ(Rows, 97);
    Query->Close();
    Peek->Exec("INSERT INTO S VALUES (1, 'name1', 'note 1'), (2, 'name2', 'note 2'), "
               "(4, 'name4', 'note 4')");
  }
}

// In disconnected mode the connection is released after the open; each load
// by key connects for its statement and lets go again.
TEST_F(DASmartFetchTest, LoadsReconnectInDisconnectedMode) {
  Conn->Options()->SetDisconnectedMode(true);
  int Connects = 0;
  Conn->SetAfterConnect([&](TObject*) { ++Connects; });
  Query->Open();
  EXPECT_FALSE(Conn->Connected());
  Connects = 0;
  Query->MoveBy(59);
  EXPECT_EQ(Note(), u"note 60");
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Connects, 1);
  Query->Last();
  EXPECT_EQ(Note(), u"note 100");
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Connects, 2);
}

// Refresh finds the current key again among the key rows (a search over the
// sorted keys here): no row is loaded by key on the way; only the found
// row's batch loads when read.
TEST_F(DASmartFetchTest, RefreshFindsTheKeyWithoutLoadingRows) {
  Query->SmartFetch()->SetLiveBlock(false);
  Query->SetIndexFieldNames(u"ID");
  Query->Open();
  Query->MoveBy(59);
  EXPECT_EQ(Note(), u"note 60");
  TraceStatements();
  Query->Refresh();
  EXPECT_EQ(Id(), 60);
  EXPECT_EQ(Note(), u"note 60");
  EXPECT_EQ(Loads(), 1);
  EXPECT_FALSE(TDBAccessUtils::GetIRecordSet(Query.get())->NotFetchPrefetchedFields());
}

} // namespace
} // namespace renovo
