// Smart fetch, data type mapping and encrypted fields of the record set over
// SQLite: the statements SQLite is asked to run (its statement trace), the
// rows and values the record set then holds, and the reference bookkeeping
// of record buffers that share a loaded row.
#include "access/CRAccess.h"
#include "access/DASQLGenerator.h"
#include "core/CRDataTypes.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace renovo {
namespace {

// The bytes of a Variant byte array.
TBytes ByteArrayBytes(const Variant& V) {
  const int Low = VarArrayLowBound(V, 1);
  TBytes Bytes(static_cast<size_t>(VarArrayHighBound(V, 1) - Low + 1));
  Variant Array = V;
  if (!Bytes.empty())
    std::memcpy(Bytes.data(), VarArrayLock(Array), Bytes.size());
  VarArrayUnlock(Array);
  return Bytes;
}

class TService : public TSQLGeneratorService {
public:
  void* GetOldRecBuf() override { return nullptr; }
  void* GetNewRecBuf() override { return nullptr; }
  bool ParamExists(const String&) override { return false; }
  String BaseSQL() override { return Base; }
  String FinalSQL() override { return Base; }
  String FilterSQL() override { return String(); }
  String Base;
};

class SQLiteSmartFetchTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = Connect();
    Exec("DROP TABLE IF EXISTS S");
    Exec("CREATE TABLE S (ID INTEGER, NAME VARCHAR(20), NOTE TEXT)");
    Exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100) "
         "INSERT INTO S SELECT I, 'name' || I, 'note ' || I FROM N");
  }
  void TearDown() override {
    if (Rs)
      Rs->Close();
    sqlite3_trace_v2(Handle(), 0, nullptr, nullptr);
    Rs.reset();
    Gen.reset();
    Exec("DROP TABLE IF EXISTS S");
  }

  sqlite3* Handle() { return static_cast<TSQLiteConnection*>(Conn.get())->Handle(); }
  void Exec(const char* SQL) {
    ASSERT_EQ(sqlite3_exec(Handle(), SQL, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(Handle());
  }

  // A smart-fetch record set over SQL, keyed by KeyFields, FetchRows rows
  // to a load; not opened.
  void Make(const String& SQL, const String& KeyFields, int FetchRows = 25) {
    Rs.reset(static_cast<TCRRecordSet*>(Conn->GetRecordSetClass()->Create()));
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    Rs->SetProp(prKeyFields, Variant(KeyFields));
    Rs->SetProp(prFetchRows, Variant(FetchRows));
    Rs->SetGetDBKeyList([](const String&, const String&) { return String(); });
    Rs->GetCommand()->SQLInfo()->ParseTablesInfo(SQL, Rs->TablesInfo());
    auto Service = std::make_unique<TService>();
    Service->Base = SQL;
    Gen = std::make_unique<TDASQLGenerator>(std::move(Service));
    Gen->SetIRecordSet(Rs.get());
    Rs->SetSQLGenerator(Gen.get());
    Rs->SetSmartFetchState(sfMetaInfo);
  }

  // Statements SQLite starts from now on.
  void Trace() {
    Traced.clear();
    sqlite3_trace_v2(
        Handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* Context, void* Stmt, void*) {
          char* SQL = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(Stmt));
          static_cast<std::vector<std::string>*>(Context)->push_back(SQL ? SQL : "");
          sqlite3_free(SQL);
          return 0;
        },
        &Traced);
  }
  int TracedWith(const char* Part) const {
    return static_cast<int>(std::count_if(Traced.begin(), Traced.end(), [&](const std::string& S) {
      return S.find(Part) != std::string::npos;
    }));
  }

  // The item of record No (from 1).
  PItemHeader ItemAt(int No) {
    PItemHeader Item = Rs->GetFirstItem();
    while (Item && Item->Order != No)
      Item = Item->Next;
    return Item;
  }
  uint8_t StateOf(int No) { return Rs->GetFetchState(TBlockManager::GetRecordPtr(ItemAt(No))); }
  // Record No copied into Buf, as the data set fills its buffers.
  void Read(int No, void* Buf) { Rs->BlockMan()->GetRecord(ItemAt(No), Buf); }
  Variant Value(void* Buf, const char16_t* Field) {
    Variant V;
    Rs->GetFieldAsVariant(Rs->Fields()->FieldByName(Field), Buf, V);
    return V;
  }

  TObjectPtr<TCRConnection> Conn;
  TObjectPtr<TCRRecordSet> Rs;
  std::unique_ptr<TDASQLGenerator> Gen;
  std::vector<std::string> Traced;
};

// Frees a record buffer of the record set on both paths.
struct TBuf {
  explicit TBuf(TCRRecordSet* Rs) : Rs(Rs) { Rs->AllocRecBuf(Buf); }
  ~TBuf() { Rs->FreeRecBuf(Buf); }
  TCRRecordSet* Rs;
  void* Buf = nullptr;
};

TEST_F(SQLiteSmartFetchTest, KeysAtOpenThenBatchesByKey) {
  Make(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID", u"ID");
  Trace();
  Rs->Open();
  EXPECT_EQ(Rs->RecordCount(), 100);
  // The describing statement is prepared, never run.
  ASSERT_EQ(Traced.size(), 1u);
  EXPECT_EQ(Traced[0], "SELECT ID FROM S ORDER BY ID");
  EXPECT_EQ(StateOf(60), 0);

  TBuf B(Rs.get());
  Read(60, B.Buf);
  Traced.clear();
  EXPECT_EQ(Value(B.Buf, u"NOTE").AsString(), u"note 60");
  // One statement loaded rows 60 to 84.
  ASSERT_EQ(Traced.size(), 1u);
  EXPECT_NE(Traced[0].find("(ID=60) OR (ID=61)"), std::string::npos) << Traced[0];
  EXPECT_NE(Traced[0].find("(ID=84)"), std::string::npos);
  EXPECT_EQ(Traced[0].find("(ID=85)"), std::string::npos);
  EXPECT_EQ(StateOf(59), 0);
  EXPECT_EQ(StateOf(60), 1);
  EXPECT_EQ(StateOf(84), 1);
  EXPECT_EQ(StateOf(85), 0);
  EXPECT_EQ(Value(B.Buf, u"NAME").AsString(), u"name60");

  // The next batch releases the one before (LiveBlockOnSmartFetch).
  TBuf C(Rs.get());
  Read(10, C.Buf);
  Traced.clear();
  EXPECT_EQ(Value(C.Buf, u"NOTE").AsString(), u"note 10");
  EXPECT_EQ(Traced.size(), 1u);
  // Row 60 stays while buffer B shows it.
  EXPECT_EQ(StateOf(60), 2);
  EXPECT_EQ(StateOf(61), 0);
  EXPECT_EQ(StateOf(84), 0);
  EXPECT_EQ(StateOf(10), 1);
  EXPECT_EQ(StateOf(34), 1);
  EXPECT_EQ(Rs->UsedItemRefCount(), 26); // 25 items and the buffer that read row 60
  // The released rows load again when read.
  TBuf D(Rs.get());
  Read(70, D.Buf);
  EXPECT_EQ(Value(D.Buf, u"NOTE").AsString(), u"note 70");

  // Without LiveBlockOnSmartFetch every loaded row stays.
  Rs->Close();
  Rs->SetProp(prLiveBlockOnSmartFetch, Variant(false));
  Rs->Open();
  for (int No : {1, 30, 90}) {
    TBuf E(Rs.get());
    Read(No, E.Buf);
    Value(E.Buf, u"NOTE");
  }
  EXPECT_EQ(StateOf(1), 1);
  EXPECT_EQ(StateOf(30), 1);
  EXPECT_EQ(StateOf(90), 1);
}

TEST_F(SQLiteSmartFetchTest, RowsDeletedOnTheServerLeaveTheDataSet) {
  Make(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID", u"ID");
  int Changed = 0;
  Rs->SetOnDataChanged([&] { ++Changed; });
  Rs->Open();
  {
    TObjectPtr<TCRConnection> Other = Connect();
    Other->ExecuteSQL(u"DELETE FROM S WHERE ID IN (60, 62)");
  }
  TBuf B(Rs.get());
  Read(60, B.Buf);
  // The row asked for is gone: its successor takes its place.
  EXPECT_EQ(Value(B.Buf, u"ID").AsInteger(), 61);
  EXPECT_EQ(Value(B.Buf, u"NOTE").AsString(), u"note 61");
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Rs->RecordCount(), 98);
  EXPECT_EQ(ItemAt(60) ? Value(TBlockManager::GetRecordPtr(ItemAt(60)), u"ID").AsInteger() : 0, 61);
  EXPECT_EQ(Value(TBlockManager::GetRecordPtr(ItemAt(98)), u"ID").AsInteger(), 100);
}

TEST_F(SQLiteSmartFetchTest, KeyFieldsNotFoundAndEmptyResult) {
  // No key fields: the key-only statement cannot be made.
  Make(u"SELECT ID, NAME FROM S", u"");
  ExpectThrowsWithMessage<ESmartFetchError>([&] { Rs->Open(); }, u"Key fields not found");
  EXPECT_EQ(Rs->GetCommand()->UserSQL(), u"SELECT ID, NAME FROM S");
  EXPECT_EQ(Rs->SmartFetchState(), sfMetaInfo);
  // A key-only statement of the component's that describes no field.
  Make(u"SELECT ID, NAME FROM S", u"ID");
  Rs->SetGetKeyValuesSQL([] { return String(u"DELETE FROM S WHERE 0"); });
  ExpectThrowsWithMessage<ESmartFetchError>([&] { Rs->Open(); }, u"Key fields not found");

  // No rows: an empty data set that never loads by key.
  Make(u"SELECT ID, NAME FROM S WHERE ID > 1000", u"ID");
  Trace();
  Rs->Open();
  EXPECT_EQ(Rs->RecordCount(), 0);
  Rs->SetToBegin();
  TBuf B(Rs.get());
  Rs->GetNextRecord(B.Buf);
  EXPECT_TRUE(Rs->Eof());
  EXPECT_EQ(TracedWith("ID>"), 0);
  EXPECT_EQ(TracedWith("ID="), 0);
}

TEST_F(SQLiteSmartFetchTest, PrefetchedFieldNeverLoadsItsRow) {
  Make(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID", u"ID");
  Rs->SetProp(prPrefetchedFields, Variant(String(u"NAME")));
  Trace();
  Rs->Open();
  EXPECT_EQ(TracedWith("SELECT ID, NAME FROM S"), 1);
  TBuf B(Rs.get());
  Read(5, B.Buf);
  Traced.clear();
  EXPECT_EQ(Value(B.Buf, u"NAME").AsString(), u"name5");
  EXPECT_EQ(Value(B.Buf, u"ID").AsInteger(), 5);
  EXPECT_TRUE(Traced.empty());
  EXPECT_EQ(StateOf(5), 0);
  EXPECT_EQ(Value(B.Buf, u"NOTE").AsString(), u"note 5");
  EXPECT_EQ(Traced.size(), 1u);
  // A missing name in the list fails the open.
  Rs->Close();
  Rs->SetProp(prPrefetchedFields, Variant(String(u"NOPE")));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Rs->Open(); }, u"Field NOPE not found");
}

// A local sort by a column outside the key rows orders by its values,
// which the records still to load do not hold yet.
TEST_F(SQLiteSmartFetchTest, LocalSortByAnotherColumnLoadsItsValues) {
  Make(u"SELECT NAME, ID FROM S ORDER BY NAME", u"NAME");
  Rs->Open();
  Rs->SetIndexFieldNames(u"ID");
  std::vector<int> Ids;
  for (int No : {1, 2, 3, 100}) {
    TBuf B(Rs.get());
    Read(No, B.Buf);
    Ids.push_back(Value(B.Buf, u"ID").AsInteger());
  }
  EXPECT_EQ(Ids, (std::vector<int>{1, 2, 3, 100}));
}

// One row shown by 300 record buffers at once: a one-byte holder count
// would wrap.
TEST_F(SQLiteSmartFetchTest, ManyBuffersShareOneRow) {
  Make(u"SELECT ID, NAME, NOTE FROM S ORDER BY ID", u"ID");
  Rs->Open();
  std::vector<std::unique_ptr<TBuf>> Buffers;
  for (int I = 0; I < 300; ++I) {
    Buffers.push_back(std::make_unique<TBuf>(Rs.get()));
    void* Buf = Buffers.back()->Buf;
    Read(3, Buf);
    Rs->AddRef(Buf); // as the data set does when it fills a buffer
    EXPECT_EQ(Value(Buf, u"NOTE").AsString(), u"note 3");
  }
  // Loading another batch unloads row 3's; the buffers still hold it.
  TBuf Other(Rs.get());
  Read(60, Other.Buf);
  Value(Other.Buf, u"NOTE");
  EXPECT_EQ(StateOf(3), 2);
  for (auto& B : Buffers)
    ASSERT_EQ(Value(B->Buf, u"NOTE").AsString(), u"note 3");
  for (auto& B : Buffers)
    Rs->ReleaseRef(B->Buf, false, true);
  // The last holder gave the row back: it loads again on demand.
  EXPECT_EQ(StateOf(3), 0);
  TBuf Again(Rs.get());
  Read(3, Again.Buf);
  EXPECT_EQ(Value(Again.Buf, u"NOTE").AsString(), u"note 3");
}

// ---------------------------------------------------------------------------
// Data type mapping and encrypted fields

class SQLiteMappingTest : public SQLiteSmartFetchTest {
protected:
  void Open(const String& SQL) {
    Rs.reset(static_cast<TCRRecordSet*>(Conn->GetRecordSetClass()->Create()));
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    if (Prepare)
      Prepare();
    Rs->Open();
  }
  TCRMapRule* Rule(const char16_t* Field, uint16_t Type, int Length = -1, bool Ignore = false) {
    return Rs->DataTypeMap()->AddRule(Field, 0, -1, -1, -1, -1, Type, Length, -1, Ignore, u"");
  }
  std::function<void()> Prepare;
};

TEST_F(SQLiteMappingTest, RulesPresentColumnsAsOtherTypes) {
  Exec("INSERT INTO S VALUES (101, '42', NULL), (102, 'abc', NULL)");
  const String SQL = u"SELECT ID, NAME FROM S WHERE ID > 100 ORDER BY ID";
  struct TCase {
    const char* Name;
    uint16_t Type;
    int Length;
    bool Ignore;
    bool Converter;
  } Cases[] = {
      {"to itself, any length", dtWStr, -1, false, false},
      {"to an integer", dtInt32, -1, false, true},
      {"to an integer, errors ignored", dtInt32, -1, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Prepare = [&] { Rule(u"NAME", Case.Type, Case.Length, Case.Ignore); };
    Open(SQL);
    auto* Name = static_cast<TCRFieldDesc*>(Rs->Fields()->FieldByName(u"NAME"));
    EXPECT_EQ(Name->OnDemandConverter() != nullptr, Case.Converter);
    TBuf B(Rs.get());
    Rs->SetToBegin();
    Rs->GetNextRecord(B.Buf);
    if (!Case.Converter) {
      EXPECT_EQ(Name->MapRule(), nullptr);
      EXPECT_EQ(Value(B.Buf, u"NAME").AsString(), u"42");
      continue;
    }
    EXPECT_EQ(Name->MappedDataType(), dtInt32);
    int32_t Got = 0;
    bool Blank = true;
    Rs->GetField(Name, B.Buf, &Got, true, Blank);
    EXPECT_EQ(Got, 42);
    // Written back through the converter.
    int32_t Put = 7;
    Rs->PutField(Name, B.Buf, &Put, true, false);
    Variant Stored;
    Rs->GetFieldAsVariant(Name, B.Buf, Stored);
    EXPECT_EQ(Stored.AsString(), u"7");
    Rs->GetNextRecord(B.Buf);
    if (Case.Ignore) {
      Rs->GetField(Name, B.Buf, &Got, true, Blank);
    } else {
      EXPECT_THROW(Rs->GetField(Name, B.Buf, &Got, true, Blank), EDataMappingError);
      try {
        Rs->GetField(Name, B.Buf, &Got, true, Blank);
      } catch (const EDataMappingError& E) {
        EXPECT_EQ(E.Message().substr(0, 13), u"Field: NAME\r\n");
        EXPECT_NE(E.Message().find(u"abc"), String::npos);
      }
    }
    // The presented value in a buffer of its own.
    uint16_t Type = 0;
    uint16_t Length = 0;
    bool HasParent = true;
    bool Fixed = true;
    bool Native = true;
    Rs->SetToBegin();
    Rs->GetNextRecord(B.Buf);
    void* Mapped =
        Rs->GetMappedFieldBuf(B.Buf, Name, Type, Length, HasParent, Fixed, Blank, Native);
    ASSERT_NE(Mapped, nullptr);
    EXPECT_EQ(Type, dtInt32);
    EXPECT_FALSE(Native);
    int32_t FromBuf = 0;
    std::memcpy(&FromBuf, Mapped, sizeof(FromBuf));
    Marshal::FreeHGlobal(Mapped);
    EXPECT_EQ(FromBuf, 42);
  }
  // A number shown as text without a length of its own: 20 characters.
  Prepare = [&] { Rule(u"ID", dtWStr); };
  Open(SQL);
  auto* Id = static_cast<TCRFieldDesc*>(Rs->Fields()->FieldByName(u"ID"));
  ASSERT_NE(Id->OnDemandConverter(), nullptr);
  EXPECT_EQ(Id->MapLength(), 20);
}

TEST_F(SQLiteMappingTest, EncryptedFieldsDecryptAtFetch) {
  Exec("DROP TABLE IF EXISTS E");
  Exec("CREATE TABLE E (ID INTEGER, C1 VARCHAR(200), C2 VARCHAR(200), C3 VARCHAR(200), "
       "C4 VARCHAR(200), C5 VARCHAR(200), C6 VARCHAR(200), C7 VARCHAR(200), C8 VARCHAR(200), "
       "C9 VARCHAR(200), M TEXT, B BLOB)");
  TCREncryptor Encryptor(nullptr);
  Encryptor.SetPassword(u"secret");
  // Stored as the encryptor writes them: UTF-16 text as hex text of its bytes.
  const auto Encrypted = [&](const String& Plain, uint16_t Mode) {
    uint32_t Length = static_cast<uint32_t>(Plain.size() * sizeof(Char));
    return Encryptor.EncryptField(reinterpret_cast<const uint8_t*>(Plain.data()), Mode, Length);
  };
  {
    sqlite3_stmt* Stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Handle(),
                                 "INSERT INTO E VALUES (1, ?, 'plain', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &Stmt, nullptr),
              SQLITE_OK);
    for (int P = 1; P <= 8; ++P) {
      const std::string Hex = StringToUtf8(Encrypted(u"value " + IntToStr(P), dtWStr).AsString());
      sqlite3_bind_text(Stmt, P, Hex.c_str(), -1, SQLITE_TRANSIENT);
    }
    // A memo's form: the bytes of UTF-16LE hex text.
    const TBytes Memo = ByteArrayBytes(Encrypted(u"long memo", dtWideMemo));
    sqlite3_bind_text16(Stmt, 9, Memo.data(), static_cast<int>(Memo.size()), SQLITE_TRANSIENT);
    const char Raw[] = "raw bytes";
    uint32_t Length = sizeof(Raw) - 1;
    const TBytes Blob = ByteArrayBytes(
        Encryptor.EncryptField(reinterpret_cast<const uint8_t*>(Raw), dtBlob, Length));
    sqlite3_bind_blob(Stmt, 10, Blob.data(), static_cast<int>(Blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(Stmt), SQLITE_DONE) << sqlite3_errmsg(Handle());
    sqlite3_finalize(Stmt);
  }
  Prepare = [&] {
    Rs->SetEncryptor(&Encryptor);
    Rs->SetProp(prEncryptedFields, Variant(String(u"C1;C2;C3;C4;C5;C6;C7;C8;C9;M;B")));
  };
  Open(u"SELECT * FROM E");
  const auto Field = [&](const char16_t* Name) {
    return static_cast<TCRFieldDesc*>(Rs->Fields()->FieldByName(Name));
  };
  EXPECT_EQ(Field(u"ID")->EncryptState(), -1);
  EXPECT_EQ(Field(u"C1")->EncryptState(), 0x01);
  EXPECT_EQ(Field(u"C8")->EncryptState(), 0x80);
  // The ninth encrypted field: bit 0 of the second byte.
  EXPECT_EQ(Field(u"C9")->EncryptState(), 0x101);
  {
    TBuf B(Rs.get());
    Rs->SetToBegin();
    Rs->GetNextRecord(B.Buf);
    EXPECT_EQ(Value(B.Buf, u"C1").AsString(), u"value 1");
    EXPECT_EQ(Value(B.Buf, u"C9").AsString(), u"value 8");
    EXPECT_EQ(Value(B.Buf, u"M").AsString(), u"long memo");
    EXPECT_EQ(ByteArrayBytes(Value(B.Buf, u"B")),
              TBytes({'r', 'a', 'w', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_TRUE(Rs->GetEncrypted(Field(u"C9"), B.Buf));
    // A value stored plain stays as it is, and not marked.
    EXPECT_EQ(Value(B.Buf, u"C2").AsString(), u"plain");
    EXPECT_FALSE(Rs->GetEncrypted(Field(u"C2"), B.Buf));
    const uint8_t* Bits = static_cast<uint8_t*>(B.Buf) + Rs->EncryptStateOffset();
    EXPECT_EQ(Bits[0], 0xFD);
    EXPECT_EQ(Bits[1], 0x07);
  }

  // An application-calculated field cannot be encrypted.
  Rs.reset();
  Prepare = [&] {
    Rs->SetEncryptor(&Encryptor);
    Rs->SetProp(prEncryptedFields, Variant(String(u"CALC")));
    Rs->SetOnGetCachedFields([&] {
      std::unique_ptr<TFieldDesc> Calc = Rs->CreateFieldDesc();
      Calc->SetName(u"CALC");
      Calc->SetDataType(dtWStr);
      Calc->SetLength(10);
      Calc->SetFieldDescKind(fdkCalculated);
      Calc->SetFieldNo(static_cast<uint16_t>(Rs->Fields()->Count() + 1));
      Rs->Fields()->Add(std::move(Calc));
    });
  };
  ExpectThrowsWithMessage<EEncryptorError>([&] { Open(u"SELECT ID FROM E"); },
                                           u"Data type cannot be encrypted: 3");
  Rs.reset();
  Exec("DROP TABLE IF EXISTS E");
}

} // namespace
} // namespace renovo
