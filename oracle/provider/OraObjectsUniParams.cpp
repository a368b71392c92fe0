// oracle/provider/OraObjectsUniParams.cpp - object, REF, collection, XMLTYPE
// and ANYDATA parameters and columns of the Oracle command: the instance made
// before the bind, the object bind that follows OCIBindByName, the LOB
// attributes and documents read back after an execution, and the object
// define of a column.
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "rtl/SysUtils.h"

namespace renovo {

TOraObject* TOCICommand::ObjectParamValue(TOraParamDesc* Param) const {
  auto* Obj = dynamic_cast<TOraObject*>(Param->GetObject());
  if (!Obj)
    RaiseError(FormatRes(SObjectParamWithoutValue, {Param->GetName()}));
  return Obj;
}

void TOCICommand::PrepareObjectParam(TOraParamDesc* Param) {
  TOraObject* Obj = ObjectParamValue(Param);
  if (auto* Ref = dynamic_cast<TOraRef*>(Obj)) {
    // A REF is bound through its cell: nothing to make.
    Ref->SetOCISvcCtx(FOCISvcCtx);
    Ref->CheckType();
    return;
  }
  Obj->AllocObject(FOCISvcCtx);
  // Structured ANYDATA content becomes the native value the bind takes.
  if (auto* Any = dynamic_cast<TOraAnyData*>(Obj)) {
    if (Any->ValueObject())
      Any->WriteAnyData();
    return;
  }
  if (!Obj->GetIsNull())
    Obj->WriteLobs();
}

void TOCICommand::BindObjectParam(TOraParamDesc* Param, OCIBind* Bind) {
  TOraObject* Obj = ObjectParamValue(Param);
  TOCI8API& API = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  if (auto* Ref = dynamic_cast<TOraRef*>(Obj)) {
    // A REF's null state is the REF itself: no indicator place.
    Check(API.OCIBindObject(Bind, Err, Ref->OraType()->TDO(),
                            reinterpret_cast<void**>(Ref->OCIRefPtr()), nullptr, nullptr, nullptr));
    return;
  }
  // XMLTYPE and ANYDATA values give an indicator place of their own.
  Check(API.OCIBindObject(Bind, Err, Obj->OraType()->TDO(), Obj->InstancePtr(), nullptr,
                          Obj->GetIndicatorPtr(), nullptr));
}

void TOCICommand::ReadParamObjectLobs(TOraParamDesc* Param, int Count) {
  for (int I = 0; I < Count; ++I) {
    auto* Obj = dynamic_cast<TOraObject*>(Param->GetItemObject(I));
    if (!Obj || dynamic_cast<TOraRef*>(Obj) || !Obj->Instance())
      continue;
    // The execution filled the images anew: children made before look
    // again.
    Obj->RelinkChildren();
    if (!Obj->GetIsNull())
      Obj->ReadLobs();
  }
}

void TOCICommand::ReadParamXML(TOraParamDesc* Param, int Count) {
  for (int I = 0; I < Count; ++I) {
    auto* Xml = dynamic_cast<TOraXML*>(Param->GetItemObject(I));
    if (!Xml)
      continue;
    // The execution filled the instance anew: its indicator is asked again.
    Xml->SetIndicator(nullptr);
    Xml->ReadIndicator();
    Xml->ReadXML();
  }
}

void TOCICommand::DefineObject(OCIDefine* Define, TFieldDesc* Field, void* Cells) {
  auto* Type = static_cast<TOraType*>(Field->ObjectType());
  RENOVO_ASSERT(Type);
  // The cells are the rows' instances (or REFs) in the fetch buffer; the
  // object's null state is its own indicator image.
  Check(FOCISvcCtx->OCI8()->OCIDefineObject(Define, FOCISvcCtx->hOCIError(), Type->TDO(),
                                            static_cast<void**>(Cells), nullptr, nullptr, nullptr));
}

} // namespace renovo
