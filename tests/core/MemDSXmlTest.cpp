// Tests of the memory data set's XML rowset: a golden document compared byte
// for byte (stream and file forms), every kind of value read back by a real
// XML parser, names that need aliases, and the data set's state around the
// export, also after an error.
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "rtl/DataLinks.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/Fields.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Streams.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"
#include "testing/XmlCheck.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace renovo {
namespace {

TObjectPtr<TMemDataSet> MakeXmlDataSet(std::vector<TTestColumn> Columns,
                                       const std::vector<std::vector<Variant>>& Rows) {
  auto DataSet = MakeObject<TMemDataSet>(nullptr);
  DataSet->SetData(NewTestRecordSet(std::move(Columns), Rows));
  return DataSet;
}

std::string SaveXml(TMemDataSet& DataSet) {
  TMemoryStream Stream;
  DataSet.SaveToXML(Stream);
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

// xmllint's canonical form refuses the rowset's relative namespace
// "#RowsetSchema"; for reading values back it is given an absolute one.
std::vector<TXmlItem> ReadRowset(std::string Xml) {
  const std::string Relative = "xmlns:z='#RowsetSchema'";
  const size_t At = Xml.find(Relative);
  EXPECT_NE(At, std::string::npos);
  if (At != std::string::npos)
    Xml.replace(At, Relative.size(), "xmlns:z='urn:RowsetSchema'");
  return XmlReadBack(Xml);
}

// A rowset as a reader sees it: each attribute name with the field name the
// schema gives it (rs:name, else name), and each row's attributes by field
// name.
struct TReadRowset {
  std::map<std::string, std::string> FieldOfAttribute;
  std::vector<std::map<std::string, std::string>> Rows;
};

TReadRowset ParseRowset(const std::string& Xml) {
  TReadRowset Result;
  std::string Attribute;
  std::map<std::string, std::string> Row;
  for (const TXmlItem& Item : ReadRowset(Xml)) {
    if (Item.Name == "s:AttributeType@name") {
      Attribute = Item.Value;
      Result.FieldOfAttribute[Attribute] = Item.Value;
    } else if (Item.Name == "s:AttributeType@rs:name") {
      Result.FieldOfAttribute[Attribute] = Item.Value;
    } else if (Item.Name.rfind("z:row@", 0) == 0) {
      const std::string Name = Item.Name.substr(6);
      EXPECT_EQ(Result.FieldOfAttribute.count(Name), 1u) << Name << " is not in the schema";
      Row[Result.FieldOfAttribute[Name]] = Item.Value;
    } else if (Item.Name == "z:row") {
      Result.Rows.push_back(std::move(Row));
      Row.clear();
    }
  }
  return Result;
}

const char GoldenRowset[] =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
    "  <s:Schema id='RowsetSchema'>\r\n"
    "    <s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
    "      <s:AttributeType name='ID' rs:number='1' rs:nullable='true' rs:writeunknown='true' "
    "rs:basecolumn='ID'>\r\n"
    "        <s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='c2' rs:name='ORDER DATE' rs:number='2' rs:nullable='true' "
    "rs:writeunknown='true' rs:basecolumn='ORDER DATE'>\r\n"
    "        <s:datatype dt:type='datetime' rs:dbtype='variantdate' dt:maxLength='8' "
    "rs:scale='0' rs:precision='0' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='c1' rs:number='3' rs:nullable='true' rs:writeunknown='true' "
    "rs:basecolumn='c1'>\r\n"
    "        <s:datatype dt:type='string' dt:maxLength='10' rs:dbtype='str' "
    "rs:fixedlength='true' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='c3' rs:name='Gr\xC3\xB6\xC3\x9F"
    "e' rs:number='4' rs:nullable='true' rs:writeunknown='true' rs:basecolumn='Gr\xC3\xB6\xC3\x9F"
    "e'>\r\n"
    "        <s:datatype dt:type='string' dt:maxLength='8' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='PRICE' rs:number='5' rs:nullable='true' rs:writeunknown='true' "
    "rs:basecolumn='PRICE'>\r\n"
    "        <s:datatype dt:type='float' dt:maxLength='8' rs:precision='0' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='FLAG' rs:number='6' rs:nullable='true' rs:writeunknown='true' "
    "rs:basecolumn='FLAG'>\r\n"
    "        <s:datatype dt:type='boolean' dt:maxLength='2' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:AttributeType name='DATA' rs:number='7' rs:nullable='true' rs:writeunknown='true' "
    "rs:basecolumn='DATA'>\r\n"
    "        <s:datatype dt:type='bin.hex' dt:maxLength='4' />\r\n"
    "      </s:AttributeType>\r\n"
    "      <s:extends type='rs:rowbase' />\r\n"
    "    </s:ElementType>\r\n"
    "  </s:Schema>\r\n"
    "  <rs:data>\r\n"
    "    <z:row ID='1' c2='1999-01-05T07:08:09' c1='A&#x26;B' c3='gr\xC3\xBCn' PRICE='1.5' "
    "FLAG='True' DATA='00FF' />\r\n"
    "    <z:row>\r\n"
    "    </z:row>\r\n"
    "    <z:row ID='2' c3='' />\r\n"
    "  </rs:data>\r\n"
    "</xml>";

TEST(MemDSXmlTest, TheRowsetIsWrittenByteForByte) {
  // A comma as the process's decimal separator: numbers keep their ".".
  const Char Separator = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  auto RestoreSeparator = ScopeExit([&] { FormatSettings.DecimalSeparator = Separator; });

  // "ORDER DATE" and "Größe" need aliases, and "c1" is a field's own name.
  auto DataSet = MakeXmlDataSet(
      {{u"ID", dtInt32},
       {u"ORDER DATE", dtDateTime},
       {u"c1", dtAStr, 10, 0, /*Fixed=*/true},
       {u"Gr\u00F6\u00DFe", dtWStr, 8},
       {u"PRICE", dtFloat},
       {u"FLAG", dtBool},
       {u"DATA", dtVarBytes, 4}},
      {{Variant(1), Variant::FromDate(EncodeDate(1999, 1, 5) + EncodeTime(7, 8, 9, 0)),
        Variant(u"A&B"), Variant(u"gr\u00FCn"), Variant(1.5), Variant(true),
        ByteArray({0x00, 0xFF})},
       {},
       {Variant(2), Null(), Null(), Variant(u"")}});

  std::string Xml = SaveXml(*DataSet);
  const std::string Golden = GoldenRowset;
  EXPECT_EQ(Xml, Golden);
  if (XmllintAvailable()) {
    EXPECT_EQ(XmllintErrors(Xml), "");
  }

  TTempDir Dir;
  const String Path = Dir.File(u"rowset.xml");
  WriteFileBytes(Path, std::string(100000, 'x')); // emptied first
  DataSet->SaveToXML(Path);
  EXPECT_EQ(ReadFileBytes(Path), Golden);

  // Without rows: rs:data is empty.
  auto Empty = MakeXmlDataSet({{u"ID", dtInt32}}, {});
  Xml = SaveXml(*Empty);
  EXPECT_NE(Xml.find("  <rs:data>\r\n  </rs:data>\r\n</xml>"), std::string::npos) << Xml;
  if (!XmllintAvailable())
    GTEST_SKIP() << MissingTool("xmllint", XmllintMissing) << " (documents compared)";
}

TEST(MemDSXmlTest, EveryValueReadsBackUnchanged) {
  if (!XmllintAvailable())
    GTEST_SKIP() << MissingTool("xmllint", XmllintMissing);
  TBytes AllBytes(256);
  String AllHex;
  for (int I = 0; I < 256; ++I) {
    AllBytes[I] = static_cast<uint8_t>(I);
    AllHex += IntToHex(static_cast<uint64_t>(I), 2);
  }
  TSQLTimeStamp Stamp{};
  Stamp.Year = 2024;
  Stamp.Month = 2;
  Stamp.Day = 29;
  Stamp.Hour = 13;
  Stamp.Minute = 14;
  Stamp.Second = 15;
  Stamp.Fractions = 123;
  struct TCase {
    TTestColumn Column;
    Variant Value;
    String Text; // what the reader gets
  };
  const TCase Cases[] = {
      {{u"INT64 MIN", dtInt64}, Variant(INT64_MIN), u"-9223372036854775808"},
      {{u"INT64_MAX", dtInt64}, Variant(INT64_MAX), u"9223372036854775807"},
      {{u"UINT64 MAX", dtUInt64}, Variant(UINT64_MAX), u"18446744073709551615"},
      {{u"INT8", dtInt8}, Variant(int8_t{-128}), u"-128"},
      {{u"UINT32", dtUInt32}, Variant(UINT32_MAX), u"4294967295"},
      {{u"DOUBLE MAX", dtFloat}, Variant(DBL_MAX), u"1.7976931348623157E308"},
      {{u"DOUBLE TINY", dtFloat}, Variant(-DBL_TRUE_MIN), u"-4.94065645841247E-324"},
      {{u"POINT THREE", dtFloat}, Variant(0.1 + 0.2), u"0.30000000000000004"},
      {{u"FIXED 7,2", dtFloat, 7, 2}, Variant(-12345.678), u"-12345.68"},
      {{u"SINGLE", dtSingle}, Variant(0.1f), u"0.1"},
      {{u"SINGLE MAX", dtSingle}, Variant(FLT_MAX), u"3.4028235E38"},
      {{u"CURRENCY MIN", dtBCD},
       Variant(Currency::FromScaled(INT64_MIN)),
       u"-922337203685477.5808"},
      {{u"FMTBCD", dtFMTBCD, 34, 9},
       Variant(StrToBcd(u"-1234567890123456789012345.123456789")),
       u"-1234567890123456789012345.123456789"},
      {{u"FIRST DAY", dtDate}, Variant::FromDate(EncodeDate(1, 1, 1)), u"0001-01-01"},
      {{u"LAST DAY", dtDate}, Variant::FromDate(EncodeDate(9999, 12, 31)), u"9999-12-31"},
      {{u"TIME", dtTime}, Variant::FromDate(EncodeTime(23, 59, 59, 999)), u"23:59:59.999"},
      {{u"STAMP", dtSQLTimeStamp}, Variant(Stamp), u"2024-02-29T13:14:15.123"},
      {{u"BOOL", dtBool}, Variant(false), u"False"},
      {{u"BYTES", dtVarBytes, 256}, ByteArray(AllBytes), AllHex},
      {{u"BLOB", dtBlob}, ByteArray(AllBytes), AllHex},
      {{u"EMPTY", dtAStr, 10}, Variant(u""), u""},
      {{u"name with blanks", dtWStr, 40},
       Variant(u"a\tb\r\nc\rd 'q' \"d\" <e> &f ]]>"),
       u"a\tb\r\nc\rd 'q' \"d\" <e> &f ]]>"},
      {{u"Gr\u00FC\u00DFe \u6F22\u5B57", dtWStr, 20},
       Variant(u"Gr\u00FC\u00DFe \u6F22\u5B57 \xD83D\xDE00"),
       u"Gr\u00FC\u00DFe \u6F22\u5B57 \xD83D\xDE00"},
      {{u"MEMO", dtWideMemo}, Variant(u"line 1\r\nline 2\n"), u"line 1\r\nline 2\n"},
      // XML cannot carry these: each becomes U+FFFD.
      {{u"CONTROL", dtWStr, 10}, Variant(u"a\u0001b\xD800"), u"a\uFFFDb\uFFFD"},
      {{u"NOTHING", dtInt32}, Null(), u""},
  };
  std::vector<TTestColumn> Columns;
  std::vector<Variant> Values;
  for (const TCase& C : Cases) {
    Columns.push_back(C.Column);
    Values.push_back(C.Value);
  }
  auto DataSet = MakeXmlDataSet(Columns, {Values, {}});
  const std::string Xml = SaveXml(*DataSet);
  ASSERT_EQ(XmllintErrors(Xml), "");
  const TReadRowset Read = ParseRowset(Xml);
  ASSERT_EQ(Read.Rows.size(), 2u);
  EXPECT_TRUE(Read.Rows[1].empty());
  const std::map<std::string, std::string>& Row = Read.Rows[0];
  for (const TCase& C : Cases) {
    const std::string Name = StringToUtf8(C.Column.Name);
    SCOPED_TRACE(Name);
    const auto It = Row.find(Name);
    if (VarIsNull(C.Value)) {
      EXPECT_EQ(It, Row.end());
      continue;
    }
    ASSERT_NE(It, Row.end());
    EXPECT_EQ(It->second, StringToUtf8(C.Text));
  }
  // Floats read back as the same numbers.
  for (const TCase& C : Cases) {
    if (C.Column.DataType != dtFloat || C.Column.Scale != 0)
      continue;
    SCOPED_TRACE(StringToUtf8(C.Column.Name));
    double Back = 0;
    ASSERT_TRUE(TryStrToFloat(C.Text, Back, TFormatSettings::Create()));
    EXPECT_EQ(Back, C.Value.AsDouble());
  }
}

TEST(MemDSXmlTest, NamesNeedAliasesUnlessPlain) {
  struct TCase {
    const char16_t* Name;
    bool Plain;
  };
  for (const TCase& C : {TCase{u"ID", true},
                         {u"_a9", true},
                         {u"a_B_c", true},
                         {u"", false},
                         {u"9A", false},
                         {u"ORDER DATE", false},
                         {u"A-B", false},
                         {u"x:y", false},
                         {u"\u00C4RGER", false}}) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(IsPlainXMLName(C.Name), C.Plain);
  }
  // "xmlns" would declare a namespace, so it takes an alias too.
  auto DataSet = MakeXmlDataSet({{u"xmlns", dtInt32}}, {{Variant(7)}});
  const std::string Xml = SaveXml(*DataSet);
  EXPECT_NE(Xml.find("<s:AttributeType name='c1' rs:name='xmlns'"), std::string::npos) << Xml;
  EXPECT_NE(Xml.find("<z:row c1='7' />"), std::string::npos) << Xml;
}

TEST(MemDSXmlTest, TheDataSetComesBackToItsStateAndRow) {
  auto DataSet = MakeXmlDataSet(
      {{u"ID", dtInt32}, {u"NAME", dtAStr, 10}},
      {{Variant(1), Variant(u"a")}, {Variant(2), Variant(u"b")}, {Variant(3), Variant(u"c")}});
  auto Source = MakeObject<TDataSource>(nullptr);
  Source->SetDataSet(DataSet.get());
  int Changes = 0;
  Source->SetOnDataChange([&](TObject*, TField*) { ++Changes; });

  // Closed: opened for the export and closed again.
  EXPECT_NE(SaveXml(*DataSet).find("ID='3'"), std::string::npos);
  EXPECT_FALSE(DataSet->Active());

  // Open: back on its row; the controls heard nothing of the walk.
  DataSet->Open();
  DataSet->MoveBy(1);
  Changes = 0;
  SaveXml(*DataSet);
  EXPECT_TRUE(DataSet->Active());
  EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_LE(Changes, 1);

  // A type the rowset has no data type for: the error reaches the caller and
  // the data set is restored all the same.
  TSharedRef<TTestObjectType> Type(new TTestObjectType(u"POINT_T", dtObject));
  Type->Add(u"X", dtInt32);
  auto Objects = MakeXmlDataSet({{u"ID", dtInt32}, {u"P", dtObject, 0, 0, false, Type.Get()}},
                                {{Variant(1), Null()}});
  for (bool Open : {false, true}) {
    SCOPED_TRACE(Open);
    Objects->SetActive(Open);
    ExpectThrowsWithMessage<EDatabaseError>([&] { SaveXml(*Objects); },
                                            LoadResString(SDataTypeNotSupported));
    EXPECT_EQ(Objects->Active(), Open);
    EXPECT_FALSE(Objects->ControlsDisabled());
  }
}

} // namespace
} // namespace renovo
