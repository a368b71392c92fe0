// A server that announces a longer BLOB than its reads deliver (the test
// server's lob-length-surplus): the polling read fails with ORA-03106 once a
// read brings nothing, rather than ending as if the value were whole.
#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

class DirectLobShortTest : public TDirectObjectTest<DirectLobShortTest> {
public:
  static constexpr const char* Script = "lob-length-surplus 100\n";
};

TEST_F(DirectLobShortTest, APollingReadThatEndsBeforeTheAnnouncedLengthFails) {
  TOCIHandle Blob(API, OCI_DTYPE_LOB);
  ASSERT_EQ(Blob.Alloc(Env), OCI_SUCCESS);
  auto* Locator = static_cast<OCILobLocator*>(Blob);
  ASSERT_EQ(Code(API.OCILobCreateTemporary(Sv(), E(), Locator, 0, 1, OCI_TEMP_BLOB, 0,
                                           OCI_DURATION_SESSION)),
            0)
      << Text;
  const std::string Bytes(1000, 'b');
  ub4 Amount = 0;
  ASSERT_EQ(
      Code(API.OCILobWrite(Sv(), E(), Locator, &Amount, 1, const_cast<char*>(Bytes.data()),
                           static_cast<ub4>(Bytes.size()), OCI_ONE_PIECE, nullptr, nullptr, 0, 0)),
      0)
      << Text;
  ub4 Length = 0;
  ASSERT_EQ(Code(API.OCILobGetLength(Sv(), E(), Locator, &Length)), 0) << Text;
  EXPECT_EQ(Length, 1100u);

  std::string Read;
  std::vector<char> Buf(300);
  sword R = OCI_NEED_DATA;
  for (int Calls = 0; R == OCI_NEED_DATA && Calls < 10; ++Calls) {
    ub4 Got = 0;
    R = API.OCILobRead(Sv(), E(), Locator, &Got, 1, Buf.data(), static_cast<ub4>(Buf.size()),
                       nullptr, nullptr, 0, 0);
    if (R == OCI_NEED_DATA || R == OCI_SUCCESS)
      Read.append(Buf.data(), Got);
  }
  EXPECT_EQ(Code(R), 3106);
  EXPECT_NE(Text.find("LOB read delivered nothing at offset 1001 with 100 more units announced"),
            std::string::npos)
      << Text;
  EXPECT_EQ(Read, Bytes);
  // The session goes on.
  EXPECT_EQ(Code(API.OCILobFreeTemporary(Sv(), E(), Locator)), 0) << Text;
}

} // namespace
} // namespace renovo
