// platform/CodePages.cpp - the process ANSI code page and the conversions
// every OS shares; the pages themselves are converted in CodePagesPosix.cpp
// (ICU) and CodePagesWin.cpp (the Win32 conversion functions).
#include "platform/CodePages.h"

#include "platform/SeamPrivate.h"

#include <atomic>
#include <cstdlib>

namespace renovo {

static std::atomic<uint32_t> ProcessAnsiCodePage{CP_UTF8};

uint32_t AnsiCodePage() {
  return ProcessAnsiCodePage.load(std::memory_order_relaxed);
}

TCodePageServices::~TCodePageServices() = default;

static TSeam<TCodePageServices> CodePageServicesSeam;

TCodePageServices& CodePageServices() {
  return CodePageServicesSeam.Get();
}

TCodePageServices* SetCodePageServices(TCodePageServices* Services) {
  return CodePageServicesSeam.Set(Services);
}

bool IsCodePageSupported(uint32_t CodePage) {
  return CodePageServices().IsSupported(CodePage);
}

bool SetAnsiCodePage(uint32_t CodePage) {
  if (!IsCodePageSupported(CodePage))
    return false;
  ProcessAnsiCodePage.store(CodePage, std::memory_order_relaxed);
  return true;
}

void InitializeCodePages() {
  ProcessAnsiCodePage.store(CP_UTF8, std::memory_order_relaxed);
  if (const char* Env = std::getenv("RENOVO_ACP")) {
    char* End = nullptr;
    const unsigned long Cp = std::strtoul(Env, &End, 10);
    if (End != Env && *End == 0 && Cp > 0 && Cp <= 65535)
      SetAnsiCodePage(static_cast<uint32_t>(Cp));
  }
}

bool TryCodePageToString(std::string_view Text, uint32_t CodePage, String& Out) {
  Out.clear();
  if (CodePageServices().ToString(Text, CodePage, Out))
    return true;
  Out.clear();
  return false;
}

bool TryStringToCodePage(StringView Text, uint32_t CodePage, std::string& Out) {
  Out.clear();
  if (CodePageServices().FromString(Text, CodePage, Out))
    return true;
  Out.clear();
  return false;
}

String CodePageToString(std::string_view Text, uint32_t CodePage) {
  String Out;
  TryCodePageToString(Text, CodePage, Out);
  return Out;
}

std::string StringToCodePage(StringView Text, uint32_t CodePage) {
  std::string Out;
  TryStringToCodePage(Text, CodePage, Out);
  return Out;
}

String AnsiToString(std::string_view Text) {
  const uint32_t CodePage = AnsiCodePage();
  // Every system's services decode UTF-8 with Utf8ToString: the usual page
  // (each 8-bit field value read as text comes here) goes there directly.
  if (CodePage == CP_UTF8)
    return Utf8ToString(Text);
  return CodePageToString(Text, CodePage);
}

AnsiString StringToAnsi(StringView Text) {
  return StringToCodePage(Text, AnsiCodePage());
}

bool IsLeadByte(uint8_t Byte, uint32_t CodePage) {
  return CodePageServices().IsLeadByte(Byte, CodePage);
}

} // namespace renovo
