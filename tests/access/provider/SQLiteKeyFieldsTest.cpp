// The updating table, key fields, data fields, the identity field and
// field origins of a SQLite record set, whose describe names no tables, so
// that they come from the parsed text and, where it does not tell, from
// what the server answers (a hook here).
#include "access/CRAccess.h"
#include "access/DAConsts.h"
#include "core/CRConsts.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteProvider.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

class SQLiteKeyFieldsTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = Connect();
    for (const char16_t* SQL :
         {u"DROP TABLE IF EXISTS emp", u"DROP TABLE IF EXISTS dept",
          u"CREATE TABLE dept (id INTEGER PRIMARY KEY, dname VARCHAR(20), code INTEGER)",
          u"CREATE TABLE emp (id INTEGER PRIMARY KEY, ename VARCHAR(20), deptno INTEGER)",
          u"INSERT INTO dept VALUES (1, 'sales', 7)", u"INSERT INTO emp VALUES (1, 'ann', 1)"})
      Conn->ExecuteSQL(SQL);
  }

  // Open over SQL, the tables of its FROM list parsed.
  TObjectPtr<TSQLiteRecordSet> Open(const String& SQL) {
    TObjectPtr<TSQLiteRecordSet> Rs(
        static_cast<TSQLiteRecordSet*>(Conn->GetRecordSetClass()->Create()));
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    Rs->Open();
    Rs->GetCommand()->SQLInfo()->ParseTablesInfo(SQL, Rs->TablesInfo());
    return Rs;
  }

  static TCRFieldDesc* Field(TCRRecordSet* Rs, const char16_t* Name) {
    return static_cast<TCRFieldDesc*>(Rs->Fields()->FieldByName(Name));
  }

  static String Names(const TFieldDescArray& List) {
    String Result;
    for (TFieldDesc* Desc : List)
      Result += (Result.empty() ? u"" : u",") + Desc->Name();
    return Result;
  }

  TObjectPtr<TCRConnection> Conn;
};

TEST_F(SQLiteKeyFieldsTest, UpdatingTableByNameAliasOrUnknown) {
  struct TCase {
    const char16_t* UpdatingTable;
    int Index;
    const char16_t* Error;
  };
  for (const TCase& C : {TCase{u"", 0, nullptr}, TCase{u"dept", 1, nullptr},
                         TCase{u"d", 1, nullptr}, TCase{u"EMP", 0, nullptr},
                         TCase{u"x", -1, u"Wrong UpdatingTable value - table x is unknown"}}) {
    SCOPED_TRACE(StringToUtf8(C.UpdatingTable));
    TObjectPtr<TSQLiteRecordSet> Rs = Open(u"SELECT * FROM emp e, dept d");
    Rs->SetProp(prUpdatingTable, Variant(String(C.UpdatingTable)));
    if (C.Error) {
      try {
        Rs->InitExtFieldsInfo();
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), C.Error);
      }
      continue;
    }
    Rs->InitExtFieldsInfo();
    EXPECT_EQ(Rs->UpdatingTableInfoIdx(), C.Index);
    EXPECT_EQ(Rs->UpdatingTableInfo(), Rs->TablesInfo()->Items(C.Index));
    EXPECT_FALSE(Rs->UpdTableIsArtificial());
  }
}

TEST_F(SQLiteKeyFieldsTest, ArtificialTableAsksTheServerOnlyForOrigins) {
  struct TCase {
    int FieldOrigins;
    bool Asked;
  };
  for (const TCase& C : {TCase{0, false}, TCase{1, true}}) {
    TObjectPtr<TSQLiteRecordSet> Rs = Open(u"SELECT 1 AS a, 'b' AS b");
    ASSERT_EQ(Rs->TablesInfo()->Count(), 0);
    bool Asked = false;
    Rs->SetOnRequestFieldsInfo([&](const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) {
      Asked = true;
      EXPECT_EQ(Tables.size(), 1u);
      EXPECT_EQ(Tables[0].Name, u"dept");
      EXPECT_EQ(Columns->Count(), 2);
    });
    Rs->SetProp(prFieldOrigins, Variant(C.FieldOrigins));
    Rs->SetProp(prUpdatingTable, Variant(String(u"dept")));
    Rs->InitExtFieldsInfo();
    EXPECT_EQ(Asked, C.Asked);
    EXPECT_TRUE(Rs->UpdTableIsArtificial());
    EXPECT_EQ(Rs->UpdatingTableInfoIdx(), 0);
    EXPECT_EQ(Rs->UpdatingTableInfo()->TableName(), u"dept");
  }
  // Without tables and without a name there is no updating table.
  TObjectPtr<TSQLiteRecordSet> Rs = Open(u"SELECT 1 AS a");
  Rs->InitExtFieldsInfo();
  EXPECT_EQ(Rs->UpdatingTableInfo(), nullptr);
  EXPECT_EQ(Rs->UpdatingTableInfoIdx(), -1);
}

TEST_F(SQLiteKeyFieldsTest, FieldOriginsFromTheSelectList) {
  TObjectPtr<TSQLiteRecordSet> Rs =
      Open(u"SELECT e.id, e.ename, d.id AS did, d.dname, e.deptno + 1 AS nxt FROM emp e, dept d");
  Rs->InitExtFieldsInfo();
  TCRTablesInfo* Tables = Rs->TablesInfo();
  struct TCase {
    const char16_t* Field;
    int Table; // -1: none
    const char16_t* ActualName;
  };
  for (const TCase& C :
       {TCase{u"id", 0, u"id"}, TCase{u"ename", 0, u"ename"}, TCase{u"did", 1, u"id"},
        TCase{u"dname", 1, u"dname"}, TCase{u"nxt", -1, u"nxt"}}) {
    SCOPED_TRACE(StringToUtf8(C.Field));
    TCRFieldDesc* Desc = Field(Rs.get(), C.Field);
    EXPECT_EQ(Desc->TableInfo(), C.Table < 0 ? nullptr : Tables->Items(C.Table));
    EXPECT_EQ(Desc->ActualName(), C.ActualName);
  }

  // An unqualified "*" asks the server.
  Rs = Open(u"SELECT * FROM emp");
  bool Asked = false;
  Rs->SetOnRequestFieldsInfo([&](const TSQLObjectsInfo&, TCRColumnsInfo*) { Asked = true; });
  Rs->SetProp(prFieldOrigins, Variant(2));
  Rs->InitExtFieldsInfo();
  EXPECT_TRUE(Asked);

  // "*" of one table gives every field that table without asking.
  Rs = Open(u"SELECT e.* FROM emp e");
  Asked = false;
  Rs->SetOnRequestFieldsInfo([&](const TSQLObjectsInfo&, TCRColumnsInfo*) { Asked = true; });
  Rs->SetProp(prFieldOrigins, Variant(2));
  Rs->InitExtFieldsInfo();
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Field(Rs.get(), u"deptno")->TableInfo(), Rs->TablesInfo()->Items(0));

  // An unqualified column of a join asks the server, whose answer places it.
  Rs = Open(u"SELECT dname, ename FROM emp e, dept d");
  Rs->SetOnRequestFieldsInfo([&](const TSQLObjectsInfo& Objects, TCRColumnsInfo* Columns) {
    Asked = true;
    ASSERT_EQ(Objects.size(), 2u);
    Columns->GetItem(0)->TableIndex = 1;
    Columns->GetItem(1)->TableIndex = 0;
  });
  Rs->SetProp(prFieldOrigins, Variant(2));
  Rs->InitExtFieldsInfo();
  EXPECT_TRUE(Asked);
  EXPECT_EQ(Field(Rs.get(), u"dname")->TableInfo(), Rs->TablesInfo()->Items(1));
  EXPECT_EQ(Field(Rs.get(), u"ename")->TableInfo(), Rs->TablesInfo()->Items(0));
}

TEST_F(SQLiteKeyFieldsTest, KeyFieldsSplitAtSemicolonsOnly) {
  struct TCase {
    const char16_t* KeyFields;
    const char16_t* Keys;
    const char16_t* Error;
    const char16_t* Generator; // the field of the first entry
  };
  for (const TCase& C : {TCase{u"id; code", u"id,code", nullptr, u"id"},
                         TCase{u" ;code;", u"code", nullptr, nullptr},
                         TCase{u"id, code", nullptr, u"Field id, code not found", nullptr}}) {
    SCOPED_TRACE(StringToUtf8(C.KeyFields));
    TObjectPtr<TSQLiteRecordSet> Rs = Open(u"SELECT id, code, dname FROM dept");
    Rs->SetProp(prKeyFields, Variant(String(C.KeyFields)));
    Rs->InitExtFieldsInfo();
    TFieldDescArray Keys;
    if (C.Error) {
      try {
        Rs->GetKeyFieldDescs(Keys);
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), C.Error);
      }
      continue;
    }
    Rs->GetKeyFieldDescs(Keys);
    EXPECT_EQ(Names(Keys), C.Keys);
    Rs->DetectKeyGeneratorField();
    EXPECT_EQ(Rs->KeyGeneratorField(), C.Generator ? Field(Rs.get(), C.Generator) : nullptr);
  }
}

TEST_F(SQLiteKeyFieldsTest, IdentityFieldIsTheSoleKeyWithoutAskingTheServer) {
  TObjectPtr<TSQLiteRecordSet> Rs = Open(u"SELECT id, code, dname FROM dept");
  int KeyListCalls = 0;
  Rs->SetGetDBKeyList([&](const String& Table, const String&) {
    ++KeyListCalls;
    EXPECT_EQ(Table, u"dept");
    return String(u"code; nosuch");
  });
  // Without identity field the server's key list decides; a name it lists
  // that the query lacks is skipped.
  Rs->InitExtFieldsInfo();
  TFieldDescArray Keys;
  Rs->GetKeyFieldDescs(Keys);
  EXPECT_EQ(Names(Keys), u"code");
  EXPECT_EQ(KeyListCalls, 1);
  Rs->GetKeyFieldDescs(Keys); // cached
  EXPECT_EQ(KeyListCalls, 1);

  Rs->ClearCachedFieldDescs();
  Field(Rs.get(), u"id")->SetIsAutoIncrement(true);
  Rs->InitExtFieldsInfo();
  EXPECT_EQ(Rs->IdentityField(), Field(Rs.get(), u"id"));
  Rs->GetKeyFieldDescs(Keys);
  EXPECT_EQ(Names(Keys), u"id");
  EXPECT_EQ(KeyListCalls, 1);
  // The identity field is no data field.
  TFieldDescArray Data;
  Rs->GetDataFieldDescs(Data);
  EXPECT_EQ(Names(Data), u"code,dname");
}

TEST_F(SQLiteKeyFieldsTest, UpdatingTableChangedWhileOpen) {
  TObjectPtr<TSQLiteRecordSet> Rs =
      Open(u"SELECT e.id, e.ename, d.id AS did, d.dname FROM emp e, dept d");
  Field(Rs.get(), u"id")->SetIsAutoIncrement(true);
  Field(Rs.get(), u"did")->SetIsAutoIncrement(true);
  Rs->InitExtFieldsInfo();
  EXPECT_EQ(Rs->IdentityField(), Field(Rs.get(), u"id"));
  TKeyAndDataFields Lists;
  Rs->GetKeyAndDataFields(Lists);
  EXPECT_EQ(Names(Lists.KeyFieldDescs), u"id");
  EXPECT_EQ(Names(Lists.DataFieldDescs), u"ename");
  TFieldDescArray AllTables;
  Rs->GetDataFieldDescs(AllTables, /*ForceUseAllFields=*/true);
  EXPECT_EQ(Names(AllTables), u"ename,did,dname");

  Rs->SetProp(prUpdatingTable, Variant(String(u"d")));
  EXPECT_EQ(Rs->UpdatingTableInfoIdx(), 1);
  EXPECT_EQ(Rs->IdentityField(), Field(Rs.get(), u"did"));
  Rs->GetKeyAndDataFields(Lists);
  EXPECT_EQ(Names(Lists.KeyFieldDescs), u"did");
  EXPECT_EQ(Names(Lists.DataFieldDescs), u"dname");

  // Fields of other tables become read-only, and writable again.
  Rs->SetProp(prSetFieldsReadOnly, Variant(true));
  Rs->SetFieldsReadOnly();
  EXPECT_TRUE(Field(Rs.get(), u"ename")->ReadOnly());
  EXPECT_FALSE(Field(Rs.get(), u"dname")->ReadOnly());
  Field(Rs.get(), u"ename")->SetRequired(true);
  Rs->SetProp(prSetFieldsReadOnly, Variant(false));
  Rs->SetFieldsReadOnly();
  EXPECT_FALSE(Field(Rs.get(), u"ename")->ReadOnly());
  EXPECT_FALSE(Field(Rs.get(), u"ename")->Required());

  // Closing forgets it all.
  Rs->Close();
  EXPECT_EQ(Rs->UpdatingTableInfoIdx(), -1);
  EXPECT_EQ(Rs->IdentityField(), nullptr);
}

} // namespace
} // namespace renovo
