// tests/platform/SocketsTest.cpp - the socket services' Winsock shape: error
// codes and their texts, option numbers, time-outs in milliseconds.
#include "platform/Sockets.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// The socket library started for the test (Winsock needs it; elsewhere it
// does nothing).
class SocketsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(SocketServices().Startup(), 0); }
  void TearDown() override { SocketServices().Cleanup(); }
};

TEST_F(SocketsTest, ErrorCodesAreWinsockCodesWithTheSystemsText) {
  TSocketServices& S = SocketServices();
#if defined(_WIN32)
  // The system's own wording, without a closing period: the transports put
  // it into sentences of their own.
  for (const int Code : {SockErrConnectionRefused, SockErrTimedOut, SockErrConnectionReset}) {
    SCOPED_TRACE(Code);
    const String Text = S.ErrorMessage(Code);
    ASSERT_FALSE(Text.empty());
    EXPECT_NE(Text.back(), u'.');
    EXPECT_NE(Text.back(), u'\n');
  }
  EXPECT_NE(S.ErrorMessage(SockErrConnectionRefused), S.ErrorMessage(SockErrConnectionReset));
#else
  EXPECT_EQ(S.ErrorMessage(SockErrConnectionRefused), u"Connection refused");
  EXPECT_EQ(S.ErrorMessage(SockErrTimedOut), u"Connection timed out");
  EXPECT_EQ(S.ErrorMessage(SockErrConnectionReset), u"Connection reset by peer");
#endif
  EXPECT_FALSE(S.ErrorMessage(SockErrHostNotFound).empty());

  TSocketHandle Sd = InvalidSocketHandle;
  ASSERT_EQ(S.Create(SockFamilyInet, Sd), 0);
  int Count = -1;
  EXPECT_EQ(S.Available(Sd, Count), 0);
  EXPECT_EQ(Count, 0);
  int32_t Value = -1;
  EXPECT_EQ(S.SetOption(Sd, 0, 8, 1), SockErrNoProtocolOption); // no such option here
  EXPECT_EQ(S.GetOption(Sd, SockLevelTcp, 99, Value), SockErrNoProtocolOption);
  // An IPv6 address on an IPv4 socket: the Winsock code of the system's
  // error, never the system's own number.
  TSockAddress Nowhere;
  Nowhere.Family = SockFamilyInet6;
  EXPECT_EQ(S.Connect(Sd, Nowhere, 0), SockErrFamilyNotSupported);
  EXPECT_EQ(S.Close(Sd), 0);
}

TEST_F(SocketsTest, TimeoutsAreMillisecondsAndZeroClearsThem) {
  TSocketServices& S = SocketServices();
  TSocketHandle Sd = InvalidSocketHandle;
  ASSERT_EQ(S.Create(SockFamilyInet, Sd), 0);
  for (const int Option : {SockOptSendTimeout, SockOptReceiveTimeout}) {
    SCOPED_TRACE(Option);
    int32_t Value = -1;
    ASSERT_EQ(S.SetOption(Sd, SockLevelSocket, Option, 1500), 0);
    ASSERT_EQ(S.GetOption(Sd, SockLevelSocket, Option, Value), 0);
    EXPECT_EQ(Value, 1500);
    ASSERT_EQ(S.SetOption(Sd, SockLevelSocket, Option, 0), 0);
    ASSERT_EQ(S.GetOption(Sd, SockLevelSocket, Option, Value), 0);
    EXPECT_EQ(Value, 0);
  }
  S.Close(Sd);
}

TEST_F(SocketsTest, ResolvesAddressLiteralsOfTheAskedFamily) {
  TSocketServices& S = SocketServices();
  std::vector<TSockAddress> Addresses;
  ASSERT_EQ(S.Resolve(u"127.0.0.1", SockFamilyInet, Addresses), 0);
  ASSERT_EQ(Addresses.size(), 1u);
  EXPECT_EQ(Addresses[0].Family, SockFamilyInet);
  EXPECT_EQ(Addresses[0].Address[0], 127);
  EXPECT_EQ(Addresses[0].Address[3], 1);
  EXPECT_NE(S.Resolve(u"127.0.0.1", SockFamilyInet6, Addresses), 0);
  EXPECT_TRUE(Addresses.empty());
  EXPECT_EQ(SockAddressSize(SockFamilyInet6), 28);
  EXPECT_EQ(SockAddressSize(SockFamilyInet), 16);
}

} // namespace
} // namespace renovo
