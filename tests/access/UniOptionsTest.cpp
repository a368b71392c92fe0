// Tests of the option kinds, their validation and their delivery to
// lower-layer objects.
#include "access/UniOptions.h"

#include "testing/TestUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <climits>

namespace renovo {
namespace {

TEST(UniOptionsTest, KindsAcceptAndConvert) {
  const TClassArray None;
  TStringOption Str(u"Charset", 1, None, Variant(u""));
  TIntegerOption Int(u"FetchRows", 2, None, Variant(0));
  TBooleanOption Bool(u"Direct", 3, None, Variant(false));
  static const char16_t* const Names[] = {u"ivIPv4", u"ivIPv6"};
  static const TEnumInfo Info = MakeEnumInfo(u"TIPVersion", Names);
  TEnumeratorOption Enum(u"IPVersion", 4, None, Variant(uint8_t(0)), &Info);
  static const char16_t* const InternalNames[] = {u"_None", u"_Exclusive"};
  static const TEnumInfo InternalInfo = MakeEnumInfo(u"_TLockMode", InternalNames);
  TEnumeratorOption Internal(u"LockMode", 5, None, Variant(uint8_t(0)), &InternalInfo);

  struct Case {
    const TOption* Option;
    const char16_t* Text;
    bool Valid;
    Variant Native;
  };
  const Case Cases[] = {
      {&Str, u" a b ", true, Variant(u" a b ")}, // not trimmed
      {&Str, u"", true, Variant(u"")},
      {&Int, u" 42 ", true, Variant(42)},
      {&Int, u"-2147483647", true, Variant(-2147483647)}, // every integer counts
      {&Int, u"-2147483648", true, Variant(INT32_MIN)},
      {&Int, u"2147483648", false, Variant()},
      {&Int, u"4x2", false, Variant()},
      {&Int, u"", false, Variant()},
      {&Bool, u"TRUE", true, Variant(true)},
      {&Bool, u" false ", true, Variant(false)},
      {&Bool, u"yes", false, Variant()},
      {&Bool, u"", false, Variant()},
      {&Enum, u" ivipv6 ", true, Variant(uint8_t(1))},
      {&Enum, u"ivIPv5", false, Variant()},
      {&Internal, u"exclusive", true, Variant(uint8_t(1))},
      {&Internal, u"_Exclusive", false, Variant()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Option->OptionName() + u"=" + C.Text));
    EXPECT_EQ(C.Option->CheckValue(C.Text), C.Valid);
    if (C.Valid) {
      const Variant V = C.Option->GetAsNative(C.Text);
      EXPECT_EQ(V.VType(), C.Native.VType());
      EXPECT_TRUE(V == C.Native);
    }
  }
  EXPECT_EQ(Int.GetAsString(Variant(-7)), u"-7");
  EXPECT_EQ(Bool.GetAsString(Variant(true)), u"True");
  EXPECT_EQ(Enum.GetAsString(Variant(1)), u"ivIPv6");
  EXPECT_EQ(Internal.GetAsString(Variant(1)), u"Exclusive");

  TStringList Values;
  Internal.GetValuesList(&Values);
  EXPECT_EQ(Values.CommaText(), u"None,Exclusive");
  Values.Clear();
  Bool.GetValuesList(&Values);
  EXPECT_EQ(Values.CommaText(), u"False,True");
}

TEST(UniOptionsTest, ValidateNamesTheValueAndTheOption) {
  TIntegerOption Int(u"FetchRows", 2, {}, Variant(0));
  ExpectThrowsWithMessage<EOptionError>([&] { Int.Validate(u"4x2"); },
                                        u"Invalid value: 4x2 for option FetchRows");
  TBooleanOption Bool(u"Direct", 3, {}, Variant(false));
  ExpectThrowsWithMessage<EOptionError>([&] { Bool.Validate(u""); },
                                        u"Invalid value:  for option Direct");
  // A values list replaces CheckValue.
  TStringOption Mode(u"Mode", 4, {}, Variant(u""));
  Mode.SetOnGetValuesList([](TStrings* List) {
    List->Add(u"Fast");
    List->Add(u"Safe");
  });
  Mode.Validate(u"safe");
  ExpectThrowsWithMessage<EOptionError>([&] { Mode.Validate(u"Slow"); },
                                        u"Invalid value: Slow for option Mode");
}

TEST(UniOptionsTest, ParseOptionString) {
  struct Case {
    const char16_t* Line;
    const char16_t* Prefix;
    const char16_t* Name;
    const char16_t* Value;
  };
  const Case Cases[] = {
      {u"Oracle.Direct=True", u"Oracle", u"Direct", u"True"},
      {u"Direct=a.b", u"", u"Direct", u"a.b"},
      {u"a.b.c=x=y", u"a", u"b.c", u"x=y"},
      {u"Oracle.Direct", u"", u"Oracle.Direct", u""},
      {u"=1", u"", u"", u"1"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Line));
    String Prefix, Name, Value;
    ParseOptionString(C.Line, Prefix, Name, Value);
    EXPECT_EQ(Prefix, C.Prefix);
    EXPECT_EQ(Name, C.Name);
    EXPECT_EQ(Value, C.Value);
  }
}

class UniOptionsImportTest : public ::testing::Test {
protected:
  UniOptionsImportTest() {
    const TClassArray Conn = {TTestConnection::StaticClass()};
    List.Add(std::make_unique<TIntegerOption>(u"Port", 25, Conn, Variant(1521)));
    List.Add(std::make_unique<TBooleanOption>(u"Direct", 1000, Conn, Variant(false)));
    List.Add(std::make_unique<TStringOption>(u"Charset", 1001, Conn, Variant(u"UTF8")));
    List.Add(std::make_unique<TBooleanOption>(
        u"Extended", 1002, TClassArray{TTestConnectionEx::StaticClass()}, Variant(true)));
  }
  void Import(TTestConnection& Conn, std::initializer_list<const char16_t*> Lines) {
    TStringList Source;
    for (const char16_t* L : Lines)
      Source.Add(L);
    List.ImportOptions(&Source, &Conn,
                       [&Conn](int Prop, const Variant& V) { return Conn.SetProp(Prop, V); });
  }
  static std::vector<int> Codes(const TPropLog& Log) {
    std::vector<int> R;
    for (const auto& P : Log)
      R.push_back(P.first);
    return R;
  }
  TOptionsList List{u"Oracle"};
};

TEST_F(UniOptionsImportTest, EmptySourceDeliversDefaultsInNameOrder) {
  TTestConnection Conn;
  Import(Conn, {});
  EXPECT_EQ(Codes(Conn.Props), (std::vector<int>{1001, 1000, 25})); // Charset, Direct, Port
  EXPECT_EQ(Conn.Props[0].second.AsString(), u"UTF8");
  EXPECT_EQ(Conn.Props[2].second.AsInteger(), 1521);

  TStringList Defaults;
  List.ExportDefOptions(&Defaults);
  EXPECT_EQ(Defaults.CommaText(),
            u"Oracle.Charset=UTF8,Oracle.Direct=False,Oracle.Extended=True,Oracle.Port=1521");
}

TEST_F(UniOptionsImportTest, LinesOfThisProviderOrWithoutPrefixAreDelivered) {
  TTestConnection Conn;
  Import(Conn, {u"MySQL.Port=3306", u"oracle.direct=TRUE", u"port= 42 "});
  ASSERT_EQ(Conn.Props.size(), 3u);
  EXPECT_EQ(Conn.Props[1].second.AsBoolean(), true);
  EXPECT_EQ(Conn.Props[2].second.VType(), varInteger);
  EXPECT_EQ(Conn.Props[2].second.AsInteger(), 42); // not the foreign 3306
}

TEST_F(UniOptionsImportTest, ExactClassOnly) {
  TTestConnection Conn;
  TTestConnectionEx ConnEx;
  Import(Conn, {});
  Import(ConnEx, {});
  EXPECT_EQ(Codes(Conn.Props), (std::vector<int>{1001, 1000, 25}));
  EXPECT_EQ(Codes(ConnEx.Props), (std::vector<int>{1002}));
}

// What was delivered before the bad line stays delivered.
TEST_F(UniOptionsImportTest, InvalidLineStopsTheImportInTheMiddle) {
  TTestConnection Conn;
  ExpectThrowsWithMessage<EOptionError>(
      [&] {
        Import(Conn, {u"Oracle.Charset=AL32UTF8", u"Direct=maybe", u"Port=1"});
      },
      u"Invalid value: maybe for option Direct");
  ASSERT_EQ(Codes(Conn.Props), (std::vector<int>{1001}));
  EXPECT_EQ(Conn.Props[0].second.AsString(), u"AL32UTF8");
}

TEST_F(UniOptionsImportTest, AssignHookTakesTheValueInsteadOfSetProp) {
  TObject* Target = nullptr;
  Variant Got;
  List.OptionByName(u"port")->SetOnAssignValue([&](TObject* Obj, const Variant& V) {
    Target = Obj;
    Got = V;
  });
  TTestConnection Conn;
  Import(Conn, {u"Port=7"});
  EXPECT_EQ(Codes(Conn.Props), (std::vector<int>{1001, 1000}));
  EXPECT_EQ(Target, &Conn);
  EXPECT_EQ(Got.AsInteger(), 7);
}

TEST_F(UniOptionsImportTest, LookupByNameCodeAndDeprecatedName) {
  TOption* Charset = List.OptionByName(u"CHARSET");
  ASSERT_NE(Charset, nullptr);
  List.AddDeprecated(u"ClientCharset", Charset);
  EXPECT_EQ(List.OptionByName(u"clientcharset"), Charset);
  EXPECT_EQ(List.OptionByDeprecatedName(u"Charset"), nullptr);
  EXPECT_EQ(List.OptionByCode(1001), Charset);
  EXPECT_EQ(List.OptionByCode(7), nullptr);

  TStringList Source;
  Source.Add(u"Oracle.Port=9");
  EXPECT_EQ(List.GetValueByName(&Source, u"port").AsInteger(), 9);
  EXPECT_EQ(List.GetValueByName(&Source, u"Direct").AsBoolean(), false); // default
  EXPECT_TRUE(List.GetValueByName(&Source, u"Nothing").IsEmpty());

  std::unique_ptr<TOption> Removed = List.Remove(u"Charset");
  EXPECT_EQ(Removed.get(), Charset);
  EXPECT_EQ(List.OptionByName(u"ClientCharset"), nullptr);
  EXPECT_EQ(List.Remove(u"Charset"), nullptr);
}

} // namespace
} // namespace renovo
