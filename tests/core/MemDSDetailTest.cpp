// Tests of local master/detail: detail records filtered by several master
// fields (nulls, missing fields, lists of unequal length), the delayed
// refresh driven by a clock the test moves, a master that closes or
// refetches under a detail that filters, and new detail records.
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "platform/MessageQueue.h"
#include "rtl/DataLinks.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

// Counts the detail's refreshes.
class TCountingDetail : public TMemDataSet {
public:
  explicit TCountingDetail(TComponent* AOwner) : TMemDataSet(AOwner) {}
  void RefreshDetail() override {
    ++Refreshes;
    TMemDataSet::RefreshDetail();
  }
  int Refreshes = 0;
};

class MemDSDetailTest : public testing::Test {
protected:
  // Departments and regions; the last master row has no department.
  void SetUp() override {
    FPreviousQueue = SetMessageQueue(&FQueue);
    FMaster = MakeObject<TMemDataSet>(nullptr);
    FMaster->SetData(NewTestRecordSet(
        {{u"DEPT", dtInt32}, {u"REGION", dtExtWStr, 10}, {u"NAME", dtAStr, 10}, {u"BIG", dtInt64}},
        {{Variant(10), Variant(u"N"), Variant(u"a"), Variant(10)},
         {Variant(10), Variant(u"S"), Variant(u"b"), Variant(20)},
         {Variant(20), Variant(u"N"), Variant(u"c"), Variant(30)},
         {Null(), Variant(u"N"), Variant(u"d"), Variant(40)}}));
    FSource = MakeObject<TDataSource>(nullptr);
    FSource->SetDataSet(FMaster.get());
    FDetail = MakeObject<TCountingDetail>(nullptr);
    FDetail->SetData(std::make_unique<TTestRecordList>(
        std::vector<TTestColumn>{
            {u"ID", dtInt32}, {u"DEPT", dtInt32}, {u"REGION", dtWStr, 10}, {u"BIG", dtInt64}},
        std::vector<std::vector<Variant>>{{Variant(1), Variant(10), Variant(u"N"), Variant(20)},
                                          {Variant(2), Variant(10), Variant(u"S"), Null()},
                                          {Variant(3), Variant(20), Variant(u"N"), Variant(30)},
                                          {Variant(4), Variant(10), Variant(u"N"), Null()},
                                          {Variant(5), Null(), Variant(u"N"), Null()},
                                          {Variant(6), Null(), Null(), Null()}}));
  }
  void TearDown() override {
    FDetail.reset();
    SetMessageQueue(FPreviousQueue);
  }

  void Link(const String& MasterFields, const String& DetailFields) {
    FDetail->SetMasterSource(FSource.get());
    FDetail->SetMasterFields(MasterFields);
    FDetail->SetDetailFields(DetailFields);
  }
  std::vector<int> DetailIds() {
    std::vector<int> Ids;
    TField* Id = FDetail->FieldByName(u"ID");
    for (FDetail->First(); !FDetail->Eof(); FDetail->Next())
      Ids.push_back(Id->AsInteger());
    return Ids;
  }
  void Advance(uint32_t Ms) {
    FClock.Advance(Ms);
    FQueue.ProcessMessages();
  }

  TManualClock FClock;
  TMessageQueue FQueue;
  TMessageQueue* FPreviousQueue = nullptr;
  TObjectPtr<TMemDataSet> FMaster;
  TObjectPtr<TDataSource> FSource;
  TObjectPtr<TCountingDetail> FDetail;
};

TEST_F(MemDSDetailTest, DetailRecordsFollowSeveralMasterFields) {
  FMaster->Open();
  Link(u"DEPT; REGION", u" DEPT;REGION ");
  FDetail->Open();
  // By master record: (10, N), (10, S), (20, N), (null, N).
  const std::vector<int> Expected[] = {{1, 4}, {2}, {3}, {5}};
  for (int RecNo = 1; RecNo <= 4; ++RecNo) {
    SCOPED_TRACE(RecNo);
    FMaster->SetRecNo(RecNo);
    EXPECT_EQ(DetailIds(), Expected[RecNo - 1]);
  }
  EXPECT_EQ(FDetail->LocalMDLinks().size(), 2u);

  // Other lists on the same data sets; the master stays on "a".
  struct TLists {
    const char16_t* Master;
    const char16_t* Detail;
    std::vector<int> Ids;
    size_t Links;
  };
  FMaster->First();
  for (const TLists& L : {TLists{u"DEPT;REGION", u"DEPT", {1, 2, 4}, 1},     // the first pair only
                          {u"NOPE;REGION", u"DEPT;REGION", {1, 3, 4, 5}, 1}, // skipped, then linked
                          {u"REGION;DEPT", u"REGION;NOPE", {1, 3, 4, 5}, 1},
                          {u"DEPT;BIG", u"DEPT;BIG", {}, 2}, // 10 and 10: BIG 20 is not 10
                          {u"BIG", u"DEPT", {1, 2, 4}, 1},   // a large integer against an integer
                          {u"NOPE", u"DEPT", {1, 2, 3, 4, 5, 6}, 0}}) {
    SCOPED_TRACE(StringToUtf8(L.Master) + " / " + StringToUtf8(L.Detail));
    FDetail->SetMasterFields(L.Master);
    FDetail->SetDetailFields(L.Detail);
    EXPECT_EQ(DetailIds(), L.Ids);
    EXPECT_EQ(FDetail->LocalMDLinks().size(), L.Links);
  }

  // An empty master hides every detail record; without a source all show.
  FDetail->SetMasterFields(u"DEPT");
  FMaster->Close();
  FMaster->SetData(NewTestRecordSet({{u"DEPT", dtInt32}}, {}));
  FMaster->Open();
  FDetail->RefreshLocalMasterDetail();
  EXPECT_EQ(DetailIds(), std::vector<int>{});
  FDetail->SetMasterSource(nullptr);
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MemDSDetailTest, TheDelayedRefreshComesOneIntervalAfterTheLastMove) {
  FMaster->Open();
  Link(u"DEPT;REGION", u"DEPT;REGION");
  FDetail->SetDetailDelay(200);
  FDetail->Open();
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 4}));
  FDetail->Refreshes = 0;

  // Five moves within 100 ms: the detail still shows the first master row.
  for (int Move = 0; Move < 5; ++Move) {
    FMaster->SetRecNo(Move % 2 == 0 ? 2 : 3);
    Advance(20);
  }
  EXPECT_EQ(FDetail->Refreshes, 0);
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 4}));
  Advance(199 - 20); // 199 ms after the last move
  EXPECT_EQ(FDetail->Refreshes, 0);
  Advance(1);
  EXPECT_EQ(FDetail->Refreshes, 1);
  EXPECT_EQ(DetailIds(), std::vector<int>{2}); // the master's row "b"
  Advance(1000);
  EXPECT_EQ(FDetail->Refreshes, 1); // once per restart

  // A change of a field that is not linked refreshes nothing; of a linked
  // one, the detail (after the delay).
  FMaster->Edit();
  FMaster->FieldByName(u"NAME")->SetAsString(u"x");
  Advance(1000);
  EXPECT_EQ(FDetail->Refreshes, 1);
  FMaster->FieldByName(u"DEPT")->SetAsInteger(20);
  Advance(200);
  EXPECT_EQ(FDetail->Refreshes, 2);
  EXPECT_EQ(DetailIds(), std::vector<int>{}); // 20 and "S"
  FMaster->Cancel();

  // Without a delay each move refreshes at once.
  FDetail->SetDetailDelay(0);
  FDetail->Refreshes = 0;
  for (int RecNo : {1, 3, 1}) {
    FMaster->SetRecNo(RecNo);
    EXPECT_EQ(DetailIds(), (RecNo == 1 ? std::vector<int>{1, 4} : std::vector<int>{3}));
  }
  EXPECT_EQ(FDetail->Refreshes, 3);
  // Closing the detail stops a pending refresh.
  FDetail->SetDetailDelay(50);
  FMaster->SetRecNo(2);
  FDetail->Close();
  Advance(100);
  EXPECT_EQ(FDetail->Refreshes, 3);
  // A detail freed while open with a refresh pending takes it along.
  FDetail->Open();
  FMaster->SetRecNo(3);
  FDetail.reset();
  Advance(100);
}

// The links copy the master's values: the detail filters on after the
// master closed, and a refetched master gives it new values.
TEST_F(MemDSDetailTest, TheDetailFiltersOnWhileTheMasterClosesAndRefetches) {
  FMaster->Open();
  Link(u"DEPT;REGION", u"DEPT;REGION");
  FDetail->Open();
  FMaster->SetRecNo(2);
  EXPECT_EQ(DetailIds(), std::vector<int>{2});
  FMaster->Close();
  FDetail->RefreshLocalMasterDetail();
  EXPECT_EQ(DetailIds(), std::vector<int>{2});
  EXPECT_EQ(FDetail->FieldByName(u"REGION")->AsString(), u"S");

  // Reopened over other rows: the detail follows the new first row.
  FMaster->SetData(NewTestRecordSet({{u"DEPT", dtInt32}, {u"REGION", dtExtWStr, 10}},
                                    {{Variant(20), Variant(u"N")}}));
  FMaster->Open();
  EXPECT_EQ(DetailIds(), std::vector<int>{3});
  FMaster->Close();
  FDetail->RefreshLocalMasterDetail();
  EXPECT_EQ(DetailIds(), std::vector<int>{3});
}

TEST_F(MemDSDetailTest, NewDetailRecordsTakeTheMasterValues) {
  FMaster->Open();
  Link(u"DEPT;REGION;BIG", u"DEPT;REGION;BIG");
  FDetail->Open();
  FMaster->SetRecNo(3);
  FDetail->SetOnNewRecord([](TDataSet* DataSet) {
    DataSet->FieldByName(u"DEPT")->SetAsInteger(99); // the master's value wins
    DataSet->FieldByName(u"ID")->SetAsInteger(7);
  });
  FDetail->Insert();
  EXPECT_EQ(FDetail->FieldByName(u"ID")->AsInteger(), 7);
  EXPECT_EQ(FDetail->FieldByName(u"DEPT")->AsInteger(), 20);
  EXPECT_EQ(FDetail->FieldByName(u"REGION")->AsString(), u"N");
  EXPECT_EQ(FDetail->FieldByName(u"BIG")->AsLargeInt(), 30);
  FDetail->Cancel();
  EXPECT_EQ(DetailIds(), std::vector<int>{3});

  // After the default expressions too; posted, the record joins the detail.
  FDetail->SetOnNewRecord(nullptr);
  FDetail->FieldByName(u"ID")->SetDefaultExpression(u"8");
  FDetail->FieldByName(u"DEPT")->SetDefaultExpression(u"5");
  FDetail->Append();
  EXPECT_EQ(FDetail->FieldByName(u"ID")->AsInteger(), 8);
  EXPECT_EQ(FDetail->FieldByName(u"DEPT")->AsInteger(), 20);
  FDetail->Post();
  EXPECT_EQ(DetailIds(), (std::vector<int>{3, 8}));
  FDetail->FieldByName(u"ID")->SetDefaultExpression(u"");
  FDetail->FieldByName(u"DEPT")->SetDefaultExpression(u"");

  // A failing OnNewRecord leaves the data set browsing.
  FDetail->SetOnNewRecord([](TDataSet*) { DatabaseError(u"no new record"); });
  ExpectThrowsWithMessage<EDatabaseError>([&] { FDetail->Insert(); }, u"no new record");
  EXPECT_EQ(FDetail->State(), dsBrowse);
  EXPECT_EQ(DetailIds(), (std::vector<int>{3, 8}));
}

TEST_F(MemDSDetailTest, BadSettingsAreRefused) {
  // A loop of sources.
  FMaster->Open();
  Link(u"DEPT", u"DEPT");
  auto DetailSource = MakeObject<TDataSource>(nullptr);
  DetailSource->SetDataSet(FDetail.get());
  auto* Master = FMaster.get();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Master->SetMasterSource(DetailSource.get()); },
                                          LoadResString(SCircularDataLink));

  // A master of another class.
  auto Array = MakeObject<TArrayDataSet>(nullptr);
  Array->FieldDefs()->Add(u"DEPT", ftInteger);
  Array->Open();
  auto ArraySource = MakeObject<TDataSource>(nullptr);
  ArraySource->SetDataSet(Array.get());
  FDetail->SetMasterSource(ArraySource.get());
  ExpectThrowsWithMessage<EDatabaseError>([&] { FDetail->Open(); },
                                          LoadResString(SMasterNotMemDataSet));
  EXPECT_FALSE(FDetail->Active());
}

} // namespace
} // namespace renovo
