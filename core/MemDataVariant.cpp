// core/MemDataVariant.cpp - the record set's values as Variants: reading a
// field buffer into a Variant and storing a Variant into one, with the
// conversions, rounding and size checks of each data type.
#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/CRTimeStamp.h"
#include "core/MemData.h"
#include "core/MemDataPrivate.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace renovo {

// ---------------------------------------------------------------------------
// Record sets: values as Variants

void RaiseCannotConvert() {
  throw EConvertError(LoadResString(SCannotConvertType));
}

[[noreturn]] static void RaiseCannotConvertType(uint16_t DataType) {
  throw EConvertError(LoadResString(SCannotConvertType) + u" " + IntToStr(DataType));
}

// Caller errors the record engine treats as its own bugs: they hold in
// every build, since the write behind them would overrun the record.
[[noreturn]] static void FailAssertion(const String& Text) {
  AssertionFailed(StringToUtf8(Text).c_str(), __FILE__, __LINE__);
}

static bool IsIntegerKind(TVarType Kind) {
  return Kind == varSmallint || Kind == varInteger || (Kind >= varShortInt && Kind <= varUInt64);
}

static bool IsFloatKind(TVarType Kind) {
  return Kind == varSingle || Kind == varDouble || Kind == varCurrency;
}

static bool IsNumericKind(TVarType Kind) {
  return IsIntegerKind(Kind) || IsFloatKind(Kind);
}

static bool IsTextKind(TVarType Kind) {
  return Kind == varOleStr || Kind == varString || Kind == varUString;
}

// A by-reference Variant of a scalar or text kind, or of a Variant, as the
// value it points at; any other Variant as it is (a bare object pointer
// then converts to nothing).
static Variant Dereferenced(const Variant& V) {
  if (!VarIsByRef(V) || !V.RefPointer())
    return V;
  const TVarType Base = V.VType() & varTypeMask;
  if (Base == varVariant)
    return *static_cast<const Variant*>(V.RefPointer());
  const bool Scalar = (Base >= varSmallint && Base <= varDate) || Base == varBoolean ||
                      (Base >= varShortInt && Base <= varUInt64);
  return Scalar || IsTextKind(Base) ? VarAsType(V, Base) : V;
}

// The element count of a byte array, which Value must be.
static int ByteArrayCount(const Variant& Value) {
  if (Value.VType() != (varArray | varByte))
    FailAssertion(LoadResString(SInvalidVType));
  return VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1;
}

void CopyByteArray(const Variant& Value, void* Dest, int Count) {
  if (Count <= 0)
    return;
  // Locking counts inside the array's block and changes no value.
  auto& Array = const_cast<Variant&>(Value);
  const void* Bytes = VarArrayLock(Array);
  auto Unlock = ScopeExit([&] { VarArrayUnlock(Array); });
  std::memcpy(Dest, Bytes, static_cast<size_t>(Count));
}

// A byte array of bounds 0 to Count - 1 holding Count bytes of Source.
static Variant MakeByteArray(const void* Source, int Count) {
  Variant Result = VarArrayCreate(0, Count - 1, varByte);
  if (Count > 0) {
    void* Dest = VarArrayLock(Result);
    std::memcpy(Dest, Source, static_cast<size_t>(Count));
    VarArrayUnlock(Result);
  }
  return Result;
}

// The length of zero-terminated text of at most MaxLen units.
template <typename C>
static size_t BoundedLength(const C* Text, size_t MaxLen) {
  size_t Len = 0;
  while (Len < MaxLen && Text[Len] != 0)
    ++Len;
  return Len;
}

template <typename C>
static size_t TrimmedLength(const C* Text, size_t Len) {
  while (Len > 0 && Text[Len - 1] == C(' '))
    --Len;
  return Len;
}

template <typename T>
static void WriteValue(void* Buf, T Value) {
  std::memcpy(Buf, &Value, sizeof(T));
}

// The blob a slot holds; a slot without one fails the check every blob
// operation makes.
static TBlob* SlotBlob(const void* DataBuf) {
  auto* Blob = dynamic_cast<TBlob*>(TData::GetObjectFromBuf(DataBuf));
  if (!Blob)
    throw EBlobError(LoadResString(SInvalidBlob));
  return Blob;
}

void TData::GetDataAsVariant(void* DataBuf, uint16_t DataType, uint16_t, uint16_t FieldLength,
                             bool HasParent, bool IsFixed, Variant& Value, bool UseRollback) {
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (DataType) {
  case dtAStr:
  case dtExtAStr:
  case dtGuid: {
    const char* Text = DataType == dtExtAStr ? static_cast<const char*>(ReadSlot(DataBuf))
                                             : static_cast<const char*>(DataBuf);
    size_t Len = 0;
    if (Text)
      Len = DataType == dtAStr   ? BoundedLength(Text, FieldLength)
            : DataType == dtGuid ? BoundedLength(Text, SizeOfGuidText - 1)
                                 : std::strlen(Text);
    if (DataType == dtGuid) {
      Value = Len ? AnsiString(Text, Len) : AnsiString("{00000000-0000-0000-0000-000000000000}");
      break;
    }
    if (Trim)
      Len = TrimmedLength(Text, Len);
    Value = AnsiString(Text ? Text : "", Len);
    break;
  }
  case dtWStr:
  case dtExtWStr: {
    const Char* Text = DataType == dtExtWStr ? static_cast<const Char*>(ReadSlot(DataBuf))
                                             : static_cast<const Char*>(DataBuf);
    size_t Len = 0;
    if (Text)
      Len = DataType == dtWStr ? BoundedLength(Text, FieldLength)
                               : static_cast<size_t>(WideStrLength(Text));
    if (Trim)
      Len = TrimmedLength(Text, Len);
    Value = Variant::FromOleStr(Text ? StringView(Text, Len) : StringView());
    break;
  }
  case dtInt8:
    Value = ReadValue<int8_t>(DataBuf);
    break;
  case dtInt16:
    Value = ReadValue<int16_t>(DataBuf);
    break;
  case dtInt32:
    Value = ReadValue<int32_t>(DataBuf);
    break;
  case dtInt64:
    Value = static_cast<long long>(ReadValue<int64_t>(DataBuf));
    break;
  case dtUInt8:
    Value = ReadValue<uint8_t>(DataBuf);
    break;
  case dtUInt16:
    Value = ReadValue<uint16_t>(DataBuf);
    break;
  case dtUInt32:
    Value = ReadValue<uint32_t>(DataBuf);
    break;
  case dtUInt64:
    Value = static_cast<unsigned long long>(ReadValue<uint64_t>(DataBuf));
    break;
  case dtSingle:
    Value = static_cast<double>(ReadValue<float>(DataBuf));
    break;
  case dtFloat:
  case dtCurrency:
    Value = ReadValue<double>(DataBuf);
    break;
  case dtExtended: {
    Extended X = 0;
    std::memcpy(&X, DataBuf, 10);
    Value = static_cast<double>(X);
    break;
  }
  case dtBCD:
    Value = Currency::FromScaled(ReadValue<int64_t>(DataBuf));
    break;
  case dtFMTBCD:
    Value = VarFMTBcdCreate(ReadValue<TBcd>(DataBuf));
    break;
  case dtDate: {
    int32_t Day;
    DataClass()->GetDateFromBuf(DataBuf, &Day, HasParent, dfDate);
    Value = Variant::FromDate(static_cast<TDateTime>(Day - DateDelta));
    break;
  }
  case dtTime: {
    int32_t MSecs;
    DataClass()->GetDateFromBuf(DataBuf, &MSecs, HasParent, dfTime);
    Value = Variant::FromDate(static_cast<TDateTime>(MSecs) / MSecsPerDay);
    break;
  }
  case dtDateTime: {
    double MSecs;
    DataClass()->GetDateFromBuf(DataBuf, &MSecs, HasParent, dfMSecs);
    Value = Variant::FromDate(
        TimeStampToDateTimeChecked(MSecsToTimeStamp(static_cast<int64_t>(std::round(MSecs)))));
    break;
  }
  case dtSQLTimeStamp:
    Value = VarSQLTimeStampCreate(ReadValue<TSQLTimeStamp>(DataBuf));
    break;
  case dtSQLTimeStampOffset:
    Value = VarSQLTimeStampOffsetCreate(ReadValue<TSQLTimeStampOffset>(DataBuf));
    break;
  case dtBool:
    Value = ReadValue<int16_t>(DataBuf) != 0;
    break;
  case dtBytes:
    Value = MakeByteArray(DataBuf, FieldLength);
    break;
  case dtVarBytes: {
    // The slot holds Length + 2 bytes: a longer count is not the slot's.
    const int Count = std::min<int>(ReadWord(DataBuf), FieldLength);
    Value = MakeByteArray(static_cast<const uint8_t*>(DataBuf) + 2, Count);
    break;
  }
  case dtExtVarBytes: {
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(DataBuf));
    Value = Heap ? MakeByteArray(Heap + 2, ReadWord(Heap)) : MakeByteArray(nullptr, 0);
    break;
  }
  case dtBlob:
  case dtMemo:
  case dtWideMemo: {
    auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(DataBuf));
    if (!Blob) {
      Value = Null();
      break;
    }
    const bool Switch = UseRollback && !Blob->UseRollback() && Blob->CanRollback();
    if (Switch)
      Blob->SetUseRollback(true);
    auto Back = ScopeExit([&] {
      if (Switch)
        Blob->SetUseRollback(false);
    });
    if (Blob->IsNull())
      Value = Null();
    else if (DataType == dtBlob)
      Value = [&] {
        const TBytes Bytes = Blob->AsBytes();
        return MakeByteArray(Bytes.data(), static_cast<int>(Bytes.size()));
      }();
    else if (DataType == dtMemo)
      Value = Blob->AsString();
    else
      Value = Variant::FromOleStr(Blob->AsWideString());
    break;
  }
  case dtVariant: {
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(DataBuf));
    Value = Obj ? Obj->Value() : Variant();
    break;
  }
  default:
    RaiseCannotConvertType(DataType);
  }
}

void TData::GetFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value, bool UseRollback) {
  if (GetNull(Field, RecBuf)) {
    Value = Null();
    return;
  }
  uint16_t DataType;
  bool IsBlank;
  bool NativeBuffer;
  void* Buf = GetFieldBuf(RecBuf, Field, DataType, IsBlank, NativeBuffer);
  if (!Buf) {
    Value = Null(); // a child field without its object
    return;
  }
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buf);
  });
  GetDataAsVariant(Buf, Field->DataType(), Field->SubDataType(), Field->Length(),
                   Field->HasParent(), Field->Fixed(), Value, UseRollback);
}

// The in-record code of a heap code, for a buffer that holds values in place.
static uint16_t FlatDataType(uint16_t DataType) {
  switch (DataType) {
  case dtExtAStr:
    return dtAStr;
  case dtExtWStr:
    return dtWStr;
  case dtExtVarBytes:
    return dtVarBytes;
  default:
    return DataType;
  }
}

void TData::GetMappedFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value,
                                    bool UseRollback, bool FlatRecBuf) {
  if (FlatRecBuf) {
    GetDataAsVariant(RecBuf, FlatDataType(Field->MappedDataType()), Field->SubDataType(),
                     Field->Length(), Field->HasParent(), Field->Fixed(), Value, UseRollback);
    return;
  }
  if (GetNull(Field, RecBuf)) {
    Value = Null();
    return;
  }
  uint16_t DataType;
  uint16_t FieldLength;
  bool HasParent;
  bool IsFixed;
  bool IsBlank;
  bool NativeBuffer;
  void* Buf = GetMappedFieldBuf(RecBuf, Field, DataType, FieldLength, HasParent, IsFixed, IsBlank,
                                NativeBuffer);
  if (!Buf) {
    Value = Null();
    return;
  }
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(Buf);
  });
  GetDataAsVariant(Buf, DataType, Field->SubDataType(), FieldLength, HasParent, IsFixed, Value,
                   UseRollback);
}

// The integer a text gives an integer field: decimal integer text, its
// parse error otherwise.
static int64_t ParseInteger(const Variant& V) {
  return StrToInt64(V.AsString());
}

// Value as a signed (Unsigned false) or unsigned integer for the integer
// codes 8, 9, 10, 12 and 13: numeric Variants by the Variant conversion
// (Convert), text parsed as a decimal integer and put through the same
// range check; any other kind cannot be converted.
template <typename T, typename C>
static T IntegerFor(const Variant& V, C Convert) {
  const TVarType Kind = V.VType();
  if (IsNumericKind(Kind))
    return Convert(V);
  if (IsTextKind(Kind))
    return Convert(Variant(static_cast<long long>(ParseInteger(V))));
  RaiseCannotConvert();
}

// Stores Value rounded to Scale unless it comes from the database.
static double Rounded(double Value, uint16_t Scale, bool IsDatabaseValue) {
  return IsDatabaseValue ? Value : RoundFloatToScale(Scale, Value);
}

void TData::PutDataAsVariant(void* DataBuf, uint16_t DataType, int DataSize, uint16_t Len,
                             uint16_t Scale, bool HasParent, const Variant& Value,
                             bool IsDatabaseValue) {
  if (DataType == dtVariant) {
    // The value itself, a by-reference Variant as such.
    auto* Obj = static_cast<TVariantObject*>(GetObjectFromBuf(DataBuf));
    if (!Obj) {
      Obj = new TVariantObject();
      WriteSlot(DataBuf, Obj->GCHandle()); // the record's reference
    }
    Obj->SetValue(Value);
    return;
  }
  const Variant V = Dereferenced(Value);
  const TVarType Kind = V.VType();
  switch (DataType) {
  case dtAStr:
  case dtGuid: {
    const AnsiString Text = V.AsAnsiString();
    CopyAnsiL(static_cast<char*>(DataBuf), Text.c_str(), DataSize - 1);
    break;
  }
  case dtExtAStr: {
    const AnsiString Text = V.AsAnsiString();
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, FStringHeap->AllocStr(Text.c_str()));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtWStr: {
    const String Text = V.AsString();
    CopyWideStrL(static_cast<Char*>(DataBuf), Text.c_str(), DataSize / 2 - 1);
    break;
  }
  case dtExtWStr: {
    const String Text = V.AsString();
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, FStringHeap->AllocWideStr(Text.c_str()));
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtInt8:
  case dtUInt8: {
    const int16_t N = DataType == dtInt8 ? V.AsShortInt() : V.AsByte();
    if (DataSize == 1)
      WriteValue(DataBuf, static_cast<uint8_t>(N));
    else if (DataSize == 2)
      WriteValue(DataBuf, N);
    else
      AssertionFailed(nullptr, __FILE__, __LINE__);
    break;
  }
  case dtInt16:
    WriteValue(DataBuf, IntegerFor<int16_t>(V, [](const Variant& X) { return X.AsSmallInt(); }));
    break;
  case dtUInt16:
    WriteValue(DataBuf, IntegerFor<uint16_t>(V, [](const Variant& X) { return X.AsWord(); }));
    break;
  case dtInt32:
    WriteValue(DataBuf, IntegerFor<int32_t>(V, [](const Variant& X) { return X.AsInteger(); }));
    break;
  case dtUInt32:
    WriteValue(DataBuf, IntegerFor<uint32_t>(V, [](const Variant& X) { return X.AsLongWord(); }));
    break;
  case dtInt64:
    WriteValue(DataBuf, IntegerFor<int64_t>(V, [](const Variant& X) { return X.AsInt64(); }));
    break;
  case dtUInt64:
    if (IsNumericKind(Kind))
      WriteValue(DataBuf, V.AsUInt64());
    else if (IsTextKind(Kind))
      WriteValue(DataBuf, StrToUInt64(V.AsString()));
    else
      RaiseCannotConvert();
    break;
  case dtSingle:
  case dtFloat:
  case dtExtended:
  case dtCurrency: {
    Extended X;
    if (IsIntegerKind(Kind))
      X = V.AsExtended();
    else if (IsFloatKind(Kind))
      X = Rounded(V.AsDouble(), Scale, IsDatabaseValue);
    else if (IsTextKind(Kind))
      X = Rounded(static_cast<double>(StrToFloat(V.AsString())), Scale, IsDatabaseValue);
    else
      RaiseCannotConvert();
    if (DataType == dtSingle) {
      // The Variant conversion refuses a value beyond the Single range.
      WriteValue(DataBuf, Variant(static_cast<double>(X)).AsSingle());
    } else if (DataType == dtExtended) {
      std::memcpy(DataBuf, &X, 10);
    } else {
      WriteValue(DataBuf, static_cast<double>(X));
    }
    break;
  }
  case dtBCD:
    WriteValue(DataBuf, V.AsCurrency().Scaled());
    break;
  case dtFMTBCD:
    WriteValue(DataBuf, VarIsFMTBcd(V) ? VarToBcd(V) : StrToBcd(VarToStr(V)));
    break;
  case dtDate:
  case dtTime:
  case dtDateTime: {
    const TDateTime Date = V.AsDateTime();
    DataClass()->PutDateToBuf(DataBuf, &Date, HasParent, dfDateTime);
    break;
  }
  case dtSQLTimeStamp:
    WriteValue(DataBuf, V.AsSQLTimeStamp());
    break;
  case dtSQLTimeStampOffset:
    WriteValue(DataBuf, V.AsSQLTimeStampOffset());
    break;
  case dtBool: {
    int16_t Stored;
    if (IsNumericKind(Kind)) {
      const int64_t N = V.AsInt64();
      // A value the 16 bits cannot hold is stored as True, never cut to 0.
      Stored = N >= INT16_MIN && N <= INT16_MAX ? static_cast<int16_t>(N) : int16_t(1);
    } else if (Kind == varBoolean) {
      Stored = V.AsBoolean() ? 1 : 0;
    } else if (IsTextKind(Kind)) {
      Stored = StrToBool(V.AsString()) ? 1 : 0;
    } else {
      RaiseCannotConvert();
    }
    WriteValue(DataBuf, Stored);
    break;
  }
  case dtBytes: {
    const int Count = ByteArrayCount(V);
    if (Count != Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    CopyByteArray(V, DataBuf, Count);
    break;
  }
  case dtVarBytes: {
    const int Count = ByteArrayCount(V);
    if (Count > Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    WriteWord(DataBuf, static_cast<uint16_t>(Count));
    CopyByteArray(V, static_cast<uint8_t*>(DataBuf) + 2, Count);
    break;
  }
  case dtExtVarBytes: {
    const int Count = ByteArrayCount(V);
    // The count word holds no more, and a read gives at most Len bytes.
    if (Count > Len)
      FailAssertion(LoadResString(SInvalidDataSize));
    auto* Heap = static_cast<uint8_t*>(FStringHeap->NewBuf(Count + 2));
    WriteWord(Heap, static_cast<uint16_t>(Count));
    CopyByteArray(V, Heap + 2, Count);
    void* Old = ReadSlot(DataBuf);
    WriteSlot(DataBuf, Heap);
    FStringHeap->DisposeBuf(Old);
    break;
  }
  case dtBlob:
  case dtMemo: {
    TBlob* Blob = SlotBlob(DataBuf);
    if (DataType == dtBlob && Kind == (varArray | varByte)) {
      // What GetDataAsVariant gives for a blob comes back as its bytes.
      TBytes Bytes(static_cast<size_t>(ByteArrayCount(V)));
      CopyByteArray(V, Bytes.data(), static_cast<int>(Bytes.size()));
      Blob->SetAsBytes(Bytes);
    } else {
      Blob->SetAsAnsiString(V.AsAnsiString());
    }
    break;
  }
  case dtWideMemo:
    SlotBlob(DataBuf)->SetAsWideString(V.AsString());
    break;
  default:
    RaiseCannotConvert();
  }
}

void TData::PutFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                              bool IsDatabaseValue) {
  if (VarIsNull(Value) || VarIsEmpty(Value)) {
    SetNull(Field, RecBuf, true);
    SetChanged(Field, RecBuf, true);
    return;
  }
  if (Field->HasParent()) {
    PutChildFieldAsVariant(Field, RecBuf, Value, IsDatabaseValue);
  } else {
    PutDataAsVariant(At(RecBuf, Field->Offset()), Field->DataType(), Field->Size(), Field->Length(),
                     Field->Scale(), /*HasParent=*/false, Value, IsDatabaseValue);
    SetNull(Field, RecBuf, false);
  }
  SetChanged(Field, RecBuf, true);
}

// A child value lives in its parent object, and the buffer that locates it
// may be the object's copy: converting into that buffer alone would lose
// the value. It is converted into a value of its own and handed to the
// object. A blob is shared: it takes the text in place, and the object is
// told the attribute holds it.
void TData::PutChildFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                                   bool IsDatabaseValue) {
  if (Field->IsBlob()) {
    uint16_t DataType;
    bool IsBlank;
    bool NativeBuffer;
    void* Buf = GetFieldBuf(RecBuf, Field, DataType, IsBlank, NativeBuffer);
    if (!Buf)
      return; // no parent object to hold the value
    auto FreeCopy = ScopeExit([&] {
      if (!NativeBuffer)
        Marshal::FreeHGlobal(Buf);
    });
    PutDataAsVariant(Buf, Field->DataType(), Field->Size(), Field->Length(), Field->Scale(),
                     /*HasParent=*/true, Value, IsDatabaseValue);
    PutChildField(Field, RecBuf, Buf);
    return;
  }
  const size_t Size = static_cast<size_t>(std::max(Field->Size(), SizeOfHandle));
  std::vector<uint8_t> Temp(Size, 0);
  void* Buf = Temp.data();
  auto FreeValue = ScopeExit([&] {
    // The object keeps its own copy of a heap string or a Variant.
    if (IsHeapString(Field->DataType())) {
      FStringHeap->DisposeBuf(ReadSlot(Buf));
    } else if (Field->DataType() == dtVariant) {
      if (TSharedObject* Obj = GetObjectFromBuf(Buf))
        Obj->Release(); // the temporary value's reference
    }
  });
  PutDataAsVariant(Buf, Field->DataType(), Field->Size(), Field->Length(), Field->Scale(),
                   /*HasParent=*/true, Value, IsDatabaseValue);
  PutChildField(Field, RecBuf, Buf);
}

} // namespace renovo
