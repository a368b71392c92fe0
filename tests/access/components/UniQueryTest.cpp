// The universal query over the provider fixture: option lines reaching the
// lower record set, the fetch-all lock (also around a quick open and its
// restore), the fixed transaction and the provider-support transaction,
// object fields, macro expansion of its text and of its editors' clauses,
// library errors arriving wrapped, rows fetched from a cursor that a
// statement opened, the update command the generator's service names,
// encrypted columns (the query's encryption settings and EncryptTable), and
// a link cut at each reply of a fetch and at each step of a transaction.
#include "access/CRConnectionPool.h"
#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/access/components/UniComponentTest.h"

namespace renovo {
namespace {

// The text editors, reachable from the test.
class TEditingQuery : public TUniQuery {
public:
  using TUniQuery::SQLAddWhere;
  using TUniQuery::SQLSetOrderBy;
  using TUniQuery::TUniQuery;
};

class UniQueryTest : public TUniComponentTest {
protected:
  void SetUp() override {
    TUniComponentTest::SetUp();
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (1, 'a')");
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (2, 'b')");
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (3, 'c')");
    Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(u"SELECT id, name FROM renovo_access_t ORDER BY id");
  }
  TCRRecordSet* RecordSet() const { return Query->GetIRecordSet(); }

  TObjectPtr<TUniQuery> Query;
};

TEST_F(UniQueryTest, FetchAllOptionLineReachesTheRecordSet) {
  Query->SetFetchRows(1);
  Query->SpecificOptions()->SetValues(Option(u"FetchAll"), u"True");
  Query->Open();
  ASSERT_TRUE(RecordSet());
  EXPECT_TRUE(Query->FetchAll());
  EXPECT_TRUE(Query->Fetched());
  // The lines of an open query do not change.
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Query->SpecificOptions()->SetValues(Option(u"FetchAll"), u"False"); },
      u"Cannot perform this operation on an open dataset");
  Query->Close();
  Query->SpecificOptions()->SetValues(Option(u"FetchAll"), u"False");
  Query->Open();
  EXPECT_FALSE(Query->FetchAll());
}

TEST_F(UniQueryTest, SetFetchAllUnderTheLock) {
  Query->SetLockFetchAll(true);
  Query->SetFetchAll(true);
  EXPECT_TRUE(Query->FetchAll());
  EXPECT_TRUE(Query->LockFetchAll());
  // The lock is on again: the delivered option line cannot turn it off.
  Query->SpecificOptions()->SetValues(Option(u"FetchAll"), u"False");
  Query->Open();
  EXPECT_TRUE(Query->FetchAll());
  Query->Close();
  Query->SetLockFetchAll(false);
  Query->SetFetchAll(false);
  EXPECT_FALSE(Query->FetchAll());
}

// QuickOpen opens with one row to a fetch and the lock on, so that the
// FetchAll option line does not fetch the whole table; after it and after
// Restore the lock is as it was, so that a line given later reaches the
// record set again unless the lock was on before.
TEST_F(UniQueryTest, QuickOpenAndRestoreHoldTheLockOnlyMeanwhile) {
  for (const bool Locked : {false, true}) {
    SCOPED_TRACE(Locked ? "locked before" : "unlocked before");
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(u"SELECT id, name FROM renovo_access_t ORDER BY id");
    // One row to a fetch: an open without FetchAll leaves rows unread on
    // every provider, whatever a provider's fetch learns of the end.
    Q->SetFetchRows(1);
    Q->SetLockFetchAll(Locked);
    Q->SpecificOptions()->SetValues(Option(u"FetchAll"), u"True");
    TQuickOpenInfo Info;
    Q->QuickOpen(Info);
    ASSERT_TRUE(Q->Active());
    EXPECT_FALSE(Q->FetchAll());
    EXPECT_FALSE(Q->Fetched());
    EXPECT_EQ(Q->LockFetchAll(), Locked);
    Q->Restore(Info);
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->LockFetchAll(), Locked);
    // The line given again reaches the record set at the next open.
    Q->SpecificOptions()->SetValues(Option(u"FetchAll"), u"False");
    Q->SpecificOptions()->SetValues(Option(u"FetchAll"), u"True");
    Q->Open();
    EXPECT_EQ(Q->FetchAll(), !Locked);
    EXPECT_EQ(Q->Fetched(), !Locked);
  }
}

// The transaction the query started with stays its own while it is open.
TEST_F(UniQueryTest, TransactionIsFixedWhileOpen) {
  TDATransaction* First = Query->UsedTransaction();
  ASSERT_TRUE(First);
  auto Second = MakeObject<TUniTransaction>(nullptr);
  Second->SetDefaultConnection(Conn.get());
  Query->Open();
  Conn->SetDefaultTransaction(Second.get());
  EXPECT_EQ(Query->UsedTransaction(), First);
  Query->Close();
  // A record set that prepared itself for the open keeps it prepared.
  EXPECT_EQ(Query->UsedTransaction(), Query->Prepared() ? First : Second.get());
  Query->UnPrepare();
  EXPECT_EQ(Query->UsedTransaction(), Second.get());
  Conn->SetDefaultTransaction(nullptr);
}

// The provider-support transaction is the one updates use, the
// connection's own default giving way to the DefaultTransaction set later.
TEST_F(UniQueryTest, ProviderSupportTransaction) {
  if (!ProviderFixture().StartsTransactions)
    GTEST_SKIP() << "the server starts no transactions";
  EXPECT_FALSE(Query->ProviderInTransaction());
  Query->ProviderStartTransaction();
  EXPECT_TRUE(Query->ProviderInTransaction());
  EXPECT_TRUE(Conn->InTransaction());
  Conn->Rollback();
  EXPECT_FALSE(Query->ProviderInTransaction());

  // Opened under the connection's own default transaction, which stays
  // fixed for reading; the provider support takes the user's.
  Query->Open();
  auto Second = MakeObject<TUniTransaction>(nullptr);
  Second->SetDefaultConnection(Conn.get());
  Conn->SetDefaultTransaction(Second.get());
  ASSERT_NE(Query->UsedTransaction(), Second.get());
  EXPECT_FALSE(Query->ProviderInTransaction());
  Query->ProviderStartTransaction();
  EXPECT_TRUE(Second->Active());
  EXPECT_TRUE(Query->ProviderInTransaction());
  Second->Rollback();
  Query->Close();
  Conn->SetDefaultTransaction(nullptr);
}

TEST_F(UniQueryTest, ObjectOfAScalarField) {
  Query->SetSQLText(u"SELECT id, name FROM renovo_access_t WHERE id > 5");
  Query->Open();
  EXPECT_EQ(Query->GetObject(u"name"), nullptr); // no current record
  Query->Close();
  Query->SetSQLText(u"SELECT id, name FROM renovo_access_t ORDER BY id");
  Query->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->GetObject(u"name"); },
                                          u"Field type should be Object");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->GetArray(u"id"); },
                                          u"Field type should be Array");
}

TEST_F(UniQueryTest, TextIsExpandedAndErrorsWrapped) {
  Conn->Macros()->Add(u"T", u"renovo_access_t");
  Query->SetSQLText(u"SELECT name FROM {T} WHERE id = :id");
  Query->ParamByName(u"id")->SetAsInteger(2);
  Query->Open();
  EXPECT_EQ(Query->FieldByName(u"name")->AsString(), u"b");
  Query->Close();
  // A changed macro reaches the next open.
  Conn->MacroByName(u"T")->SetValue(u"renovo_missing_table");
  try {
    Query->Open();
    ADD_FAILURE() << "opened";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_FALSE(E.InnerError()->InheritsFrom(EUniError::StaticClass()));
  }
  EXPECT_FALSE(Query->Active());
}

// The ORDER BY editor expands the connection's macros in the list, as the
// WHERE editor does in its condition; without a provider neither expands.
TEST_F(UniQueryTest, OrderByAndWhereEditorsExpandMacros) {
  Conn->Macros()->Add(u"K", u"name");
  auto Editing = MakeObject<TEditingQuery>(nullptr);
  Editing->SetConnection(Conn.get());
  const String Text = u"SELECT id, name FROM renovo_access_t ORDER BY id";
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u"{K};id DESC"),
            u"SELECT id, name FROM renovo_access_t ORDER BY name,id DESC");
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u""), u"SELECT id, name FROM renovo_access_t");
  EXPECT_EQ(Editing->SQLSetOrderBy(u"SELECT id FROM renovo_access_t", u"{K}"),
            u"SELECT id FROM renovo_access_t ORDER BY name");
  EXPECT_EQ(Editing->SQLAddWhere(Text, u"{K} = 'b'"),
            u"SELECT id, name FROM renovo_access_t\r\nWHERE name = 'b'  ORDER BY id");
  // The edited texts run.
  Editing->SetSQLText(Editing->SQLSetOrderBy(Text, u"{K} DESC"));
  Editing->Open();
  EXPECT_EQ(Editing->FieldByName(u"name")->AsString(), u"c");
  Editing->Close();
  Editing->SetSQLText(Editing->SQLAddWhere(Text, u"{K} <> 'a'"));
  Editing->Open();
  EXPECT_EQ(Editing->RecordCount(), 2);
  Editing->Close();

  auto NoProvider = MakeObject<TUniConnection>(nullptr);
  NoProvider->Macros()->Add(u"K", u"name");
  Editing->SetConnection(NoProvider.get());
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u"{K}"),
            u"SELECT id, name FROM renovo_access_t ORDER BY {K}");
  EXPECT_EQ(Editing->SQLAddWhere(u"SELECT id FROM renovo_access_t", u"{K} = 1"),
            u"SELECT id FROM renovo_access_t\r\nWHERE {K} = 1 ");
  Editing->SetConnection(nullptr);
}

// Cursor columns get TDACursorField; the same cursor changes nothing.
TEST_F(UniQueryTest, CursorFieldClass) {
  EXPECT_EQ(Query->FieldClassOfType(ftCursor), TDACursorField::StaticClass());
  EXPECT_EQ(Query->FieldClassOfType(ftInteger), DefaultFieldClass(ftInteger));
  TDACursorField Field(nullptr);
  EXPECT_EQ(Field.DataType(), ftCursor);

  Query->Open();
  TCRCursor* Before = Query->GetCursor();
  Query->SetCursor(Before);
  EXPECT_TRUE(Query->Active());
  EXPECT_EQ(Query->GetCursor(), Before);
}

// A cursor that a statement opened, given to the query (as the statement's
// TUniCursor), is what the query's next open fetches.
TEST_F(UniQueryTest, OpensACursorAStatementReturned) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (Fixture.OpenCursorSQL.empty())
    GTEST_SKIP() << "the provider's statements give no cursors";
  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(Fixture.OpenCursorSQL);
  TUniParam* Param = SQL->ParamByName(u"c");
  Param->SetDataType(ftCursor);
  Param->SetParamType(ptOutput);
  SQL->Execute();
  TCRCursor* Cursor = Param->AsCursor();
  ASSERT_TRUE(Cursor);

  // The query's own text gives one row; the cursor three.
  Query->SetSQLText(u"SELECT id, name FROM renovo_access_t WHERE id = 3");
  Query->Open();
  Query->SetCursor(Cursor);
  EXPECT_FALSE(Query->Active());
  EXPECT_EQ(Query->GetCursor(), Cursor);
  // The same cursor again changes nothing.
  Query->SetCursor(Cursor);
  Query->Open();
  std::vector<std::string> Got;
  for (; !Query->Eof(); Query->Next())
    Got.push_back(StringToUtf8(Query->FieldByName(u"id")->AsString() + u"|" +
                               Query->FieldByName(u"name")->AsString()));
  EXPECT_EQ(Got, (std::vector<std::string>{"1|a", "2|b", "3|c"}));
  Query->Close();
  // The query holds its own reference: the statement may let go first.
  SQL = nullptr;
  EXPECT_EQ(Query->GetCursor(), Cursor);
  Query->SetCursor(nullptr);
  EXPECT_EQ(Query->GetCursor(), Query->GetICommand()->GetCursor());
}

// The generator's service names the lower command of the update query the
// update engine runs: none before a statement, then the command of the
// statement just run, for each kind its own.
TEST_F(UniQueryTest, GeneratorServiceGivesTheUpdateCommand) {
  Query->SetKeyFields(u"id");
  Query->Open();
  TSQLGeneratorService* Service = Query->GetDataSetService()->SQLGenerator()->Service();
  EXPECT_EQ(Service->GetUpdateCommand(), nullptr);
  Query->Edit();
  Query->FieldByName(u"name")->SetAsString(u"x");
  Query->Post();
  TCRCommand* Update = Service->GetUpdateCommand();
  ASSERT_TRUE(Update);
  EXPECT_EQ(Update->GetConnection(), TDBAccessUtils::GetIConnection(Conn.get()));
  EXPECT_EQ(UpperCase(Update->SQL()).rfind(u"UPDATE", 0), 0u);
  Query->Append();
  Query->FieldByName(u"id")->SetAsInteger(4);
  Query->FieldByName(u"name")->SetAsString(u"d");
  Query->Post();
  TCRCommand* Insert = Service->GetUpdateCommand();
  ASSERT_TRUE(Insert);
  EXPECT_NE(Insert, Update);
  EXPECT_EQ(UpperCase(Insert->SQL()).rfind(u"INSERT", 0), 0u);
  Query->Close();
  EXPECT_EQ(Rows(u"SELECT id, name FROM renovo_access_t ORDER BY id"),
            (std::vector<std::string>{"1|x", "2|b", "3|c", "4|d"}));
}

// The link to the server cut at each reply of the server while a query
// reads 2,000 rows ten at a time, and while one reads rows whose BLOBs each
// come by a call of their own, with failover on and off. A cut in the open
// is repeated by a reconnect where failover is on (the connection-lost
// handler told of an open), and the query reads every row; any other cut
// raises the connection's fatal error and leaves the connection closed,
// without asking the handler (a half-read cursor does not survive a
// reconnect), and it connects and opens again. The error's disconnect used
// to free the block a fetch was filling while the fetch still held it; the
// open's own preparation vetoed its reconnect; a BLOB's read left the
// connection counting itself connected.
TEST_F(UniQueryTest, LinkCutAtEveryReplyOfAFetch) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.OpenCuttableLink)
    GTEST_SKIP() << "the provider reaches its database over no link";
  for (int Id = 4; Id <= 10; ++Id)
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(Id) + u", 'r')");
  for (int Have = 10; Have < 1280; Have *= 2)
    Exec(u"INSERT INTO renovo_access_t (id, name) SELECT id + " + IntToStr(Have) +
         u", name FROM renovo_access_t");
  Exec(u"INSERT INTO renovo_access_t (id, name) SELECT id + 1280, name FROM renovo_access_t "
       u"WHERE id <= 720");
  constexpr int BlobRows = 24;
  {
    auto Insert = MakeObject<TUniSQL>(nullptr);
    Insert->SetConnection(Conn.get());
    Insert->SetSQLText(u"INSERT INTO renovo_access_l (id, data) VALUES (:id, :data)");
    Insert->ParamByName(u"data")->SetDataType(ftBlob);
    for (int Id = 1; Id <= BlobRows; ++Id) {
      Insert->ParamByName(u"id")->SetAsInteger(Id);
      static_cast<TUniBlob*>(Insert->ParamByName(u"data")->ParamObject())
          ->SetAsBytes(TBytes(3000, static_cast<uint8_t>(Id)));
      Insert->Execute();
    }
  }
  CommitPending(TDBAccessUtils::GetIConnection(Conn.get()));

  struct Case {
    const char16_t* SQL;
    int Rows;
  };
  const Case Cases[] = {
      {u"SELECT id, name FROM renovo_access_t ORDER BY id", 2000},
      {u"SELECT id, data FROM renovo_access_l ORDER BY id", BlobRows},
  };
  const std::unique_ptr<TCuttableLink> Link = Fixture.OpenCuttableLink();
  for (const Case& C : Cases) {
    for (const bool Failover : {false, true}) {
      SCOPED_TRACE(StringToUtf8(String(C.SQL)) + (Failover ? ", failover" : ""));
      std::vector<TConnLostCause> Lost; // what the handler was told
      const auto Connected = [&] {
        auto Result = NewUniConnection(Fixture);
        Result->SetServer(Link->Server());
        Result->Options()->SetLocalFailover(Failover);
        Result->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode&) {
          Lost.push_back(Cause);
        });
        Result->Connect();
        return Result;
      };
      const auto Reading = [&](TUniConnection* On) {
        auto Result = MakeObject<TUniQuery>(nullptr);
        Result->SetConnection(On);
        Result->SetFetchRows(10);
        Result->SetSQLText(C.SQL);
        return Result;
      };
      // Reads the rest of the rows, each value whole; the rows read.
      const auto ReadAll = [](TUniQuery* Q) {
        int Count = 0;
        for (; !Q->Eof(); Q->Next()) {
          EXPECT_EQ(Q->Fields()->Fields(0)->AsInteger(), Count + 1);
          TField* Value = Q->Fields()->Fields(1);
          EXPECT_FALSE(Value->IsNull());
          if (Value->IsBlob()) {
            EXPECT_EQ(Value->AsBytes(), TBytes(3000, static_cast<uint8_t>(Count + 1)));
          }
          ++Count;
        }
        return Count;
      };
      // Where the replies of the open and of the fetches that follow it lie.
      int Start = 0, Opened = 0, End = 0;
      {
        auto Clean = Connected();
        auto Q = Reading(Clean.get());
        Start = Link->Replies();
        Q->Open();
        Opened = Link->Replies();
        EXPECT_EQ(ReadAll(Q.get()), C.Rows);
        End = Link->Replies();
      }
      ASSERT_GT(End - Opened, 2) << "a fetch of several blocks";
      int AskedAfterOpen = 0;
      for (int Reply = Start + 1; Reply <= End; ++Reply) {
        // The replies of a long run of blocks are alike, and each cut reads
        // the rows before it again: in the middle of the run every tenth.
        if (Reply > Opened + 10 && Reply <= End - 10 && (Reply - Opened) % 10 != 0)
          continue;
        SCOPED_TRACE("cut at reply " + std::to_string(Reply));
        auto Cut = Connected();
        ASSERT_EQ(Link->Replies(), Start);
        Link->CutAtReply(Reply);
        Lost.clear();
        auto Q = Reading(Cut.get());
        const bool Repeats = Failover && Reply <= Opened;
        try {
          Q->Open();
          const int Count = ReadAll(Q.get());
          EXPECT_TRUE(Repeats) << "no error";
          EXPECT_EQ(Count, C.Rows);
          EXPECT_TRUE(Q->Active());
          EXPECT_EQ(Lost, std::vector<TConnLostCause>{clOpen});
          continue;
        } catch (const EDAError& E) {
          EXPECT_FALSE(Repeats) << StringToUtf8(E.Message());
          EXPECT_TRUE(E.IsFatalError()) << StringToUtf8(E.Message());
        }
        // No operation that repeats was cut: the handler is asked only
        // where no cursor is left half read (the BLOBs of the last block),
        // told of no cause, and the preset gives up.
        EXPECT_LE(Lost.size(), 1u);
        for (const TConnLostCause Cause : Lost)
          EXPECT_EQ(Cause, clUnknown);
        AskedAfterOpen += int(Lost.size());
        EXPECT_FALSE(Cut->Connected());
        EXPECT_FALSE(Q->Active());
        // Closed, not broken: it opens again on a new session.
        Cut->Connect();
        Q->Open();
        EXPECT_EQ(ReadAll(Q.get()), C.Rows);
      }
      // A BLOB's read that lost the link reached the handler.
      EXPECT_EQ(AskedAfterOpen > 0, Failover && C.SQL == Cases[1].SQL);
    }
  }
}

// The link cut at each reply of a connect, with failover off and on, and
// with an error handler that hides every error: the connect raises the
// connection's fatal error (or the silent abort of the hidden one), never
// reports a session that is closed, and the connection connects again. The
// session's set-up used to swallow a lost link's error in its query of the
// session's settings, and a hidden one there let the connect go on over
// the closed session.
TEST_F(UniQueryTest, LinkCutAtEveryReplyOfAConnect) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.OpenCuttableLink)
    GTEST_SKIP() << "the provider reaches its database over no link";
  const std::unique_ptr<TCuttableLink> Link = Fixture.OpenCuttableLink();
  enum TMode { mNoFailover, mFailover, mHidden };
  for (const TMode Mode : {mNoFailover, mFailover, mHidden}) {
    SCOPED_TRACE(Mode == mNoFailover ? "no failover" : Mode == mFailover ? "failover" : "hidden");
    const auto Linked = [&] {
      auto Result = NewUniConnection(Fixture);
      Result->SetServer(Link->Server());
      Result->Options()->SetLocalFailover(Mode == mFailover);
      if (Mode == mHidden)
        Result->SetOnError([](TObject*, const EDAError&, bool& Fail) { Fail = false; });
      return Result;
    };
    int End = 0;
    {
      auto Clean = Linked();
      Clean->Connect();
      End = Link->Replies();
    }
    for (int Reply = 1; Reply <= End; ++Reply) {
      SCOPED_TRACE("cut at reply " + std::to_string(Reply));
      auto Cut = Linked();
      Link->CutAtReply(Reply);
      try {
        Cut->Connect();
        ADD_FAILURE() << "no error";
      } catch (const EAbort&) {
        EXPECT_EQ(Mode, mHidden);
      } catch (const Exception& E) {
        const auto* Error = dynamic_cast<const EDAError*>(&E);
        ASSERT_NE(Error, nullptr) << StringToUtf8(E.Message());
        EXPECT_TRUE(Error->IsFatalError()) << StringToUtf8(E.Message());
      }
      EXPECT_FALSE(Cut->Connected());
      Cut->Connect();
      EXPECT_TRUE(Cut->Connected());
    }
  }
}

// A query of rows from id 100 on, open with cached updates, holding an
// update of row 100 to 'U', the delete of row 101 and the insert of row
// 102 'i', in this order, not yet applied.
static TObjectPtr<TUniQuery> CachedChanges(TUniConnection* On) {
  auto Q = MakeObject<TUniQuery>(nullptr);
  Q->SetConnection(On);
  Q->SetCachedUpdates(true);
  Q->SetSQLText(u"SELECT id, name FROM renovo_access_t WHERE id >= 100 ORDER BY id");
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"name")->SetAsString(u"U");
  Q->Post();
  Q->Next();
  Q->Delete();
  Q->Append();
  Q->FieldByName(u"id")->SetAsInteger(102);
  Q->FieldByName(u"name")->SetAsString(u"i");
  Q->Post();
  return Q;
}

// Where a clean run of a transaction's work stands on the link: the
// replies so far after each call of it that commits, and the replies up to
// which a cut is repeated by failover (0: none is).
struct TWorkMarks {
  std::vector<int> Commits;
  int RepeatedUpTo = 0;
  // Up to here a cut may be repeated (the start of a transaction, which
  // repeats a cut before the server began the transaction).
  int MayRepeatUpTo = 0;
};

// The link cut at each reply and at each request of a transaction's work,
// with failover off and on: an explicit start, a statement and the commit;
// a connection's ApplyUpdates of a cached update, delete and insert; a data
// set's own ApplyUpdates of them in an explicit transaction, without
// AutoCommit before a COMMIT, and committed as each runs. A run ends either
// with the work done and every change stored once, or with the lost link's
// error and the rows as the server committed them, read on another
// session: every commit whose request reached the server. Failover repeats
// only what the server kept nothing of: a cut in the start of an explicit
// transaction before the server began it, a cut in the data set's apply
// without AutoCommit, and a cut before the commit of the connection's
// ApplyUpdates, each repeating its whole apply; the commit's cut ends that
// apply with the error that says its outcome is unknown, the connection
// restored and every change pending again, for the caller to apply again or
// drop. A repeated apply used to
// send only what the lost pass had not sent; a lost link in an explicit
// transaction used to leave the connection connected for good; one while an
// apply bound its update statement to the connection leaked the statement.
TEST_F(UniQueryTest, LinkCutAtEveryStepOfATransaction) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.OpenCuttableLink || !Fixture.StartsTransactions)
    GTEST_SKIP() << "the provider reaches its database over no link";
  const std::unique_ptr<TCuttableLink> Link = Fixture.OpenCuttableLink();
  using TRows = std::vector<std::string>;
  const TRows Before = {"100|u", "101|d"};
  const TRows Applied = {"100|U", "102|i"};
  struct Case {
    const char* Name;
    void (*Work)(TUniConnection* On, TUniQuery* Q, const TCuttableLink& L, TWorkMarks& M);
    // The rows after each commit of the work.
    std::vector<TRows> Committed;
  };
  const Case Cases[] = {
      {"StartTransaction, a statement, Commit",
       [](TUniConnection* On, TUniQuery*, const TCuttableLink& L, TWorkMarks& M) {
         On->StartTransaction();
         M.MayRepeatUpTo = L.Replies();
         auto Insert = MakeObject<TUniSQL>(nullptr);
         Insert->SetConnection(On);
         Insert->SetSQLText(u"INSERT INTO renovo_access_t (id, name) VALUES (102, 'i')");
         Insert->Execute();
         On->Commit();
         M.Commits.push_back(L.Replies());
       },
       {{"100|u", "101|d", "102|i"}}},
      {"a connection's ApplyUpdates",
       [](TUniConnection* On, TUniQuery* Q, const TCuttableLink& L, TWorkMarks& M) {
         // The commit is the apply's last call.
         On->ApplyUpdates({Q});
         M.Commits.push_back(L.Replies());
         M.RepeatedUpTo = L.Replies() - 1;
       },
       {Applied}},
      {"a data set's ApplyUpdates in a transaction",
       [](TUniConnection* On, TUniQuery* Q, const TCuttableLink& L, TWorkMarks& M) {
         On->StartTransaction();
         M.MayRepeatUpTo = L.Replies();
         Q->ApplyUpdates();
         On->Commit();
         M.Commits.push_back(L.Replies());
         Q->CommitUpdates();
       },
       {Applied}},
      {"a data set's ApplyUpdates without AutoCommit, then a COMMIT",
       [](TUniConnection* On, TUniQuery* Q, const TCuttableLink& L, TWorkMarks& M) {
         // The changes wait in the session's transaction.
         Q->SetAutoCommit(false);
         Q->ApplyUpdates();
         M.RepeatedUpTo = L.Replies();
         On->ExecSQL(u"COMMIT");
         M.Commits.push_back(L.Replies());
         Q->CommitUpdates();
       },
       {Applied}},
      {"a data set's ApplyUpdates, auto-committed",
       [](TUniConnection*, TUniQuery* Q, const TCuttableLink& L, TWorkMarks& M) {
         // Each change commits as it runs.
         Q->SetAfterUpdateExecute([&](TCustomDADataSet*, TStatementTypes, TDAParams*) {
           M.Commits.push_back(L.Replies());
         });
         auto Off = ScopeExit([&] { Q->SetAfterUpdateExecute(nullptr); });
         Q->ApplyUpdates();
         Q->CommitUpdates();
       },
       {{"100|U", "101|d"}, {"100|U"}, Applied}},
  };
  const auto Stored = [&] { return Rows(u"SELECT id, name FROM renovo_access_t WHERE id >= 100"); };
  const auto Reset = [&] {
    Exec(u"DELETE FROM renovo_access_t WHERE id >= 100");
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (100, 'u')");
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (101, 'd')");
    CommitPending(TDBAccessUtils::GetIConnection(Conn.get()));
  };
  const String Unknown = FormatRes(SApplyOutcomeUnknown, {String()});
  for (const Case& C : Cases) {
    for (const bool Failover : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Failover ? ", failover" : ""));
      int Asked = 0;  // the connection-lost handler's calls
      int Errors = 0; // the connection's error handler's calls
      const auto Connected = [&] {
        auto Result = NewUniConnection(Fixture);
        Result->SetServer(Link->Server());
        Result->Options()->SetLocalFailover(Failover);
        Result->SetOnConnectionLost(
            [&](TObject*, TComponent*, TConnLostCause, TRetryMode&) { ++Asked; });
        Result->SetOnError([&](TObject*, const EDAError&, bool&) { ++Errors; });
        Result->Connect();
        return Result;
      };
      Reset();
      int Start = 0, End = 0;
      TWorkMarks Marks;
      {
        auto Clean = Connected();
        const TObjectPtr<TUniQuery> Q = CachedChanges(Clean.get());
        Start = Link->Replies();
        C.Work(Clean.get(), Q.get(), *Link, Marks);
        End = Link->Replies();
      }
      ASSERT_EQ(Marks.Commits.size(), C.Committed.size());
      ASSERT_EQ(Stored(), C.Committed.back());
      for (const bool AtRequest : {false, true})
        for (int Step = Start + 1; Step <= End; ++Step) {
          SCOPED_TRACE((AtRequest ? "cut at request " : "cut at reply ") + std::to_string(Step));
          Reset();
          auto Cut = Connected();
          const TObjectPtr<TUniQuery> Q = CachedChanges(Cut.get());
          ASSERT_EQ(Link->Replies(), Start);
          if (AtRequest)
            Link->CutAtRequest(Step);
          else
            Link->CutAtReply(Step);
          Asked = 0;
          Errors = 0;
          // The lost link's error is handled once: nothing is asked over
          // the lost link.
          auto Once = ScopeExit([&] { EXPECT_LE(Errors, 1); });
          // The requests the server had when the link went.
          const int Heard = AtRequest ? Step - 1 : Step;
          size_t Commits = 0;
          while (Commits < Marks.Commits.size() && Marks.Commits[Commits] <= Heard)
            ++Commits;
          const TRows Expected = Commits == 0 ? Before : C.Committed[Commits - 1];
          const bool Repeats = Failover && Step <= Marks.RepeatedUpTo;
          const bool MayRepeat = Repeats || (Failover && Step <= Marks.MayRepeatUpTo);
          try {
            TWorkMarks Unused;
            C.Work(Cut.get(), Q.get(), *Link, Unused);
            EXPECT_TRUE(MayRepeat) << "no error";
            EXPECT_EQ(Asked, 1);
            EXPECT_EQ(Stored(), C.Committed.back());
            if (C.Work != Cases[0].Work) {
              EXPECT_FALSE(Q->UpdatesPending());
            }
            continue;
          } catch (const EDAError& E) {
            EXPECT_FALSE(Repeats) << StringToUtf8(E.Message());
            EXPECT_TRUE(E.IsFatalError()) << StringToUtf8(E.Message());
            EXPECT_EQ(E.ErrorCode(), Link->LostLinkError()) << StringToUtf8(E.Message());
            const bool InDoubt =
                Failover && Step == Marks.RepeatedUpTo + 1 && C.Work == Cases[1].Work;
            EXPECT_EQ(E.Message().rfind(Unknown, 0) == 0, InDoubt) << StringToUtf8(E.Message());
          }
          EXPECT_FALSE(Cut->InTransaction());
          EXPECT_EQ(Stored(), Expected);
          if (Cut->Connected()) {
            // Restored after the commit was asked for: every change is
            // pending again. Not stored, it is applied again, once.
            EXPECT_TRUE(Failover);
            ASSERT_TRUE(Q->Active());
            EXPECT_TRUE(Q->UpdatesPending());
            if (Expected == Before) {
              Cut->ApplyUpdates({Q.get()});
              EXPECT_EQ(Stored(), Applied);
            }
            continue;
          }
          Cut->Connect();
          EXPECT_TRUE(Cut->Connected());
        }
    }
  }
}

// Setting the SQL text of a query whose pooled connection is closed only
// keeps the text: no connection is taken from the pool (taking one
// connects, and may wait for a server that does not answer), and the next
// open runs the new text. The setter used to take a pool connection.
TEST_F(UniQueryTest, SQLTextOfAClosedPooledConnectionIsOnlyKept) {
  CommitPending(TDBAccessUtils::GetIConnection(Conn.get())); // seen by the pool's sessions
  auto Pooled = NewUniConnection(ProviderFixture());
  Pooled->SetPooling(true);
  // The pool goes with the case: the pool suite counts the pools it makes.
  TClass Manager = nullptr;
  auto ClearPools = ScopeFinally([&] {
    if (Manager)
      TCRConnectionPoolManager::Clear(Manager);
  });
  auto Q = MakeObject<TUniQuery>(nullptr);
  Q->SetConnection(Pooled.get());
  const String Texts[] = {u"SELECT name FROM renovo_access_t WHERE id = :id",
                          u"SELECT name FROM renovo_access_t WHERE id = :id + 1"};
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round == 0 ? "never connected" : "connected and closed again");
    Q->SetSQLText(Texts[Round]);
    EXPECT_FALSE(Pooled->Connected());
    EXPECT_EQ(TDBAccessUtils::GetIConnection(Pooled.get()), nullptr);
    EXPECT_EQ(Q->SQL()->Text(), Texts[Round] + String(sLineBreak));
    Q->ParamByName(u"id")->SetAsInteger(1);
    Q->Open();
    Manager = static_cast<TCRConnectionPool*>(TDBAccessUtils::GetIConnection(Pooled.get())->Pool())
                  ->Manager()
                  ->ClassType();
    EXPECT_EQ(Q->Fields()->Fields(0)->AsString(), Round == 0 ? u"a" : u"b");
    Q->Close();
    Pooled->Disconnect();
  }
}

// A table whose name needs quotes (its blank; upper case, as a server that
// folds names keeps it) and whose column s holds the encrypted
// form of up to 9 characters (AES-256 with the tag and SHA-1 hash: 72
// bytes, 144 characters of hex text), with three plain rows.
class UniQueryEncryptionTest : public UniQueryTest {
protected:
  void SetUp() override {
    UniQueryTest::SetUp();
    try {
      Exec(u"DROP TABLE \"RENOVO ENC\"");
    } catch (const Exception&) {
      // not there yet
    }
    Exec(u"CREATE TABLE \"RENOVO ENC\" (id " + ProviderFixture().KeyColumnType +
         u" NOT NULL PRIMARY KEY, s VARCHAR(144))");
    for (const char16_t* Row : {u"1, 'one'", u"2, 'nine char'", u"3, NULL"})
      Exec(u"INSERT INTO \"RENOVO ENC\" (id, s) VALUES (" + String(Row) + u")");
    Encryptor = MakeObject<TUniEncryptor>(nullptr);
    Encryptor->SetEncryptionAlgorithm(eaAES256);
    Encryptor->SetPassword(u"secret");
  }
  // The size of field s as the column describes it, read plain.
  int PlainSize() {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(u"SELECT s FROM \"RENOVO ENC\"");
    Q->Open();
    return Q->Fields()->Fields(0)->Size();
  }
  // The rows through a query that decrypts s.
  std::vector<std::string> Decrypted() {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(u"SELECT id, s FROM \"RENOVO ENC\" ORDER BY id");
    Q->Encryption()->SetEncryptor(Encryptor.get());
    Q->Encryption()->SetFields(u"s");
    Q->Open();
    EXPECT_EQ(Q->FieldByName(u"s")->Size(), PlainSize()); // the column's, as declared
    std::vector<std::string> Result;
    for (; !Q->Eof(); Q->Next())
      Result.push_back(StringToUtf8(Q->FieldByName(u"id")->AsString() + u"|" +
                                    Q->FieldByName(u"s")->AsString()) +
                       (Q->Encryption()->IsFieldEncrypted(u"s") ? " (encrypted)" : ""));
    return Result;
  }

  TObjectPtr<TUniEncryptor> Encryptor;
};

// The universal query's settings take a TUniEncryptor (their own class)
// and refuse any other encryptor; EncryptTable puts the table's name into
// SQL quoted; the rows are stored encrypted and read back plain, written
// through the query encrypted again.
TEST_F(UniQueryEncryptionTest, EncryptTableAndTheQuerysEncryption) {
  TUniEncryption* Encryption = Query->Encryption();
  EXPECT_EQ(Encryption->ClassType(), TUniEncryption::StaticClass());
  EXPECT_EQ(Encryption->EncryptorClass(), TUniEncryptor::StaticClass());
  auto Plain = MakeObject<TCREncryptor>(nullptr);
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Encryption->TDAEncryption::SetEncryptor(Plain.get()); },
      u"Only TUniEncryptor objects are allowed as encryptor");
  EXPECT_EQ(Encryption->Encryptor(), nullptr);

  Conn->EncryptTable(u"RENOVO ENC", Encryptor.get(), u"s");
  // Stored as hex text of the encrypted bytes; nulls stay null.
  EXPECT_EQ(Rows(u"SELECT id FROM \"RENOVO ENC\" WHERE s IN ('one', 'nine char')"),
            std::vector<std::string>{});
  EXPECT_EQ(Rows(u"SELECT id FROM \"RENOVO ENC\" WHERE s IS NULL"), std::vector<std::string>{"3"});
  EXPECT_EQ(Rows(u"SELECT LENGTH(s) FROM \"RENOVO ENC\" WHERE id = 2"),
            std::vector<std::string>{"144"});
  EXPECT_EQ(Decrypted(),
            (std::vector<std::string>{"1|one (encrypted)", "2|nine char (encrypted)", "3|"}));

  // Written through an encrypting query: encrypted on its way.
  Query->SetSQLText(u"SELECT id, s FROM \"RENOVO ENC\" ORDER BY id");
  Query->SetKeyFields(u"id");
  Encryption->SetEncryptor(Encryptor.get());
  Encryption->SetFields(u"s");
  Query->Open();
  Query->Last();
  Query->Edit();
  Query->FieldByName(u"s")->SetAsString(u"three");
  Query->Post();
  Query->Close();
  EXPECT_EQ(Rows(u"SELECT id FROM \"RENOVO ENC\" WHERE s = 'three'"), std::vector<std::string>{});
  EXPECT_EQ(Decrypted(), (std::vector<std::string>{"1|one (encrypted)", "2|nine char (encrypted)",
                                                   "3|three (encrypted)"}));
  // A copy of the settings keeps the encryptor; freed, it is forgotten.
  auto Other = MakeObject<TUniQuery>(nullptr);
  Other->SetEncryption(Encryption);
  EXPECT_EQ(Other->Encryption()->Encryptor(), Encryptor.get());
  Encryptor.reset();
  EXPECT_EQ(Encryption->Encryptor(), nullptr);
  EXPECT_EQ(Other->Encryption()->Encryptor(), nullptr);
}

} // namespace
} // namespace renovo
