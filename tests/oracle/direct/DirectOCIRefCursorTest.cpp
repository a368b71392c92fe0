// Tests of REF CURSORs in the Direct call table: statement handles bound as
// cursors (type 116) to blocks and stored procedures of the in-process test
// server, described and fetched through the bound handle without being
// executed, handed back, replaced and freed early.
#include "oracle/direct/DirectOCI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

// rc_items: ids 1 to 25, each with a name, a price and a date.
std::string RefCursorScript() {
  std::string S = "sql CREATE TABLE rc_items (id NUMBER(9) PRIMARY KEY, name VARCHAR2(20), "
                  "price NUMBER(9,2), made DATE, pic BLOB)\n";
  for (int I = 1; I <= 25; ++I)
    S += "sql INSERT INTO rc_items VALUES (" + std::to_string(I) + ", 'item" + std::to_string(I) +
         "', " + std::to_string(I) + ".5, TO_DATE('2024-01-" + (I < 10 ? "0" : "") +
         std::to_string(I) + "', 'YYYY-MM-DD'), NULL)\n";
  return S + "sql UPDATE rc_items SET pic = X'0102030405' WHERE id = 2\n";
}

class DirectOCIRefCursorTest : public TDirectObjectTest<DirectOCIRefCursorTest> {
public:
  static inline const std::string Script = RefCursorScript();

protected:
  // A statement handle the fixture frees (unless the test did: Free);
  // nullptr when its allocation failed, which callers ASSERT against.
  void* Handle() { return NewStatement(); }
  void Free(void* H) { EXPECT_EQ(FreeStatement(H), 0); }
  int Prepare(void* Stmt, const std::string& Sql) {
    return Code(API.OCIStmtPrepare3(Sv(), static_cast<OCIStmt*>(Stmt), E(), T(Sql.c_str()),
                                    static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT));
  }
  int Execute(void* Stmt, ub4 Iters = 1, ub4 Mode = OCI_DEFAULT) {
    return Code(API.OCIStmtExecute(Svc, Stmt, Err, Iters, 0, nullptr, nullptr, Mode));
  }
  // Binds the cell holding a statement handle as a REF CURSOR.
  int BindCursor(void* Stmt, const char* Name, void** Cell, sb2* Ind = nullptr) {
    void* Bind = nullptr;
    return Code(API.OCIBindByName(Stmt, &Bind, Err, T(Name), static_cast<sb4>(std::strlen(Name)),
                                  Cell, 0, SQLT_RSET, Ind, nullptr, nullptr, 0, nullptr,
                                  OCI_DEFAULT));
  }
  int BindInt(void* Stmt, const char* Name, int32_t* Value) {
    void* Bind = nullptr;
    return Code(API.OCIBindByName(Stmt, &Bind, Err, T(Name), static_cast<sb4>(std::strlen(Name)),
                                  Value, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                                  OCI_DEFAULT));
  }
  // Runs a block whose binds are REF CURSORs (Cursors, by name) and, in
  // Limit, an integer :n.
  int RunBlock(const std::string& Block, std::vector<std::pair<const char*, void**>> Cursors,
               int32_t* Limit = nullptr) {
    void* Stmt = Handle();
    if (!Stmt)
      return OCI_INVALID_HANDLE;
    if (int C = Prepare(Stmt, Block))
      return C;
    for (auto& [Name, Cell] : Cursors)
      if (int C = BindCursor(Stmt, Name, Cell))
        return C;
    if (Limit)
      if (int C = BindInt(Stmt, "n", Limit))
        return C;
    return Execute(Stmt);
  }

  // The select list of a cursor: NAME:type per column.
  std::string Columns(void* Stmt) {
    ub4 Count = 0;
    EXPECT_EQ(
        Code(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_PARAM_COUNT, Err)), 0)
        << Text;
    std::string S;
    for (ub4 I = 1; I <= Count; ++I) {
      void* Parm = nullptr;
      EXPECT_EQ(Code(API.OCIParamGet(Stmt, OCI_HTYPE_STMT, Err, &Parm, I)), 0) << Text;
      const char* Name = nullptr;
      ub4 NameLen = 0;
      ub2 Type = 0;
      EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Name, &NameLen, OCI_ATTR_NAME, Err), 0);
      EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Type, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
      S += (I > 1 ? " " : "") + std::string(Name, NameLen) + ":" + std::to_string(Type);
      EXPECT_EQ(API.OCIDescriptorFree(Parm, OCI_DTYPE_PARAM), 0);
    }
    return S;
  }

  ub4 State(void* Stmt) {
    ub4 S = 0;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &S, nullptr, OCI_ATTR_STMT_STATE, Err), 0);
    return S;
  }

  // Fetches the first two columns (id as an integer, name as text) in
  // arrays of Block rows into strided records until OCI_NO_DATA; "id:name"
  // per row and "|" after each array.
  std::string Fetch(void* Stmt, ub4 Block, int MaxArrays = 100) {
    struct TRecord {
      int32_t Id;
      sb2 IdInd;
      char Name[21];
      sb2 NameInd;
      ub2 NameLen;
    };
    std::vector<TRecord> Rows(Block);
    void* D1 = nullptr;
    void* D2 = nullptr;
    EXPECT_EQ(Code(API.OCIDefineByPos(Stmt, &D1, Err, 1, &Rows[0].Id, 4, SQLT_INT, &Rows[0].IdInd,
                                      nullptr, nullptr, OCI_DEFAULT)),
              0)
        << Text;
    EXPECT_EQ(Code(API.OCIDefineByPos(Stmt, &D2, Err, 2, Rows[0].Name, 21, SQLT_STR,
                                      &Rows[0].NameInd, &Rows[0].NameLen, nullptr, OCI_DEFAULT)),
              0)
        << Text;
    EXPECT_EQ(API.OCIDefineArrayOfStruct(D1, Err, sizeof(TRecord), sizeof(TRecord), 0, 0), 0);
    EXPECT_EQ(
        API.OCIDefineArrayOfStruct(D2, Err, sizeof(TRecord), sizeof(TRecord), sizeof(TRecord), 0),
        0);
    std::string S;
    ub4 Before = 0; // rows fetched so far (attribute 9 counts them all)
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Before, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
    for (int A = 0; A < MaxArrays; ++A) {
      const sword R = API.OCIStmtFetch(Stmt, Err, Block, OCI_FETCH_NEXT, OCI_DEFAULT);
      if (R != 0 && R != OCI_NO_DATA) {
        Code(R);
        return S + "error " + Text;
      }
      ub4 Got = 0;
      EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Got, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
      const ub4 InArray = Got - Before;
      Before = Got;
      for (ub4 I = 0; I < InArray && I < Block; ++I)
        S += std::to_string(Rows[I].Id) + ":" + Rows[I].Name + " ";
      S += "|";
      if (R == OCI_NO_DATA)
        return S + "end";
    }
    return S;
  }

  // The open cursors of the session whose text starts with Prefix.
  int OpenCursors(const std::string& Prefix) {
    void* Stmt = Handle();
    if (!Stmt)
      return -1;
    const std::string Sql =
        "SELECT COUNT(*) FROM v$open_cursor WHERE sql_text LIKE '" + Prefix + "%'";
    int32_t Count = -1;
    void* Def = nullptr;
    EXPECT_EQ(Prepare(Stmt, Sql), 0) << Text;
    EXPECT_EQ(Code(API.OCIDefineByPos(Stmt, &Def, Err, 1, &Count, 4, SQLT_INT, nullptr, nullptr,
                                      nullptr, OCI_DEFAULT)),
              0);
    EXPECT_EQ(Execute(Stmt), 0) << Text;
    Free(Stmt);
    return Count;
  }
};

TEST_F(DirectOCIRefCursorTest, OpenForOutBindIsDescribedAndFetchedThroughTheBoundHandle) {
  struct Case {
    const char* Query;
    ub4 Block;
    const char* Columns;
    const char* Rows;
  };
  const Case Cases[] = {
      {"SELECT id, name, price, made FROM rc_items WHERE id > 18 ORDER BY id", 3,
       "ID:2 NAME:1 PRICE:2 MADE:12",
       "19:item19 20:item20 21:item21 |22:item22 23:item23 24:item24 |25:item25 |end"},
      {"SELECT id, name FROM rc_items WHERE id <= :n ORDER BY id DESC", 2, "ID:2 NAME:1",
       "3:item3 2:item2 |1:item1 |end"},
      {"SELECT id, name FROM rc_items WHERE id < 0", 10, "ID:2 NAME:1", "|end"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Query);
    void* Cursor = Handle();
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(State(Cursor), 1u); // allocated, holds nothing yet
    int32_t Limit = 3;
    const std::string Block = std::string("BEGIN OPEN :c FOR ") + C.Query + "; END;";
    ASSERT_EQ(RunBlock(Block, {{"c", &Cursor}}, std::strstr(C.Query, ":n") ? &Limit : nullptr), 0)
        << Text;
    EXPECT_EQ(State(Cursor), 2u); // executed: the provider fetches from it
    ub2 Type = 0;
    EXPECT_EQ(API.OCIAttrGet1(Cursor, OCI_HTYPE_STMT, &Type, nullptr, OCI_ATTR_STMT_TYPE, Err), 0);
    EXPECT_EQ(Type, 1); // a query
    EXPECT_EQ(Columns(Cursor), C.Columns);
    // Describe-only and plain executes of the cursor neither run nor fetch it.
    EXPECT_EQ(Execute(Cursor, 0, 16), 0) << Text;
    EXPECT_EQ(Execute(Cursor, 0), 0) << Text;
    EXPECT_EQ(Fetch(Cursor, C.Block), C.Rows);
    EXPECT_EQ(State(Cursor), 3u);
  }
}

TEST_F(DirectOCIRefCursorTest, StoredProgramsWithSysRefcursorAreDescribedAndCalled) {
  struct Case {
    const char* Name;
    const char* Create;
    ub4 Position;     // of the cursor argument (0: a function's result)
    const char* Call; // as the provider writes it
    const char* Rows;
  };
  const Case Cases[] = {
      {"rc_proc",
       "CREATE OR REPLACE PROCEDURE rc_proc (lim IN NUMBER, c OUT SYS_REFCURSOR) AS BEGIN OPEN c "
       "FOR SELECT id, name FROM rc_items WHERE id <= lim ORDER BY id; END;",
       2, "begin rc_proc(:n, :c); end;", "1:item1 2:item2 |end"},
      {"rc_func",
       "CREATE OR REPLACE FUNCTION rc_func (lim NUMBER) RETURN SYS_REFCURSOR AS r SYS_REFCURSOR; "
       "BEGIN OPEN r FOR SELECT id, name FROM rc_items WHERE id > 25 - lim ORDER BY id; RETURN r; "
       "END;",
       0, "begin :c := rc_func(:n); end;", "24:item24 25:item25 |end"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    void* Ddl = Handle();
    ASSERT_NE(Ddl, nullptr);
    ASSERT_EQ(Prepare(Ddl, C.Create), 0) << Text;
    ASSERT_EQ(Execute(Ddl), 0) << Text;
    // The describe gives the cursor argument type 102, mode OUT.
    TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
    ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
    ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), const_cast<char*>(C.Name),
                                      static_cast<ub4>(std::strlen(C.Name)), OCI_OTYPE_NAME,
                                      OCI_DEFAULT, OCI_PTYPE_UNK, static_cast<OCIDescribe*>(Dsc))),
              0)
        << Text;
    void* P = nullptr;
    void* Args = nullptr;
    void* Arg = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, OCI_ATTR_PARAM, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Args, nullptr, OCI_ATTR_LIST_ARGUMENTS, Err), 0);
    ASSERT_EQ(API.OCIParamGet(Args, OCI_DTYPE_PARAM, E(), &Arg, C.Position), 0);
    ub2 Type = 0;
    ub4 Mode = 9;
    EXPECT_EQ(API.OCIAttrGet1(Arg, OCI_DTYPE_PARAM, &Type, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Arg, OCI_DTYPE_PARAM, &Mode, nullptr, OCI_ATTR_IOMODE, Err), 0);
    EXPECT_EQ(Type, 102);
    EXPECT_EQ(Mode, 1u);
    EXPECT_EQ(Dsc.Free(), 0);
    void* Cursor = Handle();
    ASSERT_NE(Cursor, nullptr);
    int32_t Limit = 2;
    ASSERT_EQ(RunBlock(C.Call, {{"c", &Cursor}}, &Limit), 0) << Text;
    EXPECT_EQ(Columns(Cursor), "ID:2 NAME:1");
    EXPECT_EQ(Fetch(Cursor, 10), C.Rows);
  }
}

TEST_F(DirectOCIRefCursorTest, LobColumnsOfACursorComeAsLocators) {
  void* Cursor = Handle();
  ASSERT_NE(Cursor, nullptr);
  ASSERT_EQ(RunBlock("BEGIN OPEN :c FOR SELECT pic FROM rc_items WHERE id <= 2 ORDER BY id; END;",
                     {{"c", &Cursor}}),
            0)
      << Text;
  EXPECT_EQ(Columns(Cursor), "PIC:113");
  void* Locators[2] = {};
  sb2 Inds[2] = {5, 5};
  for (void*& L : Locators)
    ASSERT_EQ(API.OCIDescriptorAlloc(Env, &L, OCI_DTYPE_LOB, 0, nullptr), 0);
  void* Def = nullptr;
  ASSERT_EQ(Code(API.OCIDefineByPos(Cursor, &Def, Err, 1, Locators, sizeof(void*), SQLT_BLOB, Inds,
                                    nullptr, nullptr, OCI_DEFAULT)),
            0)
      << Text;
  EXPECT_EQ(API.OCIStmtFetch(Cursor, Err, 2, OCI_FETCH_NEXT, OCI_DEFAULT), 0);
  EXPECT_EQ(Inds[0], -1);
  EXPECT_EQ(Inds[1], 0);
  ub4 Length = 0;
  EXPECT_EQ(Code(API.OCILobGetLength(Svc, Err, Locators[1], &Length)), 0) << Text;
  EXPECT_EQ(Length, 5u);
  for (void* L : Locators)
    EXPECT_EQ(API.OCIDescriptorFree(L, OCI_DTYPE_LOB), 0);
}

TEST_F(DirectOCIRefCursorTest, TwoCursorsOfOneBlockFetchInTurn) {
  void* A = Handle();
  ASSERT_NE(A, nullptr);
  void* B = Handle();
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(RunBlock("BEGIN OPEN :a FOR SELECT id, name FROM rc_items WHERE id <= 4 ORDER BY id; "
                     "OPEN :b FOR SELECT id, name FROM rc_items WHERE id > 22 ORDER BY id DESC; "
                     "END;",
                     {{"a", &A}, {"b", &B}}),
            0)
      << Text;
  EXPECT_EQ(Fetch(A, 2, 1), "1:item1 2:item2 |");
  EXPECT_EQ(Fetch(B, 2, 1), "25:item25 24:item24 |");
  EXPECT_EQ(Fetch(A, 3), "3:item3 4:item4 |end");
  EXPECT_EQ(Fetch(B, 3), "23:item23 |end");
}

TEST_F(DirectOCIRefCursorTest, FreeingAHandleClosesItsServerCursor) {
  const std::string Query = "SELECT id, name FROM rc_items WHERE id > 0 ORDER BY id";
  void* Cursor = Handle();
  ASSERT_NE(Cursor, nullptr);
  ASSERT_EQ(RunBlock("BEGIN OPEN :c FOR " + Query + "; END;", {{"c", &Cursor}}), 0) << Text;
  EXPECT_EQ(Fetch(Cursor, 5, 1), "1:item1 2:item2 3:item3 4:item4 5:item5 |");
  EXPECT_EQ(OpenCursors(Query.substr(0, 20)), 1);
  Free(Cursor);
  EXPECT_EQ(OpenCursors(Query.substr(0, 20)), 0);
  // The session goes on: the same block again, fetched to the end.
  Cursor = Handle();
  ASSERT_NE(Cursor, nullptr);
  ASSERT_EQ(RunBlock("BEGIN OPEN :c FOR " + Query + "; END;", {{"c", &Cursor}}), 0) << Text;
  EXPECT_EQ(Fetch(Cursor, 20), "1:item1 2:item2 3:item3 4:item4 5:item5 6:item6 7:item7 8:item8 "
                               "9:item9 10:item10 11:item11 12:item12 13:item13 14:item14 "
                               "15:item15 16:item16 17:item17 18:item18 19:item19 20:item20 "
                               "|21:item21 22:item22 23:item23 24:item24 25:item25 |end");
}

TEST_F(DirectOCIRefCursorTest, BoundHandleDropsWhatItHeldForEachNewCursor) {
  // A handle executed as a query of its own, then bound as a REF CURSOR.
  void* Cursor = Handle();
  ASSERT_NE(Cursor, nullptr);
  ASSERT_EQ(Prepare(Cursor, "SELECT id, name FROM rc_items WHERE id = 7"), 0) << Text;
  ASSERT_EQ(Execute(Cursor, 0), 0) << Text;
  EXPECT_EQ(OpenCursors("SELECT id, name FROM rc_items WHERE id = 7"), 1);
  void* Stmt = Handle();
  ASSERT_NE(Stmt, nullptr);
  ASSERT_EQ(Prepare(Stmt, "BEGIN OPEN :c FOR SELECT id, name FROM rc_items WHERE id > :n "
                          "ORDER BY id; END;"),
            0)
      << Text;
  int32_t Limit = 23;
  ASSERT_EQ(BindCursor(Stmt, "c", &Cursor), 0) << Text;
  ASSERT_EQ(BindInt(Stmt, "n", &Limit), 0) << Text;
  ASSERT_EQ(Execute(Stmt), 0) << Text;
  EXPECT_EQ(OpenCursors("SELECT id, name FROM rc_items WHERE id = 7"), 0);
  EXPECT_EQ(Fetch(Cursor, 1, 1), "24:item24 |");
  // Executing the block again replaces the half-fetched cursor.
  Limit = 20;
  ASSERT_EQ(Execute(Stmt), 0) << Text;
  EXPECT_EQ(OpenCursors("SELECT id, name FROM rc_items WHERE id >"), 1);
  EXPECT_EQ(Fetch(Cursor, 10), "21:item21 22:item22 23:item23 24:item24 25:item25 |end");
  // A describe-only execute of the block opens nothing.
  void* Other = Handle();
  ASSERT_NE(Other, nullptr);
  ASSERT_EQ(Prepare(Stmt, "BEGIN OPEN :c FOR SELECT id, name FROM rc_items; END;"), 0) << Text;
  ASSERT_EQ(BindCursor(Stmt, "c", &Other), 0) << Text;
  ASSERT_EQ(Execute(Stmt, 1, 16), 0) << Text;
  EXPECT_EQ(State(Other), 1u);
}

TEST_F(DirectOCIRefCursorTest, CursorPassedBackGoesOnWhereItStood) {
  void* First = Handle();
  ASSERT_NE(First, nullptr);
  void* Second = Handle();
  ASSERT_NE(Second, nullptr);
  ASSERT_EQ(RunBlock("BEGIN OPEN :c FOR SELECT id, name FROM rc_items WHERE id <= 5 ORDER BY id; "
                     "END;",
                     {{"c", &First}}),
            0)
      << Text;
  EXPECT_EQ(Fetch(First, 2, 1), "1:item1 2:item2 |");
  ASSERT_EQ(RunBlock("BEGIN :o := :i; END;", {{"i", &First}, {"o", &Second}}), 0) << Text;
  EXPECT_EQ(Columns(Second), "ID:2 NAME:1");
  EXPECT_EQ(Fetch(Second, 10), "3:item3 4:item4 5:item5 |end");
}

TEST_F(DirectOCIRefCursorTest, CursorColumnsFetchIntoAHandlePerRow) {
  void* Stmt = Handle();
  ASSERT_NE(Stmt, nullptr);
  // Each row's cursor reads the rows 20 ids further on (the subquery names
  // the outer query's column).
  ASSERT_EQ(Prepare(Stmt, "SELECT id, CURSOR(SELECT id, name FROM rc_items i WHERE i.id > o.id "
                          "+ 20 ORDER BY i.id) AS names FROM rc_items o WHERE id <= 3 ORDER BY id"),
            0)
      << Text;
  ASSERT_EQ(Execute(Stmt, 0), 0) << Text;
  EXPECT_EQ(Columns(Stmt), "ID:2 NAMES:102");
  // Arrays of two records, each with the id and a handle for the row's cursor.
  struct TRecord {
    int32_t Id;
    void* Cursor;
    sb2 Ind;
  };
  std::vector<TRecord> Rows(2);
  for (TRecord& R : Rows) {
    R.Cursor = Handle();
    ASSERT_NE(R.Cursor, nullptr);
  }
  void* D1 = nullptr;
  void* D2 = nullptr;
  ASSERT_EQ(Code(API.OCIDefineByPos(Stmt, &D1, Err, 1, &Rows[0].Id, 4, SQLT_INT, nullptr, nullptr,
                                    nullptr, OCI_DEFAULT)),
            0);
  ASSERT_EQ(Code(API.OCIDefineByPos(Stmt, &D2, Err, 2, &Rows[0].Cursor, 0, SQLT_RSET, &Rows[0].Ind,
                                    nullptr, nullptr, OCI_DEFAULT)),
            0)
      << Text;
  ASSERT_EQ(API.OCIDefineArrayOfStruct(D1, Err, sizeof(TRecord), 0, 0, 0), 0);
  ASSERT_EQ(API.OCIDefineArrayOfStruct(D2, Err, sizeof(TRecord), sizeof(TRecord), 0, 0), 0);
  ASSERT_EQ(Code(API.OCIStmtFetch(Stmt, Err, 2, OCI_FETCH_NEXT, OCI_DEFAULT)), 0) << Text;
  EXPECT_EQ(Rows[1].Id, 2);
  EXPECT_EQ(Rows[1].Ind, 0);
  EXPECT_EQ(Columns(Rows[1].Cursor), "ID:2 NAME:1");
  EXPECT_EQ(Fetch(Rows[1].Cursor, 5), "23:item23 24:item24 25:item25 |end");
  EXPECT_EQ(API.OCIStmtFetch(Stmt, Err, 2, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(Rows[0].Id, 3);
  EXPECT_EQ(Fetch(Rows[0].Cursor, 1), "24:item24 |25:item25 ||end");
}

TEST_F(DirectOCIRefCursorTest, ImplicitResultsAreHandedOutOneByOne) {
  void* Stmt = Handle();
  ASSERT_NE(Stmt, nullptr);
  ASSERT_EQ(Prepare(Stmt,
                    "DECLARE a SYS_REFCURSOR; b SYS_REFCURSOR; BEGIN OPEN a FOR SELECT id, "
                    "name FROM rc_items WHERE id <= 2 ORDER BY id; DBMS_SQL.RETURN_RESULT(a); "
                    "OPEN b FOR SELECT id, name FROM rc_items WHERE id = 25; "
                    "DBMS_SQL.RETURN_RESULT(b); END;"),
            0)
      << Text;
  ASSERT_EQ(Execute(Stmt), 0) << Text;
  ub4 Count = 0;
  EXPECT_EQ(
      API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_IMPLICIT_RESULT_COUNT, Err),
      0);
  EXPECT_EQ(Count, 2u);
  // As the provider asks: the 0-based index as the mode.
  void* Results[3] = {};
  for (ub4 I = 0; I < 3; ++I) {
    ub4 Type = 0;
    EXPECT_EQ(API.OCIStmtGetNextResult(Stmt, E(), &Results[I], &Type, I), I < 2 ? 0 : OCI_NO_DATA);
    EXPECT_EQ(Type, I < 2 ? 1u : 0u);
    EXPECT_EQ(Results[I] != nullptr, I < 2);
  }
  EXPECT_EQ(State(Results[0]), 2u);
  EXPECT_EQ(Fetch(Results[0], 5), "1:item1 2:item2 |end");
  EXPECT_EQ(Fetch(Results[1], 5), "25:item25 |end");
  // The caller may free a result; the others go with their statement.
  EXPECT_EQ(API.OCIHandleFree(Results[0], OCI_HTYPE_STMT), 0);
  EXPECT_EQ(OpenCursors("SELECT id, name FROM rc_items WHERE id"), 1);
  Free(Stmt);
  EXPECT_EQ(OpenCursors("SELECT id, name FROM rc_items WHERE id"), 0);
}

TEST_F(DirectOCIRefCursorTest, ErrorsNameTheBindAndLeaveTheSessionUsable) {
  void* Stmt = Handle();
  ASSERT_NE(Stmt, nullptr);
  void* NotAStatement = Err;
  void* Nothing = nullptr;
  struct Case {
    const char* Name;
    void** Cell;
    int Code;
    const char* Text;
  };
  const Case Cases[] = {
      {"no handle", &Nothing, 1036,
       "bind 1: a REF CURSOR (type 116) takes the address of a "
       "statement handle"},
      {"an error handle", &NotAStatement, 1036, "takes the address of a statement handle"},
      {"the statement itself", &Stmt, 1001,
       "bind 1: the REF CURSOR belongs to another connection "
       "or to the statement itself"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(Prepare(Stmt, "BEGIN OPEN :c FOR SELECT id FROM rc_items; END;"), 0) << Text;
    ASSERT_EQ(BindCursor(Stmt, "c", C.Cell), 0) << Text;
    EXPECT_EQ(Execute(Stmt), C.Code);
    EXPECT_NE(Text.find(C.Text), std::string::npos) << Text;
  }
  // A cursor the block leaves unopened: NULL, and not executed.
  void* Cursor = Handle();
  ASSERT_NE(Cursor, nullptr);
  sb2 Ind = 5;
  ASSERT_EQ(Prepare(Stmt, "BEGIN IF 1 = 0 THEN OPEN :c FOR SELECT id FROM rc_items; END IF; END;"),
            0)
      << Text;
  ASSERT_EQ(BindCursor(Stmt, "c", &Cursor, &Ind), 0) << Text;
  ASSERT_EQ(Execute(Stmt), 0) << Text;
  EXPECT_EQ(Ind, -1);
  EXPECT_EQ(State(Cursor), 1u);
  int32_t Id = 0;
  void* Def = nullptr;
  EXPECT_EQ(Code(API.OCIDefineByPos(Cursor, &Def, Err, 1, &Id, 4, SQLT_INT, nullptr, nullptr,
                                    nullptr, OCI_DEFAULT)),
            0);
  EXPECT_EQ(Code(API.OCIStmtFetch(Cursor, Err, 1, OCI_FETCH_NEXT, OCI_DEFAULT)), 24338);
  // A REF CURSOR in SQL is the server's error.
  ASSERT_EQ(Prepare(Stmt, "SELECT :c FROM dual"), 0) << Text;
  ASSERT_EQ(BindCursor(Stmt, "c", &Cursor), 0) << Text;
  EXPECT_EQ(Execute(Stmt, 0), 932);
  EXPECT_EQ(OpenCursors("SELECT id FROM rc_items"), 0);
}

} // namespace
} // namespace renovo
