// The universal connection over the SQLite test provider: binding by name, a
// lower-layer error during connect arriving wrapped, and macros with
// conditions on the provider's predefined macro, expanded into statements
// that SQLite runs.
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace renovo {
namespace {

class UniConnectionSQLiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u" SQLite ");
    Conn->SetServer(Dir.File(u"uni.db"));
    Conn->SetLoginPrompt(false);
  }
  TSQLiteConnection* Lower() const {
    return static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn.get()));
  }
  // The first column of the first row of SQL, after expansion, as SQLite
  // gives it.
  std::string Query(const String& Text) {
    String SQL = Text;
    Conn->ExpandMacros(SQL);
    sqlite3_stmt* Stmt = nullptr;
    const std::string Utf8 = StringToUtf8(SQL);
    if (sqlite3_prepare_v2(Lower()->Handle(), Utf8.c_str(), -1, &Stmt, nullptr) != SQLITE_OK)
      return "error: " + Utf8;
    std::string Result = "no row";
    if (sqlite3_step(Stmt) == SQLITE_ROW)
      Result = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, 0));
    sqlite3_finalize(Stmt);
    return Result;
  }

  TTempDir Dir;
  TObjectPtr<TUniConnection> Conn;
};

TEST_F(UniConnectionSQLiteTest, BindsTheProviderByTrimmedName) {
  EXPECT_EQ(Conn->ProviderName(), u"SQLite");
  EXPECT_EQ(Conn->Provider(), UniProviders->GetProvider(u"SQLite"));
  Conn->Connect();
  ASSERT_TRUE(Conn->Connected());
  ASSERT_TRUE(Lower()->InheritsFrom(TSQLiteConnection::StaticClass()));
  TSQLiteConnection* First = Lower();
  Conn->SetProviderName(u"SQLITE");
  EXPECT_EQ(Conn->ProviderName(), u"SQLite");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->SetProviderName(u"Oracle"); },
                                          u"This operation is not allowed on active connection");
  EXPECT_EQ(Lower(), First);
  EXPECT_FALSE(Conn->GetServerVersion().empty());
  Conn->Disconnect();
  Conn->Connect();
  EXPECT_EQ(Lower(), First);
}

// A lower-layer error during connect comes out as EUniError answering for
// its inner error, which goes with it (the sanitizers see no leak).
TEST_F(UniConnectionSQLiteTest, ConnectErrorArrivesWrapped) {
  Conn->SetServer(Dir.Path()); // a directory: SQLite cannot open it
  try {
    Conn->Connect();
    ADD_FAILURE() << "connected to a directory";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_TRUE(E.InnerError()->InheritsFrom(ESQLiteError::StaticClass()));
    EXPECT_EQ(E.Message(), E.InnerError()->Message());
    EXPECT_EQ(E.ErrorCode(), SQLITE_CANTOPEN);
    EXPECT_TRUE(E.IsFatalError());
  }
  EXPECT_FALSE(Conn->Connected());
}

// The error hook sees a wrapper over the lower layer's error; the error
// itself stays the lower layer's to raise.
TEST_F(UniConnectionSQLiteTest, ErrorHookSeesTheWrapper) {
  Conn->Connect();
  std::string Seen;
  Conn->SetOnError([&](TObject*, const EDAError& E, bool&) {
    const auto* Wrapper = dynamic_cast<const EUniError*>(&E);
    ASSERT_TRUE(Wrapper && Wrapper->InnerError());
    EXPECT_TRUE(Wrapper->InnerError()->InheritsFrom(ESQLiteError::StaticClass()));
    EXPECT_EQ(Wrapper->ErrorCode(), SQLITE_ERROR);
    Seen = StringToUtf8(E.Message());
  });
  try {
    Lower()->ExecuteSQL(u"SELEC 1");
    ADD_FAILURE() << "a statement with a syntax error ran";
  } catch (const ESQLiteError& E) {
    EXPECT_FALSE(E.InheritsFrom(EUniError::StaticClass()));
    EXPECT_EQ(StringToUtf8(E.Message()), Seen);
  }
  EXPECT_FALSE(Seen.empty());
}

TEST_F(UniConnectionSQLiteTest, MacrosWithConditions) {
  Conn->Connect();
  TUniMacros* M = Conn->Macros();
  M->Add(u"A", u"1");
  TUniMacro* Conditional = M->Add(u"A", u"2", u"sqlite ");
  EXPECT_EQ(Conn->ActiveMacroValueByName(u"a"), Variant(u"2"));
  EXPECT_EQ(Query(u"SELECT {A}"), "2");
  Conditional->SetCondition(u"X");
  EXPECT_EQ(Conn->ActiveMacroValueByName(u"A"), Variant(u"1"));
  EXPECT_EQ(Query(u"SELECT {A}"), "1");
  // A condition on another macro that applies; a later conditional macro
  // overrides the unconditional one once.
  M->Add(u"X", u"");
  EXPECT_EQ(Conn->ActiveMacroValueByName(u"A"), Variant(u"2"));
  M->Add(u"B", u"'b1'", u"Y");
  M->Add(u"Y", u"", u"SQLITE");
  EXPECT_EQ(Query(u"SELECT {B} || {fn UPPER('c')}"), "b1C");
  EXPECT_TRUE(Conn->ActiveMacroValueByName(u"NOSUCH").IsNull());

  TUniMacro* Self = M->Add(u"C", u"3", u"C");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->ActiveMacroValueByName(u"A"); },
                                          u"Cyclic macros conditions");
  Self->SetCondition(u"D");
  M->Add(u"D", u"4", u"C");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query(u"SELECT {C}"); },
                                          u"Cyclic macros conditions");
  Self->SetCondition(u"");
  EXPECT_EQ(Query(u"SELECT {C} + {D}"), "7");
}

} // namespace
} // namespace renovo
