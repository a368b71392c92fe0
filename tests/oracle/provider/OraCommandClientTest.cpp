// Tests of the Oracle command over a client home: the fake client library
// logs the statement calls and fails the one asked for. The OCI 7.3 call
// style (open, parse, bind, execute, define, fetch, cancel and close of a
// cursor data area) with a failure at each of its calls, the semicolon a
// client library refuses after a plain statement, LONG values in pieces on
// both call styles and the size attributes of text binds.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraParamsUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraCommandFetch.h"

namespace renovo {
namespace {

class OraCommandClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Fake->Control<void (*)(int)>("FakeOciLogStatements")(1);
    Home = OracleHomes->AddHome(u"fakecmd", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }

  static TObjectPtr<TOCIConnection> Connect(bool OCI7) {
    auto C = MakeObject<TOCIConnection>();
    C->SetProp(prHomeName, Variant(String(u"fakecmd")));
    C->SetProp(prUseOCI7, Variant(OCI7));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(u"orcl");
    C->Connect(u"");
    // The OCI 7.3 style reads the server's banner by a statement the first
    // time a bind asks for the version; read it here so that each test's log
    // holds only its own statement.
    C->GetServerVersion();
    return C;
  }
  static TObjectPtr<TOCICommand> NewCommand(TOCIConnection* C, const String& SQL) {
    auto Cmd = MakeObject<TOCICommand>();
    Cmd->SetConnection(C);
    // A commit of its own needs the Oracle transaction: these statements
    // commit nothing unless a test asks.
    Cmd->SetProp(prAutoCommit, Variant(false));
    Cmd->SetSQL(SQL);
    return Cmd;
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
};

// A syntax error the server reports in the text sent (CR LF sent as LF)
// is read back through the command at its place in the caller's text.
TEST_F(OraCommandClientTest, SyntaxErrorPositionInTheCallersText) {
  auto C = Connect(/*OCI7=*/false);
  auto Close = ScopeExit([&] { C->Disconnect(); });
  auto Bad = NewCommand(C.get(), u"SELECT *\r\nFROM FROM items");
  try {
    Bad->Execute();
    ADD_FAILURE() << "no error";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 903);
  }
  EXPECT_EQ(Bad->GetCursorState(), csInactive);
  Variant Offset;
  ASSERT_TRUE(Bad->GetProp(prErrorOffset, Offset));
  EXPECT_EQ(Offset.AsInteger(), 15); // the second FROM: 14 in the text sent
  Fake->Reset(0);
}

// The LONG value of a parameter as a blob of the given pieces; NULL without
// any.
void FillPieces(TOraParamDesc* P, std::initializer_list<std::string> Parts) {
  auto* Blob = dynamic_cast<TBlob*>(P->EnsureItemObject(0));
  Blob->Clear();
  for (const std::string& Part : Parts) {
    PPieceHeader Piece = nullptr;
    TBlob::AllocPiece(Piece, static_cast<int>(Part.size()));
    std::memcpy(PieceData(Piece), Part.data(), Part.size());
    Piece->Used = static_cast<int32_t>(Part.size());
    Blob->AppendPiece(Piece);
  }
  P->SetItemNull(0, Parts.size() == 0);
}

// Prepares, binds :id, executes and fetches the five rows of the fake in
// blocks of 2, then closes; the texts fetched.
std::vector<std::string> RunQuery(TOCICommand* Cmd) {
  auto* Id = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"id"));
  Id->SetParamType(pdInput);
  Id->SetItemAsInteger(0, 7);
  Cmd->Prepare();
  Cmd->Execute();
  std::vector<std::string> Texts = FetchTexts(Cmd);
  Cmd->Unprepare();
  return Texts;
}

TEST_F(OraCommandClientTest, OCI73CursorDataArea) {
  auto C = Connect(true);
  ASSERT_EQ(C->OCICallStyle(), OCI73);
  Fake->Control<void (*)(int)>("FakeOciSetRows")(5);
  auto Cmd = NewCommand(C.get(), u"SELECT name FROM t WHERE id = :id");
  Fake->Reset(0);
  EXPECT_EQ(RunQuery(Cmd.get()),
            (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5"}));
  EXPECT_EQ(Fake->Log(),
            (std::vector<std::string>{"oopen()", "oparse(SELECT name FROM t WHERE id = :id,1,2)",
                                      "obndrv(:id,3,4)", "oexn(1,0)", "odefinps(1,5,21,24)",
                                      "ofen(2)", "odefinps(1,5,21,24)", "ofen(2)",
                                      "odefinps(1,5,21,24)", "ofen(2)", "ocan()", "oclose()"}));
  EXPECT_EQ(Cmd->SQLType(), 4);
  EXPECT_EQ(Cmd->GetCursorState(), csInactive);

  // An INSERT counts its rows from the data area.
  auto Ins = NewCommand(C.get(), u"INSERT INTO t VALUES (:id)");
  auto* Id = static_cast<TOraParamDesc*>(Ins->Params()->FindParam(u"id"));
  Id->SetParamType(pdInput);
  Id->SetItemAsInteger(0, 1);
  Ins->Execute();
  EXPECT_EQ(Ins->RowsProcessed(), 1);
  EXPECT_EQ(Ins->SQLType(), 3);
  C->Disconnect();
}

// Each call of the run fails in turn: the error is the library's, the
// command is left inactive, and the same command runs whole afterwards.
TEST_F(OraCommandClientTest, FailureAtEachOCI73Call) {
  auto C = Connect(true);
  Fake->Control<void (*)(int)>("FakeOciSetRows")(3);
  auto Cmd = NewCommand(C.get(), u"SELECT name FROM t WHERE id = :id");
  Fake->Reset(0);
  RunQuery(Cmd.get());
  const size_t Calls = Fake->Log().size();
  ASSERT_GT(Calls, 5u);
  for (size_t K = 1; K <= Calls; ++K) {
    SCOPED_TRACE(K);
    Fake->Reset(static_cast<int>(K));
    // The close's own failure leaves the command inactive too.
    const bool LastCall = K == Calls;
    try {
      RunQuery(Cmd.get());
      ADD_FAILURE() << "no error";
    } catch (const EOraError&) {
    }
    if (!LastCall && Cmd->GetCursorState() != csInactive)
      Cmd->Unprepare();
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
    Fake->Reset(0);
    EXPECT_EQ(RunQuery(Cmd.get()), (std::vector<std::string>{"row1", "row2", "row3"}));
  }
  C->Disconnect();
}

// The same in the OCI 8 call style, through the statement handle, the
// binds, defines and array fetches: each failure is the library's, the
// command unprepares to nothing held (no handle is left behind) and runs
// whole afterwards.
TEST_F(OraCommandClientTest, FailureAtEachOCI8Call) {
  auto C = Connect(false);
  Fake->Control<void (*)(const char*)>("FakeOciSetSelectList")("NAME:1:20:0:0:1");
  Fake->Control<void (*)(int)>("FakeOciSetRows")(3);
  auto Cmd = NewCommand(C.get(), u"SELECT name FROM t WHERE id = :id");
  const int Live = Fake->Live();
  Fake->Reset(0);
  RunQuery(Cmd.get());
  const std::vector<std::string> Calls = Fake->Log();
  EXPECT_EQ(Calls,
            (std::vector<std::string>{
                "OCIHandleAlloc(4)", "OCIAttrSet(4,11,&0)", "OCIAttrSet(4,13,&0)",
                "OCIStmtPrepare(SELECT name FROM t WHERE id = :id)", "OCIBindByName(id,3,4,0)",
                "OCIStmtExecute(0,0,0)", "OCIDefineByPos(1,5,21,0)",
                "OCIDefineArrayOfStruct(24,24)", "OCIStmtFetch(2,2)", "OCIDefineByPos(1,5,21,0)",
                "OCIDefineArrayOfStruct(24,24)", "OCIStmtFetch(2,2)", "OCIHandleFree(4)"}));
  EXPECT_EQ(Fake->Live(), Live);
  for (size_t K = 1; K < Calls.size(); ++K) {
    SCOPED_TRACE(Calls[K - 1]);
    Fake->Reset(static_cast<int>(K));
    EXPECT_THROW(RunQuery(Cmd.get()), EOraError);
    if (Cmd->GetCursorState() != csInactive)
      Cmd->Unprepare();
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
    EXPECT_EQ(Fake->Live(), Live);
    Fake->Reset(0);
    EXPECT_EQ(RunQuery(Cmd.get()), (std::vector<std::string>{"row1", "row2", "row3"}));
  }
  Fake->Control<void (*)(const char*)>("FakeOciSetSelectList")("");
  C->Disconnect();
}

// A batch of 10 rows from offset 5 runs 15 iterations from row 5, committed
// with the statement when the command and the connection commit on their
// own; without AutoCommit the statement is run plainly.
TEST_F(OraCommandClientTest, BatchIterationsAndCommitMode) {
  auto C = Connect(false);
  for (const bool AutoCommit : {true, false}) {
    SCOPED_TRACE(AutoCommit);
    auto Ins = NewCommand(C.get(), u"INSERT INTO t VALUES (:id)");
    Ins->SetProp(prAutoCommit, Variant(AutoCommit));
    auto* Id = static_cast<TOraParamDesc*>(Ins->Params()->FindParam(u"id"));
    Id->SetParamType(pdInput);
    Id->SetDataType(dtInt32);
    Id->SetArraySize(15);
    for (int K = 0; K < 15; ++K)
      Id->SetItemAsInteger(K, K);
    Fake->Reset(0);
    Ins->InternalExecuteBatch(10, 5);
    EXPECT_TRUE(Fake->Logged(AutoCommit ? "OCIStmtExecute(15,5,32)" : "OCIStmtExecute(15,5,0)"));
    EXPECT_TRUE(Fake->Logged("OCIBindArrayOfStruct(4,2,0)"));
    EXPECT_EQ(Ins->ParamsProcessed(), 10);
    // The next execution is a single one again.
    Id->SetArraySize(1);
    Id->SetItemAsInteger(0, 1);
    Fake->Reset(0);
    Ins->Execute();
    EXPECT_TRUE(Fake->Logged(AutoCommit ? "OCIStmtExecute(1,0,32)" : "OCIStmtExecute(1,0,0)"));
  }
  // An execution while one runs does nothing.
  auto Ins = NewCommand(C.get(), u"INSERT INTO t VALUES (1)");
  Ins->Prepare();
  Ins->SetCursorState(csExecuting);
  Fake->Reset(0);
  Ins->Execute();
  EXPECT_TRUE(Fake->Log().empty());
  Ins->SetCursorState(csPrepared);
  Ins->Unprepare();
  C->Disconnect();
}

// ExecuteBatch through the Oracle transaction. Outside a transaction the
// batch commits with the statement; inside one (the connection's own
// AutoCommit suppressed, as the connection component does) it runs under a
// savepoint, rolled back to when the batch fails, and the transaction goes
// on. A LOB parameter sent after the statement and the OCI 7.3 style commit
// by a separate call.
TEST_F(OraCommandClientTest, ExecuteBatchThroughTheTransaction) {
  auto Filled = [](TOCICommand* Cmd, int Count) {
    auto* Id = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"id"));
    Id->SetParamType(pdInput);
    Id->SetDataType(dtInt32);
    Id->SetArraySize(Count);
    for (int K = 0; K < Count; ++K)
      Id->SetItemAsInteger(K, K);
  };
  auto Has = [&](const std::string& Head) {
    for (const std::string& Line : Fake->Log())
      if (Line.rfind(Head, 0) == 0)
        return true;
    return false;
  };
  auto C = Connect(false);
  TCRTransaction* T = C->GetInternalTransaction();
  auto Ins = NewCommand(C.get(), u"INSERT INTO t VALUES (:id)");
  Ins->SetProp(prAutoCommit, Variant(true));
  Filled(Ins.get(), 15);
  Fake->Reset(0);
  Ins->ExecuteBatch(10, 5);
  EXPECT_TRUE(Fake->Logged("OCIStmtExecute(15,5,32)"));
  EXPECT_FALSE(Has("OCIStmtPrepare(SAVEPOINT"));
  EXPECT_FALSE(Has("OCITransCommit"));
  EXPECT_EQ(Ins->ParamsProcessed(), 10);

  T->StartTransaction();
  ASSERT_TRUE(T->GetInTransaction());
  C->SetProp(prAutoCommit, Variant(false));
  Fake->Reset(0);
  Ins->ExecuteBatch(10, 5);
  EXPECT_TRUE(Has("OCIStmtPrepare(SAVEPOINT SAVEPOINT_BU_"));
  EXPECT_TRUE(Fake->Logged("OCIStmtExecute(15,5,0)"));
  EXPECT_FALSE(Has("OCIStmtPrepare(ROLLBACK TO SAVEPOINT"));
  // A failure at each call in turn until the run goes through (the handle's
  // release at the end is not the batch's failure): the error comes out, a
  // failure once the savepoint is set (the batch's statement allocated) goes
  // back to it, and the transaction stays.
  bool ExecutionFailed = false;
  for (int K = 1;; ++K) {
    SCOPED_TRACE(K);
    Fake->Reset(K);
    try {
      Ins->ExecuteBatch(10, 5);
      break;
    } catch (const EOraError&) {
    }
    ASSERT_LT(K, 50);
    const auto Log = Fake->Log();
    const bool Started = std::count(Log.begin(), Log.end(), "OCIHandleAlloc(4)") >= 2;
    ExecutionFailed |= Fake->Logged("OCIStmtExecute(15,5,0)");
    EXPECT_EQ(Has("OCIStmtPrepare(ROLLBACK TO SAVEPOINT SAVEPOINT_BU_"), Started);
    EXPECT_TRUE(T->GetInTransaction());
    EXPECT_NE(Ins->GetCursorState(), csExecuting);
  }
  EXPECT_TRUE(ExecutionFailed);
  Fake->Reset(0);
  Ins->ExecuteBatch(10, 5);
  EXPECT_EQ(Ins->ParamsProcessed(), 10);
  T->Rollback();
  C->SetProp(prAutoCommit, Variant(true));

  // A LOB sent after the statement: executed plainly, then committed.
  auto Lob = NewCommand(C.get(), u"INSERT INTO t VALUES (:id, :b)");
  Lob->SetProp(prAutoCommit, Variant(true));
  Lob->SetProp(prTemporaryLobUpdate, Variant(false));
  auto* Id = static_cast<TOraParamDesc*>(Lob->Params()->FindParam(u"id"));
  Id->SetParamType(pdInput);
  Id->SetItemAsInteger(0, 1);
  auto* B = static_cast<TOraParamDesc*>(Lob->Params()->FindParam(u"b"));
  B->SetParamType(pdInput);
  B->SetDataType(odtBlob);
  B->SetNull(true);
  Fake->Reset(0);
  Lob->Execute();
  EXPECT_TRUE(Fake->Logged("OCIStmtExecute(1,0,0)"));
  EXPECT_TRUE(Fake->Logged("OCITransCommit(0)"));
  C->Disconnect();

  // The OCI 7.3 style commits by its own call.
  auto C7 = Connect(true);
  auto Ins7 = NewCommand(C7.get(), u"INSERT INTO t VALUES (:id)");
  Ins7->SetProp(prAutoCommit, Variant(true));
  Filled(Ins7.get(), 1);
  Fake->Reset(0);
  Ins7->Execute();
  EXPECT_TRUE(Fake->Logged("oexn(1,0)"));
  EXPECT_TRUE(Fake->Logged("ocom()"));
  C7->Disconnect();
}

std::vector<std::string> Warnings;
void KeepWarning(const String& Caption, const String& Text) {
  Warnings.push_back(StringToUtf8(Caption) + ": " + StringToUtf8(Text));
}

// The OCI 7.3 library asks for LONG values by polling: the input values go
// in the order of the parameters, piece by piece, the output arrives in
// pieces. When the library asks for more
// or fewer values than the parameters have, the user is warned and the
// exchange completes.
TEST_F(OraCommandClientTest, OCI73LongPiecesByPolling) {
  struct TCase {
    const char* Name;
    int Asked;                       // input values the library asks for
    const char* Out;                 // the output it hands out; nullptr: none asked
    bool WithOutput;                 // an output LONG parameter
    std::vector<std::string> Pieces; // sent and received
    std::string Received;
    std::vector<std::string> Warned;
  } Cases[] = {
      {"matching",
       2,
       "hello world!",
       true,
       {"osetpi(1,abc)", "osetpi(2,de)", "osetpi(3,f)", "osetpi(3,g)", "osetpi(1,hello)",
        "osetpi(2, worl)", "osetpi(2,d!)"},
       "hello world!",
       {}},
      {"too many inputs",
       1,
       nullptr,
       false,
       {"osetpi(1,abc)", "osetpi(2,de)", "osetpi(3,f)"},
       "",
       {"Warning: Too many Input params"}},
      {"not enough inputs",
       3,
       nullptr,
       false,
       {"osetpi(1,abc)", "osetpi(2,de)", "osetpi(3,f)", "osetpi(3,g)", "osetpi(3,)"},
       "",
       {"Warning: Not enough Input params"}},
      {"too many outputs",
       2,
       nullptr,
       true,
       {"osetpi(1,abc)", "osetpi(2,de)", "osetpi(3,f)", "osetpi(3,g)"},
       "",
       {"Warning: Too many Output params"}},
      {"not enough outputs",
       2,
       "dropped",
       false,
       {"osetpi(1,abc)", "osetpi(2,de)", "osetpi(3,f)", "osetpi(3,g)", "osetpi(1,dropp)",
        "osetpi(2,ed)"},
       "",
       {"Warning: Not enough Output params"}},
  };
  const TWarningHook Previous = SetWarningHook(&KeepWarning);
  auto Restore = ScopeExit([&] {
    SetWarningHook(Previous);
    Fake->Control<void (*)(int, const char*)>("FakeOciSetPolling")(0, nullptr);
  });
  auto C = Connect(true);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Cmd = NewCommand(C.get(), Case.WithOutput ? u"INSERT INTO t VALUES (:a, :b, :c)"
                                                   : u"INSERT INTO t VALUES (:a, :b)");
    auto* A = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"a"));
    auto* B = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"b"));
    for (TOraParamDesc* P : {A, B}) {
      P->SetParamType(pdInput);
      P->SetDataType(dtBlob);
    }
    // The value of :a in three pieces, of :b in one.
    FillPieces(A, {"abc", "de", "f"});
    FillPieces(B, {"g"});
    TOraParamDesc* Out = nullptr;
    if (Case.WithOutput) {
      Out = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"c"));
      Out->SetParamType(pdOutput);
      Out->SetDataType(dtBlob);
    }
    Warnings.clear();
    Fake->Control<void (*)(int, const char*)>("FakeOciSetPolling")(Case.Asked, Case.Out);
    Fake->Reset(0);
    Cmd->Execute();
    // Each piece as it went or came, and the empty last piece that closes
    // the exchange.
    std::vector<std::string> Pieces;
    for (const std::string& Line : Fake->Log())
      if (Line.rfind("osetpi(", 0) == 0)
        Pieces.push_back(Line);
    std::vector<std::string> Expected = Case.Pieces;
    Expected.push_back("osetpi(3,)");
    EXPECT_EQ(Pieces, Expected);
    if (Out && Case.Out) {
      EXPECT_EQ(std::string(dynamic_cast<TBlob*>(Out->GetItemObject(0))->AsAnsiString()),
                Case.Received);
    }
    EXPECT_EQ(Warnings, Case.Warned);
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
  }
  C->Disconnect();
}

TEST_F(OraCommandClientTest, SemicolonPreparedAgainWithABlank) {
  auto C = Connect(false);
  ASSERT_EQ(C->OCICallStyle(), OCI80);
  struct TCase {
    const char16_t* SQL;
    std::vector<std::string> Prepared;
  } Cases[] = {
      {u"SELECT 1 FROM dual;",
       {"OCIStmtPrepare(SELECT 1 FROM dual;)", "OCIStmtPrepare(SELECT 1 FROM dual )"}},
      {u"BEGIN NULL; END;", {"OCIStmtPrepare(BEGIN NULL; END;)"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    auto Cmd = NewCommand(C.get(), Case.SQL);
    Fake->Reset(0);
    Cmd->Prepare();
    std::vector<std::string> Prepared;
    for (const std::string& Line : Fake->Log())
      if (Line.rfind("OCIStmtPrepare", 0) == 0)
        Prepared.push_back(Line);
    EXPECT_EQ(Prepared, Case.Prepared);
    Cmd->Unprepare();
  }
  // A failed prepare leaves no statement handle behind.
  const int Live = Fake->Live();
  auto Cmd = NewCommand(C.get(), u"SELECT 1 FROM dual;");
  for (int K = 1; K <= 3; ++K) {
    SCOPED_TRACE(K);
    Fake->Reset(K);
    EXPECT_THROW(Cmd->Prepare(), EOraError);
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
    EXPECT_EQ(Fake->Live(), Live);
  }
  C->Disconnect();
}

// ForceUnprepare: the next execution of a command prepared before ends
// unprepared, also when it fails, and the flag is spent by it.
TEST_F(OraCommandClientTest, ForceUnprepareEndsTheNextExecution) {
  auto C = Connect(false);
  auto Cmd = NewCommand(C.get(), u"INSERT INTO t VALUES (1)");
  Cmd->Prepare();
  Cmd->Execute();
  EXPECT_TRUE(Cmd->GetPrepared());
  for (const bool Fail : {false, true}) {
    SCOPED_TRACE(Fail);
    if (!Cmd->GetPrepared())
      Cmd->Prepare();
    Cmd->SetForceUnprepare(true);
    Fake->Reset(Fail ? 1 : 0); // the execution's first call
    if (Fail)
      EXPECT_THROW(Cmd->Execute(), EOraError);
    else
      Cmd->Execute();
    Fake->Reset(0);
    EXPECT_FALSE(Cmd->GetPrepared());
    EXPECT_FALSE(Cmd->ForceUnprepare());
  }
}

// The log lines that begin with one of Prefixes, in order.
std::vector<std::string> LoggedWith(const TFakeClientLibrary& Library,
                                    std::initializer_list<const char*> Prefixes) {
  std::vector<std::string> Lines;
  for (const std::string& Line : Library.Log())
    for (const char* Prefix : Prefixes)
      if (Line.rfind(Prefix, 0) == 0)
        Lines.push_back(Line);
  return Lines;
}

// LONG values in pieces on the OCI 8 path, through the dynamic-bind
// callbacks and through the polling exchange (OCI_NEED_DATA): an input of
// three pieces goes as first, next and last, one of a single piece as last
// at once, an empty one as a nil buffer of length 0 (by polling an empty last
// piece); the output arrives in pieces and reads back whole, NULL as NULL.
// By polling, a failure at each call of the exchange leaves the command
// reusable and no handle behind.
TEST_F(OraCommandClientTest, OCI8LongPiecesByCallbacksAndPolling) {
  const std::vector<std::string> InCallbacks = {"in(a,0,1,abc)", "in(a,0,2,de)", "in(a,0,3,f)",
                                                "in(b,0,3,g)", "in(e,0,3,nil)"};
  std::vector<std::string> InPolled = InCallbacks;
  InPolled.back() = "in(e,0,3,)";
  struct TCase {
    const char* Name;
    bool Polling;
    const char* Out; // nullptr: NULL
    std::vector<std::string> OutPieces;
  } Cases[] = {
      {"callbacks, three pieces out",
       false,
       "hello world!",
       {"out(o,0,1,hello)", "out(o,0,2, worl)", "out(o,0,3,d!)"}},
      {"callbacks, one piece out", false, "hi", {"out(o,0,0,hi)"}},
      {"callbacks, NULL out", false, nullptr, {"out(o,0,0,null)"}},
      {"polling, three pieces out",
       true,
       "hello world!",
       {"out(o,0,1,hello)", "out(o,0,2, worl)", "out(o,0,2,d!)"}},
      {"polling, one piece out", true, "hi", {"out(o,0,1,hi)"}},
      {"polling, NULL out", true, nullptr, {"out(o,0,1,null)"}},
  };
  auto Restore = ScopeExit([] {
    Fake->Control<void (*)(int, const char*, const char*)>("FakeOciSetLongBinds")(0, nullptr,
                                                                                  nullptr);
  });
  auto C = Connect(false);
  ASSERT_EQ(C->OCICallStyle(), OCI80);
  auto Cmd = NewCommand(C.get(), u"BEGIN :o := :a || :b || :e; END;");
  auto Fill = [&](const char16_t* Name, std::initializer_list<std::string> Parts) {
    auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(Name));
    P->SetParamType(pdInput);
    P->SetDataType(dtBlob);
    FillPieces(P, Parts);
  };
  Fill(u"a", {"abc", "de", "f"});
  Fill(u"b", {"g"});
  Fill(u"e", {});
  auto* Out = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"o"));
  Out->SetParamType(pdOutput);
  Out->SetDataType(dtBlob);
  const int Live = Fake->Live();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Fake->Control<void (*)(int, const char*, const char*)>("FakeOciSetLongBinds")(Case.Polling, "o",
                                                                                  Case.Out);
    Fake->Reset(0);
    Cmd->Execute();
    std::vector<std::string> Expected = Case.Polling ? InPolled : InCallbacks;
    Expected.insert(Expected.end(), Case.OutPieces.begin(), Case.OutPieces.end());
    EXPECT_EQ(LoggedWith(*Fake, {"in(", "out("}), Expected);
    EXPECT_EQ(Out->GetItemNull(0), Case.Out == nullptr);
    EXPECT_EQ(std::string(Out->GetAsBlobRef()->AsAnsiString()), Case.Out ? Case.Out : "");
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
    EXPECT_EQ(Fake->Live(), Live);
    if (!Case.Polling)
      continue;
    const int Calls = Fake->Control<int (*)()>("FakeOciCalls")();
    for (int K = 1; K <= Calls; ++K) {
      SCOPED_TRACE(K);
      Fake->Reset(K);
      EXPECT_THROW(Cmd->Execute(), EOraError);
      EXPECT_EQ(Cmd->GetCursorState(), csInactive);
      EXPECT_EQ(Fake->Live(), Live);
      Fake->Reset(0);
      Cmd->Execute();
      EXPECT_EQ(LoggedWith(*Fake, {"in(", "out("}), Expected);
      EXPECT_EQ(std::string(Out->GetAsBlobRef()->AsAnsiString()), Case.Out ? Case.Out : "");
    }
  }
  C->Disconnect();
}

// The size attributes of text binds on a client home: OCI_ATTR_MAXDATA_SIZE
// for every text kind (three bytes a character for an input, the element
// less its terminator otherwise), OCI_ATTR_MAXCHAR_SIZE for a non-empty
// input when client and server know it (not servers 9.2.0.6 to 10).
TEST_F(OraCommandClientTest, SizeAttributesOfTextBinds) {
  struct TCase {
    const char* Banner;
    std::vector<std::string> Sizes;
  } Cases[] = {
      {"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production",
       {"OCIAttrSet(5,33,o,10)", "OCIAttrSet(5,33,i,9)", "OCIAttrSet(5,163,i,3)",
        "OCIAttrSet(5,33,f,9)", "OCIAttrSet(5,163,f,3)", "OCIAttrSet(5,33,w,9)",
        "OCIAttrSet(5,163,w,3)", "OCIAttrSet(5,33,z,2)", "OCIAttrSet(5,33,l,65535)",
        "OCIAttrSet(5,163,l,30000)", "OCIAttrSet(5,33,x,10)", "OCIAttrSet(5,33,u,10)"}},
      {"Oracle9i Enterprise Edition Release 9.2.0.6.0 - Production",
       {"OCIAttrSet(5,33,o,10)", "OCIAttrSet(5,33,i,9)", "OCIAttrSet(5,33,f,9)",
        "OCIAttrSet(5,33,w,9)", "OCIAttrSet(5,33,z,2)", "OCIAttrSet(5,33,l,65535)",
        "OCIAttrSet(5,33,x,10)", "OCIAttrSet(5,33,u,10)"}},
  };
  auto RestoreBanner = ScopeExit([] {
    Fake->Control<void (*)(const char*)>("FakeOciSetBanner")(
        "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production");
  });
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Banner);
    Fake->Control<void (*)(const char*)>("FakeOciSetBanner")(Case.Banner);
    auto C = Connect(false);
    auto Cmd = NewCommand(C.get(), u"BEGIN :o := :i || :f || :w || :z || :l || :n; :x := :x; "
                                   u":u := :o; END;");
    auto Set = [&](const char16_t* Name, TParamDirection Direction, uint16_t Type, int Size) {
      auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(Name));
      P->SetParamType(Direction);
      P->SetDataType(Type);
      P->SetSize(Size);
      return P;
    };
    Set(u"i", pdInput, dtAStr, 10)->SetItemAsAnsiString(0, AnsiString("abc"));
    Set(u"f", pdInput, odtCharFixed, 10)->SetItemAsAnsiString(0, AnsiString("abc"));
    Set(u"w", pdInput, dtWStr, 10)->SetItemAsWideString(0, u"abc");
    Set(u"z", pdInput, dtAStr, 10)->SetItemAsAnsiString(0, AnsiString(""));
    Set(u"l", pdInput, dtAStr, 30000)->SetItemAsAnsiString(0, AnsiString(std::string(30000, 'x')));
    Set(u"n", pdInput, dtInt32, 0)->SetItemAsInteger(0, 1);
    Set(u"o", pdOutput, dtAStr, 10);
    Set(u"x", pdInputOutput, dtAStr, 10)->SetItemAsAnsiString(0, AnsiString("abc"));
    Set(u"u", pdOutput, dtWStr, 10);
    Fake->Reset(0);
    Cmd->Execute();
    EXPECT_EQ(LoggedWith(*Fake, {"OCIAttrSet(5,33,", "OCIAttrSet(5,163,"}), Case.Sizes);
    C->Disconnect();
  }
}

} // namespace
} // namespace renovo
