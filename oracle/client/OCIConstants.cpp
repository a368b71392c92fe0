// oracle/client/OCIConstants.cpp - the attribute table and its lookup.
#include "oracle/client/OCIConstants.h"

namespace renovo {

#define RENOVO_OCI_KINDS(...)                                                                      \
  { __VA_ARGS__ }
#define RENOVO_OCI_ATTRIBUTE_ROW(Name, Number, Kinds, Type)                                        \
  {#Name, Number, RENOVO_OCI_KINDS Kinds, Type},
static const TOCIAttribute Attributes[] = {RENOVO_OCI_ATTRIBUTES(RENOVO_OCI_ATTRIBUTE_ROW)};
#undef RENOVO_OCI_ATTRIBUTE_ROW
#undef RENOVO_OCI_KINDS

const TOCIAttribute* FindOCIAttribute(ub4 Kind, ub4 Number) {
  for (const TOCIAttribute& A : Attributes)
    if (A.Number == Number)
      for (const ub4 K : A.Kinds)
        if (K == Kind && K != 0)
          return &A;
  return nullptr;
}

const TOCIAttribute* OCIAttributes(size_t& Count) {
  Count = sizeof Attributes / sizeof Attributes[0];
  return Attributes;
}

} // namespace renovo
