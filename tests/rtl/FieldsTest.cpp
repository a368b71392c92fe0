// Tests of the field classes: conversions between their types and text,
// numbers, dates and Variants, range checks, and the errors they raise.
#include "rtl/Fields.h"

#include "rtl/Dates.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/FloatText.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestUtils.h"

#include <cstring>
#include <functional>
#include <memory>

namespace renovo {
namespace {

// One record with a field of each scalar type, being edited.
class FieldsTest : public testing::Test {
protected:
  void SetUp() override {
    DS.SetName(u"Values");
    TFieldDefs* Defs = DS.FieldDefs();
    Defs->Add(u"S", ftString, 10);
    Defs->Add(u"W", ftWideString, 10);
    Defs->Add(u"I", ftInteger);
    Defs->Add(u"SI", ftSmallint);
    Defs->Add(u"WD", ftWord);
    Defs->Add(u"LI", ftLargeint);
    Defs->Add(u"F", ftFloat);
    Defs->Add(u"SG", ftSingle);
    Defs->Add(u"C", ftCurrency);
    Defs->Add(u"BCD", ftBCD, 2);
    Defs->Add(u"FMT", ftFMTBcd, 3);
    Defs->Items(Defs->Count() - 1)->SetPrecision(10);
    Defs->Add(u"B", ftBoolean);
    Defs->Add(u"D", ftDate);
    Defs->Add(u"T", ftTime);
    Defs->Add(u"DT", ftDateTime);
    Defs->Add(u"TS", ftTimeStamp);
    Defs->Add(u"BY", ftBytes, 4);
    Defs->Add(u"VB", ftVarBytes, 4);
    DS.Open();
    DS.Append();
  }
  TField* F(const char16_t* Name) { return DS.FieldByName(Name); }

  TObjectPtr<TArrayDataSet> DSHolder = MakeObject<TArrayDataSet>(nullptr);

  TArrayDataSet& DS = *DSHolder;
};

const TDateTime March15 = EncodeDate(2024, 3, 15);
const TDateTime Afternoon = EncodeTime(13, 45, 10, 0);

TEST_F(FieldsTest, WritesAndReadsByTheValueRules) {
  struct Case {
    const char16_t* Field;
    std::function<void(TField*)> Write;
    const char16_t* Text; // AsString afterwards
  };
  const Case Cases[] = {
      {u"S", [](TField* F) { F->SetAsInteger(7); }, u"7"},
      {u"S", [](TField* F) { F->SetAsFloat(1.5); }, u"1.5"},
      {u"S", [](TField* F) { F->SetAsString(u"abcdefghijkl"); }, u"abcdefghij"},
      {u"S", [](TField* F) { F->SetAsBoolean(true); }, u"T"},
      {u"W", [](TField* F) { F->SetAsString(u"h\u00e9llo \u4e16"); }, u"h\u00e9llo \u4e16"},
      {u"I", [](TField* F) { F->SetAsString(u"42"); }, u"42"},
      {u"I", [](TField* F) { F->SetAsString(u"$1F"); }, u"31"},
      {u"I", [](TField* F) { F->SetAsFloat(2.5); }, u"2"},
      {u"I", [](TField* F) { F->SetAsFloat(3.5); }, u"4"},
      {u"I", [](TField* F) { F->SetValue(Variant(u"12")); }, u"12"},
      {u"I", [](TField* F) { F->SetAsCurrency(StrToCurr(u"7.5")); }, u"8"},
      {u"SI", [](TField* F) { F->SetAsInteger(-32768); }, u"-32768"},
      {u"LI", [](TField* F) { F->SetAsString(u"9223372036854775807"); }, u"9223372036854775807"},
      {u"F", [](TField* F) { F->SetAsString(u"1.25"); }, u"1.25"},
      {u"F", [](TField* F) { F->SetAsFloat(0.1); }, u"0.1"},
      {u"F", [](TField* F) { F->SetValue(Variant(u"1E3")); }, u"1000"},
      {u"SG", [](TField* F) { F->SetAsFloat(1.1); }, u"1.1"},
      {u"C", [](TField* F) { F->SetAsCurrency(StrToCurr(u"12.5")); }, u"12.5"},
      {u"BCD", [](TField* F) { F->SetAsString(u"1.239"); }, u"1.24"},
      {u"BCD", [](TField* F) { F->SetAsFloat(-0.005); }, u"-0.01"},
      {u"FMT", [](TField* F) { F->SetAsString(u"12.34567"); }, u"12.346"},
      {u"FMT", [](TField* F) { F->SetAsInteger(5); }, u"5"},
      {u"B", [](TField* F) { F->SetAsString(u"t"); }, u"True"},
      {u"B", [](TField* F) { F->SetAsString(u"FALSE"); }, u"False"},
      {u"B", [](TField* F) { F->SetValue(Variant(1)); }, u"True"},
      {u"D", [](TField* F) { F->SetAsString(u"3/15/2024"); }, u"3/15/2024"},
      {u"D", [](TField* F) { F->SetAsDateTime(March15 + Afternoon); }, u"3/15/2024"},
      {u"T", [](TField* F) { F->SetAsString(u"13:45:10"); }, u"1:45:10 PM"},
      {u"T", [](TField* F) { F->SetAsDateTime(March15 + Afternoon); }, u"1:45:10 PM"},
      {u"DT", [](TField* F) { F->SetAsDateTime(March15 + Afternoon); }, u"3/15/2024 1:45:10 PM"},
      {u"DT", [](TField* F) { F->SetValue(Variant(u"3/15/2024")); }, u"3/15/2024"},
      {u"TS", [](TField* F) { F->SetAsDateTime(March15 + Afternoon); }, u"3/15/2024 1:45:10 PM"},
      {u"BY",
       [](TField* F) {
         F->SetAsBytes({0x41, 0x42, 0x43, 0x44});
       },
       u"ABCD"},
      {u"VB", [](TField* F) { F->SetAsString(u"xyz"); }, u"xyz"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Field) + " -> " + StringToUtf8(C.Text));
    TField* Field = F(C.Field);
    C.Write(Field);
    EXPECT_EQ(Field->AsString(), C.Text);
    EXPECT_FALSE(Field->IsNull());
  }
}

TEST_F(FieldsTest, ReadsEachTypeAsTheOthers) {
  F(u"S")->SetAsString(u"12");
  EXPECT_EQ(F(u"S")->AsInteger(), 12);
  EXPECT_EQ(F(u"S")->AsFloat(), 12.0);
  F(u"S")->SetAsString(u"yes");
  EXPECT_TRUE(F(u"S")->AsBoolean());
  ExpectThrowsWithMessage<EConvertError>([&] { F(u"S")->AsInteger(); },
                                         u"'yes' is not a valid integer value");

  F(u"F")->SetAsFloat(2.5);
  EXPECT_EQ(F(u"F")->AsInteger(), 2) << "a tie rounds to even";
  EXPECT_EQ(F(u"F")->AsCurrency(), StrToCurr(u"2.5"));
  F(u"BCD")->SetAsString(u"3.5");
  EXPECT_EQ(F(u"BCD")->AsInteger(), 4);
  EXPECT_EQ(F(u"BCD")->AsFloat(), 3.5);
  EXPECT_EQ(BcdToStr(F(u"BCD")->AsBCD()), u"3.5");
  F(u"DT")->SetAsDateTime(March15 + Afternoon);
  EXPECT_DOUBLE_EQ(F(u"DT")->AsFloat(), March15 + Afternoon);
  EXPECT_EQ(F(u"DT")->AsSQLTimeStamp().Hour, 13);
  F(u"D")->SetAsDateTime(March15 + Afternoon);
  EXPECT_EQ(F(u"D")->AsDateTime(), March15);
  F(u"T")->SetAsDateTime(March15 + Afternoon);
  EXPECT_NEAR(F(u"T")->AsDateTime(), Afternoon, 1e-9);
  F(u"TS")->SetAsString(u"3/15/2024 10:00");
  EXPECT_EQ(F(u"TS")->AsSQLTimeStamp(), (TSQLTimeStamp{2024, 3, 15, 10, 0, 0, 0}));
  F(u"I")->SetAsInteger(-7);
  EXPECT_EQ(F(u"I")->AsLargeInt(), -7);
  EXPECT_EQ(F(u"I")->AsFloat(), -7.0);
  EXPECT_EQ(F(u"BY")->AsBytes(), TBytes());
  F(u"BY")->SetAsBytes({1, 2});
  EXPECT_EQ(F(u"BY")->AsBytes(), (TBytes{1, 2, 0, 0})) << "fixed size, padded";
  F(u"VB")->SetAsBytes({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(F(u"VB")->AsBytes(), (TBytes{1, 2, 3, 4})) << "cut to the size";
}

TEST_F(FieldsTest, VariantKindsFollowTheFieldType) {
  struct Case {
    const char16_t* Field;
    Variant Value;
    TVarType Kind;
  };
  const Case Cases[] = {
      {u"S", Variant(u"a"), varString},
      {u"W", Variant(u"a"), varUString},
      {u"I", Variant(1), varInteger},
      {u"SI", Variant(1), varSmallint},
      {u"WD", Variant(1), varWord},
      {u"LI", Variant(1), varInt64},
      {u"F", Variant(1), varDouble},
      {u"BCD", Variant(1), varCurrency},
      {u"FMT", Variant(1), varFMTBcd},
      {u"B", Variant(true), varBoolean},
      {u"D", Variant::FromDate(March15), varDate},
      {u"TS", Variant::FromDate(March15), varSQLTimeStamp},
      {u"BY", Variant(u"ab"), varArray | varByte},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Field));
    TField* Field = F(C.Field);
    Field->SetValue(C.Value);
    EXPECT_EQ(VarType(Field->Value()), C.Kind);
    Field->SetValue(Null());
    EXPECT_TRUE(Field->IsNull());
    EXPECT_TRUE(Field->Value().IsNull());
    EXPECT_EQ(Field->AsString(), u"");
  }
  // Null reads as the zero of every kind.
  EXPECT_EQ(F(u"I")->AsInteger(), 0);
  EXPECT_EQ(F(u"F")->AsFloat(), 0.0);
  EXPECT_FALSE(F(u"B")->AsBoolean());
  EXPECT_EQ(F(u"DT")->AsDateTime(), 0.0);
  EXPECT_EQ(F(u"BCD")->AsCurrency(), Currency());
}

TEST_F(FieldsTest, BadValuesRaiseErrorsNamingTheField) {
  struct Case {
    const char16_t* Field;
    std::function<void(TField*)> Write;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"I", [](TField* F) { F->SetAsString(u"4x"); },
       u"'4x' is not a valid integer value for field 'I'"},
      {u"I", [](TField* F) { F->SetValue(Variant(u"abc")); }, u"Invalid value for field 'I'"},
      {u"I", [](TField* F) { F->SetAsDateTime(0); }, u"Cannot access field 'I' as type DateTime"},
      {u"I", [](TField* F) { F->AsBoolean(); }, u"Cannot access field 'I' as type Boolean"},
      {u"SI", [](TField* F) { F->SetAsInteger(40000); },
       u"40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {u"WD", [](TField* F) { F->SetAsInteger(-1); },
       u"-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {u"F", [](TField* F) { F->SetAsString(u"1,5"); },
       u"'1,5' is not a valid floating point value for field 'F'"},
      {u"SG", [](TField* F) { F->SetAsFloat(1e300); },
       u"1E300 is not a valid value for field 'SG'. The allowed range is "
       u"-3.40282346638529E38 to 3.40282346638529E38"},
      {u"BCD", [](TField* F) { F->SetAsString(u"x"); },
       u"'x' is not a valid floating point value for field 'BCD'"},
      {u"B", [](TField* F) { F->SetAsString(u"maybe"); },
       u"'maybe' is not a valid boolean value for field 'B'"},
      {u"D", [](TField* F) { F->SetAsBoolean(true); }, u"Cannot access field 'D' as type Boolean"},
      {u"BY", [](TField* F) { F->SetAsInteger(1); }, u"Cannot access field 'BY' as type Integer"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    ExpectThrowsWithMessage<EDatabaseError>([&] { C.Write(F(C.Field)); }, C.Message);
  }
  // The runtime's own errors pass through.
  ExpectThrowsWithMessage<EConvertError>([&] { F(u"DT")->SetAsString(u"31/31/2024"); },
                                         u"'31/31/2024' is not a valid date and time");
  ExpectThrowsWithMessage<EBcdOverflowException>([&] { F(u"FMT")->SetAsString(u"12345678.9"); },
                                                 u"BCD overflow");
  EXPECT_TRUE(F(u"FMT")->IsNull()) << "nothing stored after an error";
}

TEST_F(FieldsTest, MinAndMaxValuesLimitWrites) {
  auto* I = dynamic_cast<TIntegerField*>(F(u"I"));
  ASSERT_NE(I, nullptr);
  I->SetMinValue(1);
  I->SetMaxValue(10);
  I->SetAsInteger(10);
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { I->SetAsInteger(11); },
      u"11 is not a valid value for field 'I'. The allowed range is 1 to 10");
  EXPECT_EQ(I->AsInteger(), 10);

  auto* Fl = dynamic_cast<TFloatField*>(F(u"F"));
  ASSERT_NE(Fl, nullptr);
  Fl->SetMinValue(0.5);
  Fl->SetMaxValue(1.5);
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Fl->SetAsString(u"2"); },
      u"2 is not a valid value for field 'F'. The allowed range is 0.5 to 1.5");

  // Text writes of the empty text clear a non-text field.
  I->SetAsString(u"");
  EXPECT_TRUE(I->IsNull());
}

// A data set may keep ftBCD values as Currency rather than as a TBcd: its
// field reads give 8 bytes, and it converts them itself.
class TCurrencyBcdDataSet : public TArrayDataSet {
public:
  using TArrayDataSet::TArrayDataSet;
  using TDataSet::GetFieldData;
  bool GetFieldData(TField* Field, void* Buffer) override {
    if (Field->DataType() != ftBCD || !Buffer)
      return TArrayDataSet::GetFieldData(Field, Buffer);
    TBcd Bcd;
    if (!TArrayDataSet::GetFieldData(Field, &Bcd))
      return false;
    Currency C;
    BCDToCurr(Bcd, C);
    std::memcpy(Buffer, &C, sizeof(C));
    return true;
  }
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override {
    if (Field->DataType() == ftBCD && !ToNative)
      std::memcpy(Dest, Source, sizeof(Currency));
    else
      TArrayDataSet::DataConvert(Field, Source, Dest, ToNative);
  }
};

TEST(FieldsBcdTest, BcdValuesReadThroughCurrencyWhateverTheNativeForm) {
  auto DSHolder = MakeObject<TCurrencyBcdDataSet>(nullptr);
  TCurrencyBcdDataSet& DS = *DSHolder;
  DS.FieldDefs()->Add(u"AMOUNT", ftBCD, 2);
  DS.FieldDefs()->Add(u"WIDE", ftBCD, 20); // more decimals than a Currency holds
  DS.Open();
  DS.Append();
  TField* Amount = DS.FieldByName(u"AMOUNT");
  Amount->SetAsString(u"12.345");
  EXPECT_EQ(Amount->AsString(), u"12.35");
  EXPECT_EQ(BcdToStr(Amount->AsBCD()), u"12.35");
  TField* Wide = DS.FieldByName(u"WIDE");
  Wide->SetAsString(u"922337203685477.5807");
  EXPECT_EQ(BcdToStr(Wide->AsBCD()), u"922337203685477.5807");
  Wide->Clear();
  EXPECT_EQ(Wide->AsBCD().Precision, 0) << "null reads as zero";
}

TEST_F(FieldsTest, DefaultFieldClassesAndSizes) {
  struct Case {
    const char16_t* Field;
    TClass Class;
    int DataSize;
  };
  const Case Cases[] = {
      {u"S", TStringField::StaticClass(), 11},   {u"W", TWideStringField::StaticClass(), 22},
      {u"I", TIntegerField::StaticClass(), 4},   {u"SI", TSmallintField::StaticClass(), 2},
      {u"WD", TWordField::StaticClass(), 2},     {u"LI", TLargeintField::StaticClass(), 8},
      {u"F", TFloatField::StaticClass(), 8},     {u"SG", TSingleField::StaticClass(), 4},
      {u"C", TCurrencyField::StaticClass(), 8},  {u"BCD", TBCDField::StaticClass(), 34},
      {u"FMT", TFMTBCDField::StaticClass(), 34}, {u"B", TBooleanField::StaticClass(), 2},
      {u"D", TDateField::StaticClass(), 4},      {u"T", TTimeField::StaticClass(), 4},
      {u"DT", TDateTimeField::StaticClass(), 8}, {u"TS", TSQLTimeStampField::StaticClass(), 16},
      {u"BY", TBytesField::StaticClass(), 4},    {u"VB", TVarBytesField::StaticClass(), 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Field));
    EXPECT_EQ(F(C.Field)->ClassType(), C.Class);
    EXPECT_EQ(F(C.Field)->DataSize(), C.DataSize);
  }
  EXPECT_EQ(FieldDataSize(ftVariant, 0), static_cast<int>(sizeof(Variant)));
  EXPECT_EQ(FieldDataSize(ftReference, 0), PointerSize);
  EXPECT_EQ(FieldDataSize(ftCustomTimeStampOffset, 0), FieldDataSize(ftTimeStampOffset, 0));
  EXPECT_EQ(FieldTypeName(ftSingle), u"Single");
  EXPECT_EQ(FieldTypeName(ftCustomTimeStampOffset), u"Unknown(99)");
  EXPECT_EQ(static_cast<int>(ftTimeStampOffset), 49);
}

} // namespace
} // namespace renovo
