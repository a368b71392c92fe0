// Tests of the encodings, native memory, byte conversions and the wide
// string builder.
#include "core/CLRClasses.h"

#include "platform/CodePages.h"
#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace renovo {
namespace {

static TBytes Bytes(std::string_view S) {
  return TBytes(S.begin(), S.end());
}

// ---------------------------------------------------------------------------
// Encodings

TEST(CLRClassesTest, SharedEncodingsAreHandedOutByIdentity) {
  TAnsiCodePageScope Page(1252);
  EXPECT_EQ(Encoding::GetEncoding(1200), Encoding::Unicode());
  EXPECT_EQ(Encoding::GetEncoding(1201), Encoding::BigEndianUnicode());
  EXPECT_EQ(Encoding::GetEncoding(65001), Encoding::UTF8());
  EXPECT_EQ(Encoding::GetEncoding(1252), Encoding::Default());
  EXPECT_EQ(Encoding::ANSI(), Encoding::Default());
  EXPECT_EQ(Encoding::ASCII(), Encoding::Default());
  Encoding* Cyrillic = Encoding::GetEncoding(1251);
  EXPECT_EQ(Encoding::GetEncoding(1251), Cyrillic);
  ASSERT_EQ(Cyrillic->ClassType(), CodePageEncoding::StaticClass());
  EXPECT_EQ(static_cast<CodePageEncoding*>(Cyrillic)->CodePage(), 1251u);
  EXPECT_TRUE(Encoding::BigEndianUnicode()->InheritsFrom(UnicodeEncoding::StaticClass()));
}

TEST(CLRClassesTest, RoundTrips) {
  struct Case {
    const char* Name;
    uint32_t AnsiPage;
    std::function<Encoding*()> Kind;
    String Text;
    std::string Encoded;
  };
  const Case Cases[] = {
      {"ANSI 1252", 1252, Encoding::ANSI, u"caf\u00e9 \u20ac\u0178", "caf\xe9 \x80\x9f"},
      {"ANSI 932", 932, Encoding::ANSI, u"\u65e5\u672c \uff71", "\x93\xfa\x96\x7b \xb1"},
      {"ANSI 949", 949, Encoding::ANSI, u"\ud55c\uad6d\uc5b4", "\xc7\xd1\xb1\xb9\xbe\xee"},
      {"ANSI 65001", CP_UTF8, Encoding::ANSI, u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {"UTF-8", 1252, Encoding::UTF8, u"a\u20ac\U0001F600", "a\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"UTF-16LE", 1252, Encoding::Unicode, u"A\u20ac\U0001F600",
       std::string("A\0\xac\x20\x3d\xd8\x00\xde", 8)},
      {"UTF-16BE", 1252, Encoding::BigEndianUnicode, String(u"A\u20ac\0B", 4),
       std::string("\0A\x20\xac\0\0\0B", 8)},
      {"code page 1251", 1252, [] { return Encoding::GetEncoding(1251); }, u"\u0416\u0436",
       "\xc6\xe6"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAnsiCodePageScope Page(C.AnsiPage);
    const Encoding* E = C.Kind();
    const TBytes Encoded = Bytes(C.Encoded);
    EXPECT_EQ(E->GetBytes(StringView(C.Text)), Encoded);
    EXPECT_EQ(E->GetWideString(Encoded), C.Text);
    EXPECT_EQ(E->GetString(Encoded), C.Text);
    // The 8-bit forms go through the ANSI page.
    const AnsiString Ansi = StringToAnsi(C.Text);
    if (AnsiToString(Ansi) == C.Text) {
      EXPECT_EQ(E->GetBytes(std::string_view(Ansi)), Encoded);
      EXPECT_EQ(E->GetAnsiString(Encoded), Ansi);
    }
  }
}

TEST(CLRClassesTest, InvalidSequencesAndUnmappableCharacters) {
  struct Case {
    const char* Name;
    uint32_t AnsiPage;
    std::function<Encoding*()> Kind;
    std::string Encoded;
    String Decoded;
  };
  // Ill-formed UTF-8: one U+FFFD per stray byte and per cut or bad sequence,
  // the bytes after it kept.
  const Case Decoding[] = {
      {"UTF-8 stray and cut", 1252, Encoding::UTF8,
       "a\xff\xc3"
       "b\xe2\x82",
       u"a\ufffd\ufffdb\ufffd"},
      {"UTF-8 surrogate", 1252, Encoding::UTF8, "\xed\xa0\x80z", u"\ufffdz"},
      {"UTF-8 overlong", 1252, Encoding::UTF8, "\xc0\xaf", u"\ufffd"},
      {"ANSI 932 cut", 932, Encoding::ANSI, "\x93\xfa\x93", u"\u65e5\u30fb"},
      {"ANSI 949 cut", 949, Encoding::ANSI, "a\xc7", u"a?"},
      {"UTF-16LE odd byte", 1252, Encoding::Unicode, std::string("A\0B", 3), u"A"},
      {"UTF-16BE zero pairs decode", 1252, Encoding::BigEndianUnicode, std::string("\0A\0\0\0B", 6),
       String(u"A\0B", 3)},
  };
  for (const Case& C : Decoding) {
    SCOPED_TRACE(C.Name);
    TAnsiCodePageScope Page(C.AnsiPage);
    EXPECT_EQ(C.Kind()->GetWideString(Bytes(C.Encoded)), C.Decoded);
  }
  const Case Encoding_[] = {
      {"UTF-8 lone surrogate", 1252, Encoding::UTF8, "a\xef\xbf\xbd", String(u"a\xd800", 2)},
      {"ANSI 1252 unmappable", 1252, Encoding::ANSI, "a?b", u"a\u4e00b"},
      {"ANSI 1252 best fit", 1252, Encoding::ANSI, "A", u"\uff21"},
      {"ANSI 932 unmappable", 932, Encoding::ANSI, "?", u"\uac00"},
  };
  for (const Case& C : Encoding_) {
    SCOPED_TRACE(C.Name);
    TAnsiCodePageScope Page(C.AnsiPage);
    EXPECT_EQ(C.Kind()->GetBytes(StringView(C.Decoded)), Bytes(C.Encoded));
  }
}

TEST(CLRClassesTest, RangeForms) {
  TAnsiCodePageScope Page(1252);
  struct Case {
    const char* Name;
    std::function<int(TBytes&)> Write;
    size_t Size;
    int Result;            // bytes written
    const char* After;     // the array afterwards, Size bytes ("-" stays)
    const char16_t* Error; // or this message, the array unchanged
  };
  Encoding* A = Encoding::ANSI();
  Encoding* U = Encoding::Unicode();
  Encoding* BE = Encoding::BigEndianUnicode();
  Encoding* U8 = Encoding::UTF8();
  const Case Cases[] = {
      {"UTF-8 at index",
       [&](TBytes& B) { return U8->GetBytes(StringView(u"xa\u20ac"), 2, 2, B, 2); }, 6, 4,
       "--a\xe2\x82\xac", nullptr},
      {"UTF-8 one short",
       [&](TBytes& B) { return U8->GetBytes(StringView(u"a\u20ac"), 1, 2, B, 1); }, 4, 0, "",
       u"Invalid buffer length"},
      {"UTF-8 8-bit",
       [&](TBytes& B) { return U8->GetBytes(std::string_view("\xe9z"), 1, 1, B, 0); }, 3, 2,
       "\xc3\xa9-", nullptr},
      {"UTF-16LE", [&](TBytes& B) { return U->GetBytes(StringView(u"ABC"), 2, 1, B, 1); }, 4, 2,
       "-B\0-", nullptr},
      {"UTF-16LE past the end",
       [&](TBytes& B) { return U->GetBytes(StringView(u"ABC"), 1, 3, B, 0); }, 5, 0, "",
       u"Invalid buffer length"},
      {"UTF-16BE", [&](TBytes& B) { return BE->GetBytes(StringView(u"AB"), 1, 2, B, 1); }, 5, 4,
       "-\0A\0B", nullptr},
      {"UTF-16BE past the end",
       [&](TBytes& B) { return BE->GetBytes(StringView(u"AB"), 1, 2, B, 2); }, 5, 0, "",
       u"Invalid buffer length"},
      {"ANSI", [&](TBytes& B) { return A->GetBytes(std::string_view("abc"), 2, 2, B, 1); }, 3, 2,
       "-bc", nullptr},
      {"ANSI past the end",
       [&](TBytes& B) { return A->GetBytes(std::string_view("abcd"), 1, 4, B, 0); }, 3, 0, "",
       u"Invalid buffer length"},
      {"ANSI from UTF-16",
       [&](TBytes& B) { return A->GetBytes(StringView(u"\u00e9\u20ac"), 1, 2, B, 0); }, 2, 2,
       "\xe9\x80", nullptr},
      {"index beyond the array",
       [&](TBytes& B) { return A->GetBytes(std::string_view("a"), 1, 1, B, 4); }, 3, 0, "",
       u"Invalid buffer length"},
      {"range cut at the text's end",
       [&](TBytes& B) { return A->GetBytes(std::string_view("ab"), 2, 5, B, 0); }, 2, 1, "b-",
       nullptr},
      {"code page",
       [&](TBytes& B) {
         return Encoding::GetEncoding(1251)->GetBytes(StringView(u"\u0416"), 1, 1, B, 1);
       },
       2, 1, "-\xc6", nullptr},
      {"code page past the end",
       [&](TBytes& B) {
         return Encoding::GetEncoding(1251)->GetBytes(StringView(u"\u0416"), 1, 1, B, 2);
       },
       2, 0, "", u"Invalid buffer length"},
      // No characters asked for: nothing written, each kind's count returned.
      {"ANSI count -1", [&](TBytes& B) { return A->GetBytes(std::string_view("a"), 1, -1, B, 0); },
       1, -1, "-", nullptr},
      {"UTF-16 count -1", [&](TBytes& B) { return U->GetBytes(StringView(u"a"), 1, -1, B, 0); }, 1,
       -2, "-", nullptr},
      {"UTF-8 count 0", [&](TBytes& B) { return U8->GetBytes(StringView(u"a"), 1, 0, B, 9); }, 1, 0,
       "-", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes B(C.Size, '-');
    if (C.Error) {
      ExpectThrowsWithMessage<EArgumentException>([&] { C.Write(B); }, C.Error);
      EXPECT_EQ(B, TBytes(C.Size, '-'));
    } else {
      EXPECT_EQ(C.Write(B), C.Result);
      EXPECT_EQ(B, Bytes(std::string_view(C.After, C.Size)));
    }
  }
}

TEST(CLRClassesTest, ByteRangesAndConvert) {
  TAnsiCodePageScope Page(1252);
  const TBytes Utf8 = Bytes("xa\xc3\xa9y");
  EXPECT_EQ(Encoding::UTF8()->GetWideString(Utf8, 1, 3), u"a\u00e9");
  EXPECT_EQ(Encoding::UTF8()->GetAnsiString(Utf8, 1, 3), "a\xe9");
  EXPECT_EQ(Encoding::UTF8()->GetWideString(Utf8, 4, 9), u"y"); // cut at the end
  EXPECT_EQ(Encoding::UTF8()->GetWideString(Utf8, 9, 1), u"");
  EXPECT_EQ(Encoding::Unicode()->GetString(Bytes("ab"), 0, 0), u"");

  // The same encoding copies without decoding, ill-formed bytes included.
  const TBytes Bad = Bytes("\xff\xfe\x80");
  EXPECT_EQ(Encoding::Convert(Encoding::UTF8(), Encoding::UTF8(), Bad), Bad);
  EXPECT_EQ(Encoding::Convert(Encoding::UTF8(), Encoding::UTF8(), Bad, 1, 1), Bytes("\xfe"));
  EXPECT_EQ(Encoding::Convert(Encoding::UTF8(), Encoding::Unicode(), Utf8, 1, 3),
            Bytes(std::string("a\0\xe9\0", 4)));
  EXPECT_EQ(Encoding::Convert(Encoding::BigEndianUnicode(), Encoding::ANSI(),
                              Bytes(std::string("\0a\x20\xac", 4))),
            Bytes("a\x80"));
}

TEST(CLRClassesTest, SizesAndErrors) {
  struct Case {
    const char* Name;
    uint32_t AnsiPage;
    std::function<Encoding*()> Kind;
    int MaxBytesOf10;
    int MaxCharsOf10;
  };
  const Case Cases[] = {
      {"ANSI 1252", 1252, Encoding::ANSI, 10, 10},
      {"ANSI 932", 932, Encoding::ANSI, 40, 10},
      {"ANSI 65001", CP_UTF8, Encoding::ANSI, 30, 10},
      {"UTF-16", 1252, Encoding::Unicode, 20, 5},
      {"UTF-16BE", 1252, Encoding::BigEndianUnicode, 20, 5},
      {"UTF-8", 1252, Encoding::UTF8, 30, 10},
      {"code page 949", 1252, [] { return Encoding::GetEncoding(949); }, 40, 10},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAnsiCodePageScope Page(C.AnsiPage);
    EXPECT_EQ(C.Kind()->GetMaxByteCount(10), C.MaxBytesOf10);
    EXPECT_EQ(C.Kind()->GetMaxCharCount(10), C.MaxCharsOf10);
  }

  Encoding Base;
  ExpectThrowsWithMessage<EAbstractError>([&] { Base.GetBytes(StringView(u"a")); },
                                          u"Abstract Error");
  ExpectThrowsWithMessage<EAbstractError>([&] { Base.GetWideString(Bytes("a")); },
                                          u"Abstract Error");
  CodePageEncoding Unknown(12345);
  EXPECT_THROW(Unknown.GetBytes(StringView(u"a")), EOSError);
  EXPECT_THROW(Unknown.GetWideString(Bytes("a")), EOSError);
}

// ---------------------------------------------------------------------------
// Native memory and bytes

TEST(CLRClassesTest, MarshalReadsAndWritesUnalignedLittleEndian) {
  auto* P = static_cast<uint8_t*>(Marshal::AllocHGlobal(64));
  std::memset(P, 0, 64);
  Marshal::WriteByte(P, 0xAB);
  Marshal::WriteInt16(P, 1, int16_t(-2));
  Marshal::WriteInt32(P, 3, 0x01020304);
  Marshal::WriteInt64(P, 7, int64_t(-3));
  Marshal::WriteInt64(P, 15, 1.5);
  Marshal::WriteNativeInt(P, 23, NativeInt(-4));
  Marshal::WriteIntPtr(P, 23 + SizeOfNativeInt, P);
  EXPECT_EQ(P[1], 0xFE);
  EXPECT_EQ(P[3], 0x04);
  EXPECT_EQ(P[6], 0x01);
  EXPECT_EQ(Marshal::ReadByte(P), 0xAB);
  EXPECT_EQ(Marshal::ReadInt16(P, 1), -2);
  EXPECT_EQ(Marshal::ReadInt32(P, 3), 0x01020304);
  EXPECT_EQ(Marshal::ReadInt64(P, 7), -3);
  EXPECT_EQ(BitConverter::ToDouble(P, 15), 1.5);
  EXPECT_EQ(Marshal::ReadNativeInt(P, 23), -4);
  EXPECT_EQ(Marshal::ReadIntPtr(P, 23 + SizeOfNativeInt), P);
  EXPECT_EQ(SizeOfIntPtr, static_cast<int>(sizeof(void*)));

  P = static_cast<uint8_t*>(Marshal::ReallocHGlobal(P, 4096));
  EXPECT_EQ(Marshal::ReadInt32(P, 3), 0x01020304); // contents kept
  Marshal::FreeHGlobal(P);
}

TEST(CLRClassesTest, MarshalStringsAndCopies) {
  const char Text[] = "ab\0cd";
  const char16_t Wide[] = u"xy\0z";
  EXPECT_EQ(Marshal::PtrToStringAnsi(Text), "ab");
  EXPECT_EQ(Marshal::PtrToStringAnsi(Text, 0), "");
  EXPECT_EQ(Marshal::PtrToStringAnsi(Text, 5), std::string(Text, 5));
  EXPECT_EQ(Marshal::PtrToStringAnsi(nullptr), "");
  EXPECT_EQ(Marshal::PtrToStringUni(Wide), u"xy");
  EXPECT_EQ(Marshal::PtrToStringUni(Wide, 4), String(Wide, 4));
  EXPECT_EQ(Marshal::PtrToStringUni(nullptr), u"");

  AnsiString S = "abc";
  EXPECT_EQ(Marshal::StringToHGlobalAnsi(S), S.data()); // no copy
  String W = u"abc";
  EXPECT_EQ(Marshal::StringToHGlobalUni(W), W.data());

  TBytes B = Bytes("012345");
  char Native[4] = {};
  Marshal::Copy(B, 2, Native, 3);
  EXPECT_EQ(std::string(Native, 4), std::string("234\0", 4));
  Marshal::Copy("xy", B, 4, 2);
  Marshal::Copy("zz", B, 0, 0);
  EXPECT_EQ(B, Bytes("0123xy"));
}

TEST(CLRClassesTest, BitConverterBytes) {
  struct Case {
    const char* Name;
    TBytes Actual;
    std::string Expected;
  };
  const Case Cases[] = {
      {"Word", BitConverter::GetBytes(uint16_t(0x1234)), "\x34\x12"},
      {"Cardinal", BitConverter::GetBytes(uint32_t(0xDEADBEEF)), "\xef\xbe\xad\xde"},
      {"Int64", BitConverter::GetBytes(int64_t(-2)), "\xfe\xff\xff\xff\xff\xff\xff\xff"},
      {"Double", BitConverter::GetBytes(1.0), std::string("\0\0\0\0\0\0\xf0\x3f", 8)},
      {"Single", BitConverter::GetBytes(-1.0f), std::string("\0\0\x80\xbf", 4)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Actual, Bytes(C.Expected));
  }
  const TBytes B = Bytes(std::string("\x01\0\0\0\0\0\xf0\x3f\xff\xff", 10));
  EXPECT_EQ(BitConverter::ToDouble(B, 0), 1.0 + std::ldexp(1.0, -52));
  EXPECT_EQ(BitConverter::ToInt16(B, 8), -1);
  EXPECT_EQ(BitConverter::ToUInt16(B, 8), 0xFFFF);
  EXPECT_EQ(BitConverter::ToInt32(B, 6), int32_t(0xFFFF3FF0));
  EXPECT_EQ(BitConverter::ToUInt32(B, 6), 0xFFFF3FF0u);
  EXPECT_EQ(BitConverter::ToInt64(B, 2), int64_t(0xFFFF3FF000000000));
  EXPECT_EQ(BitConverter::ToSingle(Bytes(std::string("\0\0\x80\x3f", 4)), 0), 1.0f);
  EXPECT_EQ(BitConverter::ToUInt16(B.data(), 8), 0xFFFF);
  EXPECT_EQ(BitConverter::ToInt32(B.data(), 0), 1);
  EXPECT_EQ(BitConverter::ToInt64(B.data(), 0),
            BitConverter::DoubleToInt64Bits(BitConverter::ToDouble(B, 0)));
  EXPECT_EQ(BitConverter::Int64BitsToDouble(0x3FF0000000000000), 1.0);
  EXPECT_TRUE(BitConverter::IsLittleEndian());
}

TEST(CLRClassesTest, BlockCopyBetweenWordsAndBytes) {
  TCardinalArray Words = {0x04030201, 0x08070605};
  TBytes B(8, 0);
  Buffer::BlockCopy(Words, 1, B, 2, 6);
  EXPECT_EQ(B, Bytes(std::string("\0\0\x02\x03\x04\x05\x06\x07", 8)));
  uint32_t Plain[2] = {};
  Buffer::BlockCopy(B, 2, Plain, 0, 4);
  EXPECT_EQ(Plain[0], 0x05040302u);
  Buffer::BlockCopy(Words, 0, Words, 4, 4);
  EXPECT_EQ(Words[1], 0x04030201u);
  // Overlapping ranges copy as if through a temporary buffer.
  TBytes O = Bytes("12345678");
  Buffer::BlockCopy(O, 0, O, 2, 4);
  EXPECT_EQ(O, Bytes("12123478"));
  Buffer::BlockCopy(O, 2, O, 0, 4);
  EXPECT_EQ(O, Bytes("12343478"));
  Buffer::SetByte(O.data(), 7, 'z');
  EXPECT_EQ(Buffer::GetByte(O.data(), 7), 'z');
}

// ---------------------------------------------------------------------------
// WideStringBuilder

TEST(CLRClassesTest, BuilderGrowth) {
  WideStringBuilder B(4);
  const std::pair<std::function<void()>, int> Steps[] = {
      {[&] { B.Append(u"abcdef"); }, 8},                      // 6 + 0 + 4 div 2
      {[&] { B.Append(u"gh"); }, 8},                      // fits
      {[&] { B.Append(u'i'); }, 13},                     // 8 + 8 div 2 + 1
      {[&] { B.Append(u'j', 4); }, 13},                     // fits
      {[&] { B.Append(u""); }, 13},      {[&] { B.Append(u"xyz", 1, 2); }, 21}, // 2 + 13 + 13 div 2
      {[&] { B.SetLength(3); }, 21},                     // shortening keeps the capacity
      {[&] { B.SetLength(20); }, 33},                     // free 18 < 20: 20 + 3 + 21 div 2
  };
  for (size_t I = 0; I < std::size(Steps); ++I) {
    Steps[I].first();
    EXPECT_EQ(B.Capacity(), Steps[I].second) << "step " << I;
  }
  // Lengthening exposes what was stored, and zeros where nothing was.
  EXPECT_EQ(B.ToString(), String(u"abcdefghijjjjyz\0\0\0\0\0", 20));

  WideStringBuilder Empty;
  Empty.Append(u"abc");
  EXPECT_EQ(Empty.Capacity(), 3); // capacity 0 grows to exactly the first append
  WideStringBuilder Valued(u"xy", 0);
  EXPECT_EQ(Valued.ToString(), u"xy");
}

TEST(CLRClassesTest, BuilderReplace) {
  struct Case {
    const char16_t* Text;
    const char16_t* Old;
    const char16_t* New;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"abca", u"a", u"aa", u"aabcaa"}, // replacement text is not matched again
      {u"xyxy", u"xy", u"", u""},
      {u"aab", u"a", u"ab", u"ababb"},
      {u"abc", u"", u"z", u"abc"},
      {u"abc", u"d", u"z", u"abc"},
      {u"hello world", u"o", u"0", u"hell0 w0rld"},
      {u"aaaa", u"aa", u"b", u"bb"},
      {u"", u"a", u"b", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text) + " " + StringToUtf8(C.Old) + "->" + StringToUtf8(C.New));
    WideStringBuilder B(C.Text, 0);
    B.Replace(C.Old, C.New);
    EXPECT_EQ(B.ToString(), C.Expected);
    EXPECT_EQ(B.Length(), static_cast<int>(StringView(C.Expected).size()));
  }
}

TEST(CLRClassesTest, BuilderCharsInsertAndSelfAppend) {
  WideStringBuilder B(u"abc", 8);
  B.SetLength(1);
  EXPECT_EQ(B.GetChar(-1), u'\0');
  EXPECT_EQ(B.GetChar(2), u'c'); // beyond Length, below the capacity: what was stored
  EXPECT_EQ(B.GetChar(7), u'\0');
  EXPECT_EQ(B.GetChar(8), u'\0');
  B.Insert(0, u"xy");
  B.Insert(2, u"-");
  B.Insert(B.Length(), u"!");
  EXPECT_EQ(B.ToString(), u"xy-a!");
  B.Append(&B);
  B.Append(static_cast<const WideStringBuilder*>(nullptr));
  EXPECT_EQ(B.ToString(), u"xy-a!xy-a!");
  B.Replace(u"xy", u"Q");
  EXPECT_EQ(B.ToString(), u"Q-a!Q-a!");
}

} // namespace
} // namespace renovo
