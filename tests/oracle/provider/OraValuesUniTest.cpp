// Tests of the shared Oracle values: each case runs locally and on an
// environment of the Direct home, which must give the same bytes and texts;
// entries of the call table are logged or replaced where a case turns on
// which path a value takes.
#include "oracle/provider/OraValuesUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "testing/TestUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/client/OraValueTestUtils.h"
#include "tests/oracle/provider/OraValueTestEnvironment.h"

namespace renovo {
namespace {

// The NUMBER bytes after the count byte.
std::string NumberHex(const TOraNumber& N) {
  const OCINumber B = N.GetOCINumber();
  const int Count = std::min<int>(B.OCINumberPart[0], 21);
  return Hex(TBytes(B.OCINumberPart + 1, B.OCINumberPart + 1 + Count));
}

// Expects an Oracle error of the call table: its number and a text that
// holds Text.
template <typename F>
void ExpectOraError(F&& Body, int Code, const std::string& Text) {
  try {
    Body();
    ADD_FAILURE() << "expected ORA-" << Code;
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), Code) << E.what();
    EXPECT_NE(std::string(E.what()).find(Text), std::string::npos) << E.what();
  }
}

// Restores the process format settings when the scope ends.
class TFormatSettingsScope {
public:
  TFormatSettingsScope() : FSaved(FormatSettings) {}
  ~TFormatSettingsScope() { FormatSettings = FSaved; }
  TFormatSettingsScope(const TFormatSettingsScope&) = delete;
  TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
  TFormatSettings FSaved;
};

class OraValuesUniTest : public OraValueTestBase {
protected:
  void SetUp() override {
    OraValueTestBase::SetUp();
    EntryLog.clear();
  }
  // A local value and one on Env of the same kind.
  template <typename T, typename... A>
  std::pair<TSharedRef<T>, TSharedRef<T>> Pair(A... Args) {
    return {TSharedRef<T>(new T(Args...)), TSharedRef<T>(new T(Env, Args...))};
  }
};

// ---------------------------------------------------------------------------
// NUMBER

TEST_F(OraValuesUniTest, NumberRowsAgreeLocallyAndOnAnEnvironment) {
  const String Largest = u"9999999999999999999999999999999999999999" + String(86, u'0');
  const String Smallest = u"0." + String(129, u'0') + u"1";
  const String E125 = u"1" + String(125, u'0');
  const std::string Nines20 = "FF" + [] {
    std::string S;
    for (int I = 0; I < 20; ++I)
      S += " 64";
    return S;
  }();
  struct Case {
    String Text;     // written
    std::string Hex; // the bytes after the count
    String Read;     // AsString afterwards
  };
  const Case Cases[] = {
      {u"0", "80", u"0"},
      {u"1", "C1 02", u"1"},
      {u"-1", "3E 64 66", u"-1"},
      {u"2.25", "C1 03 1A", u"2.25"},
      {u"12.5", "C1 0D 33", u"12.5"},
      {u"-.5", "3F 33 66", u"-0.5"},
      {E125, "FF 0B", E125},
      {Largest, Nines20, Largest},
      {Smallest, "80 02", Smallest},
      {u"12345678901234567890123456789012345678",
       "D3 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F",
       u"12345678901234567890123456789012345678"},
      {u"~", "FF 65", u"~"},
      {u"-~", "00", u"-~"},
      {u"9223372036854775807", "CA 0A 17 22 49 04 45 37 4E 3B 08", u"9223372036854775807"},
      {u"-9223372036854775808", "35 5C 4F 44 1D 62 21 2F 18 2B 5D 66", u"-9223372036854775808"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    auto [Local, OnEnv] = Pair<TOraNumber>();
    for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
      N->SetAsString(C.Text);
      EXPECT_FALSE(N->IsNull());
      EXPECT_EQ(NumberHex(*N), C.Hex);
      EXPECT_EQ(U8(N->AsString()), U8(C.Read));
    }
    EXPECT_EQ(Local->AsFloat(), OnEnv->AsFloat());
  }
  // The typed writes give the bytes of the texts on both paths.
  auto [Local, OnEnv] = Pair<TOraNumber>();
  for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
    N->SetAsLargeInt(INT64_MIN);
    EXPECT_EQ(NumberHex(*N), "35 5C 4F 44 1D 62 21 2F 18 2B 5D 66");
    EXPECT_EQ(N->AsLargeInt(), INT64_MIN);
    N->SetAsLargeInt(INT64_MAX);
    EXPECT_EQ(N->AsLargeInt(), INT64_MAX);
    N->SetAsFloat(1e125);
    EXPECT_EQ(NumberHex(*N), "FF 0B");
    N->SetAsFloat(-0.5);
    EXPECT_EQ(NumberHex(*N), "3F 33 66");
    EXPECT_EQ(N->AsFloat(), -0.5);
    N->SetAsString(u"~");
    EXPECT_EQ(N->AsFloat(), INFINITY);
    N->SetAsBCD(StrToBcd(u"-0.05"));
    EXPECT_EQ(U8(N->AsString()), "-0.05");
    EXPECT_EQ(U8(BcdToStr(N->AsBCD())), "-0.05");
  }
  // The special values' full buffers.
  Local->SetAsString(u"~");
  const OCINumber Plus = Local->GetOCINumber();
  EXPECT_EQ(Hex(TBytes(Plus.OCINumberPart, Plus.OCINumberPart + 3)), "02 FF 65");
  Local->SetAsString(u"-~");
  const OCINumber Minus = Local->GetOCINumber();
  EXPECT_EQ(Hex(TBytes(Minus.OCINumberPart, Minus.OCINumberPart + 2)), "01 00");
}

TEST_F(OraValuesUniTest, NumberTextGetsItsLeadingZeroUnderEitherSeparator) {
  TFormatSettingsScope Restore;
  for (const Char Separator : {u'.', u','}) {
    FormatSettings.DecimalSeparator = Separator;
    FormatSettings.ThousandSeparator = Separator == u'.' ? u',' : u'.';
    const String Half = String(u"0") + Separator + u"5";
    auto [Local, OnEnv] = Pair<TOraNumber>();
    for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
      SCOPED_TRACE(N->Environment() ? "on an environment" : "local");
      N->SetAsFloat(0.5);
      EXPECT_EQ(U8(N->AsString()), U8(Half));
      N->SetAsFloat(-0.5);
      EXPECT_EQ(U8(N->AsString()), U8(u"-" + Half));
      N->SetAsString(u"-1" + String(1, Separator) + u"25");
      EXPECT_EQ(N->AsFloat(), -1.25);
    }
  }
}

// The text and mask the call table's text conversion was given.
String LastNumberText, LastNumberMask;
_OCINumberFromText RealNumberFromText;
sword RENOVO_OCI_CALL RecordingNumberFromText(OCIError* err, const OraText* str, ub4 str_length,
                                              const OraText* fmt, ub4 fmt_length,
                                              const OraText* nls, ub4 nls_length,
                                              OCINumber* number) {
  LastNumberText = OCIBufferToStringLen(str, str_length, false);
  LastNumberMask = OCIBufferToStringLen(fmt, fmt_length, false);
  return RealNumberFromText(err, str, str_length, fmt, fmt_length, nls, nls_length, number);
}

TEST_F(OraValuesUniTest, NumberFormatMasks) {
  const String Exponent = u"9D" + String(41, u'9') + u"EEEE";
  struct Case {
    String Text, Mask;
  };
  const Case Cases[] = {
      {u"12.5", u"99D9"},
      {u"+1,234.5", u"S9G999D9"},
      {u",5", u"99"},
      {u"1.2.3", u"9D999"},
      {u"1.5e10", Exponent},
      {u"-1.5E10", u"S" + Exponent},
      {String(70, u'1'), String(63, u'9')},
      {u"-" + String(70, u'1'), u"S" + String(63, u'9')},
      {String(63, u'1'), String(63, u'9')},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(U8(OraNumberFormatMask(C.Text)), U8(C.Mask)) << U8(C.Text);
  // On an environment the mask goes to the call table with the text.
  RealNumberFromText = Table().OCINumberFromText;
  TEntryScope Recording(Table().OCINumberFromText, &RecordingNumberFromText);
  TSharedRef<TOraNumber> N(new TOraNumber(Env));
  N->SetAsString(u"12.5");
  EXPECT_EQ(U8(LastNumberMask), "99D9");
  const String Seventy = u"1" + String(69, u'0');
  N->SetAsString(Seventy);
  EXPECT_EQ(U8(LastNumberText), U8(Seventy));
  EXPECT_EQ(U8(LastNumberMask), std::string(63, '9'));
  EXPECT_EQ(U8(N->AsString()), U8(Seventy));
}

TEST_F(OraValuesUniTest, NumberWritesThatFailLeaveTheValue) {
  auto [Local, OnEnv] = Pair<TOraNumber>();
  for (TOraNumber* N : {Local.Get(), OnEnv.Get()})
    N->SetAsString(u"5");
  ExpectThrowsWithMessage<EOraValueError>([&] { Local->SetAsString(u"12a"); },
                                          u"'12a' is not a valid Oracle Number value");
  ExpectOraError([&] { OnEnv->SetAsString(u"12a"); }, 1722,
                 "'12a' is not a valid Oracle Number value");
  ExpectThrowsWithMessage<EOraValueError>([&] { Local->SetAsFloat(NAN); },
                                          u"ORA-01722 invalid number");
  for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
    EXPECT_FALSE(N->IsNull());
    EXPECT_EQ(U8(N->AsString()), "5");
  }
}

TEST_F(OraValuesUniTest, AsIntegerOutsideThirtyTwoBitsRaises) {
  struct Case {
    const char16_t* Text;
    bool Fits;
  };
  const Case Cases[] = {{u"2147483647", true},   {u"-2147483648", true}, {u"4294967297", false},
                        {u"-2147483649", false}, {u"2147483648", false}, {u"-12.9", true}};
  auto [Local, OnEnv] = Pair<TOraNumber>();
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
      N->SetAsString(C.Text);
      if (C.Fits)
        EXPECT_EQ(N->AsInteger(), N->AsLargeInt());
      else
        ExpectThrowsWithMessage<EIntOverflow>([&] { N->AsInteger(); }, u"Integer overflow");
    }
  }
  Local->SetAsInteger(-7);
  EXPECT_EQ(NumberHex(*Local), "3E 5E 66");
  EXPECT_EQ(Local->AsLargeInt(), -7);
}

TEST_F(OraValuesUniTest, NumberCompareTakesTheCallTableOnlyOnOneEnvironment) {
  TLogScope<&TOCI8API::OCINumberCmp> Log("OCINumberCmp");
  TOCIEnvironment* Other = NewEnvironment(/*Unicode=*/false);
  auto Release = ScopeExit([&] { Other->ReleaseRef(); });
  struct Case {
    TOCIEnvironment* A;
    TOCIEnvironment* B;
    size_t Calls;
  };
  const Case Cases[] = {{Env, Env, 1}, {nullptr, nullptr, 0}, {Env, nullptr, 0}, {Env, Other, 0}};
  for (const Case& C : Cases) {
    TSharedRef<TOraNumber> A(new TOraNumber(C.A)), B(new TOraNumber(C.B));
    A->SetAsString(u"-1.5");
    B->SetAsString(u"2");
    EntryLog.clear();
    EXPECT_LT(A->Compare(*B), 0);
    EXPECT_GT(B->Compare(*A), 0);
    B->SetAsString(u"-1.5");
    EXPECT_EQ(A->Compare(*B), 0);
    EXPECT_EQ(EntryLog.size(), 3 * C.Calls);
  }
}

TEST_F(OraValuesUniTest, NewAndEmptiedNumbersAreNull) {
  auto [Local, OnEnv] = Pair<TOraNumber>();
  for (TOraNumber* N : {Local.Get(), OnEnv.Get()}) {
    EXPECT_TRUE(N->IsNull());
    EXPECT_EQ(N->AsString(), u"");
    EXPECT_EQ(N->AsLargeInt(), 0);
    EXPECT_EQ(N->AsFloat(), 0);
    const TBcd Bcd = N->AsBCD();
    EXPECT_EQ(std::memcmp(&NullBcd, &Bcd, sizeof(TBcd)), 0);
    N->SetAsString(u"12.5");
    N->SetAsString(u"");
    EXPECT_TRUE(N->IsNull());
    EXPECT_EQ(NumberHex(*N), "C1 0D 33");
    EXPECT_EQ(N->AsString(), u"");
  }
}

TEST_F(OraValuesUniTest, SharedNumberWritesIntoItsOwnersStorage) {
  for (TOCIEnvironment* E : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
    SCOPED_TRACE(E ? "on an environment" : "local");
    OCINumber Owner[2] = {};
    TSharedRef<TOraNumber> Source(new TOraNumber(E)), Dest(new TOraNumber(E));
    Dest->SetOCINumberPtr(&Owner[1]);
    EXPECT_EQ(Dest->HandleType(), htShared);
    Source->SetAsString(u"12.5");
    Source->AssignTo(*Dest);
    EXPECT_EQ(Hex(TBytes(Owner[1].OCINumberPart, Owner[1].OCINumberPart + 4)), "03 C1 0D 33");
    EXPECT_EQ(Owner[0].OCINumberPart[0], 0);
    EXPECT_FALSE(Dest->IsNull()); // in the value's own indicator, which the owner reads
    // A change of environment takes the bytes into the value's own buffer.
    Dest->SetEnvironment(E ? nullptr : Env);
    EXPECT_NE(Dest->HandleType(), htShared);
    Dest->SetAsInteger(7);
    EXPECT_EQ(Owner[1].OCINumberPart[2], 0x0D);
    EXPECT_EQ(Dest->AsInteger(), 7);
  }
}

TEST_F(OraValuesUniTest, NumberCountByteFromAnOwnerIsChecked) {
  OCINumber Owner{};
  Owner.OCINumberPart[0] = 30; // more bytes than a NUMBER has
  TSharedRef<TOraNumber> N(new TOraNumber());
  N->SetOCINumberPtr(&Owner);
  N->SetIsNull(false);
  const String Message = u"Invalid Oracle Number bytes: 1E" + [] {
    String S;
    for (int I = 0; I < 21; ++I)
      S += u" 00";
    return S;
  }();
  ExpectThrowsWithMessage<EOraValueError>([&] { N->AsString(); }, Message);
  ExpectThrowsWithMessage<EOraValueError>([&] { N->AsBCD(); }, Message);
  TSharedRef<TOraNumber> Other(new TOraNumber());
  Other->SetAsString(u"1");
  ExpectThrowsWithMessage<EOraValueError>([&] { Other->Compare(*N); }, Message);
}

TEST_F(OraValuesUniTest, ValuesHoldTheirEnvironmentUntilTheLastRelease) {
  auto* N = new TOraNumber(Env);
  auto* T = new TOraTimeStamp(Env, odtTimeStamp);
  T->GetOCIDateTime();
  EXPECT_EQ(Env->RefCount(), 3);
  N->AddRef();
  N->Release();
  EXPECT_EQ(N->RefCount(), 1);
  EXPECT_EQ(Env->RefCount(), 3);
  N->Release(); // count 1: freed
  T->Release();
  EXPECT_EQ(Env->RefCount(), 1);
}

// A home that reports an 8.0.5 client.
class TOldClientHome : public TDirectHome {
public:
  using TDirectHome::TDirectHome;
  void Init() override {
    TDirectHome::Init();
    FOCIVersion = 8050;
  }
};

TEST_F(OraValuesUniTest, NumberTextOfAnOldClientIsTheFloat) {
  TOldClientHome Home(OracleHomes);
  Home.Init();
  TOCIEnvironment* Old = Home.AllocEnvironment(/*Unique=*/true, false, 0);
  Old->Init();
  TSharedRef<TOraNumber> N(new TOraNumber(Old));
  N->SetAsString(u"2.25");
  EXPECT_EQ(U8(N->AsString()), U8(FormatFloat(u"0.#", 2.25)));
  // The client's text is its own: the codec's is not offered for it.
  Char Out[TOraNumber::LocalTextLength];
  EXPECT_EQ(N->LocalText(Out), -1);
  N->Disconnect();
  EXPECT_EQ(U8(N->AsString()), "2.25");
  EXPECT_EQ(U8(String(Out, static_cast<size_t>(N->LocalText(Out)))), "2.25");
}

// A record's values in Direct mode stand on an environment of the Direct
// home, whose call table writes the codec's text: LocalText makes the same
// characters as AsString's call, under either separator, without the call.
TEST_F(OraValuesUniTest, NumberLocalTextServesTheDirectHome) {
  TFormatSettingsScope Restore;
  const String Texts[] = {u"0",
                          u"-1",
                          u"0.5",
                          u"-0.5",
                          u"123456789.0123",
                          u"~",
                          u"-~",
                          u"1" + String(125, u'0'),
                          u"0." + String(129, u'0') + u"1"};
  for (const Char Separator : {u'.', u','}) {
    FormatSettings.DecimalSeparator = Separator;
    FormatSettings.ThousandSeparator = Separator == u'.' ? u',' : u'.';
    for (TOCIEnvironment* E : {Env, UnicodeEnv})
      for (String Text : Texts) {
        std::replace(Text.begin(), Text.end(), u'.', Separator);
        SCOPED_TRACE(U8(Text));
        TSharedRef<TOraNumber> N(new TOraNumber(E));
        N->SetAsString(Text);
        const String Called = N->AsString();
        EXPECT_EQ(U8(Called), U8(Text));
        Char Out[TOraNumber::LocalTextLength];
        EntryLog.clear();
        TLogScope<&TOCI8API::OCINumberToText> Log("OCINumberToText");
        const int Count = N->LocalText(Out);
        ASSERT_GE(Count, 0);
        EXPECT_EQ(U8(String(Out, static_cast<size_t>(Count))), U8(Called));
        EXPECT_TRUE(EntryLog.empty());
      }
  }
}

// ---------------------------------------------------------------------------
// TIMESTAMP

TEST_F(OraValuesUniTest, TimeStampDescriptorTypesByDataType) {
  struct Case {
    uint16_t Code;
    uint32_t Type;
  };
  for (const Case& C : {Case{24, 68}, Case{odtTimeStamp, 68}, Case{odtTimeStampWithTZ, 69},
                        Case{odtTimeStampWithLTZ, 68}}) {
    auto [Local, OnEnv] = Pair<TOraTimeStamp>(C.Code);
    for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
      EXPECT_EQ(T->DescriptorType(), C.Type) << C.Code;
      EXPECT_TRUE(T->IsNull());
      EXPECT_EQ(T->Precision(), 6);
    }
  }
  ExpectAssertion([] { TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(uint16_t{12})); },
                  u"not a time stamp's data type");
  // A holder that needs type 70 sets it; another type makes the value null,
  // the same type keeps it.
  auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStampWithLTZ);
  for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
    T->SetDescriptorType(OCI_DTYPE_TIMESTAMP_LTZ);
    T->Construct(2024, 3, 15, 13, 45, 30, 0, {});
    T->SetDescriptorType(OCI_DTYPE_TIMESTAMP_LTZ);
    EXPECT_FALSE(T->IsNull());
    EXPECT_EQ(T->DescriptorType(), OCI_DTYPE_TIMESTAMP_LTZ);
    T->SetDescriptorType(OCI_DTYPE_TIMESTAMP);
    EXPECT_TRUE(T->IsNull());
  }
}

TEST_F(OraValuesUniTest, TimeStampKindsAgreeLocallyAndOnAnEnvironment) {
  struct Case {
    uint32_t Type;
    const char16_t* Zone;
    const char16_t* Format;
    const char* Text;
  };
  const Case Cases[] = {
      {68, u"", u"YYYY-MM-DD HH24:MI:SS.FF3", "2024-03-15 13:45:30.250"},
      {69, u"+02:00", u"YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM", "2024-03-15 13:45:30.250 +02:00"},
      {70, u"", u"YYYY-MM-DD HH24:MI:SS.FF3", "2024-03-15 13:45:30.250"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Type);
    auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStamp);
    for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
      T->SetDescriptorType(C.Type);
      T->SetFormat(C.Format);
      T->Construct(2024, 3, 15, 13, 45, 30, 250000000, C.Zone);
      EXPECT_EQ(U8(T->AsString()), C.Text);
      int Y, M, D, H, Mi, S;
      uint32_t F;
      T->GetDate(Y, M, D);
      T->GetTime(H, Mi, S, F);
      EXPECT_EQ(std::vector<int>({Y, M, D, H, Mi, S}), std::vector<int>({2024, 3, 15, 13, 45, 30}));
      EXPECT_EQ(F, 250000000u);
      T->SetAsString(u"1999-12-31 23:59:58.5" + String(C.Type == 69 ? u" -03:30" : u""));
      EXPECT_EQ(U8(T->AsString()),
                std::string("1999-12-31 23:59:58.500") + (C.Type == 69 ? " -03:30" : ""));
    }
    EXPECT_EQ(Local->Compare(*OnEnv), 0);
  }
}

TEST_F(OraValuesUniTest, TimeStampDefaultFormatIsStoredByTheFirstText) {
  auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStampWithTZ);
  for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
    T->Construct(2024, 3, 15, 13, 45, 30, 0, u"+01:00");
    EXPECT_EQ(T->Format(), u"");
    const String Text = T->AsString();
    EXPECT_EQ(U8(T->Format()), U8(GetOraTimeStampTZFormat(6)));
    EXPECT_NE(Text.find(u"+01:00"), String::npos) << U8(Text);
  }
  EXPECT_EQ(U8(Local->AsString()), U8(OnEnv->AsString()));
  TSharedRef<TOraTimeStamp> Plain(new TOraTimeStamp(Env, odtTimeStamp));
  Plain->Construct(2024, 3, 15, 13, 45, 30, 0, {});
  Plain->AsString();
  EXPECT_EQ(U8(Plain->Format()), U8(GetOraTimeStampFormat(6)));
}

// The zone texts that construction got through the call table.
std::vector<String> ConstructedZones;
_OCIDateTimeConstruct RealConstruct;
sword RENOVO_OCI_CALL RecordingConstruct(void* hndl, OCIError* err, OCIDateTime* datetime, sb2 yr,
                                         ub1 mnth, ub1 dy, ub1 hr, ub1 mm, ub1 ss, ub4 fsec,
                                         OraText* timezone, size_t timezone_length) {
  ConstructedZones.push_back(OCIBufferToStringLen(timezone, timezone_length, false));
  return RealConstruct(hndl, err, datetime, yr, mnth, dy, hr, mm, ss, fsec, timezone,
                       timezone_length);
}

TEST_F(OraValuesUniTest, TimeZoneOffsetsBecomeZoneTexts) {
  RealConstruct = Table().OCIDateTimeConstruct;
  TEntryScope Recording(Table().OCIDateTimeConstruct, &RecordingConstruct);
  struct Case {
    int Hour, Minute;
    const char* Sent;
    const char* Name;
  };
  const Case Cases[] = {
      {5, 30, "+5:+30", "+05:30"}, {0, 0, "+0:+0", "+00:00"}, {-3, -30, "-3:-30", "-03:30"}};
  auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStampWithTZ);
  for (const Case& C : Cases) {
    for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
      T->Construct(2024, 3, 15, 13, 45, 30, 0, u"+01:00");
      ConstructedZones.clear();
      T->SetTimeZoneOffset(C.Hour, C.Minute);
      if (T->Environment()) {
        EXPECT_EQ(U8(ConstructedZones.at(0)), C.Sent);
      }
      EXPECT_EQ(U8(T->TimeZone()), C.Name);
      int H, M;
      T->GetTimeZoneOffset(H, M);
      EXPECT_EQ(H, C.Hour);
      EXPECT_EQ(M, C.Minute);
      int Hour, Min, Sec;
      uint32_t F;
      T->GetTime(Hour, Min, Sec, F);
      EXPECT_EQ(Hour * 60 + Min, 13 * 60 + 45); // the wall-clock time stays
    }
  }
}

TEST_F(OraValuesUniTest, TimeStampDateTimesAndSQLTimeStamps) {
  auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStamp);
  for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
    SCOPED_TRACE(T->Environment() ? "on an environment" : "local");
    EXPECT_EQ(T->AsDateTime(), 0);
    EXPECT_EQ(T->AsTimeStamp(), NullSQLTimeStamp);
    T->Construct(1899, 12, 29, 12, 0, 0, 0, {});
    EXPECT_EQ(T->AsDateTime(), -1.5);
    T->SetAsDateTime(-1.25);
    int Y, M, D, H, Mi, S;
    uint32_t F;
    T->GetDate(Y, M, D);
    T->GetTime(H, Mi, S, F);
    EXPECT_EQ(std::vector<int>({Y, M, D, H, Mi, S}), std::vector<int>({1899, 12, 29, 6, 0, 0}));
    TSQLTimeStamp Stamp = SQLTimeStamp(2024, 2, 29, 10, 20, 30, 250);
    T->SetAsTimeStamp(Stamp);
    EXPECT_EQ(T->AsTimeStamp(), Stamp);
    Word Hour, Min, Sec, MSec;
    DecodeTime(T->AsDateTime(), Hour, Min, Sec, MSec);
    EXPECT_EQ(MSec, 250);
    Stamp.Fractions = 1000;
    ExpectThrowsWithMessage<EOraValueError>(
        [&] { T->SetAsTimeStamp(Stamp); },
        u"ORA-01880 the fractional seconds must be between 0 and 999999999");
  }
}

TEST_F(OraValuesUniTest, AssignToKeepsTheDestinationsOwnType) {
  struct Case {
    uint32_t Source, Dest, After;
  };
  const Case Cases[] = {{69, 70, 70}, {68, 69, 69}, {69, 68, 69}, {70, 68, 70}, {68, 68, 68}};
  for (const Case& C : Cases) {
    for (TOCIEnvironment* SourceEnv : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
      for (TOCIEnvironment* DestEnv : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
        SCOPED_TRACE(testing::Message() << C.Source << " to " << C.Dest << (SourceEnv ? " env" : "")
                                        << (DestEnv ? " to env" : ""));
        TSharedRef<TOraTimeStamp> Source(new TOraTimeStamp(SourceEnv, odtTimeStamp));
        TSharedRef<TOraTimeStamp> Dest(new TOraTimeStamp(DestEnv, odtTimeStampWithLTZ));
        Source->SetDescriptorType(C.Source);
        Dest->SetDescriptorType(C.Dest);
        Source->Construct(2024, 3, 15, 13, 45, 30, 5000, C.Source == 69 ? u"+02:00" : u"");
        Source->SetPrecision(3);
        Source->AssignTo(*Dest);
        EXPECT_EQ(Dest->DescriptorType(), C.After);
        EXPECT_FALSE(Dest->IsNull());
        EXPECT_EQ(Dest->Precision(), 3);
        EXPECT_EQ(U8(Dest->Format()),
                  U8(C.After == 69 ? GetOraTimeStampTZFormat(3) : GetOraTimeStampFormat(3)));
        int Y, M, D, H, Mi, S;
        uint32_t F;
        Dest->GetDate(Y, M, D);
        Dest->GetTime(H, Mi, S, F);
        EXPECT_EQ(std::vector<int>({Y, M, D, H, Mi, S, static_cast<int>(F)}),
                  std::vector<int>({2024, 3, 15, 13, 45, 30, 5000}));
        // A null source makes the destination null.
        Source->SetIsNull(true);
        Source->AssignTo(*Dest);
        EXPECT_TRUE(Dest->IsNull());
      }
    }
  }
}

TEST_F(OraValuesUniTest, TimeStampComparisons) {
  TLogScope<&TOCI8API::OCIDateTimeCompare> Log("OCIDateTimeCompare");
  const String NotComparable = u"ORA-01870 the intervals or datetimes are not mutually comparable";
  // Locally: nulls and different types are refused.
  auto [A, B] = Pair<TOraTimeStamp>(odtTimeStamp);
  TSharedRef<TOraTimeStamp> C(new TOraTimeStamp(odtTimeStamp));
  ExpectThrowsWithMessage<EOraValueError>([&] { A->Compare(*C); }, NotComparable);
  A->Construct(2024, 1, 1, 0, 0, 0, 0, {});
  ExpectThrowsWithMessage<EOraValueError>([&] { A->Compare(*C); }, NotComparable);
  C->SetDescriptorType(OCI_DTYPE_TIMESTAMP_TZ);
  C->Construct(2024, 1, 1, 0, 0, 0, 0, u"+00:00");
  ExpectThrowsWithMessage<EOraValueError>([&] { A->Compare(*C); }, NotComparable);
  // A local and an environment value compare through local copies.
  ExpectThrowsWithMessage<EOraValueError>([&] { A->Compare(*B); }, NotComparable);
  B->Construct(2024, 1, 1, 0, 0, 0, 1, {});
  EXPECT_EQ(A->Compare(*B), -1);
  EXPECT_EQ(B->Compare(*A), 1);
  EXPECT_TRUE(EntryLog.empty());
  // On one environment the call table decides, nulls included.
  auto [Unused, D] = Pair<TOraTimeStamp>(odtTimeStamp);
  ExpectOraError([&] { D->Compare(*B); }, 1870, "");
  EXPECT_EQ(EntryLog.size(), 1u);
  D->Construct(2024, 1, 1, 0, 0, 0, 1, {});
  EXPECT_EQ(D->Compare(*B), 0);
  EXPECT_EQ(EntryLog.size(), 2u);
}

// Reads the zone name of a type 68 descriptor instead: ORA-01878.
OCIDateTime* PlainDescriptor;
_OCIDateTimeGetTimeZoneName RealZoneName;
sword RENOVO_OCI_CALL FailingZoneName(void* hndl, OCIError* err, const OCIDateTime*, ub1* buf,
                                      ub4* buflen) {
  return RealZoneName(hndl, err, PlainDescriptor, buf, buflen);
}

TEST_F(OraValuesUniTest, SetDateWithAZoneThatCannotBeRead) {
  TSharedRef<TOraTimeStamp> Plain(new TOraTimeStamp(Env, odtTimeStamp));
  PlainDescriptor = Plain->GetOCIDateTime();
  RealZoneName = Table().OCIDateTimeGetTimeZoneName;
  RealConstruct = Table().OCIDateTimeConstruct;
  TEntryScope Failing(Table().OCIDateTimeGetTimeZoneName, &FailingZoneName);
  TEntryScope Recording(Table().OCIDateTimeConstruct, &RecordingConstruct);
  TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(Env, odtTimeStampWithLTZ));
  T->SetDescriptorType(OCI_DTYPE_TIMESTAMP_LTZ);
  T->Construct(2024, 3, 15, 13, 45, 30, 7, {});
  ExpectOraError([&] { T->TimeZone(); }, 1878, "");
  ConstructedZones.clear();
  T->SetDate(2025, 6, 7);
  EXPECT_EQ(ConstructedZones, std::vector<String>({u""}));
  int Y, M, D, H, Mi, S;
  uint32_t F;
  T->GetDate(Y, M, D);
  T->GetTime(H, Mi, S, F);
  EXPECT_EQ(std::vector<int>({Y, M, D, H, Mi, S, static_cast<int>(F)}),
            std::vector<int>({2025, 6, 7, 13, 45, 30, 7}));
  // SetTime has no such leniency.
  ExpectOraError([&] { T->SetTime(1, 2, 3, 0); }, 1878, "");
}

TEST_F(OraValuesUniTest, ZoneNameOfAUnicodeEnvironmentIsWhole) {
  for (TOCIEnvironment* E : {Env, UnicodeEnv}) {
    SCOPED_TRACE(E->UnicodeEnv() ? "UTF-16" : "ANSI");
    TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(E, odtTimeStampWithTZ));
    T->Construct(2024, 3, 15, 13, 45, 30, 0, u"+05:30");
    EXPECT_EQ(U8(T->TimeZone()), "+05:30");
    T->SetFormat(u"DD.MM.YYYY HH24:MI TZH:TZM");
    EXPECT_EQ(U8(T->AsString()), "15.03.2024 13:45 +05:30");
    T->SetAsString(u"01.02.2003 04:05 -01:00");
    EXPECT_EQ(U8(T->TimeZone()), "-01:00");
  }
}

TEST_F(OraValuesUniTest, RefusedTimeStampTextLeavesTheValue) {
  auto [Local, OnEnv] = Pair<TOraTimeStamp>(odtTimeStamp);
  for (TOraTimeStamp* T : {Local.Get(), OnEnv.Get()}) {
    T->SetFormat(u"YYYY-MM-DD");
    T->SetAsString(u"2024-03-15");
    OCIDateTime* Before = T->GetOCIDateTime();
    EXPECT_THROW(T->SetAsString(u"2024-13-15"), Exception);
    EXPECT_EQ(T->GetOCIDateTime(), Before);
    EXPECT_EQ(U8(T->AsString()), "2024-03-15");
    T->SetAsString(u"");
    EXPECT_TRUE(T->IsNull());
  }
  // A text that the environment takes is stored in a fresh descriptor.
  OCIDateTime* Before = OnEnv->GetOCIDateTime();
  OnEnv->SetAsString(u"2025-01-02");
  EXPECT_EQ(U8(OnEnv->AsString()), "2025-01-02");
  EXPECT_NE(OnEnv->GetOCIDateTime(), Before);
  EXPECT_EQ(OnEnv->HandleType(), htNative);
}

TEST_F(OraValuesUniTest, SharedTimeStampTextLandsInTheOwnersDescriptor) {
  void* Owner = nullptr;
  ASSERT_EQ(Table().OCIDescriptorAlloc(Env->hOCIEnv(), &Owner, OCI_DTYPE_TIMESTAMP, 0, nullptr),
            OCI_SUCCESS);
  auto Free = ScopeExit([&] { Table().OCIDescriptorFree(Owner, OCI_DTYPE_TIMESTAMP); });
  TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(Env, odtTimeStamp));
  T->SetOCIDateTime(Owner);
  EXPECT_EQ(T->HandleType(), htShared);
  EXPECT_FALSE(T->IsNull());
  T->SetFormat(u"YYYY-MM-DD");
  T->SetAsString(u"2024-03-15");
  EXPECT_THROW(T->SetAsString(u"2024-13-15"), EOraError);
  EXPECT_EQ(T->GetOCIDateTime(), Owner);
  EXPECT_EQ(T->HandleType(), htShared);
  sb2 Year = 0;
  ub1 Month = 0, Day = 0;
  ASSERT_EQ(
      Table().OCIDateTimeGetDate(Env->hOCIEnv(), Env->hOCIError(), Owner, &Year, &Month, &Day),
      OCI_SUCCESS);
  EXPECT_EQ(std::vector<int>({Year, Month, Day}), std::vector<int>({2024, 3, 15}));
  T = {}; // the owner's descriptor stays
}

TEST_F(OraValuesUniTest, TimeStampKeepsItsValueAcrossEnvironments) {
  TSharedRef<TOraTimeStamp> T(new TOraTimeStamp(odtTimeStampWithTZ));
  T->Construct(2024, 3, 15, 13, 45, 30, 123456789, u"-04:00");
  T->SetFormat(u"YYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM");
  for (TOCIEnvironment* E : {Env, UnicodeEnv, static_cast<TOCIEnvironment*>(nullptr)}) {
    T->SetEnvironment(E);
    EXPECT_EQ(T->HandleType(), E ? htNative : htLocal);
    EXPECT_EQ(U8(T->AsString()), "2024-03-15 13:45:30.123456789 -04:00");
  }
  T->SetEnvironment(Env);
  T->SetIsNull(true);
  T->Disconnect();
  EXPECT_TRUE(T->IsNull());
  EXPECT_EQ(T->HandleType(), htLocal);
}

// ---------------------------------------------------------------------------
// INTERVAL

TEST_F(OraValuesUniTest, IntervalTextsAgreeLocallyAndOnAnEnvironment) {
  struct Case {
    uint16_t Code;
    const char16_t* Text;
    const char* Read;
    std::vector<int> Fields;
  };
  const Case Cases[] = {
      {odtIntervalYM, u"+1-6", "+01-06", {1, 6}},
      {odtIntervalYM, u"-01-06", "-01-06", {-1, -6}},
      {odtIntervalDS, u"+1 02:03:04.5", "+01 02:03:04.500000", {1, 2, 3, 4, 500000000}},
      {odtIntervalDS, u"-0 00:00:01.25", "-00 00:00:01.250000", {0, 0, 0, -1, -250000000}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    auto [Local, OnEnv] = Pair<TOraInterval>(C.Code);
    for (TOraInterval* I : {Local.Get(), OnEnv.Get()}) {
      EXPECT_TRUE(I->IsNull());
      EXPECT_EQ(I->LeadPrecision(), 2);
      EXPECT_EQ(I->FracPrecision(), 6);
      EXPECT_EQ(I->AsString(), u"");
      I->SetAsString(C.Text);
      EXPECT_EQ(U8(I->AsString()), C.Read);
      std::vector<int> Fields(C.Fields.size());
      if (C.Code == odtIntervalYM)
        I->GetYearMonth(Fields[0], Fields[1]);
      else
        I->GetDaySecond(Fields[0], Fields[1], Fields[2], Fields[3], Fields[4]);
      EXPECT_EQ(Fields, C.Fields);
    }
    EXPECT_EQ(Local->Compare(*OnEnv), 0);
  }
  ExpectAssertion([] { TSharedRef<TOraInterval> I(new TOraInterval(uint16_t{109})); },
                  u"not an interval's data type");
}

TEST_F(OraValuesUniTest, IntervalTextErrors) {
  auto [Local, OnEnv] = Pair<TOraInterval>(odtIntervalYM);
  ExpectThrowsWithMessage<EOraValueError>([&] { Local->SetAsString(u"1-13"); },
                                          u"ORA-01843: not a valid month");
  ExpectOraError([&] { OnEnv->SetAsString(u"1-13"); }, 1843, "not a valid month");
  ExpectThrowsWithMessage<EOraValueError>(
      [&] { Local->SetAsString(u"100-0"); },
      u"ORA-01873: the leading pricision of interval is too small");
  for (TOraInterval* I : {Local.Get(), OnEnv.Get()})
    EXPECT_TRUE(I->IsNull());
  // Locally the fields of the other kind are no part of the value.
  ExpectThrowsWithMessage<EInvalidCast>(
      [&] {
        int D, H, M, S, F;
        Local->GetDaySecond(D, H, M, S, F);
      },
      u"Invalid class typecast");
}

TEST_F(OraValuesUniTest, EmptyIntervalTextKeepsTheDescriptor) {
  TSharedRef<TOraInterval> I(new TOraInterval(Env, odtIntervalDS));
  I->SetAsString(u"+1 02:03:04.5");
  OCIInterval* Descriptor = I->GetOCIInterval();
  I->SetAsString(u"");
  EXPECT_TRUE(I->IsNull());
  EXPECT_EQ(I->GetOCIInterval(), Descriptor);
  EXPECT_EQ(I->AsString(), u"");
}

TEST_F(OraValuesUniTest, IntervalFieldsAreSetOnAClearedDescriptor) {
  TLogScope<&TOCI8API::OCINumberFromInt> FromInt("OCINumberFromInt");
  TLogScope<&TOCI8API::OCIIntervalFromNumber> FromNumber("OCIIntervalFromNumber");
  TLogScope<&TOCI8API::OCIIntervalSetYearMonth> SetYM("OCIIntervalSetYearMonth");
  TLogScope<&TOCI8API::OCIIntervalSetDaySecond> SetDS("OCIIntervalSetDaySecond");
  auto [LocalYM, YM] = Pair<TOraInterval>(odtIntervalYM);
  auto [LocalDS, DS] = Pair<TOraInterval>(odtIntervalDS);
  YM->SetAsString(u"+9-9");
  DS->SetAsString(u"+9 09:09:09.9");
  EntryLog.clear();
  for (TOraInterval* I : {LocalYM.Get(), YM.Get()})
    I->SetYearMonth(-2, -3);
  for (TOraInterval* I : {LocalDS.Get(), DS.Get()})
    I->SetDaySecond(0, 1, 0, 0, 0);
  EXPECT_EQ(EntryLog,
            std::vector<std::string>({"OCINumberFromInt", "OCIIntervalFromNumber",
                                      "OCIIntervalSetYearMonth", "OCINumberFromInt",
                                      "OCIIntervalFromNumber", "OCIIntervalSetDaySecond"}));
  for (TOraInterval* I : {LocalYM.Get(), YM.Get()})
    EXPECT_EQ(U8(I->AsString()), "-02-03");
  for (TOraInterval* I : {LocalDS.Get(), DS.Get()})
    EXPECT_EQ(U8(I->AsString()), "+00 01:00:00.000000");
}

TEST_F(OraValuesUniTest, IntervalAssignToTakesTheSourcesKind) {
  for (TOCIEnvironment* SourceEnv : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
    for (TOCIEnvironment* DestEnv : {static_cast<TOCIEnvironment*>(nullptr), Env}) {
      TSharedRef<TOraInterval> Source(new TOraInterval(SourceEnv, odtIntervalYM));
      TSharedRef<TOraInterval> Dest(new TOraInterval(DestEnv, odtIntervalDS));
      Dest->SetAsString(u"+1 00:00:00.0");
      Source->SetLeadPrecision(4);
      Source->SetAsString(u"+1234-05");
      Source->AssignTo(*Dest);
      EXPECT_EQ(Dest->DescriptorType(), OCI_DTYPE_INTERVAL_YM);
      EXPECT_EQ(Dest->LeadPrecision(), 4);
      EXPECT_EQ(U8(Dest->AsString()), "+1234-05");
      Source->SetIsNull(true);
      Source->AssignTo(*Dest);
      EXPECT_TRUE(Dest->IsNull());
    }
  }
}

TEST_F(OraValuesUniTest, IntervalComparisons) {
  const String NotComparable = u"ORA-01870 the intervals or datetimes are not mutually comparable";
  auto [LocalYM, YM] = Pair<TOraInterval>(odtIntervalYM);
  auto [LocalDS, DS] = Pair<TOraInterval>(odtIntervalDS);
  for (TOraInterval* I : {LocalYM.Get(), YM.Get()})
    I->SetAsString(u"+1-6");
  for (TOraInterval* I : {LocalDS.Get(), DS.Get()})
    I->SetAsString(u"+1 00:00:00.0");
  ExpectThrowsWithMessage<EOraValueError>([&] { LocalYM->Compare(*LocalDS); }, NotComparable);
  ExpectThrowsWithMessage<EOraValueError>([&] { LocalYM->Compare(*DS); }, NotComparable);
  ExpectOraError([&] { YM->Compare(*DS); }, 1870, "");
  TSharedRef<TOraInterval> Later(new TOraInterval(Env, odtIntervalYM));
  Later->SetAsString(u"+2-0");
  EXPECT_EQ(YM->Compare(*Later), -1);
  EXPECT_EQ(LocalYM->Compare(*Later), -1);
  EXPECT_EQ(Later->Compare(*LocalYM), 1);
  Later->SetIsNull(true);
  ExpectThrowsWithMessage<EOraValueError>([&] { LocalYM->Compare(*Later); }, NotComparable);
}

TEST_F(OraValuesUniTest, IntervalKeepsItsValueAcrossEnvironments) {
  TSharedRef<TOraInterval> I(new TOraInterval(odtIntervalDS));
  I->SetAsString(u"-3 04:05:06.789");
  for (TOCIEnvironment* E : {Env, UnicodeEnv, static_cast<TOCIEnvironment*>(nullptr)}) {
    I->SetEnvironment(E);
    EXPECT_EQ(U8(I->AsString()), "-03 04:05:06.789000");
  }
}

} // namespace
} // namespace renovo
