// Tests of the Oracle record set against the test server in Direct mode over
// what a query can hand back besides plain columns: the implicit result sets
// of a block, opened one after another, and ROWID columns, read and used as
// the identity field.
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraParamsUni.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectFixture.h"

namespace renovo {
namespace {

class OraRecordSetResultsTest : public OraDirectFixture {
protected:
  void SetUp() override {
    OraDirectFixture::SetUp();
    Run(u"CREATE TABLE items (id NUMBER(5), name VARCHAR2(20))");
    Run(u"INSERT INTO items VALUES (1, 'one')");
    Run(u"INSERT INTO items VALUES (2, 'two')");
    Run(u"INSERT INTO items VALUES (3, 'three')");
  }
  // Every row as its fields' texts joined by "|", rows joined by ";".
  static std::string ReadAll(TOCIRecordSet& Rs) {
    std::string Text;
    ForEachRecord(Rs, [&](void* Rec) {
      if (!Text.empty())
        Text += ";";
      const std::vector<Variant> Values = RecordValues(Rs, Rec);
      for (size_t I = 0; I < Values.size(); ++I)
        Text += (I ? "|" : "") + StringToUtf8(Values[I].AsString());
    });
    return Text;
  }
};

// A block returning two implicit result sets opens on the first; with
// property 43 set the record set closes keeping the cursors, opens on the
// next one with its own fields, and after the last there is none.
TEST_F(OraRecordSetResultsTest, ImplicitResultSetsOpenOneAfterAnother) {
  auto Rs = NewRecordSet(
      u"DECLARE a SYS_REFCURSOR; b SYS_REFCURSOR; BEGIN "
      u"OPEN a FOR SELECT id, name FROM items WHERE id <= 2 ORDER BY id; "
      u"DBMS_SQL.RETURN_RESULT(a); "
      u"OPEN b FOR SELECT name FROM items WHERE id = 3; DBMS_SQL.RETURN_RESULT(b); END;");
  TOCICommand* Command = Rs->OCICommand();
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    Rs->Open();
    ASSERT_EQ(Command->ResultSetCount(), 2);
    EXPECT_EQ(Rs->Fields()->Count(), 2);
    EXPECT_EQ(ReadAll(*Rs), "1|one;2|two");
    TOraCursor* Next = Command->GetNextCursor();
    ASSERT_EQ(Next, Command->ResultSet(1));
    Rs->SetProp(prOpenNext, Variant(true));
    Rs->Close();
    Command->SetCursor(Next);
    Rs->Open();
    Rs->SetProp(prOpenNext, Variant(false));
    ASSERT_EQ(Rs->Fields()->Count(), 1);
    EXPECT_EQ(Rs->Fields()->Items(0)->Name(), u"NAME");
    EXPECT_EQ(ReadAll(*Rs), "three");
    EXPECT_EQ(Command->GetNextCursor(), nullptr);
    // A plain close frees the block's cursors; the block runs again.
    Rs->Close();
    EXPECT_TRUE(Command->NativeCursor());
    EXPECT_EQ(Command->ResultSetCount(), 0);
  }
}

// A block without implicit results or cursor parameters has no rows.
TEST_F(OraRecordSetResultsTest, BlockWithoutResultSetsHasNoRows) {
  auto Rs = NewRecordSet(u"BEGIN NULL; END;");
  EXPECT_THROW(Rs->Open(), EDatabaseError);
  EXPECT_EQ(Rs->OCICommand()->ResultSetCount(), 0);
}

// ROWID columns open in Direct mode: each reads as the row's ROWID text,
// which finds the row again, and through a table alias the updating table's
// ROWID is the identity field.
TEST_F(OraRecordSetResultsTest, RowIdColumnsReadAndIdentifyTheirRows) {
  auto Rs = NewRecordSet(u"SELECT id, ROWID FROM items ORDER BY id");
  Rs->Open();
  std::vector<String> RowIds;
  {
    void* Rec = nullptr;
    Rs->AllocRecBuf(Rec);
    auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
    for (Rs->GetNextRecord(Rec); !Rs->Eof(); Rs->GetNextRecord(Rec)) {
      Variant V;
      Rs->GetFieldAsVariant(Rs->Fields()->Items(1), Rec, V);
      RowIds.push_back(V.AsString());
    }
  }
  Rs->Close();
  ASSERT_EQ(RowIds.size(), 3u);
  EXPECT_EQ(RowIds[0].size(), 18u);
  EXPECT_NE(RowIds[0], RowIds[1]);
  auto Find = NewRecordSet(u"SELECT name FROM items WHERE ROWID = :r");
  auto* R = static_cast<TOraParamDesc*>(Find->GetCommand()->AddParam());
  R->SetName(u"r");
  R->SetParamType(pdInput);
  R->SetDataType(odtRowID);
  EXPECT_EQ(R->GetDataType(), dtAStr);
  EXPECT_EQ(R->GetSize(), 18);
  R->SetItemAsString(0, RowIds[1]);
  Find->Open();
  EXPECT_EQ(ReadAll(*Find), "two");
  Find->Close();

  struct TCase {
    const char16_t* SQL;
    int Identity; // field index, -1: none
  } Cases[] = {
      {u"SELECT i.id, i.ROWID FROM items i", 1},
      {u"SELECT id, i.ROWID FROM items i WHERE id > 1", 1},
      {u"SELECT o.id, o.ROWID, i.name FROM other o, items i", -1},
  };
  Run(u"CREATE TABLE other (id NUMBER(5))");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    auto Q = NewRecordSet(Case.SQL);
    Q->SetProp(prUpdatingTable, Variant(String(u"items")));
    Q->Prepare();
    // As the data set does: the tables come from the text.
    Q->GetCommand()->SQLInfo()->ParseTablesInfo(Case.SQL, Q->TablesInfo());
    Q->InitExtFieldsInfo();
    EXPECT_EQ(Q->IdentityField(), Case.Identity < 0 ? nullptr : Q->Fields()->Items(Case.Identity));
    Q->UnPrepare();
  }
}

} // namespace
} // namespace renovo
