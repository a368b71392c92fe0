// What the data set tells about its fields over the SQLite test provider:
// precision and scale, data types, a field's shared object, key fields,
// quoted names, the field of a descriptor; and the record set describing its
// fields again when the persistent fields no longer match.
#include "access/DADataSet.h"
#include "core/Blobs.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/StringLists.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DADataSetFieldInfoTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE n (id BIGINT(19) PRIMARY KEY, price DECIMAL(10,2), "
             u"ratio FLOAT(8,3), name VARCHAR(30), pic BLOB)",
             u"INSERT INTO n VALUES (1, 2.5, 0.5, 'one', x'0102')"});
    DS->SetSQLText(u"SELECT id, price, ratio, name, pic FROM n");
  }
};

TEST_F(DADataSetFieldInfoTest, PrecisionScaleAndTypeFromTheDescriptors) {
  // Without a record set the names cannot be looked up.
  auto Bare = MakeObject<TCustomDADataSet>(nullptr);
  for (const auto& Query : std::initializer_list<std::function<void()>>{
           [&] { (void)Bare->GetDataType(u"id"); }, [&] { (void)Bare->GetFieldPrecision(u"id"); },
           [&] { (void)Bare->GetFieldScale(u"id"); }, [&] { (void)Bare->GetFieldObject(u"id"); }})
    ExpectThrowsWithMessage<EFieldNotFound>(Query, u"Field id not found");

  DS->Open();
  struct Case {
    const char16_t* Name;
    uint16_t DataType;
    int Precision;
    int Scale;
  };
  const Case Cases[] = {
      {u"id", dtInt64, 19, 0},   {u"price", dtFMTBCD, 10, 2},
      {u"ratio", dtFloat, 8, 3}, {u"name", dtWStr, 0, 0}, // a string's length is no precision
      {u"pic", dtBlob, 0, 0},    {u"missing", 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(DS->GetFieldPrecision(C.Name), C.Precision);
    EXPECT_EQ(DS->GetFieldScale(C.Name), C.Scale);
    if (C.DataType) {
      EXPECT_EQ(DS->GetDataType(C.Name), C.DataType);
    }
  }
  ExpectThrowsWithMessage<EFieldNotFound>([&] { (void)DS->GetDataType(u"missing"); },
                                          u"Field missing not found");
  // The field of a descriptor is matched by number.
  TFieldDesc* Desc = DS->GetFieldDesc(u"name");
  EXPECT_EQ(DS->GetField(Desc), DS->FieldByName(u"name"));
}

TEST_F(DADataSetFieldInfoTest, FieldObjectOfTheActiveRecord) {
  DS->Open();
  auto* Blob = dynamic_cast<TBlob*>(DS->GetFieldObject(u"pic"));
  ASSERT_NE(Blob, nullptr);
  EXPECT_EQ(Blob->AsBytes(), (TBytes{1, 2}));
  ExpectThrowsWithMessage<EDatabaseError>([&] { (void)DS->GetFieldObject(u"id"); },
                                          u"Field is not BLOB");
  DS->Close();
  // An empty data set has no active record.
  DS->SetSQLText(u"SELECT id, pic FROM n WHERE id < 0");
  DS->Open();
  EXPECT_EQ(DS->GetFieldObject(u"pic"), nullptr);
}

TEST_F(DADataSetFieldInfoTest, KeyFieldNamesOnlyWhileActive) {
  TStringList List;
  List.Add(u"kept");
  DS->GetKeyFieldNames(&List); // inactive: untouched
  EXPECT_EQ(List.Text(), u"kept" + String(sLineBreak));
  DS->SetKeyFields(u"id");
  DS->Open();
  DS->GetKeyFieldNames(&List);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Strings(0), u"id");
}

TEST_F(DADataSetFieldInfoTest, QuoteNameFollowsOptionAndDialect) {
  DS->Open(); // the lower command's dialect
  EXPECT_EQ(DS->QuoteName(u"name"), u"name");
  EXPECT_EQ(DS->QuoteName(u"my name"), u"\"my name\"");
  DS->Options()->SetQuoteNames(true);
  EXPECT_EQ(DS->QuoteName(u"name"), u"\"name\"");
}

// Persistent fields that the record set's descriptors do not match make it
// describe its fields again at the next fetch.
TEST_F(DADataSetFieldInfoTest, ChangedFieldListRedescribesAtNextFetch) {
  DS->Prepare();
  TCRRecordSet* RS = DS->GetIRecordSet();
  ASSERT_NE(RS, nullptr);
  ASSERT_EQ(RS->Fields()->Count(), 5);
  auto* Id = new TLargeintField(DS.get());
  Id->SetFieldName(u"id");
  Id->SetDataSet(DS.get());
  EXPECT_FALSE(RS->ForceInitFieldsOnFetch()); // the last field has a descriptor
  auto* Extra = new TLargeintField(DS.get());
  Extra->SetFieldName(u"extra");
  Extra->SetDataSet(DS.get());
  EXPECT_TRUE(RS->ForceInitFieldsOnFetch());
}

} // namespace
} // namespace renovo
