// platform/LocaleWin.cpp - locale comparison and case mapping through
// CompareStringW, CompareStringOrdinal and CharUpperBuffW/CharLowerBuffW in
// the user's locale.
#include "platform/Locale.h"
#include "platform/WinPrivate.h"

#include <climits>

namespace renovo {

static int ToSign(int CompareResult) {
  return CompareResult == CSTR_LESS_THAN ? -1 : CompareResult == CSTR_GREATER_THAN ? 1 : 0;
}

static int ClampLength(size_t N) {
  return N > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(N);
}

// An empty side (whose data may be null, which the system refuses) sorts first.
static bool CompareEmpty(StringView A, StringView B, int& Result) {
  if (!A.empty() && !B.empty())
    return false;
  Result = A.empty() == B.empty() ? 0 : A.empty() ? -1 : 1;
  return true;
}

static int OrdinalCompare(StringView A, StringView B, bool IgnoreCase) {
  if (int R; CompareEmpty(A, B, R))
    return R;
  return ToSign(::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(A.data()),
                                       ClampLength(A.size()),
                                       reinterpret_cast<const wchar_t*>(B.data()),
                                       ClampLength(B.size()), IgnoreCase ? TRUE : FALSE));
}

int LocaleCompare(StringView A, StringView B, bool IgnoreCase, bool Ordinal) {
  if (Ordinal)
    return OrdinalCompare(A, B, IgnoreCase);
  return LocaleServices().Compare(A, B, IgnoreCase);
}

int TLocaleServices::Compare(StringView A, StringView B, bool IgnoreCase) {
  if (int R; CompareEmpty(A, B, R))
    return R;
  const int R =
      ::CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | (IgnoreCase ? NORM_IGNORECASE : 0),
                       reinterpret_cast<const wchar_t*>(A.data()), ClampLength(A.size()),
                       reinterpret_cast<const wchar_t*>(B.data()), ClampLength(B.size()));
  return R == 0 ? OrdinalCompare(A, B, IgnoreCase) : ToSign(R);
}

// The mapping keeps the length: one UTF-16 unit for one.
String TLocaleServices::UpperCase(StringView Text) {
  String Out(Text);
  if (!Out.empty())
    ::CharUpperBuffW(reinterpret_cast<wchar_t*>(Out.data()), static_cast<DWORD>(Out.size()));
  return Out;
}

String TLocaleServices::LowerCase(StringView Text) {
  String Out(Text);
  if (!Out.empty())
    ::CharLowerBuffW(reinterpret_cast<wchar_t*>(Out.data()), static_cast<DWORD>(Out.size()));
  return Out;
}

// The Gregorian year with no era name: the calendars of other eras are not
// read on Windows yet.
TLocaleEra TLocaleServices::EraOfDate(int Year, int /*Month*/, int /*Day*/,
                                      const char* /*Locale*/) {
  TLocaleEra Result;
  Result.Year = Year;
  return Result;
}

} // namespace renovo
