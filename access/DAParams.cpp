// access/DAParams.cpp - TDAParam, TDAParamValue and TDAParams.
//
// Where a value lives:
//   ValueCount = 1, a blob (shared-object) type: in FParamObject; the
//     platform's Variant then holds "Object" (a value) or nothing.
//   ValueCount = 1, any other type: in the platform's Variant, shared with
//     the first parameter of the same name.
//   ValueCount > 1: element I of FDataPtr (a Variant array of Variants);
//     Empty or Null is null, a marker (varByRef of no base type) an object
//     with one reference of the parameter's.
// Every marker in FDataPtr carries a reference, whatever the data type says
// now, so releasing walks the markers rather than trusting the type: a typed
// setter may have changed the type before the array collapses.
#include "access/DAParams.h"

#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "access/DAStreaming.h"
#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "platform/CodePages.h"
#include "platform/Files.h"
#include "rtl/DateText.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/Streams.h"
#include "rtl/StringLists.h"

#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TDAParam, TParam)
RENOVO_CLASS_IMPL_CREATABLE(TDAParamValue, TObject)
RENOVO_CLASS_IMPL(TDAParams, TParams)

// The blob types a base parameter makes a TBlob for.
static bool IsBaseBlobType(TFieldType DataType) {
  switch (DataType) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

bool IsBlobParamType(TFieldType DataType) {
  switch (DataType) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftOraBlob:
  case ftOraClob:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

static bool IsOneOf(TFieldType DataType, std::initializer_list<TFieldType> Types) {
  for (TFieldType T : Types)
    if (T == DataType)
      return true;
  return false;
}

static bool IsDateKind(TFieldType DataType) {
  return DataType == ftDate || DataType == ftTime || DataType == ftDateTime;
}

// The text of a value of a date kind in the platform's default formats.
static String DateKindText(TFieldType DataType, TDateTime Value) {
  switch (DataType) {
  case ftDate:
    return DateToStr(Value);
  case ftTime:
    return TimeToStr(Value);
  default:
    return DateTimeToStr(Value);
  }
}

// ---------------------------------------------------------------------------
// TDAParam

TDAParam::TDAParam(TCollection* Collection) : TParam(Collection) {
  SetBound(true);
}

TDAParam::~TDAParam() {
  ReleaseShared(std::exchange(FParamObject, nullptr));
  if (FValueCount > 1) {
    Variant* Items = Elements();
    for (int I = 0; I < FValueCount; ++I)
      if (IsObjectMarker(Items[I]))
        TSharedObject::FromVariant(Items[I])->Release(); // the element's reference
  }
}

TFieldType TDAParam::VarTypeToDataType(TVarType VarType) {
  switch (VarType) {
  case varCurrency:
    return ftBCD;
  case varUInt64:
    return ftUnknown;
  default:
    return ::renovo::VarTypeToDataType(VarType);
  }
}

bool TDAParam::IsSharedObjectDataType(TFieldType DataType) const {
  return IsBaseBlobType(DataType);
}

bool TDAParam::IsBlobDataType(TFieldType DataType) const {
  return IsBaseBlobType(DataType);
}

bool TDAParam::IsBlobUnicode(TFieldType DataType) const {
  return DataType == ftWideMemo;
}

Variant* TDAParam::Elements() const {
  Variant* Items = static_cast<Variant*>(VarArrayLock(FDataPtr));
  VarArrayUnlock(FDataPtr);
  return Items;
}

void TDAParam::CheckSingleValue() const {
  if (FValueCount > 1)
    DatabaseError(LoadResString(SDMLArraySingleValue));
}

void TDAParam::MakeSingle() {
  if (FValueCount > 1)
    SetValueCount(1);
}

void TDAParam::SetTypeDirect(TFieldType Value) {
  if (FParamObject && !IsSharedObjectDataType(Value))
    FreeObject();
  if (Value != DataType())
    FSubDataType = 0;
  SetDataTypeValue(Value);
}

TBlob* TDAParam::Blob() {
  auto* Result = dynamic_cast<TBlob*>(ParamObject());
  if (!Result)
    AssertionFailed("Assertion failure", "DBAccess", __LINE__);
  return Result;
}

void TDAParam::StorePlain(const Variant& V) {
  if (FParamObject && !IsSharedObjectDataType(DataType()))
    FreeObject();
  if (DataType() == ftUnknown && !IsNullValue(V))
    SetDataTypeValue(VarTypeToDataType(::renovo::VarType(V)));
  StoreValue(V);
}

void TDAParam::SetDataType(TFieldType Value) {
  const TFieldType Old = DataType();
  if (Value == Old)
    return;
  if (FValueCount > 1) {
    CheckArrayType(Value);
    if (IsSharedObjectDataType(Old))
      FreeValues();
  }
  if (FParamObject)
    FreeObject();
  SetDataTypeValue(Value);
  TParam::Clear();
  FSubDataType = 0;
  if (IsSharedObjectDataType(Value) && FValueCount <= 1)
    FParamObject = CreateObject();
}

TSharedObject* TDAParam::CreateObject() {
  if (!IsBaseBlobType(DataType()))
    return nullptr;
  return new TBlob(IsBlobUnicode(DataType()));
}

void TDAParam::FreeObject() {
  ReleaseShared(std::exchange(FParamObject, nullptr));
}

void TDAParam::FreeValues() {
  if (FValueCount <= 1)
    return;
  Variant* Items = Elements();
  for (int I = 0; I < FValueCount; ++I)
    if (IsObjectMarker(Items[I])) {
      TSharedObject::FromVariant(Items[I])->Release(); // the element's reference
      Items[I] = Null();
    }
}

TClass TDAParam::GetParamValueClass() const {
  return TDAParamValue::StaticClass();
}

void TDAParam::CheckArrayType(TFieldType Value) {
  auto* Params = dynamic_cast<TDAParams*>(Collection());
  RENOVO_ASSERT(Params);
  if (!Params)
    return;
  TCRConnection* Connection = Params->UsedConnection();
  if (!Connection)
    return;
  const uint16_t Code = TFieldTypeMap::Map()->GetDataType(Value, 0);
  if (!Connection->GetCommandClass()->GetIsAllowedArrayType(Code))
    DatabaseError(LoadResString(SDataTypeNotAllowedForArray));
}

TSharedObject* TDAParam::ParamObject() {
  if (!FParamObject && IsSharedObjectDataType(DataType()) && FValueCount <= 1) {
    FParamObject = CreateObject();
    // A value set before the object existed moves into it.
    const Variant Pending = TParam::Value();
    if (FParamObject && !IsNullValue(Pending)) {
      TParam::Clear();
      SetValue(Pending);
    }
  }
  return FParamObject;
}

void TDAParam::SetParamObject(TSharedObject* Value) {
  if (Value == FParamObject)
    return;
  FreeObject();
  if (Value) {
    Value->AddRef();
    FParamObject = Value;
    // The platform's null test then sees a value.
    StoreValue(Variant(u"Object"));
  }
}

TSharedObject* TDAParam::GetNativeParamObject() {
  return AsBlobRef();
}

TSharedObject* TDAParam::ConvertParamObject(TSharedObject* Obj) {
  return Obj;
}

bool TDAParam::IsNull() const {
  if (FValueCount > 1)
    return false;
  if (IsBlobDataType(DataType()))
    return const_cast<TDAParam*>(this)->Blob()->IsNull();
  return TParam::IsNull();
}

void TDAParam::Clear() {
  SetValueCount(1);
  if (IsBlobDataType(DataType()))
    Blob()->Clear();
  else
    TParam::Clear();
}

Variant TDAParam::Value() const {
  if (FValueCount > 1)
    return FDataPtr;
  if (IsBlobDataType(DataType())) {
    TBlob* B = const_cast<TDAParam*>(this)->Blob();
    return B->IsNull() ? Null() : Variant(B->AsString());
  }
  return TParam::Value();
}

void TDAParam::SetValue(const Variant& V) {
  const TVarType Kind = V.VType();
  if (Kind & varByRef) {
    // Only a reference to this parameter's own array, which changes nothing.
    RENOVO_ASSERT(Kind == (varByRef | varVariant) && V.RefPointer() == &FDataPtr);
    SetBound(true);
    return;
  }
  if ((Kind & varArray) && !IsByteArray(V)) {
    const int Low = VarArrayLowBound(V, 1), High = VarArrayHighBound(V, 1);
    SetValueCount(High - Low + 1);
    if (Kind == (varArray | varVariant)) {
      SetDataType(ftUnknown);
    } else {
      TFieldType Type = ftUnknown;
      for (int I = Low; I <= High && Type == ftUnknown; ++I) {
        const Variant Item = VarArrayGet(V, I);
        if (!IsNullValue(Item))
          Type = VarTypeToDataType(::renovo::VarType(Item));
      }
      SetDataType(Type);
    }
    for (int I = Low; I <= High; ++I)
      Values(I - Low)->SetValue(VarArrayGet(V, I));
    SetBound(true);
    return;
  }
  MakeSingle();
  if (IsBlobDataType(DataType())) {
    TBlob* B = Blob();
    if (IsNullValue(V))
      B->Clear();
    else if (IsByteArray(V))
      B->SetAsBytes(VarArrayToBytes(V));
    else
      B->SetAsString(V.AsString());
  } else {
    StorePlain(V);
  }
  SetBound(true);
}

String TDAParam::AsWideString() const {
  CheckSingleValue();
  if (IsNull())
    return String();
  if (IsBlobDataType(DataType()))
    return const_cast<TDAParam*>(this)->Blob()->AsWideString();
  if (IsDateKind(DataType()))
    return DateKindText(DataType(), TParam::AsDateTime());
  return TParam::AsString();
}

String TDAParam::AsString() const {
  return AsWideString();
}

AnsiString TDAParam::AsAnsiString() const {
  CheckSingleValue();
  if (IsNull())
    return AnsiString();
  if (IsBlobDataType(DataType()))
    return const_cast<TDAParam*>(this)->Blob()->AsAnsiString();
  if (IsDateKind(DataType()))
    return StringToAnsi(DateKindText(DataType(), TParam::AsDateTime()));
  return TParam::AsAnsiString();
}

void TDAParam::SetAsString(const String& V) {
  MakeSingle();
  if (DataType() == ftString || DataType() == ftFixedChar)
    SetAsAnsiString(StringToAnsi(V));
  else
    SetAsWideString(V);
}

void TDAParam::SetAsWideString(const String& V) {
  MakeSingle();
  if (IsBlobDataType(DataType())) {
    Blob()->SetAsWideString(V);
    SetBound(true);
    return;
  }
  if (DataType() == ftFixedChar)
    SetDataTypeValue(ftFixedWideChar);
  TParam::SetAsString(V);
}

void TDAParam::SetAsAnsiString(const AnsiString& V) {
  MakeSingle();
  if (IsBlobDataType(DataType())) {
    Blob()->SetAsAnsiString(V);
    SetBound(true);
  } else if (DataType() == ftWideString || DataType() == ftFixedWideChar) {
    SetAsWideString(AnsiToString(V));
  } else {
    TParam::SetAsAnsiString(V);
  }
}

TBytes TDAParam::AsBytes() const {
  CheckSingleValue();
  if (IsNull())
    return TBytes();
  if (IsBlobDataType(DataType()))
    return const_cast<TDAParam*>(this)->Blob()->AsBytes();
  return TParam::AsBytes();
}

void TDAParam::SetAsBytes(const TBytes& V) {
  MakeSingle();
  if (IsBlobDataType(DataType())) {
    Blob()->SetAsBytes(V);
    SetBound(true);
  } else {
    TParam::SetAsBytes(V);
  }
}

void TDAParam::SetAsBlob(const TBytes& V) {
  MakeSingle();
  SetDataType(ftBlob);
  Blob()->SetAsBytes(V);
  SetBound(true);
}

void TDAParam::SetAsMemo(const String& V) {
  MakeSingle();
  SetDataType(ftMemo);
  Blob()->SetAsString(V);
  SetBound(true);
}

int32_t TDAParam::AsInteger() const {
  CheckSingleValue();
  return TParam::AsInteger();
}
int16_t TDAParam::AsSmallInt() const {
  CheckSingleValue();
  return TParam::AsSmallInt();
}
uint16_t TDAParam::AsWord() const {
  CheckSingleValue();
  return TParam::AsWord();
}
int8_t TDAParam::AsShortInt() const {
  CheckSingleValue();
  return TParam::AsShortInt();
}
uint8_t TDAParam::AsByte() const {
  CheckSingleValue();
  return TParam::AsByte();
}
int64_t TDAParam::AsLargeInt() const {
  CheckSingleValue();
  return TParam::AsLargeInt();
}
double TDAParam::AsFloat() const {
  CheckSingleValue();
  return TParam::AsFloat();
}
TSQLTimeStamp TDAParam::AsSQLTimeStamp() const {
  CheckSingleValue();
  return TParam::AsSQLTimeStamp();
}

// The typed setters of the kinds: single-valued first, then the platform's
// setter stores the kind's type and the value (through SetValue, which drops
// an object the new type has no use for).
void TDAParam::SetAsInteger(int32_t V) {
  MakeSingle();
  TParam::SetAsInteger(V);
}
void TDAParam::SetAsSmallInt(int16_t V) {
  MakeSingle();
  TParam::SetAsSmallInt(V);
}
void TDAParam::SetAsWord(uint16_t V) {
  MakeSingle();
  TParam::SetAsWord(V);
}
void TDAParam::SetAsShortInt(int8_t V) {
  MakeSingle();
  TParam::SetAsShortInt(V);
}
void TDAParam::SetAsByte(uint8_t V) {
  MakeSingle();
  TParam::SetAsByte(V);
}
void TDAParam::SetAsLargeInt(int64_t V) {
  MakeSingle();
  TParam::SetAsLargeInt(V);
}
void TDAParam::SetAsFloat(double V) {
  MakeSingle();
  TParam::SetAsFloat(V);
}
void TDAParam::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  MakeSingle();
  TParam::SetAsSQLTimeStamp(V);
}

void TDAParam::SetText(const String& V) {
  MakeSingle();
  if (IsBlobDataType(DataType())) {
    Blob()->SetAsString(V);
    SetBound(true);
  } else {
    TParam::SetText(V);
  }
}

TBlob* TDAParam::AsBlobRef() {
  CheckSingleValue();
  if (DataType() == ftUnknown)
    SetDataType(ftBlob);
  return IsBlobDataType(DataType()) ? Blob() : nullptr;
}

TBlob* TDAParam::AsMemoRef() {
  CheckSingleValue();
  if (DataType() == ftUnknown)
    SetDataType(ftMemo);
  return IsBlobDataType(DataType()) ? Blob() : nullptr;
}

void TDAParam::SetAsBlobRef(TBlob* Value) {
  MakeSingle();
  SetTypeDirect(ftBlob);
  SetParamObject(Value);
  SetBound(true);
}

void TDAParam::SetAsMemoRef(TBlob* Value) {
  MakeSingle();
  SetTypeDirect(Value && Value->IsUnicode() ? ftWideMemo : ftMemo);
  SetParamObject(Value);
  SetBound(true);
}

TCRCursor* TDAParam::AsCursor() {
  CheckSingleValue();
  if (DataType() == ftUnknown)
    SetDataType(ftCursor);
  return DataType() == ftCursor ? dynamic_cast<TCRCursor*>(FParamObject) : nullptr;
}

void TDAParam::SetAsCursor(TCRCursor* Value) {
  MakeSingle();
  SetDataTypeValue(ftCursor);
  SetParamObject(Value);
  SetBound(true);
}

void TDAParam::SetValueCount(int Value) {
  const int Count = Value < 1 ? 1 : Value;
  if (Count == FValueCount)
    return;
  if (Count > 1 && FValueCount == 1) {
    CheckArrayType(DataType());
    // A shared object moves into element 0 with its reference; any other
    // single value goes through the element setter.
    TSharedObject* Moved = nullptr;
    Variant Single;
    if (IsSharedObjectDataType(DataType())) {
      Moved = std::exchange(FParamObject, nullptr);
      TParam::Clear();
    } else {
      Single = TParam::IsNull() ? Null() : TParam::Value();
    }
    FDataPtr = VarArrayCreate(0, Count - 1, varVariant);
    FreeObject();
    FValueCount = Count;
    if (Moved)
      Elements()[0] = ObjectMarker(Moved);
    else if (!IsNullValue(Single))
      Values(0)->SetValue(Single);
    return;
  }
  if (Count > 1) {
    Variant* Items = Elements();
    for (int I = Count; I < FValueCount; ++I)
      if (IsObjectMarker(Items[I])) {
        TSharedObject::FromVariant(Items[I])->Release(); // the element's reference
        Items[I] = Null();
      }
    VarArrayRedim(FDataPtr, Count - 1);
    FValueCount = Count;
    return;
  }
  // Back to one value: element 0's.
  Variant* Items = Elements();
  TSharedObject* Moved = nullptr;
  Variant Single;
  if (IsObjectMarker(Items[0])) {
    if (IsSharedObjectDataType(DataType()))
      Moved = TSharedObject::FromVariant(Items[0]); // its reference moves along
    else
      TSharedObject::FromVariant(Items[0])->Release();
    Items[0] = Null();
  } else {
    Single = Items[0];
  }
  FreeValues();
  FDataPtr.Clear();
  FValueCount = 1;
  if (Moved) {
    FreeObject();
    FParamObject = Moved;
    StoreValue(Variant(u"Object"));
  } else {
    SetValue(IsNullValue(Single) ? Null() : Single);
  }
}

void TDAParam::DisconnectObjects() {
  if (!IsSharedObjectDataType(DataType()))
    return;
  if (FValueCount <= 1) {
    if (FParamObject)
      FParamObject->Disconnect();
    return;
  }
  Variant* Items = Elements();
  for (int I = 0; I < FValueCount; ++I)
    if (IsObjectMarker(Items[I]))
      TSharedObject::FromVariant(Items[I])->Disconnect();
}

TDAParamValue* TDAParam::Values(int Index) {
  if (Index < 0 || Index >= FValueCount)
    throw ERangeError(LoadResString(SArrayIndexOutOfRange));
  if (!FParamValue) {
    FParamValue.reset(static_cast<TDAParamValue*>(GetParamValueClass()->Create()));
    FParamValue->FParam = this;
  }
  FParamValue->FIndex = Index;
  return FParamValue.get();
}

void TDAParam::AssignFieldValue(TField* Field, const Variant& Value) {
  TFieldType Type = Field->DataType();
  if (Type == ftMemo && Field->Size() > 255)
    Type = ftString;
  else if (Type == ftWideMemo && Field->Size() > 255)
    Type = ftWideString;
  SetDataType(Type);
  if (IsNullValue(Value))
    Clear();
  else
    SetValue(Value);
}

void TDAParam::Assign(const TPersistent* Source) {
  // The class descriptor tells a parameter in a few pointer steps, where a
  // run-time cast walks the whole hierarchy (a statement's rebuild assigns
  // every parameter).
  const TClass Kind = Source ? Source->ClassType() : nullptr;
  if (Kind && Kind->InheritsFrom(TParam::StaticClass())) {
    const auto* Other = static_cast<const TParam*>(Source);
    auto* Same = Kind->InheritsFrom(TDAParam::StaticClass())
                     ? static_cast<TDAParam*>(const_cast<TParam*>(Other))
                     : nullptr;
    SetName(Other->Name());
    if (ParamType() == ptUnknown)
      SetParamType(Other->ParamType());
    SetDataType(Other->DataType());
    if (Other->IsNull())
      Clear();
    else if (!Same && IsBlobDataType(DataType()))
      SetValue(Other->Value());
    else if (!Same || Same->ValueCount() <= 1)
      StoreValue(Other->TParam::Value());
    if (Same) {
      SetValueCount(Same->ValueCount());
      FSize = Same->FSize;
      TParam::SetSize(Same->TParam::Size());
      if (FValueCount > 1) {
        Variant* Mine = Elements();
        const Variant* Theirs = Same->Elements();
        for (int I = 0; I < FValueCount; ++I) {
          if (IsObjectMarker(Mine[I]))
            TSharedObject::FromVariant(Mine[I])->Release(); // the old element's reference
          Mine[I] = Theirs[I];
          if (IsObjectMarker(Mine[I]))
            TSharedObject::FromVariant(Mine[I])->AddRef(); // shared with the source's element
        }
      } else if (Same->FParamObject) {
        SetParamObject(Same->FParamObject);
      }
      FNational = Same->FNational;
      FEncryptor = Same->FEncryptor;
    }
    SetBound(Other->Bound());
    Changed(/*AllItems=*/false);
    return;
  }
  if (const auto* Field = dynamic_cast<const TField*>(Source)) {
    AssignField(const_cast<TField*>(Field));
    return;
  }
  if (const auto* Strings = dynamic_cast<const TStrings*>(Source)) {
    SetAsMemo(Strings->Text());
    return;
  }
  TParam::Assign(Source);
}

void TDAParam::LoadFromFile(const String& FileName, TFieldType BlobType) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream, BlobType);
}

void TDAParam::LoadFromStream(TStream& Stream, TFieldType BlobType) {
  if (!IsOneOf(BlobType, {ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftOraBlob, ftOraClob, ftWideMemo}))
    DatabaseError(LoadResString(SDataTypeNotSupported));
  MakeSingle();
  SetDataType(BlobType);
  auto* B = dynamic_cast<TBlob*>(ParamObject());
  if (!B)
    AssertionFailed("Data type is not supported", "DBAccess", __LINE__);
  Stream.Seek(int64_t(0), 0);
  B->LoadFromStream(Stream);
  SetBound(true);
}

void TDAParam::SetBlobData(const void* Buffer, int Size) {
  TBytes Bytes(static_cast<size_t>(Size > 0 ? Size : 0));
  if (!Bytes.empty())
    std::memcpy(Bytes.data(), Buffer, Bytes.size());
  SetAsBlob(Bytes);
}

void TDAParam::SetBlobData(const TBytes& Buffer) {
  SetAsBlob(Buffer);
}

bool TDAParam::IsDataTypeStored() const {
  return (DataType() & 0x7F) <= ftSingle;
}

bool TDAParam::IsValueStored() const {
  return Bound() && FValueCount <= 1;
}

void TDAParam::WriteExtDataType(TStream& Stream) const {
  TStreamValueWriter(Stream).WriteInteger(DataType());
}

void TDAParam::ReadExtDataType(TStream& Stream) {
  const int64_t Code = TStreamValueReader(Stream).ReadInteger();
  if (Code < 0 || Code > 255)
    throw EReadError(LoadResString(SReadError));
  SetDataType(static_cast<TFieldType>(Code));
}

// ---------------------------------------------------------------------------
// TDAParamValue

TDAParamValue::TDAParamValue(TDAParam* Param) : FParam(Param) {}

TDAParamValue::~TDAParamValue() = default;

bool TDAParamValue::IsArray() const {
  return FParam->FValueCount > 1;
}

Variant& TDAParamValue::Element() const {
  return FParam->Elements()[FIndex];
}

TFieldType TDAParamValue::GetDataType() const {
  return FParam->DataType();
}

void TDAParamValue::SetDataType(TFieldType Value) {
  FParam->SetDataType(Value);
}

void TDAParamValue::CheckDataType(TFieldType Requested,
                                  std::initializer_list<TFieldType> Accepted) {
  const TFieldType Type = GetDataType();
  if (Type == ftUnknown)
    SetDataType(Requested);
  else if (Type != Requested && !IsOneOf(Type, Accepted))
    DatabaseError(LoadResString(SParamDifferentDataType));
}

void TDAParamValue::PutElement(const Variant& V) {
  Variant& E = Element();
  if (IsObjectMarker(E))
    TSharedObject::FromVariant(E)->Release(); // the element's reference
  E = V;
}

// The integer kinds: a single value through the parameter's setter, an
// element as a 32-bit integer.
void TDAParamValue::SetAsSmallInt(int16_t V) {
  CheckDataType(ftSmallint, {ftWord, ftInteger, ftLargeint, ftLongWord});
  if (IsArray())
    PutElement(Variant(int32_t(V)));
  else
    FParam->SetAsSmallInt(V);
}
void TDAParamValue::SetAsInteger(int32_t V) {
  CheckDataType(ftInteger, {ftLargeint, ftLongWord});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsInteger(V);
}
void TDAParamValue::SetAsWord(uint16_t V) {
  CheckDataType(ftWord, {ftSmallint, ftInteger, ftLargeint, ftLongWord});
  if (IsArray())
    PutElement(Variant(int32_t(V)));
  else
    FParam->SetAsWord(V);
}
void TDAParamValue::SetAsShortInt(int8_t V) {
  CheckDataType(ftShortint, {ftByte, ftWord, ftInteger, ftLargeint, ftLongWord});
  if (IsArray())
    PutElement(Variant(int32_t(V)));
  else
    FParam->SetAsShortInt(V);
}
void TDAParamValue::SetAsByte(uint8_t V) {
  CheckDataType(ftByte, {ftShortint, ftWord, ftInteger, ftLargeint, ftLongWord});
  if (IsArray())
    PutElement(Variant(int32_t(V)));
  else
    FParam->SetAsByte(V);
}
void TDAParamValue::SetAsLargeInt(int64_t V) {
  CheckDataType(ftLargeint, {ftLongWord});
  if (IsArray())
    PutElement(Variant(static_cast<long long>(V)));
  else
    FParam->SetAsLargeInt(V);
}
void TDAParamValue::SetAsLongWord(uint32_t V) {
  CheckDataType(ftLongWord, {ftLargeint});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsLongWord(V);
}

// An empty element reads as 0 without a null test.
int32_t TDAParamValue::GetAsInteger() const {
  if (!IsArray())
    return FParam->AsInteger();
  const Variant& E = Element();
  return IsNullValue(E) ? 0 : E.AsInteger();
}
int64_t TDAParamValue::AsLargeInt() const {
  if (!IsArray())
    return FParam->AsLargeInt();
  const Variant& E = Element();
  return IsNullValue(E) ? 0 : E.AsInt64();
}
uint32_t TDAParamValue::AsLongWord() const {
  if (!IsArray())
    return FParam->AsLongWord();
  const Variant& E = Element();
  return IsNullValue(E) ? 0 : E.AsLongWord();
}

TBlob* TDAParamValue::ElementBlob() {
  auto* B = dynamic_cast<TBlob*>(GetParamObject());
  if (!B)
    AssertionFailed("Assertion failure", "DBAccess", __LINE__);
  return B;
}

void TDAParamValue::SetAsString(const String& V) {
  if (FParam->IsBlobDataType(GetDataType())) {
    if (IsArray())
      ElementBlob()->SetAsString(V);
    else
      FParam->SetAsString(V);
    return;
  }
  CheckDataType(ftString, {ftFixedChar, ftWideString, ftFixedWideChar});
  if (GetDataType() != ftWideString && GetDataType() != ftFixedWideChar)
    SetDataType(ftWideString);
  SetAsWideString(V);
}

void TDAParamValue::SetAsAnsiString(const AnsiString& V) {
  if (FParam->IsBlobDataType(GetDataType())) {
    if (IsArray())
      ElementBlob()->SetAsAnsiString(V);
    else
      FParam->SetAsAnsiString(V);
    return;
  }
  CheckDataType(ftString, {ftFixedChar});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsAnsiString(V);
}

void TDAParamValue::SetAsWideString(const String& V) {
  if (FParam->IsBlobDataType(GetDataType())) {
    if (IsArray())
      ElementBlob()->SetAsWideString(V);
    else
      FParam->SetAsWideString(V);
    return;
  }
  CheckDataType(ftWideString, {ftFixedWideChar});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsWideString(V);
}

void TDAParamValue::SetAsBytes(const TBytes& V) {
  if (FParam->IsBlobDataType(GetDataType())) {
    if (IsArray())
      ElementBlob()->SetAsBytes(V);
    else
      FParam->SetAsBytes(V);
    return;
  }
  CheckDataType(ftBytes, {ftVarBytes});
  if (IsArray())
    PutElement(BytesToVarArray(V));
  else
    FParam->SetAsBytes(V);
}

String TDAParamValue::AsWideString() const {
  if (!IsArray())
    return FParam->AsWideString();
  if (IsNull())
    return String();
  const TFieldType Type = GetDataType();
  if (FParam->IsBlobDataType(Type))
    return const_cast<TDAParamValue*>(this)->ElementBlob()->AsWideString();
  const Variant& E = Element();
  if (IsDateKind(Type))
    return DateKindText(Type, E.AsDateTime());
  if (IsByteArray(E)) {
    const TBytes Bytes = VarArrayToBytes(E);
    return AnsiToString(
        std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
  }
  return E.AsString();
}

String TDAParamValue::AsString() const {
  return AsWideString();
}

AnsiString TDAParamValue::AsAnsiString() const {
  if (!IsArray())
    return FParam->AsAnsiString();
  if (IsNull())
    return AnsiString();
  if (FParam->IsBlobDataType(GetDataType()))
    return const_cast<TDAParamValue*>(this)->ElementBlob()->AsAnsiString();
  const Variant& E = Element();
  if (IsByteArray(E)) {
    const TBytes Bytes = VarArrayToBytes(E);
    return AnsiString(Bytes.begin(), Bytes.end());
  }
  return StringToAnsi(AsWideString());
}

TBytes TDAParamValue::AsBytes() const {
  if (!IsArray())
    return FParam->AsBytes();
  auto* Self = const_cast<TDAParamValue*>(this);
  if (FParam->IsBlobDataType(GetDataType()))
    return IsNull() ? TBytes() : Self->ElementBlob()->AsBytes();
  Self->CheckDataType(ftBytes, {ftVarBytes});
  if (IsNull())
    return TBytes();
  const Variant& E = Element();
  if (IsByteArray(E))
    return VarArrayToBytes(E);
  const AnsiString S = E.AsAnsiString();
  return TBytes(S.begin(), S.end());
}

// The other kinds: checked, then a single value through the parameter's own
// setter and an element as the kind's Variant; a null element reads as the
// kind's zero.
void TDAParamValue::SetAsBCD(Currency V) {
  CheckDataType(ftBCD, {});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsBCD(V);
}
Currency TDAParamValue::AsBCD() const {
  if (!IsArray())
    return FParam->AsBCD();
  return IsNull() ? Currency() : Element().AsCurrency();
}
void TDAParamValue::SetAsFMTBCD(const TBcd& V) {
  CheckDataType(ftFMTBcd, {});
  if (IsArray())
    PutElement(VarFMTBcdCreate(V));
  else
    FParam->SetAsFMTBCD(V);
}
TBcd TDAParamValue::AsFMTBCD() const {
  if (!IsArray())
    return FParam->AsFMTBCD();
  return IsNull() ? NullBcd : Element().AsBcd();
}
void TDAParamValue::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  CheckDataType(ftTimeStamp, {});
  if (IsArray())
    PutElement(VarSQLTimeStampCreate(V));
  else
    FParam->SetAsSQLTimeStamp(V);
}
TSQLTimeStamp TDAParamValue::AsSQLTimeStamp() const {
  if (!IsArray())
    return FParam->AsSQLTimeStamp();
  return IsNull() ? NullSQLTimeStamp : Element().AsSQLTimeStamp();
}
void TDAParamValue::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V) {
  CheckDataType(ftTimeStampOffset, {});
  if (IsArray())
    PutElement(VarSQLTimeStampOffsetCreate(V));
  else
    FParam->SetAsSQLTimeStampOffset(V);
}
TSQLTimeStampOffset TDAParamValue::AsSQLTimeStampOffset() const {
  if (!IsArray())
    return FParam->AsSQLTimeStampOffset();
  return IsNull() ? NullSQLTimeStampOffset : Element().AsSQLTimeStampOffset();
}
void TDAParamValue::SetAsBoolean(bool V) {
  CheckDataType(ftBoolean, {});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsBoolean(V);
}
bool TDAParamValue::AsBoolean() const {
  if (!IsArray())
    return FParam->AsBoolean();
  return !IsNull() && Element().AsBoolean();
}
void TDAParamValue::SetAsCurrency(Currency V) {
  CheckDataType(ftCurrency, {});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsCurrency(V);
}
Currency TDAParamValue::AsCurrency() const {
  if (!IsArray())
    return FParam->AsCurrency();
  return IsNull() ? Currency() : Element().AsCurrency();
}
void TDAParamValue::SetAsDate(TDateTime V) {
  CheckDataType(ftDate, {ftTime, ftDateTime});
  if (IsArray())
    PutElement(Variant::FromDate(V));
  else
    FParam->SetAsDate(V);
}
void TDAParamValue::SetAsTime(TDateTime V) {
  CheckDataType(ftTime, {ftDate, ftDateTime});
  if (IsArray())
    PutElement(Variant::FromDate(V));
  else
    FParam->SetAsTime(V);
}
void TDAParamValue::SetAsDateTime(TDateTime V) {
  CheckDataType(ftDateTime, {ftDate, ftTime});
  if (IsArray())
    PutElement(Variant::FromDate(V));
  else
    FParam->SetAsDateTime(V);
}
TDateTime TDAParamValue::GetAsDateTime() const {
  if (!IsArray())
    return FParam->AsDateTime();
  return IsNull() ? 0 : Element().AsDateTime();
}
void TDAParamValue::SetAsSingle(float V) {
  CheckDataType(ftSingle, {ftFloat});
  if (IsArray())
    PutElement(Variant(double(V)));
  else
    FParam->SetAsSingle(V);
}
float TDAParamValue::AsSingle() const {
  if (!IsArray())
    return FParam->AsSingle();
  return IsNull() ? 0 : Element().AsSingle();
}
void TDAParamValue::SetAsFloat(double V) {
  CheckDataType(ftFloat, {});
  if (IsArray())
    PutElement(Variant(V));
  else
    FParam->SetAsFloat(V);
}
double TDAParamValue::AsFloat() const {
  if (!IsArray())
    return FParam->AsFloat();
  return IsNull() ? 0 : Element().AsDouble();
}

// Blob elements: an untyped parameter takes Requested; a typed one must have
// it or a blob type.
static void CheckBlobKind(TDAParamValue* Value, TDAParam* Param, TFieldType Requested) {
  const TFieldType Type = Param->DataType();
  if (Type == ftUnknown)
    Value->SetDataType(Requested);
  else if (Type != Requested && !Param->IsBlobDataType(Type))
    DatabaseError(LoadResString(SParamDifferentDataType));
}

void TDAParamValue::SetAsMemo(const String& V) {
  CheckBlobKind(this, FParam, ftMemo);
  if (IsArray())
    ElementBlob()->SetAsString(V);
  else
    FParam->SetAsMemo(V);
}

void TDAParamValue::SetAsBlob(const TBytes& V) {
  CheckBlobKind(this, FParam, ftBlob);
  if (IsArray())
    ElementBlob()->SetAsBytes(V);
  else
    FParam->SetAsBlob(V);
}

TBlob* TDAParamValue::AsBlobRef() {
  CheckBlobKind(this, FParam, ftBlob);
  if (!IsArray())
    return FParam->AsBlobRef();
  return dynamic_cast<TBlob*>(GetParamObject());
}

void TDAParamValue::SetAsBlobRef(TBlob* V) {
  CheckBlobKind(this, FParam, ftBlob);
  if (IsArray())
    SetParamObject(V);
  else
    FParam->SetAsBlobRef(V);
}

Variant TDAParamValue::Value() const {
  if (!IsArray())
    return FParam->Value();
  if (FParam->IsBlobDataType(GetDataType()))
    return IsNull() ? Null() : Variant(AsWideString());
  return Element();
}

void TDAParamValue::SetValue(const Variant& V) {
  if (IsNullValue(V)) {
    SetIsNull(true);
    return;
  }
  if (GetDataType() == ftUnknown)
    SetDataType(TDAParam::VarTypeToDataType(::renovo::VarType(V)));
  switch (GetDataType()) {
  case ftUnknown:
    SetAsString(V.AsString());
    break;
  case ftString:
  case ftFixedChar:
    SetAsAnsiString(V.AsAnsiString());
    break;
  case ftWideString:
  case ftFixedWideChar:
    SetAsWideString(V.AsString());
    break;
  case ftSmallint:
    SetAsSmallInt(V.AsSmallInt());
    break;
  case ftInteger:
    SetAsInteger(V.AsInteger());
    break;
  case ftWord:
    SetAsWord(V.AsWord());
    break;
  case ftShortint:
    SetAsShortInt(V.AsShortInt());
    break;
  case ftByte:
    SetAsByte(V.AsByte());
    break;
  case ftLargeint:
    SetAsLargeInt(V.AsInt64());
    break;
  case ftLongWord:
    SetAsLongWord(V.AsLongWord());
    break;
  case ftBoolean:
    SetAsBoolean(V.AsBoolean());
    break;
  case ftFloat:
    SetAsFloat(V.AsDouble());
    break;
  case ftSingle:
    SetAsSingle(V.AsSingle());
    break;
  case ftCurrency:
    SetAsCurrency(V.AsCurrency());
    break;
  case ftBCD:
    SetAsBCD(V.AsCurrency());
    break;
  case ftFMTBcd:
    SetAsFMTBCD(V.AsBcd());
    break;
  case ftDate:
    SetAsDate(V.AsDateTime());
    break;
  case ftTime:
    SetAsTime(V.AsDateTime());
    break;
  case ftDateTime:
    SetAsDateTime(V.AsDateTime());
    break;
  case ftTimeStamp:
    SetAsSQLTimeStamp(V.AsSQLTimeStamp());
    break;
  case ftTimeStampOffset:
    SetAsSQLTimeStampOffset(V.AsSQLTimeStampOffset());
    break;
  case ftBytes:
  case ftVarBytes:
    if (IsByteArray(V)) {
      SetAsBytes(VarArrayToBytes(V));
    } else {
      const AnsiString S = V.AsAnsiString();
      SetAsBytes(TBytes(S.begin(), S.end()));
    }
    break;
  case ftBlob:
  case ftOraBlob:
    if (IsObjectMarker(V)) {
      SetParamObject(TSharedObject::FromVariant(V));
    } else if (!IsArray()) {
      FParam->SetValue(V);
    } else {
      TBlob* B = ElementBlob();
      if (IsByteArray(V))
        B->SetAsBytes(VarArrayToBytes(V));
      else
        B->SetAsString(V.AsString());
    }
    break;
  case ftMemo:
  case ftOraClob:
  case ftWideMemo:
    if (IsObjectMarker(V))
      SetParamObject(TSharedObject::FromVariant(V));
    else if (!IsArray())
      FParam->SetValue(V);
    else
      ElementBlob()->SetAsString(V.AsString());
    break;
  default:
    if (IsArray())
      PutElement(V);
    else
      FParam->StorePlain(V);
    break;
  }
}

bool TDAParamValue::IsNull() const {
  if (!IsArray())
    return FParam->IsNull();
  const Variant& E = Element();
  if (IsNullValue(E))
    return true;
  if (!FParam->IsSharedObjectDataType(GetDataType()))
    return false;
  TSharedObject* Obj = IsObjectMarker(E) ? TSharedObject::FromVariant(E) : nullptr;
  if (!Obj)
    return true;
  if (auto* B = dynamic_cast<TBlob*>(Obj))
    return B->IsNull();
  return false;
}

void TDAParamValue::SetIsNull(bool Value) {
  if (!IsArray()) {
    if (Value)
      FParam->SetValue(Null());
    else
      FParam->SetValue(Variant(String()));
    return;
  }
  if (!Value)
    return;
  Variant& E = Element();
  if (FParam->IsBlobDataType(GetDataType())) {
    if (IsObjectMarker(E))
      if (auto* B = dynamic_cast<TBlob*>(TSharedObject::FromVariant(E)))
        B->Clear();
    return;
  }
  PutElement(Variant());
}

void TDAParamValue::Clear() {
  SetIsNull(true);
}

TSharedObject* TDAParamValue::CreateObject() {
  return FParam->CreateObject();
}

void TDAParamValue::FreeObject() {
  PutElement(Null());
}

TSharedObject* TDAParamValue::GetParamObject() {
  if (!IsArray())
    return FParam->ParamObject();
  if (!FParam->IsSharedObjectDataType(GetDataType()))
    return nullptr;
  Variant& E = Element();
  if (IsObjectMarker(E))
    return TSharedObject::FromVariant(E);
  TSharedObject* Obj = CreateObject();
  if (Obj)
    E = ObjectMarker(Obj); // the new object's reference is the element's
  return Obj;
}

void TDAParamValue::SetParamObject(TSharedObject* Obj) {
  if (!IsArray()) {
    FParam->SetParamObject(Obj);
    return;
  }
  Variant& E = Element();
  if (IsObjectMarker(E) && TSharedObject::FromVariant(E) == Obj)
    return;
  if (Obj) {
    Obj->AddRef(); // the element's reference
    PutElement(ObjectMarker(Obj));
  } else {
    PutElement(Null());
  }
}

// ---------------------------------------------------------------------------
// TDAParams

TDAParams::TDAParams(TPersistent* Owner) : TParams(Owner, TDAParam::StaticClass()) {}

TDAParams::TDAParams(TPersistent* Owner, TCollectionItemClass ItemClass)
    : TParams(Owner, ItemClass) {}

TDAParams::~TDAParams() = default;

TDAParam* TDAParams::CreateParam(TFieldType FldType, const String& ParamName,
                                 TParamType ParamType) {
  auto* Param = static_cast<TDAParam*>(Add());
  Param->SetName(ParamName);
  Param->SetParamType(ParamType);
  Param->SetDataType(FldType);
  return Param;
}

int TDAParams::ValueCount() const {
  return Count() > 0 ? Items(0)->ValueCount() : 1;
}

void TDAParams::SetValueCount(int Value) {
  for (int I = 0; I < Count(); ++I)
    Items(I)->SetValueCount(Value);
}

TCRConnection* TDAParams::UsedConnection() const {
  if (!GetOwner())
    return nullptr;
  if (!FUsedConnectionFunc) {
    const std::string Name = StringToUtf8(GetOwner()->ClassName());
    AssertionFailed(Name.c_str(), "DBAccess", __LINE__);
  }
  return FUsedConnectionFunc();
}

void TDAParams::Disconnect() {
  for (int I = 0; I < Count(); ++I)
    Items(I)->DisconnectObjects();
}

static const char16_t* const ParamTypeNames[] = {u"ptUnknown", u"ptInput", u"ptOutput",
                                                 u"ptInputOutput", u"ptResult"};

void TDAParams::WriteParamData(TStream& Stream) const {
  TStreamValueWriter W(Stream);
  W.WriteValueType(vaCollection);
  for (int I = 0; I < Count(); ++I) {
    TDAParam* P = Items(I);
    W.WriteValueType(vaList);
    W.WritePropName(u"Name");
    W.WriteString(P->Name());
    if (P->IsDataTypeStored()) {
      W.WritePropName(u"DataType");
      W.WriteIdent(u"ft" + FieldTypeName(P->DataType()));
    } else {
      W.WritePropName(u"ExtDataType");
      W.WriteInteger(P->DataType());
    }
    W.WritePropName(u"ParamType");
    W.WriteIdent(ParamTypeNames[P->ParamType()]);
    if (P->Size() != 0) {
      W.WritePropName(u"Size");
      W.WriteInteger(P->Size());
    }
    if (P->IsValueStored()) {
      W.WritePropName(u"Value");
      if (P->IsBlobDataType(P->DataType()) && !P->IsNull() && !P->IsBlobUnicode(P->DataType()) &&
          P->DataType() != ftMemo && P->DataType() != ftFmtMemo)
        W.WriteVariant(BytesToVarArray(P->AsBytes())); // binary blobs keep every byte
      else
        W.WriteVariant(P->IsNull() ? Null() : P->Value());
    }
    W.WriteListEnd();
  }
  W.WriteListEnd();
}

// The field type of a streamed name ("ftInteger", any letter case).
static TFieldType FieldTypeOfName(const String& Name) {
  for (int T = ftUnknown; T <= ftSingle; ++T)
    if (AnsiSameText(Name, u"ft" + FieldTypeName(static_cast<TFieldType>(T))))
      return static_cast<TFieldType>(T);
  throw EReadError(LoadResString(SReadError));
}

void TDAParams::ReadParamData(TStream& Stream) {
  TStreamValueReader R(Stream);
  R.ReadValue(vaCollection);
  TDAParams Scratch;
  while (!R.EndOfList()) {
    R.ReadValue(vaList);
    auto* P = static_cast<TDAParam*>(Scratch.Add());
    while (!R.EndOfList()) {
      const String Prop = R.ReadPropName();
      if (Prop == u"Name") {
        P->SetName(R.ReadString());
      } else if (Prop == u"DataType") {
        P->SetDataType(FieldTypeOfName(R.ReadIdent()));
      } else if (Prop == u"ExtDataType") {
        const int64_t Code = R.ReadInteger();
        if (Code < 0 || Code > 255)
          throw EReadError(LoadResString(SReadError));
        P->SetDataType(static_cast<TFieldType>(Code));
      } else if (Prop == u"ParamType") {
        const String Name = R.ReadIdent();
        int Found = -1;
        for (int T = 0; T < static_cast<int>(std::size(ParamTypeNames)); ++T)
          if (AnsiSameText(Name, ParamTypeNames[T]))
            Found = T;
        if (Found < 0)
          throw EReadError(LoadResString(SReadError));
        P->SetParamType(static_cast<TParamType>(Found));
      } else if (Prop == u"Size") {
        P->SetSize(static_cast<int>(R.ReadInteger()));
      } else if (Prop == u"Value") {
        P->SetValue(R.ReadVariant());
      } else {
        R.ReadVariant(); // a property of a later version
      }
    }
  }
  Assign(&Scratch);
}

void TDAParams::Update(TCollectionItem* Item) {
  if (FParamsChangeType == ctUserChecked)
    FParamsChangeType = ctUsers;
  if (FNeedsUpdateItem)
    TParams::Update(Item);
}

} // namespace renovo
