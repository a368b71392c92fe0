// Tests of locale comparison, case mapping and calendar eras.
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
      {u"a", u"B", false, false, -1}, // letters before case
      {u"a", u"B", false, true, 1},
      {u"co-op", u"coop", false, false, -1}, // string sort: the hyphen counts
      {u"\u00e9", u"E", true, false, 1},     // ignoring case still tells accents apart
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

TEST(LocaleTest, ReplacedServicesServeAllButOrdinalCompare) {
  // A locale in which every text sorts alike and case maps to markers.
  struct TFlatLocale : TLocaleServices {
    int Compare(StringView, StringView, bool) override { return 0; }
    String UpperCase(StringView) override { return u"UP"; }
    String LowerCase(StringView) override { return u"low"; }
    TLocaleEra EraOfDate(int, int, int, const char*) override { return {7, u"E", u"e"}; }
  } Flat;
  TLocaleServices* const Previous = SetLocaleServices(&Flat);
  EXPECT_EQ(LocaleCompare(u"a", u"b", false), 0);
  EXPECT_EQ(LocaleCompare(u"a", u"b", true), 0);
  EXPECT_EQ(LocaleCompare(u"a", u"b", false, /*Ordinal=*/true), -1);
  EXPECT_EQ(LocaleUpperCase(u"x"), u"UP");
  EXPECT_EQ(LocaleLowerCase(u"X"), u"low");
  EXPECT_EQ(LocaleEraOfDate(2024, 1, 1, "ja_JP").Year, 7);
  SetLocaleServices(Previous);
  EXPECT_EQ(LocaleCompare(u"a", u"b", false), -1);
}

TEST(LocaleTest, EraOfDate) {
  struct Case {
    const char* Locale;
    int Year, Month, Day;
    int EraYear;
    const char16_t* Name;
    const char16_t* ShortName;
  };
  const Case Cases[] = {
      {"ja_JP", 2019, 4, 30, 31, u"平成", u"平"}, // the last day of Heisei
      {"ja_JP", 2019, 5, 1, 1, u"令和", u"令"},
      {"ja_JP", 1989, 1, 7, 64, u"昭和", u"昭"},
      {"zh_TW", 2024, 5, 1, 113, u"民國", u"民國"},
      {"th_TH", 2024, 5, 1, 2567, u"พ.ศ.", u"พ.ศ."},
      {"en_US", 1500, 3, 1, 1500, u"AD", u"AD"}, // Gregorian before 1582 too
      {"de_DE", 2024, 12, 31, 2024, u"n. Chr.", u"n. Chr."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Locale << " " << C.Year << "-" << C.Month);
    const TLocaleEra Era = LocaleEraOfDate(C.Year, C.Month, C.Day, C.Locale);
    EXPECT_EQ(Era.Year, C.EraYear);
    EXPECT_EQ(Era.Name, C.Name);
    EXPECT_EQ(Era.ShortName, C.ShortName);
  }
}

} // namespace
} // namespace renovo
