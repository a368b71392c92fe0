// Tests of the owning object list and the keyed value lists.
#include "core/CRTypes.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <functional>
#include <string>
#include <vector>

namespace renovo {
namespace {

// Writes its name to a log when it is freed.
class TTracked : public TObject {
public:
  TTracked(std::string& Log, char Name) : FLog(Log), FName(Name) {}
  ~TTracked() override { FLog += FName; }

private:
  std::string& FLog;
  char FName;
};

TEST(CRTypesTest, ObjectListFreesWhatLeavesItExceptExtracted) {
  std::string Freed;
  TTracked* Kept = nullptr;
  {
    TCRObjectList L;
    TTracked* Items[6];
    for (int I = 0; I < 6; ++I)
      L.Add(Items[I] = new TTracked(Freed, static_cast<char>('a' + I)));
    const std::pair<std::function<void()>, const char*> Steps[] = {
        {[&] { L.Delete(0); }, "a"},
        {[&] { L.Remove(Items[1]); }, "ab"},
        {[&] { Kept = static_cast<TTracked*>(L.Extract(Items[2])); }, "ab"},
        {[&] { L.Put(0, new TTracked(Freed, 'x')); }, "abd"},
        {[&] { L.Put(0, L.Items(0)); }, "abd"}, // the same item again frees nothing
        {[&] { L.SetCount(2); }, "abdf"},
    };
    for (const auto& [Step, Log] : Steps) {
      Step();
      EXPECT_EQ(Freed, Log);
    }
    EXPECT_EQ(L.Count(), 2);
  }
  EXPECT_EQ(Freed, "abdfex"); // destruction frees the rest, last first
  ASSERT_NE(Kept, nullptr);
  delete Kept;
  EXPECT_EQ(Freed, "abdfexc");
}

TEST(CRTypesTest, SortedLookupFollowsCompareText) {
  TIntValueStringList L;
  for (const char16_t* Key : {u"_", u"d", u"B", u"c", u"\u00e9", u"a"})
    L.Add(Key, static_cast<Integer>(L.Count()));
  L.Sort();
  // a to z fold to upper case; everything else is ordinal.
  std::vector<String> Keys;
  for (int I = 0; I < L.Count(); ++I)
    Keys.push_back(L.GetKey(I));
  EXPECT_EQ(Keys, (std::vector<String>{u"a", u"B", u"c", u"d", u"_", u"\u00e9"}));

  struct Case {
    const char16_t* Key;
    bool Found;
    int Index;
  };
  const Case Cases[] = {
      {u"A", true, 0},   {u"b", true, 1},  {u"D", true, 3},       {u"_", true, 4},
      {u"bb", false, 2}, {u"0", false, 0}, {u"\u00c9", false, 5}, {u"\uffff", false, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Key));
    int Index = -7;
    EXPECT_EQ(L.FindKey(C.Key, Index), C.Found);
    EXPECT_EQ(Index, C.Index);
  }

  // Adding keeps the order and refuses a key present in another case.
  EXPECT_EQ(L.Add(u"bb", 9), 2);
  EXPECT_EQ(L.GetKey(2), u"bb");
  ExpectThrowsWithMessage<EListError>([&] { L.Add(u"BB", 1); },
                                      u"String \"BB\" is already in the list");
  EXPECT_EQ(L.Count(), 7);
  EXPECT_EQ(L.IndexOf(u"bB"), 2);
}

TEST(CRTypesTest, InsertionPointsOfAbsentKeys) {
  TStrValueStringList L;
  L.Add(u"D", u"4");
  L.Add(u"B", u"2");
  int Index = 0;
  EXPECT_FALSE(L.FindKey(u"C", Index)); // unsorted: no insertion point
  EXPECT_EQ(Index, -1);
  L.Sort();
  const std::pair<const char16_t*, int> Cases[] = {{u"A", 0}, {u"C", 1}, {u"E", 2}};
  for (const auto& [Key, Expected] : Cases) {
    SCOPED_TRACE(StringToUtf8(Key));
    EXPECT_FALSE(L.FindKey(Key, Index));
    EXPECT_EQ(Index, Expected);
  }
}

TEST(CRTypesTest, UnsortedListsKeepRepeatedKeysAndFindTheFirst) {
  TIntValueStringList L;
  L.Add(u"key", 1);
  L.Add(u"KEY", 2);
  EXPECT_EQ(L.Count(), 2);
  Integer Value = -1;
  EXPECT_TRUE(L.TryGetValue(u"Key", Value));
  EXPECT_EQ(Value, 1);
  EXPECT_FALSE(L.TryGetValue(u"other", Value));
  EXPECT_EQ(Value, 0);
  EXPECT_EQ(L.IndexOf(u"other"), -1);

  // A sorted copy refuses the second key and keeps what it had added.
  TIntValueStringList Sorted;
  Sorted.Sort();
  ExpectThrowsWithMessage<EListError>([&] { Sorted.Assign(L); },
                                      u"String \"KEY\" is already in the list");
  EXPECT_EQ(Sorted.Count(), 1);
  L.Assign(L); // assigning a list to itself keeps its items
  EXPECT_EQ(L.Count(), 2);
}

TEST(CRTypesTest, IndexErrors) {
  TIntValueStringList I;
  TStrValueStringList S;
  I.Add(u"a", 1);
  S.Add(u"a", u"1");
  const std::pair<std::function<void()>, const char16_t*> Cases[] = {
      {[&] { I.GetKey(1); }, u"List index out of bounds (1)"},
      {[&] { I.SetValue(-1, 0); }, u"List index out of bounds (-1)"},
      {[&] { I.Delete(3); }, u"List index out of bounds (3)"},
      {[&] { I.Insert(3, u"x", 0); }, u"List index out of bounds (3)"},
      {[&] { S.GetValue(1); }, u"List index out of bounds (1)"},
      {[&] { S.Delete(-2); }, u"List index out of bounds (-2)"},
  };
  for (const auto& [Body, Message] : Cases) {
    SCOPED_TRACE(StringToUtf8(Message));
    ExpectThrowsWithMessage<EListError>(Body, Message);
  }
  EXPECT_EQ(I.Count(), 1);
  EXPECT_EQ(S.Count(), 1);
}

// Counts the change notifications; the lexeme tables rely on one after every
// change of the items.
class TCountingList : public TIntValueStringList {
public:
  int Changes = 0;

protected:
  void Changed() override { ++Changes; }
};

// Logs what is about to be inserted.
class TLoggingList : public TStrValueStringList {
public:
  std::string Log;

protected:
  void BeforeInsert(StringView Key, StringView Value) override {
    Log += StringToUtf8(Key) + "=" + StringToUtf8(Value) + ";";
  }
};

TEST(CRTypesTest, HooksRunOnEveryChange) {
  TCountingList I;
  const std::pair<std::function<void()>, int> Steps[] = {
      {[&] { I.Add(u"b", 1); }, 1},   {[&] { I.Insert(0, u"a", 2); }, 2},
      {[&] { I.SetValue(0, 5); }, 2}, {[&] { I.Sort(); }, 3},
      {[&] { I.Add(u"c", 3); }, 4},   {[&] { I.Delete(0); }, 5},
      {[&] { I.Clear(); }, 6},
  };
  for (const auto& [Step, Changes] : Steps) {
    Step();
    EXPECT_EQ(I.Changes, Changes);
  }

  TLoggingList S;
  S.Add(u"k", u"1");
  S.Insert(0, u"j", u"2");
  S.SetName(u"K", u"3"); // present: no insert
  S.SetName(u"m", u"4");
  EXPECT_EQ(S.Log, "k=1;j=2;m=4;");
}

TEST(CRTypesTest, StringValuesByName) {
  TStrValueStringList L;
  L.Add(u"b", u"2");
  L.Add(u"a", u"1");
  L.Sort();
  EXPECT_EQ(L.GetName(u"A"), u"1");
  EXPECT_EQ(L.Names(u"zz"), u"");
  L.SetName(u"B", u"two");
  EXPECT_EQ(L.GetValue(1), u"two");
  EXPECT_EQ(L.GetKey(1), u"b"); // the stored key keeps its case
  L.SetName(u"0", u"zero");     // a new key goes to the end, sorted or not
  EXPECT_EQ(L.GetKey(2), u"0");
  L.Remove(u"A");
  L.Remove(u"absent");
  EXPECT_EQ(L.Count(), 2);
  String Value = u"x";
  EXPECT_FALSE(L.TryGetValue(u"a", Value));
  EXPECT_EQ(Value, u"");
}

} // namespace
} // namespace renovo
