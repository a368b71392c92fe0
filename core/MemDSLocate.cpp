// core/MemDSLocate.cpp - the memory data set's filters (expression and
// event), find, locate and lookup, each served by the record set's filter
// functions and value comparisons.
//
// A locate compares native key buffers with the records' values. Keys on
// the leading columns of a record list's sort order are searched by
// bisection over record numbers (that prefix only); the remaining keys, or
// all of them without such a prefix, by a scan in record order. Integer
// keys are clamped to their column type's range: a clamped key equal to a
// value is reported as lying beyond it, so such a key matches nothing and
// the bisection still sees it in its true place.
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "core/MemDSPrivate.h"
#include "rtl/DateText.h"
#include "rtl/Fields.h"
#include "rtl/FloatText.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/SysUtils.h"

#include <cstring>
#include <functional>
#include <limits>

namespace renovo {

// ---------------------------------------------------------------------------
// Filters

void TMemDataSet::ActivateFilters() {
  if (!FData)
    return;
  DeactivateFilters();
  if (OnFilterRecord())
    FData->SetFilterFunc([this](void* RecBuf) { return FilterRecordEvent(RecBuf); });
  if (!Trim(Filter()).empty())
    FData->SetFilterText(Filter());
  FData->SetFilterCaseInsensitive(FilterOptions().Contains(foCaseInsensitive));
  FData->SetFilterNoPartialCompare(FilterOptions().Contains(foNoPartialCompare));
}

void TMemDataSet::DeactivateFilters() {
  if (!FData)
    return;
  FData->SetFilterFunc(nullptr);
  FData->SetFilterText(u"");
}

void TMemDataSet::SetFiltered(bool Value) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (Value == Filtered())
    return;
  if (Value)
    ActivateFilters();
  else
    DeactivateFilters();
  TDataSet::SetFiltered(Value);
  if (Active()) {
    FData->FilterUpdated();
    Resync(TResyncMode());
    First();
  }
}

void TMemDataSet::SetFilterText(const String& Value) {
  SetFilterData(Value, FilterOptions());
}

void TMemDataSet::SetFilterOptions(TFilterOptions Value) {
  SetFilterData(Filter(), Value);
}

// A bad expression raises from the record set before anything is stored.
void TMemDataSet::SetFilterData(const String& Text, TFilterOptions Options) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (Text == Filter() && Options == FilterOptions())
    return;
  if (FData) {
    // A text that does not parse leaves the record set's filter as it was.
    const String OldText = FData->FilterText();
    auto Restore = ScopeExit([&] {
      try {
        FData->SetFilterText(OldText);
      } catch (const Exception&) {
        // It parsed before; nothing better is left to do.
      }
    });
    FData->SetFilterText(Filtered() && !Trim(Text).empty() ? Text : String());
    Restore.Release();
    FData->SetFilterCaseInsensitive(Options.Contains(foCaseInsensitive));
    FData->SetFilterNoPartialCompare(Options.Contains(foNoPartialCompare));
  }
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
  if (Active() && Filtered()) {
    FData->FilterUpdated();
    Resync(TResyncMode());
    First();
  }
}

void TMemDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  TDataSet::SetOnFilterRecord(Value);
  if (FData) {
    if (Filtered() && Value)
      FData->SetFilterFunc([this](void* RecBuf) { return FilterRecordEvent(RecBuf); });
    else
      FData->SetFilterFunc(nullptr);
  }
  if (Active()) {
    FData->FilterUpdated();
    Resync(TResyncMode());
    First();
  }
}

// An error of the handler is reported, not raised: the record keeps the
// Accept value the handler left.
bool TMemDataSet::FilterRecordEvent(void* RecBuf) {
  const TDataSetState Saved = EnterTempState(dsFilter);
  auto Restore = ScopeExit([&] { LeaveTempState(Saved); });
  FFilterBuffer = static_cast<TRecordBuffer>(RecBuf);
  bool Accept = true;
  try {
    if (OnFilterRecord())
      OnFilterRecord()(this, Accept);
  } catch (...) {
    InternalHandleException();
  }
  return Accept;
}

// Without Filtered the filter applies to this search only.
bool TMemDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  CheckData(__LINE__);
  TRecordBuffer Buffer = TempBuffer();
  ReleaseBufferRef(Buffer, false);
  bool AtEnd;
  {
    const bool ForThisSearch = !Filtered();
    auto* MemData = dynamic_cast<TMemData*>(FData.get());
    if (ForThisSearch) {
      ActivateFilters();
      if (MemData)
        MemData->ClearItemsOmittedStatus();
    }
    auto Deactivate = ScopeFinally([&] {
      if (ForThisSearch) {
        DeactivateFilters();
        if (MemData)
          MemData->ClearItemsOmittedStatus();
      }
    });
    if (GoForward) {
      if (Restart)
        FData->SetToBegin();
      FData->GetNextRecord(Buffer);
    } else {
      if (Restart)
        FData->SetToEnd();
      FData->GetPriorRecord(Buffer);
    }
    // Before the filter goes: refiltering recounts and clears the end flags.
    AtEnd = FData->GetBOF() || FData->GetEOF();
  }
  if (AtEnd)
    return false;
  Resync(TResyncMode{rmExact, rmCenter});
  SetFound(true);
  DoAfterScroll();
  return true;
}

// ---------------------------------------------------------------------------
// Key buffers

template <class T>
static void PutValue(TBytes& Buffer, T Value) {
  Buffer.resize(sizeof(T));
  std::memcpy(Buffer.data(), &Value, sizeof(T));
}

static void PutText(TBytes& Buffer, const AnsiString& Text) {
  Buffer.assign(Text.begin(), Text.end());
  Buffer.push_back(0);
}

static void PutWideText(TBytes& Buffer, const String& Text) {
  Buffer.resize((Text.size() + 1) * sizeof(Char));
  std::memcpy(Buffer.data(), Text.c_str(), Buffer.size());
}

// The range of an integer code as 64-bit bounds.
static void IntegerRange(uint16_t DataType, int64_t& Low, int64_t& High) {
  switch (DataType) {
  case dtInt8:
    Low = std::numeric_limits<int8_t>::min();
    High = std::numeric_limits<int8_t>::max();
    break;
  case dtInt16:
    Low = std::numeric_limits<int16_t>::min();
    High = std::numeric_limits<int16_t>::max();
    break;
  case dtUInt8:
    Low = 0;
    High = std::numeric_limits<uint8_t>::max();
    break;
  case dtUInt16:
    Low = 0;
    High = std::numeric_limits<uint16_t>::max();
    break;
  case dtUInt32:
    Low = 0;
    High = std::numeric_limits<uint32_t>::max();
    break;
  default:
    Low = std::numeric_limits<int32_t>::min();
    High = std::numeric_limits<int32_t>::max();
    break;
  }
}

static bool IsSignedVariant(const Variant& Value) {
  return VarType(Value) != varUInt64 && VarType(Value) != varLongWord &&
         VarType(Value) != varByte && VarType(Value) != varWord;
}

// A text key given for a typed column, parsed as that type's value.
static Variant ParseKeyText(const String& Text, uint16_t DataType) {
  switch (DataType) {
  case dtInt64:
  case dtUInt32:
  case dtUInt64:
    return Variant(StrToInt64(Text));
  case dtSingle:
  case dtFloat:
  case dtCurrency:
  case dtBCD:
  case dtFMTBCD:
    return Variant(StrToFloat(Text));
  case dtDate:
    return Variant(StrToDate(Text));
  case dtTime:
    return Variant(StrToTime(Text));
  case dtDateTime:
    return Variant(StrToDateTime(Text));
  case dtSQLTimeStamp:
    return Variant(StrToSQLTimeStamp(Text));
  default:
    return Variant(StrToInt(Text));
  }
}

TLocateExOptions TMemDataSet::LocateOptionsToEx(TLocateOptions Options) {
  TLocateExOptions Result;
  if (Options.Contains(loCaseInsensitive))
    Result.Include(lxCaseInsensitive);
  if (Options.Contains(loPartialKey))
    Result.Include(lxPartialKey);
  return Result;
}

bool TMemDataSet::VariantToKeyBuffer(const Variant& Value, TBytes& Buffer, bool ConvertStrings,
                                     uint16_t DataType, uint16_t& BufferType, int& OutOfRange) {
  Buffer.clear();
  OutOfRange = 0;
  if (VarIsNull(Value) || VarIsEmpty(Value))
    return false;
  BufferType = DataType;
  Variant Key = Value;
  if (VarIsStr(Value)) {
    if (!ConvertStrings) {
      const bool KeepsKind = DataType == dtAStr || DataType == dtExtAStr || DataType == dtGuid ||
                             (DataType >= dtBool && DataType <= dtMemo);
      if (!KeepsKind)
        BufferType = dtWStr;
    } else if (DataType >= dtInt8 && DataType <= dtSQLTimeStamp && DataType != dtExtended) {
      Key = ParseKeyText(Value.AsString(), DataType);
    }
  }
  switch (BufferType) {
  case dtAStr:
  case dtExtAStr:
  case dtBlob:
  case dtMemo:
  case dtVariant:
  case dtGuid: {
    const AnsiString Text = Key.AsAnsiString();
    if (Text.empty() && FData && FData->RequireEmptyStrToNull())
      return false;
    PutText(Buffer, Text);
    BufferType = dtAStr;
    break;
  }
  case dtWStr:
  case dtExtWStr:
  case dtWideMemo: {
    const String Text = Key.AsString();
    if (Text.empty() && FData && FData->RequireEmptyStrToNull() && BufferType != dtWideMemo)
      return false;
    PutWideText(Buffer, Text);
    BufferType = dtWStr;
    break;
  }
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32: {
    int64_t Low, High;
    IntegerRange(BufferType, Low, High);
    int64_t Number;
    if (!IsSignedVariant(Key) && Key.AsUInt64() > static_cast<uint64_t>(High))
      Number = High + 1;
    else
      Number = Key.AsInt64();
    OutOfRange = Number < Low ? -1 : Number > High ? 1 : 0;
    Number = Number < Low ? Low : Number > High ? High : Number;
    // The low 32 bits: the comparison reads the column type's width.
    PutValue(Buffer, static_cast<uint32_t>(static_cast<uint64_t>(Number)));
    break;
  }
  case dtInt64:
    if (!IsSignedVariant(Key) && Key.AsUInt64() > static_cast<uint64_t>(INT64_MAX)) {
      OutOfRange = 1;
      PutValue(Buffer, INT64_MAX);
    } else {
      PutValue(Buffer, Key.AsInt64());
    }
    break;
  case dtUInt64:
    if (IsSignedVariant(Key) && Key.AsInt64() < 0) {
      OutOfRange = -1;
      PutValue(Buffer, uint64_t{0});
    } else {
      PutValue(Buffer, Key.AsUInt64());
    }
    break;
  case dtSingle:
    PutValue(Buffer, Key.AsSingle());
    break;
  case dtFloat:
  case dtCurrency:
    PutValue(Buffer, Key.AsDouble());
    break;
  case dtExtended: {
    const Extended X = Key.AsExtended();
    Buffer.assign(10, 0);
    std::memcpy(Buffer.data(), &X, 10);
    break;
  }
  case dtBCD:
    PutValue(Buffer, Key.AsCurrency().Scaled());
    break;
  case dtFMTBCD:
    PutValue(Buffer, Key.AsBcd());
    break;
  case dtDate:
  case dtTime:
  case dtDateTime:
    PutValue(Buffer, static_cast<double>(Key.AsDateTime()));
    BufferType = dtFloat;
    break;
  case dtSQLTimeStamp:
    PutValue(Buffer, Key.AsSQLTimeStamp());
    break;
  case dtBool:
    // Stored and compared as 16 bits.
    PutValue(Buffer, static_cast<int16_t>(Key.AsBoolean() ? 1 : 0));
    break;
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes: {
    TBytes Bytes;
    if (VarIsStr(Key)) {
      const AnsiString Text = Key.AsAnsiString();
      Bytes.assign(Text.begin(), Text.end());
    } else if (VarIsArray(Key) && (VarType(Key) & varTypeMask) == varByte) {
      for (int I = VarArrayLowBound(Key, 1); I <= VarArrayHighBound(Key, 1); ++I)
        Bytes.push_back(VarArrayGet(Key, I).AsByte());
    } else {
      ConsistencyFailed(SInvalidVType, __LINE__);
    }
    if (Bytes.size() > 0xFFFF)
      ConsistencyFailed(SInvalidDataSize, __LINE__);
    const auto Length = static_cast<uint16_t>(Bytes.size());
    Buffer.resize(sizeof(Length) + Bytes.size());
    std::memcpy(Buffer.data(), &Length, sizeof(Length));
    if (!Bytes.empty())
      std::memcpy(Buffer.data() + sizeof(Length), Bytes.data(), Bytes.size());
    BufferType = dtVarBytes;
    break;
  }
  default:
    throw EConvertError(LoadResString(SCannotConvertType));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Locate

// The key value of field Index out of KeyValues: the value itself for a
// single key (an array included, such as a byte array), else the array's
// element, Null beyond its end.
static Variant KeyValueOf(const Variant& KeyValues, size_t Index, size_t Count) {
  const bool Many = VarIsArray(KeyValues) && VarArrayDimCount(KeyValues) == 1 &&
                    (Count > 1 || VarArrayHighBound(KeyValues, 1) == 0);
  if (!Many)
    return Index == 0 ? KeyValues : Null();
  const int At = VarArrayLowBound(KeyValues, 1) + static_cast<int>(Index);
  return At <= VarArrayHighBound(KeyValues, 1) ? VarArrayGet(KeyValues, At) : Null();
}

namespace {

struct TLocateKey {
  TFieldDesc* Desc = nullptr;
  TSortColumn* Column = nullptr; // the sort column of an indexed key
  Variant Value;
  TBytes Buffer;
  uint16_t Type = dtUnknown;
  bool IsNull = true;
  int OutOfRange = 0;
};

// One search: the keys, the search buffer and the comparisons of the
// indexed and the linear part.
class TLocateSearch {
public:
  TLocateSearch(TData* Data, TRecordBuffer RecBuf, std::vector<TLocateKey>& Keys,
                TCompareOptions Options, std::function<void(TRecordBuffer)> CalcFields)
      : FData(Data), FRecBuf(RecBuf), FKeys(Keys), FOptions(Options),
        FCalcFields(std::move(CalcFields)) {}

  size_t Prefix = 0;

  // The record against the first Prefix keys, in the sort's order: negative
  // when the key sorts before the record.
  int CompareIndexed(bool ReadRecord) {
    if (ReadRecord) {
      FData->GetRecord(FRecBuf);
      if (FCalcFields)
        FCalcFields(FRecBuf);
    }
    auto* MemData = static_cast<TMemData*>(FData);
    for (size_t I = 0; I < Prefix; ++I) {
      const TLocateKey& K = FKeys[I];
      const TCompareOptions SortOptions = MemData->GetSortOptions(*K.Column);
      const bool Invert = SortOptions.Contains(coInvertNullOrder);
      const bool ValueNull = FData->GetNull(K.Desc, FRecBuf);
      int R;
      if (ValueNull || K.IsNull) {
        R = ValueNull == K.IsNull ? 0 : ValueNull ? 1 : -1;
        if (Invert)
          R = -R;
      } else {
        TCompareOptions Options = FOptions;
        if (K.Column->SortType == stBinary)
          Options.Include(coOrdinalCompare);
        R = Compare(K, Options);
      }
      if (K.Column->DescendingOrder)
        R = -R;
      if (R != 0)
        return R;
    }
    return 0;
  }

  // Every key against the record: a null key matches a null value only.
  // Below is set when a key lies below the record's value.
  bool Matches(bool& Below) {
    Below = false;
    for (const TLocateKey& K : FKeys) {
      const bool ValueNull = FData->GetNull(K.Desc, FRecBuf);
      if (K.IsNull || ValueNull) {
        if (K.IsNull != ValueNull)
          return false;
        continue;
      }
      const int R = Compare(K, FOptions);
      if (R != 0) {
        Below = R < 0;
        return false;
      }
    }
    return true;
  }

  // Bisection over record numbers Lo to Hi; the record set is left at the
  // last record compared.
  bool BinaryLocate(int Lo, int Hi) {
    if (Hi < Lo)
      return false;
    FData->SetRecordNo(Lo);
    int R = CompareIndexed(true);
    if (R <= 0)
      return R == 0;
    FData->SetRecordNo(Hi);
    R = CompareIndexed(true);
    if (R >= 0)
      return R == 0;
    while (Hi - Lo > 1) {
      const int Mid = (Lo + Hi) / 2;
      FData->SetRecordNo(Mid);
      R = CompareIndexed(true);
      if (R == 0)
        return true;
      if (R > 0)
        Lo = Mid;
      else
        Hi = Mid;
    }
    return false;
  }

  void Read() {
    if (FCalcFields)
      FCalcFields(FRecBuf);
  }

private:
  // A clamped integer key equal to the value lies beyond it.
  int Compare(const TLocateKey& K, const TCompareOptions& Options) {
    const int R = FData->CompareFieldValue(const_cast<uint8_t*>(K.Buffer.data()), K.Type, K.Desc,
                                           FRecBuf, Options, /*Mapped=*/true);
    return R != 0 ? R : K.OutOfRange;
  }

  TData* FData;
  TRecordBuffer FRecBuf;
  std::vector<TLocateKey>& FKeys;
  TCompareOptions FOptions;
  std::function<void(TRecordBuffer)> FCalcFields;
};

// The keys of a scan that reads every value in place: integer fields of a
// record list whose keys have the field's own code. A record is then tested
// where it lies, without copying it into the search buffer first.
class TInPlaceKeys {
public:
  bool Prepare(TMemData& Data, const std::vector<TLocateKey>& Keys) {
    for (const TLocateKey& K : Keys) {
      TFieldDesc* Desc = K.Desc;
      if (Desc->HasParent() || Desc->FieldDescKind() == fdkCalculated ||
          (!K.IsNull && K.Type != Desc->DataType()) || !Data.ReadsIntegerInPlace(Desc))
        return false;
      TKey Key;
      Key.Offset = static_cast<size_t>(Desc->Offset());
      Key.Indicator = static_cast<size_t>(Data.DataSize() + Desc->FieldNo() - 1);
      Key.DataType = Desc->DataType();
      Key.IsNull = K.IsNull;
      Key.OutOfRange = K.OutOfRange;
      if (!K.IsNull)
        Key.Value = ReadStoredInteger(K.Buffer.data(), Key.DataType);
      FKeys.push_back(Key);
    }
    return true;
  }

  // As TLocateSearch::Matches, over the record's bytes.
  bool Matches(const uint8_t* Rec, bool& Below) const {
    Below = false;
    for (const TKey& K : FKeys) {
      const bool ValueNull = Rec[K.Indicator] == 1;
      if (K.IsNull || ValueNull) {
        if (K.IsNull != ValueNull)
          return false;
        continue;
      }
      const int64_t Value = ReadStoredInteger(Rec + K.Offset, K.DataType);
      const int R = K.Value < Value ? -1 : K.Value > Value ? 1 : K.OutOfRange;
      if (R != 0) {
        Below = R < 0;
        return false;
      }
    }
    return true;
  }

  // Matches of one key that is not null, for a search without a nearest
  // record (Below is not needed): the stored value equals the key's.
  bool OneValue() const { return FKeys.size() == 1 && !FKeys[0].IsNull; }
  // The walk to the first record that MatchesOneValue, with the stored
  // value read in its own width: the code is looked at once, not per record.
  bool WalkToOneValue(TMemData& Data, bool Backward) const {
    const TKey& K = FKeys[0];
    switch (K.DataType) {
    case dtInt8:
      return WalkTo<int8_t>(Data, Backward, K);
    case dtUInt8:
      return WalkTo<uint8_t>(Data, Backward, K);
    case dtInt16:
      return WalkTo<int16_t>(Data, Backward, K);
    case dtUInt16:
      return WalkTo<uint16_t>(Data, Backward, K);
    case dtInt32:
      return WalkTo<int32_t>(Data, Backward, K);
    case dtUInt32:
      return WalkTo<uint32_t>(Data, Backward, K);
    default:
      return WalkTo<int64_t>(Data, Backward, K);
    }
  }

private:
  struct TKey {
    size_t Offset = 0, Indicator = 0;
    uint16_t DataType = 0;
    bool IsNull = true;
    int OutOfRange = 0;
    int64_t Value = 0;
  };

  // T is the stored type of K's code (ReadStoredInteger's widths).
  // Out of line: inside LocateRecord the walk's values would share the
  // registers of all its other ways, and go to the stack.
  template <typename T>
  [[gnu::noinline]] static bool WalkTo(TMemData& Data, bool Backward, const TKey& K) {
    if (K.OutOfRange != 0) // no stored value equals a key outside the type
      return Data.WalkRecords(Backward, [](const uint8_t*) { return false; });
    const T Want = static_cast<T>(K.Value);
    const size_t Offset = K.Offset;
    const size_t Indicator = K.Indicator;
    return Data.WalkRecords(Backward, [Want, Offset, Indicator](const uint8_t* Rec) {
      T Value;
      std::memcpy(&Value, Rec + Offset, sizeof Value);
      return Value == Want && Rec[Indicator] != 1;
    });
  }

  std::vector<TKey> FKeys;
};

} // namespace

bool TMemDataSet::LocateRecord(const std::vector<TFieldDesc*>& KeyFields, const Variant& KeyValues,
                               TLocateExOptions Options, bool SavePos) {
  if (KeyFields.empty())
    return false;
  CheckBrowseMode();
  CursorPosChanged();
  UpdateCursorPos();
  TCompareOptions CompareOptions;
  if (Options.Contains(lxCaseInsensitive))
    CompareOptions.Include(coCaseInsensitive);
  if (Options.Contains(lxPartialKey))
    CompareOptions.Include(coPartialKey);
  if (Options.Contains(lxPartialCompare))
    CompareOptions.Include(coPartialCompare);
  CheckData(__LINE__);
  TRecordBuffer RecBuf = TempBuffer();
  ReleaseBufferRef(RecBuf, false);
  FDisableResync = true;
  auto Done = ScopeFinally([this] {
    FDisableResync = false;
    if (FDataWasChanged)
      DataChanged();
  });
  TRecBookmark Saved;
  FData->GetBookmark(&Saved);
  auto RestorePosition = [&] {
    if (!(FData->GetBOF() && FData->GetEOF()))
      FData->SetToBookmark(&Saved);
  };

  // The keys; those on the leading sort columns move to the front.
  std::vector<TLocateKey> Keys(KeyFields.size());
  bool NeedCalc = false;
  for (size_t I = 0; I < KeyFields.size(); ++I) {
    Keys[I].Desc = KeyFields[I];
    Keys[I].Value = KeyValueOf(KeyValues, I, KeyFields.size());
    if (KeyFields[I]->FieldDescKind() == fdkCalculated)
      NeedCalc = true;
  }
  TLocateSearch Search(FData.get(), RecBuf, Keys, CompareOptions,
                       NeedCalc ? std::function<void(TRecordBuffer)>(
                                      [this](TRecordBuffer Buffer) { GetCalcFields(Buffer); })
                                : nullptr);
  auto* MemData = dynamic_cast<TMemData*>(FData.get());
  if (MemData && !Options.Contains(lxPartialKey) && !Options.Contains(lxNearest) &&
      !Options.Contains(lxPartialCompare))
    for (int I = 0; I < MemData->IndexFieldCount(); ++I) {
      TSortColumn* Column = MemData->GetIndexField(I);
      if ((Column->SortType == stCaseInsensitive) != Options.Contains(lxCaseInsensitive))
        break;
      size_t At = Search.Prefix;
      while (At < Keys.size() && Keys[At].Desc != Column->FieldDesc)
        ++At;
      if (At == Keys.size())
        break;
      std::swap(Keys[Search.Prefix], Keys[At]);
      Keys[Search.Prefix++].Column = Column;
    }
  // A text key that does not parse as its indexed column's type leaves the
  // index aside: every key is then compared as given.
  bool Prepared = true;
  try {
    for (size_t I = 0; I < Keys.size(); ++I) {
      TLocateKey& K = Keys[I];
      K.IsNull = !VariantToKeyBuffer(K.Value, K.Buffer, /*ConvertStrings=*/I < Search.Prefix,
                                     K.Desc->DataType(), K.Type, K.OutOfRange);
    }
  } catch (const Exception&) {
    Prepared = false;
  }
  if (!Prepared) {
    Search.Prefix = 0;
    for (TLocateKey& K : Keys)
      K.IsNull = !VariantToKeyBuffer(K.Value, K.Buffer, /*ConvertStrings=*/false,
                                     K.Desc->DataType(), K.Type, K.OutOfRange);
  }

  const bool Up = Options.Contains(lxUp);
  const size_t Prefix = Search.Prefix;
  int Lo = 1;
  int Hi = FData->GetRecordCount();
  if (Options.Contains(lxNext)) {
    if (Prefix > 0) {
      FData->GetNextRecord(RecBuf);
      if (FData->GetEOF()) {
        RestorePosition();
        return false;
      }
    }
    Lo = FData->GetRecordNo();
  }
  if (Up) {
    if (Prefix > 0)
      FData->GetPriorRecord(RecBuf);
    Hi = FData->GetRecordNo();
  }

  bool Found = false;
  if (Prefix > 0) {
    int Count = 0;
    MemData->PrepareRecNoCache(Count);
    if (Count < Hi)
      Hi = Count;
    Found = Search.BinaryLocate(Lo, Hi);
    // To the first match in record order (the last with lxUp).
    if (Found && !Up) {
      while (FData->GetRecordNo() > Lo) {
        FData->GetPriorRecord(RecBuf);
        if (FData->GetBOF())
          break;
        Search.Read();
        if (Search.CompareIndexed(false) != 0) {
          if (Prefix == Keys.size())
            FData->GetNextRecord(RecBuf);
          break;
        }
      }
    } else if (Found) {
      while (FData->GetRecordNo() < Hi) {
        FData->GetNextRecord(RecBuf);
        if (FData->GetEOF()) {
          if (Prefix == Keys.size())
            FData->GetPriorRecord(RecBuf);
          break;
        }
        Search.Read();
        if (Search.CompareIndexed(false) != 0) {
          if (Prefix == Keys.size())
            FData->GetPriorRecord(RecBuf);
          break;
        }
      }
    }
  }

  if (Prefix == 0 || (Prefix < Keys.size() && Found)) {
    const bool Nearest = Options.Contains(lxNearest);
    bool ExamineCurrent = Found;
    Found = false;
    if (!Options.Contains(lxNext) && !Up && Prefix == 0)
      FData->SetToBegin();
    TInPlaceKeys InPlace;
    const bool Walk = MemData && !NeedCalc && InPlace.Prepare(*MemData, Keys);
    for (;;) {
      if (Walk && !ExamineCurrent) {
        const bool Stopped = InPlace.OneValue() && !Nearest
                                 ? InPlace.WalkToOneValue(*MemData, Up)
                                 : MemData->WalkRecords(Up, [&](const uint8_t* Rec) {
                                     bool Below;
                                     return InPlace.Matches(Rec, Below) || (Below && Nearest);
                                   });
        if (Stopped)
          FData->GetRecord(RecBuf);
        Found = Stopped || Nearest;
        break;
      }
      if (ExamineCurrent)
        FData->GetRecord(RecBuf);
      else if (Up)
        FData->GetPriorRecord(RecBuf);
      else
        FData->GetNextRecord(RecBuf);
      ExamineCurrent = false;
      if (FData->GetBOF() || FData->GetEOF()) {
        Found = Nearest;
        break;
      }
      Search.Read();
      bool Below;
      if (Search.Matches(Below) || (Below && Nearest)) {
        Found = true;
        break;
      }
    }
  }
  if (SavePos || !Found)
    RestorePosition();
  return Found;
}

bool TMemDataSet::LocateByFieldNames(const String& KeyFields, const Variant& KeyValues,
                                     bool SavePos, TLocateExOptions Options) {
  CheckActive();
  CheckData(__LINE__);
  std::vector<TFieldDesc*> Fields;
  size_t Start = 0;
  while (Start <= KeyFields.size()) {
    size_t End = KeyFields.find(u';', Start);
    if (End == String::npos)
      End = KeyFields.size();
    const String Name = Trim(StringView(KeyFields).substr(Start, End - Start));
    if (!Name.empty())
      Fields.push_back(FData->FieldByName(Name));
    Start = End + 1;
  }
  return LocateRecord(Fields, KeyValues, Options, SavePos);
}

bool TMemDataSet::LocateByFields(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                                 bool SavePos, TLocateExOptions Options) {
  std::vector<TFieldDesc*> Fields;
  for (TField* Field : KeyFields)
    if (Field)
      Fields.push_back(GetFieldDesc(Field));
  return LocateRecord(Fields, KeyValues, Options, SavePos);
}

bool TMemDataSet::Locate(const String& KeyFields, const Variant& KeyValues,
                         TLocateOptions Options) {
  DoBeforeScroll();
  const bool Found =
      LocateByFieldNames(KeyFields, KeyValues, /*SavePos=*/false, LocateOptionsToEx(Options));
  if (Found) {
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
  }
  return Found;
}

bool TMemDataSet::Locate(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                         TLocateOptions Options) {
  DoBeforeScroll();
  const bool Found =
      LocateByFields(KeyFields, KeyValues, /*SavePos=*/false, LocateOptionsToEx(Options));
  if (Found) {
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
  }
  return Found;
}

// A nearest result at the end of the data shows the window around the last
// record.
static void ShowLocated(TMemDataSet* DataSet, TData* Data) {
  if (Data->GetBOF() || Data->GetEOF())
    DataSet->Resync(TResyncMode());
  else
    DataSet->Resync(TResyncMode{rmExact, rmCenter});
}

bool TMemDataSet::LocateEx(const String& KeyFields, const Variant& KeyValues,
                           TLocateExOptions Options) {
  DoBeforeScroll();
  const bool Found = LocateByFieldNames(KeyFields, KeyValues, /*SavePos=*/false, Options);
  if (Found) {
    ShowLocated(this, FData.get());
    DoAfterScroll();
  }
  return Found;
}

bool TMemDataSet::LocateEx(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                           TLocateExOptions Options) {
  DoBeforeScroll();
  const bool Found = LocateByFields(KeyFields, KeyValues, /*SavePos=*/false, Options);
  if (Found) {
    ShowLocated(this, FData.get());
    DoAfterScroll();
  }
  return Found;
}

// The found record stays in the temporary buffer, where the values are
// read; the data set does not move.
Variant TMemDataSet::Lookup(const String& KeyFields, const Variant& KeyValues,
                            const String& ResultFields) {
  Variant Result = Null();
  if (Active() && Filtered()) {
    const TBookmark Mark = GetBookmark();
    CheckBrowseMode();
    CursorPosChanged();
    UpdateCursorPos();
    FData->FilterUpdated();
    Resync(TResyncMode());
    if (!Mark.empty() && BookmarkValid(Mark))
      GotoBookmark(Mark);
    else
      First();
  }
  if (!LocateByFieldNames(KeyFields, KeyValues, /*SavePos=*/true, TLocateExOptions()))
    return Result;
  CalculateFields(TempBuffer());
  const TDataSetState Saved = EnterTempState(dsCalcFields);
  auto Restore = ScopeExit([&] { LeaveTempState(Saved); });
  Result = FieldValues(ResultFields);
  return Result;
}

} // namespace renovo
