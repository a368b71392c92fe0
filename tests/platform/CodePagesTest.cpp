// Tests of the code-page conversions.
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace renovo {
namespace {

// Whether Page is missing under Wine: Wine ships a part of Windows' code
// pages only (GB18030 and many EBCDIC pages are missing), and those checks
// are left to Windows itself; the EUC pages that the services read with a
// stand-in's tables are not missing. Everywhere else every page must be there.
bool MissingUnderWine(uint32_t Page) {
#if defined(_WIN32)
  const HMODULE Ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const bool Wine = Ntdll && ::GetProcAddress(Ntdll, "wine_get_version");
  return Wine && !IsCodePageSupported(Page);
#else
  (void)Page;
  return false;
#endif
}

TEST(CodePagesTest, RoundTripsAndSubstitution) {
  struct Case {
    uint32_t CodePage;
    String Text;
    std::string Bytes;
    String Unmappable; // has no counterpart in the page
  };
  const Case Cases[] = {
      {1252, u"caf\u00e9 \u20ac\u0160\u0178", "caf\xe9 \x80\x8a\x9f", u"\u4e00"},
      {932, u"\u65e5\u672c\u8a9e \uff71", "\x93\xfa\x96\x7b\x8c\xea \xb1", u"\uac00"},
      {949, u"\ud55c\uad6d\uc5b4", "\xc7\xd1\xb1\xb9\xbe\xee", u"\u0e01"},
      {51949, u"\ud55c\uad6d\uc5b4", "\xc7\xd1\xb1\xb9\xbe\xee", u"\u0e01"},
      {51932, u"\u65e5\u672c", "\xc6\xfc\xcb\xdc", u"\uac00"},
      {37, u"AZ az", std::string("\xc1\xe9\x40\x81\xa9", 5), u"\u4e00"},
      {54936, u"\U0001F600\u4e00", "\x94\x39\xfc\x36\xd2\xbb", u""},
      {CP_UTF8, u"\u20ac\U0001F600", "\xe2\x82\xac\xf0\x9f\x98\x80", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.CodePage);
    if (MissingUnderWine(C.CodePage))
      continue;
    EXPECT_EQ(StringToCodePage(C.Text, C.CodePage), C.Bytes);
    EXPECT_EQ(CodePageToString(C.Bytes, C.CodePage), C.Text);
    if (!C.Unmappable.empty()) {
      EXPECT_EQ(
          CodePageToString(StringToCodePage(u"a" + C.Unmappable + u"b", C.CodePage), C.CodePage),
          u"a?b");
    }
  }
  // Closest fallback before the default character, as Windows' best fit.
  EXPECT_EQ(StringToCodePage(u"\uff21", 1252), "A");
  // A lone surrogate cannot be encoded; the text around it survives.
  EXPECT_EQ(StringToCodePage(u"a\xd800"
                             u"b",
                             1252),
            "a?b");
  EXPECT_EQ(StringToCodePage(u"a\xd800", CP_UTF8), "a\xef\xbf\xbd");
  // Bytes that form no character become the page's default one.
  EXPECT_EQ(CodePageToString("\x93\xfa\x93", 932), u"\u65e5\u30fb");
  EXPECT_EQ(CodePageToString("a\xc7", 949), u"a?");
  EXPECT_EQ(CodePageToString(std::string("a\0b", 3), 1252), String(u"a\0b", 3));
}

TEST(CodePagesTest, PagesOracleCharacterSetsUse) {
  const uint32_t Supported[] = {
      37,    437,   500,   850,   852,   855,   857,   858,   860,   861,   862,   863,   865,
      866,   869,   870,   874,   921,   923,   932,   936,   949,   950,   1026,  1140,  1141,
      1142,  1143,  1144,  1145,  1146,  1147,  1148,  1200,  1201,  1250,  1251,  1252,  1253,
      1254,  1255,  1256,  1257,  1258,  10000, 20127, 20273, 20277, 20278, 20280, 20284, 20285,
      20297, 20420, 20424, 20866, 20871, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597,
      28599, 28603, 28605, 38598, 51932, 51949, 54936, 65001};
  for (uint32_t Cp : Supported) {
    SCOPED_TRACE(Cp);
    if (MissingUnderWine(Cp))
      continue;
    ASSERT_TRUE(IsCodePageSupported(Cp));
    // Every page holds the letters; the bytes differ (EBCDIC, UTF-16).
    EXPECT_EQ(CodePageToString(StringToCodePage(u"Renovo 42", Cp), Cp), u"Renovo 42");
  }
  for (uint32_t Cp : {0u, 20106u, 12345u}) {
    SCOPED_TRACE(Cp);
    EXPECT_FALSE(IsCodePageSupported(Cp));
    String Out = u"x";
    EXPECT_FALSE(TryCodePageToString("a", Cp, Out));
    EXPECT_TRUE(Out.empty());
  }
}

TEST(CodePagesTest, LeadBytes) {
  struct Case {
    uint32_t CodePage;
    uint8_t Byte;
    bool Lead;
  };
  const Case Cases[] = {{932, 0x81, true},     {932, 0xE0, true}, {932, 0x41, false},
                        {932, 0xB1, false},    {949, 0x81, true}, {949, 0x41, false},
                        {936, 0xB0, true},     {950, 0xA4, true}, {1252, 0x81, false},
                        {CP_UTF8, 0xE2, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.CodePage << " " << int(C.Byte));
    EXPECT_EQ(IsLeadByte(C.Byte, C.CodePage), C.Lead);
  }
}

TEST(CodePagesTest, ReplacedServicesServeEveryConversion) {
  // Korean refused, as when a converter's data is missing; the replacement
  // leaves text behind when it fails.
  struct TNoKorean : TCodePageServices {
    bool IsSupported(uint32_t Cp) override {
      return Cp != 949 && TCodePageServices::IsSupported(Cp);
    }
    bool ToString(std::string_view Text, uint32_t Cp, String& Out) override {
      Out = u"partial";
      return Cp != 949 && TCodePageServices::ToString(Text, Cp, Out);
    }
    bool FromString(StringView Text, uint32_t Cp, std::string& Out) override {
      Out = "partial";
      return Cp != 949 && TCodePageServices::FromString(Text, Cp, Out);
    }
    bool IsLeadByte(uint8_t Byte, uint32_t Cp) override {
      return Cp != 949 && TCodePageServices::IsLeadByte(Byte, Cp);
    }
  } NoKorean;
  TCodePageServices* const Previous = SetCodePageServices(&NoKorean);
  const uint32_t Saved = AnsiCodePage();
  EXPECT_FALSE(IsCodePageSupported(949));
  EXPECT_FALSE(SetAnsiCodePage(949));
  EXPECT_EQ(AnsiCodePage(), Saved);
  String Text;
  std::string Bytes;
  EXPECT_FALSE(TryCodePageToString("\xc7\xd1", 949, Text));
  EXPECT_TRUE(Text.empty()); // a failed conversion hands back nothing
  EXPECT_FALSE(TryStringToCodePage(u"\ud55c", 949, Bytes));
  EXPECT_TRUE(Bytes.empty());
  EXPECT_EQ(CodePageToString("\xc7\xd1", 949), u"");
  EXPECT_FALSE(IsLeadByte(0x81, 949));
  EXPECT_EQ(CodePageToString("\x93\xfa", 932), u"\u65e5");
  SetCodePageServices(Previous);
  EXPECT_TRUE(IsLeadByte(0x81, 949));
}

TEST(CodePagesTest, ProcessAnsiCodePage) {
  const uint32_t Saved = AnsiCodePage();
  EXPECT_FALSE(SetAnsiCodePage(12345));
  EXPECT_EQ(AnsiCodePage(), Saved);
  ASSERT_TRUE(SetAnsiCodePage(949));
  EXPECT_EQ(AnsiToString("\xc7\xd1"), u"\ud55c");
  EXPECT_EQ(StringToAnsi(u"\ud55c"), "\xc7\xd1");
  SetAnsiCodePage(Saved);
}

// Text in a slot ends at the slot's first zero byte, or fills the slot,
// whatever bytes follow the zero; it converts as the same bytes through
// AnsiToString. Text of every length a read takes in one piece or more,
// ASCII or ending in a character of two or three bytes or in a cut one,
// each in a slot of its own length (no room for a zero), one byte longer,
// and far longer, in UTF-8 and in a single-byte page.
TEST(CodePagesTest, SlotTextEndsAtItsZeroByteOrTheSlotsEnd) {
  const uint32_t Saved = AnsiCodePage();
  const std::string Junk = "\xff\x80z\xe6\x97";
  const size_t Lengths[] = {0, 1, 2, 7, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 66, 80, 200};
  for (const uint32_t Page : {uint32_t{CP_UTF8}, uint32_t{1252}}) {
    ASSERT_TRUE(SetAnsiCodePage(Page));
    for (const size_t Length : Lengths)
      for (const char* End : {"", "\xc3\xa9", "\xe6\xbc\xa2", "\xe6"}) {
        const size_t EndSize = std::char_traits<char>::length(End);
        if (EndSize > Length)
          continue;
        std::string Text;
        for (size_t I = 0; I + EndSize < Length; ++I)
          Text += static_cast<char>('a' + I % 26);
        Text += End;
        for (const size_t Room : {size_t{0}, size_t{1}, size_t{100}}) {
          // Exactly the slot's bytes: a read past them is a fault.
          std::vector<char> Slot(Text.begin(), Text.end());
          if (Room > 0)
            Slot.push_back(0);
          while (Slot.size() < Length + Room)
            Slot.push_back(Junk[Slot.size() % Junk.size()]);
          SCOPED_TRACE("page " + std::to_string(Page) + ", " + std::to_string(Length) +
                       " bytes ending in " + std::to_string(EndSize) + ", slot of " +
                       std::to_string(Slot.size()));
          EXPECT_EQ(AnsiSlotToString(Slot.data(), Slot.size()), AnsiToString(Text));
        }
      }
  }
  ASSERT_TRUE(SetAnsiCodePage(CP_UTF8));
  EXPECT_EQ(AnsiSlotToString("Gr\xc3\xbc\xc3\x9f"
                             "e\0\xff\xc3",
                             10),
            u"Gr\u00FC\u00DFe");
  EXPECT_EQ(AnsiSlotToString("abc", 2), u"ab");
  EXPECT_EQ(AnsiSlotToString("", 0), u"");
  SetAnsiCodePage(Saved);
}

} // namespace
} // namespace renovo
