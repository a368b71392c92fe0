// typemap/CRConverterManager.cpp - the converter contract's status texts and
// the converter registry.
//
// The dictionaries are open-addressing tables with linear probing. A walk
// starts at the home slot (hash and slot count - 1) and ends at the first
// empty slot; nothing is ever removed singly, so no walk is broken by a hole.
// Converters of one database type and requested type with different ranges
// share a hash and lie along one walk, which the range match follows.
#include "typemap/CRConverterManager.h"

#include "rtl/ScopeExit.h"
#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(TFetchConverter, TObject)
RENOVO_CLASS_IMPL(TOnDemandConverter, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TConverterDictionary, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TFetchConverterDictionary, TConverterDictionary)
RENOVO_CLASS_IMPL_CREATABLE(TOnDemandConverterDictionary, TConverterDictionary)
RENOVO_CLASS_IMPL_CREATABLE(TConverterManager, TObject)

String ConvertStatusMessage(TConvertStatus Status, StringView Value) {
  switch (Status) {
  case csBinaryTruncated:
    return FormatRes(SBinaryTruncated, {Value});
  case csStringTruncated:
    return FormatRes(SStringTruncated, {Value});
  case csDataTruncated:
    return FormatRes(SDataTruncated, {Value});
  case csFractionTruncated:
    return FormatRes(SFractionTruncated, {Value});
  case csInvalidBinaryValue:
    return FormatRes(SInvalidBinaryValue, {Value});
  case csInvalidBlobValue:
    return FormatRes(SInvalidBlobValue, {Value});
  case csInvalidDataMapping:
    return FormatRes(SInvalidDataMapping, {Value});
  case csInvalidValueScale:
    return FormatRes(SInvalidValueScale, {Value});
  case csValueOverflow:
    return FormatRes(SValueOverflow, {Value});
  case csValueOutOfRange:
    return FormatRes(SValueOutOfRange, {Value});
  case csInvalidBooleanValue:
    return FormatRes(SInvalidBooleanValue, {Value});
  case csInvalidGUIDValue:
    return FormatRes(SInvalidGUIDValue, {Value});
  case csInvalidIntervalValue:
    return FormatRes(SInvalidIntervalValue, {Value});
  case csInvalidDateTimeValue:
    return FormatRes(SInvalidDateTimeValue, {Value});
  case csInvalidSQLTimeStampValue:
    return FormatRes(SInvalidSQLTimeStampValue, {Value});
  case csInvalidIntegerValue:
    return FormatRes(SConvertInvalidInteger, {Value});
  case csInvalidNumericValue:
    return FormatRes(SInvalidNumericValue, {Value});
  default:
    return String();
  }
}

// ---------------------------------------------------------------------------
// Size calculators

int32_t TSizeConverters::CopySize(int32_t Value) {
  return Value;
}

int32_t TSizeConverters::SizeX2(int32_t Value) {
  return Value * 2;
}

int32_t TSizeConverters::SizeDiv2(int32_t Value) {
  return Value / 2;
}

int32_t TSizeConverters::Size0(int32_t) {
  return 0;
}

int32_t TSizeConverters::Size20(int32_t) {
  return 20;
}

int32_t TSizeConverters::Size32(int32_t) {
  return 32;
}

int32_t TSizeConverters::GuidSize(int32_t) {
  return 38;
}

// ---------------------------------------------------------------------------
// Converters

TFetchConverter::TFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                                 int32_t DBScaleMin, int32_t DBScaleMax, uint16_t DestDataType,
                                 uint16_t InternalDataType, TCalcSizeFunc CalcLength,
                                 TCalcSizeFunc CalcScale)
    : FDBType(DBType), FDBLengthMin(DBLengthMin), FDBLengthMax(DBLengthMax),
      FDBScaleMin(DBScaleMin), FDBScaleMax(DBScaleMax), FDestDataType(DestDataType),
      FInternalDataType(InternalDataType), FCalcLength(CalcLength), FCalcScale(CalcScale) {}

TFetchConverter::~TFetchConverter() = default;

TOnDemandConverter::TOnDemandConverter(uint16_t SourceDataType, uint16_t DestDataType,
                                       TConvertProcedure GetDataConverter,
                                       TConvertProcedure PutDataConverter, TCalcSizeFunc CalcLength,
                                       TCalcSizeFunc CalcScale)
    : FSourceDataType(SourceDataType), FDestDataType(DestDataType),
      FGetDataConverter(GetDataConverter), FPutDataConverter(PutDataConverter),
      FCalcLength(CalcLength), FCalcScale(CalcScale) {}

TOnDemandConverter::~TOnDemandConverter() = default;

std::unique_ptr<TOnDemandConverter> TOnDemandConverter::Clone() const {
  return std::make_unique<TOnDemandConverter>(FSourceDataType, FDestDataType, FGetDataConverter,
                                              FPutDataConverter, FCalcLength, FCalcScale);
}

// ---------------------------------------------------------------------------
// Dictionaries

[[noreturn]] static void CapacityError() {
  throw EDataTypeMappingError(LoadResString(SMapListCapacityOutOfBounds));
}

[[noreturn]] static void DuplicateError() {
  throw EDataTypeMappingError(LoadResString(SMapListDuplicates));
}

TConverterDictionary::TConverterDictionary(int Capacity) {
  if (Capacity < 0)
    CapacityError();
  FGrowThreshold = 0;
  SetCapacity(Capacity);
}

TConverterDictionary::~TConverterDictionary() {
  Clear();
}

void TConverterDictionary::Clear() {
  for (TConverterDictionaryItem& Item : FItems) {
    delete Item.Value; // converters have no teardown and nobody else points at them
    Item = TConverterDictionaryItem();
  }
  FCount = 0;
}

int32_t TConverterDictionary::HashCode(uint16_t A, uint16_t B) {
  const uint32_t a = A, b = B;
  const uint32_t H =
      (a == 0 && b == 0) ? 42u : (a ^ b) ^ (b << 3) ^ (a << 6) ^ (b << 9) ^ (a << 12);
  return static_cast<int32_t>(((H & 0x7FFFFFFFu) + 1) & 0x7FFFFFFFu);
}

int TConverterDictionary::Lookup(int32_t HashCode,
                                 const std::function<bool(const TObject*)>& Matches,
                                 bool& Found) const {
  Found = false;
  if (FItems.empty())
    return -1;
  const int Mask = SlotCount() - 1;
  int Slot = HashCode & Mask;
  // Half the slots at most are taken, so the walk meets an empty one.
  while (FItems[Slot].HashCode != 0) {
    if (FItems[Slot].HashCode == HashCode && Matches(FItems[Slot].Value)) {
      Found = true;
      return Slot;
    }
    Slot = (Slot + 1) & Mask;
  }
  return Slot;
}

void TConverterDictionary::AddItem(int32_t HashCode,
                                   const std::function<bool(const TObject*)>& Matches,
                                   std::unique_ptr<TObject>& Value) {
  RENOVO_ASSERT(Value);
  if (FCount >= FGrowThreshold)
    Grow();
  bool Found;
  const int Slot = Lookup(HashCode, Matches, Found);
  if (Found)
    DuplicateError();
  FItems[Slot].HashCode = HashCode;
  FItems[Slot].Value = Value.release();
  ++FCount;
}

void TConverterDictionary::SetCapacity(int Capacity) {
  if (Capacity == SlotCount())
    return;
  if (Capacity < FCount)
    CapacityError();
  if (Capacity == 0) {
    Rehash(0);
    return;
  }
  int C = 4;
  while (C < Capacity)
    C *= 2;
  if (Capacity > C / 2 + C / 4)
    C *= 2;
  Rehash(C);
}

void TConverterDictionary::Rehash(int NewSlotCount) {
  std::vector<TConverterDictionaryItem> Old(NewSlotCount);
  Old.swap(FItems);
  FGrowThreshold = NewSlotCount / 2;
  if (NewSlotCount == 0)
    return;
  const int Mask = NewSlotCount - 1;
  for (const TConverterDictionaryItem& Item : Old) {
    if (Item.HashCode == 0)
      continue;
    int Slot = Item.HashCode & Mask;
    while (FItems[Slot].HashCode != 0)
      Slot = (Slot + 1) & Mask;
    FItems[Slot] = Item;
  }
}

void TConverterDictionary::Grow() {
  Rehash(FItems.empty() ? 4 : SlotCount() * 2);
}

TFetchConverterDictionary::~TFetchConverterDictionary() = default;

void TFetchConverterDictionary::Add(std::unique_ptr<TFetchConverter>&& Value) {
  RENOVO_ASSERT(Value);
  const TFetchConverter& New = *Value;
  std::unique_ptr<TObject> Item(Value.release());
  // A refused converter goes back to the caller.
  auto GiveBack = ScopeExit([&] {
    if (Item)
      Value.reset(static_cast<TFetchConverter*>(Item.release()));
  });
  AddItem(
      HashCode(New.DBType(), New.DestDataType()),
      [&](const TObject* Obj) {
        auto* C = static_cast<const TFetchConverter*>(Obj);
        return C->DBType() == New.DBType() && C->DestDataType() == New.DestDataType() &&
               C->DBLengthMin() == New.DBLengthMin() && C->DBLengthMax() == New.DBLengthMax() &&
               C->DBScaleMin() == New.DBScaleMin() && C->DBScaleMax() == New.DBScaleMax();
      },
      Item);
}

static bool Covers(int32_t Min, int32_t Max, int32_t Value) {
  return Value == -1 || ((Min == -1 || Min <= Value) && (Max == -1 || Max >= Value));
}

TFetchConverter* TFetchConverterDictionary::FindItem(uint16_t DBType, int32_t DBLength,
                                                     int32_t DBScale, uint16_t DestDataType) const {
  bool Found;
  const int Slot = Lookup(
      HashCode(DBType, DestDataType),
      [&](const TObject* Obj) {
        auto* C = static_cast<const TFetchConverter*>(Obj);
        return C->DBType() == DBType && C->DestDataType() == DestDataType &&
               Covers(C->DBLengthMin(), C->DBLengthMax(), DBLength) &&
               Covers(C->DBScaleMin(), C->DBScaleMax(), DBScale);
      },
      Found);
  return Found ? static_cast<TFetchConverter*>(Items()[Slot].Value) : nullptr;
}

TOnDemandConverterDictionary::~TOnDemandConverterDictionary() = default;

void TOnDemandConverterDictionary::Add(std::unique_ptr<TOnDemandConverter>&& Value) {
  RENOVO_ASSERT(Value);
  const uint16_t Source = Value->SourceDataType(), Dest = Value->DestDataType();
  std::unique_ptr<TObject> Item(Value.release());
  auto GiveBack = ScopeExit([&] {
    if (Item)
      Value.reset(static_cast<TOnDemandConverter*>(Item.release()));
  });
  AddItem(
      HashCode(Source, Dest),
      [&](const TObject* Obj) {
        auto* C = static_cast<const TOnDemandConverter*>(Obj);
        return C->SourceDataType() == Source && C->DestDataType() == Dest;
      },
      Item);
}

void TOnDemandConverterDictionary::Clone(uint16_t FromDataType, uint16_t ToDataType) {
  std::vector<std::unique_ptr<TOnDemandConverter>> Copies;
  for (const TConverterDictionaryItem& Item : Items())
    if (Item.Value &&
        static_cast<TOnDemandConverter*>(Item.Value)->SourceDataType() == FromDataType)
      Copies.push_back(static_cast<TOnDemandConverter*>(Item.Value)->Clone());
  // Every key is checked before anything is added: a refused clone leaves the
  // table as it was.
  for (auto& Copy : Copies) {
    Copy->SetSourceDataType(ToDataType);
    if (FindItem(ToDataType, Copy->DestDataType()))
      DuplicateError();
  }
  for (auto& Copy : Copies)
    Add(std::move(Copy));
}

TOnDemandConverter* TOnDemandConverterDictionary::FindItem(uint16_t SourceDataType,
                                                           uint16_t DestDataType) const {
  bool Found;
  const int Slot = Lookup(
      HashCode(SourceDataType, DestDataType),
      [&](const TObject* Obj) {
        auto* C = static_cast<const TOnDemandConverter*>(Obj);
        return C->SourceDataType() == SourceDataType && C->DestDataType() == DestDataType;
      },
      Found);
  return Found ? static_cast<TOnDemandConverter*>(Items()[Slot].Value) : nullptr;
}

// ---------------------------------------------------------------------------
// The converter manager

// The families stand above the registry (they include its header), so the
// library's Initialize hands them down in order instead of the registry
// naming them.
static std::vector<TRegisterConvertersProc>& BaseConverterFamilies() {
  static std::vector<TRegisterConvertersProc> Families;
  return Families;
}

void AddBaseConverterFamily(TRegisterConvertersProc Register) {
  BaseConverterFamilies().push_back(Register);
}

void ClearBaseConverterFamilies() {
  BaseConverterFamilies().clear();
}

TConverterManager::TConverterManager()
    : FFetchConverters(std::make_unique<TFetchConverterDictionary>(256)),
      FOnDemandConverters(std::make_unique<TOnDemandConverterDictionary>(1024)) {
  for (TRegisterConvertersProc Register : BaseConverterFamilies())
    Register(*this);
}

TConverterManager::~TConverterManager() = default;

String TConverterManager::GetDateFormat() const {
  return String();
}

String TConverterManager::GetTimeFormat() const {
  return String();
}

String TConverterManager::GetDateTimeFormat() const {
  return String();
}

uint16_t TConverterManager::GetDBProvider() const {
  return 0;
}

void TConverterManager::AddFetchConverter(std::unique_ptr<TFetchConverter>&& FetchConverter) {
  FFetchConverters->Add(std::move(FetchConverter));
}

void TConverterManager::AddFetchConverter(uint16_t DBType, uint16_t RequiredDataType) {
  AddFetchConverter(DBType, -1, -1, -1, -1, RequiredDataType, RequiredDataType, nullptr, nullptr);
}

void TConverterManager::AddFetchConverter(uint16_t DBType, uint16_t RequiredDataType,
                                          uint16_t DestDataType, TCalcSizeFunc CalcLength,
                                          TCalcSizeFunc CalcScale) {
  AddFetchConverter(DBType, -1, -1, -1, -1, RequiredDataType, DestDataType, CalcLength, CalcScale);
}

void TConverterManager::AddFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                                          int32_t DBScaleMin, int32_t DBScaleMax,
                                          uint16_t RequiredDataType) {
  AddFetchConverter(DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax, RequiredDataType,
                    RequiredDataType, nullptr, nullptr);
}

void TConverterManager::AddFetchConverter(uint16_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                                          int32_t DBScaleMin, int32_t DBScaleMax,
                                          uint16_t RequiredDataType, uint16_t DestDataType,
                                          TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale) {
  // Freed here when the table refuses it.
  FFetchConverters->Add(std::make_unique<TFetchConverter>(DBType, DBLengthMin, DBLengthMax,
                                                          DBScaleMin, DBScaleMax, RequiredDataType,
                                                          DestDataType, CalcLength, CalcScale));
}

void TConverterManager::ClearFetchMappers() {
  FFetchConverters->Clear();
}

void TConverterManager::AddOnDemandConverter(
    std::unique_ptr<TOnDemandConverter>&& OnDemandConverter) {
  FOnDemandConverters->Add(std::move(OnDemandConverter));
}

void TConverterManager::AddOnDemandConverter(uint16_t SourceType, uint16_t DestType,
                                             TConvertProcedure GetDataConverter,
                                             TConvertProcedure PutDataConverter,
                                             TCalcSizeFunc CalcLength, TCalcSizeFunc CalcScale) {
  // Freed here when the table refuses it.
  FOnDemandConverters->Add(std::make_unique<TOnDemandConverter>(
      SourceType, DestType, GetDataConverter, PutDataConverter, CalcLength, CalcScale));
}

void TConverterManager::AddOnDemandConverters(std::span<const TOnDemandConverterEntry> Entries) {
  for (const TOnDemandConverterEntry& E : Entries)
    AddOnDemandConverter(E.SourceDataType, E.DestDataType, E.GetDataConverter, E.PutDataConverter,
                         E.CalcLength, E.CalcScale);
}

void TConverterManager::ClearOnDemandConverters() {
  FOnDemandConverters->Clear();
}

void TConverterManager::CloneOnDemandConverters(uint16_t FromDataType, uint16_t ToDataType) {
  FOnDemandConverters->Clone(FromDataType, ToDataType);
}

TFetchConverter* TConverterManager::DetectFetchConverter(uint16_t DBType, int32_t DBLength,
                                                         int32_t DBScale,
                                                         uint16_t DestDataType) const {
  return FFetchConverters->FindItem(DBType, DBLength, DBScale, DestDataType);
}

TOnDemandConverter* TConverterManager::DetectOnDemandConverter(uint16_t SourceDataType,
                                                               uint16_t DestDataType) const {
  return FOnDemandConverters->FindItem(SourceDataType, DestDataType);
}

} // namespace renovo
