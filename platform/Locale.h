// platform/Locale.h - text comparison, case mapping and calendar eras in the
// user's locale.
#pragma once

#include "platform/Types.h"

namespace renovo {

// Compares in the user's locale with string-sort rules (hyphens and
// apostrophes count as ordinary characters); -1, 0 or 1. Ignoring case still
// tells accents apart. With Ordinal the UTF-16 code units are compared as
// numbers instead (after simple upper-casing when ignoring case), which is
// much faster. The user's locale is the one the environment names (LC_ALL,
// LC_COLLATE, LANG); the C locale sorts by the root collation.
int LocaleCompare(StringView A, StringView B, bool IgnoreCase, bool Ordinal = false);

// Case mapping character by character, so the length never changes ("ß"
// stays "ß"); letters without a single-character counterpart keep their case.
String LocaleUpperCase(StringView Text);
String LocaleLowerCase(StringView Text);

// A date in the calendar the user's locale offers beside the Gregorian one:
// the emperors' eras for Japanese, the years of the Republic of China for
// Chinese of Taiwan, the Buddhist era for Thai. Other locales count Gregorian
// years ("AD" in English).
struct TLocaleEra {
  int Year = 0;     // the year within the era
  String Name;      // the era's abbreviated name in the locale
  String ShortName; // Name shortened for a one-letter picture: its first
                    // character in Japanese, its last two of four characters
                    // in Traditional Chinese, else Name
};

// Year, Month and Day are proleptic Gregorian. Locale, when given, names the
// locale to use instead of the user's ("ja_JP"). A date ICU cannot place
// gives the Gregorian year and an empty name.
TLocaleEra LocaleEraOfDate(int Year, int Month, int Day, const char* Locale = nullptr);

// The locale's rules behind a replaceable seam; the functions above go
// through it (all but the ordinal comparison, which needs no locale). Tests
// install a subclass through SetLocaleServices to fix or fake the user's
// locale. The methods answer as the functions of the same meaning above do.
class TLocaleServices {
public:
  virtual ~TLocaleServices();
  virtual int Compare(StringView A, StringView B, bool IgnoreCase);
  virtual String UpperCase(StringView Text);
  virtual String LowerCase(StringView Text);
  virtual TLocaleEra EraOfDate(int Year, int Month, int Day, const char* Locale);
};

// The locale services in use; ICU's unless a test replaced them.
TLocaleServices& LocaleServices();
// Installs Services (not owned; nullptr restores ICU's) and returns the previous ones.
TLocaleServices* SetLocaleServices(TLocaleServices* Services);

} // namespace renovo
