// typemap/CRConverterManager.h - the contract every value converter follows
// (the conversion record, the status, the routine type) and the registry
// through which the library finds converters: fetch converters by database
// type and on-demand converters by pair of data types, each in an
// open-addressing hash table.
#pragma once

#include "core/CRDataTypes.h"
#include "typemap/TypeMapErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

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

// The text that reports Status for the value whose text is Value; empty for
// csSuccess.
String ConvertStatusMessage(TConvertStatus Status, StringView Value);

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

// Size calculators for CalcLength and CalcScale.
struct TSizeConverters {
  static int32_t CopySize(int32_t Value);
  static int32_t SizeX2(int32_t Value);
  // Toward zero: 7 gives 3, -7 gives -3.
  static int32_t SizeDiv2(int32_t Value);
  static int32_t Size0(int32_t Value);
  static int32_t Size20(int32_t Value);
  static int32_t Size32(int32_t Value);
  // 38, the length of a GUID's text.
  static int32_t GuidSize(int32_t Value);
};

// ---------------------------------------------------------------------------
// Converters

// For a database type with length and scale ranges (-1 leaves an end open)
// and the data type a rule asks for, the data type the provider fetches
// into.
class TFetchConverter : public TObject {
  RENOVO_CLASS(TFetchConverter)
public:
  TFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax, int32_t DBScaleMin,
                  int32_t DBScaleMax, uint16_t DestDataType, uint16_t InternalDataType,
                  TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale);
  ~TFetchConverter() override;

  uint16_t DBType() const { return FDBType; }
  int32_t DBLengthMin() const { return FDBLengthMin; }
  int32_t DBLengthMax() const { return FDBLengthMax; }
  int32_t DBScaleMin() const { return FDBScaleMin; }
  int32_t DBScaleMax() const { return FDBScaleMax; }
  // The data type a rule requests.
  uint16_t DestDataType() const { return FDestDataType; }
  // The data type the provider fetches into to serve it.
  uint16_t InternalDataType() const { return FInternalDataType; }
  TCalcSizeFunc CalcLength() const { return FCalcLength; }
  TCalcSizeFunc CalcScale() const { return FCalcScale; }

private:
  uint16_t FDBType;
  int32_t FDBLengthMin, FDBLengthMax, FDBScaleMin, FDBScaleMax;
  uint16_t FDestDataType, FInternalDataType;
  TCalcSizeFunc FCalcLength, FCalcScale;
};

// For a stored (source) and a presented (destination) data type: the
// converter that reads the stored value, the one that writes a presented
// value back, and the presented length and scale (nullptr calculators: the
// record-set layer's defaults).
class TOnDemandConverter : public TObject {
  RENOVO_CLASS(TOnDemandConverter)
public:
  TOnDemandConverter(uint16_t SourceDataType, uint16_t DestDataType,
                     TConvertProcedure GetDataConverter, TConvertProcedure PutDataConverter,
                     TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale);
  ~TOnDemandConverter() override;

  uint16_t SourceDataType() const { return FSourceDataType; }
  void SetSourceDataType(uint16_t Value) { FSourceDataType = Value; }
  uint16_t DestDataType() const { return FDestDataType; }
  void SetDestDataType(uint16_t Value) { FDestDataType = Value; }
  TCalcSizeFunc CalcLength() const { return FCalcLength; }
  TCalcSizeFunc CalcScale() const { return FCalcScale; }
  // Stored value (Source) to presented value (Dest).
  TConvertProcedure GetDataConverter() const { return FGetDataConverter; }
  // Presented value (Source) to stored value (Dest).
  TConvertProcedure PutDataConverter() const { return FPutDataConverter; }

  std::unique_ptr<TOnDemandConverter> Clone() const;

private:
  uint16_t FSourceDataType, FDestDataType;
  TConvertProcedure FGetDataConverter, FPutDataConverter;
  TCalcSizeFunc FCalcLength, FCalcScale;
};

// One row of a family's registration table.
struct TOnDemandConverterEntry {
  uint16_t SourceDataType;
  uint16_t DestDataType;
  TConvertProcedure GetDataConverter;
  TConvertProcedure PutDataConverter;
  TCalcSizeFunc CalcLength;
  TCalcSizeFunc CalcScale;
};

// ---------------------------------------------------------------------------
// Dictionaries

struct TConverterDictionaryItem {
  int32_t HashCode = 0; // 0: an empty slot
  TObject* Value = nullptr;
};

// An open-addressing hash table keyed by a pair of 16-bit data types, which
// owns the converters stored in it. The slot count is 0 or a power of two;
// the table doubles when it is half full. A converter handed to Add belongs
// to the table once Add returns; a refused one stays with the caller.
class TConverterDictionary : public TObject {
  RENOVO_CLASS(TConverterDictionary)
public:
  TConverterDictionary() : TConverterDictionary(0) {}
  // Room for Capacity converters without growing: the least power of two
  // (at least 4) of which Capacity fills no more than three quarters, doubled
  // once more past half; 0 gives no slots. A negative Capacity raises
  // EDataTypeMappingError SMapListCapacityOutOfBounds.
  explicit TConverterDictionary(int Capacity);
  ~TConverterDictionary() override;
  TConverterDictionary(const TConverterDictionary&) = delete;
  TConverterDictionary& operator=(const TConverterDictionary&) = delete;

  int Count() const { return FCount; }
  int SlotCount() const { return static_cast<int>(FItems.size()); }
  int GrowThreshold() const { return FGrowThreshold; }
  // Frees every converter; the slots stay.
  void Clear();

  // Never 0, which marks an empty slot.
  static int32_t HashCode(uint16_t A, uint16_t B);

protected:
  // Walks from the home slot of HashCode to the first empty slot. Found tells
  // whether the slot returned holds an item that Matches; otherwise it is the
  // empty slot the walk ended at, or -1 on a table without slots.
  int Lookup(int32_t HashCode, const std::function<bool(const TObject*)>& Matches,
             bool& Found) const;
  // Stores Value under its key unless Matches finds one already (then raises
  // SMapListDuplicates and Value stays with the caller).
  void AddItem(int32_t HashCode, const std::function<bool(const TObject*)>& Matches,
               std::unique_ptr<TObject>& Value);
  const std::vector<TConverterDictionaryItem>& Items() const { return FItems; }

private:
  void SetCapacity(int Capacity);
  void Rehash(int NewSlotCount);
  void Grow();

  std::vector<TConverterDictionaryItem> FItems; // owns every Value
  int FCount = 0;
  int FGrowThreshold = 0;
};

class TFetchConverterDictionary : public TConverterDictionary {
  RENOVO_CLASS(TFetchConverterDictionary)
public:
  using TConverterDictionary::TConverterDictionary;
  ~TFetchConverterDictionary() override;

  // Refuses a converter whose database type, requested type and four bounds
  // equal those of one stored (SMapListDuplicates); Value then
  // stays with the caller.
  void Add(std::unique_ptr<TFetchConverter>&& Value);
  // The first converter along the walk of (DBType, DestDataType) whose ranges
  // cover DBLength and DBScale (-1 matches any range); or nullptr.
  TFetchConverter* FindItem(uint16_t DBType, int32_t DBLength, int32_t DBScale,
                            uint16_t DestDataType) const;
};

class TOnDemandConverterDictionary : public TConverterDictionary {
  RENOVO_CLASS(TOnDemandConverterDictionary)
public:
  using TConverterDictionary::TConverterDictionary;
  ~TOnDemandConverterDictionary() override;

  // Refuses a second converter of a pair (SMapListDuplicates);
  // Value then stays with the caller.
  void Add(std::unique_ptr<TOnDemandConverter>&& Value);
  // Gives ToDataType a copy of every converter from FromDataType. When
  // ToDataType already has one of those destinations, raises
  // SMapListDuplicates and adds nothing.
  void Clone(uint16_t FromDataType, uint16_t ToDataType);
  TOnDemandConverter* FindItem(uint16_t SourceDataType, uint16_t DestDataType) const;
};

// ---------------------------------------------------------------------------
// The converter manager

// The registry of one provider. The base registers the shared converters,
// family by family, and no fetch converters; a provider derives its own.
// Filled while constructed, read afterwards from any thread (no lock).
class TConverterManager;

// A family's registration: adds its converters to a manager.
using TRegisterConvertersProc = void (*)(TConverterManager& Manager);
// The base constructor of every manager registers these families in the order
// they were added. The type map's Initialize adds the shared families (copy,
// number, Variant) and its Finalize clears them.
void AddBaseConverterFamily(TRegisterConvertersProc Register);
void ClearBaseConverterFamilies();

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

  // RequiredDataType is the type a rule asks for; the argument DestDataType
  // is the type the provider fetches into (the same when not given). The
  // forms without bounds leave the ranges open. A duplicate raises
  // EDataTypeMappingError and adds nothing.
  void AddFetchConverter(std::unique_ptr<TFetchConverter>&& FetchConverter);
  void AddFetchConverter(uint16_t DBType, uint16_t RequiredDataType);
  void AddFetchConverter(uint16_t DBType, uint16_t RequiredDataType, uint16_t DestDataType,
                         TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale);
  void AddFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                         int32_t DBScaleMin, int32_t DBScaleMax, uint16_t RequiredDataType);
  void AddFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                         int32_t DBScaleMin, int32_t DBScaleMax, uint16_t RequiredDataType,
                         uint16_t DestDataType, TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale);
  void ClearFetchMappers();

  void AddOnDemandConverter(std::unique_ptr<TOnDemandConverter>&& OnDemandConverter);
  void AddOnDemandConverter(uint16_t SourceType, uint16_t DestType,
                            TConvertProcedure GetDataConverter, TConvertProcedure PutDataConverter,
                            TCalcSizeFunc CalcLength = nullptr, TCalcSizeFunc CalcScale = nullptr);
  // A family's table, row by row; a duplicate raises and stops there.
  void AddOnDemandConverters(std::span<const TOnDemandConverterEntry> Entries);
  void ClearOnDemandConverters();
  // Gives ToDataType (a provider code, say) a copy of every on-demand
  // converter from FromDataType; all or nothing.
  void CloneOnDemandConverters(uint16_t FromDataType, uint16_t ToDataType);

  // No fallback to another key: nullptr when nothing is registered.
  TFetchConverter* DetectFetchConverter(uint16_t DBType, int32_t DBLength, int32_t DBScale,
                                        uint16_t DestDataType) const;
  TOnDemandConverter* DetectOnDemandConverter(uint16_t SourceDataType, uint16_t DestDataType) const;

  const TFetchConverterDictionary& FetchConverters() const { return *FFetchConverters; }
  const TOnDemandConverterDictionary& OnDemandConverters() const { return *FOnDemandConverters; }

private:
  std::unique_ptr<TFetchConverterDictionary> FFetchConverters;
  std::unique_ptr<TOnDemandConverterDictionary> FOnDemandConverters;
};

} // namespace renovo
