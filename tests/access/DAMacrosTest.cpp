// Tests of macros: references found by the lexer, expansion, rescans that
// keep values, owner notification, the typed accessors and the legacy
// streamed value "Data".
#include "access/DAMacros.h"

#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace renovo {
namespace {

// A lexer that, like the Oracle one, allows numeric macro names.
class TNumericMacroParser : public TSQLParser {
  RENOVO_CLASS(TNumericMacroParser)
public:
  TNumericMacroParser() = default;
  bool IsNumericMacroNameAllowed() override { return true; }
};

} // namespace

RENOVO_CLASS_IMPL_CREATABLE(TNumericMacroParser, TSQLParser)

namespace {

std::vector<String> Names(const TMacros& Macros) {
  std::vector<String> Result;
  for (int I = 0; I < Macros.Count(); ++I)
    Result.push_back(Macros[I]->Name());
  return Result;
}

TEST(DAMacrosTest, ScanAndExpandTable) {
  struct Case {
    const char16_t* Text;
    bool Numeric;
    std::vector<String> Names;
    const char16_t* Expanded; // every macro's value is "<" + its name + ">"
  };
  const Case Cases[] = {
      {u"SELECT * FROM &Tab WHERE a = '&x'",
       false,
       {u"Tab"},
       u"SELECT * FROM <Tab> WHERE a = '&x'"},
      {u"SELECT 1", false, {}, u"SELECT 1"},
      {u"SELECT a & b FROM t", false, {}, u"SELECT a & b FROM t"},
      {u"SELECT &a, &A, &b FROM t", false, {u"a", u"b"}, u"SELECT <a>, <a>, <b> FROM t"},
      {u"SELECT 1 -- &c\nFROM &t /* &d */", false, {u"t"}, u"SELECT 1 -- &c\nFROM <t> /* &d */"},
      {u"SELECT * FROM &where", false, {u"where"}, u"SELECT * FROM <where>"},
      // A quoted name is a name with its quotes; case aside, the locale decides.
      {u"SELECT &\"Q x\", &\"q X\" FROM t",
       false,
       {u"\"Q x\""},
       u"SELECT <\"Q x\">, <\"Q x\"> FROM t"},
      {u"SELECT &&x FROM t", false, {}, u"SELECT &&x FROM t"},
      {u"SELECT &", false, {}, u"SELECT &"},
      {u"SELECT &1 FROM t", false, {}, u"SELECT &1 FROM t"},
      {u"SELECT &1 FROM t", true, {u"1"}, u"SELECT <1> FROM t"},
      {u"SELECT &1abc, &2 x FROM t", true, {u"1abc", u"2"}, u"SELECT <1abc>, <2> x FROM t"},
      {u"SELECT &1&t", true, {u"1", u"t"}, u"SELECT <1><t>"},
      // A name belongs to the macro character only when it follows at once.
      {u"SELECT & a, &/*c*/b, & &x FROM t", false, {u"x"}, u"SELECT & a, &/*c*/b, & <x> FROM t"},
      {u"SELECT &1 /**/abc, &2-- c\n FROM t",
       true,
       {u"1", u"2"},
       u"SELECT <1> /**/abc, <2>-- c\n FROM t"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TMacros Macros;
    if (C.Numeric)
      Macros.SetParserClass(TNumericMacroParser::StaticClass());
    Macros.Scan(C.Text);
    EXPECT_EQ(Names(Macros), C.Names);
    for (int I = 0; I < Macros.Count(); ++I)
      Macros[I]->SetValue(u"<" + Macros[I]->Name() + u">");
    String Text = C.Text;
    Macros.Expand(Text);
    EXPECT_EQ(StringToUtf8(Text), StringToUtf8(C.Expanded));
  }
}

TEST(DAMacrosTest, RescansKeepValuesAndNotifyOnlyOnChange) {
  TMacros Macros;
  std::vector<String> Heard; // the macro's name, or "*" for the whole list
  Macros.SetOnChange([&](TMacro* M) { Heard.push_back(M ? M->Name() : u"*"); });

  Macros.Scan(u"SELECT &B, &C FROM t");
  EXPECT_EQ(Heard, std::vector<String>{u"*"});
  Macros.MacroByName(u"b")->SetValue(u"bee");
  Macros.MacroByName(u"C")->SetActive(false);
  EXPECT_EQ(Heard, (std::vector<String>{u"*", u"B", u"C"}));

  Heard.clear();
  Macros.Scan(u"SELECT &a, &b FROM t");
  EXPECT_EQ(Names(Macros), (std::vector<String>{u"a", u"B"})); // B keeps its spelling
  EXPECT_EQ(Macros[1]->Value(), u"bee");
  EXPECT_EQ(Heard, std::vector<String>{u"*"});

  // The same text again, the same value again: nobody hears anything.
  Heard.clear();
  Macros.Scan(u"SELECT &a, &b FROM t");
  Macros[1]->SetValue(u"bee");
  Macros[1]->SetActive(true);
  EXPECT_TRUE(Heard.empty());

  // Changes inside an update bracket are heard once at its end.
  Macros.BeginUpdate();
  Macros[0]->SetValue(u"1");
  Macros[1]->SetValue(u"2");
  Macros.EndUpdate();
  EXPECT_EQ(Heard, std::vector<String>{u"*"});

  // An inactive macro expands to nothing; a deleted one's reference goes.
  Macros[0]->SetActive(false);
  String Text = u"SELECT &a, &b FROM t";
  Macros.Expand(Text);
  EXPECT_EQ(Text, u"SELECT , 2 FROM t");
  Macros.Delete(1);
  Text = u"SELECT &a, &b FROM t";
  Macros.Expand(Text);
  EXPECT_EQ(Text, u"SELECT ,  FROM t");

  // The scanned text expands by the list as it stands: a macro added in
  // front under an old name wins, a renamed one no longer answers; another
  // text is read afresh.
  Macros[0]->SetActive(true);
  Macros[0]->SetName(u"b");
  auto* Front = static_cast<TMacro*>(Macros.Add());
  Front->SetName(u"A");
  Front->SetValue(u"front");
  Front->SetIndex(0);
  Text = u"SELECT &a, &b FROM t";
  Macros.Expand(Text);
  EXPECT_EQ(Text, u"SELECT front, 1 FROM t");
  Text = u"SELECT &b || &a";
  Macros.Expand(Text);
  EXPECT_EQ(Text, u"SELECT 1 || front");

  // A text without the macro character clears the list.
  Macros.Scan(u"SELECT 1");
  EXPECT_EQ(Macros.Count(), 0);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Macros.MacroByName(u"a"); }, u"Macro a not found");
}

TEST(DAMacrosTest, TypedAccessors) {
  struct Case {
    const char16_t* Value;
    const char16_t* AsString;
  };
  const Case Cases[] = {
      {u"'emp'", u"emp"}, {u"  'x'  ", u"x"},       {u"   ", u""}, {u"'x", u"x"}, {u"x'", u"x"},
      {u"''", u""},       {u"\t'a b'\r\n", u"a b"},
  };
  TMacros Macros;
  auto* M = static_cast<TMacro*>(Macros.Add());
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    M->SetValue(C.Value);
    EXPECT_EQ(M->AsString(), C.AsString);
  }
  M->SetAsString(u"emp");
  EXPECT_EQ(M->Value(), u"'emp'");
  EXPECT_EQ(M->AsString(), u"emp");
  M->SetAsString(u"it's");
  EXPECT_EQ(M->Value(), u"'it's'");
  M->SetAsInteger(42);
  EXPECT_EQ(M->Value(), u"42");
  EXPECT_EQ(M->AsInteger(), 42);
  M->SetAsFloat(2.5);
  EXPECT_EQ(M->AsFloat(), 2.5);
  M->SetValue(u"4x2");
  EXPECT_THROW((void)M->AsInteger(), EConvertError);
  EXPECT_EQ(M->Value(), u"4x2");
}

TEST(DAMacrosTest, StreamsTheMacroData) {
  TMacros Macros;
  Macros.Scan(u"SELECT &Cols FROM &Tab &Where");
  Macros[0]->SetValue(u"a, b");
  Macros[1]->SetValue(u"t\u00e9");
  Macros[2]->SetActive(false);
  TMemoryStream Stream;
  Macros.WriteMacroData(Stream);
  Stream.SetPosition(0);
  TMacros Read;
  int Heard = 0;
  Read.SetOnChange([&](TMacro*) { ++Heard; });
  Read.ReadMacroData(Stream);
  EXPECT_TRUE(Read.IsEqual(&Macros));
  EXPECT_EQ(Heard, 1);
  // Cut short: an error, and the list as it was.
  const int64_t Size = Stream.Size();
  for (int64_t Cut = 0; Cut < Size; ++Cut) {
    SCOPED_TRACE(Cut);
    TMemoryStream Short;
    Short.CopyFrom(Stream, 0);
    Short.SetSize(Cut);
    Short.SetPosition(0);
    EXPECT_THROW(Read.ReadMacroData(Short), EReadError);
    EXPECT_TRUE(Read.IsEqual(&Macros));
  }
}

// The legacy value "Data" as older streams wrote it.
std::vector<uint8_t> LegacyRecord(const std::string& Name, const std::string& Value,
                                  int Active /* -1: none */) {
  std::vector<uint8_t> R;
  R.push_back(static_cast<uint8_t>(Name.size()));
  R.insert(R.end(), Name.begin(), Name.end());
  R.push_back(static_cast<uint8_t>(Value.size()));
  R.push_back(static_cast<uint8_t>(Value.size() >> 8));
  R.insert(R.end(), Value.begin(), Value.end());
  if (Active >= 0)
    R.push_back(static_cast<uint8_t>(Active));
  return R;
}

TEST(DAMacrosTest, ReadsTheLegacyData) {
  const std::string Long(1500, 'v');
  struct Case {
    const char* Name;
    std::vector<std::vector<uint8_t>> Parts;
    int Cut;                 // bytes taken off the end
    const char16_t* Message; // nullptr: read
    String A, B;             // the values afterwards
    bool ActiveB;
  };
  const Case Cases[] = {
      {"with Active flags",
       {{0x64, 0}, LegacyRecord("A", "one", 1), LegacyRecord("b", "two", 0)},
       0,
       nullptr,
       u"one",
       u"two",
       false},
      {"without Active flags",
       {{0x01}, LegacyRecord("A", "one", -1), LegacyRecord("B", "", -1)},
       0,
       nullptr,
       u"one",
       u"",
       true},
      {"1500-byte value kept to 1000, the next record in step",
       {{0x64, 0}, LegacyRecord("A", Long, 1), LegacyRecord("B", "two", 0)},
       0,
       nullptr,
       String(1000, u'v'),
       u"two",
       false},
      {"cut inside the second record's value",
       {{0x64, 0}, LegacyRecord("A", "one", 1), {1, 'B', 3, 0, 't'}},
       0,
       u"Macro data ends inside the record of macro 2: 3 more bytes expected, 1 found",
       u"old",
       u"old",
       true},
      {"cut inside a long value",
       {{0x64, 0}, LegacyRecord("A", Long, 1)},
       2,
       u"Macro data ends inside the record of macro 1: 500 more bytes expected, 499 found",
       u"old",
       u"old",
       true},
      {"no macro of the name",
       {{0x64, 0}, LegacyRecord("Z", "one", 1)},
       0,
       u"Macro Z not found",
       u"old",
       u"old",
       true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMacros Macros;
    Macros.Scan(u"SELECT &A FROM &B");
    Macros[0]->SetValue(u"old");
    Macros[1]->SetValue(u"old");
    std::vector<uint8_t> Bytes;
    for (const auto& Part : C.Parts)
      Bytes.insert(Bytes.end(), Part.begin(), Part.end());
    Bytes.resize(Bytes.size() - static_cast<size_t>(C.Cut));
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Stream.SetPosition(0);
    if (C.Message)
      ExpectThrowsWithMessage<Exception>([&] { Macros.ReadData(Stream); }, C.Message);
    else
      Macros.ReadData(Stream);
    EXPECT_EQ(Macros[0]->Value(), C.A);
    EXPECT_EQ(Macros[1]->Value(), C.B);
    EXPECT_EQ(Macros[1]->Active(), C.ActiveB);
  }
}

} // namespace
} // namespace renovo
