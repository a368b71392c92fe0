// The data set's SQL text edits and WHERE conditions over the SQLite test
// provider: each resulting text exactly, then run by SQLite for its rows.
#include "access/DAConditions.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DASQLTextTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(10))",
             u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
             u"WHERE x < 20) INSERT INTO t SELECT x, x % 4, 'w' || x FROM c"});
  }

  // The ids the data set's text returns, in order.
  std::vector<int> Ids() {
    DS->Open();
    std::vector<int> Result;
    for (DS->First(); !DS->Eof(); DS->Next())
      Result.push_back(DS->FieldByName(u"id")->AsInteger());
    DS->Close();
    return Result;
  }
};

TEST_F(DASQLTextTest, ClauseEditsGiveTheirTextsAndRows) {
  struct TCase {
    const char* Name;
    const char16_t* SQL;
    std::function<void(TCustomDADataSet*)> Edit;
    const char16_t* Text; // SQL's text afterwards, without its line break
    std::vector<int> Ids;
  };
  const TCase Cases[] = {
      {"blank AddWhere",
       u"SELECT id FROM t WHERE id < 3 ORDER BY id",
       [](TCustomDADataSet* D) { D->AddWhere(u"   "); },
       u"SELECT id FROM t WHERE id < 3 ORDER BY id",
       {1, 2}},
      {"AddWhere without WHERE",
       u"SELECT id FROM t ORDER BY id",
       [](TCustomDADataSet* D) { D->AddWhere(u"id < 3"); },
       u"SELECT id FROM t\r\nWHERE id < 3  ORDER BY id",
       {1, 2}},
      {"AddWhere to a WHERE",
       u"SELECT id FROM t WHERE n = 1 OR n = 2 ORDER BY id",
       [](TCustomDADataSet* D) { D->AddWhere(u"id < 7"); },
       u"SELECT id FROM t WHERE (n = 1 OR n = 2) AND id < 7  ORDER BY id",
       {1, 2, 5, 6}},
      {"WHERE of a subquery",
       u"SELECT id FROM t WHERE id IN (SELECT id FROM t WHERE n = 0) ORDER BY id",
       [](TCustomDADataSet* D) { D->AddWhere(u"id > 10"); },
       u"SELECT id FROM t WHERE (id IN (SELECT id FROM t WHERE n = 0)) AND id > 10  ORDER BY id",
       {12, 16, 20}},
      {"subquery only",
       u"SELECT id FROM (SELECT id FROM t WHERE n = 0) ORDER BY id",
       [](TCustomDADataSet* D) { D->AddWhere(u"id > 10"); },
       u"SELECT id FROM (SELECT id FROM t WHERE n = 0)\r\nWHERE id > 10  ORDER BY id",
       {12, 16, 20}},
      {"DeleteWhere",
       u"SELECT id FROM t WHERE id > 2 ORDER BY id DESC LIMIT 2",
       [](TCustomDADataSet* D) { D->DeleteWhere(); },
       u"SELECT id FROM t ORDER BY id DESC LIMIT 2",
       {20, 19}},
      {"SetOrderBy with ;",
       u"SELECT id FROM t WHERE id < 6 ORDER BY id",
       [](TCustomDADataSet* D) { D->SetOrderBy(u"n;id DESC"); },
       u"SELECT id FROM t WHERE id < 6 ORDER BY n,id DESC",
       {4, 5, 1, 2, 3}},
      {"SetOrderBy empty",
       u"SELECT id FROM t WHERE id < 4 ORDER BY id DESC",
       [](TCustomDADataSet* D) { D->SetOrderBy(u""); },
       u"SELECT id FROM t WHERE id < 4",
       {1, 2, 3}},
      {"SetOrderBy without ORDER BY",
       u"SELECT id FROM t WHERE id < 4",
       [](TCustomDADataSet* D) { D->SetOrderBy(u"id DESC"); },
       u"SELECT id FROM t WHERE id < 4 ORDER BY id DESC",
       {3, 2, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    DS->SetSQLText(C.SQL);
    C.Edit(DS.get());
    EXPECT_EQ(DS->SQL()->Text(), String(C.Text) + u"\r\n");
    EXPECT_EQ(Ids(), C.Ids);
    // An edit that changed the text saved the one from before.
    EXPECT_EQ(DS->SQLSaved(), String(C.Text) != C.SQL);
  }
}

TEST_F(DASQLTextTest, MacroWordIsNoClauseAndRestoreUndoesEdits) {
  // "&where" is a macro: the statement's WHERE comes after it.
  DS->SetSQLText(u"SELECT id FROM t &where WHERE n = 3 ORDER BY id");
  DS->MacroByName(u"where")->SetValue(u"");
  DS->AddWhere(u"id < 10");
  EXPECT_EQ(DS->SQL()->Text(),
            u"SELECT id FROM t &where WHERE (n = 3) AND id < 10  ORDER BY id\r\n");
  EXPECT_EQ(Ids(), (std::vector<int>{3, 7}));

  const String Original = u"SELECT id FROM t\r\nWHERE n = 1\r\nORDER BY id\r\n";
  DS->SQL()->SetText(Original);
  DS->AddWhere(u"id > 4");
  DS->AddWhere(u"id < 15");
  DS->SetOrderBy(u"id DESC");
  EXPECT_EQ(Ids(), (std::vector<int>{13, 9, 5}));
  EXPECT_EQ(DS->BaseSQL(), Original);
  DS->RestoreSQL();
  EXPECT_EQ(DS->SQL()->Text(), Original);
  EXPECT_FALSE(DS->SQLSaved());
  EXPECT_EQ(DS->GetOrderBy(), u"id");
  // A direct change of the text forgets the saved one.
  DS->AddWhere(u"id > 4");
  DS->SetSQLText(u"SELECT id FROM t");
  EXPECT_FALSE(DS->SQLSaved());
}

TEST_F(DASQLTextTest, FilterSQLDifferingInBlanksStillReopens) {
  DS->SetSQLText(u"SELECT id FROM t WHERE n = 2 ORDER BY id");
  DS->SetFilterSQL(u"id < 10");
  DS->Open();
  int Opens = 0;
  DS->SetAfterOpen([&](TDataSet*) { ++Opens; });
  DS->SetFilterSQL(u"  id < 10 ");
  EXPECT_EQ(DS->FilterSQL(), u"id < 10");
  EXPECT_EQ(Opens, 1);
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(DS->FinalSQL(), u"SELECT id FROM t WHERE (n = 2) AND id < 10  ORDER BY id");
  DS->Close();
}

TEST_F(DASQLTextTest, ConditionsAndTheirText) {
  const String Original = u"SELECT id FROM t WHERE n <> 0 ORDER BY id\r\n";
  DS->SQL()->SetText(Original);
  TDAConditions* C = DS->Conditions();
  C->Add(u"low", u"id < 8");
  C->Add(u"empty", u"");
  C->Add(u"odd", u"id % 2 = 1");
  EXPECT_EQ(C->WhereSQL(), u"(id < 8)\rAND\r(id % 2 = 1)");
  DS->Open();
  C->Enable();
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(
      DS->SQL()->Text(),
      // The string list reads each CR as a line end.
      u"SELECT id FROM t WHERE (n <> 0) AND (id < 8)\r\nAND\r\n(id % 2 = 1)  ORDER BY id\r\n");
  DS->Close();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5, 7}));
  // Enabling again with the same text leaves the owner alone.
  DS->Open();
  C->Enable();
  EXPECT_TRUE(DS->Active());
  // A change re-applies on the saved text; Add by another case replaces.
  C->Get(u"LOW")->SetValue(u"id < 4");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  C->Add(u"ODD", u"id % 2 = 0");
  EXPECT_EQ(C->Count(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{2}));
  C->Disable();
  EXPECT_EQ(DS->SQL()->Text(), Original);
  EXPECT_FALSE(C->Enabled());

  ExpectThrowsWithMessage<Exception>([&] { C->Get(u"nope"); }, u"Condition nope not found");
  EXPECT_ANY_THROW(C->Remove(u"nope"));

  // Text: a line without "=" is skipped, blanks stay, "=" in quotes is no
  // separator.
  C->SetText(u"a = id < 3\r\nno separator\r\n'x=y'=s = 'w1'\r\n");
  ASSERT_EQ(C->Count(), 2);
  EXPECT_EQ(C->Items(0)->Name(), u"a ");
  EXPECT_EQ(C->Items(0)->Value(), u" id < 3");
  EXPECT_EQ(C->Items(1)->Name(), u"'x=y'");
  EXPECT_EQ(C->Text(), u"a = id < 3\r\n'x=y'=s = 'w1'\r\n");
  C->Remove(u"'x=y'");
  C->Enable();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));

  // The streamed value comes back as it went.
  C->Items(0)->SetEnabled(false);
  TMemoryStream Stream;
  DS->WriteConditions(Stream);
  Stream.SetPosition(0);
  auto Other = MakeObject<TCustomDADataSet>(nullptr);
  Other->ReadConditions(Stream);
  ASSERT_EQ(Other->Conditions()->Count(), 1);
  EXPECT_EQ(Other->Conditions()->Items(0)->Value(), u" id < 3");
  EXPECT_FALSE(Other->Conditions()->Items(0)->Enabled());
}

} // namespace
} // namespace renovo
