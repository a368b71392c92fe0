// The metadata component over the SQLite test provider: the kinds list for
// an empty kind, a request as rows of the data set, what closes it, the
// provider's class taken at open, connection holds and the universal
// component's fixed transaction.
#include "UniQuerySQLiteTest.h"

#include "access/DBAccessUtils.h"
#include "access/UniMetaData.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// The metadata class of a second provider.
class TOtherMetaData : public TSQLiteMetaData {
  RENOVO_CLASS(TOtherMetaData)
public:
  TOtherMetaData() = default;
};
RENOVO_CLASS_IMPL_CREATABLE(TOtherMetaData, TSQLiteMetaData)

class TOtherDAConnection : public TSQLiteDAConnection {
  RENOVO_CLASS(TOtherDAConnection)
public:
  using TSQLiteDAConnection::TSQLiteDAConnection;

protected:
  TClass GetIMetaDataClass() override { return TOtherMetaData::StaticClass(); }
};
RENOVO_CLASS_IMPL(TOtherDAConnection, TSQLiteDAConnection)

// The values of the data set's column Name, row by row.
std::vector<String> Column(TDataSet* DS, StringView Name) {
  std::vector<String> Result;
  DS->First();
  while (!DS->Eof()) {
    TField* F = DS->FieldByName(Name);
    Result.push_back(F->IsNull() ? u"-" : F->AsString());
    DS->Next();
  }
  return Result;
}

class DAMetaDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = ConnectSQLite(Dir.File(u"meta.db"));
    auto* Lower = TDBAccessUtils::GetIConnection(Conn.get());
    Lower->ExecuteSQL(u"CREATE TABLE dept (id INTEGER PRIMARY KEY, dname VARCHAR(20))");
    Lower->ExecuteSQL(u"CREATE TABLE emp (id INTEGER PRIMARY KEY, ename VARCHAR(20), "
                      u"deptno INTEGER REFERENCES dept(id))");
    Meta = MakeObject<TUniMetaData>(nullptr);
    Meta->SetConnection(Conn.get());
  }

  TTempDir Dir;
  TObjectPtr<TUniConnection> Conn;
  TObjectPtr<TUniMetaData> Meta;
};

TEST_F(DAMetaDataTest, EmptyKindListsTheKinds) {
  Meta->Open();
  TStringList Kinds;
  Meta->GetMetaDataKinds(&Kinds);
  std::vector<String> Expected;
  for (int I = 0; I < Kinds.Count(); ++I)
    Expected.push_back(Kinds.Strings(I));
  EXPECT_EQ(Column(Meta.get(), u"METADATA_NAME"), Expected);
  EXPECT_EQ(Expected.front(), u"Columns");
  EXPECT_FALSE(Meta->CanModify());
  TStringList Names;
  Meta->GetRestrictions(&Names, u" Tables ");
  EXPECT_EQ(Names.Count(), 4);
  EXPECT_EQ(Names.Strings(2), u"TABLE_NAME");
}

TEST_F(DAMetaDataTest, RequestRowsAndWhatClosesIt) {
  Meta->SetMetaDataKind(u"Columns");
  Meta->Restrictions()->Add(u"TABLE_NAME=emp");
  Meta->Open();
  EXPECT_EQ(Column(Meta.get(), u"COLUMN_NAME"), (std::vector<String>{u"id", u"ename", u"deptno"}));
  EXPECT_EQ(Meta->FieldByName(u"POSITION")->DataType(), ftInteger);
  // The same kind again keeps it open; another kind closes it.
  Meta->SetMetaDataKind(u"Columns");
  EXPECT_TRUE(Meta->Active());
  Meta->SetMetaDataKind(u"Tables");
  EXPECT_FALSE(Meta->Active());
  Meta->Open();
  EXPECT_EQ(Column(Meta.get(), u"TABLE_NAME"), (std::vector<String>{u"emp"}));
  // A changed restriction line closes it; the next open asks again.
  Meta->Restrictions()->SetValues(u"TABLE_NAME", u"dept");
  EXPECT_FALSE(Meta->Active());
  Meta->Open();
  EXPECT_EQ(Column(Meta.get(), u"TABLE_NAME"), (std::vector<String>{u"dept"}));
  // The filter of the memory data set works on the rows.
  Meta->Close();
  Meta->Restrictions()->Clear();
  Meta->SetFilterText(u"TABLE_NAME = 'emp'");
  Meta->SetFiltered(true);
  Meta->Open();
  EXPECT_EQ(Column(Meta.get(), u"TABLE_NAME"), (std::vector<String>{u"emp"}));
  Meta->Close();
  Meta->SetFiltered(false);
  Meta->Open();
  EXPECT_EQ(Meta->RecordCount(), 2);
  // A disconnect closes it.
  Conn->Disconnect();
  EXPECT_FALSE(Meta->Active());
}

TEST_F(DAMetaDataTest, FailuresLeaveNoHold) {
  Meta->SetMetaDataKind(u"Users");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Meta->Open(); }, u"Unsupported metadata kind");
  EXPECT_FALSE(Meta->Active());
  // The failed open gave its hold back: the connection closes at once in
  // disconnected mode.
  Conn->Disconnect();
  Conn->Options()->SetDisconnectedMode(true);
  Meta->SetMetaDataKind(u"Tables");
  Meta->Open();
  EXPECT_EQ(Meta->RecordCount(), 2);
  // The rows are in memory: the connection closed after the request.
  EXPECT_FALSE(Conn->Connected());
  EXPECT_TRUE(Meta->Active());

  auto Alone = MakeObject<TUniMetaData>(nullptr);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Alone->Open(); }, u"Connection is not defined");
  EXPECT_FALSE(Alone->Active());
}

TEST_F(DAMetaDataTest, ProviderClassFollowsTheConnection) {
  auto Plain = MakeObject<TDAMetaData>(nullptr);
  auto First = MakeObject<TSQLiteDAConnection>(nullptr);
  First->SetServer(Dir.File(u"meta.db"));
  First->SetLoginPrompt(false);
  auto Second = MakeObject<TOtherDAConnection>(nullptr);
  Second->SetServer(Dir.File(u"meta.db"));
  Second->SetLoginPrompt(false);
  First->Connect();
  Second->Connect();
  Plain->SetConnection(First.get());
  Plain->SetMetaDataKind(u"tables");
  Plain->Open();
  EXPECT_EQ(Plain->IMetaData()->ClassType(), TSQLiteMetaData::StaticClass());
  Plain->SetConnection(Second.get());
  EXPECT_FALSE(Plain->Active());
  Plain->Open();
  EXPECT_EQ(Plain->IMetaData()->ClassType(), TOtherMetaData::StaticClass());
  EXPECT_EQ(Plain->RecordCount(), 2);
  // A freed connection is forgotten.
  Second.reset();
  EXPECT_EQ(Plain->Connection(), nullptr);
  EXPECT_FALSE(Plain->Active());
}

TEST_F(DAMetaDataTest, FixedTransactionOnSeveralTransactions) {
  UniProviders->RegisterProvider(UniProviderClassOf<TSeveralTransactionsProvider>());
  auto Unregister = ScopeExit(
      [] { UniProviders->UnRegisterProvider(UniProviderClassOf<TSeveralTransactionsProvider>()); });
  Conn->Disconnect();
  Conn->SetProviderName(u"MySQL");
  Conn->Connect();
  auto First = MakeObject<TUniTransaction>(nullptr);
  auto Second = MakeObject<TUniTransaction>(nullptr);
  First->SetDefaultConnection(Conn.get());
  Second->SetDefaultConnection(Conn.get());
  Meta->SetTransaction(First.get());
  Meta->SetMetaDataKind(u"Tables");
  Meta->Open();
  EXPECT_EQ(Meta->FixedUsedTransaction(), First.get());
  EXPECT_EQ(Meta->UsedTransaction(), First.get());
  // Another transaction closes the open component and is used next.
  Meta->SetTransaction(Second.get());
  EXPECT_FALSE(Meta->Active());
  EXPECT_EQ(Meta->FixedUsedTransaction(), nullptr);
  // SQLite runs one transaction per connection: the first one ends first.
  if (First->Active())
    First->Commit();
  Meta->Open();
  EXPECT_EQ(Meta->UsedTransaction(), Second.get());
  Meta->Close();
  EXPECT_EQ(Meta->FixedUsedTransaction(), nullptr);
  // The components let go of the provider before it goes.
  Meta->SetTransaction(nullptr);
  if (Second->Active())
    Second->Commit();
  Conn->Disconnect();
  Conn->SetProviderName(u"SQLite");
}

} // namespace
} // namespace renovo
