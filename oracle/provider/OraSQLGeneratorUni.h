// oracle/provider/OraSQLGeneratorUni.h - the Oracle form of the SQL
// generator: keys filled from a sequence, values returned through RETURNING
// ... INTO, LOB columns written after the statement through EMPTY_BLOB() and
// EMPTY_CLOB() locators, row locks with FOR UPDATE NOWAIT, and Oracle's
// table, record-count, value and truncate statements.
#pragma once

#include "access/DASQLGenerator.h"
#include "oracle/provider/OraPropsUni.h"

#include <memory>

namespace renovo {

// The generator of a data set over an Oracle connection. Statements use
// named markers (":" + field name, at most 30 characters, else the field
// number) and double-quoted aliases ("_" + index). Owned by the data-set
// service; one thread.
class TCustomOraSQLGenerator : public TDASQLGenerator {
  RENOVO_CLASS(TCustomOraSQLGenerator)
public:
  explicit TCustomOraSQLGenerator(std::unique_ptr<TSQLGeneratorService> Service);
  ~TCustomOraSQLGenerator() override;

  // SELECT T.* (T.RowId first unless the record set is read-only or has key
  // fields other than ROWID) of the table aliased T, ordered by OrderFields
  // (";" between names becomes ","). A record set without key fields takes
  // the table's first unique key when it is not read-only.
  String GenerateTableSQL(const String& TableName, const String& OrderFields) override;
  // "SELECT Count(*) FROM (\r" + the query + "\r)", the query without its
  // ORDER BY and without a trailing top-level FOR UPDATE clause; raises
  // SNoSQLStatement through the service for an empty query.
  String GenerateRecCountSQL(bool UseBaseSQL) override;
  String GenerateSelectValues(const String& ValuesList) override;
  String GenerateEmptyTableSQL(const String& TableName) override;
  String GenerateSmartFetchMetaInfoSQL() override;

  TSequenceMode SequenceMode() const { return FSequenceMode; }
  void SetSequenceMode(TSequenceMode Value) { FSequenceMode = Value; }

  // SQL without a top-level trailing FOR UPDATE clause (its OF, NOWAIT,
  // WAIT and SKIP LOCKED parts with it); a FOR inside parentheses (a
  // subquery, PIVOT, XMLTABLE ... FOR ORDINALITY) stays.
  static String CutForUpdate(const String& SQL);

protected:
  // False for the key a sequence fills inside the INSERT being written.
  bool IsFieldValueNull(TFieldDesc* FieldDesc, bool Old, TData* Data, void* OldBuf,
                        void* NewBuf) override;
  String MakeAliasName(int Index) override;
  int MaxParamNameLength() override { return 30; }
  bool UseSubstituteParamNames() override { return false; }
  // The identity field (ROWID) is always its old value; a LOB parameter is
  // always an input (its locator comes back, its data is written into it).
  TDAParamInfo* AppendParamRef(TDAParamsInfo* ParamsInfo, WideStringBuilder* SB,
                               TFieldDesc* FieldDesc, _TStatementType StatementType,
                               TParamDirection ParamType, int Index, bool Old,
                               bool AllowDuplicates) override;
  void AddInsertField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index) override;
  void AddUpdateField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc, int Index) override;
  void GenerateInsertSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                         bool ModifiedFieldsOnly, int Index) override;
  void GenerateUpdateSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                         bool ModifiedFieldsOnly, int Index) override;
  void GenerateLockSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                       int Index) override;

private:
  // The command's TemporaryLobUpdate; an assertion without a command.
  bool GetTemporaryLobUpdate();
  // The connection writes the sequence value straight into VALUES and
  // returns it (OCI80 call style against a server of 8.0 or later).
  bool CanReturnSequence();
  // The "\r\nRETURNING\r\n  " and "\r\nINTO\r\n  " lists of Fields into the
  // footer.
  void AddReturning(TDAParamsInfo* ParamsInfo, const TFieldDescArray& Fields, int Index);

  TSequenceMode FSequenceMode = smPost;
  // Set only while one INSERT is written.
  bool FSeqReturning = false;
  TCRFieldDesc* FSeqFieldDesc = nullptr;
  // Set only while one UPDATE is written: AddUpdateField's ModifiedFieldsOnly.
  bool FUpdateModifiedOnly = false;
};

} // namespace renovo
