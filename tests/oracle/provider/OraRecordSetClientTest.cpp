// Tests of the Oracle record set over a client home in the OCI 7.3 call
// style: the fake client library describes a select list through odescr as
// the test sets it. Every column type of that describe, the texts the
// command's options ask for, a fetch of the described rows, and a failure
// at each call of the describe.
#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraRecordSetClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Home = OracleHomes->AddHome(u"fakers", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override {
    Conn = MakeObject<TOCIConnection>();
    Conn->SetProp(prHomeName, Variant(String(u"fakers")));
    Conn->SetProp(prUseOCI7, Variant(true));
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetServer(u"orcl");
    Conn->Connect(u"");
    ASSERT_EQ(Conn->OCICallStyle(), OCI73);
    Conn->SetProp(prDateFormat, Variant(String(u"DD-MONTH-YYYY DAY")));
  }
  void TearDown() override {
    Conn->Disconnect();
    SelectList("");
  }

  static void SelectList(const char* Spec) {
    Fake->Control<void (*)(const char*)>("FakeOciSetSelectList")(Spec);
  }
  TObjectPtr<TOCIRecordSet> NewRecordSet(const String& SQL) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    return Rs;
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
  TObjectPtr<TOCIConnection> Conn;
};

struct TDescribed {
  const char16_t* Name;
  uint16_t DataType, SubDataType;
  int Length, Scale, Size;
  bool Required;
};

void ExpectFields(TOCIRecordSet& Rs, const std::vector<TDescribed>& Cases) {
  ASSERT_EQ(Rs.Fields()->Count(), static_cast<int>(Cases.size()));
  for (int I = 0; I < Rs.Fields()->Count(); ++I) {
    const TDescribed& Case = Cases[static_cast<size_t>(I)];
    SCOPED_TRACE(StringToUtf8(Case.Name));
    TFieldDesc* Field = Rs.Fields()->Items(I);
    EXPECT_EQ(Field->Name(), Case.Name);
    EXPECT_EQ(Field->ActualFieldNo(), I + 1);
    EXPECT_EQ(Field->DataType(), Case.DataType);
    EXPECT_EQ(Field->SubDataType(), Case.SubDataType);
    EXPECT_EQ(Field->Length(), Case.Length);
    EXPECT_EQ(Field->Scale(), Case.Scale);
    if (Case.Size >= 0) {
      EXPECT_EQ(Field->Size(), Case.Size);
    }
    EXPECT_EQ(Field->Required(), Case.Required);
  }
}

const char* EveryType = "NAME:1:20:0:0:0;V40:1:40:0:0:1;V300:1:300:0:0:1;C:96:5:0:0:1;"
                        "N:2:22:0:0:1;I:2:22:5:0:1;M:2:22:12:-2:1;L:8:0:0:0:1;LR:24:0:0:0:1;"
                        "RID:11:18:0:0:1;D:12:7:0:0:1;R:23:16:0:0:1;LBL:106:255:0:0:1";

// The types odescr reports, with long strings and flat buffers off: text
// past 31 bytes outside the record and past 255 as memo, NUMBER as an
// integer within the integer precision, else as a float.
TEST_F(OraRecordSetClientTest, DescribesEveryOCI73Type) {
  SelectList(EveryType);
  auto Rs = NewRecordSet(u"SELECT * FROM t");
  Rs->SetProp(prLongStrings, Variant(false));
  Rs->SetProp(prFlatBuffers, Variant(false));
  Fake->Reset(0);
  Rs->Prepare();
  const int Ptr = SizeOfIntPtr;
  ExpectFields(*Rs, {
                        {u"NAME", dtAStr, 0, 20, 0, 21, true},
                        {u"V40", dtExtAStr, 0, 40, 0, Ptr, false},
                        {u"V300", dtMemo, dtAStr, 300, 0, Ptr, false},
                        {u"C", dtAStr, odtCharFixed, 5, 0, 6, false},
                        {u"N", dtFloat, odtNumberNoPrecision, 39, 39, 8, false},
                        {u"I", dtInt32, odtNumber, 5, 0, 4, false},
                        {u"M", dtFloat, odtNumber, 12, 2, 8, false},
                        {u"L", dtMemo, 0, 0, 0, Ptr, false},
                        {u"LR", dtBlob, 0, 0, 0, Ptr, false},
                        {u"RID", dtAStr, odtRowID, 18, 0, 19, false},
                        {u"D", dtDateTime, 0, 0, 0, 7, false},
                        {u"R", dtVarBytes, 0, 16, 0, 18, false},
                        {u"LBL", odtLabel, 0, 255, 0, 255, false},
                    });
  EXPECT_TRUE(Rs->Fields()->Items(3)->Fixed());
  // Nothing is executed to describe: the parse, then one odescr a column
  // and the one past the end.
  std::vector<std::string> Describes;
  for (const std::string& Line : Fake->Log())
    if (Line.rfind("odescr", 0) == 0 || Line.rfind("oexn", 0) == 0)
      Describes.push_back(Line);
  ASSERT_EQ(Describes.size(), 14u);
  EXPECT_EQ(Describes.back(), "odescr(14)");
  Rs->UnPrepare();

  // Long strings and flat buffers on (the record set's defaults): text
  // stays in the record whatever its length.
  SelectList("V40:1:40:0:0:1;V300:1:300:0:0:1");
  Rs = NewRecordSet(u"SELECT * FROM t");
  Rs->Prepare();
  ExpectFields(*Rs,
               {{u"V40", dtAStr, 0, 40, 0, 41, false}, {u"V300", dtAStr, 0, 300, 0, 301, false}});
  Rs->UnPrepare();

  // Fields as text: NUMBER as its digits with sign and point, DATE as the session's format
  // with room for the month's and the day's names, RAW as hexadecimal.
  SelectList("N:2:22:10:2:1;D:12:7:0:0:1;R:23:16:0:0:1");
  Rs = NewRecordSet(u"SELECT * FROM t");
  Rs->SetProp(prFieldsAsString, Variant(true));
  Rs->Prepare();
  ExpectFields(*Rs, {{u"N", dtAStr, odtNumber, 12, 2, 13, false}, // "-12345678.90"
                     {u"D", dtAStr, 0, 17 + 7 + 9, 0, -1, false},
                     {u"R", dtAStr, 0, 32, 0, -1, false}});
  Rs->UnPrepare();
}

// Text described in the OCI 8 calls, as a server of AL32UTF8 and AL16UTF16
// answers them: a byte column's characters are its bytes, a character
// column takes four bytes a character, national text two and its own form.
// The record set sizes each field by its characters times the client's four
// bytes a character (a byte column's field is over-sized, never cut), and
// keeps national text as such.
TEST_F(OraRecordSetClientTest, DescribesTextByItsLengthSemantics) {
  Conn->Disconnect();
  Conn->SetProp(prUseOCI7, Variant(false));
  Conn->Connect(u"");
  ASSERT_EQ(Conn->OCICallStyle(), OCI80);
  struct TCase {
    const char* Declared;
    ub2 DataSize, CharSize;
    ub1 CharUsed, Form;
    TDescribed Field;
  } const Cases[] = {
      {"VARCHAR2(12 BYTE)", 12, 12, 0, SQLCS_IMPLICIT, {u"B", dtAStr, dtAStr, 48, 0, 49, false}},
      {"VARCHAR2(10 CHAR)", 40, 10, 1, SQLCS_IMPLICIT, {u"C", dtAStr, dtAStr, 40, 0, 41, false}},
      {"NVARCHAR2(7)", 14, 7, 1, SQLCS_NCHAR, {u"N", dtAStr, odtNVarchar, 28, 0, 29, false}},
      {"NCHAR(3)", 6, 3, 1, SQLCS_NCHAR, {u"F", dtAStr, odtNCharFixed, 12, 0, 13, false}},
  };
  SelectList("B:1:12:0:0:1;C:1:10:0:0:1:C;N:1:7:0:0:1:N;F:96:3:0:0:1:N");
  using TParamGet = sword (*)(const void*, ub4, void*, void**, ub4);
  using TAttrGet = sword (*)(const void*, ub4, void*, ub4*, ub4, void*);
  using TFree = sword (*)(void*, ub4);
  const auto ParamGet = Fake->Control<TParamGet>("OCIParamGet");
  const auto AttrGet = Fake->Control<TAttrGet>("OCIAttrGet");
  const auto Free = Fake->Control<TFree>("OCIDescriptorFree");
  int Statement = 0; // any statement handle: every query reports the select list
  std::vector<TDescribed> Fields;
  for (ub4 Position = 1; Position <= std::size(Cases); ++Position) {
    const TCase& Case = Cases[Position - 1];
    SCOPED_TRACE(Case.Declared);
    void* Param = nullptr;
    ASSERT_EQ(ParamGet(&Statement, OCI_HTYPE_STMT, nullptr, &Param, Position), OCI_SUCCESS);
    auto FreeParam = ScopeExit([&] { Free(Param, OCI_DTYPE_PARAM); });
    ub2 DataSize = 0, CharSize = 0;
    ub1 CharUsed = 9, Form = 9;
    AttrGet(Param, OCI_DTYPE_PARAM, &DataSize, nullptr, OCI_ATTR_DATA_SIZE, nullptr);
    AttrGet(Param, OCI_DTYPE_PARAM, &CharSize, nullptr, OCI_ATTR_CHAR_SIZE, nullptr);
    AttrGet(Param, OCI_DTYPE_PARAM, &CharUsed, nullptr, OCI_ATTR_CHAR_USED, nullptr);
    AttrGet(Param, OCI_DTYPE_PARAM, &Form, nullptr, OCI_ATTR_CHARSET_FORM, nullptr);
    EXPECT_EQ(DataSize, Case.DataSize);
    EXPECT_EQ(CharSize, Case.CharSize);
    EXPECT_EQ(CharUsed, Case.CharUsed);
    EXPECT_EQ(Form, Case.Form);
    Fields.push_back(Case.Field);
  }
  auto Rs = NewRecordSet(u"SELECT * FROM t");
  Rs->Prepare();
  ExpectFields(*Rs, Fields);
  Rs->UnPrepare();
}

TEST_F(OraRecordSetClientTest, DescribedRowsAreFetched) {
  SelectList("NAME:1:20:0:0:1");
  Fake->Control<void (*)(int)>("FakeOciSetRows")(5);
  auto Rs = NewRecordSet(u"SELECT name FROM t");
  Rs->SetProp(prFetchRows, Variant(2));
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  std::vector<String> Names;
  Rs->SetToBegin();
  for (Rs->GetNextRecord(Rec); !Rs->Eof(); Rs->GetNextRecord(Rec)) {
    Variant V;
    Rs->GetFieldAsVariant(Rs->Fields()->Items(0), Rec, V);
    Names.push_back(V.AsString());
  }
  EXPECT_EQ(Names, (std::vector<String>{u"row1", u"row2", u"row3", u"row4", u"row5"}));
  Rs->Close();
}

// A LONG column comes row by row, each value in pieces of its blob that the
// library fills as it asks for them: 100 000 bytes as a full piece and the
// rest, NULL, one full piece, a short value; in blocks of 3 rows.
TEST_F(OraRecordSetClientTest, ALongColumnIsFetchedRowByRowInPieces) {
  SelectList("NAME:1:20:0:0:1;L:8:0:0:0:1");
  const int Piece = DefaultPieceSize;
  const std::vector<int> Sizes = {100000, -1, Piece, 5};
  Fake->Control<void (*)(int)>("FakeOciSetRows")(4);
  Fake->Control<void (*)(const char*)>("FakeOciSetLongValues")(
      ("100000,-1," + std::to_string(Piece) + ",5").c_str());
  const auto Expected = [](size_t Size, size_t Row) {
    std::string S(Size, ' ');
    for (size_t I = 0; I < Size; ++I)
      S[I] = static_cast<char>('a' + (I * 7 + Row) % 26);
    return S;
  };
  auto Rs = NewRecordSet(u"SELECT name, l FROM t");
  Rs->SetProp(prFetchRows, Variant(3));
  Fake->Reset(0);
  Rs->Open();
  Rs->FetchAll();
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  Rs->SetToBegin();
  size_t Row = 0;
  for (Rs->GetNextRecord(Rec); !Rs->Eof(); Rs->GetNextRecord(Rec), ++Row) {
    SCOPED_TRACE(Row);
    ASSERT_LT(Row, Sizes.size());
    Variant Name;
    Rs->GetFieldAsVariant(Rs->Fields()->Items(0), Rec, Name);
    EXPECT_EQ(Name.AsString(), u"row" + IntToStr(static_cast<int>(Row) + 1));
    TFieldDesc* Field = Rs->Fields()->Items(1);
    TBlob* Blob = Rs->GetBlob(Field, Rec);
    EXPECT_EQ(Rs->GetNull(Field, Rec), Sizes[Row] < 0);
    std::vector<int> Pieces;
    for (PPieceHeader P = Blob->FirstPiece(); P; P = P->Next)
      Pieces.push_back(P->Used);
    const size_t Size = static_cast<size_t>(std::max(Sizes[Row], 0));
    EXPECT_TRUE(std::string(Blob->AsAnsiString()) == Expected(Size, Row));
    const std::vector<std::vector<int>> Want = {{Piece, 100000 - Piece}, {}, {Piece}, {5}};
    EXPECT_EQ(Pieces, Want[Row]);
  }
  EXPECT_EQ(Row, Sizes.size());
  // One row a fetch, one piece asked for at a time.
  const std::vector<std::string> Calls = Fake->Log();
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "ofen(1)"), 4 + 2 + 1 + 1 + 1);
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "ogetpi(1)"), 3);
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "ogetpi(2)"), 1);
  Rs->Close();
  Fake->Control<void (*)(const char*)>("FakeOciSetLongValues")("");
}

// A type the OCI 7.3 describe does not know, and a failure at each call of
// the describe: the error goes out and the cursor is closed; the same
// record set describes afterwards.
TEST_F(OraRecordSetClientTest, DescribeFailures) {
  SelectList("NAME:1:20:0:0:1;B:113:4000:0:0:1");
  auto Rs = NewRecordSet(u"SELECT * FROM t");
  try {
    Rs->Prepare();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), LoadResString(SDataTypeNotSupported));
  }
  EXPECT_FALSE(Rs->Prepared());
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csInactive);

  SelectList("NAME:1:20:0:0:1;N:2:22:5:0:1");
  Fake->Reset(0);
  Rs->Prepare();
  Rs->UnPrepare();
  std::vector<std::string> Calls = Fake->Log();
  const auto Last = std::find(Calls.begin(), Calls.end(), "odescr(3)");
  ASSERT_NE(Last, Calls.end());
  const size_t Count = static_cast<size_t>(Last - Calls.begin()) + 1;
  for (size_t K = 1; K <= Count; ++K) {
    SCOPED_TRACE(Calls[K - 1]);
    Fake->Reset(static_cast<int>(K));
    EXPECT_THROW(Rs->Prepare(), EOraError);
    EXPECT_FALSE(Rs->Prepared());
    EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csInactive);
    Fake->Reset(0);
    Rs->Prepare();
    EXPECT_EQ(Rs->Fields()->Count(), 2);
    Rs->UnPrepare();
  }
}

} // namespace
} // namespace renovo
