// testing/oraserver/OraFunctions.h - Oracle's operators and built-in
// functions as SQLite functions of the test server's connection.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace renovo::oraserver {

class TOraDatabase;

// A SQLite rowid as an Oracle ROWID: object RowIdObject, file RowIdFile, and
// the rowid's bits as block (22) and slot (16); its parts, and its
// 18-character text.
constexpr uint32_t RowIdObject = 74000;
constexpr uint16_t RowIdFile = 4;
void OracleRowIdParts(int64_t RowId, uint32_t& Object, uint16_t& File, uint32_t& Block,
                      uint16_t& Slot);
std::string OracleRowId(int64_t RowId);

// A BFILE locator naming Name in the directory object Dir, as BFILENAME()
// makes it; whether bytes are such a locator (a stored BFILE value).
std::string BfileLocator(const std::string& Dir, const std::string& Name);
bool IsBfileLocator(const std::string& Bytes);

// The bytes a text column of Chars characters may take, as the dictionary's
// data_length and the describe give them: national text two a character
// (AL16UTF16), text of character semantics up to four (AL32UTF8), a byte
// column one; at most 32767.
long TextColumnBytes(long Chars, bool National, bool CharUsed);

// Registers the functions on Db. Owner gives the current session's user to
// the functions that need it; BaseDir (kept by the caller) resolves the
// relative file names of readfile().
void RegisterFunctions(sqlite3* Db, TOraDatabase& Owner, const std::string* BaseDir);

} // namespace renovo::oraserver
