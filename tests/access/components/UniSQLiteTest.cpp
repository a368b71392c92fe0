// The universal components' cases that need the SQLite test provider's own
// devices: providers derived from it under another row (one without
// parameters, one whose data sets need transactions of their own, one with
// its own data-set service), procedures whose text holds a macro, its
// answers for parameter objects, and a command that takes no cursor.
#include "UniQuerySQLiteTest.h"

#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestSQLiteUpdater.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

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

class UniSQLiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = ConnectSQLite(Dir.File(u"uni.db"));
    auto* Lower = static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn.get()));
    Lower->ExecuteSQL(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30))");
    Lower->ExecuteSQL(u"INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    SQL = MakeObject<TUniSQL>(nullptr);
    Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(u"SELECT id, name FROM t ORDER BY id");
  }
  // Registers Class under its row; the components let go of it first when
  // the case ends.
  template <class TProvider>
  auto UseProvider() {
    UniProviders->RegisterProvider(UniProviderClassOf<TProvider>());
    Conn->Disconnect();
    Conn->SetProviderName(TProvider::GetProviderName());
    return ScopeExit([this] {
      Query->Close();
      Query->SetTransaction(nullptr);
      SQL->SetConnection(nullptr);
      Conn->Disconnect();
      Conn->SetProviderName(u"SQLite");
      UniProviders->UnRegisterProvider(UniProviderClassOf<TProvider>());
    });
  }

  TTempDir Dir;
  TObjectPtr<TUniConnection> Conn;
  TObjectPtr<TUniSQL> SQL;
  TObjectPtr<TUniQuery> Query;
};

TEST_F(UniSQLiteTest, ProviderWithoutParametersLeavesTheText) {
  auto Unregister = UseProvider<TNoParamsProvider>();
  SQL->SetConnection(Conn.get());
  const String Text = u"UPDATE t SET a = :a WHERE b = :b";
  TUniParams Params;
  EXPECT_EQ(SQL->ParseSQL(Text, &Params), Text);
  EXPECT_EQ(Params.Count(), 0);
  SQL->SetSQLText(Text);
  EXPECT_EQ(SQL->ParamCount(), 0);
}

// The wrapped error is the provider's own.
TEST_F(UniSQLiteTest, WrappedErrorIsSQLites) {
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"SELECT * FROM missing_table");
  try {
    SQL->Execute();
    ADD_FAILURE() << "executed";
  } catch (const EUniError& E) {
    ASSERT_TRUE(E.InnerError());
    EXPECT_TRUE(E.InnerError()->InheritsFrom(ESQLiteError::StaticClass()));
  }
}

// The text a procedure call runs is its own: a macro in it stays.
TEST_F(UniSQLiteTest, MacroInAProcedureTextStays) {
  DefineSQLiteProcedure(u"renovo_uni_macro", {{u"C", pdOutput, dtWStr}}, u"SELECT {V} AS C");
  Conn->Macros()->Add(u"V", u"'expanded'");
  SQL->SetConnection(Conn.get());
  SQL->CreateProcCall(u"renovo_uni_macro");
  EXPECT_FALSE(SQL->EnableUniSQLText());
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT {V} AS C");
}

TEST_F(UniSQLiteTest, ParameterObjects) {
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
  // The provider's cursor is made for it, once, and cannot fetch before
  // a statement opened it.
  TSharedObject* Native = Param->GetNativeParamObject();
  ASSERT_TRUE(dynamic_cast<TSQLiteCursor*>(Native));
  EXPECT_EQ(Cursor->NativeCursor(), Native);
  EXPECT_EQ(Param->GetNativeParamObject(), Native);
  EXPECT_FALSE(Cursor->CanFetch());
}

TEST_F(UniSQLiteTest, NewTransactionDisconnectsAnOpenQuery) {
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

  auto Unregister = UseProvider<TSeveralTransactionsProvider>();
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

// The provider's service class makes the data set's service.
TEST_F(UniSQLiteTest, ServiceOfTheProvider) {
  Query->Open();
  ASSERT_TRUE(Query->GetDataSetService());
  EXPECT_EQ(Query->GetDataSetService()->ClassType(), TSQLiteDataSetService::StaticClass());
  Query->Close();
  auto Unregister = UseProvider<TOwnServiceProvider>();
  Query->Open();
  EXPECT_TRUE(dynamic_cast<TProbeService*>(Query->GetDataSetService()));
  EXPECT_EQ(Query->RecordCount(), 3);
}

// A cursor the command cannot take leaves the data set without one.
TEST_F(UniSQLiteTest, CursorTheCommandCannotTake) {
  Query->Open();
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

} // namespace
} // namespace renovo
