// Tests of value comparison: one field of two records for every data-type
// code with null ordering and the options, mirrored pairs, the tolerances,
// and the key-aware string and byte comparisons.
#include "core/MemData.h"
#include "rtl/Dates.h"
#include "rtl/Variants.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

struct TCompareCase {
  const char* Name;
  TTestColumn Column;
  Variant First, Second;
  TCompareOptions Options;
  int Expected;
};

// Two records of one field each per case, in one record set.
class TTwoRecords {
public:
  explicit TTwoRecords(const std::vector<TTestColumn>& Columns) {
    Data.SetColumns(Columns);
    Data.Open();
    for (void*& Rec : Recs) {
      Data.AllocRecBuf(Rec);
      Data.InitRecord(Rec);
      Data.CreateComplexFields(Rec, /*WithBlob=*/true);
    }
  }
  ~TTwoRecords() {
    for (void* Rec : Recs) {
      Data.FreeComplexFields(Rec, /*WithBlob=*/true);
      Data.FreeRecBuf(Rec);
    }
  }
  TTwoRecords(const TTwoRecords&) = delete;
  TTwoRecords& operator=(const TTwoRecords&) = delete;

  void Put(int Field, const Variant& First, const Variant& Second) {
    Data.PutFieldAsVariant(Data.Fields()->Items(Field), Recs[0], First, /*IsDatabaseValue=*/true);
    Data.PutFieldAsVariant(Data.Fields()->Items(Field), Recs[1], Second, /*IsDatabaseValue=*/true);
  }
  int Compare(int Field, const TCompareOptions& Options, bool Mirrored = false) {
    return Data.CompareFields(Recs[Mirrored ? 1 : 0], Recs[Mirrored ? 0 : 1],
                              Data.Fields()->Items(Field), Options);
  }

  TTestRecordSet Data;
  void* Recs[2] = {};
};

template <size_t N>
std::vector<TTestColumn> ColumnsOf(const TCompareCase (&Cases)[N]) {
  std::vector<TTestColumn> Columns;
  for (const TCompareCase& C : Cases)
    Columns.push_back(C.Column);
  return Columns;
}

TEST(MemDataCompareTest, EveryCodeComparesAndMirrors) {
  const TDateTime At = EncodeDate(2024, 1, 15) + EncodeTime(12, 30, 0, 0);
  const TCompareOptions None;
  const TCompareOptions Ci{coCaseInsensitive};
  const TCompareOptions Ordinal{coOrdinalCompare};
  const TSQLTimeStampOffset Noon{2024, 1, 15, 12, 0, 0, 0, 2, 0};   // 10:00 UTC
  const TSQLTimeStampOffset Eleven{2024, 1, 15, 11, 0, 0, 0, 0, 0}; // 11:00 UTC
  const TCompareCase Cases[] = {
      {"AStr", {u"F", dtAStr, 10}, Variant(u"a"), Variant(u"b"), None, -1},
      {"AStr ignoring case", {u"F", dtAStr, 10}, Variant(u"abc"), Variant(u"ABC"), Ci, 0},
      {"AStr ordinal", {u"F", dtAStr, 10}, Variant(u"abc"), Variant(u"ABC"), Ordinal, 1},
      {"ExtAStr", {u"F", dtExtAStr, 10}, Variant(u"y"), Variant(u"x"), None, 1},
      {"WStr", {u"F", dtWStr, 10}, Variant(u"abc"), Variant(u"abd"), None, -1},
      {"ExtWStr ignoring case", {u"F", dtExtWStr, 10}, Variant(u"Abc"), Variant(u"aBC"), Ci, 0},
      {"Int8", {u"F", dtInt8}, Variant(-1), Variant(1), None, -1},
      {"Int16", {u"F", dtInt16}, Variant(300), Variant(-300), None, 1},
      {"Int32", {u"F", dtInt32}, Variant(5), Variant(5), None, 0},
      {"Int64", {u"F", dtInt64}, Variant(INT64_MIN), Variant(INT64_MAX), None, -1},
      {"UInt8", {u"F", dtUInt8}, Variant(200), Variant(100), None, 1},
      {"UInt16", {u"F", dtUInt16}, Variant(65535), Variant(1), None, 1},
      {"UInt32", {u"F", dtUInt32}, Variant(4000000000u), Variant(1u), None, 1},
      {"UInt64", {u"F", dtUInt64}, Variant(UINT64_MAX), Variant(uint64_t(0)), None, 1},
      {"Single", {u"F", dtSingle}, Variant(1.5), Variant(2.5), None, -1},
      {"Float", {u"F", dtFloat}, Variant(1.0), Variant(1.0000001), None, -1},
      {"Extended", {u"F", dtExtended}, Variant(3.0), Variant(2.0), None, 1},
      {"Currency", {u"F", dtCurrency}, Variant(2.5), Variant(2.5), None, 0},
      {"BCD", {u"F", dtBCD}, Variant(-1.25), Variant(1.25), None, -1},
      {"FMTBCD fractions", {u"F", dtFMTBCD}, Variant(u"0.5"), Variant(u"-0.5"), None, 1},
      {"FMTBCD", {u"F", dtFMTBCD}, Variant(u"12.5"), Variant(u"12.50"), None, 0},
      {"Date", {u"F", dtDate}, Variant::FromDate(At), Variant::FromDate(At + 1), None, -1},
      {"Time", {u"F", dtTime}, Variant::FromDate(0.6), Variant::FromDate(0.5), None, 1},
      {"DateTime half a millisecond apart",
       {u"F", dtDateTime},
       Variant::FromDate(At),
       Variant::FromDate(At + 0.5 / MSecsPerDay),
       None,
       0},
      {"SQLTimeStamp",
       {u"F", dtSQLTimeStamp},
       VarSQLTimeStampCreate({2024, 1, 15, 12, 0, 0, 1}),
       VarSQLTimeStampCreate({2024, 1, 15, 12, 0, 0, 2}),
       None,
       -1},
      {"SQLTimeStampOffset in UTC",
       {u"F", dtSQLTimeStampOffset},
       VarSQLTimeStampOffsetCreate(Noon),
       VarSQLTimeStampOffsetCreate(Eleven),
       None,
       -1},
      {"Bool", {u"F", dtBool}, Variant(false), Variant(true), None, -1},
      {"Bytes", {u"F", dtBytes, 2}, ByteArray({1, 2}), ByteArray({1, 3}), None, -1},
      {"VarBytes shorter first",
       {u"F", dtVarBytes, 4},
       ByteArray({1, 2}),
       ByteArray({1, 2, 0}),
       None,
       -1},
      {"VarBytes unsigned", {u"F", dtVarBytes, 4}, ByteArray({255}), ByteArray({1}), None, 1},
      {"ExtVarBytes", {u"F", dtExtVarBytes, 4}, ByteArray({7}), ByteArray({7}), None, 0},
      {"Memo", {u"F", dtMemo}, Variant(u"a"), Variant(u"b"), None, -1},
      {"Variant numbers", {u"F", dtVariant}, Variant(5), Variant(7.5), None, -1},
      {"Variant texts", {u"F", dtVariant}, Variant(u"b"), Variant(u"a"), None, 1},
      {"Guid ignores case",
       {u"F", dtGuid},
       Variant(u"{ABCDEF00-0000-0000-0000-000000000000}"),
       Variant(u"{abcdef00-0000-0000-0000-000000000000}"),
       None,
       0},
  };
  TTwoRecords Recs(ColumnsOf(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCompareCase& C = Cases[I];
    SCOPED_TRACE(C.Name);
    const int Field = static_cast<int>(I);
    Recs.Put(Field, C.First, C.Second);
    EXPECT_EQ(Recs.Compare(Field, C.Options), C.Expected);
    EXPECT_EQ(Recs.Compare(Field, C.Options, /*Mirrored=*/true), -C.Expected);
  }
}

TEST(MemDataCompareTest, NullsSortFirstUnlessInverted) {
  TTwoRecords Recs({{u"F", dtInt32}});
  Recs.Put(0, Null(), Variant(5));
  EXPECT_EQ(Recs.Compare(0, {}), -1);
  EXPECT_EQ(Recs.Compare(0, {}, /*Mirrored=*/true), 1);
  EXPECT_EQ(Recs.Compare(0, {coInvertNullOrder}), 1);
  EXPECT_EQ(Recs.Compare(0, {coInvertNullOrder}, /*Mirrored=*/true), -1);
  Recs.Put(0, Null(), Null());
  EXPECT_EQ(Recs.Compare(0, {}), 0);
}

TEST(MemDataCompareTest, TolerancesMakeCloseValuesEqual) {
  TTwoRecords Recs({{u"D", dtFloat}, {u"S", dtSingle}, {u"T", dtDateTime}});
  Recs.Put(0, Variant(1.0), Variant(1.0000001));
  Recs.Put(1, Variant(1.0), Variant(1.0001));
  const TDateTime At = EncodeDate(2024, 1, 15);
  Recs.Put(2, Variant::FromDate(At), Variant::FromDate(At + 2.0 / MSecsPerDay));
  EXPECT_EQ(Recs.Compare(0, {}), -1);
  EXPECT_EQ(Recs.Compare(1, {}), -1);
  EXPECT_EQ(Recs.Compare(2, {}), -1);
  DoubleCompareEpsilon = 1e-6;
  SingleCompareEpsilon = 1e-3f;
  DateTimeCompareEpsilon = 3.0 / MSecsPerDay;
  EXPECT_EQ(Recs.Compare(0, {}), 0);
  EXPECT_EQ(Recs.Compare(1, {}), 0);
  EXPECT_EQ(Recs.Compare(2, {}), 0);
  DoubleCompareEpsilon = 0;
  SingleCompareEpsilon = 0;
  DateTimeCompareEpsilon = 1.15e-08;
}

TEST(MemDataCompareTest, TextValuesAgainstFieldsOfOtherKinds) {
  TTwoRecords Recs({{u"N", dtInt32},
                    {u"C", dtAStr, 10, 0, /*Fixed=*/true},
                    {u"W", dtWideMemo},
                    {u"B", dtVarBytes, 4},
                    {u"I", dtInt32}});
  Recs.Put(0, Variant(42), Variant(42));
  Recs.Put(1, Variant(u"ab  "), Variant(u"ab  "));
  Recs.Put(3, ByteArray({1}), ByteArray({1}));
  TData& Data = Recs.Data;
  char Text[] = "42";
  EXPECT_EQ(Data.CompareFieldValue(Text, dtAStr, Data.FieldByName(u"N"), Recs.Recs[0], {}), 0);
  // Trimming in force trims the value too.
  char Padded[] = "ab";
  EXPECT_NE(Data.CompareFieldValue(Padded, dtAStr, Data.FieldByName(u"C"), Recs.Recs[0], {}), 0);
  Data.SetTrimFixedChar(true);
  EXPECT_EQ(Data.CompareFieldValue(Padded, dtAStr, Data.FieldByName(u"C"), Recs.Recs[0], {}), 0);

  // Regression: wide memos compared as 8-bit text, so two Cyrillic texts
  // were equal under a Western code page.
  TAnsiCodePageScope Scope(1252);
  Recs.Put(2, Variant(u"\u0416"), Variant(u"\u042F"));
  EXPECT_EQ(Recs.Compare(2, {}), -1);
  EXPECT_EQ(Recs.Compare(2, {}, /*Mirrored=*/true), 1);

  // Regression: a byte string against a field of no byte kind compared equal.
  uint8_t Bytes[] = {1, 0, 1};
  ExpectThrowsWithMessage<EConvertError>(
      [&] { Data.CompareFieldValue(Bytes, dtVarBytes, Data.FieldByName(u"I"), Recs.Recs[0], {}); },
      u"Cannot convert type");
  EXPECT_EQ(Data.CompareFieldValue(Bytes, dtVarBytes, Data.FieldByName(u"B"), Recs.Recs[0], {}), 0);
}

TEST(MemDataCompareTest, KeyAwareComparisons) {
  TData Data;
  const TCompareOptions Key{coPartialKey};
  const TCompareOptions Contains{coPartialCompare};
  EXPECT_EQ(Data.CompareAnsiStrEx("AB", "ABC", Key), 0);
  EXPECT_EQ(Data.CompareAnsiStrEx("AB", "A", Key), 1);
  EXPECT_EQ(Data.CompareAnsiStrEx("", "ABC", Key), -1); // the whole value against ""
  EXPECT_EQ(Data.CompareWideStrEx(u"", u"ABC", Key), 0);
  EXPECT_EQ(Data.CompareWideStrEx(u"AB", u"ABC", Key), 0);
  EXPECT_EQ(Data.CompareWideStrEx(u"ABCD", u"ABC", Key), 1);
  EXPECT_EQ(Data.CompareAnsiStrEx("BC", "ABCD", Contains), 0);
  EXPECT_EQ(Data.CompareAnsiStrEx("XY", "ABCD", Contains), 1);
  EXPECT_EQ(Data.CompareAnsiStrEx("bc", "ABCD", {coPartialCompare, coCaseInsensitive}), 0);
  EXPECT_EQ(Data.CompareWideStrEx(u"bc", u"ABCD", {coPartialCompare, coCaseInsensitive}), 0);
  EXPECT_EQ(Data.CompareWideStrEx(u"bc", u"ABCD", Contains), 1);

  const uint8_t Value[] = {1, 2, 3};
  const uint8_t Tail[] = {2, 3};
  const uint8_t Longer[] = {1, 2, 3, 4};
  EXPECT_EQ(TData::CompareBinary(Tail, 2, Contains, 3, Value), 0); // at the last offset
  EXPECT_EQ(TData::CompareBinary(Value, 3, Contains, 3, Value), 0);
  EXPECT_EQ(TData::CompareBinary(Longer, 4, Contains, 3, Value), 1);
  EXPECT_EQ(TData::CompareBinary(Longer, 2, Key, 3, Value), 0);
  EXPECT_EQ(TData::CompareBinary(Longer, 4, Key, 3, Value), 1);
  EXPECT_EQ(TData::CompareBinary(Value, 3, {}, 4, Longer), -1);

  EXPECT_EQ(GetSortOptions(stCaseSensitive), TCompareOptions{});
  EXPECT_EQ(GetSortOptions(stCaseInsensitive), TCompareOptions{coCaseInsensitive});
  EXPECT_EQ(GetSortOptions(stBinary), TCompareOptions{coOrdinalCompare});
}

} // namespace
} // namespace renovo
