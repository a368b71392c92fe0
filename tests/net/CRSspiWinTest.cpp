// tests/net/CRSspiWinTest.cpp - the integrated logon over Windows' own
// security library: binding, statuses as they come, the user's name. Under
// Wine, NTLM needs Samba's winbind with a domain's cached credentials, so
// Initialize and StartAuthentication may fail there; their statuses are
// returned, never raised.
#include "net/CRSspi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace renovo {
namespace {

TEST(CRSspiWinTest, BindsSecur32AndReturnsItsStatuses) {
  TCRNTLMAuth Auth;
  EXPECT_EQ(Auth.UsedProtocolName(), u"ntlm");
  EXPECT_EQ(Auth.BindFunctions(), 0);
  const int Initialized = Auth.Initialize();
  TBytes Token;
  const int Started = Auth.StartAuthentication(Token);
  if (Initialized == 0 && Started == 0) {
    ASSERT_GE(Token.size(), 12u);
    EXPECT_EQ(std::memcmp(Token.data(), "NTLMSSP\0", 8), 0);
    EXPECT_EQ(Token[8], 1);
  } else {
    // A failure comes back as a status of the interface, not a success.
    EXPECT_NE(Initialized == 0 ? Started : Initialized, 0);
  }
  std::printf("Initialize 0x%08X, StartAuthentication 0x%08X, token %u bytes\n",
              static_cast<unsigned>(Initialized), static_cast<unsigned>(Started),
              static_cast<unsigned>(Token.size()));

  char16_t Name[256];
  uint32_t Size = 256;
  ASSERT_TRUE(Auth.GetUserName(SecNameSamCompatible, Name, Size));
  const std::string Sam = StringToUtf8(String(Name, Size));
  const char* User = std::getenv("USERNAME");
  ASSERT_NE(User, nullptr);
  EXPECT_EQ(Sam.substr(Sam.find('\\') + 1), User) << Sam;
}

} // namespace
} // namespace renovo
