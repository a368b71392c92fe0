// platform/LocaleWin.cpp - locale comparison and case mapping through
// CompareStringW, CompareStringOrdinal and CharUpperBuffW/CharLowerBuffW in
// the user's locale, and the eras of its calendar.
#include "platform/Locale.h"
#include "platform/WinPrivate.h"

#include <algorithm>
#include <climits>
#include <string>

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

// The alternative calendars are counted here: Windows formats them only for
// the locale the user chose, and not at all under Wine. The Japanese eras
// from Meiji on, with the day each began (proleptic Gregorian).
namespace {
struct TJapaneseEra {
  int Year, Month, Day;
  const char16_t* Name;
};
} // namespace

static const TJapaneseEra JapaneseEras[] = {
    {2019, 5, 1, u"\u4ee4\u548c"},  {1989, 1, 8, u"\u5e73\u6210"}, {1926, 12, 25, u"\u662d\u548c"},
    {1912, 7, 30, u"\u5927\u6b63"}, {1868, 9, 8, u"\u660e\u6cbb"},
};

// The parts of a locale name ("ja_JP", "zh-Hant-TW", "en_US.UTF-8").
static void SplitLocaleName(std::string Name, std::string& Language, std::string& Script,
                            std::string& Region) {
  Name = Name.substr(0, Name.find_first_of(".@"));
  for (char& C : Name)
    if (C == '_')
      C = '-';
  size_t I = 0;
  for (int Part = 0; I <= Name.size(); ++Part) {
    const size_t J = std::min(Name.find('-', I), Name.size());
    const std::string Item = Name.substr(I, J - I);
    if (Part == 0)
      Language = Item;
    else if (Item.size() == 4)
      Script = Item;
    else if (Item.size() == 2 || Item.size() == 3)
      Region = Item;
    I = J + 1;
  }
}

// The era name of Gregorian years in the locale, from the system's date
// formatting ("AD" in English).
static String GregorianEraName(const std::string& Language, const std::string& Script,
                               const std::string& Region) {
  std::string Tag = Language;
  for (const std::string* Part : {&Script, &Region})
    if (!Part->empty())
      Tag += "-" + *Part;
  const String Wide = AsciiToString(Tag);
  SYSTEMTIME Date{};
  Date.wYear = 2000;
  Date.wMonth = 1;
  Date.wDay = 1;
  wchar_t Buffer[64];
  const int N = ::GetDateFormatEx(Wide.empty() ? LOCALE_NAME_USER_DEFAULT : WinStr(Wide), 0, &Date,
                                  L"g", Buffer, 64, nullptr);
  return N > 1 ? FromWin(Buffer, static_cast<size_t>(N - 1)) : String();
}

TLocaleEra TLocaleServices::EraOfDate(int Year, int Month, int Day, const char* Locale) {
  std::string Name;
  if (Locale) {
    Name = Locale;
  } else {
    wchar_t Buffer[LOCALE_NAME_MAX_LENGTH];
    const int N = ::GetUserDefaultLocaleName(Buffer, LOCALE_NAME_MAX_LENGTH);
    if (N > 1)
      Name = StringToUtf8(FromWin(Buffer, static_cast<size_t>(N - 1)));
  }
  std::string Language, Script, Region;
  SplitLocaleName(Name, Language, Script, Region);
  TLocaleEra Result;
  Result.Year = Year;
  const auto OnOrAfter = [&](int Y, int M, int D) {
    return Year != Y ? Year > Y : Month != M ? Month > M : Day >= D;
  };
  if (Language == "ja") {
    for (const TJapaneseEra& Era : JapaneseEras)
      if (OnOrAfter(Era.Year, Era.Month, Era.Day)) {
        Result.Year = Year - Era.Year + 1;
        Result.Name = Era.Name;
        Result.ShortName = Result.Name.substr(0, 1);
        return Result;
      }
    return Result; // before Meiji: not placed
  }
  if (Language == "zh" && Region == "TW") {
    // The years of the Republic, and those before it counted back.
    Result.Year = Year >= 1912 ? Year - 1911 : 1912 - Year;
    Result.Name = Year >= 1912 ? u"\u6c11\u570b" : u"\u6c11\u570b\u524d";
  } else if (Language == "th") {
    Result.Year = Year + 543;
    Result.Name = u"\u0e1e.\u0e28.";
  } else if (Year >= 1) {
    Result.Name = GregorianEraName(Language, Script, Region);
  }
  // A four-character name in Traditional Chinese is shortened to its last two.
  const bool Traditional =
      Language == "zh" && (Script == "Hant" || Region == "TW" || Region == "HK" || Region == "MO");
  Result.ShortName = Traditional && Result.Name.size() == 4 ? Result.Name.substr(2) : Result.Name;
  return Result;
}

} // namespace renovo
