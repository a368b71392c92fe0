// oracle/provider/OraMetaDataUni.h - the Oracle metadata of the lower layer:
// each database kind answered by one SELECT over the SYS.ALL_ dictionary
// views, restricted by name=value pairs, and handed back as the open record
// set of that query.
#pragma once

#include "access/CRMetaData.h"

#include <vector>

namespace renovo {

// The kinds of the base plus users, user-defined types, packages, sequences
// and synonyms. SCOPE=LOCAL (any letter case; exactly "LOCAL" for packages
// and types) restricts to the current schema in place of the schema
// restriction; without either, rows of the current schema come first, then
// PUBLIC, then the rest. "DataTypes" is listed but has no query: asking for
// it raises SUnsupportedMetaDataKind.
class TOCIMetaData : public TCRMetaData {
  RENOVO_CLASS(TOCIMetaData)
public:
  TOCIMetaData() = default;

  // The 'NAME' items of Names that Text selects (ParseRestrictionValues),
  // in the order of Names, joined with ", "; '' when none is selected.
  static String AddInList(const String& Text, const std::vector<String>& Names);

protected:
  // A TOCIRecordSet whose command takes integers up to 39 digits and the
  // default data types.
  TCRRecordSet* CreateRecordSet() override;
  TData* InternalGetMetaData(const String& MetaDataKind, const TStrings* Restrictions) override;
  void InternalGetMetaDataKindsList(TStrings* List) override;
  void InternalGetRestrictionsList(TStrings* List, const String& MetaDataKind) override;
  TData* GetTables(const TStrings* Restrictions) override;
  TData* GetColumns(const TStrings* Restrictions) override;
  TData* GetProcedures(const TStrings* Restrictions) override;
  TData* GetProcedureParameters(const TStrings* Restrictions) override;
  TData* GetIndexes(const TStrings* Restrictions) override;
  TData* GetIndexColumns(const TStrings* Restrictions) override;
  TData* GetConstraints(const TStrings* Restrictions) override;
  TData* GetConstraintColumns(const TStrings* Restrictions) override;
  TData* GetUsers(const TStrings* Restrictions) override;
  // The server's version number (10.2.0.1 is 10201) of the record set's
  // connection: below 9000 the index and constraint queries leave out what
  // older dictionaries lack.
  virtual int ServerVersion();

private:
  // The connection's cached current schema, unquoted.
  String CurrentSchema();
  // The owner condition on Column (by SCOPE) added to Where; True when the
  // owner decode starts the ORDER BY list (SCOPE not LOCAL, no schema).
  bool AddOwner(String& Where, const String& Column, const TStrings* Restrictions,
                const char16_t* SchemaName, bool ScopeUpperCased);
  // "DECODE(Column, 'current schema', 0, 'PUBLIC', 1, 2), " or nothing.
  String OwnerDecode(bool Wanted, const String& Column);
  // Sets SQL on the record set, opens it and returns it.
  TData* Open(const String& SQL);
  // The objects of one type of ALL_OBJECTS (packages, types, sequences,
  // synonyms: the table in the .cpp) by the schema and name restrictions.
  TData* GetObjects(const TStrings* Restrictions, const char16_t* SchemaName,
                    const char16_t* ObjectName, bool ScopeUpperCased, const char16_t* Template,
                    const char16_t* Order);
};

} // namespace renovo
