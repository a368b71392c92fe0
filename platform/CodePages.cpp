// platform/CodePages.cpp - the process ANSI code page and the conversions
// every OS shares; the pages themselves are converted in CodePagesPosix.cpp
// (ICU) and CodePagesWin.cpp (the Win32 conversion functions).
#include "platform/CodePages.h"

#include "platform/CodePagesPrivate.h"
#include "platform/SeamPrivate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The UTF-16 units that a slot's text widens to on the stack before it is
// copied to its String; text that runs on goes the long way.
static constexpr size_t SlotRoom = 64;

// Widens the text at the start of Slot into Wide (at most SlotRoom units)
// until the slot's first zero byte or its end, and returns the bytes taken.
// Ascii tells whether all of them are below 0x80; Ended whether the text
// ends there (a zero byte or the slot's end) rather than at SlotRoom.
static size_t WidenSlot(const char* Slot, size_t SlotSize, Char* Wide, bool& Ascii, bool& Ended) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Slot);
  const size_t Limit = std::min(SlotSize, SlotRoom);
  size_t N = 0;
  unsigned High = 0;
#if defined(__SSE2__)
  // Sixteen bytes a round: the units past the zero byte are stored and
  // then left out of the String.
  const __m128i Zero = _mm_setzero_si128();
  while (Limit - N >= 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + N));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Wide + N), _mm_unpacklo_epi8(V, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Wide + N + 8), _mm_unpackhi_epi8(V, Zero));
    const auto Ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Zero)));
    const auto Highs = static_cast<unsigned>(_mm_movemask_epi8(V));
    if (Ends != 0) {
      const int Taken = std::countr_zero(Ends);
      Ascii = (High | (Highs & ((1u << Taken) - 1))) == 0;
      Ended = true;
      return N + static_cast<size_t>(Taken);
    }
    High |= Highs;
    N += 16;
  }
#endif
  for (; N < Limit; ++N) {
    const unsigned B = Bytes[N];
    if (B == 0)
      break;
    High |= B & 0x80;
    Wide[N] = static_cast<Char>(B);
  }
  Ascii = High == 0;
  Ended = N < Limit || Limit == SlotSize;
  return N;
}

String AnsiSlotToString(const char* Slot, size_t SlotSize) {
  Char Wide[SlotRoom];
  bool Ascii;
  bool Ended;
  size_t Length = WidenSlot(Slot, SlotSize, Wide, Ascii, Ended);
  if (!Ended)
    Length += strnlen(Slot + Length, SlotSize - Length);
  const uint32_t CodePage = AnsiCodePage();
  if (CodePage != CP_UTF8)
    return CodePageToString(std::string_view(Slot, Length), CodePage);
  // ASCII is its own UTF-16, unit for unit.
  if (Ended && Ascii)
    return String(Wide, Length);
  return Utf8ToString(std::string_view(Slot, Length));
}

AnsiString StringToAnsi(StringView Text) {
  return StringToCodePage(Text, AnsiCodePage());
}

size_t Utf8WellFormedLength(std::string_view Text) {
  const auto* Begin = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* P = Begin;
  const auto* End = P + Text.size();
  while (P < End) {
    // ASCII runs eight bytes at a time.
    while (End - P >= 8) {
      uint64_t Word;
      std::memcpy(&Word, P, 8);
      if (Word & 0x8080808080808080u)
        break;
      P += 8;
    }
    if (P == End)
      break;
    const unsigned B = *P;
    if (B < 0x80) {
      ++P;
      continue;
    }
    int Need;
    char32_t Cp;
    char32_t Min;
    if ((B & 0xE0) == 0xC0)
      Need = 1, Cp = B & 0x1F, Min = 0x80;
    else if ((B & 0xF0) == 0xE0)
      Need = 2, Cp = B & 0x0F, Min = 0x800;
    else if ((B & 0xF8) == 0xF0)
      Need = 3, Cp = B & 0x07, Min = 0x10000;
    else
      break;
    if (End - P <= Need)
      break;
    int Got = 0;
    while (Got < Need && (P[Got + 1] & 0xC0) == 0x80) {
      Cp = (Cp << 6) | (P[Got + 1] & 0x3F);
      ++Got;
    }
    if (Got < Need || Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
      break;
    P += Need + 1;
  }
  return static_cast<size_t>(P - Begin);
}

void Utf16BytesToString(std::string_view Text, bool BigEndian, String& Out) {
  Out.resize(Text.size() / 2);
  for (size_t I = 0; I < Out.size(); ++I) {
    const auto B0 = static_cast<uint8_t>(Text[2 * I]), B1 = static_cast<uint8_t>(Text[2 * I + 1]);
    Out[I] = static_cast<Char>(BigEndian ? (B0 << 8) | B1 : (B1 << 8) | B0);
  }
  if (Text.size() % 2)
    Out.push_back(u'\xFFFD');
}

void StringToUtf16Bytes(StringView Text, bool BigEndian, std::string& Out) {
  Out.resize(Text.size() * 2);
  for (size_t I = 0; I < Text.size(); ++I) {
    const auto Hi = static_cast<char>(Text[I] >> 8), Lo = static_cast<char>(Text[I] & 0xFF);
    Out[2 * I] = BigEndian ? Hi : Lo;
    Out[2 * I + 1] = BigEndian ? Lo : Hi;
  }
}

bool IsLeadByte(uint8_t Byte, uint32_t CodePage) {
  return CodePageServices().IsLeadByte(Byte, CodePage);
}

} // namespace renovo
