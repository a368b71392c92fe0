// platform/LocalePosix.cpp - locale comparison, case mapping and calendar eras
// through ICU. Two collators of the user's locale (case-sensitive and ignoring
// case) are made on first use and kept for the process; ICU collators may
// compare on many threads at once.
#include "platform/Locale.h"

#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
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
  return LocaleServices().Compare(A, B, IgnoreCase);
}

int TLocaleServices::Compare(StringView A, StringView B, bool IgnoreCase) {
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

String TLocaleServices::UpperCase(StringView Text) {
  return MapCase(Text, u_toupper);
}

String TLocaleServices::LowerCase(StringView Text) {
  return MapCase(Text, u_tolower);
}

// ---------------------------------------------------------------------------
// Eras

// Days from 1970-01-01 to a proleptic Gregorian date.
static int64_t DaysFromCivil(int64_t Y, int M, int D) {
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t YearOfEra = Y - Era * 400;
  const int64_t DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
  const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

TLocaleEra TLocaleServices::EraOfDate(int Year, int Month, int Day, const char* Locale) {
  TLocaleEra Result;
  Result.Year = Year;
  char Language[16] = "", Country[16] = "", Script[16] = "";
  const char* Name = Locale ? Locale : uloc_getDefault();
  UErrorCode Err = U_ZERO_ERROR;
  uloc_getLanguage(Name, Language, sizeof Language, &Err);
  uloc_getCountry(Name, Country, sizeof Country, &Err);
  uloc_getScript(Name, Script, sizeof Script, &Err);
  const bool Japanese = std::strcmp(Language, "ja") == 0;
  const bool Chinese = std::strcmp(Language, "zh") == 0;
  const bool Traditional =
      Chinese && (std::strcmp(Script, "Hant") == 0 || std::strcmp(Country, "TW") == 0 ||
                  std::strcmp(Country, "HK") == 0 || std::strcmp(Country, "MO") == 0);
  const char* Calendar = Japanese                                     ? "japanese"
                         : Chinese && std::strcmp(Country, "TW") == 0 ? "roc"
                         : std::strcmp(Language, "th") == 0           ? "buddhist"
                                                                      : "gregorian";
  char Id[ULOC_FULLNAME_CAPACITY + 32] = "";
  Err = U_ZERO_ERROR;
  uloc_getBaseName(Name, Id, ULOC_FULLNAME_CAPACITY, &Err);
  uloc_setKeywordValue("calendar", Calendar, Id, sizeof Id, &Err);
  if (U_FAILURE(Err))
    return Result;

  UCalendar* Cal = ucal_open(u"UTC", -1, Id, UCAL_DEFAULT, &Err);
  if (U_FAILURE(Err))
    return Result;
  // Gregorian rules for every date, as the rest of the library counts them;
  // calendars without a Julian switch refuse this and need nothing.
  UErrorCode Ignored = U_ZERO_ERROR;
  ucal_setGregorianChange(Cal, -8.64e15, &Ignored);
  // Noon, clear of any boundary between days.
  const UDate Millis = (static_cast<double>(DaysFromCivil(Year, Month, Day)) + 0.5) * 86400000.0;
  ucal_setMillis(Cal, Millis, &Err);
  const int32_t EraYear = ucal_get(Cal, UCAL_YEAR, &Err);
  UDateFormat* Fmt = U_SUCCESS(Err)
                         ? udat_open(UDAT_PATTERN, UDAT_PATTERN, Id, u"UTC", -1, u"G", -1, &Err)
                         : nullptr;
  UChar Buf[64];
  int32_t Len = 0;
  if (U_SUCCESS(Err)) {
    udat_setCalendar(Fmt, Cal);
    Len = udat_format(Fmt, Millis, Buf, 64, nullptr, &Err);
  }
  if (Fmt)
    udat_close(Fmt);
  ucal_close(Cal);
  if (U_FAILURE(Err) || Len > 64)
    return Result;

  Result.Year = EraYear;
  Result.Name.assign(Buf, static_cast<size_t>(Len));
  Result.ShortName = Result.Name;
  if (Japanese && Len > 0)
    Result.ShortName.resize(U16_IS_LEAD(Buf[0]) && Len > 1 ? 2 : 1);
  else if (Traditional && Len == 4)
    Result.ShortName = Result.Name.substr(2);
  return Result;
}

} // namespace renovo
