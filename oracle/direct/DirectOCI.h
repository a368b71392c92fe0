// oracle/direct/DirectOCI.h - the entries of the Oracle call table that the
// Direct client serves: handles, attributes, logon, statements, fetches into
// the caller's buffers, LOB reads and the error records.
#pragma once

#include "oracle/client/OraCallUni.h"

namespace renovo {

// Assigns the entries the Direct layer serves; installed as the Direct
// table's filler while the layer is initialised.
void FillDirectAPI(TOCI8API& API);

} // namespace renovo
