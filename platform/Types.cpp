// platform/Types.cpp - UTF-8/UTF-16 conversion.
#include "platform/Types.h"

namespace renovo {

static constexpr char32_t ReplacementChar = 0xFFFD;

String Utf8ToString(std::string_view Text) {
  String Out;
  Out.reserve(Text.size());
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* End = P + Text.size();
  while (P < End) {
    unsigned char B = *P;
    if (B < 0x80) {
      Out.push_back(B);
      ++P;
      continue;
    }
    int Need;
    char32_t Cp;
    char32_t Min;
    if ((B & 0xE0) == 0xC0) {
      Need = 1, Cp = B & 0x1F, Min = 0x80;
    } else if ((B & 0xF0) == 0xE0) {
      Need = 2, Cp = B & 0x0F, Min = 0x800;
    } else if ((B & 0xF8) == 0xF0) {
      Need = 3, Cp = B & 0x07, Min = 0x10000;
    } else {
      Out.push_back(ReplacementChar);
      ++P;
      continue;
    }
    const unsigned char* Q = P + 1;
    int Got = 0;
    while (Got < Need && Q < End && (*Q & 0xC0) == 0x80) {
      Cp = (Cp << 6) | (*Q & 0x3F);
      ++Q;
      ++Got;
    }
    if (Got < Need || Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) {
      // One replacement for the lead byte and the continuation bytes taken with it.
      Out.push_back(ReplacementChar);
      P = Q;
      continue;
    }
    if (Cp >= 0x10000) {
      Cp -= 0x10000;
      Out.push_back(static_cast<Char>(0xD800 + (Cp >> 10)));
      Out.push_back(static_cast<Char>(0xDC00 + (Cp & 0x3FF)));
    } else {
      Out.push_back(static_cast<Char>(Cp));
    }
    P = Q;
  }
  return Out;
}

std::string StringToUtf8(StringView Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    char32_t Cp = Text[I];
    if (Cp < 0x80) {
      Out.push_back(static_cast<char>(Cp));
      continue;
    }
    if (Cp >= 0xD800 && Cp <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      ++I;
    } else if (Cp >= 0xD800 && Cp <= 0xDFFF) {
      Cp = ReplacementChar;
    }
    if (Cp < 0x800) {
      Out.push_back(static_cast<char>(0xC0 | (Cp >> 6)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else if (Cp < 0x10000) {
      Out.push_back(static_cast<char>(0xE0 | (Cp >> 12)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else {
      Out.push_back(static_cast<char>(0xF0 | (Cp >> 18)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 12) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    }
  }
  return Out;
}

String AsciiToString(std::string_view Text) {
  return String(Text.begin(), Text.end());
}

} // namespace renovo
