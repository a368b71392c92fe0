// The lower transaction over a provider: start, commit, rollback and
// savepoints, each step checked through a second connection to the same
// database.
#include "testing/ProviderFixture.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

class ProviderTransactionTest : public TProviderTest {
protected:
  static void Insert(TCRConnection* Conn, int Id) {
    Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(Id) + u", 'x')");
  }
  // The ids the other connection sees, as "1,3".
  static String Ids(TCRConnection* Conn, std::initializer_list<int> Candidates) {
    String Result;
    for (int Id : Candidates)
      if (CountRows(Conn, u"SELECT id FROM renovo_access_t WHERE id = " + IntToStr(Id)) == 1)
        Result += (Result.empty() ? u"" : u",") + IntToStr(Id);
    return Result;
  }
};

TEST_F(ProviderTransactionTest, StepsSeenByAnotherConnection) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRConnection> Other = Connect();
  TCRTransaction* Tr = Conn->GetInternalTransaction();
  ASSERT_EQ(Tr->Connections()->Count(), 1);
  EXPECT_EQ(Tr->Connections()->GetItems(0), Conn.get());
  const auto Seen = [&] { return Ids(Other.get(), {1, 2, 3, 4, 5}); };

  Tr->StartTransaction();
  EXPECT_TRUE(Tr->GetInTransaction());
  Insert(Conn.get(), 1);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t"), 1);
  EXPECT_EQ(Seen(), u"");
  Tr->Commit();
  EXPECT_FALSE(Tr->GetInTransaction());
  EXPECT_EQ(Seen(), u"1");

  Tr->StartTransaction();
  Insert(Conn.get(), 2);
  Tr->Rollback();
  EXPECT_EQ(Seen(), u"1");
  EXPECT_EQ(Ids(Conn.get(), {1, 2}), u"1");

  // A savepoint name that needs quotes.
  Tr->StartTransaction();
  Insert(Conn.get(), 3);
  Tr->Savepoint(u"before four");
  Insert(Conn.get(), 4);
  Tr->RollbackToSavepoint(u"before four");
  EXPECT_EQ(Ids(Conn.get(), {3, 4}), u"3");
  EXPECT_EQ(Seen(), u"1");
  Tr->Savepoint(u"sp");
  Insert(Conn.get(), 5);
  if (ProviderFixture().ReleasesSavepoints)
    Tr->ReleaseSavepoint(u"sp");
  Tr->Commit();
  EXPECT_EQ(Seen(), u"1,3,5");
}

TEST_F(ProviderTransactionTest, StateChecksAndConnections) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TCRTransaction* Tr = Conn->GetInternalTransaction();
  EXPECT_FALSE(Tr->AddConnection(Conn.get()));
  EXPECT_EQ(Tr->Connections()->Count(), 1);
  if (!ProviderFixture().TransactionChecksItsState)
    GTEST_SKIP() << "the server's session decides the transaction's state";

  ExpectThrowsWithMessage<EDatabaseError>([&] { Tr->Commit(); },
                                          u"Can't perform operation on inactive transaction");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Tr->Savepoint(u"s"); },
                                          u"Can't perform operation on inactive transaction");
  Tr->StartTransaction();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Tr->StartTransaction(); },
                                          u"Can't perform operation on active transaction");
  // An error the hook lets pass leaves the transaction as it was.
  int HookCalls = 0;
  Tr->SetOnError([&](const Exception&, bool& Fail) {
    ++HookCalls;
    Fail = false;
  });
  Tr->RollbackToSavepoint(u"never_set");
  EXPECT_EQ(HookCalls, 1);
  EXPECT_TRUE(Tr->GetInTransaction());
  Tr->SetOnError(nullptr);
  EXPECT_THROW(Tr->RollbackToSavepoint(u"never_set"), EDatabaseError);
  Tr->Rollback();
  EXPECT_FALSE(Tr->GetInTransaction());

  // Disconnecting ends the transaction without the server.
  Tr->StartTransaction();
  Conn->Disconnect();
  EXPECT_FALSE(Tr->GetInTransaction());
}

} // namespace
} // namespace renovo
