// Tests of the Oracle parameter descriptor: the element sizes and the
// native buffers, indicators, the value objects of the object kinds, data
// types in a UTF-16 environment, the one result per command, the Variant
// inference, fixed-width text, text growing the buffer, and every scalar
// kind through its typed pair and as a Variant.
#include "oracle/provider/OraParamsUni.h"

#include "net/CREncryption.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

using TParamDescPtr = TObjectPtr<TOraParamDesc>;

TParamDescPtr NewParam(uint16_t DataType = 0, int Size = 0, int ArraySize = 1) {
  TParamDescPtr P(new TOraParamDesc());
  P->SetArraySize(ArraySize);
  P->SetDataType(DataType);
  P->SetSize(Size);
  return P;
}

Variant ParamBytes(std::initializer_list<uint8_t> Values) {
  Variant V = VarArrayCreate(0, static_cast<int>(Values.size()) - 1, varByte);
  if (Values.size() > 0) {
    std::memcpy(VarArrayLock(V), Values.begin(), Values.size());
    VarArrayUnlock(V);
  }
  return V;
}

TEST(OraParamsUniTest, ElementSizesFollowTheDataType) {
  const struct {
    const char* Name;
    uint16_t DataType;
    int Size, ArraySize, ValueSize;
  } Cases[] = {
      {"dtAStr size 0", dtAStr, 0, 1, 2},
      {"dtAStr size 10", dtAStr, 10, 1, 11},
      {"dtWStr size 10", dtWStr, 10, 1, 22},
      {"dtWStr size 0", dtWStr, 0, 1, 4},
      {"fixed char size 5", odtCharFixed, 5, 1, 6},
      {"int8", dtInt8, 0, 1, 1},
      {"uint16", dtUInt16, 0, 1, 2},
      {"int32", dtInt32, 0, 1, 4},
      {"single", dtSingle, 0, 1, 4},
      {"float", dtFloat, 0, 1, 8},
      {"currency", dtCurrency, 0, 1, 8},
      {"extended", dtExtended, 0, 1, 10},
      {"date", dtDate, 0, 1, 7},
      {"datetime", dtDateTime, 0, 1, 7},
      {"bool", dtBool, 0, 1, 4},
      {"bytes 4", dtBytes, 4, 1, 6},
      {"varbytes 0", dtVarBytes, 0, 1, 2},
      {"number scalar", odtNumber, 0, 1, 0},
      {"number array", odtNumber, 0, 3, 22},
      {"largeint array", dtInt64, 0, 2, 22},
      {"timestamp array", odtTimeStamp, 0, 2, OraPointerCellSize},
      {"interval array", odtIntervalDS, 0, 2, OraPointerCellSize},
      {"blob array", odtBlob, 0, 2, OraPointerCellSize},
      {"blob scalar", odtBlob, 0, 1, 0},
      {"cursor", dtCursor, 0, 1, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = NewParam(C.DataType, C.Size, C.ArraySize);
    P->AllocBuffer();
    EXPECT_EQ(P->GetValueSize(), C.ValueSize);
    EXPECT_EQ(P->ValuePtr() != nullptr, C.ValueSize > 0);
    EXPECT_TRUE(P->BufferAllocated());
  }
  auto Unknown = NewParam(dtExtWStr);
  try {
    Unknown->AllocBuffer();
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(StringToUtf8(E.Message()).rfind("Unknown data type (OraParamsUni, line ", 0), 0u);
  }
}

TEST(OraParamsUniTest, ObjectKindsHoldAValueObjectPerElement) {
  auto Array = NewParam(odtNumber, 0, 3);
  Array->AllocBuffer();
  EXPECT_EQ(Array->GetValueSize() * Array->GetLength(), 66);
  for (int I = 0; I < 3; ++I) {
    EXPECT_NE(dynamic_cast<TOraNumber*>(Array->GetItemObject(I)), nullptr);
    EXPECT_TRUE(Array->GetItemNull(I));
    EXPECT_EQ(Array->GetIndicator(I), -1);
  }
  // An array's indicators start as 0xFF bytes.
  const auto* Ind = reinterpret_cast<const uint8_t*>(Array->IndicatorPtr());
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Ind[I], 0xFF);

  auto Scalar = NewParam(odtNumber);
  Scalar->AllocBuffer();
  EXPECT_EQ(Scalar->ValuePtr(), nullptr);
  TOraNumber* N = Scalar->GetAsNumber();
  ASSERT_NE(N, nullptr);
  // The scalar's indicator is the number's own.
  EXPECT_EQ(Scalar->IndicatorPtr(), N->IndicatorPtr());
  EXPECT_TRUE(Scalar->GetNull());
  N->SetAsLargeInt(42);
  EXPECT_EQ(*Scalar->IndicatorPtr(), 0);
  EXPECT_FALSE(Scalar->GetNull());
  EXPECT_EQ(Scalar->GetValue().AsString(), u"42");
  Scalar->SetNull(true);
  EXPECT_TRUE(N->IsNull());
  Scalar->SetItemValue(0, Variant(String(u"-7.25")));
  EXPECT_EQ(N->AsFloat(), -7.25);

  const struct {
    uint16_t DataType;
    TLobType LobType;
  } Lobs[] = {{dtBlob, ltBlob},      {odtBlob, ltBlob},      {dtMemo, ltClob},   {odtClob, ltClob},
              {dtWideMemo, ltNClob}, {odtClobWide, ltNClob}, {odtNClob, ltNClob}};
  for (const auto& L : Lobs) {
    auto P = NewParam(L.DataType);
    P->AllocBuffer();
    ASSERT_NE(P->GetAsOraBlob(), nullptr) << L.DataType;
    EXPECT_EQ(P->GetAsOraBlob()->LobType(), L.LobType) << L.DataType;
  }
  auto TS = NewParam(odtTimeStampWithTZ, 0, 2);
  TS->AllocBuffer();
  EXPECT_NE(dynamic_cast<TOraTimeStamp*>(TS->GetItemObject(1)), nullptr);
  auto IV = NewParam(odtIntervalYM);
  IV->AllocBuffer();
  EXPECT_NE(IV->GetAsInterval(), nullptr);

  // A cursor is held with a reference of the descriptor's own.
  TSharedRef<TOraCursor> Cursor(new TOraCursor());
  auto C = NewParam(dtCursor);
  C->SetObject(Cursor.Get());
  EXPECT_EQ(Cursor->RefCount(), 2);
  EXPECT_EQ(C->GetAsCursor(), Cursor.Get());
  EXPECT_EQ(C->GetIndicator(0), 0);
  C->FreeBuffer();
  EXPECT_EQ(Cursor->RefCount(), 1);
  EXPECT_EQ(C->GetAsCursor(), nullptr);
}

TEST(OraParamsUniTest, NullStateWritesAndClearsTheElement) {
  auto P = NewParam(dtAStr, 5, 2);
  P->SetItemAsAnsiString(0, "abc");
  P->SetItemAsAnsiString(1, "de");
  EXPECT_FALSE(P->GetItemNull(0));
  EXPECT_EQ(P->GetIndicator(0), 0);
  P->SetItemNull(0, true);
  EXPECT_TRUE(P->GetItemNull(0));
  EXPECT_EQ(static_cast<const uint8_t*>(P->ValuePtr())[0], 0);
  EXPECT_EQ(P->GetItemAsAnsiString(1), "de");
  EXPECT_TRUE(P->GetItemValue(0).AsString().empty()); // dtAStr null reads as ""
  ExpectThrowsWithMessage<ERangeError>([&] { P->GetItemNull(2); }, u"Array index out of range");
  ExpectThrowsWithMessage<ERangeError>([&] { P->SetItemAsAnsiString(-1, "x"); },
                                       u"Array index out of range");
  auto R = NewParam(dtVarBytes, 4);
  R->SetItemValue(0, ParamBytes({1, 2, 3}));
  R->SetItemNull(0, true);
  uint16_t Length = 9;
  std::memcpy(&Length, R->ValuePtr(), 2);
  EXPECT_EQ(Length, 0);
  EXPECT_TRUE(R->GetValue().IsNull());
}

TEST(OraParamsUniTest, OneResultPerCommand) {
  TObjectPtr<TOCICommand> Cmd(new TOCICommand());
  auto* A = new TOraParamDesc();
  auto* B = new TOraParamDesc();
  Cmd->Params()->Add(A);
  Cmd->Params()->Add(B);
  A->SetOwner(Cmd.get());
  B->SetOwner(Cmd.get());
  A->SetParamType(pdResult);
  B->SetParamType(pdResult);
  EXPECT_EQ(A->GetParamType(), pdOutput);
  EXPECT_EQ(B->GetParamType(), pdResult);
  B->SetParamType(pdOutput); // a result stays one
  EXPECT_EQ(B->GetParamType(), pdResult);
}

TEST(OraParamsUniTest, AnUntypedParameterTakesItsTypeFromTheVariant) {
  const struct {
    const char* Name;
    Variant Value;
    uint16_t DataType;
    int Size;
  } Cases[] = {
      {"smallint", Variant(int16_t{-5}), dtInt32, 0},
      {"integer", Variant(int32_t{7}), dtInt32, 0},
      {"byte", Variant(uint8_t{200}), dtInt32, 0},
      {"single", Variant(1.5f), dtSingle, 0},
      {"double", Variant(2.25), dtFloat, 0},
      {"currency", Variant(Currency::FromScaled(12345)), dtFloat, 0},
      {"date", Variant::FromDate(45000.5), dtDateTime, 0},
      {"longword", Variant(uint32_t{4000000000u}), dtInt64, 0},
      {"int64", Variant(static_cast<long long>(1) << 40), dtInt64, 0},
      {"8-bit text", Variant(AnsiString("hello")), dtAStr, 5},
      {"UTF-16 text", Variant(String(u"h\u00e9llo!")), dtWStr, 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = NewParam();
    P->SetItemValue(0, C.Value);
    EXPECT_EQ(P->GetDataType(), C.DataType);
    EXPECT_EQ(P->GetSize(), C.Size);
    EXPECT_FALSE(P->GetNull());
    EXPECT_EQ(P->GetValue().AsString(), C.Value.AsString());
  }
  auto P = NewParam();
  ExpectThrowsWithMessage<EDatabaseError>([&] { P->SetItemValue(0, Variant(true)); },
                                          u"Unknown data type");
  auto I = NewParam(dtInt32);
  ExpectThrowsWithMessage<EConvertError>([&] { I->SetItemValue(0, ParamBytes({1})); },
                                         u"Cannot convert type");
  // Null and Empty make the element null.
  auto N = NewParam(dtInt32);
  N->SetItemValue(0, Variant(int32_t{1}));
  N->SetItemValue(0, Null());
  EXPECT_TRUE(N->GetNull());
}

TEST(OraParamsUniTest, BytesAreCutToTheSizeAndAnEmptyArrayIsNull) {
  auto P = NewParam(dtBytes, 4);
  P->SetItemValue(0, ParamBytes({1, 2, 3, 4, 5, 6}));
  const Variant V = P->GetValue();
  ASSERT_EQ(VarArrayHighBound(V, 1), 3);
  EXPECT_EQ(VarArrayGet(V, 3).AsInteger(), 4);
  P->SetItemValue(0, ParamBytes({}));
  EXPECT_TRUE(P->GetNull());
  // Without a size the buffer takes the value.
  auto Q = NewParam(dtVarBytes);
  Q->SetValue(ParamBytes({9, 8, 7}));
  EXPECT_EQ(Q->GetSize(), 3);
  EXPECT_EQ(VarArrayHighBound(Q->GetValue(), 1), 2);
  // Text goes in as its bytes.
  Q->SetItemValue(0, Variant(String(u"ab")));
  EXPECT_EQ(VarArrayGet(Q->GetValue(), 1).AsInteger(), 'b');
}

TEST(OraParamsUniTest, FixedWidthTextIsPaddedAndTrimmed) {
  auto P = NewParam(odtCharFixed, 5);
  P->SetItemAsAnsiString(0, "ab");
  EXPECT_EQ(P->GetDataType(), odtCharFixed);
  P->ExpandFixedChar();
  EXPECT_EQ(std::string(static_cast<const char*>(P->ValuePtr()), 6), std::string("ab   \0", 6));
  P->TrimFixedChar();
  EXPECT_EQ(std::string(static_cast<const char*>(P->ValuePtr()), 3), std::string("ab\0", 3));

  // Arrays pad after each element's own text.
  auto A = NewParam(odtCharFixed, 4, 2);
  A->SetItemAsAnsiString(0, "x");
  A->SetItemAsAnsiString(1, "yz");
  A->ExpandFixedChar();
  EXPECT_EQ(std::string(static_cast<const char*>(A->ValuePtr()), 10),
            std::string("x   \0yz  \0", 10));
  A->TrimFixedChar();
  EXPECT_EQ(A->GetItemAsAnsiString(0), "x");
  EXPECT_EQ(A->GetItemAsAnsiString(1), "yz");

  auto W = NewParam(odtCharFixedWide, 4);
  W->SetItemAsWideString(0, u"ab");
  W->ExpandWideFixedChar();
  EXPECT_EQ(String(static_cast<const char16_t*>(W->ValuePtr()), 5), String(u"ab  \0", 5));
  W->TrimWideFixedChar();
  EXPECT_EQ(W->GetItemAsWideString(0), u"ab");
}

TEST(OraParamsUniTest, ALongerTextGrowsTheBufferAndKeepsTheElements) {
  auto P = NewParam(dtAStr, 2, 3);
  P->SetItemAsAnsiString(0, "ab");
  P->SetItemAsAnsiString(1, "a much longer text");
  P->SetItemAsAnsiString(2, "mid");
  EXPECT_EQ(P->GetSize(), 18);
  EXPECT_EQ(P->GetValueSize(), 19);
  EXPECT_EQ(P->Len(), 18); // the longest element
  EXPECT_EQ(P->GetItemAsAnsiString(0), "ab");
  EXPECT_EQ(P->GetItemAsAnsiString(1), "a much longer text");
  EXPECT_EQ(P->GetItemAsAnsiString(2), "mid");
  EXPECT_EQ(P->GetIndicator(0), 0);

  auto S = NewParam(dtWStr, 1);
  S->SetItemAsWideString(0, u"longer");
  S->SetItemAsWideString(0, u"x");
  EXPECT_EQ(S->Len(), 1); // a scalar keeps its last length
  EXPECT_EQ(S->GetValueSize(), 14);

  // A Variant array sets the array size and each element.
  auto V = NewParam(dtWStr);
  V->SetValue(VarArrayOf({Variant(String(u"one")), Null(), Variant(String(u"three"))}));
  EXPECT_EQ(V->GetLength(), 3);
  EXPECT_EQ(V->Len(), 5);
  EXPECT_TRUE(V->GetItemNull(1));
  const Variant All = V->GetValue();
  EXPECT_EQ(VarArrayGet(All, 2).AsString(), u"three");
  EXPECT_TRUE(VarArrayGet(All, 1).IsNull());

  // Line ends become CR LF in the buffer and LF again when read.
  auto E = NewParam(dtAStr);
  E->SetConvertEOL(true);
  E->SetItemAsAnsiString(0, "a\nb");
  EXPECT_EQ(std::string(static_cast<const char*>(E->ValuePtr())), "a\r\nb");
  EXPECT_EQ(E->GetItemAsAnsiString(0), "a\nb");
}

TEST(OraParamsUniTest, EveryScalarKindReadsBackTypedAndAsAVariant) {
  const TDateTime When = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
  TBcd Bcd = StrToBcd(u"12345.678901");
  TSQLTimeStamp Ts{2023, 12, 31, 23, 59, 58, 123};
  struct TCase {
    const char* Name;
    std::function<void(TOraParamDesc&)> Set;
    std::function<void(TOraParamDesc&)> Check;
    uint16_t DataType;
    Variant AsVariant;
  } Cases[] = {
      {"int8", [](auto& P) { P.SetItemAsInteger(0, -100, dtInt8); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), -100); }, dtInt8, Variant(int8_t{-100})},
      {"uint8", [](auto& P) { P.SetItemAsInteger(0, 200, dtUInt8); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), 200); }, dtUInt8, Variant(uint8_t{200})},
      {"int16", [](auto& P) { P.SetItemAsInteger(0, -30000, dtInt16); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), -30000); }, dtInt16,
       Variant(int16_t{-30000})},
      {"uint16", [](auto& P) { P.SetItemAsInteger(0, 60000, dtUInt16); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), 60000); }, dtUInt16,
       Variant(uint16_t{60000})},
      {"int32", [](auto& P) { P.SetItemAsInteger(0, -2000000000, dtInt32); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), -2000000000); }, dtInt32,
       Variant(int32_t{-2000000000})},
      {"uint32", [](auto& P) { P.SetItemAsInteger(0, 4000000000u, dtUInt32); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsInteger(0), 4000000000u); }, dtUInt32,
       Variant(uint32_t{4000000000u})},
      {"largeint", [](auto& P) { P.SetItemAsLargeInt(0, -(1LL << 50)); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsLargeInt(0), -(1LL << 50)); }, dtInt64,
       Variant(-(1LL << 50))},
      {"single", [](auto& P) { P.SetItemAsSingle(0, 1.25f); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsSingle(0), 1.25f); }, dtSingle, Variant(1.25f)},
      {"float", [](auto& P) { P.SetItemAsFloat(0, -2.5e100); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsFloat(0), -2.5e100); }, dtFloat, Variant(-2.5e100)},
      {"currency", [](auto& P) { P.SetItemAsCurrency(0, Currency::FromScaled(-1234567)); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsCurrency(0), Currency::FromScaled(-1234567)); }, dtBCD,
       Variant(Currency::FromScaled(-1234567))},
      {"bcd", [&](auto& P) { P.SetItemAsBcd(0, Bcd); },
       [&](auto& P) { EXPECT_EQ(BcdToStr(P.GetItemAsBcd(0)), BcdToStr(Bcd)); }, dtFMTBCD,
       VarFMTBcdCreate(Bcd)},
      {"datetime", [&](auto& P) { P.SetItemAsDateTime(0, When); },
       [&](auto& P) { EXPECT_EQ(P.GetItemAsDateTime(0), When); }, dtDateTime,
       Variant::FromDate(When)},
      {"sql time stamp", [&](auto& P) { P.SetItemAsSQLTimeStamp(0, Ts); },
       [&](auto& P) {
         const TSQLTimeStamp Got = P.GetItemAsSQLTimeStamp(0);
         EXPECT_EQ(Got.Year, 2023);
         EXPECT_EQ(Got.Second, 58);
         EXPECT_EQ(Got.Fractions, 123u);
       },
       dtSQLTimeStamp, VarSQLTimeStampCreate(Ts)},
      {"ansi", [](auto& P) { P.SetItemAsAnsiString(0, "caf\xE9"); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsAnsiString(0), "caf\xE9"); }, dtAStr,
       Variant(AnsiString("caf\xE9"))},
      {"wide", [](auto& P) { P.SetItemAsWideString(0, u"\u20ac5"); },
       [](auto& P) { EXPECT_EQ(P.GetItemAsString(0), u"\u20ac5"); }, dtWStr,
       Variant(String(u"\u20ac5"))},
      {"boolean", [](auto& P) { P.SetItemAsBoolean(0, true); },
       [](auto& P) { EXPECT_TRUE(P.GetItemAsBoolean(0)); }, dtBool, Variant(true)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = NewParam();
    C.Set(*P);
    EXPECT_EQ(P->GetDataType(), C.DataType);
    EXPECT_FALSE(P->GetNull());
    C.Check(*P);
    const Variant Got = P->GetValue();
    EXPECT_EQ(Got.VType(), C.AsVariant.VType());
    EXPECT_EQ(Got.AsString(), C.AsVariant.AsString());
    // Written back as a Variant, the same value reads back.
    auto Q = NewParam(C.DataType);
    Q->SetItemValue(0, C.AsVariant);
    C.Check(*Q);
    // Another kind's getter answers its empty value.
    if (C.DataType != dtBool) {
      EXPECT_FALSE(P->GetItemAsBoolean(0));
    }
    // Null: the typed getter answers its empty value.
    P->SetNull(true);
    EXPECT_TRUE(P->GetNull());
    EXPECT_TRUE(P->GetValue().IsNull() || C.DataType == dtAStr);
  }
}

// With an encryptor, values are stored encrypted as their base type and
// decrypt to what was given.
TEST(OraParamsUniTest, AnEncryptorSealsEachValue) {
  TCREncryptor Encryptor(nullptr);
  Encryptor.SetPassword(u"secret");
  auto W = NewParam(odtCharFixedWide, 40);
  W->SetEncryptor(TCREncryptorUtils::Encryptor(&Encryptor));
  W->SetValue(VarArrayOf({Variant(String(u"plain text")), Null()}));
  String Stored = W->GetItemAsWideString(0);
  EXPECT_NE(Stored, u"plain text");
  EXPECT_TRUE(W->GetItemNull(1));
  uint32_t Length = 0;
  TCRDecryptedDataType Kind;
  Encryptor.DecryptValue(Stored.data(), dtWStr, Length, Kind);
  EXPECT_EQ(Kind, ddtDecrypted);
  EXPECT_EQ(String(Stored.data(), Length / 2), u"plain text");

  auto B = NewParam(dtVarBytes);
  B->SetEncryptor(TCREncryptorUtils::Encryptor(&Encryptor));
  B->SetValue(ParamBytes({1, 2, 3}));
  EXPECT_GT(VarArrayHighBound(B->GetValue(), 1), 2);
  auto I = NewParam(dtInt32);
  I->SetEncryptor(TCREncryptorUtils::Encryptor(&Encryptor));
  ExpectThrowsWithMessage<EEncryptorError>([&] { I->SetValue(Variant(int32_t{1})); },
                                           u"Data type cannot be encrypted: 9");
}

TEST(OraParamsUniTest, OldClientsGetUtf16TextAs8BitText) {
  auto P = NewParam(dtWStr, 10);
  P->SetItemAsWideString(0, u"caf\u00e9");
  P->ConvertWideForOldClient(8171);
  EXPECT_EQ(P->GetDataType(), dtWStr);
  P->ConvertWideForOldClient(8170);
  EXPECT_EQ(P->GetDataType(), dtAStr);
  EXPECT_EQ(P->GetValueSize(), 11);
  EXPECT_EQ(P->GetItemAsWideString(0), u"caf\u00e9");
  auto N = NewParam(dtWStr, 3);
  N->SetNull(true);
  N->ConvertWideForOldClient(8170);
  EXPECT_EQ(N->GetDataType(), dtAStr);
  EXPECT_TRUE(N->GetNull());
}

// The data types a UTF-16 environment turns to UTF-16 ones; LOB values
// bound to the command's connection.
class OraParamsUniDirectTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Session = new TOraDirectSession(); }
  static void TearDownTestSuite() { delete Session; }
  static TObjectPtr<TOCIConnection> Connection(bool UnicodeEnvironment) {
    return Session->Connect(UnicodeEnvironment);
  }
  static inline TOraDirectSession* Session = nullptr;
};

TEST_F(OraParamsUniDirectTest, AUtf16EnvironmentTakesUtf16TextKinds) {
  for (bool Unicode : {false, true}) {
    SCOPED_TRACE(Unicode);
    auto Conn = Connection(Unicode);
    auto Close = ScopeExit([&] { Conn->Disconnect(); });
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    const struct {
      uint16_t Given, Plain, Utf16;
    } Cases[] = {{dtAStr, dtAStr, dtWStr},
                 {odtCharFixed, odtCharFixed, odtCharFixedWide},
                 {dtMemo, dtMemo, dtWideMemo},
                 {dtInt32, dtInt32, dtInt32}};
    for (const auto& C : Cases) {
      TOraParamDesc* P = new TOraParamDesc();
      Cmd->Params()->Add(P);
      P->SetOwner(Cmd.get());
      P->SetDataType(C.Given);
      EXPECT_EQ(P->GetDataType(), Unicode ? C.Utf16 : C.Plain);
    }
    // 8-bit text set in a UTF-16 environment lands as UTF-16, element by
    // element.
    auto* T = static_cast<TOraParamDesc*>(Cmd->Params()->GetItems(0));
    T->SetArraySize(2);
    T->SetItemAsAnsiString(0, "abc");
    T->SetItemAsAnsiString(1, "de");
    EXPECT_EQ(T->GetItemAsAnsiString(0), "abc");
    EXPECT_EQ(T->GetItemAsAnsiString(1), "de");
    EXPECT_EQ(T->GetValueSize(), Unicode ? 8 : 4);
    auto* F = static_cast<TOraParamDesc*>(Cmd->Params()->GetItems(1));
    F->SetItemAsAnsiString(0, "x");
    EXPECT_EQ(F->GetDataType(), Unicode ? odtCharFixedWide : odtCharFixed);

    // Value objects stand on the connection's environment; a LOB on its
    // service context.
    auto* N = new TOraParamDesc();
    Cmd->Params()->Add(N);
    N->SetOwner(Cmd.get());
    N->SetItemValue(0, Variant(String(u"123.5")));
    EXPECT_EQ(N->GetDataType(), dtWStr); // typed by the Variant
    N->SetDataType(odtNumber);
    N->SetItemValue(0, Variant(String(u"123.5")));
    ASSERT_NE(N->GetAsNumber(), nullptr);
    EXPECT_EQ(N->GetAsNumber()->Environment(), Conn->GetOCISvcCtx()->Environment());
    EXPECT_EQ(N->GetAsNumber()->AsFloat(), 123.5);
    auto* L = new TOraParamDesc();
    Cmd->Params()->Add(L);
    L->SetOwner(Cmd.get());
    L->SetDataType(odtBlob);
    L->SetItemValue(0, ParamBytes({1, 2}));
    ASSERT_NE(L->GetAsOraBlob(), nullptr);
    EXPECT_EQ(L->GetAsOraBlob()->OCISvcCtx(), Conn->GetOCISvcCtx());
    EXPECT_EQ(L->GetAsOraBlob()->Size(), 2u);
    Cmd->SetConnection(nullptr);
  }
}

// Before a bind, arrays of object kinds put their values into the slots the
// bind reads, and the indicators follow the objects.
TEST_F(OraParamsUniDirectTest, SyncIndicatorFillsTheSlotsOfObjectArrays) {
  auto Conn = Connection(false);
  auto Close = ScopeExit([&] { Conn->Disconnect(); });
  auto Numbers = NewParam(dtInt64, 0, 3);
  Numbers->SetParamType(pdOutput);
  Numbers->SetItemAsLargeInt(0, 5);
  Numbers->SetItemAsLargeInt(2, -12345678901LL);
  Numbers->SetItemNull(1, true);
  Numbers->SyncIndicator(Conn.get());
  for (int I = 0; I < 3; ++I) {
    auto* N = dynamic_cast<TOraNumber*>(Numbers->GetItemObject(I));
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->Environment(), Conn->GetOCISvcCtx()->Environment());
    // The number now lives in its slot.
    EXPECT_EQ(static_cast<void*>(N->OCINumberPtr()),
              static_cast<uint8_t*>(Numbers->ValuePtr()) + I * OraNumberSize);
    EXPECT_EQ(Numbers->IndicatorPtr()[I], I == 1 ? -1 : 0);
  }
  EXPECT_EQ(Numbers->GetItemAsLargeInt(2), -12345678901LL);
  // A number held elsewhere keeps its value when the buffer goes.
  TSharedRef<TOraNumber> Kept =
      TSharedRef<TOraNumber>::Share(dynamic_cast<TOraNumber*>(Numbers->GetItemObject(2)));
  Numbers->FreeBuffer();
  EXPECT_EQ(Kept->AsLargeInt(), -12345678901LL);

  auto Lobs = NewParam(odtBlob, 0, 2);
  Lobs->SetItemValue(0, ParamBytes({1, 2, 3}));
  Lobs->SyncIndicator(Conn.get());
  for (int I = 0; I < 2; ++I) {
    auto* L = dynamic_cast<TOraLob*>(Lobs->GetItemObject(I));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->OCISvcCtx(), Conn->GetOCISvcCtx());
    void* Slot = nullptr;
    std::memcpy(&Slot, static_cast<uint8_t*>(Lobs->ValuePtr()) + I * OraPointerCellSize,
                sizeof Slot);
    EXPECT_EQ(Slot, L->LobLocator());
    EXPECT_EQ(Lobs->IndicatorPtr()[I], I == 0 ? 0 : -1);
  }

  // Scalars: a cursor is never null, a missing object always.
  auto Cursor = NewParam(dtCursor);
  Cursor->SyncIndicator(Conn.get());
  EXPECT_EQ(*Cursor->IndicatorPtr(), -1);
  TSharedRef<TOraCursor> C(new TOraCursor());
  Cursor->SetObject(C.Get());
  Cursor->SyncIndicator(Conn.get());
  EXPECT_EQ(*Cursor->IndicatorPtr(), 0);
}

} // namespace
} // namespace renovo
