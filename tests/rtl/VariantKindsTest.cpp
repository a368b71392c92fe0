// Tests of the Variant kinds: which are integers, that the kinds said to fit
// an Integer convert to one at both ends of their range, and byte arrays.
#include "rtl/VariantKinds.h"

#include "testing/TestUtils.h"

#include <limits>

namespace renovo {
namespace {

template <typename T>
std::pair<Variant, Variant> Ends() {
  return {Variant(std::numeric_limits<T>::min()), Variant(std::numeric_limits<T>::max())};
}

TEST(VariantKindsTest, IntegerKindsAndTheirFit) {
  struct Case {
    std::pair<Variant, Variant> Range; // the kind's least and greatest values
    bool Fits;
  };
  const Case Integers[] = {
      {Ends<int8_t>(), true},   {Ends<uint8_t>(), true},   {Ends<int16_t>(), true},
      {Ends<uint16_t>(), true}, {Ends<int32_t>(), true},   {Ends<uint32_t>(), false},
      {Ends<int64_t>(), false}, {Ends<uint64_t>(), false},
  };
  for (const Case& C : Integers) {
    const TVarType Kind = C.Range.first.VType();
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(Kind)));
    EXPECT_TRUE(VarTypeIsInteger(Kind));
    EXPECT_EQ(C.Fits, VarTypeFitsInt32(Kind));
    bool Converts = true;
    for (const Variant* End : {&C.Range.first, &C.Range.second}) {
      try {
        EXPECT_EQ(End->AsInt64(), VarAsType(*End, varInteger).AsInt64());
      } catch (const EVariantError&) {
        Converts = false;
      }
    }
    EXPECT_EQ(C.Fits, Converts);
  }

  const TVarType Others[] = {varEmpty,
                             varNull,
                             varSingle,
                             varDouble,
                             varCurrency,
                             varDate,
                             varOleStr,
                             varBoolean,
                             varVariant,
                             varString,
                             varUString,
                             varFMTBcd,
                             varSQLTimeStamp,
                             varArray | varByte,
                             varByRef | varInteger,
                             varArray | varInt64};
  for (TVarType Kind : Others) {
    SCOPED_TRACE(Kind);
    EXPECT_FALSE(VarTypeIsInteger(Kind));
    EXPECT_FALSE(VarTypeFitsInt32(Kind));
  }
}

TEST(VariantKindsTest, ByteArrays) {
  Variant Bytes = VarArrayCreate(0, 2, varByte);
  Variant Empty = VarArrayCreate(0, -1, varByte);
  uint8_t OneByte = 7;
  struct Case {
    const char* Name;
    Variant Value;
    bool IsBytes;
  };
  const Case Cases[] = {
      {"bytes", Bytes, true},
      {"no bytes", Empty, true},
      {"integers", VarArrayCreate(0, 2, varInteger), false},
      {"one byte", Variant(uint8_t(7)), false},
      {"text", Variant(String(u"ab")), false},
      {"a byte by reference", Variant::ByRef(varByte, &OneByte), false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.IsBytes, VarIsByteArray(C.Value));
  }
}

} // namespace
} // namespace renovo
