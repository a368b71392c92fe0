// The lower record set over a provider: the fetch loop block by block,
// fetching everything, a unidirectional set holding one block, cancelling
// a fetch step, and the extra record areas.
#include "access/DAConsts.h"
#include "access/DBAccess.h"
#include "core/Blobs.h"
#include "rtl/ScopeExit.h"
#include "testing/ProviderFixture.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace renovo {
namespace {

class ProviderRecordSetTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = Connect();
    for (int Id = 1; Id <= 60; ++Id)
      Conn->ExecuteSQL(u"INSERT INTO renovo_access_v (id, i, s) VALUES (" + IntToStr(Id) + u", " +
                       IntToStr(Id * 10) + u", 'row " + IntToStr(Id) + u"')");
  }

  TObjectPtr<TCRRecordSet> NewRecordSet(const String& SQL) {
    TObjectPtr<TCRRecordSet> Rs(static_cast<TCRRecordSet*>(Conn->GetRecordSetClass()->Create()));
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    return Rs;
  }

  // The ids in order, unidirectional, 25 rows a block, open.
  TObjectPtr<TCRRecordSet> OpenUniDirectional() {
    TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id FROM renovo_access_v ORDER BY id");
    Rs->SetProp(prFetchRows, Variant(25));
    Rs->SetProp(prUniDirectional, Variant(true));
    Rs->Open();
    return Rs;
  }

  static int Blocks(TCRRecordSet* Rs) {
    int Count = 0;
    for (PBlockHeader Block = Rs->BlockMan()->FirstBlock; Block; Block = Block->Next)
      ++Count;
    return Count;
  }

  TObjectPtr<TCRConnection> Conn;
};

TEST_F(ProviderRecordSetTest, FetchesBlockByBlock) {
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, i, s FROM renovo_access_v ORDER BY id");
  Rs->SetProp(prFetchRows, Variant(25));
  Rs->Open(); // executes and fetches the first block
  struct TStep {
    int Rows, RecordCount, Blocks;
    bool NoCountData;
  };
  EXPECT_EQ(Rs->LastRowsObtained(), 25);
  EXPECT_EQ(Rs->RecordCount(), 25);
  EXPECT_EQ(Blocks(Rs.get()), 1);
  EXPECT_FALSE(Rs->NoCountData());
  for (const TStep& Step : {TStep{25, 50, 2, false}, TStep{10, 60, 3, true}}) {
    EXPECT_TRUE(Rs->Fetch(false));
    EXPECT_EQ(Rs->LastRowsObtained(), Step.Rows);
    EXPECT_EQ(Rs->RecordCount(), Step.RecordCount);
    EXPECT_EQ(Blocks(Rs.get()), Step.Blocks);
    EXPECT_EQ(Rs->NoCountData(), Step.NoCountData);
  }
  // The fourth step gets no row: its block goes, the cursor is done. A
  // server that ended the cursor with the short block takes no fourth step.
  const bool EndedWithTheBlock = Rs->GetCommand()->GetCursorState() == csFetched;
  EXPECT_FALSE(Rs->Fetch(false));
  EXPECT_EQ(Rs->LastRowsObtained(), EndedWithTheBlock ? 10 : 0);
  EXPECT_EQ(Blocks(Rs.get()), 3);
  EXPECT_EQ(Rs->RecordCount(), 60);
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
  EXPECT_EQ(Rs->FetchBuffer(), nullptr);

  // Every record holds its row, in order.
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto FreeRec = ScopeFinally([&] { Rs->FreeRecBuf(Rec); });
  TFieldDesc* I = Rs->Fields()->Items(1);
  TFieldDesc* S = Rs->Fields()->Items(2);
  Rs->SetToBegin();
  for (int Id = 1; Id <= 60; ++Id) {
    Rs->GetNextRecord(Rec);
    ASSERT_FALSE(Rs->Eof());
    Variant V;
    Rs->GetFieldAsVariant(I, Rec, V);
    EXPECT_EQ(V.AsInt64(), Id * 10);
    Rs->GetFieldAsVariant(S, Rec, V);
    EXPECT_EQ(V.AsString(), u"row " + IntToStr(Id));
  }
  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Rs->Eof());

  // Fetching everything at open gives the same rows (in blocks of at least
  // FetchRows).
  Rs->Close();
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  EXPECT_EQ(Rs->RecordCount(), 60);
  EXPECT_GE(Blocks(Rs.get()), 1);
  EXPECT_LE(Blocks(Rs.get()), 3);
  EXPECT_TRUE(Rs->NoCountData());
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
}

TEST_F(ProviderRecordSetTest, UniDirectionalHoldsOneBlock) {
  TObjectPtr<TCRRecordSet> Rs = OpenUniDirectional();
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto FreeRec = ScopeFinally([&] { Rs->FreeRecBuf(Rec); });
  TFieldDesc* Id = Rs->Fields()->Items(0);
  int Rows = 0;
  for (Rs->GetNextRecord(Rec); !Rs->Eof(); Rs->GetNextRecord(Rec)) {
    ++Rows;
    EXPECT_LE(Blocks(Rs.get()), 1);
    Variant V;
    Rs->GetFieldAsVariant(Id, Rec, V);
    EXPECT_EQ(V.AsInt64(), Rows);
    if (Rows == 30) { // prior gives begin of data
      Rs->GetPriorRecord(nullptr);
      EXPECT_TRUE(Rs->Bof());
      Rs->GetNextRecord(Rec); // the first row the block holds
      Rs->GetFieldAsVariant(Id, Rec, V);
      EXPECT_EQ(V.AsInt64(), 26);
      for (int Skip = 26; Skip < 30; ++Skip)
        Rs->GetNextRecord(Rec);
    }
  }
  EXPECT_EQ(Rows, 60);
  // A step that brought nothing took the last block with it; a cursor that
  // ended with its short block leaves that one held.
  EXPECT_EQ(Blocks(Rs.get()), Rs->LastRowsObtained() == 0 ? 0 : 1);
}

// Deleting from a unidirectional set: inside the block the rows after the
// deleted one move up a number; the block's last row is overwritten by the
// next block, numbered on from it; the result's last row empties the set.
TEST_F(ProviderRecordSetTest, UniDirectionalDelete) {
  TObjectPtr<TCRRecordSet> Rs = OpenUniDirectional();
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto FreeRec = ScopeFinally([&] { Rs->FreeRecBuf(Rec); });
  TFieldDesc* Id = Rs->Fields()->Items(0);
  const auto CurrentId = [&] {
    Rs->GetRecord(Rec);
    Variant V;
    Rs->GetFieldAsVariant(Id, Rec, V);
    return V.AsInt64();
  };
  for (Rs->GetNextRecord(nullptr); CurrentId() != 10; Rs->GetNextRecord(nullptr)) {
  }
  Rs->DeleteRecord();
  EXPECT_EQ(CurrentId(), 11);
  EXPECT_EQ(Rs->GetRecordNo(), 10);
  EXPECT_EQ(Rs->RecordCount(), 24);
  while (CurrentId() != 25)
    Rs->GetNextRecord(nullptr);
  EXPECT_EQ(Rs->GetRecordNo(), 24);
  Rs->DeleteRecord(); // the block's last row: the next block comes in
  EXPECT_EQ(Blocks(Rs.get()), 1);
  EXPECT_EQ(CurrentId(), 26);
  EXPECT_EQ(Rs->GetRecordNo(), 24);
  EXPECT_EQ(Rs->RecordCount(), 48);
  int Rows = 1;
  for (Rs->GetNextRecord(nullptr); !Rs->Eof(); Rs->GetNextRecord(nullptr)) {
    ++Rows;
    EXPECT_EQ(Rs->GetRecordNo(), 23 + Rows);
    if (CurrentId() == 60)
      break;
  }
  EXPECT_EQ(Rows, 35);
  Rs->DeleteRecord(); // the last row of the result
  EXPECT_TRUE(Rs->Eof());
  EXPECT_EQ(Blocks(Rs.get()), 0);
  EXPECT_EQ(Rs->GetCurrentItem(), nullptr);
}

// New sort columns compare as the connection's DefaultSortType says.
TEST_F(ProviderRecordSetTest, SortColumnsTakeTheConnectionsSortType) {
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, s FROM renovo_access_v");
  Rs->Open();
  for (TSortType Type : {stCaseInsensitive, stBinary}) {
    Conn->SetProp(prDefaultSortType, Variant(static_cast<int>(Type)));
    Rs->SetIndexFieldNames(u"s");
    ASSERT_EQ(Rs->IndexFieldCount(), 1);
    EXPECT_EQ(Rs->GetIndexField(0)->SortType, Type);
    Rs->SetIndexFieldNames(u"");
  }
}

// With its command executing in the background, the record set still
// describes and fetches on its own thread once the execution has ended.
TEST_F(ProviderRecordSetTest, OpensOverANonBlockingCommand) {
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, s FROM renovo_access_v ORDER BY id");
  Rs->GetCommand()->SetProp(prNonBlocking, Variant(true));
  Rs->SetProp(prFetchAll, Variant(true));
  // A provider may end the open in the background: its end arrives through
  // the main thread's message queue.
  const auto Opened = [&] {
    return PumpUntil([&] { return !Rs->GetCommand()->Executing() && Rs->RecordCount() == 60; });
  };
  Rs->Open();
  EXPECT_TRUE(Opened());
  Rs->Close();
  Rs->Open(); // again, the first thread gone
  EXPECT_TRUE(Opened());
}

TEST_F(ProviderRecordSetTest, BeforeFetchCancels) {
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id FROM renovo_access_v");
  Rs->SetProp(prFetchRows, Variant(25));
  Rs->Open();
  int After = 0;
  Rs->SetOnBeforeFetch([](bool& Cancel) { Cancel = true; });
  Rs->SetOnAfterFetch([&] { ++After; });
  EXPECT_FALSE(Rs->Fetch(false));
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
  EXPECT_EQ(Rs->RecordCount(), 25);
  EXPECT_EQ(After, 0);

  // A break asked for before a step makes that step fail.
  Rs->Close();
  Rs->SetOnBeforeFetch(nullptr);
  Rs->Open();
  Rs->BreakFetch();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Rs->Fetch(false); },
                                          u"Query opening was canceled during data fetching");
  EXPECT_EQ(Rs->RecordCount(), 25);
}

// Fault injection: only the SQLite provider can show it.
TEST_F(ProviderRecordSetTest, FailedFetchStepLeavesTheList) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.OffersFault(pcFetch))
    GTEST_SKIP() << "the provider cannot inject faults into fetches";
  for (int Step = 1; Step <= 3; ++Step) {
    SCOPED_TRACE(Step);
    TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, i, s FROM renovo_access_v ORDER BY id");
    Rs->SetProp(prFetchRows, Variant(25));
    Fixture.FailAtCall(Conn.get(), pcFetch, Step);
    if (Step == 1) { // the open's own step
      EXPECT_THROW(Rs->Open(), EDatabaseError);
      EXPECT_FALSE(Rs->Active());
      EXPECT_EQ(Blocks(Rs.get()), 0);
      continue;
    }
    Rs->Open();
    for (int Done = 2; Done < Step; ++Done)
      EXPECT_TRUE(Rs->Fetch(false));
    const int Count = Rs->RecordCount();
    const PItemHeader First = Rs->GetFirstItem();
    const PItemHeader Last = Rs->GetLastItem();
    EXPECT_THROW(Rs->Fetch(false), EDatabaseError);
    EXPECT_EQ(Rs->RecordCount(), Count);
    EXPECT_EQ(Blocks(Rs.get()), Step - 1);
    EXPECT_EQ(Rs->GetFirstItem(), First);
    EXPECT_EQ(Rs->GetLastItem(), Last);
    // Copied out: the packed headers' fields may be unaligned.
    const PItemHeader LastNext = Last->Next;
    const int32_t LastOrder = Last->Order;
    EXPECT_EQ(LastNext, nullptr);
    EXPECT_EQ(LastOrder, Count);
  }
}

// Fault injection: only the SQLite provider can show it.
TEST_F(ProviderRecordSetTest, LostConnectionDuringFetch) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.LoseConnectionAtCall || !Fixture.OffersFault(pcFetch))
    GTEST_SKIP() << "the provider cannot lose its connection on request";
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, i, s FROM renovo_access_v ORDER BY id");
  Rs->SetProp(prFetchRows, Variant(25));
  Rs->Open();
  Fixture.LoseConnectionAtCall(Conn.get(), pcFetch, 1);
  const auto ExpectLost = [](const std::function<void()>& Body) {
    try {
      Body();
      ADD_FAILURE() << "no error";
    } catch (const EDAError& E) {
      EXPECT_TRUE(E.IsFatalError());
    }
  };
  ExpectLost([&] { Rs->Fetch(false); });
  EXPECT_EQ(Rs->RecordCount(), 25);
  ExpectLost([&] { Conn->ExecuteSQL(u"DELETE FROM renovo_access_t"); });
  Rs->Close();
  Conn->Disconnect();
  Conn->Connect(String());
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_v"), 60);
}

// Fault injection: only the SQLite provider can show it.
TEST_F(ProviderRecordSetTest, ForcedRowsAffected) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.ForceRowsAffected)
    GTEST_SKIP() << "the provider cannot force the figure";
  TObjectPtr<TCRCommand> Command = NewCommand(Conn.get());
  Command->SetSQL(u"UPDATE renovo_access_v SET n = 1 WHERE id <= 3");
  Variant Rows;
  for (int Forced : {-1, 7, 0}) {
    SCOPED_TRACE(Forced);
    Fixture.ForceRowsAffected(Command.get(), Forced);
    Command->Execute();
    ASSERT_TRUE(Command->GetProp(prRowsAffected, Rows));
    EXPECT_EQ(Rows.AsInteger(), Forced < 0 ? 3 : Forced);
  }
}

// sqlite3_interrupt and a recursive row source: the SQLite form of a long
// result.
TEST_F(ProviderRecordSetTest, BreakFetchFromAnotherThread) {
  if (ProviderFixture().ProviderName != u"SQLite")
    GTEST_SKIP() << "the million-row source is SQLite's";
  TObjectPtr<TCRRecordSet> Rs =
      NewRecordSet(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                   u"WHERE x < 1000000) SELECT x FROM n");
  Rs->SetProp(prFetchRows, Variant(1000));
  Rs->Open();
  std::atomic<bool> Fetching{false};
  Rs->SetOnAfterFetch([&] { Fetching = true; });
  std::thread Breaker([&] {
    while (!Fetching)
      std::this_thread::yield();
    Rs->BreakFetch();
  });
  EXPECT_THROW(Rs->FetchAll(), EDatabaseError);
  Breaker.join();
  EXPECT_LT(Rs->RecordCount(), 1000000);
}

// The file goes in through the sqlite3 command-line tool's readfile().
TEST_F(ProviderRecordSetTest, LargeBlobReadsBackIdentical) {
  if (ProviderFixture().ProviderName != u"SQLite")
    GTEST_SKIP() << "the file is loaded by the sqlite3 tool";
  const TTempDir Dir;
  const std::string File = StringToUtf8(Dir.File(u"blob.bin"));
  std::vector<uint8_t> Bytes(20u << 20);
  uint32_t Seed = 12345;
  for (uint8_t& Byte : Bytes) {
    Seed = Seed * 1103515245u + 12345u;
    Byte = static_cast<uint8_t>(Seed >> 24);
  }
  {
    std::ofstream Out(File, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
  }
  const std::string Command = "sqlite3 '" + StringToUtf8(ProviderFixture().Server) +
                              "' \"INSERT INTO renovo_access_v (id, b) VALUES (1000, readfile('" +
                              File + "'))\"";
  ASSERT_EQ(std::system(Command.c_str()), 0);

  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, b FROM renovo_access_v WHERE id = 1000");
  Rs->Open();
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto FreeRec = ScopeFinally([&] { Rs->FreeRecBuf(Rec); });
  Rs->GetNextRecord(Rec);
  ASSERT_FALSE(Rs->Eof());
  TFieldDesc* B = Rs->Fields()->Items(1);
  EXPECT_EQ(B->DataType(), dtBlob);
  const TBytes Read = Rs->GetBlob(B, Rec)->AsBytes();
  ASSERT_EQ(Read.size(), Bytes.size());
  EXPECT_TRUE(std::equal(Read.begin(), Read.end(), Bytes.begin()));
}

// An edit of a fetched blob cancelled returns to the fetched value.
TEST_F(ProviderRecordSetTest, FetchedBlobIsWhatAnEditReturnsTo) {
  Conn->ExecuteSQL(u"UPDATE renovo_access_v SET b = X'0102030405' WHERE id = 1");
  TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, b FROM renovo_access_v WHERE id = 1");
  Rs->Open();
  if (Rs->Fields()->Items(1)->DataType() != dtBlob)
    GTEST_SKIP() << "the fixture's byte column is kept in the record, not as a blob";
  Rs->GetNextRecord(nullptr);
  ASSERT_FALSE(Rs->Eof());
  TBlob* Blob =
      Rs->GetBlob(Rs->Fields()->Items(1), TBlockManager::GetRecordPtr(Rs->GetCurrentItem()));
  const TBytes Fetched = {1, 2, 3, 4, 5};
  EXPECT_EQ(Blob->AsBytes(), Fetched);
  const uint8_t Edit[] = {9, 9};
  Blob->Write(0, sizeof(Edit), Edit);
  Blob->Cancel();
  EXPECT_EQ(Blob->AsBytes(), Fetched);
}

// NULL against empty values: each kind of column tells them apart.
TEST_F(ProviderRecordSetTest, NullAndEmptyValues) {
  if (ProviderFixture().ProviderName != u"SQLite")
    GTEST_SKIP() << "an empty text is a NULL to some servers";
  Conn->ExecuteSQL(u"UPDATE renovo_access_v SET s = '', b = X'', f = 0.5 WHERE id = 2");
  Conn->ExecuteSQL(u"UPDATE renovo_access_v SET i = NULL, s = NULL WHERE id = 3");
  TObjectPtr<TCRRecordSet> Rs =
      NewRecordSet(u"SELECT i, f, s, b FROM renovo_access_v WHERE id <= 3 ORDER BY id");
  Rs->Open();
  const bool Null[3][4] = {
      {false, true, false, true},
      {false, false, false, false},
      {true, true, true, true},
  };
  for (const auto& Row : Null) {
    Rs->GetNextRecord(nullptr);
    ASSERT_FALSE(Rs->Eof());
    void* Rec = TBlockManager::GetRecordPtr(Rs->GetCurrentItem());
    for (int C = 0; C < 4; ++C)
      EXPECT_EQ(Rs->GetNull(Rs->Fields()->Items(C), Rec), Row[C]) << "column " << C;
  }
  void* Second = TBlockManager::GetRecordPtr(Rs->GetCurrentItem()->Prev);
  EXPECT_EQ(Rs->GetBlob(Rs->Fields()->Items(3), Second)->Size(), 0u);
}

TEST_F(ProviderRecordSetTest, ChangedBitsOnlyWithInsertAllSetFields) {
  // The data and the null indicators (one byte a field, or the provider's
  // own width).
  int Plain = -1;
  for (bool InsertAll : {true, false}) {
    TObjectPtr<TCRRecordSet> Rs = NewRecordSet(u"SELECT id, i, s FROM renovo_access_v");
    Rs->SetProp(prInsertAllSetFields, Variant(InsertAll));
    Rs->Open();
    void* Rec = nullptr;
    Rs->AllocRecBuf(Rec);
    auto FreeRec = ScopeFinally([&] { Rs->FreeRecBuf(Rec); });
    Rs->GetNextRecord(Rec);
    TFieldDesc* S = Rs->Fields()->Items(2);
    Rs->SetChanged(S, Rec, true);
    EXPECT_EQ(Rs->GetChanged(S, Rec), InsertAll);
    if (InsertAll) {
      Plain = Rs->DataSize() + Rs->GetIndicatorSize();
      EXPECT_EQ(Rs->ChangedIndicatorOffset(), Plain);
      EXPECT_EQ(Rs->RecordSize(), (Plain + 1 + 1) / 2 * 2);
    } else {
      EXPECT_EQ(Rs->ChangedIndicatorOffset(), -1);
      EXPECT_EQ(Rs->RecordSize(), (Plain + 1) / 2 * 2);
    }
  }
}

} // namespace
} // namespace renovo
