// Tests of the lower-layer base classes' property channel.
#include "access/CRAccess.h"

#include "core/CLRClasses.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace renovo {
namespace {

// A record set whose command exists and whose fetch buffer is counted.
class TCountingRecordSet : public TCRRecordSet {
public:
  TCRCommand& Command() { return *GetCommand(); }
  void CreateCommand() override { SetCommand(new TCRCommand()); }
  void FreeFetchBuffer() override { ++Frees; }
  int Frees = 0;
};

// A provider's connection as a provider declares it: ConnectionTimeout kept
// (the base drops it), a code of its own with a side effect, every other
// code inherited.
class TTableConnection : public TCRConnection {
  RENOVO_PROPS
public:
  int Timeout() const { return FTimeout; }
  int CharsetChanges = 0;

private:
  int FTimeout = 0;
  String FCharset;
};

constinit const TPropInfo TTableConnection::PropInfos[] = {
    PropMember<&TTableConnection::FTimeout>(prConnectionTimeout),
    PropMember<&TTableConnection::FCharset>(prFirstProviderCode,
                                            [](TObject* Obj, const Variant& V) {
                                              auto* Conn = static_cast<TTableConnection*>(Obj);
                                              Conn->FCharset = V.AsString();
                                              ++Conn->CharsetChanges;
                                            }),
};
constinit const TPropTable TTableConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                          std::size(PropInfos)};

TEST(CRAccessTest, DescendantTableReplacesAndInherits) {
  TTableConnection Conn;
  Variant V;
  EXPECT_TRUE(Conn.SetProp(prConnectionTimeout, Variant(30)));
  EXPECT_EQ(Conn.Timeout(), 30);
  EXPECT_TRUE(Conn.GetProp(prConnectionTimeout, V));
  EXPECT_EQ(V.AsInteger(), 30);

  EXPECT_TRUE(Conn.SetProp(prFirstProviderCode, Variant(u"AL32UTF8")));
  EXPECT_TRUE(Conn.GetProp(prFirstProviderCode, V));
  EXPECT_EQ(V.AsString(), u"AL32UTF8");
  EXPECT_EQ(Conn.CharsetChanges, 1);

  // The parent's entries, its virtual setters included.
  EXPECT_TRUE(Conn.SetProp(prServer, Variant(u"db")));
  EXPECT_EQ(Conn.Server(), u"db");
  EXPECT_TRUE(Conn.SetProp(prIsolationLevel, Variant(int(ilSnapshot))));
  EXPECT_EQ(Conn.IsolationLevel(), ilSnapshot);

  // A value that does not convert raises and leaves the member as it was.
  EXPECT_TRUE(Conn.SetProp(prAutoCommit, Variant(true)));
  EXPECT_THROW(Conn.SetProp(prAutoCommit, Variant(u"maybe")), EVariantTypeCastError);
  EXPECT_THROW(Conn.SetProp(prConnectionTimeout, Variant(u"x")), EVariantTypeCastError);
  EXPECT_TRUE(Conn.AutoCommit());
  EXPECT_EQ(Conn.Timeout(), 30);

  // Set-only and get-only entries refuse the other way.
  ExpectUnknownPropCode([&] { return Conn.GetProp(prConvertEOL, V); }, u"16");
  ExpectUnknownPropCode([&] { return Conn.SetProp(prMaxStringSize, Variant(1)); }, u"26");
  ExpectUnknownPropCode([&] { return Conn.SetProp(prFirstProviderCode + 1, Variant(1)); }, u"1001");
}

TEST(CRAccessTest, ConnectionStoresAndReportsItsCodes) {
  TCRConnection Conn;
  struct Case {
    int Prop;
    Variant Value;
  };
  const Case Cases[] = {
      {prUsername, Variant(u"scott")},     {prPassword, Variant(u"tiger")},
      {prServer, Variant(u"db:1521/XE")},  {prAutoCommit, Variant(true)},
      {prIsolationLevel, Variant(2)},      {prHttpEnabled, Variant(true)},
      {prHttpUrl, Variant(u"http://h/t")}, {prProxyPort, Variant(3128)},
      {prSSLCipher, Variant(u"AES")},      {prSSLIgnoreServerCertificateInsecurity, Variant(true)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Prop);
    EXPECT_TRUE(Conn.SetProp(C.Prop, C.Value));
    Variant Got(u"stale");
    EXPECT_TRUE(Conn.GetProp(C.Prop, Got));
    EXPECT_TRUE(Got == C.Value);
  }
  EXPECT_EQ(Conn.IsolationLevel(), ilRepeatableRead);
  EXPECT_EQ(Conn.HttpOptions()->ProxyOptions()->Port(), 3128);

  // Accepted and dropped by the base; reported as 0.
  EXPECT_TRUE(Conn.SetProp(prConnectionTimeout, Variant(30)));
  EXPECT_TRUE(Conn.SetProp(prPort, Variant(1)));
  Variant V;
  for (int Prop : {prConnectionTimeout, prMaxStringSize, prLastInsertId}) {
    EXPECT_TRUE(Conn.GetProp(Prop, V));
    EXPECT_EQ(V.AsInt64(), 0);
  }
  ExpectUnknownPropCode([&] { return Conn.SetProp(6, Variant(1)); }, u"6");
  ExpectUnknownPropCode([&] { return Conn.GetProp(prFetchAll, V); }, u"12");
}

TEST(CRAccessTest, CommandDefaultsAndFixedAnswers) {
  TCRCommand Cmd;
  Variant V;
  EXPECT_TRUE(Cmd.GetProp(prHasOutParamValues, V));
  EXPECT_TRUE(V.AsBoolean());
  for (int Prop : {prRowsAffectedOnOpen, prParamsDescribedOnPrepare, prNonBlocking}) {
    EXPECT_TRUE(Cmd.GetProp(Prop, V));
    EXPECT_FALSE(V.AsBoolean());
  }
  EXPECT_TRUE(Cmd.ScanParams());
  EXPECT_EQ(Cmd.BatchIters(), 1);
  EXPECT_TRUE(Cmd.SetProp(prBatchIters, Variant(5)));
  EXPECT_TRUE(Cmd.SetProp(prCommandTimeout, Variant(9))); // a provider's to keep
  EXPECT_TRUE(Cmd.GetProp(prCommandTimeout, V));
  EXPECT_EQ(V.AsInteger(), 0);
  EXPECT_EQ(Cmd.BatchIters(), 5);
}

TEST(CRAccessTest, RecordSetFetchSettings) {
  TCountingRecordSet Rs;
  // FetchAll cannot be on for a unidirectional record set.
  Rs.SetProp(prFetchAll, Variant(true));
  EXPECT_TRUE(Rs.GetFetchAll());
  Rs.SetProp(prUniDirectional, Variant(true));
  EXPECT_FALSE(Rs.GetFetchAll());
  Rs.SetProp(prFetchAll, Variant(true));
  EXPECT_FALSE(Rs.GetFetchAll());
  Rs.SetProp(prUniDirectional, Variant(false));

  // While locked, FetchAll changes by nothing.
  Rs.SetProp(prLockFetchAll, Variant(true));
  Rs.SetProp(prFetchAll, Variant(true));
  EXPECT_FALSE(Rs.GetFetchAll());
  Rs.SetProp(prLockFetchAll, Variant(false));

  // The fetch buffer goes only when FetchRows changes.
  Rs.SetProp(prFetchRows, Variant(0));
  EXPECT_EQ(Rs.Frees, 0);
  Rs.SetProp(prFetchRows, Variant(25));
  Rs.SetProp(prFetchRows, Variant(25));
  EXPECT_EQ(Rs.Frees, 1);

  // The command keeps the blob compression.
  Rs.SetProp(prCompressBlobMode, Variant(2));
  EXPECT_EQ(Rs.Command().CompressBlob(), 2);
  EXPECT_TRUE(Rs.LongStrings());
  EXPECT_TRUE(Rs.LiveBlockOnSmartFetch());
  ExpectUnknownPropCode([&] { return Rs.SetProp(prAutoCommit, Variant(true)); }, u"5");
}

TEST(CRAccessTest, TransactionLoaderAlerter) {
  TCRTransaction Tr;
  Tr.SetProp(prIsolationLevel, Variant(int(ilSnapshot)));
  Tr.SetProp(prTransactionReadOnly, Variant(true));
  Variant V;
  EXPECT_TRUE(Tr.GetProp(prIsolationLevel, V));
  EXPECT_EQ(V.AsInteger(), ilSnapshot);
  EXPECT_TRUE(Tr.ReadOnly());

  TCRLoader Ld;
  EXPECT_TRUE(Ld.UseBlankValues());
  Ld.SetProp(prUseBlankValues, Variant(false));
  EXPECT_TRUE(Ld.GetProp(prUseBlankValues, V));
  EXPECT_FALSE(V.AsBoolean());

  TCRAlerter Al;
  EXPECT_TRUE(Al.SetProp(prAutoCommit, Variant(true)));
  ExpectUnknownPropCode([&] { return Al.GetProp(prAutoCommit, V); }, u"5");
  EXPECT_THROW(Al.Start(), EAbstractError);
}

// A connection whose session is a flag: Connect fails while ConnectFailures
// lasts; it keeps ConnectionTimeout so that the reconnect's change of it
// shows.
class TFlagConnection : public TCRConnection {
  RENOVO_PROPS
public:
  void Connect(const String& ConnectString) override {
    ++Connects;
    if (ConnectFailures > 0) {
      --ConnectFailures;
      throw EDatabaseError(String(u"refused"));
    }
    FConnected = true;
    TCRConnection::Connect(ConnectString);
  }
  void Disconnect() override {
    ++Disconnects;
    TimeoutAtDisconnect = FTimeout;
    FConnected = false;
  }
  int ConnectFailures = 0;
  int Connects = 0;
  int Disconnects = 0;
  int TimeoutAtDisconnect = -1;
  int FTimeout = 30;
};

constinit const TPropInfo TFlagConnection::PropInfos[] = {
    PropMember<&TFlagConnection::FTimeout>(prConnectionTimeout)};
constinit const TPropTable TFlagConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                         std::size(PropInfos)};

TEST(CRAccessTest, DoErrorReconnectLoop) {
  struct Case {
    const char* Name;
    bool Hook;
    int GiveUpAt;        // the attempt at which the hook stops asking to reconnect
    bool Reexecute;      // the hook asks to run the operation again
    int ConnectFailures; // connects that fail before one succeeds
    bool FailOver;       // EFailOver (with clOpen) comes out
    std::vector<int> Attempts;
    int Connects;
    int ReconnectErrors;
  };
  const Case Cases[] = {
      {"no hook", false, 0, false, 0, false, {}, 0, 0},
      {"hook declines", true, 0, false, 0, false, {0}, 0, 0},
      {"reconnect and re-execute", true, 9, true, 0, true, {0}, 1, 0},
      {"reconnect only", true, 9, false, 0, false, {0}, 1, 0},
      {"second reconnect succeeds", true, 9, true, 1, true, {0, 1}, 2, 0},
      {"every reconnect fails", true, 3, false, 99, false, {0, 1, 2, 3}, 3, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFlagConnection Conn;
    Conn.Connect(String());
    Conn.Connects = 0;
    Conn.ConnectFailures = C.ConnectFailures;
    std::vector<int> Attempts;
    int ReconnectErrors = 0, ReconnectSuccesses = 0;
    if (C.Hook)
      Conn.SetOnError([&](const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
                          int Attempt, TConnLostCause& Cause) {
        EXPECT_EQ(E.Message(), u"lost");
        EXPECT_TRUE(Fail);
        EXPECT_EQ(Reconnect, Attempt > 0); // preset from the second attempt on
        EXPECT_FALSE(Reexecute);
        EXPECT_EQ(Cause, clUnknown);
        Attempts.push_back(Attempt);
        Reconnect = Attempt < C.GiveUpAt;
        Reexecute = C.Reexecute;
        Cause = clOpen;
      });
    Conn.SetOnReconnectSuccess([&] { ++ReconnectSuccesses; });
    Conn.SetOnReconnectError([&] {
      EXPECT_TRUE(Conn.GetConnected());
      ++ReconnectErrors;
      throw EDatabaseError(String(u"swallowed"));
    });
    bool Fail = true;
    try {
      Conn.DoError(EDatabaseError(String(u"lost")), Fail);
      EXPECT_FALSE(C.FailOver);
    } catch (const EFailOver& E) {
      EXPECT_TRUE(C.FailOver);
      EXPECT_EQ(E.ConnLostCause(), clOpen);
      EXPECT_EQ(E.Message(), u"");
    }
    EXPECT_TRUE(Fail);
    EXPECT_EQ(Attempts, C.Attempts);
    EXPECT_EQ(Conn.Connects, C.Connects);
    // Closed once, on the first attempt, with a one-second timeout given back after.
    EXPECT_EQ(Conn.Disconnects, C.Connects > 0 ? 1 : 0);
    EXPECT_EQ(Conn.TimeoutAtDisconnect, C.Connects > 0 ? 1 : -1);
    EXPECT_EQ(Conn.FTimeout, 30);
    EXPECT_EQ(ReconnectErrors, C.ReconnectErrors);
    EXPECT_EQ(ReconnectSuccesses, C.Connects - C.ConnectFailures > 0 && C.Connects > 0 ? 1 : 0);
    EXPECT_EQ(Conn.GetConnected(), C.ReconnectErrors == 0);
    EXPECT_FALSE(Conn.InProcessError());
  }
}

TEST(CRAccessTest, DoErrorHookErrorsDoNotReenter) {
  TFlagConnection Conn;
  int Calls = 0;
  Conn.SetOnError([&](const Exception&, bool& Fail, bool&, bool&, int, TConnLostCause&) {
    ++Calls;
    // The provider's error path meets a second error while the hook runs.
    bool InnerFail = true;
    Conn.DoError(EDatabaseError(String(u"inner")), InnerFail);
    EXPECT_TRUE(InnerFail);
    Fail = false;
    throw EDatabaseError(String(u"from the hook"));
  });
  bool Fail = true;
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Conn.DoError(EDatabaseError(String(u"lost")), Fail); }, u"from the hook");
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(Fail);
  EXPECT_FALSE(Conn.InProcessError());
  EXPECT_EQ(Conn.Connects, 0);
}

TEST(CRAccessTest, AbstractOperationsAndRefusals) {
  TCRConnection Conn;
  const std::function<void()> Abstract[] = {
      [&] { Conn.Disconnect(); },
      [&] { Conn.Ping(); },
      [&] { Conn.GetServerVersion(); },
      [&] { Conn.GetServerVersionFull(); },
      [&] { Conn.GetClientVersion(); },
      [&] { Conn.CheckIsValid(); },
      [&] { Conn.AssignConnect(&Conn); },
      [&] { Conn.GetCommandClass(); },
      [&] { Conn.GetRecordSetClass(); },
      [&] { Conn.GetTransactionClass(); },
      [&] { Conn.GetLoaderClass(); },
      [&] { Conn.GetMetaDataClass(); },
      [&] { Conn.GetCommand(); },
      [&] { Conn.GetInternalTransaction(); },
      [] { TCRCommand().Execute(); },
      [] { TCRConnector(nullptr).Connect(); },
      [] { TCRConnector(nullptr).GetClientMajorVersion(); },
  };
  for (size_t I = 0; I < std::size(Abstract); ++I) {
    SCOPED_TRACE(I);
    ExpectThrowsWithMessage<EAbstractError>(Abstract[I], u"Abstract Error");
  }
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn.Enlist(nullptr); },
                                          u"MS DTC transactions not supported");
  ExpectThrowsWithMessage<EDatabaseError>([] { TCRConnector(nullptr).UnEnlist(nullptr); },
                                          u"MS DTC transactions not supported");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn.CreateObject(1, nullptr); },
                                          u"Operation is not supported by the database");
  EXPECT_EQ(TCRConnector(nullptr).GetClientVersionFull(), u"");
  EXPECT_EQ(Conn.GetConnector(), nullptr);
  EXPECT_TRUE(Conn.CanChangeDatabase());
  EXPECT_NE(Conn.DataTypeMap(), nullptr);
  EXPECT_TRUE(Conn.IsValid());
  EXPECT_FALSE(Conn.GetConnected());
#if RENOVO_ASSERTIONS
  // Without a pool; the command class of the base names no lexer.
  ExpectAssertion([&] { Conn.ReturnToPool(); }, u"Assertion failure");
  ExpectAssertion([] { TCRCommand::StaticClass()->GetParserClass(); }, u"Must be overrided");
#endif
  EXPECT_EQ(TCRCommand::StaticClass()->GetSQLInfoClass(), TSQLInfo::StaticClass());
}

TEST(CRAccessTest, ConnectStampsTheTickClock) {
  // The 32-bit tick count: the low half of the 64-bit clock.
  TManualClock Ticks(0x1FFFFFF00ull);
  TFlagConnection Conn;
  Conn.SetIsValid(false);
  Conn.Connect(String());
  EXPECT_EQ(Conn.ConnectionTime(), 0xFFFFFF00u);
  EXPECT_TRUE(Conn.IsValid());
}

TEST(CRAccessTest, TransactionBase) {
  TCRTransaction Tr;
  TCRConnection A, B;
  EXPECT_TRUE(Tr.AddConnection(&A));
  EXPECT_FALSE(Tr.AddConnection(&A));
  EXPECT_TRUE(Tr.AddConnection(&B));
  EXPECT_EQ(Tr.Connections()->Count(), 2);
  EXPECT_EQ(Tr.Connections()->GetItems(1), &B);
  EXPECT_TRUE(Tr.RemoveConnection(&A));
  EXPECT_FALSE(Tr.RemoveConnection(&A));
  EXPECT_EQ(Tr.Connections()->GetItems(0), &B);

  ExpectThrowsWithMessage<EDatabaseError>([&] { Tr.CheckActive(); },
                                          u"Can't perform operation on inactive transaction");
  Tr.CheckInactive();
  const std::function<void()> NotSupported[] = {
      [&] { Tr.CommitRetaining(); },         [&] { Tr.RollbackRetaining(); },
      [&] { Tr.Savepoint(u"s"); },           [&] { Tr.ReleaseSavepoint(u"s"); },
      [&] { Tr.RollbackToSavepoint(u"s"); },
  };
  for (const auto& Body : NotSupported)
    ExpectThrowsWithMessage<EDatabaseError>(Body, u"Operation is not supported by the database");
#if RENOVO_ASSERTIONS
  ExpectAssertion([&] { Tr.StartTransaction(); }, u"Must be overrided");
  ExpectAssertion([&] { Tr.Commit(); }, u"Must be overrided");
  ExpectAssertion([&] { Tr.Rollback(); }, u"Must be overrided");
#endif
  Variant V;
  ExpectUnknownPropCode([&] { return Tr.SetProp(prAutoCommit, Variant(true)); }, u"5");
  ExpectUnknownPropCode([&] { return Tr.GetProp(prFetchAll, V); }, u"12");

  // Adopting an active transaction: active, no longer native; Reset ends it
  // without the server.
  class TActive : public TCRTransaction {
  public:
    TActive() { FActive = true; }
  } Source;
  EXPECT_TRUE(Tr.NativeTransaction());
  Tr.AssignConnect(&Source);
  EXPECT_TRUE(Tr.GetInTransaction());
  EXPECT_TRUE(Tr.DetectInTransaction(false));
  EXPECT_FALSE(Tr.NativeTransaction());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Tr.CheckInactive(); },
                                          u"Can't perform operation on active transaction");
  Tr.CheckActive();
  Tr.Reset();
  EXPECT_FALSE(Tr.GetInTransaction());
  EXPECT_FALSE(Tr.CanRestoreAfterFailover());
  EXPECT_EQ(Tr.GetMultiTransactionID(), 0);
  // The lock a batch takes is recursive.
  Tr.Lock();
  Tr.Lock();
  Tr.Unlock();
  Tr.Unlock();
}

} // namespace
} // namespace renovo

namespace renovo {
namespace {

// Columns given by the test: 8-bit text of 2 (3 bytes), UTF-16 text of 5, a
// blob (a handle); the fields named in Encrypted get encryption bits in
// order.
class TLayoutRecordSet : public TCRRecordSet {
public:
  using TCRRecordSet::SetSmartFetchState;
  void CheckFetched(void* /*RecBuf*/, TFieldDesc* /*Field*/) override { ++Checks; }
  String Encrypted;
  int Checks = 0;

  void CreateFieldDescs() override {
    struct TColumn {
      const Char* Name;
      uint16_t DataType;
      int Length;
    };
    for (const TColumn& Column :
         {TColumn{u"A", dtAStr, 2}, TColumn{u"W", dtWStr, 5}, TColumn{u"B", dtBlob, 0}}) {
      std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
      Desc->SetName(Column.Name);
      Desc->SetDataType(Column.DataType);
      Desc->SetLength(static_cast<uint16_t>(Column.Length));
      Desc->SetSize(DataClass()->GetBufferSize(Column.DataType, Column.Length));
      Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
      if (Encrypted.find(Column.Name) != String::npos) {
        const int I = EncryptedCount++;
        static_cast<TCRFieldDesc*>(Desc.get())->SetEncryptState((1 << (I % 8)) | ((I / 8) << 8));
      }
      Fields()->Add(std::move(Desc));
    }
  }

private:
  int EncryptedCount = 0;
};

TEST(CRAccessTest, RecordLayout) {
  for (bool InsertAll : {false, true}) {
    SCOPED_TRACE(InsertAll);
    TLayoutRecordSet Rs;
    Rs.SetProp(prInsertAllSetFields, Variant(InsertAll));
    Rs.InitFields();
    ASSERT_EQ(Rs.Fields()->Count(), 3);
    EXPECT_NE(dynamic_cast<TCRFieldDesc*>(Rs.Fields()->Items(0)), nullptr);
    TFieldDesc* A = Rs.Fields()->Items(0);
    TFieldDesc* W = Rs.Fields()->Items(1);
    TFieldDesc* B = Rs.Fields()->Items(2);
    EXPECT_EQ(A->Size(), 3);
    EXPECT_EQ(W->Offset(), 4); // UTF-16 text starts even after the odd field
    EXPECT_EQ(B->Offset(), 4 + W->Size());
    // The blob's slot is a handle: 4 or 8 bytes with the pointer size.
    EXPECT_EQ(Rs.DataSize(), 4 + W->Size() + SizeOfIntPtr);
    const int Plain = Rs.DataSize() + 3; // one null indicator per field
    const int Changed = InsertAll ? 1 : 0;
    EXPECT_EQ(Rs.ChangedIndicatorOffset(), InsertAll ? Plain : -1);
    EXPECT_EQ(Rs.RecordSize(), (Plain + Changed + 1) / 2 * 2);
    EXPECT_EQ(Rs.EncryptStateOffset(), -1);
    EXPECT_EQ(Rs.FetchStateOffset(), -1);
  }
}

// The areas after the null indicators, in order: changed bits, encryption
// bits, and while smart fetch is active the fetch state, the reference
// index and the item pointer (a whole pointer of either size).
TEST(CRAccessTest, RecordAreas) {
  struct TCase {
    bool InsertAll;
    const Char* Encrypted;
    TSmartFetchState SmartFetch;
  };
  for (const TCase& Case : {TCase{false, u"AB", sfNone}, TCase{true, u"B", sfDataByKey},
                            TCase{false, u"", sfKeyOnly}}) {
    SCOPED_TRACE(StringToUtf8(String(Case.Encrypted) + (Case.InsertAll ? u" changed" : u"")));
    TLayoutRecordSet Rs;
    Rs.SetProp(prInsertAllSetFields, Variant(Case.InsertAll));
    Rs.Encrypted = Case.Encrypted;
    Rs.SetSmartFetchState(Case.SmartFetch);
    Rs.InitFields();
    int Size = Rs.DataSize() + 3;
    EXPECT_EQ(Rs.ChangedIndicatorOffset(), Case.InsertAll ? Size : -1);
    Size += Case.InsertAll ? 1 : 0;
    const bool Encrypted = Case.Encrypted[0] != 0;
    EXPECT_EQ(Rs.EncryptStateOffset(), Encrypted ? Size : -1);
    Size += Encrypted ? 1 : 0;
    if (Case.SmartFetch != sfNone) {
      EXPECT_EQ(Rs.FetchStateOffset(), Size);
      EXPECT_EQ(Rs.RefCountOffset(), Size + 1);
      EXPECT_EQ(Rs.ItemPtrOffset(), Size + 5);
      Size += 5 + SizeOfIntPtr;
    } else {
      EXPECT_EQ(Rs.FetchStateOffset(), -1);
      EXPECT_EQ(Rs.ItemPtrOffset(), -1);
    }
    EXPECT_EQ(Rs.RecordSize(), (Size + 1) / 2 * 2);

    // A value sets the encryption bit of an encrypted field, null clears it.
    void* Rec = nullptr;
    Rs.AllocRecBuf(Rec);
    auto FreeRec = ScopeExit([&] { Rs.FreeRecBuf(Rec); });
    Rs.InitRecord(Rec);
    for (int F = 0; F < 3; ++F) {
      TFieldDesc* Field = Rs.Fields()->Items(F);
      const bool IsEncrypted = Rs.Encrypted.find(Field->Name()) != String::npos;
      EXPECT_FALSE(Rs.GetEncrypted(Field, Rec));
      Rs.SetNull(Field, Rec, false);
      EXPECT_EQ(Rs.GetEncrypted(Field, Rec), IsEncrypted) << StringToUtf8(Field->Name());
      Rs.SetNull(Field, Rec, true);
      EXPECT_FALSE(Rs.GetEncrypted(Field, Rec));
    }
    // Reading null state makes the record present first.
    const int Checks = Rs.Checks;
    Rs.GetNull(Rs.Fields()->Items(0), Rec);
    EXPECT_EQ(Rs.Checks, Checks + 1);

    if (Case.SmartFetch == sfNone)
      continue;
    // A new record is loaded and has no reference entry; a stored item's
    // record shows its item; an item made for fetched rows is not loaded.
    EXPECT_EQ(Rs.GetFetchState(Rec), 1);
    EXPECT_EQ(Rs.GetRefIndex(Rec), -1);
    Rs.AppendRecord(Rec);
    const PItemHeader Item = Rs.GetCurrentItem();
    void* Stored = TBlockManager::GetRecordPtr(Item);
    EXPECT_EQ(Rs.GetItemPtr(Rec), Item);
    EXPECT_EQ(Rs.GetItemPtr(Stored), Item);
    EXPECT_EQ(Rs.GetFetchState(Stored), 1);
    Rs.InitItem(Item);
    EXPECT_EQ(Rs.GetFetchState(Stored), 0);
    EXPECT_EQ(Rs.GetRefIndex(Stored), -1);
    EXPECT_EQ(Rs.GetItemPtr(Stored), Item);
  }
}

// A command that records how it was run; its cursor never opens.
class TRunCommand : public TCRCommand {
public:
  void Execute() override { Runs.push_back(u"Execute"); }
  void ExecuteBatch(int Iters, int Offset) override {
    Runs.push_back(u"ExecuteBatch " + IntToStr(Iters) + u" " + IntToStr(Offset));
  }
  TCursorState GetCursorState() override { return csInactive; }
  std::vector<String> Runs;
};

class TRunRecordSet : public TCRRecordSet {
public:
  TRunCommand* Command() { return static_cast<TRunCommand*>(GetCommand()); }

protected:
  void CreateCommand() override { SetCommand(new TRunCommand()); }
};

// Execute-and-fetch runs as many rows as the first parameter's array size
// holds: a plain execution for one, a batch from row 0 for more.
TEST(CRAccessTest, ExecFetchRunsTheFirstParametersRows) {
  for (int ArraySize : {0, 1, 3}) {
    SCOPED_TRACE(ArraySize);
    TRunRecordSet Rs;
    if (ArraySize > 0)
      Rs.GetCommand()->AddParam()->SetArraySize(ArraySize);
    Rs.ExecFetch(/*DisableInitFields=*/false);
    const std::vector<String> Expected = {ArraySize > 1 ? u"ExecuteBatch 3 0" : u"Execute"};
    EXPECT_EQ(Rs.Command()->Runs, Expected);
  }
}

// A command whose statement is executed and has rows to fetch.
class TExecutedCommand : public TRunCommand {
public:
  TCursorState GetCursorState() override { return State; }
  void SetCursorState(TCursorState Value) override { State = Value; }
  TCursorState State = csExecuted;
};

// One integer column whose rows come through a fetch buffer; the fetch
// fails.
class TFailingFetchRecordSet : public TCRRecordSet {
protected:
  void CreateCommand() override { SetCommand(new TExecutedCommand()); }
  void CreateFieldDescs() override {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(u"N");
    Desc->SetDataType(dtInt32);
    Desc->SetSize(DataClass()->GetBufferSize(dtInt32, 0));
    Desc->SetFieldNo(1);
    Fields()->Add(std::move(Desc));
  }
  void AllocFetchBuffer() override { FFetchBuffer = Marshal::AllocHGlobal(64); }
  void FetchBlock(PBlockHeader, bool, int&) override { throw EDatabaseError(u"the fetch failed"); }
};

// An open whose fetch fails takes the fields down and the fetch buffer laid
// out over them with them.
TEST(CRAccessTest, FailedOpenFreesTheFetchBufferWithTheFields) {
  TFailingFetchRecordSet Rs;
  ExpectThrowsWithMessage<EDatabaseError>([&] { Rs.Open(); }, u"the fetch failed");
  EXPECT_EQ(Rs.Fields()->Count(), 0);
  EXPECT_EQ(Rs.FetchBuffer(), nullptr);
}

} // namespace
} // namespace renovo
