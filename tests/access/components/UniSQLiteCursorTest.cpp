// Cursors on real rows through the SQLite test provider's cursors: a column
// whose values are cursors (TDACursorField) read through a second query,
// the provider's cursor statement with its input parameters, a procedure's
// cursor output, and the refusals.
#include "tests/access/components/UniQuerySQLiteTest.h"

namespace renovo {
namespace {

class UniSQLiteCursorTest : public UniQuerySQLiteTest {
protected:
  void SetUp() override {
    UniQuerySQLiteTest::SetUp();
    Peek->Exec("CREATE TABLE dept (ID INTEGER PRIMARY KEY, STAFF CURSOR)");
    Peek->Exec("INSERT INTO dept VALUES (1, 'SELECT ID, NAME FROM emp WHERE ID <= 2 ORDER BY ID'),"
               " (2, NULL), (3, 'SELECT NAME FROM emp WHERE ID = 3')");
  }

  // The rows of DataSet from where it stands, each its fields' texts
  // joined by "|".
  static Rows Read(TDataSet* DataSet) {
    Rows Result;
    for (; !DataSet->Eof(); DataSet->Next()) {
      std::string Row;
      for (int I = 0; I < DataSet->FieldCount(); ++I)
        Row += (I ? "|" : "") + StringToUtf8(DataSet->Fields()->Fields(I)->AsString());
      Result.push_back(Row);
    }
    return Result;
  }
};

TEST_F(UniSQLiteCursorTest, CursorColumnOpensThroughASecondQuery) {
  auto Depts = NewQuery(u"SELECT ID, STAFF FROM dept ORDER BY ID");
  Depts->Open();
  auto* Staff = dynamic_cast<TDACursorField*>(Depts->FieldByName(u"STAFF"));
  ASSERT_TRUE(Staff);
  EXPECT_EQ(Staff->DataType(), ftCursor);
  TCRCursor* First = Staff->AsCursor();
  ASSERT_TRUE(First);
  EXPECT_TRUE(First->CanFetch());
  EXPECT_EQ(Depts->GetFieldObject(u"STAFF"), First);

  auto Rows = NewQuery(u"SELECT ID FROM emp WHERE ID = 3");
  Rows->SetCursor(First);
  Rows->Open();
  // The cursor in use given again: nothing closes.
  Rows->SetCursor(First);
  EXPECT_TRUE(Rows->Active());
  EXPECT_EQ(Read(Rows.get()), (std::vector<std::string>{"1|ann", "2|bob"}));
  // Read once: its rows are done, and a reopen has none.
  EXPECT_FALSE(First->CanFetch());
  Rows->Close();
  Rows->Open();
  EXPECT_EQ(Rows->RecordCount(), 0);

  // A null value holds no cursor.
  Depts->Next();
  EXPECT_TRUE(Staff->IsNull());
  EXPECT_EQ(Staff->AsCursor(), nullptr);
  // Another cursor: its own columns are described.
  Depts->Next();
  Rows->SetCursor(Staff->AsCursor());
  EXPECT_FALSE(Rows->Active());
  Rows->Open();
  EXPECT_EQ(Rows->FieldCount(), 1);
  EXPECT_EQ(Read(Rows.get()), (std::vector<std::string>{"cid"}));
  // Back to the query's own text.
  Rows->SetCursor(nullptr);
  Rows->Open();
  EXPECT_EQ(Read(Rows.get()), (std::vector<std::string>{"3"}));
}

// The cursor statement binds its inputs at each execution; a cursor the
// statement opened again reads the new rows.
TEST_F(UniSQLiteCursorTest, CursorStatementTakesInputs) {
  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"OPEN :c FOR SELECT ID, NAME FROM emp WHERE ID >= :low ORDER BY ID");
  TUniParam* C = SQL->ParamByName(u"c");
  C->SetDataType(ftCursor);
  C->SetParamType(ptOutput);
  SQL->ParamByName(u"low")->SetAsInteger(2);
  SQL->Execute();
  TCRCursor* Cursor = C->AsCursor();
  ASSERT_TRUE(Cursor && Cursor->CanFetch());
  Query->SetCursor(Cursor);
  Query->Open();
  EXPECT_EQ(Read(Query.get()), (std::vector<std::string>{"2|bob", "3|cid"}));
  Query->Close();

  SQL->ParamByName(u"low")->SetAsInteger(3);
  SQL->Execute();
  EXPECT_EQ(C->AsCursor(), Cursor);
  EXPECT_TRUE(Cursor->CanFetch());
  Query->Open();
  EXPECT_EQ(Read(Query.get()), (std::vector<std::string>{"3|cid"}));
}

// A procedure's cursor output opens over the select its column gives.
TEST_F(UniSQLiteCursorTest, ProcedureCursorOutput) {
  DefineSQLiteProcedure(u"renovo_cursor_p", {{u"N", pdOutput, dtInt64}, {u"C", pdOutput, dtCursor}},
                        u"SELECT 2 AS N, 'SELECT NAME FROM emp WHERE ID > 1 ORDER BY ID' AS C");
  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetConnection(Conn.get());
  SQL->CreateProcCall(u"renovo_cursor_p");
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"N")->AsInteger(), 2);
  TCRCursor* Cursor = SQL->ParamByName(u"C")->AsCursor();
  ASSERT_TRUE(Cursor && Cursor->CanFetch());
  Query->SetCursor(Cursor);
  Query->Open();
  EXPECT_EQ(Read(Query.get()), (std::vector<std::string>{"bob", "cid"}));
}

TEST_F(UniSQLiteCursorTest, RefusedCursors) {
  struct Case {
    const char16_t* SQL;
    TFieldType Type;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"OPEN :c FOR SELECT ID FROM emp", ftInteger, u"parameter c is not a cursor"},
      {u"OPEN :c FOR DELETE FROM emp", ftCursor,
       u"the text after OPEN ? FOR is not one statement that returns rows"},
      {u"OPEN :c FOR SELECT ID FROM emp; DELETE FROM emp", ftCursor,
       u"the text after OPEN ? FOR is not one statement that returns rows"},
      {u"OPEN :c FOR SELECT missing FROM emp", ftCursor, u"no such column: missing"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    auto SQL = MakeObject<TUniSQL>(nullptr);
    SQL->SetConnection(Conn.get());
    SQL->SetSQLText(C.SQL);
    SQL->ParamByName(u"c")->SetDataType(C.Type);
    SQL->ParamByName(u"c")->SetParamType(ptOutput);
    ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->Execute(); }, C.Message);
  }
  EXPECT_EQ(Peek->Rows("SELECT COUNT(*) FROM emp"), (std::vector<std::string>{"3"}));

  // A cursor value that is no select.
  Peek->Exec("UPDATE dept SET STAFF = 'DELETE FROM emp' WHERE ID = 2");
  auto Depts = NewQuery(u"SELECT ID, STAFF FROM dept ORDER BY ID");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Depts->Open(); }, u"the value of STAFF is not one statement that returns rows");

  // A cursor of another connection's database, and one whose session
  // ended.
  auto Other = MakeObject<TUniConnection>(nullptr);
  Other->SetProviderName(u"SQLite");
  Other->SetServer(Path);
  Other->SetLoginPrompt(false);
  const auto OpenedOn = [&](TUniConnection* On) {
    auto SQL = MakeObject<TUniSQL>(nullptr);
    SQL->SetConnection(On);
    SQL->SetSQLText(u"OPEN :c FOR SELECT ID FROM emp");
    SQL->ParamByName(u"c")->SetDataType(ftCursor);
    SQL->ParamByName(u"c")->SetParamType(ptOutput);
    SQL->Execute();
    return SQL;
  };
  auto OnOther = OpenedOn(Other.get());
  Query->SetCursor(OnOther->ParamByName(u"c")->AsCursor());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Open(); },
                                          u"the cursor belongs to another database connection");
  auto OnConn = OpenedOn(Conn.get());
  Conn->Disconnect();
  Conn->Connect();
  Query->SetCursor(OnConn->ParamByName(u"c")->AsCursor());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Open(); }, u"the cursor is not open");
}

} // namespace
} // namespace renovo
