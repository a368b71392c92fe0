// Tests of the Oracle record set against the test server in Direct mode:
// the describe of every column type it serves, FetchAll's growing blocks,
// the values that pass through the fetch buffer, LOB reading, and the Oracle
// values held in records.
#include "oracle/client/OCIConstants.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/oracle/provider/OraCallTrace.h"
#include "tests/oracle/provider/OraDirectFixture.h"

namespace renovo {
namespace {

class OraRecordSetUniTest : public OraDirectFixture {
protected:
  // Every row's values as variants, in order.
  static std::vector<std::vector<Variant>> ReadAll(TOCIRecordSet& Rs) {
    std::vector<std::vector<Variant>> Rows;
    ForEachRecord(Rs, [&](void* Rec) { Rows.push_back(RecordValues(Rs, Rec)); });
    return Rows;
  }
  // Inserts Count rows (1 .. Count) into a one-column table.
  void FillNumbers(int Count) {
    Run(u"CREATE TABLE nums (n NUMBER(10))");
    Run(Utf8ToString("BEGIN FOR i IN 1.." + std::to_string(Count) +
                     " LOOP INSERT INTO nums VALUES (i); END LOOP; END;"));
  }
};

TEST_F(OraRecordSetUniTest, DescribesEveryColumnType) {
  Conn->SetProp(prCharLength, Variant(3));
  Run(u"CREATE TABLE kinds (n NUMBER, n10 NUMBER(10, 2) NOT NULL, i5 NUMBER(5), f FLOAT(126), "
      u"c CHAR(10 CHAR), v40 VARCHAR2(40 CHAR), v20 VARCHAR2(20 CHAR), d DATE, ts TIMESTAMP(3), "
      u"ym INTERVAL YEAR(3) TO MONTH, ds INTERVAL DAY(2) TO SECOND(4), r RAW(16), b BLOB, "
      u"cl CLOB, nc NCHAR(4), nv NVARCHAR2(10))");
  struct TCase {
    const char16_t* Name;
    uint16_t DataType, SubDataType;
    int Length, Scale, DBLength, DBScale;
    bool Required;
  } Cases[] = {
      {u"N", dtFloat, odtNumberNoPrecision, 39, 39, 39, 39, false},
      {u"N10", dtFloat, odtNumber, 10, 2, 10, 2, true},
      {u"I5", dtInt32, odtNumber, 5, 0, 5, 0, false},
      {u"F", dtFloat, odtNumber, 38, 127, 38, 127, false},
      // 10 characters of up to 3 bytes each.
      {u"C", dtAStr, odtCharFixed, 30, 0, 10, 0, false},
      {u"V40", dtAStr, dtAStr, 120, 0, 40, 0, false},
      {u"V20", dtAStr, dtAStr, 60, 0, 20, 0, false},
      {u"D", dtDateTime, dtDateTime, 0, 0, 7, 0, false},
      {u"TS", odtTimeStamp, odtTimeStamp, 0, 3, 0, 3, false},
      {u"YM", odtIntervalYM, odtIntervalYM, 3, 0, 3, 0, false},
      {u"DS", odtIntervalDS, odtIntervalDS, 2, 4, 2, 4, false},
      {u"R", dtVarBytes, dtVarBytes, 16, 0, 16, 0, false},
      {u"B", odtBlob, odtBlob, 0, 0, 4000, 0, false},
      {u"CL", odtClob, odtClob, 0, 0, 4000, 0, false},
      {u"NC", dtAStr, odtNCharFixed, 12, 0, 4, 0, false},
      {u"NV", dtAStr, odtNVarchar, 30, 0, 10, 0, false},
  };
  auto Rs = NewRecordSet(u"SELECT * FROM kinds");
  Rs->Prepare();
  // Described without running: the cursor is only prepared.
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csPrepared);
  EXPECT_EQ(Rs->OCICommand()->RowsProcessed(), 0);
  ASSERT_EQ(Rs->Fields()->Count(), static_cast<int>(std::size(Cases)));
  for (int I = 0; I < Rs->Fields()->Count(); ++I) {
    const TCase& Case = Cases[I];
    auto* Field = static_cast<TOCIFieldDesc*>(Rs->Fields()->Items(I));
    SCOPED_TRACE(StringToUtf8(Case.Name));
    EXPECT_EQ(Field->Name(), Case.Name);
    EXPECT_EQ(Field->ActualFieldNo(), I + 1);
    EXPECT_EQ(Field->DataType(), Case.DataType);
    EXPECT_EQ(Field->SubDataType(), Case.SubDataType);
    EXPECT_EQ(Field->Length(), Case.Length);
    EXPECT_EQ(Field->Scale(), Case.Scale);
    EXPECT_EQ(Field->DBLength(), Case.DBLength);
    EXPECT_EQ(Field->DBScale(), Case.DBScale);
    EXPECT_EQ(Field->Required(), Case.Required);
  }
  EXPECT_EQ(static_cast<TOCIFieldDesc*>(Rs->Fields()->Items(4))->DBType(), oraChar);
  EXPECT_TRUE(Rs->Fields()->Items(4)->Fixed());
  EXPECT_EQ(Rs->Fields()->Items(7)->Size(), 7); // the Oracle DATE itself
  EXPECT_EQ(static_cast<TOCIFieldDesc*>(Rs->Fields()->Items(14))->DBType(), oraNChar);
  EXPECT_TRUE(static_cast<TOCIFieldDesc*>(Rs->Fields()->Items(15))->IsNational());
}

TEST_F(OraRecordSetUniTest, DescribesTextByTheSessionsSettings) {
  Run(u"CREATE TABLE texts (c CHAR(10 CHAR), v40 VARCHAR2(40 CHAR), v20 VARCHAR2(20 CHAR))");
  struct TCase {
    bool UseUnicode, FlatBuffers;
    int CharLength;
    uint16_t C, CSub, V40, V20;
    int CLength;
  } Cases[] = {
      {false, true, 1, dtAStr, odtCharFixed, dtAStr, dtAStr, 10},
      {false, true, 3, dtAStr, odtCharFixed, dtAStr, dtAStr, 30},
      // Texts longer than 31 leave the record without flat buffers.
      {false, false, 1, dtAStr, odtCharFixed, dtExtAStr, dtAStr, 10},
      // UTF-16 counts characters whatever the session's bytes per character.
      {true, true, 3, dtWStr, odtCharFixedWide, dtWStr, dtWStr, 10},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.CharLength * 10 + Case.UseUnicode * 100 + Case.FlatBuffers * 1000);
    Conn->SetProp(prCharLength, Variant(Case.CharLength));
    Conn->SetProp(prUseUnicode, Variant(Case.UseUnicode));
    if (!Conn->GetConnected())
      Conn->Connect(u"");
    auto Rs = NewRecordSet(u"SELECT c, v40, v20 FROM texts");
    Rs->SetProp(prFlatBuffers, Variant(Case.FlatBuffers));
    Rs->Prepare();
    ASSERT_EQ(Rs->Fields()->Count(), 3);
    EXPECT_EQ(Rs->Fields()->Items(0)->DataType(), Case.C);
    EXPECT_EQ(Rs->Fields()->Items(0)->SubDataType(), Case.CSub);
    EXPECT_EQ(Rs->Fields()->Items(0)->Length(), Case.CLength);
    EXPECT_EQ(Rs->Fields()->Items(1)->DataType(), Case.V40);
    EXPECT_EQ(Rs->Fields()->Items(2)->DataType(), Case.V20);
  }
}

// A block that opens a REF CURSOR is described by that cursor's select list
// and opens with its rows; each open runs the block again. The literal is a
// CHAR(3), as Oracle describes it: a fixed field, blank-padded to the
// field's length as the record set does not trim fixed text.
TEST_F(OraRecordSetUniTest, BlockOpeningACursorIsDescribedByIt) {
  FillNumbers(30);
  auto Rs = NewRecordSet(
      u"BEGIN OPEN :c FOR SELECT n, 'row' AS label FROM nums WHERE n > :low ORDER BY n; END;");
  TCRCommand* Command = Rs->GetCommand();
  auto* C = static_cast<TOraParamDesc*>(Command->AddParam());
  C->SetName(u"c");
  C->SetParamType(pdOutput);
  C->SetDataType(dtCursor);
  TSharedRef<TOraCursor> Made(new TOraCursor());
  C->SetObject(Made.Get());
  auto* Low = static_cast<TOraParamDesc*>(Command->AddParam());
  Low->SetName(u"low");
  Low->SetParamType(pdInput);
  Low->SetItemAsInteger(0, 20);
  Rs->Prepare();
  ASSERT_EQ(Rs->Fields()->Count(), 2);
  EXPECT_EQ(Rs->Fields()->Items(0)->Name(), u"N");
  EXPECT_EQ(Rs->Fields()->Items(1)->Name(), u"LABEL");
  EXPECT_TRUE(Rs->Fields()->Items(1)->Fixed());
  const String Label = u"row" + String(Rs->Fields()->Items(1)->Length() - 3, u' ');
  EXPECT_EQ(Command->CommandType(), ctCursor);
  EXPECT_EQ(Command->GetCursorState(), csPrepared);
  EXPECT_TRUE(Rs->OCICommand()->NativeCursor());
  for (int Low : {20, 27}) {
    static_cast<TOraParamDesc*>(Command->Params()->GetItems(1))->SetItemAsInteger(0, Low);
    Rs->SetProp(prFetchRows, Variant(4));
    Rs->Open();
    const auto Rows = ReadAll(*Rs);
    ASSERT_EQ(static_cast<int>(Rows.size()), 30 - Low);
    EXPECT_EQ(Rows.front()[0].AsInteger(), Low + 1);
    EXPECT_EQ(Rows.back()[1].AsString(), Label);
    Rs->Close();
    EXPECT_TRUE(Rs->OCICommand()->NativeCursor());
  }
}

TEST_F(OraRecordSetUniTest, StatementsWithoutSelectListHaveNoFields) {
  auto Rs = NewRecordSet(u"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
  Rs->GetCommand()->Prepare();
  Rs->ExplicitInitFields();
  EXPECT_EQ(Rs->Fields()->Count(), 0);
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csPrepared);
  EXPECT_FALSE(Rs->RowsReturn());
  Rs->GetCommand()->Unprepare();
  // Opening it runs nothing that returns rows.
  Rs->SetProp(prFetchAll, Variant(true));
  EXPECT_THROW(Rs->Open(), EDatabaseError);
  EXPECT_FALSE(Rs->Active());
}

// FetchAll from FetchRows 1: the blocks double while they come back full, up
// to 800 rows, and FetchRows is 1 again afterwards.
TEST_F(OraRecordSetUniTest, FetchAllDoublesFullBlocks) {
  FillNumbers(5000);
  struct TCase {
    int Rows;
    std::vector<std::pair<int, int>> Blocks; // asked, obtained
  } Cases[] = {
      {1000,
       {{1, 1},
        {2, 2},
        {4, 4},
        {8, 8},
        {16, 16},
        {32, 32},
        {64, 64},
        {128, 128},
        {256, 256},
        {512, 489}}},
      {5000,
       {{1, 1},
        {2, 2},
        {4, 4},
        {8, 8},
        {16, 16},
        {32, 32},
        {64, 64},
        {128, 128},
        {256, 256},
        {512, 512},
        {800, 800},
        {800, 800},
        {800, 800},
        {800, 800},
        {800, 777}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Rows);
    auto Rs = NewRecordSet(
        Utf8ToString("SELECT n FROM nums WHERE n <= " + std::to_string(Case.Rows) + " ORDER BY n"));
    Rs->SetProp(prFetchRows, Variant(1));
    Rs->SetProp(prFetchAll, Variant(true));
    std::vector<std::pair<int, int>> Blocks;
    TOCIRecordSet* Raw = Rs.get();
    Rs->SetOnAfterFetch(
        [&] { Blocks.emplace_back(Raw->BlockItemCount(), Raw->LastRowsObtained()); });
    Rs->Open();
    // A short block ends the rows: no fetch follows it.
    EXPECT_EQ(Blocks, Case.Blocks);
    EXPECT_EQ(Rs->FetchRows().AsInteger(), 1);
    EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
    EXPECT_EQ(Rs->RecordCount(), Case.Rows);
    const auto Rows = ReadAll(*Rs);
    ASSERT_EQ(static_cast<int>(Rows.size()), Case.Rows);
    EXPECT_EQ(Rows.front()[0].AsInteger(), 1);
    EXPECT_EQ(Rows.back()[0].AsInteger(), Case.Rows);
  }
}

TEST_F(OraRecordSetUniTest, FetchesBlocksOnDemandWithoutFetchAll) {
  FillNumbers(60);
  auto Rs = NewRecordSet(u"SELECT n FROM nums ORDER BY n");
  Rs->Open();
  EXPECT_EQ(Rs->RecordCount(), 25); // the first block only
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetching);
  const auto Rows = ReadAll(*Rs);
  EXPECT_EQ(Rows.size(), 60u);
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
  Rs->Close();
  // A second open runs it again.
  Rs->Open();
  EXPECT_EQ(ReadAll(*Rs).size(), 60u);
}

// Values that arrive in the fetch buffer and are converted afterwards, with
// NULLs between them; fixed CHAR ends at its length.
TEST_F(OraRecordSetUniTest, ConvertsFetchBufferValues) {
  Conn->SetProp(prCharLength, Variant(1)); // CHAR(5) holds 5 bytes
  Conn->SetProp(prEnableLargeint, Variant(true));
  Conn->SetProp(prLargeintPrecision, Variant(18));
  Run(u"CREATE TABLE vals (id NUMBER(5), big NUMBER(18), n NUMBER, ts TIMESTAMP(3), "
      u"ds INTERVAL DAY(2) TO SECOND(3), c CHAR(5), v VARCHAR2(10), d DATE, nv NVARCHAR2(6))");
  Run(u"INSERT INTO vals VALUES (1, 123456789012345678, 3.25, "
      u"TIMESTAMP '2024-02-29 13:45:06.789', INTERVAL '3 04:05:06.5' DAY TO SECOND, 'ab', "
      u"'xyz', DATE '2023-12-31', N'\u00e9t\u00e9')");
  Run(u"INSERT INTO vals VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  Run(u"INSERT INTO vals VALUES (3, -42, -0.5, TIMESTAMP '1999-01-01 00:00:00', "
      u"INTERVAL '-1 00:00:00' DAY TO SECOND, 'abcde', '', DATE '1900-03-01', NULL)");
  auto Rs = NewRecordSet(u"SELECT * FROM vals ORDER BY id");
  Conn->SetProp(prEnableNumbers, Variant(true));
  Rs->SetProp(prFetchRows, Variant(2));
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  ASSERT_EQ(Rs->Fields()->Count(), 9);
  EXPECT_EQ(Rs->Fields()->Items(1)->DataType(), dtInt64);
  EXPECT_EQ(Rs->Fields()->Items(2)->DataType(), odtNumber);
  const auto Rows = ReadAll(*Rs);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0][1].AsInt64(), 123456789012345678LL);
  EXPECT_EQ(Rows[0][2].AsDouble(), 3.25);
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", Rows[0][3].AsDateTime()),
            u"2024-02-29 13:45:06.789");
  EXPECT_EQ(Rows[0][4].AsString(), u"+03 04:05:06.500");
  EXPECT_EQ(Rows[0][5].AsString(), u"ab   ");
  EXPECT_EQ(Rows[0][6].AsString(), u"xyz");
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd", Rows[0][7].AsDateTime()), u"2023-12-31");
  for (int I = 1; I < 9; ++I)
    EXPECT_TRUE(Rows[1][I].IsNull()) << I;
  EXPECT_EQ(Rows[2][1].AsInt64(), -42);
  EXPECT_EQ(Rows[2][2].AsDouble(), -0.5);
  EXPECT_EQ(Rows[2][5].AsString(), u"abcde");
  EXPECT_TRUE(Rows[2][6].IsNull()); // '' is NULL in Oracle
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd", Rows[2][7].AsDateTime()), u"1900-03-01");
}

// The agent's session: Korean text in KO16KSC5601 under the code page 949
// reads back as the same text.
TEST_F(OraRecordSetUniTest, KoreanTextInTheSessionsCharset) {
  TAnsiCodePageScope Korean949(949);
  Conn->Disconnect();
  Conn->SetProp(prCharLength, Variant(2));
  Conn->SetProp(prCharset, Variant(String(u"KO16KSC5601")));
  Conn->Connect(u"");
  ASSERT_GT(Conn->CharsetId(), 0);
  Run(u"CREATE TABLE ko (v VARCHAR2(20), c CHAR(4))");
  const String Korean = u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8";
  Run(u"INSERT INTO ko VALUES ('" + Korean + u"', '\uD55C')");
  auto Rs = NewRecordSet(u"SELECT v, c FROM ko");
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  EXPECT_EQ(Rs->Fields()->Items(0)->DataType(), dtAStr);
  EXPECT_EQ(Rs->Fields()->Items(0)->Length(), 40);
  const auto Rows = ReadAll(*Rs);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][0].AsString(), Korean);
  EXPECT_EQ(TrimRight(Rows[0][1].AsString()), u"\uD55C");
}

// With UseUnicode text travels as UTF-16 both ways, national or not.
TEST_F(OraRecordSetUniTest, UnicodeTextThroughUtf16Defines) {
  Conn = Session.Connect(/*UnicodeEnvironment=*/true);
  Run(u"CREATE TABLE ko (id NUMBER(5), v VARCHAR2(20), nv NVARCHAR2(20), c CHAR(4))");
  const String Korean = u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8";
  Run(u"INSERT INTO ko VALUES (1, '" + Korean + u"', N'" + Korean + u"', '\uD55C')");
  auto Rs = NewRecordSet(u"SELECT v, nv, c FROM ko");
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  EXPECT_EQ(Rs->Fields()->Items(0)->DataType(), dtWStr);
  EXPECT_EQ(Rs->Fields()->Items(1)->SubDataType(), odtNVarcharWide);
  EXPECT_EQ(Rs->Fields()->Items(2)->SubDataType(), odtCharFixedWide);
  const auto Rows = ReadAll(*Rs);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][0].AsString(), Korean);
  EXPECT_EQ(Rows[0][1].AsString(), Korean);
  EXPECT_EQ(Rows[0][2].AsString(), u"\uD55C   "); // CHAR(4) in characters
}

TEST_F(OraRecordSetUniTest, ReadsLobsAtFetchOrOnFirstUse) {
  Run(u"CREATE TABLE lobs (id NUMBER(5), b BLOB, c CLOB)");
  Run(u"INSERT INTO lobs VALUES (1, NULL, NULL)");
  Run(u"INSERT INTO lobs VALUES (2, HEXTORAW('0102030405'), 'some text')");
  for (bool Deferred : {false, true}) {
    SCOPED_TRACE(Deferred);
    auto Rs = NewRecordSet(u"SELECT id, b, c FROM lobs ORDER BY id");
    Rs->SetProp(prDeferredLobRead, Variant(Deferred));
    Rs->SetProp(prFetchAll, Variant(true));
    Rs->Open();
    TFieldDesc* B = Rs->Fields()->Items(1);
    TFieldDesc* C = Rs->Fields()->Items(2);
    void* Rec = nullptr;
    Rs->AllocRecBuf(Rec);
    auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
    Rs->SetToBegin();
    Rs->GetNextRecord(Rec);
    auto* NullLob = static_cast<TOraLob*>(Rs->GetBlob(B, Rec));
    EXPECT_TRUE(Rs->GetNull(B, Rec));
    EXPECT_FALSE(NullLob->NeedReadLob());
    EXPECT_EQ(NullLob->GetSize(), 0u);
    Rs->GetNextRecord(Rec);
    auto* Lob = static_cast<TOraLob*>(Rs->GetBlob(B, Rec));
    EXPECT_EQ(Lob->NeedReadLob(), Deferred);
    EXPECT_FALSE(Rs->GetNull(B, Rec));
    uint8_t Bytes[8] = {};
    EXPECT_EQ(Rs->ReadBlob(B, Rec, 0, 0, Bytes, false, false), 5u);
    EXPECT_EQ(std::memcmp(Bytes, "\x01\x02\x03\x04\x05", 5), 0);
    EXPECT_FALSE(Lob->NeedReadLob());
    Variant Text;
    Rs->GetFieldAsVariant(C, Rec, Text);
    EXPECT_EQ(Text.AsString(), u"some text");
  }
}

// Mapping rules choose the type a column is fetched into through the Oracle
// fetch converters: by name before type, the record set's before the
// connection's; a rule no converter serves leaves the described type.
TEST_F(OraRecordSetUniTest, MapRulesChooseTheFetchedType) {
  Run(u"CREATE TABLE mapped (n3 NUMBER(3), n12 NUMBER(12, 2), v VARCHAR2(10), w VARCHAR2(10), "
      u"ts TIMESTAMP, b BLOB)");
  Run(u"INSERT INTO mapped VALUES (123, 1234.56, 'abc', 'def', "
      u"TIMESTAMP '2020-05-06 07:08:09.5', HEXTORAW('0102'))");
  auto Rs = NewRecordSet(u"SELECT n3, n12, v, w, ts, b FROM mapped");
  Rs->SetProp(prFetchAll, Variant(true));
  TCRMapRules* Own = Rs->DataTypeMap();
  TCRMapRules* ConnRules = Conn->DataTypeMap();
  ASSERT_TRUE(Own->InheritsFrom(TOraMapRules::StaticClass()));
  Own->AddRule(u"", oraNumber, 1, 4, 0, 0, dtInt32, -1, -1, false, u"");
  Own->AddRule(u"", oraNumber, -1, -1, -1, -1, dtBCD, -1, -1, false, u"");
  Own->AddRule(u"V", 0, -1, -1, -1, -1, dtWStr, -1, -1, false, u"");
  ConnRules->AddRule(u"", oraVarchar2, -1, -1, -1, -1, dtInt32, -1, -1, false, u"");
  ConnRules->AddRule(u"W", 0, -1, -1, -1, -1, dtWStr, -1, -1, false, u"");
  ConnRules->AddRule(u"", oraTimeStamp, -1, -1, -1, -1, dtDateTime, -1, -1, false, u"");
  ConnRules->AddRule(u"", oraBlob, -1, -1, -1, -1, dtInt32, -1, -1, false, u"");
  auto Clear = ScopeExit([&] { ConnRules->Clear(); });
  Rs->Open();
  struct TCase {
    const char16_t* Name;
    uint16_t DataType, SubDataType;
    int Length;
  } Cases[] = {
      {u"N3", dtInt16, odtNumber, 3}, // the narrowest integer of 3 digits
      {u"N12", dtBCD, odtNumber, 12},
      {u"V", dtWStr, dtWStr, 10}, // by name in the record set's rules
      {u"W", dtWStr, dtWStr, 10}, // by name in the connection's, before its type rule
      {u"TS", dtDateTime, odtTimeStamp, 0},
      {u"B", odtBlob, odtBlob, 0}, // no converter from BLOB to an integer
  };
  ASSERT_EQ(Rs->Fields()->Count(), static_cast<int>(std::size(Cases)));
  for (int I = 0; I < Rs->Fields()->Count(); ++I) {
    SCOPED_TRACE(StringToUtf8(Cases[I].Name));
    TFieldDesc* Field = Rs->Fields()->Items(I);
    EXPECT_EQ(Field->Name(), Cases[I].Name);
    EXPECT_EQ(Field->DataType(), Cases[I].DataType);
    EXPECT_EQ(Field->SubDataType(), Cases[I].SubDataType);
    EXPECT_EQ(Field->Length(), Cases[I].Length);
  }
  const auto Rows = ReadAll(*Rs);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][0].AsInteger(), 123);
  EXPECT_EQ(Rows[0][1].AsString(), u"1234.56");
  EXPECT_EQ(Rows[0][2].AsString(), u"abc");
  EXPECT_EQ(Rows[0][3].AsString(), u"def");
  // The date and time to the second; the fraction is the converter's to drop.
  EXPECT_NEAR(Rows[0][4].AsDateTime(), EncodeDate(2020, 5, 6) + EncodeTime(7, 8, 9, 0), 1e-5);
}

// Disconnecting the record set frees the locator of every LOB held (the
// session may go next); what was read stays readable, and closing then
// makes no call on the LOBs.
TEST_F(OraRecordSetUniTest, DisconnectDropsTheLocators) {
  Run(u"CREATE TABLE lobs (id NUMBER(5), b BLOB, c CLOB)");
  Run(u"INSERT INTO lobs VALUES (1, NULL, NULL)");
  Run(u"INSERT INTO lobs VALUES (2, HEXTORAW('0102030405'), 'some text')");
  auto Rs = NewRecordSet(u"SELECT id, b, c FROM lobs ORDER BY id");
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  TOCI8API& Api = *Conn->GetOCISvcCtx()->OCI8();
  const auto Frees = [](const std::vector<std::string>& Calls) {
    return std::count(Calls.begin(), Calls.end(), LocatorFree()[1]);
  };
  {
    TOCICallTrace Trace(Api);
    Rs->Disconnect();
    EXPECT_EQ(Frees(Trace.Take()), 4); // two rows of two LOBs
    Conn->Disconnect();
    void* Rec = nullptr;
    Rs->AllocRecBuf(Rec);
    auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
    Rs->SetToBegin();
    Rs->GetNextRecord(Rec);
    Rs->GetNextRecord(Rec);
    uint8_t Bytes[8] = {};
    EXPECT_EQ(Rs->ReadBlob(Rs->Fields()->Items(1), Rec, 0, 0, Bytes, false, false), 5u);
    EXPECT_EQ(std::memcmp(Bytes, "\x01\x02\x03\x04\x05", 5), 0);
    Variant Text;
    Rs->GetFieldAsVariant(Rs->Fields()->Items(2), Rec, Text);
    EXPECT_EQ(Text.AsString(), u"some text");
    Trace.Take();
  }
  TOCICallTrace Trace(Api, {"OCIDescriptorFree", "OCILobIsTemporary", "OCILobLocatorIsInit"});
  Rs->Close();
  EXPECT_EQ(Trace.Take(), std::vector<std::string>{});
}

// The identity field is the ROWID of the updating table.
TEST_F(OraRecordSetUniTest, RowIdOfTheUpdatingTableIsTheIdentityField) {
  Run(u"CREATE TABLE idt (n NUMBER(5))");
  Run(u"CREATE TABLE other (m NUMBER(5))");
  struct TCase {
    const char16_t* SQL;
    const char16_t* Table;
    int Identity; // field index, -1: none
  } Cases[] = {
      {u"SELECT n, ROWID FROM idt", u"idt", 1},
      {u"SELECT n FROM idt", u"idt", -1},
      {u"SELECT o.m, o.ROWID, i.n FROM other o, idt i", u"idt", -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL) + " / " + StringToUtf8(Case.Table));
    auto Rs = NewRecordSet(Case.SQL);
    Rs->SetProp(prUpdatingTable, Variant(String(Case.Table)));
    Rs->Prepare();
    Rs->InitExtFieldsInfo();
    EXPECT_EQ(Rs->IdentityField(),
              Case.Identity < 0 ? nullptr : Rs->Fields()->Items(Case.Identity));
    Rs->UnPrepare();
  }
}

TEST_F(OraRecordSetUniTest, FieldValuesInTheRecord) {
  // A stored date the calendar refuses reads as the runtime's first day.
  const uint8_t Invalid[7] = {120, 124, 13, 40, 1, 1, 1};
  int32_t Day = 0;
  TOCIRecordSet::StaticClass()->GetDateFromBuf(Invalid, &Day, false, dfDate);
  EXPECT_EQ(Day, 693594);
  double MSecs = 0;
  TOCIRecordSet::StaticClass()->GetDateFromBuf(Invalid, &MSecs, false, dfMSecs);
  EXPECT_EQ(MSecs, 86400000.0);

  Run(u"CREATE TABLE fv (ts TIMESTAMP, c CLOB, n NUMBER)");
  Run(u"INSERT INTO fv VALUES (TIMESTAMP '2020-05-06 07:08:09', 'text', 9)");
  Conn->SetProp(prEnableNumbers, Variant(true));
  auto Rs = NewRecordSet(u"SELECT ts, c, n FROM fv");
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  TFieldDesc* Ts = Rs->Fields()->Items(0);
  TFieldDesc* C = Rs->Fields()->Items(1);
  TFieldDesc* N = Rs->Fields()->Items(2);
  ASSERT_EQ(N->DataType(), odtNumber);
  void* Rec = nullptr;
  void* Copy = nullptr;
  Rs->AllocRecBuf(Rec);
  Rs->AllocRecBuf(Copy);
  auto Free = ScopeExit([&] {
    Rs->FreeRecBuf(Rec);
    Rs->FreeRecBuf(Copy);
  });
  Rs->SetToBegin();
  Rs->GetNextRecord(Rec);

  // A copied record holds its own time stamp with the same value.
  std::memcpy(Copy, Rec, Rs->RecordSize());
  Rs->CreateComplexField(Copy, Ts);
  Rs->CopyComplexField(Rec, Copy, Ts);
  auto* Own = static_cast<TOraTimeStamp*>(Rs->GetFieldObject(Ts, Copy));
  auto* Original = static_cast<TOraTimeStamp*>(Rs->GetFieldObject(Ts, Rec));
  EXPECT_NE(Own, Original);
  EXPECT_EQ(Own->Compare(*Original), 0);
  Rs->FreeComplexField(Copy, Ts);

  // NUMBER against text compares as numbers: 10.5 is above 9.
  TCompareOptions Options{};
  void* NumberSlot = static_cast<uint8_t*>(Rec) + N->Offset();
  EXPECT_EQ(Rs->InternalCompareFieldValue(const_cast<char*>("10.5"), dtAStr, NumberSlot, odtNumber,
                                          N->Length(), false, false, Options),
            1);
  EXPECT_EQ(Rs->InternalCompareFieldValue(const_cast<char*>("9"), dtAStr, NumberSlot, odtNumber,
                                          N->Length(), false, false, Options),
            0);

  // A CLOB set null loses its pieces.
  EXPECT_FALSE(Rs->GetNull(C, Rec));
  Rs->SetNull(C, Rec, true);
  EXPECT_TRUE(Rs->GetNull(C, Rec));
  EXPECT_EQ(Rs->GetBlob(C, Rec)->GetSize(), 0u);
}

TEST_F(OraRecordSetUniTest, PropertyCodes) {
  auto Rs = NewRecordSet(u"SELECT 1 FROM dual");
  struct TCase {
    int Code;
    bool Default;
  } Cases[] = {
      {prAutoClose, false}, {prDeferredLobRead, false}, {prHideRowId, true}, {prOpenNext, false}};
  for (const TCase& Case : Cases) {
    Variant V;
    ASSERT_TRUE(Rs->GetProp(Case.Code, V)) << Case.Code;
    EXPECT_EQ(V.AsBoolean(), Case.Default) << Case.Code;
    ASSERT_TRUE(Rs->SetProp(Case.Code, Variant(!Case.Default)));
    ASSERT_TRUE(Rs->GetProp(Case.Code, V));
    EXPECT_EQ(V.AsBoolean(), !Case.Default) << Case.Code;
  }
  EXPECT_EQ(Rs->OCICommand()->PrefetchLobLength(), 1); // DeferredLobRead set
  // Moving on to the next result set, unpreparing leaves the command.
  EXPECT_TRUE(Rs->OCICommand()->OpenNext());
  Rs->Prepare();
  Rs->UnPrepare();
  EXPECT_NE(Rs->GetCommand()->GetCursorState(), csInactive);
  Rs->SetProp(prOpenNext, Variant(false));
  Rs->Prepare();
  Rs->UnPrepare();
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csInactive);
  Variant V;
  ASSERT_TRUE(Rs->GetProp(prHasObjectFields, V));
  EXPECT_FALSE(V.AsBoolean());
  EXPECT_ANY_THROW(Rs->SetProp(prHasObjectFields, Variant(true))); // read only
  // AutoClose unprepares once the rows are all fetched.
  Rs->SetProp(prFetchAll, Variant(true));
  Rs->Open();
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csInactive);
  EXPECT_EQ(ReadAll(*Rs).size(), 1u);
}

// The agent's two queries with its settings: the calls of describing,
// executing, fetching in growing blocks and reading the BLOB are those of the
// recorded run (prepare, describe-only execution, execution, a define per new
// block, the LOB read through one scratch piece, the locators of the empty
// block freed); the statement handle goes when the record set does.
TEST_F(OraRecordSetUniTest, AgentQueriesFollowTheRecordedRun) {
  Run(u"CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)");
  Run(u"INSERT INTO appinfo VALUES ('2', '1.2.0.15', HEXTORAW('4D5A9000'))");
  // The agent's connection options.
  Conn->Disconnect();
  Conn->SetProp(prCharLength, Variant(2));
  Conn->SetProp(prCharset, Variant(String(u"KO16KSC5601")));
  Conn->SetProp(prDateFormat, Variant(String(u"YYYY-MM-DD")));
  Conn->SetProp(prDateLanguage, Variant(String(u"KOREAN")));
  Conn->Connect(u"");
  TOCI8API& Api = *Conn->GetOCISvcCtx()->OCI8();
  const auto N = [](long long V) { return std::to_string(V); };
  const auto& Append = AppendCalls;

  const char* VersionSQL = "SELECT verinfo FROM appinfo WHERE gu = '2'";
  const char* BlobSQL = "SELECT bfile FROM appinfo WHERE gu = '2'";
  {
    TOCICallTrace Trace(Api);
    auto Rs = NewRecordSet(Utf8ToString(VersionSQL));
    Rs->SetProp(prFetchRows, Variant(1));
    Rs->SetProp(prFetchAll, Variant(true));
    Rs->Open();
    // VARCHAR2(40) of 2 bytes a character, kept in the record.
    TFieldDesc* Field = Rs->Fields()->Items(0);
    EXPECT_EQ(Field->DataType(), dtAStr);
    EXPECT_EQ(Field->Length(), 80);
    const std::string Item = N(SizeOfItemHeader + Rs->RecordSize());
    std::vector<std::string> Expected =
        RecordedOpening(VersionSQL, {"OCI_ATTR_CHARSET_FORM", "OCI_ATTR_CHAR_SIZE"});
    for (int Rows : {1, 2}) // a block of 1, then one of 2 that finds no more
      Append(Expected, TextBlockFetch(Item, Item, Rows));
    const auto Rows = ReadAll(*Rs); // reading makes no call
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0][0].AsString(), u"1.2.0.15");
    EXPECT_EQ(Rs->FetchRows().AsInteger(), 1);
    Rs->Close();
    Rs.reset();
    Expected.push_back("OCIHandleFree(stmt, OCI_HTYPE_STMT)");
    EXPECT_EQ(Trace.Take(), Expected);
  }
  {
    TOCICallTrace Trace(Api);
    auto Rs = NewRecordSet(Utf8ToString(BlobSQL));
    Rs->SetProp(prFetchRows, Variant(1));
    Rs->SetProp(prFetchAll, Variant(true));
    Rs->Open();
    EXPECT_EQ(Rs->Fields()->Items(0)->DataType(), odtBlob);
    const std::string Item = N(SizeOfItemHeader + Rs->RecordSize());
    std::vector<std::string> Expected = RecordedOpening(BlobSQL, {"OCI_ATTR_DATA_SIZE"});
    // The row's locator, the fetch, the LOB read at once.
    Append(Expected, BlobBlockFetch(Item, 1));
    Append(Expected, BlobRead({size_t(DefaultPieceSize)}));
    // Two locators for a block that brings nothing; freed with it.
    Append(Expected, BlobBlockFetch(Item, 2));
    Append(Expected, LocatorFree());
    Append(Expected, LocatorFree());
    // The blob is read from memory.
    void* Rec = nullptr;
    Rs->AllocRecBuf(Rec);
    Rs->SetToBegin();
    Rs->GetNextRecord(Rec);
    uint8_t Bytes[4] = {};
    EXPECT_EQ(Rs->ReadBlob(Rs->Fields()->Items(0), Rec, 0, 0, Bytes, false, false), 4u);
    EXPECT_EQ(std::memcmp(Bytes, "\x4D\x5A\x90\x00", 4), 0);
    Rs->FreeRecBuf(Rec);
    // The record's LOB, then the statement.
    Rs->Close();
    Rs.reset();
    Append(Expected, LocatorFree());
    Expected.push_back("OCIHandleFree(stmt, OCI_HTYPE_STMT)");
    EXPECT_EQ(Trace.Take(), Expected);
  }
}

} // namespace
} // namespace renovo
