// platform/Types.cpp - UTF-8/UTF-16 conversion.
//
// Both directions are one loop each: a run of ASCII is copied sixteen units
// at a time (SSE2 where the compiler targets it), a run of other characters
// is converted one character at a time. The loops stop before a character whose output
// would not fit, so the length queries run the same loops into a small
// buffer and the rules for ill-formed input live in one place.
#include "platform/Types.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace renovo {

static constexpr char32_t ReplacementChar = 0xFFFD;

// The units a buffer of this many receives per round of a length query.
static constexpr size_t CountChunk = 1024;

// Copies the run of ASCII at P (sixteen units a round) while input and room
// last; stops at the first non-ASCII byte or unit, or when fewer than sixteen
// remain of either.
static void CopyAscii(const unsigned char*& P, const unsigned char* End, Char*& D, Char* DEnd) {
#if defined(__SSE2__)
  while (End - P >= 16 && DEnd - D >= 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_unpacklo_epi8(V, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 8), _mm_unpackhi_epi8(V, Zero));
    const unsigned NonAscii = static_cast<unsigned>(_mm_movemask_epi8(V));
    if (NonAscii != 0) {
      // The units stored past the first non-ASCII byte are overwritten next.
      const int Ascii = std::countr_zero(NonAscii);
      P += Ascii;
      D += Ascii;
      return;
    }
    P += 16;
    D += 16;
  }
#else
  while (End - P >= 8 && DEnd - D >= 8) {
    uint64_t W;
    std::memcpy(&W, P, 8);
    if (W & 0x8080808080808080ull)
      return;
    for (int I = 0; I < 8; ++I)
      D[I] = P[I];
    P += 8;
    D += 8;
  }
#endif
}

static void CopyAscii(const Char*& P, const Char* End, char*& D, char* DEnd) {
#if defined(__SSE2__)
  while (End - P >= 16 && DEnd - D >= 16) {
    const __m128i Lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 8));
    const __m128i High = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i Zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_packus_epi16(Lo, Hi));
    // Two mask bits per unit, set where the unit is ASCII.
    const uint32_t Ascii =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(Lo, High), Zero))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(Hi, High), Zero)))
            << 16;
    if (Ascii != 0xFFFFFFFFu) {
      // The bytes stored past the first non-ASCII unit are overwritten next.
      const int Units = std::countr_zero(~Ascii) / 2;
      P += Units;
      D += Units;
      return;
    }
    P += 16;
    D += 16;
  }
#else
  while (End - P >= 4 && DEnd - D >= 4) {
    if ((P[0] | P[1] | P[2] | P[3]) >= 0x80)
      return;
    for (int I = 0; I < 4; ++I)
      D[I] = static_cast<char>(P[I]);
    P += 4;
    D += 4;
  }
#endif
}

// Decodes UTF-8 from Src into [D, DEnd) until the input ends or the next
// character does not fit; advances Src past what was decoded and returns the
// end of the output. Runs of ASCII are copied in blocks, runs of other
// characters one by one.
static Char* DecodeUtf8(const unsigned char*& Src, const unsigned char* End, Char* D, Char* DEnd) {
  const unsigned char* P = Src;
  bool Full = false;
  while (P < End && !Full) {
    CopyAscii(P, End, D, DEnd);
    if (P == End)
      break;
    if (*P < 0x80) {
      if (D == DEnd)
        break;
      *D++ = *P++;
      continue;
    }
    do {
      const unsigned char B = *P;
      // The well-formed two- and three-byte forms first; everything else,
      // ill-formed input included, takes the general path below.
      if (B >= 0xC2 && B < 0xE0 && End - P >= 2 && (P[1] & 0xC0) == 0x80) {
        if (D == DEnd) {
          Full = true;
          break;
        }
        *D++ = static_cast<Char>((B & 0x1F) << 6 | (P[1] & 0x3F));
        P += 2;
        continue;
      }
      if ((B & 0xF0) == 0xE0 && End - P >= 3 && (P[1] & 0xC0) == 0x80 && (P[2] & 0xC0) == 0x80) {
        const char32_t Cp = (B & 0x0F) << 12 | (P[1] & 0x3F) << 6 | (P[2] & 0x3F);
        if (Cp >= 0x800 && (Cp < 0xD800 || Cp > 0xDFFF)) {
          if (D == DEnd) {
            Full = true;
            break;
          }
          *D++ = static_cast<Char>(Cp);
          P += 3;
          continue;
        }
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
        Need = 0, Cp = 0, Min = 1; // a stray byte: replaced on its own
      }
      const unsigned char* Q = P + 1;
      int Got = 0;
      while (Got < Need && Q < End && (*Q & 0xC0) == 0x80) {
        Cp = (Cp << 6) | (*Q & 0x3F);
        ++Q;
        ++Got;
      }
      const bool Bad = Got < Need || Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF);
      const int Units = !Bad && Cp >= 0x10000 ? 2 : 1;
      if (DEnd - D < Units) {
        Full = true;
        break;
      }
      if (Bad) {
        // One replacement for the lead byte and the continuation bytes taken with it.
        *D++ = static_cast<Char>(ReplacementChar);
      } else if (Units == 2) {
        Cp -= 0x10000;
        *D++ = static_cast<Char>(0xD800 + (Cp >> 10));
        *D++ = static_cast<Char>(0xDC00 + (Cp & 0x3FF));
      } else {
        *D++ = static_cast<Char>(Cp);
      }
      P = Q;
    } while (P < End && *P >= 0x80);
  }
  Src = P;
  return D;
}

// Encodes UTF-16 from Src into [D, DEnd) until the input ends or the next
// character does not fit; advances Src past what was encoded and returns the
// end of the output. A lone surrogate becomes U+FFFD.
static char* EncodeUtf8(const Char*& Src, const Char* End, char* D, char* DEnd) {
  const Char* P = Src;
  bool Full = false;
  while (P < End && !Full) {
    CopyAscii(P, End, D, DEnd);
    if (P == End)
      break;
    if (*P < 0x80) {
      if (D == DEnd)
        break;
      *D++ = static_cast<char>(*P++);
      continue;
    }
    do {
      char32_t Cp = *P;
      int Take = 1;
      if (Cp >= 0xD800 && Cp <= 0xDFFF) {
        if (Cp <= 0xDBFF && End - P >= 2 && P[1] >= 0xDC00 && P[1] <= 0xDFFF) {
          Cp = 0x10000 + ((Cp - 0xD800) << 10) + (P[1] - 0xDC00);
          Take = 2;
        } else {
          Cp = ReplacementChar;
        }
      }
      if (Cp < 0x800) {
        if (DEnd - D < 2) {
          Full = true;
          break;
        }
        D[0] = static_cast<char>(0xC0 | (Cp >> 6));
        D[1] = static_cast<char>(0x80 | (Cp & 0x3F));
        D += 2;
      } else if (Cp < 0x10000) {
        if (DEnd - D < 3) {
          Full = true;
          break;
        }
        D[0] = static_cast<char>(0xE0 | (Cp >> 12));
        D[1] = static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        D[2] = static_cast<char>(0x80 | (Cp & 0x3F));
        D += 3;
      } else {
        if (DEnd - D < 4) {
          Full = true;
          break;
        }
        D[0] = static_cast<char>(0xF0 | (Cp >> 18));
        D[1] = static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
        D[2] = static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        D[3] = static_cast<char>(0x80 | (Cp & 0x3F));
        D += 4;
      }
      P += Take;
    } while (P < End && *P >= 0x80);
  }
  Src = P;
  return D;
}

size_t Utf8ToUtf16(std::string_view Text, Char* Dest, size_t DestSize) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  return static_cast<size_t>(DecodeUtf8(P, P + Text.size(), Dest, Dest + DestSize) - Dest);
}

size_t Utf16ToUtf8(StringView Text, char* Dest, size_t DestSize) {
  const Char* P = Text.data();
  return static_cast<size_t>(EncodeUtf8(P, P + Text.size(), Dest, Dest + DestSize) - Dest);
}

size_t Utf8ToUtf16Length(std::string_view Text) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* End = P + Text.size();
  Char Buffer[CountChunk];
  size_t Units = 0;
  while (P < End)
    Units += static_cast<size_t>(DecodeUtf8(P, End, Buffer, Buffer + CountChunk) - Buffer);
  return Units;
}

size_t Utf16ToUtf8Length(StringView Text) {
  const Char* P = Text.data();
  const Char* End = P + Text.size();
  char Buffer[CountChunk];
  size_t Bytes = 0;
  while (P < End)
    Bytes += static_cast<size_t>(EncodeUtf8(P, End, Buffer, Buffer + CountChunk) - Buffer);
  return Bytes;
}

String Utf8ToString(std::string_view Text) {
  // Short ASCII text (most field values) is widened as it is copied, without
  // zero-filling the result first and without the decoder's set-up.
  if (Text.size() <= 64) {
    // The high bits of all bytes, eight at a time, then the rest.
    uint64_t Bits = 0;
    size_t I = 0;
    for (; I + 8 <= Text.size(); I += 8) {
      uint64_t Word;
      std::memcpy(&Word, Text.data() + I, 8);
      Bits |= Word;
    }
    for (; I < Text.size(); ++I)
      Bits |= static_cast<unsigned char>(Text[I]);
    if ((Bits & 0x8080808080808080u) == 0)
      return String(Text.begin(), Text.end());
  }
  String Out(Text.size(), u'\0');
  Out.resize(Utf8ToUtf16(Text, Out.data(), Out.size()));
  return Out;
}

std::string StringToUtf8(StringView Text) {
  // Most text needs far less than the worst case of three bytes a unit: start
  // with one and a half, and size a second round by what is left.
  const Char* P = Text.data();
  const Char* End = P + Text.size();
  std::string Out(Text.size() + Text.size() / 2, '\0');
  size_t Written = 0;
  for (;;) {
    Written = static_cast<size_t>(
        EncodeUtf8(P, End, Out.data() + Written, Out.data() + Out.size()) - Out.data());
    if (P == End)
      break;
    Out.resize(Written + 3 * static_cast<size_t>(End - P));
  }
  Out.resize(Written);
  return Out;
}

String AsciiToString(std::string_view Text) {
  return String(Text.begin(), Text.end());
}

} // namespace renovo
