// Tests of date and time text under two format settings: FormatDateTime's
// letters, the parsers' grammar, and round trips.
#include "rtl/DateText.h"

#include "rtl/Dates.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TFormatSettings GermanSettings() {
  TFormatSettings FS;
  FS.DateSeparator = u'.';
  FS.TimeSeparator = u':';
  FS.DecimalSeparator = u',';
  FS.ShortDateFormat = u"dd.mm.yyyy";
  FS.LongDateFormat = u"dddd, d. mmmm yyyy";
  FS.ShortTimeFormat = u"hh:nn";
  FS.LongTimeFormat = u"hh:nn:ss";
  FS.TimeAMString = u"";
  FS.TimePMString = u"";
  const char16_t* Long[12] = {u"Januar",    u"Februar", u"März",     u"April",
                              u"Mai",       u"Juni",    u"Juli",     u"August",
                              u"September", u"Oktober", u"November", u"Dezember"};
  const char16_t* Days[7] = {u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                             u"Donnerstag", u"Freitag", u"Samstag"};
  for (int I = 0; I < 12; ++I)
    FS.LongMonthNames[I] = Long[I];
  for (int I = 0; I < 7; ++I)
    FS.LongDayNames[I] = Days[I];
  return FS;
}

// Monday 2024-02-05 14:07:09.045.
TDateTime Sample() {
  return EncodeDate(2024, 2, 5) + EncodeTime(14, 7, 9, 45);
}

TEST(DateTextTest, FormatDateTimeLetters) {
  struct Case {
    const char16_t* Format;
    const char16_t* Us;
    const char16_t* German;
  };
  const Case Cases[] = {
      {u"c", u"2/5/2024 2:07:09 PM", u"05.02.2024 14:07:09"},
      {u"", u"2/5/2024 2:07:09 PM", u"05.02.2024 14:07:09"},
      {u"d dd ddd dddd", u"5 05 Mon Monday", u"5 05 Mon Montag"},
      {u"ddddd", u"2/5/2024", u"05.02.2024"},
      {u"dddddd", u"Monday, February 5, 2024", u"Montag, 5. Februar 2024"},
      {u"m mm mmm mmmm", u"2 02 Feb February", u"2 02 Feb Februar"},
      {u"yy yyyy", u"24 2024", u"24 2024"},
      {u"h hh n nn s ss z zzz", u"14 14 7 07 9 09 45 045", u"14 14 7 07 9 09 45 045"},
      {u"hh:mm", u"14:07", u"14:07"}, // m after an hour means minutes
      {u"mm/dd/yy", u"02/05/24", u"02.05.24"},
      {u"h:nn am/pm", u"2:07 pm", u"2:07 pm"},
      {u"h:nn AM/PM", u"2:07 PM", u"2:07 PM"},
      {u"h:nn a/p", u"2:07 p", u"2:07 p"},
      {u"h:nn ampm", u"2:07 PM", u"2:07 "},
      {u"AM/PM h", u"PM 2", u"PM 2"},                     // designator met before the hour
      {u"hh 'h' hh am/pm", u"14 h 02 pm", u"14 h 02 pm"}, // the next hour ends the search
      {u"t", u"2:07 PM", u"14:07"},
      {u"tt", u"2:07:09 PM", u"14:07:09"},
      {u"aaa aaaa", u"Mon Monday", u"Mon Montag"},
      {u"'day' d \"of\" m", u"day 5 of 2", u"day 5 of 2"},
      {u"yyyy/mm/dd hh:nn:ss.zzz", u"2024/02/05 14:07:09.045", u"2024.02.05 14:07:09.045"},
      {u"'open", u"open", u"open"},
  };
  const TFormatSettings De = GermanSettings();
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Format));
    EXPECT_EQ(FormatDateTime(C.Format, Sample()), C.Us);
    EXPECT_EQ(FormatDateTime(C.Format, Sample(), De), C.German);
  }
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 5)), u"2/5/2024"); // midnight: no time
  EXPECT_EQ(FormatDateTime(u"h:nn AM/PM", EncodeTime(0, 5, 0, 0)), u"12:05 AM");
  EXPECT_EQ(FormatDateTime(u"h:nn AM/PM", EncodeTime(12, 30, 0, 0)), u"12:30 PM");
  EXPECT_EQ(DateToStr(Sample(), De), u"05.02.2024");
  EXPECT_EQ(TimeToStr(Sample(), De), u"14:07:09");
  // A settings format that names itself stops at the second level.
  TFormatSettings Loop;
  Loop.ShortDateFormat = u"ddddd";
  EXPECT_EQ(FormatDateTime(u"ddddd", Sample(), Loop), u"");
  EXPECT_EQ(FormatDateTime(u"c", Sample(), Loop), u" 2:07:09 PM");
}

TEST(DateTextTest, StrToDateTimeGrammar) {
  const int ThisYear = CurrentYear();
  const TDateTime Day = EncodeDate(2024, 2, 5);
  struct Case {
    const char16_t* Text;
    bool German;
    bool Ok;
    TDateTime Value;
  };
  const Case Cases[] = {
      {u"2/5/2024", false, true, Day},
      {u" 2 / 5 / 2024 ", false, true, Day},
      {u"2/5/2024 14:07:09", false, true, Day + EncodeTime(14, 7, 9, 0)},
      {u"2/5/2024 2:07:09 PM", false, true, Day + EncodeTime(14, 7, 9, 0)},
      {u"2/5/2024 2:07:09.5 pm", false, true, Day + EncodeTime(14, 7, 9, 500)},
      {u"2/5/24", false, true, Day},                    // two-digit year in the window
      {u"14:07", false, true, EncodeTime(14, 7, 0, 0)}, // a time alone
      {u"PM 2:07", false, true, EncodeTime(14, 7, 0, 0)},
      {u"2 PM", false, true, EncodeTime(14, 0, 0, 0)},
      {u"12:00 AM", false, true, 0},
      {u"12:00 PM", false, true, 0.5},
      {u"2/5", false, true, EncodeDate(ThisYear, 2, 5)},
      {u"2/30/2024", false, false, 0},
      {u"13:00 PM", false, false, 0},
      {u"25:00", false, false, 0},
      {u"2/5/2024 junk", false, false, 0},
      {u"2-5-2024", false, false, 0},
      {u"7", false, false, 0},
      {u"", false, false, 0},
      {u"2/5/2024 14:07:60", false, false, 0},
      {u"05.02.2024", true, true, Day},
      {u"5.2.2024 14:07", true, true, Day + EncodeTime(14, 7, 0, 0)},
      {u"5.2.2024 14:07:09,25", true, true, Day + EncodeTime(14, 7, 9, 250)},
      {u"2/5/2024", true, false, 0},
      {u"14:07", true, true, EncodeTime(14, 7, 0, 0)},
  };
  const TFormatSettings Us, De = GermanSettings();
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text) + (C.German ? " (German)" : ""));
    TDateTime V = -1;
    EXPECT_EQ(TryStrToDateTime(C.Text, V, C.German ? De : Us), C.Ok);
    if (C.Ok) {
      EXPECT_NEAR(V, C.Value, 1e-9);
    }
  }
  TFormatSettings Iso;
  Iso.ShortDateFormat = u"yyyy-mm-dd";
  Iso.DateSeparator = u'-';
  TDateTime V;
  ASSERT_TRUE(TryStrToDate(u"2024-02-05", V, Iso));
  EXPECT_EQ(V, Day);
  EXPECT_FALSE(TryStrToDate(u"2/5/2024 10:00", V, Us)); // a date parser takes no time
  EXPECT_FALSE(TryStrToTime(u"2/5/2024", V, Us));
}

TEST(DateTextTest, TwoDigitYearWindow) {
  const int ThisYear = CurrentYear();
  TFormatSettings FS;
  TDateTime V;
  FS.TwoDigitYearCenturyWindow = 0; // the current century
  ASSERT_TRUE(TryStrToDate(u"1/1/05", V, FS));
  EXPECT_EQ(V, EncodeDate(ThisYear / 100 * 100 + 5, 1, 1));
  FS.TwoDigitYearCenturyWindow = 50;
  const int Yy = (ThisYear - 49) % 100; // 49 years back: inside the window
  ASSERT_TRUE(TryStrToDate(u"1/1/" + IntToStr(Yy), V, FS));
  EXPECT_EQ(V, EncodeDate(ThisYear - 49, 1, 1));
  ASSERT_TRUE(TryStrToDate(u"1/1/0024", V, FS)); // four digits: taken as written
  EXPECT_EQ(V, EncodeDate(24, 1, 1));
}

TEST(DateTextTest, RoundTripsAndErrors) {
  const TFormatSettings Us, De = GermanSettings();
  for (const TFormatSettings* FS : {&Us, &De}) {
    for (TDateTime V = 0.75; V < 80000; V += 1234.567) {
      const TDateTime Whole =
          DateTimeToTimeStamp(V).Time / 1000 * 1000.0 / MSecsPerDay + static_cast<int>(V);
      EXPECT_NEAR(StrToDateTime(DateTimeToStr(Whole, *FS), *FS), Whole, 1e-9);
    }
  }
  ExpectThrowsWithMessage<EConvertError>([] { StrToDate(u"x"); }, u"'x' is not a valid date");
  ExpectThrowsWithMessage<EConvertError>([] { StrToTime(u"x"); }, u"'x' is not a valid time");
  ExpectThrowsWithMessage<EConvertError>([] { StrToDateTime(u"x"); },
                                         u"'x' is not a valid date and time");
}

} // namespace
} // namespace renovo
