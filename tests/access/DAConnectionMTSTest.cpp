// The distributed lower transaction against a fake transaction coordinator
// offered through the dynamic-library seam: what it passes to the
// coordinator and how it enlists its connections.
#include "access/DAConnection.h"
#include "core/MTSCall.h"
#include "platform/DynLib.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

std::vector<std::string> MTSLog;
int ManagerRequests = 0;

struct TFakeTransaction : ICRTransactionSC {
  virtual ~TFakeTransaction() = default;
  int32_t RENOVO_COM_CALL QueryInterface(const TGUID&, void**) override { return -1; }
  uint32_t RENOVO_COM_CALL AddRef() override { return uint32_t(++Refs); }
  uint32_t RENOVO_COM_CALL Release() override { return uint32_t(--Refs); }
  int32_t RENOVO_COM_CALL Commit(int32_t Retaining, uint32_t TC, uint32_t RM) override {
    MTSLog.push_back("commit " + std::to_string(Retaining + int32_t(TC) + int32_t(RM)));
    return 0;
  }
  int32_t RENOVO_COM_CALL Abort(void* Reason, int32_t Retaining, int32_t Async) override {
    MTSLog.push_back(std::string("abort") +
                     (Reason || Retaining || Async ? " with arguments" : ""));
    return 0;
  }
  int32_t RENOVO_COM_CALL GetTransactionInfo(void*) override { return -1; }
  int Refs = 0;
};

struct TFakeDispenser : ICRTransactionDispenserSC {
  virtual ~TFakeDispenser() = default;
  int32_t RENOVO_COM_CALL QueryInterface(const TGUID&, void**) override { return -1; }
  uint32_t RENOVO_COM_CALL AddRef() override { return uint32_t(++Refs); }
  uint32_t RENOVO_COM_CALL Release() override { return uint32_t(--Refs); }
  int32_t RENOVO_COM_CALL GetOptionsObject(void**) override { return -1; }
  int32_t RENOVO_COM_CALL BeginTransaction(void* Outer, int32_t IsoLevel, uint32_t IsoFlags,
                                           void* Options, ICRTransactionSC** Result) override {
    EXPECT_EQ(Outer, nullptr);
    EXPECT_EQ(IsoFlags, 0u);
    EXPECT_EQ(Options, nullptr);
    MTSLog.push_back("begin " + std::to_string(IsoLevel));
    Transaction.AddRef();
    *Result = &Transaction;
    return 0;
  }
  int Refs = 0;
  TFakeTransaction Transaction;
};

TFakeDispenser Dispenser;

int32_t FakeDtcGetTransactionManagerEx(const char* Host, const char* TmName, const TGUID* Riid,
                                       uint32_t Options, void* Config, void** Object) {
  EXPECT_EQ(Host, nullptr);
  EXPECT_EQ(TmName, nullptr);
  EXPECT_EQ(*Riid, IID_ICRTransactionDispenserSC);
  EXPECT_EQ(Options, 0u);
  EXPECT_EQ(Config, nullptr);
  ++ManagerRequests;
  Dispenser.AddRef();
  *Object = static_cast<ICRTransactionDispenserSC*>(&Dispenser);
  return 0;
}

// Offers the coordinator's library with the fake entry point.
class TFakeDtcLibraries : public TDynamicLibraries {
public:
  TLibHandle Load(const String& NameOrPath, String& Error) override {
    if (NameOrPath != u"xolehlp.dll")
      return TDynamicLibraries::Load(NameOrPath, Error);
    return this;
  }
  void* Symbol(TLibHandle Library, const char* Name) override {
    if (Library != this)
      return TDynamicLibraries::Symbol(Library, Name);
    return std::string(Name) == "DtcGetTransactionManagerEx"
               ? reinterpret_cast<void*>(&FakeDtcGetTransactionManagerEx)
               : nullptr;
  }
  void Free(TLibHandle Library) override {
    if (Library != this)
      TDynamicLibraries::Free(Library);
  }
};

// A lower connection that records its enlistments.
class TEnlistedConnection : public TCRConnection {
public:
  ~TEnlistedConnection() override = default;
  void Connect(const String& ConnectString) override {
    FConnected = true;
    TCRConnection::Connect(ConnectString);
  }
  void Disconnect() override { FConnected = false; }
  void Enlist(TCRTransaction*) override {
    if (FailEnlist)
      throw EDatabaseError(u"enlist refused");
    MTSLog.push_back("enlist");
  }
  void UnEnlist(TCRTransaction*) override { MTSLog.push_back("unenlist"); }
  bool FailEnlist = false;
};

class DAConnectionMTSTest : public ::testing::Test {
protected:
  void SetUp() override {
    MTSLog.clear();
    ManagerRequests = 0;
  }
  void TearDown() override { FreeDtcLibrary(); }
};

#ifndef _WIN32
TEST_F(DAConnectionMTSTest, MissingCoordinatorLibraryRefuses) {
  auto Conn = MakeObject<TEnlistedConnection>();
  Conn->Connect(u"");
  TMTSTransaction T;
  T.AddConnection(Conn.get());
  ExpectThrowsWithMessage<EInvalidOperation>([&] { T.StartTransaction(); },
                                             u"Can not find xolehlp.dll");
  EXPECT_FALSE(T.GetInTransaction());
  EXPECT_TRUE(MTSLog.empty());
}
#endif

TEST_F(DAConnectionMTSTest, FakeCoordinator) {
  TFakeDtcLibraries Fake;
  TDynamicLibraries* Previous = SetDynamicLibraries(&Fake);
  auto Restore = ScopeExit([&] {
    FreeDtcLibrary();
    SetDynamicLibraries(Previous);
  });
  auto First = MakeObject<TEnlistedConnection>();
  auto Second = MakeObject<TEnlistedConnection>();
  First->Connect(u"");
  auto T = MakeObject<TMTSTransaction>();
  T->AddConnection(First.get());
  T->AddConnection(Second.get());
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { T->StartTransaction(); }, u"One of the connections in the transaction is not active");
  Second->Connect(u"");

  struct Case {
    TCRIsolationLevel Level;
    const char* Begin;
    bool Commit;
  };
  const Case Cases[] = {
      {ilReadCommitted, "begin 4096", true},
      {ilReadUnCommitted, "begin 256", false},
      {ilRepeatableRead, "begin 65536", true},
      {ilIsolated, "begin 1048576", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Begin);
    MTSLog.clear();
    T->SetProp(prIsolationLevel, Variant(int(C.Level)));
    T->StartTransaction();
    EXPECT_TRUE(T->GetInTransaction());
    if (C.Commit)
      T->Commit();
    else
      T->Rollback();
    EXPECT_FALSE(T->GetInTransaction());
    EXPECT_EQ(MTSLog,
              (std::vector<std::string>{C.Begin, "enlist", "enlist",
                                        C.Commit ? "commit 0" : "abort", "unenlist", "unenlist"}));
    EXPECT_EQ(Dispenser.Transaction.Refs, 0); // each transaction released
  }
  EXPECT_EQ(ManagerRequests, 1); // the dispenser is obtained once

  for (TCRIsolationLevel Level : {ilSnapshot, ilCustom}) {
    MTSLog.clear();
    T->SetProp(prIsolationLevel, Variant(int(Level)));
    ExpectThrowsWithMessage<EDatabaseError>(
        [&] { T->StartTransaction(); }, u"Transaction isolation level is not supported with MTS");
    EXPECT_FALSE(T->GetInTransaction());
    EXPECT_TRUE(MTSLog.empty());
  }

  // A connection added while active is enlisted, one removed unenlisted; a
  // refused enlistment aborts the start.
  T->SetProp(prIsolationLevel, Variant(int(ilReadCommitted)));
  T->RemoveConnection(Second.get());
  T->StartTransaction();
  MTSLog.clear();
  T->AddConnection(Second.get());
  T->RemoveConnection(Second.get());
  EXPECT_EQ(MTSLog, (std::vector<std::string>{"enlist", "unenlist"}));
  T->Commit();
  Second->FailEnlist = true;
  T->AddConnection(Second.get());
  MTSLog.clear();
  ExpectThrowsWithMessage<EDatabaseError>([&] { T->StartTransaction(); }, u"enlist refused");
  EXPECT_FALSE(T->GetInTransaction());
  EXPECT_EQ(MTSLog,
            (std::vector<std::string>{"begin 4096", "enlist", "abort", "unenlist", "unenlist"}));
  T.reset();
  EXPECT_EQ(Dispenser.Refs, 0);
}

} // namespace
} // namespace renovo
