// testing/oraserver/OraFunctions.h - Oracle's operators and built-in
// functions as SQLite functions of the test server's connection.
#pragma once

#include <string>

struct sqlite3;

namespace renovo::oraserver {

class TOraDatabase;

// The text of a decimal blob (see DecimalMarker); false for other bytes.
bool DecimalText(const void* Data, int Size, std::string* Text);

// Registers the functions on Db. Owner gives the current session's user to
// the functions that need it; BaseDir (kept by the caller) resolves the
// relative file names of readfile().
void RegisterFunctions(sqlite3* Db, TOraDatabase& Owner, const std::string* BaseDir);

} // namespace renovo::oraserver
