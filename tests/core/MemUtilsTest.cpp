// Tests of the record engine's toolbox: Variant equality, byte moves,
// hexadecimal text, text buffers, locale comparison and the compression
// hooks.
#include "core/MemUtils.h"

#include "core/CRConsts.h"
#include "platform/CodePages.h"
#include "rtl/Variants.h"
#include "testing/TestUtils.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

// ---------------------------------------------------------------------------
// Values

Variant ByteArray(std::vector<uint8_t> Bytes) {
  Variant V = VarArrayCreate(0, static_cast<int>(Bytes.size()) - 1, varByte);
  if (!Bytes.empty()) {
    std::memcpy(VarArrayLock(V), Bytes.data(), Bytes.size());
    VarArrayUnlock(V);
  }
  return V;
}

TEST(MemUtilsTest, VariantsEqual) {
  struct Case {
    const char* Name;
    Variant V1;
    Variant V2;
    bool Equal;
  };
  const Case Cases[] = {
      {"empty text, Unassigned", Variant(u""), Unassigned(), false},
      {"Unassigned, empty text", Unassigned(), Variant(AnsiString()), false},
      {"empty texts of two kinds", Variant(u""), Variant(AnsiString()), true},
      {"two Nulls", Null(), Null(), true},
      {"Null, empty text", Null(), Variant(u""), false},
      {"empty text, Null", Variant(u""), Null(), false},
      {"Null, zero", Null(), Variant(int32_t(0)), false},
      {"same bytes", ByteArray({1, 2, 3}), ByteArray({1, 2, 3}), true},
      {"other bytes", ByteArray({1, 2, 3}), ByteArray({1, 2, 4}), false},
      {"fewer bytes", ByteArray({1, 2}), ByteArray({1, 2, 3}), false},
      {"two empty arrays", ByteArray({}), ByteArray({}), true},
      {"empty array, bytes", ByteArray({}), ByteArray({0}), false},
      {"bytes, text", ByteArray({'a'}), Variant(u"a"), false},
      {"text, bytes", Variant(u"a"), ByteArray({'a'}), false},
      {"OLE text, 8-bit text", Variant::FromOleStr(u"abc"), Variant(AnsiString("abc")), true},
      {"8-bit text, text", Variant(AnsiString("abc")), Variant(u"abc"), true},
      {"case differs", Variant(u"abc"), Variant(u"ABC"), false},
      {"integer, double", Variant(int32_t(1)), Variant(1.0), true},
      {"integer, other integer", Variant(int32_t(1)), Variant(int64_t(2)), false},
      {"two Unassigned", Unassigned(), Unassigned(), true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(VariantsEqual(C.V1, C.V2), C.Equal);
  }

  // Bytes that form no character of the ANSI page decode alike; two 8-bit
  // texts holding different such bytes still differ.
  // (Windows' page 932 gives 0xFE and 0xFF characters of their own; a lead
  // byte with no trail byte forms none there.)
  struct Bytes {
    uint32_t Page;
    const char* A;
    const char* B;
  };
#if defined(_WIN32)
  const Bytes Pairs[] = {{CP_UTF8, "x\xff", "x\xfe"}, {932, "x\x81", "x\x82"}};
#else
  const Bytes Pairs[] = {{CP_UTF8, "x\xff", "x\xfe"}, {932, "x\xff", "x\xfe"}};
#endif
  for (const Bytes& P : Pairs) {
    SCOPED_TRACE(P.Page);
    TAnsiCodePageScope Scope(P.Page);
    const Variant A{AnsiString(P.A)}, B{AnsiString(P.B)};
    EXPECT_EQ(A.AsString(), B.AsString()); // what a comparison of the decoded texts sees
    EXPECT_FALSE(VariantsEqual(A, B));
    EXPECT_TRUE(VariantsEqual(A, Variant(AnsiString(P.A))));
  }
}

// ---------------------------------------------------------------------------
// Bytes

TEST(MemUtilsTest, ByteMoves) {
  // Overlapping moves in both directions.
  char Buf[] = "abcdefgh";
  MoveBytes(Buf, Buf + 2, 5);
  EXPECT_STREQ(Buf, "ababcdeh");
  MoveBytes(Buf + 2, Buf, 5);
  EXPECT_STREQ(Buf, "abcdedeh");
  MoveBytes(Buf, Buf + 1, 0);
  MoveBytes(Buf, Buf + 1, -1);
  EXPECT_STREQ(Buf, "abcdedeh");
  FillBytes(Buf + 1, 3, '*');
  FillBytes(Buf, -4, '!');
  EXPECT_STREQ(Buf, "a***edeh");

  // String moves stop after the terminator.
  char Out[8];
  std::memset(Out, '#', sizeof Out);
  MoveAnsiStrBytes(AnsiString("xy"), Out, 8);
  EXPECT_EQ(std::string(Out, 4), std::string("xy\0#", 4));
  Char WideOut[4] = {u'#', u'#', u'#', u'#'};
  MoveWideStrBytes(u"pq", WideOut, 16);
  EXPECT_EQ(String(WideOut, 4), String(u"pq\0#", 4));
  MoveWideStrBytes(u"pq", WideOut, 1); // half a unit
  EXPECT_EQ(WideOut[0], u'p');

  TBytes Array;
  CopyToByteArray("abc", 2, Array);
  EXPECT_EQ(Array, (TBytes{'a', 'b', 'c'})); // the byte after the data comes along
  TBytes Dest(5, 0);
  CopyByteArrayRange(TBytes{1, 2, 3, 4}, 1, Dest, 2, 3);
  EXPECT_EQ(Dest, (TBytes{0, 0, 2, 3, 4}));
  AllocValueBuffer(3, Array);
  EXPECT_EQ(Array, (TBytes{0, 0, 0}));

  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

TEST(MemUtilsTest, DecodeHex) {
  struct Case {
    const char* Text;
    int Count;
    std::vector<uint8_t> Bytes;
  };
  const Case Cases[] = {
      {"0aFf", 2, {0x0A, 0xFF}},
      {"7f00", 2, {0x7F, 0x00}},
      {"0a1", 1, {0x0A}}, // only Count pairs are read
      {"12 4", 2, {0x12}},
      // Characters between "0" and "f" that are no digits stop decoding
      // like any other.
      {"1G2H", 2, {}},
      {"1:", 1, {}},
      {"ab`0", 2, {0xAB}},
      {"A@", 1, {}},
      {"ffxz", 2, {0xFF}},
      {"", 0, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    uint8_t Out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const int N = DecodeHexAnsi(C.Text, Out, C.Count);
    EXPECT_EQ(std::vector<uint8_t>(Out, Out + N), C.Bytes);
    EXPECT_EQ(Out[N], 0xEE); // nothing written past the count returned
    const String Wide = Utf8ToString(C.Text);
    EXPECT_EQ(DecodeHexWide(Wide.c_str(), Out, C.Count), N);
  }
  // A wide character whose low byte is a digit is no digit.
  uint8_t Out[1];
  EXPECT_EQ(DecodeHexWide(u"\u0130\u0131", Out, 1), 0);
}

TEST(MemUtilsTest, EncodeHexRoundTrips) {
  uint8_t All[256];
  for (int I = 0; I < 256; ++I)
    All[I] = static_cast<uint8_t>(I);
  char Ansi[512];
  Char Wide[512];
  EncodeHexAnsi(All, Ansi, 256);
  EncodeHexWide(All, Wide, 256);
  EXPECT_EQ(std::string(Ansi, 4), "0001");
  EXPECT_EQ(std::string(Ansi + 508, 4), "FEFF");
  EXPECT_EQ(String(Wide + 2 * 0x7F, 4), u"7F80");
  uint8_t Back[256];
  ASSERT_EQ(DecodeHexAnsi(Ansi, Back, 256), 256);
  EXPECT_EQ(std::memcmp(Back, All, 256), 0);
  ASSERT_EQ(DecodeHexWide(Wide, Back, 256), 256);
  EXPECT_EQ(std::memcmp(Back, All, 256), 0);
}

// ---------------------------------------------------------------------------
// Text buffers

TEST(MemUtilsTest, TrimmedBuffers) {
  struct Case {
    std::string Buffer;
    int Len;
    std::string Text;
    std::string Trimmed; // the buffer after trimming
  };
  const Case Cases[] = {
      {std::string("ab  \0\0", 6), 6, "ab", std::string("ab\0\0\0\0", 6)},
      {std::string("ab \0 ", 5), -1, "ab", std::string("ab\0\0 ", 5)}, // up to the first zero
      {std::string("a b ", 4), 4, "a b", std::string("a b\0", 4)},
      {std::string("ab\0 ", 4), 4, "ab", std::string("ab\0\0", 4)},
      {std::string("x  y", 4), 3, "x", std::string("x\0\0y", 4)}, // Len bounds the walk
      {std::string("  \0 ", 4), 4, "", std::string("\0\0\0\0", 4)},
      {std::string("", 0), 0, "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&C - Cases));
    std::string Buf = C.Buffer;
    AnsiString S = "old";
    AnsiBufToTrimmedString(Buf.data(), C.Len, S);
    EXPECT_EQ(S, C.Text);
    EXPECT_EQ(Buf, C.Buffer); // the 8-bit form leaves the buffer alone
    TrimAnsiBufRight(Buf.data(), C.Len);
    EXPECT_EQ(Buf, C.Trimmed);

    String Wide(C.Buffer.begin(), C.Buffer.end());
    String WideS = u"old";
    WideBufToTrimmedString(Wide.data(), C.Len, WideS);
    EXPECT_EQ(WideS, String(C.Text.begin(), C.Text.end()));
    EXPECT_EQ(Wide, String(C.Trimmed.begin(), C.Trimmed.end()));
    Wide.assign(C.Buffer.begin(), C.Buffer.end());
    TrimWideBufRight(Wide.data(), C.Len);
    EXPECT_EQ(Wide, String(C.Trimmed.begin(), C.Trimmed.end()));
  }

  Char Dest[4];
  CopyWideStrL(Dest, u"abcdef", 3);
  EXPECT_EQ(String(Dest, 4), String(u"abc\0", 4));
  CopyWideStrL(Dest, u"a", 3);
  EXPECT_EQ(WideStrLength(Dest), 1);
  EXPECT_EQ(WideStrLength(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Locale comparison

TEST(MemUtilsTest, CompareWide) {
  struct Case {
    String S1;
    String S2;
    int Count;
    int Sensitive;
    int IgnoringCase;
  };
  const Case Cases[] = {
      {u"abc", u"ABC", 3, -1, 0},
      {u"a", u"B", 1, -1, -1},        // letters before case
      {u"co-op", u"coop", 5, -1, -1}, // string sort: the hyphen counts
      {u"abcX", u"abcY", 3, 0, 0},    // only Count units
      {u"abcX", u"ABCY", 3, -1, 0},
      {String(u"ab\0x", 4), String(u"ab\0y", 4), 4, 0, 0}, // a zero unit ends the text
      {u"ab", u"abc", 3, -1, -1},
      {u"\u00e9", u"E", 1, 1, 1}, // accents count even ignoring case
      {u"", u"", 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&C - Cases));
    EXPECT_EQ(CompareWideStrLen(C.S1.c_str(), C.S2.c_str(), C.Count), C.Sensitive);
    EXPECT_EQ(CompareWideStrLen(C.S2.c_str(), C.S1.c_str(), C.Count), -C.Sensitive);
    EXPECT_EQ(CompareWideTextLen(C.S1.c_str(), C.S2.c_str(), C.Count), C.IgnoringCase);
    if (C.Count == static_cast<int>(C.S1.size()) && C.S1.size() == C.S2.size()) {
      EXPECT_EQ(CompareWideStr(C.S1.c_str(), C.S2.c_str()), C.Sensitive);
      EXPECT_EQ(CompareWideText(C.S1.c_str(), C.S2.c_str()), C.IgnoringCase);
    }
  }
  EXPECT_EQ(CompareWideStr(nullptr, u""), 0);
  EXPECT_EQ(CompareWideText(u"x", nullptr), 1);

#if RENOVO_ASSERTIONS
  IsWin9xPlatform = true;
  try {
    CompareWideStr(u"a", u"b");
    ADD_FAILURE() << "expected an assertion";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(Pos(u"Unicode support on Win9x (MemUtils.cpp, line ", E.Message()), 1);
  }
  IsWin9xPlatform = false;
#endif
}

// ---------------------------------------------------------------------------
// Compression

std::vector<uint8_t> Compress(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> Out(Data.size() + Data.size() / 5 + 32);
  int Len = static_cast<int>(Out.size());
  CompressBlock(Out.data(), Len, Data.data(), static_cast<int>(Data.size()));
  Out.resize(static_cast<size_t>(Len));
  return Out;
}

// Expands into Room bytes; returns what came out.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& Packed, size_t Room) {
  std::vector<uint8_t> Out(Room + 1);
  int Len = static_cast<int>(Room);
  UncompressBlock(Out.data(), Len, Packed.data(), static_cast<int>(Packed.size()));
  Out.resize(static_cast<size_t>(Len));
  return Out;
}

std::vector<uint8_t> RandomBytes(size_t N, unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> Out(N);
  for (uint8_t& B : Out)
    B = static_cast<uint8_t>(Rng());
  return Out;
}

std::vector<uint8_t> SampleText(size_t N) {
  const std::string Words = "SELECT version, blob FROM updates WHERE program = :name; ";
  std::vector<uint8_t> Out;
  while (Out.size() < N)
    Out.insert(Out.end(), Words.begin(), Words.end());
  Out.resize(N);
  return Out;
}

TEST(MemUtilsTest, DefaultHooksRoundTrip) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  const Case Cases[] = {
      {"random", RandomBytes(100000, 1)},
      {"text", SampleText(200000)},
      {"empty", {}},
      {"one byte", {0x42}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<uint8_t> Packed = Compress(C.Data);
    EXPECT_EQ(Packed[0], 0x78); // a zlib stream
    EXPECT_EQ(Expand(Packed, C.Data.size()), C.Data);
    // More room than needed: DestLen comes back as the expanded size.
    EXPECT_EQ(Expand(Packed, C.Data.size() + 1000), C.Data);
  }
  EXPECT_LT(Compress(SampleText(200000)).size(), 2000u);
}

TEST(MemUtilsTest, BadStreamsRaise) {
  const std::vector<uint8_t> Text = SampleText(5000);
  const std::vector<uint8_t> Packed = Compress(Text);
  auto Cut = [&](size_t N) { return std::vector<uint8_t>(Packed.begin(), Packed.begin() + N); };
  auto Flip = [&](size_t At) {
    std::vector<uint8_t> P = Packed;
    P[At] ^= 0x55;
    return P;
  };
  std::vector<uint8_t> WithDictionary = Packed;
  WithDictionary[1] = 0xBB; // FDICT set, check bits still right: 0x78BB % 31 == 0
  struct Case {
    const char* Name;
    std::vector<uint8_t> Stream;
  };
  const Case Cases[] = {
      {"empty", {}},
      {"header only", Cut(2)},
      {"truncated early", Cut(5)},
      {"truncated half", Cut(Packed.size() / 2)},
      {"check value cut", Cut(Packed.size() - 1)},
      {"bad header", Flip(0)},
      {"bad data", Flip(Packed.size() / 2)},
      {"bad check value", Flip(Packed.size() - 1)},
      {"preset dictionary", WithDictionary},
      {"random bytes", RandomBytes(300, 2)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectThrowsWithMessage<EDecompressionError>([&] { Expand(C.Stream, Text.size() + 100); },
                                                 u"Error");
  }
}

TEST(MemUtilsTest, TargetBufferTooSmall) {
  const std::vector<uint8_t> Random = RandomBytes(10000, 3);
  for (int Room : {0, 1, 100, 9999}) {
    SCOPED_TRACE(Room);
    std::vector<uint8_t> Out(static_cast<size_t>(Room) + 1);
    int Len = Room;
    ExpectThrowsWithMessage<EZLibError>(
        [&] { CompressBlock(Out.data(), Len, Random.data(), static_cast<int>(Random.size())); },
        u"ZLib error: target buffer may be too small");
    EXPECT_EQ(Len, Room); // unchanged on an error
  }
  const std::vector<uint8_t> Packed = Compress(SampleText(5000));
  for (size_t Room : {size_t(0), size_t(1), size_t(4999)}) {
    SCOPED_TRACE(Room);
    ExpectThrowsWithMessage<EZLibError>([&] { Expand(Packed, Room); },
                                        u"ZLib error: target buffer may be too small");
  }
}

// Replaces the hooks for one scope.
class THooksScope {
public:
  THooksScope(TCompressProc Compressor, TCompressProc Uncompressor)
      : FCompressor(CompressorHook), FUncompressor(UncompressorHook) {
    CompressorHook = Compressor;
    UncompressorHook = Uncompressor;
  }
  ~THooksScope() {
    CompressorHook = FCompressor;
    UncompressorHook = FUncompressor;
  }
  THooksScope(const THooksScope&) = delete;
  THooksScope& operator=(const THooksScope&) = delete;

private:
  TCompressProc FCompressor;
  TCompressProc FUncompressor;
};

// A stand-in codec: reverses the bytes and counts its calls.
int CodecCalls = 0;
void Reverse(void* Dest, int& DestLen, const void* Source, int SourceLen) {
  ++CodecCalls;
  const auto* S = static_cast<const uint8_t*>(Source);
  std::reverse_copy(S, S + SourceLen, static_cast<uint8_t*>(Dest));
  DestLen = SourceLen;
}

TEST(MemUtilsTest, ReplacedHooksAreUsed) {
  EXPECT_EQ(CompressorHook, &ZLibCompressBuffer);
  EXPECT_EQ(UncompressorHook, &ZLibUncompressBuffer);
  {
    THooksScope Hooks(Reverse, Reverse);
    CodecCalls = 0;
    const std::vector<uint8_t> Data = {1, 2, 3};
    EXPECT_EQ(Compress(Data), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(Expand({3, 2, 1}, 10), Data);
    EXPECT_EQ(CodecCalls, 2);
    CheckCompressorLinked();
  }
  {
    THooksScope Hooks(nullptr, Reverse);
    ExpectThrowsWithMessage<EZLibError>([] { CheckCompressorLinked(); },
                                        u"Compressor function is not linked");
    int Len = 0;
    EXPECT_THROW(CompressBlock(nullptr, Len, nullptr, 0), EAssertionFailed);
  }
  {
    THooksScope Hooks(Reverse, nullptr);
    ExpectThrowsWithMessage<EZLibError>([] { CheckCompressorLinked(); },
                                        u"Uncompressor function is not linked");
    int Len = 0;
    EXPECT_THROW(UncompressBlock(nullptr, Len, nullptr, 0), EAssertionFailed);
  }
}

} // namespace
} // namespace renovo
