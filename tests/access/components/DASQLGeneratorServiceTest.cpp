// The SQL generator bound to a data set: the old and new values of the
// record being edited, the data set's parameters and texts, and errors as
// the database error.
#include "UniQuerySQLiteTest.h"

#include "access/DASQLGenerator.h"
#include "access/Uni.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(DASQLGeneratorServiceTest, EditedRecordOfAQuery) {
  TTempDir Dir;
  auto Conn = ConnectSQLite(Dir.File(u"gen.db"));
  TDBAccessUtils::GetIConnection(Conn.get())
      ->ExecuteSQL(u"CREATE TABLE t (id INTEGER, name VARCHAR(20), note VARCHAR(20))");
  TDBAccessUtils::GetIConnection(Conn.get())->ExecuteSQL(u"INSERT INTO t VALUES (1, 'a', 'n')");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SetSQLText(u"SELECT id, name, note FROM t WHERE id = :id");
  Query->ParamByName(u"id")->SetAsInteger(1);
  Query->SetKeyFields(u"id");
  Query->SetCachedUpdates(true);
  Query->Open();

  TDASQLGenerator Gen(std::make_unique<TDASQLGeneratorService>(Query.get()));
  Gen.SetIRecordSet(Query->GetIRecordSet());
  Gen.SetSubstituteParamName(false);
  Query->Edit();
  Query->FieldByName(u"name")->SetAsString(u"b");
  TDAParamsInfo Infos;
  EXPECT_EQ(Gen.GenerateSQL(&Infos, _stUpdate, true),
            u"UPDATE t\r\nSET\r\n  name = :name\r\nWHERE\r\n  id = :Old_id");
  // The data set's own parameter named like the key takes row 1's name in
  // the refresh.
  EXPECT_EQ(Gen.GenerateSQL(&Infos, _stRefresh, false),
            u"SELECT id AS _0, name AS _1, note AS _2 FROM t\r\nWHERE\r\n  id = :P_1_Old_id");
  EXPECT_EQ(Gen.GenerateRecCountSQL(false),
            u"SELECT COUNT(*) FROM (SELECT id, name, note FROM t WHERE id = :id)");
  Query->Cancel();
  EXPECT_EQ(Gen.GenerateSQL(&Infos, _stUpdate, true), u"");

  Query->SetSQLText(u"");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Gen.GenerateRecCountSQL(true); },
                                          u"No SQL statement provided");
}

} // namespace
} // namespace renovo
