// testing/TestSQLiteMetaData.cpp - the SQLite test provider's metadata.
#include "testing/TestSQLiteMetaData.h"

#include "testing/TestSQLiteProvider.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TSQLiteMetaData, TCRMetaData)

namespace {

// The user's tables (and views) of the main schema.
constexpr const char16_t* UserTables =
    u"FROM sqlite_master m WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' "
    u"ESCAPE '\\'";

// The declared type's name, and the numbers in its parentheses.
constexpr const char16_t* TypeName =
    u"trim(CASE WHEN instr(p.type, '(') > 0 THEN substr(p.type, 1, instr(p.type, '(') - 1) "
    u"ELSE p.type END)";
constexpr const char16_t* FirstNumber =
    u"CASE WHEN instr(p.type, '(') > 0 THEN CAST(substr(p.type, instr(p.type, '(') + 1) AS "
    u"INTEGER) END";
constexpr const char16_t* SecondNumber =
    u"CASE WHEN instr(p.type, ',') > 0 THEN CAST(substr(p.type, instr(p.type, ',') + 1) AS "
    u"INTEGER) END";

// A primary key on the rowid column has no index of its own in SQLite: it
// is listed as the unique index PK_<table> (p its column).
constexpr const char16_t* RowidKey =
    u"FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' AND p.pk > 0 "
    u"AND NOT EXISTS (SELECT 1 FROM pragma_index_list(m.name) x WHERE x.origin = 'pk')";

} // namespace

TCRRecordSet* TSQLiteMetaData::CreateRecordSet() {
  return new TSQLiteRecordSet();
}

TData* TSQLiteMetaData::Query(const TStrings* Restrictions, const String& Inner,
                              std::initializer_list<const char16_t*> Names, const String& Order) {
  String Where;
  for (const char16_t* Name : Names)
    AddWhere(Where, u"CAST(\"" + String(Name) + u"\" AS TEXT) COLLATE NOCASE", false,
             Restrictions ? Restrictions->Values(Name) : String());
  String SQL = u"SELECT * FROM (" + Inner + u")";
  if (!Where.empty())
    SQL += u" WHERE " + Where;
  SQL += u" ORDER BY " + Order;
  TCRRecordSet* RS = RecordSet();
  RS->SetSQL(SQL);
  RS->Open();
  FMemData->Open();
  FMemDataHelper->AllocBuffer();
  FRecordSetHelper->AllocBuffer();
  const int Count = FMemData->Fields()->Count();
  RS->SetToBegin();
  while (FRecordSetHelper->NextRecord()) {
    FMemDataHelper->InitRecord();
    for (int I = 1; I <= Count; ++I)
      FMemDataHelper->SetFieldValue(I, FRecordSetHelper->GetFieldValue(I));
    FMemDataHelper->AppendRecord();
  }
  RS->Close();
  FMemData->SetToBegin();
  return FMemData.get();
}

TData* TSQLiteMetaData::GetTables(const TStrings* Restrictions) {
  CreateTablesFields();
  return Query(Restrictions,
               String(u"SELECT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS "
                      u"TABLE_NAME, upper(m.type) AS TABLE_TYPE ") +
                   UserTables,
               {u"TABLE_SCHEMA", u"TABLE_NAME", u"TABLE_TYPE"}, u"TABLE_NAME");
}

TData* TSQLiteMetaData::GetColumns(const TStrings* Restrictions) {
  CreateColumnsFields();
  // Text types take the length, numeric ones precision and scale.
  const String IsNumeric = String(u"upper(") + TypeName + u") IN ('DECIMAL', 'NUMERIC')";
  return Query(Restrictions,
               String(u"SELECT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS "
                      u"TABLE_NAME, p.name AS COLUMN_NAME, p.cid + 1 AS POSITION, ") +
                   TypeName + u" AS DATA_TYPE, CASE WHEN NOT (" + IsNumeric + u") THEN " +
                   FirstNumber + u" END AS DATA_LENGTH, CASE WHEN " + IsNumeric + u" THEN " +
                   FirstNumber + u" END AS DATA_PRECISION, CASE WHEN " + IsNumeric + u" THEN " +
                   SecondNumber +
                   u" END AS DATA_SCALE, CASE WHEN p.\"notnull\" OR p.pk > 0 THEN 0 ELSE 1 END "
                   u"AS NULLABLE, p.dflt_value AS DEFAULT_VALUE FROM sqlite_master m JOIN "
                   u"pragma_table_info(m.name) p WHERE m.type IN ('table', 'view') AND m.name "
                   u"NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
               {u"TABLE_SCHEMA", u"TABLE_NAME", u"COLUMN_NAME"}, u"TABLE_NAME, POSITION");
}

TData* TSQLiteMetaData::GetIndexes(const TStrings* Restrictions) {
  CreateIndexesFields();
  return Query(
      Restrictions,
      String(u"SELECT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS TABLE_NAME, "
             u"NULL AS INDEX_CATALOG, 'main' AS INDEX_SCHEMA, il.name AS INDEX_NAME, "
             u"il.\"unique\" AS \"UNIQUE\" FROM sqlite_master m JOIN pragma_index_list(m.name) "
             u"il WHERE m.type = 'table' UNION SELECT NULL, 'main', m.name, NULL, 'main', "
             u"'PK_' || m.name, 1 ") +
          RowidKey,
      {u"TABLE_SCHEMA", u"TABLE_NAME", u"INDEX_NAME"}, u"TABLE_NAME, INDEX_NAME");
}

TData* TSQLiteMetaData::GetIndexColumns(const TStrings* Restrictions) {
  CreateIndexColumnsFields();
  return Query(
      Restrictions,
      String(
          u"SELECT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS TABLE_NAME, NULL AS "
          u"INDEX_CATALOG, 'main' AS INDEX_SCHEMA, il.name AS INDEX_NAME, ic.name AS COLUMN_NAME, "
          u"ic.seqno + 1 AS COLUMN_POSITION, CASE ic.\"desc\" WHEN 1 THEN 'DESC' ELSE 'ASC' END AS "
          u"SORT_ORDER, il.\"unique\" AS \"UNIQUE\" FROM sqlite_master m JOIN "
          u"pragma_index_list(m.name) il JOIN "
          u"pragma_index_xinfo(il.name) ic WHERE m.type = 'table' AND ic.\"key\" = 1 UNION ALL "
          u"SELECT NULL, 'main', m.name, NULL, 'main', 'PK_' || m.name, p.name, 1, 'ASC', 1 ") +
          RowidKey,
      {u"TABLE_SCHEMA", u"TABLE_NAME", u"INDEX_NAME", u"UNIQUE"},
      u"TABLE_NAME, INDEX_NAME, COLUMN_POSITION");
}

namespace {

// One row per constraint column: the primary key (by its index, or named
// PK_<table> on a rowid column), the unique constraints (by their indexes)
// and the foreign keys (FK_<table>_<n>, their referencing columns).
String ConstraintColumns() {
  return String(u"SELECT m.name AS TABLE_NAME, CASE il.origin WHEN 'pk' THEN 'PRIMARY KEY' ELSE "
                u"'UNIQUE' "
                u"END AS CONSTRAINT_TYPE, il.name AS CONSTRAINT_NAME, il.name AS INDEX_NAME, "
                u"ic.name AS "
                u"COLUMN_NAME, ic.seqno + 1 AS COLUMN_POSITION FROM sqlite_master m JOIN "
                u"pragma_index_list(m.name) il JOIN pragma_index_info(il.name) ic WHERE m.type = "
                u"'table' AND "
                u"il.origin IN ('pk', 'u') "
                u"UNION ALL SELECT m.name, 'PRIMARY KEY', 'PK_' || m.name, NULL, p.name, p.pk ") +
         RowidKey +
         String(u" "
                u"UNION ALL SELECT m.name, 'FOREIGN KEY', 'FK_' || m.name || '_' || f.id, NULL, "
                u"f.\"from\", "
                u"f.seq + 1 FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f WHERE "
                u"m.type = "
                u"'table'");
}

} // namespace

TData* TSQLiteMetaData::GetConstraints(const TStrings* Restrictions) {
  CreateConstraintsFields();
  return Query(Restrictions,
               String(u"SELECT DISTINCT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, "
                      u"TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE, NULL AS INDEX_CATALOG, "
                      u"CASE WHEN INDEX_NAME IS NOT NULL THEN 'main' END AS INDEX_SCHEMA, "
                      u"INDEX_NAME FROM (") +
                   ConstraintColumns() + u")",
               {u"TABLE_SCHEMA", u"TABLE_NAME", u"CONSTRAINT_NAME", u"CONSTRAINT_TYPE"},
               u"TABLE_NAME, CONSTRAINT_NAME");
}

TData* TSQLiteMetaData::GetConstraintColumns(const TStrings* Restrictions) {
  CreateConstraintColumnsFields();
  return Query(Restrictions,
               String(u"SELECT NULL AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, TABLE_NAME, "
                      u"CONSTRAINT_NAME, COLUMN_NAME, COLUMN_POSITION FROM (") +
                   ConstraintColumns() + u")",
               {u"TABLE_SCHEMA", u"TABLE_NAME", u"CONSTRAINT_NAME", u"COLUMN_NAME"},
               u"TABLE_NAME, CONSTRAINT_NAME, COLUMN_POSITION");
}

TData* TSQLiteMetaData::GetProcedures(const TStrings*) {
  RaiseUnsupported();
}
TData* TSQLiteMetaData::GetProcedureParameters(const TStrings*) {
  RaiseUnsupported();
}

} // namespace renovo
