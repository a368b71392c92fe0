// testing/oraserver/OraDictionary.cpp - Oracle's data dictionary views over
// SQLite's catalogue: tables, columns, objects, views, indexes, constraints,
// sequences, users and the NLS parameters, for the one schema a session
// sees (its user's).
#include "testing/oraserver/OraDictionary.h"

#include "testing/oraserver/OraCompare.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraSqlTranslate.h"

namespace renovo::oraserver {

// Tables of the schema: not SQLite's own nor the server's.
static const char* const Own = "m.name NOT LIKE 'sqlite%' AND m.name NOT LIKE 'oraserver%'";

// A number of the views' text, for its marked literal (see ValueMark).
static TDecimal D(const char* Number) {
  TDecimal N;
  ParseDecimal(Number, N);
  return N;
}

std::string DictionarySql() {
  const std::string O = Own;
  std::string S;
  auto View = [&](const std::string& Name, const std::string& Body) {
    S += "CREATE TEMP VIEW " + Name + " AS " + Body + ";\n";
  };
  // ALL_ and DBA_ forms: the USER_ view with its owner in front.
  auto Owned = [&](const std::string& Name) {
    View("all_" + Name, "SELECT orauser() AS owner, * FROM user_" + Name);
    View("dba_" + Name, "SELECT orauser() AS owner, * FROM user_" + Name);
  };
  View("user_tables",
       "SELECT oraname(m.name) AS table_name, 'USERS' AS tablespace_name, 'VALID' AS \"status\", "
       "NULL AS num_rows, 'N' AS \"temporary\", 'NO' AS partitioned, NULL AS iot_type, "
       "'NO' AS \"nested\", 'YES' AS \"logging\" FROM main.sqlite_master m WHERE m.type = 'table' "
       "AND " +
           O);
  Owned("tables");
  const std::string Columns =
      "SELECT oraname(m.name) AS table_name, oraname(p.name) AS column_name, "
      "oracoltype(p.type, 'T') AS data_type, NULL AS data_type_mod, NULL AS data_type_owner, "
      "oracoltype(p.type, 'L') AS data_length, oracoltype(p.type, 'P') AS data_precision, "
      "oracoltype(p.type, 'S') AS data_scale, "
      "CASE WHEN p.\"notnull\" OR p.pk THEN 'N' ELSE 'Y' END AS nullable, "
      "oranum(p.cid + 1) AS column_id, oranum(length(p.dflt_value)) AS default_length, "
      "oradefault(p.dflt_value) AS data_default, oracoltype(p.type, 'C') AS char_length, "
      "oracoltype(p.type, 'U') AS char_used, "
      "'NO' AS hidden_column, 'NO' AS virtual_column "
      "FROM main.sqlite_master m, pragma_table_info(m.name) p "
      "WHERE m.type IN ('table', 'view') AND " +
      O;
  View("user_tab_columns", Columns);
  View("user_tab_cols", Columns);
  Owned("tab_columns");
  Owned("tab_cols");
  View("user_objects",
       "SELECT oraname(m.name) AS object_name, NULL AS subobject_name, oranum(m.rowid) AS "
       "object_id, "
       "oranum(m.rowid) AS data_object_id, upper(m.type) AS object_type, "
       "'2024-01-01 00:00:00' AS created, '2024-01-01 00:00:00' AS last_ddl_time, "
       "'2024-01-01:00:00:00' AS \"timestamp\", 'VALID' AS \"status\", 'N' AS \"temporary\", "
       "'N' AS \"generated\", 'N' AS secondary FROM main.sqlite_master m "
       "WHERE m.type IN ('table', 'view', 'index') AND " +
           O +
           " UNION ALL SELECT name, NULL, oranum(200000 + rowid), NULL, kind, '2024-01-01 "
           "00:00:00', "
           "'2024-01-01 00:00:00', '2024-01-01:00:00:00', 'VALID', 'N', 'N', 'N' "
           "FROM main.oraserver_programs WHERE instr(name, '.') = 0"
           " UNION ALL SELECT name, NULL, oranum(100000 + rowid), NULL, 'SEQUENCE', "
           "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01:00:00:00', 'VALID', 'N', "
           "'N', 'N' FROM main.oraserver_sequences"
           " UNION ALL SELECT synonym_name, NULL, oranum(300000 + rowid), NULL, 'SYNONYM', "
           "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01:00:00:00', 'VALID', 'N', "
           "'N', 'N' FROM main.oraserver_synonyms WHERE owner IS NULL"
           " UNION ALL SELECT type_name, NULL, oranum(400000 + rowid), NULL, 'TYPE', "
           "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01:00:00:00', 'VALID', 'N', "
           "'N', 'N' FROM main.oraserver_types");
  // ALL_ and DBA_ forms also show the public synonyms.
  const std::string AllObjects =
      "SELECT orauser() AS owner, * FROM user_objects UNION ALL SELECT 'PUBLIC', synonym_name, "
      "NULL, oranum(300000 + rowid), NULL, 'SYNONYM', '2024-01-01 00:00:00', '2024-01-01 "
      "00:00:00', "
      "'2024-01-01:00:00:00', 'VALID', 'N', 'N', 'N' FROM main.oraserver_synonyms "
      "WHERE owner = 'PUBLIC'";
  View("all_objects", AllObjects);
  View("dba_objects", AllObjects);
  // Object and collection types (CREATE TYPE); a subtype (UNDER) holds its
  // supertype's attributes first, marked inherited.
  View("user_types", "SELECT type_name, typecode, final, oranum((SELECT count(*) FROM "
                     "main.oraserver_type_attrs a WHERE a.type_name = t.type_name)) AS attributes, "
                     "CASE WHEN supertype IS NOT NULL THEN orauser() END AS supertype_owner, "
                     "supertype AS supertype_name, "
                     "oratypeoid(t.type_name) AS type_oid FROM main.oraserver_types t");
  Owned("types");
  View("user_type_attrs",
       "SELECT type_name, attr_name, attr_type_mod, coalesce(attr_type_owner, "
       "(SELECT orauser() FROM main.oraserver_types t WHERE t.type_name = "
       "a.attr_type_name)) AS attr_type_owner, attr_type_name, oranum(length) AS length, "
       "oranum(precision) AS precision, oranum(scale) AS scale, character_set_name, "
       "oranum(attr_no) AS attr_no, coalesce(inherited, 'NO') AS inherited "
       "FROM main.oraserver_type_attrs a");
  Owned("type_attrs");
  View("user_coll_types",
       "SELECT type_name, coll_type, oranum(upper_bound) AS upper_bound, elem_type_mod, "
       "coalesce(elem_type_owner, (SELECT orauser() FROM main.oraserver_types "
       "t WHERE t.type_name = c.elem_type_name)) AS elem_type_owner, "
       "elem_type_name, oranum(length) AS length, oranum(precision) AS precision, "
       "oranum(scale) AS scale, character_set_name "
       "FROM main.oraserver_coll_types c");
  Owned("coll_types");
  View("user_views", "SELECT oraname(m.name) AS view_name, oranum(length(m.sql)) AS text_length, "
                     "substr(m.sql, instr(upper(m.sql), ' AS ') + 4) AS text "
                     "FROM main.sqlite_master m WHERE m.type = 'view' AND " +
                         O);
  Owned("views");
  View("user_sequences",
       "SELECT name AS sequence_name, oranum(coalesce(min_value, 1)) AS min_value, "
       "coalesce(oranum(max_value), " +
           SqlQuote(MarkedNumber(D("9999999999999999999999999999"))) +
           ") AS max_value, oranum(increment_by) AS increment_by, "
           "CASE WHEN cycle = 1 THEN 'Y' ELSE 'N' END AS cycle_flag, "
           "'N' AS order_flag, oranum(coalesce(cache_size, 20)) AS cache_size, oranum(start_with) "
           "AS last_number "
           "FROM main.oraserver_sequences");
  View("all_sequences", "SELECT orauser() AS sequence_owner, * FROM user_sequences");
  View("dba_sequences", "SELECT orauser() AS sequence_owner, * FROM user_sequences");
  // A key's name: its own, else a primary key's TABLE_PK, a unique key's
  // TABLE_UKn, a foreign key's TABLE_FKn (of table m).
  // The primary key columns of table M, comma separated in key order.
  auto KeyColumns = [](const std::string& M) {
    return "(SELECT group_concat(name) FROM (SELECT name FROM pragma_table_info(" + M +
           ".name) WHERE pk > 0 ORDER BY pk))";
  };
  auto PkOf = [&](const std::string& M) {
    return "coalesce(oraconstraint(" + M + ".sql, 'P', " + KeyColumns(M) + "), oraname(" + M +
           ".name) || '_PK')";
  };
  const std::string PkName = PkOf("m");
  const std::string FkName =
      "coalesce(oraconstraint(m.sql, 'R', (SELECT group_concat(\"from\") FROM (SELECT \"from\" "
      "FROM pragma_foreign_key_list(m.name) WHERE id = fk.id ORDER BY seq))), "
      "oraname(m.name) || '_FK' || (fk.id + 1))";
  View("oraserver_indexes",
       "SELECT m.name AS table_sqlite, il.name AS index_sqlite, il.origin AS origin, "
       "il.\"unique\" AS is_unique, CASE il.origin WHEN 'c' THEN oraname(il.name) "
       "WHEN 'pk' THEN " +
           PkName +
           " ELSE coalesce(oraconstraint(m.sql, 'U', (SELECT group_concat(name) FROM (SELECT name "
           "FROM pragma_index_info(il.name) ORDER BY seqno))), oraname(m.name) || '_UK' || "
           "(il.seq + 1)) END AS index_name "
           "FROM main.sqlite_master m, pragma_index_list(m.name) il WHERE m.type = 'table' AND " +
           O);
  View("user_indexes", "SELECT index_name, 'NORMAL' AS index_type, orauser() AS table_owner, "
                       "oraname(table_sqlite) AS table_name, 'TABLE' AS table_type, "
                       "CASE WHEN is_unique THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS uniqueness, "
                       "'VALID' AS \"status\", 'USERS' AS tablespace_name FROM oraserver_indexes");
  Owned("indexes");
  View("user_ind_columns",
       "SELECT i.index_name, oraname(i.table_sqlite) AS table_name, "
       "oraname(ii.name) AS column_name, oranum(ii.seqno + 1) AS column_position, "
       "oranum(22) AS column_length, 'ASC' AS descend "
       "FROM oraserver_indexes i, pragma_index_info(i.index_sqlite) ii");
  View("all_ind_columns", "SELECT orauser() AS index_owner, orauser() AS table_owner, * "
                          "FROM user_ind_columns");
  View("dba_ind_columns", "SELECT * FROM all_ind_columns");
  // Constraints: primary keys, unique keys, foreign keys, NOT NULL checks and
  // named checks
  // (a key's columns are NOT NULL by the key, not by a check of their own).
  // The columns a foreign key fk (of table m) names in its parent, in upper
  // case: its parent's primary key when it names none (fk."to" NULL), else
  // the unique key over them is the one it refers to.
  const std::string Referenced = "upper((SELECT group_concat(\"to\") FROM (SELECT \"to\" FROM "
                                 "pragma_foreign_key_list(m.name) WHERE id = fk.id ORDER BY seq)))";
  const std::string Fixed = "'ENABLED' AS \"status\", 'NOT DEFERRABLE' AS \"deferrable\", "
                            "'IMMEDIATE' AS \"deferred\", 'VALIDATED' AS \"validated\"";
  View("oraserver_constraints",
       "SELECT DISTINCT orauser() AS owner, " + PkName +
           " AS constraint_name, "
           "'P' AS constraint_type, oraname(m.name) AS table_name, NULL AS search_condition, "
           "NULL AS r_owner, NULL AS r_constraint_name, NULL AS delete_rule, " +
           Fixed + ", 'USER NAME' AS \"generated\", orauser() AS index_owner, " + PkName +
           " AS index_name "
           "FROM main.sqlite_master m, pragma_table_info(m.name) p "
           "WHERE m.type = 'table' AND p.pk > 0 AND " +
           O +
           " UNION ALL SELECT orauser(), index_name, 'U', oraname(table_sqlite), NULL, NULL, "
           "NULL, NULL, 'ENABLED', 'NOT DEFERRABLE', 'IMMEDIATE', 'VALIDATED', 'USER NAME', "
           "orauser(), index_name FROM oraserver_indexes WHERE origin = 'u'"
           " UNION ALL SELECT DISTINCT orauser(), " +
           FkName +
           ", 'R', "
           "oraname(m.name), NULL, orauser(), (SELECT CASE WHEN fk.\"to\" IS NULL OR " +
           Referenced + " = upper(" + KeyColumns("pm") + ") THEN " + PkOf("pm") +
           " ELSE (SELECT i.index_name FROM oraserver_indexes i WHERE i.table_sqlite = pm.name "
           "AND i.origin = 'u' AND upper((SELECT group_concat(name) FROM (SELECT name FROM "
           "pragma_index_info(i.index_sqlite) ORDER BY seqno))) = " +
           Referenced +
           ") END FROM main.sqlite_master pm WHERE pm.type = 'table' AND pm.name = fk.\"table\" "
           "COLLATE NOCASE), "
           "CASE fk.on_delete WHEN 'CASCADE' THEN 'CASCADE' WHEN 'SET NULL' THEN 'SET NULL' "
           "ELSE 'NO ACTION' END, 'ENABLED', 'NOT DEFERRABLE', 'IMMEDIATE', 'VALIDATED', "
           "'USER NAME', NULL, NULL FROM main.sqlite_master m, pragma_foreign_key_list(m.name) fk "
           "WHERE m.type = 'table' AND " +
           O +
           " UNION ALL SELECT orauser(), 'SYS_C_' || oraname(m.name) || '_' || oraname(p.name), "
           "'C', oraname(m.name), '\"' || oraname(p.name) || '\" IS NOT NULL', NULL, NULL, NULL, "
           "'ENABLED', 'NOT DEFERRABLE', 'IMMEDIATE', 'VALIDATED', 'GENERATED NAME', NULL, NULL "
           "FROM main.sqlite_master m, pragma_table_info(m.name) p "
           "WHERE m.type = 'table' AND p.\"notnull\" AND p.pk = 0 AND " +
           O +
           " UNION ALL SELECT orauser(), json_extract(ck.value, '$[0]'), 'C', oraname(m.name), "
           "json_extract(ck.value, '$[1]'), NULL, NULL, NULL, 'ENABLED', 'NOT DEFERRABLE', "
           "'IMMEDIATE', 'VALIDATED', 'USER NAME', NULL, NULL "
           "FROM main.sqlite_master m, json_each(orachecks(m.sql)) ck WHERE m.type = 'table' AND " +
           O);
  // With the columns of Oracle's view that keep no state here.
  View("user_constraints",
       "SELECT *, search_condition AS search_condition_vc, NULL AS bad, NULL AS rely, "
       "'2024-01-01 00:00:00' AS last_change, NULL AS invalid, NULL AS view_related, "
       "oranum(0) AS origin_con_id FROM oraserver_constraints");
  View("all_constraints", "SELECT * FROM user_constraints");
  View("dba_constraints", "SELECT * FROM user_constraints");
  View("user_cons_columns",
       "SELECT orauser() AS owner, " + PkName +
           " AS constraint_name, "
           "oraname(m.name) AS table_name, oraname(p.name) AS column_name, oranum(p.pk) AS "
           "\"position\" "
           "FROM main.sqlite_master m, pragma_table_info(m.name) p "
           "WHERE m.type = 'table' AND p.pk > 0 AND " +
           O +
           " UNION ALL SELECT orauser(), i.index_name, oraname(i.table_sqlite), "
           "oraname(ii.name), oranum(ii.seqno + 1) FROM oraserver_indexes i, "
           "pragma_index_info(i.index_sqlite) ii WHERE i.origin = 'u'"
           " UNION ALL SELECT orauser(), " +
           FkName +
           ", "
           "oraname(m.name), oraname(fk.\"from\"), oranum(fk.seq + 1) "
           "FROM main.sqlite_master m, pragma_foreign_key_list(m.name) fk "
           "WHERE m.type = 'table' AND " +
           O +
           " UNION ALL SELECT orauser(), 'SYS_C_' || oraname(m.name) || '_' || oraname(p.name), "
           "oraname(m.name), oraname(p.name), NULL "
           "FROM main.sqlite_master m, pragma_table_info(m.name) p "
           "WHERE m.type = 'table' AND p.\"notnull\" AND p.pk = 0 AND " +
           O);
  View("all_cons_columns", "SELECT * FROM user_cons_columns");
  View("dba_cons_columns", "SELECT * FROM user_cons_columns");
  // Synonyms: the schema's own (no owner kept) and the public ones; a target
  // without owner is in the schema.
  const std::string Synonyms = "SELECT synonym_name, coalesce(table_owner, orauser()) AS "
                               "table_owner, table_name, db_link FROM main.oraserver_synonyms ";
  View("user_synonyms", Synonyms + "WHERE owner IS NULL");
  View("all_synonyms", "SELECT coalesce(owner, orauser()) AS owner, synonym_name, "
                       "coalesce(table_owner, orauser()) AS table_owner, table_name, db_link "
                       "FROM main.oraserver_synonyms");
  View("dba_synonyms", "SELECT * FROM all_synonyms");
  // Database links: the schema's own (no owner kept) and the public ones.
  View("user_db_links", "SELECT db_link, username, NULL AS password, host, "
                        "'2024-01-01 00:00:00' AS created FROM main.oraserver_db_links "
                        "WHERE owner IS NULL");
  View("all_db_links", "SELECT coalesce(owner, orauser()) AS owner, db_link, username, host, "
                       "'2024-01-01 00:00:00' AS created FROM main.oraserver_db_links");
  View("dba_db_links", "SELECT * FROM all_db_links");
  // A package's members are kept as PACKAGE.MEMBER, the further overloads of
  // a member as PACKAGE.MEMBER:n; OVERLOAD numbers the overloads of a member
  // that has more than one.
  auto Overload = [](const std::string& Name, const std::string& Siblings) {
    return "CASE WHEN instr(" + Name + ", ':') > 0 THEN substr(" + Name + ", instr(" + Name +
           ", ':') + 1) WHEN EXISTS (" + Siblings + ") THEN '1' END";
  };
  View("user_procedures",
       "SELECT CASE WHEN instr(name, '.') > 0 THEN substr(name, 1, instr(name, '.') - 1) "
       "ELSE name END AS object_name, CASE WHEN instr(name, '.') > 0 THEN "
       "substr(name, instr(name, '.') + 1, CASE WHEN instr(name, ':') > 0 THEN instr(name, ':') - "
       "instr(name, '.') - 1 ELSE length(name) END) END AS procedure_name, oranum(rowid) AS "
       "object_id, oranum(rowid) AS subprogram_id, " +
           Overload("p.name", "SELECT 1 FROM main.oraserver_programs q WHERE substr(q.name, 1, "
                              "length(p.name) + 1) = p.name || ':'") +
           " AS \"overload\", CASE WHEN instr(name, '.') > 0 THEN "
           "'PACKAGE' ELSE kind END AS object_type, 'NO' AS \"aggregate\", "
           "'NO' AS \"pipelined\" FROM main.oraserver_programs p");
  Owned("procedures");
  View("user_arguments",
       "SELECT CASE WHEN instr(object_name, ':') > 0 THEN substr(object_name, 1, "
       "instr(object_name, ':') - 1) ELSE object_name END AS object_name, package_name, "
       "NULL AS object_id, " +
           Overload("a.object_name",
                    "SELECT 1 FROM main.oraserver_arguments b WHERE b.package_name IS "
                    "a.package_name AND substr(b.object_name, 1, length(a.object_name) + 1) = "
                    "a.object_name || ':'") +
           " AS \"overload\", oranum(1) AS subprogram_id, argument_name, "
           "oranum(position) AS position, oranum(coalesce(sequence, position + 1)) AS "
           "\"sequence\", oranum(coalesce(data_level, 0)) AS data_level, "
           // SYS.XMLTYPE is an opaque type of SYS, as the dictionary lists it.
           "CASE WHEN is_ref THEN 'REF' WHEN is_xml THEN 'OPAQUE/XMLTYPE' "
           "WHEN t.typecode = 'OBJECT' THEN 'OBJECT' "
           "WHEN c.coll_type = 'TABLE' THEN 'TABLE' WHEN c.coll_type IS NOT NULL THEN 'VARRAY' "
           "ELSE data_type END AS data_type, "
           "coalesce(defaulted, 'N') AS defaulted, in_out, "
           "oranum(data_length) AS data_length, oranum(data_precision) AS data_precision, "
           "oranum(data_scale) AS data_scale, "
           "CASE WHEN is_xml THEN 'SYS' WHEN is_ref OR t.type_name IS NOT NULL THEN "
           "coalesce(type_schema, orauser()) END AS type_owner, "
           "CASE WHEN is_ref OR is_xml OR t.type_name IS NOT NULL THEN bare_type END "
           "AS type_name, NULL AS type_subname, NULL AS type_link "
           // A named type is kept as it was written: [REF ][schema.]name.
           "FROM (SELECT *, NOT is_ref AND bare_type = 'XMLTYPE' AND coalesce(type_schema, "
           "'SYS') IN ('SYS', 'PUBLIC') AS is_xml FROM "
           "(SELECT *, CASE WHEN instr(named, '.') > 0 THEN substr(named, instr(named, '.') "
           "+ 1) ELSE named END AS bare_type, CASE WHEN instr(named, '.') > 0 THEN substr(named, "
           "1, instr(named, '.') - 1) END AS type_schema FROM (SELECT *, data_type LIKE 'REF %' "
           "AND data_type <> 'REF CURSOR' AS is_ref, CASE WHEN data_type LIKE 'REF %' AND "
           "data_type <> 'REF CURSOR' THEN substr(data_type, 5) ELSE data_type END AS named "
           "FROM main.oraserver_arguments))) a "
           "LEFT JOIN main.oraserver_types t ON t.type_name = a.bare_type "
           "LEFT JOIN main.oraserver_coll_types c ON c.type_name = a.bare_type");
  Owned("arguments");
  // The users: the session's own.
  View("user_users", "SELECT orauser() AS username, orauid() AS user_id, "
                     "'OPEN' AS account_status, 'USERS' AS default_tablespace, "
                     "'TEMP' AS temporary_tablespace, '2024-01-01 00:00:00' AS created");
  View("all_users", "SELECT username, user_id, created FROM user_users");
  View("dba_users", "SELECT * FROM user_users");
  // The session's connection, as the session set-up block reads it.
  View("\"v$session_connect_info\"",
       "SELECT oranum(CAST(sys_context('USERENV', 'SID') AS INTEGER)) AS sid, "
       "'DATABASE' AS authentication_type, NULL AS osuser, "
       "'TCP/IP NT Protocol Adapter for Linux' AS network_service_banner, "
       "'AL32UTF8' AS client_charset, 'Homogeneous' AS client_connection, "
       "NULL AS client_oci_library, NULL AS client_version, NULL AS client_driver");
  // The session's open cursors, their texts cut to 60 characters.
  View("\"v$open_cursor\"",
       "WITH RECURSIVE c(i, t) AS (SELECT 0, oraopencursor(0) UNION ALL "
       "SELECT i + 1, oraopencursor(i + 1) FROM c WHERE t IS NOT NULL) "
       "SELECT oranum(CAST(sys_context('USERENV', 'SID') AS INTEGER)) AS sid, orauser() AS "
       "user_name, "
       "substr(t, 1, 60) AS sql_text, 'OPEN' AS cursor_type FROM c WHERE t IS NOT NULL");
  // The session's temporary LOBs (all counted as cached ones).
  View("\"v$temporary_lobs\"",
       "SELECT oranum(CAST(sys_context('USERENV', 'SID') AS INTEGER)) AS sid, "
       "oratemplobs() AS cache_lobs, oranum(0) AS nocache_lobs, oranum(0) AS abstract_lobs");
  // Programs the interpreter keeps.
  // NLS parameters as the server answers its sessions.
  const std::string Nls =
      "SELECT column1 AS parameter, column2 AS value FROM (VALUES "
      "('NLS_LANGUAGE', 'AMERICAN'), ('NLS_TERRITORY', 'AMERICA'), ('NLS_CURRENCY', '$'), "
      "('NLS_ISO_CURRENCY', 'AMERICA'), ('NLS_NUMERIC_CHARACTERS', '.,'), "
      "('NLS_CALENDAR', 'GREGORIAN'), ('NLS_DATE_FORMAT', 'DD-MON-RR'), "
      "('NLS_DATE_LANGUAGE', 'AMERICAN'), ('NLS_SORT', 'BINARY'), "
      "('NLS_TIME_FORMAT', 'HH.MI.SSXFF AM'), "
      "('NLS_TIMESTAMP_FORMAT', 'DD-MON-RR HH.MI.SSXFF AM'), "
      "('NLS_TIME_TZ_FORMAT', 'HH.MI.SSXFF AM TZR'), "
      "('NLS_TIMESTAMP_TZ_FORMAT', 'DD-MON-RR HH.MI.SSXFF AM TZR'), "
      "('NLS_DUAL_CURRENCY', '$'), ('NLS_COMP', 'BINARY'), ('NLS_LENGTH_SEMANTICS', 'BYTE'), "
      "('NLS_NCHAR_CONV_EXCP', 'FALSE')";
  // The session's own values where it set them.
  View("nls_session_parameters",
       "SELECT parameter, coalesce(oranls(parameter), value) AS value FROM (" + Nls + "))");
  View("nls_instance_parameters", Nls + ")");
  View("nls_database_parameters",
       Nls + ", ('NLS_CHARACTERSET', 'AL32UTF8'), ('NLS_NCHAR_CHARACTERSET', 'AL16UTF16'), "
             "('NLS_RDBMS_VERSION', '19.0.0.0.0'))");
  // The views' numbers are the server's (see ValueMark), and their columns
  // compare as NUMBER columns do: text beside them as a number.
  const std::string Call = "oranum(";
  for (size_t At = S.find(Call); At != std::string::npos; At = S.find(Call, At + 1)) {
    int Depth = 0;
    size_t Close = At + Call.size() - 1;
    for (; Close < S.size(); ++Close) {
      Depth += S[Close] == '(' ? 1 : S[Close] == ')' ? -1 : 0;
      if (Depth == 0)
        break;
    }
    S.insert(Close + 1, std::string(" COLLATE ") + NumberCollation);
  }
  return S;
}

} // namespace renovo::oraserver
