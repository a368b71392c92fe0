// core/MemDataCompare.cpp - comparison of field values and records: sort
// options, text, number, date and binary comparison within their tolerances.
#include "core/Blobs.h"
#include "core/CRTimeStamp.h"
#include "core/MemData.h"
#include "core/MemDataPrivate.h"
#include "core/MemUtils.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"
#include "rtl/DateText.h"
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
// Record sets: value comparison
//
// Every comparison answers -1, 0 or 1 with the sign of (value or first
// record) minus (field or second record).

template <typename T>
static int Sign(T A, T B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

static int SignOf(int Value) {
  return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Floats within a positive tolerance are equal.
template <typename T>
static int CompareWithin(T A, T B, T Epsilon) {
  if (Epsilon > 0 && std::fabs(A - B) <= Epsilon)
    return 0;
  return Sign(A, B);
}

TCompareOptions GetSortOptions(TSortType SortType) {
  switch (SortType) {
  case stCaseInsensitive:
    return {coCaseInsensitive};
  case stBinary:
    return {coOrdinalCompare};
  default:
    return {};
  }
}

int TData::CompareAnsiPChar(const char* S1, const char* S2, const TCompareOptions& Options) {
  return CompareAnsiStr(AnsiString(S1 ? S1 : ""), AnsiString(S2 ? S2 : ""), Options);
}

int TData::CompareAnsiStr(const AnsiString& S1, const AnsiString& S2,
                          const TCompareOptions& Options) {
  if (Options.Contains(coOrdinalCompare)) {
    // Bytes as unsigned values.
    const size_t N = std::min(S1.size(), S2.size());
    const int R = std::memcmp(S1.data(), S2.data(), N);
    return R != 0 ? SignOf(R) : Sign(S1.size(), S2.size());
  }
  return LocaleCompare(AnsiToString(S1), AnsiToString(S2), Options.Contains(coCaseInsensitive));
}

int TData::CompareWideStrPrefix(const String& S1, const String& S2,
                                const TCompareOptions& Options) {
  const String Prefix = S2.substr(0, S1.size());
  if (Options.Contains(coOrdinalCompare))
    return CompareWideStr(S1, Prefix, Options);
  return LocaleCompare(S1, Prefix, Options.Contains(coCaseInsensitive));
}

int TData::CompareWideStr(const String& S1, const String& S2, const TCompareOptions& Options) {
  return LocaleCompare(S1, S2, Options.Contains(coCaseInsensitive),
                       Options.Contains(coOrdinalCompare));
}

int TData::CompareAnsiStrEx(const AnsiString& S1, const AnsiString& S2,
                            const TCompareOptions& Options) {
  if (Options.Contains(coPartialCompare)) {
    if (Options.Contains(coCaseInsensitive))
      return AnsiUpperCase(AnsiToString(S2)).find(AnsiUpperCase(AnsiToString(S1))) != String::npos
                 ? 0
                 : 1;
    return S2.find(S1) != AnsiString::npos ? 0 : 1;
  }
  if (Options.Contains(coPartialKey)) {
    const size_t N = S1.empty() ? S2.size() : S1.size();
    if (S2.size() < N)
      return 1;
    return CompareAnsiStr(S1, S2.substr(0, N), Options);
  }
  return CompareAnsiStr(S1, S2, Options);
}

int TData::CompareWideStrEx(const String& S1, const String& S2, const TCompareOptions& Options) {
  if (IsWin9xPlatform)
    return CompareAnsiStrEx(StringToAnsi(S1), StringToAnsi(S2), Options);
  if (Options.Contains(coPartialCompare)) {
    if (Options.Contains(coCaseInsensitive))
      return AnsiUpperCase(S2).find(AnsiUpperCase(S1)) != String::npos ? 0 : 1;
    return S2.find(S1) != String::npos ? 0 : 1;
  }
  if (Options.Contains(coPartialKey)) {
    if (S2.size() < S1.size())
      return 1;
    return CompareWideStrPrefix(S1, S2, Options);
  }
  return CompareWideStr(S1, S2, Options);
}

int TData::CompareBinary(const void* Buf1, int Len1, const TCompareOptions& Options, int Len2,
                         const void* Buf2) {
  const auto* B1 = static_cast<const uint8_t*>(Buf1);
  const auto* B2 = static_cast<const uint8_t*>(Buf2);
  Len1 = std::max(Len1, 0);
  Len2 = std::max(Len2, 0);
  if (Options.Contains(coPartialCompare)) {
    if (Len1 > Len2)
      return 1;
    for (int At = 0; At <= Len2 - Len1; ++At)
      if (Len1 == 0 || std::memcmp(B1, B2 + At, static_cast<size_t>(Len1)) == 0)
        return 0;
    return 1;
  }
  if (Options.Contains(coPartialKey)) {
    if (Len1 > Len2)
      return 1;
    return Len1 ? SignOf(std::memcmp(B1, B2, static_cast<size_t>(Len1))) : 0;
  }
  const int N = std::min(Len1, Len2);
  const int R = N ? std::memcmp(B1, B2, static_cast<size_t>(N)) : 0;
  return R != 0 ? SignOf(R) : Sign(Len1, Len2);
}

static bool IsStringCode(uint16_t DataType) {
  return DataType >= dtAStr && DataType <= dtExtWStr;
}

template <typename C>
static std::basic_string<C> TrimmedRight(std::basic_string<C> Text) {
  size_t Len = Text.size();
  while (Len > 0 && Text[Len - 1] == C(' '))
    --Len;
  Text.resize(Len);
  return Text;
}

String TData::FieldValueText(void* FieldBuf, uint16_t FieldDataType, uint16_t FieldLength,
                             bool IsFixed, bool HasParent, bool Wide, TCompareOptions& Options) {
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (FieldDataType) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr: {
    Variant Text;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, Text, false);
    const String S = Text.AsString();
    return Trim ? TrimmedRight(S) : S;
  }
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
  case dtUInt64: {
    Variant V;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, V, false);
    return FieldDataType == dtUInt64 ? IntToStr(static_cast<int64_t>(V.AsUInt64()))
                                     : IntToStr(V.AsInt64());
  }
  case dtSingle:
  case dtFloat:
  case dtCurrency: {
    Variant V;
    GetDataAsVariant(FieldBuf, FieldDataType, 0, FieldLength, HasParent, false, V, false);
    return FloatToStr(V.AsDouble());
  }
  case dtBCD:
    Options.Include(coCaseInsensitive);
    return CurrToStr(Currency::FromScaled(ReadValue<int64_t>(FieldBuf)));
  case dtFMTBCD:
    Options.Include(coCaseInsensitive);
    return BcdToStr(ReadValue<TBcd>(FieldBuf));
  case dtDate:
  case dtTime:
  case dtDateTime: {
    TDateTime Date;
    DataClass()->GetDateFromBuf(FieldBuf, &Date, HasParent, dfDateTime);
    return FieldDataType == dtDate   ? DateToStr(Date)
           : FieldDataType == dtTime ? TimeToStr(Date)
                                     : DateTimeToStr(Date);
  }
  case dtSQLTimeStamp: {
    const TSQLTimeStamp Stamp = ReadValue<TSQLTimeStamp>(FieldBuf);
    String Format = FormatSettings.ShortDateFormat + u" " + FormatSettings.LongTimeFormat;
    if (Stamp.Fractions != 0)
      Format += String(1, FormatSettings.DecimalSeparator) + u"zzz";
    String Result;
    FormatSQLTimeStamp(Result, Format, Stamp, FormatSettings);
    return Result;
  }
  case dtVariant: {
    Variant V;
    GetDataAsVariant(FieldBuf, dtVariant, 0, FieldLength, HasParent, false, V, false);
    return VarToStr(V);
  }
  case dtGuid:
    if (Wide)
      break;
    Options.Include(coCaseInsensitive);
    return AnsiToString(
        std::string_view(static_cast<const char*>(FieldBuf),
                         strnlen(static_cast<const char*>(FieldBuf), SizeOfGuidText - 1)));
  default:
    if (DataClass()->IsBlobDataType(FieldDataType)) {
      auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(FieldBuf));
      return Blob ? Blob->AsWideString() : String();
    }
    break;
  }
  RaiseCannotConvert();
}

int TData::CompareVariantStrings(const AnsiString& Value, void* FieldBuf, uint16_t FieldDataType,
                                 uint16_t FieldLength, bool IsFixed, bool HasParent,
                                 TCompareOptions Options) {
  const String FieldText =
      FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent, false, Options);
  const bool Trim = IsStringCode(FieldDataType) && (IsFixed ? FTrimFixedChar : FTrimVarChar);
  return CompareAnsiStrEx(Trim ? TrimmedRight(Value) : Value, StringToAnsi(FieldText), Options);
}

int TData::CompareVariantWideStrings(const String& Value, void* FieldBuf, uint16_t FieldDataType,
                                     uint16_t FieldLength, bool IsFixed, bool HasParent,
                                     TCompareOptions Options) {
  const String FieldText =
      FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent, true, Options);
  const bool Trim = IsStringCode(FieldDataType) && (IsFixed ? FTrimFixedChar : FTrimVarChar);
  return CompareWideStrEx(Trim ? TrimmedRight(Value) : Value, FieldText, Options);
}

int TData::CompareVariantValues(const Variant& Value, const Variant& Field,
                                const TCompareOptions& Options) {
  const bool ValueArray = VarIsArray(Value);
  const bool FieldArray = VarIsArray(Field);
  if (ValueArray || FieldArray) {
    if (VarIsNull(Value) && VarIsNull(Field))
      return 0;
    if (VarIsNull(Field))
      return 1;
    if (VarIsNull(Value))
      return -1;
    if (VarType(Value) != VarType(Field))
      return Sign(VarType(Value), VarType(Field));
    const int Len1 = VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1;
    const int Len2 = VarArrayHighBound(Field, 1) - VarArrayLowBound(Field, 1) + 1;
    if (Len1 != Len2)
      return Sign(Len1, Len2);
    if ((VarType(Value) & varTypeMask) != varByte) {
      for (int I = 0; I < Len1; ++I) {
        const int R =
            CompareVariantValues(VarArrayGet(Value, VarArrayLowBound(Value, 1) + I),
                                 VarArrayGet(Field, VarArrayLowBound(Field, 1) + I), Options);
        if (R != 0)
          return R;
      }
      return 0;
    }
    std::vector<uint8_t> A(static_cast<size_t>(Len1));
    std::vector<uint8_t> B(static_cast<size_t>(Len2));
    CopyByteArray(Value, A.data(), Len1);
    CopyByteArray(Field, B.data(), Len2);
    return CompareBinary(A.data(), Len1, Options, Len2, B.data());
  }
  const bool BothNumeric = VarIsNumeric(Value) && VarIsNumeric(Field);
  if (VarType(Value) == VarType(Field) || BothNumeric) {
    switch (VarCompareValue(Value, Field)) {
    case vrLessThan:
      return -1;
    case vrGreaterThan:
      return 1;
    case vrEqual:
      return 0;
    default:
      // Null against Null is equal; other unordered pairs go by kind.
      return Sign(VarType(Value), VarType(Field));
    }
  }
  if (!VarIsStr(Value) && !VarIsStr(Field))
    return Sign(VarType(Value), VarType(Field));
  return CompareAnsiStrEx(Value.AsAnsiString(), Field.AsAnsiString(), Options);
}

static int CompareBcdValues(const TBcd& V1, const TBcd& V2) {
  // The runtime's comparison orders fractions between -1 and 1 exactly,
  // so no shift of both values is needed to order them.
  return SignOf(BcdCompare(V1, V2));
}

int TData::InternalCompareFieldValue(void* ValuePtr, uint16_t ValueType, void* FieldBuf,
                                     uint16_t FieldDataType, uint16_t FieldLength, bool HasParent,
                                     bool IsFixed, const TCompareOptions& Options) {
  const bool Partial = Options.Contains(coPartialKey) || Options.Contains(coPartialCompare);
  const bool Trim = IsFixed ? FTrimFixedChar : FTrimVarChar;
  switch (ValueType) {
  case dtAStr:
  case dtExtAStr:
  case dtGuid: {
    const auto* Text =
        static_cast<const char*>(ValueType == dtExtAStr ? ReadSlot(ValuePtr) : ValuePtr);
    const AnsiString Value(Text ? Text : "");
    if (!Partial && ((FieldDataType == dtAStr && !Trim) || FieldDataType == dtExtAStr)) {
      const auto* Field =
          static_cast<const char*>(FieldDataType == dtExtAStr ? ReadSlot(FieldBuf) : FieldBuf);
      const AnsiString FieldText = !Field ? AnsiString()
                                   : FieldDataType == dtExtAStr
                                       ? AnsiString(Field)
                                       : AnsiString(Field, strnlen(Field, FieldLength));
      return CompareAnsiPChar(Value.c_str(), FieldText.c_str(), Options);
    }
    return CompareVariantStrings(Value, FieldBuf, FieldDataType, FieldLength, IsFixed, HasParent,
                                 Options);
  }
  case dtWStr:
  case dtExtWStr: {
    const auto* Text =
        static_cast<const Char*>(ValueType == dtExtWStr ? ReadSlot(ValuePtr) : ValuePtr);
    return CompareVariantWideStrings(Text ? String(Text) : String(), FieldBuf, FieldDataType,
                                     FieldLength, IsFixed, HasParent, Options);
  }
  case dtInt8:
    return Sign(ReadValue<int8_t>(ValuePtr), ReadValue<int8_t>(FieldBuf));
  case dtInt16:
    return Sign(ReadValue<int16_t>(ValuePtr), ReadValue<int16_t>(FieldBuf));
  case dtInt32:
    return Sign(ReadValue<int32_t>(ValuePtr), ReadValue<int32_t>(FieldBuf));
  case dtUInt8:
    return Sign(ReadValue<uint8_t>(ValuePtr), ReadValue<uint8_t>(FieldBuf));
  case dtUInt16:
    return Sign(ReadValue<uint16_t>(ValuePtr), ReadValue<uint16_t>(FieldBuf));
  case dtUInt32:
    return Sign(ReadValue<uint32_t>(ValuePtr), ReadValue<uint32_t>(FieldBuf));
  case dtInt64:
  case dtBCD:
    return Sign(ReadValue<int64_t>(ValuePtr), ReadValue<int64_t>(FieldBuf));
  case dtUInt64:
    return Sign(ReadValue<uint64_t>(ValuePtr), ReadValue<uint64_t>(FieldBuf));
  case dtSingle:
    return CompareWithin(ReadValue<float>(ValuePtr), ReadValue<float>(FieldBuf),
                         SingleCompareEpsilon);
  case dtFloat:
  case dtCurrency: {
    const double Value = ReadValue<double>(ValuePtr);
    if (FieldDataType >= dtDate && FieldDataType <= dtDateTime) {
      TDateTime Field;
      DataClass()->GetDateFromBuf(FieldBuf, &Field, HasParent, dfDateTime);
      return CompareWithin(Value, Field, DateTimeCompareEpsilon);
    }
    return CompareWithin(Value, ReadValue<double>(FieldBuf), DoubleCompareEpsilon);
  }
  case dtExtended: {
    Extended A = 0;
    Extended B = 0;
    std::memcpy(&A, ValuePtr, 10);
    std::memcpy(&B, FieldBuf, 10);
    return CompareWithin<Extended>(A, B, DoubleCompareEpsilon);
  }
  case dtFMTBCD:
    return CompareBcdValues(ReadValue<TBcd>(ValuePtr), ReadValue<TBcd>(FieldBuf));
  case dtDate:
  case dtTime:
  case dtDateTime: {
    TDateTime Value;
    TDateTime Field;
    DataClass()->GetDateFromBuf(ValuePtr, &Value, HasParent, dfDateTime);
    DataClass()->GetDateFromBuf(FieldBuf, &Field, HasParent, dfDateTime);
    return CompareWithin(Value, Field, DateTimeCompareEpsilon);
  }
  case dtSQLTimeStamp:
    return SignOf(CompareSQLTimeStamps(ReadValue<TSQLTimeStamp>(ValuePtr),
                                       ReadValue<TSQLTimeStamp>(FieldBuf)));
  case dtSQLTimeStampOffset:
    return SignOf(CompareSQLTimeStampOffsets(ReadValue<TSQLTimeStampOffset>(ValuePtr),
                                             ReadValue<TSQLTimeStampOffset>(FieldBuf)));
  case dtBool:
    return Sign(ReadValue<int16_t>(ValuePtr) != 0, ReadValue<int16_t>(FieldBuf) != 0);
  case dtBytes:
    return CompareBinary(ValuePtr, FieldLength, Options, FieldLength, FieldBuf);
  case dtVarBytes: {
    const auto* Value = static_cast<const uint8_t*>(ValuePtr);
    const int ValueLen = ReadWord(Value);
    switch (FieldDataType) {
    case dtBytes:
      return CompareBinary(Value + 2, ValueLen, Options, FieldLength, FieldBuf);
    case dtVarBytes: {
      const int FieldLen = std::min<int>(ReadWord(FieldBuf), FieldLength);
      return CompareBinary(Value + 2, ValueLen, Options, FieldLen,
                           static_cast<const uint8_t*>(FieldBuf) + 2);
    }
    case dtExtVarBytes: {
      const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
      return CompareBinary(Value + 2, ValueLen, Options, Heap ? ReadWord(Heap) : 0,
                           Heap ? Heap + 2 : nullptr);
    }
    default:
      // Byte strings and other kinds have no order between them.
      RaiseCannotConvert();
    }
  }
  case dtExtVarBytes: {
    const auto* Value = static_cast<const uint8_t*>(ReadSlot(ValuePtr));
    const auto* Heap = static_cast<const uint8_t*>(ReadSlot(FieldBuf));
    return CompareBinary(Value ? Value + 2 : nullptr, Value ? ReadWord(Value) : 0, Options,
                         Heap ? ReadWord(Heap) : 0, Heap ? Heap + 2 : nullptr);
  }
  case dtVariant: {
    auto* Value = static_cast<TVariantObject*>(GetObjectFromBuf(ValuePtr));
    auto* Field = static_cast<TVariantObject*>(GetObjectFromBuf(FieldBuf));
    return CompareVariantValues(Value ? Value->Value() : Variant(),
                                Field ? Field->Value() : Variant(), Options);
  }
  default:
    break;
  }
  if (DataClass()->IsBlobDataType(ValueType)) {
    auto* Blob = dynamic_cast<TBlob*>(GetObjectFromBuf(ValuePtr));
    // A wide memo is UTF-16 text: compared as such, nothing is lost to the
    // code page.
    TCompareOptions FieldOptions = Options;
    if (Blob && Blob->IsUnicode()) {
      const String FieldText = FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed,
                                              HasParent, /*Wide=*/true, FieldOptions);
      return CompareWideStrEx(Blob->AsWideString(), FieldText, FieldOptions);
    }
    const String FieldText = FieldValueText(FieldBuf, FieldDataType, FieldLength, IsFixed,
                                            HasParent, /*Wide=*/false, FieldOptions);
    return CompareAnsiStrEx(Blob ? Blob->AsAnsiString() : AnsiString(), StringToAnsi(FieldText),
                            FieldOptions);
  }
  AssertionFailed(nullptr, __FILE__, __LINE__);
}

int TData::CompareFieldValue(void* ValuePtr, uint16_t ValueType, TFieldDesc* FieldDesc,
                             void* RecBuf, const TCompareOptions& Options, bool Mapped) {
  void* FieldBuf;
  uint16_t DataType = FieldDesc->DataType();
  uint16_t FieldLength = FieldDesc->Length();
  bool HasParent = FieldDesc->HasParent();
  bool IsFixed = FieldDesc->Fixed();
  bool IsBlank = false;
  bool NativeBuffer = true;
  if (FieldDesc->HasParent())
    GetChildField(FieldDesc, RecBuf, FieldBuf, IsBlank, NativeBuffer);
  else if (Mapped)
    FieldBuf = GetMappedFieldBuf(RecBuf, FieldDesc, DataType, FieldLength, HasParent, IsFixed,
                                 IsBlank, NativeBuffer);
  else
    FieldBuf = At(RecBuf, FieldDesc->Offset());
  if (!FieldBuf)
    return 1; // a child without its object: as a null, after any value
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(FieldBuf);
  });
  return InternalCompareFieldValue(ValuePtr, ValueType, FieldBuf, DataType, FieldLength, HasParent,
                                   IsFixed, Options);
}

int TData::CompareFields(void* RecBuf1, void* RecBuf2, TFieldDesc* FieldDesc,
                         const TCompareOptions& Options, bool Mapped) {
  const bool Null1 = GetNull(FieldDesc, RecBuf1);
  const bool Null2 = GetNull(FieldDesc, RecBuf2);
  const int NullFirst = Options.Contains(coInvertNullOrder) ? 1 : -1;
  if (Null1 && Null2)
    return 0;
  if (Null1)
    return NullFirst;
  if (Null2)
    return -NullFirst;
  uint16_t DataType = FieldDesc->DataType();
  void* ValueBuf;
  bool NativeBuffer = true;
  bool IsBlank;
  if (Mapped) {
    uint16_t FieldLength;
    bool HasParent;
    bool IsFixed;
    ValueBuf = GetMappedFieldBuf(RecBuf1, FieldDesc, DataType, FieldLength, HasParent, IsFixed,
                                 IsBlank, NativeBuffer);
  } else {
    ValueBuf = GetFieldBuf(RecBuf1, FieldDesc, DataType, IsBlank, NativeBuffer);
  }
  if (!ValueBuf)
    return NullFirst;
  auto FreeCopy = ScopeExit([&] {
    if (!NativeBuffer)
      Marshal::FreeHGlobal(ValueBuf);
  });
  return CompareFieldValue(ValueBuf, DataType, FieldDesc, RecBuf2, Options, Mapped);
}

} // namespace renovo
