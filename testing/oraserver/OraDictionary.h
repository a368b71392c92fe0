// testing/oraserver/OraDictionary.h - Oracle's data dictionary views of the
// test server.
#pragma once

#include <string>

namespace renovo::oraserver {

// The statements that create the dictionary views (USER_, ALL_ and DBA_
// TABLES, TAB_COLUMNS, OBJECTS, VIEWS, INDEXES, IND_COLUMNS, CONSTRAINTS,
// CONS_COLUMNS, SEQUENCES, SYNONYMS, DB_LINKS, PROCEDURES, ARGUMENTS, USERS, TYPES,
// TYPE_ATTRS, COLL_TYPES) and the
// NLS parameter views as temporary views of a connection.
std::string DictionarySql();

} // namespace renovo::oraserver
