// oracle/direct/DirectOCIAnyData.cpp - ANYDATA values of the Direct call
// table. An ANYDATA instance is made on the client and kept by its session
// like an XMLType document; it holds a copy of one value with its type code,
// its type descriptor (objects and collections) and its indicator. A value
// comes in and goes out in the form the object entries use: an OCINumber,
// an OCIDate or a binary float/double in place, a string, a LOB locator, a
// TIMESTAMP or INTERVAL descriptor, or an object, collection or REF
// instance. The value handed in stays the caller's; the copy lives as long
// as the ANYDATA (a locator or descriptor of it is left alone by
// OCIDescriptorFree, as an instance's are). Access answers pointers into
// that copy.
#include "oracle/direct/DirectOCIPrivate.h"

#include <memory>

namespace renovo {
namespace {

constexpr ub4 KindAnyData = 0x10802; // not a handle or descriptor type
constexpr sb2 IndNull = -1;

// How a type code's value is held.
enum class THeld : uint8_t { None, Bytes, String, Lob, DateTime, Interval, Instance };

struct TKind {
  THeld Held = THeld::None;
  size_t Size = 0;    // Bytes: the bytes of the value
  ub4 Descriptor = 0; // DateTime, Interval: the descriptor type
};

TKind KindOf(ub2 TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_NUMBER: // NUMBER and the other number kinds of the object interface
  case OCI_TYPECODE_INTEGER:
  case OCI_TYPECODE_FLOAT:
  case OCI_TYPECODE_DECIMAL:
  case OCI_TYPECODE_DOUBLE:
    return {THeld::Bytes, sizeof(OCINumber)};
  case OCI_TYPECODE_DATE:
    return {THeld::Bytes, sizeof(OCIDate)};
  case OCI_TYPECODE_BFLOAT:
    return {THeld::Bytes, sizeof(float)};
  case OCI_TYPECODE_BDOUBLE:
    return {THeld::Bytes, sizeof(double)};
  case OCI_TYPECODE_VARCHAR: // VARCHAR, VARCHAR2, CHAR, RAW, NCHAR, NVARCHAR2
  case OCI_TYPECODE_VARCHAR2:
  case OCI_TYPECODE_CHAR:
  case OCI_TYPECODE_RAW:
  case OCI_TYPECODE_NCHAR:
  case OCI_TYPECODE_NVARCHAR2:
    return {THeld::String};
  case OCI_TYPECODE_CLOB: // CLOB, BLOB, BFILE, NCLOB
  case OCI_TYPECODE_BLOB:
  case OCI_TYPECODE_BFILE:
  case OCI_TYPECODE_NCLOB:
    return {THeld::Lob};
  case OCI_TYPECODE_TIMESTAMP:
    return {THeld::DateTime, 0, OCI_DTYPE_TIMESTAMP};
  case OCI_TYPECODE_TIMESTAMP_TZ:
    return {THeld::DateTime, 0, OCI_DTYPE_TIMESTAMP_TZ};
  case OCI_TYPECODE_TIMESTAMP_LTZ:
    return {THeld::DateTime, 0, OCI_DTYPE_TIMESTAMP_LTZ};
  case OCI_TYPECODE_INTERVAL_YM:
    return {THeld::Interval, 0, OCI_DTYPE_INTERVAL_YM};
  case OCI_TYPECODE_INTERVAL_DS:
    return {THeld::Interval, 0, OCI_DTYPE_INTERVAL_DS};
  case OCI_TYPECODE_OBJECT:
  case OCI_TYPECODE_REF:
  case OCI_TYPECODE_NAMEDCOLLECTION:
  case OCI_TYPECODE_VARRAY:
  case OCI_TYPECODE_TABLE:
    return {THeld::Instance};
  default:
    return {};
  }
}

// A collection's type code is named by the collection kind as well.
ub2 Normal(ub2 TypeCode) {
  return TypeCode == OCI_TYPECODE_VARRAY || TypeCode == OCI_TYPECODE_TABLE
             ? ub2(OCI_TYPECODE_NAMEDCOLLECTION)
             : TypeCode;
}

// The value of an ANYDATA: owned, freed with it.
struct TContent {
  ub2 TypeCode = OCI_TYPECODE_NONE;
  const void* Tdo = nullptr; // kept alive by the instance in Owned
  sb2 Ind = IndNull;
  THeld Held = THeld::None;
  std::vector<unsigned char> Bytes;
  void* Owned = nullptr;

  TContent() = default;
  TContent(const TContent&) = delete;
  TContent& operator=(const TContent&) = delete;
  ~TContent() {
    if (!Owned)
      return;
    if (Held == THeld::String)
      delete static_cast<THandle*>(Owned);
    else // an instance, or a locator or descriptor kept as a part of one
      FreeObjectInstance(Owned);
  }
  // The indicator as the caller reads it: an instance's own indicator.
  sb2 Indicator() const {
    if (Held == THeld::Instance)
      if (const sb2* I = InstanceIndicator(Owned))
        return *I;
    return Ind;
  }
};

struct TAnyInst : TSessionInst {
  std::unique_ptr<TContent> Content = std::make_unique<TContent>();
  TAnyInst() : TSessionInst(KindAnyData) {}
};

TAnyInst& AnyData(const void* P, int Position) {
  auto* X = static_cast<TAnyInst*>(LiveSessionInst(P, KindAnyData));
  if (!X)
    RaiseDirect(SDirectApiBadArgument, {Position});
  return *X;
}

void AssignValue(TDateTimeDesc& To, const TDateTimeDesc& From) {
  To.Value.Assign(From.Value);
}
void AssignValue(TIntervalDesc& To, const TIntervalDesc& From) {
  To.Value->Assign(*From.Value);
}

// A new descriptor of Kind holding the value of the caller's descriptor at
// Value (of type code Tc), kept as a part of the ANYDATA.
template <class TDesc>
THandle* CopyDescriptor(const void* Value, ub4 Kind, ub2 Tc) {
  const auto* D = As<TDesc>(Value, Kind);
  if (!D)
    RaiseDirect(SDirectApiAnyDataValue, {static_cast<int>(Tc)});
  auto Copy = std::make_unique<TDesc>(Kind);
  Copy->Utf16 = D->Utf16;
  AssignValue(*Copy, *D);
  KeepAsInstancePart(Copy.get());
  return Copy.release();
}

// A copy of the caller's value of type code Tc (its descriptor Tdo for
// objects and collections); Value is null for a null value without one.
std::unique_ptr<TContent> CopyValue(const OCISvcCtx* svc, ub2 Tc, const void* Tdo, sb2 Ind,
                                    const void* Value) {
  const TKind K = KindOf(Tc);
  if (K.Held == THeld::None)
    RaiseDirect(SDirectApiAnyDataCode, {static_cast<int>(Tc)});
  auto C = std::make_unique<TContent>();
  C->TypeCode = Normal(Tc);
  C->Held = K.Held;
  C->Ind = Ind;
  if (C->TypeCode == OCI_TYPECODE_OBJECT || C->TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
    if (TypeDescCode(svc, Tdo) != C->TypeCode)
      RaiseDirect(SDirectApiAnyDataTdo, {static_cast<int>(C->TypeCode)});
    C->Tdo = Tdo;
  } else if (C->TypeCode == OCI_TYPECODE_REF && Tdo) {
    if (TypeDescCode(svc, Tdo) != OCI_TYPECODE_OBJECT)
      RaiseDirect(SDirectApiAnyDataTdo, {static_cast<int>(OCI_TYPECODE_OBJECT)});
    C->Tdo = Tdo;
  }
  if (!Value && Ind != IndNull)
    RaiseDirect(SDirectApiBadArgument, {7});
  if (K.Held == THeld::Bytes) {
    C->Bytes.assign(K.Size, 0);
    if (Value)
      std::memcpy(C->Bytes.data(), Value, K.Size);
    return C;
  }
  if (!Value)
    return C;
  switch (K.Held) {
  case THeld::String: {
    const auto* S = As<TOCIString>(Value, KindString);
    if (!S)
      RaiseDirect(SDirectApiAnyDataValue, {static_cast<int>(Tc)});
    auto* Copy = new TOCIString();
    C->Owned = Copy;
    Copy->Text = S->Text;
    break;
  }
  case THeld::Lob: {
    const TLocator* L = AsLocator(Value);
    const bool File = Tc == OCI_TYPECODE_BFILE;
    if (!L || (L->Initialized && L->Lob.IsFile() != File) ||
        (L->Initialized && !File && L->Lob.IsClob() != (Tc != OCI_TYPECODE_BLOB)))
      RaiseDirect(SDirectApiAnyDataValue, {static_cast<int>(Tc)});
    auto Copy = std::make_unique<TLocator>(*L);
    KeepAsInstancePart(Copy.get());
    C->Owned = Copy.release();
    break;
  }
  case THeld::DateTime:
    C->Owned = CopyDescriptor<TDateTimeDesc>(Value, K.Descriptor, Tc);
    break;
  case THeld::Interval:
    C->Owned = CopyDescriptor<TIntervalDesc>(Value, K.Descriptor, Tc);
    break;
  default: // an instance: a deep copy, so the caller's stays its own
    C->Owned = CopyInstanceOf(C->TypeCode, C->Tdo, Value);
    if (!C->Owned)
      RaiseDirect(SDirectApiAnyDataValue, {static_cast<int>(Tc)});
    if (sb2* I = InstanceIndicator(C->Owned))
      *I = Ind;
    break;
  }
  return C;
}

sword RENOVO_OCI_CALL AnyDataConvert(OCISvcCtx* svchp, OCIError* errhp, OCITypeCode tc,
                                     OCIType* type, OCIDuration, void* ind, void* data_val, ub4,
                                     OCIAnyData** sdata) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!sdata)
      RaiseDirect(SDirectApiBadArgument, {9});
    sb2 Ind = 0;
    if (ind)
      std::memcpy(&Ind, ind, sizeof Ind);
    auto Content = CopyValue(svchp, tc, type, Ind == 0 ? 0 : IndNull, data_val);
    // An ANYDATA in the cell is given the new value; otherwise one is made.
    auto* X = static_cast<TAnyInst*>(LiveSessionInst(*sdata, KindAnyData));
    if (!X)
      X = static_cast<TAnyInst*>(NewAnyData(*S));
    std::swap(X->Content, Content);
    *sdata = X;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL AnyDataAccess(OCISvcCtx* svchp, OCIError* errhp, OCIAnyData* sdata,
                                    OCITypeCode tc, OCIType* type, void* ind, void* data_val,
                                    ub4* length) {
  if (!As<TSvc>(svchp, OCI_HTYPE_SVCCTX))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    const TContent& C = *AnyData(sdata, 3).Content;
    if (C.TypeCode == OCI_TYPECODE_NONE)
      RaiseDirect(SDirectApiAnyDataEmpty, {});
    if (Normal(tc) != C.TypeCode)
      RaiseDirect(SDirectApiAnyDataAsked, {static_cast<int>(tc), static_cast<int>(C.TypeCode)});
    if ((C.TypeCode == OCI_TYPECODE_OBJECT || C.TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) &&
        type != C.Tdo)
      RaiseDirect(SDirectApiAnyDataTdo, {static_cast<int>(C.TypeCode)});
    if (ind) {
      const sb2 I = C.Indicator();
      std::memcpy(ind, &I, sizeof I);
    }
    if (data_val) {
      const void* P = C.Held == THeld::Bytes ? C.Bytes.data() : C.Owned;
      std::memcpy(data_val, &P, sizeof P);
    }
    if (length) {
      const auto* S = C.Held == THeld::String ? As<TOCIString>(C.Owned, KindString) : nullptr;
      *length = static_cast<ub4>(S ? S->Text.size() : C.Bytes.size());
    }
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL AnyDataGetType(OCISvcCtx* svchp, OCIError* errhp, OCIAnyData* sdata,
                                     OCITypeCode* tc, OCIType** type) {
  if (!As<TSvc>(svchp, OCI_HTYPE_SVCCTX))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    const TContent& C = *AnyData(sdata, 3).Content;
    if (!tc)
      RaiseDirect(SDirectApiBadArgument, {4});
    *tc = C.TypeCode;
    if (type)
      *type = const_cast<OCIType*>(C.Tdo);
    return OCI_SUCCESS;
  });
}

} // namespace

void* NewAnyData(TSvc& S) {
  return KeepInstance(S.Session, S.Utf16, std::make_unique<TAnyInst>());
}

void FillDirectAnyDataAPI(TOCI8API& API) {
  API.OCIAnyDataConvert = &AnyDataConvert;
  API.OCIAnyDataAccess = &AnyDataAccess;
  API.OCIAnyDataGetType = &AnyDataGetType;
}

} // namespace renovo
