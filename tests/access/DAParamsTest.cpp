// Tests of the components' parameters: type inference, arrays of values and
// their element accessors, blob and memo values, copying, streaming of the
// extended data type and lookup by name.
#include "access/DAParams.h"

#include "access/CRAccess.h"
#include "core/Blobs.h"
#include "rtl/Components.h"
#include "rtl/FieldClasses.h"
#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace renovo {
namespace {

const char16_t* const SSingle = u"Can not access a DML array as a single value";
const char16_t* const SDifferent = u"The parameter has different data type";
const char16_t* const SOutOfRange = u"Array index out of range";

// The value of element I as the table writes it: Null for a null element.
Variant ElementValue(TDAParam* P, int I) {
  TDAParamValue* V = P->Values(I);
  return V->IsNull() ? Null() : V->Value();
}

TEST(DAParamsTest, ValueTable) {
  struct Case {
    const char* Name;
    std::function<void(TDAParam*)> Act;
    TFieldType Type;
    int Count;
    std::vector<Variant> Values; // element by element; Null for a null one
    const char16_t* Message;     // the error Act raises, or nullptr
  };
  const Case Cases[] = {
      {"integer",
       [](TDAParam* P) { P->SetValue(Variant(int32_t(5))); },
       ftInteger,
       1,
       {int32_t(5)},
       nullptr},
      {"unicode string",
       [](TDAParam* P) { P->SetValue(Variant(u"text")); },
       ftWideString,
       1,
       {u"text"},
       nullptr},
      {"currency",
       [](TDAParam* P) { P->SetValue(Variant(Currency(1.5))); },
       ftBCD,
       1,
       {Currency(1.5)},
       nullptr},
      {"unsigned 64-bit",
       [](TDAParam* P) { P->SetValue(Variant(18446744073709551615ull)); },
       ftUnknown,
       1,
       {18446744073709551615ull},
       nullptr},
      {"Value keeps the type and the text",
       [](TDAParam* P) {
         P->SetDataType(ftInteger);
         P->SetValue(Variant(u"12"));
       },
       ftInteger,
       1,
       {u"12"},
       nullptr},
      {"AsString retypes",
       [](TDAParam* P) {
         P->SetAsInteger(3);
         P->SetAsString(u"12");
       },
       ftWideString,
       1,
       {u"12"},
       nullptr},
      {"[1, '2']",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(1), u"2"}));
       },
       ftInteger,
       2,
       {int32_t(1), int32_t(2)},
       nullptr},
      {"typed array with Null elements",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({Null(), Null(), int32_t(7)}));
       },
       ftInteger,
       3,
       {Null(), Null(), int32_t(7)},
       nullptr},
      {"ValueCount 3 keeps the single value",
       [](TDAParam* P) {
         P->SetAsWideString(u"x");
         P->SetValueCount(3);
       },
       ftWideString,
       3,
       {u"x", Null(), Null()},
       nullptr},
      {"ValueCount back to 1",
       [](TDAParam* P) {
         P->SetAsWideString(u"x");
         P->SetValueCount(3);
         P->SetValueCount(1);
       },
       ftWideString,
       1,
       {u"x"},
       nullptr},
      {"ValueCount 0 counts as 1",
       [](TDAParam* P) { P->SetValueCount(0); },
       ftUnknown,
       1,
       {Null()},
       nullptr},
      {"AsInteger makes an array single-valued",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(4), int32_t(5)}));
         P->SetAsInteger(1);
       },
       ftInteger,
       1,
       {int32_t(1)},
       nullptr},
      {"element AsSmallInt on ftLargeint",
       [](TDAParam* P) {
         P->SetDataType(ftLargeint);
         P->SetValueCount(2);
         P->Values(1)->SetAsSmallInt(1);
       },
       ftLargeint,
       2,
       {Null(), int32_t(1)},
       nullptr},
      {"element AsString on an untyped array",
       [](TDAParam* P) {
         P->SetValueCount(2);
         P->Values(0)->SetAsString(u"a");
       },
       ftWideString,
       2,
       {u"a", Null()},
       nullptr},
      {"element AsWord on ftInteger",
       [](TDAParam* P) {
         P->SetDataType(ftInteger);
         P->SetValueCount(2);
         P->Values(0)->SetAsWord(9);
       },
       ftInteger,
       2,
       {int32_t(9), Null()},
       nullptr},
      {"element AsSingle on ftFloat",
       [](TDAParam* P) {
         P->SetDataType(ftFloat);
         P->SetValueCount(2);
         P->Values(1)->SetAsSingle(0.5f);
       },
       ftFloat,
       2,
       {Null(), 0.5},
       nullptr},
      {"element memos",
       [](TDAParam* P) {
         P->SetValueCount(2);
         P->Values(0)->SetAsMemo(u"long");
         P->Values(1)->SetAsMemo(u"text");
       },
       ftMemo,
       2,
       {u"long", u"text"},
       nullptr},
      // Refusals: the array and its values stay as they were.
      {"[1, 'a']",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(1), u"a"}));
       },
       ftInteger,
       2,
       {int32_t(1), Null()},
       u"Could not convert variant of type (UnicodeString) into type "
       u"(Integer)"},
      {"element AsSmallInt on ftFloat",
       [](TDAParam* P) {
         P->SetDataType(ftFloat);
         P->SetValueCount(2);
         P->Values(0)->SetAsSmallInt(1);
       },
       ftFloat,
       2,
       {Null(), Null()},
       SDifferent},
      {"element AsBoolean on ftString",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({u"a", u"b"}));
         P->Values(0)->SetAsBoolean(true);
       },
       ftWideString,
       2,
       {u"a", u"b"},
       SDifferent},
      {"element AsBlob on ftInteger",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(1), int32_t(2)}));
         P->Values(0)->SetAsBlob(TBytes{1});
       },
       ftInteger,
       2,
       {int32_t(1), int32_t(2)},
       SDifferent},
      {"Values[3] of three",
       [](TDAParam* P) {
         P->SetValueCount(3);
         P->Values(3);
       },
       ftUnknown,
       3,
       {Null(), Null(), Null()},
       SOutOfRange},
      {"Values[-1]", [](TDAParam* P) { P->Values(-1); }, ftUnknown, 1, {Null()}, SOutOfRange},
      {"AsInteger of two values",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(4), int32_t(5)}));
         (void)P->AsInteger();
       },
       ftInteger,
       2,
       {int32_t(4), int32_t(5)},
       SSingle},
      {"AsString of two values",
       [](TDAParam* P) {
         P->SetValue(VarArrayOf({int32_t(4), int32_t(5)}));
         (void)P->AsString();
       },
       ftInteger,
       2,
       {int32_t(4), int32_t(5)},
       SSingle},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDAParams Params;
    auto* P = static_cast<TDAParam*>(Params.Add());
    P->SetName(u"P");
    if (C.Message)
      ExpectThrowsWithMessage<Exception>([&] { C.Act(P); }, C.Message);
    else
      C.Act(P);
    EXPECT_EQ(P->DataType(), C.Type);
    ASSERT_EQ(P->ValueCount(), C.Count);
    for (int I = 0; I < C.Count; ++I) {
      SCOPED_TRACE(I);
      const Variant Got = ElementValue(P, I);
      const Variant& Want = C.Values[static_cast<size_t>(I)];
      EXPECT_EQ(VarType(Got), VarType(Want));
      EXPECT_TRUE(Got == Want) << StringToUtf8(VarToStr(Got));
    }
  }
}

TEST(DAParamsTest, ArrayElementsReadAsTheirKind) {
  TDAParams Params;
  auto* P = static_cast<TDAParam*>(Params.Add());
  P->SetValue(VarArrayOf({Null(), Null(), int32_t(7)}));
  // Null elements read as null and as the integer 0; an array is never null.
  EXPECT_TRUE(P->Values(0)->IsNull());
  EXPECT_EQ(P->Values(0)->AsInteger(), 0);
  EXPECT_EQ(P->Values(2)->AsInteger(), 7);
  EXPECT_EQ(P->Values(2)->AsString(), u"7");
  EXPECT_FALSE(P->IsNull());
  P->SetValueCount(2);
  EXPECT_TRUE(P->Values(1)->IsNull());
  EXPECT_FALSE(P->IsNull()); // all null, still an array

  // The element kind of the setter on an accepted type.
  P->SetDataType(ftLargeint);
  P->Values(0)->SetAsSmallInt(1);
  EXPECT_EQ(VarType(P->Values(0)->Value()), varInteger);
  P->Values(1)->SetAsLargeInt(int64_t(1) << 40);
  EXPECT_EQ(VarType(P->Values(1)->Value()), varInt64);
  EXPECT_EQ(P->Values(1)->AsLargeInt(), int64_t(1) << 40);
  // The whole value is a copy of the array.
  const Variant All = P->Value();
  ASSERT_TRUE(VarIsArray(All));
  EXPECT_EQ(VarArrayHighBound(All, 1), 1);
}

TEST(DAParamsTest, BlobAndMemoValues) {
  TDAParams Params;
  auto* P = static_cast<TDAParam*>(Params.Add());

  // Bytes with zeros arrive whole, through both setters.
  const TBytes Bytes = {0x41, 0x00, 0x42, 0x00, 0x00, 0xFF};
  P->SetBlobData(Bytes);
  EXPECT_EQ(P->DataType(), ftBlob);
  EXPECT_EQ(P->AsBlobRef()->AsBytes(), Bytes);
  P->SetBlobData(Bytes.data(), 3);
  EXPECT_EQ(P->AsBytes(), (TBytes{0x41, 0x00, 0x42}));
  P->SetAsBlob(Bytes);
  EXPECT_EQ(P->AsBytes(), Bytes);

  // Clear keeps the type and the object and empties it.
  TBlob* Blob = P->AsBlobRef();
  P->Clear();
  EXPECT_EQ(P->DataType(), ftBlob);
  EXPECT_EQ(P->AsBlobRef(), Blob);
  EXPECT_TRUE(P->IsNull());

  // A UTF-16 blob makes a wide memo, an 8-bit one a memo; the blob is shared.
  TSharedRef<TBlob> Wide(new TBlob(/*IsUnicode=*/true));
  Wide->SetAsWideString(u"wide \u00e9");
  P->SetAsMemoRef(Wide.Get());
  EXPECT_EQ(P->DataType(), ftWideMemo);
  EXPECT_EQ(P->AsMemoRef(), Wide.Get());
  EXPECT_EQ(Wide->RefCount(), 2);
  EXPECT_EQ(P->AsString(), u"wide \u00e9");
  TSharedRef<TBlob> Narrow(new TBlob());
  P->SetAsMemoRef(Narrow.Get());
  EXPECT_EQ(P->DataType(), ftMemo);
  EXPECT_EQ(Wide->RefCount(), 1);

  // A value set on the blob type goes into the blob; a value before the
  // type change goes.
  P->SetAsMemo(u"memo");
  EXPECT_EQ(P->Value(), Variant(u"memo"));
  P->SetDataType(ftInteger);
  EXPECT_TRUE(P->IsNull());
  EXPECT_EQ(Narrow->RefCount(), 1);

  // A blob moves into element 0 and back with the value count.
  P->SetAsBlob(Bytes);
  TBlob* Before = P->AsBlobRef();
  P->SetValueCount(2);
  EXPECT_EQ(P->Values(0)->AsBlobRef(), Before);
  EXPECT_EQ(P->Values(0)->AsBlob(), Bytes);
  EXPECT_TRUE(P->Values(1)->IsNull());
  P->SetValueCount(1);
  EXPECT_EQ(P->AsBlobRef(), Before);
  EXPECT_EQ(P->AsBytes(), Bytes);
}

TEST(DAParamsTest, LoadsBlobsFromStreamsAndFiles) {
  std::mt19937 Random(51);
  TBytes Bytes(70000);
  for (uint8_t& B : Bytes)
    B = static_cast<uint8_t>(Random() % 4 == 0 ? 0 : Random());
  TTempDir Dir;
  const String FileName = Dir.Path() + u"/blob.bin";
  {
    TFileStream File(FileName, fmCreate);
    File.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  }
  TDAParams Params;
  auto* P = static_cast<TDAParam*>(Params.Add());
  P->LoadFromFile(FileName, ftBlob);
  EXPECT_EQ(P->DataType(), ftBlob);
  EXPECT_EQ(P->AsBytes(), Bytes);

  TMemoryStream Stream;
  Stream.WriteBuffer("abc", 3);
  P->LoadFromStream(Stream, ftMemo); // read from its start whatever its position
  EXPECT_EQ(P->DataType(), ftMemo);
  EXPECT_EQ(P->AsString(), u"abc");
  ExpectThrowsWithMessage<EDatabaseError>([&] { P->LoadFromStream(Stream, ftString); },
                                          u"Data type is not supported");
  EXPECT_EQ(P->AsString(), u"abc");
}

TEST(DAParamsTest, AssignsFromParamsAndFields) {
  TDAParams Params;
  auto* A = static_cast<TDAParam*>(Params.Add());
  auto* B = static_cast<TDAParam*>(Params.Add());
  A->SetName(u"A");
  A->SetParamType(ptInputOutput);
  A->SetValue(VarArrayOf({int32_t(1), int32_t(2), int32_t(3)}));
  A->SetSize(10);
  A->SetNational(true);
  B->Assign(A);
  EXPECT_EQ(B->Name(), u"A");
  EXPECT_EQ(B->ParamType(), ptInputOutput);
  EXPECT_EQ(B->DataType(), ftInteger);
  ASSERT_EQ(B->ValueCount(), 3);
  EXPECT_EQ(B->Values(2)->AsInteger(), 3);
  EXPECT_EQ(B->Size(), 10);
  EXPECT_TRUE(B->National());

  // A blob is shared, not copied.
  A->SetValueCount(1);
  A->SetAsMemo(u"shared");
  B->SetName(u"B");
  B->Assign(A);
  EXPECT_EQ(B->AsMemoRef(), A->AsMemoRef());
  EXPECT_EQ(A->AsMemoRef()->RefCount(), 2);

  // A memo field of size 255 keeps the memo type; a longer one gives a string.
  struct Case {
    int Size;
    TFieldType Type;
  };
  for (const Case C : {Case{255, ftMemo}, Case{4000, ftString}}) {
    SCOPED_TRACE(C.Size);
    TObjectPtr<TMemoField> Field(new TMemoField(nullptr));
    Field->SetSize(C.Size);
    B->AssignFieldValue(Field.get(), Variant(u"text"));
    EXPECT_EQ(B->DataType(), C.Type);
    EXPECT_EQ(B->AsString(), u"text");
    B->AssignFieldValue(Field.get(), Null());
    EXPECT_TRUE(B->IsNull());
  }
}

// Bytes of a stream, the stream rewound.
void Fill(TMemoryStream& Stream, const std::vector<uint8_t>& Bytes) {
  Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  Stream.SetPosition(0);
}

TEST(DAParamsTest, StreamsTheExtendedDataType) {
  TDAParams Params;
  auto* P = static_cast<TDAParam*>(Params.Add());
  P->SetDataType(ftSingle);
  EXPECT_TRUE(P->IsDataTypeStored());
  P->SetDataType(ftCustomTimeStampOffset);
  EXPECT_TRUE(P->IsExtDataTypeStored());
  TMemoryStream Written;
  P->WriteExtDataType(Written);
  ASSERT_EQ(Written.Size(), 2);
  EXPECT_EQ(static_cast<const uint8_t*>(Written.Memory())[1], 99);

  // Fixtures written by hand: the 8-, 16- and 32-bit forms of code 99.
  const std::vector<std::vector<uint8_t>> Fixtures = {{2, 99}, {3, 99, 0}, {4, 99, 0, 0, 0}};
  for (const auto& Bytes : Fixtures) {
    SCOPED_TRACE(Bytes.size());
    TMemoryStream Stream;
    Fill(Stream, Bytes);
    auto* Q = static_cast<TDAParam*>(Params.Add());
    Q->ReadExtDataType(Stream);
    EXPECT_EQ(Q->DataType(), ftCustomTimeStampOffset);
  }
  // Cut short, or another tag.
  for (const std::vector<uint8_t>& Bytes : {std::vector<uint8_t>{3, 99}, {7, 99}}) {
    TMemoryStream Stream;
    Fill(Stream, Bytes);
    EXPECT_THROW(P->ReadExtDataType(Stream), EReadError);
  }
  // The value is stored while bound and single-valued.
  P->SetAsInteger(1);
  EXPECT_TRUE(P->IsValueStored());
  P->SetValueCount(2);
  EXPECT_FALSE(P->IsValueStored());
}

TEST(DAParamsTest, StreamsTheParamData) {
  TDAParams Params;
  Params.CreateParam(ftInteger, u"I", ptInput)->SetAsInteger(-70000);
  Params.CreateParam(ftUnknown, u"S", ptInput)->SetAsString(u"s\u00e9\u4e2d");
  Params.CreateParam(ftUnknown, u"C", ptInput)->SetValue(Variant(Currency(2.5)));
  const TBytes Bytes = {0, 1, 0, 255};
  Params.CreateParam(ftUnknown, u"B", ptInput)->SetAsBlob(Bytes);
  Params.CreateParam(ftUnknown, u"M", ptInput)->SetAsMemo(u"memo");
  TDAParam* Ext = Params.CreateParam(ftCustomTimeStampOffset, u"X", ptOutput);
  Ext->SetSize(8);
  TDAParam* Unbound = Params.CreateParam(ftInteger, u"U", ptInputOutput);
  Unbound->SetAsInteger(1);
  Unbound->SetBound(false);
  Params.CreateParam(ftInteger, u"A", ptInput)->SetValue(VarArrayOf({1, 2}));

  TMemoryStream Stream;
  Params.WriteParamData(Stream);
  Stream.SetPosition(0);
  TDAParams Read;
  Read.ReadParamData(Stream);
  ASSERT_EQ(Read.Count(), Params.Count());
  for (int I = 0; I < Read.Count(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Read[I]->Name(), Params[I]->Name());
    EXPECT_EQ(Read[I]->DataType(), Params[I]->DataType());
    EXPECT_EQ(Read[I]->ParamType(), Params[I]->ParamType());
    EXPECT_EQ(Read[I]->Size(), Params[I]->Size());
  }
  EXPECT_EQ(Read[0]->AsInteger(), -70000);
  EXPECT_EQ(Read[1]->AsString(), u"s\u00e9\u4e2d");
  EXPECT_EQ(Read[2]->AsCurrency(), Currency(2.5));
  EXPECT_EQ(Read[3]->AsBytes(), Bytes);
  EXPECT_EQ(Read[4]->AsString(), u"memo");
  EXPECT_TRUE(Read[5]->IsNull());
  EXPECT_TRUE(Read[6]->IsNull()); // an unbound value is not stored
  EXPECT_TRUE(Read[7]->IsNull()); // nor an array

  // A stream written by hand: one input parameter A of ftInteger holding 5.
  const std::vector<uint8_t> Fixture = {
      14, 1,                                           // collection, item
      4,  'N', 'a', 'm', 'e', 6,   1,   'A',           // Name 'A'
      8,  'D', 'a', 't', 'a', 'T', 'y', 'p', 'e', 7,   // DataType ftInteger
      9,  'f', 't', 'I', 'n', 't', 'e', 'g', 'e', 'r', //
      9,  'P', 'a', 'r', 'a', 'm', 'T', 'y', 'p', 'e', // ParamType ptInput
      7,  7,   'p', 't', 'I', 'n', 'p', 'u', 't',      //
      5,  'V', 'a', 'l', 'u', 'e', 2,   5,             // Value 5
      0,  0};
  TMemoryStream Hand;
  Fill(Hand, Fixture);
  Read.ReadParamData(Hand);
  ASSERT_EQ(Read.Count(), 1);
  EXPECT_EQ(Read[0]->Name(), u"A");
  EXPECT_EQ(Read[0]->DataType(), ftInteger);
  EXPECT_EQ(Read[0]->ParamType(), ptInput);
  EXPECT_EQ(Read[0]->AsInteger(), 5);
  // Cut anywhere, the stream raises and the list stays.
  for (size_t Cut = 0; Cut < Fixture.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TMemoryStream Short;
    Fill(Short, std::vector<uint8_t>(Fixture.begin(), Fixture.begin() + Cut));
    EXPECT_THROW(Read.ReadParamData(Short), EReadError);
    ASSERT_EQ(Read.Count(), 1);
    EXPECT_EQ(Read[0]->AsInteger(), 5);
  }
}

TEST(DAParamsTest, NamesAndValuesAcrossTextChanges) {
  // Lookup ignores case; of two of one name the first is found and both
  // share one single value.
  TDAParams Params;
  Params.CreateParam(ftUnknown, u"ID", ptInput);
  auto* X1 = Params.CreateParam(ftUnknown, u"X", ptInput);
  auto* X2 = Params.CreateParam(ftUnknown, u"X", ptInput);
  EXPECT_EQ(Params.ParamByName(u"id"), Params[0]);
  EXPECT_EQ(Params.ParamByName(u"x"), X1);
  X2->SetAsInteger(42);
  EXPECT_EQ(X1->AsInteger(), 42);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Params.ParamByName(u"Y"); },
                                          u"Parameter 'Y' not found");
  // Renamed, the second X holds a value of its own; renamed back, it shares
  // the first one's again.
  X2->SetName(u"Y");
  X2->SetAsInteger(7);
  EXPECT_EQ(X1->AsInteger(), 42);
  X2->SetName(u"x");
  EXPECT_EQ(X2->AsInteger(), 42);
  // Names beyond ASCII are compared in the locale.
  auto* Umlaut = Params.CreateParam(ftUnknown, u"\u00c4B_1", ptInput);
  EXPECT_EQ(Params.FindParam(u"\u00e4b_1"), Umlaut);
  EXPECT_EQ(Params.FindParam(u"AB_1"), nullptr);

  // The text changes from A, B to b, C: B's value is found under b.
  TDAParams Old;
  Old.CreateParam(ftInteger, u"A", ptInput)->SetAsInteger(1);
  Old.CreateParam(ftWideString, u"B", ptInput)->SetAsString(u"bee");
  TDAParams New;
  New.CreateParam(ftUnknown, u"b", ptUnknown);
  New.CreateParam(ftUnknown, u"C", ptUnknown);
  New.AssignValues(&Old);
  ASSERT_EQ(New.Count(), 2);
  EXPECT_EQ(New[0]->Name(), u"b");
  EXPECT_EQ(New[0]->AsString(), u"bee");
  EXPECT_EQ(New[0]->ParamType(), ptInput);
  EXPECT_TRUE(New[1]->IsNull());
  EXPECT_EQ(New.FindParam(u"A"), nullptr);

  // The collection's change type and value count.
  New.SetParamsChangeType(ctUserChecked);
  New[1]->SetName(u"D");
  EXPECT_EQ(New.ParamsChangeType(), ctUsers);
  New.SetValueCount(4);
  EXPECT_EQ(New.ValueCount(), 4);
  EXPECT_EQ(New[1]->ValueCount(), 4);
  EXPECT_EQ(TDAParams().ValueCount(), 1);
}

TEST(DAParamsTest, AnArrayAsksTheOwnersConnection) {
  // No owner: nothing is checked. An owner that names no connection source
  // is a bug of that owner: the assertion names its class.
  TDAParams Free;
  Free.CreateParam(ftInteger, u"A", ptInput)->SetValueCount(2);
  EXPECT_EQ(Free.UsedConnection(), nullptr);
  TObjectPtr<TComponent> Owner(new TComponent(nullptr));
  TDAParams Owned(Owner.get());
  TDAParam* P = Owned.CreateParam(ftInteger, u"A", ptInput);
  try {
    P->SetValueCount(2);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& E) {
    EXPECT_NE(E.Message().find(u"TComponent"), String::npos);
  }
  int Asked = 0;
  Owned.SetUsedConnectionFunc([&]() -> TCRConnection* {
    ++Asked;
    return nullptr;
  });
  P->SetValueCount(2);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(P->ValueCount(), 2);
}

} // namespace
} // namespace renovo
