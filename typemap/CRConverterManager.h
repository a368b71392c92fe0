// typemap/CRConverterManager.h - the contract every value converter follows
// (the conversion record, the status, the routine type) and the registry
// through which the library finds converters: fetch converters by database
// type and on-demand converters by pair of data types, each in an
// open-addressing hash table.
#pragma once

#include "typemap/CRDataTypeMap.h"

#include <cstdint>
#include <memory>

namespace renovo {

class TStringHeap;

// ---------------------------------------------------------------------------
// The converter contract

// What a conversion came to: 0 is success, every other value names what went
// wrong. A converter returns exactly one status.
enum TConvertStatus : uint8_t {
  csSuccess,
  csBinaryTruncated,
  csStringTruncated,
  csDataTruncated, // a time of day dropped from a date, or a date from a time
  csFractionTruncated,
  csInvalidBinaryValue,
  csInvalidBlobValue,
  csInvalidDataMapping, // the source cannot become the destination kind at all
  csInvalidValueScale,
  csValueOverflow, // the text of a number or Boolean is longer than the room
  csValueOutOfRange,
  csInvalidBooleanValue,
  csInvalidGUIDValue,
  csInvalidIntervalValue,
  csInvalidDateTimeValue,
  csInvalidSQLTimeStampValue,
  csInvalidIntegerValue,
  csInvalidNumericValue,
};
constexpr int ConvertStatusCount = csInvalidNumericValue + 1;

// The text that reports Status, with one "%s" for the value's text; empty
// for csSuccess.
String ConvertStatusMessage(TConvertStatus Status);

// The argument of every converter, which may change it. Source and Dest are
// the value's bytes for the kinds held in the record (the three date kinds
// in their converter form: day number, milliseconds of the day, or day
// number x 86 400 000 + milliseconds as a double); for the string-heap kinds
// and the blob, memo and Variant kinds they are the cell that holds the
// buffer pointer or the object. Offsets and lengths count bytes for bytes
// and 8-bit text, characters for UTF-16 text. DestLen is the room: characters
// without the terminator for text, bytes for byte kinds and blobs (0 or less:
// no limit for a blob), digits for dtBCD and dtFMTBCD.
struct TConvertInfo {
  TStringHeap* StringHeap = nullptr; // not owned; the record set's heap
  void* Source = nullptr;
  int32_t SourceOffset = 0;
  int32_t SourceLen = 0;
  int32_t SourceScale = 0;
  void* Dest = nullptr;
  int32_t DestOffset = 0;
  int32_t DestLen = 0;
  int32_t DestScale = 0;
  // Store a substitute (the cut text, the nearest bound, zero) and still
  // return the status, instead of leaving Dest as it was.
  bool IgnoreConvertErrors = false;
  // A date, time or date-time format for text and date kinds; empty for the
  // default formats.
  String Format;
};

// A value converter: never raises for a bad value, reports by status.
using TConvertProcedure = TConvertStatus (*)(TConvertInfo& ConvertInfo);
// A size calculator: a presented length or scale from a stored one.
using TCalcSizeFunc = int32_t (*)(int32_t Value);

// ---------------------------------------------------------------------------
// The converter manager

// The registry of one provider. The base knows the shared converters and no
// fetch converters; a provider derives its own.
// Filled while constructed, read afterwards from any thread (no lock).
class TConverterManager : public TObject {
  RENOVO_CLASS(TConverterManager)
public:
  TConverterManager();
  ~TConverterManager() override;
  TConverterManager(const TConverterManager&) = delete;
  TConverterManager& operator=(const TConverterManager&) = delete;

  // The formats a new rule gets when it names none: the date format for
  // dtDate, the time format for dtTime, the date-time format for dtDateTime
  // and dtSQLTimeStamp. Empty in the base.
  virtual String GetDateFormat() const;
  virtual String GetTimeFormat() const;
  virtual String GetDateTimeFormat() const;
  // The provider code of the manager's database types; 0 in the base.
  virtual uint16_t GetDBProvider() const;
};

} // namespace renovo
