// Tests of the routines the converter families share: the text and byte
// writers with offsets, truncation and the error switch, the integer and
// decimal fitting, date and time text, SQL time stamps and number text.
#include "typemap/CRDataConverters.h"

#include "core/Blobs.h"
#include "core/StringHeap.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace renovo {
namespace {

using namespace TDataConverters;

// ---------------------------------------------------------------------------
// Text writers

struct TTextCase {
  const char* Source;
  int32_t SourceOffset;
  const char* Existing; // what the destination holds before
  int32_t DestOffset;
  int32_t DestLen;
  bool Ignore;
  TConvertStatus Status;
  const char* Expected; // the destination's text afterwards
  int32_t ExpectedDestLen;
  int32_t ExpectedSourceLen;
};

// Shared by the 8-bit and UTF-16 writers, in the record and in the heap
// (ASCII text, so the units agree).
const TTextCase TextCases[] = {
    {"True", 0, "", 0, 10, false, csSuccess, "True", 4, 4},
    {"True", 0, "xyz", 0, 3, false, csStringTruncated, "xyz", 3, 4}, // nothing written
    {"True", 0, "", 0, 3, true, csStringTruncated, "Tru", 3, 4},
    {"True", 1, "", 0, 10, false, csSuccess, "rue", 3, 3},
    {"True", 9, "", 0, 10, false, csSuccess, "", 0, 0}, // an offset past the text: nothing
    {"True", -2, "", 0, 10, false, csSuccess, "True", 4, 4},
    {"def", 0, "abc", 2, 10, false, csSuccess, "abdef", 5, 3},
    {"defgh", 0, "abc", 2, 5, true, csStringTruncated, "abdef", 5, 5},
    {"def", 0, "abc", 6, 5, false, csStringTruncated, "abc", 5, 3}, // offset beyond the room
    {"def", 0, "abc", 6, 5, true, csStringTruncated, "abc", 5, 3},
    {"", 0, "abc", 0, 0, false, csSuccess, "", 0, 0},
    {"abc", 0, "", 0, -4, true, csStringTruncated, "", 0, 3}, // a negative room is none
};

std::string TraceOf(const TTextCase& C) {
  return std::string(C.Source) + " @" + std::to_string(C.SourceOffset) + " into " + C.Existing +
         " @" + std::to_string(C.DestOffset) + " room " + std::to_string(C.DestLen) +
         (C.Ignore ? " ignoring" : "");
}

TEST(CRDataConvertersTest, AnsiTextInTheRecord) {
  for (const TTextCase& C : TextCases) {
    SCOPED_TRACE(TraceOf(C));
    char Dest[16] = {};
    std::strcpy(Dest, C.Existing);
    int32_t SourceLen = 99, DestLen = C.DestLen;
    EXPECT_EQ(
        PutAStrPart(C.Source, C.SourceOffset, SourceLen, Dest, C.DestOffset, DestLen, C.Ignore),
        C.Status);
    EXPECT_STREQ(Dest, C.Expected);
    EXPECT_EQ(DestLen, C.Status == csSuccess || C.Ignore ? C.ExpectedDestLen : C.DestLen);
    EXPECT_EQ(SourceLen, C.ExpectedSourceLen);
  }
}

TEST(CRDataConvertersTest, WideTextInTheRecord) {
  for (const TTextCase& C : TextCases) {
    SCOPED_TRACE(TraceOf(C));
    const String Source = AnsiToString(C.Source);
    Char Dest[16] = {};
    const String Existing = AnsiToString(C.Existing);
    std::copy(Existing.begin(), Existing.end(), Dest);
    int32_t SourceLen = 99, DestLen = C.DestLen;
    EXPECT_EQ(PutWStrPart(Source.c_str(), C.SourceOffset, SourceLen, Dest, C.DestOffset, DestLen,
                          C.Ignore),
              C.Status);
    EXPECT_EQ(String(Dest), AnsiToString(C.Expected));
    EXPECT_EQ(DestLen, C.Status == csSuccess || C.Ignore ? C.ExpectedDestLen : C.DestLen);
    EXPECT_EQ(SourceLen, C.ExpectedSourceLen);
  }
}

// The heap writers keep the first DestOffset units of the old text: what
// exists, and zeros for the rest, never the heap's leftovers.
TEST(CRDataConvertersTest, TextInTheStringHeap) {
  TStringHeap Heap;
  for (const TTextCase& C : TextCases) {
    SCOPED_TRACE(TraceOf(C));
    char* Cell = *C.Existing ? Heap.AllocStr(C.Existing) : nullptr;
    int32_t SourceLen = 99, DestLen = C.DestLen;
    EXPECT_EQ(PutExtAStrPart(&Heap, C.Source, C.SourceOffset, SourceLen, &Cell, C.DestOffset,
                             DestLen, C.Ignore),
              C.Status);
    EXPECT_STREQ(Cell ? Cell : "", C.Expected);
    EXPECT_EQ(SourceLen, C.ExpectedSourceLen);
    Heap.DisposeBuf(Cell);

    Char* WideCell = *C.Existing ? Heap.AllocWideStr(AnsiToString(C.Existing).c_str()) : nullptr;
    DestLen = C.DestLen;
    EXPECT_EQ(PutExtWStrPart(&Heap, AnsiToString(C.Source).c_str(), C.SourceOffset, SourceLen,
                             &WideCell, C.DestOffset, DestLen, C.Ignore),
              C.Status);
    EXPECT_EQ(String(WideCell ? WideCell : u""), AnsiToString(C.Expected));
    Heap.DisposeBuf(WideCell);
  }
  // An offset past the old text: the gap is zeros.
  char* Cell = Heap.AllocStr("ab");
  int32_t SourceLen = 0, DestLen = 10;
  EXPECT_EQ(PutExtAStrPart(&Heap, "xy", 0, SourceLen, &Cell, 4, DestLen, false), csSuccess);
  EXPECT_EQ(DestLen, 6);
  EXPECT_EQ(std::memcmp(Cell, "ab\0\0xy", 7), 0);
  Heap.DisposeBuf(Cell);
  // The whole-string forms start at offset 0.
  char* Whole = nullptr;
  DestLen = 3;
  EXPECT_EQ(PutExtAStr(&Heap, "True", SourceLen, &Whole, DestLen, true), csStringTruncated);
  EXPECT_STREQ(Whole, "Tru");
  EXPECT_EQ(SourceLen, 4);
  Heap.DisposeBuf(Whole);
  Char Wide[8] = {};
  DestLen = 7;
  EXPECT_EQ(PutWStr(u"True", SourceLen, Wide, DestLen, false), csSuccess);
  EXPECT_EQ(String(Wide), u"True");
}

// Multi-byte 8-bit text is cut before a character that does not fit whole.
TEST(CRDataConvertersTest, AnsiTextIsCutAtACharacterBoundary) {
  const uint32_t Saved = AnsiCodePage();
  auto Restore = ScopeExit([&] { SetAnsiCodePage(Saved); });
  struct Case {
    uint32_t CodePage;
    const char* Source;
    int32_t Room;
    int32_t Kept;
  };
  const Case Cases[] = {
      // "a", e acute (2 bytes), euro sign (3 bytes)
      {65001, "a\xC3\xA9\xE2\x82\xAC", 1, 1},
      {65001, "a\xC3\xA9\xE2\x82\xAC", 2, 1},
      {65001, "a\xC3\xA9\xE2\x82\xAC", 3, 3},
      {65001, "a\xC3\xA9\xE2\x82\xAC", 5, 3},
      {65001, "a\xC3\xA9\xE2\x82\xAC", 6, 6},
      {65001, "\xF0\x9F\x98\x80", 3, 0}, // a 4-byte character in 3 bytes: nothing
      // "a", two double-byte characters, a half-width katakana (1 byte)
      {932, "a\x93\xFA\x96\x7B\xB1", 2, 1},
      {932, "a\x93\xFA\x96\x7B\xB1", 3, 3},
      {932, "a\x93\xFA\x96\x7B\xB1", 4, 3},
      {932, "a\x93\xFA\x96\x7B\xB1", 5, 5},
      {932, "\x93\xFA", 1, 0},
      {1252, "a\xE9\x80", 2, 2}, // single-byte pages cut anywhere
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.CodePage << " room " << C.Room);
    ASSERT_TRUE(SetAnsiCodePage(C.CodePage));
    char Dest[16];
    std::memset(Dest, 'x', sizeof Dest);
    int32_t SourceLen = 0, DestLen = C.Room;
    const TConvertStatus Status =
        C.Room < static_cast<int32_t>(std::strlen(C.Source)) ? csStringTruncated : csSuccess;
    EXPECT_EQ(PutAStrPart(C.Source, 0, SourceLen, Dest, 0, DestLen, true), Status);
    EXPECT_EQ(DestLen, C.Kept);
    EXPECT_EQ(std::string(Dest), std::string(C.Source, C.Kept));

    TStringHeap Heap;
    char* Cell = nullptr;
    DestLen = C.Room;
    EXPECT_EQ(PutExtAStrPart(&Heap, C.Source, 0, SourceLen, &Cell, 0, DestLen, true), Status);
    EXPECT_EQ(std::string(Cell), std::string(C.Source, C.Kept));
    Heap.DisposeBuf(Cell);
  }
}

TEST(CRDataConvertersTest, WideTextIsNotCutWithinASurrogatePair) {
  const String Source = u"a\U0001F600b"; // a, a pair, b
  Char Dest[8] = {};
  int32_t SourceLen = 0, DestLen = 2;
  EXPECT_EQ(PutWStrPart(Source.c_str(), 0, SourceLen, Dest, 0, DestLen, true), csStringTruncated);
  EXPECT_EQ(DestLen, 1);
  EXPECT_EQ(String(Dest), u"a");
  DestLen = 3;
  EXPECT_EQ(PutWStrPart(Source.c_str(), 0, SourceLen, Dest, 0, DestLen, true), csStringTruncated);
  EXPECT_EQ(String(Dest), u"a\U0001F600");
}

// ---------------------------------------------------------------------------
// Byte writers

struct TBytesCase {
  int32_t SourceLen; // of "ABCDEF"
  int32_t SourceOffset;
  int32_t DestOffset;
  int32_t DestLen;
  bool Ignore;
  TConvertStatus Status;
  const char* Written; // the bytes from DestOffset on, for the room
  int32_t ExpectedDestLen;
};

const TBytesCase BytesCases[] = {
    {2, 0, 0, 4, false, csSuccess, "AB", 2},
    {6, 0, 0, 4, false, csBinaryTruncated, nullptr, 4},
    {6, 0, 0, 4, true, csBinaryTruncated, "ABCD", 4},
    {6, 2, 0, 4, false, csSuccess, "CDEF", 4},
    {6, 8, 0, 4, false, csSuccess, "", 0}, // an offset past the source: nothing
    {2, 0, 2, 4, false, csSuccess, "AB", 4},
    {6, 0, 2, 4, true, csBinaryTruncated, "AB", 4},
    {2, 0, 5, 4, false, csBinaryTruncated, nullptr, 4}, // an offset beyond the room
    {2, 0, 5, 4, true, csBinaryTruncated, "", 4},
    {-3, 0, 0, 4, false, csSuccess, "", 0}, // a negative count is none
};

std::string TraceOf(const TBytesCase& C) {
  return std::to_string(C.SourceLen) + " @" + std::to_string(C.SourceOffset) + " into @" +
         std::to_string(C.DestOffset) + " room " + std::to_string(C.DestLen) +
         (C.Ignore ? " ignoring" : "");
}

const char ByteSource[] = "ABCDEF";

TEST(CRDataConvertersTest, FixedBytesZeroFillTheirRoom) {
  for (const TBytesCase& C : BytesCases) {
    SCOPED_TRACE(TraceOf(C));
    char Dest[12];
    std::memset(Dest, '.', sizeof Dest);
    int32_t SourceLen = C.SourceLen, DestLen = C.DestLen;
    EXPECT_EQ(
        PutFixedBytes(ByteSource, C.SourceOffset, SourceLen, Dest, C.DestOffset, DestLen, C.Ignore),
        C.Status);
    if (!C.Written) {
      EXPECT_EQ(std::string(Dest, 12), std::string(12, '.'));
      EXPECT_EQ(DestLen, C.DestLen);
      continue;
    }
    const int Offset = std::min(C.DestOffset, C.DestLen);
    std::string Expected(12, '.');
    for (int I = Offset; I < C.DestLen; ++I)
      Expected[I] = 0;
    std::memcpy(&Expected[Offset], C.Written, std::strlen(C.Written));
    EXPECT_EQ(std::string(Dest, 12), Expected);
    EXPECT_EQ(DestLen, C.ExpectedDestLen);
  }
}

TEST(CRDataConvertersTest, VarBytesCountTheirBytes) {
  for (const TBytesCase& C : BytesCases) {
    SCOPED_TRACE(TraceOf(C));
    uint8_t Dest[14];
    std::memset(Dest, '.', sizeof Dest);
    int32_t SourceLen = C.SourceLen, DestLen = C.DestLen;
    EXPECT_EQ(
        PutVarBytes(ByteSource, C.SourceOffset, SourceLen, Dest, C.DestOffset, DestLen, C.Ignore),
        C.Status);
    if (!C.Written) {
      EXPECT_EQ(Dest[0], '.');
      continue;
    }
    const int Offset = std::min(C.DestOffset, C.DestLen);
    const int N = static_cast<int>(std::strlen(C.Written));
    EXPECT_EQ(Dest[0] | Dest[1] << 8, Offset + N);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Dest) + 2 + Offset, N), C.Written);
    EXPECT_EQ(DestLen, Offset + N);
  }
}

TEST(CRDataConvertersTest, HeapVarBytesKeepWhatExistsBeforeTheOffset) {
  TStringHeap Heap;
  for (const TBytesCase& C : BytesCases) {
    SCOPED_TRACE(TraceOf(C));
    // An old value "xyz" (3 bytes).
    auto* Old = static_cast<uint8_t*>(Heap.NewBuf(5));
    std::memcpy(Old, "\x03\x00xyz", 5);
    void* Cell = Old;
    int32_t SourceLen = C.SourceLen, DestLen = C.DestLen;
    EXPECT_EQ(PutExtVarBytes(&Heap, ByteSource, C.SourceOffset, SourceLen, &Cell, C.DestOffset,
                             DestLen, C.Ignore),
              C.Status);
    if (!C.Written) {
      EXPECT_EQ(Cell, Old);
    } else {
      const int Offset = std::min(C.DestOffset, C.DestLen);
      const int N = static_cast<int>(std::strlen(C.Written));
      auto* Buf = static_cast<uint8_t*>(Cell);
      EXPECT_EQ(Buf[0] | Buf[1] << 8, Offset + N);
      std::string Kept = std::string("xyz\0\0\0\0", 7).substr(0, Offset);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf) + 2, Offset + N), Kept + C.Written);
    }
    Heap.DisposeBuf(Cell);
  }
  // DestOffset 3 keeps the three old bytes; without an old buffer, zeros.
  void* Cell = nullptr;
  int32_t SourceLen = 2, DestLen = 10;
  EXPECT_EQ(PutExtVarBytes(&Heap, "AB", 0, SourceLen, &Cell, 3, DestLen, false), csSuccess);
  EXPECT_EQ(DestLen, 5);
  EXPECT_EQ(std::memcmp(Cell, "\x05\x00\0\0\0AB", 7), 0);
  Heap.DisposeBuf(Cell);
}

TEST(CRDataConvertersTest, BlobBytesHaveNoLimitWithoutARoom) {
  TBlob* Blob = new TBlob();
  auto Release = ScopeExit([&] { Blob->Release(); });
  void* Cell = Blob;
  int32_t SourceLen = 6, DestLen = 0;
  EXPECT_EQ(PutBlobBytes(ByteSource, 0, SourceLen, &Cell, 0, DestLen, false), csSuccess);
  EXPECT_EQ(DestLen, 6);
  EXPECT_EQ(Blob->Size(), 6u);
  // At an offset the blob is written into, not cleared.
  SourceLen = 2;
  DestLen = 0;
  EXPECT_EQ(PutBlobBytes("xy", 0, SourceLen, &Cell, 2, DestLen, false), csSuccess);
  EXPECT_EQ(DestLen, 4);
  char Got[8] = {};
  Blob->Read(0, 6, Got);
  EXPECT_EQ(std::string(Got, 6), "ABxyEF");
  // With a room, too long a source is refused, or cut with the switch.
  SourceLen = 6;
  DestLen = 4;
  EXPECT_EQ(PutBlobBytes(ByteSource, 0, SourceLen, &Cell, 0, DestLen, false), csBinaryTruncated);
  EXPECT_EQ(Blob->Size(), 6u);
  EXPECT_EQ(PutBlobBytes(ByteSource, 0, SourceLen, &Cell, 0, DestLen, true), csBinaryTruncated);
  EXPECT_EQ(Blob->Size(), 4u);
}

// ---------------------------------------------------------------------------
// Integers and decimals

TEST(CRDataConvertersTest, IntegersFitNarrowerKinds) {
  int8_t I8 = 5;
  EXPECT_EQ(IntToInt8(127, I8, false), csSuccess);
  EXPECT_EQ(I8, 127);
  EXPECT_EQ(IntToInt8(128, I8, false), csValueOutOfRange);
  EXPECT_EQ(I8, 127);
  EXPECT_EQ(IntToInt8(-129, I8, true), csValueOutOfRange);
  EXPECT_EQ(I8, -128);
  uint8_t U8 = 5;
  EXPECT_EQ(IntToUInt8(-1, U8, true), csValueOutOfRange);
  EXPECT_EQ(U8, 0);
  int16_t I16 = 0;
  EXPECT_EQ(IntToInt16(40000, I16, true), csValueOutOfRange);
  EXPECT_EQ(I16, 32767);
  uint16_t U16 = 0;
  EXPECT_EQ(IntToUInt16(65535, U16, false), csSuccess);
  EXPECT_EQ(U16, 65535);
  uint32_t U32 = 7;
  EXPECT_EQ(Int64ToUInt32Value(U32, false, -1), csValueOutOfRange);
  EXPECT_EQ(U32, 7u);
  EXPECT_EQ(Int64ToUInt32Value(U32, true, -1), csValueOutOfRange);
  EXPECT_EQ(U32, 0u);
  EXPECT_EQ(Int64ToUInt32Value(U32, true, 4294967296LL), csValueOutOfRange);
  EXPECT_EQ(U32, 4294967295u);
  int32_t I32 = 0;
  EXPECT_EQ(Int64ToInt32Value(I32, true, -3000000000LL), csValueOutOfRange);
  EXPECT_EQ(I32, INT32_MIN);
  EXPECT_EQ(Int64ToInt16Value(I16, false, -32768), csSuccess);
  EXPECT_EQ(Int64ToUInt16Value(U16, true, 70000), csValueOutOfRange);
  EXPECT_EQ(U16, 65535);
  EXPECT_EQ(Int64ToInt8Value(I8, true, INT64_MIN), csValueOutOfRange);
  EXPECT_EQ(I8, -128);
  EXPECT_EQ(Int64ToUInt8Value(U8, false, 255), csSuccess);
}

TEST(CRDataConvertersTest, BcdScaleOfInt64Values) {
  struct Case {
    int64_t Value;
    int32_t DestLen, DestScale;
    bool Ignore;
    TConvertStatus Status;
    int64_t Stored; // 1 for untouched
  };
  const Case Cases[] = {
      {12300, 10, 2, false, csSuccess, 12300},
      {12345, 10, 2, false, csInvalidValueScale, 1},
      {-12345, 10, 2, false, csInvalidValueScale, 1},
      {12345, 10, 2, true, csInvalidValueScale, 12300},
      {-12345, 10, 2, true, csInvalidValueScale, -12300},
      {12345, 10, 0, true, csInvalidValueScale, 10000},
      {12345, 0, 0, false, csSuccess, 12345},  // no length and no scale: no check
      {12345, 10, 4, false, csSuccess, 12345}, // beyond 3: no check
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Value << " scale " << C.DestScale);
    int64_t Dest = 1;
    EXPECT_EQ(CheckInt64Scale(Dest, C.DestLen, C.Value, C.DestScale, C.Ignore), C.Status);
    EXPECT_EQ(Dest, C.Stored);
  }
}

TBcd Bcd(const char16_t* Text) {
  TFormatSettings Settings;
  Settings.DecimalSeparator = u'.';
  return StrToBcd(Text, Settings);
}

String Text(const TBcd& Value) {
  TFormatSettings Settings;
  Settings.DecimalSeparator = u'.';
  return BcdToStr(Value, Settings);
}

TEST(CRDataConvertersTest, DecimalsToTheBcdForm) {
  struct Case {
    const char16_t* Value;
    int32_t DestLen, DestScale;
    bool Ignore;
    TConvertStatus Status;
    int64_t Stored; // 1 for untouched
  };
  const Case Cases[] = {
      {u"1.23", 0, 0, false, csSuccess, 12300},
      {u"-1.2345", 0, 0, false, csSuccess, -12345},
      {u"1.23456", 0, 0, false, csFractionTruncated, 1},
      {u"1.23456", 0, 0, true, csFractionTruncated, 12345},
      {u"922337203685477.5807", 0, 0, false, csSuccess, INT64_MAX},
      {u"-922337203685477.5808", 0, 0, false, csSuccess, INT64_MIN},
      // Beyond 64 bits the bound goes on, whatever the switch.
      {u"922337203685477.5808", 0, 0, false, csValueOutOfRange, INT64_MAX},
      {u"-1000000000000000", 0, 0, false, csValueOutOfRange, INT64_MIN},
      {u"1.2345", 10, 2, false, csInvalidValueScale, 1},
      {u"1.2345", 10, 2, true, csInvalidValueScale, 12300},
      // The first failure wins over the scale check.
      {u"1.23456", 10, 2, true, csFractionTruncated, 12300},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    int64_t Dest = 1;
    EXPECT_EQ(BcdToInt64Value(Bcd(C.Value), Dest, C.DestLen, C.DestScale, C.Ignore), C.Status);
    EXPECT_EQ(Dest, C.Stored);
  }
}

TEST(CRDataConvertersTest, DecimalsFitAPrecisionAndScale) {
  struct Case {
    const char16_t* Value;
    int32_t DestLen, DestScale;
    bool Ignore;
    TConvertStatus Status;
    const char16_t* Stored; // nullptr for untouched
  };
  const Case Cases[] = {
      {u"123.456", 0, 0, false, csSuccess, u"123.456"}, // no limits: unchanged
      {u"123.456", -1, -1, false, csSuccess, u"123.456"},
      {u"123.456", 5, 2, false, csInvalidValueScale, nullptr},
      {u"123.456", 5, 2, true, csInvalidValueScale, u"123.45"},
      {u"-123.4", 3, 1, false, csValueOutOfRange, nullptr},
      {u"-123.4", 3, 1, true, csValueOutOfRange, u"-99.9"},
      {u"12300", 3, 0, false, csValueOutOfRange, nullptr}, // trailing zeros count
      {u"12300", 5, 0, false, csSuccess, u"12300"},
      {u"0.05", 2, 2, false, csSuccess, u"0.05"},
      {u"1234.5", 5, 2, true, csValueOutOfRange, u"999.99"}, // no room for the integer part
      // The range status wins over the scale status.
      {u"12345.678", 4, 2, true, csValueOutOfRange, u"99.99"},
      // DestLen 0 or less: no precision limit, only the scale.
      {u"123456789012345678901234567890", 0, 2, false, csSuccess,
       u"123456789012345678901234567890"},
      {u"-12.345", 0, 1, true, csInvalidValueScale, u"-12.3"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    TBcd Dest = Bcd(u"7");
    EXPECT_EQ(AdjustBcdPrecision(Bcd(C.Value), Dest, C.DestLen, C.DestScale, C.Ignore), C.Status);
    EXPECT_EQ(StringToUtf8(Text(Dest)), StringToUtf8(C.Stored ? C.Stored : u"7"));
  }
}

// ---------------------------------------------------------------------------
// Date and time text, time stamps, number text

TEST(CRDataConvertersTest, DatesParseWithTheFormatsOwnSeparators) {
  struct Case {
    const char16_t* Text;
    const char16_t* Format;
    bool Ignore;
    TConvertStatus Status;
    int32_t Day; // 1 for untouched
  };
  const int32_t Jan5 = 737429; // 2020-01-05
  const Case Cases[] = {
      {u"05.01.2020", u"dd.mm.yyyy", false, csSuccess, Jan5},
      {u" 2020-01-05 ", u"yyyy-mm-dd", false, csSuccess, Jan5},
      {u"05/01/2020", u"dd/mm/yyyy", false, csSuccess, Jan5},
      {u"01/05/2020", u"mm/dd/yyyy hh:nn", false, csSuccess, Jan5},
      {u"05.01.2020 10:00", u"dd.mm.yyyy", false, csDataTruncated, Jan5},
      {u"05.01.2020 10.30", u"dd.mm.yyyy hh.nn", false, csDataTruncated, Jan5},
      {u"not a date", u"dd.mm.yyyy", false, csInvalidDateTimeValue, 1},
      {u"not a date", u"dd.mm.yyyy", true, csInvalidDateTimeValue, 693594},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    int32_t Dest = 1;
    EXPECT_EQ(StrToDateValue(C.Text, C.Format, Dest, C.Ignore), C.Status);
    EXPECT_EQ(Dest, C.Day);
  }
  // The shared settings are never changed by a parse with a format.
  const TFormatSettings Before = ConvertFormatSettings;
  int32_t Dest;
  StrToDateValue(u"2020-01-05", u"yyyy-mm-dd", Dest, false);
  EXPECT_EQ(ConvertFormatSettings.ShortDateFormat, Before.ShortDateFormat);
  EXPECT_EQ(ConvertFormatSettings.DateSeparator, Before.DateSeparator);
}

TEST(CRDataConvertersTest, TimesAndDateTimesParse) {
  int32_t Ms = 1;
  EXPECT_EQ(StrToTimeValue(u"10:20:30", u"hh:nn:ss", Ms, false), csSuccess);
  EXPECT_EQ(Ms, (10 * 3600 + 20 * 60 + 30) * 1000);
  EXPECT_EQ(StrToTimeValue(u"05.01.2020 10.20", u"dd.mm.yyyy hh.nn", Ms, false), csSuccess);
  EXPECT_EQ(Ms, (10 * 3600 + 20 * 60) * 1000); // the date dropped silently
  EXPECT_EQ(StrToTimeValue(u"xx", u"hh:nn", Ms, true), csInvalidDateTimeValue);
  EXPECT_EQ(Ms, 0);

  double Value = 0;
  EXPECT_TRUE(StrToDateTimeValue(u"2020-01-05 10:20", u"yyyy-mm-dd hh:nn", Value));
  EXPECT_DOUBLE_EQ(Value, 43835 + (10 * 60 + 20) / 1440.0);
  EXPECT_FALSE(StrToDateTimeValue(u"2020-13-45", u"yyyy-mm-dd", Value));
}

TEST(CRDataConvertersTest, SQLTimeStampsAreValidatedAndReplaced) {
  struct Case {
    TSQLTimeStamp Value;
    bool Valid;
  };
  const Case Cases[] = {
      {{0, 0, 0, 0, 0, 0, 999}, true},      {{2023, 2, 29, 0, 0, 0, 0}, false},
      {{2024, 2, 29, 0, 0, 0, 0}, true},    {{2024, 13, 1, 0, 0, 0, 0}, false},
      {{2024, 1, 1, 24, 0, 0, 0}, false},   {{0, 0, 0, 10, 20, 30, 0}, true},
      {{2024, 0, 1, 0, 0, 0, 0}, false},    {{2024, 4, 31, 0, 0, 0, 0}, false},
      {{2024, 4, 30, 23, 59, 59, 5}, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Value.Year << "-" << C.Value.Month << "-" << C.Value.Day
                                    << " " << C.Value.Hour);
    TSQLTimeStamp Dest;
    EXPECT_EQ(ValidateSQLTimeStamp(C.Value, Dest),
              C.Valid ? csSuccess : csInvalidSQLTimeStampValue);
    if (C.Valid)
      EXPECT_EQ(Dest, C.Value);
    else
      EXPECT_EQ(Dest, (TSQLTimeStamp{1899, 12, 30, 0, 0, 0, 0}));
  }
}

TEST(CRDataConvertersTest, NumberTextTruncationAndSeparators) {
  EXPECT_EQ(NumberTruncationStatus(u"123.45", 4), csFractionTruncated);
  EXPECT_EQ(NumberTruncationStatus(u"12345.6", 4), csValueOverflow);
  EXPECT_EQ(NumberTruncationStatus(u"12345", 4), csValueOverflow);
  EXPECT_EQ(NumberTruncationStatus(u"123", 3), csSuccess);
  EXPECT_EQ(NumberTruncationStatus(u"1234.5", 4), csFractionTruncated);
  String Num = u"1,5";
  ChangeDecimalSeparator(Num, u'.');
  EXPECT_EQ(Num, u"1.5");
  Num = u"2.5.1";
  ChangeDecimalSeparator(Num, u',');
  EXPECT_EQ(Num, u"2,5.1");
  ChangeDecimalSeparator(Num);
  EXPECT_EQ(Num, u"2.5.1");
}

TEST(CRDataConvertersTest, CopyConvertersCopyTheirWidth) {
  uint64_t Source = 0x1122334455667788ull, Dest = 0;
  TConvertInfo Info;
  Info.Source = &Source;
  Info.Dest = &Dest;
  EXPECT_EQ(CopyByte(Info), csSuccess);
  EXPECT_EQ(Dest, 0x88u);
  EXPECT_EQ(CopyInt16(Info), csSuccess);
  EXPECT_EQ(Dest, 0x7788u);
  EXPECT_EQ(CopyInt32(Info), csSuccess);
  EXPECT_EQ(Dest, 0x55667788u);
  EXPECT_EQ(CopyInt64(Info), csSuccess);
  EXPECT_EQ(Dest, Source);
  int Object = 0;
  void* From = &Object;
  void* To = nullptr;
  Info.Source = &From;
  Info.Dest = &To;
  EXPECT_EQ(CopyPtr(Info), csSuccess);
  EXPECT_EQ(To, &Object);
}

TEST(CRDataConvertersTest, PutPtrCountsTheBlobReferences) {
  TBlob* Old = new TBlob();
  TBlob* New = new TBlob();
  Old->AddRef(); // held here as well as by the destination cell
  auto Release = ScopeExit([&] {
    Old->Release();
    New->Release();
  });
  void* Source = New;
  void* Dest = Old;
  TConvertInfo Info;
  Info.Source = &Source;
  Info.Dest = &Dest;
  EXPECT_EQ(PutPtr(Info), csSuccess);
  EXPECT_EQ(Dest, New);
  EXPECT_EQ(New->RefCount(), 2);
  EXPECT_EQ(Old->RefCount(), 1);
  // Putting the same object again changes nothing.
  EXPECT_EQ(PutPtr(Info), csSuccess);
  EXPECT_EQ(New->RefCount(), 2);
  New->Release(); // the destination cell's reference
}

} // namespace
} // namespace renovo
