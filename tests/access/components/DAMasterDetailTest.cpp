// Master/detail of data sets over the SQLite test provider: orders and their
// lines, linked on the server by parameters and the link condition, or
// locally over fetched rows; the delayed refresh driven by a clock the test
// moves and the message queue it pumps.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "platform/MessageQueue.h"
#include "rtl/DataLinks.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace renovo {
namespace {

class DAMasterDetailTest : public ::testing::Test {
protected:
  void SetUp() override {
    PreviousQueue = SetMessageQueue(&Queue);
    Conn = MakeObject<TSQLiteDAConnection>(nullptr);
    Conn->SetServer(Dir.File(u"main.db"));
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    // Orders 1 and 2 share customer "a"; order 4 has none.
    Conn->ExecuteSQLText(u"CREATE TABLE orders (id INTEGER PRIMARY KEY, cust VARCHAR(5))");
    Conn->ExecuteSQLText(
        u"INSERT INTO orders VALUES (1, 'a'), (2, 'a'), (3, 'b'), (4, NULL), (5, 'c')");
    Conn->ExecuteSQLText(
        u"CREATE TABLE lines (id INTEGER PRIMARY KEY, order_id INTEGER, cust VARCHAR(5))");
    Conn->ExecuteSQLText(u"INSERT INTO lines VALUES (10, 1, 'a'), (11, 1, 'a'), (20, 2, 'a'), "
                         u"(30, 3, 'b'), (40, NULL, NULL), (41, 4, NULL)");
    Master = MakeObject<TCustomDADataSet>(nullptr);
    Master->SetConnection(Conn.get());
    Master->SetSQLText(u"SELECT id, cust FROM orders ORDER BY id");
    Source = MakeObject<TDataSource>(nullptr);
    Source->SetDataSet(Master.get());
    Detail = MakeObject<TCustomDADataSet>(nullptr);
    Detail->SetConnection(Conn.get());
    Detail->SetBeforeExecute([this](TObject*) { ++Queries; });
  }

  void TearDown() override {
    Detail.reset();
    SetMessageQueue(PreviousQueue);
  }

  void Link(const String& MasterFields, const String& DetailFields) {
    Detail->SetMasterSource(Source.get());
    Detail->SetMasterFields(MasterFields);
    Detail->SetDetailFields(DetailFields);
  }

  std::vector<int> DetailIds() {
    std::vector<int> Ids;
    for (Detail->First(); !Detail->Eof(); Detail->Next())
      Ids.push_back(Detail->FieldByName(u"id")->AsInteger());
    return Ids;
  }

  TTempDir Dir;
  TManualClock Clock;
  TMessageQueue Queue;
  TMessageQueue* PreviousQueue = nullptr;
  TObjectPtr<TSQLiteDAConnection> Conn;
  TObjectPtr<TCustomDADataSet> Master;
  TObjectPtr<TDataSource> Source;
  TObjectPtr<TCustomDADataSet> Detail;
  int Queries = 0;
};

TEST_F(DAMasterDetailTest, LinkConditionFollowsTheMasterAndRequeriesOnlyOnChange) {
  Detail->SetSQLText(u"SELECT id FROM lines ORDER BY id");
  // Two master names, one detail name: one pair.
  Link(u"cust;id", u"cust");
  EXPECT_EQ(Detail->FinalSQL(), u"SELECT id FROM lines\r\nWHERE cust = :cust  ORDER BY id");
  ASSERT_EQ(Detail->ParamCount(), 1);
  Master->Open();
  Detail->Open();
  EXPECT_EQ(DetailIds(), (std::vector<int>{10, 11, 20}));
  EXPECT_EQ(Queries, 1);
  // Order 2 has the same customer: nothing is asked again.
  Master->Next();
  EXPECT_EQ(Queries, 1);
  Master->Next();
  EXPECT_EQ(Queries, 2);
  EXPECT_EQ(DetailIds(), (std::vector<int>{30}));
  // A null master value matches nothing without MasterFieldsNullable ...
  Master->Next();
  EXPECT_EQ(DetailIds(), std::vector<int>{});
  // ... and the null-linked rows with MasterFieldsNullable, turned on for
  // an open detail ...
  Detail->Options()->SetMasterFieldsNullable(true);
  EXPECT_EQ(DetailIds(), (std::vector<int>{40, 41}));
  // ... or before the first open.
  auto Nullable = MakeObject<TCustomDADataSet>(nullptr);
  Nullable->SetConnection(Conn.get());
  Nullable->SetSQLText(u"SELECT id FROM lines ORDER BY id");
  Nullable->Options()->SetMasterFieldsNullable(true);
  Nullable->SetMasterSource(Source.get());
  Nullable->SetMasterFields(u"cust");
  Nullable->SetDetailFields(u"cust");
  EXPECT_EQ(Nullable->FinalSQL(), u"SELECT id FROM lines\r\nWHERE  ( ( cust = :cust ) OR ( ( "
                                  u"cust IS NULL ) AND ( :cust IS NULL ) ) )  ORDER BY id");
  Nullable->Open();
  EXPECT_EQ(Nullable->RecordCount(), 2);
  EXPECT_EQ(Nullable->FieldByName(u"id")->AsInteger(), 40);
  Master->Prior();
  EXPECT_EQ(Nullable->RecordCount(), 1);
  EXPECT_EQ(Nullable->FieldByName(u"id")->AsInteger(), 30);
}

TEST_F(DAMasterDetailTest, QuotedParameterTakesTheMasterField) {
  Detail->SetSQLText(u"SELECT id FROM lines WHERE order_id = :\"id\" ORDER BY id");
  Detail->SetMasterSource(Source.get());
  Master->Open();
  Detail->Open();
  EXPECT_EQ(DetailIds(), (std::vector<int>{10, 11}));
  Master->Last();
  Master->Prior();
  EXPECT_EQ(DetailIds(), (std::vector<int>{41}));
}

TEST_F(DAMasterDetailTest, DetailDelayGivesOneRefreshAfterQuickMoves) {
  Detail->SetSQLText(u"SELECT id FROM lines ORDER BY id");
  Link(u"id", u"order_id");
  Detail->Options()->SetDetailDelay(500);
  Master->Open();
  Detail->Open();
  ASSERT_EQ(Queries, 1);
  // Five moves within 100 ms: none refreshes yet; one comes 500 ms after
  // the last.
  for (int I = 0; I < 5; ++I) {
    Clock.Advance(20);
    if (I < 4)
      Master->Next();
    else
      Master->First();
    Queue.ProcessMessages();
  }
  EXPECT_EQ(Queries, 1);
  Clock.Advance(499);
  Queue.ProcessMessages();
  EXPECT_EQ(Queries, 1);
  Clock.Advance(1);
  Queue.ProcessMessages();
  EXPECT_EQ(Queries, 2);
  EXPECT_EQ(DetailIds(), (std::vector<int>{10, 11}));
  Clock.Advance(2000);
  Queue.ProcessMessages();
  EXPECT_EQ(Queries, 2);
}

TEST_F(DAMasterDetailTest, PostedDetailOfAnotherMasterLeavesTheDetail) {
  Detail->SetSQLText(u"SELECT id, order_id FROM lines ORDER BY id");
  Link(u"id", u"order_id");
  Master->Open();
  Detail->Open();
  ASSERT_EQ(DetailIds(), (std::vector<int>{10, 11}));
  Detail->First();
  Detail->Edit();
  Detail->FieldByName(u"order_id")->SetAsInteger(3);
  Detail->Post();
  EXPECT_EQ(DetailIds(), std::vector<int>{11});
  // An unchanged link keeps the record.
  Detail->Edit();
  Detail->FieldByName(u"order_id")->SetAsInteger(1);
  Detail->Post();
  EXPECT_EQ(DetailIds(), std::vector<int>{11});
}

TEST_F(DAMasterDetailTest, LocalMasterDetailFiltersFetchedRows) {
  Detail->SetSQLText(u"SELECT id, order_id FROM lines ORDER BY id");
  Detail->Options()->SetLocalMasterDetail(true);
  Link(u"id", u"order_id");
  EXPECT_EQ(Detail->FinalSQL(), u"SELECT id, order_id FROM lines ORDER BY id");
  Master->Open();
  Detail->Open();
  EXPECT_EQ(DetailIds(), (std::vector<int>{10, 11}));
  Master->Next();
  EXPECT_EQ(DetailIds(), std::vector<int>{20});
  Master->Last();
  EXPECT_EQ(DetailIds(), std::vector<int>{});
  EXPECT_EQ(Queries, 1);
}

} // namespace
} // namespace renovo
