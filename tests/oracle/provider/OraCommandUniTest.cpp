// The Oracle command against the test server in Direct mode: the text sent
// to the server, prepare and statement types, binds of scalar, LOB and LONG
// parameters, execution, rows processed and errors.
#include "access/DASQL.h"
#include "access/UniProvider.h"
#include "core/Blobs.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tests/oracle/provider/OraCommandFetch.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TEST(OraPrepareSQLText, NormalisesLineEndsOutsideLiterals) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Sent;
  } Cases[] = {
      {u"SELECT 1\r\nFROM dual\rWHERE 1 = 1", u"SELECT 1\nFROM dual\nWHERE 1 = 1"},
      {u"SELECT 'a\rb'\r\nFROM dual", u"SELECT 'a\rb'\nFROM dual"},
      {u"SELECT q'[it's]'\r\nFROM dual", u"SELECT q'[it's]'\nFROM dual"},
      {u"SELECT q'[it's\r]'\r FROM dual", u"SELECT q'[it's\r]'\n FROM dual"},
      {u"-- it's\r\nSELECT '\r' FROM dual", u"-- it's\nSELECT '\r' FROM dual"},
      {u"/* it's */\r\nSELECT \"a'b\"\r\nFROM t", u"/* it's */\nSELECT \"a'b\"\nFROM t"},
      {u"CREATE PROCEDURE p WRAPPED\r\nabc\r\n", u"CREATE PROCEDURE p WRAPPED\r\nabc\r\n"},
      {u"BEGIN\n  NULL; -- it's\nEND;", u"BEGIN\n  NULL; -- it's\nEND;"},
      {u"", u""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Text));
    EXPECT_EQ(OraPrepareSQLText(Case.Text, nullptr), String(Case.Sent));
  }
  // A position in the text sent maps back to the caller's text.
  int Offset = 9; // "FROM" after one LF
  OraPrepareSQLText(u"SELECT 1\r\nFROM dual", &Offset);
  EXPECT_EQ(Offset, 10);
}

class OraCommandUniTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = Session.Connect();
    Run(u"CREATE TABLE items (id NUMBER PRIMARY KEY, name VARCHAR2(20) NOT NULL)");
  }

  TObjectPtr<TOCICommand> NewCommand(const String& SQL) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(SQL);
    return Cmd;
  }
  void Run(const String& SQL) { NewCommand(SQL)->Execute(); }
  TOraParamDesc* Param(TOCICommand* Cmd, const char16_t* Name) {
    TParamDesc* P = Cmd->Params()->FindParam(Name);
    if (!P) {
      P = Cmd->AddParam();
      P->SetName(Name);
    }
    return static_cast<TOraParamDesc*>(P);
  }
  // The parameter with its direction and, when given, its type and size.
  TOraParamDesc* Param(TOCICommand* Cmd, const char16_t* Name, TParamDirection Direction,
                       uint16_t DataType = dtUnknown, int Size = 0) {
    TOraParamDesc* P = Param(Cmd, Name);
    P->SetParamType(Direction);
    if (DataType != dtUnknown)
      P->SetDataType(DataType);
    if (Size != 0)
      P->SetSize(Size);
    return P;
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Conn;
};

TEST_F(OraCommandUniTest, PreparesWithTheStatementType) {
  struct TCase {
    const char16_t* SQL;
    int Type;
  } Cases[] = {
      {u"SELECT * FROM items", 4},
      {u"INSERT INTO items VALUES (1, 'a')", 3},
      {u"UPDATE items SET name = 'b'", 5},
      {u"DELETE FROM items", 9},
      {u"BEGIN NULL; END;", 34},
      {u"DECLARE x NUMBER; BEGIN NULL; END;", 34},
      {u"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'", 0},
      // A MERGE has no code of its own before it runs; an EXPLAIN PLAN has.
      {u"MERGE INTO items t USING (SELECT 1 id FROM dual) s ON (t.id = s.id) "
       u"WHEN NOT MATCHED THEN INSERT VALUES (s.id, 'm')",
       0},
      {u"EXPLAIN PLAN FOR SELECT * FROM items", 27},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    auto Cmd = NewCommand(Case.SQL);
    Cmd->Prepare();
    EXPECT_EQ(Cmd->GetCursorState(), csPrepared);
    EXPECT_EQ(Cmd->SQLType(), Case.Type);
    Variant V;
    ASSERT_TRUE(Cmd->GetProp(prSQLType, V));
    EXPECT_EQ(V.AsInteger(), Case.Type);
    Cmd->Prepare(); // nothing
    EXPECT_EQ(Cmd->GetCursorState(), csPrepared);
    Cmd->Unprepare();
    EXPECT_EQ(Cmd->GetCursorState(), csInactive);
    EXPECT_EQ(Cmd->SQLType(), Case.Type);
  }
}

TEST_F(OraCommandUniTest, BindsExecutesAndCountsRows) {
  auto Ins = NewCommand(u"INSERT INTO items VALUES (:id, :name)");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput);
  TOraParamDesc* Name = Param(Ins.get(), u"name", pdInput, dtUnknown, 10);
  for (int I = 1; I <= 3; ++I) {
    Id->SetItemAsInteger(0, I);
    Name->SetItemAsAnsiString(0, AnsiString(I == 2 ? "a longer" : "abc"));
    Ins->Execute();
    EXPECT_EQ(Ins->RowsProcessed(), 1);
  }
  auto Upd = NewCommand(u"UPDATE items SET name = 'x' WHERE id > :low");
  TOraParamDesc* Low = Param(Upd.get(), u"low", pdInput);
  Low->SetItemAsInteger(0, 1);
  Upd->Execute();
  Variant Rows;
  ASSERT_TRUE(Upd->GetProp(prRowsAffected, Rows));
  EXPECT_EQ(Rows.AsInteger(), 2);

  // Output parameters of a block come back.
  auto Blk =
      NewCommand(u"BEGIN SELECT COUNT(*), MAX(name) INTO :n, :s FROM items; :t := :n * 2; END;");
  TOraParamDesc* N = Param(Blk.get(), u"n", pdInputOutput);
  TOraParamDesc* S = Param(Blk.get(), u"s");
  TOraParamDesc* T = Param(Blk.get(), u"t");
  N->SetItemAsInteger(0, 0);
  S->SetParamType(pdOutput);
  S->SetDataType(dtAStr);
  S->SetSize(20);
  T->SetParamType(pdOutput);
  T->SetDataType(dtFloat);
  Blk->Execute();
  EXPECT_EQ(N->GetItemAsInteger(0), 3);
  EXPECT_EQ(S->GetItemAsAnsiString(0), AnsiString("x"));
  EXPECT_EQ(T->GetItemAsFloat(0), 6.0);
  EXPECT_EQ(Blk->GetCursorState(), csInactive); // prepared by Execute, so unprepared
}

TEST_F(OraCommandUniTest, ExecuteErrorsLeaveTheCommandReusable) {
  auto Ins = NewCommand(u"INSERT INTO items VALUES (:id, :name)");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput);
  TOraParamDesc* Name = Param(Ins.get(), u"name", pdInput);
  Id->SetItemAsInteger(0, 7);
  Name->SetItemAsAnsiString(0, AnsiString("seven"));
  Ins->Prepare();
  Ins->Execute();
  struct TCase {
    int Id;
    bool NullName;
    int Error;
  } Cases[] = {{7, false, 1}, {8, true, 1400}};
  for (const TCase& Case : Cases) {
    Id->SetItemAsInteger(0, Case.Id);
    if (Case.NullName)
      Name->SetItemNull(0, true);
    try {
      Ins->Execute();
      ADD_FAILURE() << "no error";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), Case.Error);
    }
    EXPECT_EQ(Ins->GetCursorState(), csBound);
    EXPECT_EQ(Id->GetItemAsInteger(0), Case.Id);
  }
  Id->SetItemAsInteger(0, 9);
  Name->SetItemAsAnsiString(0, AnsiString("nine"));
  Ins->Execute();
  EXPECT_EQ(Ins->RowsProcessed(), 1);
}

TEST_F(OraCommandUniTest, PrepareFailuresKeepNothing) {
  // A syntax error after a CR LF (its place read back: OraCommandClientTest).
  auto Bad = NewCommand(u"SELECT *\r\nFROM FROM items");
  EXPECT_THROW(Bad->Execute(), EOraError);
  EXPECT_EQ(Bad->GetCursorState(), csInactive);

  // The statement cache is refused in Direct mode.
  auto Cached = NewCommand(u"SELECT * FROM items");
  Conn->SetProp(prStatementCache, Variant(true));
  Cached->SetProp(prStatementCache, Variant(true));
  try {
    Cached->Prepare();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Statement cache is not supported in Direct mode");
  }
  EXPECT_EQ(Cached->GetCursorState(), csInactive);
  const int Refs = Conn->GetOCISvcCtx()->RefCount();
  Cached->SetProp(prStatementCache, Variant(false));
  Cached->Prepare();
  // The command's reference and its cursor's.
  EXPECT_EQ(Conn->GetOCISvcCtx()->RefCount(), Refs + 2);
  Cached->Unprepare();
  EXPECT_EQ(Conn->GetOCISvcCtx()->RefCount(), Refs);
}

TEST_F(OraCommandUniTest, UntypedParameters) {
  auto Blk = NewCommand(u"BEGIN :r := NVL(:v, 'none'); END;");
  TOraParamDesc* R = Param(Blk.get(), u"r", pdOutput, dtAStr, 10);
  Param(Blk.get(), u"v", pdInput);
  Blk->Execute();
  EXPECT_EQ(R->GetItemAsAnsiString(0), AnsiString("none"));
}

} // namespace
} // namespace renovo

namespace renovo {
namespace {

TEST_F(OraCommandUniTest, DefinesAndFetchesInBlocks) {
  Run(u"INSERT INTO items VALUES (1, 'one')");
  Run(u"INSERT INTO items VALUES (2, 'two')");
  Run(u"INSERT INTO items VALUES (3, 'three')");
  auto Sel = NewCommand(u"SELECT name FROM items WHERE id >= :low ORDER BY id");
  TOraParamDesc* Low = Param(Sel.get(), u"low", pdInput);
  Low->SetItemAsInteger(0, 1);
  Sel->Prepare();
  Sel->BindParams();
  Sel->Execute();
  EXPECT_EQ(Sel->GetCursorState(), csExecuted);
  TObjectPtr<TOCIFieldDesc> Field(new TOCIFieldDesc());
  Field->SetDataType(dtAStr);
  Field->SetLength(20);
  Field->SetSize(21);
  Field->SetActualFieldNo(1);
  EXPECT_EQ(TOCICommand::DefineValueSize(Field.get()), 21);

  EXPECT_EQ(FetchTexts(Sel.get()), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Sel->GetCursorState(), csFetched);
  Variant Count;
  ASSERT_TRUE(Sel->GetProp(prRowsAffected, Count));
  EXPECT_EQ(Count.AsInteger(), 3);

  // Fixed-width text is defined without a terminator.
  Field->SetSubDataType(odtCharFixed);
  Field->SetLength(10);
  EXPECT_EQ(TOCICommand::DefineValueSize(Field.get()), 10);
}

TEST_F(OraCommandUniTest, ScansMarkers) {
  struct TCase {
    const char16_t* SQL;
    std::vector<std::pair<std::string, bool>> Params; // name, can be output
  } Cases[] = {
      {u"INSERT INTO items VALUES (:a, :b) RETURNING id INTO :c",
       {{"a", false}, {"b", false}, {"c", true}}},
      {u"UPDATE items SET name = :n WHERE id = :i RETURNING name INTO :n",
       {{"n", true}, {"i", false}}},
      {u"SELECT :x FROM dual WHERE :x = :y", {{"x", true}, {"y", true}}},
      {u"CREATE TRIGGER t BEFORE INSERT ON items FOR EACH ROW BEGIN :new.id := 1; END;", {}},
      {u"BEGIN :r := 'a:b'; END; -- :c", {{"r", true}}},
      {u"BEGIN\n  INSERT INTO items VALUES (1, 'a');\nEND;", {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    auto Cmd = NewCommand(Case.SQL);
    std::vector<std::pair<std::string, bool>> Got;
    for (int I = 0; I < Cmd->Params()->Count(); ++I) {
      auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->GetItems(I));
      Got.emplace_back(StringToUtf8(P->GetName()), P->GetCanBeOutput());
    }
    EXPECT_EQ(Got, Case.Params);
    EXPECT_EQ(Cmd->SQL(), String(Case.SQL));
  }
  // A text without a colon has no markers: those of the text before go.
  auto Cmd = NewCommand(u"SELECT :x FROM dual");
  Cmd->SetSQL(u"BEGIN\n  NULL;\nEND;");
  EXPECT_EQ(Cmd->Params()->Count(), 0);
}

TEST_F(OraCommandUniTest, BindRules) {
  auto Blk = NewCommand(u"BEGIN :o := :i; END;");
  TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput, dtAStr, 10);
  TOraParamDesc* I = Param(Blk.get(), u"i", pdInput, dtAStr, 10);
  I->SetItemAsAnsiString(0, AnsiString("abc"));
  Blk->Prepare();
  Blk->BindParams();
  EXPECT_EQ(I->BindBufferSize(), 4);
  EXPECT_EQ(O->BindBufferSize(), 11);
  void* const Bound = I->Handle();
  Blk->BindParams(); // the same size binds once
  EXPECT_EQ(I->Handle(), Bound);
  I->SetItemAsAnsiString(0, AnsiString("abcdefg"));
  Blk->BindParams();
  EXPECT_EQ(I->BindBufferSize(), 8);
  Blk->Execute();
  EXPECT_EQ(O->GetItemAsAnsiString(0), AnsiString("abcdefg"));
  Blk->Unprepare();

  // As CHAR the terminator is not sent.
  I->SetDataType(odtCharFixed);
  I->SetItemAsAnsiString(0, AnsiString("abc"));
  Blk->Prepare();
  Blk->BindParams();
  EXPECT_EQ(I->BindBufferSize(), 3);
  Blk->Unprepare();

  // A batch longer than an array fails before anything is bound.
  auto Ins = NewCommand(u"INSERT INTO items VALUES (:id, :name)");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput, dtInt32);
  TOraParamDesc* Name = Param(Ins.get(), u"name");
  Id->SetArraySize(20);
  for (int K = 0; K < 20; ++K)
    Id->SetItemAsInteger(K, K + 1);
  Name->SetParamType(pdInput);
  Name->SetDataType(dtAStr);
  Name->SetSize(5);
  Name->SetArraySize(10);
  for (int K = 0; K < 10; ++K)
    Name->SetItemAsAnsiString(K, "n" + std::to_string(K));
  try {
    Ins->InternalExecuteBatch(20, 0); // ExecuteBatch needs the transaction
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"name parameter must be array with length 20");
  }
  EXPECT_EQ(Id->Handle(), nullptr);
  // A batch of 5 rows from offset 5.
  Ins->InternalExecuteBatch(5, 5);
  EXPECT_EQ(Ins->ParamsProcessed(), 5);
  auto Count = NewCommand(u"BEGIN SELECT COUNT(*) INTO :n FROM items WHERE id > 5; END;");
  TOraParamDesc* N = Param(Count.get(), u"n", pdOutput, dtInt32);
  Count->Execute();
  EXPECT_EQ(N->GetItemAsInteger(0), 5);
}

} // namespace
} // namespace renovo

// LOB locator parameters and LONG values in pieces.
namespace renovo {
namespace {

// The pieces the command's in-bind callback hands out, seen through the
// Direct home's call table.
struct TPieceRecorder {
  struct TPiece {
    ub1 Code;
    ub4 Length;
    bool NilBuffer;
    auto operator<=>(const TPiece&) const = default;
  };
  static inline std::vector<TPiece> Seen;
  static inline OCICallbackInBind RealIn = nullptr;
  static inline decltype(TOCI8API::OCIBindDynamic) RealBindDynamic = nullptr;

  static sb4 RENOVO_OCI_CALL In(void* Context, OCIBind* Bind, ub4 Iteration, ub4 Index,
                                void** Buffer, ub4* Length, ub1* Piece, void** Indicator) {
    const sb4 Result = RealIn(Context, Bind, Iteration, Index, Buffer, Length, Piece, Indicator);
    Seen.push_back({*Piece, *Length, *Buffer == nullptr});
    return Result;
  }
  static sword RENOVO_OCI_CALL BindDynamic(OCIBind* Bind, OCIError* Err, void* InContext,
                                           OCICallbackInBind InCallback, void* OutContext,
                                           OCICallbackOutBind OutCallback) {
    RealIn = InCallback;
    return RealBindDynamic(Bind, Err, InContext, &In, OutContext, OutCallback);
  }

  explicit TPieceRecorder(TOCI8API& API) : FAPI(API) {
    RealBindDynamic = API.OCIBindDynamic;
    API.OCIBindDynamic = &BindDynamic;
    Seen.clear();
  }
  ~TPieceRecorder() { FAPI.OCIBindDynamic = RealBindDynamic; }
  TOCI8API& FAPI;
};

// A blob of the given pieces.
void FillPieces(TBlob* Blob, const std::vector<std::string>& Pieces) {
  Blob->Clear();
  for (const std::string& Bytes : Pieces) {
    PPieceHeader Piece = nullptr;
    TBlob::AllocPiece(Piece, static_cast<int>(std::max<size_t>(Bytes.size(), 1)));
    std::memcpy(PieceData(Piece), Bytes.data(), Bytes.size());
    Piece->Used = static_cast<int32_t>(Bytes.size());
    Blob->AppendPiece(Piece);
  }
}

TEST_F(OraCommandUniTest, LongRawTravelsInPieces) {
  Run(u"CREATE TABLE longs (id NUMBER, data LONG RAW)");
  auto Ins = NewCommand(u"INSERT INTO longs VALUES (:id, :data)");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput);
  TOraParamDesc* Data = Param(Ins.get(), u"data", pdInput, dtBlob);
  using P = TPieceRecorder::TPiece;
  struct TCase {
    std::vector<std::string> Pieces;
    std::vector<P> Seen;
  } Cases[] = {
      {{"abc", "defg", "hi"},
       {{OCI_FIRST_PIECE, 3, false}, {OCI_NEXT_PIECE, 4, false}, {OCI_LAST_PIECE, 2, false}}},
      {{"one"}, {{OCI_LAST_PIECE, 3, false}}},
      {{}, {{OCI_LAST_PIECE, 0, true}}},
  };
  TPieceRecorder Recorder(*Conn->GetOCISvcCtx()->OCI8());
  int Key = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Key);
    Id->SetItemAsInteger(0, ++Key);
    auto* Blob = dynamic_cast<TBlob*>(Data->EnsureItemObject(0));
    ASSERT_NE(Blob, nullptr);
    FillPieces(Blob, Case.Pieces);
    Data->SetItemNull(0, Case.Pieces.empty());
    TPieceRecorder::Seen.clear();
    Ins->Execute();
    EXPECT_EQ(TPieceRecorder::Seen, Case.Seen);
  }

  // Read back through an output LONG RAW of a block, in pieces again.
  auto Sel = NewCommand(u"BEGIN SELECT data INTO :data FROM longs WHERE id = :id; END;");
  TOraParamDesc* Out = Param(Sel.get(), u"data", pdOutput, dtBlob);
  TOraParamDesc* Which = Param(Sel.get(), u"id", pdInput);
  Key = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Key);
    Which->SetItemAsInteger(0, ++Key);
    Sel->Execute();
    std::string Expected;
    for (const std::string& Piece : Case.Pieces)
      Expected += Piece;
    EXPECT_EQ(Out->GetItemNull(0), Expected.empty());
    EXPECT_EQ(std::string(Out->GetAsBlobRef()->AsAnsiString()), Expected);
  }
}

// The attributes set on bind handles, seen through the Direct home's call
// table.
struct TBindAttrRecorder {
  static inline std::vector<ub4> Set;
  static inline decltype(TOCI8API::OCIAttrSet1) Real = nullptr;
  static sword RENOVO_OCI_CALL AttrSet(void* Handle, ub4 Type, void* Value, ub4 Size, ub4 Attr,
                                       OCIError* Err) {
    if (Type == OCI_HTYPE_BIND)
      Set.push_back(Attr);
    return Real(Handle, Type, Value, Size, Attr, Err);
  }
  explicit TBindAttrRecorder(TOCI8API& API) : FAPI(API) {
    Real = API.OCIAttrSet1;
    API.OCIAttrSet1 = &AttrSet;
    Set.clear();
  }
  ~TBindAttrRecorder() { FAPI.OCIAttrSet1 = Real; }
  TOCI8API& FAPI;
};

// In Direct mode text binds get their character set (UTF-16 at least) but
// no size attributes (a client home sets them: OraCommandClientTest).
TEST_F(OraCommandUniTest, NoSizeAttributesInDirectMode) {
  auto Blk = NewCommand(u"BEGIN :o := :i || :w; END;");
  TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput, dtAStr, 10);
  TOraParamDesc* I = Param(Blk.get(), u"i", pdInput, dtAStr);
  TOraParamDesc* W = Param(Blk.get(), u"w");
  I->SetItemAsAnsiString(0, AnsiString("abc"));
  W->SetParamType(pdInput);
  W->SetDataType(dtWStr);
  W->SetItemAsWideString(0, u"de");
  TBindAttrRecorder Recorder(*Conn->GetOCISvcCtx()->OCI8());
  Blk->Execute();
  EXPECT_EQ(O->GetItemAsAnsiString(0), AnsiString("abcde"));
  const std::vector<ub4>& Set = TBindAttrRecorder::Set;
  EXPECT_GE(std::count(Set.begin(), Set.end(), ub4(OCI_ATTR_CHARSET_ID)), 1); // UTF-16's
  EXPECT_EQ(std::count(Set.begin(), Set.end(), ub4(OCI_ATTR_MAXDATA_SIZE)), 0);
  EXPECT_EQ(std::count(Set.begin(), Set.end(), ub4(OCI_ATTR_MAXCHAR_SIZE)), 0);
}

TEST_F(OraCommandUniTest, LongTextInAndOut) {
  auto Blk = NewCommand(u"BEGIN :o := :i || '!'; END;");
  TOraParamDesc* I = Param(Blk.get(), u"i", pdInput, dtMemo);
  TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput, dtMemo);
  const std::string Long(20000, 'x');
  I->SetValue(Variant(AnsiString(Long)));
  Blk->Execute();
  EXPECT_EQ(std::string(O->GetAsBlobRef()->AsAnsiString()), Long + "!");
}

// ExecuteBatch on the server: with AutoCommit the rows are committed with
// the statement; without it they wait for the connection's transaction.
TEST_F(OraCommandUniTest, ExecuteBatchCommits) {
  auto Seen = [&] {
    auto Other = Session.Connect();
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Other.get());
    Cmd->SetSQL(u"BEGIN SELECT COUNT(*) INTO :n FROM items; END;");
    auto* N = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"n"));
    N->SetParamType(pdOutput);
    N->SetDataType(dtInt32);
    Cmd->Execute();
    return N->GetItemAsInteger(0);
  };
  auto Ins = NewCommand(u"INSERT INTO items VALUES (:id, :name)");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput, dtInt32);
  TOraParamDesc* Name = Param(Ins.get(), u"name", pdInput, dtAStr, 5);
  Id->SetArraySize(20);
  Name->SetArraySize(20);
  for (int K = 0; K < 20; ++K) {
    Id->SetItemAsInteger(K, K + 1);
    Name->SetItemAsAnsiString(K, "n" + std::to_string(K));
  }
  Ins->ExecuteBatch(5, 5);
  EXPECT_EQ(Ins->ParamsProcessed(), 5);
  EXPECT_EQ(Seen(), 5);
  Ins->SetProp(prAutoCommit, Variant(false));
  Ins->ExecuteBatch(10, 10);
  EXPECT_EQ(Ins->ParamsProcessed(), 10);
  EXPECT_EQ(Seen(), 5);
  Conn->GetInternalTransaction()->Commit();
  EXPECT_EQ(Seen(), 15);
  // Too short an array is refused before anything runs.
  EXPECT_THROW(Ins->ExecuteBatch(15, 10), EBatchError);
}

class OraCommandLobTest : public OraCommandUniTest {
protected:
  void SetUp() override {
    OraCommandUniTest::SetUp();
    Run(u"CREATE TABLE docs (id NUMBER PRIMARY KEY, b BLOB, c CLOB)");
  }
  // The BLOB and CLOB of row Id as a second session sees them.
  std::pair<std::string, std::string> Committed(int Id) {
    auto Other = Session.Connect();
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Other.get());
    Cmd->SetProp(prAutoCommit, Variant(false));
    Cmd->SetSQL(u"BEGIN SELECT b, c INTO :b, :c FROM docs WHERE id = :id; END;");
    auto* B = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"b"));
    auto* C = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"c"));
    auto* K = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(u"id"));
    B->SetParamType(pdOutput);
    B->SetDataType(odtBlob);
    C->SetParamType(pdOutput);
    C->SetDataType(odtClob);
    K->SetParamType(pdInput);
    K->SetItemAsInteger(0, Id);
    Cmd->Execute();
    return {std::string(B->GetAsOraBlob()->AsAnsiString()),
            std::string(C->GetAsOraBlob()->AsAnsiString())};
  }
};

TEST_F(OraCommandLobTest, WritesBeforeAndReadsAfterExecution) {
  const std::string Bytes(70000, '\x5a');
  const std::string Text = "a clob's text";
  // With TemporaryLobUpdate each value goes as a new temporary LOB; without
  // it a LOB that is temporary already is written before the statement.
  for (const bool Temporary : {true, false}) {
    SCOPED_TRACE(Temporary);
    const int Key = Temporary ? 1 : 2;
    auto Ins = NewCommand(u"INSERT INTO docs VALUES (:id, :b, :c)");
    Ins->SetProp(prTemporaryLobUpdate, Variant(Temporary));
    // Without temporary LOBs the data follows the statement, and the commit
    // comes after it by the connection's transaction.
    Ins->SetProp(prAutoCommit, Variant(true));
    TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput);
    TOraParamDesc* B = Param(Ins.get(), u"b");
    TOraParamDesc* C = Param(Ins.get(), u"c");
    Id->SetItemAsInteger(0, Key);
    B->SetParamType(pdInput);
    B->SetDataType(odtBlob);
    C->SetParamType(pdInput);
    C->SetDataType(odtClob);
    if (!Temporary) {
      for (auto [P, Type] : {std::pair{B, ltBlob}, std::pair{C, ltClob}}) {
        TSharedRef<TOraLob> Lob(new TOraLob(Conn->GetOCISvcCtx()));
        Lob->CreateTemporary(Type);
        P->SetObject(Lob.Get());
      }
    }
    dynamic_cast<TOraLob*>(B->EnsureItemObject(0))->SetAsAnsiString(AnsiString(Bytes));
    dynamic_cast<TOraLob*>(C->EnsureItemObject(0))->SetAsAnsiString(AnsiString(Text));
    B->SetItemNull(0, false);
    C->SetItemNull(0, false);
    Ins->Execute();
    const auto Seen = Committed(Key);
    EXPECT_TRUE(Seen.first == Bytes) << Seen.first.size();
    EXPECT_EQ(Seen.second, Text);
  }

  // An input-output LOB needs temporary LOBs.
  auto Blk = NewCommand(u"BEGIN :b := :b; END;");
  Blk->SetProp(prAutoCommit, Variant(false));
  Blk->SetProp(prTemporaryLobUpdate, Variant(false));
  TOraParamDesc* B = Param(Blk.get(), u"b", pdInputOutput, odtBlob);
  B->SetValue(Variant(AnsiString("x")));
  try {
    Blk->Execute();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Lob parameter should be Input or Output");
  }
  // With temporary LOBs it goes in and comes back.
  Blk->SetProp(prTemporaryLobUpdate, Variant(true));
  Blk->Execute();
  EXPECT_EQ(std::string(B->GetAsOraBlob()->AsAnsiString()), "x");
}

} // namespace
} // namespace renovo

namespace renovo {
namespace {

// A parameter that takes a new value object is bound again: the old bind
// pointed into the object its owner let go (ASan reports the old read).
TEST_F(OraCommandUniTest, NewValueObjectBindsAgain) {
  auto Blk = NewCommand(u"BEGIN :o := :i; END;");
  TOraParamDesc* I = Param(Blk.get(), u"i", pdInput, odtNumber);
  TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput, dtInt32);
  Blk->Prepare();
  for (int Value : {41, 42}) {
    TSharedRef<TOraNumber> Number(new TOraNumber(Conn->GetOCISvcCtx()));
    Number->SetAsInteger(Value);
    I->SetItemObject(0, Number.Get());
    Number = TSharedRef<TOraNumber>(); // the parameter holds the only reference
    Blk->Execute();
    EXPECT_EQ(O->GetItemAsInteger(0), Value);
  }
}

} // namespace
} // namespace renovo

// The ROWID, implicit result sets, a foreign cursor, property codes, the
// NonBlocking check and the provider's parameter objects.
namespace renovo {
namespace {

TEST_F(OraCommandUniTest, RowIdOfTheChangedRow) {
  Run(u"INSERT INTO items VALUES (1, 'one')");
  Run(u"INSERT INTO items VALUES (2, 'two')");
  auto Ask = NewCommand(u"SELECT ROWID FROM items WHERE id = 2");
  Ask->Prepare();
  Ask->Execute();
  const std::vector<std::string> Server = FetchTexts(Ask.get());
  ASSERT_EQ(Server.size(), 1u);
  ASSERT_EQ(Server[0].size(), 18u);

  auto Upd = NewCommand(u"UPDATE items SET name = 'deux' WHERE id = 2");
  Upd->Prepare();
  Upd->Execute();
  EXPECT_EQ(StringToUtf8(Upd->GetRowId()), Server[0]);
  EXPECT_EQ(Upd->RowId(), u""); // not stored without StoreRowId
  Upd->Unprepare();
  // Stored, it outlives the statement.
  Upd->SetProp(prStoreRowId, Variant(true));
  Upd->Execute();
  EXPECT_EQ(Upd->GetCursorState(), csInactive);
  EXPECT_EQ(StringToUtf8(Upd->GetRowId()), Server[0]);
}

TEST_F(OraCommandUniTest, ImplicitResultSetsAndForeignCursors) {
  Run(u"INSERT INTO items VALUES (1, 'one')");
  Run(u"INSERT INTO items VALUES (2, 'two')");
  Run(u"INSERT INTO items VALUES (3, 'three')");
  auto Blk = NewCommand(u"DECLARE c1 SYS_REFCURSOR; c2 SYS_REFCURSOR; BEGIN "
                        u"OPEN c1 FOR SELECT name FROM items ORDER BY id; "
                        u"DBMS_SQL.RETURN_RESULT(c1); "
                        u"OPEN c2 FOR SELECT TO_CHAR(id * 10) FROM items ORDER BY id DESC; "
                        u"DBMS_SQL.RETURN_RESULT(c2); END;");
  Blk->Prepare();
  Blk->Execute();
  EXPECT_EQ(Blk->ResultSetCount(), 0);
  Blk->InitResultSets();
  ASSERT_EQ(Blk->ResultSetCount(), 2);
  TOraCursor* First = Blk->ResultSet(0);
  TOraCursor* Second = Blk->ResultSet(1);
  EXPECT_EQ(First->State(), csExecuted);
  EXPECT_EQ(Second->State(), csExecuted);
  EXPECT_FALSE(Blk->RowsReturn());

  // The walk: the own cursor, the first result, the second, then none.
  ASSERT_EQ(Blk->GetNextCursor(), First);
  Blk->SetCursor(First);
  EXPECT_EQ(Blk->GetCursor(), First);
  EXPECT_FALSE(Blk->NativeCursor());
  EXPECT_TRUE(Blk->RowsReturn());
  EXPECT_EQ(FetchTexts(Blk.get()), (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_EQ(Blk->GetNextCursor(), Second);
  Blk->SetCursor(Second);
  EXPECT_EQ(FetchTexts(Blk.get()), (std::vector<std::string>{"30", "20", "10"}));
  EXPECT_EQ(Blk->GetNextCursor(), nullptr);

  // Closing frees the results, and the own cursor is current again.
  First->AddRef(); // held beyond the command
  Blk->Unprepare();
  EXPECT_EQ(Blk->ResultSetCount(), 0);
  EXPECT_TRUE(Blk->NativeCursor());
  EXPECT_EQ(First->State(), csInactive);
  First->Release();
  Blk->Execute(); // reusable
  EXPECT_EQ(Blk->GetCursorState(), csInactive);
}

TEST_F(OraCommandUniTest, PropertyCodes) {
  for (int I = 1; I <= 30; ++I)
    Run(u"INSERT INTO items VALUES (" + IntToStr(I) + u", 'n" + IntToStr(I) + u"')");
  auto Sel = NewCommand(u"SELECT name FROM items ORDER BY id");
  Sel->SetProp(prPrefetchRows, Variant(50));
  EXPECT_EQ(static_cast<TOraCursor*>(Sel->GetCursor())->PrefetchRows(), 50);
  Sel->SetProp(prScrollableCursor, Variant(true));
  EXPECT_TRUE(static_cast<TOraCursor*>(Sel->GetCursor())->Scrollable());
  Sel->SetProp(prScrollableCursor, Variant(false));
  Sel->SetProp(prBCDPrecision, Variant(String(u"10,2")));
  Sel->SetProp(prFMTBCDPrecision, Variant(String(u"20, 5")));
  EXPECT_EQ(Sel->GetBCDPrecision(), 10);
  EXPECT_EQ(Sel->GetBCDScale(), 2);
  EXPECT_EQ(Sel->GetFmtBCDPrecision(), 20);
  EXPECT_EQ(Sel->GetFmtBCDScale(), 5);

  // Rows processed: the rows fetched so far once there are any.
  Sel->Prepare();
  Sel->Execute();
  TObjectPtr<TOCIFieldDesc> Field(new TOCIFieldDesc());
  Field->SetDataType(dtAStr);
  Field->SetLength(20);
  Field->SetSize(21);
  Field->SetActualFieldNo(1);
  char Names[25][21] = {};
  int16_t Ind[25] = {};
  Sel->DefineData(Field.get(), Names, 0, sizeof(int16_t), 21, nullptr, Ind);
  EXPECT_EQ(Sel->InternalFetch(25), 25);
  Variant Rows;
  ASSERT_TRUE(Sel->GetProp(prRowsAffected, Rows));
  EXPECT_EQ(Rows.AsInteger(), 25);
  EXPECT_STREQ(Names[24], "n25");
}

TEST_F(OraCommandUniTest, NonBlockingNeedsThreadSafety) {
  auto Blk = NewCommand(u"BEGIN :o := 1; END;");
  TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput, dtInt32);
  Blk->SetProp(prNonBlocking, Variant(true));
  Blk->Execute(); // on a worker; its end comes through the main thread's queue
  for (int I = 0; I < 3000 && Blk->Executing(); ++I) {
    MessageQueue().WaitForMessages(10);
    MessageQueue().ProcessMessages();
  }
  ASSERT_FALSE(Blk->Executing());
  EXPECT_EQ(O->GetItemAsInteger(0), 1);

  TObjectPtr<TOCIConnection> Unsafe(new TOCIConnection());
  Unsafe->SetProp(prThreadSafety, Variant(false));
  Unsafe->SetProp(prDirect, Variant(true));
  Unsafe->SetUsername(u"scott");
  Unsafe->SetPassword(u"tiger");
  Unsafe->SetServer(Utf8ToString(Session.Address()));
  Unsafe->Connect(u"");
  Blk->SetConnection(Unsafe.get());
  try {
    Blk->Execute();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Session must be Thread Safety");
  }
}

// A statement component whose lower command the test gives it.
class TProbeSQL : public TCustomDASQL {
public:
  TProbeSQL() : TCustomDASQL(nullptr) {}
  void Adopt(TCRCommand* Command) { SetICommand(Command); }
};

TEST_F(OraCommandUniTest, ProviderParameterObjects) {
  TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
  ASSERT_TRUE(Provider);
  TProbeSQL SQL;
  TDAParam* Clob = SQL.Params()->CreateParam(ftOraClob, u"c", ptInput);
  TDAParam* Blob = SQL.Params()->CreateParam(ftOraBlob, u"b", ptInput);
  TDAParam* Cursor = SQL.Params()->CreateParam(ftCursor, u"r", ptOutput);
  EXPECT_EQ(Provider->GetParamObjectClass(Clob), TOraLob::StaticClass());
  EXPECT_EQ(Provider->GetParamObjectClass(Blob), TOraLob::StaticClass());
  EXPECT_EQ(Provider->GetParamObjectClass(Cursor), TOraCursor::StaticClass());
  TSharedRef<TSharedObject> MadeCursor(Provider->CreateParamObject(Cursor, false));
  EXPECT_TRUE(dynamic_cast<TOraCursor*>(MadeCursor.Get()));

  struct TCase {
    TDAParam* Param;
    bool National;
    TLobType Type;
  } Cases[] = {{Clob, false, ltClob}, {Clob, true, ltNClob}, {Blob, true, ltBlob}};
  for (const TCase& Case : Cases) {
    Case.Param->SetNational(Case.National);
    TSharedRef<TSharedObject> Made(Provider->CreateParamObject(Case.Param, true));
    auto* Lob = dynamic_cast<TOraLob*>(Made.Get());
    ASSERT_TRUE(Lob);
    EXPECT_EQ(Lob->LobType(), Case.Type);
    EXPECT_EQ(Lob->IsUnicode(), Case.Type != ltBlob);
    EXPECT_EQ(Lob->OCISvcCtx(), nullptr);
  }

  // The Unicode environment of the owner's command, else its connection's;
  // False without either.
  EXPECT_FALSE(Provider->NeedBlobUnicode(Clob));
  auto* Command = new TOCICommand();
  SQL.Adopt(Command);
  EXPECT_FALSE(Provider->NeedBlobUnicode(Clob));
  for (const bool Unicode : {false, true}) {
    auto Other = Session.Connect(Unicode);
    Command->SetConnection(Other.get());
    EXPECT_EQ(Provider->NeedBlobUnicode(Clob), Unicode);
    Command->SetSQL(u"SELECT 1 FROM dual");
    Command->Prepare();
    EXPECT_EQ(Provider->NeedBlobUnicode(Clob), Unicode);
    Command->SetConnection(nullptr);
  }
  EXPECT_FALSE(Provider->NeedBlobUnicode(Blob));
}

} // namespace
} // namespace renovo

// Every scalar kind through a block, IN, OUT and IN OUT.
namespace renovo {
namespace {

Variant Bytes(std::initializer_list<uint8_t> Values) {
  Variant Result = VarArrayCreate(0, static_cast<int>(Values.size()) - 1, varByte);
  std::memcpy(VarArrayLock(Result), Values.begin(), Values.size());
  VarArrayUnlock(Result);
  return Result;
}

std::string BytesOf(const Variant& Value) {
  Variant Copy = Value;
  const int Count = VarArrayHighBound(Copy, 1) - VarArrayLowBound(Copy, 1) + 1;
  std::string Text;
  const auto* Data = static_cast<const uint8_t*>(VarArrayLock(Copy));
  for (int K = 0; K < Count; ++K)
    Text += std::to_string(Data[K]) + ".";
  VarArrayUnlock(Copy);
  return Text;
}

// The value of a parameter as text, in one form per kind.
std::string Shown(TOraParamDesc* P) {
  if (P->GetNull())
    return "<null>";
  const uint16_t Type = P->GetDataType();
  if (Type >= odtTimeStamp && Type <= odtTimeStampWithLTZ)
    return StringToUtf8(P->GetAsTimeStamp()->AsString());
  if (Type == odtIntervalYM || Type == odtIntervalDS)
    return StringToUtf8(P->GetAsInterval()->AsString());
  if (Type == odtNumber)
    return StringToUtf8(P->GetAsNumber()->AsString());
  if (TBlob* Blob = P->GetAsBlobRef()) {
    if (Blob->IsUnicode())
      return StringToUtf8(Blob->AsWideString());
    std::string Text;
    for (uint8_t B : Blob->AsBytes())
      Text += std::to_string(B) + ".";
    return Text;
  }
  if (Type == dtBytes || Type == dtVarBytes)
    return BytesOf(P->GetValue());
  if (Type == odtCharFixed || Type == odtCharFixedWide)
    return StringToUtf8(TrimRight(VarToStr(P->GetValue())));
  return StringToUtf8(VarToStr(P->GetValue()));
}

// Bytes into the parameter's blob.
void SetBlob(TOraParamDesc* P, std::string_view Data) {
  auto* Blob = dynamic_cast<TBlob*>(P->EnsureItemObject(0));
  Blob->SetAsBytes(TBytes(Data.begin(), Data.end()));
  P->SetItemNull(0, false);
}

// The parameter's time stamp or interval object, the parameter not null.
TOraTimeStamp* StampOf(TOraParamDesc* P) {
  auto* Stamp = dynamic_cast<TOraTimeStamp*>(P->EnsureItemObject(0));
  P->SetItemNull(0, false);
  return Stamp;
}
TOraInterval* IntervalOf(TOraParamDesc* P) {
  auto* Interval = dynamic_cast<TOraInterval*>(P->EnsureItemObject(0));
  P->SetItemNull(0, false);
  return Interval;
}

TEST_F(OraCommandUniTest, EveryScalarKindRoundTrips) {
  struct TCase {
    const char* Name;
    uint16_t Type;
    int Size;
    std::function<void(TOraParamDesc*)> Set;
    const char* Back = nullptr; // what comes back when not the value sent
  } Cases[] = {
      {"int8", dtInt8, 0, [](auto* P) { P->SetItemAsInteger(0, -5, dtInt8); }},
      {"int16", dtInt16, 0, [](auto* P) { P->SetItemAsInteger(0, -30000, dtInt16); }},
      {"int32", dtInt32, 0, [](auto* P) { P->SetItemAsInteger(0, 2000000000, dtInt32); }},
      {"int64", dtInt64, 0, [](auto* P) { P->SetItemAsLargeInt(0, -9000000000000000000LL); }},
      {"uint8", dtUInt8, 0, [](auto* P) { P->SetItemAsInteger(0, 250, dtUInt8); }},
      {"uint16", dtUInt16, 0, [](auto* P) { P->SetItemAsInteger(0, 65000, dtUInt16); }},
      {"uint32", dtUInt32, 0, [](auto* P) { P->SetItemAsInteger(0, 4000000000LL, dtUInt32); }},
      {"single", dtSingle, 0, [](auto* P) { P->SetItemAsSingle(0, 1.5f); }},
      {"float", dtFloat, 0, [](auto* P) { P->SetItemAsFloat(0, -3.25e10); }},
      {"currency", dtCurrency, 0, [](auto* P) { P->SetItemAsCurrency(0, Currency(12.3456)); }},
      {"bcd", dtBCD, 0, [](auto* P) { P->SetItemAsCurrency(0, Currency(-98765.4321)); }},
      {"fmtbcd", dtFMTBCD, 0,
       [](auto* P) { P->SetItemAsBcd(0, StrToBcd(u"12345678901.23456789")); }},
      {"date", dtDateTime, 0,
       [](auto* P) {
         P->SetItemAsDateTime(0, EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0));
       }},
      {"number", odtNumber, 0, [](auto* P) { P->SetValue(Variant(String(u"-123.456"))); }},
      {"varchar2", dtAStr, 10, [](auto* P) { P->SetItemAsAnsiString(0, AnsiString("abc")); }},
      {"utf-16", dtWStr, 10, [](auto* P) { P->SetItemAsWideString(0, u"\u00e4b\u20ac"); }},
      {"char", odtCharFixed, 5, [](auto* P) { P->SetItemAsAnsiString(0, AnsiString("ab")); }},
      {"rowid", odtRowID, 0,
       [](auto* P) { P->SetItemAsAnsiString(0, AnsiString("AAAR3sAAEAAAACXAAA")); }},
      {"raw", dtVarBytes, 5,
       [](auto* P) {
         P->SetValue(Bytes({1, 0, 255, 7}));
       }},
      {"long", dtMemo, 0, [](auto* P) { P->SetValue(Variant(AnsiString("a long text"))); }},
      {"long raw", dtBlob, 0, [](auto* P) { SetBlob(P, "\x09\x00\x08"); }},
      {"blob", odtBlob, 0, [](auto* P) { SetBlob(P, "\x05\x00\x06"); }},
      {"clob", odtClob, 0, [](auto* P) { P->SetValue(Variant(AnsiString("a clob"))); }},
      {"nclob", odtClob, 0, [](auto* P) { P->SetValue(Variant(String(u"\u00e4 nclob"))); }},
      {"timestamp", odtTimeStamp, 0,
       [](auto* P) { StampOf(P)->Construct(2024, 2, 29, 13, 14, 15, 123456000, u""); }},
      {"timestamp tz", odtTimeStampWithTZ, 0,
       // Back with its own zone, as Oracle keeps a TIMESTAMP WITH TIME ZONE.
       [](auto* P) { StampOf(P)->Construct(1999, 12, 31, 23, 59, 58, 500000000, u"+05:30"); }},
      {"timestamp ltz", odtTimeStampWithLTZ, 0,
       [](auto* P) { StampOf(P)->Construct(2001, 7, 4, 6, 7, 8, 0, u""); }},
      {"interval ym", odtIntervalYM, 0, [](auto* P) { IntervalOf(P)->SetYearMonth(-3, -7); }},
      {"interval ds", odtIntervalDS, 0,
       [](auto* P) { IntervalOf(P)->SetDaySecond(12, 3, 4, 5, 600000000); }},
  };
  auto Blk = NewCommand(u"BEGIN :o := :i; :io := :io; END;");
  Blk->SetProp(prTemporaryLobUpdate, Variant(true));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Blk->Params()->Clear();
    TOraParamDesc* I = Param(Blk.get(), u"i", pdInput);
    TOraParamDesc* O = Param(Blk.get(), u"o", pdOutput);
    TOraParamDesc* IO = Param(Blk.get(), u"io", pdInputOutput);
    for (TOraParamDesc* P : {I, O, IO}) {
      P->SetDataType(Case.Type);
      if (Case.Size)
        P->SetSize(Case.Size);
    }
    for (TOraParamDesc* P : {I, O, IO})
      P->SetNational(std::string_view(Case.Name) == "nclob");
    try {
      Case.Set(I);
      Case.Set(IO);
      const std::string Sent = Shown(I);
      Blk->Execute();
      EXPECT_EQ(Shown(O), Case.Back ? Case.Back : Sent);
      EXPECT_EQ(Shown(IO), Case.Back ? Case.Back : Sent);
      // NULL for each.
      I->SetNull(true);
      IO->SetNull(true);
      Blk->Execute();
      EXPECT_EQ(Shown(O), "<null>");
      EXPECT_EQ(Shown(IO), "<null>");
    } catch (const Exception& E) {
      ADD_FAILURE() << StringToUtf8(E.Message());
    }
  }

  // A REF CURSOR comes back executed and fetches.
  auto Open = NewCommand(u"BEGIN OPEN :c FOR SELECT 'x' FROM dual; END;");
  TOraParamDesc* C = Param(Open.get(), u"c", pdOutput, dtCursor);
  TSharedRef<TOraCursor> Made(new TOraCursor());
  C->SetObject(Made.Get()); // as the component layer gives it
  Open->Prepare();
  Open->Execute();
  TOraCursor* Cursor = C->GetAsCursor();
  ASSERT_TRUE(Cursor);
  EXPECT_EQ(Cursor->State(), csExecuted);
  EXPECT_EQ(Open->GetNextCursor(), Cursor);
  Open->SetCursor(Cursor);
  EXPECT_EQ(FetchTexts(Open.get()), std::vector<std::string>{"x"});
}

// An OUT RAW is bound with no more room than its element holds: a value
// that fits arrives whole; a longer one is the server's error, never bytes
// written past the element (the sanitizers watch the element's end).
TEST_F(OraCommandUniTest, OutRawLongerThanItsSizeIsRefused) {
  auto Blk = NewCommand(u"BEGIN :r := HEXTORAW(:h); END;");
  struct TCase {
    int Bytes;
    bool Fits;
  } Cases[] = {{4, true}, {5, false}, {2000, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    Blk->Params()->Clear();
    TOraParamDesc* H = Param(Blk.get(), u"h", pdInput, dtAStr, 2 * Case.Bytes);
    TOraParamDesc* R = Param(Blk.get(), u"r", pdOutput, dtVarBytes, 4);
    std::string Hex;
    for (int I = 0; I < Case.Bytes; ++I)
      Hex += "A5";
    H->SetItemAsAnsiString(0, AnsiString(Hex));
    try {
      Blk->Execute();
      EXPECT_TRUE(Case.Fits);
      EXPECT_EQ(Shown(R), "165.165.165.165.");
    } catch (const EOraError& E) {
      EXPECT_FALSE(Case.Fits);
      EXPECT_EQ(E.ErrorCode(), 6502);
    }
  }
}

// DML RETURNING INTO: the targets send nothing and take the row changed,
// one row per execution of a batch; a statement that changed no row leaves
// them null.
TEST_F(OraCommandUniTest, DmlReturningInto) {
  Run(u"CREATE TABLE stamps (id NUMBER, at TIMESTAMP, span INTERVAL DAY TO SECOND)");
  auto Ins = NewCommand(u"INSERT INTO items VALUES (:id, :name) RETURNING id * 2, "
                        u"UPPER(name) INTO :twice, :upper");
  TOraParamDesc* Id = Param(Ins.get(), u"id", pdInput, dtInt32);
  TOraParamDesc* Name = Param(Ins.get(), u"name", pdInput, dtAStr, 10);
  TOraParamDesc* Twice = Param(Ins.get(), u"twice", pdOutput, dtInt32);
  TOraParamDesc* Upper = Param(Ins.get(), u"upper", pdOutput, dtAStr, 10);
  Id->SetItemAsInteger(0, 21);
  Name->SetItemAsAnsiString(0, AnsiString("abc"));
  Ins->Execute();
  EXPECT_EQ(Ins->RowsProcessed(), 1);
  EXPECT_EQ(Twice->GetItemAsInteger(0), 42);
  EXPECT_EQ(Upper->GetItemAsAnsiString(0), AnsiString("ABC"));

  // A batch: each execution's row in its element.
  for (TOraParamDesc* P : {Id, Name, Twice, Upper})
    P->SetArraySize(3);
  for (int K = 0; K < 3; ++K) {
    Id->SetItemAsInteger(K, 30 + K);
    Name->SetItemAsAnsiString(K, "r" + std::to_string(K));
  }
  Ins->ExecuteBatch(3, 0);
  for (int K = 0; K < 3; ++K) {
    EXPECT_EQ(Twice->GetItemAsInteger(K), 60 + 2 * K);
    EXPECT_EQ(Upper->GetItemAsAnsiString(K), AnsiString("R" + std::to_string(K)));
  }

  // An UPDATE of one row, with a time stamp and an interval through their
  // descriptors; a DELETE of none.
  auto Put = NewCommand(u"INSERT INTO stamps VALUES (1, :at, :span)");
  TOraParamDesc* At = Param(Put.get(), u"at", pdInput, odtTimeStamp);
  TOraParamDesc* Span = Param(Put.get(), u"span", pdInput, odtIntervalDS);
  StampOf(At)->Construct(2020, 1, 2, 3, 4, 5, 600000000, u"");
  IntervalOf(Span)->SetDaySecond(1, 12, 0, 0, 0);
  Put->Execute();
  auto Upd = NewCommand(u"UPDATE stamps SET span = span + span WHERE id = 1 "
                        u"RETURNING at, span INTO :at, :span");
  TOraParamDesc* OutAt = Param(Upd.get(), u"at", pdOutput, odtTimeStamp);
  TOraParamDesc* OutSpan = Param(Upd.get(), u"span", pdOutput, odtIntervalDS);
  Upd->Execute();
  EXPECT_EQ(Upd->RowsProcessed(), 1);
  EXPECT_EQ(Shown(OutAt), Shown(At));
  EXPECT_EQ(StringToUtf8(OutSpan->GetAsInterval()->AsString()), "+03 00:00:00.000000");
  auto Del = NewCommand(u"DELETE FROM items WHERE id = 999 RETURNING name INTO :n");
  TOraParamDesc* N = Param(Del.get(), u"n", pdOutput, dtAStr, 10);
  N->SetItemAsAnsiString(0, AnsiString("kept"));
  Del->Execute();
  EXPECT_EQ(Del->RowsProcessed(), 0);
  EXPECT_TRUE(N->GetNull());
}

} // namespace
} // namespace renovo

namespace renovo {
namespace {

// A BFILE goes in and comes back naming the same file, whose bytes it reads.
TEST(OraCommandBFileTest, RoundTrips) {
  TOraDirectSession Session({"DOCS"});
  {
    std::ofstream File(StringToUtf8(Session.Dir().File(u"f.txt")), std::ios::binary);
    File << "file bytes";
  }
  auto Conn = Session.Connect();
  TObjectPtr<TOCICommand> Blk(new TOCICommand());
  Blk->SetConnection(Conn.get());
  Blk->SetSQL(u"BEGIN :o := :i; :io := :io; END;");
  auto Param = [&](const char16_t* Name, TParamDirection Direction) {
    auto* P = static_cast<TOraParamDesc*>(Blk->Params()->FindParam(Name));
    P->SetParamType(Direction);
    P->SetDataType(odtBFile);
    TSharedRef<TOraFile> File(new TOraFile(Conn->GetOCISvcCtx()));
    File->AllocLob();
    P->SetObject(File.Get());
    return P;
  };
  TOraParamDesc* I = Param(u"i", pdInput);
  TOraParamDesc* O = Param(u"o", pdOutput);
  TOraParamDesc* IO = Param(u"io", pdInputOutput);
  for (TOraParamDesc* P : {I, IO}) {
    P->GetAsBFile()->SetFileDir(u"docs");
    P->GetAsBFile()->SetFileName(u"f.txt");
  }
  Blk->Execute();
  for (TOraParamDesc* P : {O, IO}) {
    TOraFile* File = P->GetAsBFile();
    EXPECT_EQ(File->FileDir(), u"DOCS");
    EXPECT_EQ(File->FileName(), u"f.txt");
    File->Refresh();
    EXPECT_EQ(std::string(File->AsAnsiString()), "file bytes");
  }
}

} // namespace
} // namespace renovo
