// access/CRMetaData.h - the lower layer's metadata requests: TCRMetaData
// answers a kind name ("tables", "columns", ...) and name=value
// restrictions with a record store whose columns this class fixes; a
// provider answers the database kinds through its own record set.
// TDataHelper fills a record store record by record.
#pragma once

#include "access/CRAccess.h"
#include "core/MemData.h"
#include "rtl/StringLists.h"

#include <vector>

namespace renovo {

// Builds or reads the records of a store through one record buffer.
// Field numbers are 1-based.
class TDataHelper : public TObject {
  RENOVO_CLASS(TDataHelper)
public:
  explicit TDataHelper(TData* Data) : FData(Data) {}
  ~TDataHelper() override;
  TDataHelper(const TDataHelper&) = delete;
  TDataHelper& operator=(const TDataHelper&) = delete;

  // A new buffer of the store's record size (the old one freed).
  void AllocBuffer();
  // Clears the buffer (every field null) and creates its complex values.
  void InitRecord();
  void AppendRecord();
  // Reads the next record into the buffer; False at the store's end.
  bool NextRecord();
  Variant GetFieldValue(int Index);
  void SetFieldValue(int Index, const Variant& Value);

private:
  void FreeBuffer() noexcept;

  TData* FData; // not owned
  void* FRecBuf = nullptr;
};

class TCRMetaData : public TObject {
  RENOVO_CLASS(TCRMetaData)
public:
  TCRMetaData();
  ~TCRMetaData() override;
  TCRMetaData(const TCRMetaData&) = delete;
  TCRMetaData& operator=(const TCRMetaData&) = delete;

  // Closes the previous result, binds the record set to Connection and
  // Transaction and answers the trimmed, lower-cased kind. The store
  // belongs to this object and stays valid until the next request.
  TData* GetMetaData(TCRConnection* Connection, TCRTransaction* Transaction,
                     const TStrings* Restrictions, const String& MetaDataKind);
  // The kinds this object answers, sorted without regard to case.
  void GetMetaDataKindsList(TStrings* List);
  // The restriction names of a kind (none for an unknown kind).
  void GetRestrictionsList(TStrings* List, const String& MetaDataKind);

  // One flag per name: all set for an empty Text; else the flag of every
  // name that a comma-separated item of Text names (trimmed, upper case).
  static void ParseRestrictionValues(const String& Text, const std::vector<String>& Names,
                                     std::vector<bool>& Flags);
  // Appends " AND Column = 'Value'" (the first condition without AND) with
  // Value in the record set's unquoted name form; Column IS NULL for an
  // empty Value with IncludeNull; nothing for an empty value otherwise.
  void AddWhere(String& Where, const String& Column, bool IncludeNull, const String& Value);

  TMemData* MemData() const { return FMemData.get(); }
  // The provider's record set, made on first use.
  TCRRecordSet* RecordSet();

protected:
  // A new record set of the provider; its map rules are not used, FetchAll
  // is on and FlatBuffers off.
  virtual TCRRecordSet* CreateRecordSet();
  virtual TData* InternalGetMetaData(const String& MetaDataKind, const TStrings* Restrictions);
  virtual void CreateMetaDataKindsFields();
  virtual void InternalGetMetaDataKindsList(TStrings* List);
  virtual TData* GetMetaDataKinds();
  virtual void CreateRestrictionsFields();
  virtual void InternalGetRestrictionsList(TStrings* List, const String& MetaDataKind);
  virtual TData* GetRestrictions(const TStrings* Restrictions);
  virtual void CreateTablesFields();
  virtual TData* GetTables(const TStrings* Restrictions);
  virtual void CreateColumnsFields();
  virtual TData* GetColumns(const TStrings* Restrictions);
  virtual void CreateProceduresFields();
  virtual TData* GetProcedures(const TStrings* Restrictions);
  virtual void CreateProcedureParametersFields();
  virtual TData* GetProcedureParameters(const TStrings* Restrictions);
  virtual void CreateIndexesFields();
  virtual TData* GetIndexes(const TStrings* Restrictions);
  virtual void CreateIndexColumnsFields();
  virtual TData* GetIndexColumns(const TStrings* Restrictions);
  virtual void CreateConstraintsFields();
  virtual TData* GetConstraints(const TStrings* Restrictions);
  virtual void CreateConstraintColumnsFields();
  virtual TData* GetConstraintColumns(const TStrings* Restrictions);
  virtual TData* GetDatabases(const TStrings* Restrictions);
  virtual void CreateDatabasesFields();
  virtual TData* GetDataTypes(const TStrings* Restrictions);
  virtual TData* GetUsers(const TStrings* Restrictions);
  virtual TData* GetRoles(const TStrings* Restrictions);
  virtual TData* GetUserDefinedTypes(const TStrings* Restrictions);
  virtual TData* GetPackages(const TStrings* Restrictions);

  // Defines one result column; a Length of 0 or less leaves it unset.
  void AddField(const String& Name, uint16_t DataType, int Length);
  struct TColumn {
    const char16_t* Name;
    uint16_t DataType;
    int Length;
  };
  // Clears the result's fields, defines Columns and initialises them.
  void DefineFields(std::initializer_list<TColumn> Columns);
  // The same after TABLE_CATALOG, TABLE_SCHEMA and TABLE_NAME (str 100).
  void DefineTableFields(std::initializer_list<TColumn> Columns);
  // Raises EDatabaseError SUnsupportedMetaDataKind.
  [[noreturn]] static void RaiseUnsupported();

  TObjectPtr<TMemData> FMemData;
  std::unique_ptr<TDataHelper> FMemDataHelper;
  TObjectPtr<TCRRecordSet> FRecordSet;
  std::unique_ptr<TDataHelper> FRecordSetHelper;
  String FOperator{u"="};

private:
  void BindRecordSet();

  TCRConnection* FConnection = nullptr;
  TCRTransaction* FTransaction = nullptr;
};

} // namespace renovo
