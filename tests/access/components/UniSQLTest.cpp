// The universal statement and its parameters: the parser it uses while the
// connection has no lower connection, the marker-to-parameter cache feeding
// SQLite's markers, re-expansion after a connection macro changed, procedure
// calls never expanded, option lines reaching the lower command, and the
// neutral blobs, cursors and objects of TUniParam converted into the
// provider's.
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "core/MemData.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

// A provider under the "MySQL" row that takes no parameters.
class TNoParamsProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TNoParamsProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  static String GetProviderName() { return u"MySQL"; }
  bool IsParamsSupported() const override { return false; }
};
RENOVO_CLASS_IMPL(TNoParamsProvider, TSQLiteUniProvider)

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

class UniSQLTest : public ::testing::Test {
protected:
  void SetUp() override {
    Path = Dir.File(u"uni.db");
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u"SQLite");
    Conn->SetServer(Path);
    Conn->SetLoginPrompt(false);
    SQL = MakeObject<TUniSQL>(nullptr);
  }
  void Run(const String& Text) {
    if (!Conn->Connected())
      Conn->Connect();
    static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn.get()))->ExecuteSQL(Text);
  }

  TTempDir Dir;
  String Path;
  TObjectPtr<TUniConnection> Conn;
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

TEST_F(UniSQLTest, ProviderWithoutParametersLeavesTheText) {
  UniProviders->RegisterProvider(UniProviderClassOf<TNoParamsProvider>());
  auto Unregister =
      ScopeExit([] { UniProviders->UnRegisterProvider(UniProviderClassOf<TNoParamsProvider>()); });
  Conn->SetProviderName(u"MySQL");
  SQL->SetConnection(Conn.get());
  const String Text = u"UPDATE t SET a = :a WHERE b = :b";
  TUniParams Params;
  EXPECT_EQ(SQL->ParseSQL(Text, &Params), Text);
  EXPECT_EQ(Params.Count(), 0);
  SQL->SetSQLText(Text);
  EXPECT_EQ(SQL->ParamCount(), 0);
}

// The parameters parsed before the connection existed feed the markers of
// the lower command, a name used twice feeding both of its markers.
TEST_F(UniSQLTest, RepeatedNameFeedsEveryMarker) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"UPDATE t SET a = :a WHERE b = :b AND c = :a");
  ASSERT_EQ(SQL->ParamCount(), 2);
  Run(u"CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER)");
  Run(u"INSERT INTO t VALUES (0, 5, 7), (0, 6, 7), (0, 5, 8)");
  SQL->ParamByName(u"A")->SetAsInteger(7);
  SQL->ParamByName(u"b")->SetAsInteger(5);
  SQL->Execute();
  EXPECT_EQ(SQL->RowsAffected(), 1);
  EXPECT_EQ(Names(SQL->ParamRefs()), (std::vector<std::string>{"a", "b", "a"}));
  TSQLitePeek Peek(Path);
  EXPECT_EQ(Peek.Rows("SELECT a, b, c FROM t ORDER BY b, c"),
            (std::vector<std::string>{"7|5|7", "0|5|8", "0|6|7"}));

  // Parameters the user replaced are found by name again.
  SQL->Params()->Clear();
  SQL->Params()->CreateParam(ftInteger, u"b", ptInput)->SetAsInteger(6);
  SQL->Params()->CreateParam(ftInteger, u"a", ptInput)->SetAsInteger(7);
  SQL->Execute();
  EXPECT_EQ(Peek.Rows("SELECT a, b, c FROM t ORDER BY b, c"),
            (std::vector<std::string>{"7|5|7", "0|5|8", "7|6|7"}));
}

TEST_F(UniSQLTest, ChangedMacroReExpandsAPreparedStatement) {
  Run(u"CREATE TABLE t (x INTEGER)");
  Conn->Macros()->Add(u"V", u"1");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"INSERT INTO t (x) VALUES ({V} + :d)");
  SQL->ParamByName(u"d")->SetAsInteger(10);
  SQL->Prepare();
  SQL->Execute();
  Conn->MacroByName(u"V")->SetValue(u"2");
  ASSERT_TRUE(SQL->Prepared());
  SQL->Execute();
  EXPECT_TRUE(SQL->Prepared());
  EXPECT_EQ(SQL->MacrosVersion(), Conn->MacrosVersion());
  EXPECT_EQ(SQL->FinalSQL(), u"INSERT INTO t (x) VALUES (2 + :d)");
  TSQLitePeek Peek(Path);
  EXPECT_EQ(Peek.Rows("SELECT x FROM t"), (std::vector<std::string>{"11", "12"}));
}

TEST_F(UniSQLTest, ProcedureCallIsNeverExpanded) {
  DefineSQLiteProcedure(u"renovo_uni_macro", {{u"C", pdOutput, dtWStr}}, u"SELECT {V} AS C");
  DefineSQLiteProcedure(u"renovo_uni_p", {{u"A", pdInput, dtInt64}, {u"C", pdOutput, dtWStr}},
                        u"SELECT 'v' || ? AS C");
  Conn->Macros()->Add(u"V", u"'expanded'");
  SQL->SetConnection(Conn.get());
  // The same text set by the user is expanded.
  SQL->SetSQLText(u"SELECT {V} AS C");
  ASSERT_TRUE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT 'expanded' AS C");
  SQL->CreateProcCall(u"renovo_uni_macro");
  EXPECT_FALSE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT {V} AS C");

  // A macro changed after the call was made leaves its text alone.
  SQL->CreateProcCall(u"renovo_uni_p");
  SQL->ParamByName(u"A")->SetAsInteger(3);
  Conn->MacroByName(u"V")->SetValue(u"'again'");
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"C")->AsString(), u"v3");
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT 'v' || ? AS C");

  // A new text of the user's is expanded again.
  SQL->SetSQLText(u"SELECT {V}");
  EXPECT_TRUE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT 'again'");
}

TEST_F(UniSQLTest, NoConnectionAndProviderErrors) {
  ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->CheckedProvider(); },
                                          u"Connection is not defined");
  // A library error of the command arrives wrapped.
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"SELECT * FROM missing_table");
  try {
    SQL->Execute();
    ADD_FAILURE() << "executed";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_TRUE(E.InnerError()->InheritsFrom(ESQLiteError::StaticClass()));
  }
  EXPECT_FALSE(SQL->Prepared());
}

TEST_F(UniSQLTest, TransactionIsFixedWhilePrepared) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"SELECT 1");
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

TEST_F(UniSQLTest, ParameterObjects) {
  // AsObject of a new parameter: ftADT, and no object without a connection.
  TUniParam* Param = static_cast<TUniParam*>(SQL->Params()->Add());
  EXPECT_EQ(Param->AsObject(), nullptr);
  EXPECT_EQ(Param->DataType(), ftADT);
  EXPECT_FALSE(Param->IsObjectDataType(ftADT));

  // Blob types, the provider's two included, hold UTF-16 by the provider's
  // NeedBlobUnicode (ftWideMemo for SQLite).
  SQL->SetConnection(Conn.get());
  struct Case {
    TFieldType Type;
    bool Unicode;
  };
  for (const Case& C : {Case{ftWideMemo, true}, Case{ftMemo, false}, Case{ftOraBlob, false},
                        Case{ftOraClob, false}, Case{ftBlob, false}}) {
    SCOPED_TRACE(static_cast<int>(C.Type));
    Param->SetDataType(C.Type);
    auto* Blob = dynamic_cast<TUniBlob*>(Param->ParamObject());
    ASSERT_TRUE(Blob);
    EXPECT_EQ(Blob->IsUnicode(), C.Unicode);
    EXPECT_TRUE(Param->IsNull());
  }

  // A cursor never bound cannot fetch.
  Param->SetDataType(ftCursor);
  auto* Cursor = dynamic_cast<TUniCursor*>(Param->AsCursor());
  ASSERT_TRUE(Cursor);
  EXPECT_FALSE(Cursor->CanFetch());
  EXPECT_EQ(Cursor->NativeCursor(), nullptr);
  // SQLite binds no cursors.
  ExpectThrowsWithMessage<EDatabaseError>([&] { Param->GetNativeParamObject(); },
                                          u"Unknown data type");
}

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

// 5 MB through a TUniBlob into SQLite and back, byte for byte; executing
// twice binds the provider's blob made the first time.
TEST_F(UniSQLTest, LargeBlobRoundTrip) {
  Run(u"CREATE TABLE b (id INTEGER PRIMARY KEY, data BLOB)");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"INSERT INTO b (id, data) VALUES (:id, :data)");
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
  TSQLitePeek Peek(Path);
  EXPECT_TRUE(Peek.Blob("SELECT data FROM b WHERE id = 1") == Bytes);
  EXPECT_TRUE(Peek.Blob("SELECT data FROM b WHERE id = 2") == Bytes);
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
