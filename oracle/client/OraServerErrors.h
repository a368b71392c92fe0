// oracle/client/OraServerErrors.h - conditions the provider finds itself
// that a server reports too (an unknown object or schema): the provider's
// texts of them, with the numbers the server gives them.
#pragma once

#include "rtl/SysUtils.h"

namespace renovo {

class EOraError; // oracle/client/OraErrorUni.h

// The number a server gives the condition that message Id states, and
// whether the provider's text ends with a line end as the server's texts
// do; Number 0 for a message no server shares. The table stands beside the
// texts (OraConsts.cpp).
struct TOraServerError {
  int Number;
  bool LineEnd;
};
TOraServerError OraServerError(TMessageId Id);

// The EOraError of such a condition: the text of message Id formatted with
// Args, with the server's number for it.
EOraError OraMessageError(TMessageId Id, TVarRecs Args, TObject* Component);

} // namespace renovo
