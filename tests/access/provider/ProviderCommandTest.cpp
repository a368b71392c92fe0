// The lower command over a provider: parameter values bound by marker and
// read back, batches of array values with the transaction or savepoint that
// protects them, executions in the background (NonBlocking), the last
// inserted row's id and procedure calls with output parameters.
#include "access/DBAccess.h"
#include "rtl/ScopeExit.h"
#include "rtl/Threads.h"
#include "testing/ProviderFixture.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace renovo {
namespace {

class ProviderCommandTest : public TProviderTest {
protected:
  // The rows of a query whose descriptors Bind fills.
  static int QueryRows(TCRConnection* Conn, const String& SQL,
                       const std::function<void(TParamDescs*)>& Bind) {
    TCRRecordSet* RecordSet = Conn->GetRecordSet();
    auto Release = ScopeFinally([&] { Conn->ReleaseRecordSet(RecordSet); });
    RecordSet->SetSQL(SQL);
    Bind(RecordSet->GetCommand()->Params());
    RecordSet->Open();
    return RecordSet->RecordCount();
  }

  // A command inserting rows of renovo_access_t from arrays: ids as given,
  // names "n<id>" (the fifth row's name null).
  static TObjectPtr<TCRCommand> NewInsert(TCRConnection* Conn, const std::vector<int>& Ids) {
    TObjectPtr<TCRCommand> Cmd = NewCommand(Conn);
    Cmd->SetSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (:id, :name)");
    std::vector<Variant> IdValues, Names;
    for (int Id : Ids) {
      IdValues.emplace_back(Id);
      Names.push_back(Names.size() == 4 ? Null() : Variant(u"n" + IntToStr(Id)));
    }
    Cmd->Params()->ParamByName(u"id")->SetValue(VarArrayOf(IdValues.data(), IdValues.size()));
    Cmd->Params()->ParamByName(u"name")->SetValue(VarArrayOf(Names.data(), Names.size()));
    return Cmd;
  }

  static std::vector<int> Range(int From, int To) {
    std::vector<int> Ids;
    for (int Id = From; Id <= To; ++Id)
      Ids.push_back(Id);
    return Ids;
  }

  static int PropOf(TCRCommand* Cmd, int Prop) {
    Variant V;
    Cmd->GetProp(Prop, V);
    return V.AsInteger();
  }

  static int RowCount(TCRConnection* Conn) {
    return CountRows(Conn, u"SELECT id FROM renovo_access_t");
  }

  // Serves the main thread's queue until Cmd's execution has ended (or the
  // bounded wait is over).
  static void WaitForEnd(TCRCommand* Cmd) {
    EXPECT_TRUE(PumpUntil([&] { return !Cmd->Executing(); }));
  }

  // What AfterExecute heard, and on which thread.
  struct TEnd {
    bool Succeeded;
    TThreadID Thread;
  };
  static void RecordEnds(TCRCommand* Cmd, std::vector<TEnd>& Ends) {
    Cmd->SetAfterExecute([&Ends](bool Succeeded) {
      Ends.push_back({Succeeded, GetCurrentThreadID()});
    });
  }

  // A command set to execute in the background; nullptr when the provider
  // has no such mode.
  static TObjectPtr<TCRCommand> NewNonBlocking(TCRConnection* Conn, const String& SQL) {
    TObjectPtr<TCRCommand> Cmd = NewCommand(Conn);
    Cmd->SetSQL(SQL);
    Cmd->SetProp(prNonBlocking, Variant(true));
    Variant On;
    if (!Cmd->GetProp(prNonBlocking, On) || !On.AsBoolean())
      return nullptr;
    return Cmd;
  }
};

// A command's destructor only lets go of what it holds: a command with a
// prepared statement, destroyed without its owner's teardown, asks nothing
// of the server (closing the statement there is that teardown's work), and
// the session goes on. The destructor used to close the statement.
TEST_F(ProviderCommandTest, DestructorAsksNothingOfTheServer) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.OpenCuttableLink)
    GTEST_SKIP() << "the provider reaches its database over no link";
  const std::unique_ptr<TCuttableLink> Link = Fixture.OpenCuttableLink();
  TProviderFixture Through = Fixture;
  Through.Server = Link->Server();
  TObjectPtr<TCRConnection> Conn = ConnectToFixture(Through);
  TCRCommand* Command = NewCommand(Conn.get()).release();
  Command->SetSQL(u"SELECT id, name FROM renovo_access_t");
  Command->Prepare();
  ASSERT_NE(Command->GetCursorState(), csInactive);
  const int Before = Link->Replies();
  delete Command;
  EXPECT_EQ(Link->Replies(), Before);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t"), 0);
  EXPECT_GT(Link->Replies(), Before);
}

TEST_F(ProviderCommandTest, ParametersBoundAndReadBack) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRCommand> Insert = NewCommand(Conn.get());
  Insert->SetSQL(u"INSERT INTO renovo_access_v (id, i, f, s, b, n) "
                 u"VALUES (:id, :i, :f, :s, :b, :n)");
  ASSERT_EQ(Insert->Params()->Count(), 6);
  const Variant Bytes = [] {
    Variant V = VarArrayCreate(0, 3, varByte);
    for (int I = 0; I < 4; ++I)
      VarArrayPut(V, Variant(uint8_t(I == 2 ? 0 : 250 + I)), I);
    return V;
  }();
  const auto Fill = [&](TParamDescs* Params, int64_t I, double F, const String& S) {
    Params->ParamByName(u"id")->SetValue(Variant(1));
    Params->ParamByName(u"i")->SetValue(Variant(I));
    Params->ParamByName(u"f")->SetValue(Variant(F));
    TParamDesc* Text = Params->ParamByName(u"s");
    Text->SetDataType(dtWStr);
    Text->SetValue(Variant(S));
    TParamDesc* Raw = Params->ParamByName(u"b");
    Raw->SetDataType(dtBytes);
    Raw->SetValue(Bytes);
    Params->ParamByName(u"n")->SetValue(Null());
  };
  Fill(Insert->Params(), 5000000000LL, 2.5, u"h\u00e9llo \u4e16");
  int Reads = 0;
  Insert->SetReadParams([&] { ++Reads; });
  Insert->Execute();
  EXPECT_EQ(PropOf(Insert.get(), prRowsAffected), 1);
  // Output values are read back after each execution (by the command, or
  // by the components after it).
  EXPECT_EQ(Reads, ProviderFixture().CommandReadsParams ? 1 : 0);

  // What was bound compares equal, as literals and as parameters.
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_v WHERE i = 5000000000 AND "
                                  u"f = 2.5 AND s = 'h\u00e9llo \u4e16' AND n IS NULL"),
            1);
  const String Select = u"SELECT id FROM renovo_access_v WHERE id = :id AND i = :i AND f = :f "
                        u"AND s = :s AND b = :b AND n IS NULL AND :n IS NULL";
  EXPECT_EQ(QueryRows(Conn.get(), Select,
                      [&](TParamDescs* P) { Fill(P, 5000000000LL, 2.5, u"h\u00e9llo \u4e16"); }),
            1);
  EXPECT_EQ(QueryRows(Conn.get(), Select,
                      [&](TParamDescs* P) { Fill(P, 5000000001LL, 2.5, u"h\u00e9llo \u4e16"); }),
            0);
  EXPECT_EQ(
      QueryRows(Conn.get(), Select, [&](TParamDescs* P) { Fill(P, 5000000000LL, 2.5, u"hello"); }),
      0);

  // One marker name twice: both take their own descriptor's value, or the
  // one descriptor of the name where the server binds by name.
  TObjectPtr<TCRCommand> Update = NewCommand(Conn.get());
  Update->SetSQL(u"UPDATE renovo_access_v SET i = :v WHERE id = :v");
  if (ProviderFixture().RepeatedNameIsOneParam) {
    ASSERT_EQ(Update->Params()->Count(), 1);
    Update->Params()->GetItems(0)->SetValue(Variant(1));
    Update->Execute();
    EXPECT_EQ(PropOf(Update.get(), prRowsAffected), 1);
    EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_v WHERE i = 1"), 1);
    return;
  }
  ASSERT_EQ(Update->Params()->Count(), 2);
  Update->Params()->GetItems(0)->SetValue(Variant(7));
  Update->Params()->GetItems(1)->SetValue(Variant(1));
  Update->Execute();
  EXPECT_EQ(PropOf(Update.get(), prRowsAffected), 1);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_v WHERE i = 7"), 1);
}

TEST_F(ProviderCommandTest, BatchOfArrayValues) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRCommand> Short = NewInsert(Conn.get(), Range(1, 14));
  ExpectThrowsWithMessage<EBatchError>([&] { Short->ExecuteBatch(10, 5); },
                                       u"Invalid batch parameters count");
  EXPECT_EQ(RowCount(Conn.get()), 0);

  TObjectPtr<TCRCommand> Cmd = NewInsert(Conn.get(), Range(1, 15));
  std::vector<bool> After;
  Cmd->SetAfterExecute([&](bool Value) { After.push_back(Value); });
  Cmd->ExecuteBatch(10, 5);
  EXPECT_EQ(After, std::vector<bool>{true});
  EXPECT_EQ(PropOf(Cmd.get(), prParamsProcessed), 10);
  EXPECT_EQ(PropOf(Cmd.get(), prRowsAffected), 10);
  // Rows 5 to 14 of the arrays: ids 6 to 15, committed.
  TObjectPtr<TCRConnection> Other = Connect();
  EXPECT_EQ(RowCount(Other.get()), 10);
  EXPECT_EQ(CountRows(Other.get(), u"SELECT id FROM renovo_access_t WHERE id <= 5"), 0);
  EXPECT_EQ(CountRows(Other.get(), u"SELECT id FROM renovo_access_t WHERE name = 'n15'"), 1);
  EXPECT_FALSE(Conn->GetInternalTransaction()->GetInTransaction());

  // A second run of the same command, within the arrays' first rows.
  Cmd->ExecuteBatch(5, 0);
  EXPECT_EQ(RowCount(Other.get()), 15);
  // The fifth row's name was null.
  EXPECT_EQ(CountRows(Other.get(), u"SELECT id FROM renovo_access_t WHERE name IS NULL"), 1);

  Cmd->SetSQL(u"SELECT id FROM renovo_access_t WHERE id = :id");
  ExpectThrowsWithMessage<EBatchError>([&] { Cmd->ExecuteBatch(1, 0); },
                                       u"The SQL statement is not allowable for a bulk operation");
}

// Row 7 of each batch repeats the key of a row already there.
std::vector<int> FailingAtRow7() {
  return {1, 2, 3, 4, 5, 6, 100, 8, 9, 10};
}

// The batch of Cmd fails with the server's error for its row (an EDAError),
// not one of a rollback (of a transaction that is not active, for one).
void ExpectTheRowsError(TCRCommand* Cmd) {
  EXPECT_THROW(Cmd->ExecuteBatch(10, 0), EDAError);
}

TEST_F(ProviderCommandTest, FailedBatchInTheCallersTransaction) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRConnection> Other = Connect();
  TCRTransaction* Tr = Conn->GetInternalTransaction();
  Tr->StartTransaction();
  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (100, 'callers')");
  // A batch before it that succeeds keeps its rows too.
  TObjectPtr<TCRCommand> First = NewInsert(Conn.get(), Range(200, 202));
  First->ExecuteBatch(3, 0);

  TObjectPtr<TCRCommand> Cmd = NewInsert(Conn.get(), FailingAtRow7());
  std::vector<bool> After;
  Cmd->SetAfterExecute([&](bool Value) { After.push_back(Value); });
  ExpectTheRowsError(Cmd.get());
  EXPECT_EQ(After, std::vector<bool>{false});
  if (ProviderFixture().CountsRowsOfAFailedBatch) {
    EXPECT_EQ(PropOf(Cmd.get(), prParamsProcessed), 6);
  }
  // Back to the batch's savepoint only: the caller's rows stay, in the
  // caller's transaction.
  EXPECT_TRUE(Tr->GetInTransaction());
  EXPECT_EQ(RowCount(Conn.get()), 4);
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t WHERE id = 100"), 1);
  Tr->Commit();
  EXPECT_EQ(RowCount(Other.get()), 4);
  EXPECT_EQ(CountRows(Other.get(), u"SELECT id FROM renovo_access_t WHERE id < 100"), 0);
}

TEST_F(ProviderCommandTest, FailedBatchInItsOwnTransaction) {
  TObjectPtr<TCRConnection> Conn = Connect();
  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (100, 'before')");
  CommitPending(Conn.get());
  TObjectPtr<TCRCommand> Cmd = NewInsert(Conn.get(), FailingAtRow7());
  if (!Cmd->NeedBatchTransaction())
    GTEST_SKIP() << "the provider's batches take no transaction of their own";
  ExpectTheRowsError(Cmd.get());
  EXPECT_FALSE(Conn->GetInternalTransaction()->GetInTransaction());
  TObjectPtr<TCRConnection> Other = Connect();
  EXPECT_EQ(RowCount(Other.get()), 1);
}

TEST_F(ProviderCommandTest, FailedBatchWithSavepointOnlyOutsideATransaction) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.UseSavepointOnlyBatches)
    GTEST_SKIP() << "the provider's batches always run in a transaction";
  TObjectPtr<TCRConnection> Conn = Connect();
  Conn->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (100, 'before')");
  TObjectPtr<TCRCommand> Cmd = NewInsert(Conn.get(), FailingAtRow7());
  Fixture.UseSavepointOnlyBatches(Cmd.get());
  // Nothing was set to roll back.
  ExpectTheRowsError(Cmd.get());
  EXPECT_FALSE(Conn->GetInternalTransaction()->GetInTransaction());
  EXPECT_EQ(CountRows(Conn.get(), u"SELECT id FROM renovo_access_t WHERE id = 100"), 1);
}

// A background execution: Execute returns executing; its end reaches
// AfterExecute on the main thread, and an error the connection's error hook.
TEST_F(ProviderCommandTest, NonBlockingExecution) {
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRCommand> Cmd =
      NewNonBlocking(Conn.get(), u"INSERT INTO renovo_access_t (id, name) VALUES (1, 'a')");
  if (!Cmd)
    GTEST_SKIP() << "the provider has no background execution";
  std::vector<TEnd> Ends;
  RecordEnds(Cmd.get(), Ends);
  int Errors = 0;
  Conn->SetOnError([&](const Exception&, bool& Fail, bool&, bool&, int, TConnLostCause&) {
    ++Errors;
    Fail = false; // kept: nothing reaches the application's handler
  });
  for (bool Succeeds : {true, false}) { // the second insert repeats the key
    SCOPED_TRACE(Succeeds);
    Cmd->Execute();
    EXPECT_TRUE(Cmd->Executing());
    WaitForEnd(Cmd.get());
    ASSERT_EQ(Ends.size(), Succeeds ? 1u : 2u);
    EXPECT_EQ(Ends.back().Succeeded, Succeeds);
    EXPECT_EQ(Ends.back().Thread, MainThreadID());
    EXPECT_EQ(Errors, Succeeds ? 0 : 1);
  }
  EXPECT_EQ(RowCount(Conn.get()), 1);
}

// Fault injection: only the SQLite provider can show it. A held execution
// stays executing (a second Execute does nothing) until released, or until
// BreakExec ends it with an error; a blocking one holds its caller's thread.
TEST_F(ProviderCommandTest, ExecutionHeldUntilReleased) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.HoldExecution)
    GTEST_SKIP() << "the provider cannot hold an execution";
  TObjectPtr<TCRConnection> Conn = Connect();
  int Id = 0;
  const auto Insert = [&] {
    return u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(++Id) + u", 'h')";
  };
  TObjectPtr<TCRCommand> Cmd = NewNonBlocking(Conn.get(), Insert());
  ASSERT_TRUE(Cmd);
  std::vector<TEnd> Ends;
  RecordEnds(Cmd.get(), Ends);
  Conn->SetOnError(
      [](const Exception&, bool& Fail, bool&, bool&, int, TConnLostCause&) { Fail = false; });
  for (bool Break : {false, true}) {
    SCOPED_TRACE(Break);
    Fixture.HoldExecution(Cmd.get(), true);
    Cmd->Execute();
    ASSERT_TRUE(Fixture.WaitExecutionHeld(Cmd.get(), EventWaitMs));
    EXPECT_TRUE(Cmd->Executing());
    EXPECT_EQ(Cmd->GetCursorState(), csExecuting);
    Cmd->Execute(); // executing: nothing
    CheckSynchronize(0);
    EXPECT_TRUE(Cmd->Executing());
    if (Break)
      Cmd->BreakExec();
    else
      Fixture.HoldExecution(Cmd.get(), false);
    WaitForEnd(Cmd.get());
    ASSERT_EQ(Ends.size(), Break ? 2u : 1u);
    EXPECT_EQ(Ends.back().Succeeded, !Break);
  }
  EXPECT_EQ(RowCount(Conn.get()), 1);

  // Blocking: the caller's thread waits in Execute until the hold is off.
  Cmd->SetProp(prNonBlocking, Variant(false));
  Cmd->SetSQL(Insert());
  Fixture.HoldExecution(Cmd.get(), true);
  std::thread Caller([&] { Cmd->Execute(); });
  // Read after the hold is seen: the caller set it before it waited.
  EXPECT_TRUE(Fixture.WaitExecutionHeld(Cmd.get(), EventWaitMs) && Cmd->Executing());
  Fixture.HoldExecution(Cmd.get(), false);
  Caller.join();
  EXPECT_FALSE(Cmd->Executing());
  EXPECT_EQ(RowCount(Conn.get()), 2);
}

TEST_F(ProviderCommandTest, LastInsertIdIsTheInsertedRow) {
  if (!ProviderFixture().GivesLastInsertId)
    GTEST_SKIP() << "the server gives no last insert id";
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRCommand> Cmd = NewCommand(Conn.get());
  for (int Id : {42, 7}) {
    Cmd->SetSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(Id) + u", 'x')");
    Cmd->Execute();
    Variant V;
    ASSERT_TRUE(Conn->GetProp(prLastInsertId, V));
    EXPECT_EQ(V.AsInt64(), Id);
  }
}

TEST_F(ProviderCommandTest, ProcedureCallWithOutputs) {
  const TProviderFixture& Fixture = ProviderFixture();
  if (!Fixture.DefineProcedures)
    GTEST_SKIP() << "the provider has no procedures";
  Fixture.DefineProcedures();
  TObjectPtr<TCRConnection> Conn = Connect();
  TObjectPtr<TCRCommand> Cmd = NewCommand(Conn.get());
  Cmd->CreateProcCall(u"RENOVO_ACCESS_P", /*NeedDescribe=*/true, /*IsQuery=*/false);
  TParamDescs* Params = Cmd->Params();
  ASSERT_EQ(Params->Count(), 4);
  EXPECT_EQ(Params->GetItems(2)->GetParamType(), pdOutput);
  Params->ParamByName(u"A")->SetValue(Variant(21));
  Params->ParamByName(u"D")->SetSize(30); // the most the procedure gives
  Params->ParamByName(u"B")->SetValue(Variant(u"x"));
  bool ReadBack = false;
  Cmd->SetReadParams([&] { ReadBack = true; });
  Cmd->Execute();
  EXPECT_EQ(ReadBack, Fixture.CommandReadsParams);
  Variant Has;
  ASSERT_TRUE(Cmd->GetProp(prHasOutParamValues, Has));
  EXPECT_TRUE(Has.AsBoolean());
  EXPECT_EQ(Params->ParamByName(u"C")->GetValue().AsInteger(), 42);
  EXPECT_EQ(Params->ParamByName(u"D")->GetValue().AsString(), u"x!");
  EXPECT_EQ(Params->ParamByName(u"A")->GetValue().AsInteger(), 21);
  ExpectThrowsWithMessage<EDAError>(
      [&] { Cmd->CreateProcCall(u"renovo_access_none", true, false); },
      Fixture.NoSuchProcedureMessage);
}

} // namespace
} // namespace renovo
