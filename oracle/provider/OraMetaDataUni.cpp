// oracle/provider/OraMetaDataUni.cpp - the Oracle metadata queries over the
// SYS.ALL_ dictionary views.
#include "oracle/provider/OraMetaDataUni.h"

#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCIMetaData, TCRMetaData)

TClass TOCIConnection::GetMetaDataClass() {
  return TOCIMetaData::StaticClass();
}

namespace {

// The restriction Name of the list, trimmed; empty when absent.
String Restriction(const TStrings* Restrictions, const char16_t* Name) {
  return Restrictions ? Trim(Restrictions->Values(Name)) : String();
}

const char16_t CR[] = u"\r";

// Below this version word the dictionary lacks the constraint's index and
// the index order of the joined index-columns query.
constexpr int IndexInfoVersion = 9000;

struct TKindRestrictions {
  const char16_t* Kind;
  std::vector<const char16_t*> Names;
};

const TKindRestrictions OracleRestrictions[] = {
    {u"procedures",
     {u"PROCEDURE_CATALOG", u"PROCEDURE_SCHEMA", u"PROCEDURE_PACKAGE", u"PROCEDURE_NAME",
      u"PROCEDURE_TYPE"}},
    {u"procedureparameters",
     {u"PROCEDURE_CATALOG", u"PROCEDURE_SCHEMA", u"PROCEDURE_PACKAGE", u"PROCEDURE_NAME",
      u"PARAMETER_NAME"}},
    {u"packages", {u"PACKAGE_CATALOG", u"PACKAGE_SCHEMA", u"PACKAGE_NAME", u"CURRENT_SCHEMA"}},
    {u"users", {u"USER_NAME"}},
    {u"userdefinedtypes", {u"TYPE_CATALOG", u"TYPE_SCHEMA", u"TYPE_NAME"}},
    {u"sequences", {u"SEQUENCE_CATALOG", u"SEQUENCE_SCHEMA", u"SEQUENCE_NAME"}},
    {u"synonyms", {u"SYNONYM_CATALOG", u"SYNONYM_SCHEMA", u"SYNONYM_NAME"}},
};

// The kinds that list the objects of one type of SYS.ALL_OBJECTS by the
// schema and name restrictions: the kind, the names of those restrictions,
// whether SCOPE is compared in upper case, the query (the conditions and the
// ORDER BY list go in at its two %s) and its ORDER BY list after the owner
// decode.
struct TObjectKind {
  const char16_t* Kind;
  const char16_t* SchemaName;
  const char16_t* ObjectName;
  bool ScopeUpperCased;
  const char16_t* Query;
  const char16_t* Order;
};

const TObjectKind ObjectKinds[] = {
    {u"packages", u"PACKAGE_SCHEMA", u"PACKAGE_NAME", false,
     u"SELECT '' PACKAGE_CATALOG, OWNER PACKAGE_SCHEMA, OBJECT_NAME PACKAGE_NAME, CREATED, "
     u"LAST_DDL_TIME, STATUS FROM SYS.ALL_OBJECTS WHERE %s OBJECT_TYPE = 'PACKAGE' ORDER BY %s ",
     u"OWNER, OBJECT_NAME"},
    {u"userdefinedtypes", u"TYPE_SCHEMA", u"TYPE_NAME", false,
     u"SELECT '' TYPE_CATALOG, OWNER TYPE_SCHEMA, OBJECT_NAME TYPE_NAME, CREATED, LAST_DDL_TIME, "
     u"STATUS FROM SYS.ALL_OBJECTS WHERE %s OBJECT_TYPE = 'TYPE' ORDER BY %s ",
     u"OWNER, OBJECT_NAME"},
    {u"sequences", u"SEQUENCE_SCHEMA", u"SEQUENCE_NAME", true,
     u"SELECT '' SEQUENCE_CATALOG, OWNER SEQUENCE_SCHEMA, OBJECT_NAME SEQUENCE_NAME, CREATED, "
     u"LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE %s OBJECT_TYPE IN ('SEQUENCE') ORDER BY %s ",
     u"OWNER, OBJECT_NAME "},
    {u"synonyms", u"SYNONYM_SCHEMA", u"SYNONYM_NAME", true,
     u"SELECT '' SYNONYM_CATALOG, OWNER SYNONYM_SCHEMA, OBJECT_NAME SYNONYM_NAME, CREATED, "
     u"LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE %s OBJECT_TYPE IN ('SYNONYM') ORDER BY %s ",
     u"OWNER, OBJECT_NAME "},
};

void AppendAnd(String& Where) {
  if (!Where.empty())
    Where += u" AND ";
}

} // namespace

TCRRecordSet* TOCIMetaData::CreateRecordSet() {
  auto* RecordSet = new TOCIRecordSet();
  RecordSet->GetCommand()->SetProp(prIntegerPrecision, Variant(39));
  RecordSet->GetCommand()->SetProp(prUseDefaultDataTypes, Variant(true));
  return RecordSet;
}

TData* TOCIMetaData::InternalGetMetaData(const String& MetaDataKind, const TStrings* Restrictions) {
  for (const TObjectKind& K : ObjectKinds)
    if (MetaDataKind == K.Kind)
      return GetObjects(Restrictions, K.SchemaName, K.ObjectName, K.ScopeUpperCased, K.Query,
                        K.Order);
  return TCRMetaData::InternalGetMetaData(MetaDataKind, Restrictions);
}

void TOCIMetaData::InternalGetMetaDataKindsList(TStrings* List) {
  TCRMetaData::InternalGetMetaDataKindsList(List);
  for (const char16_t* Kind :
       {u"DataTypes", u"Users", u"UserDefinedTypes", u"Packages", u"Sequences", u"Synonyms"})
    List->Add(Kind);
}

void TOCIMetaData::InternalGetRestrictionsList(TStrings* List, const String& MetaDataKind) {
  List->Clear();
  for (const TKindRestrictions& Entry : OracleRestrictions) {
    if (MetaDataKind == Entry.Kind) {
      for (const char16_t* Name : Entry.Names)
        List->Add(Name);
      return;
    }
  }
  TCRMetaData::InternalGetRestrictionsList(List, MetaDataKind);
}

String TOCIMetaData::AddInList(const String& Text, const std::vector<String>& Names) {
  std::vector<bool> Flags;
  ParseRestrictionValues(Text, Names, Flags);
  String List;
  for (size_t I = 0; I < Names.size(); ++I) {
    if (!Flags[I])
      continue;
    if (!List.empty())
      List += u", ";
    List += QuotedStr(AnsiUpperCase(Names[I]));
  }
  return List.empty() ? String(u"''") : List;
}

int TOCIMetaData::ServerVersion() {
  return static_cast<TOCIRecordSet*>(RecordSet())->OCIConnection()->GetOracleVersion();
}

String TOCIMetaData::CurrentSchema() {
  auto* RS = static_cast<TOCIRecordSet*>(RecordSet());
  // The cached schema is quoted where it needs quotes; the dictionary
  // holds it unquoted.
  return RS->GetCommand()->SQLInfo()->NormalizeName(RS->OCIConnection()->GetCachedSchema(), false,
                                                    true);
}

bool TOCIMetaData::AddOwner(String& Where, const String& Column, const TStrings* Restrictions,
                            const char16_t* SchemaName, bool ScopeUpperCased) {
  String Scope = Restriction(Restrictions, u"SCOPE");
  if (ScopeUpperCased)
    Scope = AnsiUpperCase(Scope);
  if (Scope == u"LOCAL") {
    AddWhere(Where, Column, false, CurrentSchema());
    return false;
  }
  const String Schema = Restriction(Restrictions, SchemaName);
  AddWhere(Where, Column, false, Schema);
  return Schema.empty();
}

String TOCIMetaData::OwnerDecode(bool Wanted, const String& Column) {
  if (!Wanted)
    return String();
  return Format(u"DECODE(%s, %s, 0, 'PUBLIC', 1, 2)", {Column, QuotedStr(CurrentSchema())}) + u", ";
}

TData* TOCIMetaData::Open(const String& SQL) {
  TCRRecordSet* RS = RecordSet();
  // The fields of the last kind's query go with its statement.
  RS->UnPrepare();
  RS->SetSQL(SQL);
  RS->Open();
  return RS;
}

TData* TOCIMetaData::GetTables(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, u"TABLE_SCHEMA", true);
  AddWhere(Where, u"OBJECT_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  if (!Where.empty())
    Where += u" AND ";
  const String Types =
      AddInList(Restriction(Restrictions, u"TABLE_TYPE"), {u"TABLE", u"VIEW", u"SYNONYM"});
  return Open(
      Format(u"SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, OBJECT_NAME TABLE_NAME, "
             u"OBJECT_TYPE TABLE_TYPE, CREATED, LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE "
             u"%s OBJECT_TYPE IN (%s) ORDER BY %s",
             {Where, Types, OwnerDecode(Decode, u"TABLE_SCHEMA") + u"OWNER, OBJECT_NAME "}));
}

TData* TOCIMetaData::GetColumns(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, u"TABLE_SCHEMA", true);
  AddWhere(Where, u"TABLE_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  AddWhere(Where, u"COLUMN_NAME", false, Restriction(Restrictions, u"COLUMN_NAME"));
  if (!Where.empty())
    Where = u"WHERE " + Where;
  return Open(Format(
      u"SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_ID POSITION, "
      u"DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, DECODE(NULLABLE, 'Y', 1, 0) NULLABLE, "
      u"DATA_TYPE_MOD, DATA_TYPE_OWNER FROM SYS.ALL_TAB_COLUMNS %s ORDER BY %s ",
      {Where, OwnerDecode(Decode, u"TABLE_SCHEMA") + u"OWNER, TABLE_NAME, COLUMN_ID "}));
}

TData* TOCIMetaData::GetProcedures(const TStrings* Restrictions) {
  String Base;
  const bool Decode = AddOwner(Base, u"OWNER", Restrictions, u"PROCEDURE_SCHEMA", true);
  AddWhere(Base, u"OBJECT_NAME", false, Restriction(Restrictions, u"PROCEDURE_NAME"));
  const String Package = Restriction(Restrictions, u"PROCEDURE_PACKAGE");
  const String Type = Restriction(Restrictions, u"PROCEDURE_TYPE");
  // Two double quotes name "no package": the stand-alone members only.
  const bool StandAloneOnly = Package == u"\"\"";

  String Parts;
  if (Package.empty() || StandAloneOnly) {
    String Where = Base;
    if (!Where.empty())
      Where += u" AND ";
    Parts = Format(u"SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME "
                   u"PROCEDURE_NAME, OBJECT_TYPE PROCEDURE_TYPE, '' PROCEDURE_PACKAGE, CREATED, "
                   u"LAST_DDL_TIME, STATUS, NULL OVERLOAD FROM SYS.ALL_OBJECTS WHERE %s "
                   u"OBJECT_TYPE IN (%s) ",
                   {Where, AddInList(Type, {u"PROCEDURE", u"FUNCTION"})});
  }
  if (!StandAloneOnly) {
    String Where = Base;
    if (!Package.empty()) {
      AddWhere(Where, u"PACKAGE_NAME", false, Package);
    } else {
      AppendAnd(Where);
      Where += u"PACKAGE_NAME is not NULL";
    }
    if (!Where.empty())
      Where += u" AND ";
    // A member with a position-0 argument (its result) is a function.
    std::vector<bool> Kinds;
    ParseRestrictionValues(Type, {u"PROCEDURE", u"FUNCTION"}, Kinds);
    String Filter;
    if (!Kinds[0] && !Kinds[1])
      Filter = u"WHERE 1 = 0";
    else if (Kinds[0] != Kinds[1])
      Filter = String(u"WHERE POSITION = ") + (Kinds[0] ? u"1" : u"0");
    const String Packaged = Format(
        u"SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME PROCEDURE_NAME, "
        u"DECODE(POSITION, 0, 'FUNCTION', 'PROCEDURE') PROCEDURE_TYPE, PACKAGE_NAME "
        u"PROCEDURE_PACKAGE, TO_DATE(NULL) CREATED, TO_DATE(NULL) LAST_DDL_TIME, '' STATUS, "
        u"OVERLOAD FROM ( SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, OVERLOAD, MIN(POSITION) "
        u"POSITION FROM SYS.ALL_ARGUMENTS WHERE %s DATA_LEVEL = 0 GROUP BY OWNER, PACKAGE_NAME, "
        u"OBJECT_NAME, OVERLOAD ) %s",
        {Where, Filter});
    Parts = Parts.empty() ? Packaged : Parts + CR + u"UNION ALL" + CR + Packaged;
  }
  return Open(u"SELECT * FROM ( " + Parts + CR + u") ORDER BY " + CR +
              OwnerDecode(Decode, u"PROCEDURE_SCHEMA") +
              u"PROCEDURE_SCHEMA, PROCEDURE_PACKAGE, PROCEDURE_NAME");
}

TData* TOCIMetaData::GetProcedureParameters(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, u"PROCEDURE_SCHEMA", true);
  // No package: the stand-alone procedures' arguments only.
  AddWhere(Where, u"PACKAGE_NAME", true, Restriction(Restrictions, u"PROCEDURE_PACKAGE"));
  AddWhere(Where, u"OBJECT_NAME", false, Restriction(Restrictions, u"PROCEDURE_NAME"));
  AddWhere(Where, u"ARGUMENT_NAME", false, Restriction(Restrictions, u"PARAMETER_NAME"));
  return Open(Format(
      u"SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME PROCEDURE_NAME, "
      u"ARGUMENT_NAME PARAMETER_NAME, POSITION, IN_OUT DIRECTION, DATA_TYPE, DATA_LENGTH, "
      u"DATA_PRECISION, DATA_SCALE, TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, TYPE_LINK FROM "
      u"SYS.ALL_ARGUMENTS WHERE %s AND DATA_LEVEL = 0 AND (ARGUMENT_NAME IS NOT NULL OR POSITION = "
      u"0) ORDER BY %s",
      {Where,
       OwnerDecode(Decode, u"PROCEDURE_SCHEMA") + u"OWNER, OBJECT_NAME, OVERLOAD, POSITION"}));
}

TData* TOCIMetaData::GetIndexes(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, u"INDEX_SCHEMA", true);
  AddWhere(Where, u"TABLE_OWNER", false, Restriction(Restrictions, u"TABLE_SCHEMA"));
  AddWhere(Where, u"TABLE_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  AddWhere(Where, u"INDEX_NAME", false, Restriction(Restrictions, u"INDEX_NAME"));
  if (!Where.empty())
    Where = u"WHERE " + Where;
  return Open(Format(u"SELECT '' TABLE_CATALOG,        TABLE_OWNER TABLE_SCHEMA,        "
                     u"TABLE_NAME,        '' INDEX_CATALOG,        OWNER INDEX_SCHEMA,        "
                     u"INDEX_NAME,        DECODE(UNIQUENESS, 'UNIQUE', 1, 0) \"UNIQUE\",        "
                     u"INDEX_TYPE,        TO_DATE(NULL) CREATED,        TO_DATE(NULL) "
                     u"LAST_DDL_TIME,        STATUS FROM SYS.ALL_INDEXES %s ORDER BY %s",
                     {Where, OwnerDecode(Decode, u"INDEX_SCHEMA") +
                                 u"OWNER,           TABLE_OWNER,          TABLE_NAME,          "
                                 u"INDEX_NAME"}));
}

TData* TOCIMetaData::GetIndexColumns(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"IC.INDEX_OWNER", Restrictions, u"INDEX_SCHEMA", true);
  AddWhere(Where, u"IC.TABLE_OWNER", false, Restriction(Restrictions, u"TABLE_SCHEMA"));
  AddWhere(Where, u"IC.TABLE_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  AddWhere(Where, u"IC.INDEX_NAME", false, Restriction(Restrictions, u"INDEX_NAME"));
  String Order = OwnerDecode(Decode, u"IC.INDEX_OWNER");
  const String Unique = Restriction(Restrictions, u"UNIQUE");
  const String Select =
      u"SELECT '' TABLE_CATALOG, IC.TABLE_OWNER TABLE_SCHEMA, IC.TABLE_NAME, '' INDEX_CATALOG, "
      u"IC.INDEX_OWNER INDEX_SCHEMA, IC.INDEX_NAME, IC.COLUMN_NAME, IC.COLUMN_POSITION, %s "
      u"DESCENDING FROM SYS.ALL_IND_COLUMNS IC";
  const String Descending = u"DECODE(IC.DESCEND, 'ASC', 0, 1)";
  if (Unique != u"0" && Unique != u"1") {
    if (!Where.empty())
      Where = u"WHERE " + Where;
    Order += u"INDEX_OWNER, TABLE_OWNER, TABLE_NAME, INDEX_NAME, COLUMN_POSITION";
    return Open(Format(Select + u" %s ORDER BY %s ", {Descending, Where, Order}));
  }
  AppendAnd(Where);
  Where += Unique == u"1" ? u"I.UNIQUENESS = 'UNIQUE'" : u"I.UNIQUENESS = 'NONUNIQUE'";
  Where += u" AND ";
  if (ServerVersion() >= IndexInfoVersion) {
    // Primary-key indexes first, then those of unique constraints.
    Order += u"DECODE(C.CONSTRAINT_TYPE, 'P', 1, 'U', 2, 3), IC.INDEX_OWNER, IC.TABLE_OWNER, "
             u"IC.TABLE_NAME, IC.INDEX_NAME, IC.COLUMN_POSITION";
    return Open(Format(Select + u", SYS.ALL_INDEXES I, SYS.ALL_CONSTRAINTS C WHERE %s       "
                                u"I.OWNER = IC.INDEX_OWNER AND I.INDEX_NAME = IC.INDEX_NAME AND  "
                                u"     C.TABLE_NAME (+) = IC.TABLE_NAME AND C.INDEX_NAME (+) = "
                                u"IC.INDEX_NAME AND C.OWNER (+)= IC.TABLE_OWNER ORDER BY %s ",
                       {Descending, Where, Order}));
  }
  Order += u"IC.INDEX_OWNER, IC.TABLE_OWNER, IC.TABLE_NAME, IC.INDEX_NAME, IC.COLUMN_POSITION";
  return Open(Format(Select + u", SYS.ALL_INDEXES I WHERE %s       I.OWNER = IC.INDEX_OWNER "
                              u"AND I.INDEX_NAME = IC.INDEX_NAME ORDER BY %s ",
                     {u"0", Where, Order}));
}

TData* TOCIMetaData::GetConstraints(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, u"TABLE_SCHEMA", true);
  AddWhere(Where, u"TABLE_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  AddWhere(Where, u"CONSTRAINT_NAME", false, Restriction(Restrictions, u"CONSTRAINT_NAME"));
  const String Type = Restriction(Restrictions, u"CONSTRAINT_TYPE");
  if (!Type.empty()) {
    std::vector<bool> Kinds;
    ParseRestrictionValues(Type, {u"CHECK", u"PRIMARY KEY", u"UNIQUE", u"FOREIGN KEY", u"UNKNOWN"},
                           Kinds);
    const bool Unknown = Kinds[4];
    if (!(Unknown && Kinds[0] && Kinds[1] && Kinds[2] && Kinds[3])) {
      // The known kinds listed are those that UNKNOWN's choice does not
      // already cover: selected ones, or with UNKNOWN the unselected ones
      // to be excluded.
      static const char16_t* const Codes[] = {u"'C'", u"'P'", u"'U'", u"'R'"};
      String List;
      for (int I = 0; I < 4; ++I) {
        if (Kinds[static_cast<size_t>(I)] == Unknown)
          continue;
        if (!List.empty())
          List += u", ";
        List += Codes[I];
      }
      AppendAnd(Where);
      if (List.empty())
        Where += u"0 = 1";
      else
        Where += String(Unknown ? u"NOT " : u"") + u"CONSTRAINT_TYPE IN (" + List + u")";
    }
  }
  if (!Where.empty())
    Where = u"WHERE " + Where;
  const String Order = OwnerDecode(Decode, u"OWNER") + u"OWNER, TABLE_NAME, CONSTRAINT_NAME";
  const String Index = ServerVersion() >= IndexInfoVersion
                           ? u"'' INDEX_CATALOG, INDEX_OWNER INDEX_SCHEMA, INDEX_NAME, "
                           : u"";
  return Open(Format(u"SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
                     u"DECODE(CONSTRAINT_TYPE, 'C', 'CHECK', 'P', 'PRIMARY KEY', 'U', 'UNIQUE', "
                     u"'R', 'FOREIGN KEY', 'UNKNOWN') CONSTRAINT_TYPE, %sR_OWNER "
                     u"REFERRED_TABLE_OWNER, R_CONSTRAINT_NAME REFERRED_CONSTRAINT_NAME, "
                     u"DECODE(STATUS, 'ENABLED', 1, 0) ENABLED FROM SYS.ALL_CONSTRAINTS %s ORDER "
                     u"BY %s ",
                     {Index, Where, Order}));
}

TData* TOCIMetaData::GetConstraintColumns(const TStrings* Restrictions) {
  String Where;
  const bool Decode = AddOwner(Where, u"AC.OWNER", Restrictions, u"TABLE_SCHEMA", true);
  // The columns' owner is the constraint's.
  AddOwner(Where, u"ACC.OWNER", Restrictions, u"TABLE_SCHEMA", true);
  AddWhere(Where, u"AC.TABLE_NAME", false, Restriction(Restrictions, u"TABLE_NAME"));
  AddWhere(Where, u"AC.CONSTRAINT_NAME", false, Restriction(Restrictions, u"CONSTRAINT_NAME"));
  AddWhere(Where, u"ACC.COLUMN_NAME", false, Restriction(Restrictions, u"COLUMN_NAME"));
  if (!Where.empty())
    Where = u"AND " + Where;
  return Open(Format(
      u"SELECT DISTINCT '' TABLE_CATALOG, AC.OWNER TABLE_SCHEMA, AC.TABLE_NAME TABLE_NAME, "
      u"AC.CONSTRAINT_NAME CONSTRAINT_NAME, ACC.COLUMN_NAME COLUMN_NAME, ACC.POSITION  POSITION "
      u"FROM SYS.ALL_CONSTRAINTS AC, SYS.ALL_CONS_COLUMNS ACC WHERE AC.CONSTRAINT_NAME = "
      u"ACC.CONSTRAINT_NAME %s ORDER BY %s ",
      {Where, OwnerDecode(Decode, u"AC.OWNER") + u"AC.OWNER, AC.TABLE_NAME, AC.CONSTRAINT_NAME"}));
}

TData* TOCIMetaData::GetUsers(const TStrings* Restrictions) {
  String Where;
  AddWhere(Where, u"USERNAME", false, Restriction(Restrictions, u"USER_NAME"));
  if (!Where.empty())
    Where = u"WHERE " + Where;
  return Open(Format(u"SELECT USERNAME USER_NAME, CREATED FROM SYS.ALL_USERS %s ORDER BY USERNAME",
                     {Where}));
}

TData* TOCIMetaData::GetObjects(const TStrings* Restrictions, const char16_t* SchemaName,
                                const char16_t* ObjectName, bool ScopeUpperCased,
                                const char16_t* Template, const char16_t* Order) {
  String Where;
  const bool Decode = AddOwner(Where, u"OWNER", Restrictions, SchemaName, ScopeUpperCased);
  AddWhere(Where, u"OBJECT_NAME", false, Restriction(Restrictions, ObjectName));
  if (!Where.empty())
    Where += u" AND ";
  return Open(Format(Template, {Where, OwnerDecode(Decode, u"OWNER") + Order}));
}

} // namespace renovo
