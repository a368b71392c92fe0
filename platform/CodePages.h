// platform/CodePages.h - the process ANSI code page and conversions between
// UTF-16 and 8-bit code pages.
#pragma once

#include "platform/Types.h"

namespace renovo {

constexpr uint32_t CP_UTF8 = 65001;

// The process ANSI code page: RENOVO_ACP from the environment when it names a
// supported page, else 65001. Read once by the platform library's Initialize.
uint32_t AnsiCodePage();
// Changes the process ANSI code page (tests use 1252, 932, 949). An
// unsupported page is refused: the answer is false and nothing changes.
bool SetAnsiCodePage(uint32_t CodePage);

// The conversions behind a replaceable seam; the functions below go through
// it. Tests install a subclass through SetCodePageServices to make pages
// unavailable or conversions fail. The methods answer as the functions of the
// same meaning below do.
class TCodePageServices {
public:
  virtual ~TCodePageServices();
  virtual bool IsSupported(uint32_t CodePage);
  virtual bool ToString(std::string_view Text, uint32_t CodePage, String& Out);
  virtual bool FromString(StringView Text, uint32_t CodePage, std::string& Out);
  virtual bool IsLeadByte(uint8_t Byte, uint32_t CodePage);
};

// The conversions in use; ICU's unless a test replaced them.
TCodePageServices& CodePageServices();
// Installs Services (not owned; nullptr restores ICU's) and returns the previous ones.
TCodePageServices* SetCodePageServices(TCodePageServices* Services);

// Whether conversions know CodePage: the Windows ANSI pages 874, 932, 936,
// 949, 950 and 1250 to 1258, UTF-8 (65001) and UTF-16 (1200, 1201), and the
// OEM, ISO 8859, EBCDIC and other pages that Oracle character sets map to.
bool IsCodePageSupported(uint32_t CodePage);

// 8-bit text in CodePage to UTF-16. Bytes that do not map become the page's
// default character ("?" for most pages; U+30FB for 932; U+FFFD for UTF-8).
// False, with Out empty, when the page is not supported.
bool TryCodePageToString(std::string_view Text, uint32_t CodePage, String& Out);
// UTF-16 to 8-bit text in CodePage. A character the page lacks takes the
// page's closest fallback where it has one (full-width A becomes A), else the
// default character "?". False, with Out empty, when the page is not supported.
bool TryStringToCodePage(StringView Text, uint32_t CodePage, std::string& Out);

// The same conversions for callers that have checked the page: an
// unsupported page gives empty text.
String CodePageToString(std::string_view Text, uint32_t CodePage);
std::string StringToCodePage(StringView Text, uint32_t CodePage);

// Conversions through the process ANSI code page.
String AnsiToString(std::string_view Text);
AnsiString StringToAnsi(StringView Text);
// AnsiToString of the text in a slot of SlotSize bytes (a text field in a
// record): up to the slot's first zero byte, else the whole slot. Every byte
// of the slot must be readable, those after the zero included, which lets
// the end be found while the text converts.
String AnsiSlotToString(const char* Slot, size_t SlotSize);

// The bytes at the start of Text that are well-formed UTF-8: Text.size() when
// all are, else the offset of the first sequence that is not (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF, a sequence cut by the end of Text). For callers that must
// refuse such bytes rather than read them as U+FFFD.
size_t Utf8WellFormedLength(std::string_view Text);

// Whether Byte starts a two-byte character in a double-byte page (932, 936,
// 949, 950 and the like). Always false for single-byte pages and for UTF-8.
bool IsLeadByte(uint8_t Byte, uint32_t CodePage);

} // namespace renovo
