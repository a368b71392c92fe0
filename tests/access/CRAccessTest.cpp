// Tests of the lower-layer base classes' property channel.
#include "access/CRAccess.h"

#include "testing/TestUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <iterator>

namespace renovo {
namespace {

// A record set whose command exists and whose fetch buffer is counted.
class TCountingRecordSet : public TCRRecordSet {
public:
  TCRCommand* GetCommand() const override { return const_cast<TCRCommand*>(&Command); }
  void FreeFetchBuffer() override { ++Frees; }
  TCRCommand Command;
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
  EXPECT_TRUE(Rs.FetchAll());
  Rs.SetProp(prUniDirectional, Variant(true));
  EXPECT_FALSE(Rs.FetchAll());
  Rs.SetProp(prFetchAll, Variant(true));
  EXPECT_FALSE(Rs.FetchAll());
  Rs.SetProp(prUniDirectional, Variant(false));

  // While locked, FetchAll changes by nothing.
  Rs.SetProp(prLockFetchAll, Variant(true));
  Rs.SetProp(prFetchAll, Variant(true));
  EXPECT_FALSE(Rs.FetchAll());
  Rs.SetProp(prLockFetchAll, Variant(false));

  // The fetch buffer goes only when FetchRows changes.
  Rs.SetProp(prFetchRows, Variant(0));
  EXPECT_EQ(Rs.Frees, 0);
  Rs.SetProp(prFetchRows, Variant(25));
  Rs.SetProp(prFetchRows, Variant(25));
  EXPECT_EQ(Rs.Frees, 1);

  // The command keeps the blob compression.
  Rs.SetProp(prCompressBlobMode, Variant(2));
  EXPECT_EQ(Rs.Command.CompressBlob(), 2);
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

} // namespace
} // namespace renovo
