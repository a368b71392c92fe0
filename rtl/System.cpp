// rtl/System.cpp - TObject and class descriptors.
#include "rtl/System.h"

#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

namespace renovo {

const TClassDesc TObject::ClassDesc = {u"TObject", nullptr,
                                       []() -> TObject* { return new TObject(); }, nullptr};

TObject::~TObject() = default;

void TObject::BeforeDestruction() {}

void TObject::Free() {
  if (FFreeing)
    return;
  FFreeing = true;
  auto Delete = ScopeExit([this] { delete this; });
  BeforeDestruction();
}

void TObjectDeleter::operator()(TObject* Obj) const noexcept {
  if (!Obj)
    return;
  try {
    Obj->Free();
  } catch (...) {
    try {
      HandleApplicationException(*AcquireExceptionObject());
    } catch (...) {
      // A hook that raises has no one to raise to here.
    }
  }
}

TClass TObject::ClassType() const {
  return &ClassDesc;
}

bool TClassDesc::InheritsFrom(TClass Ancestor) const {
  for (TClass C = this; C; C = C->Parent)
    if (C == Ancestor)
      return true;
  return false;
}

TObject* TClassDesc::Create() const {
  if (!Factory)
    throw EAbstractError(Format(LoadResString(SCannotCreateClass), {String(Name)}));
  return Factory();
}

TComponent* TClassDesc::CreateComponent(TComponent* Owner) const {
  if (!ComponentFactory)
    throw EAbstractError(Format(LoadResString(SCannotCreateClass), {String(Name)}));
  return ComponentFactory(Owner);
}

} // namespace renovo
