// platform/CodePages.h - the process ANSI code page and conversions between
// UTF-16 and 8-bit code pages.
#pragma once

#include "platform/Types.h"

namespace renovo {

constexpr uint32_t CP_UTF8 = 65001;

// The process ANSI code page: RENOVO_ACP from the environment when set, else
// 65001. Read once by the platform library's Initialize.
uint32_t AnsiCodePage();
// Changes the process ANSI code page (tests use 1252, 932, 949).
void SetAnsiCodePage(uint32_t CodePage);

// 8-bit text in CodePage to UTF-16. Bytes that do not map become the code
// page's default character.
String CodePageToString(std::string_view Text, uint32_t CodePage);
// UTF-16 to 8-bit text in CodePage; characters that do not map become the
// code page's default character ("?" for most pages).
std::string StringToCodePage(StringView Text, uint32_t CodePage);

// Conversions through the process ANSI code page.
String AnsiToString(std::string_view Text);
AnsiString StringToAnsi(StringView Text);

} // namespace renovo
