// access/CRAccessParams.cpp - the parameter descriptors of a lower command,
// their values and encryption, and the position records of parameter
// markers.
//
// Values: a descriptor holds max(array size, 1) elements, each its own copy
// of what it was given; element 0 is the plain value. An element that marks
// an object holds a reference of its own only when the descriptor took one
// (SetItemObject) or made the object (an encrypted copy of a blob); that
// reference goes when the element is replaced and when the descriptor goes.
// A value given as a Variant array is copied element by element, so nothing
// points at the caller's array.
#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "core/Blobs.h"
#include "net/NetConsts.h"
#include "rtl/ScopeExit.h"

#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TParamDesc, TObject)
RENOVO_CLASS_IMPL(TParamDescs, TCRObjectList)
RENOVO_CLASS_IMPL_CREATABLE(TDAParamInfo, TCollectionItem)
RENOVO_CLASS_IMPL(TDAParamsInfo, TCollection)

// The bytes of a Variant byte array (any bounds).
static TBytes ByteArrayBytes(const Variant& V) {
  const int Low = VarArrayLowBound(V, 1), High = VarArrayHighBound(V, 1);
  TBytes Bytes(static_cast<size_t>(High - Low + 1));
  if (!Bytes.empty()) {
    Variant& Array = const_cast<Variant&>(V);
    std::memcpy(Bytes.data(), VarArrayLock(Array), Bytes.size());
    VarArrayUnlock(Array);
  }
  return Bytes;
}

// ---------------------------------------------------------------------------
// TParamDesc

TParamDesc::TParamDesc() = default;

TParamDesc::~TParamDesc() {
  ReleaseItems();
}

void TParamDesc::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { FreeBuffer(); });
  Errors.Run([&] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

void TParamDesc::Renew() {
  RENOVO_ASSERT(ClassType() == TParamDesc::StaticClass());
  ReleaseItems();
  FPlain = TItem();
  FExtra.reset();
  FCommand = nullptr;
  FName.clear();
  FDataType = 0;
  FSubDataType = 0;
  FParamType = pdUnknown;
  FIsNull = true;
  FIsBound = true;
  FConvertEOL = false;
  FNational = false;
  FSize = 0;
  FScale = 0;
  FArraySize = 1;
}

void TParamDesc::AllocBuffer() {}

void TParamDesc::FreeBuffer() {}

void TParamDesc::CheckIndex(int Index) const {
  if (Index < 0 || (Index > 0 && Index >= FArraySize))
    throw ERangeError(LoadResString(SArrayIndexOutOfRange));
}

TParamDesc::TItem& TParamDesc::Item(int Index) {
  return FArraySize > 1 ? FExtra->Rows[static_cast<size_t>(Index)] : FPlain;
}

const TParamDesc::TItem& TParamDesc::Item(int Index) const {
  return FArraySize > 1 ? FExtra->Rows[static_cast<size_t>(Index)] : FPlain;
}

// Gives back the reference Item held; it holds nothing afterwards.
static void ReleaseItem(Variant& Value, bool& Counted) {
  if (Counted) {
    Counted = false;
    ReleaseShared(TSharedObject::FromVariant(std::exchange(Value, Variant())));
  }
}

void TParamDesc::PutItem(int Index, Variant Value, bool Counted) {
  TItem& Target = Item(Index);
  TSharedObject* Old = Target.Counted ? TSharedObject::FromVariant(Target.Value) : nullptr;
  Target.Value = std::move(Value);
  Target.Counted = Counted;
  // Given back last: the new value may be the old object itself.
  ReleaseShared(Old);
}

void TParamDesc::ReleaseItems() {
  ReleaseItem(FPlain.Value, FPlain.Counted);
  if (FExtra)
    for (TItem& Row : FExtra->Rows)
      ReleaseItem(Row.Value, Row.Counted);
}

// Runs before FArraySize changes to Value.
void TParamDesc::ResizeItems(int Value) {
  const bool WasArray = FArraySize > 1, IsArray = Value > 1;
  if (!WasArray && IsArray) {
    std::vector<TItem>& Rows = Extra().Rows;
    Rows.resize(static_cast<size_t>(Value));
    Rows[0] = std::exchange(FPlain, TItem());
  } else if (WasArray) {
    std::vector<TItem>& Rows = FExtra->Rows;
    const size_t Keep = IsArray ? static_cast<size_t>(Value) : 1;
    for (size_t I = Keep; I < Rows.size(); ++I)
      ReleaseItem(Rows[I].Value, Rows[I].Counted);
    Rows.resize(Keep);
    if (!IsArray) {
      FPlain = std::move(Rows[0]);
      Rows.clear();
    }
  }
}

bool TParamDesc::GetItemNull(int Index) const {
  CheckIndex(Index);
  if (FArraySize < 2)
    return GetNull();
  const Variant& V = Item(Index).Value;
  if (IsObjectValue() && IsObjectMarker(V)) {
    TSharedObject* Obj = TSharedObject::FromVariant(V);
    if (!Obj)
      return true;
    auto* Blob = dynamic_cast<TBlob*>(Obj);
    return Blob && Blob->IsNull();
  }
  return IsNullValue(V);
}

void TParamDesc::SetItemNull(int Index, bool Value) {
  CheckIndex(Index);
  if (!Value)
    return;
  if (FArraySize < 2) {
    SetNull(true);
    return;
  }
  const Variant& V = Item(Index).Value;
  if (IsObjectValue() && IsObjectMarker(V))
    if (auto* Blob = dynamic_cast<TBlob*>(TSharedObject::FromVariant(V))) {
      Blob->Clear();
      return;
    }
  PutItem(Index, Variant(), false);
}

TSharedObject* TParamDesc::GetItemObject(int Index) const {
  CheckIndex(Index);
  return TSharedObject::FromVariant(Item(Index).Value);
}

void TParamDesc::SetItemObject(int Index, TSharedObject* Value) {
  CheckIndex(Index);
  const Variant& Current = Item(Index).Value;
  if (IsObjectMarker(Current) && TSharedObject::FromVariant(Current) == Value)
    return;
  if (Value) {
    Value->AddRef();
    PutItem(Index, ObjectMarker(Value), /*Counted=*/true);
  } else {
    PutItem(Index, Null(), false);
  }
  if (FArraySize < 2)
    FIsNull = !Value;
}

Variant TParamDesc::GetItemValue(int Index) const {
  CheckIndex(Index);
  return Item(Index).Value;
}

void TParamDesc::SetItemValue(int Index, const Variant& Value) {
  CheckIndex(Index);
  bool Counted = false;
  Variant Stored = StoreValue(Value, Counted);
  if (FArraySize < 2)
    FIsNull = IsNullValue(Stored);
  PutItem(Index, std::move(Stored), Counted);
}

void TParamDesc::Assign(TParamDesc* Source) {
  FName = Source->FName;
  FDataType = Source->FDataType;
  FSubDataType = Source->FSubDataType;
  FParamType = Source->FParamType;
  FSize = Source->FSize;
  FIsNull = Source->FIsNull;
  FIsBound = Source->FIsBound;
  FConvertEOL = Source->FConvertEOL;
  FNational = Source->FNational;
}

void TParamDesc::Clear() {
  if (FArraySize > 1)
    SetArraySize(1);
  if (FExtra)
    FExtra->ParamObject = TSharedRef<TSharedObject>();
}

int TParamDesc::GetMaxStringSize(TCRConnection* Connection) {
  Variant Value;
  Connection->GetProp(prMaxStringSize, Value);
  return Value.AsInteger();
}

void TParamDesc::SetDataType(uint16_t Value) {
  if (Value != FDataType && FArraySize > 1)
    FreeBuffer();
  FDataType = Value;
}

void TParamDesc::SetSubDataType(uint16_t Value) {
  FSubDataType = Value;
}

void TParamDesc::SetParamType(TParamDirection Value) {
  FParamType = Value;
}

void TParamDesc::SetArraySize(int Value) {
  CRACCESS_ASSERT(Value >= 0);
  if (Value == FArraySize)
    return;
  FreeBuffer();
  const bool WasArray = FArraySize > 1;
  ResizeItems(Value);
  FArraySize = Value;
  if (WasArray && Value < 2)
    FIsNull = IsNullValue(FPlain.Value);
}

void TParamDesc::SetSize(int Value) {
  if (Value != FSize && FArraySize > 1)
    FreeBuffer();
  FSize = Value;
}

Variant TParamDesc::GetValue() const {
  if (FArraySize < 2)
    return FPlain.Value;
  Variant Result = VarArrayCreate(0, FArraySize - 1, varVariant);
  auto* Elements = static_cast<Variant*>(VarArrayLock(Result));
  const std::vector<TItem>& Rows = FExtra->Rows;
  for (size_t I = 0; I < Rows.size(); ++I)
    Elements[I] = Rows[I].Value;
  VarArrayUnlock(Result);
  return Result;
}

void TParamDesc::SetValue(const Variant& Value) {
  if (Value.VType() != (varArray | varVariant)) {
    bool Counted = false;
    Variant Stored = StoreValue(Value, Counted);
    SetArraySize(1);
    FIsNull = IsNullValue(Stored);
    PutItem(0, std::move(Stored), Counted);
    return;
  }
  // Every element is copied (and encrypted) before anything changes, so a
  // failure leaves the descriptor as it was.
  const int Low = VarArrayLowBound(Value, 1);
  const int Count = VarArrayHighBound(Value, 1) - Low + 1;
  std::vector<TItem> Items(static_cast<size_t>(Count > 1 ? Count : 1));
  auto ReleaseNew = ScopeExit([&] {
    for (TItem& Item : Items)
      if (Item.Counted)
        ReleaseShared(TSharedObject::FromVariant(Item.Value));
  });
  for (int I = 0; I < Count; ++I) {
    TItem& Item = Items[static_cast<size_t>(I)];
    Item.Value = StoreValue(VarArrayGet(Value, Low + I), Item.Counted);
  }
  ReleaseNew.Release();
  if (Count != FArraySize)
    FreeBuffer();
  ReleaseItems();
  if (Count > 1) {
    Extra().Rows = std::move(Items);
    FPlain = TItem();
  } else {
    FPlain = std::move(Items[0]);
    if (FExtra)
      FExtra->Rows.clear();
  }
  FArraySize = Count;
  FIsNull = Count == 1 && IsNullValue(FPlain.Value);
}

Variant* TParamDesc::GetItemPtr(int Index) {
  CheckIndex(Index);
  return &Item(Index).Value;
}

bool TParamDesc::IsObjectValue() const {
  return FDataType == dtBlob || FDataType == dtMemo || FDataType == dtWideMemo ||
         FDataType == dtObject;
}

TSharedObject* TParamDesc::GetObject() const {
  const Variant& V = FPlain.Value;
  if (IsNullValue(V))
    return nullptr;
  CRACCESS_ASSERT(IsObjectMarker(V));
  return TSharedObject::FromVariant(V);
}

void TParamDesc::SetObject(TSharedObject* Value) {
  TSharedObject* Encrypted = HasEncryptor() ? EncryptObject(Value) : nullptr;
  auto ReleaseEncrypted = ScopeExit([&] { ReleaseShared(Encrypted); });
  SetArraySize(1);
  ReleaseEncrypted.Release();
  if (Encrypted)
    PutItem(0, ObjectMarker(Encrypted), /*Counted=*/true);
  else
    PutItem(0, Value ? ObjectMarker(Value) : Null(), false);
}

bool TParamDesc::GetNull() const {
  return FIsNull;
}

void TParamDesc::SetNull(bool Value) {
  FIsNull = Value;
  if (FArraySize != 1 || IsObjectMarker(FPlain.Value))
    return;
  if (Value)
    PutItem(0, Null(), false);
  else if (FPlain.Value.IsNull())
    PutItem(0, Variant(), false);
}

void TParamDesc::SetIsBound(bool Value) {
  FIsBound = Value;
}

bool TParamDesc::GetNational() const {
  return FNational;
}

void TParamDesc::SetNational(bool Value) {
  FNational = Value;
}

bool TParamDesc::NeedAssignScalarValues() const {
  return false;
}

bool TParamDesc::NeedAssignObjectValues() const {
  return false;
}

TParamDesc::TExtra& TParamDesc::Extra() {
  if (!FExtra)
    FExtra = std::make_unique<TExtra>();
  return *FExtra;
}

const TEncryptionMethod& TParamDesc::GetEncryptor() const {
  static const TEncryptionMethod None;
  return FExtra ? FExtra->Encryptor : None;
}

void TParamDesc::SetEncryptor(TEncryptionMethod Value) {
  if (Value || FExtra)
    Extra().Encryptor = std::move(Value);
}

TSharedObject* TParamDesc::ParamObject() const {
  return FExtra ? FExtra->ParamObject.Get() : nullptr;
}

void TParamDesc::SetParamObject(TSharedObject* Value) {
  Extra().ParamObject = TSharedRef<TSharedObject>::Share(Value);
}

Variant TParamDesc::StoreValue(const Variant& Value, bool& Counted) {
  Counted = false;
  if (!HasEncryptor() || IsNullValue(Value))
    return Value;
  if (IsObjectMarker(Value)) {
    TSharedObject* Encrypted = EncryptObject(TSharedObject::FromVariant(Value));
    if (!Encrypted)
      return Value;
    Counted = true;
    return ObjectMarker(Encrypted);
  }
  return EncryptScalar(Value);
}

// The encryptor takes the value's bytes and a mode (the data-type code of
// the form it hands back): 8-bit text as dtAStr, UTF-16 text as dtWStr with
// its length in bytes, bytes and large values given as plain values as
// dtBytes.
Variant TParamDesc::EncryptScalar(const Variant& Value) {
  AnsiString Ansi;
  String Wide;
  TBytes Bytes;
  const uint8_t* Data = nullptr;
  uint32_t Length = 0;
  uint16_t Mode = dtBytes;
  switch (FDataType) {
  case dtAStr:
  case dtExtAStr:
    Ansi = Value.AsAnsiString();
    Data = reinterpret_cast<const uint8_t*>(Ansi.data());
    Length = static_cast<uint32_t>(Ansi.size());
    Mode = dtAStr;
    break;
  case dtWStr:
  case dtExtWStr:
    Wide = Value.AsString();
    Data = reinterpret_cast<const uint8_t*>(Wide.data());
    Length = static_cast<uint32_t>(Wide.size() * sizeof(Char));
    Mode = dtWStr;
    break;
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
  case dtBlob:
  case dtMemo:
  case dtWideMemo:
    if (IsByteArray(Value) && FDataType <= dtExtVarBytes) {
      Bytes = ByteArrayBytes(Value);
    } else {
      Ansi = Value.AsAnsiString();
      Bytes.assign(Ansi.begin(), Ansi.end());
    }
    Data = Bytes.data();
    Length = static_cast<uint32_t>(Bytes.size());
    break;
  default:
    throw EEncryptorError(FormatRes(SEncDataType, {IntToStr(FDataType)}));
  }
  Variant Result = FExtra->Encryptor(Data, Mode, Length);
  return Length == 0 ? Value : Result;
}

TSharedObject* TParamDesc::EncryptObject(TSharedObject* Obj) {
  if (!Obj)
    return nullptr;
  if (FDataType < dtBlob || FDataType > dtWideMemo)
    throw EEncryptorError(FormatRes(SEncDataType, {IntToStr(FDataType)}));
  auto* Blob = dynamic_cast<TBlob*>(Obj);
  CRACCESS_ASSERT(Blob);
  // A null value passes unchanged, as a null scalar does.
  if (!Blob || Blob->IsNull())
    return nullptr;
  const TBytes Bytes = Blob->AsBytes();
  uint32_t Length = static_cast<uint32_t>(Bytes.size());
  const uint16_t Mode = FDataType == dtBlob ? dtBytes : Blob->IsUnicode() ? dtWideMemo : dtMemo;
  const Variant Result = FExtra->Encryptor(Bytes.data(), Mode, Length);
  // An encryptor that reports nothing leaves the value as it is, rather
  // than an empty blob in its place.
  if (Length == 0 || IsNullValue(Result))
    return nullptr;
  TBlob* Encrypted = Blob->CreateClone();
  auto ReleaseClone = ScopeExit([&] { Encrypted->Release(); });
  if (IsByteArray(Result)) {
    const TBytes Out = ByteArrayBytes(Result);
    Encrypted->Write(0, static_cast<uint32_t>(Out.size()), Out.data());
  } else if (Encrypted->IsUnicode()) {
    Encrypted->SetAsWideString(Result.AsString());
  } else {
    Encrypted->SetAsAnsiString(Result.AsAnsiString());
  }
  ReleaseClone.Release();
  return Encrypted;
}

// ---------------------------------------------------------------------------
// TParamDescs

TParamDescs::~TParamDescs() = default;

TParamDesc* TParamDescs::FindParam(StringView Name) const {
  for (int I = 0; I < Count(); ++I)
    if (AnsiSameText(GetItems(I)->GetName(), Name))
      return GetItems(I);
  return nullptr;
}

TParamDesc* TParamDescs::ParamByName(StringView Name) const {
  TParamDesc* Result = FindParam(Name);
  CRACCESS_ASSERT(Result);
  return Result;
}

// ---------------------------------------------------------------------------
// TDAParamInfo, TDAParamsInfo

TDAParamInfo::TDAParamInfo(TCollection* Collection) : TCollectionItem(Collection) {}

TDAParamInfo::~TDAParamInfo() = default;

void TDAParamInfo::AssignTo(TPersistent* Dest) const {
  auto* To = dynamic_cast<TDAParamInfo*>(Dest);
  if (!To) {
    TCollectionItem::AssignTo(Dest);
    return;
  }
  To->FieldDesc = FieldDesc;
  To->Old = Old;
  To->ParamName = ParamName;
  To->ParamType = ParamType;
  To->ParamRef = ParamRef;
  To->SB = SB;
  To->StartPosition = StartPosition;
  To->EndPosition = EndPosition;
}

TDAParamsInfo::TDAParamsInfo() : TCollection(TDAParamInfo::StaticClass()) {}

TDAParamsInfo::~TDAParamsInfo() = default;

} // namespace renovo
