// Tests of GUID text and random GUIDs.
#include "rtl/Guid.h"

#include "testing/TestUtils.h"

#include <cstring>

namespace renovo {
namespace {

TEST(GuidTest, TextForm) {
  const TGUID G = StringToGUID(u"{00112233-4455-6677-8899-aabbccddeeff}");
  EXPECT_EQ(G.D1, 0x00112233u);
  EXPECT_EQ(G.D2, 0x4455);
  EXPECT_EQ(G.D3, 0x6677);
  const uint8_t D4[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(G.D4, D4, 8), 0);
  EXPECT_EQ(GUIDToString(G), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(GUIDToString(TGUID()), u"{00000000-0000-0000-0000-000000000000}");
  for (const char16_t* Bad :
       {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"{00112233445566778899AABBCCDDEEFF}",
        u"{00112233-4455-6677-8899-AABBCCDDEEFG}", u"{0011223-34455-6677-8899-AABBCCDDEEFF}",
        u"{00112233-4455-6677-8899-AABBCCDDEEFF}x", u"(00112233-4455-6677-8899-AABBCCDDEEFF)",
        u""}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    TGUID Out = G;
    EXPECT_FALSE(TryStringToGUID(Bad, Out));
    EXPECT_EQ(Out, G);
  }
  ExpectThrowsWithMessage<EConvertError>([] { StringToGUID(u"x"); },
                                         u"'x' is not a valid GUID value");
}

TEST(GuidTest, CreatedGuidsAreVersion4AndDiffer) {
  const TGUID A = CreateGUID(), B = CreateGUID();
  EXPECT_NE(A, B);
  EXPECT_EQ(A.D3 >> 12, 4);
  EXPECT_EQ(A.D4[0] & 0xC0, 0x80);
  EXPECT_EQ(StringToGUID(GUIDToString(A)), A);
}

} // namespace
} // namespace renovo
