// Tests of the Oracle cursor over the fake client library, loaded as the
// library of homes that report the client versions the prefetch rules tell
// apart (8.1.6, 8.1.7, 9.2, 10.2): the prefetch attributes each sets, a
// statement of the statement cache given back, SetOCI, CanFetch, the call
// style checks, and a failure at each call of an allocation.
#include "oracle/provider/OraCursorUni.h"

#include "oracle/client/OraConsts.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

// A home over the fake library that reports a fixed client version, as an
// older client's files would.
class TVersionedHome : public TOracleHome {
public:
  TVersionedHome(const String& Path, TOCIVersion Version) : TOracleHome(nullptr) {
    FName = u"versioned";
    FPath = Path;
    FVersion = Version;
  }
  void Init() override {
    TOracleHome::Init();
    FOCIVersionInfo = FVersion;
    FOCIVersion = OCIVersionNumber(FVersion);
  }

private:
  TOCIVersion FVersion;
};

class OraCursorUniTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Fake = new TFakeClientLibrary(); }
  static void TearDownTestSuite() { delete Fake; }

  // A home of Version with an environment and a service context (one
  // reference, the test's).
  void Open(TOCIVersion Version) {
    Close();
    Home = std::make_unique<TVersionedHome>(Fake->HomeDir(), Version);
    Home->Init();
    Env = Home->AllocEnvironment(/*Unique=*/true, /*UnicodeEnv=*/false, 0);
    Env->Init();
    Env->AddRef();
    Ctx = new TOCISvcCtx(Env, false);
    Ctx->AddRef();
    Ctx->AllocSvcCtxHandle();
  }
  void Close() {
    if (Ctx)
      std::exchange(Ctx, nullptr)->ReleaseRef();
    if (Env)
      std::exchange(Env, nullptr)->ReleaseRef();
    Home.reset();
  }
  void TearDown() override { Close(); }

  template <typename Fn>
  static Fn Control(const char* Name) {
    return Fake->Control<Fn>(Name);
  }
  static void Reset(int FailAt) { Fake->Reset(FailAt); }
  static std::vector<std::string> Log() { return Fake->Log(); }
  static int Live() { return Fake->Live(); }

  static inline TFakeClientLibrary* Fake = nullptr;
  std::unique_ptr<TVersionedHome> Home;
  TOCIEnvironment* Env = nullptr;
  TOCISvcCtx* Ctx = nullptr;
};

using TLines = std::vector<std::string>;

TEST_F(OraCursorUniTest, PrefetchAttributesFollowTheClientVersion) {
  struct TCase {
    const char* Name;
    TOCIVersion Version;
    TLines Stored100; // a new handle with 100 rows stored
    TLines Applied0;  // PrefetchRows := 0 on the handle
  } Cases[] = {
      {"8.1.6", {8, 1, 6, 0}, {"OCIHandleAlloc(4)"}, {}},
      {"8.1.7",
       {8, 1, 7, 0},
       {"OCIHandleAlloc(4)", "OCIAttrSet(4,11,&0)", "OCIAttrSet(4,13,&0)"},
       {"OCIAttrSet(4,11,&0)", "OCIAttrSet(4,13,&0)"}},
      {"9.2",
       {9, 2, 0, 0},
       {"OCIHandleAlloc(4)", "OCIAttrSet(4,11,&100)"},
       {"OCIAttrSet(4,11,&0)", "OCIAttrSet(4,13,&0)"}},
      {"10.2",
       {10, 2, 0, 0},
       {"OCIHandleAlloc(4)", "OCIAttrSet(4,11,&100)"},
       {"OCIAttrSet(4,11,&0)", "OCIAttrSet(4,13,&0)"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(Case.Version);
    const int Before = Live();
    TSharedRef<TOraCursor> C(new TOraCursor());
    C->SetOCI(Ctx, OCI80);
    C->StorePrefetchRows(100);
    Reset(0);
    C->AllocCursor();
    EXPECT_EQ(Log(), Case.Stored100);
    ASSERT_NE(C->StmtHandle(), nullptr);
    EXPECT_EQ(C->PrefetchRows(), 100);
    Reset(0);
    C->SetPrefetchRows(0);
    EXPECT_EQ(Log(), Case.Applied0);
    EXPECT_EQ(C->PrefetchRows(), 100); // applied, not stored
    Reset(0);
    C->FreeCursor();
    EXPECT_EQ(Log(), TLines{"OCIHandleFree(4)"});
    EXPECT_EQ(C->StmtHandle(), nullptr);
    EXPECT_EQ(C->OCISvcCtx(), nullptr);
    EXPECT_EQ(Live(), Before);
  }
}

// Without a handle, in the OCI 7.3 style, or on 8.1.6, applying prefetch
// rows calls nothing.
TEST_F(OraCursorUniTest, PrefetchWithoutAHandleOrInTheOldStyleCallsNothing) {
  Open({10, 2, 0, 0});
  TSharedRef<TOraCursor> C(new TOraCursor());
  C->SetOCI(Ctx, OCI80);
  Reset(0);
  C->SetPrefetchRows(50);
  C->SetOCI(Ctx, OCI73);
  C->SetPrefetchRows(50);
  ASSERT_NE(C->GetCDA(), nullptr);
  C->SetPrefetchRows(50);
  EXPECT_EQ(Log(), TLines{});
  EXPECT_EQ(C->GetCDA()->Bytes[0], 0);
  ExpectThrowsWithMessage<EOCIError>([&] { C->GetOCIStmt(); }, u"Need Oracle 8 Call Interface");
  C->SetOCI(Ctx, OCI80);
  ExpectThrowsWithMessage<EOCIError>([&] { C->GetCDA(); }, u"Need Oracle 7.3 Call Interface");
  C->SetOCI(nullptr, OCINone);
  ExpectThrowsWithMessage<EOCIError>([&] { C->AllocCursor(); }, u"OCI is not inizialized");
}

// A statement of the cache: nothing is allocated until its prepare writes
// the handle through the cell; freeing gives it back, never frees it.
TEST_F(OraCursorUniTest, AStatementCacheCursorIsReleasedNotFreed) {
  Open({10, 2, 0, 0});
  const int Before = Live();
  TSharedRef<TOraCursor> C(new TOraCursor());
  C->SetOCI(Ctx, OCINone); // the home's style is taken at allocation
  Reset(0);
  C->AllocCursor(/*AStatementCache=*/true);
  EXPECT_EQ(C->OCICallStyle(), OCI80);
  EXPECT_TRUE(C->StatementCache());
  OCIStmt** Cell = C->GetOCIStmtPtr();
  EXPECT_EQ(*Cell, nullptr);
  EXPECT_EQ(Log(), TLines{});
  *Cell = Control<void* (*)()>("FakeOciCachedStatement")();
  EXPECT_EQ(C->GetOCIStmtPtr(), Cell); // the cell stays where it is
  Reset(0);
  C->FreeCursor();
  EXPECT_EQ(Log(), TLines{"OCIStmtRelease(0)"});
  EXPECT_EQ(Live(), Before);
  EXPECT_FALSE(C->StatementCache());
}

TEST_F(OraCursorUniTest, SetOCIKeepsTheHandleOnlyForTheSameContextAndStyle) {
  Open({10, 2, 0, 0});
  TOCISvcCtx* Other = new TOCISvcCtx(Env, false);
  Other->AddRef();
  Other->AllocSvcCtxHandle();
  auto Drop = ScopeExit([&] { Other->ReleaseRef(); });
  const int CtxRefs = Ctx->RefCount();
  TSharedRef<TOraCursor> C(new TOraCursor());
  C->SetOCI(Ctx, OCI80);
  EXPECT_EQ(Ctx->RefCount(), CtxRefs + 1);
  C->AllocCursor();
  OCIStmt* Handle = C->StmtHandle();
  Reset(0);
  C->SetOCI(Ctx, OCI80);
  EXPECT_EQ(C->StmtHandle(), Handle);
  EXPECT_EQ(Log(), TLines{});
  C->SetOCI(Other, OCI80); // another context
  EXPECT_EQ(C->StmtHandle(), nullptr);
  EXPECT_EQ(Log(), TLines{"OCIHandleFree(4)"});
  EXPECT_EQ(Ctx->RefCount(), CtxRefs);
  EXPECT_EQ(C->OCISvcCtx(), Other);
  C->AllocCursor();
  Reset(0);
  C->SetOCI(Other, OCI73); // another call style
  EXPECT_EQ(C->StmtHandle(), nullptr);
  EXPECT_EQ(Log(), TLines{"OCIHandleFree(4)"});
  C.Get()->Disconnect();
  EXPECT_EQ(C->OCISvcCtx(), nullptr);

  // A context that lost its handle (its session is gone) takes its
  // statements with it on a client home: the cursor only forgets its own.
  C->SetOCI(Other, OCI80);
  C->AllocCursor();
  OCIStmt* Orphan = C->StmtHandle();
  Other->FreeSvcCtxHandle();
  Reset(0);
  C->FreeCursor();
  EXPECT_EQ(Log(), TLines{});
  EXPECT_EQ(C->StmtHandle(), nullptr);
  EXPECT_EQ(Home->OCI8()->OCIHandleFree(Orphan, OCI_HTYPE_STMT), OCI_SUCCESS);
}

TEST_F(OraCursorUniTest, CanFetchInTheFetchingStatesOnly) {
  TSharedRef<TOraCursor> C(new TOraCursor());
  EXPECT_EQ(C->State(), csInactive);
  const struct {
    TCursorState State;
    bool CanFetch;
  } Cases[] = {{csInactive, false},   {csOpen, false},    {csParsed, false},
               {csPrepared, false},   {csBound, false},   {csExecuteFetchAll, false},
               {csExecuting, false},  {csExecuted, true}, {csFetching, true},
               {csFetchingAll, true}, {csFetched, false}};
  for (const auto& Case : Cases) {
    C->SetState(Case.State);
    EXPECT_EQ(C->CanFetch(), Case.CanFetch) << static_cast<int>(Case.State);
  }
}

// A failure at each call of an allocation with prefetch rows raises the
// library's error; freeing afterwards leaves no handle behind.
TEST_F(OraCursorUniTest, AFailureAtEachCallLeavesNoHandle) {
  Open({8, 1, 7, 0});
  const int Before = Live();
  for (int FailAt = 1;; ++FailAt) {
    SCOPED_TRACE(FailAt);
    TSharedRef<TOraCursor> C(new TOraCursor());
    C->SetOCI(Ctx, OCI80);
    Reset(FailAt);
    bool Failed = false;
    try {
      C->AllocCursor();
    } catch (const EOraError& E) {
      Failed = true;
      EXPECT_EQ(E.ErrorCode(), 942);
    }
    C->FreeCursor();
    EXPECT_EQ(Live(), Before);
    EXPECT_EQ(C->StmtHandle(), nullptr);
    if (!Failed) {
      EXPECT_EQ(FailAt, 4); // handle, rows, memory: three calls
      break;
    }
  }
}

} // namespace
} // namespace renovo
