// rtl/Persistent.cpp - TPersistent.
#include "rtl/Persistent.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TPersistent, TObject)

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent* Source) {
  if (!Source)
    AssignError(nullptr);
  Source->AssignTo(this);
}

TPersistent* TPersistent::GetOwner() const {
  return nullptr;
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  const String SourceName = Source ? Source->ClassName() : String(u"nil");
  throw EConvertError(FormatRes(SAssignError, {SourceName, ClassName()}));
}

} // namespace renovo
