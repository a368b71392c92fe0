// oracle/direct/DirectOCI.h - the entries of the Oracle call table that the
// Direct client serves: handles, attributes, logon, statements, fetches into
// the caller's buffers, LOB reads and the error records.
#pragma once

#include "oracle/client/OraCallUni.h"

#include <functional>
#include <string>
#include <vector>

namespace renovo {

// Assigns the entries the Direct layer serves; installed as the Direct
// table's filler while the layer is initialised.
void FillDirectAPI(TOCI8API& API);

// The rows of a dictionary query (its SQL and text arguments), every value
// as text, as the object entries read object types.
using TDictionaryQuery = std::function<std::vector<std::vector<std::string>>(
    const std::string& Sql, const std::vector<std::string>& Args)>;
// Reads Image, the server's image of a value of the object or collection
// type Schema.Name (described from the rows Query answers), into a new
// instance, and again into the same instance as a second fetch does; then
// frees it. Raises EDirectError for an image that is no such value. For the
// object image fuzz target, which has no server.
void ReadObjectImageOf(const TDictionaryQuery& Query, const std::string& Schema,
                       const std::string& Name, const std::string& Image);

} // namespace renovo
