// Tests of the Direct call table's value entries: NUMBER, TIMESTAMP and
// INTERVAL values built through the table agree byte for byte with the same
// values built by the client's value types, and failures come back as -1 with
// an "ORA-nnnnn" record.
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/oracle/direct/DirectOCIHandle.h"

namespace renovo {
namespace {

static TBytes Hex(const char* S) {
  TBytes B;
  for (const char* P = S; *P;) {
    if (*P == ' ') {
      ++P;
      continue;
    }
    B.push_back(static_cast<uint8_t>(std::stoi(std::string(P, 2), nullptr, 16)));
    P += 2;
  }
  return B;
}

static TBytes Bytes(const OCINumber& N) {
  return TBytes(N.OCINumberPart + 1, N.OCINumberPart + 1 + N.OCINumberPart[0]);
}

class DirectOCIValuesTest : public ::testing::Test {
protected:
  void SetUp() override {
    API.Init();
    ASSERT_EQ(API.OCIEnvCreate(Env.Slot(), OCI_THREADED | OCI_OBJECT | OCI_EVENTS, nullptr, nullptr,
                               nullptr, nullptr, 0, nullptr),
              0);
    ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
  }
  void TearDown() override {
    Descriptors.FreeAll();
    EXPECT_EQ(FreeEach(Err, Env), OCI_SUCCESS);
  }

  OCIError* E() { return static_cast<OCIError*>(Err); }
  // A descriptor freed after the test; nullptr when the allocation failed,
  // which callers ASSERT against.
  void* Descriptor(ub4 Kind) { return Descriptors.Alloc(Env, Kind); }
  static const TBytes& DateTimeBytes(void* D) {
    return static_cast<TDateTimeDesc*>(D)->Value.Value();
  }
  static const TBytes& IntervalBytes(void* D) {
    return static_cast<TIntervalDesc*>(D)->Value->Value();
  }
  // The record of the last -1: its number, which its text must start with.
  sb4 Recorded() {
    sb4 Code = 0;
    char Text[1024] = {};
    EXPECT_EQ(API.OCIErrorGet(Err, 1, nullptr, &Code, reinterpret_cast<OraText*>(Text), sizeof Text,
                              OCI_HTYPE_ERROR),
              0);
    char Prefix[16];
    std::snprintf(Prefix, sizeof Prefix, "ORA-%05d: ", static_cast<int>(Code));
    EXPECT_EQ(std::string(Text).substr(0, 11), Prefix) << Text;
    return Code;
  }
  OCINumber NumberOf(const char* Text) {
    OCINumber N{};
    EXPECT_EQ(API.OCINumberFromText(E(), T(Text), static_cast<ub4>(std::strlen(Text)), nullptr, 0,
                                    nullptr, 0, &N),
              0);
    return N;
  }

  TDirectAPI API{nullptr};
  TOCIHandle Env{API, OCI_HTYPE_ENV}, Err{API, OCI_HTYPE_ERROR};
  TOCIHandleList Descriptors{API};
};

TEST_F(DirectOCIValuesTest, NumbersAgreeWithTheValueType) {
  struct Case {
    const char* Text; // as the value type writes it
    const char* Hex;  // the stored bytes, where known
    double Real;
  };
  const Case Cases[] = {
      {"0", "80", 0},
      {"1", "C1 02", 1},
      {"-1", "3E 64 66", -1},
      {"123.45", "C2 02 18 2E", 123.45},
      {"-123.45", "3D 64 4E 38 66", -123.45},
      {".5", "C0 33", 0.5},
      {".0000000001", "BC 02", 1e-10},
      {"1000000", "C4 02", 1e6},
      {"-9223372036854775808", "", -9223372036854775808.0},
      {"1234567890123456789012345678901234567.8", "", 1.2345678901234568e36},
  };
  const OCINumber* Previous = nullptr;
  OCINumber Numbers[std::size(Cases)];
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    SCOPED_TRACE(C.Text);
    uint8_t Ref[TOCINumber::MaxLength];
    const int RefLength = TOCINumber::Parse(Utf8ToString(C.Text), {}, Ref);
    const TBytes Expected(Ref, Ref + RefLength);
    if (*C.Hex) {
      EXPECT_EQ(Expected, Hex(C.Hex));
    }

    OCINumber& N = Numbers[I];
    N = NumberOf(C.Text);
    EXPECT_EQ(Bytes(N), Expected);

    char Buf[64];
    ub4 Size = sizeof Buf;
    ASSERT_EQ(API.OCINumberToText(E(), &N, nullptr, 0, nullptr, 0, &Size,
                                  reinterpret_cast<OraText*>(Buf)),
              0);
    EXPECT_EQ(std::string(Buf, Size), C.Text);
    EXPECT_EQ(Buf[Size], 0);

    OCINumber FromReal{};
    ASSERT_EQ(API.OCINumberFromReal(E(), &C.Real, 8, &FromReal), 0);
    uint8_t RefReal[TOCINumber::MaxLength];
    const int RefRealLength = TOCINumber::FromReal(C.Real, 8, RefReal);
    EXPECT_EQ(Bytes(FromReal), TBytes(RefReal, RefReal + RefRealLength));
    double Back = 7;
    ASSERT_EQ(API.OCINumberToReal(E(), &N, 8, &Back), 0);
    EXPECT_EQ(Back, TOCINumber::ToReal(Ref, RefLength, 8));
    float Narrow = 7;
    ASSERT_EQ(API.OCINumberToReal(E(), &N, 4, &Narrow), 0);
    EXPECT_EQ(Narrow, static_cast<float>(TOCINumber::ToReal(Ref, RefLength, 4)));

    OCINumber Copy{};
    ASSERT_EQ(API.OCINumberAssign(E(), &N, &Copy), 0);
    EXPECT_EQ(Bytes(Copy), Expected);
    if (Previous) {
      sword Order = 9;
      ASSERT_EQ(API.OCINumberCmp(E(), Previous, &N, &Order), 0);
      EXPECT_EQ(Order, TOCINumber::Compare(Previous->OCINumberPart + 1, Previous->OCINumberPart[0],
                                           Ref, RefLength));
    }
    Previous = &N;
  }
  for (int64_t V : {int64_t(0), int64_t(-1), int64_t(100), std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(V);
    OCINumber N{};
    ASSERT_EQ(API.OCINumberFromInt(E(), &V, 8, OCI_NUMBER_SIGNED, &N), 0);
    uint8_t Ref[TOCINumber::MaxLength];
    EXPECT_EQ(Bytes(N), TBytes(Ref, Ref + TOCINumber::FromInt(V, 8, OCI_NUMBER_SIGNED, Ref)));
  }
}

TEST_F(DirectOCIValuesTest, NumberErrorsComeBackAsOraRecords) {
  OCINumber Big = NumberOf("100000000000000000000000000000");
  OCINumber Small = NumberOf("123.45");
  OCINumber Blank{}; // length byte 0: never initialised
  OCINumber Out = NumberOf("1");
  int64_t Wide = 0;
  int32_t Narrow = 0;
  char Buf[4];
  ub4 Size = sizeof Buf;
  const double NaN = std::numeric_limits<double>::quiet_NaN(), Huge = 1e200;
  long double Extended = 1;
  struct Case {
    const char* What;
    std::function<sword()> Call;
    sb4 Code;
  };
  const Case Cases[] = {
      {"to 8 bytes", [&] { return API.OCINumberToInt(E(), &Big, 8, OCI_NUMBER_SIGNED, &Wide); },
       1426},
      {"2^31 to 4 signed bytes",
       [&] {
         OCINumber N = NumberOf("2147483648");
         return API.OCINumberToInt(E(), &N, 4, OCI_NUMBER_SIGNED, &Narrow);
       },
       1426},
      {"text",
       [&] { return API.OCINumberFromText(E(), T("12a"), 3, nullptr, 0, nullptr, 0, &Out); }, 1722},
      {"NaN", [&] { return API.OCINumberFromReal(E(), &NaN, 8, &Out); }, 1722},
      {"1e200", [&] { return API.OCINumberFromReal(E(), &Huge, 8, &Out); }, 1426},
      {"real length", [&] { return API.OCINumberFromReal(E(), &Extended, sizeof Extended, &Out); },
       3001},
      {"integer length",
       [&] { return API.OCINumberFromInt(E(), &Narrow, 3, OCI_NUMBER_SIGNED, &Out); }, 3001},
      {"short buffer",
       [&] {
         return API.OCINumberToText(E(), &Small, nullptr, 0, nullptr, 0, &Size,
                                    reinterpret_cast<OraText*>(Buf));
       },
       22065},
      {"uninitialised",
       [&] { return API.OCINumberToInt(E(), &Blank, 8, OCI_NUMBER_SIGNED, &Wide); }, 22060},
      {"uninitialised compared",
       [&] {
         sword R;
         return API.OCINumberCmp(E(), &Small, &Blank, &R);
       },
       22060},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(C.Call(), OCI_ERROR);
    EXPECT_EQ(Recorded(), C.Code);
  }
  EXPECT_EQ(Bytes(Out), Hex("C1 02")); // failed calls left the target alone
  sword Order;
  EXPECT_EQ(API.OCINumberCmp(static_cast<OCIError*>(Env), &Small, &Small, &Order),
            OCI_INVALID_HANDLE); // not an error handle
}

TEST_F(DirectOCIValuesTest, TimestampsAgreeWithTheValueType) {
  struct Case {
    ub4 Kind;
    int Year, Month, Day, Hour, Minute, Second;
    ub4 FSec;
    const char* Zone;
    const char* Hex; // the stored bytes, where known
  };
  const Case Cases[] = {
      {OCI_DTYPE_TIMESTAMP, 2024, 3, 15, 13, 45, 30, 500000000, "",
       "78 7C 03 0F 0E 2E 1F 1D CD 65 00"},
      {OCI_DTYPE_TIMESTAMP, 2024, 3, 15, 13, 45, 30, 0, "", "78 7C 03 0F 0E 2E 1F"},
      {OCI_DTYPE_TIMESTAMP, -4712, 1, 1, 0, 0, 0, 0, "", "35 58 01 01 01 01 01"},
      {OCI_DTYPE_TIMESTAMP_TZ, 2024, 3, 15, 10, 0, 0, 0, "+02:00",
       "78 7C 03 0F 09 01 01 00 00 00 00 16 3C"},
      {OCI_DTYPE_TIMESTAMP_TZ, 1999, 12, 31, 23, 59, 59, 999999999, "-05:30", ""},
      {OCI_DTYPE_TIMESTAMP_LTZ, 2024, 2, 29, 12, 0, 0, 0, "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " " + std::to_string(C.Year) + " " + C.Zone);
    const bool Zoned = C.Kind == OCI_DTYPE_TIMESTAMP_TZ;
    void* D = Descriptor(C.Kind);
    ASSERT_NE(D, nullptr);
    ASSERT_EQ(API.OCIDateTimeConstruct(Env, E(), D, static_cast<sb2>(C.Year),
                                       static_cast<ub1>(C.Month), static_cast<ub1>(C.Day),
                                       static_cast<ub1>(C.Hour), static_cast<ub1>(C.Minute),
                                       static_cast<ub1>(C.Second), C.FSec,
                                       const_cast<OraText*>(T(C.Zone)), std::strlen(C.Zone)),
              0);
    TOCIDateTime Ref(C.Kind);
    Ref.Construct(C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, C.FSec, Utf8ToString(C.Zone));
    EXPECT_EQ(DateTimeBytes(D), Ref.Value());
    if (*C.Hex) {
      EXPECT_EQ(DateTimeBytes(D), Hex(C.Hex));
    }

    sb2 Y;
    ub1 Mo, Dy, H, Mi, S;
    ub4 F;
    ASSERT_EQ(API.OCIDateTimeGetDate(Env, E(), D, &Y, &Mo, &Dy), 0);
    ASSERT_EQ(API.OCIDateTimeGetTime(Env, E(), D, &H, &Mi, &S, &F), 0);
    EXPECT_EQ(std::vector<int>({Y, Mo, Dy, H, Mi, S}),
              std::vector<int>({C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second}));
    EXPECT_EQ(F, C.FSec);
    ub4 Valid = 99;
    ASSERT_EQ(API.OCIDateTimeCheck(Env, E(), D, &Valid), 0);
    EXPECT_EQ(Valid, 0u);

    // Text both ways, as the value type writes and reads it.
    const std::string Model = std::string("SYYYY-MM-DD HH24:MI:SS.FF9") + (Zoned ? " TZH:TZM" : "");
    char Buf[128];
    ub4 Size = sizeof Buf;
    ASSERT_EQ(API.OCIDateTimeToText(Env, E(), D, T(Model), static_cast<ub1>(Model.size()), 9,
                                    nullptr, 0, &Size, reinterpret_cast<OraText*>(Buf)),
              0);
    const std::string Text(Buf, Size);
    EXPECT_EQ(Text, StringToUtf8(Ref.ToString(Utf8ToString(Model), 9)));
    void* Parsed = Descriptor(C.Kind);
    ASSERT_NE(Parsed, nullptr);
    ASSERT_EQ(API.OCIDateTimeFromText(Env, E(), T(Text), Text.size(), T(Model),
                                      static_cast<ub1>(Model.size()), nullptr, 0, Parsed),
              0);
    TOCIDateTime RefParsed(C.Kind);
    RefParsed.Parse(Utf8ToString(Text), Utf8ToString(Model));
    EXPECT_EQ(DateTimeBytes(Parsed), RefParsed.Value());
    sword Order = 9;
    ASSERT_EQ(API.OCIDateTimeCompare(Env, E(), D, Parsed, &Order), 0);
    EXPECT_EQ(Order, 0);

    void* Copy = Descriptor(C.Kind);
    ASSERT_NE(Copy, nullptr);
    ASSERT_EQ(API.OCIDateTimeAssign(Env, E(), D, Copy), 0);
    EXPECT_EQ(DateTimeBytes(Copy), Ref.Value());
    if (Zoned) {
      sb1 ZH = 0, ZM = 0;
      ASSERT_EQ(API.OCIDateTimeGetTimeZoneOffset(Env, E(), D, &ZH, &ZM), 0);
      int RH, RM;
      Ref.GetTimeZoneOffset(RH, RM);
      EXPECT_EQ(std::vector<int>({ZH, ZM}), std::vector<int>({RH, RM}));
      ub1 Name[16];
      ub4 NameSize = sizeof Name;
      ASSERT_EQ(API.OCIDateTimeGetTimeZoneName(Env, E(), D, Name, &NameSize), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(Name), NameSize), C.Zone);
    }
  }
}

TEST_F(DirectOCIValuesTest, IntervalsAgreeWithTheValueType) {
  struct Case {
    ub4 Kind;
    int Lead, Hour, Minute, Second, FSec; // Lead: years or days; Hour: months for YEAR TO MONTH
    const char* Hex;
  };
  const Case Cases[] = {
      {OCI_DTYPE_INTERVAL_YM, 1, 6, 0, 0, 0, "80 00 00 01 42"},
      {OCI_DTYPE_INTERVAL_YM, -1, -6, 0, 0, 0, "7F FF FF FF 36"},
      {OCI_DTYPE_INTERVAL_YM, 123456789, 11, 0, 0, 0, ""},
      {OCI_DTYPE_INTERVAL_DS, 1, 2, 3, 4, 500000000, "80 00 00 01 3E 3F 40 9D CD 65 00"},
      {OCI_DTYPE_INTERVAL_DS, -1, -2, -3, -4, -500000000, ""},
      {OCI_DTYPE_INTERVAL_DS, 0, 0, 0, 0, 0, ""},
      {OCI_DTYPE_INTERVAL_DS, 999999999, 23, 59, 59, 999999999, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " " + std::to_string(C.Lead));
    const bool YM = C.Kind == OCI_DTYPE_INTERVAL_YM;
    void* D = Descriptor(C.Kind);
    ASSERT_NE(D, nullptr);
    std::unique_ptr<TOCIInterval> Ref;
    if (YM) {
      ASSERT_EQ(API.OCIIntervalSetYearMonth(Env, E(), C.Lead, C.Hour, D), 0);
      auto R = std::make_unique<TOCIIntervalYM>();
      R->SetYearMonth(C.Lead, C.Hour);
      Ref = std::move(R);
      sb4 Y = 0, M = 0;
      ASSERT_EQ(API.OCIIntervalGetYearMonth(Env, E(), &Y, &M, D), 0);
      EXPECT_EQ(std::vector<int>({Y, M}), std::vector<int>({C.Lead, C.Hour}));
    } else {
      ASSERT_EQ(
          API.OCIIntervalSetDaySecond(Env, E(), C.Lead, C.Hour, C.Minute, C.Second, C.FSec, D), 0);
      auto R = std::make_unique<TOCIIntervalDS>();
      R->SetDaySecond(C.Lead, C.Hour, C.Minute, C.Second, C.FSec);
      Ref = std::move(R);
      sb4 Dy, H, M, S, F;
      ASSERT_EQ(API.OCIIntervalGetDaySecond(Env, E(), &Dy, &H, &M, &S, &F, D), 0);
      EXPECT_EQ(std::vector<int>({Dy, H, M, S, F}),
                std::vector<int>({C.Lead, C.Hour, C.Minute, C.Second, C.FSec}));
    }
    EXPECT_EQ(IntervalBytes(D), Ref->Value());
    if (*C.Hex) {
      EXPECT_EQ(IntervalBytes(D), Hex(C.Hex));
    }
    ub4 Valid = 99;
    ASSERT_EQ(API.OCIIntervalCheck(Env, E(), D, &Valid), 0);
    EXPECT_EQ(Valid, 0u);

    char Buf[64];
    size_t Length = 0;
    ASSERT_EQ(API.OCIIntervalToText(Env, E(), D, 9, 9, reinterpret_cast<OraText*>(Buf), sizeof Buf,
                                    &Length),
              0);
    const std::string Text(Buf, Length);
    EXPECT_EQ(Text, StringToUtf8(Ref->ToString(9, 9)));
    void* Parsed = Descriptor(C.Kind);
    ASSERT_NE(Parsed, nullptr);
    ASSERT_EQ(API.OCIIntervalFromText(Env, E(), T(Text), Text.size(), Parsed), 0);
    EXPECT_EQ(IntervalBytes(Parsed), Ref->Value());
    sword Order = 9;
    ASSERT_EQ(API.OCIIntervalCompare(Env, E(), D, Parsed, &Order), 0);
    EXPECT_EQ(Order, 0);
    void* Copy = Descriptor(C.Kind);
    ASSERT_NE(Copy, nullptr);
    ASSERT_EQ(API.OCIIntervalAssign(Env, E(), D, Copy), 0);
    EXPECT_EQ(IntervalBytes(Copy), Ref->Value());
  }
  // A NUMBER of years or days: 1.5 is a year and six months, a day and twelve hours.
  OCINumber OneAndAHalf = NumberOf("1.5");
  for (ub4 Kind : {OCI_DTYPE_INTERVAL_YM, OCI_DTYPE_INTERVAL_DS}) {
    SCOPED_TRACE(Kind);
    void* D = Descriptor(Kind);
    ASSERT_NE(D, nullptr);
    ASSERT_EQ(API.OCIIntervalFromNumber(Env, E(), D, &OneAndAHalf), 0);
    std::unique_ptr<TOCIInterval> Ref;
    if (Kind == OCI_DTYPE_INTERVAL_YM)
      Ref = std::make_unique<TOCIIntervalYM>();
    else
      Ref = std::make_unique<TOCIIntervalDS>();
    Ref->FromNumber(OneAndAHalf.OCINumberPart + 1, OneAndAHalf.OCINumberPart[0]);
    EXPECT_EQ(IntervalBytes(D), Ref->Value());
    EXPECT_EQ(
        IntervalBytes(D),
        Hex(Kind == OCI_DTYPE_INTERVAL_YM ? "80 00 00 01 42" : "80 00 00 01 48 3C 3C 80 00 00 00"));
  }
}

TEST_F(DirectOCIValuesTest, DateTimeAndIntervalErrorsComeBackAsOraRecords) {
  void* Plain = Descriptor(OCI_DTYPE_TIMESTAMP);
  ASSERT_NE(Plain, nullptr);
  void* Zoned = Descriptor(OCI_DTYPE_TIMESTAMP_TZ);
  ASSERT_NE(Zoned, nullptr);
  void* YM = Descriptor(OCI_DTYPE_INTERVAL_YM);
  ASSERT_NE(YM, nullptr);
  void* DS = Descriptor(OCI_DTYPE_INTERVAL_DS);
  ASSERT_NE(DS, nullptr);
  ASSERT_EQ(API.OCIDateTimeConstruct(Env, E(), Plain, 2024, 3, 15, 0, 0, 0, 0, nullptr, 0), 0);
  ASSERT_EQ(API.OCIDateTimeConstruct(Env, E(), Zoned, 2024, 3, 15, 0, 0, 0, 0,
                                     const_cast<OraText*>(T("+01:00")), 6),
            0);
  ASSERT_EQ(API.OCIIntervalSetYearMonth(Env, E(), 1, 6, YM), 0);
  ASSERT_EQ(API.OCIIntervalSetDaySecond(Env, E(), 1, 0, 0, 0, 0, DS), 0);
  const TBytes PlainBefore = DateTimeBytes(Plain), YMBefore = IntervalBytes(YM);
  char Buf[4];
  ub4 Size = sizeof Buf;
  size_t Length = 0;
  sword Order;
  sb1 ZH, ZM;
  struct Case {
    const char* What;
    std::function<sword()> Call;
    sb4 Code;
  };
  const Case Cases[] = {
      {"month 13",
       [&] {
         return API.OCIDateTimeConstruct(Env, E(), Plain, 2024, 13, 1, 0, 0, 0, 0, nullptr, 0);
       },
       1843},
      {"February 30",
       [&] {
         return API.OCIDateTimeFromText(Env, E(), T("2024-02-30"), 10, T("YYYY-MM-DD"), 10, nullptr,
                                        0, Plain);
       },
       1839},
      {"bad model",
       [&] {
         return API.OCIDateTimeFromText(Env, E(), T("2024"), 4, T("QQ"), 2, nullptr, 0, Plain);
       },
       1821},
      {"zone hour",
       [&] {
         return API.OCIDateTimeConstruct(Env, E(), Zoned, 2024, 1, 1, 0, 0, 0, 0,
                                         const_cast<OraText*>(T("+15:00")), 6);
       },
       1874},
      {"short buffer",
       [&] {
         return API.OCIDateTimeToText(Env, E(), Plain, nullptr, 0, 0, nullptr, 0, &Size,
                                      reinterpret_cast<OraText*>(Buf));
       },
       1877},
      {"zone of a plain timestamp",
       [&] { return API.OCIDateTimeGetTimeZoneOffset(Env, E(), Plain, &ZH, &ZM); }, 1878},
      {"compare across types",
       [&] { return API.OCIDateTimeCompare(Env, E(), Plain, Zoned, &Order); }, 1870},
      {"assign across types", [&] { return API.OCIDateTimeAssign(Env, E(), Zoned, Plain); }, 1870},
      {"interval without a dash",
       [&] { return API.OCIIntervalFromText(Env, E(), T("1 2"), 3, YM); }, 1867},
      {"interval without a fraction",
       [&] { return API.OCIIntervalFromText(Env, E(), T("1 02:03:04"), 10, DS); }, 1867},
      {"years of a DAY TO SECOND", [&] { return API.OCIIntervalSetYearMonth(Env, E(), 1, 1, DS); },
       1878},
      {"compare across kinds", [&] { return API.OCIIntervalCompare(Env, E(), YM, DS, &Order); },
       1870},
      {"assign across kinds", [&] { return API.OCIIntervalAssign(Env, E(), DS, YM); }, 1870},
      {"interval short buffer",
       [&] {
         return API.OCIIntervalToText(Env, E(), YM, 2, 0, reinterpret_cast<OraText*>(Buf),
                                      sizeof Buf, &Length);
       },
       1877},
      {"fields of two signs",
       [&] {
         void* Mixed = Descriptor(OCI_DTYPE_INTERVAL_DS);
         EXPECT_EQ(API.OCIIntervalSetDaySecond(Env, E(), 1, -2, 0, 0, 0, Mixed), 0);
         char Text[64];
         return API.OCIIntervalToText(Env, E(), Mixed, 2, 6, reinterpret_cast<OraText*>(Text),
                                      sizeof Text, &Length);
       },
       1867},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(C.Call(), OCI_ERROR);
    EXPECT_EQ(Recorded(), C.Code);
  }
  EXPECT_EQ(DateTimeBytes(Plain), PlainBefore); // refused calls left the values alone
  EXPECT_EQ(IntervalBytes(YM), YMBefore);

  // Wrong handles: no environment or session, a descriptor of another kind.
  void* Lob = Descriptor(OCI_DTYPE_LOB);
  ASSERT_NE(Lob, nullptr);
  ub4 Valid;
  EXPECT_EQ(API.OCIDateTimeCheck(Err, E(), Plain, &Valid), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIDateTimeCheck(Env, E(), Lob, &Valid), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIIntervalCheck(Env, E(), Plain, &Valid), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIDescriptorFree(YM, OCI_DTYPE_INTERVAL_DS), OCI_INVALID_HANDLE);
}

TEST_F(DirectOCIValuesTest, TextsAreUtf16InAUtf16Environment) {
  TOCIHandle Wide(API, OCI_HTYPE_ENV);
  ASSERT_EQ(API.OCIEnvCreate(Wide.Slot(), OCI_OBJECT | OCI_UTF16, nullptr, nullptr, nullptr,
                             nullptr, 0, nullptr),
            0);
  void* D = Descriptor(OCI_DTYPE_TIMESTAMP);
  ASSERT_NE(D, nullptr);
  const String Model = u"YYYY-MM-DD HH24:MI", Text = u"2024-03-15 13:45";
  ASSERT_EQ(API.OCIDateTimeFromText(Wide, E(), reinterpret_cast<const OraText*>(Text.data()),
                                    Text.size() * 2, reinterpret_cast<const OraText*>(Model.data()),
                                    static_cast<ub1>(Model.size() * 2), nullptr, 0, D),
            0);
  EXPECT_EQ(DateTimeBytes(D), Hex("78 7C 03 0F 0E 2E 01"));
  char16_t Buf[32];
  ub4 Size = sizeof Buf;
  ASSERT_EQ(API.OCIDateTimeToText(Wide, E(), D, reinterpret_cast<const OraText*>(Model.data()),
                                  static_cast<ub1>(Model.size() * 2), 0, nullptr, 0, &Size,
                                  reinterpret_cast<OraText*>(Buf)),
            0);
  EXPECT_EQ(String(Buf, Size / 2), Text);

  // Every text entry: the UTF-16 text (lengths in bytes) of a handle of the
  // UTF-16 environment (its error handle for the number entries, which take
  // no environment) equals the ANSI text of the same value.
  TOCIHandle WideErr(API, OCI_HTYPE_ERROR), WideSession(API, OCI_HTYPE_SESSION);
  ASSERT_EQ(AllocEach(Wide, WideErr, WideSession), OCI_SUCCESS);
  auto* WE = static_cast<OCIError*>(WideErr);
  auto Wtext = [](const String& S) { return reinterpret_cast<const OraText*>(S.data()); };
  OCINumber Num{};
  const String NumText = u"-1234.5", NumModel = u"99999D99";
  ASSERT_EQ(API.OCINumberFromText(WE, Wtext(NumText), static_cast<ub4>(NumText.size() * 2),
                                  Wtext(NumModel), static_cast<ub4>(NumModel.size() * 2), nullptr,
                                  0, &Num),
            0);
  void* YM = Descriptor(OCI_DTYPE_INTERVAL_YM);
  ASSERT_NE(YM, nullptr);
  const String Interval = u"+02-03";
  ASSERT_EQ(API.OCIIntervalFromText(Wide, WE, Wtext(Interval), Interval.size() * 2,
                                    static_cast<OCIInterval*>(YM)),
            0);
  // Each entry writes the text of its value into Out (Size: its bytes).
  struct Case {
    const char* Name;
    std::function<sword(void* Handle, OCIError* Err, OraText* Out, ub4& Size)> ToText;
    void *WideHandle, *NarrowHandle;
    OCIError *WideErr, *NarrowErr;
  };
  const String NumFormat = u"FM99999D00";
  const std::string NarrowFormat = "FM99999D00";
  const Case Cases[] = {
      {"number",
       [&](void*, OCIError* Er, OraText* Out, ub4& Size) {
         const bool W = Er == WE;
         return API.OCINumberToText(
             Er, &Num, W ? Wtext(NumFormat) : reinterpret_cast<const OraText*>(NarrowFormat.data()),
             static_cast<ub4>(W ? NumFormat.size() * 2 : NarrowFormat.size()), nullptr, 0, &Size,
             Out);
       },
       nullptr, nullptr, WE, E()},
      {"interval",
       [&](void* H, OCIError* Er, OraText* Out, ub4& Size) {
         size_t N = 0;
         const sword R =
             API.OCIIntervalToText(H, Er, static_cast<OCIInterval*>(YM), 2, 0, Out, Size, &N);
         Size = static_cast<ub4>(N);
         return R;
       },
       Wide, Env, WE, E()},
      {"timestamp through a session",
       [&](void* H, OCIError* Er, OraText* Out, ub4& Size) {
         return API.OCIDateTimeToText(H, Er, D, nullptr, 0, 3, nullptr, 0, &Size, Out);
       },
       WideSession, Env, WE, E()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    char16_t WideOut[64] = {};
    char NarrowOut[64] = {};
    ub4 WideSize = sizeof WideOut, NarrowSize = sizeof NarrowOut;
    ASSERT_EQ(C.ToText(C.WideHandle, C.WideErr, reinterpret_cast<OraText*>(WideOut), WideSize), 0);
    ASSERT_EQ(
        C.ToText(C.NarrowHandle, C.NarrowErr, reinterpret_cast<OraText*>(NarrowOut), NarrowSize),
        0);
    ASSERT_GT(NarrowSize, 0u);
    EXPECT_EQ(WideSize, NarrowSize * 2);
    EXPECT_EQ(String(WideOut, WideSize / 2), Utf8ToString(std::string(NarrowOut, NarrowSize)));
  }
  // A UTF-16 buffer too small for the text is refused, not cut.
  char16_t Small[3];
  ub4 SmallSize = sizeof Small;
  EXPECT_NE(API.OCINumberToText(WE, &Num, nullptr, 0, nullptr, 0, &SmallSize,
                                reinterpret_cast<OraText*>(Small)),
            0);
  EXPECT_EQ(FreeEach(WideSession, WideErr, Wide), OCI_SUCCESS);
}

} // namespace
} // namespace renovo
