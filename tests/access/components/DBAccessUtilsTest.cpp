// The access utilities over the SQLite test provider: the forwarders that
// take a statement or data set as a component (and refuse anything else),
// the locked text, the update-SQL list of a statement type; and the
// library's data source driving a data-aware link.
#include "access/DBAccessUtils.h"

#include "access/DASQL.h"
#include "access/DAUpdateSQL.h"
#include "rtl/Fields.h"
#include "rtl/StringLists.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DBAccessUtilsTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30))",
             u"INSERT INTO t VALUES (1, 'one')", u"INSERT INTO t VALUES (2, 'two')"});
    SQL = MakeObject<TCustomDASQL>(nullptr);
    SQL->SetConnection(Conn.get());
  }

  TObjectPtr<TCustomDASQL> SQL;
};

TEST_F(DBAccessUtilsTest, ComponentForwardersPickTheClassAndRefuseOthers) {
  for (TComponent* Obj :
       {static_cast<TComponent*>(SQL.get()), static_cast<TComponent*>(DS.get())}) {
    SCOPED_TRACE(StringToUtf8(Obj->ClassName()));
    EXPECT_EQ(TDBAccessUtils::UsedConnection(Obj), Conn.get());
    TDBAccessUtils::SetLockDebug(Obj, true);
    EXPECT_TRUE(TDBAccessUtils::GetLockDebug(Obj));
    TDBAccessUtils::SetSQLText(Obj, u"UPDATE t SET name = :n WHERE id = &m", /*LockMacros=*/true,
                               /*LockScanParams=*/true);
    // Neither scan ran while the text was set; both locks are off again.
    EXPECT_EQ(TDBAccessUtils::GetParams(Obj)->Count(), 0);
    EXPECT_EQ(Obj == SQL.get() ? SQL->MacroCount() : DS->MacroCount(), 0);
    TDBAccessUtils::SetSQLText(Obj, u"UPDATE t SET name = :n WHERE id = 2", false, false);
    ASSERT_EQ(TDBAccessUtils::GetParams(Obj)->Count(), 1);
    TDBAccessUtils::GetParams(Obj)->Items(0)->SetAsString(u"deux");
    TDBAccessUtils::Execute(Obj);
    EXPECT_EQ(TDBAccessUtils::GetRowsAffected(Obj), 1);
    EXPECT_NE(TDBAccessUtils::GetICommand(Obj), nullptr);
  }
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM t WHERE name = 'deux'"), 1);

  // Anything else fails an assertion naming its class.
  TComponent Other(nullptr);
  const struct {
    std::function<void()> Call;
    const char* Text;
  } Refusals[] = {
      {[&] { TDBAccessUtils::UsedConnection(&Other); }, "TComponent"},
      {[&] { TDBAccessUtils::GetLockDebug(&Other); }, "Obj is TComponent"},
      {[&] { TDBAccessUtils::Open(SQL.get()); }, "TCustomDASQL"},
      {[&] { TDBAccessUtils::SetDesigning(&Other, true); }, "TComponent"},
  };
  for (const auto& Refusal : Refusals) {
    SCOPED_TRACE(Refusal.Text);
    try {
      Refusal.Call();
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& E) {
      EXPECT_EQ(StringToUtf8(E.Message()).rfind(std::string(Refusal.Text) + " (", 0), 0u)
          << StringToUtf8(E.Message());
    }
  }
}

TEST_F(DBAccessUtilsTest, UpdateSQLListOfAStatementType) {
  DS->SQLUpdate()->SetText(u"UPDATE t SET name = :name WHERE id = :old_id");
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(DS.get(), stUpdate), DS->SQLUpdate());
  auto Update = MakeObject<TCustomDAUpdateSQL>(nullptr);
  DS->SetUpdateObject(Update.get());
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(DS.get(), stUpdate), Update->ModifySQL());
  // A statement component runs that type: no list.
  auto Runner = MakeObject<TCustomDASQL>(nullptr);
  Update->SetModifyObject(Runner.get());
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(DS.get(), stUpdate), nullptr);
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(DS.get(), stDelete), Update->DeleteSQL());
  DS->SetUpdateObject(nullptr);
}

// A link that records what its data source tells it.
class TRecordingLink : public TDataLink {
public:
  std::vector<std::string> Events;

protected:
  void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
  void DataSetScrolled(int Distance) override {
    Events.push_back("scrolled " + std::to_string(Distance));
  }
  void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
};

TEST_F(DBAccessUtilsTest, DataSourceDrivesADataAwareLink) {
  auto Source = MakeObject<TCRDataSource>(nullptr);
  EXPECT_FALSE(TDBAccessUtils::GetDesignCreate(Source.get()));
  Source->SetDataSet(DS.get());
  TRecordingLink Link;
  Link.SetDataSource(Source.get());
  DS->SetSQLText(u"SELECT id, name FROM t ORDER BY id");
  DS->Open();
  DS->Next();
  Source->Edit(); // AutoEdit
  DS->FieldByName(u"name")->SetAsString(u"zwei");
  DS->Post();
  DS->Close();
  EXPECT_EQ(Link.Events,
            (std::vector<std::string>{"active", "scrolled 1", "editing", "browsing", "inactive"}));
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM t WHERE name = 'zwei'"), 1);
  Link.SetDataSource(nullptr);

  // Assigned to another data source: the data set and both switches.
  Source->SetAutoEdit(false);
  Source->SetEnabled(false);
  TDataSource Copy(nullptr);
  Copy.Assign(Source.get());
  EXPECT_EQ(Copy.DataSet(), DS.get());
  EXPECT_FALSE(Copy.AutoEdit());
  EXPECT_FALSE(Copy.Enabled());
  Copy.SetDataSet(nullptr);
  TStringList NotASource;
  EXPECT_THROW(NotASource.Assign(Source.get()), EConvertError);
}

} // namespace
} // namespace renovo
