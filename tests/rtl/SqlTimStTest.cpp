// Tests of SQL time stamps: conversions with date-time values, their errors,
// time-zone offsets and text.
#include "rtl/SqlTimSt.h"

#include "rtl/Dates.h"
#include "testing/TestUtils.h"

#include <cstdlib>
#include <ctime>

namespace renovo {
namespace {

TEST(SqlTimStTest, DateTimeConversions) {
  const TDateTime V = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
  const TSQLTimeStamp T = DateTimeToSQLTimeStamp(V);
  EXPECT_EQ(T, (TSQLTimeStamp{2024, 2, 29, 13, 45, 30, 250}));
  EXPECT_NEAR(SQLTimeStampToDateTime(T), V, 1e-10);
  EXPECT_EQ(SQLTimeStampToDateTime(NullSQLTimeStamp), 0);
  const TSQLTimeStamp Before{1899, 12, 29, 6, 0, 0, 0};
  EXPECT_EQ(SQLTimeStampToDateTime(Before), -1.25);
  EXPECT_EQ(DateTimeToSQLTimeStamp(-1.25), Before);
  struct Bad {
    TSQLTimeStamp T;
    const char16_t* Message;
  };
  const Bad Bads[] = {
      {{2023, 2, 29, 0, 0, 0, 0}, u"Invalid argument to date encode"},
      {{0, 0, 0, 10, 20, 30, 0}, u"Invalid argument to date encode"}, // a time without a date
      {{2024, 13, 1, 0, 0, 0, 0}, u"Invalid argument to date encode"},
      {{2024, 1, 1, 24, 0, 0, 0}, u"Invalid argument to time encode"},
      {{2024, 1, 1, 0, 0, 0, 1000}, u"Invalid argument to time encode"},
  };
  for (const Bad& B : Bads) {
    ExpectThrowsWithMessage<EConvertError>([&] { SQLTimeStampToDateTime(B.T); }, B.Message);
    TDateTime D = 7;
    EXPECT_FALSE(TrySQLTimeStampToDateTime(B.T, D));
    EXPECT_EQ(D, 7);
  }
  EXPECT_EQ(SQLTimeStampToStr(u"yyyy-mm-dd hh:nn:ss.zzz", T), u"2024-02-29 13:45:30.250");
  EXPECT_EQ(StrToSQLTimeStamp(u"2/29/2024 1:45:30 PM"),
            (TSQLTimeStamp{2024, 2, 29, 13, 45, 30, 0}));
  EXPECT_EQ(CompareSQLTimeStampFields(T, TSQLTimeStamp{2024, 2, 29, 13, 45, 30, 251}), -1);
  EXPECT_EQ(CompareSQLTimeStampFields(T, T), 0);
}

TEST(SqlTimStTest, OffsetsToUtc) {
  struct Case {
    TSQLTimeStampOffset In;
    TSQLTimeStamp Utc;
  };
  const Case Cases[] = {
      {{2024, 3, 1, 0, 30, 0, 0, 1, 0}, {2024, 2, 29, 23, 30, 0, 0}},
      {{2024, 3, 1, 0, 30, 0, 0, -2, -30}, {2024, 3, 1, 3, 0, 0, 0}},
      {{2024, 3, 1, 0, 30, 0, 0, -2, 30}, {2024, 3, 1, 3, 0, 0, 0}}, // the hour carries the sign
      {{2024, 12, 31, 23, 0, 0, 5, -5, 0}, {2025, 1, 1, 4, 0, 0, 5}},
      {{2024, 6, 1, 12, 0, 0, 0, 0, -30}, {2024, 6, 1, 12, 30, 0, 0}},
  };
  for (const Case& C : Cases) {
    const TSQLTimeStampOffset U = SQLTimeStampOffsetToUTCOffset(C.In);
    EXPECT_EQ(SQLTimeStampOffsetToSQLTimeStamp(U), C.Utc);
    EXPECT_EQ(U.TimeZoneHour, 0);
  }
  const TSQLTimeStampOffset T = DateTimeToSQLTimeStampOffset(EncodeDate(2024, 2, 29), -5, -30);
  EXPECT_EQ(SQLTimeStampOffsetToStr(u"yyyy-mm-dd", T), u"2024-02-29 -05:30");
  EXPECT_EQ(SQLTimeStampOffsetToDateTime(T), EncodeDate(2024, 2, 29));
}

// Runs Body with the process time zone set to Zone (a POSIX rule, no tz files).
void WithTimeZone(const char* Zone, const std::function<void()>& Body) {
#ifdef _WIN32
  (void)Zone;
  (void)Body;
  GTEST_SKIP() << "POSIX zone rules in TZ: Windows takes the zone from its settings";
#else
  const char* Old = std::getenv("TZ");
  const std::string Saved = Old ? Old : "";
  SetTestEnv("TZ", Zone);
  ::tzset();
  Body();
  if (Old)
    SetTestEnv("TZ", Saved.c_str());
  else
    UnsetTestEnv("TZ");
  ::tzset();
#endif
}

TEST(SqlTimStTest, LocalOffsetFollowsDaylightSaving) {
  WithTimeZone("CET-1CEST,M3.5.0,M10.5.0/3", [] {
    const TSQLTimeStampOffset Winter = DateTimeToSQLTimeStampOffset(EncodeDate(2024, 1, 15));
    EXPECT_EQ(Winter.TimeZoneHour, 1);
    const TSQLTimeStampOffset Summer =
        SQLTimeStampToSQLTimeStampOffset(TSQLTimeStamp{2024, 7, 1, 12, 0, 0, 0});
    EXPECT_EQ(Summer.TimeZoneHour, 2);
    EXPECT_EQ(Summer.Hour, 12);
  });
  WithTimeZone("IST-5:30", [] {
    const TSQLTimeStampOffset T = DateTimeToSQLTimeStampOffset(EncodeDate(2024, 1, 15));
    EXPECT_EQ(T.TimeZoneHour, 5);
    EXPECT_EQ(T.TimeZoneMinute, 30);
  });
}

} // namespace
} // namespace renovo
