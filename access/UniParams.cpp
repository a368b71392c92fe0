// access/UniParams.cpp - TUniBlob, TUniCursor, TUniParam and TUniParams.
//
// A parameter's TUniBlob or TUniCursor is provider-neutral; ConvertParamObject
// makes the provider's object for it once, keeps it inside the neutral
// object (which holds one reference) and hands it out again while the
// provider's class for the parameter stays the same. A blob's native object
// shares the neutral blob's contents, so nothing is copied.
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "core/MemData.h"

#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(TUniBlob, TCompressedBlob)
RENOVO_CLASS_IMPL(TUniCursor, TCRCursor)
RENOVO_CLASS_IMPL_CREATABLE(TUniParam, TDAParam)
RENOVO_CLASS_IMPL(TUniParams, TDAParams)

// ---------------------------------------------------------------------------
// TUniBlob

TUniBlob::TUniBlob(bool IsUnicode) : TCompressedBlob(IsUnicode) {}

TUniBlob::~TUniBlob() {
  ReleaseShared(std::exchange(FNativeBlob, nullptr));
}

void TUniBlob::SetNativeBlob(TBlob* Value) {
  if (Value == FNativeBlob)
    return;
  if (Value) {
    Value->AddRef();
    Value->SetData(GetData());
  }
  ReleaseShared(std::exchange(FNativeBlob, Value));
}

void TUniBlob::Disconnect() {
  if (FNativeBlob)
    FNativeBlob->Disconnect();
}

// ---------------------------------------------------------------------------
// TUniCursor

TUniCursor::TUniCursor() = default;

TUniCursor::~TUniCursor() {
  ReleaseShared(std::exchange(FNativeCursor, nullptr));
}

void TUniCursor::SetNativeCursor(TCRCursor* Value) {
  if (Value == FNativeCursor)
    return;
  if (Value)
    Value->AddRef();
  ReleaseShared(std::exchange(FNativeCursor, Value));
}

bool TUniCursor::CanFetch() {
  return FNativeCursor && FNativeCursor->CanFetch();
}

void TUniCursor::Disconnect() {
  if (FNativeCursor)
    FNativeCursor->Disconnect();
}

// ---------------------------------------------------------------------------
// TUniParam

TUniParam::TUniParam(TCollection* Collection) : TDAParam(Collection) {}

TUniParam::~TUniParam() = default;

static bool IsObjectKind(TFieldType DataType) {
  return DataType == ftADT || DataType == ftArray || DataType == ftReference ||
         DataType == ftObject;
}

bool TUniParam::IsSharedObjectDataType(TFieldType DataType) const {
  return IsBlobParamType(DataType) || DataType == ftCursor || DataType == ftADT ||
         DataType == ftArray || DataType == ftObject;
}

bool TUniParam::IsBlobDataType(TFieldType DataType) const {
  return IsBlobParamType(DataType);
}

TUniParamsOwner* TUniParam::Statement() const {
  auto* Params = dynamic_cast<TUniParams*>(Collection());
  return Params ? Params->Statement() : nullptr;
}

TUniConnection* TUniParam::GetConnection() const {
  TUniParamsOwner* Owner = Statement();
  return Owner ? Owner->UniParamsConnection() : nullptr;
}

uint16_t TUniParam::MappedDataType(TFieldType DataType) const {
  TUniConnection* Conn = GetConnection();
  if (!Conn)
    return 0;
  return TDBAccessUtils::GetFieldTypeMapClass(Conn)->GetDataType(DataType, 0);
}

bool TUniParam::IsObjectDataType(TFieldType DataType) const {
  return IsObjectKind(DataType) && MappedDataType(DataType) != 0;
}

bool TUniParam::IsArrayDataType(TFieldType DataType) const {
  return DataType == ftArray && MappedDataType(DataType) != 0;
}

bool TUniParam::IsNull() const {
  if (ValueCount() <= 1 && IsObjectDataType(DataType()))
    if (auto* Obj = dynamic_cast<TDBObject*>(const_cast<TUniParam*>(this)->ParamObject()))
      return Obj->IsNull();
  return TDAParam::IsNull();
}

TSharedObject* TUniParam::CreateObject() {
  const TFieldType Type = DataType();
  if (Type == ftCursor)
    return new TUniCursor();
  if (IsBlobDataType(Type)) {
    TUniConnection* Conn = GetConnection();
    const bool Unicode =
        Conn && Conn->Provider() ? Conn->Provider()->NeedBlobUnicode(this) : IsBlobUnicode(Type);
    return new TUniBlob(Unicode);
  }
  if (IsObjectKind(Type)) {
    TUniConnection* Conn = GetConnection();
    const uint16_t Code = MappedDataType(Type);
    if (!Conn || Code == 0)
      return nullptr;
    TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn);
    if (!Lower)
      return nullptr;
    TDATransaction* Trans = Statement()->UniParamsTransaction();
    return Lower->CreateObject(Code, Trans ? TDBAccessUtils::GetITransaction(Trans) : nullptr);
  }
  return TDAParam::CreateObject();
}

TSharedObject* TUniParam::GetNativeParamObject() {
  return ConvertParamObject(ParamObject());
}

TSharedObject* TUniParam::ConvertParamObject(TSharedObject* Obj) {
  auto* Blob = dynamic_cast<TUniBlob*>(Obj);
  auto* Cursor = Blob ? nullptr : dynamic_cast<TUniCursor*>(Obj);
  if (!Blob && !Cursor)
    return Obj;
  TUniConnection* Conn = GetConnection();
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined));
  TUniProvider* Provider = Conn->CheckedProvider();
  const TClass Class = Provider->GetParamObjectClass(this);
  if (Blob) {
    if (Blob->NativeBlob() && Blob->NativeBlob()->ClassType() == Class)
      return Blob->NativeBlob();
    TSharedRef<TSharedObject> Native(Provider->CreateParamObject(this, Blob->IsUnicode()));
    auto* NativeBlob = dynamic_cast<TBlob*>(Native.Get());
    if (!NativeBlob)
      DatabaseError(LoadResString(SUnknownParamDataType));
    Blob->SetNativeBlob(NativeBlob);
    return Blob->NativeBlob();
  }
  if (Cursor->NativeCursor() && Cursor->NativeCursor()->ClassType() == Class)
    return Cursor->NativeCursor();
  // A provider that binds cursors answers its cursor class and creates one.
  TSharedRef<TSharedObject> Native(Provider->CreateParamObject(this, false));
  auto* NativeCursor = dynamic_cast<TCRCursor*>(Native.Get());
  if (!NativeCursor)
    DatabaseError(LoadResString(SUnknownParamDataType));
  Cursor->SetNativeCursor(NativeCursor);
  return NativeCursor;
}

TDBObject* TUniParam::ObjectOfType(TFieldType Untyped, bool Array) {
  if (DataType() == ftUnknown)
    SetDataType(Untyped);
  const bool Fits = Array ? IsArrayDataType(DataType()) : IsObjectDataType(DataType());
  return Fits ? dynamic_cast<TDBObject*>(ParamObject()) : nullptr;
}

void TUniParam::SetObjectOfType(TFieldType Type, TDBObject* Value) {
  if (ValueCount() > 1)
    SetValueCount(1);
  if (DataType() != Type) {
    // The type alone: the object comes from the caller, not from the server.
    SetParamObject(nullptr);
    SetDataTypeValue(Type);
    SetSubDataType(0);
  }
  SetParamObject(Value);
  SetBound(true);
}

TDBObject* TUniParam::AsObject() {
  return ObjectOfType(ftADT, /*Array=*/false);
}

void TUniParam::SetAsObject(TDBObject* Value) {
  SetObjectOfType(ftADT, Value);
}

TDBObject* TUniParam::AsArray() {
  return ObjectOfType(ftArray, /*Array=*/true);
}

void TUniParam::SetAsArray(TDBObject* Value) {
  SetObjectOfType(ftArray, Value);
}

// ---------------------------------------------------------------------------
// TUniParams

TUniParamsOwner::~TUniParamsOwner() = default;

TUniParams::TUniParams(TPersistent* Owner, TUniParamsOwner* Statement)
    : TDAParams(Owner, TUniParam::StaticClass()), FStatement(Statement) {}

TUniParams::~TUniParams() = default;

String TUniParams::CheckedName(StringView Name) const {
  if (FStatement)
    if (TUniConnection* Conn = FStatement->UniParamsConnection(); Conn && Conn->Provider())
      return Conn->Provider()->CheckParamName(String(Name));
  return String(Name);
}

TUniParam* TUniParams::FindParam(StringView Name) const {
  return static_cast<TUniParam*>(TDAParams::FindParam(CheckedName(Name)));
}

TUniParam* TUniParams::ParamByName(StringView Name) const {
  return static_cast<TUniParam*>(TDAParams::ParamByName(CheckedName(Name)));
}

void TUniParams::Update(TCollectionItem* Item) {
  if (FStatement)
    FStatement->UniParamsChanged();
  TDAParams::Update(Item);
}

} // namespace renovo
