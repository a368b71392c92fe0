// The universal query over the provider fixture: option lines reaching the
// lower record set, the fetch-all lock, the fixed transaction and the
// provider-support transaction, object fields, macro expansion of its text
// and of its editors' clauses, library errors arriving wrapped, and rows
// fetched from a cursor that a statement opened.
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace renovo
