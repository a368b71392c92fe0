// rtl/System.cpp - TObject and class descriptors. TClassDesc's Create and
// CreateComponent raise, so they stand with the exceptions in SysUtils.cpp.
#include "rtl/System.h"

namespace renovo {

const TClassDesc TObject::ClassDesc = {u"TObject", nullptr,
                                       []() -> TObject* { return new TObject(); }, nullptr};

TObject::~TObject() = default;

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
