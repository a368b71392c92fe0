// platform/Locale.cpp - locale comparison and case mapping through ICU. Two
// collators of the user's locale (case-sensitive and ignoring case) are made
// on first use and kept for the process; ICU collators may compare on many
// threads at once.
#include "platform/Locale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <cstring>
#include <mutex>

namespace renovo {

static UCollator* Collators[2] = {nullptr, nullptr}; // [IgnoreCase]
static std::once_flag CollatorsMade;

static void MakeCollators() {
  const char* Name = uloc_getDefault();
  // The C and POSIX locales name no language: sort as the root locale does.
  if (std::strncmp(Name, "en_US_POSIX", 11) == 0 || std::strcmp(Name, "c") == 0)
    Name = "";
  for (int IgnoreCase = 0; IgnoreCase < 2; ++IgnoreCase) {
    UErrorCode Err = U_ZERO_ERROR;
    UCollator* C = ucol_open(Name, &Err);
    if (U_FAILURE(Err)) {
      Err = U_ZERO_ERROR;
      C = ucol_open("", &Err);
    }
    if (U_FAILURE(Err))
      continue;
    // Secondary strength ignores case differences but not accents.
    ucol_setStrength(C, IgnoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    ucol_setAttribute(C, UCOL_NORMALIZATION_MODE, UCOL_ON, &Err);
    Collators[IgnoreCase] = C;
  }
}

static int OrdinalCompare(StringView A, StringView B, bool IgnoreCase) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    UChar32 X = A[I];
    UChar32 Y = B[I];
    if (X == Y)
      continue;
    if (IgnoreCase) {
      X = u_toupper(X);
      Y = u_toupper(Y);
      if (X == Y)
        continue;
    }
    return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

int LocaleCompare(StringView A, StringView B, bool IgnoreCase, bool Ordinal) {
  if (Ordinal)
    return OrdinalCompare(A, B, IgnoreCase);
  std::call_once(CollatorsMade, MakeCollators);
  const UCollator* C = Collators[IgnoreCase ? 1 : 0];
  if (!C)
    return OrdinalCompare(A, B, IgnoreCase);
  const UCollationResult R = ucol_strcoll(C, A.data(), static_cast<int32_t>(A.size()), B.data(),
                                          static_cast<int32_t>(B.size()));
  return R == UCOL_LESS ? -1 : R == UCOL_GREATER ? 1 : 0;
}

// Maps each code point with Map, keeping it when the result needs another
// number of code units (a supplementary letter with a BMP counterpart).
static String MapCase(StringView Text, UChar32 (*Map)(UChar32)) {
  String Out(Text);
  for (size_t I = 0; I < Out.size();) {
    UChar32 C;
    const size_t Start = I;
    U16_NEXT(Out.data(), I, Out.size(), C);
    const UChar32 M = Map(C);
    if (M == C || static_cast<size_t>(U16_LENGTH(M)) != I - Start)
      continue;
    size_t J = Start;
    U16_APPEND_UNSAFE(Out.data(), J, M);
  }
  return Out;
}

String LocaleUpperCase(StringView Text) {
  return MapCase(Text, u_toupper);
}

String LocaleLowerCase(StringView Text) {
  return MapCase(Text, u_tolower);
}

} // namespace renovo
