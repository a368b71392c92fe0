// rtl/DB.h - the data-set framework of the runtime. For now: the database
// error raised on behalf of a component.
#pragma once

#include "rtl/SysUtils.h"

namespace renovo {

class TComponent;

// Raises EDatabaseError with Message, prefixed "Name: " when Component is
// given and has a name.
[[noreturn]] void DatabaseError(StringView Message, const TComponent* Component = nullptr);
// The same with Message formatted with Args first.
[[noreturn]] void DatabaseErrorFmt(StringView Message, TVarRecs Args,
                                   const TComponent* Component = nullptr);

} // namespace renovo
