// oracle/provider/OraRecordSetObjects.cpp - object, REF and collection
// columns of the Oracle record set: the column's type from the process-wide
// type cache, the value each record holds, the cell the block define fills
// for each row, and copies of the value between records.
#include "core/CRConsts.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"

namespace renovo {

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
  default:
    // XMLTYPE and ANYDATA values arrive with their own units.
    RaiseError(LoadResString(SDataTypeNotSupported));
  }
  TSharedRef<TOraObject> Held(Value);
  Value->SetOCISvcCtx(Connection->GetOCISvcCtx());
  // The define fills an instance made here, which the value frees.
  if (Field->DataType() != dtReference)
    Value->AllocObject();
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
    return;
  }
  auto* Object = static_cast<TOraObject*>(Value);
  // A define into an empty cell brings an instance of the fetch's own.
  if (Cell != Object->Instance())
    Object->SetInstance(Cell);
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
    return;
  }
  Dest->Assign(Source);
}

} // namespace renovo
