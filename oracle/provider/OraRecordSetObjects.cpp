// oracle/provider/OraRecordSetObjects.cpp - object, REF, collection, XMLTYPE
// and ANYDATA columns of the Oracle record set: the column's type from the
// process-wide type cache, the value each record holds, the cell the block
// define fills for each row, and copies of the value between records.
#include "core/CRConsts.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"

namespace renovo {

namespace {
// The clients whose XMLTYPE define fills an instance made before the fetch.
constexpr int XmlAllocClient9204 = 9204;
constexpr int XmlAllocClient9205 = 9205;
} // namespace

uint16_t TOCIRecordSet::DescribeObjectColumn(void* Param, TOCIFieldDesc* Field) {
  TOCISvcCtx* SvcCtx = OCICommand()->FOCISvcCtx;
  TOCI8API& API = *SvcCtx->OCI8();
  OCIError* Err = SvcCtx->hOCIError();
  TOCIConnection* Connection = OCIConnection();
  auto Text = [&](ub4 Attr) {
    void* P = nullptr;
    ub4 Size = 0;
    Connection->Check(API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &P, &Size, Attr, Err));
    return P ? OCIBufferToStringLen(P, Size, SvcCtx->UnicodeEnv()) : String();
  };
  TSQLInfo* Info = OCICommand()->SQLInfo();
  const String Name = Info->QuoteIfNeed(Text(OCI_ATTR_SCHEMA_NAME)) + u"." +
                      Info->QuoteIfNeed(Text(OCI_ATTR_TYPE_NAME));
  // The field holds the type's only reference when it was made here.
  if (TOraType* Listed = ObjectTypes ? ObjectTypes->FindType(SvcCtx, Name) : nullptr) {
    Field->SetObjectType(Listed);
  } else {
    TSharedRef<TOraType> Made(new TOraType(SvcCtx, Name));
    Field->SetObjectType(Made.Get());
  }
  return static_cast<TOraType*>(Field->ObjectType())->DataType();
}

TSharedObject* TOCIRecordSet::CreateObjectValue(TFieldDesc* Field) {
  TOCIConnection* Connection = OCIConnection();
  if (!Connection->GetConnected())
    RaiseError(LoadResString(SUnsupportedDisconnectedType));
  auto* Type = static_cast<TOraType*>(Field->ObjectType());
  TOraObject* Value = nullptr;
  switch (Field->DataType()) {
  case dtObject:
    Value = new TOraObject(Type);
    break;
  case dtReference:
    Value = new TOraRef(Type);
    break;
  case dtArray:
    Value = new TOraArray(Type);
    break;
  case dtTable:
    Value = new TOraNestTable(Type);
    break;
  case odtXML:
    Value = new TOraXML(nullptr, Type);
    break;
  case odtAnyData:
    Value = new TOraAnyData(nullptr, Type);
    break;
  default:
    RaiseError(LoadResString(SDataTypeNotSupported));
  }
  TSharedRef<TOraObject> Held(Value);
  TOCISvcCtx* SvcCtx = Connection->GetOCISvcCtx();
  Value->SetOCISvcCtx(SvcCtx);
  // The define fills an instance made here, which the value frees. An
  // XMLTYPE define brings an instance of its own, except with the 9.2.0.4
  // and 9.2.0.5 clients, which fill one made before.
  const int Client = SvcCtx->Home()->OCIVersion();
  if (Field->DataType() == odtXML) {
    if (Client == XmlAllocClient9204 || Client == XmlAllocClient9205)
      Value->AllocObject();
  } else if (Field->DataType() != dtReference) {
    Value->AllocObject();
  }
  return Held.Detach();
}

void* TOCIRecordSet::ObjectDefineCell(TSharedObject* Value) {
  if (auto* Ref = dynamic_cast<TOraRef*>(Value))
    return Ref->GetOCIRef();
  return static_cast<TOraObject*>(Value)->Instance();
}

void TOCIRecordSet::ProcessFetchedObject(TSharedObject* Value, void* Cell, bool Null) {
  if (auto* Ref = dynamic_cast<TOraRef*>(Value)) {
    Ref->SetOCIRef(Null ? nullptr : static_cast<OCIRef*>(Cell));
    if (!Null)
      Ref->Pin();
    if (OCIConnection()->DisconnectMode())
      Ref->KeepObject();
    return;
  }
  if (auto* Xml = dynamic_cast<TOraXML*>(Value)) {
    Xml->TakeFetched(Cell, Null);
    return;
  }
  auto* Object = static_cast<TOraObject*>(Value);
  // A define into an empty cell brings an instance of the fetch's own,
  // which the value frees.
  if (Cell != Object->Instance())
    Object->TakeInstance(Cell);
  // In disconnected mode the value stays readable after the session ends.
  if (OCIConnection()->DisconnectMode())
    Object->CacheObject();
  if (dynamic_cast<TOraAnyData*>(Object)) {
    // The content is described on first access.
    if (Null)
      Object->SetIsNull(true);
    return;
  }
  // The image's indicator is asked again: the fetch may have made it anew.
  Object->SetIndicator(nullptr);
  Object->CheckAlloc(/*RaiseIfNone=*/true);
  Object->RelinkChildren();
}

void TOCIRecordSet::CopyObjectValue(TSharedObject* From, TSharedObject* To) {
  auto* Source = static_cast<TOraObject*>(From);
  auto* Dest = static_cast<TOraObject*>(To);
  if (Source->GetIsNull() && !dynamic_cast<TOraRef*>(Source)) {
    Dest->SetIsNull(true);
  } else {
    Dest->Assign(Source);
  }
  if (OCIConnection()->DisconnectMode() && !dynamic_cast<TOraRef*>(Dest))
    Dest->CacheObject();
}

Variant TOCIRecordSet::ObjectValueAsVariant(TSharedObject* Value) {
  if (auto* Xml = dynamic_cast<TOraXML*>(Value))
    return Xml->GetIsNull() ? Variant(Null()) : Variant(Xml->AsString());
  if (auto* Any = dynamic_cast<TOraAnyData*>(Value))
    return Any->AsVariant();
  return Null();
}

} // namespace renovo
