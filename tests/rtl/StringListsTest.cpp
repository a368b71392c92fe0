// Tests of TStrings and TStringList.
#include "rtl/StringLists.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

// The lines of L joined by "|", for compact expectations.
static std::string Lines(const TStrings& L) {
  std::string R;
  for (int I = 0; I < L.Count(); ++I)
    R += (I ? "|" : "") + StringToUtf8(L.Strings(I));
  return R;
}

TEST(StringListsTest, NamesAndValues) {
  TStringList L;
  L.SetText(u"Server=host:1521/orcl\r\nUser Name=scott\r\nPassword=\r\nOracle.Direct=True\r\n"
            u"Data=a=b\r\nNoSeparator\r\nuser name=second\r\n=anon\r\n");
  struct Case {
    const char16_t* Name;
    int Index;
    const char* Value;
  };
  const Case Cases[] = {
      {u"server", 0, "host:1521/orcl"}, // names compare without letter case
      {u"USER NAME", 1, "scott"},       // the first of repeated names
      {u"Password", 2, ""},             // present with an empty value
      {u"Oracle.Direct", 3, "True"},
      {u"Data", 4, "a=b"},      // "=" inside the value
      {u"NoSeparator", -1, ""}, // a line without "=" has no name
      {u"", 7, "anon"},
      {u"Missing", -1, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(L.IndexOfName(C.Name), C.Index);
    EXPECT_EQ(StringToUtf8(L.Values(C.Name)), C.Value);
  }
  EXPECT_EQ(L.Names(4), u"Data");
  EXPECT_EQ(L.Names(5), u"");
  EXPECT_EQ(L.ValueFromIndex(4), u"a=b");
  EXPECT_EQ(L.ValueFromIndex(5), u"");

  L.SetNameValueSeparator(u':');
  EXPECT_EQ(L.Values(u"Server=host"), u"1521/orcl");
}

TEST(StringListsTest, ValuesSetter) {
  TStringList L;
  L.SetCommaText(u"A=1,B=2,C=3");
  struct Step {
    const char16_t* Name;
    const char16_t* Value;
    const char* Lines;
  };
  const Step Steps[] = {
      {u"b", u"20", "A=1|b=20|C=3"},    // replaced in place, name as given
      {u"D", u"4", "A=1|b=20|C=3|D=4"}, // appended
      {u"a", u"", "b=20|C=3|D=4"},      // an empty value deletes the line
      {u"Z", u"", "b=20|C=3|D=4"},      // nothing to delete
      {u"E", u"x=y", "b=20|C=3|D=4|E=x=y"},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    L.SetValues(S.Name, S.Value);
    EXPECT_EQ(Lines(L), S.Lines);
  }
  EXPECT_EQ(L.Values(u"e"), u"x=y");
  L.SetValueFromIndex(0, u"21");
  L.SetValueFromIndex(-1, u"v");
  EXPECT_EQ(Lines(L), "b=21|C=3|D=4|E=x=y|=v");
  L.SetValueFromIndex(4, u"");
  EXPECT_EQ(L.Count(), 4);
}

TEST(StringListsTest, CommaTextIn) {
  struct Case {
    const char16_t* Text;
    const char* Lines;
    int Count;
  };
  const Case Cases[] = {
      {u"a,b,c", "a|b|c", 3},
      {u"  a , b  ", "a|b", 2}, // blanks around items are dropped
      {u"a b", "a|b", 2},       // and separate items
      {u"\"a b\",c", "a b|c", 2},
      {u"\"x\"\"y\",\"\"", "x\"y|", 2}, // doubled quote; a quoted empty item
      {u"a,,b", "a||b", 3},
      {u"a,", "a|", 2}, // a trailing delimiter adds an empty item
      {u"\"\"", "", 1},
      {u"", "", 0},
      {u"\"open", "open", 1}, // an unclosed quote runs to the end
  };
  TStringList L;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    L.SetCommaText(C.Text);
    EXPECT_EQ(Lines(L), C.Lines);
    EXPECT_EQ(L.Count(), C.Count);
  }
}

TEST(StringListsTest, CommaTextOutAndBack) {
  TStringList L;
  for (const char16_t* S : {u"plain", u"with space", u"comma,inside", u"quote\"inside", u""})
    L.Add(S);
  const String Text = L.CommaText();
  EXPECT_EQ(StringToUtf8(Text), "plain,\"with space\",\"comma,inside\",\"quote\"\"inside\",");
  TStringList Back;
  Back.SetCommaText(Text);
  EXPECT_EQ(Lines(Back), Lines(L));

  TStringList One;
  One.Add(u"");
  EXPECT_EQ(One.CommaText(), u"\"\""); // one empty line is not the empty list
}

TEST(StringListsTest, DelimitedText) {
  TStringList L;
  L.SetDelimiter(u';');
  L.SetDelimitedText(u"a b;c");
  EXPECT_EQ(Lines(L), "a|b|c");
  L.SetStrictDelimiter(true);
  L.SetDelimitedText(u"a b;c d; e;\"q;r\" s");
  EXPECT_EQ(Lines(L), "a b|c d| e|q;r s");
  L.SetText(u"a b\nc;d\n");
  EXPECT_EQ(L.DelimitedText(), u"a b;\"c;d\"");
  L.SetQuoteChar(u'\'');
  EXPECT_EQ(L.DelimitedText(), u"a b;'c;d'");
}

TEST(StringListsTest, TextLines) {
  struct Case {
    const char16_t* Text;
    const char* Lines;
    int Count;
  };
  const Case Cases[] = {
      {u"a\r\nb", "a|b", 2}, {u"a\nb\n", "a|b", 2}, {u"a\rb\r\n\r\nc", "a|b||c", 4},
      {u"\r\n", "", 1},      {u"", "", 0},
  };
  TStringList L;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    L.SetText(C.Text);
    EXPECT_EQ(L.Count(), C.Count);
    EXPECT_EQ(Lines(L), C.Lines);
  }
  L.SetText(String(u"x\0y", 3)); // an embedded NUL is text
  EXPECT_EQ(L.Strings(0).size(), 3u);

  L.SetText(u"a\nb");
  EXPECT_EQ(L.Text(), u"a\r\nb\r\n");
  L.SetLineBreak(u"|");
  EXPECT_EQ(L.Text(), u"a|b|");
  L.SetText(u"c|d\ne");
  EXPECT_EQ(Lines(L), "c|d\ne");
}

// A descendant that rewrites each line it stores, as option lists do.
class TUpperLines : public TStringList {
  RENOVO_CLASS(TUpperLines)
protected:
  void InsertItem(int Index, String S, TObject* AObject) override {
    TStringList::InsertItem(Index, UpperCase(S), AObject);
  }
};

RENOVO_CLASS_IMPL(TUpperLines, TStringList)

TEST(StringListsTest, TextOverOldLines) {
  // Each text replaces the one before in the same list: more, fewer, longer
  // and shorter lines, and units whose low or high byte is a CR or LF code.
  struct Case {
    String Text;
    std::vector<String> Lines;
  };
  const Case Cases[] = {
      {u"short\r\nlines", {u"short", u"lines"}},
      {u"a much longer first line\nsecond\rthird\r\n\r\nfifth",
       {u"a much longer first line", u"second", u"third", u"", u"fifth"}},
      {u"one", {u"one"}},
      {u"\u0D0A\u0A0D\u010D\u0A00x\ny\u0D00", {u"\u0D0A\u0A0D\u010D\u0A00x", u"y\u0D00"}},
      {u"cr\ronly\rbreaks\r", {u"cr", u"only", u"breaks"}},
      {String(), {}},
      {u"\n\n", {u"", u""}},
  };
  TStringList L;
  TObject Mark;
  int Changes = 0;
  L.SetOnChange([&](TObject*) { ++Changes; });
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    if (L.Count() > 0)
      L.SetObjects(0, &Mark);
    Changes = 0;
    L.SetText(C.Text);
    EXPECT_EQ(Changes, 1);
    ASSERT_EQ(L.Count(), static_cast<int>(C.Lines.size()));
    for (int I = 0; I < L.Count(); ++I) {
      EXPECT_EQ(L.Strings(I), C.Lines[static_cast<size_t>(I)]);
      EXPECT_EQ(L.Objects(I), nullptr); // no object stays with a new line
    }
  }

  // A long text of every kind of break, cut as the base class cuts it.
  String Long;
  for (int I = 0; I < 3000; ++I)
    Long += IntToStr(I) + (I % 3 == 0 ? u"\r\n" : I % 3 == 1 ? u"\n" : u"\r");
  L.SetText(Long);
  ASSERT_EQ(L.Count(), 3000);
  EXPECT_EQ(L.Strings(2999), u"2999");

  // Owned objects go with the old lines (ASan fails a leak); a sorted list
  // places the new lines; a descendant sees every line it stores.
  TStringList Owning(/*OwnsObjects=*/true);
  Owning.AddObject(u"x", new TObject());
  Owning.SetText(u"p\nq");
  EXPECT_EQ(Lines(Owning), "p|q");
  EXPECT_EQ(Owning.Objects(0), nullptr);
  TStringList Sorted;
  Sorted.SetSorted(true);
  Sorted.SetText(u"c\na\nb");
  EXPECT_EQ(Lines(Sorted), "a|b|c");
  TUpperLines Upper;
  Upper.SetText(u"x\ny");
  EXPECT_EQ(Lines(Upper), "X|Y");
}

TEST(StringListsTest, SortedAndDuplicates) {
  TStringList L;
  L.SetCommaText(u"d,b,c");
  L.SetSorted(true);
  L.Add(u"a");
  EXPECT_EQ(Lines(L), "a|b|c|d");
  EXPECT_EQ(L.Add(u"B"), 1); // dupIgnore: the index of the line there
  EXPECT_EQ(L.Count(), 4);
  EXPECT_EQ(L.IndexOf(u"C"), 2);
  EXPECT_EQ(L.IndexOf(u"e"), -1);

  struct Case {
    const char16_t* S;
    bool Found;
    int Index;
  };
  for (const Case& C :
       {Case{u"0", false, 0}, Case{u"bb", false, 2}, Case{u"z", false, 4}, Case{u"D", true, 3}}) {
    SCOPED_TRACE(StringToUtf8(C.S));
    int Index = -1;
    EXPECT_EQ(L.Find(C.S, Index), C.Found);
    EXPECT_EQ(Index, C.Index);
  }

  const std::pair<std::function<void()>, const char16_t*> Errors[] = {
      {[&] {
         L.SetDuplicates(dupError);
         L.Add(u"b");
       },
       u"String list does not allow duplicates"},
      {[&] { L.Insert(0, u"x"); }, u"Operation not allowed on sorted list"},
      {[&] { L.Put(0, u"x"); }, u"Operation not allowed on sorted list"},
      {[&] { L.Move(0, 3); }, u"Operation not allowed on sorted list"},
      {[&] { L.Strings(4); }, u"List index out of bounds (4)"},
      {[&] { L.Delete(-1); }, u"List index out of bounds (-1)"},
  };
  for (const auto& [Body, Message] : Errors) {
    SCOPED_TRACE(StringToUtf8(Message));
    ExpectThrowsWithMessage<EStringListError>(Body, Message);
  }
  EXPECT_EQ(Lines(L), "a|b|c|d"); // no refused operation changed the list

  L.SetDuplicates(dupAccept);
  L.Add(u"B");
  L.Add(u"b");
  int Index = -1;
  EXPECT_TRUE(L.Find(u"b", Index));
  EXPECT_EQ(Index, 1); // the first of equal lines
  EXPECT_EQ(L.Count(), 6);

  TStringList Cased;
  Cased.SetCaseSensitive(true);
  Cased.SetSorted(true);
  Cased.SetDuplicates(dupError);
  Cased.Add(u"a");
  Cased.Add(u"A"); // another line when letter case counts
  EXPECT_EQ(Cased.Count(), 2);
  EXPECT_EQ(Cased.IndexOf(u"A") + Cased.IndexOf(u"a"), 1);
  EXPECT_THROW(Cased.Add(u"a"), EStringListError);
}

TEST(StringListsTest, CustomSort) {
  TStringList L;
  L.SetCommaText(u"ccc,a,bb,dddd");
  L.CustomSort([](TStringList* List, int I, int J) {
    return static_cast<int>(List->Strings(J).size()) - static_cast<int>(List->Strings(I).size());
  });
  EXPECT_EQ(Lines(L), "dddd|ccc|bb|a");
  L.Move(0, 3);
  L.Exchange(0, 1);
  EXPECT_EQ(Lines(L), "bb|ccc|a|dddd");
}

TEST(StringListsTest, ChangeEventsAroundUpdates) {
  TStringList L;
  int Changing = 0, Changed = 0;
  L.SetOnChanging([&](TObject* Sender) {
    EXPECT_EQ(Sender, &L);
    ++Changing;
  });
  L.SetOnChange([&](TObject*) { ++Changed; });
  struct Step {
    const char* What;
    std::function<void()> Body;
    int Events; // OnChanging and OnChange each
  };
  TStringList Source;
  Source.SetCommaText(u"x,y,z");
  const Step Steps[] = {
      {"Add", [&] { L.Add(u"a"); }, 1},
      {"Text", [&] { L.SetText(u"a\nb\nc"); }, 1},
      {"CommaText", [&] { L.SetCommaText(u"a,b"); }, 1},
      {"Assign", [&] { L.Assign(&Source); }, 1},
      {"Values", [&] { L.SetValues(u"n", u"v"); }, 1},
      {"nested update",
       [&] {
         L.BeginUpdate();
         L.Add(u"1");
         L.BeginUpdate();
         L.Delete(0);
         L.EndUpdate();
         L.Exchange(0, 1);
         L.EndUpdate();
       },
       1},
      {"Clear", [&] { L.Clear(); }, 1},
      {"Clear of an empty list", [&] { L.Clear(); }, 0},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.What);
    Changing = Changed = 0;
    S.Body();
    EXPECT_EQ(Changing, S.Events);
    EXPECT_EQ(Changed, S.Events);
  }
}

TEST(StringListsTest, OwnedObjectsAndAssign) {
  // Under ASan a leaked or twice-freed object fails the run.
  TStringList L(/*OwnsObjects=*/true);
  L.AddObject(u"a", new TObject());
  L.AddObject(u"b", new TObject());
  L.AddObject(u"c", new TObject());
  L.Delete(0);
  L.PutObject(0, new TObject()); // the replaced object is freed
  TObject* Kept = L.Objects(1);
  L.PutObject(1, Kept); // the same object stays
  EXPECT_EQ(L.IndexOfObject(Kept), 1);

  TStringList Copy;
  Copy.Assign(&L);
  EXPECT_EQ(Lines(Copy), "b|c");
  EXPECT_EQ(Copy.Objects(1), Kept);
  Copy.AddStrings(&L);
  EXPECT_EQ(Lines(Copy), "b|c|b|c");

  TPersistent Other;
  ExpectThrowsWithMessage<EConvertError>([&] { Copy.Assign(&Other); },
                                         u"Cannot assign a TPersistent to a TStringList");
  ExpectThrowsWithMessage<EConvertError>([&] { Copy.Assign(nullptr); },
                                         u"Cannot assign a nil to a TStringList");
  L.Clear();
  L.AddObject(u"z", new TObject()); // freed with the list
}

} // namespace
} // namespace renovo
