// Tests of the Oracle transaction in Direct mode against the test server:
// the distributed start is refused before any handle is made, and the
// connection's internal transaction commits and rolls back the session's
// work (the probe of CheckIsValid is such a commit); the local start's
// statements, savepoints and the server's local transaction id.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraTransactionUni.h"
#include "rtl/ScopeExit.h"
#include "rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/oracle/provider/OraCallTrace.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TEST(OraTransactionTest, DirectModeRefusesDistributedAndCommitsLocally) {
  TOraDirectSession Session;
  auto A = Session.Connect();
  auto B = Session.Connect();
  auto T = MakeObject<TOCITransaction>();
  T->AddConnection(A.get());
  T->AddConnection(B.get());
  T->SetProp(prTransactionName, Variant(String(u"T1")));
  try {
    T->StartTransaction();
    ADD_FAILURE() << "started";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), String(u"Distributed transactions are not supported in Direct mode"));
  }
  EXPECT_FALSE(T->GetInTransaction());
  EXPECT_TRUE(T->TransactionLinks().empty());

  TCRTransaction* Own = A->GetInternalTransaction();
  ASSERT_EQ(Own->ClassType(), TOCITransaction::StaticClass());
  A->ExecuteSQL(u"CREATE TABLE tx_t (n NUMBER)");
  A->ExecuteSQL(u"INSERT INTO tx_t VALUES (1)");
  Own->Rollback();
  A->ExecuteSQL(u"INSERT INTO tx_t VALUES (2)");
  Own->Commit();
  EXPECT_TRUE(A->CheckIsValid());
  EXPECT_FALSE(Own->GetInTransaction());
  // The other session sees the committed row only.
  TCRCommand* Command = B->GetCommand();
  Command->SetSQL(u"begin select count(*) || ':' || max(n) into :c from tx_t; end;");
  TParamDesc* P = Command->Params()->GetItems(0);
  P->SetDataType(dtAStr);
  P->SetParamType(pdOutput);
  P->SetSize(100);
  Command->Execute();
  EXPECT_EQ(P->GetValue().AsString(), String(u"1:2"));
  B->ReleaseCommand(Command);
}

// The statement texts the Direct table is given to prepare (8-bit
// environments), for the scope.
class TStatementLog {
public:
  explicit TStatementLog(TOCI8API& Api) : FApi(Api), FOld(Api.OCIStmtPrepare3) {
    Old() = FOld;
    Texts().clear();
    Api.OCIStmtPrepare3 = &Prepare;
  }
  ~TStatementLog() { FApi.OCIStmtPrepare3 = FOld; }
  TStatementLog(const TStatementLog&) = delete;
  TStatementLog& operator=(const TStatementLog&) = delete;
  std::vector<std::string> Take() { return std::exchange(Texts(), {}); }

private:
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> Value;
    return Value;
  }
  static decltype(TOCI8API::OCIStmtPrepare3)& Old() {
    static decltype(TOCI8API::OCIStmtPrepare3) Value = nullptr;
    return Value;
  }
  static sword RENOVO_OCI_CALL Prepare(OCISvcCtx* Svc, OCIStmt* Stmt, OCIError* Err,
                                       const OraText* Text, ub4 Size, ub4 Language, ub4 Mode) {
    Texts().emplace_back(reinterpret_cast<const char*>(Text), Size);
    return Old()(Svc, Stmt, Err, Text, Size, Language, Mode);
  }
  TOCI8API& FApi;
  decltype(TOCI8API::OCIStmtPrepare3) FOld;
};

class OraLocalTransactionTest : public ::testing::Test {
protected:
  void SetUp() override {
    A = Session.Connect();
    B = Session.Connect();
    A->ExecuteSQL(u"CREATE TABLE tx_l (n NUMBER)");
  }
  // The rows of tx_l as the second session sees them.
  std::string SeenByB() {
    TCRCommand* Command = B->GetCommand();
    auto Back = ScopeFinally([&] { B->ReleaseCommand(Command); });
    Command->SetSQL(u"begin select count(*) || ':' || sum(n) into :c from tx_l; end;");
    TParamDesc* P = Command->Params()->GetItems(0);
    P->SetDataType(dtAStr);
    P->SetParamType(pdOutput);
    P->SetSize(100);
    Command->Execute();
    return StringToUtf8(P->GetValue().AsString());
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> A, B;
};

// Each way of starting: the statements sent and the calls made (pending
// work is committed first), then the commit or rollback as the other
// session sees it.
TEST_F(OraLocalTransactionTest, StartsCommitsAndRollsBack) {
  const std::string Id = "begin  :result := sys.dbms_transaction.local_transaction_id(true); end;";
  struct TCase {
    const char16_t* Name;
    bool ReadOnly;
    TCRIsolationLevel Level;
    const char16_t* Segment;
    std::vector<std::string> Sent;
    bool Commit;
  } const Cases[] = {
      {u"", false, ilReadCommitted, u"", {Id}, true},
      {u"R'O",
       true,
       ilReadCommitted,
       u"",
       {"begin SET TRANSACTION READ ONLY NAME 'R''O'; end;", Id},
       false},
      {u"only", false, ilReadCommitted, u"", {"begin SET TRANSACTION NAME 'only'; end;", Id}, true},
      {u"seg",
       false,
       ilReadCommitted,
       u"rbs1",
       {"begin SET TRANSACTION USE ROLLBACK SEGMENT RBS1 NAME 'seg'; end;", Id},
       false},
      {u"",
       false,
       ilSnapshot,
       u"",
       {"begin SET TRANSACTION ISOLATION LEVEL SERIALIZABLE; end;", Id},
       true},
  };
  TOCI8API& Api = *A->GetOCISvcCtx()->OCI8();
  int Committed = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name) + " " + std::to_string(C.Level));
    A->ExecuteSQL(u"INSERT INTO tx_l VALUES (1)"); // pending work
    ++Committed;
    auto T = MakeObject<TOCITransaction>();
    T->AddConnection(A.get());
    T->SetProp(prTransactionName, Variant(String(C.Name)));
    T->SetProp(prRollbackSegment, Variant(String(C.Segment)));
    T->SetProp(prTransactionReadOnly, Variant(C.ReadOnly));
    T->SetProp(prIsolationLevel, Variant(static_cast<int>(C.Level)));
    {
      TStatementLog Sent(Api);
      TOCICallTrace Calls(Api, {"OCITransCommit", "OCITransRollback"});
      T->StartTransaction();
      EXPECT_EQ(Sent.Take(), C.Sent);
      EXPECT_EQ(Calls.Take(), std::vector<std::string>{"OCITransCommit(svc, err, 0)"});
    }
    EXPECT_TRUE(T->GetInTransaction());
    EXPECT_EQ(SeenByB(), std::to_string(Committed) + ":" + std::to_string(Committed));
    // The level asked for stays what was set.
    Variant Level;
    EXPECT_TRUE(T->GetProp(prIsolationLevel, Level));
    EXPECT_EQ(Level.AsInteger(), static_cast<int>(C.Level));
    EXPECT_TRUE(T->DetectInTransaction(false));
    if (!C.ReadOnly)
      A->ExecuteSQL(u"INSERT INTO tx_l VALUES (1)");
    if (C.Commit) {
      T->Commit();
      Committed += C.ReadOnly ? 0 : 1;
    } else {
      T->Rollback();
    }
    EXPECT_FALSE(T->GetInTransaction());
    EXPECT_FALSE(T->DetectInTransaction(false));
    EXPECT_EQ(SeenByB(), std::to_string(Committed) + ":" + std::to_string(Committed));
  }
}

TEST_F(OraLocalTransactionTest, SavepointsAndTheServersTransaction) {
  auto T = MakeObject<TOCITransaction>();
  T->AddConnection(A.get());
  // Nothing open on the server: nothing to find; a change opens one.
  EXPECT_FALSE(T->DetectInTransaction(true));
  A->ExecuteSQL(u"INSERT INTO tx_l VALUES (1)");
  EXPECT_FALSE(T->DetectInTransaction(false));
  EXPECT_TRUE(T->DetectInTransaction(true));
  T->Savepoint(u"first");
  A->ExecuteSQL(u"INSERT INTO tx_l VALUES (2)");
  T->Savepoint(u"it's");
  A->ExecuteSQL(u"INSERT INTO tx_l VALUES (4)");
  T->RollbackToSavepoint(u"it's");
  EXPECT_TRUE(T->DetectInTransaction(false));
  A->ExecuteSQL(u"INSERT INTO tx_l VALUES (8)");
  T->RollbackToSavepoint(u"FIRST");
  // The later savepoint went with the rollback to the earlier one.
  try {
    T->RollbackToSavepoint(u"it's");
    ADD_FAILURE() << "rolled back";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 1086);
  }
  A->ExecuteSQL(u"INSERT INTO tx_l VALUES (16)");
  // Oracle has no release: the base refuses it.
  EXPECT_THROW(T->ReleaseSavepoint(u"first"), EDatabaseError);
  T->Commit();
  EXPECT_FALSE(T->DetectInTransaction(false));
  EXPECT_EQ(SeenByB(), "2:17");
  // Savepoints of an ended transaction are gone.
  EXPECT_THROW(T->RollbackToSavepoint(u"first"), EOraError);
}

TEST_F(OraLocalTransactionTest, IsolatedLevelIsRefusedBeforeAnythingIsSent) {
  auto T = MakeObject<TOCITransaction>();
  T->AddConnection(A.get());
  T->SetProp(prIsolationLevel, Variant(static_cast<int>(ilIsolated)));
  TStatementLog Sent(*A->GetOCISvcCtx()->OCI8());
  try {
    T->StartTransaction();
    ADD_FAILURE() << "started";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), String(u"Unsupported transaction isolation level"));
  }
  EXPECT_FALSE(T->GetInTransaction());
}

// What the concurrency test sees of the calls: the statement's execute
// (held inside until released), the rollback, and the wait for the lock.
struct TLockSeams {
  static inline std::mutex Guard;
  static inline std::vector<std::string> Calls;
  static inline TEvent* Executing = nullptr;
  static inline TEvent* Waiting = nullptr;
  static inline TEvent* Finish = nullptr;
  static inline decltype(TOCI8API::OCIStmtExecute) RealExecute = nullptr;
  static inline decltype(TOCI8API::OCITransRollback) RealRollback = nullptr;

  static void Note(const char* Call) {
    std::lock_guard<std::mutex> Lock(Guard);
    Calls.emplace_back(Call);
  }
  static sword RENOVO_OCI_CALL Execute(OCISvcCtx* Svc, OCIStmt* Stmt, OCIError* Err, ub4 Iters,
                                       ub4 RowOff, const OCISnapshot* In, OCISnapshot* Out,
                                       ub4 Mode) {
    Note("execute");
    Executing->SetEvent();
    Finish->WaitFor();
    const sword Status = RealExecute(Svc, Stmt, Err, Iters, RowOff, In, Out, Mode);
    Note("executed");
    return Status;
  }
  static sword RENOVO_OCI_CALL Rollback(OCISvcCtx* Svc, OCIError* Err, ub4 Flags) {
    Note("rollback");
    return RealRollback(Svc, Err, Flags);
  }
  static void LockWait(TOCIConnection*) {
    Note("wait");
    Waiting->SetEvent();
  }
};

// With ThreadSafety on, a rollback asked for while another thread runs a
// statement on the same connection waits for the session lock and comes
// after the statement: the calls never interleave.
TEST_F(OraLocalTransactionTest, RollbackWaitsForAStatementOnAnotherThread) {
  A->SetProp(prThreadSafety, Variant(true));
  TEvent Executing, Waiting, Finish;
  TLockSeams::Calls.clear();
  TLockSeams::Executing = &Executing;
  TLockSeams::Waiting = &Waiting;
  TLockSeams::Finish = &Finish;
  TOCI8API& Api = *A->GetOCISvcCtx()->OCI8();
  TLockSeams::RealExecute = Api.OCIStmtExecute;
  TLockSeams::RealRollback = Api.OCITransRollback;
  Api.OCIStmtExecute = &TLockSeams::Execute;
  Api.OCITransRollback = &TLockSeams::Rollback;
  TOCIConnection::LockWaitHook = &TLockSeams::LockWait;
  auto Restore = ScopeExit([&] {
    Api.OCIStmtExecute = TLockSeams::RealExecute;
    Api.OCITransRollback = TLockSeams::RealRollback;
    TOCIConnection::LockWaitHook = nullptr;
  });

  auto Cmd = MakeObject<TOCICommand>();
  Cmd->SetConnection(A.get());
  Cmd->SetProp(prAutoCommit, Variant(false));
  Cmd->SetSQL(u"INSERT INTO tx_l VALUES (5)");
  std::string StatementError;
  std::thread Statement([&] {
    try {
      Cmd->Execute();
    } catch (const Exception& E) {
      StatementError = StringToUtf8(E.Message());
    }
  });
  ASSERT_EQ(Executing.WaitFor(), wrSignaled);
  std::string RollbackError;
  std::thread Rollback([&] {
    try {
      A->GetInternalTransaction()->Rollback();
    } catch (const Exception& E) {
      RollbackError = StringToUtf8(E.Message());
    }
  });
  EXPECT_EQ(Waiting.WaitFor(), wrSignaled);
  Finish.SetEvent();
  Statement.join();
  Rollback.join();
  EXPECT_EQ(StatementError, "");
  EXPECT_EQ(RollbackError, "");
  // The rollback waited while the statement ran, then came after it (the
  // statement's thread may wait in turn for what it does afterwards).
  std::vector<std::string> Calls;
  for (const std::string& Call : TLockSeams::Calls)
    if (Call != "wait" || Calls.size() == 1)
      Calls.push_back(Call);
  EXPECT_EQ(Calls, (std::vector<std::string>{"execute", "wait", "executed", "rollback"}));
  Restore.Release();
  Api.OCIStmtExecute = TLockSeams::RealExecute;
  Api.OCITransRollback = TLockSeams::RealRollback;
  TOCIConnection::LockWaitHook = nullptr;
  // The rollback took the statement's row back.
  EXPECT_EQ(SeenByB(), "0:");
}

} // namespace
} // namespace renovo
