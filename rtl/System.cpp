// rtl/System.cpp - TObject and class descriptors. TClassDesc's Create and
// CreateComponent raise, and a holder's deleter hands errors to the
// application's handler, so they stand with the exceptions in SysUtils.cpp.
#include "rtl/System.h"

#include "rtl/ScopeExit.h"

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

TClass TObject::ClassType() const {
  return &ClassDesc;
}

bool TClassDesc::InheritsFrom(TClass Ancestor) const {
  for (TClass C = this; C; C = C->Parent)
    if (C == Ancestor)
      return true;
  return false;
}

} // namespace renovo
