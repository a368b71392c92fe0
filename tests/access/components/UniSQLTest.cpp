// The universal statement and its parameters over the provider fixture: the
// parser it uses while the connection has no lower connection, the
// marker-to-parameter cache feeding the lower command's markers,
// re-expansion after a connection macro changed, procedure calls never
// expanded, library errors wrapped, and blobs of TUniParam converted into
// the provider's once, 5 MB making the round trip.
#include "core/MemData.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/access/components/UniComponentTest.h"

namespace renovo {
namespace {

std::vector<std::string> Names(const TDAParams* Params) {
  std::vector<std::string> Result;
  for (int I = 0; I < Params->Count(); ++I)
    Result.push_back(StringToUtf8(Params->Items(I)->Name()));
  return Result;
}

std::vector<std::string> Names(const std::vector<TDAParam*>& Refs) {
  std::vector<std::string> Result;
  for (const TDAParam* Param : Refs)
    Result.push_back(StringToUtf8(Param->Name()));
  return Result;
}

class UniSQLTest : public TUniComponentTest {
protected:
  void SetUp() override {
    TUniComponentTest::SetUp();
    SQL = MakeObject<TUniSQL>(nullptr);
  }

  TObjectPtr<TUniSQL> SQL;
};

TEST_F(UniSQLTest, ParsesMarkersWithoutALowerConnection) {
  struct Case {
    const char16_t* Text;
    const char16_t* Parsed;
    std::vector<std::string> Params;
    std::vector<std::string> Markers;
  };
  const Case Cases[] = {
      {u"UPDATE t SET a = :a WHERE b = :b AND c = :a",
       u"UPDATE t SET a = ? WHERE b = ? AND c = ?",
       {"a", "b"},
       {"a", "b", "a"}},
      {u"SELECT :@p FROM t", u"SELECT ? FROM t", {"@p"}, {"@p"}},
      {u"SELECT :\"My Name\", :A FROM t WHERE x = :a",
       u"SELECT ?, ? FROM t WHERE x = ?",
       {"My Name", "A"},
       {"My Name", "A", "A"}},
      {u"BEGIN a := 1; END", u"BEGIN a := 1; END", {}, {}},
      {u"SELECT a::int FROM t", u"SELECT a::int FROM t", {}, {}},
      {u"SELECT ':x' /* :y */ FROM t -- :z\nWHERE w = :w",
       u"SELECT ':x' /* :y */ FROM t -- :z\nWHERE w = ?",
       {"w"},
       {"w"}},
      {u"SELECT :1, :select", u"SELECT ?, ?", {"1", "select"}, {"1", "select"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TUniParams Params;
    std::vector<TDAParam*> Refs;
    EXPECT_EQ(SQL->ParseSQL(C.Text, &Params, &Refs), C.Parsed);
    EXPECT_EQ(Names(&Params), C.Params);
    EXPECT_EQ(Names(Refs), C.Markers);
    // Without a collection the text stays as it is.
    EXPECT_EQ(SQL->ParseSQL(C.Text, nullptr), C.Text);

    // The statement's own parameters, through its text, without a
    // connection and with one that has no lower connection yet.
    for (TUniConnection* With : {static_cast<TUniConnection*>(nullptr), Conn.get()}) {
      SQL->SetConnection(With);
      SQL->SetSQLText(C.Text);
      EXPECT_EQ(Names(SQL->Params()), C.Params);
      EXPECT_EQ(Names(SQL->ParamRefs()), C.Markers);
      SQL->SetSQLText(u"");
    }
  }
  EXPECT_FALSE(TDBAccessUtils::GetIConnection(Conn.get()));
}

// The parameters parsed before the connection existed feed the markers of
// the lower command, a name used twice feeding both of its markers.
TEST_F(UniSQLTest, RepeatedNameFeedsEveryMarker) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"UPDATE renovo_access_v SET i = :a WHERE n = :b AND id = :a");
  ASSERT_EQ(SQL->ParamCount(), 2);
  Exec(u"INSERT INTO renovo_access_v (id, i, n) VALUES (7, 0, 5)");
  Exec(u"INSERT INTO renovo_access_v (id, i, n) VALUES (8, 0, 5)");
  Exec(u"INSERT INTO renovo_access_v (id, i, n) VALUES (9, 0, 6)");
  SQL->ParamByName(u"A")->SetAsInteger(7);
  SQL->ParamByName(u"b")->SetAsInteger(5);
  SQL->Execute();
  EXPECT_EQ(SQL->RowsAffected(), 1);
  // One reference per parameter of the lower command: three markers where
  // they bind by position, one per name where they bind by name.
  TParamDescs* Lower = SQL->GetICommand()->Params();
  ASSERT_EQ(SQL->ParamRefs().size(), static_cast<size_t>(Lower->Count()));
  for (int I = 0; I < Lower->Count(); ++I)
    EXPECT_TRUE(SameText(SQL->ParamRefs()[I]->Name(), Lower->GetItems(I)->GetName()));
  EXPECT_EQ(Rows(u"SELECT id, i, n FROM renovo_access_v ORDER BY id"),
            (std::vector<std::string>{"7|7|5", "8|0|5", "9|0|6"}));

  // Parameters the user replaced are found by name again.
  SQL->Params()->Clear();
  SQL->Params()->CreateParam(ftInteger, u"b", ptInput)->SetAsInteger(6);
  SQL->Params()->CreateParam(ftInteger, u"a", ptInput)->SetAsInteger(9);
  SQL->Execute();
  EXPECT_EQ(Rows(u"SELECT id, i, n FROM renovo_access_v ORDER BY id"),
            (std::vector<std::string>{"7|7|5", "8|0|5", "9|9|6"}));
}

TEST_F(UniSQLTest, ChangedMacroReExpandsAPreparedStatement) {
  Conn->Macros()->Add(u"V", u"1");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"INSERT INTO renovo_access_v (id, i) VALUES (:id, {V} + :d)");
  SQL->ParamByName(u"d")->SetAsInteger(10);
  SQL->ParamByName(u"id")->SetAsInteger(1);
  SQL->Prepare();
  SQL->Execute();
  Conn->MacroByName(u"V")->SetValue(u"2");
  ASSERT_TRUE(SQL->Prepared());
  SQL->ParamByName(u"id")->SetAsInteger(2);
  SQL->Execute();
  EXPECT_TRUE(SQL->Prepared());
  EXPECT_EQ(SQL->MacrosVersion(), Conn->MacrosVersion());
  EXPECT_EQ(SQL->FinalSQL(), u"INSERT INTO renovo_access_v (id, i) VALUES (:id, 2 + :d)");
  EXPECT_EQ(Rows(u"SELECT i FROM renovo_access_v ORDER BY id"),
            (std::vector<std::string>{"11", "12"}));
}

// A text made by CreateProcCall is never expanded, also after a macro
// changed; a new text of the user's is expanded again.
TEST_F(UniSQLTest, ProcedureCallIsNeverExpanded) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.DefineProcedures)
    GTEST_SKIP() << "the provider has no procedures";
  Fixture.DefineProcedures();
  Conn->Macros()->Add(u"V", u"'expanded'");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(SelectOnly(u"{V} AS C"));
  ASSERT_TRUE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), SelectOnly(u"'expanded' AS C"));

  SQL->CreateProcCall(u"renovo_access_p");
  EXPECT_FALSE(SQL->EnableUniSQLText());
  const String CallText = SQL->FinalSQL();
  SQL->ParamByName(u"A")->SetAsInteger(3);
  SQL->ParamByName(u"B")->SetAsString(u"v");
  Conn->MacroByName(u"V")->SetValue(u"'again'");
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"C")->AsInteger(), 6);
  EXPECT_EQ(SQL->ParamByName(u"D")->AsString(), u"v!");
  EXPECT_EQ(SQL->FinalSQL(), CallText);

  SQL->SetSQLText(SelectOnly(u"{V}"));
  EXPECT_TRUE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), SelectOnly(u"'again'"));
}

TEST_F(UniSQLTest, NoConnectionAndProviderErrors) {
  ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->CheckedProvider(); },
                                          u"Connection is not defined");
  // A library error of the command arrives wrapped.
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"SELECT * FROM renovo_missing_table");
  try {
    SQL->Execute();
    ADD_FAILURE() << "executed";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_FALSE(E.InnerError()->InheritsFrom(EUniError::StaticClass()));
  }
  EXPECT_FALSE(SQL->Prepared());
}

TEST_F(UniSQLTest, TransactionIsFixedWhilePrepared) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(SelectOnly(u"1"));
  auto Second = MakeObject<TUniTransaction>(nullptr);
  Second->SetDefaultConnection(Conn.get());
  TDATransaction* First = SQL->UsedTransaction();
  ASSERT_TRUE(First);
  SQL->Prepare();
  Conn->SetDefaultTransaction(Second.get());
  EXPECT_EQ(SQL->UsedTransaction(), First);
  SQL->UnPrepare();
  EXPECT_EQ(SQL->UsedTransaction(), Second.get());
  SQL->SetConnection(nullptr);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(UniSQLTest, BlobIsConvertedOnceAndSharesItsContents) {
  auto* Param = static_cast<TUniParam*>(SQL->Params()->CreateParam(ftBlob, u"b", ptInput));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Param->GetNativeParamObject(); },
                                          u"Connection is not defined");
  SQL->SetConnection(Conn.get());
  auto* Blob = static_cast<TUniBlob*>(Param->ParamObject());
  Blob->SetAsBytes({1, 2, 3});
  TSharedObject* Native = Param->GetNativeParamObject();
  ASSERT_TRUE(Native);
  EXPECT_NE(Native, Blob);
  EXPECT_EQ(Native, Blob->NativeBlob());
  EXPECT_EQ(Param->GetNativeParamObject(), Native);
  Blob->SetAsBytes({4, 5});
  EXPECT_EQ(static_cast<TBlob*>(Native)->AsBytes(), (TBytes{4, 5}));
}

// 5 MB through a TUniBlob into the database and back, byte for byte;
// executing twice binds the provider's blob made the first time.
TEST_F(UniSQLTest, LargeBlobRoundTrip) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"INSERT INTO renovo_access_l (id, data) VALUES (:id, :data)");
  TUniParam* Data = SQL->ParamByName(u"data");
  Data->SetDataType(ftBlob);
  TBytes Bytes(5 * 1024 * 1024);
  uint32_t Seed = 12345;
  for (uint8_t& B : Bytes) {
    Seed = Seed * 1103515245 + 12345;
    B = static_cast<uint8_t>(Seed >> 16);
  }
  auto* Blob = static_cast<TUniBlob*>(Data->ParamObject());
  Blob->SetAsBytes(Bytes);
  SQL->ParamByName(u"id")->SetAsInteger(1);
  SQL->Execute();
  TBlob* Native = Blob->NativeBlob();
  ASSERT_TRUE(Native);
  SQL->ParamByName(u"id")->SetAsInteger(2);
  SQL->Execute();
  EXPECT_EQ(Blob->NativeBlob(), Native);
  EXPECT_TRUE(BlobOf(u"SELECT data FROM renovo_access_l WHERE id = 1") == Bytes);
  EXPECT_TRUE(BlobOf(u"SELECT data FROM renovo_access_l WHERE id = 2") == Bytes);
}

TEST_F(UniSQLTest, LookupsAndResultParameter) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"SELECT :Result, :x");
  EXPECT_EQ(SQL->FindParam(u"X"), SQL->Params()->Items(1));
  EXPECT_EQ(SQL->FindParam(u"y"), nullptr);
  ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->ParamByName(u"y"); },
                                          u"Parameter 'y' not found");
}

} // namespace
} // namespace renovo
