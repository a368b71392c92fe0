// Tests of TParam and TParams: types from values, typed setters, shared
// values of same-named parameters, lookups, copying and comparison.
#include "rtl/Params.h"

#include "rtl/Components.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(ParamsTest, ValueGivesAnUntypedParameterTheTypeOfItsKind) {
  struct Case {
    Variant Value;
    TFieldType Type;
  };
  const Case Cases[] = {
      {Variant(5), ftInteger},
      {Variant(int16_t(5)), ftSmallint},
      {Variant(static_cast<long long>(5)), ftLargeint},
      {Variant(2.5), ftFloat},
      {Variant(Currency(3)), ftCurrency},
      {Variant(u"text"), ftWideString},
      {Variant(AnsiString("text")), ftString},
      {Variant(true), ftBoolean},
      {Variant::FromDate(1.5), ftDateTime},
      {VarFMTBcdCreate(StrToBcd(u"1.5")), ftFMTBcd},
      {Variant(static_cast<unsigned long long>(5)), ftUnknown},
      {VarArrayOf({1, 2}), ftUnknown},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(C.Value.VType())));
    TParams Params;
    TParam* P = Params.CreateParam(ftUnknown, u"P", ptInput);
    EXPECT_FALSE(P->Bound());
    P->SetValue(C.Value);
    EXPECT_EQ(P->DataType(), C.Type);
    EXPECT_TRUE(P->Bound());
    EXPECT_EQ(VarType(P->Value()), VarType(C.Value)) << "the value is stored unchanged";
  }
}

TEST(ParamsTest, TypedSettersSetTheirTypeAndTheTypeSetterConverts) {
  TParams Params;
  TParam* P = Params.CreateParam(ftInteger, u"P", ptInput);
  P->SetValue(Variant(u"12"));
  EXPECT_EQ(P->DataType(), ftInteger) << "Value never changes a set type";
  EXPECT_EQ(VarType(P->Value()), varUString);
  EXPECT_EQ(P->AsInteger(), 12);
  P->SetAsString(u"12");
  EXPECT_EQ(P->DataType(), ftWideString);
  P->SetDataType(ftInteger);
  EXPECT_EQ(VarType(P->Value()), varInteger) << "a new type converts the value";
  P->SetAsString(u"abc");
  P->SetDataType(ftInteger);
  EXPECT_TRUE(P->IsNull()) << "a value that does not convert is cleared";

  struct Case {
    std::function<void(TParam*)> Set;
    TFieldType Type;
  };
  const Case Cases[] = {
      {[](TParam* X) { X->SetAsAnsiString("a"); }, ftString},
      {[](TParam* X) { X->SetAsSmallInt(1); }, ftSmallint},
      {[](TParam* X) { X->SetAsWord(1); }, ftWord},
      {[](TParam* X) { X->SetAsShortInt(1); }, ftShortint},
      {[](TParam* X) { X->SetAsByte(1); }, ftByte},
      {[](TParam* X) { X->SetAsLongWord(1); }, ftLongWord},
      {[](TParam* X) { X->SetAsLargeInt(1); }, ftLargeint},
      {[](TParam* X) { X->SetAsSingle(1); }, ftSingle},
      {[](TParam* X) { X->SetAsBCD(Currency(1)); }, ftBCD},
      {[](TParam* X) { X->SetAsFMTBCD(IntegerToBcd(1)); }, ftFMTBcd},
      {[](TParam* X) { X->SetAsDate(1); }, ftDate},
      {[](TParam* X) { X->SetAsTime(0.5); }, ftTime},
      {[](TParam* X) {
         X->SetAsSQLTimeStamp(TSQLTimeStamp{2024, 1, 2, 0, 0, 0, 0});
       },
       ftTimeStamp},
      {[](TParam* X) { X->SetAsBytes({1}); }, ftVarBytes},
      {[](TParam* X) { X->SetAsBlob({1}); }, ftBlob},
      {[](TParam* X) { X->SetAsMemo(u"m"); }, ftMemo},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(FieldTypeName(C.Type)));
    C.Set(P);
    EXPECT_EQ(P->DataType(), C.Type);
  }
  // Fixed-width text keeps its type.
  P->SetDataType(ftFixedChar);
  P->SetAsAnsiString("x");
  EXPECT_EQ(P->DataType(), ftFixedChar);
  EXPECT_EQ(P->AsBytes(), (TBytes{'x'}));

  // Null reads as zero, False and the empty text.
  P->Clear();
  EXPECT_TRUE(P->IsNull());
  EXPECT_EQ(P->AsInteger(), 0);
  EXPECT_EQ(P->AsString(), u"");
  EXPECT_FALSE(P->AsBoolean());
  EXPECT_EQ(P->AsDateTime(), 0.0);
  EXPECT_EQ(P->DataType(), ftFixedChar);
}

TEST(ParamsTest, SameNamedParametersShareOneValue) {
  TParams Params;
  TParam* First = Params.CreateParam(ftUnknown, u"ID", ptInput);
  TParam* Second = Params.CreateParam(ftUnknown, u"id", ptInput);
  Second->SetAsInteger(5);
  EXPECT_EQ(First->AsInteger(), 5);
  EXPECT_TRUE(First->Bound());
  EXPECT_EQ(Second->ParamRef(), First);
  EXPECT_EQ(Params.ParamByName(u"Id"), First) << "the first of a name is the one found";
  Second->SetName(u"OTHER");
  EXPECT_TRUE(Second->IsNull()) << "a renamed parameter has a value of its own";
}

// Each list keeps its own record of name changes: a rename, a move or a
// parameter coming or going in one list changes which parameter holds a
// name's value there, and in no other list.
TEST(ParamsTest, NameChangesReachOnlyTheirOwnList) {
  TParams A, B;
  TParam* A1 = A.CreateParam(ftUnknown, u"X", ptInput);
  TParam* A2 = A.CreateParam(ftUnknown, u"Y", ptInput);
  TParam* B1 = B.CreateParam(ftUnknown, u"X", ptInput);
  TParam* B2 = B.CreateParam(ftUnknown, u"x", ptInput);
  EXPECT_EQ(A2->ParamRef(), A2);
  EXPECT_EQ(B2->ParamRef(), B1);

  A2->SetName(u"x"); // A's rename: A2 now shares A1's value, B stays as it was
  EXPECT_EQ(A2->ParamRef(), A1);
  EXPECT_EQ(B2->ParamRef(), B1);
  B1->SetName(u"Z"); // B's rename: B2 holds its own value again
  EXPECT_EQ(B2->ParamRef(), B2);
  EXPECT_EQ(A2->ParamRef(), A1);

  B2->SetAsInteger(7);
  A.RemoveParam(A1); // A2 is the first of its name in A now
  EXPECT_EQ(A2->ParamRef(), A2);
  B.AddParam(A1); // A1 ("X") now stands after B2 ("x") in B: it shares B2's value
  EXPECT_EQ(A1->ParamRef(), B2);
  EXPECT_EQ(A1->AsInteger(), 7);
  A2->SetIndex(0);
  EXPECT_EQ(A1->ParamRef(), B2);
}

// Lookups in a longer list go through the name index once a name is looked
// up twice between two changes: it finds what the plain scan finds (the
// first parameter whose name matches, letter case aside, in the locale),
// also for names the index does not hold (not plain ASCII), after renames,
// moves and removals.
TEST(ParamsTest, IndexedLookupFindsWhatTheScanFinds) {
  TParams Params;
  for (const char16_t* Name :
       {u"id", u"Name", u"ID", u"name_2", u"ＩＤ", u"Größe", u"x1", u"X1", u"", u"_a", u"GRÖSSE",
        u"customer_value_1", u"customer_value_12", u"Id"})
    Params.CreateParam(ftInteger, Name, ptInput);
  const auto Scan = [&](StringView Name) -> TParam* {
    for (int I = 0; I < Params.Count(); ++I) {
      const int Quick = QuickSameName(Params[I]->Name(), Name);
      if (Quick == 1 || (Quick < 0 && AnsiSameText(Params[I]->Name(), Name)))
        return Params[I];
    }
    return nullptr;
  };
  const char16_t* Lookups[] = {u"id",
                               u"iD",
                               u"ＩＤ",
                               u"name",
                               u"NAME_2",
                               u"größe",
                               u"x1",
                               u"X1",
                               u"",
                               u"_A",
                               u"absent",
                               u"CUSTOMER_VALUE_12",
                               u"customer_value_1",
                               u"Ｘ1"};
  const auto CheckAll = [&](const char* Step) {
    for (int Round = 0; Round < 3; ++Round) // the index is made on the second lookup
      for (const char16_t* Name : Lookups)
        EXPECT_EQ(Params.FindParam(Name), Scan(Name)) << Step << ": " << StringToUtf8(Name);
  };
  CheckAll("as made");
  Params[0]->SetName(u"renamed");
  CheckAll("after a rename");
  Params[2]->SetIndex(0);
  CheckAll("after a move");
  Params.Delete(0);
  Params.Delete(Params.Count() - 1);
  CheckAll("after removals");
}

// Building the name index also settles which parameter holds each value:
// a name no other shares holds its own, a name spelt again in another case
// shares the first one's, in a list of plain names alone and in one with a
// name the index does not hold.
TEST(ParamsTest, IndexedListKnowsWhichParameterHoldsEachValue) {
  for (const bool WithOther : {false, true}) {
    TParams Params;
    for (const char16_t* Name : {u"a", u"B", u"c", u"A", u"d", u"e", u"f", u"b", u"g", u"h"})
      Params.CreateParam(ftInteger, Name, ptInput);
    if (WithOther)
      Params.CreateParam(ftInteger, u"Größe", ptInput);
    Params.FindParam(u"absent");
    Params.FindParam(u"absent"); // the second lookup builds the index
    const int Firsts[] = {0, 1, 2, 0, 4, 5, 6, 1, 8, 9, 10};
    for (int I = 0; I < Params.Count(); ++I)
      EXPECT_EQ(Params[I]->ParamRef(), Params[Firsts[I]]) << WithOther << " " << I;
    Params[3]->SetAsInteger(5);
    Params[2]->SetAsInteger(6);
    EXPECT_EQ(Params[0]->AsInteger(), 5);
    EXPECT_TRUE(Params[4]->IsNull());
    EXPECT_EQ(Params[2]->AsInteger(), 6);
  }
}

// A statement's rebuild: the old parameters move aside (TakeParams) and
// give their values by name to new ones. Whether the names stand the same
// place by place or not, each new parameter gets the value of the first old
// one of its name, and same-named new ones share it; moved parameters keep
// sharing as they did.
TEST(ParamsTest, RebuildKeepsValuesByName) {
  struct Case {
    std::vector<const char16_t*> Old, New;
    std::vector<int> Values; // of the new ones; 0 for none
  };
  const std::vector<const char16_t*> Ten = {u"a", u"b", u"c", u"d", u"e",
                                            u"f", u"g", u"h", u"i", u"j"};
  const Case Cases[] = {
      {Ten, Ten, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {Ten, {u"j", u"b", u"x"}, {10, 2, 0}},
      {{u"a", u"b", u"A", u"c"}, {u"a", u"b", u"A", u"c"}, {1, 2, 1, 4}},
      {{u"a", u"B"}, {u"a", u"b"}, {1, 2}},
      {{u"a", u"b"}, {u"a", u"b", u"a"}, {1, 2, 1}},
      {{u"a", u"b", u"c"}, {u"a", u"b"}, {1, 2}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Values));
    TParams Current;
    for (const char16_t* Name : C.Old)
      Current.CreateParam(ftUnknown, Name, ptInput);
    // The first of each name holds the value its place gives.
    for (int I = 0; I < Current.Count(); ++I)
      if (Current[I]->ParamRef() == Current[I])
        Current[I]->SetAsInteger(I + 1);
    TParams Old;
    Old.TakeParams(&Current);
    EXPECT_EQ(Current.Count(), 0);
    ASSERT_EQ(Old.Count(), static_cast<int>(C.Old.size()));
    for (int I = 0; I < Old.Count(); ++I) {
      EXPECT_EQ(Old[I]->Name(), C.Old[static_cast<size_t>(I)]);
      EXPECT_EQ(Old[I]->ParamRef(), Old.FindParam(Old[I]->Name()));
    }
    for (const char16_t* Name : C.New)
      Current.CreateParam(ftUnknown, Name, ptInput);
    Current.AssignValues(&Old);
    for (int I = 0; I < Current.Count(); ++I) {
      SCOPED_TRACE(I);
      const int Expected = C.Values[static_cast<size_t>(I)];
      EXPECT_EQ(Current[I]->IsNull(), Expected == 0);
      if (Expected) {
        EXPECT_EQ(Current[I]->AsInteger(), Expected);
      }
      EXPECT_EQ(Current[I]->Name(), C.New[static_cast<size_t>(I)]) << "the spelling stays";
      EXPECT_EQ(Current[I]->ParamRef(), Current.FindParam(Current[I]->Name()));
    }
    if (Current.Count() > 0) { // a value written now reaches every parameter of the name
      Current[0]->SetAsInteger(99);
      for (int I = 0; I < Current.Count(); ++I)
        if (AnsiSameText(Current[I]->Name(), Current[0]->Name())) {
          EXPECT_EQ(Current[I]->AsInteger(), 99);
        }
    }
  }
}

TEST(ParamsTest, LookupsCopiesAndComparisons) {
  auto OwnerHolder = MakeObject<TComponent>(nullptr);
  TComponent& Owner = *OwnerHolder;
  Owner.SetName(u"Query1");
  TParams Params(&Owner);
  EXPECT_EQ(Params.GetOwner(), &Owner);
  Params.CreateParam(ftInteger, u"A", ptInput)->SetAsInteger(1);
  Params.CreateParam(ftString, u"B", ptOutput);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Params.ParamByName(u"Z"); },
                                          u"Query1: Parameter 'Z' not found");
  EXPECT_EQ(Params.FindParam(u"Z"), nullptr);

  TParams Source;
  Source.CreateParam(ftUnknown, u"b", ptInput)->SetAsString(u"text");
  Source.CreateParam(ftUnknown, u"C", ptInput)->SetAsInteger(9);
  Params.AssignValues(&Source);
  EXPECT_EQ(Params.ParamByName(u"B")->AsString(), u"text");
  EXPECT_EQ(Params.ParamByName(u"B")->ParamType(), ptOutput) << "a direction stays";
  EXPECT_EQ(Params.Count(), 2) << "names absent here are skipped";

  const Variant Values = Params.ParamValues(u"A;B");
  EXPECT_EQ(VarArrayGet(Values, 0).AsInteger(), 1);
  EXPECT_EQ(VarArrayGet(Values, 1).AsString(), u"text");
  Params.SetParamValues(u"A; B", VarArrayOf({2, u"two"}));
  EXPECT_EQ(Params.ParamByName(u"A")->AsInteger(), 2);

  TParams Copy;
  Copy.Assign(&Params);
  EXPECT_TRUE(Copy.IsEqual(&Params));
  Copy.Items(0)->SetAsInteger(3);
  EXPECT_FALSE(Copy.IsEqual(&Params));
  std::vector<TParam*> List;
  Copy.GetParamList(List, u"B;A");
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0]->Name(), u"B");
}

TEST(ParamsTest, FieldsAndParametersExchangeValues) {
  auto DSHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& DS = *DSHolder;
  DS.FieldDefs()->Add(u"CODE", ftString, 4);
  DS.FieldDefs()->Items(0)->SetAttributes({faFixed});
  DS.FieldDefs()->Add(u"QTY", ftInteger);
  DS.Open();
  DS.AppendRecord({u"ab", Null()});

  TParams Params;
  TParam* P = Params.CreateParam(ftUnknown, u"X", ptInput);
  P->AssignField(DS.FieldByName(u"CODE"));
  EXPECT_EQ(P->Name(), u"CODE");
  EXPECT_EQ(P->DataType(), ftFixedChar);
  EXPECT_EQ(P->AsString(), u"ab");
  P->Assign(DS.FieldByName(u"QTY"));
  EXPECT_EQ(P->DataType(), ftInteger);
  EXPECT_TRUE(P->IsNull());

  P->SetAsInteger(12);
  DS.Edit();
  DS.FieldByName(u"QTY")->Assign(P);
  DS.Post();
  EXPECT_EQ(DS.FieldByName(u"QTY")->AsInteger(), 12);
}

} // namespace
} // namespace renovo
