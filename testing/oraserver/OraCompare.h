// testing/oraserver/OraCompare.h - Oracle's comparison rules inside the test
// server's SQLite: the collations its typed columns carry, and oracmp(),
// which the translation makes of a comparison between two computed values.
#pragma once

struct sqlite3;

namespace renovo::oraserver {

class TOraDatabase;

// The collation of a column of each type (CREATE TABLE gives them, see
// TranslateSql). SQLite compares a column with a value of another storage
// class by class alone; the server's NUMBER and BINARY_DOUBLE values are
// marked text (see ValueMark) and its columns have TEXT affinity, so a value
// compared with a column reaches the column's collation as text, which
// applies Oracle's rule: text beside a number is converted to a number
// (ORA-01722 when it is none), text beside a DATE or TIMESTAMP to a date by
// the session's NLS format, CHAR compares blank-padded.
constexpr const char* NumberCollation = "oranumber";
constexpr const char* DoubleCollation = "oradouble";
constexpr const char* VarcharCollation = "oravarchar";
constexpr const char* CharCollation = "orachar";
constexpr const char* DateCollation = "oradate";
constexpr const char* TimestampCollation = "oratimestamp";
// Intervals compare without the precisions their column's values carry
// (see MarkedDayInterval).
constexpr const char* IntervalCollation = "orainterval";

// Registers the collations, oracmp(a, b) (NULL when either is NULL, else
// -1, 0 or 1 by Oracle's rules for the values' kinds), and GREATEST and
// LEAST, which compare by the same rules, on Db; Owner gives the
// session's NLS formats and takes the errors the collations find.
void RegisterComparisons(sqlite3* Db, TOraDatabase& Owner);

} // namespace renovo::oraserver
