// typemap/CRDataConverters.h - the routines every converter family shares:
// writing text and bytes into each kind of destination with the truncation
// rules of the converter contract, fitting integers and decimals to a
// destination, parsing date and time text with an optional format and
// validating SQL time stamps; the copy converters; and the converters'
// format settings.
#pragma once

#include "rtl/FMTBcd.h"
#include "rtl/FormatSettings.h"
#include "rtl/SqlTimSt.h"
#include "typemap/CRConverterManager.h"

#include <cstdint>

namespace renovo {

class TStringHeap;

// The converters' own format settings: the runtime's short date and long
// time formats, separators and AM/PM strings as they stood at start-up, no
// month or day names, a two-digit-year window of 0. Written only by the type
// map's Initialize; a parse with a format works on its own copy.
extern TFormatSettings ConvertFormatSettings;

// Stores Value in the 16-bit form of dtBool: -1 for True, 0 for False.
void PutBoolean(void* Dest, bool Value);

// The converters, one per ordered pair of data-type codes, and the routines
// they share. Families add their converters to this namespace in their own
// units. None raises for a bad value: each reports by status, and stores a
// substitute only when IgnoreConvertErrors is given.
namespace TDataConverters {

// How the text of a number fares when cut to MaxLen characters: csSuccess
// when it fits, csFractionTruncated when its integer part fits (the runtime's
// decimal separator within MaxLen + 1), else csValueOverflow.
TConvertStatus NumberTruncationStatus(StringView Text, int32_t MaxLen);

// Copies Source to Dest and checks it: the date part (when not all zero) is a
// real Gregorian date, the time part (when not all zero) lies within a day.
// An invalid value is replaced by 1899-12-30 00:00:00 and reported as
// csInvalidSQLTimeStampValue, whatever the error switch.
TConvertStatus ValidateSQLTimeStamp(const TSQLTimeStamp& Source, TSQLTimeStamp& Dest);

// Date, time and date-time text, trimmed, parsed with Format (its date part
// gives the order of day, month and year and the date separator, its time
// part the time separator; the decimal separator is ".") or, when Format is
// empty, with the runtime's settings.
//
// Dest gets the day number (1 January of year 1 is day 1). A time of day
// other than midnight gives csDataTruncated and the date is stored all the
// same. Text that does not parse gives csInvalidDateTimeValue; with the
// error switch, 30 December 1899 is stored.
TConvertStatus StrToDateValue(StringView Text, StringView Format, int32_t& Dest,
                              bool IgnoreConvertErrors);
// Dest gets the milliseconds since midnight; a date in the text is dropped.
TConvertStatus StrToTimeValue(StringView Text, StringView Format, int32_t& Dest,
                              bool IgnoreConvertErrors);
// Dest gets the runtime's date-time value; false when the text does not parse.
bool StrToDateTimeValue(StringView Text, StringView Format, double& Dest);

// The byte writers. SourceLen bytes from Source + SourceOffset go to
// DestOffset in Dest, whose room is DestLen bytes (a blob with DestLen 0 or
// less has no limit). Counts never go below 0; a DestOffset beyond the room
// leaves no room. Bytes that do not fit give csBinaryTruncated: without the
// error switch nothing is written and DestLen stays; with it, what fits is
// written. On return SourceLen is the source length used and DestLen the
// written length plus DestOffset.
//
// Dest is a cell holding a TBlob (written through its rollback copy; cleared
// first when DestOffset is 0).
TConvertStatus PutBlobBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen,
                            void* Dest, int32_t DestOffset, int32_t& DestLen,
                            bool IgnoreConvertErrors);
// Dest is dtBytes in the record: the room after the bytes is zero-filled.
TConvertStatus PutFixedBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen,
                             void* Dest, int32_t DestOffset, int32_t& DestLen,
                             bool IgnoreConvertErrors);
// Dest is dtVarBytes in the record: the 16-bit count, then the bytes.
TConvertStatus PutVarBytes(const void* Source, int32_t SourceOffset, int32_t& SourceLen, void* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors);
// Dest is a cell holding a string-heap buffer of dtExtVarBytes (or nullptr).
// A new buffer replaces it, keeping the first DestOffset bytes of the old
// value (zeros where the old value was shorter).
TConvertStatus PutExtVarBytes(TStringHeap* StringHeap, const void* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors);

// The text writers. The zero-terminated Source from SourceOffset (SourceLen
// on entry is not read) goes to DestOffset in Dest, whose room is DestLen
// characters without the terminator; a zero character follows the text.
// Text that does not fit gives csStringTruncated: without the error switch
// nothing is written and DestLen stays; with it, the text is cut at a
// character boundary (8-bit text in the process ANSI code page; UTF-16 text
// never between a surrogate pair). On return SourceLen is the source length
// from SourceOffset and DestLen the written length plus DestOffset. 8-bit
// text counts bytes, UTF-16 text code units.
TConvertStatus PutAStrPart(const char* Source, int32_t SourceOffset, int32_t& SourceLen, char* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors);
TConvertStatus PutAStr(const AnsiString& Source, int32_t& SourceLen, char* Dest, int32_t& DestLen,
                       bool IgnoreConvertErrors);
// Dest is a cell holding a string-heap buffer (or nullptr); a new buffer
// replaces it, keeping the first DestOffset characters of the old text
// (zeros where the old text was shorter).
TConvertStatus PutExtAStrPart(TStringHeap* StringHeap, const char* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors);
TConvertStatus PutExtAStr(TStringHeap* StringHeap, const AnsiString& Source, int32_t& SourceLen,
                          void* Dest, int32_t& DestLen, bool IgnoreConvertErrors);
TConvertStatus PutWStrPart(const Char* Source, int32_t SourceOffset, int32_t& SourceLen, Char* Dest,
                           int32_t DestOffset, int32_t& DestLen, bool IgnoreConvertErrors);
TConvertStatus PutWStr(const String& Source, int32_t& SourceLen, Char* Dest, int32_t& DestLen,
                       bool IgnoreConvertErrors);
TConvertStatus PutExtWStrPart(TStringHeap* StringHeap, const Char* Source, int32_t SourceOffset,
                              int32_t& SourceLen, void* Dest, int32_t DestOffset, int32_t& DestLen,
                              bool IgnoreConvertErrors);
TConvertStatus PutExtWStr(TStringHeap* StringHeap, const String& Source, int32_t& SourceLen,
                          void* Dest, int32_t& DestLen, bool IgnoreConvertErrors);

// Integers into narrower kinds: Value when it lies in the destination's
// range, else csValueOutOfRange and, with the error switch, the bound on
// Value's side.
TConvertStatus IntToInt8(int32_t Value, int8_t& Dest, bool IgnoreConvertErrors);
TConvertStatus IntToUInt8(int32_t Value, uint8_t& Dest, bool IgnoreConvertErrors);
TConvertStatus IntToInt16(int32_t Value, int16_t& Dest, bool IgnoreConvertErrors);
TConvertStatus IntToUInt16(int32_t Value, uint16_t& Dest, bool IgnoreConvertErrors);
TConvertStatus Int64ToInt8Value(int8_t& Dest, bool IgnoreConvertErrors, int64_t Value);
TConvertStatus Int64ToUInt8Value(uint8_t& Dest, bool IgnoreConvertErrors, int64_t Value);
TConvertStatus Int64ToInt16Value(int16_t& Dest, bool IgnoreConvertErrors, int64_t Value);
TConvertStatus Int64ToUInt16Value(uint16_t& Dest, bool IgnoreConvertErrors, int64_t Value);
TConvertStatus Int64ToInt32Value(int32_t& Dest, bool IgnoreConvertErrors, int64_t Value);
TConvertStatus Int64ToUInt32Value(uint32_t& Dest, bool IgnoreConvertErrors, int64_t Value);

// Applies a dtBCD destination scale (0 to 3; checked only when DestLen or
// DestScale is above 0) to Value in the dtBCD form (the value x 10 000):
// digits below the scale give csInvalidValueScale and, with the error
// switch, are cut toward zero. Inline: every dtBCD converter ends here, most
// often with nothing to check.
inline TConvertStatus CheckInt64Scale(int64_t& Dest, int32_t DestLen, int64_t Value,
                                      int32_t DestScale, bool IgnoreConvertErrors) {
  // The unit of the last digit each scale allows, in the dtBCD form.
  static constexpr int64_t ScaleUnits[4] = {10000, 1000, 100, 10};
  TConvertStatus Status = csSuccess;
  if ((DestLen > 0 || DestScale > 0) && DestScale >= 0 && DestScale <= 3) {
    const int64_t Unit = ScaleUnits[DestScale];
    if (Value % Unit != 0) {
      Status = csInvalidValueScale;
      if (!IgnoreConvertErrors)
        return Status;
      Value = Value / Unit * Unit; // toward zero
    }
  }
  Dest = Value;
  return Status;
}
// A decimal into the dtBCD form: more than 4 fraction digits give
// csFractionTruncated (cut with the error switch); a value beyond 64 bits
// gives csValueOutOfRange and goes on as the bound on its side; then the
// scale check of CheckInt64Scale. The first failure is returned.
TConvertStatus BcdToInt64Value(const TBcd& Source, int64_t& Dest, int32_t DestLen,
                               int32_t DestScale, bool IgnoreConvertErrors);
// Fits a decimal to DestLen digits (0 or less: no limit) with DestScale
// fraction digits (below 0: no limit). Fraction digits beyond DestScale give
// csInvalidValueScale (cut with the error switch). More digits than DestLen,
// trailing integer zeros included, or more integer digits than DestLen -
// DestScale give csValueOutOfRange (the largest value of that shape with the
// decimal's sign with the error switch), which wins over the scale status.
TConvertStatus AdjustBcdPrecision(const TBcd& Source, TBcd& Dest, int32_t DestLen,
                                  int32_t DestScale, bool IgnoreConvertErrors);

// Replaces the first "," or "." in Num by the runtime's decimal separator,
// or by NewDecimalSeparator.
void ChangeDecimalSeparator(String& Num);
void ChangeDecimalSeparator(String& Num, Char NewDecimalSeparator);

// Copy converters: 1, 2, 4 or 8 bytes from Source to Dest; CopyPtr copies
// the pointer held in the source cell without touching the object's count.
TConvertStatus CopyByte(TConvertInfo& ConvertInfo);
TConvertStatus CopyInt16(TConvertInfo& ConvertInfo);
TConvertStatus CopyInt32(TConvertInfo& ConvertInfo);
TConvertStatus CopyInt64(TConvertInfo& ConvertInfo);
TConvertStatus CopyPtr(TConvertInfo& ConvertInfo);
// The Put of a blob reference: the destination cell gives up its object
// and takes a reference to the source's.
TConvertStatus PutPtr(TConvertInfo& ConvertInfo);

} // namespace TDataConverters

// Writes Text from the start of a text destination (dtAStr, dtExtAStr,
// dtWStr or dtExtWStr) with the record's SourceLen and DestLen.
TConvertStatus WriteText(TConvertInfo& Info, uint16_t Type, const String& Text);

// Registers the copy converters: dtFloat and dtCurrency both ways, and the
// blob reference between dtBlob, dtMemo and dtWideMemo (put with PutPtr).
void RegisterCopyConverters(TConverterManager& Manager);

// Unit start and stop: the converters' format settings.
void InitializeCRDataConverters();
void FinalizeCRDataConverters();

} // namespace renovo
