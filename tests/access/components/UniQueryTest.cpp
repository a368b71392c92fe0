// The universal query over the SQLite test provider: option lines reaching
// the lower record set, the fetch-all lock, a transaction change on an open
// query, the fixed transaction, object fields, macro expansion of its text
// and library errors arriving wrapped.
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A provider under the "MySQL" row whose data sets need transactions of
// their own: several transactions per connection.
class TSeveralTransactionsProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TSeveralTransactionsProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  static String GetProviderName() { return u"MySQL"; }
  bool IsDataSetNeedTransaction() const override { return true; }
};
RENOVO_CLASS_IMPL(TSeveralTransactionsProvider, TSQLiteUniProvider)

// A service of the provider's own, as a provider with its own update rules
// would give.
class TProbeService : public TDADataSetService {
  RENOVO_CLASS(TProbeService)
public:
  using TDADataSetService::TDADataSetService;
  static TDataSetServiceClass ServiceClass() {
    static const TDataSetServiceClassDesc Desc = {
        StaticClass(), [](TMemDataSet* Owner) -> std::unique_ptr<TDataSetService> {
          auto Service = std::make_unique<TProbeService>(Owner);
          Service->CreateDataSetUpdater();
          return Service;
        }};
    return &Desc;
  }
};
RENOVO_CLASS_IMPL(TProbeService, TDADataSetService)

// A provider under the "MySQL" row whose data sets take TProbeService.
class TOwnServiceProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TOwnServiceProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  static String GetProviderName() { return u"MySQL"; }
  TDataSetServiceClass GetDataSetServiceClass() const override {
    return TProbeService::ServiceClass();
  }
};
RENOVO_CLASS_IMPL(TOwnServiceProvider, TSQLiteUniProvider)

// The text editors, reachable from the test.
class TEditingQuery : public TUniQuery {
public:
  using TUniQuery::SQLAddWhere;
  using TUniQuery::SQLSetOrderBy;
  using TUniQuery::TUniQuery;
};

class UniQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u"SQLite");
    Conn->SetServer(Dir.File(u"query.db"));
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    auto* Lower = static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn.get()));
    Lower->ExecuteSQL(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30))");
    Lower->ExecuteSQL(u"INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(u"SELECT id, name FROM t ORDER BY id");
  }
  TCRRecordSet* RecordSet() const { return Query->GetIRecordSet(); }

  TTempDir Dir;
  TObjectPtr<TUniConnection> Conn;
  TObjectPtr<TUniQuery> Query;
};

TEST_F(UniQueryTest, FetchAllOptionLineReachesTheRecordSet) {
  Query->SetFetchRows(1);
  Query->SpecificOptions()->SetValues(u"SQLite.FetchAll", u"True");
  Query->Open();
  ASSERT_TRUE(RecordSet());
  EXPECT_TRUE(Query->FetchAll());
  EXPECT_TRUE(Query->Fetched());
  // The lines of an open query do not change.
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Query->SpecificOptions()->SetValues(u"SQLite.FetchAll", u"False"); },
      u"Cannot perform this operation on an open dataset");
  Query->Close();
  Query->SpecificOptions()->SetValues(u"SQLite.FetchAll", u"False");
  Query->Open();
  EXPECT_FALSE(Query->FetchAll());
}

TEST_F(UniQueryTest, SetFetchAllUnderTheLock) {
  Query->SetLockFetchAll(true);
  Query->SetFetchAll(true);
  EXPECT_TRUE(Query->FetchAll());
  EXPECT_TRUE(Query->LockFetchAll());
  // The lock is on again: the delivered option line cannot turn it off.
  Query->SpecificOptions()->SetValues(u"SQLite.FetchAll", u"False");
  Query->Open();
  EXPECT_TRUE(Query->FetchAll());
  Query->Close();
  Query->SetLockFetchAll(false);
  Query->SetFetchAll(false);
  EXPECT_FALSE(Query->FetchAll());
}

TEST_F(UniQueryTest, NewTransactionDisconnectsAnOpenQuery) {
  UniProviders->RegisterProvider(UniProviderClassOf<TSeveralTransactionsProvider>());
  // The components let go of the provider before it goes.
  auto Unregister = ScopeExit([this] {
    Query->SetTransaction(nullptr);
    Conn->Disconnect();
    Conn->SetProviderName(u"SQLite");
    UniProviders->UnRegisterProvider(UniProviderClassOf<TSeveralTransactionsProvider>());
  });
  auto First = MakeObject<TUniTransaction>(nullptr);
  First->SetDefaultConnection(Conn.get());
  auto Other = MakeObject<TUniTransaction>(nullptr);
  Other->SetDefaultConnection(Conn.get());

  // One transaction per connection: the query stays open.
  Query->Open();
  Query->SetTransaction(Other.get());
  EXPECT_TRUE(Query->Active());
  Query->Close();
  Query->SetTransaction(nullptr);

  Conn->Disconnect();
  Conn->SetProviderName(u"MySQL");
  Query->SetTransaction(First.get());
  Query->Open();
  ASSERT_TRUE(Query->Active());
  EXPECT_EQ(Query->UsedTransaction(), First.get());
  Query->SetTransaction(Other.get());
  EXPECT_FALSE(Query->Active());
  EXPECT_EQ(Query->UsedTransaction(), Other.get());
  // SQLite runs one transaction per connection: the first one ends first.
  if (First->Active())
    First->Commit();
  Query->Open();
  EXPECT_TRUE(Query->Active());
  Query->Close();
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
  EXPECT_EQ(Query->UsedTransaction(), Second.get());
  Conn->SetDefaultTransaction(nullptr);
}

TEST_F(UniQueryTest, ObjectOfAScalarField) {
  Query->SetSQLText(u"SELECT id, name FROM t WHERE id > 5");
  Query->Open();
  EXPECT_EQ(Query->GetObject(u"name"), nullptr); // no current record
  Query->Close();
  Query->SetSQLText(u"SELECT id, name FROM t ORDER BY id");
  Query->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->GetObject(u"name"); },
                                          u"Field type should be Object");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->GetArray(u"id"); },
                                          u"Field type should be Array");
}

TEST_F(UniQueryTest, TextIsExpandedAndErrorsWrapped) {
  Conn->Macros()->Add(u"T", u"t");
  Query->SetSQLText(u"SELECT name FROM {T} WHERE id = :id");
  Query->ParamByName(u"id")->SetAsInteger(2);
  Query->Open();
  EXPECT_EQ(Query->FieldByName(u"name")->AsString(), u"b");
  Query->Close();
  // A changed macro reaches the next open.
  Conn->MacroByName(u"T")->SetValue(u"missing");
  try {
    Query->Open();
    ADD_FAILURE() << "opened";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_TRUE(E.InnerError()->InheritsFrom(ESQLiteError::StaticClass()));
  }
  EXPECT_FALSE(Query->Active());
}

// The ORDER BY editor expands the connection's macros in the list, as the
// WHERE editor does in its condition; without a provider neither expands.
TEST_F(UniQueryTest, OrderByAndWhereEditorsExpandMacros) {
  Conn->Macros()->Add(u"K", u"name");
  auto Editing = MakeObject<TEditingQuery>(nullptr);
  Editing->SetConnection(Conn.get());
  const String Text = u"SELECT id, name FROM t ORDER BY id";
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u"{K};id DESC"),
            u"SELECT id, name FROM t ORDER BY name,id DESC");
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u""), u"SELECT id, name FROM t");
  EXPECT_EQ(Editing->SQLSetOrderBy(u"SELECT id FROM t", u"{K}"), u"SELECT id FROM t ORDER BY name");
  EXPECT_EQ(Editing->SQLAddWhere(Text, u"{K} = 'b'"),
            u"SELECT id, name FROM t\r\nWHERE name = 'b'  ORDER BY id");
  // The edited text runs.
  Editing->SetSQLText(Editing->SQLSetOrderBy(Text, u"{K} DESC"));
  Editing->Open();
  EXPECT_EQ(Editing->FieldByName(u"name")->AsString(), u"c");
  Editing->Close();

  auto NoProvider = MakeObject<TUniConnection>(nullptr);
  NoProvider->Macros()->Add(u"K", u"name");
  Editing->SetConnection(NoProvider.get());
  EXPECT_EQ(Editing->SQLSetOrderBy(Text, u"{K}"), u"SELECT id, name FROM t ORDER BY {K}");
  EXPECT_EQ(Editing->SQLAddWhere(u"SELECT id FROM t", u"{K} = 1"),
            u"SELECT id FROM t\r\nWHERE {K} = 1 ");
  Editing->SetConnection(nullptr);
}

// The provider's service class makes the data set's service.
TEST_F(UniQueryTest, ServiceOfTheProvider) {
  Query->Open();
  ASSERT_TRUE(Query->GetDataSetService());
  EXPECT_EQ(Query->GetDataSetService()->ClassType(), TDADataSetService::StaticClass());
  Query->Close();
  UniProviders->RegisterProvider(UniProviderClassOf<TOwnServiceProvider>());
  auto Unregister = ScopeExit([this] {
    Query->Close();
    Conn->Disconnect();
    Conn->SetProviderName(u"SQLite");
    UniProviders->UnRegisterProvider(UniProviderClassOf<TOwnServiceProvider>());
  });
  Conn->Disconnect();
  Conn->SetProviderName(u"MySQL");
  Query->Open();
  EXPECT_TRUE(dynamic_cast<TProbeService*>(Query->GetDataSetService()));
  EXPECT_EQ(Query->RecordCount(), 3);
}

// Cursor columns get TDACursorField; a cursor the command cannot take
// leaves the data set without one.
TEST_F(UniQueryTest, CursorFieldAndCursors) {
  EXPECT_EQ(Query->FieldClassOfType(ftCursor), TDACursorField::StaticClass());
  EXPECT_EQ(Query->FieldClassOfType(ftInteger), DefaultFieldClass(ftInteger));
  TDACursorField Field(nullptr);
  EXPECT_EQ(Field.DataType(), ftCursor);

  Query->Open();
  EXPECT_EQ(Query->GetCursor(), nullptr);
  // The same cursor changes nothing: the query stays open.
  Query->SetCursor(nullptr);
  EXPECT_TRUE(Query->Active());
  // SQLite's commands run no cursors of others.
  TSharedRef<TUniCursor> Neutral(new TUniCursor());
  TSharedRef<TCRCursor> Native(new TUniCursor());
  Neutral->SetNativeCursor(Native.Get());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->SetCursor(Neutral.Get()); },
                                          u"Operation is not supported by the database");
  EXPECT_FALSE(Query->Active());
  EXPECT_EQ(Query->GetCursor(), nullptr);
  Query->Open();
  EXPECT_EQ(Query->RecordCount(), 3);
}

// The provider-support transaction is the one updates use, the
// connection's own default giving way to the DefaultTransaction set later.
TEST_F(UniQueryTest, ProviderSupportTransaction) {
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

} // namespace
} // namespace renovo
