// Tests of Variant: conversions across kinds with their errors, equality and
// ordering, arrays, by-reference values and the custom kinds.
#include "rtl/Variants.h"

#include "rtl/Dates.h"
#include "testing/TestUtils.h"

#include <limits>

namespace renovo {
namespace {

const TSQLTimeStamp Stamp{2024, 2, 5, 14, 7, 9, 45};

TEST(VariantsTest, ConversionsAcrossKinds) {
  struct Case {
    Variant From;
    TVarType To;
    const char16_t* Text;    // VarToStr of the result, or
    const char16_t* Message; // the error
  };
  const String CastUString = u"Could not convert variant of type (UnicodeString) into type ";
  const Case Cases[] = {
      {Variant(int32_t(42)), varUString, u"42", nullptr},
      {Null(), varUString, u"", nullptr},
      {Null(), varInteger, nullptr,
       u"Could not convert variant of type (Null) into type (Integer)"},
      {Null(), varDouble, nullptr, u"Could not convert variant of type (Null) into type (Double)"},
      {Variant(), varInteger, u"0", nullptr},
      {Variant(), varUString, u"", nullptr},
      {Variant(true), varInteger, u"-1", nullptr},
      {Variant(true), varUString, u"True", nullptr},
      {Variant(int32_t(300)), varByte, nullptr,
       u"Overflow while converting variant of type (Integer) into type (Byte)"},
      {Variant(int32_t(-1)), varLongWord, nullptr,
       u"Overflow while converting variant of type (Integer) into type (LongWord)"},
      {Variant(2.5), varInteger, u"2", nullptr}, // a tie goes to the even neighbour
      {Variant(3.5), varInteger, u"4", nullptr},
      {Variant(-2.5), varInteger, u"-2", nullptr},
      {Variant(1e20), varInteger, nullptr,
       u"Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant(u"42"), varInteger, u"42", nullptr},
      {Variant(u"$FF"), varInteger, u"255", nullptr},
      {Variant(u"2.5"), varInteger, u"2", nullptr},
      {Variant(u"1.49999999999999999"), varInteger, u"2", nullptr}, // read as the double 1.5
      {Variant(u"True"), varInteger, u"-1", nullptr},
      {Variant(u"abc"), varInteger, nullptr, u"(Integer)"},
      {Variant(u"1.5"), varDouble, u"1.5", nullptr},
      {Variant(u"abc"), varDouble, nullptr, u"(Double)"},
      {Variant(u"2/5/2024"), varDouble, nullptr, u"(Double)"},
      {Variant(Currency::FromScaled(15000)), varUString, u"1.5", nullptr},
      {Variant(Currency::FromScaled(25000)), varInteger, u"2", nullptr},
      {Variant(Currency::FromScaled(12345)), varDouble, u"1.2345", nullptr},
      {Variant(Currency::FromScaled(12345)), varFMTBcd, u"1.2345", nullptr},
      {Variant(u"1.2345"), varCurrency, u"1.2345", nullptr},
      {Variant(u"1e20"), varCurrency, nullptr,
       u"Overflow while converting variant of type (UnicodeString) into type (Currency)"},
      {Variant(1e20), varCurrency, nullptr,
       u"Overflow while converting variant of type (Double) into type (Currency)"},
      {Variant::FromDate(EncodeDate(2024, 2, 5) + EncodeTime(14, 7, 0, 0)), varUString,
       u"2/5/2024 2:07:00 PM", nullptr},
      {Variant::FromDate(EncodeDate(2024, 2, 5)), varDouble, u"45327", nullptr},
      {Variant(45327.5), varDate, u"2/5/2024 12:00:00 PM", nullptr},
      {Variant(u"2/5/2024"), varDate, u"2/5/2024", nullptr},
      {Variant(u"0.5"), varBoolean, u"True", nullptr},
      {Variant(u"false"), varBoolean, u"False", nullptr},
      {Variant(int32_t(0)), varBoolean, u"False", nullptr},
      {Variant(u"yes"), varBoolean, nullptr, u"(Boolean)"},
      {Variant(AnsiString("abc")), varUString, u"abc", nullptr},
      {Variant(u"abc"), varString, u"abc", nullptr},
      {Variant(StrToBcd(u"123.45")), varDouble, u"123.45", nullptr},
      {Variant(StrToBcd(u"123.5")), varInteger, u"124", nullptr},
      {Variant(StrToBcd(u"-0.010")), varUString, u"-0.01", nullptr},
      {Variant(0.1), varFMTBcd, u"0.1", nullptr},
      {Variant(u"1.5"), varFMTBcd, u"1.5", nullptr},
      {Variant(u"x"), varFMTBcd, nullptr, u"(FMTBcd)"},
      {Variant(Stamp), varDate, u"2/5/2024 2:07:09 PM", nullptr},
      {Variant(Stamp), varUString, u"2/5/2024 2:07:09 PM", nullptr},
      {Variant::FromDate(EncodeDate(2024, 2, 5)), varSQLTimeStamp, u"2/5/2024", nullptr},
      {Variant(TSQLTimeStamp{2024, 2, 5, 12, 0, 0, 0}), varFMTBcd, u"45327.5", nullptr},
      {Variant(TSQLTimeStampOffset{2024, 2, 5, 12, 0, 0, 0, -5, 0}), varFMTBcd, u"45327.5",
       nullptr}, // the offset is not applied
      {Variant::ByRef(varInteger, nullptr), varInteger, nullptr,
       u"Could not convert variant of type (ByRef Integer) into type (Integer)"},
      {Variant(Stamp), varBoolean, nullptr,
       u"Could not convert variant of type (SQLTimeStamp) into type (Boolean)"},
      {Variant(std::numeric_limits<uint64_t>::max()), varUString, u"18446744073709551615", nullptr},
      {Variant(std::numeric_limits<uint64_t>::max()), varInt64, nullptr,
       u"Overflow while converting variant of type (UInt64) into type (Int64)"},
      {Variant(int64_t(-1)), varUInt64, nullptr,
       u"Overflow while converting variant of type (Int64) into type (UInt64)"},
      {Variant(0.1f), varUString, u"0.100000001490116", nullptr},
      {Variant(1.5), varSingle, u"1.5", nullptr},
      {Variant(1e39), varSingle, nullptr,
       u"Overflow while converting variant of type (Double) into type (Single)"},
      {VarArrayOf({1, 2}), varInteger, nullptr,
       u"Could not convert variant of type (Array Variant) into type (Integer)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(C.From.VType())) + " to " +
                 StringToUtf8(VarTypeAsText(C.To)));
    if (C.Text) {
      const Variant R = VarAsType(C.From, C.To);
      EXPECT_EQ(R.VType(), C.To);
      EXPECT_EQ(VarToStr(R), C.Text);
      continue;
    }
    try {
      VarAsType(C.From, C.To);
      ADD_FAILURE() << "no error";
    } catch (const EVariantError& E) {
      const String Expected = C.Message[0] == u'(' ? CastUString + C.Message : String(C.Message);
      EXPECT_EQ(StringToUtf8(E.Message()), StringToUtf8(Expected));
    }
  }
}

TEST(VariantsTest, EqualityAndOrdering) {
  struct Case {
    Variant A, B;
    TVariantRelationship Expected;
  };
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const Variant Day = Variant::FromDate(EncodeDate(2024, 2, 5));
  const Case Cases[] = {
      {Null(), Null(), vrEqual},
      {Null(), Variant(int32_t(0)), vrNotEqual},
      {Null(), Variant(u""), vrNotEqual},
      {Variant(), Variant(), vrEqual},
      {Variant(), Variant(int32_t(0)), vrEqual},
      {Variant(), Variant(u""), vrEqual},
      {Variant(), Variant(int32_t(1)), vrLessThan},
      {Variant(int32_t(1)), Variant(1.0), vrEqual},
      {Variant(int32_t(1)), Variant(int16_t(2)), vrLessThan},
      {Variant(int64_t(INT64_MAX)), Variant(std::numeric_limits<uint64_t>::max()), vrLessThan},
      {Variant(int32_t(-1)), Variant(std::numeric_limits<uint64_t>::max()), vrLessThan},
      {Variant(Currency::FromScaled(1000)), Variant(0.1), vrEqual},
      {Variant(Currency::FromScaled(15000)), Variant(int32_t(1)), vrGreaterThan},
      {Variant(AnsiString("abc")), Variant(u"abc"), vrEqual},
      {Variant::FromOleStr(u"abc"), Variant(u"abc"), vrEqual},
      {Variant(u"a"), Variant(u"b"), vrLessThan},
      {Variant(u"10"), Variant(int32_t(9)), vrGreaterThan}, // text beside a number is a number
      {Variant(true), Variant(false), vrGreaterThan},
      {Variant(true), Variant(int32_t(-1)), vrEqual},
      {Day, Variant::FromDate(EncodeDate(2024, 2, 6)), vrLessThan},
      {Day, Variant(u"2/5/2024"), vrEqual},
      {Variant(StrToBcd(u"1.50")), Variant(StrToBcd(u"1.5")), vrEqual},
      {Variant(StrToBcd(u"2")), Variant(int32_t(3)), vrLessThan},
      {Variant(StrToBcd(u"0.1")), Variant(0.1), vrEqual},
      {Variant(Stamp), Variant::FromDate(SQLTimeStampToDateTime(Stamp)), vrEqual},
      {Variant(Stamp), Variant(TSQLTimeStamp{2024, 2, 5, 14, 7, 9, 46}), vrLessThan},
      {Variant(TSQLTimeStampOffset{2024, 1, 1, 10, 0, 0, 0, 2, 0}),
       Variant(TSQLTimeStampOffset{2024, 1, 1, 8, 0, 0, 0, 0, 0}), vrEqual},
      {Variant(NaN), Variant(NaN), vrNotEqual},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(VarToStr(C.A)) + " vs " + StringToUtf8(VarToStr(C.B)));
    EXPECT_EQ(VarCompareValue(C.A, C.B), C.Expected);
    const TVariantRelationship Mirror = C.Expected == vrLessThan      ? vrGreaterThan
                                        : C.Expected == vrGreaterThan ? vrLessThan
                                                                      : C.Expected;
    EXPECT_EQ(VarCompareValue(C.B, C.A), Mirror);
    EXPECT_EQ(C.A == C.B, C.Expected == vrEqual);
    EXPECT_EQ(C.A < C.B, C.Expected == vrLessThan);
    EXPECT_EQ(C.A >= C.B, C.Expected == vrGreaterThan || C.Expected == vrEqual);
  }
  EXPECT_FALSE(Variant(u"abc") == Variant(u"ABC")); // case counts; the locale orders them
  EXPECT_THROW(VarCompareValue(Variant(u"abc"), Variant(int32_t(1))), EVariantTypeCastError);
  ExpectThrowsWithMessage<EVariantInvalidOpError>(
      [] { VarCompareValue(VarArrayOf({1}), VarArrayOf({1})); }, u"Invalid variant operation");
}

TEST(VariantsTest, KindTests) {
  struct Case {
    Variant V;
    TVarType Type; // the number VarType shows
    bool Numeric, Str;
  };
  const Case Cases[] = {
      {Variant(), 0, false, false},
      {Null(), 1, false, false},
      {Variant(int16_t(1)), 2, true, false},
      {Variant(int32_t(1)), 3, true, false},
      {Variant(1.0f), 4, true, false},
      {Variant(1.0), 5, true, false},
      {Variant(Currency(1)), 6, true, false},
      {Variant::FromDate(1), 7, false, false},
      {Variant::FromOleStr(u"1"), 8, false, true},
      {Variant(true), 11, false, false},
      {Variant(int8_t(1)), 16, true, false},
      {Variant(uint8_t(1)), 17, true, false},
      {Variant(uint16_t(1)), 18, true, false},
      {Variant(uint32_t(1)), 19, true, false},
      {Variant(int64_t(1)), 20, true, false},
      {Variant(uint64_t(1)), 21, false, false},
      {Variant(AnsiString("1")), 256, false, true},
      {Variant(u"1"), 258, false, true},
      {Variant(StrToBcd(u"1")), varFMTBcd, false, false},
      {VarArrayOf({1}), 8192 + 12, false, false},
      {VarArrayCreate(0, 1, varByte), 8192 + 17, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(C.V.VType())));
    EXPECT_EQ(VarType(C.V), C.Type);
    EXPECT_EQ(VarIsNumeric(C.V), C.Numeric);
    EXPECT_EQ(VarIsStr(C.V), C.Str);
    EXPECT_EQ(VarIsArray(C.V), C.Type >= 8192);
  }
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_TRUE(VarIsFMTBcd(VarFMTBcdCreate(StrToBcd(u"1"))));
  EXPECT_TRUE(VarIsSQLTimeStamp(VarSQLTimeStampCreate(Stamp)));
  EXPECT_EQ(VarToSQLTimeStamp(VarSQLTimeStampCreate(Stamp)), Stamp);
  EXPECT_EQ(VarTypeAsText(varArray | varByte), u"Array Byte");
  const Variant B(true);
  EXPECT_EQ(*static_cast<const int16_t*>(B.ValueData()), -1);
}

TEST(VariantsTest, ByteArrays) {
  Variant A = VarArrayCreate(1, 5, varByte);
  EXPECT_EQ(VarType(A), 0x2011);
  EXPECT_TRUE(VarIsArray(A));
  EXPECT_EQ(VarArrayDimCount(A), 1);
  EXPECT_EQ(VarArrayLowBound(A, 1), 1);
  EXPECT_EQ(VarArrayHighBound(A, 1), 5);
  VarArrayPut(A, int32_t(7), 2);
  VarArrayPut(A, u"9", 5);
  const Variant E = VarArrayGet(A, 2);
  EXPECT_EQ(E.VType(), varByte);
  EXPECT_EQ(E.AsInteger(), 7);
  ExpectThrowsWithMessage<EVariantOverflowError>(
      [&] { VarArrayPut(A, int32_t(300), 1); },
      u"Overflow while converting variant of type (Integer) into type (Byte)");
  ExpectThrowsWithMessage<EVariantBadIndexError>([&] { VarArrayGet(A, 6); },
                                                 u"Variant or safe array index out of bounds");
  ExpectThrowsWithMessage<EVariantBadIndexError>([&] { VarArrayGet(A, 0); },
                                                 u"Variant or safe array index out of bounds");

  Variant Copy = A;
  const uint8_t* Data = static_cast<const uint8_t*>(VarArrayLock(A));
  EXPECT_EQ(Data[1], 7);
  EXPECT_EQ(Data[4], 9);
  ExpectThrowsWithMessage<EVariantArrayLockedError>([&] { VarArrayRedim(A, 10); },
                                                    u"Variant or safe array is locked");
  EXPECT_THROW(A = Variant(int32_t(1)), EVariantArrayLockedError);
  VarArrayUnlock(A);
  VarArrayRedim(A, 3);
  EXPECT_EQ(VarArrayHighBound(A, 1), 3);
  VarArrayPut(Copy, int32_t(1), 2); // the copy has its own elements
  EXPECT_EQ(VarArrayGet(A, 2).AsInteger(), 7);

  ExpectThrowsWithMessage<EVariantNotAnArrayError>([] { VarArrayLowBound(Variant(1), 1); },
                                                   u"Variant is not an array");
  ExpectThrowsWithMessage<EVariantBadVarTypeError>([] { VarArrayCreate(0, 1, varOleStr); },
                                                   u"Invalid variant type");
  // Bounds whose element count does not fit an int.
  ExpectThrowsWithMessage<EVariantBadIndexError>(
      [] { VarArrayCreate(INT32_MIN, INT32_MAX, varByte); },
      u"Variant or safe array index out of bounds");
  const Variant Empty = VarArrayCreate(0, -1, varByte);
  EXPECT_EQ(VarArrayHighBound(Empty, 1), -1);
}

TEST(VariantsTest, VariantArraysAndReferences) {
  Variant A = VarArrayOf({1, u"x", Null()});
  EXPECT_EQ(VarType(A), 0x200C);
  EXPECT_EQ(VarArrayHighBound(A, 1), 2);
  EXPECT_EQ(VarArrayGet(A, 1).VType(), varUString);
  EXPECT_TRUE(VarIsNull(VarArrayGet(A, 2)));
  VarArrayPut(A, 2.5, 0);
  EXPECT_EQ(VarArrayGet(A, 0).VType(), varDouble);
  const Variant* Items = static_cast<const Variant*>(VarArrayLock(A));
  EXPECT_EQ(VarToStr(Items[1]), u"x");
  VarArrayUnlock(A);

  int32_t I = 7;
  const Variant Ref = Variant::ByRef(varInteger, &I);
  EXPECT_EQ(VarType(Ref), 0x4003);
  EXPECT_EQ(VarToStr(Ref), u"7");
  I = 8;
  EXPECT_EQ(Ref.AsInteger(), 8);
  EXPECT_EQ(Ref.RefPointer(), &I);
  const Variant ToArray = Variant::ByRef(varVariant, &A);
  EXPECT_EQ(VarType(ToArray), 0x400C);
  int Object = 0;
  const Variant Bare = Variant::ByRef(0, &Object);
  EXPECT_EQ(VarType(Bare), 0x4000);
  EXPECT_EQ(Variant(Bare).RefPointer(), &Object); // copies keep the pointer
  EXPECT_THROW(Bare.AsInteger(), EVariantTypeCastError);
}

TEST(VariantsTest, FormatTakesVariants) {
  EXPECT_EQ(Format(u"%s|%s|%s", {Variant(int32_t(42)), Null(), Variant(1.5)}), u"42||1.5");
}

} // namespace
} // namespace renovo
