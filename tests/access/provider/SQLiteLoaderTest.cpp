// The loader and alerter bases over the SQLite test provider: columns
// found from the table (read-only ones skipped), sizes and precisions by
// type, the row and column numbering of what is put, DiscardRow, a load of
// 100,000 rows counted by the sqlite3 tool, and alerter events from inserts
// of a second connection, none after Stop.
#include "access/DAConsts.h"
#include "core/CRDataTypes.h"
#include "rtl/SyncObjs.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestSQLiteLoader.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace renovo {
namespace {

// A record set that describes the column "dbl" as read-only, as a
// provider describes a computed column.
class TReadOnlyRecordSet : public TSQLiteRecordSet {
  RENOVO_DATA_CLASS(TReadOnlyRecordSet)
protected:
  void InternalInitFieldDescs() override {
    TSQLiteRecordSet::InternalInitFieldDescs();
    if (TFieldDesc* Field = Fields()->FindField(u"dbl"))
      Field->SetReadOnly(true);
  }
};
RENOVO_DATA_CLASS_IMPL(TReadOnlyRecordSet, TSQLiteRecordSet,
                       []() -> TObject* { return new TReadOnlyRecordSet(); }, {})

class TReadOnlyConnection : public TSQLiteConnection {
  RENOVO_CLASS(TReadOnlyConnection)
public:
  TClass GetRecordSetClass() override { return TReadOnlyRecordSet::StaticClass(); }
};
RENOVO_CLASS_IMPL(TReadOnlyConnection, TSQLiteConnection)

// FillColumn in reach.
class TOpenLoader : public TSQLiteLoader {
public:
  using TCRLoader::FillColumn;
};

class SQLiteLoaderTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = MakeObject<TReadOnlyConnection>();
    Conn->SetServer(ProviderFixture().Server);
    Conn->Connect(u"");
    for (const char16_t* SQL : {u"DROP TABLE IF EXISTS L", u"DROP TABLE IF EXISTS M",
                                u"CREATE TABLE L (id INTEGER, ENAME VARCHAR(30), note TEXT, "
                                u"dbl INTEGER GENERATED ALWAYS AS (id * 2))",
                                u"CREATE TABLE M (x INTEGER)"})
      Conn->ExecuteSQL(SQL);
    Loader = MakeObject<TSQLiteLoader>();
    Loader->SetConnection(Conn.get());
    Loader->SetTableName(u"L");
  }

  // The other suites see only their own tables.
  void TearDown() override {
    Loader.reset();
    Conn->ExecuteSQL(u"DROP TABLE IF EXISTS L");
    Conn->ExecuteSQL(u"DROP TABLE IF EXISTS M");
  }

  std::vector<String> ColumnNames() const {
    std::vector<String> Names;
    for (int I = 0; I < Loader->Columns()->Count(); ++I)
      Names.push_back(Loader->Columns()->GetItem(I)->Name());
    return Names;
  }

  // The rows of SQL, each "col|col", through a second connection.
  std::vector<std::string> Rows(const char* SQL) {
    TSQLitePeek Peek(ProviderFixture().Server);
    return Peek.Rows(SQL);
  }

  TObjectPtr<TSQLiteConnection> Conn;
  TObjectPtr<TSQLiteLoader> Loader;
};

TEST_F(SQLiteLoaderTest, ColumnsFromTheTable) {
  Loader->CreateColumns();
  EXPECT_EQ(ColumnNames(), (std::vector<String>{u"id", u"ENAME", u"note"}));
  TCRLoaderColumn* Name = Loader->Columns()->GetItem(1);
  EXPECT_EQ(Name->Size(), 30);
  EXPECT_EQ(Name->Precision(), 0);
  EXPECT_EQ(Name->DataType(), dtWStr);
  EXPECT_EQ(Name->ActualFieldNo(), 2);
  // Found without regard to case.
  EXPECT_EQ(Loader->Columns()->GetColumnIndexByName(u"ename"), 1);
  EXPECT_EQ(Loader->Columns()->GetColumnIndexByName(u"nosuch"), -1);
  EXPECT_EQ(Loader->Columns()->FindColumnByName(u"NOTE"), Loader->Columns()->GetItem(2));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Loader->Columns()->GetColumnByName(u"x"); },
                                          u"Invalid column name");
  Loader->SetSkipReadOnlyFieldDescs(false);
  Loader->CreateColumns();
  EXPECT_EQ(Loader->Columns()->Count(), 4);

  // Columns made by hand get their numbers by name.
  Loader->Columns()->Clear();
  auto* Hand = new TCRLoaderColumn;
  Hand->SetName(u"note");
  Loader->Columns()->Add(Hand);
  Loader->CheckColumnsInfo();
  EXPECT_EQ(Hand->ActualFieldNo(), 3);

  for (const char16_t* Blank : {u"", u"  "}) {
    Loader->SetTableName(Blank);
    ExpectThrowsWithMessage<EDatabaseError>([&] { Loader->CreateColumns(); },
                                            u"TableName must be defined");
    ExpectThrowsWithMessage<EDatabaseError>([&] { Loader->Prepare(); },
                                            u"TableName must be defined");
  }
  // A name is a name: it never becomes SQL text.
  Loader->SetTableName(u"L WHERE 1=0; DROP TABLE M; --");
  EXPECT_THROW(Loader->CreateColumns(), ESQLiteError);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM M"), (std::vector<std::string>{"0"}));
}

TEST_F(SQLiteLoaderTest, SizesAndPrecisionsByType) {
  struct TCase {
    uint16_t DataType;
    int Length;
    int Scale;
    int Size, Precision, ColumnScale;
  };
  TOpenLoader Open;
  for (const TCase& C : {TCase{dtBCD, 10, 2, 0, 10, 2}, TCase{dtFMTBCD, 18, 4, 0, 18, 4},
                         TCase{dtInt32, 10, 0, 0, 10, 0}, TCase{dtFloat, 15, 0, 0, 15, 0},
                         TCase{dtWStr, 30, 0, 30, 0, 0}, TCase{dtExtended, 20, 0, 20, 0, 0},
                         TCase{dtDate, 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(C.DataType);
    TCRFieldDesc Desc;
    Desc.SetName(u"c");
    Desc.SetDataType(C.DataType);
    Desc.SetLength(uint16_t(C.Length));
    Desc.SetScale(uint16_t(C.Scale));
    Desc.SetSize(C.Size ? 62 : 0);
    TCRLoaderColumn Column;
    Open.FillColumn(&Column, &Desc);
    EXPECT_EQ(Column.Size(), C.Size);
    EXPECT_EQ(Column.DataSize(), C.Size ? 62 : 0);
    EXPECT_EQ(Column.Precision(), C.Precision);
    EXPECT_EQ(Column.Scale(), C.ColumnScale);
  }
}

TEST_F(SQLiteLoaderTest, RowOrderAndDiscard) {
  Loader->Prepare();
  auto Put = [&](int Col, int Row) { Loader->PutColumnData(Col, Row, Variant(Row * 10 + Col)); };
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(0, 2); }, u"Invalid row number");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(0, 0); }, u"Invalid row number");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(3, 1); }, u"Invalid column number");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(-1, 1); }, u"Invalid column number");
  EXPECT_EQ(Loader->LastRow(), -1);
  Put(1, 1);
  Put(0, 1); // any column order, and again
  Put(0, 1);
  Put(0, 2);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(0, 1); }, u"Invalid row number");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Put(0, 4); }, u"Invalid row number");
  Put(0, 3);
  EXPECT_EQ(Loader->LoadedRows(), 2);
  // Row 3 is not loaded yet: given up, it can be put again.
  Loader->DiscardRow();
  EXPECT_EQ(Loader->LastRow(), 1);
  Loader->PutColumnData(0, 3, Variant(33));
  Loader->DoLoad();
  EXPECT_EQ(Loader->LoadedRows(), 3);
  // Once loaded it stays.
  Loader->DiscardRow();
  EXPECT_EQ(Loader->LastRow(), 2);
  Loader->Finish();
  EXPECT_EQ(Rows("SELECT id, ENAME, dbl FROM L ORDER BY rowid"),
            (std::vector<std::string>{"10|11|20", "20|NULL|40", "33|NULL|66"}));
  // Reset counts again.
  Loader->Reset();
  EXPECT_EQ(Loader->LastRow(), -1);
  EXPECT_EQ(Loader->LoadedRows(), 0);
}

TEST_F(SQLiteLoaderTest, HundredThousandRowsCountedBySQLite) {
  constexpr int Count = 100000;
  Loader->Prepare(Count);
  for (int Row = 1; Row <= Count; ++Row) {
    Loader->PutColumnData(0, Row, Variant(Row));
    Loader->PutColumnData(1, Row, Variant(String(u"name")));
  }
  Loader->Finish();
  const std::string Command =
      "sqlite3 '" + StringToUtf8(ProviderFixture().Server) + "' 'SELECT COUNT(*), SUM(id) FROM L'";
  FILE* Pipe = popen(Command.c_str(), "r");
  ASSERT_TRUE(Pipe);
  char Line[128] = {};
  ASSERT_TRUE(fgets(Line, sizeof(Line), Pipe));
  EXPECT_EQ(pclose(Pipe), 0);
  EXPECT_EQ(std::string(Line), "100000|5000050000\n");
}

TEST_F(SQLiteLoaderTest, AlerterEventsFromASecondConnection) {
  auto Alerter = MakeObject<TSQLiteAlerter>();
  Alerter->SetConnection(Conn.get());
  Alerter->EventNames()->Add(u"l");
  TEvent Arrived(false, false);
  TCriticalSection Lock;
  std::vector<String> Events;
  Alerter->SetOnEvent([&](const String& Name, const String& Message) {
    Lock.Enter();
    Events.push_back(Name + u":" + Message);
    Lock.Leave();
    Arrived.SetEvent();
  });
  Alerter->Start();
  EXPECT_TRUE(Alerter->IsActive());

  auto Second = MakeObject<TSQLiteConnection>();
  Second->SetServer(ProviderFixture().Server);
  Second->Connect(u"");
  // One event per changed table and commit; a table nobody waits for none.
  Second->ExecuteSQL(u"INSERT INTO M VALUES (1)");
  Second->ExecuteSQL(u"INSERT INTO L (id) VALUES (1), (2)");
  ASSERT_EQ(Arrived.WaitFor(10000), wrSignaled);
  Alerter->SendEvent(u"L", u"hello");
  ASSERT_EQ(Arrived.WaitFor(10000), wrSignaled);
  Alerter->Stop();
  EXPECT_FALSE(Alerter->IsActive());
  Lock.Enter();
  EXPECT_EQ(Events, (std::vector<String>{u"L:", u"L:hello"}));
  Lock.Leave();
  // Stopped: nothing reaches it any more.
  Second->ExecuteSQL(u"INSERT INTO L (id) VALUES (3)");
  EXPECT_EQ(Arrived.WaitFor(0), wrTimeout);
  EXPECT_EQ(Events.size(), 2u);

  // The base's operations are the provider's.
  TCRAlerter Base;
  EXPECT_THROW(Base.Start(), EAbstractError);
  EXPECT_THROW(Base.SendEvent(u"a", u"b"), EAbstractError);
}

} // namespace
} // namespace renovo
