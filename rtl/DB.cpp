// rtl/DB.cpp - the data-set framework of the runtime.
#include "rtl/DB.h"

#include "rtl/Components.h"

namespace renovo {

void DatabaseError(StringView Message, const TComponent* Component) {
  if (Component && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + u": " + String(Message));
  throw EDatabaseError(String(Message));
}

void DatabaseErrorFmt(StringView Message, TVarRecs Args, const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

} // namespace renovo
