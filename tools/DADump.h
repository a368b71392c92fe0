// tools/DADump.h - table dumps: the rows of tables, or of one query, written
// as an SQL script of DELETE and INSERT statements into string lines, a
// stream or a file, and such a script restored through the script component.
#pragma once

#include "access/DADataSet.h"
#include "rtl/Components.h"
#include "rtl/StringLists.h"
#include "tools/DAScript.h"

#include <functional>
#include <memory>

namespace renovo {

class TDADump;
class TDADumpProcessor;
class TField;
class TSQLInfo;
class TStream;

// A dump refused: no connection, a query dump over several tables or over a
// query that names no single table, a value a dump cannot hold.
RENOVO_DECLARE_EXCEPTION(EDADumpError, Exception)

using TDABackupProgressEvent = std::function<void(TObject* Sender, const String& ObjectName,
                                                  int ObjectNum, int ObjectCount, int Percent)>;
using TDARestoreProgressEvent = std::function<void(TObject* Sender, int Percent)>;

// What a dump writes: a header first; a DELETE before each table's rows;
// names always quoted; the column list in every INSERT.
class TDADumpOptions : public TPersistent {
  RENOVO_CLASS(TDADumpOptions)
public:
  explicit TDADumpOptions(TDADump* Owner);
  ~TDADumpOptions() override;

  bool GenerateHeader() const { return FGenerateHeader; }
  void SetGenerateHeader(bool Value) { FGenerateHeader = Value; }
  bool AddDrop() const { return FAddDrop; }
  void SetAddDrop(bool Value) { FAddDrop = Value; }
  bool QuoteNames() const { return FQuoteNames; }
  void SetQuoteNames(bool Value) { FQuoteNames = Value; }
  bool CompleteInsert() const { return FCompleteInsert; }
  void SetCompleteInsert(bool Value) { FCompleteInsert = Value; }

protected:
  // Into another TDADumpOptions: the four switches.
  void AssignTo(TPersistent* Dest) const override;

private:
  TDADump* FOwner; // not owned: the dump owns this
  bool FGenerateHeader = true;
  bool FAddDrop = true;
  bool FQuoteNames = false;
  bool FCompleteInsert = false;
};

// A dump processor class: the class, and how an instance for a dump is made.
struct TDADumpProcessorClassDesc {
  TClass Class;
  std::unique_ptr<TDADumpProcessor> (*Create)(TDADump* Owner);
};
using TDADumpProcessorClass = const TDADumpProcessorClassDesc*;

// Writes the dump through the provider-independent data sets and the
// connection's SQL dialect; a provider derives from it to read differently.
// Owned by the dump; FQuery, a data set on the connection that supplies the
// dialect, lives as long as the processor.
class TDADumpProcessor : public TObject {
  RENOVO_CLASS(TDADumpProcessor)
public:
  explicit TDADumpProcessor(TDADump* Owner);
  ~TDADumpProcessor() override;
  TDADumpProcessor(const TDADumpProcessor&) = delete;
  TDADumpProcessor& operator=(const TDADumpProcessor&) = delete;

  // A line of the dump: to the output stream as UTF-8 with CR LF, else to
  // the dump's SQL lines.
  virtual void AddLine(const String& Text);
  // The whole dump: the lines cleared, the header, the tables or the query.
  virtual void Backup(const String& Query);
  // EDADumpError STooManyTablesForQuery for a query with more than one
  // table name listed.
  virtual void CheckQuery(const String& Query);
  // A data set of the connection with extended field information off.
  virtual TObjectPtr<TCustomDADataSet> CreateQuery();
  // The data set that reads one table's rows: CreateQuery in the base.
  virtual TObjectPtr<TCustomDADataSet> CreateDataQuery();
  virtual void BeforeBackupData() {}
  virtual void AfterBackupData() {}
  // The query, else the listed tables, else every table of the connection.
  virtual void BackupData(const String& Query);
  // One table's (or the query's) lines.
  virtual void BackupTable(const String& TableName, const String& Query, int ObjectNum,
                           int ObjectCount);
  // The current row's statement: Prefix ("INSERT INTO t[(columns)] VALUES (")
  // with the values of Data's fields by GetFieldValueForDump, one line.
  virtual void BackupRow(const String& Prefix, TCustomDADataSet* Data);
  // The SQL literal of the field's value. Bytes that are no text in the
  // process's ANSI code page, or that hold a NUL, raise EDADumpError
  // SDumpBinaryValue: a dump of them would restore other bytes.
  virtual String GetFieldValueForDump(TField* Field);
  // The dialect of FQuery's lower command (an assertion before FQuery exists).
  virtual TSQLInfo* GetSQLInfo();
  // Quoted when QuoteNames or the dialect needs it; empty stays empty.
  virtual String QuoteName(const String& Name);
  // No properties in the base: EAssertionFailed naming the property.
  virtual void SetProp(int Prop, const Variant& Value);
  virtual void GetProp(int Prop, Variant& Value);

  void AddLines(const TStrings* List);
  // Split into lines, each added.
  void AddText(const String& Text);
  // The owner's header text when GenerateHeader.
  void AddHeader();
  TCustomDAConnection* GetConnection();
  TStrings* GetSQL();
  TStrings* GetTables();
  void DoBackupProgress(const String& ObjectName, int ObjectNum, int ObjectCount, int Percent);

  TDADump* Owner() const { return FOwner; }

protected:
  TDADump* FOwner; // not owned: the dump owns this processor
  TObjectPtr<TCustomDADataSet> FQuery;
  String FCurrentTable; // the table being dumped, for error messages
};

// Dumps tables or a query of its connection and restores dumps. The
// processor is made on first use through the descendant's GetProcessorClass;
// the header text, the table names and the restore script's class come from
// the descendant too. Freed with Free; one thread.
class TDADump : public TComponent {
  RENOVO_CLASS(TDADump)
public:
  explicit TDADump(TComponent* AOwner);
  ~TDADump() override;

  // The tables of TableNames (every table of the connection when empty)
  // into the SQL lines.
  void Backup();
  // The rows of one query (the table list saved and emptied meanwhile);
  // EDatabaseError SNoSQLStatement for an empty query.
  void BackupQuery(const String& Query);
  // As Backup (or BackupQuery for a query) into a stream or a file, as UTF-8
  // text with its byte-order mark.
  void BackupToStream(TStream* Stream, const String& Query = String());
  void BackupToFile(const String& FileName, const String& Query = String());
  // Runs the SQL lines, a stream or a file as a script.
  void Restore();
  void RestoreFromStream(TStream* Stream);
  void RestoreFromFile(const String& FileName);

  TCustomDAConnection* Connection() const { return FConnection; }
  void SetConnection(TCustomDAConnection* Value);
  TStrings* SQL() const { return FSQL.get(); }
  void SetSQL(const TStrings* Value) { FSQL->Assign(Value); }
  bool Debug() const { return FDebug; }
  void SetDebug(bool Value) { FDebug = Value; }
  // Made by CreateOptions on first use.
  TDADumpOptions* Options();
  void SetOptions(const TDADumpOptions* Value) { Options()->Assign(Value); }
  String TableNames() { return GetTableNames(); }
  void SetTableNames(const String& Value) { SetTableNamesValue(Value); }
  TDADumpProcessor* Processor() const { return FProcessor.get(); }

  const TDABackupProgressEvent& OnBackupProgress() const { return FOnBackupProgress; }
  void SetOnBackupProgress(TDABackupProgressEvent Value) { FOnBackupProgress = std::move(Value); }
  const TDARestoreProgressEvent& OnRestoreProgress() const { return FOnRestoreProgress; }
  void SetOnRestoreProgress(TDARestoreProgressEvent Value) {
    FOnRestoreProgress = std::move(Value);
  }
  const TOnErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TOnErrorEvent Value) { FOnError = std::move(Value); }

protected:
  friend class TDADumpProcessor;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  // Into another TDADump: TableNames, connection, text, Debug, options.
  void AssignTo(TPersistent* Dest) const override;

  // The provider's processor class; the base raises EAssertionFailed.
  virtual TDADumpProcessorClass GetProcessorClass();
  virtual void SetProcessor(std::unique_ptr<TDADumpProcessor> Value);
  // The base raises EAssertionFailed: derived dumps keep the table names.
  virtual String GetTableNames();
  virtual void SetTableNamesValue(const String& Value);
  virtual std::unique_ptr<TDADumpOptions> CreateOptions();
  // A plain TDAScript with no owner.
  virtual TObjectPtr<TDAScript> CreateScript();
  // EDADumpError SConnectionNotDefined without a connection; else a
  // counted connect.
  virtual void Connect();
  // The header's text; the base raises EAbstractError.
  virtual String GetHeaderText();

  // Made when missing or of another class than GetProcessorClass.
  void CheckProcessor();
  TStringList* Tables() const { return FTables.get(); }
  TStringList* Triggers() const { return FTriggers.get(); }
  TStringList* StoredProcs() const { return FStoredProcs.get(); }

private:
  void InternalBackup(const String& Query);
  TObjectPtr<TDAScript> NewRestoreScript();

  std::unique_ptr<TDADumpProcessor> FProcessor;
  TCustomDAConnection* FConnection = nullptr; // not owned; free notification clears it
  std::unique_ptr<TStringList> FSQL;
  TStream* FStream = nullptr; // the caller's, while a backup writes to it
  std::unique_ptr<TDADumpOptions> FOptions;
  bool FDebug = false;
  bool FDesignCreate = false;
  std::unique_ptr<TStringList> FTables;
  std::unique_ptr<TStringList> FTriggers;
  std::unique_ptr<TStringList> FStoredProcs;
  TDABackupProgressEvent FOnBackupProgress;
  TDARestoreProgressEvent FOnRestoreProgress;
  TOnErrorEvent FOnError;
};

} // namespace renovo
