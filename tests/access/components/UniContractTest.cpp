// The component layer's contracts over the provider fixture, the same cases
// for every provider: the connection's transactions seen from a second
// connection and its disconnected mode closing after the last fetch; the
// universal connection's binding by name and macros in force; the statement
// component's parameters and rows affected; the data set's fetch in
// blocks, counts and refusals.
#include "access/DBAccessUtils.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/access/components/UniComponentTest.h"

namespace renovo {
namespace {

class UniContractTest : public TUniComponentTest {
protected:
  // Rows id 1..Count of renovo_access_v, i = id * 10, s = "row <id>".
  void Fill(int Count) {
    auto Insert = NewSQL(u"INSERT INTO renovo_access_v (id, i, s) VALUES (:id, :i, :s)");
    for (int Id = 1; Id <= Count; ++Id) {
      Insert->ParamByName(u"id")->SetAsInteger(Id);
      Insert->ParamByName(u"i")->SetAsInteger(Id * 10);
      Insert->ParamByName(u"s")->SetAsString(u"row " + IntToStr(Id));
      Insert->Execute();
    }
  }
  TObjectPtr<TUniSQL> NewSQL(const String& Text) {
    auto SQL = MakeObject<TUniSQL>(nullptr);
    SQL->SetConnection(Conn.get());
    SQL->SetSQLText(Text);
    return SQL;
  }
  TObjectPtr<TUniQuery> NewQuery(const String& Text) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(Text);
    return Query;
  }
  // The ids of renovo_access_t a second connection of the provider sees,
  // as "1,3".
  std::string SeenByAnother() {
    auto Other = NewUniConnection(ProviderFixture());
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Other.get());
    Query->SetSQLText(u"SELECT id FROM renovo_access_t ORDER BY id");
    Query->Open();
    std::string Ids;
    for (; !Query->Eof(); Query->Next())
      Ids += (Ids.empty() ? "" : ",") + StringToUtf8(Query->FieldByName(u"id")->AsString());
    return Ids;
  }
  // Moves on to the last row with Next and answers its id (each row's
  // values checked on the way).
  static int ReadToEnd(TUniQuery* Query) {
    int Id = 0;
    for (; !Query->Eof(); Query->Next()) {
      Id = Query->FieldByName(u"id")->AsInteger();
      if (TField* I = Query->FindField(u"i")) {
        EXPECT_EQ(I->AsInteger(), Id * 10);
      }
    }
    return Id;
  }
  void Insert(int Id) {
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(Id) + u", 'x')");
  }
};

// Committed work is seen by another connection, rolled back work never, and
// a rollback to a savepoint (a name that needs quotes) undoes only what
// followed it.
TEST_F(UniContractTest, TransactionStepsSeenFromAnotherConnection) {
  if (!ProviderFixture().StartsTransactions)
    GTEST_SKIP() << "the server starts no transactions";
  Conn->Connect();
  Conn->StartTransaction();
  EXPECT_TRUE(Conn->InTransaction());
  Insert(1);
  EXPECT_EQ(SeenByAnother(), "");
  Conn->Commit();
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(SeenByAnother(), "1");

  Conn->StartTransaction();
  Insert(2);
  Conn->Rollback();
  EXPECT_EQ(SeenByAnother(), "1");

  Conn->StartTransaction();
  Insert(3);
  Conn->Savepoint(u"before four");
  Insert(4);
  Conn->RollbackToSavepoint(u"before four");
  EXPECT_EQ(Rows(u"SELECT id FROM renovo_access_t ORDER BY id"),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(SeenByAnother(), "1");
  Conn->Commit();
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(SeenByAnother(), "1,3");
}

// A connection in disconnected mode stays open while the cursor has rows
// to give, closes after the last fetch (the rows stay readable) and opens
// again for the next open.
TEST_F(UniContractTest, DisconnectedModeClosesAfterTheLastFetch) {
  Fill(60);
  Conn->Disconnect();
  Conn->Options()->SetDisconnectedMode(true);
  auto Query = NewQuery(u"SELECT id FROM renovo_access_v ORDER BY id");
  Query->SetFetchRows(25);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    Query->Open();
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(Query->RecordCount(), 25);
    Query->MoveBy(30);
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(ReadToEnd(Query.get()), 60);
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Conn->ConnectCount(), 0);
    EXPECT_EQ(Query->RecordCount(), 60);
    Query->First();
    EXPECT_EQ(Query->FieldByName(u"id")->AsInteger(), 1);
    Query->Close();
  }
}

// The provider is bound by its trimmed name, compared without regard to
// case, and cannot change while connected; a reconnect keeps the lower
// connection. A macro whose condition is the provider's predefined macro
// (its name) is in force and expanded into what the server runs; a
// condition that names nothing leaves the unconditional one; conditions
// in a loop are refused.
TEST_F(UniContractTest, ProviderBindingAndMacrosInForce) {
  const String Name = ProviderFixture().ProviderName;
  Conn->SetProviderName(u" " + UpperCase(Name) + u" ");
  EXPECT_EQ(Conn->ProviderName(), Name); // equal without regard to case: kept
  EXPECT_EQ(Conn->Provider(), UniProviders->GetProvider(Name));
  Conn->Connect();
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->SetProviderName(u"NoSuchDb"); },
                                          u"This operation is not allowed on active connection");
  Conn->Disconnect();
  Conn->Connect();
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get()), Lower);
  EXPECT_FALSE(Conn->GetServerVersion().empty());

  TUniMacros* M = Conn->Macros();
  M->Add(u"A", u"1");
  TUniMacro* Conditional = M->Add(u"A", u"2", LowerCase(Name) + u" ");
  EXPECT_EQ(Conn->ActiveMacroValueByName(u"a"), Variant(u"2"));
  EXPECT_EQ(Rows(SelectOnly(u"{A} AS a")), std::vector<std::string>{"2"});
  Conditional->SetCondition(u"NOTHING_DEFINED");
  EXPECT_EQ(Conn->ActiveMacroValueByName(u"A"), Variant(u"1"));
  EXPECT_EQ(Rows(SelectOnly(u"{A} AS a")), std::vector<std::string>{"1"});
  EXPECT_TRUE(Conn->ActiveMacroValueByName(u"NOSUCH").IsNull());
  M->Add(u"C", u"3", u"C");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->ActiveMacroValueByName(u"A"); },
                                          u"Cyclic macros conditions");
}

// A statement's parameters take their values by name (one name feeding two
// markers), rows affected count what the server changed, and the values
// bound read back equal.
TEST_F(UniContractTest, StatementParametersAndRowsAffected) {
  auto Insert = NewSQL(u"INSERT INTO renovo_access_v (id, i, s, n) VALUES (:id, :i, :s, :n)");
  ASSERT_EQ(Insert->ParamCount(), 4);
  for (int Id : {1, 2, 3}) {
    Insert->ParamByName(u"ID")->SetAsInteger(Id);
    Insert->ParamByName(u"i")->SetAsLargeInt(5000000000LL + Id);
    Insert->ParamByName(u"s")->SetAsString(u"h\u00e9llo " + IntToStr(Id));
    Insert->ParamByName(u"n")->Clear();
    Insert->Execute();
    EXPECT_EQ(Insert->RowsAffected(), 1);
  }
  auto Update = NewSQL(u"UPDATE renovo_access_v SET n = :v WHERE id >= :v");
  Update->ParamByName(u"v")->SetAsInteger(2);
  Update->Execute();
  EXPECT_EQ(Update->RowsAffected(), 2);
  EXPECT_EQ(Rows(u"SELECT id, i, s, n FROM renovo_access_v ORDER BY id"),
            (std::vector<std::string>{"1|5000000001|h\u00e9llo 1|", "2|5000000002|h\u00e9llo 2|2",
                                      "3|5000000003|h\u00e9llo 3|2"}));
  auto Delete = NewSQL(u"DELETE FROM renovo_access_v WHERE id > 5");
  Delete->Execute();
  EXPECT_EQ(Delete->RowsAffected(), 0);
}

// The data set fetches FetchRows rows a step (RecordCount the rows held),
// counts rows affected only for statements that change rows, and refuses
// settings it cannot take, each with its message and nothing changed.
TEST_F(UniContractTest, DataSetFetchesInBlocksAndRefuses) {
  Fill(60);
  auto Query = NewQuery(u"SELECT id, i, s FROM renovo_access_v ORDER BY id");
  Query->SetFetchRows(25);
  Query->Open();
  EXPECT_EQ(Query->RecordCount(), 25);
  EXPECT_EQ(Query->RowsAffected(), -1);
  Query->MoveBy(30);
  EXPECT_EQ(Query->RecordCount(), 50);
  EXPECT_EQ(Query->FieldByName(u"s")->AsString(), u"row 31");
  EXPECT_EQ(ReadToEnd(Query.get()), 60);
  EXPECT_EQ(Query->RecordCount(), 60);
  Query->Close();

  Query->SetSQLText(u"DELETE FROM renovo_access_v WHERE id > 50");
  Query->Execute();
  EXPECT_EQ(Query->RowsAffected(), 10);

  Query->SetSQLText(u"SELECT id FROM renovo_access_v ORDER BY id");
  struct TCase {
    const char* Name;
    std::function<void()> Body;
    const char16_t* Message;
  };
  const TCase Cases[] = {
      {"FetchRows 0", [&] { Query->SetFetchRows(0); }, u"FetchRows must be 1..65535"},
      {"FetchRows 65536", [&] { Query->SetFetchRows(65536); }, u"FetchRows must be 1..65535"},
      {"FetchRows while active",
       [&] {
         Query->Open();
         auto Close = ScopeExit([&] { Query->Close(); });
         Query->SetFetchRows(10);
       },
       u"Cannot perform this operation on an open dataset"},
      {"UniDirectional while active",
       [&] {
         Query->Open();
         auto Close = ScopeExit([&] { Query->Close(); });
         Query->SetUniDirectional(true);
       },
       u"Cannot perform this operation on an open dataset"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectThrowsWithMessage<EDatabaseError>(C.Body, C.Message);
    EXPECT_EQ(Query->FetchRows(), 25);
    EXPECT_FALSE(Query->UniDirectional());
  }
  // FetchAll and UniDirectional switch each other off.
  Query->SetFetchAll(true);
  Query->SetUniDirectional(true);
  EXPECT_FALSE(Query->FetchAll());
  Query->SetFetchAll(true);
  EXPECT_FALSE(Query->UniDirectional());
  Query->Open();
  EXPECT_EQ(Query->RecordCount(), 50);
  EXPECT_TRUE(Query->Fetched());
}

} // namespace
} // namespace renovo
