// The Oracle transaction's local way against the test server: a rollback
// undoes the session's changes, a commit makes them seen by another session,
// and a start refuses what the local way cannot do.
#include "oracle/provider/OraTransactionUni.h"

#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "platform/Startup.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace renovo {
namespace {

class OraTransactionUniTest : public ::testing::Test {
protected:
  OraTransactionUniTest() {
    WriteFileBytes(FDir.File(u"fixture.script"),
                   "sql CREATE TABLE items (id NUMBER PRIMARY KEY)\n");
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = FDir.NativePath() + "/db.sqlite";
    Cfg.ScriptFile = StringToUtf8(FDir.File(u"fixture.script"));
    FServer = std::make_unique<TTestServer>(Cfg);
  }

  TObjectPtr<TOCIConnection> Connection(bool Open = true) {
    TObjectPtr<TOCIConnection> C(new TOCIConnection());
    C->SetProp(prDirect, Variant(true));
    C->SetProp(prAutoCommit, Variant(false));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(Utf8ToString("127.0.0.1:" + std::to_string(FServer->Port()) + "/ORCLPDB1"));
    if (Open)
      C->Connect(u"");
    return C;
  }

  TStartup FDirectLayer{{&OracleDirectLibrary}};
  TTempDir FDir;
  std::unique_ptr<TTestServer> FServer;
};

TEST_F(OraTransactionUniTest, RollbackUndoesAndCommitPublishes) {
  TObjectPtr<TOCIConnection> C = Connection();
  TObjectPtr<TOCITransaction> T(new TOCITransaction());
  T->AddConnection(C.get());

  T->StartTransaction();
  EXPECT_TRUE(T->GetInTransaction());
  C->ExecuteSQL(u"INSERT INTO items VALUES (1)");
  T->Rollback();
  EXPECT_FALSE(T->GetInTransaction());

  // The row is gone, so the same key goes in again; committed, another
  // session sees it and cannot insert it.
  T->StartTransaction();
  C->ExecuteSQL(u"INSERT INTO items VALUES (1)");
  T->Commit();
  EXPECT_FALSE(T->GetInTransaction());
  TObjectPtr<TOCIConnection> Other = Connection();
  EXPECT_ANY_THROW(Other->ExecuteSQL(u"INSERT INTO items VALUES (1)"));
  Other->ExecuteSQL(u"INSERT INTO items VALUES (2)");

  // The connection hands out this class as its own transaction.
  EXPECT_NE(dynamic_cast<TOCITransaction*>(C->GetInternalTransaction()), nullptr);
  T->RemoveConnection(C.get());
}

TEST_F(OraTransactionUniTest, StartRefusesWhatItCannotDo) {
  TObjectPtr<TOCITransaction> None(new TOCITransaction());
  ExpectThrowsWithMessage<EOCIError>([&] { None->StartTransaction(); },
                                     u"There are no connections in the transaction");

  TObjectPtr<TOCIConnection> A = Connection(), B = Connection();
  TObjectPtr<TOCITransaction> Two(new TOCITransaction());
  Two->AddConnection(A.get());
  Two->AddConnection(B.get());
  ExpectThrowsWithMessage<EOCIError>(
      [&] { Two->StartTransaction(); },
      u"Cannot start distributed transaction without transaction name or XID");
  Two->RemoveConnection(A.get());
  Two->RemoveConnection(B.get());

  TObjectPtr<TOCIConnection> Closed = Connection(false);
  TObjectPtr<TOCITransaction> Idle(new TOCITransaction());
  Idle->AddConnection(Closed.get());
  ExpectThrowsWithMessage<EOCIError>([&] { Idle->StartTransaction(); },
                                     u"One of the connections in the transaction is not active");
  Idle->RemoveConnection(Closed.get());

  TObjectPtr<TOCITransaction> Odd(new TOCITransaction());
  Odd->AddConnection(A.get());
  Odd->SetProp(prIsolationLevel, Variant(int(ilIsolated)));
  ExpectThrowsWithMessage<EOCIError>([&] { Odd->StartTransaction(); },
                                     u"Unsupported transaction isolation level");
  EXPECT_FALSE(Odd->GetInTransaction());
  Odd->RemoveConnection(A.get());
}

} // namespace
} // namespace renovo
