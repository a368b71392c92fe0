// Text columns of byte and of character length semantics through a universal
// query in Direct mode: a field holds the column's characters at the
// connection's widest form (a byte column's byte size counts as its
// characters, which can only over-size it), and text filling each column
// reads back whole; an encrypted column keeps its declared size.
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"

#include "tests/access/components/UniComponentTest.h"

namespace renovo {
namespace {

class OraLengthSemanticsTest : public TUniComponentTest {};

struct TSemanticsCase {
  const char16_t* Declaration;
  const char16_t* Value; // fills the column in bytes or in characters
  int AnsiSize;          // field Size as 8-bit text (four bytes a character)
  int WideSize;          // as UTF-16 text
};

// "\u00e9" takes two bytes in the database character set, "\u20ac" three.
const TSemanticsCase Cases[] = {
    {u"VARCHAR2(10)", u"\u20ac\u20ac\u20aca", 40, 10},
    {u"VARCHAR2(10 CHAR)", u"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", 40, 10},
    {u"VARCHAR2(12 BYTE)", u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 48, 12},
    {u"CHAR(5)", u"\u00e9\u00e9a", 20, 5},
    {u"NVARCHAR2(7)", u"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", 28, 7},
    {u"NCHAR(3)", u"\u00e9\u20ac\u00e9", 12, 3},
};

TEST_F(OraLengthSemanticsTest, FieldSizeFollowsTheSemanticsAndValuesReadBackWhole) {
  for (bool Unicode : {false, true}) {
    Conn->Disconnect();
    Conn->SpecificOptions()->SetValues(Option(u"UseUnicode"), Unicode ? u"True" : u"False");
    for (const TSemanticsCase& C : Cases) {
      SCOPED_TRACE(StringToUtf8(String(C.Declaration)) + (Unicode ? " UTF-16" : " 8-bit"));
      Exec(u"CREATE TABLE renovo_semantics (v " + String(C.Declaration) + u")");
      Exec(u"INSERT INTO renovo_semantics VALUES (N'" + String(C.Value) + u"')");
      auto Query = MakeObject<TUniQuery>(nullptr);
      Query->SetConnection(Conn.get());
      Query->SetSQLText(u"SELECT v FROM renovo_semantics");
      Query->Open();
      TField* Field = Query->Fields()->Fields(0);
      EXPECT_EQ(Field->Size(), Unicode ? C.WideSize : C.AnsiSize);
      EXPECT_EQ(StringToUtf8(Field->AsString()), StringToUtf8(String(C.Value)));
      Query->Close();
      Exec(u"DROP TABLE renovo_semantics");
    }
  }
}

// An encrypted column keeps its declared size: a column sized for the plain
// value cannot take the encrypted form, which the server refuses when it is
// written (ORA-12899); the encrypting pass then leaves the rows as they
// were.
TEST_F(OraLengthSemanticsTest, ANarrowColumnRefusesTheEncryptedForm) {
  Exec(u"CREATE TABLE renovo_narrow (id NUMBER(5) PRIMARY KEY, s VARCHAR2(5))");
  auto Drop = ScopeExit([&] { Exec(u"DROP TABLE renovo_narrow"); });
  Exec(u"INSERT INTO renovo_narrow VALUES (1, 'three')");
  auto Encryptor = MakeObject<TUniEncryptor>(nullptr);
  Encryptor->SetPassword(u"secret");
  Encryptor->SetInvalidHashAction(ihSkipData); // the row is plain before the pass
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SetSQLText(u"SELECT id, s FROM renovo_narrow");
  Query->SetKeyFields(u"id");
  Query->Encryption()->SetEncryptor(Encryptor.get());
  Query->Encryption()->SetFields(u"s");
  Query->Open();
  const int Declared = Query->FieldByName(u"s")->Size();
  try {
    Query->Encryption()->EncryptDataSet();
    ADD_FAILURE() << "the encrypted form was stored";
  } catch (const EUniError& E) {
    EXPECT_EQ(E.ErrorCode(), 12899);
  }
  Query->Close();
  Query->Open();
  EXPECT_EQ(Query->FieldByName(u"s")->Size(), Declared);
  EXPECT_EQ(Query->FieldByName(u"s")->AsString(), u"three");
  EXPECT_FALSE(Query->Encryption()->IsFieldEncrypted(u"s"));
}

} // namespace
} // namespace renovo
