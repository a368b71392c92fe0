// Tests of the Oracle record set over a scrollable cursor on a client home
// in the OCI 8 call style: the fake client library describes one text
// column and serves its rows "row1".."rowN" to positioned fetches, logging
// each fetch's rows, orientation and offset; and the universal query's
// ScrollableCursor option reaching the command and the data-set service.
#include "access/Uni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraScrollableClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Home = OracleHomes->AddHome(u"fakescroll", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override {
    Conn = MakeObject<TOCIConnection>();
    Conn->SetProp(prHomeName, Variant(String(u"fakescroll")));
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetServer(u"orcl");
    Conn->Connect(u"");
    ASSERT_EQ(Conn->OCICallStyle(), OCI80);
    Fake->Control<void (*)(const char*)>("FakeOciSetSelectList")("V:1:20:0:0:1");
    Fake->Control<void (*)(int)>("FakeOciSetRows")(10);
    Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(u"SELECT v FROM t");
    Rs->GetCommand()->SetProp(prScrollableCursor, Variant(true));
    Rs->SetProp(prFetchRows, Variant(3));
  }
  void TearDown() override {
    if (Rec)
      Rs->FreeRecBuf(Rec);
    Rs->Close();
    Rs.reset();
    Conn->Disconnect();
    Fake->Control<void (*)(const char*)>("FakeOciSetSelectList")("");
    Fake->Control<void (*)(int)>("FakeOciSetRows")(0);
    Fake->Control<void (*)(int)>("FakeOciLogStatements")(0);
  }

  // The current row's text; "" at either end.
  std::string Value() {
    if (Rs->Eof() || Rs->Bof())
      return "";
    Variant V;
    Rs->GetFieldAsVariant(Rs->Fields()->Items(0), Rec, V);
    return StringToUtf8(V.AsString());
  }
  std::string Next() {
    Rs->GetNextRecord(Rec);
    return Value();
  }
  std::string Prior() {
    Rs->GetPriorRecord(Rec);
    return Value();
  }
  int RowsHeld() {
    int N = 0;
    for (PItemHeader I = Rs->GetFirstItem(); I; I = I->Next)
      ++N;
    return N;
  }
  // The fetch calls logged since the last call.
  std::vector<std::string> Fetches() {
    std::vector<std::string> Calls;
    for (const std::string& Line : Fake->Log())
      if (Line.rfind("OCIStmtFetch", 0) == 0)
        Calls.push_back(Line);
    Fake->Reset(0);
    return Calls;
  }
  void Open() {
    Rs->Open();
    Rs->AllocRecBuf(Rec);
    Fake->Control<void (*)(int)>("FakeOciLogStatements")(1);
    Fake->Reset(0);
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
  TObjectPtr<TOCIConnection> Conn;
  TObjectPtr<TOCIRecordSet> Rs;
  void* Rec = nullptr;
};

// Forwards through every row and back again, never holding more than a
// block of rows: backwards each block is fetched at its absolute position.
TEST_F(OraScrollableClientTest, WalksForwardsAndBackwardsInAWindow) {
  Open();
  EXPECT_EQ(RowsHeld(), 3);
  std::string Forward;
  Rs->SetToBegin();
  for (std::string V = Next(); !V.empty(); V = Next()) {
    Forward += V + " ";
    EXPECT_LE(RowsHeld(), 3);
  }
  EXPECT_EQ(Forward, "row1 row2 row3 row4 row5 row6 row7 row8 row9 row10 ");
  EXPECT_EQ(Rs->RecordCount(), 10);
  EXPECT_EQ(Fetches(), (std::vector<std::string>{"OCIStmtFetch(3,2)", "OCIStmtFetch(3,2)",
                                                 "OCIStmtFetch(3,2)"}));
  std::string Backward;
  for (std::string V = Prior(); !V.empty(); V = Prior()) {
    Backward += V + " ";
    EXPECT_LE(RowsHeld(), 3);
  }
  EXPECT_EQ(Backward, "row10 row9 row8 row7 row6 row5 row4 row3 row2 row1 ");
  EXPECT_TRUE(Rs->Bof());
  EXPECT_EQ(Fetches(), (std::vector<std::string>{"OCIStmtFetch2(3,32,7)", "OCIStmtFetch2(3,32,4)",
                                                 "OCIStmtFetch2(3,32,1)"}));
  // Forwards again from the first window: the next block is positioned.
  EXPECT_EQ(Next(), "row1");
  Next();
  Next();
  EXPECT_EQ(Next(), "row4");
  EXPECT_EQ(Fetches(), std::vector<std::string>{"OCIStmtFetch2(3,32,4)"});
}

// SetToEnd learns the row count with one fetch of the last row and holds
// no rows; SetToBegin then holds none either and the next fetch starts
// absolutely at the first row. From the end the last block comes back.
TEST_F(OraScrollableClientTest, EndAndBeginHoldNoRows) {
  Open();
  Rs->SetToEnd();
  EXPECT_EQ(RowsHeld(), 0);
  EXPECT_EQ(Rs->RecordCount(), 10);
  EXPECT_EQ(Fetches(), std::vector<std::string>{"OCIStmtFetch2(1,8,0)"});
  EXPECT_EQ(Prior(), "row10");
  EXPECT_EQ(Fetches(), std::vector<std::string>{"OCIStmtFetch2(3,32,8)"});
  Rs->SetToEnd(); // the window is at the end: nothing to fetch
  EXPECT_EQ(Fetches(), std::vector<std::string>{});
  Rs->SetToBegin();
  EXPECT_EQ(RowsHeld(), 0);
  EXPECT_EQ(Next(), "row1");
  EXPECT_EQ(Fetches(), std::vector<std::string>{"OCIStmtFetch2(3,32,1)"});
  // Past the last row the window keeps its rows.
  for (int I = 0; I < 9; ++I)
    Next();
  EXPECT_EQ(Next(), "");
  EXPECT_TRUE(Rs->Eof());
  EXPECT_EQ(Prior(), "row10");
}

// A bookmark brings its row back: at once while the window holds it,
// otherwise by fetching a window from its position.
TEST_F(OraScrollableClientTest, BookmarksReturnToTheirRows) {
  Open();
  Rs->SetToBegin();
  Next();
  EXPECT_EQ(Next(), "row2");
  TRecBookmark Second;
  Rs->GetBookmark(&Second);
  EXPECT_EQ(Next(), "row3");
  Rs->SetToBookmark(&Second);
  Rs->GetRecord(Rec);
  EXPECT_EQ(Value(), "row2");
  for (int I = 0; I < 6; ++I)
    Next();
  EXPECT_EQ(Value(), "row8");
  TRecBookmark Eighth;
  Rs->GetBookmark(&Eighth);
  Fetches();
  Rs->SetToBookmark(&Second);
  Rs->GetRecord(Rec);
  EXPECT_EQ(Value(), "row2");
  EXPECT_EQ(Fetches(), std::vector<std::string>{"OCIStmtFetch2(3,32,2)"});
  EXPECT_EQ(Next(), "row3");
  EXPECT_EQ(Next(), "row4");
  Rs->SetToBookmark(&Eighth);
  Rs->GetRecord(Rec);
  EXPECT_EQ(Value(), "row8");
  EXPECT_EQ(Prior(), "row7");
  EXPECT_EQ(Prior(), "row6");
  EXPECT_EQ(Prior(), "row5");
}

// The ScrollableCursor option of a universal query reaches both its
// command, whose cursor then fetches by position, and its data-set
// service, which then refuses to modify the rows.
TEST_F(OraScrollableClientTest, TheQueryOptionReachesTheServiceAndTheCursor) {
  auto Uni = MakeObject<TUniConnection>(nullptr);
  Uni->SetProviderName(u"Oracle");
  Uni->SpecificOptions()->SetValues(u"Oracle.HomeName", u"fakescroll");
  Uni->SetServer(u"orcl");
  Uni->SetUsername(u"scott");
  Uni->SetPassword(u"tiger");
  Uni->SetLoginPrompt(false);
  Uni->Connect();
  for (const bool Scrollable : {true, false}) {
    SCOPED_TRACE(Scrollable);
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Uni.get());
    Query->SQL()->SetText(u"SELECT v FROM t");
    Query->SpecificOptions()->SetValues(u"Oracle.ScrollableCursor",
                                        Scrollable ? u"True" : u"False");
    Fake->Control<void (*)(int)>("FakeOciLogStatements")(1);
    Fake->Reset(0);
    Query->Open();
    Query->Last();
    EXPECT_EQ(Query->Fields()->Fields(0)->AsString(), u"row10");
    Variant Value;
    ASSERT_TRUE(Query->GetDataSetService()->GetProp(prScrollableCursor, Value));
    EXPECT_EQ(Value.AsBoolean(), Scrollable);
    EXPECT_EQ(Query->GetDataSetService()->CanModifyWithoutTable(), !Scrollable);
    // The statement runs in scrollable mode (OCI_STMT_SCROLLABLE_READONLY).
    const std::vector<std::string> Log = Fake->Log();
    EXPECT_EQ(std::find(Log.begin(), Log.end(), "OCIStmtExecute(0,0,8)") != Log.end(), Scrollable);
    Query->Close();
  }
}

} // namespace
} // namespace renovo
