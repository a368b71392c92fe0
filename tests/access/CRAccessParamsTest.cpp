// Tests of the parameter descriptors: their state, single values and arrays
// of values, object values with their references, encryption, and the
// list's lookups.
#include "access/CRAccess.h"
#include "core/Blobs.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace renovo {
namespace {

// A descriptor freed through its teardown.
TObjectPtr<TParamDesc> NewParam(uint16_t DataType = dtInt32) {
  auto P = MakeObject<TParamDesc>();
  P->SetDataType(DataType);
  return P;
}

// What an encryptor was given, and what it hands back.
struct TEncryptorCall {
  std::vector<uint8_t> Data;
  uint16_t Mode = 0;
};

TEncryptionMethod RecordingEncryptor(std::vector<TEncryptorCall>& Calls, Variant Result,
                                     uint32_t ResultLength) {
  return [&Calls, Result, ResultLength](const uint8_t* Data, uint16_t Mode, uint32_t& Length) {
    Calls.push_back({std::vector<uint8_t>(Data, Data + Length), Mode});
    Length = ResultLength;
    return Result;
  };
}

std::vector<uint8_t> Bytes(std::string_view S) {
  return std::vector<uint8_t>(S.begin(), S.end());
}

Variant ByteArray(std::initializer_list<uint8_t> Values) {
  Variant V = VarArrayCreate(0, static_cast<int>(Values.size()) - 1, varByte);
  int I = 0;
  for (uint8_t B : Values)
    VarArrayPut(V, Variant(B), I++);
  return V;
}

TEST(CRAccessParamsTest, DescriptorCases) {
  struct Case {
    const char* Name;
    std::function<void(TParamDesc&)> Run;
  };
  const Case Cases[] = {
      {"new descriptor",
       [](TParamDesc& P) {
         EXPECT_TRUE(P.GetNull());
         EXPECT_TRUE(P.GetIsBound());
         EXPECT_EQ(P.GetArraySize(), 1);
         EXPECT_EQ(P.GetParamType(), pdUnknown);
         EXPECT_TRUE(P.GetItemPtr(0)->IsEmpty());
         EXPECT_TRUE(P.GetItemNull(0));
         P.SetValue(Variant(42));
         EXPECT_EQ(P.GetItemPtr(0)->AsInteger(), 42);
         EXPECT_FALSE(P.GetItemNull(0));
         ExpectThrowsWithMessage<ERangeError>([&] { P.GetItemPtr(1); },
                                              u"Array index out of range");
       }},
      {"array of 3",
       [](TParamDesc& P) {
         P.SetValue(VarArrayOf({Variant(1), Null(), Variant(3)}));
         EXPECT_EQ(P.GetArraySize(), 3);
         EXPECT_FALSE(P.GetNull());
         for (int I : {0, 2})
           EXPECT_EQ(P.GetItemPtr(I)->AsInteger(), I + 1);
         EXPECT_TRUE(P.GetItemNull(1));
         EXPECT_FALSE(P.GetItemNull(2));
         const std::function<void(int)> Checked[] = {
             [&](int I) { P.GetItemPtr(I); },
             [&](int I) { P.GetItemValue(I); },
             [&](int I) { P.SetItemValue(I, Variant(1)); },
             [&](int I) { P.GetItemNull(I); },
             [&](int I) { P.SetItemObject(I, nullptr); },
         };
         for (const auto& Body : Checked)
           for (int Bad : {-1, 3})
             ExpectThrowsWithMessage<ERangeError>([&] { Body(Bad); }, u"Array index out of range");
         P.SetItemValue(1, Variant(20));
         EXPECT_EQ(VarArrayGet(P.GetValue(), 1).AsInteger(), 20);
       }},
      {"empty variant and empty string",
       [](TParamDesc& P) {
         P.SetDataType(dtWStr);
         P.SetValue(Variant());
         EXPECT_TRUE(P.GetNull());
         P.SetValue(Variant(String()));
         EXPECT_FALSE(P.GetNull());
         P.SetValue(Null());
         EXPECT_TRUE(P.GetNull());
       }},
      {"low bound 1",
       [](TParamDesc& P) {
         Variant A = VarArrayCreate(1, 3, varVariant);
         for (int I = 1; I <= 3; ++I)
           VarArrayPut(A, Variant(I * 10), I);
         P.SetValue(A);
         EXPECT_EQ(P.GetArraySize(), 3);
         EXPECT_EQ(P.GetItemValue(0).AsInteger(), 10);
         EXPECT_EQ(P.GetItemValue(2).AsInteger(), 30);
         // A one-element array is a plain value.
         Variant One = VarArrayCreate(5, 5, varVariant);
         VarArrayPut(One, Null(), 5);
         P.SetValue(One);
         EXPECT_EQ(P.GetArraySize(), 1);
         EXPECT_TRUE(P.GetNull());
       }},
      {"the caller's array gone before binding",
       [](TParamDesc& P) {
         P.SetDataType(dtWStr);
         {
           Variant Values = VarArrayOf({Variant(u"first"), Variant(u"second")});
           P.SetValue(Values);
           VarArrayPut(Values, Variant(u"changed"), 1);
         }
         EXPECT_EQ(P.GetItemPtr(1)->AsString(), u"second");
         EXPECT_EQ(P.GetItemValue(0).AsString(), u"first");
       }},
      {"array size changes keep what they reach",
       [](TParamDesc& P) {
         P.SetValue(Variant(7));
         P.SetArraySize(3);
         EXPECT_EQ(P.GetItemValue(0).AsInteger(), 7);
         EXPECT_TRUE(P.GetItemNull(2));
         P.SetItemValue(2, Variant(9));
         P.SetArraySize(1);
         EXPECT_EQ(P.GetValue().AsInteger(), 7);
         EXPECT_FALSE(P.GetNull());
         P.SetValue(VarArrayOf({Variant(1), Variant(2)}));
         P.Clear();
         EXPECT_EQ(P.GetArraySize(), 1);
         EXPECT_EQ(P.GetValue().AsInteger(), 1);
       }},
      {"null flag",
       [](TParamDesc& P) {
         P.SetValue(Variant(5));
         P.SetNull(false); // a value stays
         EXPECT_EQ(P.GetValue().AsInteger(), 5);
         P.SetNull(true);
         EXPECT_TRUE(P.GetValue().IsNull());
         P.SetNull(false);
         EXPECT_TRUE(P.GetValue().IsEmpty());
         EXPECT_FALSE(P.GetNull());
         P.SetItemNull(0, true);
         EXPECT_TRUE(P.GetNull());
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = NewParam();
    C.Run(*P);
  }
}

TEST(CRAccessParamsTest, Encryption) {
  struct Case {
    const char* Name;
    uint16_t DataType;
    Variant Value;
    std::vector<uint8_t> Handed; // the bytes the encryptor gets
    uint16_t Mode;
  };
  const Case Cases[] = {
      {"8-bit text", dtAStr, Variant(u"abc"), Bytes("abc"), dtAStr},
      {"8-bit text in the heap", dtExtAStr, Variant(12), Bytes("12"), dtAStr},
      {"UTF-16 text, length in bytes", dtExtWStr, Variant(u"ab"), {'a', 0, 'b', 0}, dtWStr},
      {"byte array", dtVarBytes, ByteArray({0, 1, 255}), {0, 1, 255}, dtBytes},
      {"bytes of text", dtBytes, Variant(u"xy"), Bytes("xy"), dtBytes},
      {"large value given plainly", dtWideMemo, Variant(u"memo"), Bytes("memo"), dtBytes},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TEncryptorCall> Calls;
    auto P = NewParam(C.DataType);
    P->SetEncryptor(RecordingEncryptor(Calls, Variant(u"sealed"), 6));
    P->SetValue(C.Value);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Data, C.Handed);
    EXPECT_EQ(Calls[0].Mode, C.Mode);
    EXPECT_EQ(P->GetValue().AsString(), u"sealed");

    // An encryptor that reports length 0 leaves the value as given.
    auto Plain = NewParam(C.DataType);
    Plain->SetEncryptor(RecordingEncryptor(Calls, Variant(u"sealed"), 0));
    Plain->SetValue(C.Value);
    EXPECT_TRUE(VarIsArray(C.Value) ? VarIsArray(Plain->GetValue()) : Plain->GetValue() == C.Value);
  }

  std::vector<TEncryptorCall> Calls;
  auto P = NewParam(dtInt32);
  P->SetEncryptor(RecordingEncryptor(Calls, Variant(u"sealed"), 6));
  ExpectThrowsWithMessage<EEncryptorError>([&] { P->SetValue(Variant(1)); },
                                           u"Data type cannot be encrypted: 9");
  // Null passes unchanged, whatever the type.
  P->SetValue(Null());
  EXPECT_TRUE(P->GetNull());
  // Array elements are encrypted one by one.
  P->SetDataType(dtAStr);
  P->SetValue(VarArrayOf({Variant(u"a"), Null(), Variant(u"c")}));
  EXPECT_EQ(Calls.size(), 2u);
  EXPECT_EQ(P->GetItemValue(2).AsString(), u"sealed");
  EXPECT_TRUE(P->GetItemNull(1));

  // The value encryptor itself: what is stored decrypts to what was given.
  TCREncryptor Encryptor(nullptr);
  Encryptor.SetPassword(u"secret");
  auto W = NewParam(dtWStr);
  W->SetEncryptor(TCREncryptorUtils::Encryptor(&Encryptor));
  W->SetValue(Variant(u"plain text"));
  String Stored = W->GetValue().AsString();
  EXPECT_NE(Stored, u"plain text");
  uint32_t Length = 0;
  TCRDecryptedDataType Kind;
  Encryptor.DecryptValue(Stored.data(), dtWStr, Length, Kind);
  EXPECT_EQ(Kind, ddtDecrypted);
  EXPECT_EQ(String(Stored.data(), Length / 2), u"plain text");
}

TEST(CRAccessParamsTest, ObjectValues) {
  TBlob* Blob = new TBlob();
  TSharedRef<TBlob> Hold(Blob);
  Blob->SetAsAnsiString("contents");

  {
    auto P = NewParam(dtBlob);
    EXPECT_TRUE(P->IsObjectValue());
    // No reference is taken for the plain object value.
    P->SetObject(Blob);
    EXPECT_EQ(Blob->RefCount(), 1);
    EXPECT_EQ(P->GetObject(), Blob);
    P->SetNull(false);
    EXPECT_FALSE(P->GetItemNull(0));

    // Elements given objects hold a reference until they change.
    P->SetArraySize(2);
    P->SetItemObject(1, Blob);
    EXPECT_EQ(Blob->RefCount(), 2);
    EXPECT_EQ(P->GetItemObject(1), Blob);
    P->SetItemObject(1, Blob);
    EXPECT_EQ(Blob->RefCount(), 2);
    P->SetItemObject(1, nullptr);
    EXPECT_EQ(Blob->RefCount(), 1);
    EXPECT_TRUE(P->GetItemNull(1));
    P->SetItemObject(1, Blob);
    EXPECT_FALSE(P->GetItemNull(1));
  }
  // The descriptor gave its reference back when it went.
  EXPECT_EQ(Blob->RefCount(), 1);

  {
    auto P = NewParam(dtBlob);
    P->SetArraySize(2);
    TBlob* Empty = new TBlob();
    P->SetItemObject(0, Empty);
    Empty->Release(); // the descriptor's reference keeps it
    EXPECT_TRUE(P->GetItemNull(0));
    P->SetItemObject(1, Blob);
    P->SetItemNull(1, true); // clears the blob in place
    EXPECT_TRUE(Blob->IsNull());
    EXPECT_EQ(P->GetItemObject(1), Blob);
  }
  Blob->SetAsAnsiString("contents");

  // Encrypted: a new blob of the same kind holds the result; the given one
  // stays as it was.
  std::vector<TEncryptorCall> Calls;
  for (const auto& [DataType, Unicode, Mode] :
       {std::tuple{dtBlob, false, dtBytes}, std::tuple{dtMemo, false, dtMemo},
        std::tuple{dtWideMemo, true, dtWideMemo}}) {
    SCOPED_TRACE(DataType);
    TBlob* Source = new TBlob(Unicode);
    TSharedRef<TBlob> HoldSource(Source);
    Source->SetAsString(u"abc");
    auto P = NewParam(DataType);
    Calls.clear();
    P->SetEncryptor(RecordingEncryptor(Calls, ByteArray({9, 8, 7, 6}), 4));
    P->SetObject(Source);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Mode, Mode);
    EXPECT_EQ(Calls[0].Data, Source->AsBytes());
    auto* Stored = static_cast<TBlob*>(P->GetObject());
    ASSERT_NE(Stored, Source);
    EXPECT_EQ(Stored->IsUnicode(), Unicode);
    EXPECT_EQ(Stored->AsBytes(), (TBytes{9, 8, 7, 6}));
    EXPECT_EQ(Source->AsString(), u"abc");
    EXPECT_EQ(Source->RefCount(), 1);
    // Again: the previous copy is given back (the sanitizers see a leak
    // otherwise).
    P->SetObject(Source);
    EXPECT_NE(P->GetObject(), Source);
  }
  auto P = NewParam(dtBlob);
  P->SetEncryptor(RecordingEncryptor(Calls, ByteArray({1}), 0));
  P->SetObject(Blob);
  EXPECT_EQ(P->GetObject(), Blob); // nothing reported: stored as given
  P->SetDataType(dtObject);
  ExpectThrowsWithMessage<EEncryptorError>([&] { P->SetObject(Blob); },
                                           u"Data type cannot be encrypted: 34");
}

TEST(CRAccessParamsTest, ListAndCopies) {
  TParamDescs List;
  for (const char16_t* Name : {u"id", u"Name", u"name"}) {
    auto* P = new TParamDesc();
    P->SetName(Name);
    List.Add(P);
  }
  EXPECT_EQ(List.FindParam(u"ID"), List.GetItems(0));
  EXPECT_EQ(List.ParamByName(u"NAME"), List.GetItems(1));
  EXPECT_EQ(List.FindParam(u"missing"), nullptr);
#if RENOVO_ASSERTIONS
  ExpectAssertion([&] { List.ParamByName(u"missing"); }, u"Assertion failure");
#endif

  // Assign copies the description and the flags, not the value.
  TParamDesc* Source = List.GetItems(1);
  Source->SetDataType(dtWStr);
  Source->SetSubDataType(4);
  Source->SetParamType(pdInputOutput);
  Source->SetSize(30);
  Source->SetScale(2);
  Source->SetIsBound(false);
  Source->SetConvertEOL(true);
  Source->SetNational(true);
  Source->SetValue(VarArrayOf({Variant(1), Variant(2)}));
  auto Copy = NewParam();
  Copy->Assign(Source);
  EXPECT_EQ(Copy->GetName(), u"Name");
  EXPECT_EQ(Copy->GetDataType(), dtWStr);
  EXPECT_EQ(Copy->GetSubDataType(), 4);
  EXPECT_EQ(Copy->GetParamType(), pdInputOutput);
  EXPECT_EQ(Copy->GetSize(), 30);
  EXPECT_EQ(Copy->GetScale(), 0);
  EXPECT_FALSE(Copy->GetIsBound());
  EXPECT_TRUE(Copy->GetConvertEOL());
  EXPECT_TRUE(Copy->GetNational());
  EXPECT_FALSE(Copy->GetNull());
  EXPECT_EQ(Copy->GetArraySize(), 1);
  EXPECT_TRUE(Copy->GetValue().IsEmpty());
  EXPECT_EQ(Copy->GetMaxStringSize(MakeObject<TCRConnection>().get()), 0);

  // Position records copy field by field.
  TDAParamsInfo Infos;
  TDAParamInfo* A = Infos.Add();
  A->ParamName = u"a";
  A->ParamRef = Source;
  A->Old = true;
  A->ParamType = pdOutput;
  A->StartPosition = 3;
  A->EndPosition = 4;
  TDAParamInfo* B = Infos.Add();
  B->Assign(A);
  EXPECT_EQ(B->ParamName, u"a");
  EXPECT_EQ(B->ParamRef, Source);
  EXPECT_TRUE(B->Old);
  EXPECT_EQ(B->ParamType, pdOutput);
  EXPECT_EQ(B->StartPosition, 3);
  EXPECT_EQ(B->EndPosition, 4);
  TCollectionItem Other;
  EXPECT_THROW(Other.Assign(A), EConvertError);
}

} // namespace
} // namespace renovo
