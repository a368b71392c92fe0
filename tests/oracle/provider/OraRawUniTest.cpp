// RAW values through the universal query over the Oracle provider in Direct
// mode against the test server: bytes bound and read back unchanged in a
// RAW(4) kept in the record and a RAW(2000) kept apart from it, several rows
// to a fetch, including 00 and FF and the bytes that lead the server's own
// number form (00 4E).
#include "access/Uni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TBytes RawPattern(size_t Size, uint8_t Seed) {
  TBytes B(Size);
  for (size_t I = 0; I < Size; ++I)
    B[I] = static_cast<uint8_t>(I % 3 == 0 ? 0x00 : I % 3 == 1 ? 0xFF : Seed + I);
  return B;
}

std::string RawHex(const TBytes& B) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string S;
  for (uint8_t C : B) {
    S.push_back(Digits[C >> 4]);
    S.push_back(Digits[C & 15]);
  }
  return S;
}

TEST(OraRawUniTest, RawColumnsReadBackTheStoredBytes) {
  TOraDirectSession Session;
  auto Uni = Session.ConnectUniversal();
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Uni.get());
  Query->SetSQLText(u"CREATE TABLE raws (id NUMBER(5), r4 RAW(4), r2k RAW(2000))");
  Query->ExecSQL();

  TBytes Number = RawPattern(40, 0x31);
  Number[0] = 0x00;
  Number[1] = 0x4E; // the marker of the server's decimal form
  const struct {
    TBytes R4, R2k;
  } Rows[] = {
      {{0xA5, 0x01, 0x00, 0x00}, RawPattern(2000, 0x10)},
      {{0x00, 0x4E, 0x31, 0x32}, Number},
      {{0xFF}, {0x00}},
      {{0x00, 0xFF, 0x00, 0xFF}, {0x00, 0x44, 0x41}}, // the marker of a dumped bind
      {{0x00, 0x52}, RawPattern(1999, 0x80)},
  };
  Query->SetSQLText(u"INSERT INTO raws VALUES (:id, :r4, :r2k)");
  for (size_t I = 0; I < std::size(Rows); ++I) {
    Query->ParamByName(u"id")->SetAsInteger(static_cast<int32_t>(I));
    Query->ParamByName(u"r4")->SetAsBytes(Rows[I].R4);
    Query->ParamByName(u"r2k")->SetAsBytes(Rows[I].R2k);
    Query->ExecSQL();
  }
  // The same bytes as a literal, which the server converts itself.
  Query->SetSQLText(u"INSERT INTO raws VALUES (99, HEXTORAW('004E3132'), HEXTORAW('" +
                    Utf8ToString(RawHex(Number)) + u"'))");
  Query->ExecSQL();

  Query->SetSQLText(u"SELECT id, r4, r2k FROM raws ORDER BY id");
  Query->SetFetchRows(2); // rows after the first of a block, and a second block
  Query->Open();
  for (size_t I = 0; I <= std::size(Rows); ++I) {
    SCOPED_TRACE(I);
    ASSERT_FALSE(Query->Eof());
    const bool Literal = I == std::size(Rows);
    const TBytes R4 = Literal ? TBytes{0x00, 0x4E, 0x31, 0x32} : Rows[I].R4;
    const TBytes R2k = Literal ? Number : Rows[I].R2k;
    EXPECT_EQ(RawHex(Query->FieldByName(u"R4")->AsBytes()), RawHex(R4));
    EXPECT_EQ(RawHex(Query->FieldByName(u"R2K")->AsBytes()), RawHex(R2k));
    Query->Next();
  }
  EXPECT_TRUE(Query->Eof());
  Query->Close();

  // The server compares bound bytes with stored ones.
  Query->SetSQLText(u"SELECT TO_CHAR(COUNT(*)) FROM raws WHERE r4 = :r4 AND r2k = :r2k");
  Query->ParamByName(u"r4")->SetAsBytes(Rows[1].R4);
  Query->ParamByName(u"r2k")->SetAsBytes(Number);
  Query->Open();
  EXPECT_EQ(Query->Fields()->Fields(0)->AsString(), u"2");
  Query->Close();
}

} // namespace
} // namespace renovo
