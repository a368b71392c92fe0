// testing/TestSQLiteMetaData.h - the SQLite test provider's metadata:
// tables, columns, indexes, index columns, constraints and constraint
// columns of the "main" schema, read from sqlite_master and SQLite's
// table, index and foreign-key pragmas through the provider's record set.
// SQLite has no catalogs: TABLE_CATALOG is null. A primary key on a rowid
// column and a foreign key have no name in SQLite: they are named
// "PK_<table>" and "FK_<table>_<n>" (n from 0 in SQLite's order). Index
// columns also take the restriction UNIQUE (1: of unique indexes only), as
// the data set's key-list request asks.
#pragma once

#include "access/CRMetaData.h"

namespace renovo {

class TSQLiteMetaData : public TCRMetaData {
  RENOVO_CLASS(TSQLiteMetaData)
public:
  TSQLiteMetaData() = default;

protected:
  TCRRecordSet* CreateRecordSet() override;
  TData* GetTables(const TStrings* Restrictions) override;
  TData* GetColumns(const TStrings* Restrictions) override;
  TData* GetIndexes(const TStrings* Restrictions) override;
  TData* GetIndexColumns(const TStrings* Restrictions) override;
  TData* GetConstraints(const TStrings* Restrictions) override;
  TData* GetConstraintColumns(const TStrings* Restrictions) override;
  // SQLite has none.
  TData* GetProcedures(const TStrings* Restrictions) override;
  TData* GetProcedureParameters(const TStrings* Restrictions) override;

private:
  // Runs Inner restricted by the named restrictions (each compared as text without
  // regard to case: SQLite names are), ordered by Order, and copies its
  // rows, column by column, into the result table that CreateFields defined.
  TData* Query(const TStrings* Restrictions, const String& Inner,
               std::initializer_list<const char16_t*> Names, const String& Order);
};

} // namespace renovo
