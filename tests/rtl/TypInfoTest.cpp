// Tests of enumeration and set names.
#include "rtl/TypInfo.h"

#include "testing/TestUtils.h"

namespace renovo {
namespace {

enum TFetchMode : uint8_t { fmNone, fmFirst, fmAll };
const char16_t* const FetchModeNames[] = {u"fmNone", u"fmFirst", u"fmAll"};
const TEnumInfo FetchModeInfo = MakeEnumInfo(u"TFetchMode", FetchModeNames);

TEST(TypInfoTest, EnumNamesAndValues) {
  EXPECT_EQ(FetchModeInfo.TypeName(), u"TFetchMode");
  EXPECT_EQ(GetEnumName(&FetchModeInfo, fmAll), u"fmAll");
  EXPECT_EQ(GetEnumName(&FetchModeInfo, 3), u"");
  EXPECT_EQ(GetEnumName(&FetchModeInfo, -1), u"");
  struct Case {
    const char16_t* Name;
    int Value;
  };
  const Case Cases[] = {{u"fmNone", 0}, {u"FMALL", 2}, {u"fmfirst", 1},
                        {u"fm", -1},    {u"", -1},     {u"fmAll ", -1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(GetEnumValue(&FetchModeInfo, C.Name), C.Value);
  }
}

TEST(TypInfoTest, SetsAsText) {
  using TFetchModes = TSet<TFetchMode, 3>;
  EXPECT_EQ(SetToString(&FetchModeInfo, TFetchModes{fmAll, fmNone}), u"fmNone,fmAll");
  EXPECT_EQ(SetToString(&FetchModeInfo, TFetchModes{}, /*Brackets=*/true), u"[]");
  TFetchModes S{fmFirst};
  StringToSet(&FetchModeInfo, u" [ fmall , FMFIRST ] ", S);
  EXPECT_EQ(S, (TFetchModes{fmAll, fmFirst}));
  StringToSet(&FetchModeInfo, u"", S);
  EXPECT_TRUE(S.Empty());
  ExpectThrowsWithMessage<EPropertyConvertError>(
      [] { StringToSet(&FetchModeInfo, u"fmAll,fmSome"); }, u"Invalid property element: fmSome");
}

} // namespace
} // namespace renovo
