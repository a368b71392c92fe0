// Tests of Direct server strings: reading and composing their parts, the
// defaults, and the strings refused.
#include "oracle/direct/DirectAddress.h"

#include "oracle/direct/DirectConsts.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(DirectServerInfoTest, ReadsAndComposesServerStrings) {
  struct Case {
    const char16_t* Server;
    const char16_t *Host, *Port, *SID, *Service;
    const char16_t* Composed; // GetServerInfo of the parts read
  };
  const Case Cases[] = {
      {u"db1:1521:orcl", u"db1", u"1521", u"orcl", u"", u"db1:1521:orcl"},
      {u"db1:1522/sales", u"db1", u"1522", u"", u"sales", u"db1:1522/sales"},
      {u"db1:1521:SN=sales", u"db1", u"1521", u"", u"sales", u"db1:1521/sales"},
      {u"db1:1521:sn=sales", u"db1", u"1521", u"", u"sales", u"db1:1521/sales"},
      {u"db1:1521:SID=XE", u"db1", u"1521", u"XE", u"", u"db1:1521:XE"},
      {u"db1:1521:sId=XE", u"db1", u"1521", u"XE", u"", u"db1:1521:XE"},
      {u"db1/sales", u"db1", u"", u"", u"sales", u"db1:1521/sales"},
      {u"db1", u"db1", u"", u"", u"", u"db1"},
      {u"db1:1521", u"db1", u"1521", u"", u"", u"db1:1521"},
      {u"a:b:1522:d", u"a:b", u"1522", u"d", u"", u"[a:b]:1522:d"},
      {u"[::1]:1600/sales", u"::1", u"1600", u"", u"sales", u"[::1]:1600/sales"},
      {u"[fe80::1%eth0]", u"fe80::1%eth0", u"", u"", u"", u"[fe80::1%eth0]"},
      {u"/sales", u"", u"", u"", u"sales", u"localhost:1521/sales"},
      {u"", u"", u"", u"", u"", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Server));
    TDirectServerInfo I;
    I.SetServerInfo(C.Server);
    EXPECT_EQ(I.Host(), C.Host);
    EXPECT_EQ(I.Port(), C.Port);
    EXPECT_EQ(I.SID(), C.SID);
    EXPECT_EQ(I.ServiceName(), C.Service);
    EXPECT_EQ(I.GetServerInfo(), C.Composed);
  }
}

TEST(DirectServerInfoTest, FullInfoSuppliesTheDefaults) {
  TDirectServerInfo I;
  EXPECT_EQ(I.GetServerInfo(), u"");
  I.SetFullInfo(true);
  EXPECT_EQ(I.Host(), u"localhost");
  EXPECT_EQ(I.Port(), u"1521");
  EXPECT_EQ(I.SID(), u"orcl");
  EXPECT_EQ(I.GetServerInfo(), u"localhost:1521:orcl");
  I.SetServiceName(u"sales"); // a service name leaves no default SID
  EXPECT_EQ(I.SID(), u"");
  EXPECT_EQ(I.GetServerInfo(), u"localhost:1521/sales");
  I.SetHost(u"db1");
  I.SetFullInfo(false);
  EXPECT_EQ(I.Port(), u"");
  EXPECT_EQ(I.GetServerInfo(), u"db1:1521/sales");
  I.SetSID(u"orcl");
  ExpectThrowsWithMessage<EDirectServerInfoError>(
      [&] { I.GetServerInfo(); }, u"SID and Service Name cannot be defined at the same time");
  I.Clear();
  EXPECT_EQ(I.GetServerInfo(), u"");
}

TEST(DirectServerInfoTest, RefusesWhatCannotBeRead) {
  struct Case {
    const char16_t* Server;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"db1:1521:XX=y", u"Invalid SID or Service Name"},
      {u"db1:1521:service=y", u"Invalid SID or Service Name"},
      {u"db1:1521:/SN=y", u"Invalid SID or Service Name"},
      {u"db1:port/sales", u"Invalid port \"port\": a number from 1 to 65535 was expected"},
      {u"db1:15a1", u"Invalid port \"15a1\": a number from 1 to 65535 was expected"},
      {u"db1:0:orcl", u"Invalid port \"0\": a number from 1 to 65535 was expected"},
      {u"db1:65536:orcl", u"Invalid port \"65536\": a number from 1 to 65535 was expected"},
      {u"db1:-1:orcl", u"Invalid port \"-1\": a number from 1 to 65535 was expected"},
      {u"[::1/sales", u"Invalid host \"[:\": an IPv6 address goes in brackets, as [::1]"},
      {u"[::1]x:1521", u"Invalid host \"[::1]x\": an IPv6 address goes in brackets, as [::1]"},
      {u"[]:1521", u"Invalid host \"[]\": an IPv6 address goes in brackets, as [::1]"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Server));
    TDirectServerInfo I;
    ExpectThrowsWithMessage<EDirectServerInfoError>([&] { I.SetServerInfo(C.Server); }, C.Message);
  }
}

} // namespace
} // namespace renovo
