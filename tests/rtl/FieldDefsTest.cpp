// Tests of field definitions: names, numbers, the flat list, the Updated
// flag, and the fields made from definitions.
#include "rtl/FieldDefs.h"

#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/ObjectFields.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

// Counts how often the data set is asked for its definitions.
class TCountingDataSet : public TArrayDataSet {
public:
  using TArrayDataSet::TArrayDataSet;
  int Reads = 0;

protected:
  void InternalInitFieldDefs() override { ++Reads; }
};

std::string FlatNames(TDataSet& DS) {
  std::string R;
  TFieldDefList* List = DS.FieldDefList();
  for (int I = 0; I < List->Count(); ++I)
    R += StringToUtf8(List->FullNames(I)) + "#" + std::to_string(List->FieldDefs(I)->FieldNo()) +
         " ";
  return R;
}

TEST(FieldDefsTest, NamesAreUniqueAndNumbersRunThroughChildren) {
  auto DSHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& DS = *DSHolder;
  DS.SetName(u"Defs");
  TFieldDefs* Defs = DS.FieldDefs();
  Defs->Add(u"ID", ftInteger);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Defs->Add(u"id", ftString, 5); },
                                          u"Duplicate name 'id' in TFieldDefs");
  EXPECT_EQ(Defs->Count(), 1) << "a refused definition is not kept";
  ExpectThrowsWithMessage<EDatabaseError>([&] { Defs->Find(u"NOPE"); },
                                          u"Defs: Field 'NOPE' not found");

  TFieldDef* Phones = Defs->AddFieldDef();
  Phones->SetName(u"PHONES");
  Phones->SetDataType(ftArray);
  Phones->SetSize(2);
  Phones->ChildDefs()->Add(u"0", ftString, 8);
  Phones->ChildDefs()->Add(u"1", ftString, 8);
  // Elements named with their full names sit under an unnamed parent.
  TFieldDef* Obj = Defs->AddFieldDef();
  Obj->SetName(u"O");
  Obj->SetDataType(ftADT);
  TFieldDef* Arr = Obj->AddChild();
  Arr->SetName(u"A");
  Arr->SetDataType(ftADT);
  Arr->SetAttributes({faUnNamed});
  Arr->ChildDefs()->Add(u"O.A[0]", ftInteger);
  Defs->Add(u"LAST", ftInteger);
  EXPECT_EQ(Arr->ParentDef(), Obj);
  EXPECT_EQ(FlatNames(DS), "ID#1 PHONES#2 PHONES[0]#3 PHONES[1]#4 O#5 O.A#6 O.A[0]#7 LAST#8 ");
  // As an array again, its element keeps the full name by position.
  Arr->SetDataType(ftArray);
  Arr->SetAttributes({});
  EXPECT_EQ(FlatNames(DS), "ID#1 PHONES#2 PHONES[0]#3 PHONES[1]#4 O#5 O.A#6 O.A[0]#7 LAST#8 ");

  DS.Open();
  EXPECT_EQ(DS.FieldByName(u"PHONES[1]")->FullName(), u"PHONES[1]");
  EXPECT_EQ(DS.FieldByName(u"PHONES[1]")->FieldNo(), 4);
  EXPECT_EQ(DS.FieldByName(u"O.A[0]")->FieldNo(), 7);
  EXPECT_EQ(DS.FieldByNumber(8)->FieldName(), u"LAST");
}

TEST(FieldDefsTest, DefinitionsAreReadOnceUntilTheyChange) {
  auto DSHolder = MakeObject<TCountingDataSet>(nullptr);
  TCountingDataSet& DS = *DSHolder;
  DS.FieldDefs()->Add(u"ID", ftInteger);
  EXPECT_FALSE(DS.FieldDefs()->Updated());
  DS.FieldDefs()->Update();
  EXPECT_EQ(DS.Reads, 1) << "read through an info-only open";
  EXPECT_FALSE(DS.Active());
  EXPECT_EQ(DS.FieldCount(), 0);
  DS.FieldDefs()->Update();
  EXPECT_EQ(DS.Reads, 1);
  DS.FieldDefs()->Items(0)->SetSize(0);
  EXPECT_FALSE(DS.FieldDefs()->Updated()) << "a change makes them stale";
  DS.FieldDefList();
  EXPECT_EQ(DS.Reads, 2);
  DS.Open();
  DS.Close();
  EXPECT_EQ(DS.FieldCount(), 0) << "default fields go with the close";
}

TEST(FieldDefsTest, FieldsTakeTheirDefinitionsAttributes) {
  auto DSHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& DS = *DSHolder;
  DS.SetName(u"Attrs");
  TFieldDefs* Defs = DS.FieldDefs();
  Defs->Add(u"CODE", ftString, 3, /*Required=*/true);
  Defs->Items(0)->SetAttributes({faRequired, faFixed, faReadonly});
  Defs->Add(u"AMOUNT", ftBCD, 2);
  Defs->Items(1)->SetPrecision(9);
  Defs->Add(u"ROWID", ftString, 18);
  Defs->Items(2)->SetAttributes({faHiddenCol});
  DS.Open();
  TField* Code = DS.FieldByName(u"CODE");
  EXPECT_TRUE(Code->Required());
  EXPECT_TRUE(Code->ReadOnly());
  EXPECT_EQ(Code->DataType(), ftFixedChar);
  EXPECT_EQ(Code->Size(), 3);
  EXPECT_EQ(dynamic_cast<TBCDField*>(DS.FieldByName(u"AMOUNT"))->Precision(), 9);
  EXPECT_EQ(DS.FindField(u"ROWID"), nullptr) << "hidden columns get no default field";
  DS.Close();

  // A definition of a type without a field class, and a persistent field of
  // the wrong type.
  Defs->Add(u"CUR", ftCursor);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS.Open(); },
                                          u"Attrs: Field 'CUR' is of an unknown type");
  Defs->Items(3)->SetDataType(ftInteger);
  auto* Wrong = new TIntegerField(&DS);
  Wrong->SetFieldName(u"CODE");
  Wrong->SetDataSet(&DS);
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { DS.Open(); },
      u"Attrs: Type mismatch for field 'CODE', expecting: Integer actual: String");
  EXPECT_FALSE(DS.Active());
  EXPECT_EQ(DS.FieldCount(), 1) << "persistent fields stay after a failed open";
}

} // namespace
} // namespace renovo
