// Tests of the Oracle on-demand converters: NUMBER into every shared kind at
// and past its limits with errors reported and ignored, the exact dtBCD
// conversion both ways, decimals, text both ways, INTERVAL text, and the LOB
// kinds registered as the shared blob kinds. (XMLTYPE text needs a session:
// OraObjectsUniXMLTest.)
#include "oracle/provider/OraDataConvertersUni.h"

#include "core/StringHeap.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraValuesUni.h"
#include "rtl/FMTBcd.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"
#include "typemap/CRDataConverters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace renovo {
namespace {

using namespace TDataConverters;

// A local NUMBER of Text and the record cell holding its handle.
struct TNumberCell {
  explicit TNumberCell(const char* Text) : N(new TOraNumber()) {
    N->SetAsString(Utf8ToString(Text));
    Handle = N->GCHandle();
  }
  std::string Text() const { return StringToUtf8(N->AsString()); }
  TSharedRef<TOraNumber> N;
  void* Handle;
};

// Converts Number into a destination of Size bytes prefilled with 0x5A.
struct TResult {
  TConvertStatus Status;
  std::vector<uint8_t> Bytes;
  bool Untouched() const {
    for (uint8_t B : Bytes)
      if (B != 0x5A)
        return false;
    return true;
  }
  template <class T>
  T As() const {
    T V;
    std::memcpy(&V, Bytes.data(), sizeof V);
    return V;
  }
};

TResult Convert(TConvertProcedure Proc, const char* Number, size_t Size, bool Ignore,
                int32_t DestLen = 0, int32_t DestScale = 0) {
  TNumberCell Cell(Number);
  TResult R{csSuccess, std::vector<uint8_t>(Size, 0x5A)};
  TConvertInfo Info;
  Info.Source = &Cell.Handle;
  Info.Dest = R.Bytes.data();
  Info.DestLen = DestLen;
  Info.DestScale = DestScale;
  Info.IgnoreConvertErrors = Ignore;
  R.Status = Proc(Info);
  return R;
}

// The integer kinds at and past their limits: the status, and with errors
// ignored the stored value; with errors reported nothing is stored.
TEST(OraDataConvertersUniTest, NumberIntoIntegersAtTheirLimits) {
  struct Case {
    TConvertProcedure Proc;
    size_t Size;
    const char* Number;
    TConvertStatus Status;
    int64_t Stored; // with errors ignored
  };
  const auto I8 = NumberToInt8, U8 = NumberToUInt8, I16 = NumberToInt16, U16 = NumberToUInt16,
             I32 = NumberToInt32, U32 = NumberToUInt32, I64 = NumberToInt64;
  const std::vector<Case> Cases = {
      {I8, 1, "127", csSuccess, 127},
      {I8, 1, "-128", csSuccess, -128},
      {I8, 1, "128", csValueOutOfRange, 127},
      {I8, 1, "-129", csValueOutOfRange, -128},
      {I8, 1, "4294967297", csValueOutOfRange, 127}, // not 1 through 32 bits
      {I8, 1, "1000000000000000000000000000000", csValueOutOfRange, 127},
      {U8, 1, "255", csSuccess, 255},
      {U8, 1, "256", csValueOutOfRange, 255},
      {U8, 1, "-1", csValueOutOfRange, 0},
      {I16, 2, "32767", csSuccess, 32767},
      {I16, 2, "-32769", csValueOutOfRange, -32768},
      {U16, 2, "65535", csSuccess, 65535},
      {U16, 2, "65536", csValueOutOfRange, 65535},
      {I32, 4, "2147483647", csSuccess, 2147483647},
      {I32, 4, "-2147483648", csSuccess, -2147483648LL},
      {I32, 4, "2147483648", csValueOutOfRange, 2147483647},
      {I32, 4, "-9999999999999", csValueOutOfRange, -2147483648LL},
      {I32, 4, "12.9", csSuccess, 12}, // cut toward zero
      {I32, 4, "-12.9", csSuccess, -12},
      {U32, 4, "4294967295", csSuccess, 4294967295LL},
      {U32, 4, "4294967296", csValueOutOfRange, 4294967295LL},
      {U32, 4, "-1", csValueOutOfRange, 0},
      {I64, 8, "9223372036854775807", csSuccess, INT64_MAX},
      {I64, 8, "-9223372036854775808", csSuccess, INT64_MIN},
      {I64, 8, "9223372036854775808", csValueOutOfRange, INT64_MAX},
      {I64, 8, "-10000000000000000000000000", csValueOutOfRange, INT64_MIN},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Number) + " into " + std::to_string(C.Size) + " bytes");
    const TResult Ignored = Convert(C.Proc, C.Number, C.Size, true);
    EXPECT_EQ(Ignored.Status, C.Status);
    int64_t Got = 0;
    switch (C.Size) {
    case 1:
      Got = C.Proc == U8 ? int64_t(Ignored.As<uint8_t>()) : int64_t(Ignored.As<int8_t>());
      break;
    case 2:
      Got = C.Proc == U16 ? int64_t(Ignored.As<uint16_t>()) : int64_t(Ignored.As<int16_t>());
      break;
    case 4:
      Got = C.Proc == U32 ? int64_t(Ignored.As<uint32_t>()) : int64_t(Ignored.As<int32_t>());
      break;
    default:
      Got = Ignored.As<int64_t>();
    }
    EXPECT_EQ(Got, C.Stored);
    const TResult Reported = Convert(C.Proc, C.Number, C.Size, false);
    EXPECT_EQ(Reported.Status, C.Status);
    EXPECT_EQ(Reported.Untouched(), C.Status != csSuccess);
  }
  EXPECT_EQ(Convert(NumberToFloat, "0.1", 8, false).As<double>(), 0.1);
  EXPECT_EQ(Convert(NumberToSingle, "0.1", 4, false).As<float>(), 0.1f);
}

// dtBCD is exact both ways: every step of 0.0001 in [0, 1) and values of 19
// digits; more decimals than four are reported.
TEST(OraDataConvertersUniTest, BcdIsExact) {
  for (int I = 0; I < 10000; ++I) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "0.%04d", I);
    const TResult R = Convert(NumberToBCD, Text, 8, false);
    ASSERT_EQ(R.Status, csSuccess) << Text;
    ASSERT_EQ(R.As<int64_t>(), I) << Text;
    TSharedRef<TOraNumber> Back(new TOraNumber());
    void* Handle = Back->GCHandle();
    int64_t Bcd = I;
    TConvertInfo Info;
    Info.Source = &Bcd;
    Info.Dest = &Handle;
    ASSERT_EQ(BCDToNumber(Info), csSuccess);
    ASSERT_EQ(Back->Compare(*TNumberCell(Text).N), 0) << Text;
  }
  struct Case {
    const char* Number;
    TConvertStatus Status;
    int64_t Stored;
    int32_t Len = 0, Scale = 4; // the destination's; scale 4 checks nothing
  };
  const std::vector<Case> Cases = {
      {"922337203685477.5807", csSuccess, INT64_MAX},
      {"-922337203685477.5808", csSuccess, INT64_MIN},
      {"123456789012345.6789", csSuccess, 1234567890123456789LL},
      {"922337203685477.5808", csValueOutOfRange, INT64_MAX},
      {"1.23456", csFractionTruncated, 12345},
      {"-1.23456", csFractionTruncated, -12345},
      {"0.0000000001", csFractionTruncated, 0},
      // The destination's scale: digits below it are cut with errors
      // ignored; a cut fifth decimal is still the status reported.
      {"1.23", csSuccess, 12300, 10, 2},
      {"1.2345", csInvalidValueScale, 12300, 10, 2},
      {"-1.2345", csInvalidValueScale, -12300, 0, 2},
      {"-1.2", csInvalidValueScale, -10000, 10, 0},
      {"1.23456", csFractionTruncated, 12300, 10, 2},
      {"922337203685477.58079", csFractionTruncated, INT64_MAX - 7, 10, 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Number);
    const TResult Ignored = Convert(NumberToBCD, C.Number, 8, true, C.Len, C.Scale);
    EXPECT_EQ(Ignored.Status, C.Status);
    EXPECT_EQ(Ignored.As<int64_t>(), C.Stored);
    const TResult Reported = Convert(NumberToBCD, C.Number, 8, false, C.Len, C.Scale);
    EXPECT_EQ(Reported.Status, C.Status);
    EXPECT_EQ(Reported.Untouched(), C.Status != csSuccess);
    if (C.Status == csSuccess) {
      TSharedRef<TOraNumber> Back(new TOraNumber());
      void* Handle = Back->GCHandle();
      int64_t Bcd = C.Stored;
      TConvertInfo Info;
      Info.Source = &Bcd;
      Info.Dest = &Handle;
      EXPECT_EQ(BCDToNumber(Info), csSuccess);
      EXPECT_EQ(StringToUtf8(Back->AsString()), C.Number);
    }
  }
}

// Decimals fitted to the destination's precision and scale; the way back.
TEST(OraDataConvertersUniTest, FMTBcdPrecisionAndScale) {
  struct Case {
    const char* Number;
    int32_t Len, Scale;
    TConvertStatus Status;
    const char* Stored; // with errors ignored
  };
  const std::vector<Case> Cases = {
      {"123.45", 5, 2, csSuccess, "123.45"},
      {"123.456", 5, 2, csInvalidValueScale, "123.45"},
      {"12345.6", 5, 2, csValueOutOfRange, "999.99"},
      {"-12345678901234567890.123456789", 40, 10, csSuccess, "-12345678901234567890.123456789"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Number);
    const TResult R = Convert(NumberToFMTBCD, C.Number, sizeof(TBcd), true, C.Len, C.Scale);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(StringToUtf8(BcdToStr(R.As<TBcd>())), C.Stored);
  }
  TSharedRef<TOraNumber> Back(new TOraNumber());
  void* Handle = Back->GCHandle();
  TBcd Value = StrToBcd(u"-0.000000000000000000000000000001");
  TConvertInfo Info;
  Info.Source = &Value;
  Info.Dest = &Handle;
  EXPECT_EQ(FMTBCDToNumber(Info), csSuccess);
  EXPECT_EQ(Back->AsString(), u"-0.000000000000000000000000000001");
}

// Text both ways: the number's text cut to the room with its status, and
// text that is no number.
TEST(OraDataConvertersUniTest, NumberText) {
  struct Case {
    TConvertProcedure Proc;
    bool Wide;
    const char* Number;
    int32_t Room;
    TConvertStatus Status;
    const char* Written; // with errors ignored
  };
  const std::vector<Case> Cases = {
      {NumberToAStr, false, "123.456", 10, csSuccess, "123.456"},
      {NumberToAStr, false, "123.456", 5, csFractionTruncated, "123.4"},
      {NumberToAStr, false, "123.456", 2, csValueOverflow, "12"},
      {NumberToWStr, true, "-0.5", 10, csSuccess, "-0.5"},
      {NumberToWStr, true, "123456", 4, csValueOverflow, "1234"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Number) + " in " + std::to_string(C.Room));
    const TResult R = Convert(C.Proc, C.Number, 64, true, C.Room);
    EXPECT_EQ(R.Status, C.Status);
    if (C.Wide) {
      EXPECT_EQ(StringToUtf8(String(reinterpret_cast<const Char*>(R.Bytes.data()))), C.Written);
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(R.Bytes.data())), C.Written);
    }
  }
  // The heap kinds.
  TStringHeap Heap;
  void* Buf = nullptr;
  auto Free = ScopeExit([&] {
    if (Buf)
      Heap.DisposeBuf(Buf);
  });
  TNumberCell N("-42.5");
  TConvertInfo Info;
  Info.Source = &N.Handle;
  Info.Dest = &Buf;
  Info.DestLen = 20;
  Info.StringHeap = &Heap;
  EXPECT_EQ(NumberToExtWStr(Info), csSuccess);
  EXPECT_EQ(String(static_cast<const Char*>(Buf)), u"-42.5");

  // Into a number: text, wide text, heap text; "abc" is no number.
  struct Into {
    TConvertProcedure Proc;
    bool Ignore;
    TConvertStatus Status;
    const char* Result;
  };
  const char* Abc = "abc";
  const String WideAbc = u"abc";
  for (const Into& C : std::vector<Into>{{AStrToNumber, true, csInvalidNumericValue, "0"},
                                         {AStrToNumber, false, csInvalidNumericValue, "7"},
                                         {WStrToNumber, true, csInvalidNumericValue, "0"},
                                         {ExtAStrToNumber, false, csInvalidNumericValue, "7"}}) {
    TNumberCell Dest("7");
    const void* Text = C.Proc == WStrToNumber ? static_cast<const void*>(WideAbc.c_str()) : Abc;
    TConvertInfo In;
    In.Source = C.Proc == ExtAStrToNumber ? static_cast<void*>(&Text) : const_cast<void*>(Text);
    In.Dest = &Dest.Handle;
    In.IgnoreConvertErrors = C.Ignore;
    EXPECT_EQ(C.Proc(In), C.Status);
    EXPECT_EQ(Dest.Text(), C.Result);
  }
  TNumberCell Dest("0");
  const String Good = u" -12.75 ";
  TConvertInfo In;
  In.Source = const_cast<Char*>(Good.c_str());
  In.Dest = &Dest.Handle;
  EXPECT_EQ(WStrToNumber(In), csSuccess);
  EXPECT_EQ(Dest.Text(), "-12.75");
}

// INTERVAL text both ways; text that is no interval raises.
TEST(OraDataConvertersUniTest, IntervalText) {
  TSharedRef<TOraInterval> DS(new TOraInterval(odtIntervalDS));
  void* Handle = DS->GCHandle();
  const String In = u"+01 02:03:04.500000";
  TConvertInfo Put;
  Put.Source = const_cast<Char*>(In.c_str());
  Put.Dest = &Handle;
  EXPECT_EQ(WStrToInterval(Put), csSuccess);
  char Out[64] = {};
  TConvertInfo Get;
  Get.Source = &Handle;
  Get.Dest = Out;
  Get.DestLen = 63;
  EXPECT_EQ(IntervalToAStr(Get), csSuccess);
  EXPECT_EQ(std::string(Out), StringToUtf8(DS->AsString()));
  EXPECT_EQ(DS->AsString().substr(0, 12), u"+01 02:03:04");
  Get.DestLen = 3;
  Get.IgnoreConvertErrors = true;
  EXPECT_EQ(IntervalToAStr(Get), csStringTruncated);

  TSharedRef<TOraInterval> YM(new TOraInterval(odtIntervalYM));
  void* YMHandle = YM->GCHandle();
  const char* YMText = "-02-03";
  Put.Source = const_cast<char*>(YMText);
  Put.Dest = &YMHandle;
  EXPECT_EQ(AStrToInterval(Put), csSuccess);
  EXPECT_EQ(YM->AsString(), u"-02-03");
  const char* Bad = "not an interval";
  Put.Source = const_cast<char*>(Bad);
  EXPECT_THROW(AStrToInterval(Put), Exception);
}

// The registrations: the LOB kinds convert as the shared blob kinds and by
// pointer to and from them; each Oracle pair has its converters.
TEST(OraDataConvertersUniTest, Registrations) {
  const TOraConverterManager& M = *OraConverterManager;
  const struct {
    uint16_t Shared, Oracle;
  } Lobs[] = {{dtBlob, odtBlob}, {dtMemo, odtClob}, {dtWideMemo, odtClobWide}, {dtMemo, odtNClob}};
  for (const auto& L : Lobs) {
    for (uint16_t Dest : {dtInt32, dtAStr, dtWStr, dtBytes, dtFloat}) {
      const TOnDemandConverter* Shared = M.DetectOnDemandConverter(L.Shared, Dest);
      const TOnDemandConverter* Oracle = M.DetectOnDemandConverter(L.Oracle, Dest);
      ASSERT_EQ(Shared == nullptr, Oracle == nullptr) << L.Oracle << " to " << Dest;
      if (Shared) {
        EXPECT_EQ(Shared->GetDataConverter(), Oracle->GetDataConverter());
        EXPECT_EQ(Shared->PutDataConverter(), Oracle->PutDataConverter());
      }
    }
    for (auto [From, To] : {std::pair{L.Oracle, L.Shared}, std::pair{L.Shared, L.Oracle}}) {
      const TOnDemandConverter* C = M.DetectOnDemandConverter(From, To);
      ASSERT_NE(C, nullptr);
      EXPECT_EQ(C->GetDataConverter(), &CopyPtr);
      EXPECT_EQ(C->PutDataConverter(), &CopyPtr);
    }
  }
  const struct {
    uint16_t Source, Dest;
    TConvertProcedure Get, Put;
  } Pairs[] = {{odtNumber, dtInt8, NumberToInt8, Int8ToNumber},
               {odtNumber, dtCurrency, NumberToFloat, FloatToNumber},
               {odtNumber, dtBCD, NumberToBCD, BCDToNumber},
               {odtNumber, dtExtWStr, NumberToExtWStr, ExtWStrToNumber},
               {odtXML, dtAStr, XmlToAStr, AStrToXml},
               {odtXML, dtWStr, XmlToWStr, WStrToXml},
               {odtIntervalYM, dtAStr, IntervalToAStr, AStrToInterval},
               {odtIntervalDS, dtWStr, IntervalToWStr, WStrToInterval}};
  for (const auto& P : Pairs) {
    const TOnDemandConverter* C = M.DetectOnDemandConverter(P.Source, P.Dest);
    ASSERT_NE(C, nullptr) << P.Source << " to " << P.Dest;
    EXPECT_EQ(C->GetDataConverter(), P.Get);
    EXPECT_EQ(C->PutDataConverter(), P.Put);
  }
}

} // namespace
} // namespace renovo
