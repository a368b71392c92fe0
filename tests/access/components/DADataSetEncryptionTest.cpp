// The data set's encryption settings over the SQLite test provider: the
// settings and what they do to an open data set, the refusals of the
// encrypting pass, its transaction, and a failing pass that keeps the
// caller's uncommitted work.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DADataSetEncryptionTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    // Every write of a row is logged, so that a rolled-back pass shows.
    Connect({u"CREATE TABLE s (id INTEGER PRIMARY KEY, secret VARCHAR(200))",
             u"CREATE TABLE log (id INTEGER)",
             u"CREATE TRIGGER s_log AFTER UPDATE ON s BEGIN INSERT INTO log VALUES (new.id); END",
             u"INSERT INTO s VALUES (1, 'one')", u"INSERT INTO s VALUES (2, 'two')",
             u"INSERT INTO s VALUES (3, 'three')"});
    Encryptor = MakeObject<TCREncryptor>(nullptr);
    Encryptor->SetPassword(u"secret");
    DS->SetSQLText(u"SELECT id, secret FROM s ORDER BY id");
    DS->SetKeyFields(u"id");
    // SQLite counts the log trigger's row as a changed row too.
    DS->Options()->SetStrictUpdate(false);
  }

  TObjectPtr<TCREncryptor> Encryptor;
};

TEST_F(DADataSetEncryptionTest, SettingsAndTheOpenDataSet) {
  TDAEncryption* Encryption = DS->Encryption();
  EXPECT_FALSE(Encryption->IsFieldEncrypted(u"secret")); // closed
  Encryption->SetFields(u"secret");
  DS->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Encryption->SetFields(u"id"); },
                                          u"Cannot perform this operation on an open dataset");
  Encryption->SetEncryptor(nullptr); // the same one: nothing happens
  EXPECT_TRUE(DS->Active());
  Encryption->SetEncryptor(Encryptor.get()); // another one closes the data set
  EXPECT_FALSE(DS->Active());
  // The copy takes both settings.
  auto Other = MakeObject<TCustomDADataSet>(nullptr);
  Other->SetEncryption(Encryption);
  EXPECT_EQ(Other->Encryption()->Encryptor(), Encryptor.get());
  EXPECT_EQ(Other->Encryption()->Fields(), u"secret");
  // A freed encryptor is forgotten by every data set that used it.
  Encryptor.reset();
  EXPECT_EQ(Encryption->Encryptor(), nullptr);
  EXPECT_EQ(Other->Encryption()->Encryptor(), nullptr);
}

TEST_F(DADataSetEncryptionTest, PassRefusals) {
  TDAEncryption* Encryption = DS->Encryption();
  DS->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Encryption->EncryptDataSet(); },
                                          LoadResString(SEncryptorNotDefined));
  Encryption->SetEncryptor(Encryptor.get());
  DS->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Encryption->EncryptDataSet(); },
                                          LoadResString(SEncryptedFieldsNotDefined));
  DS->Close();
  Encryption->SetFields(u"secret");
  DS->SetName(u"Secrets");
  DS->Open();
  DS->Edit();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Encryption->EncryptDataSet(); },
                                          u"Secrets: DataSet must be in the dsBrowse state");
  DS->Cancel();
  DS->Close();
  DS->SetCachedUpdates(true);
  DS->Open();
  DS->Edit();
  DS->FieldByName(u"secret")->SetAsString(u"changed");
  DS->Post();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Encryption->EncryptDataSet(); },
                                          LoadResString(SDataSetPendingUpdates));
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM log"), 0);
}

TEST_F(DADataSetEncryptionTest, EmptyDataSetCommitsTheTransactionItStarted) {
  DS->Encryption()->SetEncryptor(Encryptor.get());
  DS->Encryption()->SetFields(u"secret");
  DS->SetSQLText(u"SELECT id, secret FROM s WHERE id < 0");
  DS->Open();
  DS->Encryption()->EncryptDataSet();
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_TRUE(DS->IsEmpty());
  EXPECT_FALSE(DS->Options()->UpdateAllFields());
}

TEST_F(DADataSetEncryptionTest, EveryRowWrittenAndThePositionKept) {
  Encryptor->SetInvalidHashAction(ihSkipData); // the rows are plain before the pass
  DS->Encryption()->SetEncryptor(Encryptor.get());
  DS->Encryption()->SetFields(u"secret");
  DS->Open();
  DS->Next();
  DS->Encryption()->EncryptDataSet();
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM log"), 3);
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(DS->FieldByName(u"id")->AsInteger(), 2);
  // Stored as the encryptor's bytes, read back plain.
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM s WHERE secret IN ('one', 'two', 'three')"), 0);
  DS->Close();
  DS->Open();
  for (const char16_t* Plain : {u"one", u"two", u"three"}) {
    EXPECT_EQ(DS->FieldByName(u"secret")->AsString(), String(Plain));
    DS->Next();
  }
}

// An encrypted field keeps its column's declared size. A column sized for
// the encrypted form holds it (AES-256 with the tag and SHA-1 hash makes 72
// bytes, 144 characters of hex text, of up to 9 characters): every value
// reads back plain, also after the data set described its fields again, and
// an edit is written encrypted. A column sized for the plain value cannot
// hold the encrypted form; a server refuses to store it, and the SQLite test
// provider, which stores it anyway, refuses to read it back rather than cut
// it.
TEST_F(DADataSetEncryptionTest, TheColumnMustHoldTheEncryptedForm) {
  Conn->ExecuteSQLText(u"CREATE TABLE n (id INTEGER PRIMARY KEY, secret VARCHAR(5), "
                       u"wide VARCHAR(144))");
  Conn->ExecuteSQLText(u"INSERT INTO n VALUES (1, 'three', 'nine char'), (2, '', '')");
  Encryptor->SetInvalidHashAction(ihSkipData);
  Encryptor->SetEncryptionAlgorithm(eaAES256); // the widest block
  DS->SetSQLText(u"SELECT id, wide FROM n ORDER BY id");
  DS->Encryption()->SetEncryptor(Encryptor.get());
  DS->Encryption()->SetFields(u"wide");
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"wide")->Size(), 144);
  DS->Encryption()->EncryptDataSet();
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM n WHERE length(wide) > 100"), 2);
  for (int Pass = 0; Pass < 2; ++Pass) {
    DS->Close();
    if (Pass == 1)
      DS->FieldDefs()->SetUpdated(false); // described again
    DS->Open();
    EXPECT_EQ(DS->FieldByName(u"wide")->Size(), 144);
    EXPECT_EQ(DS->FieldByName(u"wide")->AsString(), u"nine char");
    DS->Next();
    EXPECT_EQ(DS->FieldByName(u"wide")->AsString(), u"");
  }
  DS->First();
  DS->Edit();
  DS->FieldByName(u"wide")->SetAsString(u"fives");
  DS->Post();
  DS->Close();
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM n WHERE wide = 'fives'"), 0);
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"wide")->AsString(), u"fives");
  DS->Close();

  DS->SetSQLText(u"SELECT id, secret FROM n ORDER BY id");
  DS->Encryption()->SetFields(u"secret");
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"secret")->Size(), 5);
  DS->Encryption()->EncryptDataSet(); // SQLite keeps what a server refuses
  DS->Close();
  ExpectThrowsWithMessage<ESQLiteError>(
      [&] { DS->Open(); }, u"a value of column secret is longer than its declared length 5");
}

// A pass that fails in the caller's transaction undoes only its own writes.
TEST_F(DADataSetEncryptionTest, FailedPassKeepsTheCallersUncommittedRow) {
  Conn->ExecuteSQLText(u"CREATE TRIGGER s_refuse BEFORE UPDATE ON s WHEN new.id = 3 "
                       u"BEGIN SELECT RAISE(ABORT, 'refused'); END");
  DS->Encryption()->SetEncryptor(Encryptor.get());
  DS->Encryption()->SetFields(u"secret");
  DS->Open();
  Conn->StartTransaction();
  Conn->ExecSQL(u"INSERT INTO log VALUES (99)");
  EXPECT_THROW(DS->Encryption()->EncryptDataSet(), EDatabaseError);
  ASSERT_TRUE(Conn->InTransaction());
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM log WHERE id = 99"), 1);
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM log WHERE id <> 99"), 0); // rows 1 and 2 undone
  EXPECT_EQ(DS->State(), dsBrowse);
  EXPECT_EQ(DS->FieldByName(u"id")->AsInteger(), 1);
  Conn->Commit();
  EXPECT_EQ(Conn->CountRows(u"SELECT * FROM log"), 1);
}

} // namespace
} // namespace renovo
