// Tests of the Oracle transaction over a client home: the fake client
// library logs the transaction calls and answers statuses scripted per call,
// so that each branch of a distributed transaction (start, two-phase commit,
// read-only branches, a failing start undone, detach) and the local commit
// and rollback in both call styles show in its log.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraTransactionUni.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraTransactionClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(10, 2);
    Home = OracleHomes->AddHome(u"faketrans", Fake->HomeDir());
    auto Warm = NewConnection();
    Warm->Connect(u"");
    Warm->Disconnect();
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override { Fake->Reset(0); }

  static TObjectPtr<TOCIConnection> NewConnection(TOCICallStyle Style = OCI80) {
    auto C = MakeObject<TOCIConnection>();
    C->SetProp(prCharLength, Variant(1));
    C->SetProp(prHomeName, Variant(String(u"faketrans")));
    C->SetOCICallStyle(Style);
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(u"orcl");
    return C;
  }
  static TObjectPtr<TOCIConnection> Connected(TOCICallStyle Style = OCI80) {
    auto C = NewConnection(Style);
    C->Connect(u"");
    return C;
  }
  static void Script(const char* Call, int32_t Status) {
    Fake->Control<void (*)(const char*, int32_t)>("FakeOciScriptTrans")(Call, Status);
  }
  // The transaction calls of the log, in order.
  static std::vector<std::string> TransLog() {
    std::vector<std::string> Lines;
    for (const std::string& L : Fake->Log())
      if (L.rfind("OCITrans", 0) == 0 || L.rfind("OCIHandle", 0) == 0 ||
          L.rfind("OCIAttrSet(10,", 0) == 0 || L.rfind("OCIAttrSet(3,8,", 0) == 0)
        Lines.push_back(L);
    return Lines;
  }
  static std::string Message(const std::function<void()>& Fn) {
    try {
      Fn();
    } catch (const Exception& E) {
      return StringToUtf8(E.Message());
    }
    return "no error";
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
};

// Read-write, read-only and serializable branches each start with their
// flags and the inactive time-out; a read-only branch at prepare is finished
// there and only the other one is committed in the second phase; every
// handle is freed.
TEST_F(OraTransactionClientTest, TwoConnectionsWithANameCommitInTwoPhases) {
  auto A = Connected();
  auto B = Connected();
  const int LiveBefore = Fake->Live();
  struct {
    bool ReadOnly;
    TCRIsolationLevel Level;
    std::string Start;
  } const Cases[] = {
      {false, ilReadCommitted, "OCITransStart(30,513)"},
      {true, ilReadCommitted, "OCITransStart(30,257)"},
      {false, ilSnapshot, "OCITransStart(30,1025)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Start);
    Fake->Reset(0);
    auto TP = MakeObject<TOCITransaction>();
    TOCITransaction& T = *TP;
    T.AddConnection(A.get());
    T.AddConnection(B.get());
    T.SetProp(prTransactionName, Variant(String(u"T1")));
    T.SetProp(prInactiveTimeOut, Variant(30));
    T.SetProp(prTransactionReadOnly, Variant(Case.ReadOnly));
    T.SetProp(prIsolationLevel, Variant(static_cast<int>(Case.Level)));
    T.StartTransaction();
    EXPECT_TRUE(T.GetInTransaction());
    const std::vector<std::string> Link = {"OCIHandleAlloc(10)", "OCIAttrSet(10,29,\"T1\")",
                                           "OCIAttrSet(3,8,h10)", Case.Start};
    std::vector<std::string> Expected = Link;
    Expected.insert(Expected.end(), Link.begin(), Link.end());
    EXPECT_EQ(TransLog(), Expected);
    Fake->Reset(0);
    Script("OCITransPrepare", 1);
    T.Commit();
    EXPECT_FALSE(T.GetInTransaction());
    EXPECT_EQ(TransLog(), (std::vector<std::string>{"OCITransPrepare(0)", "OCITransPrepare(0)",
                                                    "OCITransCommit(16777216)",
                                                    "OCIAttrSet(3,8,nil)", "OCIHandleFree(10)",
                                                    "OCIAttrSet(3,8,nil)", "OCIHandleFree(10)"}));
    EXPECT_EQ(Fake->Live(), LiveBefore);
  }
}

// The XID area: a 64-byte id and a 64-byte qualifier fill its 128 data
// bytes; one connection with an id is distributed and commits in one phase.
// A 65-byte id or qualifier is refused before any handle is made.
TEST_F(OraTransactionClientTest, TransactionIdAndBranchQualifier) {
  auto A = Connected();
  const int LiveBefore = Fake->Live();
  auto TP = MakeObject<TOCITransaction>();
  TOCITransaction& T = *TP;
  T.AddConnection(A.get());
  T.SetTransactionId(std::vector<uint8_t>(64, 0xA1));
  T.SetBranchQualifier(0, std::vector<uint8_t>(64, 0xB2));
  T.StartTransaction();
  EXPECT_TRUE(Fake->Logged("OCIAttrSet(10,27,xid(0,64,64),140)"));
  const unsigned char* XID = Fake->Control<const unsigned char* (*)()>("FakeOciLastXID")();
  EXPECT_TRUE(std::all_of(XID + 12, XID + 76, [](unsigned char B) { return B == 0xA1; }));
  EXPECT_TRUE(std::all_of(XID + 76, XID + 140, [](unsigned char B) { return B == 0xB2; }));
  Fake->Reset(0);
  T.Commit();
  EXPECT_EQ(TransLog(), (std::vector<std::string>{"OCITransCommit(0)", "OCIAttrSet(3,8,nil)",
                                                  "OCIHandleFree(10)"}));
  EXPECT_EQ(Fake->Live(), LiveBefore);

  Fake->Reset(0);
  T.SetTransactionId(std::vector<uint8_t>(65, 1));
  EXPECT_EQ(Message([&] { T.StartTransaction(); }),
            "TransactionId cannot contain more than 64 elements");
  T.SetTransactionId(std::vector<uint8_t>(64, 1));
  T.SetBranchQualifier(0, std::vector<uint8_t>(65, 1));
  EXPECT_EQ(Message([&] { T.StartTransaction(); }),
            "BranchQualifier cannot contain more than 64 elements");
  EXPECT_TRUE(TransLog().empty());
  EXPECT_FALSE(T.GetInTransaction());
}

// A start failing on the second link undoes the first: rolled back, or
// detached when branches are resumed; a failing prepare rolls every branch
// back. No handle stays allocated and the transaction is inactive.
TEST_F(OraTransactionClientTest, FailuresLeaveNoBranchOpen) {
  auto A = Connected();
  auto B = Connected();
  const int LiveBefore = Fake->Live();
  struct {
    bool Resume;
    const char* Call;
    std::vector<std::string> Undo;
  } const Cases[] = {
      {false, "OCITransStart", {"OCITransRollback(0)"}},
      {true, "OCITransStart", {"OCITransDetach(0)"}},
      {false, "OCITransPrepare", {"OCITransRollback(0)", "OCITransRollback(0)"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Call) + (Case.Resume ? " resume" : ""));
    Fake->Reset(0);
    auto TP = MakeObject<TOCITransaction>();
    TOCITransaction& T = *TP;
    T.AddConnection(A.get());
    T.AddConnection(B.get());
    T.SetProp(prTransactionName, Variant(String(u"T2")));
    T.SetProp(prTransactionResume, Variant(Case.Resume));
    T.SetProp(prResumeTimeOut, Variant(7));
    Script(Case.Call, 0);
    Script(Case.Call, -1);
    if (std::string(Case.Call) == "OCITransStart") {
      EXPECT_THROW(T.StartTransaction(), EOraError);
      EXPECT_TRUE(Fake->Logged(Case.Resume ? "OCITransStart(7,516)" : "OCITransStart(0,513)"));
    } else {
      T.StartTransaction();
      EXPECT_THROW(T.Commit(), EOraError);
      EXPECT_FALSE(Fake->Logged("OCITransCommit(16777216)"));
    }
    std::vector<std::string> Undo;
    for (const std::string& L : Fake->Log())
      if (L == "OCITransRollback(0)" || L == "OCITransDetach(0)")
        Undo.push_back(L);
    EXPECT_EQ(Undo, Case.Undo);
    EXPECT_FALSE(T.GetInTransaction());
    EXPECT_EQ(Fake->Live(), LiveBefore);
  }
}

// The refusals before anything reaches the library, and the property codes:
// GetProp answers 22 and 23 only and never changes the level.
TEST_F(OraTransactionClientTest, RefusalsAndProperties) {
  auto A = Connected();
  auto B = Connected();
  auto Closed = NewConnection();
  Fake->Reset(0);
  auto TP = MakeObject<TOCITransaction>();
  TOCITransaction& T = *TP;
  EXPECT_EQ(Message([&] { T.StartTransaction(); }), "There are no connections in the transaction");
  T.AddConnection(A.get());
  T.AddConnection(B.get());
  EXPECT_EQ(Message([&] { T.StartTransaction(); }),
            "Cannot start distributed transaction without transaction name or XID");
  T.SetProp(prTransactionName, Variant(String(u"T3")));
  T.SetProp(prIsolationLevel, Variant(static_cast<int>(ilIsolated)));
  Variant Level;
  EXPECT_TRUE(T.GetProp(prIsolationLevel, Level));
  EXPECT_EQ(Level.AsInteger(), static_cast<int>(ilIsolated));
  EXPECT_TRUE(T.GetProp(prIsolationLevel, Level));
  EXPECT_EQ(T.IsolationLevel(), ilIsolated);
  EXPECT_EQ(Message([&] { T.StartTransaction(); }), "Unsupported transaction isolation level");
  T.AddConnection(Closed.get());
  EXPECT_EQ(Message([&] { T.StartTransaction(); }),
            "One of the connections in the transaction is not active");
  EXPECT_TRUE(TransLog().empty());
}

// The local commit and rollback in both call styles; the connection's probe
// where it cannot ping commits through its internal transaction.
TEST_F(OraTransactionClientTest, LocalCommitAndRollbackInBothCallStyles) {
  struct {
    TOCICallStyle Style;
    std::vector<std::string> Calls;
  } const Cases[] = {
      {OCI80, {"OCITransCommit(0)", "OCITransRollback(0)"}},
      {OCI73, {"ocom()", "orol()"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Style == OCI80 ? "OCI80" : "OCI73");
    auto C = Connected(Case.Style);
    C->SetProp(prThreadSafety, Variant(true));
    Fake->Reset(0);
    TCRTransaction* T = C->GetInternalTransaction();
    ASSERT_EQ(T->ClassType(), TOCITransaction::StaticClass());
    T->Commit();
    T->Rollback();
    std::vector<std::string> Calls;
    for (const std::string& L : Fake->Log())
      if (L.rfind("OCITrans", 0) == 0 || L == "ocom()" || L == "orol()")
        Calls.push_back(L);
    EXPECT_EQ(Calls, Case.Calls);
    Fake->Reset(1);
    EXPECT_THROW(T->Rollback(), EOraError);
    EXPECT_FALSE(T->GetInTransaction());
    C->Disconnect();
  }
}

} // namespace
} // namespace renovo
