// oracle/provider/OraObjectsUniAnyData.cpp - ANYDATA values: the content
// described as an attribute and read through the object readers, scalars
// converted into a new native ANYDATA as they are set, structured content
// kept in a value object until WriteAnyData converts it.
//
// The call interface hands the content out as a pointer into the ANYDATA's
// own copy: a number or date in place, a string, LOB locator, time-stamp or
// interval descriptor, or an instance. The value objects of fetched content
// stand on that copy and own nothing of it.
#include "core/CRConsts.h"
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TOraAnyData, TOraObject)

namespace {
const char16_t* const AnyDataTypeName = u"SYS.ANYDATA";
// Fetched content is described with these, so that NUMBER content reads as
// a double.
constexpr int AnyDataPrecision = 39;
constexpr int AnyDataScale = 39;

bool IsStringKind(uint16_t T) {
  return T == dtAStr || T == dtWStr;
}

bool Contains(std::initializer_list<uint16_t> List, uint16_t T) {
  return std::find(List.begin(), List.end(), T) != List.end();
}

// The kinds of a type code that need a type of their own.
bool IsTypedCode(ub2 TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_OBJECT:
  case OCI_TYPECODE_REF:
  case OCI_TYPECODE_OPAQUE:
  case OCI_TYPECODE_NAMEDCOLLECTION:
  case OCI_TYPECODE_VARRAY:
  case OCI_TYPECODE_TABLE:
    return true;
  default:
    return false;
  }
}

// The data type of a type code without a type: structured content whose
// type is learnt from its value object.
uint16_t UntypedDataType(ub2 TypeCode, uint16_t Requested) {
  if (Requested)
    return Requested;
  switch (TypeCode) {
  case OCI_TYPECODE_OBJECT:
    return dtObject;
  case OCI_TYPECODE_REF:
    return dtReference;
  case OCI_TYPECODE_TABLE:
    return dtTable;
  case OCI_TYPECODE_OPAQUE:
    return odtAnyData;
  default:
    return dtArray;
  }
}
} // namespace

TOraAnyData::TOraAnyData(TOCISvcCtx* AOCISvcCtx, TOraType* AObjectType)
    : TOraObject(nullptr), FValueIndicatorPtr(&FValueIndicator) {
  if (AObjectType && AObjectType->DataType() != odtAnyData)
    RaiseError(LoadResString(STypeMustBeAnyDataCreate));
  SetObjectType(AObjectType);
  if (AOCISvcCtx)
    SetOCISvcCtx(AOCISvcCtx);
}

TOraAnyData::~TOraAnyData() {
  ClearValue();
}

ub2 TOraAnyData::DataTypeToTypeCode(uint16_t DataType) {
  switch (DataType) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr:
    return OCI_TYPECODE_VARCHAR2;
  case odtCharFixed:
  case odtCharFixedWide:
    return OCI_TYPECODE_CHAR;
  case dtDateTime:
    return OCI_TYPECODE_DATE;
  case dtSQLTimeStamp:
  case odtTimeStamp:
    return OCI_TYPECODE_TIMESTAMP;
  case odtTimeStampWithTZ:
    return OCI_TYPECODE_TIMESTAMP_TZ;
  case odtTimeStampWithLTZ:
    return OCI_TYPECODE_TIMESTAMP_LTZ;
  case odtIntervalYM:
    return OCI_TYPECODE_INTERVAL_YM;
  case odtIntervalDS:
    return OCI_TYPECODE_INTERVAL_DS;
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
    return OCI_TYPECODE_RAW;
  case dtObject:
    return OCI_TYPECODE_OBJECT;
  case dtReference:
    return OCI_TYPECODE_REF;
  case dtArray:
  case dtTable: // a nested table is a collection as a VARRAY is
    return OCI_TYPECODE_NAMEDCOLLECTION;
  case odtXML:
  case odtAnyData:
    return OCI_TYPECODE_OPAQUE;
  case odtBlob:
    return OCI_TYPECODE_BLOB;
  case odtClob:
    return OCI_TYPECODE_CLOB;
  case odtNClob:
    return OCI_TYPECODE_NCLOB;
  case odtNCharFixed:
  case odtNCharFixedWide:
    return OCI_TYPECODE_NCHAR;
  case odtNVarchar:
  case odtNVarcharWide:
    return OCI_TYPECODE_NVARCHAR2;
  default:
    if ((DataType >= dtInt8 && DataType <= dtFMTBCD) || DataType == odtNumberNoPrecision ||
        DataType == odtBinaryFloat)
      return OCI_TYPECODE_NUMBER;
    throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUniAnyData", __LINE__);
  }
}

void TOraAnyData::CheckType() {
  TakeTypeNamed(AnyDataTypeName);
  if (OraType()->DataType() != odtAnyData)
    RaiseError(LoadResString(STypeMustBeAnyData));
  TOraObject::CheckType();
}

int16_t TOraAnyData::ValueIndicator() const {
  int16_t Ind = 0;
  std::memcpy(&Ind, FValueIndicatorPtr, sizeof Ind);
  return Ind;
}

void** TOraAnyData::GetIndicatorPtr() const {
  bool Null = !Instance();
  if (FValueObject) {
    if (auto* O = dynamic_cast<TOraObject*>(FValueObject))
      Null = O->GetIsNull();
    else if (auto* B = dynamic_cast<TBlob*>(FValueObject))
      Null = B->IsNull();
    else
      Null = static_cast<TOraValue*>(FValueObject)->IsNull();
  }
  return reinterpret_cast<void**>(Null ? &NullInd : &NotNullInd);
}

bool TOraAnyData::GetIsNull() const {
  return **reinterpret_cast<int16_t**>(GetIndicatorPtr()) == -1;
}

void TOraAnyData::SetIsNull(bool Value) {
  static_cast<void>(Value); // either way the content goes
  ClearValue();
  // Without the instance the value reads as null.
  FreeObject(true);
}

void TOraAnyData::AllocObject() {
  CheckType();
  CheckSession();
  // The native value is made when content is set; a fetched instance stays
  // the fetch's.
  if (!Instance())
    FNativeInstance = true;
}

void TOraAnyData::FreeObject(bool FreeChild) {
  ClearValue();
  TOraObject::FreeObject(FreeChild);
}

void TOraAnyData::Assign(TOraObject* Source) {
  auto* Any = dynamic_cast<TOraAnyData*>(Source);
  if (!Any)
    RaiseError(LoadResString(STypeMustBeAnyData));
  if (Any == this)
    return;
  const Variant Value = Any->AsVariant();
  FreeObject(true);
  SetAsVariant(Value);
}

void TOraAnyData::FreeValueObject() {
  ReleaseShared(FValueObject);
  FValueObject = nullptr;
}

void TOraAnyData::ClearValue() {
  FValueData = nullptr;
  FValueTypeCode = 0;
  FValueIndicator = nullptr;
  FValueIndicatorPtr = &FValueIndicator;
  FValueAttribute.reset();
  FreeValueObject();
}

// ---------------------------------------------------------------------------
// Description and conversion

void TOraAnyData::DescribeValue() {
  if (FValueAttribute)
    return;
  if (!Instance()) {
    FValueIndicator = nullptr;
    return;
  }
  CheckAlloc(true);
  auto Attr = std::make_unique<TAttribute>();
  Check(API().OCIAnyDataGetType(FOCISvcCtx->hOCISvcCtx(), hErr(),
                                static_cast<OCIAnyData*>(Instance()), &FValueTypeCode, &hValueTDO));
  FValueIndicator = nullptr;
  ub4 Length = 0;
  Check(API().OCIAnyDataAccess(FOCISvcCtx->hOCISvcCtx(), hErr(),
                               static_cast<OCIAnyData*>(Instance()), FValueTypeCode, hValueTDO,
                               FValueIndicatorPtr, &FValueData, &Length));
  const String TypeName =
      hValueTDO && ObjectTypes ? ObjectTypes->GetTypeName(FOCISvcCtx, hValueTDO) : String();
  DescribeContent(*OraType(), *Attr, FValueTypeCode, static_cast<int>(Length), AnyDataPrecision,
                  AnyDataScale, TypeName, 0);
  FValueAttribute = std::move(Attr);
}

void TOraAnyData::DescribeContent(TOraType& AnyType, TAttribute& Attr, ub2 TypeCode, int Length,
                                  int Precision, int Scale, const String& TypeName,
                                  uint16_t DataType) {
  if (IsTypedCode(TypeCode) && TypeName.empty()) {
    Attr.SetDataType(UntypedDataType(TypeCode, DataType));
    Attr.SetSize(static_cast<int32_t>(SizeOfHandle));
    Attr.SetDataSize(static_cast<int32_t>(SizeOfHandle));
    return;
  }
  uint32_t IndicatorSize = 0;
  AnyType.SetAttributeDataType(&Attr, TypeCode, Length, Precision, Scale, false, TypeName,
                               IndicatorSize);
}

void TOraAnyData::PrepareValue(uint16_t DataType, int Length, int Precision, int Scale) {
  CheckType();
  ClearValue();
  const ub2 TypeCode = DataTypeToTypeCode(DataType);
  auto Attr = std::make_unique<TAttribute>();
  DescribeContent(*OraType(), *Attr, TypeCode, Length, Precision, Scale, String(), DataType);
  // NUMBER content of no stated precision is described as a 32-bit integer;
  // 64-bit content keeps its width, so that it reads back whole.
  if (DataType == dtInt64 && Attr->DataType() == dtInt32) {
    Attr->SetDataType(dtInt64);
    Attr->SetSize(8);
  }
  FValueTypeCode = TypeCode;
  FValueAttribute = std::move(Attr);
}

void TOraAnyData::ConvertValue(ub2 TypeCode, void* Indicator, void* Data, OCIType* TDO) {
  auto Failed = ScopeExit([&] {
    FValueAttribute.reset();
    FValueTypeCode = 0;
    hValueTDO = nullptr;
  });
  void* Before = Instance();
  Check(API().OCIAnyDataConvert(FOCISvcCtx->hOCISvcCtx(), hErr(), TypeCode, TDO,
                                OCI_DURATION_SESSION, Indicator, Data,
                                static_cast<ub4>(FValueAttribute->DataSize()),
                                reinterpret_cast<OCIAnyData**>(InstancePtr())));
  // A new native ANYDATA is this value's; one the call refilled stays whose
  // it was.
  if (Instance() != Before)
    FNativeInstance = true;
  hValueTDO = TDO;
  FValueIndicator = nullptr;
  FValueIndicatorPtr = &FValueIndicator;
  ub4 Length = 0;
  Check(API().OCIAnyDataAccess(FOCISvcCtx->hOCISvcCtx(), hErr(),
                               static_cast<OCIAnyData*>(Instance()), TypeCode, TDO,
                               &FValueIndicator, &FValueData, &Length));
  Failed.Release();
}

// ---------------------------------------------------------------------------
// Scalars

TOraObject::TLocation TOraAnyData::ValueLocation() const {
  TLocation Loc;
  Loc.Attr = FValueAttribute.get();
  // A string's value is the cell that holds its pointer.
  Loc.Value = IsStringKind(Loc.Attr->DataType()) ? const_cast<void**>(&FValueData) : FValueData;
  Loc.Indicator = static_cast<int16_t*>(FValueIndicatorPtr);
  Loc.IndValue = ValueIndicator();
  return Loc;
}

bool TOraAnyData::LocateValue(TOraAccessor Accessor, TLocation& Loc) {
  DescribeValue();
  if (!FValueAttribute)
    return false;
  CheckAccessor(Accessor, FValueAttribute->DataType());
  Loc = ValueLocation();
  return Loc.Value && Loc.IndValue == 0;
}

template <class TWrite>
void TOraAnyData::SetScalar(uint16_t DataType, int Length, int Precision, int Scale, TWrite Write) {
  PrepareValue(DataType, Length, Precision, Scale);
  auto Failed = ScopeExit([&] { FValueAttribute.reset(); });
  const bool String = IsStringKind(FValueAttribute->DataType());
  std::vector<uint8_t> Buffer(
      std::max<size_t>(static_cast<size_t>(FValueAttribute->DataSize()), sizeof(void*)), 0);
  TLocation Loc;
  Loc.Attr = FValueAttribute.get();
  Loc.Value = Buffer.data();
  Loc.IndValue = 0;
  // A string written into the buffer's cell is this value's until the
  // conversion has copied it.
  auto FreeString = ScopeExit([&] {
    if (String && OCILoadCell(Buffer.data()))
      API().OCIStringResize(hEnv(), hErr(), 0, reinterpret_cast<OCIString**>(Buffer.data()));
  });
  Write(Loc);
  void* Data = String ? OCILoadCell(Buffer.data()) : Buffer.data();
  ConvertValue(FValueTypeCode, NotNullInd, Data, nullptr);
  Failed.Release();
}

// The length of a text in the session's form: UTF-16 units, else bytes of
// the ANSI code page (characters that take several bytes must not be cut
// when read back).
static int TextLength(const TOCISvcCtx& Svc, const String& Value) {
  return static_cast<int>(Svc.UnicodeEnv() ? Value.size() : StringToAnsi(Value).size());
}

TDateTime TOraAnyData::AsDateTime() {
  TLocation Loc;
  return LocateValue(oaDate, Loc) ? ReadDate(Loc) : TDateTime(0);
}

void TOraAnyData::SetAsDateTime(TDateTime Value) {
  SetScalar(dtDateTime, 0, 0, 0, [&](const TLocation& Loc) { WriteDate(Loc, Value); });
}

double TOraAnyData::AsFloat() {
  TLocation Loc;
  return LocateValue(oaNumber, Loc) ? ReadFloat(Loc) : 0.0;
}

void TOraAnyData::SetAsFloat(double Value) {
  SetScalar(dtFloat, 0, AnyDataPrecision, AnyDataScale,
            [&](const TLocation& Loc) { WriteFloat(Loc, Value); });
}

int32_t TOraAnyData::AsInteger() {
  TLocation Loc;
  return LocateValue(oaNumber, Loc) ? static_cast<int32_t>(ReadInt(Loc, 4)) : 0;
}

void TOraAnyData::SetAsInteger(int32_t Value) {
  SetScalar(dtInt32, 0, 0, 0, [&](const TLocation& Loc) { WriteInt(Loc, Value, 4); });
}

int64_t TOraAnyData::AsLargeInt() {
  TLocation Loc;
  return LocateValue(oaNumber, Loc) ? ReadInt(Loc, 8) : 0;
}

void TOraAnyData::SetAsLargeInt(int64_t Value) {
  SetScalar(dtInt64, 0, 0, 0, [&](const TLocation& Loc) { WriteInt(Loc, Value, 8); });
}

void TOraAnyData::SetAsString(const String& Value) {
  CheckType();
  SetScalar(dtAStr, TextLength(*FOCISvcCtx, Value), 0, 0,
            [&](const TLocation& Loc) { WriteWide(Loc, Value); });
}

String TOraAnyData::AsWideString() {
  TLocation Loc;
  return LocateValue(oaString, Loc) ? ReadWide(Loc) : String();
}

void TOraAnyData::SetAsWideString(const String& Value) {
  CheckType();
  SetScalar(dtWStr, TextLength(*FOCISvcCtx, Value), 0, 0,
            [&](const TLocation& Loc) { WriteWide(Loc, Value); });
}

uint16_t TOraAnyData::ValueType() {
  DescribeValue();
  if (GetIsNull() || !FValueAttribute)
    return 0;
  return FValueAttribute->DataType();
}

void TOraAnyData::SetValueType(uint16_t Value) {
  if (!FValueAttribute || FValueAttribute->DataType() != Value)
    PrepareValue(Value);
}

// ---------------------------------------------------------------------------
// Variants

Variant TOraAnyData::AsVariant() {
  DescribeValue();
  if (!FValueAttribute || GetIsNull() || (!FValueObject && ValueIndicator() == -1))
    return Null();
  switch (FValueAttribute->DataType()) {
  case dtAStr:
  case dtExtAStr:
  case odtCharFixed:
  case odtNCharFixed:
  case odtNVarchar:
  case dtWStr:
  case dtExtWStr:
  case odtCharFixedWide:
  case odtNCharFixedWide:
  case odtNVarcharWide:
    return Variant(AsWideString());
  case dtInt8:
  case dtInt16:
  case dtInt32:
    return Variant(AsInteger());
  case dtInt64:
    return Variant(AsLargeInt());
  case dtFloat:
    return Variant(AsFloat());
  case dtDateTime:
    return Variant::FromDate(AsDateTime());
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ:
    return Variant::FromDate(AsTimeStamp()->AsDateTime());
  default:
    throw EConvertError(LoadResString(SCannotConvertToVariant));
  }
}

void TOraAnyData::SetAsVariant(const Variant& Value) {
  switch (Value.VType()) {
  case varEmpty:
  case varNull:
    SetIsNull(true);
    return;
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
    SetAsInteger(Value.AsInteger());
    return;
  case varSingle:
  case varDouble:
  case varCurrency:
    SetAsFloat(Value.AsDouble());
    return;
  case varDate:
    SetAsDateTime(Value.AsDateTime());
    return;
  case varOleStr:
  case varUString:
    SetAsWideString(Value.AsString());
    return;
  case varLongWord:
  case varInt64:
  case varUInt64:
    SetAsLargeInt(Value.AsInt64());
    return;
  case varString:
    SetAsString(Value.AsString());
    return;
  case varSQLTimeStamp:
    SetValueType(odtTimeStamp);
    AsTimeStamp()->SetAsTimeStamp(Value.AsSQLTimeStamp());
    return;
  default:
    throw EConvertError(LoadResString(SCannotConvertType));
  }
}

// ---------------------------------------------------------------------------
// Structured content

TSharedObject* TOraAnyData::Structured(std::initializer_list<uint16_t> DataTypes,
                                       TMessageId (*Refusal)()) {
  DescribeValue();
  const uint16_t T = FValueAttribute ? FValueAttribute->DataType() : 0;
  if (!Contains(DataTypes, T))
    throw EConvertError(LoadResString(Refusal()));
  if (!FValueObject)
    FValueObject = MakeValueObject();
  return FValueObject;
}

TSharedObject* TOraAnyData::MakeValueObject() {
  TAttribute& Attr = *FValueAttribute;
  const uint16_t T = Attr.DataType();
  auto* Type = static_cast<TOraType*>(Attr.ObjectType());
  // Fetched or converted content: the value object stands on the ANYDATA's
  // copy and owns nothing of it.
  const bool Content = Instance() && FValueData;
  const bool Null = !Content || ValueIndicator() == -1;
  switch (T) {
  case dtObject:
  case dtArray:
  case dtTable: {
    TSharedRef<TOraObject> O(T == dtObject  ? new TOraObject(Type)
                             : T == dtArray ? new TOraArray(Type)
                                            : static_cast<TOraObject*>(new TOraNestTable(Type)));
    O->SetOCISvcCtx(FOCISvcCtx);
    if (Content)
      O->SetInstance(FValueData);
    return O.Detach();
  }
  case dtReference: {
    TSharedRef<TOraRef> Ref(new TOraRef(Type));
    Ref->SetOCISvcCtx(FOCISvcCtx);
    if (Content)
      static_cast<TOraObject*>(Ref.Get())->AttachToCells(&FValueData, nullptr);
    return Ref.Detach();
  }
  case odtBlob:
  case odtClob:
  case odtClobWide:
  case odtNClob: {
    TSharedRef<TOraLob> Lob(new TOraLob(FOCISvcCtx));
    if (T == odtBlob) {
      Lob->SetLobType(ltBlob);
    } else {
      Lob->SetLobType(T == odtNClob || Attr.SubDataType() == odtNClob ? ltNClob : ltClob);
      Lob->SetIsUnicode(true);
    }
    if (Content) {
      Lob->SetOCILobLocator(static_cast<OCILobLocator*>(FValueData));
      if (!Null)
        Lob->ReadLob();
    }
    return Lob.Detach();
  }
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ: {
    TSharedRef<TOraTimeStamp> Stamp(new TOraTimeStamp(FOCISvcCtx, T));
    if (T == odtTimeStampWithLTZ)
      Stamp->SetDescriptorType(OCI_DTYPE_TIMESTAMP_LTZ);
    if (Content) {
      Stamp->SetOCIDateTime(static_cast<OCIDateTime*>(FValueData));
      Stamp->SetIsNull(Null);
    }
    return Stamp.Detach();
  }
  default: { // the two interval kinds
    TSharedRef<TOraInterval> Interval(new TOraInterval(FOCISvcCtx, T));
    if (Content) {
      Interval->SetOCIInterval(static_cast<OCIInterval*>(FValueData));
      Interval->SetIsNull(Null);
    }
    return Interval.Detach();
  }
  }
}

TOraObject* TOraAnyData::AsObject() {
  return static_cast<TOraObject*>(
      Structured({dtObject}, []() -> TMessageId { return SCannotConvertToObject; }));
}

TOraRef* TOraAnyData::AsRef() {
  return static_cast<TOraRef*>(
      Structured({dtReference}, []() -> TMessageId { return SCannotConvertToRef; }));
}

TOraArray* TOraAnyData::AsArray() {
  return static_cast<TOraArray*>(
      Structured({dtArray, dtTable}, []() -> TMessageId { return SCannotConvertToArray; }));
}

TOraLob* TOraAnyData::AsLob() {
  return static_cast<TOraLob*>(
      Structured({odtBlob, odtClob, odtNClob}, []() -> TMessageId { return SCannotConvertToLob; }));
}

TOraTimeStamp* TOraAnyData::AsTimeStamp() {
  return static_cast<TOraTimeStamp*>(
      Structured({dtSQLTimeStamp, odtTimeStamp, odtTimeStampWithTZ, odtTimeStampWithLTZ},
                 []() -> TMessageId { return SCannotConvertToTimeStamp; }));
}

TOraInterval* TOraAnyData::AsInterval() {
  return static_cast<TOraInterval*>(Structured(
      {odtIntervalYM, odtIntervalDS}, []() -> TMessageId { return SCannotConvertToInterval; }));
}

void TOraAnyData::WriteAnyData() {
  if (!FValueObject || GetIsNull())
    return;
  const uint16_t T = FValueAttribute->DataType();
  switch (T) {
  case dtObject:
  case dtArray:
  case dtTable: {
    auto* O = static_cast<TOraObject*>(FValueObject);
    O->CheckAlloc(true);
    if (T == dtObject)
      O->WriteLobs();
    // The conversion copies the instance: the object keeps its own.
    ConvertValue(FValueTypeCode, O->Indicator(), O->Instance(), O->OraType()->TDO());
    return;
  }
  case dtReference: {
    auto* Ref = static_cast<TOraRef*>(FValueObject);
    ConvertValue(FValueTypeCode, NotNullInd, Ref->GetOCIRef(),
                 Ref->OraType() ? Ref->OraType()->TDO() : nullptr);
    return;
  }
  case odtBlob:
  case odtClob:
  case odtClobWide:
  case odtNClob: {
    auto* Lob = static_cast<TOraLob*>(FValueObject);
    Lob->CreateTemporary(FValueTypeCode == OCI_TYPECODE_CLOB    ? ltClob
                         : FValueTypeCode == OCI_TYPECODE_NCLOB ? ltNClob
                                                                : ltBlob);
    Lob->WriteLob();
    ConvertValue(FValueTypeCode, NotNullInd, Lob->GetOCILobLocator(), nullptr);
    return;
  }
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ:
    // The conversion copies the descriptor: the time stamp keeps its own.
    ConvertValue(FValueTypeCode, NotNullInd,
                 static_cast<TOraTimeStamp*>(FValueObject)->GetOCIDateTime(), nullptr);
    return;
  case odtIntervalYM:
  case odtIntervalDS:
    ConvertValue(FValueTypeCode, NotNullInd,
                 static_cast<TOraInterval*>(FValueObject)->GetOCIInterval(), nullptr);
    return;
  default:
    return;
  }
}

} // namespace renovo
