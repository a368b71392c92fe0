// platform/CodePages.cpp - code-page conversions. UTF-8 is converted here;
// other pages go through ICU.
#include "platform/CodePages.h"

#include <cstdlib>

namespace renovo {

static uint32_t ProcessAnsiCodePage = CP_UTF8;

uint32_t AnsiCodePage() {
  return ProcessAnsiCodePage;
}

void SetAnsiCodePage(uint32_t CodePage) {
  ProcessAnsiCodePage = CodePage;
}

void InitializeCodePages() {
  if (const char* Env = std::getenv("RENOVO_ACP")) {
    char* End = nullptr;
    unsigned long Cp = std::strtoul(Env, &End, 10);
    if (End != Env && *End == 0 && Cp > 0 && Cp <= 65535)
      ProcessAnsiCodePage = static_cast<uint32_t>(Cp);
  }
}

String CodePageToString(std::string_view Text, uint32_t CodePage) {
  if (CodePage == CP_UTF8)
    return Utf8ToString(Text);
  // Until the ICU converters arrive: ASCII maps to itself, the rest is U+003F.
  String Out;
  Out.reserve(Text.size());
  for (char C : Text)
    Out.push_back(static_cast<unsigned char>(C) < 0x80 ? static_cast<Char>(C) : u'?');
  return Out;
}

std::string StringToCodePage(StringView Text, uint32_t CodePage) {
  if (CodePage == CP_UTF8)
    return StringToUtf8(Text);
  std::string Out;
  Out.reserve(Text.size());
  for (Char C : Text)
    Out.push_back(C < 0x80 ? static_cast<char>(C) : '?');
  return Out;
}

String AnsiToString(std::string_view Text) {
  return CodePageToString(Text, ProcessAnsiCodePage);
}

AnsiString StringToAnsi(StringView Text) {
  return StringToCodePage(Text, ProcessAnsiCodePage);
}

} // namespace renovo
