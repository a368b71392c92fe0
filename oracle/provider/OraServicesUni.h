// oracle/provider/OraServicesUni.h - the Oracle forms of the data set's
// service objects: the field-type map, the data-set service with its SQL
// generator and update engine, and the table dump's processor.
#pragma once

#include "access/DADataSetUpdater.h"
#include "core/MemDS.h"
#include "oracle/provider/OraSQLGeneratorUni.h"
#include "tools/DADump.h"

#include <memory>

namespace renovo {

// The field types of the Oracle data-type codes: BLOB as ftOraBlob, CLOB
// (8-bit or UTF-16) as ftOraClob, fixed CHAR as ftFixedChar or
// ftFixedWideChar; the codes that make no field (XMLTYPE, ROWID's undefined
// form, the files, MLSLABEL, the time stamps, intervals and NUMBER objects)
// as ftUnknown; every other code as the base map. The reverse way is a table
// by field type, the sub type unused; a type without an Oracle code gives 0.
class TCustomOraFieldTypeMap : public TFieldTypeMap {
public:
  TFieldType GetFieldType(uint16_t DataType) const override;
  uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const override;

  static const TCustomOraFieldTypeMap* Map();
};

// The generator the Oracle service makes for each data set: no text where
// the data set needs user-written update statements.
class TCustomDBOraSQLGenerator : public TCustomOraSQLGenerator {
  RENOVO_CLASS(TCustomDBOraSQLGenerator)
public:
  using TCustomOraSQLGenerator::TCustomOraSQLGenerator;
  ~TCustomDBOraSQLGenerator() override;

  String GenerateSQL(TDAParamsInfo* ParamsInfo, _TStatementType StatementType,
                     bool ModifiedFieldsOnly, int Index = -1) override;
};

// The update engine of an Oracle data set: the key read from the sequence
// (when the insert starts, or before a user's INSERT at post), LOB
// parameters as inputs and the others as in-out when values come back,
// the ROWID of every changed row kept as the identity value, cached updates
// sent as one PL/SQL block. Owned by the service; one thread.
class TCustomOraDataSetUpdater : public TDADataSetUpdater {
  RENOVO_CLASS(TCustomOraDataSetUpdater)
public:
  using TDADataSetUpdater::TDADataSetUpdater;
  ~TCustomOraDataSetUpdater() override;

  bool PerformAppend() override;
  bool PerformSQL(const String& SQL, TStatementTypes StatementTypes) override;
  void PrepareInsert() override;
  // _smInsert; and, on a DisconnectedMode connection, a record set with
  // object fields: the new record's objects keep the session they belong to.
  bool NeedConnectOnInsert() override;
  bool NeedConnectOnEdit() override;
  // The base answer; on a DisconnectedMode connection also while editing or
  // inserting over a record set with object fields (the hold both edit
  // steps then take).
  bool NeedReleaseConnection() override;
  // EMPTY_BLOB() and EMPTY_CLOB() (trimmed, any case) are the empty string;
  // other expressions go to the base trimmed and upper-cased.
  bool GetDefaultExpressionValue(const String& DefExpr, Variant& Value) override;

  // The data set's SQLRecCount, else the generator's count of the final
  // SQL, run when it is a SELECT; 0 for any other statement.
  int GetRecCount();
  // "begin\r  SELECT <sequence>.NEXTVAL INTO :<key> FROM Dual;\r" +
  // "end;" with ReturnParams on, so the key field takes the value. Nothing
  // without a key generator field.
  void FetchSequenceValue();

protected:
  bool IsParamTyped(TDAParam* Param) override;
  void SetParamDirection(TDAParam* Param) override;
  bool GetIdentityFieldValue(Variant& Value) override;
  void CheckUpdateQuery(TStatementType StatementType) override;
  void PrepareUpdateQuery(TStatementType StatementType) override;
  void ExecuteUpdate(TStatementTypes StatementTypes) override;
  String WrapBatchSQL(const String& SQL) override;

private:
  TSequenceMode SequenceMode() const;
  bool HasObjectFields() const;
};

// The service of every data set over an Oracle connection: ROWID as the
// identity, hidden on request; the Oracle generator and update engine; the
// record count by the generator's statement; the next implicit result set;
// the XML rowset types and values of Oracle columns.
class TCustomOraDataSetService : public TDADataSetService {
  RENOVO_CLASS(TCustomOraDataSetService)
public:
  explicit TCustomOraDataSetService(TMemDataSet* AOwner);
  ~TCustomOraDataSetService() override;

  static TDataSetServiceClass ServiceClass();

  void CreateDataSetUpdater() override;
  // ftOraClob: TWideMemoField for UTF-16 CLOBs (or any CLOB when the
  // connection's UseUnicode is on), else TMemoField.
  TClass GetFieldClass(TFieldType FieldType, uint16_t DataType) override;
  void WriteFieldXMLDataType(TField* Field, TFieldDesc* FieldDesc, XmlTextWriter& XMLWriter,
                             const String& FieldAlias) override;
  String GetFieldXMLValue(TField* Field, TFieldDesc* FieldDesc) override;
  // SequenceMode (the generator's) and ScrollableCursor; others to the base.
  bool SetProp(int Prop, const Variant& Value) override;
  bool GetProp(int Prop, Variant& Value) override;
  void GetHiddenFields(std::vector<TField*>& Fields) override;
  bool CanModifyWithoutTable() override;
  int GetRecCount() override;
  // The connection's current schema between double quotes.
  String GetCurrentSchema() override;
  void ResetTableKeyFields() override;
  // Opens a closed data set; otherwise moves it to the command's next
  // implicit result set (False when there is none, the data set staying on
  // its rows).
  bool OpenNext() override;
  bool NeedParamValuesOnPrepare() override { return true; }
  // False: the generator writes every statement.
  virtual bool RequiresUpdateSQL() { return false; }

  TCustomOraSQLGenerator* OraSQLGenerator() const;
  TCustomOraDataSetUpdater* OraUpdater() const;

private:
  // SequenceMode and ScrollableCursor, before the base's codes.
  static const TPropInfo PropInfos[];
  static const TPropTable PropTable;

  bool FScrollableCursor = false;
};

// The dump processor of an Oracle connection: tables are read by a
// read-only, one-way data set that asks for its record count and fetches
// in blocks.
class TCustomOraDumpProcessor : public TDADumpProcessor {
  RENOVO_CLASS(TCustomOraDumpProcessor)
public:
  using TDADumpProcessor::TDADumpProcessor;
  ~TCustomOraDumpProcessor() override;

  static TDADumpProcessorClass ProcessorClass();
  TObjectPtr<TCustomDADataSet> CreateQuery() override;
  // RAW and BLOB values as HEXTORAW('<hex>') (an empty BLOB as
  // EMPTY_BLOB()): Oracle reads a text literal in a binary column as
  // hexadecimal digits. Other values as the base.
  String GetFieldValueForDump(TField* Field) override;
  // A row holding a binary value of more than 2000 bytes (whose hexadecimal
  // text would pass Oracle's 4000-character limit of a literal; SQL has no
  // operator that joins BLOBs) as a PL/SQL block ended by "/": each such
  // value built in a temporary BLOB from HEXTORAW pieces of 2000 bytes, then
  // the INSERT with it. Other rows as the base.
  void BackupRow(const String& Prefix, TCustomDADataSet* Data) override;
};

// Unit start and stop: the service class as a target of the data-set
// options (KeySequence, SequenceMode).
void InitializeOraServices();
void FinalizeOraServices();

} // namespace renovo
