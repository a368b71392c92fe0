// Tests of the memory data set over the test provider's record set: the
// field-type map, the update handler's apply step and numeric ranges, the
// field definitions (nested for object and array columns), browsing across
// the buffer window, field data in every state for every field class the map
// gives, and the blob stream with the update agent's read pattern.
#include "core/MemDS.h"

#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/CompressedBlobs.h"
#include "core/StringHeap.h"
#include "rtl/DataLinks.h"
#include "rtl/Dates.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/ObjectFields.h"
#include "rtl/RtlConsts.h"
#include "rtl/Streams.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace renovo {
namespace {

// The data set with the settings a data access layer makes.
class TTestMemDataSet : public TMemDataSet {
public:
  explicit TTestMemDataSet(TComponent* AOwner = nullptr) : TMemDataSet(AOwner) {}
  void SetNumberRangeOption(bool Value) { FNumberRange = Value; }
  void SetParent(TMemDataSet* Value) { SetParentDataSet(Value); }
  void SetMasterSource(TDataSource* Value) { DataLink()->SetDataSource(Value); }
  // The master changes the detail link passed on (nullptr: a move).
  std::vector<TField*> MasterChanges;
  void MasterChanged(TField* Field) override { MasterChanges.push_back(Field); }
  int LayoutRecInfoOfs() const { return RecInfoOfs(); }
  int LayoutRecBufSize() const { return RecBufSize(); }
};

// A data set over a test record set of Columns and Rows, not yet open.
TObjectPtr<TTestMemDataSet> MakeTestDataSet(std::vector<TTestColumn> Columns,
                                            const std::vector<std::vector<Variant>>& Rows) {
  auto DataSet = MakeObject<TTestMemDataSet>();
  auto Data = std::make_unique<TTestRecordSet>();
  Data->SetColumns(std::move(Columns));
  for (const auto& Row : Rows)
    Data->AddRow(Row);
  DataSet->SetData(std::move(Data));
  return DataSet;
}

std::vector<std::vector<Variant>> NumberedRows(int Count) {
  std::vector<std::vector<Variant>> Rows;
  for (int I = 1; I <= Count; ++I)
    Rows.push_back({Variant(I), Variant(u"row " + IntToStr(I))});
  return Rows;
}

// ---------------------------------------------------------------------------
// Field-type map

TEST(MemDSTest, FieldTypeMapTranslatesBothWays) {
  const TFieldTypeMap* Map = TFieldTypeMap::Map();
  struct TCase {
    uint16_t Code;
    TFieldType Type;
  };
  for (const TCase& C : {TCase{dtUnknown, ftUnknown},
                         {dtAStr, ftString},
                         {dtExtAStr, ftString},
                         {dtExtWStr, ftWideString},
                         {dtInt8, ftShortint},
                         {dtInt64, ftLargeint},
                         {dtUInt64, ftLargeint},
                         {dtUInt32, ftLongWord},
                         {dtBCD, ftBCD},
                         {dtSQLTimeStampOffset, ftCustomTimeStampOffset},
                         {dtExtVarBytes, ftVarBytes},
                         {dtWideMemo, ftWideMemo},
                         {dtObject, ftADT},
                         {dtTable, ftDataSet},
                         {dtCursor, ftCursor}}) {
    SCOPED_TRACE(C.Code);
    EXPECT_EQ(Map->GetFieldType(C.Code), C.Type);
  }
  struct TBack {
    TFieldType Type;
    uint16_t Sub;
    uint16_t Code;
  };
  for (const TBack& C : {TBack{ftLargeint, 0, dtInt64},
                         {ftSmallint, dtInt8, dtInt8},
                         {ftSmallint, dtInt32, dtInt16},
                         {ftFloat, dtSingle, dtSingle},
                         {ftInteger, dtInt8, dtInt32},
                         {ftLargeint, dtUInt32, dtUInt32},
                         {ftCustomTimeStampOffset, 0, dtSQLTimeStampOffset},
                         {ftTimeStampOffset, 0, dtSQLTimeStampOffset},
                         {ftOraBlob, 0, dtUnknown},
                         {ftFixedWideChar, 0, dtWStr},
                         {ftAutoInc, 0, dtInt32},
                         {ftGraphic, 0, dtBlob}}) {
    SCOPED_TRACE(static_cast<int>(C.Type));
    EXPECT_EQ(Map->GetDataType(C.Type, C.Sub), C.Code);
  }
  for (uint16_t Code : {uint16_t{5}, uint16_t{6}, uint16_t{40}}) {
    SCOPED_TRACE(Code);
    ExpectAssertion([&] { Map->GetFieldType(Code); }, LoadResString(SUnknownDataType));
  }
}

// ---------------------------------------------------------------------------
// Update handler and service

// Counts the write steps; batches BatchSize records when BatchSize > 0.
class TCountingUpdater : public TDataSetUpdater {
public:
  TCountingUpdater(TDataSetService* Owner, int BatchSize)
      : TDataSetUpdater(Owner), FBatchSize(BatchSize) {}
  bool PerformAppend() override { return Note("append"); }
  bool PerformDelete() override { return Note("delete"); }
  bool PerformUpdate() override { return Note("update"); }
  bool BatchUpdate() override { return FBatchSize > 0; }
  bool BatchIsFull() override { return FPending >= FBatchSize; }
  void FlushBatch() override {
    Steps.push_back("flush " + std::to_string(FPending));
    FPending = 0;
  }
  std::vector<std::string> Steps;

private:
  bool Note(const std::string& Step) {
    Steps.push_back(Step);
    ++FPending;
    return true;
  }
  int FBatchSize;
  int FPending = 0;
};

TEST(MemDSTest, ApplyingARecordFollowsTheEventsAndTheBatch) {
  auto DataSet = MakeTestDataSet({{u"ID", dtInt32}}, {});
  TDataSetService* Service = DataSet->DataSetService();
  auto Install = [&](int BatchSize) {
    auto Updater = std::make_unique<TCountingUpdater>(Service, BatchSize);
    TCountingUpdater* Result = Updater.get();
    Service->SetDataSetUpdater(std::move(Updater));
    return Result;
  };
  // Through the record set's event, as the cached-update walk fires it.
  auto Apply = [&](TUpdateRecKind Kind, bool LastItem) {
    TUpdateRecAction Action = urNone;
    DataSet->Data()->ApplyRecord(Kind, Action, LastItem);
    return Action;
  };

  struct TCase {
    const char* Name;
    int EventAction; // -1: no OnUpdateRecord
    int ErrorAction; // -1: no OnUpdateError
    TUpdateRecAction Result;
    std::vector<std::string> Steps;
  };
  const TCase Cases[] = {
      {"default write", -1, -1, urApplied, {"update"}},
      {"event applied", uaApplied, -1, urApplied, {}},
      {"event skipped", uaSkip, -1, urSkip, {}},
      {"event asks for the default", 10, -1, urApplied, {"update"}},
      {"event fails, error skips", uaFail, uaSkip, urSkip, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountingUpdater* Updater = Install(0);
    DataSet->SetOnUpdateRecord(nullptr);
    DataSet->SetOnUpdateError(nullptr);
    if (C.EventAction >= 0)
      DataSet->SetOnUpdateRecord([&C](TDataSet*, TUpdateKind, TUpdateAction& Action) {
        Action = static_cast<TUpdateAction>(C.EventAction);
      });
    if (C.ErrorAction >= 0)
      DataSet->SetOnUpdateError(
          [&C](TDataSet*, EDatabaseError&, TUpdateKind, TUpdateAction& Action) {
            Action = static_cast<TUpdateAction>(C.ErrorAction);
          });
    EXPECT_EQ(Apply(ukUpdate, true), C.Result);
    EXPECT_EQ(Updater->Steps, C.Steps);
  }

  // The error handler runs outside the cache walk's processing flag, which
  // comes back afterwards.
  bool InCacheDuringHandler = true;
  DataSet->SetOnUpdateRecord([](TDataSet*, TUpdateKind, TUpdateAction&) {});
  DataSet->SetOnUpdateError([&](TDataSet*, EDatabaseError&, TUpdateKind, TUpdateAction& Action) {
    InCacheDuringHandler = DataSet->Data()->InCacheProcessing();
    Action = uaSkip;
  });
  DataSet->Data()->SetInCacheProcessing(true);
  EXPECT_EQ(Apply(ukUpdate, true), urSkip);
  EXPECT_FALSE(InCacheDuringHandler);
  EXPECT_TRUE(DataSet->Data()->InCacheProcessing());
  DataSet->Data()->SetInCacheProcessing(false);

  // An event that leaves the action at uaFail, without an error handler.
  DataSet->SetOnUpdateError(nullptr);
  DataSet->SetOnUpdateRecord([](TDataSet*, TUpdateKind, TUpdateAction&) {});
  ExpectThrowsWithMessage<EDatabaseError>([&] { Apply(ukUpdate, true); },
                                          LoadResString(SUpdateFailed));
  DataSet->SetOnUpdateRecord(
      [](TDataSet*, TUpdateKind, TUpdateAction& Action) { Action = uaAbort; });
  EXPECT_THROW(Apply(ukUpdate, true), EAbort);
  DataSet->SetOnUpdateRecord(nullptr);

  // A batch of three: the first two wait, the last sends the batch.
  TCountingUpdater* Batch = Install(3);
  EXPECT_EQ(Apply(ukInsert, false), urSuspended);
  EXPECT_EQ(Apply(ukDelete, false), urSuspended);
  EXPECT_EQ(Apply(ukUpdate, true), urApplied);
  EXPECT_EQ(Batch->Steps, (std::vector<std::string>{"append", "delete", "update", "flush 3"}));

  // The record set's write events reach the handler, except with LocalUpdate.
  TCountingUpdater* Direct = Install(0);
  DataSet->Data()->DoOnAppend();
  DataSet->Data()->DoOnDelete();
  DataSet->SetLocalUpdate(true);
  DataSet->Data()->DoOnUpdate();
  EXPECT_EQ(Direct->Steps, (std::vector<std::string>{"append", "delete"}));

  EXPECT_EQ(Service->GetFieldClass(ftCustomTimeStampOffset, 0),
            TSQLTimeStampOffsetField::StaticClass());
  EXPECT_EQ(Service->GetFieldClass(ftInteger, dtInt32), TIntegerField::StaticClass());
  Variant Value;
  ExpectAssertion([&] { Service->GetProp(1, Value); }, LoadResString(SAssertionFailure));
}

TEST(MemDSTest, NumberRangesFollowPrecisionWithoutTruncation) {
  struct TCase {
    const char* Name;
    uint16_t DataType;
    int Length;
    uint16_t Scale;
    double Max; // 0: no range
  };
  const TCase Cases[] = {
      {"NUMBER(5) integer", dtInt32, 5, 0, 99999},
      {"NUMBER(9) integer", dtInt32, 9, 0, 999999999},
      {"integer of its full width", dtInt32, 10, 0, 0},
      {"no precision", dtInt32, 0, 0, 0},
      {"NUMBER(4) smallint", dtInt16, 4, 0, 9999},
      {"NUMBER(5) smallint", dtInt16, 5, 0, 0},
      {"NUMBER(18) largeint", dtInt64, 18, 0, 999999999999999999.0},
      {"NUMBER(19) largeint", dtInt64, 19, 0, 0},
      {"NUMBER(7,2) float", dtFloat, 7, 2, 99999.99},
      {"NUMBER(16) float", dtFloat, 16, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto DataSet = MakeTestDataSet({{u"N", C.DataType, C.Length, C.Scale}}, {});
    DataSet->SetNumberRangeOption(true);
    DataSet->Open();
    TField* Field = DataSet->FieldByName(u"N");
    if (auto* F = dynamic_cast<TIntegerField*>(Field)) {
      EXPECT_EQ(F->MaxValue(), static_cast<int32_t>(C.Max));
      EXPECT_EQ(F->MinValue(), -static_cast<int32_t>(C.Max));
    } else if (auto* L = dynamic_cast<TLargeintField*>(Field)) {
      EXPECT_EQ(L->MaxValue(), C.Max == 0 ? 0 : 999999999999999999LL);
      EXPECT_EQ(L->MinValue(), C.Max == 0 ? 0 : -999999999999999999LL);
    } else {
      auto* Float = dynamic_cast<TFloatField*>(Field);
      ASSERT_NE(Float, nullptr);
      EXPECT_NEAR(Float->MaxValue(), C.Max, 1e-6);
      EXPECT_NEAR(Float->MinValue(), -C.Max, 1e-6);
      if (C.Max != 0) {
        EXPECT_EQ(Float->Precision(), C.Length);
      }
    }
  }
}

// A master's changes reach the detail, except a field change while the
// master inserts or the detail edits.
TEST(MemDSTest, TheDetailLinkFollowsTheMaster) {
  auto Master = MakeObject<TArrayDataSet>(nullptr);
  Master->FieldDefs()->Add(u"ID", ftInteger);
  Master->Open();
  Master->AppendRecord({Variant(1)});
  Master->AppendRecord({Variant(2)});
  auto Source = MakeObject<TDataSource>(nullptr);
  Source->SetDataSet(Master.get());
  auto Detail = MakeTestDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 10}}, NumberedRows(2));
  Detail->SetMasterSource(Source.get());
  EXPECT_EQ(Detail->DataSource(), Source.get());
  Detail->Open();
  TField* MasterId = Master->FieldByName(u"ID");

  Detail->MasterChanges.clear();
  Master->First();
  EXPECT_EQ(Detail->MasterChanges, std::vector<TField*>{nullptr});

  Master->Edit();
  Detail->MasterChanges.clear();
  MasterId->SetAsInteger(5); // a field of the master while it edits
  EXPECT_EQ(Detail->MasterChanges, std::vector<TField*>{MasterId});
  Master->Cancel();

  Master->Edit(); // first: the master leaving browse mode would end the detail's edit
  Detail->Edit();
  Detail->MasterChanges.clear();
  MasterId->SetAsInteger(6); // the detail edits: no refresh
  EXPECT_TRUE(Detail->MasterChanges.empty());
  Master->Cancel();
  Detail->Cancel();

  Master->Insert();
  Detail->MasterChanges.clear();
  MasterId->SetAsInteger(7); // the master inserts: no refresh
  EXPECT_TRUE(Detail->MasterChanges.empty());
  Master->Cancel();

  // Opening the master again: the detail follows with no field.
  Master->Close();
  Detail->MasterChanges.clear();
  Master->Open();
  EXPECT_EQ(Detail->MasterChanges, std::vector<TField*>{nullptr});
}

// ---------------------------------------------------------------------------
// Structure, definitions and browsing

TEST(MemDSTest, BrowsesForwardsAndBackwardsAcrossTheBufferWindow) {
  auto DataSet = MakeTestDataSet({{u"ID", dtInt32}, {u"NAME", dtExtAStr, 20}}, NumberedRows(12));
  auto Source = MakeObject<TDataSource>(nullptr);
  Source->SetDataSet(DataSet.get());
  auto Link = MakeObject<TDataLink>();
  Link->SetBufferCount(4);
  Link->SetDataSource(Source.get());
  EXPECT_EQ(DataSet->RecNo(), 0);
  DataSet->Open();
  EXPECT_EQ(DataSet->RecordCount(), 12);
  // Without calculated fields the record information follows the record.
  EXPECT_EQ(DataSet->LayoutRecInfoOfs(), DataSet->Data()->RecordSize());
  EXPECT_EQ(DataSet->LayoutRecBufSize(),
            DataSet->Data()->RecordSize() + 8 + static_cast<int>(sizeof(TRecBookmark)));

  TField* Id = DataSet->FieldByName(u"ID");
  TField* Name = DataSet->FieldByName(u"NAME");
  std::vector<int> Seen;
  for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
    Seen.push_back(Id->AsInteger());
    EXPECT_EQ(Name->AsString(), u"row " + IntToStr(Id->AsInteger()));
    EXPECT_EQ(DataSet->RecNo(), Id->AsInteger());
  }
  for (DataSet->Last(); !DataSet->Bof(); DataSet->Prior())
    Seen.push_back(Id->AsInteger());
  std::vector<int> Expected;
  for (int I = 1; I <= 12; ++I)
    Expected.push_back(I);
  for (int I = 12; I >= 1; --I)
    Expected.push_back(I);
  EXPECT_EQ(Seen, Expected);

  // Bookmarks and record numbers.
  DataSet->MoveBy(6);
  const TBookmark Mark = DataSet->GetBookmark();
  EXPECT_TRUE(DataSet->BookmarkValid(Mark));
  DataSet->Last();
  EXPECT_GT(DataSet->CompareBookmarks(DataSet->GetBookmark(), Mark), 0);
  DataSet->GotoBookmark(Mark);
  EXPECT_EQ(Id->AsInteger(), 7);
  DataSet->SetRecNo(3);
  EXPECT_EQ(Name->AsString(), u"row 3");
  EXPECT_TRUE(DataSet->IsSequenced());
  DataSet->Close();
  EXPECT_EQ(DataSet->RecordCount(), 0);
}

TEST(MemDSTest, AReopenReadsItsRowsInTheMemoryTheCloseKept) {
  auto DataSet = MakeObject<TTestMemDataSet>();
  DataSet->SetData(std::make_unique<TTestRecordList>(
      std::vector<TTestColumn>{{u"ID", dtInt32}, {u"NAME", dtExtAStr, 20}}, NumberedRows(300)));
  auto* List = static_cast<TMemData*>(DataSet->Data());
  const auto ReadAll = [&] {
    std::vector<String> Names;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
      Names.push_back(IntToStr(DataSet->FieldByName(u"ID")->AsInteger()) + u" " +
                      DataSet->FieldByName(u"NAME")->AsString());
    return Names;
  };
  DataSet->Open();
  const std::vector<String> First = ReadAll();
  ASSERT_EQ(First.size(), 300u);
  EXPECT_EQ(First.back(), u"300 row 300");
  DataSet->Close();
  const NativeInt Kept = List->BlockMan()->KeptBytes();
  EXPECT_GT(Kept, 0);
  DataSet->Open(); // the same rows, in the kept memory
  EXPECT_EQ(ReadAll(), First);
  EXPECT_LT(List->BlockMan()->KeptBytes(), Kept);
  DataSet->Close();
  DataSet->ReleaseKeptBlocks();
  EXPECT_EQ(List->BlockMan()->KeptBytes(), 0);
  EXPECT_EQ(List->StringHeap()->KeptBytes(), 0);
}

TEST(MemDSTest, AnEmptyDataSetReadsNothing) {
  auto DataSet = MakeTestDataSet({{u"ID", dtInt32}, {u"B", dtBlob}}, {});
  DataSet->Open();
  EXPECT_TRUE(DataSet->IsEmpty());
  EXPECT_EQ(DataSet->RecNo(), 0);
  int32_t Value = 12345;
  EXPECT_FALSE(DataSet->FieldByName(u"ID")->GetData(&Value));
  EXPECT_EQ(Value, 12345);
  auto Stream = DataSet->CreateBlobStream(DataSet->FieldByName(u"B"), bmRead);
  EXPECT_EQ(Stream->Size(), 0);
}

TEST(MemDSTest, ObjectAndArrayColumnsGetNestedDefinitions) {
  TSharedRef<TTestObjectType> Address(new TTestObjectType(u"ADDRESS_T", dtObject));
  Address->Add(u"CITY", dtAStr, nullptr, 20);
  Address->Add(u"ZIP", dtInt32);
  TSharedRef<TTestObjectType> Person(new TTestObjectType(u"PERSON_T", dtObject));
  Person->Add(u"NAME", dtAStr, nullptr, 20);
  Person->Add(u"HOME", dtObject, Address.Get());
  TSharedRef<TTestObjectType> Numbers(new TTestObjectType(u"NUMBERS_T", dtArray, 250));
  Numbers->Add(u"ELEMENT", dtInt32);

  TSharedRef<TTestDBObject> Object(new TTestDBObject(Person.Get()));
  Object->SetAttributeValue(u"NAME", "Ada\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
  Object->SetAttributeValue(u"HOME.CITY", "Leeds\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
  const int32_t Zip = 4711;
  Object->SetAttributeValue(u"HOME.ZIP", &Zip);
  Variant ObjectValue;
  Object->ToVariant(ObjectValue);

  for (bool Sparse : {false, true}) {
    SCOPED_TRACE(Sparse);
    auto DataSet = MakeTestDataSet({{u"ID", dtInt32},
                                    {u"P", dtObject, 0, 0, false, Person.Get()},
                                    {u"NUMS", dtArray, 0, 0, false, Numbers.Get()},
                                    {u"NAME", dtAStr, 5}},
                                   {{Variant(1), ObjectValue, Null(), Variant(u"top")}});
    DataSet->SetSparseArrays(Sparse);
    DataSet->FieldDefs()->Update();
    TFieldDefs* Defs = DataSet->FieldDefs();
    ASSERT_EQ(Defs->Count(), 4);
    TFieldDef* P = Defs->Items(1);
    EXPECT_EQ(P->DataType(), ftADT);
    ASSERT_EQ(P->ChildDefs()->Count(), 2);
    EXPECT_EQ(P->ChildDefs()->Items(0)->Name(), u"NAME");
    TFieldDef* Home = P->ChildDefs()->Items(1);
    EXPECT_EQ(Home->DataType(), ftADT);
    EXPECT_EQ(Home->ChildDefs()->Items(1)->Name(), u"ZIP");
    TFieldDef* Nums = Defs->Items(2);
    EXPECT_EQ(Nums->DataType(), ftArray);
    ASSERT_EQ(Nums->ChildDefs()->Count(), Sparse ? 1 : 100);
    EXPECT_EQ(Nums->ChildDefs()->Items(Sparse ? 0 : 2)->Name(), Sparse ? u"0" : u"2");
    DataSet->Open();
    // Each definition carries its descriptor's number.
    for (int I = 0; I < DataSet->FieldDefList()->Count(); ++I) {
      TFieldDef* Def = DataSet->FieldDefList()->FieldDefs(I);
      TFieldDesc* Desc = DataSet->GetFieldDesc(Def->FieldNo());
      if (Def->ParentDef() && Def->ParentDef()->DataType() == ftArray)
        EXPECT_EQ(Desc->Name(), u"[" + Def->Name() + u"]");
      else
        EXPECT_EQ(Desc->Name(), Def->Name());
    }
    EXPECT_EQ(DataSet->FieldByName(u"P.NAME")->AsString(), u"Ada");
    EXPECT_EQ(DataSet->FieldByName(u"P.HOME.CITY")->AsString(), u"Leeds");
    EXPECT_EQ(DataSet->FieldByName(u"P.HOME.ZIP")->AsInteger(), 4711);
    EXPECT_EQ(DataSet->FieldByName(u"NAME")->AsString(), u"top");
    auto* PField = dynamic_cast<TObjectField*>(DataSet->FieldByName(u"P"));
    ASSERT_NE(PField, nullptr);
    EXPECT_EQ(PField->ObjectType(), u"PERSON_T");
    DataSet->Close();
  }
}

TEST(MemDSTest, AStaleDescriptorListRebuildsTheDefinitions) {
  auto DataSet = MakeTestDataSet({{u"A", dtInt32, 0, 0}, {u"B", dtAStr, 0}}, {});
  DataSet->FieldDefs()->Update();
  EXPECT_EQ(DataSet->FieldDefs()->Items(1)->Size(), 1); // text of length 0
  auto* Data = static_cast<TTestRecordSet*>(DataSet->Data());
  Data->SetColumns({{u"A", dtInt32}, {u"C", dtAStr, 4}});
  DataSet->FieldDefs()->SetUpdated(false);
  DataSet->FieldDefs()->Update();
  EXPECT_EQ(DataSet->FieldDefs()->Items(1)->Name(), u"C");
  DataSet->SetLocalConstraints(false);
}

// A row of many wide columns is larger than 64 KB.
TEST(MemDSTest, RecordsLargerThan64KBAreRead) {
  std::vector<TTestColumn> Columns;
  std::vector<Variant> Row;
  for (int I = 0; I < 5; ++I) {
    Columns.push_back({u"W" + IntToStr(I), dtWStr, 8000});
    Row.push_back(Variant(String(7999, static_cast<Char>(u'a' + I))));
  }
  auto DataSet = MakeTestDataSet(Columns, {Row});
  DataSet->Open();
  EXPECT_GT(DataSet->Data()->RecordSize(), 65536);
  EXPECT_EQ(DataSet->RecordSize(), DataSet->Data()->RecordSize());
  EXPECT_EQ(DataSet->FieldByName(u"W4")->AsString(), String(7999, u'e'));
}

// A nested data set goes back to its first record when its parent moved,
// also between two parent records whose bookmark bytes have the same sum
// (record numbers 1 and 256).
TEST(MemDSTest, ANestedDataSetTellsParentRecordsByTheirBookmarkBytes) {
  auto Parent = MakeTestDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 10}}, NumberedRows(300));
  auto Child = MakeTestDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 10}}, NumberedRows(5));
  Parent->Open();
  Child->Open();
  Child->SetParent(Parent.get());
  auto ParentScroll = [&] { Child->DataEvent(deParentScroll, 0); };
  ParentScroll(); // the first parent record
  Child->MoveBy(3);
  ParentScroll(); // the same record: the child stays
  EXPECT_EQ(Child->RecNo(), 4);
  Parent->SetRecNo(256);
  ParentScroll();
  EXPECT_EQ(Child->RecNo(), 1);
}

// ---------------------------------------------------------------------------
// Field data

// A column, its fetched value and a value written in edit and insert, as
// text.
struct TFieldCase {
  TTestColumn Column;
  TClass FieldClass;
  Variant Fetched;
  String FetchedText;
  String Written;
};

std::vector<TFieldCase> FieldCases() {
  return {
      {{u"ASTR", dtAStr, 10}, TStringField::StaticClass(), Variant(u"abc"), u"abc", u"xyz"},
      {{u"EXTASTR", dtExtAStr, 20},
       TStringField::StaticClass(),
       Variant(u"heap"),
       u"heap",
       u"other heap"},
      {{u"WSTR", dtWStr, 10}, TWideStringField::StaticClass(), Variant(u"wide"), u"wide", u"wider"},
      {{u"EXTWSTR", dtExtWStr, 10},
       TWideStringField::StaticClass(),
       Variant(u"ext"),
       u"ext",
       u"extended"},
      {{u"I8", dtInt8}, TShortintField::StaticClass(), Variant(-5), u"-5", u"-100"},
      {{u"U8", dtUInt8}, TByteField::StaticClass(), Variant(200), u"200", u"7"},
      {{u"I16", dtInt16}, TSmallintField::StaticClass(), Variant(-300), u"-300", u"32000"},
      {{u"U16", dtUInt16}, TWordField::StaticClass(), Variant(60000), u"60000", u"1"},
      {{u"I32", dtInt32}, TIntegerField::StaticClass(), Variant(123456), u"123456", u"-7"},
      {{u"U32", dtUInt32},
       TLongWordField::StaticClass(),
       Variant(4000000000LL),
       u"4000000000",
       u"3"},
      {{u"I64", dtInt64},
       TLargeintField::StaticClass(),
       Variant(1234567890123LL),
       u"1234567890123",
       u"-9876543210"},
      {{u"SGL", dtSingle}, TSingleField::StaticClass(), Variant(1.5), u"1.5", u"2.25"},
      {{u"FLT", dtFloat}, TFloatField::StaticClass(), Variant(2.25), u"2.25", u"-0.5"},
      {{u"CUR", dtCurrency}, TCurrencyField::StaticClass(), Variant(12.5), u"12.5", u"3.75"},
      {{u"BCD", dtBCD, 10, 4}, TBCDField::StaticClass(), Variant(12.3456), u"12.3456", u"-1.5"},
      {{u"FMT", dtFMTBCD, 10, 2},
       TFMTBCDField::StaticClass(),
       Variant(u"123.45"),
       u"123.45",
       u"9.5"},
      {{u"D", dtDate},
       TDateField::StaticClass(),
       Variant::FromDate(EncodeDate(2024, 2, 29)),
       u"",
       u""},
      {{u"T", dtTime},
       TTimeField::StaticClass(),
       Variant::FromDate(EncodeTime(13, 45, 10, 0)),
       u"",
       u""},
      {{u"DT", dtDateTime},
       TDateTimeField::StaticClass(),
       Variant::FromDate(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0)),
       u"",
       u""},
      {{u"TS", dtSQLTimeStamp},
       TSQLTimeStampField::StaticClass(),
       Variant(TSQLTimeStamp{2024, 2, 29, 13, 45, 10, 0}),
       u"",
       u""},
      {{u"BOOL", dtBool}, TBooleanField::StaticClass(), Variant(true), u"True", u"False"},
      {{u"BYTES", dtBytes, 3}, TBytesField::StaticClass(), ByteArray({65, 66, 67}), u"ABC", u"XYZ"},
      {{u"VBYTES", dtVarBytes, 8},
       TVarBytesField::StaticClass(),
       ByteArray({65, 66}),
       u"AB",
       u"QRS"},
      {{u"XVBYTES", dtExtVarBytes, 8}, TVarBytesField::StaticClass(), ByteArray({68}), u"D", u"EF"},
      {{u"BLOB", dtBlob},
       TBlobField::StaticClass(),
       Variant(u"blob bytes"),
       u"blob bytes",
       u"new blob"},
      {{u"MEMO", dtMemo},
       TMemoField::StaticClass(),
       Variant(u"memo text"),
       u"memo text",
       u"new memo"},
      {{u"WMEMO", dtWideMemo},
       TWideMemoField::StaticClass(),
       Variant(u"wide memo"),
       u"wide memo",
       u"new wide memo"},
      {{u"VAR", dtVariant}, TVariantField::StaticClass(), Variant(42), u"42", u"text"},
      {{u"GUID", dtGuid, 38},
       TGuidField::StaticClass(),
       Variant(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"),
       u"{01234567-89AB-CDEF-0123-456789ABCDEF}",
       u"{11111111-2222-3333-4444-555555555555}"},
  };
}

// A Variant as text; a byte array as its bytes.
std::string VariantText(const Variant& Value) {
  if (VarIsArray(Value)) {
    std::vector<uint8_t> Bytes = ArrayBytes(Value);
    return std::string(Bytes.begin(), Bytes.end());
  }
  return StringToUtf8(Value.AsString());
}

TEST(MemDSTest, FieldDataInEveryStateForEveryFieldClass) {
  const std::vector<TFieldCase> Cases = FieldCases();
  std::vector<TTestColumn> Columns;
  std::vector<Variant> Row;
  for (const TFieldCase& C : Cases) {
    Columns.push_back(C.Column);
    Row.push_back(C.Fetched);
  }
  auto DataSet = MakeTestDataSet(Columns, {Row, Row});
  DataSet->Open();
  DataSet->Next();
  ASSERT_EQ(DataSet->RecNo(), 2);

  for (const TFieldCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Column.Name));
    TField* Field = DataSet->FieldByName(C.Column.Name);
    EXPECT_TRUE(Field->ClassType() == C.FieldClass);
    ASSERT_FALSE(Field->IsNull());
    const String Fetched = Field->AsString();
    if (!C.FetchedText.empty()) {
      EXPECT_EQ(Fetched, C.FetchedText);
    }
    const String Written = C.Written.empty() ? Fetched : C.Written;
    const std::string FetchedValue = VariantText(Field->Value());

    // Edit: the buffer takes the value, the old value is the stored one;
    // cancelling brings it back.
    DataSet->Edit();
    Field->SetAsString(Written);
    EXPECT_EQ(Field->AsString(), Written);
    EXPECT_EQ(DataSet->State(), dsEdit);
    EXPECT_EQ(VariantText(Field->OldValue()), FetchedValue);
    EXPECT_EQ(VariantText(Field->NewValue()), VariantText(Field->Value()));
    DataSet->Cancel();
    EXPECT_EQ(Field->AsString(), Fetched);

    // Insert: a new record starts null and has no old value.
    DataSet->Insert();
    EXPECT_TRUE(Field->IsNull());
    Field->SetAsString(Written);
    EXPECT_EQ(Field->AsString(), Written);
    EXPECT_TRUE(Field->OldValue().IsNull());
    DataSet->Cancel();
    EXPECT_EQ(DataSet->RecNo(), 2);
    EXPECT_EQ(Field->AsString(), Fetched);
  }
}

// Browsing reads each field from the record: a null one reads as null and
// leaves the caller's buffer alone, the next record's value follows it,
// whatever the field's class (values of fixed width are read in place).
TEST(MemDSTest, BrowsingReadsNullsAndValuesForEveryFieldClass) {
  const std::vector<TFieldCase> Cases = FieldCases();
  std::vector<TTestColumn> Columns;
  std::vector<Variant> Row;
  std::vector<Variant> Nulls;
  for (const TFieldCase& C : Cases) {
    Columns.push_back(C.Column);
    Row.push_back(C.Fetched);
    Nulls.push_back(Null());
  }
  auto DataSet = MakeTestDataSet(Columns, {Nulls, Row, Nulls});
  DataSet->Open();
  for (int RecNo = 1; RecNo <= 3; ++RecNo, DataSet->Next()) {
    ASSERT_EQ(DataSet->RecNo(), RecNo);
    for (const TFieldCase& C : Cases) {
      SCOPED_TRACE(StringToUtf8(C.Column.Name) + " record " + std::to_string(RecNo));
      TField* Field = DataSet->FieldByName(C.Column.Name);
      const bool Blob = Field->IsBlob();
      if (RecNo == 2) {
        EXPECT_FALSE(Field->IsNull());
        if (!C.FetchedText.empty()) {
          EXPECT_EQ(Field->AsString(), C.FetchedText);
        }
        continue;
      }
      EXPECT_TRUE(Field->IsNull());
      if (!Blob && Field->DataType() != ftVariant) {
        std::vector<uint8_t> Buffer(static_cast<size_t>(Field->DataSize()) + 8, 0xA5);
        EXPECT_FALSE(Field->GetData(Buffer.data()));
        EXPECT_EQ(Buffer, std::vector<uint8_t>(Buffer.size(), 0xA5));
      }
    }
  }
}

TEST(MemDSTest, CalculatedFieldsInEveryState) {
  auto DataSet = MakeTestDataSet({{u"ID", dtInt32}, {u"NAME", dtAStr, 10}}, NumberedRows(3));
  auto* Id = new TIntegerField(DataSet.get());
  Id->SetFieldName(u"ID");
  Id->SetDataSet(DataSet.get());
  auto* Twice = new TIntegerField(DataSet.get());
  Twice->SetFieldName(u"TWICE");
  Twice->SetFieldKind(fkCalculated);
  Twice->SetDataSet(DataSet.get());
  auto* Label = new TStringField(DataSet.get());
  Label->SetFieldName(u"LABEL");
  Label->SetSize(12);
  Label->SetFieldKind(fkCalculated);
  Label->SetDataSet(DataSet.get());
  DataSet->SetOnCalcFields([&](TDataSet*) {
    if (!Id->IsNull()) {
      Twice->SetAsInteger(Id->AsInteger() * 2);
      Label->SetAsString(u"#" + Id->AsString());
    }
  });
  DataSet->Open();
  // Each calculated field has a descriptor of its own in the record set.
  TFieldDesc* Desc = DataSet->GetFieldDesc(Twice);
  ASSERT_NE(Desc, nullptr);
  EXPECT_EQ(Desc->FieldDescKind(), fdkCalculated);
  EXPECT_EQ(DataSet->GetFieldDesc(u"LABEL"), DataSet->GetFieldDesc(Label));

  DataSet->Last();
  EXPECT_EQ(Twice->AsInteger(), 6);
  EXPECT_EQ(Label->AsString(), u"#3");
  DataSet->Edit();
  Id->SetAsInteger(21);
  EXPECT_EQ(Twice->AsInteger(), 42);
  EXPECT_TRUE(Twice->OldValue().IsNull()); // no calculated values in the old-value state
  DataSet->Cancel();
  EXPECT_EQ(Twice->AsInteger(), 6);
  DataSet->Insert();
  EXPECT_TRUE(Twice->IsNull());
  Id->SetAsInteger(5);
  EXPECT_EQ(Twice->AsInteger(), 10);
  EXPECT_EQ(Label->AsString(), u"#5");
  DataSet->Cancel();
  // A data field cannot be written while the calculated fields are computed.
  DataSet->SetOnCalcFields([&](TDataSet*) { Id->SetAsInteger(0); });
  ExpectThrowsWithMessage<EDatabaseError>([&] { DataSet->Refresh(); }, LoadResString(SNotEditing));
}

TEST(MemDSTest, WritesNeedAnEditingStateAndAWritableField) {
  auto DataSet = MakeTestDataSet({{u"ID", dtInt32}, {u"B", dtBlob}}, NumberedRows(2));
  DataSet->Open();
  TField* Id = DataSet->FieldByName(u"ID");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Id->SetAsInteger(1); }, LoadResString(SNotEditing));
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { DataSet->CreateBlobStream(DataSet->FieldByName(u"B"), bmWrite); },
      LoadResString(SNotEditing));
  DataSet->Edit();
  Id->SetReadOnly(true);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Id->SetAsInteger(1); },
                                          FormatRes(SFieldReadOnly, {u"ID"}));
  Id->SetReadOnly(false);
  Id->SetAsInteger(9);
  DataSet->Cancel();
  EXPECT_EQ(Id->AsInteger(), 1);
  // A field of another data set.
  auto Other = MakeTestDataSet({{u"ID", dtInt32}}, {});
  Other->Open();
  ExpectAssertion([&] { DataSet->GetFieldDesc(Other->FieldByName(u"ID")); },
                  LoadResString(SWrongDataSet));
}

// ---------------------------------------------------------------------------
// Blob stream

std::string Pattern(size_t Size, uint32_t Seed) {
  std::string Bytes(Size, '\0');
  uint32_t X = Seed;
  for (size_t I = 0; I < Size; ++I) {
    X = X * 1103515245 + 12345;
    // Runs of equal bytes, so that compression pays off.
    Bytes[I] = static_cast<char>((X >> 24) & 0x0F);
  }
  return Bytes;
}

TEST(MemDSTest, BlobStreamReadsWritesTruncatesAndSeeksOverFiftyMegabytes) {
  constexpr int64_t Size = 50 * 1024 * 1024;
  const std::string Bytes = Pattern(static_cast<size_t>(Size), 7);
  auto DataSet =
      MakeTestDataSet({{u"ID", dtInt32}, {u"B", dtBlob}}, {{Variant(1), Variant(u"old value")}});
  DataSet->Open();
  TField* Field = DataSet->FieldByName(u"B");
  DataSet->Edit();
  {
    auto Stream = DataSet->CreateBlobStream(Field, bmWrite);
    EXPECT_EQ(Stream->Size(), 0); // write mode empties the value at once
    constexpr int32_t Chunk = 1 << 20;
    for (int64_t At = 0; At < Size; At += Chunk)
      Stream->WriteBuffer(Bytes.data() + At, Chunk);
    EXPECT_EQ(Stream->Size(), Size);
  }
  EXPECT_TRUE(static_cast<TBlobField*>(Field)->Modified());
  {
    auto Stream = DataSet->CreateBlobStream(Field, bmReadWrite);
    std::string Back(static_cast<size_t>(Size), '\0');
    int64_t Done = 0;
    while (Done < Size) {
      const int32_t Got = Stream->Read(Back.data() + Done, 3000001);
      ASSERT_GT(Got, 0);
      Done += Got;
    }
    EXPECT_EQ(Back, Bytes);
    char Probe[16];
    EXPECT_EQ(Stream->Read(Probe, sizeof(Probe)), 0);
    // Beyond the end: a position, but nothing to read.
    EXPECT_EQ(Stream->Seek(int64_t(10), soEnd), Size + 10);
    EXPECT_EQ(Stream->Read(Probe, sizeof(Probe)), 0);
    // Before the start: refused, the position stays.
    EXPECT_THROW(Stream->Seek(int64_t(-1), soBeginning), EStreamError);
    EXPECT_THROW(Stream->Seek(-(Size + 11), soCurrent), EStreamError);
    EXPECT_EQ(Stream->Position(), Size + 10);
    Stream->Seek(int64_t(Size / 2), soBeginning);
    Stream->ReadBuffer(Probe, sizeof(Probe));
    EXPECT_EQ(std::string(Probe, sizeof(Probe)), Bytes.substr(Size / 2, sizeof(Probe)));
    Stream->Seek(int64_t(Size / 2), soBeginning);
    static_cast<TBlobStream*>(Stream.get())->Truncate();
    EXPECT_EQ(Stream->Size(), Size / 2);
    Stream->SetSize(Size / 2 + 4);
    Stream->Seek(int64_t(-4), soEnd);
    Stream->ReadBuffer(Probe, 4);
    EXPECT_EQ(std::string(Probe, 4), std::string(4, '\0'));
    // The old value stays readable while the edit lasts.
    EXPECT_EQ(VariantText(Field->OldValue()), "old value");
  }
  DataSet->Cancel();
  EXPECT_EQ(Field->AsString(), u"old value");
}

// The update agent's download: a read stream, its size, CopyFrom into a file.
TEST(MemDSTest, TheAgentsReadPatternCopiesTheBlobByteForByte) {
  TTempDir Dir;
  struct TCase {
    const char* Name;
    size_t Size;
    bool Compressed;
  };
  for (const TCase& C :
       {TCase{"plain", 3 * 1024 * 1024 + 17, false},
        TCase{"compressed", 3 * 1024 * 1024 + 17, true}, TCase{"null", 0, false}}) {
    SCOPED_TRACE(C.Name);
    const std::string Bytes = Pattern(C.Size, 11);
    auto DataSet = MakeTestDataSet({{u"VERINFO", dtAStr, 20}, {u"BFILE", dtBlob}},
                                   {{Variant(u"1.2.3.4"), Null()}});
    DataSet->Open();
    TField* Field = DataSet->FieldByName(u"BFILE");
    if (C.Size > 0) {
      // The provider's fetch fills the blob in pieces.
      TBlob* Blob = DataSet->GetBlob(Field);
      for (size_t At = 0; At < C.Size; At += 100000)
        Blob->Write(static_cast<uint32_t>(At),
                    static_cast<uint32_t>(std::min<size_t>(100000, C.Size - At)),
                    Bytes.data() + At);
      if (C.Compressed) {
        auto* Compressed = dynamic_cast<TCompressedBlob*>(Blob);
        ASSERT_NE(Compressed, nullptr);
        Compressed->SetCompressed(true);
        ASSERT_TRUE(Compressed->Compressed());
        EXPECT_LT(Compressed->CompressedSize(), C.Size);
      }
      Blob->Commit();
    }
    const String Path = Dir.File(u"Quillon.exe.new");
    {
      auto Blob = DataSet->CreateBlobStream(Field, bmRead);
      EXPECT_EQ(Blob->Size(), static_cast<int64_t>(C.Size));
      TFileStream File(Path, fmCreate);
      File.CopyFrom(*Blob, 0);
    }
    EXPECT_EQ(ReadFileBytes(Path), Bytes);
  }
}

// ID, NAME and a null blob for each of Rows records, as a provider's query fetches them.
std::unique_ptr<TTestRecordList> ListData(int Rows) {
  std::vector<std::vector<Variant>> Values;
  for (int I = 1; I <= Rows; ++I)
    Values.push_back({Variant(I), Variant(u"row " + IntToStr(I)), Null()});
  return std::make_unique<TTestRecordList>(
      std::vector<TTestColumn>{{u"ID", dtInt32}, {u"NAME", dtAStr, 20}, {u"BFILE", dtBlob}},
      std::move(Values));
}

// Over the in-memory record list, as a provider's query is.
TEST(MemDSTest, BrowsesTheRecordListAndReadsItsBlobs) {
  auto One = MakeObject<TTestMemDataSet>();
  One->SetData(ListData(1));
  One->Open();
  EXPECT_FALSE(One->IsEmpty());
  EXPECT_EQ(One->FieldByName(u"NAME")->AsString(), u"row 1");
  auto DataSet = MakeObject<TTestMemDataSet>();
  DataSet->SetData(ListData(5));
  DataSet->Open();
  EXPECT_EQ(DataSet->RecordCount(), 5);
  TField* Name = DataSet->FieldByName(u"NAME");
  DataSet->Last();
  EXPECT_EQ(Name->AsString(), u"row 5");
  const TBookmark Mark = DataSet->GetBookmark();
  DataSet->First();
  EXPECT_EQ(Name->AsString(), u"row 1");
  DataSet->GotoBookmark(Mark);
  EXPECT_EQ(DataSet->RecNo(), 5);
  TBlob* Blob = DataSet->GetBlob(DataSet->FieldByName(u"BFILE"));
  ASSERT_NE(Blob, nullptr);
  Blob->Write(0, 3, "abc");
  auto Stream = DataSet->CreateBlobStream(DataSet->FieldByName(u"BFILE"), bmRead);
  char Bytes[3];
  Stream->ReadBuffer(Bytes, 3);
  EXPECT_EQ(std::string(Bytes, 3), "abc");
}

// The same record list declared a record-set class of its own: the data set
// then reads it through its virtual methods, as any provider's record set,
// where over the list itself it calls TMemData's directly.
class TOwnClassList : public TTestRecordList {
  RENOVO_DATA_CLASS(TOwnClassList)
public:
  using TTestRecordList::TTestRecordList;
};
RENOVO_DATA_CLASS_IMPL(TOwnClassList, TMemData, nullptr, {})

// What a browse shows of each record, forward then back.
struct TBrowsed {
  std::vector<int> Forward;  // ID of each record from First
  std::vector<int> Again;    // the same from a second First
  std::vector<int> RecNos;   // RecNo of each of them
  std::vector<int> Statuses; // UpdateStatus of each of them
  std::vector<int> Backward; // ID of each record from Last
  int MarkedId = 0;          // ID at a bookmark of the second record, gone back to
  int Scrolls = 0;           // AfterScroll events of the first browse forward
  int PastLast = -1;         // MoveBy(1) from the last record
  bool EofPastLast = false;  // Eof after it
  bool operator==(const TBrowsed&) const = default;
};

TBrowsed Browse(TMemDataSet& DataSet) {
  TBrowsed Result;
  TField* Id = DataSet.FieldByName(u"ID");
  TBookmark Mark;
  DataSet.SetAfterScroll([&Result](TDataSet*) { ++Result.Scrolls; });
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    Result.Forward.push_back(Id->AsInteger());
    Result.RecNos.push_back(DataSet.RecNo());
    Result.Statuses.push_back(static_cast<int>(DataSet.UpdateStatus()));
    if (Result.Forward.size() == 2)
      Mark = DataSet.GetBookmark();
  }
  DataSet.SetAfterScroll(nullptr);
  DataSet.Last();
  Result.PastLast = DataSet.MoveBy(1);
  Result.EofPastLast = DataSet.Eof();
  // Once a record was shown, the next browse knows it is: another step.
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
    Result.Again.push_back(Id->AsInteger());
  for (DataSet.Last(); !DataSet.Bof(); DataSet.Prior())
    Result.Backward.push_back(Id->AsInteger());
  if (!Mark.empty()) {
    DataSet.GotoBookmark(Mark);
    Result.MarkedId = Id->AsInteger();
  }
  return Result;
}

// A browse steps over the list itself without virtual calls: it shows what
// the same list read as any record set shows, with filters, deleted records
// and cached updates.
TEST(MemDSTest, BrowsingTheListItselfShowsWhatAnyRecordSetShows) {
  struct TCase {
    const char* Name;
    bool CachedUpdates;
    std::function<void(TMemDataSet&)> Prepare; // on the open data set
    std::vector<int> Ids;                      // the IDs a browse shows
    int RowCount = 6;                          // IDs 1 to RowCount
  };
  // 1 to Count without the IDs in Without.
  auto IdsTo = [](int Count, std::initializer_list<int> Without) {
    std::vector<int> Ids;
    for (int I = 1; I <= Count; ++I)
      if (std::find(Without.begin(), Without.end(), I) == Without.end())
        Ids.push_back(I);
    return Ids;
  };
  // More records than a block of the list holds (the step within a block
  // and the one into the next differ), browsed once before the change.
  const int ManyRows = 60;
  auto BrowseOnce = [](TMemDataSet& DS) {
    for (DS.First(); !DS.Eof(); DS.Next())
      ;
  };
  const std::vector<TCase> Cases = {
      {"all records", false, [](TMemDataSet&) {}, {1, 2, 3, 4, 5, 6}},
      {"a filter expression",
       false,
       [](TMemDataSet& DS) {
         DS.SetFilterText(u"ID > 1 AND ID <> 4");
         DS.SetFiltered(true);
       },
       {2, 3, 5, 6}},
      {"a filter event",
       false,
       [](TMemDataSet& DS) {
         DS.SetOnFilterRecord([](TDataSet* D, bool& Accept) {
           Accept = D->FieldByName(u"ID")->AsInteger() % 2 == 0;
         });
         DS.SetFiltered(true);
       },
       {2, 4, 6}},
      {"deleted records",
       false,
       [](TMemDataSet& DS) {
         DS.First();
         DS.Delete();
         DS.Next();
         DS.Delete();
       },
       {2, 4, 5, 6}},
      {"cached updates",
       true,
       [](TMemDataSet& DS) {
         DS.First();
         DS.Next();
         DS.Delete();
         DS.Edit();
         DS.FieldByName(u"NAME")->SetAsString(u"three");
         DS.Post();
         DS.Append();
         DS.FieldByName(u"ID")->SetAsInteger(7);
         DS.Post();
       },
       {1, 3, 4, 5, 6, 7}},
      {"cached updates showing the deleted ones",
       true,
       [](TMemDataSet& DS) {
         DS.Last();
         DS.Delete();
         DS.SetUpdateRecordTypes(TUpdateRecordTypes{rtDeleted});
       },
       {6}},
      {"several blocks", false, BrowseOnce, IdsTo(ManyRows, {}), ManyRows},
      {"several blocks, filtered after a browse", false,
       [&](TMemDataSet& DS) {
         BrowseOnce(DS);
         DS.SetFilterText(u"ID > 20 AND ID <> 26 AND ID <> 50");
         DS.SetFiltered(true);
       },
       IdsTo(ManyRows,
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26, 50}),
       ManyRows},
      {"several blocks, deleted after a browse", true,
       [&](TMemDataSet& DS) {
         BrowseOnce(DS);
         for (const int Id : {25, 26, 51}) {
           ASSERT_TRUE(DS.Locate(u"ID", Variant(Id), TLocateOptions()));
           DS.Delete();
         }
       },
       IdsTo(ManyRows, {25, 26, 51}), ManyRows},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Open = [&](std::unique_ptr<TMemData> Data) {
      auto DataSet = MakeObject<TTestMemDataSet>();
      DataSet->SetData(std::move(Data));
      DataSet->SetCachedUpdates(C.CachedUpdates);
      DataSet->Open();
      C.Prepare(*DataSet);
      return DataSet;
    };
    std::vector<TTestColumn> Columns{{u"ID", dtInt32}, {u"NAME", dtAStr, 8}};
    std::vector<std::vector<Variant>> Rows;
    for (int I = 1; I <= C.RowCount; ++I)
      Rows.push_back({Variant(I), Variant(u"row " + IntToStr(I))});
    auto Itself = Open(std::make_unique<TTestRecordList>(Columns, Rows));
    auto AnySet = Open(std::make_unique<TOwnClassList>(Columns, Rows));
    const TBrowsed Shown = Browse(*Itself);
    EXPECT_EQ(Shown.Forward, C.Ids);
    EXPECT_EQ(Shown.Again, C.Ids);
    EXPECT_EQ(Shown.Scrolls, static_cast<int>(C.Ids.size()) + 1); // First, then each Next
    EXPECT_EQ(Shown.PastLast, 0);
    EXPECT_TRUE(Shown.EofPastLast);
    // With controls attached the data set keeps a window of records.
    std::vector<TObjectPtr<TDataSource>> Sources;
    std::vector<TObjectPtr<TDataLink>> Links;
    for (TMemDataSet* DS : {Itself.get(), AnySet.get()}) {
      Sources.push_back(MakeObject<TDataSource>(nullptr));
      Sources.back()->SetDataSet(DS);
      Links.push_back(MakeObject<TDataLink>());
      Links.back()->SetBufferCount(3);
      Links.back()->SetDataSource(Sources.back().get());
    }
    const TBrowsed Windowed = Browse(*Itself);
    EXPECT_EQ(Windowed, Shown);
    EXPECT_EQ(Windowed, Browse(*AnySet));
    EXPECT_EQ(Shown, Browse(*AnySet));
  }
}

} // namespace
} // namespace renovo
