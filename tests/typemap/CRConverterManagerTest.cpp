// Tests of the converter registry: hashing, capacities and growth, duplicate
// keys, the range match of fetch converters, cloning, and the manager.
#include "typemap/CRConverterManager.h"

#include "testing/TestUtils.h"
#include "typemap/CRDataConverters.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TConvertStatus GetA(TConvertInfo&) {
  return csSuccess;
}

TConvertStatus PutA(TConvertInfo&) {
  return csValueOutOfRange;
}

std::unique_ptr<TOnDemandConverter> OnDemand(uint16_t Source, uint16_t Dest) {
  return std::make_unique<TOnDemandConverter>(Source, Dest, GetA, PutA, nullptr, nullptr);
}

std::unique_ptr<TFetchConverter> Fetch(uint16_t DBType, int32_t LMin, int32_t LMax, int32_t SMin,
                                       int32_t SMax, uint16_t Dest, uint16_t Internal) {
  return std::make_unique<TFetchConverter>(DBType, LMin, LMax, SMin, SMax, Dest, Internal, nullptr,
                                           nullptr);
}

TEST(CRConverterManagerTest, HashCodesOfKeyPairs) {
  struct Case {
    uint16_t A, B;
    int32_t Hash;
  };
  const Case Cases[] = {
      {0, 0, 43},
      {26, 7, 108710},
      {7, 26, 17678},
      {1, 0, 4162},
      {0, 1, 522},
      // The top bit is dropped and the result is never 0.
      {65535, 65535,
       static_cast<int32_t>(
           ((((65535u << 3) ^ (65535u << 6) ^ (65535u << 9) ^ (65535u << 12)) & 0x7FFFFFFFu) + 1) &
           0x7FFFFFFFu)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.A << "," << C.B);
    EXPECT_EQ(TConverterDictionary::HashCode(C.A, C.B), C.Hash);
  }
}

TEST(CRConverterManagerTest, CapacityGivesSlotsAndGrowThreshold) {
  struct Case {
    int Capacity, Slots;
  };
  const Case Cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 16}, {256, 512}, {1024, 2048}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Capacity);
    TOnDemandConverterDictionary Dict(C.Capacity);
    EXPECT_EQ(Dict.SlotCount(), C.Slots);
    EXPECT_EQ(Dict.GrowThreshold(), C.Slots / 2);
    EXPECT_EQ(Dict.Count(), 0);
  }
  ExpectThrowsWithMessage<EDataTypeMappingError>([] { TOnDemandConverterDictionary Dict(-1); },
                                                 u"List capacity out of bounds");
}

TEST(CRConverterManagerTest, ATableGrowsWhenHalfFull) {
  TOnDemandConverterDictionary Dict;
  EXPECT_EQ(Dict.SlotCount(), 0);
  EXPECT_EQ(Dict.FindItem(dtBool, dtInt8), nullptr); // no slots: nothing found
  struct Step {
    int Slots, Threshold;
  };
  // After the first, second, ... add.
  const Step Steps[] = {{4, 2}, {4, 2}, {8, 4}, {8, 4}, {16, 8}};
  for (int I = 0; I < 5; ++I) {
    SCOPED_TRACE(I);
    Dict.Add(OnDemand(static_cast<uint16_t>(100 + I), dtInt8));
    EXPECT_EQ(Dict.Count(), I + 1);
    EXPECT_EQ(Dict.SlotCount(), Steps[I].Slots);
    EXPECT_EQ(Dict.GrowThreshold(), Steps[I].Threshold);
  }
  // Everything is still found after rehashing.
  for (int I = 0; I < 5; ++I)
    EXPECT_NE(Dict.FindItem(static_cast<uint16_t>(100 + I), dtInt8), nullptr);
  Dict.Clear();
  EXPECT_EQ(Dict.Count(), 0);
  EXPECT_EQ(Dict.FindItem(100, dtInt8), nullptr);
}

TEST(CRConverterManagerTest, ADuplicateIsRefusedAndStaysWithTheCaller) {
  TOnDemandConverterDictionary Dict(4);
  Dict.Add(OnDemand(dtBool, dtInt8));
  Dict.Add(OnDemand(dtInt8, dtBool)); // the reversed pair is another key
  auto Second = OnDemand(dtBool, dtInt8);
  TOnDemandConverter* Raw = Second.get();
  ExpectThrowsWithMessage<EDataTypeMappingError>([&] { Dict.Add(std::move(Second)); },
                                                 u"List does not allow duplicates");
  EXPECT_EQ(Second.get(), Raw);
  EXPECT_EQ(Dict.Count(), 2);
  EXPECT_NE(Dict.FindItem(dtBool, dtInt8), Raw);

  // Fetch converters differ by their ranges, not by what they fetch into.
  TFetchConverterDictionary Fetches;
  Fetches.Add(Fetch(105, 1, 10, -1, -1, dtInt64, dtInt64));
  Fetches.Add(Fetch(105, 11, -1, -1, -1, dtInt64, dtFMTBCD));
  auto Same = Fetch(105, 1, 10, -1, -1, dtInt64, dtFloat);
  EXPECT_THROW(Fetches.Add(std::move(Same)), EDataTypeMappingError);
  EXPECT_NE(Same, nullptr);
  EXPECT_EQ(Fetches.Count(), 2);
}

TEST(CRConverterManagerTest, FetchConvertersMatchTheFirstCoveringRangeAlongTheWalk) {
  TConverterManager Manager;
  Manager.AddFetchConverter(105, 1, 10, -1, -1, dtInt64, dtInt32, nullptr, nullptr);
  Manager.AddFetchConverter(105, 11, -1, -1, -1, dtInt64, dtFMTBCD, nullptr, nullptr);
  Manager.AddFetchConverter(105, -1, -1, 2, 4, dtFloat);
  Manager.AddFetchConverter(106, dtAStr);
  Manager.AddFetchConverter(107, dtWStr, dtExtWStr, TSizeConverters::SizeX2, nullptr);
  struct Case {
    uint16_t DBType;
    int32_t Length, Scale;
    uint16_t Requested;
    int Internal; // 0: none
  };
  const Case Cases[] = {
      {105, 5, 0, dtInt64, dtInt32},   {105, 10, 0, dtInt64, dtInt32},
      {105, 11, 0, dtInt64, dtFMTBCD}, {105, 50, 0, dtInt64, dtFMTBCD},
      {105, -1, 0, dtInt64, dtInt32}, // any length: the first along the walk
      {105, 0, 0, dtInt64, 0},        // below both ranges
      {105, 5, 3, dtFloat, dtFloat},   {105, 5, -1, dtFloat, dtFloat}, // any scale
      {105, 5, 5, dtFloat, 0},         {105, 5, 0, dtAStr, 0},
      {106, 4000, 0, dtAStr, dtAStr},  {107, 10, 0, dtWStr, dtExtWStr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.DBType << " " << C.Length << " " << C.Scale << " " << C.Requested);
    TFetchConverter* Found = Manager.DetectFetchConverter(C.DBType, C.Length, C.Scale, C.Requested);
    EXPECT_EQ(Found ? Found->InternalDataType() : 0, C.Internal);
    if (Found) {
      EXPECT_EQ(Found->DestDataType(), C.Requested);
    }
  }
  EXPECT_EQ(Manager.DetectFetchConverter(107, 1, 0, dtWStr)->CalcLength(), TSizeConverters::SizeX2);
  // A convenience form that meets a duplicate frees what it made (the leak
  // checker of the checked build watches this).
  EXPECT_THROW(Manager.AddFetchConverter(106, dtAStr), EDataTypeMappingError);
  EXPECT_EQ(Manager.FetchConverters().Count(), 5);
  Manager.ClearFetchMappers();
  EXPECT_EQ(Manager.DetectFetchConverter(106, 1, 0, dtAStr), nullptr);
}

TEST(CRConverterManagerTest, TheBaseManagerStartsWithTheSharedConverters) {
  TConverterManager Manager;
  EXPECT_EQ(Manager.FetchConverters().Count(), 0);
  EXPECT_EQ(Manager.FetchConverters().SlotCount(), 512);
  EXPECT_EQ(Manager.FetchConverters().GrowThreshold(), 256);
  EXPECT_EQ(Manager.OnDemandConverters().SlotCount(), 2048);
  EXPECT_EQ(Manager.GetDBProvider(), 0);
  EXPECT_EQ(Manager.GetDateFormat(), u"");

  TOnDemandConverter* FloatToCurrency = Manager.DetectOnDemandConverter(dtFloat, dtCurrency);
  ASSERT_NE(FloatToCurrency, nullptr);
  EXPECT_EQ(FloatToCurrency->GetDataConverter(), &TDataConverters::CopyInt64);
  EXPECT_EQ(FloatToCurrency->PutDataConverter(), &TDataConverters::CopyInt64);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtMemo, dtWideMemo)->GetDataConverter(),
            &TDataConverters::CopyPtr);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtDate, dtTime), nullptr);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtMemo, dtBlob), nullptr);

  const int Before = Manager.OnDemandConverters().Count();
  EXPECT_THROW(Manager.AddOnDemandConverter(dtFloat, dtCurrency, GetA, PutA),
               EDataTypeMappingError);
  EXPECT_EQ(Manager.OnDemandConverters().Count(), Before);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtFloat, dtCurrency), FloatToCurrency);
  Manager.ClearOnDemandConverters();
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtFloat, dtCurrency), nullptr);
}

TEST(CRConverterManagerTest, CloningGivesAProviderCodeEveryDestinationOrNothing) {
  TConverterManager Manager;
  Manager.ClearOnDemandConverters();
  Manager.AddOnDemandConverter(dtBlob, dtMemo, GetA, PutA, TSizeConverters::CopySize);
  Manager.AddOnDemandConverter(dtBlob, dtBytes, GetA, PutA);
  Manager.AddOnDemandConverter(dtBlob, dtAStr, GetA, PutA);
  Manager.AddOnDemandConverter(dtMemo, dtBlob, GetA, PutA);
  constexpr uint16_t ProviderBlob = 102;
  Manager.CloneOnDemandConverters(dtBlob, ProviderBlob);
  EXPECT_EQ(Manager.OnDemandConverters().Count(), 7);
  const uint16_t Dests[] = {dtMemo, dtBytes, dtAStr};
  for (uint16_t Dest : Dests) {
    SCOPED_TRACE(Dest);
    TOnDemandConverter* Copy = Manager.DetectOnDemandConverter(ProviderBlob, Dest);
    ASSERT_NE(Copy, nullptr);
    EXPECT_NE(Copy, Manager.DetectOnDemandConverter(dtBlob, Dest));
    EXPECT_EQ(Copy->SourceDataType(), ProviderBlob);
    EXPECT_EQ(Copy->GetDataConverter(), &GetA);
    EXPECT_EQ(Copy->PutDataConverter(), &PutA);
  }
  EXPECT_EQ(Manager.DetectOnDemandConverter(ProviderBlob, dtMemo)->CalcLength(),
            TSizeConverters::CopySize);

  // Cloning again: every key is checked before anything is added.
  ExpectThrowsWithMessage<EDataTypeMappingError>(
      [&] { Manager.CloneOnDemandConverters(dtBlob, ProviderBlob); },
      u"List does not allow duplicates");
  EXPECT_EQ(Manager.OnDemandConverters().Count(), 7);
  // A code that already has one of the destinations gets none of them.
  constexpr uint16_t Other = 103;
  Manager.AddOnDemandConverter(Other, dtAStr, GetA, PutA);
  EXPECT_THROW(Manager.CloneOnDemandConverters(dtBlob, Other), EDataTypeMappingError);
  EXPECT_EQ(Manager.OnDemandConverters().Count(), 8);
  EXPECT_EQ(Manager.DetectOnDemandConverter(Other, dtMemo), nullptr);
}

TEST(CRConverterManagerTest, SizeCalculatorsAndStatusTexts) {
  EXPECT_EQ(TSizeConverters::CopySize(17), 17);
  EXPECT_EQ(TSizeConverters::SizeX2(17), 34);
  EXPECT_EQ(TSizeConverters::SizeDiv2(7), 3);
  EXPECT_EQ(TSizeConverters::SizeDiv2(-7), -3);
  EXPECT_EQ(TSizeConverters::Size0(17), 0);
  EXPECT_EQ(TSizeConverters::Size20(17), 20);
  EXPECT_EQ(TSizeConverters::Size32(17), 32);
  EXPECT_EQ(TSizeConverters::GuidSize(17), 38);

  EXPECT_EQ(ConvertStatusMessage(csSuccess, u"x"), u"");
  EXPECT_EQ(ConvertStatusMessage(csBinaryTruncated, u"0A0B"), u"Binary value is too long: 0A0B");
  EXPECT_EQ(ConvertStatusMessage(csInvalidValueScale, u"1.25"), u"1.25 has invalid scale");
  EXPECT_EQ(ConvertStatusMessage(csInvalidNumericValue, u"4x2"),
            u"4x2 is an invalid numeric value");
}

} // namespace
} // namespace renovo
