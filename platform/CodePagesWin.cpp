// platform/CodePagesWin.cpp - code pages other than UTF-8 through
// MultiByteToWideChar and WideCharToMultiByte with flags 0: best-fit
// mappings on, and the page's default character for what does not map.
// UTF-16 (1200, 1201) is no page of theirs and is converted here.
#include "platform/CodePages.h"
#include "platform/CodePagesPrivate.h"
#include "platform/WinPrivate.h"

namespace renovo {

// The EUC pages of Korean and Japanese (what Oracle's KO16KSC5601 and
// JA16EUC map to) where the system has no tables of its own, as Wine has
// none: the page whose tables read every byte sequence of the EUC page alike
// (EUC-KR is a part of the Unified Hangul Code, and 20932 is EUC-JP).
static uint32_t SystemPage(uint32_t CodePage) {
  constexpr struct { uint32_t Page, StandIn; } StandIns[] = {{51949, 949}, {51932, 20932}};
  for (const auto& S : StandIns)
    if (CodePage == S.Page && !::IsValidCodePage(CodePage))
      return S.StandIn;
  return CodePage;
}

bool TCodePageServices::IsSupported(uint32_t CodePage) {
  return CodePage == CP_UTF8 || CodePage == CP_UTF16LE || CodePage == CP_UTF16BE ||
         (CodePage > 0 && CodePage <= 65535 && ::IsValidCodePage(SystemPage(CodePage)));
}

bool TCodePageServices::ToString(std::string_view Text, uint32_t CodePage, String& Out) {
  Out.clear();
  if (CodePage == CP_UTF8) {
    Out = Utf8ToString(Text);
    return true;
  }
  if (CodePage == CP_UTF16LE || CodePage == CP_UTF16BE) {
    Utf16BytesToString(Text, CodePage == CP_UTF16BE, Out);
    return true;
  }
  if (!IsSupported(CodePage))
    return false;
  if (Text.empty())
    return true;
  if (Text.size() > 0x7FFFFFFF)
    return false;
  const int N = static_cast<int>(Text.size());
  const int Need = ::MultiByteToWideChar(SystemPage(CodePage), 0, Text.data(), N, nullptr, 0);
  if (Need <= 0)
    return false;
  Out.resize(static_cast<size_t>(Need));
  return ::MultiByteToWideChar(SystemPage(CodePage), 0, Text.data(), N,
                               reinterpret_cast<wchar_t*>(Out.data()), Need) == Need;
}

bool TCodePageServices::FromString(StringView Text, uint32_t CodePage, std::string& Out) {
  Out.clear();
  if (CodePage == CP_UTF8) {
    Out = StringToUtf8(Text);
    return true;
  }
  if (CodePage == CP_UTF16LE || CodePage == CP_UTF16BE) {
    StringToUtf16Bytes(Text, CodePage == CP_UTF16BE, Out);
    return true;
  }
  if (!IsSupported(CodePage))
    return false;
  if (Text.empty())
    return true;
  if (Text.size() > 0x7FFFFFFF)
    return false;
  // Pages other than GB18030 and UTF-7 hold no character beyond the BMP: a
  // surrogate pair is one character that becomes one default character
  // (Windows would give one per half). Its lone high half does exactly that.
  const auto High = [](Char C) { return C >= 0xD800 && C <= 0xDBFF; };
  const auto Low = [](Char C) { return C >= 0xDC00 && C <= 0xDFFF; };
  String Folded;
  if (CodePage != 54936 && CodePage != 65000) {
    size_t I = 0;
    while (I + 1 < Text.size() && !(High(Text[I]) && Low(Text[I + 1])))
      ++I;
    if (I + 1 < Text.size()) {
      Folded.assign(Text.substr(0, I));
      for (; I < Text.size(); ++I) {
        Folded.push_back(Text[I]);
        if (High(Text[I]) && I + 1 < Text.size() && Low(Text[I + 1]))
          ++I;
      }
      Text = Folded;
    }
  }
  const auto* W = reinterpret_cast<const wchar_t*>(Text.data());
  const int N = static_cast<int>(Text.size());
  const int Need =
      ::WideCharToMultiByte(SystemPage(CodePage), 0, W, N, nullptr, 0, nullptr, nullptr);
  if (Need <= 0)
    return false;
  Out.resize(static_cast<size_t>(Need));
  return ::WideCharToMultiByte(SystemPage(CodePage), 0, W, N, Out.data(), Need, nullptr, nullptr) ==
         Need;
}

bool TCodePageServices::IsLeadByte(uint8_t Byte, uint32_t CodePage) {
  if (CodePage == CP_UTF8 || CodePage == CP_UTF16LE || CodePage == CP_UTF16BE ||
      !IsSupported(CodePage))
    return false;
  return ::IsDBCSLeadByteEx(SystemPage(CodePage), Byte) != FALSE;
}

} // namespace renovo
