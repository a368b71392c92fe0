// testing/SqlFormatterCases.h - the cases of the universal SQL formatter that
// do not depend on a provider's templates (conditional sections, macros,
// comments, quoted names, every error but those of the literal templates),
// run by each suite against its formatter.
#pragma once

#include "access/UniSqlFormatter.h"
#include "rtl/StringLists.h"

namespace renovo {

// The macros in force during the cases: M = "v", DEFINED = "" (defined but
// empty), TWICE = "{M}{M}". Formatters a case runs with hold these lists.
struct TSqlFormatterMacros {
  TSqlFormatterMacros();
  TStringList Names;
  TStringList Values;
  // Adds a macro in force (Name in upper case).
  void Add(StringView Name, StringView Value);
};

// Runs every case with Formatter, given the macros above, and expects each
// expansion or message. A formatter whose provider predefines NOSUCH or a
// function NOSUCHFN does not fit. A failing case leaves the text as it was.
void RunSqlFormatterCases(TUniSqlFormatter* Formatter);

} // namespace renovo
