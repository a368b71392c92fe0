// The data set's answers to a data provider over the SQLite test provider:
// "?" markers, the table name, parameters by name and the default order.
#include "access/DADataSet.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/Params.h"

#include <gtest/gtest.h>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DAProviderSupportTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(10))",
             u"INSERT INTO t VALUES (1, 1, 'a?'), (2, 2, 'b'), (3, 2, 'c')"});
  }
};

TEST_F(DAProviderSupportTest, QuestionMarkersBecomeNumberedParameters) {
  EXPECT_EQ(DS->ProviderMarkersToNames(u"UPDATE t SET s = '?x' /* ? */ WHERE n = ? AND id <> ?"),
            u"UPDATE t SET s = '?x' /* ? */ WHERE n = :1 AND id <> :2");
  TParams Given;
  Given.CreateParam(ftInteger, u"whatever", ptUnknown)->SetAsInteger(2);
  EXPECT_EQ(DS->ProviderExecuteStatement(u"UPDATE t SET s = '?' WHERE n = ?", &Given), 2);
  EXPECT_EQ(Conn->CountRows(u"SELECT 1 FROM t WHERE s = '?'"), 2);
  // With a result set: the rows of the statement.
  TObjectPtr<TDataSet> Rows;
  DS->ProviderExecuteStatement(u"SELECT id FROM t WHERE s = '?' AND id > ? ORDER BY id", &Given,
                               &Rows);
  ASSERT_TRUE(Rows);
  EXPECT_TRUE(Rows->Active());
  EXPECT_EQ(Rows->FieldByName(u"id")->AsInteger(), 3);
}

TEST_F(DAProviderSupportTest, TableNameParametersAndDefaultOrder) {
  DS->SetSQLText(u"SELECT id, n, s FROM t WHERE n = :n AND id > :id ORDER BY 2 DESC, s");
  // Never opened, no UpdatingTable: the first table of the text.
  EXPECT_EQ(DS->ProviderGetTableName(), u"t");
  DS->SetUpdatingTable(u"other");
  EXPECT_EQ(DS->ProviderGetTableName(), u"other");
  DS->SetUpdatingTable(u"");

  // Fewer parameters than the data set's: by name.
  TParams Given;
  Given.CreateParam(ftInteger, u"id", ptInput)->SetAsInteger(1);
  DS->ParamByName(u"n")->SetAsInteger(2);
  DS->ProviderSetParams(&Given);
  EXPECT_EQ(DS->ParamByName(u"id")->AsInteger(), 1);
  EXPECT_EQ(DS->ParamByName(u"n")->AsInteger(), 2);
  EXPECT_EQ(DS->ProviderGetParams(), DS->Params());

  DS->Open();
  EXPECT_EQ(DS->RecordCount(), 2);
  EXPECT_EQ(DS->ProviderGetTableName(), u"t");
  std::unique_ptr<TIndexDef> Order = DS->ProviderGetDefaultOrder();
  ASSERT_TRUE(Order);
  EXPECT_EQ(Order->Fields(), u"n;s");
  EXPECT_EQ(Order->DescFields(), u"n");
  DS->Close();
  DS->SetSQLText(u"SELECT id FROM t");
  EXPECT_FALSE(DS->ProviderGetDefaultOrder());
  EXPECT_TRUE(DS->ProviderIsSQLBased());
  EXPECT_EQ(DS->ProviderGetQuoteChar(), u"\"");
}

} // namespace
} // namespace renovo
