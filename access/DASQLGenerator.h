// access/DASQLGenerator.h - the SQL generator: the statements with which the
// data-set layer changes, re-reads and counts rows of the table a data set
// updates, and the three statements of smart fetch; one position record
// (TDAParamInfo) per parameter marker it writes. The abstract generator
// that the lower record set knows (TSQLGenerator), the smart-fetch
// bookkeeping it fills, and the callback through which it learns about the
// data set.
#pragma once

#include "access/CRAccess.h"
#include "core/CLRClasses.h"

#include <memory>
#include <vector>

namespace renovo {

class TCustomDADataSet;

// A smart-fetch failure: keys missing, a statement that is no SELECT, rows
// that do not match.
RENOVO_DECLARE_EXCEPTION(ESmartFetchError, Exception)
// A statement the generator cannot write, where no data set binds the
// generator's errors to the database error.
RENOVO_DECLARE_EXCEPTION(ESQLGeneratorError, Exception)

// What smart fetch keeps of the user's statement between loads by key: the
// position records of its parameters (owned), the key fields, and the two
// halves of its text around the place where the key condition goes.
class TSmartFetchInfo : public TObject {
  RENOVO_CLASS(TSmartFetchInfo)
public:
  TSmartFetchInfo();
  ~TSmartFetchInfo() override;
  TSmartFetchInfo(const TSmartFetchInfo&) = delete;
  TSmartFetchInfo& operator=(const TSmartFetchInfo&) = delete;

  TDAParamsInfo* ParamsInfo() const { return FParamsInfo.get(); }

  // The command's text is a generated data-by-key text.
  bool GeneratedSmartFetchByKeySQL = false;
  TFieldDescArray KeyFieldDescs;
  String SqlBeforeWhere;
  String SqlAfterWhere;

private:
  std::unique_ptr<TDAParamsInfo> FParamsInfo;
};

// The generator the lower layer knows: a SELECT of a table, the count of a
// query's rows, a SELECT of values, the statement that empties a table,
// and the smart-fetch statements. A provider's generator implements them.
class TSQLGenerator : public TObject {
  RENOVO_CLASS(TSQLGenerator)
public:
  TSQLGenerator();
  ~TSQLGenerator() override;

  virtual String GenerateTableSQL(const String& TableName, const String& OrderFields) = 0;
  virtual String GenerateRecCountSQL(bool UseBaseSQL) = 0;
  virtual String GenerateSelectValues(const String& ValuesList) = 0;
  virtual String GenerateEmptyTableSQL(const String& TableName) = 0;
  // The user's query made to return no rows, for describing.
  virtual String GenerateSmartFetchMetaInfoSQL() = 0;
  // The user's query selecting the key fields and PrefetchedFields only.
  virtual String GenerateSmartFetchKeyOnlySQL(const TFieldDescArray& PrefetchedFields) = 0;
  // The user's query restricted to the keys of RowCount items from
  // FirstItem; parameter descriptors and position records go to the
  // command and ParamsInfo.
  virtual String GenerateSmartFetchDataByKeySQL(TSmartFetchInfo* SmartFetchInfo,
                                                TDAParamsInfo* ParamsInfo, PItemHeader FirstItem,
                                                int RowCount) = 0;
  // Splits the user's (rewritten) text for the later generations.
  virtual void PrepareSmartFetchDataByKeySQL(const String& Sql,
                                             TSmartFetchInfo* SmartFetchInfo) = 0;
};

// The statements of the generator, in the order of the component layer's
// TStatementType.
enum _TStatementType : uint8_t {
  _stQuery,
  _stInsert,
  _stUpdate,
  _stDelete,
  _stLock,
  _stRefresh,
  _stCustom,
  _stRefreshQuick,
  _stRefreshCheckDeleted,
  _stBatchUpdate,
  _stRecCount,
};

// What the generator asks of the data set it writes for. The base answers
// for a generator without a data set: errors as plain exceptions, no blob
// modified, no object, no update command, no key list, no parameter; the
// record buffers and texts are a binding's to give.
class TSQLGeneratorService : public TObject {
  RENOVO_CLASS(TSQLGeneratorService)
public:
  TSQLGeneratorService();
  ~TSQLGeneratorService() override;

  // Raises ESQLGeneratorError with Message.
  [[noreturn]] virtual void RaiseError(const String& Message);
  // The record buffers of the old and the new values of the record being
  // written.
  virtual void* GetOldRecBuf() = 0;
  virtual void* GetNewRecBuf() = 0;
  virtual bool BlobFieldModified(TFieldDesc* FieldDesc);
  virtual TSharedObject* GetFieldObject(TFieldDesc* FieldDesc);
  virtual TCRCommand* GetUpdateCommand();
  virtual String GetDBKeyList(const String& TableName, const String& IndexName);
  virtual bool ParamExists(const String& ParamName);
  virtual String BaseSQL() = 0;
  virtual String FinalSQL() = 0;
  virtual String FilterSQL() = 0;
};

// The service of a data set: its buffers of old and new values, its blob
// fields' Modified flags, its objects, its key list and parameters; errors
// as the runtime's database error.
class TDASQLGeneratorService : public TSQLGeneratorService {
  RENOVO_CLASS(TDASQLGeneratorService)
public:
  explicit TDASQLGeneratorService(TCustomDADataSet* DataSet);
  ~TDASQLGeneratorService() override;

  [[noreturn]] void RaiseError(const String& Message) override;
  void* GetOldRecBuf() override;
  void* GetNewRecBuf() override;
  bool BlobFieldModified(TFieldDesc* FieldDesc) override;
  // Raises EDatabaseError SFieldIsNotBlob for a field that holds no object.
  TSharedObject* GetFieldObject(TFieldDesc* FieldDesc) override;
  // The lower command of the update engine's current update query.
  TCRCommand* GetUpdateCommand() override;
  String GetDBKeyList(const String& TableName, const String& IndexName) override;
  bool ParamExists(const String& ParamName) override;
  String BaseSQL() override;
  String FinalSQL() override;
  String FilterSQL() override;

  TCustomDADataSet* DataSet() const { return FDataSet; }

private:
  // The record buffer of the data set in State (dsOldValue, dsNewValue).
  void* StateBuffer(uint8_t State);

  TCustomDADataSet* FDataSet; // not owned: the data set owns the generator
};

// Writes INSERT, UPDATE and DELETE of one record, the refresh SELECT of one
// record, the lock statement (none at this level), the record count, the
// refresh-quick and check-deleted statements, a table SELECT, a SELECT of
// expressions, the emptying DELETE and the smart-fetch statements, for the
// updating table of one lower record set. Table and column names go in
// through the dialect's Quote/QuotesNeeded. Clause keywords stand on their
// own lines joined with CR LF; list items are indented by two blanks.
// Markers are ":" + name, or "?" with UseSubstituteParamNames (the names
// then live only in the position records); old values are "Old_" + name,
// batch rows "P_" + row + "_" + name.
//
// Statements are built in six reused builders (header, fields, middle,
// field parameters, conditions, footer) assembled in that order. A
// provider derives its own. Owned by the data set service; one thread.
class TDASQLGenerator : public TSQLGenerator {
  RENOVO_CLASS(TDASQLGenerator)
public:
  // Owns Service.
  explicit TDASQLGenerator(std::unique_ptr<TSQLGeneratorService> Service);
  ~TDASQLGenerator() override;
  TDASQLGenerator(const TDASQLGenerator&) = delete;
  TDASQLGenerator& operator=(const TDASQLGenerator&) = delete;

  // The statement StatementType on the record set's updating table (empty
  // without one); Index >= 0 names batch row Index.
  virtual String GenerateSQL(TDAParamsInfo* ParamsInfo, _TStatementType StatementType,
                             bool ModifiedFieldsOnly, int Index = -1);
  String GenerateSQLforUpdTable(TDAParamsInfo* ParamsInfo, TCRTableInfo* UpdatingTableInfo,
                                const TKeyAndDataFields& KeyAndDataFields,
                                _TStatementType StatementType, bool ModifiedFieldsOnly, int Index);

  String GenerateTableSQL(const String& TableName, const String& OrderFields) override;
  // "SELECT COUNT(*) FROM (" + the base (or final) SQL + ")"; raises
  // SNoSQLStatement through the service for an empty text.
  String GenerateRecCountSQL(bool UseBaseSQL) override;
  String GenerateSelectValues(const String& ValuesList) override;
  String GenerateEmptyTableSQL(const String& TableName) override;
  String GenerateSmartFetchMetaInfoSQL() override;
  String GenerateSmartFetchKeyOnlySQL(const TFieldDescArray& PrefetchedFields) override;
  String GenerateSmartFetchDataByKeySQL(TSmartFetchInfo* SmartFetchInfo, TDAParamsInfo* ParamsInfo,
                                        PItemHeader FirstItem, int RowCount) override;
  void PrepareSmartFetchDataByKeySQL(const String& Sql, TSmartFetchInfo* SmartFetchInfo) override;

  // For "_" followed by a decimal number (at least two characters), that
  // number; -1 otherwise.
  virtual int DecodeFieldIndex(const String& FieldName);
  String IndexedPrefix() const { return u"P_"; }
  // The 1-based position in the assembled text of a position inside one
  // builder (fields, field parameters, conditions, footer); an assertion
  // for another builder.
  int GetParamOffset(const TDAParamInfo* ParamInfo) const;

  // Quoted when QuoteNames is on or the dialect says it needs quotes.
  String QuoteNameIfNeeded(const String& Name);
  // The clause routines of the core with the command's lexer class.
  String GetFromClause(const String& SQL);
  String GetWhereClause(const String& SQL);
  String AddWhereToSQL(const String& SQL, const String& Condition);
  String SetOrderByInSQL(const String& SQL, const String& Fields);
  // The command's connection, or nullptr.
  TCRConnection* CommandConnection() const;
  // The qualified name of the field's table (the updating table's when the
  // field has none).
  virtual String FieldTableName(TCRFieldDesc* FieldDesc);

  TCRRecordSet* IRecordSet() const { return FIRecordSet; }
  // Takes the record set's command when Value is not nullptr.
  void SetIRecordSet(TCRRecordSet* Value);
  TSQLGeneratorService* Service() const { return FService.get(); }
  const String& KeySequence() const { return FKeySequence; }
  void SetKeySequence(const String& Value) { FKeySequence = Value; }
  bool DesignMode() const { return FDesignMode; }
  void SetDesignMode(bool Value) { FDesignMode = Value; }
  bool DMLRefresh() const { return FDMLRefresh; }
  void SetDMLRefresh(bool Value) { FDMLRefresh = Value; }
  bool SubstituteParamName() const { return FSubstituteParamName; }
  void SetSubstituteParamName(bool Value) { FSubstituteParamName = Value; }
  // ";" + alias of each encrypted column of the last refresh statement.
  const String& RefreshSQLFields() const { return FRefreshSQLFields; }
  // The last statement named its select columns "_" + field index.
  bool IsUsedIndexNameForFields() const { return FIsUsedIndexNameForFields; }

protected:
  virtual void ClearBuilders();
  virtual bool IsFieldValueNull(TFieldDesc* FieldDesc, bool Old, TData* Data, void* OldBuf,
                                void* NewBuf);
  virtual bool IsCurrentFieldNull(TFieldDesc* FieldDesc, bool Old);
  virtual bool IsFieldModified(TFieldDesc* FieldDesc, TData* Data, void* OldBuf, void* NewBuf);
  virtual bool IsCurrentFieldModified(TFieldDesc* FieldDesc);
  // "_" + Index.
  virtual String MakeAliasName(int Index);
  // 0: no limit.
  virtual int MaxParamNameLength();
  virtual String ParamMarkerChar();
  virtual bool UseSubstituteParamNames();
  virtual String PositionalParamMarker();
  virtual TDAParamInfo* AppendParamRef(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                       TFieldDesc* FieldDesc, _TStatementType StatementType,
                                       TParamDirection ParamType, int Index, bool Old,
                                       bool AllowDuplicates);
  virtual void AddInsertField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index);
  virtual void AddUpdateField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index);
  virtual void AddRefreshField(TFieldDesc* FieldDesc);
  virtual void AddFieldCondition(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                 TFieldDesc* FieldDesc, _TStatementType StatementType, int Index);
  virtual void GenerateInsertSQL(TDAParamsInfo* ParamsInfo,
                                 const TKeyAndDataFields& KeyAndDataFields, bool ModifiedFieldsOnly,
                                 int Index);
  virtual void GenerateUpdateSQL(TDAParamsInfo* ParamsInfo,
                                 const TKeyAndDataFields& KeyAndDataFields, bool ModifiedFieldsOnly,
                                 int Index);
  virtual void GenerateDeleteSQL(TDAParamsInfo* ParamsInfo,
                                 const TKeyAndDataFields& KeyAndDataFields, bool ModifiedFieldsOnly,
                                 int Index);
  // Nothing at this level.
  virtual void GenerateLockSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                               int Index);
  virtual void AddSelectList(const TKeyAndDataFields& KeyAndDataFields);
  virtual void AddTableName();
  virtual void GenerateRefreshSQL(TDAParamsInfo* ParamsInfo,
                                  const TKeyAndDataFields& KeyAndDataFields);
  virtual void GenerateRefreshQuickSQL(TDAParamsInfo* ParamsInfo,
                                       const TKeyAndDataFields& KeyAndDataFields);
  virtual void GenerateRefreshCheckDeletedSQL(const TKeyAndDataFields& KeyAndDataFields);
  virtual void GenerateConditions(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                  _TStatementType StatementType,
                                  const TKeyAndDataFields& KeyAndDataFields, int Index);

  // The six builders joined.
  String AssembleSQL() const;
  // The command's dialect object, or the process-wide default one.
  virtual TSQLInfo* SQLInfo() const;
  // The command's QuoteNames (code 21); False without a command.
  bool QuoteNames() const;
  TSQLParserClass ParserClass() const;
  // The column name of a field: its actual name, quoted when needed.
  const String& ColumnName(TFieldDesc* FieldDesc);
  // ColumnName, prefixed with the field's table alias (or name) when
  // Qualify is set, the query has several tables and the field has a table.
  String QualifiedFieldName(TFieldDesc* FieldDesc, bool Qualify);
  // The normalized name of the table being written.
  const String& TableName();
  // The text the record set was opened with.
  virtual String OriginalSQL();
  // Appends a reference as AppendParamRef (not old, duplicates allowed)
  // with a new descriptor of the command holding the key's value in
  // RecData.
  TDAParamInfo* AppendParamWithDesc(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                                    TFieldDesc* FieldDesc, int Index, void* RecData);

  std::unique_ptr<WideStringBuilder> FHeaderSB;
  std::unique_ptr<WideStringBuilder> FFldSB;
  std::unique_ptr<WideStringBuilder> FMiddleSB;
  std::unique_ptr<WideStringBuilder> FFldParamSB;
  std::unique_ptr<WideStringBuilder> FCondSB;
  std::unique_ptr<WideStringBuilder> FFooterSB;
  std::unique_ptr<WideStringBuilder> FResultSB; // the assembled text, reused
  TCRTableInfo* FTableInfo = nullptr;           // of the statement being written; the record set's

private:
  // The names generated SQL uses for a field (or, in Column, for the
  // table), kept with what they were made from.
  struct TFieldNames {
    const TFieldDesc* Field = nullptr;
    TSQLInfo* Info = nullptr;
    bool QuoteNames = false;
    String ActualName;
    String FieldName;
    String Column;
    bool FieldNeedsQuotes = false;
  };
  const TFieldNames& FieldNames(TFieldDesc* FieldDesc);
  // The records a statement on the updating table has written so far
  // (FParamsUsed), or all of them outside one.
  int UsedParamCount(const TDAParamsInfo* ParamsInfo) const;

  void* OldRecBuf();
  void* NewRecBuf();

  std::vector<TFieldNames> FFieldNames; // by field number
  String FNameScratch;
  TFieldNames FTableNames;
  int FParamsUsed = -1;

  std::unique_ptr<TSQLGeneratorService> FService;
  TCRRecordSet* FIRecordSet = nullptr; // not owned
  TCRCommand* FICommand = nullptr;     // the record set's
  String FKeySequence;
  void* FOldRecBuf = nullptr; // the service's, asked once per statement
  void* FNewRecBuf = nullptr;
  bool FDesignMode = false;
  bool FDMLRefresh = false;
  bool FSubstituteParamName = true;
  String FRefreshSQLFields;
  bool FIsUsedIndexNameForFields = false;
};

} // namespace renovo
