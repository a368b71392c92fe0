// oracle/provider/OraObjectsUniRefs.cpp - REF values: the REF cell, pins
// of the referenced object, and REF copies, clears and hex text.
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraObjectsUni.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL(TOraRef, TOraObject)

TOraRef::TOraRef(TOraType* AObjectType)
    : TOraObject(AObjectType), FpOCIRef(std::make_unique<OCIRef*>(nullptr)) {}

TOraRef::~TOraRef() {
  try {
    ReplaceRef(nullptr, true);
  } catch (...) {
    // A destructor only releases: a refused free leaves the REF to its
    // session.
  }
}

void TOraRef::ReplaceRef(OCIRef* Value, bool Own) {
  OCIRef* Old = *FpOCIRef;
  const bool Owned = FOwnRef;
  *FpOCIRef = Value;
  FOwnRef = Own;
  if (Old && Old != Value && Owned && FOCI8 && FOCISvcCtx && Direct())
    Check(API().OCIObjectFree(hEnv(), hErr(), Old, OCI_OBJECTFREE_FORCE));
}

void TOraRef::SetOCIRef(OCIRef* Value) {
  if (Value == *FpOCIRef)
    return;
  FreeObject(true);
  ReplaceRef(Value, true);
  FInvalidObject = false;
}

void TOraRef::AttachToCells(void* Value, void* IndicatorCell) {
  // The cell holds the parent's REF; the pinned object keeps its own
  // indicator image, so the REF's indicator cell is not the object's.
  static_cast<void>(IndicatorCell);
  auto* Ref = Value ? static_cast<OCIRef*>(OCILoadCell(Value)) : nullptr;
  if (Ref != *FpOCIRef) {
    FreeObject(true);
    ReplaceRef(Ref, false);
    FInvalidObject = false;
  } else {
    FOwnRef = false;
  }
  if (!RefIsNull())
    Pin();
}

bool TOraRef::RefIsNull() const {
  return !*FpOCIRef || !FOCI8 || FOCI8->OCIRefIsNull(hEnv(), *FpOCIRef) == 1;
}

void TOraRef::Pin() {
  RENOVO_ASSERT(!Instance());
  if (!*FpOCIRef || RefIsNull())
    RaiseError(LoadResString(SOCIRefNotAssigned));
  sword Status;
  if (Direct())
    Status = API().OCIObjectPin2(hEnv(), FOCISvcCtx->hOCISvcCtx(), hErr(), *FpOCIRef, nullptr,
                                 OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_NONE, InstancePtr());
  else
    Status = API().OCIObjectPin(hEnv(), hErr(), *FpOCIRef, nullptr, OCI_PIN_ANY,
                                OCI_DURATION_SESSION, OCI_LOCK_NONE, InstancePtr());
  if (Status != OCI_SUCCESS) {
    FInvalidObject = true;
    return;
  }
  if (!Indicator())
    Check(API().OCIObjectGetInd(hEnv(), hErr(), Instance(), IndicatorCellPtr()));
}

void TOraRef::KeepObject() {
  CacheObject();
  void* const Pinned = Instance();
  if (!Pinned)
    return;
  void* const PinnedIndicator = Indicator();
  FreeObject(true); // forgets the session's instance, frees nothing
  TOraObject::AllocObject();
  CopyInstance(Pinned, PinnedIndicator);
}

void TOraRef::Clear() {
  if (!*FpOCIRef)
    return;
  API().OCIRefClear(hEnv(), *FpOCIRef);
  FreeObject(true);
  ReplaceRef(nullptr, true);
  FInvalidObject = false;
}

bool TOraRef::GetIsNull() const {
  return !*FpOCIRef || RefIsNull() || FInvalidObject;
}

void TOraRef::SetIsNull(bool Value) {
  if (Value)
    Clear();
}

void TOraRef::Assign(TOraObject* Source) {
  auto* From = dynamic_cast<TOraRef*>(Source);
  if (!From) {
    TOraObject::Assign(Source);
    return;
  }
  if (From == this)
    return;
  if (From->RefIsNull()) {
    Clear();
    return;
  }
  CheckSession();
  // A value without a type takes the source's: without one the copy could
  // not read its object, nor tell an ANYDATA what it refers to.
  if (!OraType() && From->OraType())
    SetObjectType(From->OraType());
  OCIRef* Copy = nullptr;
  Check(API().OCIRefAssign(hEnv(), hErr(), From->GetOCIRef(), &Copy));
  auto FreeCopy = ScopeExit([&] {
    if (Direct())
      API().OCIObjectFree(hEnv(), hErr(), Copy, OCI_OBJECTFREE_FORCE);
  });
  FreeObject(true);
  FreeCopy.Release();
  ReplaceRef(Copy, true);
  FInvalidObject = false;
}

String TOraRef::GetAsHex() const {
  if (!*FpOCIRef)
    return String();
  char Buffer[1000];
  ub4 Length = sizeof Buffer;
  Check(API().OCIRefToHex(hEnv(), hErr(), *FpOCIRef, reinterpret_cast<OraText*>(Buffer), &Length));
  return Utf8ToString(std::string(Buffer, Length));
}

} // namespace renovo
