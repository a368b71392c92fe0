// Links lost under a session's values and cursors, through a proxy that
// cuts them. A LOB value read on first use (DeferredLobRead), cut at each
// reply of the read and at each of its requests, with failover on and off:
// the lost link reaches the caller as the connection's fatal error, the
// connection is closed (its data sets with it) and connects again, and
// nothing freed by that close is touched afterwards. A cursor that outlived
// its session through a failover reports that session lost.
#include "oracle/client/OraErrorUni.h"
#include "testing/DirectTestServer.h"

#include <memory>
#include <string>
#include <vector>

#include "tests/access/components/UniComponentTest.h"

namespace renovo {
namespace {

class OraLostLinkTest : public TUniComponentTest {
protected:
  void SetUp() override {
    TUniComponentTest::SetUp();
    try {
      Exec(u"DROP TABLE renovo_lob_cut");
    } catch (const Exception&) {
      // not there yet
    }
    Exec(u"CREATE TABLE renovo_lob_cut (id NUMBER(10) NOT NULL PRIMARY KEY, b BLOB, c CLOB)");
    auto Insert = MakeObject<TUniSQL>(nullptr);
    Insert->SetConnection(Conn.get());
    Insert->SetSQLText(u"INSERT INTO renovo_lob_cut (id, b, c) VALUES (1, :b, :c)");
    Insert->ParamByName(u"b")->SetDataType(ftBlob);
    Insert->ParamByName(u"c")->SetDataType(ftMemo);
    static_cast<TUniBlob*>(Insert->ParamByName(u"b")->ParamObject())->SetAsBytes(Blob());
    Insert->ParamByName(u"c")->SetAsString(Clob());
    Insert->Execute();
    CommitPending(TDBAccessUtils::GetIConnection(Conn.get()));
  }

  // The fixture's server ("host:port/service") behind a proxy of the case's
  // own: its port, and the server string that reaches it through Proxy.
  static int ServerPort() {
    const String& Server = ProviderFixture().Server;
    const size_t Colon = Server.find(u':'), Slash = Server.find(u'/');
    return StrToInt(Server.substr(Colon + 1, Slash - Colon - 1));
  }
  static String Through(const TStallProxy& Proxy) {
    const String& Server = ProviderFixture().Server;
    return Server.substr(0, Server.find(u':') + 1) + IntToStr(Proxy.Port()) +
           Server.substr(Server.find(u'/'));
  }

  // Values of two pieces, so that their reads take several calls.
  static TBytes Blob() {
    TBytes Bytes(70000);
    for (size_t I = 0; I < Bytes.size(); ++I)
      Bytes[I] = static_cast<uint8_t>(I * 7);
    return Bytes;
  }
  static String Clob() {
    String Text;
    for (int I = 0; Text.size() < 40000; ++I)
      Text += u"line " + IntToStr(I) + u"\n";
    return Text;
  }
};

TEST_F(OraLostLinkTest, ADeferredReadThatLosesItsLinkRaisesAndFreesNothingUnderItself) {
  TStallProxy Proxy(ServerPort());
  struct Case {
    const char* Name;
    const char16_t* Column;
    // Reads the value whole and tells whether it is the one stored.
    bool (*Read)(TField* Field);
  };
  const Case Cases[] = {
      {"BLOB", u"b", [](TField* F) { return F->AsBytes() == Blob(); }},
      {"CLOB", u"c", [](TField* F) { return F->AsString() == Clob(); }},
  };
  for (const Case& C : Cases) {
    for (const bool Failover : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Failover ? ", failover" : ""));
      const auto Connected = [&] {
        auto Result = NewUniConnection(ProviderFixture());
        Result->SetServer(Through(Proxy));
        Result->Options()->SetLocalFailover(Failover);
        Result->Connect();
        return Result;
      };
      const auto Opened = [&](TUniConnection* On) {
        auto Result = MakeObject<TUniQuery>(nullptr);
        Result->SetConnection(On);
        Result->SpecificOptions()->SetValues(Option(u"DeferredLobRead"), u"True");
        Result->SetSQLText(u"SELECT id, " + String(C.Column) + u" FROM renovo_lob_cut");
        Result->Open();
        return Result;
      };
      // The replies of the read: after the open's, up to the last.
      int Open = 0, End = 0;
      {
        auto Clean = Connected();
        auto Q = Opened(Clean.get());
        Open = Proxy.Replies();
        ASSERT_TRUE(C.Read(Q->Fields()->Fields(1)));
        End = Proxy.Replies();
      }
      ASSERT_GT(End - Open, 1) << "a read of several calls";
      for (const bool AtRequest : {false, true}) {
        for (int At = Open + 1; At <= End; ++At) {
          SCOPED_TRACE(std::string(AtRequest ? "request " : "reply ") + std::to_string(At));
          auto Cut = Connected();
          auto Q = Opened(Cut.get());
          ASSERT_EQ(Proxy.Replies(), Open);
          if (AtRequest)
            Proxy.CutAtRequest(At);
          else
            Proxy.Arm(TStallProxy::paCut, At, 0);
          try {
            C.Read(Q->Fields()->Fields(1));
            ADD_FAILURE() << "no error";
          } catch (const EOraError& E) {
            EXPECT_EQ(E.ErrorCode(), 3113) << StringToUtf8(E.Message());
          }
          EXPECT_FALSE(Cut->Connected());
          EXPECT_FALSE(Q->Active());
          Cut->Connect();
          Q->Open();
          EXPECT_TRUE(C.Read(Q->Fields()->Fields(1)));
        }
      }
    }
  }
}

// A query half read when a failover replaced the session: its cursor died
// with the old session, and its next fetch says so (the session it was
// opened on is not connected any more), while the session that replaced it
// stays open.
TEST_F(OraLostLinkTest, ACursorLostWithItsSessionRaisesTheLostLinkOnItsNextFetch) {
  for (int Id = 1; Id <= 160; ++Id)
    Exec(u"INSERT INTO renovo_access_t (id, name) VALUES (" + IntToStr(Id) + u", 'r')");
  CommitPending(TDBAccessUtils::GetIConnection(Conn.get()));
  TStallProxy Proxy(ServerPort());
  auto On = NewUniConnection(ProviderFixture());
  On->SetServer(Through(Proxy));
  On->Options()->SetLocalFailover(true);
  std::vector<TConnLostCause> Lost;
  On->SetOnConnectionLost(
      [&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode&) { Lost.push_back(Cause); });
  On->Connect();
  auto Half = MakeObject<TUniQuery>(nullptr);
  Half->SetConnection(On.get());
  Half->SetFetchRows(10);
  Half->SetSQLText(u"SELECT id FROM renovo_access_t ORDER BY id");
  Half->Open();
  for (int Row = 1; Row < 10; ++Row)
    Half->Next();
  ASSERT_EQ(Half->Fields()->Fields(0)->AsInteger(), 10);
  // The next open loses the link in its first reply and is repeated on a
  // new session.
  Proxy.Arm(TStallProxy::paCut, Proxy.Replies() + 1, 0);
  auto Other = MakeObject<TUniQuery>(nullptr);
  Other->SetConnection(On.get());
  Other->SetSQLText(u"SELECT name FROM renovo_access_t WHERE id = 5");
  Other->Open();
  EXPECT_EQ(Lost, std::vector<TConnLostCause>{clOpen});
  EXPECT_EQ(Other->Fields()->Fields(0)->AsString(), u"r");
  try {
    Half->Next();
    ADD_FAILURE() << "no error";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 3114) << StringToUtf8(E.Message());
  }
  EXPECT_TRUE(On->Connected());
  Other->Close();
  Other->Open();
  EXPECT_EQ(Other->Fields()->Fields(0)->AsString(), u"r");
}

} // namespace
} // namespace renovo
