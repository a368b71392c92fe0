// Tests of the date, time, date-time and time-stamp converters: moves
// between the kinds with their validity and loss statuses, the fitting of a
// format to the room, text, bytes and Variants, and sources the runtime
// would refuse (reported, never raised).
#include "typemap/CRDateConverters.h"

#include "core/SharedObjects.h"
#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"
#include "rtl/Variants.h"
#include "typemap/CRVariantConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/typemap/ConverterTestOut.h"

namespace renovo {
namespace {

using namespace TDataConverters;

constexpr double DeltaMSecs = double(DateDelta) * MSecsPerDay;

template <class S>
TConvertStatus Convert(TConvertProcedure Converter, S Source, TOut& Out, bool Ignore = false,
                       int32_t DestLen = 0, StringView Format = {}) {
  TConvertInfo Info;
  Info.Source = &Source;
  Info.Dest = Out.Bytes;
  Info.DestLen = DestLen;
  Info.IgnoreConvertErrors = Ignore;
  Info.Format = String(Format);
  return Converter(Info);
}

TSQLTimeStamp Stamp(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int F = 0) {
  TSQLTimeStamp TS;
  TS.Year = uint16_t(Y);
  TS.Month = uint16_t(Mo);
  TS.Day = uint16_t(D);
  TS.Hour = uint16_t(H);
  TS.Minute = uint16_t(Mi);
  TS.Second = uint16_t(S);
  TS.Fractions = uint32_t(F);
  return TS;
}

TEST(CRDateConvertersTest, DatesAndTimesIntoWiderKinds) {
  TOut Out;
  EXPECT_EQ(Convert(DateToDateTime, int32_t(0), Out), csInvalidDateTimeValue);
  EXPECT_TRUE(Out.Untouched());
  EXPECT_EQ(Convert(DateToDateTime, int32_t(0), Out, true), csInvalidDateTimeValue);
  EXPECT_EQ(Out.As<double>(), DeltaMSecs);
  EXPECT_EQ(Convert(DateToDateTime, int32_t(DateDelta + 1), Out), csSuccess);
  EXPECT_EQ(Out.As<double>(), DeltaMSecs + MSecsPerDay);
  EXPECT_EQ(Convert(DateToSQLTimeStamp, DayNumber(2020, 2, 29), Out), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), Stamp(2020, 2, 29));

  EXPECT_EQ(Convert(TimeToDateTime, int32_t(3600000), Out), csSuccess);
  EXPECT_EQ(Out.As<double>(), DeltaMSecs + 3600000);
  EXPECT_EQ(Convert(TimeToSQLTimeStamp, int32_t(3600000 + 61005), Out), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), Stamp(1899, 12, 30, 1, 1, 1, 5));
  // A negative time, or one of a whole day or more, is no time of day.
  for (int32_t Bad : {-1, MSecsPerDay}) {
    SCOPED_TRACE(Bad);
    TOut Fresh;
    EXPECT_EQ(Convert(TimeToSQLTimeStamp, Bad, Fresh), csInvalidDateTimeValue);
    EXPECT_TRUE(Fresh.Untouched());
    EXPECT_EQ(Convert(TimeToDateTime, Bad, Fresh, true), csInvalidDateTimeValue);
    EXPECT_EQ(Fresh.As<double>(), DeltaMSecs);
  }
}

TEST(CRDateConvertersTest, DateTimesAndTimeStampsIntoNarrowerKinds) {
  const int32_t Day = DayNumber(2021, 3, 4);
  const double Noon = double(Day) * MSecsPerDay + MSecsPerDay / 2;
  struct TCase {
    TConvertProcedure Converter;
    double Source;
    TConvertStatus Status;
    int32_t Stored; // with errors ignored
  } Cases[] = {
      {DateTimeToDate, Noon, csDataTruncated, Day},
      {DateTimeToDate, double(Day) * MSecsPerDay, csSuccess, Day},
      {DateTimeToDate, -1, csInvalidDateTimeValue, DateDelta},
      {DateTimeToDate, 5000, csInvalidDateTimeValue, DateDelta}, // day 0 has no date
      {DateTimeToDate, std::nan(""), csInvalidDateTimeValue, DateDelta},
      {DateTimeToDate, 1e300, csInvalidDateTimeValue, DateDelta},
      {DateTimeToTime, Noon, csDataTruncated, MSecsPerDay / 2},
      {DateTimeToTime, DeltaMSecs + 7, csSuccess, 7},
      {DateTimeToTime, 5000, csSuccess, 5000},
      {DateTimeToTime, -5000, csInvalidDateTimeValue, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Source);
    TOut Out;
    EXPECT_EQ(Convert(C.Converter, C.Source, Out), C.Status);
    if (C.Status != csSuccess) {
      EXPECT_TRUE(Out.Untouched());
    }
    EXPECT_EQ(Convert(C.Converter, C.Source, Out, true), C.Status);
    EXPECT_EQ(Out.As<int32_t>(), C.Stored);
  }
  TOut Out;
  EXPECT_EQ(Convert(DateTimeToSQLTimeStamp, Noon + 1, Out), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), Stamp(2021, 3, 4, 12, 0, 0, 1));
  EXPECT_EQ(Convert(DateTimeToSQLTimeStamp, 5000.0, Out), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), Stamp(1899, 12, 30, 0, 0, 5));
}

TEST(CRDateConvertersTest, TimeStampsAreCheckedBeforeUse) {
  const TSQLTimeStamp Invalid[] = {Stamp(2021, 2, 29),
                                   Stamp(2020, 13, 1),
                                   Stamp(2021, 4, 31),
                                   Stamp(2021, 1, 1, 24),
                                   Stamp(0, 0, 0, 10),
                                   Stamp(0, 0, 0, 0, 0, 0, 5),
                                   Stamp(2021, 1, 1, 0, 0, 0, 1000),
                                   Stamp(10000, 1, 1)};
  for (const TSQLTimeStamp& TS : Invalid) {
    SCOPED_TRACE(testing::PrintToString(TS.Year * 10000 + TS.Month * 100 + TS.Day));
    for (TConvertProcedure C :
         {SQLTimeStampToDate, SQLTimeStampToTime, SQLTimeStampToDateTime, SQLTimeStampToVariant}) {
      TOut Out;
      EXPECT_EQ(Convert(C, TS, Out), csInvalidSQLTimeStampValue);
      EXPECT_TRUE(Out.Untouched());
    }
    TOut Out;
    EXPECT_EQ(Convert(SQLTimeStampToDate, TS, Out, true), csInvalidSQLTimeStampValue);
    EXPECT_EQ(Out.As<int32_t>(), DateDelta);
    EXPECT_EQ(Convert(SQLTimeStampToDateTime, TS, Out, true), csInvalidSQLTimeStampValue);
    EXPECT_EQ(Out.As<double>(), DeltaMSecs);
  }
  TOut Out;
  EXPECT_EQ(Convert(SQLTimeStampToDate, TSQLTimeStamp(), Out), csSuccess);
  EXPECT_EQ(Out.As<int32_t>(), DateDelta);
  EXPECT_EQ(Convert(SQLTimeStampToDate, Stamp(2020, 1, 2, 0, 0, 0, 1), Out), csDataTruncated);
  EXPECT_EQ(Convert(SQLTimeStampToTime, Stamp(2020, 1, 2, 1), Out), csDataTruncated);
  EXPECT_EQ(Convert(SQLTimeStampToTime, Stamp(1899, 12, 30, 1, 2, 3, 4), Out), csSuccess);
  EXPECT_EQ(Out.As<int32_t>(), 3723004);
  EXPECT_EQ(Convert(SQLTimeStampToDateTime, Stamp(2020, 1, 2, 1), Out), csSuccess);
  EXPECT_EQ(Out.As<double>(), double(DayNumber(2020, 1, 2)) * MSecsPerDay + 3600000);
}

TEST(CRDateConvertersTest, FormatsAreFittedToTheRoom) {
  struct TCase {
    const char16_t* Format;
    int32_t DestLen;
    const char16_t* Fitted;
  } Cases[] = {
      {u"dd/mm/yy hh:nn AM/PM", 30, u"dd/mm/yy hh:nn AM/PM"},
      {u"yyyy-mm-dd hh AM/PM", 12, u"yyyy-mm-dd hh"},
      {u"hh:nn:ss AMPM", 8, u"hh:nn:ss"},
      {u"hh:nn:ss A/P", 8, u"hh:nn:ss"},
      {u"hh:nn:ss.zzz", 8, u"hh:nn:ss"},
      {u"hh:nn:ss.zzz", 10, u"hh:nn:ss.z"},
      {u"zzz", 0, u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(C.Format)));
    EXPECT_EQ(FitDateTimeFormat(C.Format, C.DestLen), String(C.Fitted));
  }
}

TEST(CRDateConvertersTest, DatesAsText) {
  const double Moment = double(DayNumber(2021, 3, 4)) * MSecsPerDay + 45296789; // 12:34:56.789
  TOut Out;
  EXPECT_EQ(Convert(DateTimeToAStr, Moment, Out, false, 30, u"yyyy-mm-dd hh:nn:ss.zzz"), csSuccess);
  EXPECT_STREQ(reinterpret_cast<const char*>(Out.Bytes), "2021-03-04 12:34:56.789");
  EXPECT_EQ(Convert(DateTimeToAStr, Moment, Out, false, 19, u"yyyy-mm-dd hh:nn:ss.zzz"), csSuccess);
  EXPECT_STREQ(reinterpret_cast<const char*>(Out.Bytes), "2021-03-04 12:34:56");
  // The fitted pattern can still give a longer text: a value overflow.
  TOut Short;
  EXPECT_EQ(Convert(DateToAStr, DayNumber(2021, 3, 4), Short, false, 9, u"yyyy-mm-dd"),
            csValueOverflow);
  EXPECT_TRUE(Short.Untouched());
  EXPECT_EQ(Convert(DateToAStr, DayNumber(2021, 3, 4), Short, true, 9, u"yyyy-mm-dd"),
            csValueOverflow);
  EXPECT_STREQ(reinterpret_cast<const char*>(Short.Bytes), "2021-03-0");
  // An invalid source writes an empty text, whatever the switch.
  for (bool Ignore : {false, true}) {
    TOut W;
    EXPECT_EQ(Convert(DateTimeToWStr, -1.0, W, Ignore, 20), csInvalidDateTimeValue);
    EXPECT_EQ(W.As<Char>(), 0);
  }
  EXPECT_EQ(Convert(TimeToAStr, int32_t(3723000), Out, false, 20, u"hh:nn:ss"), csSuccess);
  EXPECT_STREQ(reinterpret_cast<const char*>(Out.Bytes), "01:02:03");
  EXPECT_EQ(Convert(SQLTimeStampToAStr, Stamp(2021, 3, 4, 5, 6, 7), Out, false, 30,
                    u"yyyy-mm-dd hh:nn:ss"),
            csSuccess);
  EXPECT_STREQ(reinterpret_cast<const char*>(Out.Bytes), "2021-03-04 05:06:07");
  // A time stamp's text is written from its fields, unchecked.
  EXPECT_EQ(Convert(SQLTimeStampToAStr, Stamp(2021, 2, 29), Out, false, 30, u"yyyy-mm-dd"),
            csSuccess);
  EXPECT_STREQ(reinterpret_cast<const char*>(Out.Bytes), "2021-02-29");
}

TEST(CRDateConvertersTest, DatesAsBytesAndVariants) {
  TOut Out;
  const TSQLTimeStamp TS = Stamp(2021, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(Convert(SQLTimeStampToBytes, TS, Out, false, 16), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), TS);
  TOut Small;
  EXPECT_EQ(Convert(DateTimeToBytes, 1.0, Small, false, 4), csBinaryTruncated);
  EXPECT_TRUE(Small.Untouched());

  TVariantObject* Obj = nullptr;
  TConvertInfo Info;
  double Moment = double(DayNumber(2021, 3, 4)) * MSecsPerDay + 3600000;
  Info.Source = &Moment;
  Info.Dest = &Obj;
  EXPECT_EQ(DateTimeToVariant(Info), csSuccess);
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->Value().VType(), varDate);
  EXPECT_DOUBLE_EQ(Obj->Value().AsDouble(), EncodeDate(2021, 3, 4) + 1.0 / 24);
  // Back through the Variant converter, the registered Put of the pair.
  double Back = 0;
  TVariantObject* Cell = Obj;
  Info.Source = &Cell;
  Info.Dest = &Back;
  EXPECT_EQ(VariantToDateTime(Info), csSuccess);
  EXPECT_EQ(Back, Moment);
  int32_t Day = 0;
  Info.Source = &Day;
  Info.Dest = &Obj;
  EXPECT_EQ(DateToVariant(Info), csInvalidDateTimeValue);
  EXPECT_DOUBLE_EQ(Obj->Value().AsDouble(), EncodeDate(2021, 3, 4) + 1.0 / 24);
  Obj->Release();
}

} // namespace
} // namespace renovo
