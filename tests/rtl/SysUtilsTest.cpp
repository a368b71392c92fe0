// Tests of Format, the integer routines, the string routines, message tables
// and exceptions.
#include "rtl/SysUtils.h"

#include "platform/Files.h"
#include "rtl/FloatText.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(SysUtilsTest, FormatSpecifiers) {
  struct Case {
    const char16_t* Fmt;
    std::vector<TVarRec> Args;
    const char16_t* Expected;
  };
  const String Abc = u"abc";
  const AnsiString Ansi = "ansi";
  const Case Cases[] = {
      {u"%d", {42}, u"42"},
      {u"%d", {-42}, u"-42"},
      {u"%5d|", {42}, u"   42|"},
      {u"%-5d|", {42}, u"42   |"},
      {u"%.5d", {-12}, u"-00012"},
      {u"%.*d", {4, 7}, u"0007"},
      {u"%*d", {4, 7}, u"   7"},
      {u"%d", {int64_t(-9223372036854775807LL - 1)}, u"-9223372036854775808"},
      {u"%u", {-1}, u"4294967295"},
      {u"%u", {uint64_t(18446744073709551615ULL)}, u"18446744073709551615"},
      {u"%x", {255}, u"FF"},
      {u"%x", {-1}, u"FFFFFFFF"},
      {u"%x", {int64_t(-1)}, u"FFFFFFFFFFFFFFFF"},
      {u"%.4x", {10}, u"000A"},
      {u"%s", {Abc}, u"abc"},
      {u"%.2s", {Abc}, u"ab"},
      {u"%6s|%-6s|", {Abc, Abc}, u"   abc|abc   |"},
      {u"%s", {Ansi}, u"ansi"},
      {u"%c%c", {u'o', u'k'}, u"ok"},
      {u"100%%", {}, u"100%"},
      {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
      {u"%0:s%0:s", {u"x"}, u"xx"},
      {u"%D and %S", {1, u"s"}, u"1 and s"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Fmt));
    EXPECT_EQ(Format(C.Fmt, C.Args.data(), C.Args.size()), C.Expected);
  }
}

TEST(SysUtilsTest, FormatFloatTypes) {
  struct Case {
    const char16_t* Fmt;
    TVarRec Arg;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"%f", 1234.567, u"1234.57"},
      {u"%.1f", -0.25, u"-0.3"},
      {u"%.0f", 2.5, u"3"},
      {u"%e", 1234.5, u"1.23450000000000E+003"},
      {u"%.3e", 0.00012345, u"1.23E-004"},
      {u"%g", 1234.5, u"1234.5"},
      {u"%.3g", 1234.5, u"1.23E3"},
      {u"%n", 1234567.891, u"1,234,567.89"},
      {u"%m", -1234.567, u"($1,234.57)"},
      {u"%.3m", 1.5, u"$1.500"},
      {u"%8.2f|", 3.14159, u"    3.14|"},
      {u"%f", TVarRec::FromCurrency(12345678), u"1234.57"},
      {u"%.4n", TVarRec::FromCurrency(9223372036854775807LL), u"922,337,203,685,477.5807"},
      {u"%g", TVarRec::FromCurrency(15000), u"1.5"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Fmt));
    EXPECT_EQ(Format(C.Fmt, &C.Arg, 1), C.Expected);
  }
  ExpectThrowsWithMessage<EConvertError>([] { Format(u"%f", {5}); },
                                         u"Format '%f' invalid or incompatible with argument");
}

TEST(SysUtilsTest, FormatErrors) {
  struct Case {
    const char16_t* Fmt;
    std::vector<TVarRec> Args;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"%d", {u"x"}, u"Format '%d' invalid or incompatible with argument"},
      {u"%s", {5}, u"Format '%s' invalid or incompatible with argument"},
      {u"%c", {5}, u"Format '%c' invalid or incompatible with argument"},
      {u"%q", {5}, u"Format '%q' invalid or incompatible with argument"},
      {u"abc%", {5}, u"Format 'abc%' invalid or incompatible with argument"},
      {u"%d %d", {5}, u"No argument for format '%d %d'"},
      {u"%2:d", {5}, u"No argument for format '%2:d'"},
      {u"%*d", {u"w", 5}, u"Format '%*d' invalid or incompatible with argument"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Fmt));
    ExpectThrowsWithMessage<EConvertError>([&] { Format(C.Fmt, C.Args.data(), C.Args.size()); },
                                           C.Message);
  }
}

TEST(SysUtilsTest, StrToIntForms) {
  struct Case {
    const char16_t* Text;
    bool Ok32;
    int32_t V32;
    bool Ok64;
    int64_t V64;
  };
  const Case Cases[] = {
      {u"0", true, 0, true, 0},
      {u"-17", true, -17, true, -17},
      {u"+17", true, 17, true, 17},
      {u"  12", true, 12, true, 12},
      {u"$FF", true, 255, true, 255},
      {u"xff", true, 255, true, 255},
      {u"0x7fffffff", true, 2147483647, true, 2147483647},
      {u"-$10", true, -16, true, -16},
      {u"$FFFFFFFF", true, -1, true, 4294967295LL},
      {u"2147483647", true, 2147483647, true, 2147483647},
      {u"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {u"2147483648", false, 0, true, 2147483648LL},
      {u"9223372036854775807", false, 0, true, INT64_MAX},
      {u"-9223372036854775808", false, 0, true, INT64_MIN},
      {u"9223372036854775808", false, 0, false, 0},
      {u"", false, 0, false, 0},
      {u" ", false, 0, false, 0},
      {u"-", false, 0, false, 0},
      {u"$", false, 0, false, 0},
      {u"12 ", false, 0, false, 0},
      {u"1a", false, 0, false, 0},
      {u"1.0", false, 0, false, 0},
      {u"$1FFFFFFFF", false, 0, true, 0x1FFFFFFFFLL},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    int32_t V32 = 99;
    int64_t V64 = 99;
    EXPECT_EQ(TryStrToInt(C.Text, V32), C.Ok32);
    if (C.Ok32) {
      EXPECT_EQ(V32, C.V32);
    }
    EXPECT_EQ(TryStrToInt64(C.Text, V64), C.Ok64);
    if (C.Ok64) {
      EXPECT_EQ(V64, C.V64);
    }
  }
  ExpectThrowsWithMessage<EConvertError>([] { StrToInt(u"12x"); },
                                         u"'12x' is not a valid integer value");
  ExpectThrowsWithMessage<EConvertError>([] { StrToInt64(u""); },
                                         u"'' is not a valid integer value");
  ExpectThrowsWithMessage<EConvertError>([] { StrToUInt64(u"-1"); },
                                         u"'-1' is not a valid integer value");
  EXPECT_EQ(StrToUInt64(u"18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(StrToIntDef(u"bad", -5), -5);
}

TEST(SysUtilsTest, IntegerText) {
  EXPECT_EQ(IntToStr(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(UIntToStr(UINT64_MAX), u"18446744073709551615");
  EXPECT_EQ(IntToHex(0xABCu, 6), u"000ABC");
  EXPECT_EQ(IntToHex(0u, 0), u"0");
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false, true), u"False");
  EXPECT_TRUE(StrToBool(u"tRUE"));
  EXPECT_FALSE(StrToBool(u"0"));
  EXPECT_TRUE(StrToBool(u"-1"));
  EXPECT_TRUE(StrToBool(u"0.5"));
  EXPECT_TRUE(StrToBool(u"1e3"));
  EXPECT_FALSE(StrToBool(u"0.0"));
  ExpectThrowsWithMessage<EConvertError>([] { StrToBool(u"yes"); },
                                         u"'yes' is not a valid boolean value");
}

TEST(SysUtilsTest, StringRoutines) {
  EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(TrimRight(u"  a "), u"  a");
  EXPECT_EQ(Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(Pos(u"b", u"abcb", 3), 4);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"z", u"abc"), 0);
  EXPECT_EQ(Copy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(Copy(u"abcdef", 0, 2), u"ab");
  EXPECT_EQ(Copy(u"abcdef", 5, 100), u"ef");
  EXPECT_EQ(Copy(u"abcdef", 7, 1), u"");
  String S = u"abef";
  Insert(u"cd", S, 3);
  EXPECT_EQ(S, u"abcdef");
  Insert(u"!", S, 100);
  EXPECT_EQ(S, u"abcdef!");
  Delete(S, 2, 2);
  EXPECT_EQ(S, u"adef!");
  Delete(S, 0, 2);
  EXPECT_EQ(S, u"adef!");
  EXPECT_EQ(StringReplace(u"a.b.c", u".", u"::", {rfReplaceAll}), u"a::b::c");
  EXPECT_EQ(StringReplace(u"a.b.c", u".", u"::", {}), u"a::b.c");
  EXPECT_EQ(StringReplace(u"xAbxaB", u"ab", u"-", {rfReplaceAll, rfIgnoreCase}), u"x-x-");
  EXPECT_EQ(UpperCase(u"abc-\u00e9"), u"ABC-\u00e9");
  EXPECT_EQ(LowerCase(u"ABC-\u00c9"), u"abc-\u00c9");
  // The locale forms map and fold every letter, not only a to z.
  EXPECT_EQ(AnsiUpperCase(u"abc-\u00e9"), u"ABC-\u00c9");
  EXPECT_EQ(AnsiLowerCase(u"ABC-\u00c9"), u"abc-\u00e9");
  EXPECT_FALSE(SameText(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_TRUE(AnsiSameText(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_NE(AnsiCompareStr(u"\u00e9", u"\u00c9"), 0);
  EXPECT_EQ(CompareText(u"abc", u"ABD"), -1);
  EXPECT_TRUE(SameText(u"Oracle.Direct", u"ORACLE.direct"));
  EXPECT_FALSE(SameText(u"a", u"ab"));
  EXPECT_GT(CompareStr(u"b", u"a"), 0);
}

// Names that differ only in ASCII letter case hash alike; a name with any
// other character has none. The cache gives the hash of the name it is
// asked with after each Reset, and the same answer until the next.
TEST(SysUtilsTest, FoldedNameHashes) {
  uint64_t A = 0, B = 0, C = 0;
  ASSERT_TRUE(FoldNameHash(u"Customer_1", A));
  ASSERT_TRUE(FoldNameHash(u"CUSTOMER_1", B));
  ASSERT_TRUE(FoldNameHash(u"customer_2", C));
  EXPECT_EQ(A, B);
  EXPECT_NE(A, C);
  EXPECT_FALSE(FoldNameHash(u"Größe", A));
  EXPECT_FALSE(FoldNameHash(u"a b", A));

  TFoldedNameHash Cache;
  uint64_t H = 0;
  ASSERT_TRUE(Cache.Get(u"customer_1", H));
  EXPECT_EQ(H, B);
  ASSERT_TRUE(Cache.Get(u"customer_2", H)) << "kept until Reset";
  EXPECT_EQ(H, B);
  Cache.Reset();
  ASSERT_TRUE(Cache.Get(u"customer_2", H));
  EXPECT_EQ(H, C);
  Cache.Reset();
  EXPECT_FALSE(Cache.Get(u"Größe", H));
  EXPECT_FALSE(Cache.Get(u"plain", H)) << "not plain until Reset";
}

TEST(SysUtilsTest, Quoting) {
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  struct Case {
    const char16_t* In;
    const char16_t* Out;
  };
  const Case Cases[] = {
      {u"'abc'", u"abc"}, {u"'ab''c'", u"ab'c"}, {u"abc", u"abc"}, {u"'abc", u"'abc"},
      {u"''", u""},       {u"'a'b", u"a"},       {u"", u""},       {u"'''", u"'"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.In));
    EXPECT_EQ(AnsiDequotedStr(C.In, u'\''), C.Out);
  }
}

TEST(SysUtilsTest, ExceptionsCloneAndRaiseTheirOwnClass) {
  std::unique_ptr<Exception> Kept;
  try {
    throw EConvertError(u"bad %d", {7});
  } catch (...) {
    Kept = AcquireExceptionObject();
  }
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Kept->ClassName(), u"EConvertError");
  EXPECT_STREQ(Kept->what(), "bad 7");
  EXPECT_THROW(Kept->Raise(), EConvertError);
  EXPECT_TRUE(Kept->InheritsFrom(Exception::StaticClass()));
  EXPECT_FALSE(Kept->InheritsFrom(EStreamError::StaticClass()));

  try {
    throw std::runtime_error("plain");
  } catch (...) {
    Kept = AcquireExceptionObject();
  }
  EXPECT_EQ(Kept->Message(), u"plain");
}

TEST(SysUtilsTest, AssertionCarriesUnitAndLine) {
#if RENOVO_ASSERTIONS
  try {
    RENOVO_ASSERT(1 + 1 == 3);
    FAIL() << "assertion did not fire";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.UnitName(), u"SysUtilsTest.cpp");
    EXPECT_EQ(E.Message(),
              u"Assertion failure (SysUtilsTest.cpp, line " + IntToStr(E.Line()) + u")");
  }
#else
  GTEST_SKIP() << "assertions are off in this build";
#endif
}

TEST(SysUtilsTest, OSErrorText) {
  try {
    RaiseLastOSError(2);
    ADD_FAILURE() << "no EOSError raised";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode(), 2);
    EXPECT_EQ(StringToUtf8(E.Message()),
              "System Error.  Code: 2.\n" + StringToUtf8(SysErrorMessage(2)));
  }
}

// A layer's message table: its texts by id while it is registered, formatted
// with arguments; an id no table holds names itself instead of vanishing.
const TMessageText LayerMessages[] = {
    {64900, u"Cannot open %s"},
    {64901, u"%1:s before %0:s"},
};

// Format's float and Variant arguments and StrToBool's float text come from
// units above SysUtils through hooks rtl's Initialize installs; without them
// such an argument is reported, never followed into a null pointer.
TEST(SysUtilsTest, FormatHooksFromAbove) {
  EXPECT_EQ(Format(u"%.1f|%s", {1.25, Variant(7)}), u"1.3|7");
  EXPECT_TRUE(StrToBool(u"0.5"));
  {
    bool (*const TryTextToFloat)(StringView, Extended&) = TryStrToFloat;
    auto Reinstall = ScopeExit([&] { SetFormatHooks({FormatFloatArg, VarToStr, TryTextToFloat}); });
    SetFormatHooks({});
    EXPECT_THROW(Format(u"%f", {1.5}), EAssertionFailed);
    EXPECT_THROW(Format(u"%s", {Variant(7)}), EAssertionFailed);
    EXPECT_THROW(StrToBool(u"0.5"), EAssertionFailed);
    EXPECT_EQ(Format(u"%d %s", {1, u"a"}), u"1 a"); // the rest needs no hook
  }
  EXPECT_EQ(Format(u"%.1f", {1.25}), u"1.3");
}

TEST(SysUtilsTest, MessageTables) {
  EXPECT_TRUE(RegisterMessageTable(LayerMessages));
  EXPECT_EQ(LoadResString(64900), u"Cannot open %s");
  // An id registered twice is reported and keeps its first text.
  static const TMessageText Again[] = {{64900, u"Again"}};
  EXPECT_FALSE(RegisterMessageTable(Again));
  EXPECT_EQ(LoadResString(64900), u"Cannot open %s");
  EXPECT_EQ(FormatRes(64901, {u"a", u"b"}), u"b before a");
  EXPECT_EQ(LoadResString(64902), u"<message 64902>");
  // The runtime's own table is in place beside it.
  EXPECT_EQ(LoadResString(SInvalidInteger), u"'%s' is not a valid integer value");
  UnregisterMessageTable(LayerMessages);
  EXPECT_EQ(FormatRes(64900, {u"x"}), u"<message 64900>");
}

} // namespace
} // namespace renovo
