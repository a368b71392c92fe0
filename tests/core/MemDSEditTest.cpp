// Tests of the memory data set over the in-memory record list: posting and
// cancelling with required fields, default values and constraints; filters
// by expression and by event, find; locate and lookup over every key kind;
// cached updates through the data set.
#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "rtl/DataLinks.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "testing/CountingReads.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace renovo {
namespace {

TObjectPtr<TMemDataSet> MakeDataSet(std::vector<TTestColumn> Columns,
                                    std::vector<std::vector<Variant>> Rows) {
  auto DataSet = MakeObject<TMemDataSet>(nullptr);
  DataSet->SetData(std::make_unique<TTestRecordList>(std::move(Columns), std::move(Rows)));
  return DataSet;
}

// ID and NAME of each record in browse order.
std::vector<int> Ids(TMemDataSet* DataSet) {
  std::vector<int> Result;
  DataSet->First();
  while (!DataSet->Eof()) {
    Result.push_back(DataSet->FieldByName(u"ID")->AsInteger());
    DataSet->Next();
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Editing

TEST(MemDSEditTest, PostChecksRequiredFieldsAndConstraintsAndStaysEditingOnFailure) {
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtExtAStr, 20}, {u"B", dtBlob}},
                             {{Variant(1), Variant(u"one")}, {Variant(2), Variant(u"two")}});
  TCheckConstraint* Check = DataSet->Constraints()->Add();
  Check->SetCustomConstraint(u"ID > 0");
  Check->SetErrorMessage(u"ID must be positive");
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  TField* Name = DataSet->FieldByName(u"NAME");
  Id->SetRequired(true);
  Name->SetCustomConstraint(u"NAME <> 'bad'");
  Name->SetConstraintErrorMessage(u"NAME may not be bad");
  DataSet->CreateConstraints();

  DataSet->Append();
  Name->SetAsString(u"three");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->Post(); },
                                          FormatRes(SFieldRequired, {u"ID"}));
  EXPECT_EQ(DataSet->State(), dsInsert);
  Id->SetAsInteger(-3);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->Post(); }, u"ID must be positive");
  Id->SetAsInteger(3);
  Name->SetAsString(u"bad");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->Post(); }, u"NAME may not be bad");
  EXPECT_EQ(DataSet->State(), dsInsert);
  Name->SetAsString(u"three");
  DataSet->Post();
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(DataSet->UpdateStatus(), usUnmodified); // not in cached-update mode

  // Insert goes before the current record; edit, cancel and post; delete.
  DataSet->First();
  DataSet->Next();
  DataSet->Insert();
  Id->SetAsInteger(9);
  Name->SetAsString(u"nine");
  DataSet->Post();
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 9, 2, 3}));
  DataSet->First();
  DataSet->Edit();
  Name->SetAsString(u"changed");
  DataSet->Cancel();
  EXPECT_EQ(Name->AsString(), u"one");
  DataSet->Edit();
  Name->SetAsString(u"uno");
  DataSet->Post();
  DataSet->First();
  EXPECT_EQ(Name->AsString(), u"uno");
  DataSet->Delete();
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{9, 2, 3}));
}

TEST(MemDSEditTest, InsertThenCancelLeavesNothingBehind) {
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtExtWStr, 20}, {u"B", dtBlob}},
                             {{Variant(1), Variant(u"one")}});
  DataSet->Open();
  for (bool Append : {false, true}) {
    SCOPED_TRACE(Append);
    if (Append)
      DataSet->Append();
    else
      DataSet->Insert();
    DataSet->FieldByName(u"NAME")->SetAsString(u"a heap string that is kept in the heap");
    DataSet->FieldByName(u"B")->SetAsString(u"blob contents");
    DataSet->Cancel();
    EXPECT_EQ(DataSet->RecordCount(), 1);
    EXPECT_EQ(DataSet->FieldByName(u"NAME")->AsString(), u"one");
    EXPECT_TRUE(DataSet->FieldByName(u"B")->IsNull());
  }
  // An edit of the blob and the heap string, cancelled, keeps the values.
  DataSet->Edit();
  DataSet->FieldByName(u"NAME")->SetAsString(u"other");
  DataSet->FieldByName(u"B")->SetAsString(u"new");
  DataSet->Cancel();
  EXPECT_EQ(DataSet->FieldByName(u"NAME")->AsString(), u"one");
  EXPECT_TRUE(DataSet->FieldByName(u"B")->IsNull());
}

TEST(MemDSEditTest, DefaultExpressionsAreUnquotedAndReachReadOnlyFields) {
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 20}, {u"NOTE", dtAStr, 20}}, {});
  DataSet->Open();
  DataSet->FieldByName(u"ID")->SetDefaultExpression(u"12");
  DataSet->FieldByName(u"ID")->SetReadOnly(true);
  DataSet->FieldByName(u"NAME")->SetDefaultExpression(u"'abc'");
  DataSet->FieldByName(u"NOTE")->SetDefaultExpression(u"'it''s'");
  DataSet->Append();
  DataSet->SetDefaultExpressionValues();
  EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 12);
  EXPECT_EQ(DataSet->FieldByName(u"NAME")->AsString(), u"abc");
  EXPECT_EQ(DataSet->FieldByName(u"NOTE")->AsString(), u"it's");
  // Only while the defaults are set.
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->FieldByName(u"ID")->SetAsInteger(1); },
                                          FormatRes(SFieldReadOnly, {u"ID"}));
  DataSet->Post();
  EXPECT_EQ(DataSet->RecordCount(), 1);
}

TEST(MemDSEditTest, DeferredPostWritesAndKeepsEditing) {
  auto DataSet =
      MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtExtAStr, 20}}, {{Variant(1), Variant(u"one")}});
  DataSet->Open();
  DataSet->DataSetService()->CreateDataSetUpdater();
  DataSet->Edit();
  DataSet->FieldByName(u"NAME")->SetAsString(u"first");
  DataSet->DeferredPost();
  EXPECT_EQ(DataSet->State(), dsEdit);
  EXPECT_TRUE(DataSet->InDeferredPost());
  EXPECT_EQ(DataSet->FieldByName(u"NAME")->OldValue().AsString(), u"first");
  DataSet->FieldByName(u"NAME")->SetAsString(u"second");
  DataSet->Post();
  EXPECT_FALSE(DataSet->InDeferredPost());
  EXPECT_EQ(DataSet->FieldByName(u"NAME")->AsString(), u"second");
}

// ---------------------------------------------------------------------------
// Filters and find

TEST(MemDSEditTest, FiltersByExpressionAndEventSwitchWhileBrowsing) {
  std::vector<std::vector<Variant>> Rows;
  for (int I = 1; I <= 6; ++I)
    Rows.push_back({Variant(I), Variant(I % 2 ? u"odd" : u"Even")});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"KIND", dtAStr, 10}}, Rows);
  DataSet->Open();
  DataSet->Next();
  DataSet->SetFilterText(u"ID > 2");
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 2, 3, 4, 5, 6})); // not filtered yet
  DataSet->SetFiltered(true);
  EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_EQ(DataSet->RecordCount(), 4);
  DataSet->SetFilterText(u"KIND = 'even'");
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{}));
  DataSet->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{2, 4, 6}));
  EXPECT_THROW(DataSet->SetFilterText(u"ID >"), Exception);
  EXPECT_EQ(DataSet->Filter(), u"KIND = 'even'");

  // The event filter joins the expression.
  DataSet->SetOnFilterRecord(
      [](TDataSet* DS, bool& Accept) { Accept = DS->FieldByName(u"ID")->AsInteger() != 4; });
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{2, 6}));
  DataSet->SetFiltered(false);
  EXPECT_EQ(DataSet->RecordCount(), 6);
  DataSet->SetFilterText(u"");
  DataSet->SetFiltered(true);
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 2, 3, 5, 6}));
  // An error of the handler is reported, not raised; the record keeps Accept.
  static int Reported;
  Reported = 0;
  const TExceptionHook Saved = SetApplicationExceptionHook([](const Exception&) { ++Reported; });
  auto Restore = ScopeExit([&] { SetApplicationExceptionHook(Saved); });
  DataSet->SetOnFilterRecord([](TDataSet* DS, bool& Accept) {
    Accept = DS->FieldByName(u"ID")->AsInteger() < 3;
    if (!Accept)
      throw EDatabaseError(u"handler failed");
  });
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 2}));
  EXPECT_EQ(Reported, 4);
  DataSet->SetOnFilterRecord(nullptr);
  EXPECT_EQ(DataSet->RecordCount(), 6);
}

TEST(MemDSEditTest, FindAppliesTheFilterToTheSearchOnly) {
  std::vector<std::vector<Variant>> Rows;
  for (int I = 1; I <= 6; ++I)
    Rows.push_back({Variant(I)});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}}, Rows);
  DataSet->Open();
  DataSet->SetFilterText(u"ID >= 3 and ID <= 4");
  TField* Id = DataSet->FieldByName(u"ID");
  ASSERT_TRUE(DataSet->FindFirst());
  EXPECT_EQ(Id->AsInteger(), 3);
  ASSERT_TRUE(DataSet->FindNext());
  EXPECT_EQ(Id->AsInteger(), 4);
  EXPECT_FALSE(DataSet->FindNext());
  EXPECT_EQ(Id->AsInteger(), 4);
  ASSERT_TRUE(DataSet->FindLast());
  EXPECT_EQ(Id->AsInteger(), 4);
  ASSERT_TRUE(DataSet->FindPrior());
  EXPECT_EQ(Id->AsInteger(), 3);
  EXPECT_EQ(DataSet->RecordCount(), 6);
}

// ---------------------------------------------------------------------------
// Locate and lookup

TEST(MemDSEditTest, LocateAndLookupOverEveryKeyKind) {
  const TDateTime Day = EncodeDate(2024, 2, 29);
  auto DataSet =
      MakeDataSet({{u"ID", dtInt32},
                   {u"I8", dtInt8},
                   {u"U16", dtUInt16},
                   {u"I64", dtInt64},
                   {u"F", dtFloat},
                   {u"D", dtDateTime},
                   {u"OK", dtBool},
                   {u"S", dtAStr, 10},
                   {u"W", dtWStr, 10},
                   {u"HS", dtExtAStr, 10},
                   {u"VB", dtVarBytes, 10}},
                  {{Variant(1), Variant(int8_t{44}), Variant(uint16_t{7}),
                    Variant(int64_t{1} << 40), Variant(1.5), Variant(Day), Variant(false),
                    Variant(u"Alpha"), Variant(u"Ωmega"), Variant(u"heap"), ByteArray({'a', 'b'})},
                   {Variant(2), Variant(int8_t{-5}), Variant(uint16_t{65535}), Variant(int64_t{-1}),
                    Variant(2.5), Variant(Day + 1), Variant(true), Variant(u"Beta"),
                    Variant(u"beta"), Null(), ByteArray({'a', 'b', 'c'})},
                   {Variant(3), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(),
                    Null(), Null()}});
  DataSet->Open();
  struct TCase {
    const char16_t* Fields;
    Variant Values;
    TLocateOptions Options;
    int Id; // 0: not found
  };
  const TCase Cases[] = {
      {u"I8", Variant(44), {}, 1},
      {u"I8", Variant(300), {}, 0}, // not the low byte 44
      {u"I8", Variant(-5), {}, 2},
      {u"I8", Variant(u"-5"), {}, 2},
      {u"U16", Variant(65535), {}, 2},
      {u"U16", Variant(-1), {}, 0},
      {u"U16", Variant(65536 + 7), {}, 0},
      {u"I64", Variant(int64_t{1} << 40), {}, 1},
      {u"I64", Variant(-1), {}, 2},
      {u"F", Variant(2.5), {}, 2},
      {u"D", Variant(Day + 1), {}, 2},
      {u"OK", Variant(true), {}, 2},
      {u"OK", Variant(false), {}, 1},
      {u"S", Variant(u"Beta"), {}, 2},
      {u"S", Variant(u"beta"), {}, 0},
      {u"S", Variant(u"beta"), {loCaseInsensitive}, 2},
      {u"S", Variant(u"Al"), {}, 0},
      {u"S", Variant(u"Al"), {loPartialKey}, 1},
      {u"S", Variant(u"al"), {loPartialKey, loCaseInsensitive}, 1},
      {u"W", Variant(u"Ωmega"), {}, 1},
      {u"W", Variant(u"BETA"), {loCaseInsensitive}, 2},
      {u"HS", Variant(u"heap"), {}, 1},
      {u"VB", Variant(u"abc"), {}, 2},
      {u"VB", ByteArray({'a', 'b'}), {}, 1},
      {u"S", Null(), {}, 3},
      {u"HS", Null(), {}, 2},
      {u"ID;S", VarArrayOf({Variant(2), Variant(u"Beta")}), {}, 2},
      {u"ID;S", VarArrayOf({Variant(1), Variant(u"Beta")}), {}, 0},
      {u"S;ID", VarArrayOf({Null(), Variant(3)}), {}, 3},
      {u"ID;S", VarArrayOf({Variant(3)}), {}, 3}, // a missing value is Null
  };
  TField* Id = DataSet->FieldByName(u"ID");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(std::u16string(C.Fields)) + " case " + std::to_string(&C - Cases));
    DataSet->Last();
    EXPECT_EQ(DataSet->Locate(C.Fields, C.Values, C.Options), C.Id != 0);
    EXPECT_EQ(Id->AsString(), IntToStr(C.Id ? C.Id : 3)); // not found: stays
    if (!C.Options.Empty())
      continue; // a lookup takes no options
    DataSet->First();
    const Variant Found = DataSet->Lookup(C.Fields, C.Values, u"ID");
    EXPECT_EQ(StringToUtf8(VarToStr(Found)), C.Id ? std::to_string(C.Id) : "");
    EXPECT_EQ(Id->AsString(), u"1"); // a lookup does not move
  }
  EXPECT_FALSE(DataSet->Locate(u"", Variant(1), {}));
  ExpectThrowsWithMessage<Exception>([&] { DataSet->Locate(u"NOPE", Variant(1), {}); },
                                     FormatRes(SFieldDescNotFound, {u"NOPE"}));
}

// One column of each remaining key kind: the stored value is found by an
// equal key and not by another.
TEST(MemDSEditTest, LocateFindsAValueOfEachKeyKind) {
  struct TCase {
    uint16_t DataType;
    int Length;
    Variant Stored, Hit, Miss;
  };
  const TDateTime Noon = EncodeTime(12, 0, 0, 0);
  auto Stamp = [](uint16_t Second) { return TSQLTimeStamp{2021, 3, 4, 5, 6, Second, 0}; };
  const TCase Cases[] = {
      {dtInt16, 0, Variant(int16_t{-300}), Variant(-300), Variant(40000)},
      {dtUInt8, 0, Variant(uint8_t{200}), Variant(200), Variant(456)},
      {dtUInt32, 0, Variant(uint32_t{4000000000u}), Variant(int64_t{4000000000}), Variant(-1)},
      {dtUInt64, 0, Variant(uint64_t{1} << 63), Variant(uint64_t{1} << 63), Variant(-1)},
      {dtSingle, 0, Variant(1.25f), Variant(1.25), Variant(1.5)},
      {dtCurrency, 0, Variant(12.5), Variant(u"12.5"), Variant(12.25)},
      {dtBCD, 0, Variant(Currency(7.25)), Variant(7.25), Variant(7.5)},
      {dtFMTBCD, 0, Variant(StrToBcd(u"123.456")), Variant(StrToBcd(u"123.456")), Variant(123.5)},
      {dtExtended, 0, Variant(2.5), Variant(2.5), Variant(3.5)},
      {dtDate, 0, Variant(EncodeDate(2020, 1, 2)), Variant(EncodeDate(2020, 1, 2)),
       Variant(EncodeDate(2020, 1, 3))},
      {dtTime, 0, Variant(Noon), Variant(Noon), Variant(Noon / 2)},
      {dtSQLTimeStamp, 0, Variant(Stamp(7)), Variant(Stamp(7)), Variant(Stamp(8))},
      {dtExtWStr, 10, Variant(u"Größe"), Variant(u"größe"), Variant(u"Grosse")},
      {dtGuid, 38, Variant(u"{00000000-0000-0000-0000-000000000001}"),
       Variant(u"{00000000-0000-0000-0000-000000000001}"),
       Variant(u"{00000000-0000-0000-0000-000000000002}")},
      {dtMemo, 0, Variant(u"a memo"), Variant(u"a memo"), Variant(u"a mem")},
      {dtWideMemo, 0, Variant(u"ω memo"), Variant(u"ω memo"), Variant(u"ω")},
      {dtBytes, 3, ByteArray({1, 2, 3}), ByteArray({1, 2, 3}), ByteArray({1, 2, 4})},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.DataType);
    auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"K", C.DataType, C.Length}},
                               {{Variant(1), Null()}, {Variant(2), C.Stored}});
    DataSet->Open();
    const TLocateOptions Options =
        C.DataType == dtExtWStr ? TLocateOptions{loCaseInsensitive} : TLocateOptions{};
    EXPECT_TRUE(DataSet->Locate(u"K", C.Hit, Options));
    EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 2);
    EXPECT_FALSE(DataSet->Locate(u"K", C.Miss, Options));
    EXPECT_TRUE(DataSet->Locate(u"K", Null(), Options));
    EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 1);
  }
}

TEST(MemDSEditTest, LocateExSearchesNearestNextAndUp) {
  std::vector<std::vector<Variant>> Rows;
  for (int I : {10, 20, 20, 30})
    Rows.push_back({Variant(static_cast<int>(Rows.size()) + 1), Variant(I)});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"V", dtInt32}}, Rows);
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(15), {lxNearest}));
  EXPECT_EQ(Id->AsInteger(), 2);
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(99), {lxNearest}));
  EXPECT_EQ(Id->AsInteger(), 4);
  DataSet->First();
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(20), {}));
  EXPECT_EQ(Id->AsInteger(), 2);
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(20), {lxNext}));
  EXPECT_EQ(Id->AsInteger(), 3);
  EXPECT_FALSE(DataSet->LocateEx(u"V", Variant(20), {lxNext}));
  EXPECT_EQ(Id->AsInteger(), 3);
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(20), {lxUp}));
  EXPECT_EQ(Id->AsInteger(), 2);
  EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(u"0"), {lxPartialCompare}));
  EXPECT_EQ(Id->AsInteger(), 1);
}

// A scan over integer keys reads the records in place: across the record
// list's blocks, past the records a filter hides, backwards, and with a key
// beyond its column's range.
TEST(MemDSEditTest, LocateScansIntegerKeysInPlace) {
  std::vector<std::vector<Variant>> Rows;
  for (int I = 1; I <= 100; ++I)
    Rows.push_back({Variant(I), I == 100 ? Null() : Variant(I % 10), Variant(I % 7)});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"V", dtInt32}, {u"S", dtInt16}}, Rows);
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  struct TCase {
    const char16_t* Fields;
    Variant Values;
    TLocateExOptions Options;
    bool Last; // from the last record
    int Id;    // 0: not found
  };
  const TCase Cases[] = {
      {u"V", Variant(3), {}, false, 3},
      {u"V;S", VarArrayOf({Variant(3), Variant(4)}), {}, false, 53},
      {u"V", Variant(3), {lxUp}, true, 93},
      {u"V", Null(), {}, false, 100},
      {u"S", Variant(70000), {}, false, 0},
      {u"V", Variant(42), {}, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << StringToUtf8(C.Fields) << " " << C.Id);
    if (C.Last)
      DataSet->Last();
    else
      DataSet->First();
    EXPECT_EQ(DataSet->LocateEx(C.Fields, C.Values, C.Options), C.Id != 0);
    EXPECT_EQ(Id->AsInteger(), C.Id != 0 ? C.Id : C.Last ? 100 : 1);
  }
  DataSet->SetFilterText(u"ID > 50");
  DataSet->SetFiltered(true);
  EXPECT_TRUE(DataSet->Locate(u"V", Variant(3), {}));
  EXPECT_EQ(Id->AsInteger(), 53);
  EXPECT_FALSE(DataSet->Locate(u"ID", Variant(7), {}));
}

// A sort relinks the records without moving them: the scan follows the
// links, not the records' places, whether a neighbour in the list lies beside
// a record, far from it or in another block, going forward and backward.
TEST(MemDSEditTest, LocateScansInListOrderAfterASort) {
  constexpr int Count = 100;
  std::vector<std::vector<Variant>> Rows;
  for (int I = 1; I <= Count; ++I) // K: partly in the fetch order, partly scattered
    Rows.push_back({Variant(I), Variant(I % 3 == 0 ? I : (I * 37) % Count), Variant(I % 7)});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"K", dtInt32}, {u"S", dtInt16}}, Rows);
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  for (const char16_t* Order : {u"K", u"K DESC"}) {
    SCOPED_TRACE(StringToUtf8(Order));
    DataSet->SetIndexFieldNames(Order);
    // The IDs in list order, and those of every S = 3 record in it.
    std::vector<int> Ids, Threes;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
      Ids.push_back(Id->AsInteger());
      if (DataSet->FieldByName(u"S")->AsInteger() == 3)
        Threes.push_back(Id->AsInteger());
    }
    ASSERT_EQ(Ids.size(), size_t(Count));
    ASSERT_GE(Threes.size(), 3u);
    DataSet->First();
    EXPECT_TRUE(DataSet->Locate(u"S", Variant(3), {}));
    EXPECT_EQ(Id->AsInteger(), Threes.front());
    EXPECT_TRUE(DataSet->LocateEx(u"S", Variant(3), {lxNext}));
    EXPECT_EQ(Id->AsInteger(), Threes[1]);
    DataSet->Last();
    EXPECT_TRUE(DataSet->LocateEx(u"S", Variant(3), {lxUp}));
    EXPECT_EQ(Id->AsInteger(), Threes.back());
    // Upwards from the last record, which the search starts before.
    for (const int At : {0, Count / 2, Count - 2, Count - 1}) {
      const int Want = Ids[size_t(At)];
      DataSet->First();
      EXPECT_TRUE(DataSet->Locate(u"ID", Variant(Want), {}));
      EXPECT_EQ(Id->AsInteger(), Want);
      DataSet->Last();
      EXPECT_EQ(DataSet->LocateEx(u"ID", Variant(Want), {lxUp}), At != Count - 1);
      EXPECT_EQ(Id->AsInteger(), At != Count - 1 ? Want : Ids.back());
    }
    EXPECT_FALSE(DataSet->Locate(u"ID", Variant(Count + 1), {}));
  }
}

TEST(MemDSEditTest, LocateFindsIntegerKeysOfEveryWidth) {
  struct TCase {
    uint16_t DataType;
    int64_t Low; // a value near the type's lower end
  };
  const TCase Cases[] = {{dtInt8, -128},       {dtUInt8, 0},  {dtInt16, -32768},   {dtUInt16, 0},
                         {dtInt32, INT32_MIN}, {dtUInt32, 0}, {dtInt64, INT64_MIN}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.DataType);
    // Records 1..60 hold Low + N % 7 (N = 50 holds null), over several blocks.
    std::vector<std::vector<Variant>> Rows;
    for (int N = 1; N <= 60; ++N)
      Rows.push_back({Variant(N), N == 50 ? Null() : Variant(C.Low + N % 7)});
    auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"V", C.DataType}}, Rows);
    DataSet->Open();
    TField* Id = DataSet->FieldByName(u"ID");
    EXPECT_TRUE(DataSet->Locate(u"V", Variant(C.Low + 3), {}));
    EXPECT_EQ(Id->AsInteger(), 3);
    DataSet->Last();
    EXPECT_TRUE(DataSet->LocateEx(u"V", Variant(C.Low + 1), {lxUp}));
    EXPECT_EQ(Id->AsInteger(), 57);
    // The null record's stored bytes (zeros) are not a value.
    EXPECT_TRUE(DataSet->Locate(u"V", Variant(C.Low + 1), {}));
    EXPECT_EQ(Id->AsInteger(), 1);
    EXPECT_EQ(DataSet->Locate(u"V", Variant(int64_t(0)), {}), C.Low == 0);
    EXPECT_FALSE(DataSet->Locate(u"V", Variant(C.Low + 9), {}));
    EXPECT_EQ(Id->AsInteger(), C.Low == 0 ? 7 : 1); // a failed locate stays
  }
}

TEST(MemDSEditTest, BrowseReadsTextAsTheRecordSetReadsIt) {
  // Text as the record set reads it: trimmed only while it trims, its whole
  // length, null as null.
  auto DataSet =
      MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 5}},
                  {{Variant(1), Variant(u"ab  ")}, {Variant(2), Variant(u"abcde")}, {Variant(3)}});
  DataSet->Open();
  TField* Name = DataSet->FieldByName(u"NAME");
  EXPECT_EQ(Name->AsString(), u"ab  ");
  DataSet->Data()->SetTrimVarChar(true);
  EXPECT_EQ(Name->AsString(), u"ab");
  DataSet->Data()->SetTrimVarChar(false);
  DataSet->Next();
  EXPECT_EQ(Name->AsString(), u"abcde");
  DataSet->Next();
  EXPECT_TRUE(Name->IsNull());
  EXPECT_EQ(Name->AsString(), u"");
}

// A memory data set that counts the reads of values that reach its
// GetFieldData.
class TCountingMemDataSet : public TCountingReads<TMemDataSet> {
public:
  explicit TCountingMemDataSet(TComponent* AOwner) : TCountingReads<TMemDataSet>(AOwner) {}
};

// The same with a class of its own, as a data set that reads its values
// otherwise declares: every read goes through its GetFieldData.
class TOwnClassMemDataSet : public TCountingMemDataSet {
  RENOVO_CLASS(TOwnClassMemDataSet)
public:
  explicit TOwnClassMemDataSet(TComponent* AOwner) : TCountingMemDataSet(AOwner) {}
};
RENOVO_CLASS_IMPL(TOwnClassMemDataSet, TCountingMemDataSet)

// A link that notes ID at each event it hears.
class TLoggingLink : public TDataLink {
public:
  explicit TLoggingLink(std::vector<std::string>& Log) : FLog(Log) {}

protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    TField* Id = DataSet()->FindField(u"ID");
    FLog.push_back("link " + std::to_string(Event) + " " +
                   (Id && DataSet()->Active() ? StringToUtf8(Id->AsString()) : "-"));
    TDataLink::DataEvent(Event, Info);
  }

private:
  std::vector<std::string>& FLog;
};

// Browsing in code reads a plain field's value straight from the active
// record when nothing else takes part. Whatever takes part (data links,
// events, calculated fields, filters, validation, cached updates, another
// record set), the values read and the events seen are those of a data set
// whose every read goes through GetFieldData.
TEST(MemDSEditTest, BrowseReadsAsGetFieldDataWhateverTakesPart) {
  using TLog = std::vector<std::string>;
  std::vector<TObjectPtr<TLoggingLink>> Links;
  struct TCase {
    const char* Name;
    std::function<void(TMemDataSet& DS, TLog& Log)> Setup;
  };
  auto Text = [](TDataSet& DS, StringView Name) {
    TField* F = DS.FindField(Name);
    return F ? (F->IsNull() ? std::string("null") : StringToUtf8(F->AsString())) : std::string();
  };
  auto Row = [&](TDataSet& DS) {
    return Text(DS, u"ID") + "|" + Text(DS, u"NAME") + "|" + Text(DS, u"PRICE") + "|" +
           Text(DS, u"TEN");
  };
  const TCase Cases[] = {
      {"nothing", nullptr},
      {"a data link",
       [&](TMemDataSet& DS, TLog& Log) {
         auto* Source = new TDataSource(&DS);
         Source->SetDataSet(&DS);
         Links.push_back(MakeObject<TLoggingLink>(Log));
         Links.back()->SetDataSource(Source);
       }},
      {"scroll events",
       [&](TMemDataSet& DS, TLog& Log) {
         DS.SetBeforeScroll([&](TDataSet* D) { Log.push_back("before " + Row(*D)); });
         DS.SetAfterScroll([&](TDataSet* D) { Log.push_back("after " + Row(*D)); });
       }},
      {"a calculated field",
       [&](TMemDataSet& DS, TLog& Log) {
         auto Add = [&](TField* F, const String& Name, TFieldKind Kind) {
           F->SetFieldName(Name);
           F->SetFieldKind(Kind);
           F->SetDataSet(&DS);
           return F;
         };
         TField* Id = Add(new TIntegerField(&DS), u"ID", fkData);
         Add(new TStringField(&DS), u"NAME", fkData);
         Add(new TFloatField(&DS), u"PRICE", fkData);
         TField* Ten = Add(new TIntegerField(&DS), u"TEN", fkCalculated);
         DS.SetOnCalcFields([&Log, Id, Ten, &Row](TDataSet* D) {
           Log.push_back("calc " + Row(*D));
           if (!Id->IsNull())
             Ten->SetAsInteger(Id->AsInteger() * 10);
         });
       }},
      {"a filter event",
       [&](TMemDataSet& DS, TLog& Log) {
         DS.SetOnFilterRecord([&](TDataSet* D, bool& Accept) {
           Log.push_back("filter " + Row(*D));
           // The record set filters the other data before its fields exist.
           TField* Id = D->FindField(u"ID");
           Accept = !Id || Id->IsNull() || Id->AsInteger() % 2 == 1;
         });
         DS.SetFiltered(true);
       }},
      {"a filter expression",
       [](TMemDataSet& DS, TLog&) {
         DS.SetFilterText(u"PRICE > 1");
         DS.SetFiltered(true);
       }},
      {"validation",
       [&](TMemDataSet& DS, TLog& Log) {
         DS.SetAfterOpen([&](TDataSet* D) {
           D->FieldByName(u"ID")->SetOnValidate(
               [&](TField* F) { Log.push_back("validate " + Row(*F->DataSet())); });
         });
       }},
      {"cached updates",
       [&](TMemDataSet& DS, TLog& Log) {
         DS.SetCachedUpdates(true);
         DS.SetOnUpdateRecord([&](TDataSet* D, TUpdateKind, TUpdateAction& Action) {
           Log.push_back("apply " + Row(*D));
           Action = uaApplied;
         });
       }},
  };
  auto Run = [&](TCountingMemDataSet& DS, const TCase& C) {
    DS.SetData(std::make_unique<TTestRecordList>(
        std::vector<TTestColumn>{{u"ID", dtInt32}, {u"NAME", dtAStr, 8}, {u"PRICE", dtFloat}},
        std::vector<std::vector<Variant>>{{Variant(1), Variant(u"one"), Variant(0.5)},
                                          {Variant(2), Null(), Variant(1.5)},
                                          {Null(), Variant(u"three"), Null()},
                                          {Variant(5), Variant(u"five  "), Variant(5.5)}}));
    TLog Log;
    if (C.Setup)
      C.Setup(DS, Log);
    DS.Open();
    DS.DataSetService()->CreateDataSetUpdater();
    for (DS.First(); !DS.Eof(); DS.Next())
      Log.push_back(Row(DS));
    DS.BrowseReads = DS.Reads;
    // Editing reads the edited record; trimming is the record set's.
    DS.First();
    DS.Edit();
    DS.FieldByName(u"ID")->SetAsInteger(100);
    DS.FieldByName(u"NAME")->SetAsString(u"edited");
    Log.push_back("editing " + Row(DS));
    DS.Post();
    DS.Last();
    DS.Data()->SetTrimVarChar(true);
    Log.push_back("trimmed " + Row(DS));
    DS.Data()->SetTrimVarChar(false);
    if (DS.CachedUpdates())
      DS.ApplyUpdates();
    Log.push_back("last " + Row(DS));
    // Another record set of other columns.
    DS.Close();
    DS.SetData(std::make_unique<TTestRecordList>(
        std::vector<TTestColumn>{{u"PRICE", dtFloat}, {u"ID", dtInt32}},
        std::vector<std::vector<Variant>>{{Variant(7.5), Variant(7)}}));
    if (!DS.FindField(u"TEN"))
      DS.Open();
    if (DS.Active())
      Log.push_back("other " + Row(DS));
    Links.clear(); // they log into this run's Log
    return Log;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Direct = MakeObject<TCountingMemDataSet>(nullptr);
    auto Through = MakeObject<TOwnClassMemDataSet>(nullptr);
    const TLog Expected = Run(*Through, C);
    EXPECT_EQ(Run(*Direct, C), Expected);
    EXPECT_GE(Expected.size(), 6u);
    // With no one else taking part, only the first record's values go
    // through GetFieldData (and give their fields a place).
    if (!C.Setup) {
      EXPECT_EQ(Direct->BrowseReads, 3);
      EXPECT_EQ(Through->BrowseReads, 9);
    }
  }
}

// Text read in place while browsing is the text GetFieldData gives, for
// every length a read takes in one piece or more: the empty text, slots
// filled to their end, text ending on either side of sixteen and of
// sixty-four bytes, multibyte UTF-8 before and past those points (cut
// inside a character where the slot is narrower), fixed CHAR padding kept
// or trimmed, and null.
TEST(MemDSEditTest, BrowseReadsTextOfEveryLengthInPlace) {
  const int Widths[] = {1, 3, 15, 16, 17, 33, 63, 64, 65, 100};
  auto Ascii = [](int Count) {
    String Text;
    for (int I = 0; I < Count; ++I)
      Text += static_cast<Char>(u'a' + I % 26);
    return Text;
  };
  const std::vector<String> Texts = {
      u"",        u"abc",    u"ab  ",   u"Gr\u00FC\u00DFe \u6F22\u5B57 \xD83D\xDE00",
      Ascii(15),  Ascii(16), Ascii(17), Ascii(15) + u"\u00E9" + Ascii(20),
      Ascii(63),  Ascii(64), Ascii(65), Ascii(70) + u"\u6F22",
      Ascii(100),
  };
  std::vector<TTestColumn> Columns;
  for (const int Width : Widths)
    for (const bool Fixed : {false, true})
      Columns.push_back({(Fixed ? u"C" : u"V") + IntToStr(Width), dtAStr, Width, 0, Fixed});
  std::vector<std::vector<Variant>> Rows;
  for (const String& Text : Texts)
    Rows.push_back(std::vector<Variant>(Columns.size(), Variant(Text)));
  Rows.push_back(std::vector<Variant>(Columns.size(), Null()));

  for (const bool Trim : {false, true}) {
    SCOPED_TRACE(Trim ? "trimmed" : "as stored");
    auto Direct = MakeObject<TCountingMemDataSet>(nullptr);
    auto Through = MakeObject<TOwnClassMemDataSet>(nullptr);
    for (TMemDataSet* DS :
         {static_cast<TMemDataSet*>(Direct.get()), static_cast<TMemDataSet*>(Through.get())}) {
      DS->SetData(std::make_unique<TTestRecordList>(Columns, Rows));
      DS->Data()->SetTrimFixedChar(Trim);
      DS->Data()->SetTrimVarChar(Trim);
      DS->Open();
    }
    for (size_t Row = 0; Row < Rows.size(); ++Row, Direct->Next(), Through->Next()) {
      ASSERT_FALSE(Direct->Eof());
      for (const TTestColumn& Column : Columns) {
        SCOPED_TRACE(StringToUtf8(Column.Name) + " row " + std::to_string(Row));
        const String Read = Direct->FieldByName(Column.Name)->AsString();
        EXPECT_EQ(Read, Through->FieldByName(Column.Name)->AsString());
        if (Row == Texts.size()) {
          EXPECT_TRUE(Direct->FieldByName(Column.Name)->IsNull());
          continue;
        }
        const String& Text = Texts[Row];
        if (StringToUtf8(Text).size() <= static_cast<size_t>(Column.Length)) {
          EXPECT_EQ(Read, Trim ? TrimRight(Text) : Text);
        }
      }
    }
    // Stored text after the first record is read in place (null goes
    // through GetFieldData); trimmed text never is.
    const int Reads = static_cast<int>(Columns.size()) * (Trim ? static_cast<int>(Rows.size()) : 2);
    EXPECT_EQ(Direct->Reads, Reads);
  }
}

// The test record list under a data set whose calculated fields have
// descriptors in the record set (the data set's default): every buffer the
// list hands to InitRecord and the null setters must hold the calculated
// area after the record, where their indicators are (the list's fetch buffer
// once held the record alone, and the sanitizers saw the writes past it).
// Each operation that reaches the list with a record buffer runs here, and
// the calculated fields show the values of their rows.
TEST(MemDSEditTest, RecordListKeepsCalculatedIndicatorsInItsBuffers) {
  using TStep = std::function<void(TMemDataSet&)>;
  struct TCase {
    const char* Name;
    bool Cached;
    TStep Step;
    std::vector<std::string> Rows; // ID|NAME|TWICE|LABEL in browse order
  };
  const std::vector<std::string> Plain = {"1|one|2|#1", "2|two|4|#2", "3|three|6|#3"};
  const auto Set = [](TMemDataSet& DS, int Id) {
    DS.FieldByName(u"ID")->SetAsInteger(Id);
    DS.FieldByName(u"NAME")->SetAsString(u"n" + IntToStr(Id));
  };
  const TCase Cases[] = {
      {"open", false, nullptr, Plain},
      {"edit",
       false,
       [&](TMemDataSet& DS) {
         DS.First();
         DS.Edit();
         Set(DS, 10);
         DS.Post();
       },
       {"10|n10|20|#10", "2|two|4|#2", "3|three|6|#3"}},
      {"append",
       false,
       [&](TMemDataSet& DS) {
         DS.Append();
         Set(DS, 4);
         DS.Post();
       },
       {"1|one|2|#1", "2|two|4|#2", "3|three|6|#3", "4|n4|8|#4"}},
      {"insert cancelled", false,
       [&](TMemDataSet& DS) {
         DS.Insert();
         Set(DS, 4);
         DS.Cancel();
       },
       Plain},
      {"delete",
       false,
       [](TMemDataSet& DS) {
         ASSERT_TRUE(DS.Locate(u"ID", Variant(2), {}));
         DS.Delete();
       },
       {"1|one|2|#1", "3|three|6|#3"}},
      {"sorted",
       false,
       [](TMemDataSet& DS) { DS.SetIndexFieldNames(u"NAME"); },
       {"1|one|2|#1", "3|three|6|#3", "2|two|4|#2"}},
      {"filtered by a data field",
       false,
       [](TMemDataSet& DS) {
         DS.SetFilterText(u"ID > 1");
         DS.SetFiltered(true);
       },
       {"2|two|4|#2", "3|three|6|#3"}},
      {"filtered by an event",
       false,
       [](TMemDataSet& DS) {
         DS.SetOnFilterRecord([](TDataSet* D, bool& Accept) {
           Accept = D->FieldByName(u"TWICE")->AsInteger() != 4;
         });
         DS.SetFiltered(true);
       },
       {"1|one|2|#1", "3|three|6|#3"}},
      {"range",
       false,
       [](TMemDataSet& DS) {
         DS.SetIndexFieldNames(u"ID");
         DS.SetRange({Variant(2)}, {Variant(3)});
       },
       {"2|two|4|#2", "3|three|6|#3"}},
      {"refresh", false, [](TMemDataSet& DS) { DS.Refresh(); }, Plain},
      {"reopened", false,
       [](TMemDataSet& DS) {
         DS.Close();
         DS.Open();
       },
       Plain},
      {"cached edit reverted", true,
       [&](TMemDataSet& DS) {
         DS.Last();
         DS.Edit();
         Set(DS, 30);
         DS.Post();
         DS.RevertRecord();
       },
       Plain},
      {"cached changes applied",
       true,
       [&](TMemDataSet& DS) {
         DS.Last();
         DS.Edit();
         Set(DS, 30);
         DS.Post();
         DS.Append();
         Set(DS, 4);
         DS.Post();
         DS.ApplyUpdates();
         DS.CommitUpdates();
       },
       {"1|one|2|#1", "2|two|4|#2", "30|n30|60|#30", "4|n4|8|#4"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto DS =
        MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 8}}, {{Variant(1), Variant(u"one")},
                                                               {Variant(2), Variant(u"two")},
                                                               {Variant(3), Variant(u"three")}});
    const auto Add = [&](TField* F, const char16_t* Name, TFieldKind Kind, int Size = 0) {
      if (Size)
        F->SetSize(Size);
      F->SetFieldName(Name);
      F->SetFieldKind(Kind);
      F->SetDataSet(DS.get());
      return F;
    };
    TField* Id = Add(new TIntegerField(DS.get()), u"ID", fkData);
    Add(new TStringField(DS.get()), u"NAME", fkData, 8);
    TField* Twice = Add(new TIntegerField(DS.get()), u"TWICE", fkCalculated);
    TField* Label = Add(new TStringField(DS.get()), u"LABEL", fkCalculated, 12);
    DS->SetOnCalcFields([=](TDataSet*) {
      if (!Id->IsNull()) {
        Twice->SetAsInteger(Id->AsInteger() * 2);
        Label->SetAsString(u"#" + Id->AsString());
      }
    });
    if (C.Cached) {
      DS->SetCachedUpdates(true);
      DS->SetOnUpdateRecord(
          [](TDataSet*, TUpdateKind, TUpdateAction& Action) { Action = uaApplied; });
    }
    DS->Open();
    if (C.Cached)
      DS->DataSetService()->CreateDataSetUpdater();
    // The calculated fields are the record list's too, after its record.
    ASSERT_EQ(DS->GetFieldDesc(Twice)->FieldDescKind(), fdkCalculated);
    ASSERT_GT(DS->Data()->CalcRecordSize(), 0);
    if (C.Step)
      C.Step(*DS);
    std::vector<std::string> Rows;
    for (DS->First(); !DS->Eof(); DS->Next()) {
      std::string Row;
      for (TField* F : {Id, DS->FieldByName(u"NAME"), Twice, Label})
        Row += (Row.empty() ? "" : "|") +
               (F->IsNull() ? std::string("null") : StringToUtf8(F->AsString()));
      Rows.push_back(Row);
    }
    EXPECT_EQ(Rows, C.Rows);
  }
}

// ---------------------------------------------------------------------------
// Cached updates

TEST(MemDSEditTest, NewDataOfOtherColumnsIsDescribedAnew) {
  // A closed data set given a record set whose columns stand in another
  // order and have other types reads each field from its own column.
  auto DS = MakeObject<TMemDataSet>(nullptr);
  DS->SetData(
      NewTestRecordSet({{u"X", dtInt32}, {u"Y", dtAStr, 10}}, {{Variant(5), Variant(u"five")}}));
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"X")->AsInteger(), 5);
  DS->Close();
  DS->SetData(NewTestRecordSet({{u"Y", dtAStr, 10}, {u"X", dtInt32}, {u"Z", dtFloat}},
                               {{Variant(u"seven"), Variant(7), Variant(1.5)}}));
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"X")->AsInteger(), 7);
  EXPECT_EQ(DS->FieldByName(u"Y")->AsString(), u"seven");
  EXPECT_EQ(DS->FieldByName(u"Z")->AsFloat(), 1.5);
  EXPECT_EQ(DS->FieldCount(), 3);
  DS->Close();
}

TEST(MemDSEditTest, CachedUpdateOperationsNeedTheMode) {
  auto DataSet = MakeDataSet({{u"ID", dtInt32}}, {{Variant(1)}});
  DataSet->Open();
  const String Message = LoadResString(SNotCachedUpdates);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->ApplyUpdates(); }, Message);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->CommitUpdates(); }, Message);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->CancelUpdates(); }, Message);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->RevertRecord(); }, Message);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->UpdateRecordTypes(); }, Message);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->SetCachedUpdates(true); },
                                          LoadResString(SDataSetOpen));
}

// ---------------------------------------------------------------------------
// Sort order, ranges and the indexed locate

std::vector<std::vector<Variant>> PairRows() {
  // ID, A, B in an order the sort changes.
  return {{Variant(1), Variant(2), Variant(5)}, {Variant(2), Variant(1), Variant(7)},
          {Variant(3), Variant(1), Variant(3)}, {Variant(4), Variant(3), Variant(0)},
          {Variant(5), Variant(1), Variant(5)}, {Variant(6), Variant(2), Variant(1)},
          {Variant(7), Null(), Variant(9)}};
}

TEST(MemDSEditTest, RangesOverTheSortOrder) {
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"A", dtInt32}, {u"B", dtInt32}}, PairRows());
  DataSet->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->SetRange({Variant(1)}, {Variant(1)}); },
                                          LoadResString(SNoIndexActive));
  EXPECT_EQ(DataSet->State(), dsBrowse);
  DataSet->SetIndexFieldNames(u"A;B");
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{7, 3, 5, 2, 6, 1, 4}));
  struct TCase {
    std::vector<Variant> Start, End;
    bool StartExclusive, EndExclusive;
    std::vector<int> Ids;
  };
  const TCase Cases[] = {
      {{Variant(1)}, {Variant(1)}, false, false, {3, 5, 2}},
      {{Variant(1), Variant(5)}, {Variant(2), Variant(5)}, false, false, {5, 2, 6, 1}},
      // Exclusive bounds reject only records equal on every column in use.
      {{Variant(1), Variant(5)}, {Variant(2), Variant(5)}, true, false, {2, 6, 1}},
      {{Variant(1), Variant(5)}, {Variant(2), Variant(5)}, true, true, {2, 6}},
      {{Variant(1)}, {Variant(2)}, true, false, {6, 1}},
      {{Variant(1)}, {Variant(2)}, false, true, {3, 5, 2}},
      // Open ends: a bound without values lets every record pass it.
      {{Variant(2)}, {}, false, false, {6, 1, 4}},
      {{}, {Variant(1)}, false, false, {7, 3, 5, 2}},
      {{Null()}, {Null()}, false, false, {7}},
      {{Variant(1), Variant(4)}, {Variant(1), Variant(6)}, false, false, {5}},
      {{Variant(4)}, {Variant(9)}, false, false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    DataSet->SetRange(C.Start, C.End, C.StartExclusive, C.EndExclusive);
    EXPECT_TRUE(DataSet->Ranged());
    EXPECT_EQ(DataSet->State(), dsBrowse);
    EXPECT_EQ(Ids(DataSet.get()), C.Ids);
    EXPECT_EQ(DataSet->RecordCount(), static_cast<int>(C.Ids.size()));
  }
  // Locate searches the records the range lets through.
  DataSet->SetRange({Variant(1)}, {Variant(2)});
  EXPECT_TRUE(DataSet->Locate(u"A;B", VarArrayOf({Variant(2), Variant(1)}), {}));
  EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 6);
  EXPECT_TRUE(DataSet->Locate(u"A", Variant(1), {}));
  EXPECT_EQ(DataSet->FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_FALSE(DataSet->Locate(u"A", Variant(3), {}));
  DataSet->CancelRange();
  EXPECT_FALSE(DataSet->Ranged());
  EXPECT_EQ(DataSet->RecordCount(), 7);
  EXPECT_TRUE(DataSet->Locate(u"A", Variant(3), {}));

  // The same through the key-edit state, over one column.
  DataSet->SetIndexFieldNames(u"A");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->KeyExclusive(); },
                                          LoadResString(SNotEditing));
  DataSet->ApplyRange(); // outside key edit: nothing
  EXPECT_EQ(DataSet->RecordCount(), 7);
  DataSet->SetRangeStart();
  DataSet->FieldByName(u"A")->SetAsInteger(2);
  DataSet->SetKeyExclusive(true);
  DataSet->SetRangeEnd();
  DataSet->FieldByName(u"A")->SetAsInteger(3);
  DataSet->ApplyRange();
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{4}));
  DataSet->EditRangeStart();
  EXPECT_TRUE(DataSet->KeyExclusive());
  EXPECT_EQ(DataSet->FieldByName(u"A")->AsInteger(), 2);
  DataSet->SetKeyExclusive(false);
  DataSet->Post(); // ends the key edit without applying
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{4}));
  DataSet->EditRangeStart();
  DataSet->SetKeyExclusive(false);
  DataSet->ApplyRange();
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{6, 1, 4}));
  // A new sort order drops the range; equal keys keep their order.
  DataSet->SetIndexFieldNames(u"B");
  EXPECT_FALSE(DataSet->Ranged());
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{4, 6, 3, 5, 1, 2, 7}));
}

TEST(MemDSEditTest, LocateSearchesTheSortOrderByBisection) {
  std::vector<std::vector<Variant>> Rows;
  const int8_t Small[] = {44, -5, 127, 44, 0, 44, -128};
  for (int I = 0; I < 7; ++I)
    Rows.push_back({Variant(I + 1), Variant(Small[I]), Variant(I % 2 ? u"b" : u"a")});
  auto DataSet = MakeDataSet({{u"ID", dtInt32}, {u"I8", dtInt8}, {u"S", dtAStr, 4}}, Rows);
  DataSet->SetIndexFieldNames(u"I8");
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  struct TCase {
    const char16_t* Fields;
    Variant Values;
    TLocateExOptions Options;
    int Id;
  };
  const TCase Cases[] = {
      {u"I8", Variant(44), {}, 1},    // the first of three in record order
      {u"I8", Variant(u"44"), {}, 1}, // text parsed for the indexed column
      {u"I8", Variant(300), {}, 0},   // clamped, and above every value
      {u"I8", Variant(-300), {}, 0},  // below every value
      {u"I8", Variant(127), {}, 3},
      {u"I8", Variant(-128), {}, 7},
      {u"I8", Variant(u"x"), {}, 0}, // does not parse: compared as text
      {u"I8;S", VarArrayOf({Variant(44), Variant(u"b")}), {}, 4}, // index, then a scan
      {u"S;I8", VarArrayOf({Variant(u"a"), Variant(44)}), {}, 1},
      {u"I8;S", VarArrayOf({Variant(44), Variant(u"c")}), {}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    DataSet->First();
    DataSet->Next();
    EXPECT_EQ(DataSet->LocateEx(C.Fields, C.Values, C.Options), C.Id != 0);
    if (C.Id) {
      EXPECT_EQ(Id->AsInteger(), C.Id);
    }
  }
  DataSet->Last();
  EXPECT_TRUE(DataSet->LocateEx(u"I8", Variant(44), {lxUp})); // from the end: the last
  EXPECT_EQ(Id->AsInteger(), 6);
  EXPECT_TRUE(DataSet->LocateEx(u"I8", Variant(44), {}));
  EXPECT_EQ(Id->AsInteger(), 1);
  EXPECT_TRUE(DataSet->LocateEx(u"I8", Variant(44), {lxNext}));
  EXPECT_EQ(Id->AsInteger(), 4);
  EXPECT_TRUE(DataSet->LocateEx(u"I8", Variant(44), {lxNext}));
  EXPECT_EQ(Id->AsInteger(), 6);
  EXPECT_FALSE(DataSet->LocateEx(u"I8", Variant(44), {lxNext}));
  EXPECT_EQ(Id->AsInteger(), 6);
}

// ---------------------------------------------------------------------------
// Cached updates through the data set

TEST(MemDSEditTest, CachedUpdatesAppliedCommittedCancelledAndRevertedPerRecord) {
  auto DataSet =
      MakeDataSet({{u"ID", dtInt32}, {u"NAME", dtExtAStr, 20}}, {{Variant(1), Variant(u"one")},
                                                                 {Variant(2), Variant(u"two")},
                                                                 {Variant(3), Variant(u"three")}});
  DataSet->SetCachedUpdates(true);
  std::vector<std::string> Applied;
  DataSet->SetOnUpdateRecord([&](TDataSet* DS, TUpdateKind Kind, TUpdateAction& Action) {
    Applied.push_back(std::to_string(Kind) + " " +
                      StringToUtf8(DS->FieldByName(u"NAME")->AsString()));
    Action = uaApplied;
  });
  DataSet->Open();
  DataSet->DataSetService()->CreateDataSetUpdater();
  TField* Name = DataSet->FieldByName(u"NAME");
  auto Statuses = [&] {
    std::vector<int> Result;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
      Result.push_back(DataSet->UpdateStatus() * 10 + DataSet->UpdateResult());
    return Result;
  };
  EXPECT_EQ(DataSet->UpdateRecordTypes(),
            (TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified}));
  DataSet->First();
  DataSet->Edit();
  Name->SetAsString(u"uno");
  DataSet->Post();
  DataSet->Next();
  DataSet->Delete();
  DataSet->Append();
  DataSet->FieldByName(u"ID")->SetAsInteger(4);
  Name->SetAsString(u"four");
  DataSet->Post();
  EXPECT_TRUE(DataSet->UpdatesPending());
  // Status and result: a pending change reads as skipped, not applied.
  EXPECT_EQ(Statuses(), (std::vector<int>{usModified * 10 + uaSkip, usUnmodified * 10 + uaApplied,
                                          usInserted * 10 + uaSkip}));
  DataSet->SetUpdateRecordTypes(TUpdateRecordTypes{rtDeleted});
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{2}));
  EXPECT_EQ(DataSet->UpdateStatus(), usDeleted);
  DataSet->SetUpdateRecordTypes(TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified});

  // Revert one record: the others stay cached.
  DataSet->First();
  DataSet->RevertRecord();
  EXPECT_EQ(Name->AsString(), u"one");
  EXPECT_EQ(DataSet->UpdateStatus(), usUnmodified);
  EXPECT_EQ(Ids(DataSet.get()), (std::vector<int>{1, 3, 4}));

  // Apply while editing posts the edit first.
  DataSet->First();
  DataSet->Edit();
  Name->SetAsString(u"first");
  DataSet->ApplyUpdates();
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_EQ(Applied.size(), 3u);
  EXPECT_EQ(Statuses(),
            (std::vector<int>{usModified * 10 + uaApplied, usUnmodified * 10 + uaApplied,
                              usInserted * 10 + uaApplied}));
  DataSet->CommitUpdates();
  EXPECT_FALSE(DataSet->UpdatesPending());
  EXPECT_EQ(Statuses(), (std::vector<int>{0 + uaApplied, 0 + uaApplied, 0 + uaApplied}));

  // Cancel drops every change; switching the mode off drops them as well.
  DataSet->First();
  DataSet->Edit();
  Name->SetAsString(u"gone");
  DataSet->Post();
  DataSet->CancelUpdates();
  DataSet->First();
  EXPECT_EQ(Name->AsString(), u"first");
  EXPECT_FALSE(DataSet->UpdatesPending());
  DataSet->Edit();
  Name->SetAsString(u"dropped");
  DataSet->Post();
  DataSet->Close();
  DataSet->SetCachedUpdates(false);
  EXPECT_FALSE(DataSet->UpdatesPending());
}

// The record set's raw result of the current record, set by the test.
class TResultData : public TTestRecordList {
public:
  TResultData() : TTestRecordList({{u"ID", dtInt32}}, {{Variant(1)}}) {}
  TUpdateRecAction GetUpdateResult() override { return Result; }
  TItemStatus GetUpdateStatus() override { return Status; }
  TUpdateRecAction Result = urNone;
  TItemStatus Status = isUnmodified;
};

TEST(MemDSEditTest, UpdateResultReportsPendingChangesAsNotApplied) {
  auto DataSet = MakeObject<TMemDataSet>(nullptr);
  DataSet->SetData(std::make_unique<TResultData>());
  auto* Data = static_cast<TResultData*>(DataSet->Data());
  DataSet->SetCachedUpdates(true);
  DataSet->Open();
  struct TCase {
    TUpdateRecAction Result;
    TItemStatus Status;
    TUpdateAction Action;
  };
  const TCase Cases[] = {
      {urFail, isUpdated, uaFail},       {urAbort, isUpdated, uaAbort},
      {urSkip, isDeleted, uaSkip},       {urRetry, isAppended, uaRetry},
      {urApplied, isUpdated, uaApplied}, {urNone, isUnmodified, uaApplied},
      {urNone, isUpdated, uaSkip},       {urSuspended, isAppended, uaSkip},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    Data->Result = C.Result;
    Data->Status = C.Status;
    EXPECT_EQ(DataSet->UpdateResult(), C.Action);
    EXPECT_EQ(DataSet->GetDataUpdateResult(), C.Result);
  }
}

} // namespace
} // namespace renovo
