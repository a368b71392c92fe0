// Tests of the Oracle connection-string builder over an owner that keeps
// its settings by code: the keys and their synonyms, the server written as
// Data Source or, in Direct mode, as host, port and SID or service name;
// the errors that leave the settings as they were (a negative connect
// time-out among them); and a string loaded by a
// universal connection that then logs on to the test server, pooled.
#include "access/CRConnectionPool.h"
#include "access/Uni.h"
#include "access/UniOptions.h"
#include "oracle/client/OraServerInfo.h"
#include "oracle/provider/OraConnectionPoolUni.h"
#include "oracle/provider/OraConnectionStringUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

// The settings of a connection by property code; a code never set has no
// value.
class TOwner {
public:
  TOwner() {
    FBuilder = TConnectionStringBuilder::CreateBuilder(
        TOraConnectionStringBuilder::StaticClass(),
        [this](int Code) {
          auto It = Values.find(Code);
          return It == Values.end() ? Variant() : It->second;
        },
        [this](int Code, const Variant& Value) { Values[Code] = Value; });
  }
  TConnectionStringBuilder& Builder() { return *FBuilder; }
  String Text(int Code) { return VarToStr(Values[Code]); }
  void Load(const String& Text) { FBuilder->SetConnectionString(Text); }
  String Written() { return FBuilder->ConnectionString(); }

  std::map<int, Variant> Values;

private:
  std::unique_ptr<TConnectionStringBuilder> FBuilder;
};

TEST(OraConnectionStringTest, KeysAndSynonyms) {
  struct TCase {
    const char16_t* Item;
    int Code;
    const char16_t* Value;
  } Cases[] = {
      {u"Server=orcl", prServer, u"orcl"},
      {u"Data Source=orcl", prServer, u"orcl"},
      {u"User ID=scott", prUsername, u"scott"},
      {u"User=scott", prUsername, u"scott"},
      {u"UID=scott", prUsername, u"scott"},
      {u"User Name=scott", prUsername, u"scott"},
      {u"username=scott", prUsername, u"scott"},
      {u"PWD=tiger", prPassword, u"tiger"},
      {u"Home=client19", prHomeName, u"client19"},
      {u"Charset=AL32UTF8", prCharset, u"AL32UTF8"},
      {u"Connect Timeout=15", prConnectionTimeout, u"15"},
      {u"Connect Mode=cmSysDBA", prConnectMode, u"2"},
      {u"Unicode Environment=True", prUnicodeEnvironment, u"True"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Item));
    TOwner O;
    O.Load(Case.Item);
    EXPECT_EQ(O.Text(Case.Code), Case.Value);
  }
  // Each key's default on a reset.
  TOwner O;
  O.Load(u"Connect Mode=cmSysOper;Use Unicode=True");
  O.Load(u"Data Source=orcl");
  EXPECT_EQ(O.Values[prConnectMode].AsInteger(), cmNormal);
  EXPECT_FALSE(O.Values[prUseUnicode].AsBoolean());
  EXPECT_EQ(O.Text(prConnectionTimeout), u"0");
}

// Outside Direct mode the server is Data Source and the parts are neither
// read nor written; in Direct mode the reverse.
TEST(OraConnectionStringTest, ServerAsDataSourceOrParts) {
  TOwner O;
  O.Values[prUsername] = Variant(String(u"scott"));
  O.Values[prServer] = Variant(String(u"db1:1600/sales"));
  O.Values[prIPVersion] = Variant(static_cast<int32_t>(ivIPv6));
  EXPECT_EQ(O.Written(), u"Data Source=db1:1600/sales;User ID=scott");
  O.Values[prDirect] = Variant(true);
  EXPECT_EQ(O.Written(),
            u"Direct=True;Host=db1;Port=1600;IP Version=ivIPv6;Service Name=sales;User ID=scott");
  O.Values[prServer] = Variant(String(u"db1:1700:orcl"));
  EXPECT_EQ(O.Written(),
            u"Direct=True;Host=db1;Port=1700;IP Version=ivIPv6;SID=orcl;User ID=scott");
  // The default port is not written back, nor an empty one.
  for (const char16_t* Server : {u"db1:1521/sales", u"db1/sales"}) {
    O.Values[prServer] = Variant(String(Server));
    EXPECT_EQ(O.Written(),
              u"Direct=True;Host=db1;IP Version=ivIPv6;Service Name=sales;User ID=scott");
  }

  struct TCase {
    const char16_t* Text;
    const char16_t* Server;
  } Cases[] = {
      {u"Direct=True;Host=db1;Port=1600;Service Name=sales", u"db1:1600/sales"},
      {u"Service Name=sales;Port=1600;Host=db1;Direct=True", u"db1:1600/sales"},
      {u"Direct=True;Host=db1;SID=orcl", u"db1:1521:orcl"},
      {u"Direct=True;Data Source=db1/sales;Port=1600", u"db1:1600/sales"},
      {u"Direct=True;Host=::1;Port=1600;ServiceName=sales", u"[::1]:1600/sales"},
      // Outside Direct mode the parts leave the server alone.
      {u"Host=db1;Port=1600;Service Name=sales", u""},
      {u"Data Source=tns_alias;Port=1600", u"tns_alias"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Text));
    TOwner Fresh;
    Fresh.Load(Case.Text);
    EXPECT_EQ(Fresh.Text(prServer), Case.Server);
  }
  // A server the parts cannot express is written whole.
  O.Values[prServer] = Variant(String(u"db1:1600:X=y"));
  EXPECT_EQ(O.Written(),
            u"Direct=True;Data Source=\"db1:1600:X=y\";IP Version=ivIPv6;User ID=scott");
  // Setting only the port.
  TOwner P;
  P.Values[prDirect] = Variant(true);
  P.Values[prServer] = Variant(String(u"host/svc"));
  TConnectionStringParam* Port = P.Builder().FindParamByName(u"Port");
  ASSERT_TRUE(Port);
  P.Builder().SetParamValue(Port, Variant(String(u"1600")));
  EXPECT_EQ(P.Text(prServer), u"host:1600/svc");
  // IP Version reaches the owner in Direct mode only.
  TOwner Ip;
  Ip.Load(u"IP Version=ivIPv6");
  EXPECT_EQ(Ip.Values.count(prIPVersion), 0u);
  Ip.Load(u"Direct=True;IP Version=ivIPv6");
  EXPECT_EQ(Ip.Values[prIPVersion].AsInteger(), ivIPv6);
}

// A key that cannot be taken fails the whole string; the settings are those
// of the string before.
TEST(OraConnectionStringTest, ErrorsLeaveTheSettings) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Cause;
  } Cases[] = {
      {u"Direct=True;Host=db2;SID=orcl;Service Name=sales",
       u"SID and Service Name cannot be defined at the same time"},
      {u"Direct=True;Host=db2;Service Name=sales;SID=orcl",
       u"SID and Service Name cannot be defined at the same time"},
      {u"Direct=True;Host=db2;Port=abc",
       u"Invalid port \"abc\": a number from 1 to 65535 was expected"},
      {u"Direct=True;Host=db2;Port=70000",
       u"Invalid port \"70000\": a number from 1 to 65535 was expected"},
      {u"Direct=True;Host=db2;Port=-1",
       u"Invalid port \"-1\": a number from 1 to 65535 was expected"},
      {u"Direct=True;Data Source=db2:1:X=y;Port=1600", u"Invalid SID or Service Name"},
      {u"Direct=True;Host=db2;Bogus=1", u""},
      {u"Data Source=db2;Connect Timeout=soon", u""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Text));
    TOwner O;
    O.Load(u"Direct=True;Host=db1;Port=1600;Service Name=sales;User ID=scott");
    const String Before = O.Written();
    try {
      O.Load(Case.Text);
      ADD_FAILURE() << "taken";
    } catch (const Exception& E) {
      if (*Case.Cause) {
        EXPECT_NE(E.Message().find(Case.Cause), String::npos) << StringToUtf8(E.Message());
      }
    }
    EXPECT_EQ(O.Written(), Before);
    EXPECT_EQ(O.Text(prServer), u"db1:1600/sales");
  }
}

// A negative connect time-out is refused by the universal connection's
// option, as a connection string gives it and as an option line; the
// settings stay.
TEST(OraConnectionStringTest, NegativeConnectionTimeoutIsRefused) {
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetConnectString(u"Provider Name=Oracle;User ID=keep;Connection Timeout=5");
  const String Before = Conn->ConnectString();
  ExpectThrowsWithMessage<EConnectionStringError>(
      [&] { Conn->SetConnectString(u"Provider Name=Oracle;ConnectionTimeout=-3"); },
      u"Invalid connection parameter value:\r\nConnection Timeout=-3\r\n"
      u"Invalid value: -3 for option ConnectionTimeout");
  EXPECT_EQ(Conn->ConnectString(), Before);
  ExpectThrowsWithMessage<EOptionError>(
      [&] { Conn->SpecificOptions()->SetValues(u"ConnectionTimeout", u"-1"); },
      u"Invalid value: -1 for option ConnectionTimeout");
  EXPECT_EQ(Conn->SpecificOptions()->Values(u"ConnectionTimeout"), u"5");
  Conn->SetConnectString(u"Provider Name=Oracle;ConnectionTimeout=0");
  EXPECT_EQ(Conn->SpecificOptions()->Values(u"ConnectionTimeout"), u"0");
}

// A string with the parts logs a universal connection on to the test
// server; with pooling its Direct key reaches the pool's key.
TEST(OraConnectionStringTest, ConnectsToTheTestServer) {
  TOraDirectSession Session;
  const String Port = IntToStr(Session.Server().Port());
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetConnectString(u"Provider Name=Oracle;Direct=True;Host=127.0.0.1;Port=" + Port +
                         u";Service Name=ORCLPDB1;User ID=scott;Password=tiger;"
                         u"Login Prompt=False;Pooling=True");
  EXPECT_EQ(Conn->Server(), u"127.0.0.1:" + Port + u"/ORCLPDB1");
  EXPECT_EQ(Conn->SpecificOptions()->Values(u"Direct"), u"True");
  Conn->Connect();
  EXPECT_TRUE(Conn->Connected());
  TCRConnectionPoolManager* M =
      TCRConnectionPoolManager::FindManager(TOraConnectionPoolManager::StaticClass());
  ASSERT_TRUE(M);
  ASSERT_EQ(M->PoolCount(), 1);
  auto* Key = static_cast<TOraConnectionParameters*>(M->Pools(0)->ConnectionParameters());
  EXPECT_TRUE(Key->Direct);
  EXPECT_EQ(Key->Server, Conn->Server());
  const String Written = Conn->ConnectString();
  EXPECT_NE(Written.find(u"Host=127.0.0.1;Port=" + Port + u";"), String::npos)
      << StringToUtf8(Written);
  EXPECT_EQ(Written.find(u"Data Source"), String::npos);
  Conn->Disconnect();
  TCRConnectionPoolManager::Clear(TOraConnectionPoolManager::StaticClass());
}

} // namespace
} // namespace renovo
