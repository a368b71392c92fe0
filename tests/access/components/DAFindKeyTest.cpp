// FindKey and FindNearest over the SQLite test provider: two key fields,
// fewer constants than keys, the nearest record, and no key fields.
#include "access/DAConsts.h"
#include "rtl/Fields.h"

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DAFindKeyTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE t (a INTEGER, b INTEGER, s VARCHAR(10), PRIMARY KEY (a, b))",
             u"INSERT INTO t VALUES (1, 1, 'x'), (1, 3, 'y'), (2, NULL, 'z'), (4, 0, 'w')"});
    DS->SetSQLText(u"SELECT a, b, s FROM t ORDER BY a, b");
  }

  String Current() { return DS->FieldByName(u"s")->AsString(); }
};

TEST_F(DAFindKeyTest, FindsByKeyFieldsAndNearest) {
  DS->SetKeyFields(u"a;b");
  DS->Open();
  EXPECT_TRUE(DS->FindKey({Variant(1), Variant(3)}));
  EXPECT_EQ(Current(), u"y");
  // A missing constant searches for Null.
  EXPECT_TRUE(DS->FindKey({Variant(2)}));
  EXPECT_EQ(Current(), u"z");
  EXPECT_FALSE(DS->FindKey({Variant(1), Variant(2)}));
  EXPECT_EQ(Current(), u"z");
  // Nearest: the first record at or above, then the exact one.
  EXPECT_TRUE(DS->FindNearest({Variant(3), Variant(0)}));
  EXPECT_EQ(Current(), u"w");
  EXPECT_TRUE(DS->FindKey({Variant(1), Variant(1)}));
  EXPECT_EQ(Current(), u"x");
  EXPECT_EQ(DS->FindKeyOptions(), TLocateExOptions());
}

TEST_F(DAFindKeyTest, WithoutKeyFieldsFails) {
  DS->SetSQLText(u"SELECT a + b AS c FROM t");
  DS->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->FindKey({Variant(2)}); },
                                          u"Key fields required to call FindKey or FindNearest");
}

} // namespace
} // namespace renovo
