// LONG and LONG RAW columns of the Oracle record set against the test server
// in Direct mode: each row's value arrives piece by piece through the
// dynamic define callback of the block fetch.
#include "core/Blobs.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraParamsUni.h"

#include <gtest/gtest.h>

#include "tests/oracle/provider/OraDirectFixture.h"

namespace renovo {
namespace {

class OraRecordSetPiecesTest : public OraDirectFixture {
protected:
  TObjectPtr<TOCICommand> NewCommand(const String& SQL) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(SQL);
    return Cmd;
  }
  // Inserts (Id, Value) into Table; an empty value is NULL.
  void Insert(const char16_t* Table, int Id, const std::string& Value, uint16_t DataType) {
    auto Ins = NewCommand(String(u"INSERT INTO ") + Table + u" VALUES (:id, :data)");
    for (const char16_t* Name : {u"id", u"data"}) {
      TParamDesc* P = Ins->Params()->FindParam(Name);
      if (!P) {
        P = Ins->AddParam();
        P->SetName(Name);
      }
      P->SetParamType(pdInput);
    }
    auto* Id_ = static_cast<TOraParamDesc*>(Ins->Params()->FindParam(u"id"));
    auto* Data = static_cast<TOraParamDesc*>(Ins->Params()->FindParam(u"data"));
    Id_->SetItemAsInteger(0, Id);
    Data->SetDataType(DataType);
    auto* Blob = dynamic_cast<TBlob*>(Data->EnsureItemObject(0));
    ASSERT_NE(Blob, nullptr);
    if (!Value.empty())
      Blob->Write(0, static_cast<uint32_t>(Value.size()), Value.data());
    Data->SetItemNull(0, Value.empty());
    Ins->Execute();
  }
  // The value of Field in every row, and the sizes of its pieces.
  struct TRead {
    std::string Value;
    bool Null = false;
    std::vector<int> Pieces;
  };
  static std::vector<TRead> ReadColumn(TOCIRecordSet& Rs, int FieldIndex) {
    std::vector<TRead> Rows;
    ForEachRecord(Rs, [&](void* Rec) {
      TFieldDesc* Field = Rs.Fields()->Items(FieldIndex);
      TBlob* Blob = Rs.GetBlob(Field, Rec);
      TRead R;
      R.Null = Rs.GetNull(Field, Rec);
      R.Value = std::string(Blob->AsAnsiString());
      for (PPieceHeader P = Blob->FirstPiece(); P; P = P->Next)
        R.Pieces.push_back(P->Used);
      Rows.push_back(std::move(R));
    });
    return Rows;
  }
  static std::string Pattern(size_t Size, char Seed) {
    std::string S(Size, ' ');
    for (size_t I = 0; I < Size; ++I)
      S[I] = static_cast<char>('a' + (I * 7 + static_cast<size_t>(Seed)) % 26);
    return S;
  }
};

TEST_F(OraRecordSetPiecesTest, ALongArrivesInPiecesOfTheBlobsPieceSize) {
  NewCommand(u"CREATE TABLE longs (id NUMBER, data LONG)")->Execute();
  const int Piece = DefaultPieceSize;
  const std::vector<std::string> Values = {Pattern(100000, 1), "", Pattern(size_t(Piece), 2),
                                           "short"};
  for (size_t I = 0; I < Values.size(); ++I)
    Insert(u"longs", static_cast<int>(I) + 1, Values[I], dtMemo);
  TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
  Rs->SetConnection(Conn.get());
  Rs->SetSQL(u"SELECT id, data FROM longs ORDER BY id");
  Rs->SetProp(prFetchRows, Variant(3)); // a block of several rows, then one more
  Rs->Open();
  Rs->FetchAll();
  const std::vector<TRead> Rows = ReadColumn(*Rs, 1);
  ASSERT_EQ(Rows.size(), Values.size());
  const std::vector<std::vector<int>> Pieces = {{Piece, 100000 - Piece}, {}, {Piece}, {5}};
  for (size_t I = 0; I < Values.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Rows[I].Null, Values[I].empty());
    EXPECT_EQ(Rows[I].Value.size(), Values[I].size());
    EXPECT_TRUE(Rows[I].Value == Values[I]);
    EXPECT_EQ(Rows[I].Pieces, Pieces[I]);
  }
}

TEST_F(OraRecordSetPiecesTest, TwoLongRawColumnsOfOneRowReadBackWhole) {
  NewCommand(u"CREATE TABLE la (id NUMBER, data LONG RAW)")->Execute();
  NewCommand(u"CREATE TABLE lb (id NUMBER, data LONG RAW)")->Execute();
  const std::string A = Pattern(70000, 3), B = Pattern(1000, 4);
  Insert(u"la", 1, A, dtBlob);
  Insert(u"lb", 1, B, dtBlob);
  TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
  Rs->SetConnection(Conn.get());
  Rs->SetSQL(u"SELECT la.data, lb.data FROM la, lb WHERE la.id = lb.id");
  Rs->Open();
  const std::vector<TRead> First = ReadColumn(*Rs, 0), Second = ReadColumn(*Rs, 1);
  ASSERT_EQ(First.size(), 1u);
  ASSERT_EQ(Second.size(), 1u);
  EXPECT_TRUE(First[0].Value == A) << First[0].Value.size();
  EXPECT_TRUE(Second[0].Value == B) << Second[0].Value.size();
}

// The Direct layer fetches forward only: a scrollable cursor is refused
// before the statement runs, and the command can run it without the flag.
TEST_F(OraRecordSetPiecesTest, AScrollableCursorIsRefusedInDirectMode) {
  NewCommand(u"CREATE TABLE t (n NUMBER)")->Execute();
  auto Query = NewCommand(u"SELECT n FROM t");
  Query->Prepare();
  Query->SetProp(prScrollableCursor, Variant(true));
  ExpectThrowsWithMessage<EOCIError>([&] { Query->Execute(); }, LoadResString(SScrollableInDirect));
  EXPECT_LT(Query->GetCursorState(), csExecuting); // nothing ran
  Query->SetProp(prScrollableCursor, Variant(false));
  Query->Execute();
  EXPECT_EQ(Query->GetCursorState(), csExecuted);
}

} // namespace
} // namespace renovo
