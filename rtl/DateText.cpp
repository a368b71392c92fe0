// rtl/DateText.cpp - FormatDateTime and the date and time parsers.
#include "rtl/DateText.h"

#include "platform/Locale.h"
#include "rtl/Dates.h"
#include "rtl/FloatTextPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace renovo {

static bool IsAsciiLetter(Char C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// True when S holds Token at I, letters compared without case.
static bool HasTokenAt(StringView S, size_t I, const char* Token) {
  for (; *Token; ++Token, ++I)
    if (I >= S.size() || UpCase(S[I]) != static_cast<Char>(*Token))
      return false;
  return true;
}

static void AppendNumber(String& Out, unsigned V, int MinDigits) {
  Char Digits[12];
  Out.append(Digits, static_cast<size_t>(WriteUnsigned(V, MinDigits, Digits)));
}

namespace {

// Writes one moment by format strings; formats taken from the settings nest
// one level at the most.
class TDateTimeWriter {
public:
  TDateTimeWriter(const TSQLTimeStamp& Value, const TFormatSettings& Settings,
                  TDateFormatOptions Options, String& Out)
      : FFS(Settings), FOut(Out), FOptions(Options), FYear(Value.Year), FMonth(Value.Month),
        FDay(Value.Day), FHour(Value.Hour), FMin(Value.Minute), FSec(Value.Second),
        FMSec(Value.Fractions) {
    FDateExists = FYear >= 1 && FYear <= 9999 && FDay >= 1 && FDay <= DaysInAMonth(FYear, FMonth);
    // Day 1, 0001-01-01, was a Monday.
    FDayOfWeek = FDateExists ? DayNumber(FYear, FMonth, FDay) % 7 + 1 : 0;
  }

  // Writes F, or nothing below the second level of nesting.
  void Append(StringView F) {
    if (FLevel >= 2)
      return;
    ++FLevel;
    Run(F);
    --FLevel;
  }

private:
  void Run(StringView F) {
    Char LastToken = u' ';
    bool Use12Hour = false;
    size_t I = 0;
    while (I < F.size()) {
      const Char C = F[I];
      size_t Count = 1;
      while (I + Count < F.size() && F[I + Count] == C)
        ++Count;
      Char Token = C;
      if (IsAsciiLetter(C)) {
        Token = UpCase(C);
        if (Token == u'M' && LastToken == u'H')
          Token = u'N';
        LastToken = Token;
      }
      switch (Token) {
      case u'Y':
        if (Count <= 2)
          AppendNumber(FOut, FYear % 100, 2);
        else
          AppendNumber(FOut, FYear, 4);
        break;
      case u'M':
        if (Count <= 2)
          AppendNumber(FOut, FMonth, static_cast<int>(Count));
        else if (FMonth >= 1 && FMonth <= 12)
          FOut += Count == 3 ? FFS.ShortMonthNames[FMonth - 1] : FFS.LongMonthNames[FMonth - 1];
        break;
      case u'D':
        if (Count <= 2)
          AppendNumber(FOut, FDay, static_cast<int>(Count));
        else if (Count <= 4)
          AppendDayName(Count == 3);
        else
          Append(Count == 5 ? FFS.ShortDateFormat : FFS.LongDateFormat);
        break;
      case u'H': {
        const bool Twelve = Use12Hour || AmPmFollows(F, I + Count);
        unsigned H = FHour;
        if (Twelve) {
          H %= 12;
          if (H == 0)
            H = 12;
        }
        AppendNumber(FOut, H, Count >= 2 ? 2 : 1);
        break;
      }
      case u'N':
        AppendNumber(FOut, FMin, Count >= 2 ? 2 : 1);
        break;
      case u'S':
        AppendNumber(FOut, FSec, Count >= 2 ? 2 : 1);
        break;
      case u'Z':
        if (FOptions.Contains(dfFractionDigits))
          AppendFraction(Count);
        else
          AppendNumber(FOut, FMSec, Count >= 2 ? 3 : 1);
        break;
      case u'E':
      case u'G':
        if (FOptions.Contains(dfEraLetters))
          AppendEra(Token, Count);
        else
          FOut.append(F.substr(I, Count));
        break;
      case u'T':
        Append(Count == 1 ? FFS.ShortTimeFormat : FFS.LongTimeFormat);
        break;
      case u'C':
        Append(FFS.ShortDateFormat);
        if (FHour || FMin || FSec || FMSec) {
          FOut.push_back(u' ');
          Append(FFS.LongTimeFormat);
        }
        break;
      case u'A':
        Count = AppendAmPm(F, I, Count, Use12Hour);
        break;
      case u'/':
        if (FFS.DateSeparator)
          FOut.append(Count, FFS.DateSeparator);
        break;
      case u':':
        if (FFS.TimeSeparator)
          FOut.append(Count, FFS.TimeSeparator);
        break;
      case u'"':
      case u'\'': {
        const size_t Close = F.find(C, I + 1);
        const size_t End = Close == StringView::npos ? F.size() : Close;
        FOut.append(F.substr(I + 1, End - I - 1));
        Count = End + 1 - I;
        break;
      }
      default:
        FOut.append(F.substr(I, Count));
        break;
      }
      I += Count;
    }
  }

  void AppendFraction(size_t Count) {
    Char Digits[12];
    const size_t Written = static_cast<size_t>(WriteUnsigned(FMSec, 3, Digits));
    const size_t Wanted = Count < 7 ? Count : 7;
    FOut.append(Digits, Written < Wanted ? Written : Wanted);
    if (Wanted > Written)
      FOut.append(Wanted - Written, u'0');
  }

  void AppendEra(Char Letter, size_t Count) {
    TLocaleEra Era;
    if (FDateExists)
      Era = LocaleEraOfDate(FYear, FMonth, FDay);
    else
      Era.Year = FYear;
    if (Letter == u'G') {
      FOut += Count == 1 ? Era.ShortName : Era.Name;
      return;
    }
    unsigned Year = static_cast<unsigned>(Era.Year);
    if (Era.Year < 0) { // before an era's first year, as ICU counts some calendars
      FOut.push_back(u'-');
      Year = 0u - Year;
    }
    if (Count <= 2)
      AppendNumber(FOut, Year % 100, static_cast<int>(Count));
    else
      AppendNumber(FOut, Year, 1);
  }

  void AppendDayName(bool Short) {
    if (FDayOfWeek >= 1 && FDayOfWeek <= 7)
      FOut += Short ? FFS.ShortDayNames[FDayOfWeek - 1] : FFS.LongDayNames[FDayOfWeek - 1];
  }

  // True when the first "A" outside quotes from I, met before another hour
  // letter, starts an AM/PM element.
  static bool AmPmFollows(StringView F, size_t I) {
    Char Quote = 0;
    for (; I < F.size(); ++I) {
      const Char C = F[I];
      if (Quote) {
        if (C == Quote)
          Quote = 0;
      } else if (C == u'"' || C == u'\'') {
        Quote = C;
      } else if (C == u'a' || C == u'A') {
        return HasTokenAt(F, I, "AM/PM") || HasTokenAt(F, I, "A/P") || HasTokenAt(F, I, "AMPM");
      } else if (C == u'h' || C == u'H') {
        return false;
      }
    }
    return false;
  }

  // Writes the element at I (a run of Count "a" letters at least) and returns
  // the characters it used.
  size_t AppendAmPm(StringView F, size_t I, size_t Count, bool& Use12Hour) {
    const bool Pm = FHour >= 12;
    if (HasTokenAt(F, I, "AM/PM")) {
      FOut.append(F.substr(Pm ? I + 3 : I, 2));
      Use12Hour = true;
      return 5;
    }
    if (HasTokenAt(F, I, "A/P")) {
      FOut.push_back(F[Pm ? I + 2 : I]);
      Use12Hour = true;
      return 3;
    }
    if (HasTokenAt(F, I, "AMPM")) {
      FOut += Pm ? FFS.TimePMString : FFS.TimeAMString;
      Use12Hour = true;
      return 4;
    }
    if (Count >= 3) {
      AppendDayName(Count == 3);
      return Count;
    }
    FOut.push_back(F[I]);
    return 1;
  }

  const TFormatSettings& FFS;
  String& FOut;
  TDateFormatOptions FOptions;
  Word FYear, FMonth, FDay, FHour, FMin, FSec;
  uint32_t FMSec;
  bool FDateExists;
  int FDayOfWeek;
  int FLevel = 0;
};

} // namespace

void AppendDateTimeText(String& Out, StringView Format, const TSQLTimeStamp& Fields,
                        const TFormatSettings& Settings, TDateFormatOptions Options) {
  TDateTimeWriter(Fields, Settings, Options, Out).Append(Format);
}

String FormatDateTime(StringView Format, TDateTime DateTime, const TFormatSettings& Settings) {
  String Out;
  AppendDateTimeText(Out, Format.empty() ? StringView(u"c") : Format,
                     DateTimeToSQLTimeStamp(DateTime), Settings, {});
  return Out;
}

String FormatDateTime(StringView Format, TDateTime DateTime) {
  return FormatDateTime(Format, DateTime, FormatSettings);
}

String DateToStr(TDateTime Date, const TFormatSettings& Settings) {
  return FormatDateTime(u"ddddd", Date, Settings);
}

String DateToStr(TDateTime Date) {
  return DateToStr(Date, FormatSettings);
}

String TimeToStr(TDateTime Time, const TFormatSettings& Settings) {
  return FormatDateTime(u"tt", Time, Settings);
}

String TimeToStr(TDateTime Time) {
  return TimeToStr(Time, FormatSettings);
}

String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime(u"c", DateTime, Settings);
}

String DateTimeToStr(TDateTime DateTime) {
  return DateTimeToStr(DateTime, FormatSettings);
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

enum TDateOrder : uint8_t { doMDY, doDMY, doYMD };

// Reads a date, a time or both from text by the settings' separators.
class TDateTimeScanner {
public:
  TDateTimeScanner(StringView S, const TFormatSettings& Settings) : FS(S), FFS(Settings) {}

  bool AtEnd() {
    Blanks();
    return FPos == FS.size();
  }

  bool ScanDate(TDateTime& Date) {
    int N1, N2, N3, L1, L2, L3;
    if (!Number(N1, L1) || !Separator(FFS.DateSeparator) || !Number(N2, L2))
      return false;
    int Y, M, D, YearDigits = 4;
    const TDateOrder Order = DateOrder(FFS.ShortDateFormat);
    if (Separator(FFS.DateSeparator)) {
      if (!Number(N3, L3))
        return false;
      switch (Order) {
      case doYMD:
        Y = N1;
        YearDigits = L1;
        M = N2;
        D = N3;
        break;
      case doDMY:
        D = N1;
        M = N2;
        Y = N3;
        YearDigits = L3;
        break;
      default:
        M = N1;
        D = N2;
        Y = N3;
        YearDigits = L3;
        break;
      }
    } else {
      Y = CurrentYear();
      if (Order == doDMY) {
        D = N1;
        M = N2;
      } else {
        M = N1;
        D = N2;
      }
    }
    if (YearDigits <= 2)
      Y = WindowYear(Y);
    return TryEncodeDate(Y, M, D, Date);
  }

  bool ScanTime(TDateTime& Time) {
    int AmPm = Designator();
    int H, Min = 0, Sec = 0, MSec = 0, L;
    if (!Number(H, L))
      return false;
    bool HasSeparator = false;
    if (Separator(FFS.TimeSeparator)) {
      HasSeparator = true;
      if (!Number(Min, L))
        return false;
      if (Separator(FFS.TimeSeparator)) {
        if (!Number(Sec, L))
          return false;
        if (Separator(FFS.DecimalSeparator) && !Fraction(MSec))
          return false;
      }
    }
    if (AmPm == 0)
      AmPm = Designator();
    if (!HasSeparator && AmPm == 0)
      return false;
    if (AmPm) {
      if (H == 0 || H > 12)
        return false;
      if (AmPm == 1 && H == 12)
        H = 0;
      else if (AmPm == 2 && H < 12)
        H += 12;
    }
    return TryEncodeTime(H, Min, Sec, MSec, Time);
  }

private:
  void Blanks() {
    while (FPos < FS.size() && FS[FPos] == u' ')
      ++FPos;
  }

  // Up to four digits after blanks (reading stops once the value reaches 1000).
  bool Number(int& Value, int& Digits) {
    Blanks();
    Value = Digits = 0;
    while (FPos < FS.size() && FS[FPos] >= u'0' && FS[FPos] <= u'9' && Value < 1000) {
      Value = Value * 10 + (FS[FPos++] - u'0');
      ++Digits;
    }
    return Digits > 0;
  }

  // Digits of a fraction of a second, as milliseconds (further digits dropped).
  bool Fraction(int& MSec) {
    int Digits = 0;
    MSec = 0;
    while (FPos < FS.size() && FS[FPos] >= u'0' && FS[FPos] <= u'9') {
      if (Digits < 3)
        MSec = MSec * 10 + (FS[FPos] - u'0');
      ++Digits;
      ++FPos;
    }
    for (int D = Digits; D < 3; ++D)
      MSec *= 10;
    return Digits > 0;
  }

  bool Separator(Char C) {
    if (C == 0)
      return false;
    if (C == u' ') {
      if (FPos >= FS.size() || FS[FPos] != u' ')
        return false;
      Blanks();
      return true;
    }
    Blanks();
    if (FPos < FS.size() && FS[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }

  // 1 for AM, 2 for PM, 0 when no designator stands at the position.
  int Designator() {
    Blanks();
    const StringView Rest = FS.substr(FPos);
    const StringView Candidates[4] = {FFS.TimeAMString, FFS.TimePMString, u"AM", u"PM"};
    for (int K = 0; K < 4; ++K) {
      const StringView T = Candidates[K];
      if (!T.empty() && Rest.size() >= T.size() && AnsiSameText(Rest.substr(0, T.size()), T)) {
        FPos += T.size();
        return K % 2 + 1;
      }
    }
    return 0;
  }

  int WindowYear(int Year) const {
    const int Base = CurrentYear() - FFS.TwoDigitYearCenturyWindow;
    Year += Base / 100 * 100;
    if (FFS.TwoDigitYearCenturyWindow > 0 && Year < Base)
      Year += 100;
    return Year;
  }

  // The order of the first day, month or year letter of Format.
  static TDateOrder DateOrder(StringView Format) {
    Char Quote = 0;
    for (Char C : Format) {
      if (Quote) {
        if (C == Quote)
          Quote = 0;
        continue;
      }
      switch (UpCase(C)) {
      case u'"':
      case u'\'':
        Quote = C;
        break;
      case u'E':
      case u'Y':
        return doYMD;
      case u'M':
        return doMDY;
      case u'D':
        return doDMY;
      default:
        break;
      }
    }
    return doMDY;
  }

  StringView FS;
  const TFormatSettings& FFS;
  size_t FPos = 0;
};

} // namespace

bool TryStrToDate(StringView S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateTimeScanner Scan(S, Settings);
  TDateTime D;
  if (!Scan.ScanDate(D) || !Scan.AtEnd())
    return false;
  Value = D;
  return true;
}

bool TryStrToTime(StringView S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateTimeScanner Scan(S, Settings);
  TDateTime T;
  if (!Scan.ScanTime(T) || !Scan.AtEnd())
    return false;
  Value = T;
  return true;
}

bool TryStrToDateTime(StringView S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateTimeScanner Scan(S, Settings);
  TDateTime D, T = 0;
  if (Scan.ScanDate(D) && (Scan.AtEnd() || (Scan.ScanTime(T) && Scan.AtEnd()))) {
    Value = ComposeDateTime(D, T);
    return true;
  }
  return TryStrToTime(S, Value, Settings);
}

bool TryStrToDate(StringView S, TDateTime& Value) {
  return TryStrToDate(S, Value, FormatSettings);
}

bool TryStrToTime(StringView S, TDateTime& Value) {
  return TryStrToTime(S, Value, FormatSettings);
}

bool TryStrToDateTime(StringView S, TDateTime& Value) {
  return TryStrToDateTime(S, Value, FormatSettings);
}

using TDateTimeParser = bool (*)(StringView, TDateTime&, const TFormatSettings&);

static TDateTime ParseOrRaise(TDateTimeParser Parse, StringView S, const TFormatSettings& Settings,
                              TMessageId Message) {
  TDateTime V;
  if (!Parse(S, V, Settings))
    throw EConvertError(FormatRes(Message, {S}));
  return V;
}

TDateTime StrToDate(StringView S, const TFormatSettings& Settings) {
  return ParseOrRaise(TryStrToDate, S, Settings, SInvalidDate);
}

TDateTime StrToTime(StringView S, const TFormatSettings& Settings) {
  return ParseOrRaise(TryStrToTime, S, Settings, SInvalidTime);
}

TDateTime StrToDateTime(StringView S, const TFormatSettings& Settings) {
  return ParseOrRaise(TryStrToDateTime, S, Settings, SInvalidDateTime);
}

TDateTime StrToDate(StringView S) {
  return StrToDate(S, FormatSettings);
}

TDateTime StrToTime(StringView S) {
  return StrToTime(S, FormatSettings);
}

TDateTime StrToDateTime(StringView S) {
  return StrToDateTime(S, FormatSettings);
}

} // namespace renovo
