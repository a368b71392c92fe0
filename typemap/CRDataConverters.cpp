// typemap/CRDataConverters.cpp - the routines the converter families share,
// the copy converters and the converters' format settings.
//
// The writers take their counts from callers that fill them from field
// descriptors and rules; every count is clamped at 0 and an offset beyond
// the room leaves no room, so no routine copies a negative count or writes
// past the room it was given.
#include "typemap/CRDataConverters.h"

#include "core/Blobs.h"
#include "core/CRFunctions.h"
#include "core/StringHeap.h"
#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace renovo {

TFormatSettings ConvertFormatSettings;

void InitializeCRDataConverters() {
  TFormatSettings Settings;
  for (String& Name : Settings.ShortMonthNames)
    Name.clear();
  for (String& Name : Settings.LongMonthNames)
    Name.clear();
  for (String& Name : Settings.ShortDayNames)
    Name.clear();
  for (String& Name : Settings.LongDayNames)
    Name.clear();
  Settings.CurrencyString.clear();
  Settings.LongDateFormat.clear();
  Settings.ShortTimeFormat.clear();
  Settings.CurrencyFormat = 0;
  Settings.NegCurrFormat = 0;
  Settings.CurrencyDecimals = 0;
  Settings.ThousandSeparator = 0;
  Settings.ListSeparator = 0;
  Settings.TwoDigitYearCenturyWindow = 0;
  Settings.ShortDateFormat = FormatSettings.ShortDateFormat;
  Settings.LongTimeFormat = FormatSettings.LongTimeFormat;
  Settings.DateSeparator = FormatSettings.DateSeparator;
  Settings.TimeSeparator = FormatSettings.TimeSeparator;
  Settings.DecimalSeparator = FormatSettings.DecimalSeparator;
  Settings.TimeAMString = FormatSettings.TimeAMString;
  Settings.TimePMString = FormatSettings.TimePMString;
  ConvertFormatSettings = Settings;
}

void FinalizeCRDataConverters() {
  ConvertFormatSettings = TFormatSettings();
}

void PutBoolean(void* Dest, bool Value) {
  const int16_t Word = Value ? -1 : 0;
  std::memcpy(Dest, &Word, sizeof Word);
}

namespace TDataConverters {

// ---------------------------------------------------------------------------
// Number text and time stamps

TConvertStatus NumberTruncationStatus(StringView Text, int32_t MaxLen) {
  if (static_cast<int64_t>(Text.size()) <= MaxLen)
    return csSuccess;
  const size_t P = Text.find(FormatSettings.DecimalSeparator);
  if (P != StringView::npos && static_cast<int64_t>(P) <= MaxLen)
    return csFractionTruncated;
  return csValueOverflow;
}

TConvertStatus ValidateSQLTimeStamp(const TSQLTimeStamp& Source, TSQLTimeStamp& Dest) {
  Dest = Source;
  const TSQLTimeStamp& V = Source;
  bool Valid = true;
  if (V.Year + V.Month + V.Day != 0)
    Valid = V.Year != 0 && V.Month >= 1 && V.Month <= 12 && V.Day != 0 &&
            V.Day <= DaysInAMonth(V.Year, V.Month);
  if (Valid && V.Hour + V.Minute + V.Second != 0)
    Valid = V.Hour <= 23 && V.Minute <= 59 && V.Second <= 59;
  if (Valid)
    return csSuccess;
  Dest = TSQLTimeStamp();
  Dest.Year = 1899;
  Dest.Month = 12;
  Dest.Day = 30;
  return csInvalidSQLTimeStampValue;
}

// A format's date and time parts. Letters name the element they stand for:
// d, m, y, e, g date elements; h, n, s, z, t and the AM/PM letters time
// elements, and m right after an hour (separators between) the minutes.
// Each part runs from its first letter to its last; quoted text is skipped.
struct TFormatParts {
  String DatePart;
  String TimePart;
};

static TFormatParts SplitDateTimeFormat(StringView Format) {
  int DateFirst = -1, DateLast = -1, TimeFirst = -1, TimeLast = -1;
  bool AfterHour = false;
  const int Len = static_cast<int>(Format.size());
  for (int I = 0; I < Len; ++I) {
    const Char C = Format[I];
    if (C == u'"' || C == u'\'') {
      while (I + 1 < Len && Format[I + 1] != C)
        ++I;
      ++I;
      continue;
    }
    const Char L = (C >= u'A' && C <= u'Z') ? static_cast<Char>(C + 32) : C;
    bool IsDate = false, IsTime = false;
    switch (L) {
    case u'd':
    case u'y':
    case u'e':
    case u'g':
      IsDate = true;
      AfterHour = false;
      break;
    case u'm':
      IsTime = AfterHour;
      IsDate = !AfterHour;
      break;
    case u'h':
      IsTime = true;
      AfterHour = true;
      break;
    case u'n':
    case u's':
    case u'z':
    case u't':
    case u'a':
    case u'p':
      IsTime = true;
      AfterHour = false;
      break;
    default:
      break;
    }
    if (IsDate) {
      if (DateFirst < 0)
        DateFirst = I;
      DateLast = I;
    } else if (IsTime) {
      if (TimeFirst < 0)
        TimeFirst = I;
      TimeLast = I;
    }
  }
  TFormatParts Parts;
  if (DateFirst >= 0)
    Parts.DatePart = String(Format.substr(DateFirst, DateLast - DateFirst + 1));
  if (TimeFirst >= 0)
    Parts.TimePart = String(Format.substr(TimeFirst, TimeLast - TimeFirst + 1));
  return Parts;
}

// The first character of Part that is neither a letter, a blank nor a quote.
static Char FirstSeparator(const String& Part, Char Default) {
  for (Char C : Part)
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u' ' || C == u'"' ||
          C == u'\''))
      return C;
  return Default;
}

enum TFormatUse : uint8_t { fuDate, fuTime, fuDateTime };

// A copy of the converters' settings for a parse with Format. The date part
// gives the short date format and the date separator ("-" when the format
// holds one, else "."); the time part the long time format and the time
// separator.
static TFormatSettings SettingsForFormat(StringView Format, TFormatUse Use) {
  TFormatSettings Settings = ConvertFormatSettings;
  const TFormatParts Parts = SplitDateTimeFormat(Format);
  const Char DefaultDateSeparator = Format.find(u'-') != StringView::npos ? u'-' : u'.';
  switch (Use) {
  case fuDate:
    Settings.ShortDateFormat = Parts.DatePart.empty() ? String(Format) : Parts.DatePart;
    if (!Parts.TimePart.empty())
      Settings.LongTimeFormat = Parts.TimePart;
    break;
  case fuTime:
    Settings.LongTimeFormat = Parts.TimePart.empty() ? String(Format) : Parts.TimePart;
    if (!Parts.DatePart.empty())
      Settings.ShortDateFormat = Parts.DatePart;
    break;
  case fuDateTime:
    Settings.ShortDateFormat =
        Parts.DatePart.empty() && Parts.TimePart.empty() ? String(Format) : Parts.DatePart;
    Settings.LongTimeFormat = Parts.TimePart;
    break;
  }
  Settings.DateSeparator = FirstSeparator(Parts.DatePart, DefaultDateSeparator);
  Settings.TimeSeparator = FirstSeparator(Parts.TimePart, Settings.TimeSeparator);
  Settings.DecimalSeparator = u'.';
  return Settings;
}

static bool ParseDateTimeText(StringView Text, StringView Format, TFormatUse Use,
                              TDateTime& Value) {
  const String Trimmed = Trim(Text);
  if (Format.empty())
    return TryStrToDateTime(Trimmed, Value) || (Use == fuTime && TryStrToTime(Trimmed, Value));
  const TFormatSettings Settings = SettingsForFormat(Format, Use);
  return TryStrToDateTime(Trimmed, Value, Settings) ||
         (Use == fuTime && TryStrToTime(Trimmed, Value, Settings));
}

TConvertStatus StrToDateValue(StringView Text, StringView Format, int32_t& Dest,
                              bool IgnoreConvertErrors) {
  TDateTime Value = 0;
  TConvertStatus Status = csSuccess;
  if (!ParseDateTimeText(Text, Format, fuDate, Value)) {
    if (!IgnoreConvertErrors)
      return csInvalidDateTimeValue;
    Status = csInvalidDateTimeValue;
    Value = 0;
  }
  const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
  if (Status == csSuccess && Stamp.Time != 0)
    Status = csDataTruncated; // the date is stored all the same
  Dest = Stamp.Date;
  return Status;
}

TConvertStatus StrToTimeValue(StringView Text, StringView Format, int32_t& Dest,
                              bool IgnoreConvertErrors) {
  TDateTime Value = 0;
  TConvertStatus Status = csSuccess;
  if (!ParseDateTimeText(Text, Format, fuTime, Value)) {
    if (!IgnoreConvertErrors)
      return csInvalidDateTimeValue;
    Status = csInvalidDateTimeValue;
    Value = 0;
  }
  Dest = DateTimeToTimeStamp(Value).Time;
  return Status;
}

bool StrToDateTimeValue(StringView Text, StringView Format, double& Dest) {
  TDateTime Value = 0;
  if (!ParseDateTimeText(Text, Format, fuDateTime, Value))
    return false;
  Dest = Value;
  return true;
}

// ---------------------------------------------------------------------------
// Writers

// The counts of one write. Room is what the destination has after
// DestOffset; N what is written.
struct TFit {
  int32_t DestOffset = 0;
  int32_t Room = 0;
  int32_t N = 0;
  TConvertStatus Status = csSuccess;
};

// Clamps the counts and decides what fits. Limited is false for a blob
// without a room limit. N is what to write on csSuccess or with the error
// switch; otherwise the caller writes nothing.
static TFit FitCounts(int32_t& SourceLen, int32_t DestOffset, int32_t DestLen, bool Limited,
                      TConvertStatus TruncatedStatus) {
  TFit Fit;
  SourceLen = std::max<int32_t>(SourceLen, 0);
  Fit.DestOffset = std::max<int32_t>(DestOffset, 0);
  if (!Limited) {
    Fit.Room = std::numeric_limits<int32_t>::max();
    Fit.N = SourceLen;
    return Fit;
  }
  DestLen = std::max<int32_t>(DestLen, 0);
  if (Fit.DestOffset > DestLen) {
    // No room at all: even an empty value would leave a length past the room.
    Fit.Status = TruncatedStatus;
    Fit.DestOffset = DestLen;
    Fit.Room = 0;
    Fit.N = 0;
    return Fit;
  }
  Fit.Room = DestLen - Fit.DestOffset;
  if (SourceLen > Fit.Room) {
    Fit.Status = TruncatedStatus;
    Fit.N = Fit.Room;
  } else {
    Fit.N = SourceLen;
  }
  return Fit;
}

// SourceLen := SourceLen - SourceOffset, both clamped.
static const uint8_t* SourceFrom(const void* Source, int32_t SourceOffset, int32_t& SourceLen) {
  SourceOffset = std::max<int32_t>(SourceOffset, 0);
  SourceLen = std::max<int32_t>(SourceLen - SourceOffset, 0);
  return static_cast<const uint8_t*>(Source) + SourceOffset;
}

// dtVarBytes and dtExtVarBytes count their bytes in 16 bits.
constexpr int32_t MaxVarBytes = 0xFFFF;

TConvertStatus PutBlobBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen,
                            void* Dest, int32_t DestOffset, int32_t& DestLen,
                            bool IgnoreConvertErrors) {
  const uint8_t* From = SourceFrom(Source, SourceOffset, SourceLen);
  const TFit Fit = FitCounts(SourceLen, DestOffset, DestLen, DestLen > 0, csBinaryTruncated);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  TBlob* Blob = *static_cast<TBlob**>(Dest);
  RENOVO_ASSERT_MSG(Blob, "a blob cell without a blob");
  if (!Blob)
    return csInvalidBlobValue;
  Blob->EnableRollback();
  if (Fit.DestOffset == 0)
    Blob->Clear();
  if (Fit.N > 0)
    Blob->Write(static_cast<uint32_t>(Fit.DestOffset), static_cast<uint32_t>(Fit.N), From);
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

TConvertStatus PutFixedBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen,
                             void* Dest, int32_t DestOffset, int32_t& DestLen,
                             bool IgnoreConvertErrors) {
  const uint8_t* From = SourceFrom(Source, SourceOffset, SourceLen);
  const TFit Fit = FitCounts(SourceLen, DestOffset, DestLen, true, csBinaryTruncated);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  uint8_t* To = static_cast<uint8_t*>(Dest) + Fit.DestOffset;
  if (Fit.N > 0)
    std::memmove(To, From, static_cast<size_t>(Fit.N));
  if (Fit.Room > Fit.N)
    std::memset(To + Fit.N, 0, static_cast<size_t>(Fit.Room - Fit.N));
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

TConvertStatus PutVarBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen, void* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors) {
  const uint8_t* From = SourceFrom(Source, SourceOffset, SourceLen);
  const TFit Fit =
      FitCounts(SourceLen, DestOffset, std::min(DestLen, MaxVarBytes), true, csBinaryTruncated);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  auto* To = static_cast<uint8_t*>(Dest);
  const uint16_t Count = static_cast<uint16_t>(Fit.N + Fit.DestOffset);
  std::memcpy(To, &Count, sizeof Count);
  if (Fit.N > 0)
    std::memmove(To + sizeof Count + Fit.DestOffset, From, static_cast<size_t>(Fit.N));
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

TConvertStatus PutExtVarBytes(TStringHeap* StringHeap, const void* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors) {
  const uint8_t* From = SourceFrom(Source, SourceOffset, SourceLen);
  const TFit Fit =
      FitCounts(SourceLen, DestOffset, std::min(DestLen, MaxVarBytes), true, csBinaryTruncated);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  RENOVO_ASSERT(StringHeap);
  void*& Cell = *static_cast<void**>(Dest);
  const uint16_t Count = static_cast<uint16_t>(Fit.N + Fit.DestOffset);
  auto* Buf = static_cast<uint8_t*>(StringHeap->NewBuf(Fit.N + Fit.DestOffset + 2));
  std::memcpy(Buf, &Count, sizeof Count);
  int32_t Kept = 0;
  if (Cell) {
    uint16_t OldCount;
    std::memcpy(&OldCount, Cell, sizeof OldCount);
    Kept = std::min<int32_t>(Fit.DestOffset, OldCount);
    std::memcpy(Buf + 2, static_cast<const uint8_t*>(Cell) + 2, static_cast<size_t>(Kept));
  }
  std::memset(Buf + 2 + Kept, 0, static_cast<size_t>(Fit.DestOffset - Kept));
  // The source may lie in the old buffer: it is copied before that goes.
  if (Fit.N > 0)
    std::memcpy(Buf + 2 + Fit.DestOffset, From, static_cast<size_t>(Fit.N));
  StringHeap->DisposeBuf(Cell);
  Cell = Buf;
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

// The length of a zero-terminated text; 0 for nullptr.
static int32_t TextLength(const char* Text) {
  return Text ? static_cast<int32_t>(std::strlen(Text)) : 0;
}

static int32_t TextLength(const Char* Text) {
  if (!Text)
    return 0;
  int32_t N = 0;
  while (Text[N])
    ++N;
  return N;
}

// The bytes of the whole characters among the first Room bytes of Text
// (Len bytes) in the process ANSI code page.
static int32_t CutAtCharBoundary(const char* Text, int32_t Len, int32_t Room) {
  if (Room >= Len)
    return Len;
  const uint32_t CodePage = AnsiCodePage();
  if (CodePage == CP_UTF8) {
    int32_t N = Room;
    while (N > 0 && (static_cast<uint8_t>(Text[N]) & 0xC0) == 0x80)
      --N; // Text[N] continues the character that starts before it
    return N;
  }
  int32_t I = 0;
  while (I < Room) {
    const int32_t Width = IsLeadByte(static_cast<uint8_t>(Text[I]), CodePage) ? 2 : 1;
    if (I + Width > Room)
      break;
    I += Width;
  }
  return I;
}

static int32_t CutAtCharBoundary(const Char* Text, int32_t Len, int32_t Room) {
  if (Room >= Len)
    return Len;
  if (Room > 0 && Text[Room - 1] >= 0xD800 && Text[Room - 1] <= 0xDBFF)
    return Room - 1; // a high surrogate whose pair does not fit
  return Room;
}

template <class TCh>
static TFit FitText(const TCh* Source, int32_t SourceOffset, int32_t& SourceLen, int32_t DestOffset,
                    int32_t DestLen, const TCh*& From) {
  const int32_t Len = TextLength(Source);
  SourceOffset = std::clamp<int32_t>(SourceOffset, 0, Len);
  SourceLen = Len - SourceOffset;
  From = Source ? Source + SourceOffset : nullptr;
  TFit Fit = FitCounts(SourceLen, DestOffset, DestLen, true, csStringTruncated);
  if (Fit.N < SourceLen)
    Fit.N = CutAtCharBoundary(From, SourceLen, Fit.N);
  return Fit;
}

template <class TCh>
static TConvertStatus PutTextPart(const TCh* Source, int32_t SourceOffset, int32_t& SourceLen,
                                  TCh* Dest, int32_t DestOffset, int32_t& DestLen,
                                  bool IgnoreConvertErrors) {
  const TCh* From;
  const TFit Fit = FitText(Source, SourceOffset, SourceLen, DestOffset, DestLen, From);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  if (Fit.N > 0)
    std::memmove(Dest + Fit.DestOffset, From, static_cast<size_t>(Fit.N) * sizeof(TCh));
  Dest[Fit.DestOffset + Fit.N] = 0;
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

template <class TCh>
static TConvertStatus
PutExtTextPart(TStringHeap* StringHeap, const TCh* Source, int32_t SourceOffset, int32_t& SourceLen,
               void* Dest, int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors) {
  const TCh* From;
  const TFit Fit = FitText(Source, SourceOffset, SourceLen, DestOffset, DestLen, From);
  if (Fit.Status != csSuccess && !IgnoreConvertErrors)
    return Fit.Status;
  RENOVO_ASSERT(StringHeap);
  TCh*& Cell = *static_cast<TCh**>(Dest);
  auto* Buf = static_cast<TCh*>(
      StringHeap->NewBuf((Fit.N + Fit.DestOffset + 1) * static_cast<int32_t>(sizeof(TCh))));
  const int32_t Kept = std::min(Fit.DestOffset, TextLength(Cell));
  if (Kept > 0)
    std::memcpy(Buf, Cell, static_cast<size_t>(Kept) * sizeof(TCh));
  std::fill(Buf + Kept, Buf + Fit.DestOffset, TCh(0));
  // The source may lie in the old buffer: it is copied before that goes.
  if (Fit.N > 0)
    std::memcpy(Buf + Fit.DestOffset, From, static_cast<size_t>(Fit.N) * sizeof(TCh));
  Buf[Fit.DestOffset + Fit.N] = 0;
  StringHeap->DisposeBuf(Cell);
  Cell = Buf;
  DestLen = Fit.N + Fit.DestOffset;
  return Fit.Status;
}

TConvertStatus PutAStrPart(const char* Source, int32_t SourceOffset, int32_t& SourceLen, char* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors) {
  return PutTextPart(Source, SourceOffset, SourceLen, Dest, DestOffset, DestLen,
                     IgnoreConvertErrors);
}

TConvertStatus PutAStr(const AnsiString& Source, int32_t& SourceLen, char* Dest, int32_t& DestLen,
                       bool IgnoreConvertErrors) {
  SourceLen = -1;
  return PutAStrPart(Source.c_str(), 0, SourceLen, Dest, 0, DestLen, IgnoreConvertErrors);
}

TConvertStatus PutExtAStrPart(TStringHeap* StringHeap, const char* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors) {
  return PutExtTextPart(StringHeap, Source, SourceOffset, SourceLen, Dest, DestOffset, DestLen,
                        IgnoreConvertErrors);
}

TConvertStatus PutExtAStr(TStringHeap* StringHeap, const AnsiString& Source, int32_t& SourceLen,
                          void* Dest, int32_t& DestLen, bool IgnoreConvertErrors) {
  SourceLen = -1;
  return PutExtAStrPart(StringHeap, Source.c_str(), 0, SourceLen, Dest, 0, DestLen,
                        IgnoreConvertErrors);
}

TConvertStatus PutWStrPart(const Char* Source, int32_t SourceOffset, int32_t& SourceLen, Char* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors) {
  return PutTextPart(Source, SourceOffset, SourceLen, Dest, DestOffset, DestLen,
                     IgnoreConvertErrors);
}

TConvertStatus PutWStr(const String& Source, int32_t& SourceLen, Char* Dest, int32_t& DestLen,
                       bool IgnoreConvertErrors) {
  SourceLen = -1;
  return PutWStrPart(Source.c_str(), 0, SourceLen, Dest, 0, DestLen, IgnoreConvertErrors);
}

TConvertStatus PutExtWStrPart(TStringHeap* StringHeap, const Char* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors) {
  return PutExtTextPart(StringHeap, Source, SourceOffset, SourceLen, Dest, DestOffset, DestLen,
                        IgnoreConvertErrors);
}

TConvertStatus PutExtWStr(TStringHeap* StringHeap, const String& Source, int32_t& SourceLen,
                          void* Dest, int32_t& DestLen, bool IgnoreConvertErrors) {
  SourceLen = -1;
  return PutExtWStrPart(StringHeap, Source.c_str(), 0, SourceLen, Dest, 0, DestLen,
                        IgnoreConvertErrors);
}

// ---------------------------------------------------------------------------
// Integers

template <class T>
static TConvertStatus FitInteger(int64_t Value, T& Dest, bool IgnoreConvertErrors) {
  constexpr int64_t Min = std::numeric_limits<T>::min();
  constexpr int64_t Max = std::numeric_limits<T>::max();
  if (Value >= Min && Value <= Max) {
    Dest = static_cast<T>(Value);
    return csSuccess;
  }
  if (IgnoreConvertErrors)
    Dest = static_cast<T>(Value > 0 ? Max : Min);
  return csValueOutOfRange;
}

TConvertStatus IntToInt8(int32_t Value, int8_t& Dest, bool IgnoreConvertErrors) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus IntToUInt8(int32_t Value, uint8_t& Dest, bool IgnoreConvertErrors) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus IntToInt16(int32_t Value, int16_t& Dest, bool IgnoreConvertErrors) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus IntToUInt16(int32_t Value, uint16_t& Dest, bool IgnoreConvertErrors) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToInt8Value(int8_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToUInt8Value(uint8_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToInt16Value(int16_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToUInt16Value(uint16_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToInt32Value(int32_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

TConvertStatus Int64ToUInt32Value(uint32_t& Dest, bool IgnoreConvertErrors, int64_t Value) {
  return FitInteger(Value, Dest, IgnoreConvertErrors);
}

// ---------------------------------------------------------------------------
// Decimals

TConvertStatus BcdToInt64Value(const TBcd& Source, int64_t& Dest, int32_t DestLen,
                               int32_t DestScale, bool IgnoreConvertErrors) {
  TConvertStatus Status = csSuccess;
  if (BcdActualScale(Source) > 4) {
    Status = csFractionTruncated;
    if (!IgnoreConvertErrors)
      return Status;
  }
  // The digits through the fourth fraction digit, as an integer.
  const int Digits = std::min<int>(Source.Precision, MaxFMTBcdFractionSize);
  const int Places = std::min(BcdScale(Source), Digits);
  const bool Negative = IsBcdNegative(Source);
  const uint64_t Limit = Negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  uint64_t Magnitude = 0;
  bool Overflow = false;
  const int Last = Digits - Places + 4; // one past the fourth fraction digit
  for (int I = 0; I < Last && !Overflow; ++I) {
    const int Digit = I < Digits ? BcdDigit(Source, I) : 0;
    if (Magnitude > (Limit - static_cast<uint64_t>(Digit)) / 10)
      Overflow = true;
    else
      Magnitude = Magnitude * 10 + static_cast<uint64_t>(Digit);
  }
  int64_t Value;
  if (Overflow) {
    if (Status == csSuccess)
      Status = csValueOutOfRange;
    Value = Negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else if (Negative) {
    Value = Magnitude == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                             : -static_cast<int64_t>(Magnitude);
  } else {
    Value = static_cast<int64_t>(Magnitude);
  }
  const TConvertStatus ScaleStatus =
      CheckInt64Scale(Dest, DestLen, Value, DestScale, IgnoreConvertErrors);
  return Status != csSuccess ? Status : ScaleStatus;
}

// The largest decimal of DestLen digits with DestScale fraction digits,
// with Negative's sign.
static TBcd LargestOfShape(int32_t DestLen, int32_t DestScale, bool Negative) {
  const int32_t Scale = std::max<int32_t>(DestScale, 0);
  String Text;
  if (Negative)
    Text += u'-';
  if (DestLen - Scale > 0)
    Text.append(static_cast<size_t>(DestLen - Scale), u'9');
  else
    Text += u'0';
  if (Scale > 0) {
    Text += u'.';
    Text.append(static_cast<size_t>(Scale), u'9');
  }
  TFormatSettings Settings;
  Settings.DecimalSeparator = u'.';
  TBcd Result;
  if (!TryStrToBcd(Text, Result, Settings))
    Result = NullBcd;
  return Result;
}

TConvertStatus AdjustBcdPrecision(const TBcd& Source, TBcd& Dest, int32_t DestLen,
                                  int32_t DestScale, bool IgnoreConvertErrors) {
  TBcd Value = Source;
  TConvertStatus Status = csSuccess;
  if (DestLen > 0 || DestScale > 0) {
    if (DestScale >= 0 && DestScale < BcdActualScale(Value)) {
      Status = csInvalidValueScale;
      if (!IgnoreConvertErrors)
        return Status;
      const int IntDigits = std::max(BcdPrecision(Value), 1);
      const int Precision = std::min(IntDigits + DestScale, MaxFMTBcdFractionSize);
      TBcd Cut;
      (void)RescaleBcd(Value, Cut, Precision, std::min(DestScale, Precision)); // cuts digits
      Value = Cut;
    }
    // Trailing zeros of the integer part count: 12300 needs five digits.
    const int IntDigits = BcdPrecision(Value);
    const int Digits = IntDigits + BcdActualScale(Value);
    if (DestLen > 0 && (Digits > DestLen || (DestScale > 0 && IntDigits > DestLen - DestScale))) {
      Status = csValueOutOfRange;
      if (!IgnoreConvertErrors)
        return Status;
      Value = LargestOfShape(DestLen, DestScale, IsBcdNegative(Value));
    }
  }
  Dest = Value;
  return Status;
}

void ChangeDecimalSeparator(String& Num) {
  ChangeDecimalSeparator(Num, FormatSettings.DecimalSeparator);
}

void ChangeDecimalSeparator(String& Num, Char NewDecimalSeparator) {
  const size_t P = Num.find_first_of(u",.");
  if (P != String::npos)
    Num[P] = NewDecimalSeparator;
}

// ---------------------------------------------------------------------------
// Copy converters

static TConvertStatus CopyBytes(TConvertInfo& ConvertInfo, size_t Count) {
  std::memmove(ConvertInfo.Dest, ConvertInfo.Source, Count);
  return csSuccess;
}

TConvertStatus CopyByte(TConvertInfo& ConvertInfo) {
  return CopyBytes(ConvertInfo, 1);
}

TConvertStatus CopyInt16(TConvertInfo& ConvertInfo) {
  return CopyBytes(ConvertInfo, 2);
}

TConvertStatus CopyInt32(TConvertInfo& ConvertInfo) {
  return CopyBytes(ConvertInfo, 4);
}

TConvertStatus CopyInt64(TConvertInfo& ConvertInfo) {
  return CopyBytes(ConvertInfo, 8);
}

TConvertStatus CopyPtr(TConvertInfo& ConvertInfo) {
  return CopyBytes(ConvertInfo, sizeof(void*));
}

TConvertStatus PutPtr(TConvertInfo& ConvertInfo) {
  auto* New = *static_cast<TSharedObject* const*>(ConvertInfo.Source);
  auto*& Old = *static_cast<TSharedObject**>(ConvertInfo.Dest);
  if (New == Old)
    return csSuccess;
  // The reference is taken before the old one goes: the two may share an
  // owner that the release would free.
  if (New)
    New->AddRef();
  TSharedObject* Previous = Old;
  Old = New;
  if (Previous)
    Previous->Release();
  return csSuccess;
}

} // namespace TDataConverters

void RegisterCopyConverters(TConverterManager& Manager) {
  using namespace TDataConverters;
  static const TOnDemandConverterEntry Entries[] = {
      {dtFloat, dtCurrency, CopyInt64, CopyInt64, nullptr, nullptr},
      {dtCurrency, dtFloat, CopyInt64, CopyInt64, nullptr, nullptr},
      {dtBlob, dtMemo, CopyPtr, PutPtr, nullptr, nullptr},
      {dtBlob, dtWideMemo, CopyPtr, PutPtr, nullptr, nullptr},
      {dtMemo, dtWideMemo, CopyPtr, PutPtr, nullptr, nullptr},
      {dtWideMemo, dtMemo, CopyPtr, PutPtr, nullptr, nullptr},
  };
  Manager.AddOnDemandConverters(Entries);
}

} // namespace renovo
