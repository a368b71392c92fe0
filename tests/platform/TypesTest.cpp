// Tests of the UTF-8/UTF-16 conversions.
#include "platform/Types.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

struct TUtf8Case {
  std::string Bytes;
  String Text;
};

// Ill-formed input: one U+FFFD for each stray byte and for each lead byte
// with the continuation bytes taken with it; what follows is kept.
static const TUtf8Case Decodings[] = {
    {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"\u00e9\u20ac\U0001F600"},
    {"\x80", u"\ufffd"},
    {"\xff\xfe", u"\ufffd\ufffd"},
    {"\xc3", u"\ufffd"},
    {"\xc3z", u"\ufffdz"},
    {"\xe2\x82z", u"\ufffdz"},
    {"\xc0\x80", u"\ufffd"},         // overlong
    {"\xe0\x80\x80", u"\ufffd"},     // overlong
    {"\xed\xa0\x80", u"\ufffd"},     // a surrogate
    {"\xf4\x90\x80\x80", u"\ufffd"}, // beyond U+10FFFF
    {"\xf8\x88\x80\x80\x80", u"\ufffd\ufffd\ufffd\ufffd\ufffd"},
    {std::string("\0", 1), String(u"\0", 1)},
};

TEST(TypesTest, Utf8DecodingAtEveryPosition) {
  // Each case inside runs of ASCII of every length, so that it meets the
  // sixteen-byte steps at every offset.
  for (const TUtf8Case& C : Decodings) {
    for (size_t Before = 0; Before < 20; ++Before) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(C.Bytes) << " after " << Before);
      const std::string Bytes = std::string(Before, 'a') + C.Bytes + std::string(17, 'b');
      const String Text = String(Before, u'a') + C.Text + String(17, u'b');
      EXPECT_EQ(Utf8ToString(Bytes), Text);
      EXPECT_EQ(Utf8ToUtf16Length(Bytes), Text.size());
    }
  }
}

TEST(TypesTest, Utf8EncodingAtEveryPosition) {
  const std::pair<String, std::string> Cases[] = {
      {u"\u00e9\u07ff\u0800\uffff\U0001F600",
       "\xc3\xa9\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x9f\x98\x80"},
      {String(u"\xd800", 1), "\xef\xbf\xbd"}, // lone surrogates
      {String(u"\xdc00\xd800", 2), "\xef\xbf\xbd\xef\xbf\xbd"},
      {u"\x7f\x80", "\x7f\xc2\x80"},
  };
  for (const auto& [Text, Bytes] : Cases) {
    for (size_t Before = 0; Before < 20; ++Before) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(Bytes) << " after " << Before);
      const String Whole = String(Before, u'a') + Text + String(17, u'b');
      const std::string Expected = std::string(Before, 'a') + Bytes + std::string(17, 'b');
      EXPECT_EQ(StringToUtf8(Whole), Expected);
      EXPECT_EQ(Utf16ToUtf8Length(Whole), Expected.size());
    }
  }
}

TEST(TypesTest, BoundedBuffersStopBeforeACharacterThatDoesNotFit) {
  char Bytes[8];
  EXPECT_EQ(Utf16ToUtf8(u"ab\u20ac", Bytes, 4), 2u);
  EXPECT_EQ(Utf16ToUtf8(u"ab\u20ac", Bytes, 5), 5u);
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600", Bytes, 3), 0u);
  Char Units[4];
  EXPECT_EQ(Utf8ToUtf16("a\xf0\x9f\x98\x80", Units, 2), 1u);
  EXPECT_EQ(Utf8ToUtf16("a\xf0\x9f\x98\x80", Units, 3), 3u);
  EXPECT_EQ(String(Units, 3), u"a\U0001F600");
}

} // namespace
} // namespace renovo
