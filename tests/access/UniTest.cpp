// Tests of the universal connection and transaction over the test providers
// (the SQLite provider's cases are in the components suite): the update
// agent's configuration steps, option lines delivered by property code once
// and again only after a change, provider names that bind nothing, the
// error wrapper, macros without a provider, and the transaction's option
// lines and assignment; the pool key.
#include "access/Uni.h"

#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace renovo {
namespace {

// The agent provider registered under "Oracle" for the time of each case.
class UniConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    UniProviders->RegisterProvider(UniProviderClassOf<TTestAgentUniProvider>());
  }
  void TearDown() override {
    UniProviders->UnRegisterProvider(UniProviderClassOf<TTestAgentUniProvider>());
    TTestAgentUniProvider::SeveralTransactions = false;
  }

  // A connection configured as the update agent configures its own.
  static TObjectPtr<TUniConnection> AgentConnection() {
    TObjectPtr<TUniConnection> Conn(new TUniConnection(nullptr));
    Conn->SetProviderName(u"Oracle");
    Conn->SetServer(u"db.example:1521/ORCLPDB1");
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetLoginPrompt(false);
    Conn->SetAutoCommit(false);
    TSpecificOptionsList* Lines = Conn->SpecificOptions();
    Lines->Add(u"Oracle.Direct=True");
    Lines->Add(u"Oracle.CharLength=2");
    Lines->Add(u"Oracle.Charset=KO16KSC5601");
    Lines->Add(u"Oracle.DateFormat=YYYY-MM-DD");
    Lines->Add(u"Oracle.DateLanguage=KOREAN");
    return Conn;
  }
  static TTestAgentConnection* Lower(TUniConnection* Conn) {
    return static_cast<TTestAgentConnection*>(TDBAccessUtils::GetIConnection(Conn));
  }
  // The provider's codes among Props, in order.
  static TPropLog OptionCodes(const TPropLog& Props) {
    TPropLog Result;
    std::copy_if(Props.begin(), Props.end(), std::back_inserter(Result),
                 [](const auto& P) { return P.first >= prFirstProviderCode; });
    return Result;
  }
};

TEST_F(UniConnectionTest, AgentStepsDeliverTheFiveLinesByCode) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->Connect();
  ASSERT_TRUE(Conn->Connected());
  TTestAgentConnection* C = Lower(Conn.get());
  ASSERT_TRUE(C);
  EXPECT_EQ(C->Connects, 1);
  EXPECT_EQ(C->Username(), u"scott");
  EXPECT_EQ(C->Server(), u"db.example:1521/ORCLPDB1");
  // In alphabetical order of the option names.
  const TPropLog Expected = {{prTestCharLength, Variant(2)},
                             {prTestCharset, Variant(String(u"KO16KSC5601"))},
                             {prTestDateFormat, Variant(String(u"YYYY-MM-DD"))},
                             {prTestDateLanguage, Variant(String(u"KOREAN"))},
                             {prTestDirect, Variant(true)}};
  EXPECT_EQ(OptionCodes(C->Props), Expected);
  // Auto-commit off reaches the lower connection after the options.
  auto AutoCommit = std::find_if(C->Props.rbegin(), C->Props.rend(),
                                 [](const auto& P) { return P.first == prAutoCommit; });
  ASSERT_NE(AutoCommit, C->Props.rend());
  EXPECT_EQ(AutoCommit->second, Variant(false));
  Conn->Disconnect();
  EXPECT_FALSE(Conn->Connected());
}

TEST_F(UniConnectionTest, LinesReachTheLowerConnectionAgainOnlyAfterAChange) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->Connect();
  TTestAgentConnection* C = Lower(Conn.get());
  Conn->Disconnect();

  // Unchanged lines: the reconnect reuses the lower connection as it is.
  C->Props.clear();
  Conn->Connect();
  EXPECT_EQ(Lower(Conn.get()), C);
  EXPECT_EQ(C->Connects, 2);
  EXPECT_TRUE(OptionCodes(C->Props).empty());

  // A change of a connected connection disconnects it; the next connect
  // hands over the whole state again.
  Conn->SpecificOptions()->SetValues(u"DateLanguage", u"AMERICAN");
  EXPECT_FALSE(Conn->Connected());
  C->Props.clear();
  Conn->Connect();
  const TPropLog Codes = OptionCodes(C->Props);
  ASSERT_EQ(Codes.size(), 5u);
  EXPECT_EQ(Codes[3], (std::pair<int, Variant>(prTestDateLanguage, Variant(u"AMERICAN"))));
  C->Props.clear();
  Conn->Disconnect();
  Conn->Connect();
  EXPECT_TRUE(OptionCodes(C->Props).empty());
}

TEST_F(UniConnectionTest, OptionLinesAreCheckedAgainstTheProvider) {
  TObjectPtr<TUniConnection> Conn(new TUniConnection(nullptr));
  // No provider bound: the line cannot be checked.
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->SpecificOptions()->Add(u"Direct=True"); },
                                          u"Provider is not defined");
  Conn->SetProviderName(u"oracle");
  EXPECT_EQ(Conn->ProviderName(), u"oracle");
  ExpectThrowsWithMessage<EOptionError>(
      [&] { Conn->SpecificOptions()->Add(u"Oracle.Home=x"); },
      u"\"Home\" is not a valid option name for Oracle UniProvider");
  ExpectThrowsWithMessage<EOptionError>([&] { Conn->SpecificOptions()->Add(u"CharLength=two"); },
                                        u"Invalid value: two for option CharLength");
  Conn->SpecificOptions()->Add(u"direct=true");
  EXPECT_EQ(Conn->SpecificOptions()->CommaText(), u"Oracle.Direct=true");
}

TEST_F(UniConnectionTest, ProviderNamesThatBindNothingFailAtConnect) {
  struct Case {
    const char16_t* Name;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"NoSuchDb", u"NoSuchDb is not a valid provider name"},
      {u"", u"Provider is not defined"},
      {u"  ", u"Provider is not defined"},
      {u"MySQL",
       u"MySQL provider is not registered. You should add the MySQLUniProvider unit to the uses "
       u"clause of any unit in your project or place the TMySQLUniProvider component on the "
       u"form."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TObjectPtr<TUniConnection> Conn(new TUniConnection(nullptr));
    Conn->SetLoginPrompt(false);
    Conn->SetProviderName(C.Name);
    EXPECT_EQ(Conn->Provider(), nullptr);
    ExpectThrowsWithMessage<Exception>([&] { Conn->Connect(); }, C.Message);
    EXPECT_FALSE(Conn->Connected());
    ExpectThrowsWithMessage<Exception>([&] { Conn->DefaultTableSchema(); }, C.Message);
  }
}

TEST_F(UniConnectionTest, ProviderNameIsTrimmedAndFixedWhileConnected) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->SetProviderName(u" Oracle ");
  EXPECT_EQ(Conn->ProviderName(), u"Oracle");
  Conn->Connect();
  TTestAgentConnection* C = Lower(Conn.get());
  // Equal without regard to case: nothing happens, even while connected.
  Conn->SetProviderName(u"ORACLE");
  EXPECT_EQ(Conn->ProviderName(), u"Oracle");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->SetProviderName(u"MySQL"); },
                                          u"This operation is not allowed on active connection");
  EXPECT_EQ(Conn->ProviderName(), u"Oracle");
  EXPECT_EQ(Lower(Conn.get()), C);
  // Another name drops the lower connection of the old provider.
  Conn->Disconnect();
  Conn->SetProviderName(u"MySQL");
  EXPECT_EQ(Lower(Conn.get()), nullptr);
  EXPECT_EQ(Conn->Provider(), nullptr);
}

// The pool key carries the option lines by code, so connections with other
// options never share a pooled connection; Database and Port only where the
// provider has them (this one has neither).
TEST_F(UniConnectionTest, PoolKeyCarriesDatabasePortAndOptionLines) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->SetDatabase(u"sales");
  Conn->SetPort(1522);
  EXPECT_EQ(Conn->GetConnectionParametersClass(), TTestAgentConnectionParameters::StaticClass());
  TTestAgentConnectionParameters Key;
  Conn->FillConnectionParameters(Key);
  const TPropLog Expected = {{prTestCharLength, Variant(2)},
                             {prTestCharset, Variant(String(u"KO16KSC5601"))},
                             {prTestDateFormat, Variant(String(u"YYYY-MM-DD"))},
                             {prTestDateLanguage, Variant(String(u"KOREAN"))},
                             {prTestDirect, Variant(true)}};
  EXPECT_EQ(Key.Props, Expected);
}

// Database and Port reach an existing lower connection at once; a new port
// disconnects first, a new database only where the lower connection cannot
// change it.
TEST_F(UniConnectionTest, DatabaseAndPort) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->SetDatabase(u" sales ");
  EXPECT_EQ(Conn->Database(), u"sales");
  Conn->Connect();
  TTestAgentConnection* C = Lower(Conn.get());
  C->Props.clear();
  Conn->SetDatabase(u"stock");
  EXPECT_TRUE(Conn->Connected());
  Conn->SetDatabase(u"stock ");
  Conn->SetPort(1522);
  EXPECT_FALSE(Conn->Connected());
  Conn->SetPort(1522);
  EXPECT_EQ(C->Props, (TPropLog{{prDatabase, Variant(u"stock")}, {prPort, Variant(1522)}}));
}

// What a connection-string builder reads and writes by code: the login
// data, Database, Port, the provider name, and the bound provider's options
// through the option lines.
TEST_F(UniConnectionTest, ConnectionStringValuesByCode) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  Conn->SetConnectionStringParam(prPort, Variant(u" 1522"));
  Conn->SetConnectionStringParam(prDatabase, Variant(u"sales"));
  Conn->SetConnectionStringParam(prUsername, Variant(u"blake"));
  EXPECT_EQ(Conn->Port(), 1522);
  EXPECT_EQ(Conn->GetConnectionStringParam(prPort), Variant(1522));
  EXPECT_EQ(Conn->GetConnectionStringParam(prDatabase), Variant(u"sales"));
  EXPECT_EQ(Conn->GetConnectionStringParam(prUsername), Variant(u"blake"));
  EXPECT_EQ(Conn->GetConnectionStringParam(prServer), Variant(u"db.example:1521/ORCLPDB1"));
  EXPECT_EQ(Conn->GetConnectionStringParam(cpProviderName), Variant(u"Oracle"));
  // Option codes: the line's native value, the default without a line.
  EXPECT_EQ(Conn->GetConnectionStringParam(prTestCharLength), Variant(2));
  EXPECT_EQ(Conn->GetConnectionStringParam(prTestDirect), Variant(true));
  Conn->SetConnectionStringParam(prTestDirect, Variant(false));
  EXPECT_EQ(Conn->SpecificOptions()->Values(u"Direct"), u"False");
  Conn->SpecificOptions()->Delete(Conn->SpecificOptions()->IndexOfName(u"CharLength"));
  EXPECT_EQ(Conn->GetConnectionStringParam(prTestCharLength), Variant(0));
  // The base's keys, and its error for unknown codes.
  EXPECT_EQ(Conn->GetConnectionStringParam(-1), Variant(false));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->GetConnectionStringParam(prFetchRows); },
                                          u"Connection parameter is unknown");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] {
        Conn->SetConnectionStringParam(cpProviderName, Variant(u""));
        Conn->Connect();
      },
      u"Provider is not defined");
}

TEST_F(UniConnectionTest, VersionsNeedAConnection) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  for (auto Get : {&TUniConnection::GetServerVersion, &TUniConnection::GetServerVersionFull,
                   &TUniConnection::GetClientVersion})
    ExpectThrowsWithMessage<EDatabaseError>([&] { (Conn.get()->*Get)(); },
                                            u"Connection is not connected");
}

TEST_F(UniConnectionTest, MacrosWithoutAProvider) {
  TObjectPtr<TUniConnection> Conn(new TUniConnection(nullptr));
  Conn->Macros()->Add(u"A", u"1");
  EXPECT_TRUE(Conn->ActiveMacroValueByName(u"A").IsNull());
  String SQL = u"SELECT {A}";
  Conn->ExpandMacros(SQL);
  EXPECT_EQ(SQL, u"SELECT {A}");
  // MacroByName finds without regard to case, or adds an empty macro.
  EXPECT_EQ(Conn->MacroByName(u"a"), Conn->Macros()->Items(0));
  TUniMacro* B = Conn->MacroByName(u"B");
  EXPECT_EQ(Conn->Macros()->Count(), 2);
  EXPECT_EQ(B->Name(), u"B");
  EXPECT_TRUE(B->Value().empty() && B->Condition().empty());
  // Every change counts; an equal text is no change.
  const int Version = Conn->MacrosVersion();
  B->SetValue(u"x");
  B->SetValue(u"x");
  Conn->Macros()->Add(u"C", u"");
  EXPECT_EQ(Conn->MacrosVersion(), Version + 3); // a value, then the new item and its name
  // Inside an update the changes count once, at its end.
  Conn->Macros()->BeginUpdate();
  B->SetCondition(u"A");
  B->SetName(u"BB");
  Conn->Macros()->EndUpdate();
  EXPECT_EQ(Conn->MacrosVersion(), Version + 4);
}

TEST_F(UniConnectionTest, CopyingAConnection) {
  TObjectPtr<TUniConnection> Source = AgentConnection();
  Source->SetDatabase(u" sales ");
  Source->SetPort(1522);
  Source->Macros()->Add(u"A", u"1", u"ORACLE");
  TObjectPtr<TUniConnection> Copy(new TUniConnection(nullptr));
  Copy->Assign(Source.get());
  EXPECT_EQ(Copy->ProviderName(), u"Oracle");
  EXPECT_EQ(Copy->Database(), u"sales");
  EXPECT_EQ(Copy->Port(), 1522);
  EXPECT_EQ(Copy->Username(), u"scott");
  ASSERT_EQ(Copy->Macros()->Count(), 1);
  EXPECT_EQ(Copy->Macros()->Items(0)->Condition(), u"ORACLE");
  EXPECT_EQ(Copy->SpecificOptions()->Text(), Source->SpecificOptions()->Text());
}

// The wrapper answers for its inner error and owns it; a copy owns a copy;
// a borrowing wrapper leaves the error to its owner.
class EFatalTestError : public EDAError {
  RENOVO_EXCEPTION(EFatalTestError, EDAError)
public:
  bool IsFatalError() const override { return true; }
};
RENOVO_CLASS_IMPL(EFatalTestError, EDAError)

TEST(EUniErrorTest, WrapsItsInnerError) {
  TObject Component;
  auto Inner = std::make_unique<EFatalTestError>(1017, u"ORA-01017: invalid username/password");
  Inner->SetComponent(&Component);
  const EDAError* InnerPtr = Inner.get();
  const EUniError Owning(std::move(Inner));
  EXPECT_EQ(Owning.Message(), u"ORA-01017: invalid username/password");
  EXPECT_EQ(Owning.ErrorCode(), 1017);
  EXPECT_EQ(Owning.Component(), &Component);
  EXPECT_TRUE(Owning.IsFatalError());
  EXPECT_FALSE(Owning.IsKeyViolation());
  EXPECT_EQ(Owning.InnerError(), InnerPtr);
  const EUniError Copy(Owning);
  EXPECT_NE(Copy.InnerError(), InnerPtr);
  EXPECT_TRUE(Copy.InnerError()->InheritsFrom(EFatalTestError::StaticClass()));

  const EFatalTestError Kept(28, u"ORA-00028: your session has been killed");
  {
    const EUniError Borrowing = EUniError::Borrow(Kept);
    EXPECT_EQ(Borrowing.InnerError(), &Kept);
    EXPECT_TRUE(Borrowing.IsFatalError());
  }
  EXPECT_EQ(Kept.Message(), u"ORA-00028: your session has been killed");
  EXPECT_FALSE(EUniError(nullptr).IsFatalError());

  // RaiseAsUniError wraps library errors once and passes others on.
  try {
    RaiseAsUniError(Kept);
  } catch (const EUniError& E) {
    EXPECT_EQ(E.ErrorCode(), 28);
    try {
      RaiseAsUniError(E);
    } catch (const EUniError& Again) {
      EXPECT_TRUE(Again.InnerError()->InheritsFrom(EFatalTestError::StaticClass()));
    }
  }
  ExpectThrowsWithMessage<EConvertError>([] { RaiseAsUniError(EConvertError(u"bad")); }, u"bad");
}

// The transaction's option lines: refused while active, handed to the
// lower transaction when it is bound and at once after a change.
TEST_F(UniConnectionTest, TransactionOptionLines) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  TObjectPtr<TUniTransaction> T(new TUniTransaction(nullptr));
  ExpectThrowsWithMessage<EDatabaseError>([&] { T->SpecificOptions()->Add(u"TransactionName=t1"); },
                                          u"Connection is not defined");
  T->SetDefaultConnection(Conn.get());
  T->SpecificOptions()->Add(u"TransactionName=t1");
  Conn->Connect();
  T->StartTransaction();
  auto* Lower = static_cast<TTestTransaction*>(TDBAccessUtils::GetITransaction(T.get()));
  ASSERT_TRUE(Lower);
  EXPECT_NE(std::find(Lower->Props.begin(), Lower->Props.end(),
                      std::pair<int, Variant>(prTestTransactionName, Variant(u"t1"))),
            Lower->Props.end());

  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { T->SpecificOptions()->SetValues(u"TransactionName", u"t2"); },
      u"Can't perform operation on active transaction");
  EXPECT_EQ(T->SpecificOptions()->Text(), u"Oracle.TransactionName=t1\r\n");
  T->Commit();
  Lower->Props.clear();
  T->SpecificOptions()->SetValues(u"TransactionName", u"t2");
  EXPECT_EQ(Lower->Props, (TPropLog{{prTestTransactionName, Variant(u"t2")}}));
  Conn->Disconnect();
}

// A default transaction set on the connection belongs to it and, the
// provider running one transaction per connection, uses the lower
// connection's own transaction.
TEST_F(UniConnectionTest, DefaultTransactionSharesTheLowerConnectionsTransaction) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  TObjectPtr<TUniTransaction> T(new TUniTransaction(nullptr));
  Conn->SetDefaultTransaction(T.get());
  EXPECT_EQ(T->DefaultConnection(), Conn.get());
  Conn->Connect();
  Conn->StartTransaction(ilIsolated, /*ReadOnly=*/true);
  EXPECT_TRUE(Conn->InTransaction());
  EXPECT_EQ(T->IsolationLevel(), ilIsolated);
  EXPECT_TRUE(T->ReadOnly());
  EXPECT_EQ(TDBAccessUtils::GetITransaction(T.get()), Lower(Conn.get())->GetInternalTransaction());
  Conn->Rollback();
  EXPECT_FALSE(Conn->InTransaction());
  Conn->SetDefaultTransaction(nullptr);
  Conn->Disconnect();
}

// With several transactions per connection a transaction has a lower
// transaction of its own, refuses to end when inactive, and statements
// without one use the connection's internal transaction while the default
// one is inactive.
TEST_F(UniConnectionTest, SeveralTransactionsPerConnection) {
  TTestAgentUniProvider::SeveralTransactions = true;
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  TObjectPtr<TUniTransaction> T(new TUniTransaction(nullptr));
  Conn->SetDefaultTransaction(T.get());
  Conn->Connect();
  for (auto End : {&TUniTransaction::Commit, &TUniTransaction::Rollback})
    ExpectThrowsWithMessage<EDatabaseError>([&] { (T.get()->*End)(); },
                                            u"Can't perform operation on inactive transaction");
  ExpectThrowsWithMessage<EDatabaseError>([&] { T->Savepoint(u"s1"); },
                                          u"Can't perform operation on inactive transaction");
  // The connection's internal transaction, one of its own making.
  TDATransaction* Used = TDBAccessUtils::UsedTransaction(Conn.get());
  ASSERT_TRUE(Used);
  EXPECT_NE(Used, T.get());
  EXPECT_TRUE(Used->InheritsFrom(TUniTransaction::StaticClass()));
  EXPECT_EQ(Used->Owner(), Conn.get());
  T->StartTransaction();
  EXPECT_EQ(TDBAccessUtils::UsedTransaction(Conn.get()), T.get());
  EXPECT_NE(TDBAccessUtils::GetITransaction(T.get()), Lower(Conn.get())->GetInternalTransaction());
  T->Commit();
  Conn->SetDefaultTransaction(nullptr);
}

TEST_F(UniConnectionTest, AssigningATransaction) {
  TObjectPtr<TUniConnection> Conn = AgentConnection();
  TObjectPtr<TUniTransaction> Source(new TUniTransaction(nullptr));
  Source->SetDefaultConnection(Conn.get());
  Source->SetIsolationLevel(ilIsolated);
  Source->SetReadOnly(true);
  Source->SetDefaultCloseAction(taCommit);
  Source->SpecificOptions()->Add(u"TransactionName=t1");
  TObjectPtr<TUniTransaction> Target(new TUniTransaction(nullptr));
  Target->Assign(Source.get());
  EXPECT_EQ(Target->DefaultConnection(), Conn.get());
  EXPECT_EQ(Target->IsolationLevel(), ilIsolated);
  EXPECT_EQ(Target->SpecificOptions()->Text(), Source->SpecificOptions()->Text());
  // Not copied.
  EXPECT_FALSE(Target->ReadOnly());
  EXPECT_EQ(Target->DefaultCloseAction(), taRollback);
}

} // namespace
} // namespace renovo
