// Tests of SQL time stamps: the format letters, UTC across day, month and
// year ends, and the comparison order.
#include "core/CRTimeStamp.h"

#include "platform/Locale.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TSQLTimeStamp Stamp(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, uint32_t F = 0) {
  return {static_cast<uint16_t>(Y),
          static_cast<uint16_t>(Mo),
          static_cast<uint16_t>(D),
          static_cast<uint16_t>(H),
          static_cast<uint16_t>(Mi),
          static_cast<uint16_t>(S),
          F};
}

String FormatStamp(StringView F, const TSQLTimeStamp& T, const TFormatSettings& FS = {}) {
  String Result = u"old";
  FormatSQLTimeStamp(Result, F, T, FS);
  return Result;
}

TEST(CRTimeStampTest, FormatLetters) {
  // Monday 2024-02-05 14:07:09, 45 ms.
  const TSQLTimeStamp Monday = Stamp(2024, 2, 5, 14, 7, 9, 45);
  struct Case {
    const char16_t* Format;
    TSQLTimeStamp Value;
    const char16_t* Text;
  };
  const Case Cases[] = {
      {u"", Monday, u"2/5/2024 2:07:09 PM"},
      {u"", Stamp(2024, 2, 5), u"2/5/2024"},                          // no time part
      {u"c", Stamp(2024, 2, 5, 0, 0, 0, 1), u"2/5/2024 12:00:00 AM"}, // only a fraction
      {u"d dd ddd dddd", Monday, u"5 05 Mon Monday"},
      {u"ddddd | dddddd", Monday, u"2/5/2024 | Monday, February 5, 2024"},
      {u"m mm mmm mmmm", Monday, u"2 02 Feb February"},
      {u"hh:mm", Monday, u"14:07"}, // m right after an hour is minutes
      {u"mm/dd", Monday, u"02/05"},
      {u"yy yyyy yyyyy", Stamp(987, 1, 1), u"87 0987 0987"},
      {u"h n s hh nn ss", Stamp(2024, 1, 1, 3, 4, 5), u"3 4 5 03 04 05"},
      {u"h AM/PM", Stamp(2024, 1, 1, 0, 5), u"12 AM"},
      {u"h AM/PM", Stamp(2024, 1, 1, 13, 5), u"1 PM"},
      {u"h am/pm a/p ampm", Stamp(2024, 1, 1, 12, 0), u"12 pm p PM"},
      {u"AMPM h", Stamp(2024, 1, 1, 23, 0), u"PM 11"},
      {u"hh 'h' hh am/pm", Monday, u"14 h 02 pm"},
      {u"t | tt", Monday, u"2:07 PM | 2:07:09 PM"},
      {u"aaa aaaa a", Monday, u"Mon Monday a"},
      {u"z zz zzz zzzz", Monday, u"0 04 045 0450"}, // 45 ms is 0.045 s
      {u"zzzzzzzzz", Monday, u"0450000"},           // more than seven count as seven
      {u"zzz", Stamp(2024, 1, 1, 0, 0, 0, 123456789), u"123"},
      {u"s.zzz", Stamp(2024, 1, 1, 0, 0, 1, 999), u"1.999"},
      {u"'d' \"m\" 'open", Monday, u"d m open"},
      {u"\U0001F600 x", Monday, u"\U0001F600 x"},
      // Fields as they stand, names only for a date that exists.
      {u"m mmm d dddd", Stamp(2024, 13, 40), u"13  40 "},
      {u"dd/mm/yyyy hh:nn", Stamp(0, 0, 0), u"00/00/0000 00:00"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Format));
    EXPECT_EQ(FormatStamp(C.Format, C.Value), C.Text);
  }
}

TEST(CRTimeStampTest, FormatFollowsSettings) {
  TFormatSettings De;
  De.DateSeparator = u'.';
  De.TimeSeparator = 0; // no separator at all
  De.ShortDateFormat = u"dd/mm/yyyy";
  De.LongTimeFormat = u"hh:nn:ss";
  De.ShortTimeFormat = u"t"; // refers to itself: nesting stops
  De.LongMonthNames[1] = u"Februar";
  const TSQLTimeStamp T = Stamp(2024, 2, 5, 14, 7, 9);
  EXPECT_EQ(FormatStamp(u"", T, De), u"05.02.2024 140709");
  EXPECT_EQ(FormatStamp(u"mmmm", T, De), u"Februar");
  EXPECT_EQ(FormatStamp(u"[t]", T, De), u"[]");
}

TEST(CRTimeStampTest, EraLetters) {
  const TLocaleEra Era = LocaleEraOfDate(2005, 6, 1);
  if (Era.Year != 2005)
    GTEST_SKIP() << "the user's locale counts other years";
  const TSQLTimeStamp T = Stamp(2005, 6, 1);
  EXPECT_EQ(FormatStamp(u"e|ee|eee|eeee", T), u"5|05|2005|2005");
  EXPECT_EQ(FormatStamp(u"gg", T), Era.Name);
  EXPECT_EQ(FormatStamp(u"E", Stamp(2005, 2, 30)), u"5"); // no such date: the year as written
}

TEST(CRTimeStampTest, OffsetToUTC) {
  struct Case {
    const char* Name;
    TSQLTimeStamp Local;
    int16_t ZoneHour;
    int16_t ZoneMinute;
    TSQLTimeStamp Utc;
  };
  const Case Cases[] = {
      {"back over a leap day", Stamp(2024, 3, 1, 0, 30), 1, 0, Stamp(2024, 2, 29, 23, 30)},
      {"back over February", Stamp(2023, 3, 1, 0, 30), 1, 0, Stamp(2023, 2, 28, 23, 30)},
      {"negative hour, positive minute", Stamp(2024, 3, 1, 0, 30), -2, 30, Stamp(2024, 3, 1, 3)},
      {"negative hour, negative minute", Stamp(2024, 3, 1, 0, 30), -2, -30, Stamp(2024, 3, 1, 3)},
      {"forward over a year end", Stamp(2023, 12, 31, 22, 0, 5, 7), -5, -30,
       Stamp(2024, 1, 1, 3, 30, 5, 7)},
      {"back over a year start", Stamp(2024, 1, 1, 8, 0), 9, 0, Stamp(2023, 12, 31, 23)},
      {"forward over a month end", Stamp(2024, 4, 30, 23, 0), -1, 0, Stamp(2024, 5, 1)},
      {"half an hour east", Stamp(2024, 1, 1, 0, 15), 0, 30, Stamp(2023, 12, 31, 23, 45)},
      {"half an hour west", Stamp(2024, 1, 1, 23, 45), 0, -30, Stamp(2024, 1, 2, 0, 15)},
      {"a whole day ahead", Stamp(2024, 1, 1, 10, 0), 14, 0, Stamp(2023, 12, 31, 20)},
      {"no offset", Stamp(2024, 2, 30, 25, 61), 0, 0, Stamp(2024, 2, 30, 25, 61)},
      {"no date", Stamp(0, 0, 0, 1, 0), 3, 0, Stamp(0, 0, 0, 1, 0)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TSQLTimeStamp& L = C.Local;
    const TSQLTimeStampOffset Source = {L.Year,   L.Month,     L.Day,      L.Hour,      L.Minute,
                                        L.Second, L.Fractions, C.ZoneHour, C.ZoneMinute};
    TSQLTimeStamp Utc;
    SQLTimeStampOffsetToUTC(Source, Utc);
    EXPECT_EQ(Utc, C.Utc);
  }
}

TEST(CRTimeStampTest, ComparisonOrder) {
  // Each stamp is later than the one before it; a later field never
  // outweighs an earlier one.
  const TSQLTimeStamp Ordered[] = {
      Stamp(2023, 12, 31, 23, 59, 59, 999),
      Stamp(2024, 1, 1),
      Stamp(2024, 1, 1, 0, 0, 0, 1),
      Stamp(2024, 1, 1, 0, 0, 1),
      Stamp(2024, 1, 1, 0, 1),
      Stamp(2024, 1, 1, 1),
      Stamp(2024, 1, 2),
      Stamp(2024, 2, 1),
  };
  const int N = sizeof Ordered / sizeof Ordered[0];
  for (int I = 0; I < N; ++I)
    for (int J = 0; J < N; ++J) {
      SCOPED_TRACE(testing::Message() << I << " against " << J);
      EXPECT_EQ(CompareSQLTimeStamps(Ordered[I], Ordered[J]), I < J ? -1 : I > J ? 1 : 0);
    }

  struct Case {
    TSQLTimeStampOffset A;
    TSQLTimeStampOffset B;
    int Sign;
  };
  const Case Cases[] = {
      {{2024, 5, 1, 10, 0, 0, 0, 2, 0}, {2024, 5, 1, 8, 0, 0, 0, 0, 0}, 0},
      {{2024, 1, 1, 1, 0, 0, 0, 2, 0}, {2023, 12, 31, 23, 30, 0, 0, 0, 0}, -1},
      {{2024, 1, 1, 0, 0, 0, 5, 0, 0}, {2024, 1, 1, 0, 0, 0, 4, 0, 0}, 1},
      {{2024, 1, 1, 0, 0, 0, 0, -3, -30}, {2024, 1, 1, 3, 29, 0, 0, 0, 0}, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&C - Cases));
    const int R = CompareSQLTimeStampOffsets(C.A, C.B);
    EXPECT_EQ((R > 0) - (R < 0), C.Sign);
    const int Back = CompareSQLTimeStampOffsets(C.B, C.A);
    EXPECT_EQ((Back > 0) - (Back < 0), -C.Sign);
  }
}

} // namespace
} // namespace renovo
