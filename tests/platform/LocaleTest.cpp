// Tests of locale comparison and case mapping.
#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(LocaleTest, Compare) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    bool IgnoreCase;
    bool Ordinal;
    int Expected;
  };
  const Case Cases[] = {
      {u"abc", u"ABC", true, false, 0},
      {u"abc", u"ABC", false, false, -1}, // lower case first, as the user's locale sorts
      {u"abc", u"ABC", false, true, 1},   // code units: 'a' > 'A'
      {u"abc", u"ABC", true, true, 0},
      {u"a", u"B", false, false, -1},     // letters before case
      {u"a", u"B", false, true, 1},
      {u"co-op", u"coop", false, false, -1}, // string sort: the hyphen counts
      {u"\u00e9", u"E", true, false, 1},  // ignoring case still tells accents apart
      {u"\u00e9", u"\u00c9", true, true, 0},
      {u"ab", u"abc", false, false, -1},
      {u"", u"", false, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&C - Cases));
    EXPECT_EQ(LocaleCompare(C.A, C.B, C.IgnoreCase, C.Ordinal), C.Expected);
    EXPECT_EQ(LocaleCompare(C.B, C.A, C.IgnoreCase, C.Ordinal), -C.Expected);
  }
}

TEST(LocaleTest, CaseMappingKeepsLength) {
  EXPECT_EQ(LocaleUpperCase(u"stra\u00dfe \u00e9\u03c3 i"), u"STRA\u00dfE \u00c9\u03a3 I");
  EXPECT_EQ(LocaleLowerCase(u"\u00c9\u03a3 ABC \U00010400"), u"\u00e9\u03c3 abc \U00010428");
  EXPECT_EQ(LocaleUpperCase(u"\xd801"), u"\xd801"); // a lone surrogate passes unchanged
}

} // namespace
} // namespace renovo
