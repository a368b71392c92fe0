// tools/DAScript.h - SQL scripts: the splitter that reads a script token by
// token with the provider's lexer and hands on one statement at a time, and
// the script component that runs those statements through its internal SQL
// statement or an attached data set, with macros, events, error actions,
// batches and a collected statement list.
#pragma once

#include "access/DADataSet.h"
#include "access/DAMacros.h"
#include "access/DASQL.h"
#include "core/CLRClasses.h"
#include "core/CRParser.h"
#include "rtl/Collections.h"
#include "rtl/Components.h"
#include "rtl/DataLinks.h"
#include "rtl/StringLists.h"
#include "rtl/SyncObjs.h"

#include <atomic>
#include <functional>
#include <memory>

namespace renovo {

class TDAScript;
class TDAScriptProcessor;
class TDAStatement;
class TDAStatements;
class TStream;

// What a statement error does to the run: stop it quietly after the
// statement; raise the error; hand it to the application's exception handler
// (raise it when none is installed); go on with the next statement.
enum TErrorAction : uint8_t { eaAbort, eaFail, eaException, eaContinue };

// SQL is the failing statement's text, trimmed of blanks.
using TOnErrorEvent = std::function<void(TObject* Sender, const Exception& E, const String& SQL,
                                         TErrorAction& Action)>;
using TBeforeStatementExecuteEvent = std::function<void(TObject* Sender, String& SQL, bool& Omit)>;
using TAfterStatementExecuteEvent = std::function<void(TObject* Sender, const String& SQL)>;

// Progress of a delimiter change inside a script. Entering dsDelimiter is
// the business of a derived processor that knows a delimiter-changing
// command of its dialect.
enum TDelimiterState : uint8_t { dsNone, dsDelimiter, dsBlank, dsValue, dsSet };

// The statement types of the base splitter; derived processors add theirs.
inline constexpr int stScriptOrdinary = 0;
inline constexpr int stScriptComment = 2;    // nothing but comments so far
inline constexpr int stScriptBlock = 0x8000; // the delimiter does not end it

// A script processor class: the class, and how an instance for a script is
// made.
struct TDAScriptProcessorClassDesc {
  TClass Class;
  std::unique_ptr<TDAScriptProcessor> (*Create)(TDAScript* Owner);
};
using TDAScriptProcessorClass = const TDAScriptProcessorClassDesc*;

// ---------------------------------------------------------------------------
// The splitter

// Splits its owner's script into statements. The main lexer reads the owner's
// SQL lines (right-trimmed) or its input stream, whose byte-order mark chooses
// the encoding; positions, lines and columns are 0-based UTF-16 units, kept
// in the owner. Each statement goes to ExecuteStatement, which records it
// (collecting pass) or expands macros, raises the events and executes it or
// adds it to the owner's batch. A provider derives its own processor for its
// lexer and statement-end rules. Owned by the script; the splitter runs with
// the script's statement lock held, so BreakExec from another thread waits
// for the statement under way.
class TDAScriptProcessor : public TObject {
  RENOVO_CLASS(TDAScriptProcessor)
public:
  // Takes the owner's Delimiter as the delimiter in force.
  explicit TDAScriptProcessor(TDAScript* Owner);
  ~TDAScriptProcessor() override;
  TDAScriptProcessor(const TDAScriptProcessor&) = delete;
  TDAScriptProcessor& operator=(const TDAScriptProcessor&) = delete;

  // The lexer class of the dialect; the base raises EAssertionFailed
  // "Should be overriden".
  virtual TSQLParserClass GetParserClass();
  // Splits off the next statement and hands it on: True when one was handed
  // on and more may follow. False at the end of the text or after an abort;
  // the next call then starts again at the beginning.
  virtual bool ExecuteNextStatement();
  // Records the statement while collecting; otherwise, for a non-empty SQL,
  // expands the owner's macros, runs BeforeExecute and PreprocessStatement
  // and, unless omitted, executes it (or adds it to the batch) and runs
  // AfterExecuteStatement and then AfterExecute. Abort asks the run to stop.
  virtual void ExecuteStatement(const String& SQL, int StatementType, TDAParams* Params,
                                bool& Abort, bool& Omit);
  // A new item of the owner's statement list.
  virtual TDAStatement* CreateStatement(int StatementType, bool Omit, int64_t StartPos,
                                        int64_t EndPos, int64_t StartLine, int64_t EndLine,
                                        int64_t StartOffset, int64_t EndOffset);
  // Frees the main lexer: the next statement is the first of the text.
  virtual void Reset();
  // No properties in the base: EAssertionFailed naming the property.
  virtual void SetProp(int Prop, const Variant& Value);
  virtual void GetProp(int Prop, Variant& Value);

  // The connection the owner's internal statement uses.
  TCustomDAConnection* UsedConnection();
  // A lexer of GetParserClass over Text.
  std::unique_ptr<TSQLParser> CreateParser(StringView Text);
  // A lexer over Stream from byte 0: FF FE is UTF-16 little-endian from
  // byte 2, EF BB BF is UTF-8 from byte 3, anything else is the process's
  // ANSI code page from byte 0.
  std::unique_ptr<TSQLParser> CreateParserFromStream(TStream* Stream);
  // The reusable lexer over one statement's text (blanks kept, no
  // upper-casing, quoted strings as tokens, comments omitted).
  TSQLParser* GetSQLParser(StringView Text);
  // The main lexer over Stream, made ahead of the first statement so that
  // its encoding is known (the dump's restore).
  void Init(TStream* Stream);
  // The main lexer's encoding; nullptr without one.
  Encoding* GetEncoding() const;

  TDAScript* Owner() const { return FOwner; }
  const String& CurrDelimiter() const { return FCurrDelimiter; }
  TDelimiterState DelimiterState() const { return FDelimiterState; }
  bool StatementsPopulating() const { return FStatementsPopulating; }

protected:
  // Called once at the start of each parsed statement.
  virtual void InitParsing() {}
  // Follows the statement type on every token that does not end it: a
  // comment makes an ordinary empty statement a comment statement, and any
  // other token but a blank makes a comment statement ordinary again.
  virtual void CheckLexem(int Code, int& StatementType, bool& Omit);
  // A provider's own end rule; False in the base.
  virtual bool IsSpecificStatementEnd(int Code);
  virtual bool IsBlockStatement(int StatementType);
  // True while SQL and the batch together stay below 65535 units.
  virtual bool CanOptimize(const String& SQL, int StatementType);
  // Whether a blank ends a new delimiter value; False in the base.
  virtual bool IsBlankDelimiterEnd();
  // Whether a "/" line may be indented; False in the base.
  virtual bool AllowIndentedSlash();
  // Omits a statement of comments only; providers run client commands here.
  virtual void PreprocessStatement(String& SQL, int StatementType, bool& Omit);
  virtual void AfterExecuteStatement(const String& SQL, int StatementType);

  // For derived processors: the main lexer, the text of the token just read
  // and the delimiter change under way.
  TSQLParser* Parser() const { return FParser.get(); }
  const String& St() const { return FSt; }
  // Appends the token just read to the statement and moves the statement's
  // end past it: for an end rule that keeps the token it ends on.
  void AppendLexem();
  void SetDelimiterState(TDelimiterState Value) { FDelimiterState = Value; }

private:
  friend class TDAScript;
  friend class TDAScriptUtils;

  void CreateMainParser(TStream* Stream);
  // The comment token just read ends with its end marker; EDatabaseError
  // SScriptCommentNotClosed (where it starts) when the text ended first.
  void CheckCommentClosed();
  bool IsDelimiterToken(const String& Token, Char LastLexem) const;
  void SetCurrDelimiter(const String& Value);
  bool ExecuteFromList();
  bool ParseNextStatement();

  TDAScript* FOwner;                      // not owned: the owner owns this processor
  std::unique_ptr<TSQLParser> FParser;    // the main lexer while a run reads the text
  std::unique_ptr<TSQLParser> FSQLParser; // GetSQLParser's
  String FCurrDelimiter;
  int FCurrDelimiterLength = 0;
  TDelimiterState FDelimiterState = dsNone;
  String FSt;
  int FCurrentStatementIdx = -1;
  bool FStatementsPopulating = false;
  std::unique_ptr<WideStringBuilder> FSQL;
};

// ---------------------------------------------------------------------------
// The collected statements

// One statement of a script's collected list: where it stands in the SQL
// lines, its type, whether it is skipped, and its parameters (made on first
// use by the script's internal statement's parsing).
class TDAStatement : public TCollectionItem {
  RENOVO_CLASS(TDAStatement)
public:
  explicit TDAStatement(TCollection* Collection = nullptr);
  ~TDAStatement() override;

  TDAScript* Script() const;
  // Cut from the script's SQL lines by the positions.
  String SQL() const;
  bool Omit() const { return FOmit; }
  void SetOmit(bool Value) { FOmit = Value; }
  int StatementType() const { return FStatementType; }
  int StartPos() const { return FStartPos; }
  int EndPos() const { return FEndPos; }
  int StartLine() const { return FStartLine; }
  int EndLine() const { return FEndLine; }
  int StartOffset() const { return FStartOffset; }
  int EndOffset() const { return FEndOffset; }
  TDAParams* Params();
  // Through the script's processor, with this statement's own Omit flag
  // (which the events may change).
  void Execute();

private:
  friend class TDAStatements;
  friend class TDAScriptProcessor;

  bool FOmit = false;
  int FStatementType = 0;
  int FStartPos = 0;
  int FEndPos = 0;
  int FStartLine = 0;
  int FEndLine = 0;
  int FStartOffset = 0;
  int FEndOffset = 0;
  std::unique_ptr<TDAParams> FParams;
};

class TDAStatements : public TCollection {
  RENOVO_CLASS(TDAStatements)
public:
  TDAStatements(TCollectionItemClass ItemClass, TDAScript* Script);
  ~TDAStatements() override;

  TDAStatement* Add(int StatementType, bool Omit, int StartPos, int EndPos, int StartLine,
                    int EndLine, int StartOffset, int EndOffset);
  TDAStatement* Items(int Index) const {
    return static_cast<TDAStatement*>(TCollection::Items(Index));
  }
  TDAScript* Script() const { return FScript; }

private:
  TDAScript* FScript; // not owned: the script owns this list
};

// ---------------------------------------------------------------------------
// The script component

// Runs a script held in its SQL lines, a stream or a file. The processor and
// the internal statement are made on first use through the descendant's
// factories (GetProcessorClass, CreateCommand); the base names no processor.
// Freed with Free. One thread runs the script; BreakExec may come from any
// thread.
class TDAScript : public TComponent {
  RENOVO_CLASS(TDAScript)
public:
  explicit TDAScript(TComponent* AOwner);
  ~TDAScript() override;

  // Runs the whole script: the connection (the attached data set's, else the
  // internal statement's; EDatabaseError SConnectionNotDefined without one)
  // is held by a counted connect unless NoPreconnect. Not needed, and
  // nothing executed, while the statement list is being collected.
  virtual void Execute();
  // The next statement only: True when one was handed on.
  virtual bool ExecuteNext();
  // Execute over Stream (not owned) instead of the SQL lines.
  void ExecuteStream(TStream* Stream);
  void ExecuteFile(const String& FileName);
  // Stops a run after the statement under way; the next run starts at the
  // beginning. Safe from another thread.
  virtual void BreakExec();
  // True from a BreakExec until the next Execute.
  bool BreakRequested() const { return FBreakExecution; }

  TMacro* FindMacro(StringView Name) const { return FMacros->FindMacro(Name); }
  TMacro* MacroByName(StringView Name) const { return FMacros->MacroByName(Name); }
  int64_t ErrorOffset() const { return FErrorOffset; }

  TStrings* SQL() const { return FSQL.get(); }
  // Assigns only a different text, as one change.
  void SetSQL(const TStrings* Value);
  bool Debug();
  void SetDebug(bool Value);
  const String& Delimiter() const { return FDelimiter; }
  // Also the processor's delimiter in force; its delimiter change is reset.
  void SetDelimiter(const String& Value);
  // Stored only when it is not ";".
  bool IsDelimiterStored() const { return FDelimiter != u";"; }
  TMacros* Macros() const { return FMacros.get(); }
  void SetMacros(const TMacros* Value) { FMacros->Assign(Value); }
  bool NoPreconnect() const { return FNoPreconnect; }
  void SetNoPreconnect(bool Value) { FNoPreconnect = Value; }
  // The attached data set's parameters, else the internal statement's.
  TDAParams* Params();
  bool UseOptimization() const { return FUseOptimization; }
  void SetUseOptimization(bool Value) { FUseOptimization = Value; }
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value);
  // Summed over the statements the internal statement ran in this run.
  int RowsAffected() const { return FRowsAffected; }
  TCustomDAConnection* Connection();
  void SetConnection(TCustomDAConnection* Value);
  // EInvalidCast when the data source holds a data set of another class.
  TCustomDADataSet* DataSet() const;
  void SetDataSet(TCustomDADataSet* Value);
  int64_t StartPos() const { return FStartPos; }
  int64_t EndPos() const { return FEndPos; }
  int64_t StartLine() const { return FStartLine; }
  int64_t EndLine() const { return FEndLine; }
  int64_t StartOffset() const { return FStartOffset; }
  int64_t EndOffset() const { return FEndOffset; }
  // The collected list, made by a collecting pass on first read (no
  // connection needed, nothing executed); it lasts until the text changes,
  // and runs take their statements from it.
  TDAStatements* Statements();
  TDAScriptProcessor* Processor() const { return FProcessor.get(); }

  // The text between two positions of the SQL lines, lines joined by CR LF.
  String GetStatementText(int64_t StartLine, int64_t EndLine, int64_t StartOffset,
                          int64_t EndOffset) const;

  // The streamed "MacroData": written when there is no ancestor and a macro
  // exists, or when the macros differ from the ancestor's.
  bool IsMacroDataStored(const TDAScript* Ancestor) const;
  void WriteMacroData(TStream& Stream) const { FMacros->WriteMacroData(Stream); }
  void ReadMacroData(TStream& Stream) { FMacros->ReadMacroData(Stream); }

  const TBeforeStatementExecuteEvent& BeforeExecute() const { return FBeforeExecute; }
  void SetBeforeExecute(TBeforeStatementExecuteEvent Value) { FBeforeExecute = std::move(Value); }
  const TAfterStatementExecuteEvent& AfterExecute() const { return FAfterExecute; }
  void SetAfterExecute(TAfterStatementExecuteEvent Value) { FAfterExecute = std::move(Value); }
  const TOnErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TOnErrorEvent Value) { FOnError = std::move(Value); }

protected:
  void BeforeDestruction() override;
  void Loaded() override;
  // Into another TDAScript: connection, text, Debug, macros, delimiter.
  void AssignTo(TPersistent* Dest) const override;

  // The provider's processor class; the base raises EAssertionFailed.
  virtual TDAScriptProcessorClass GetProcessorClass();
  // Takes Value, frees the old processor and gives Value's lexer class to
  // the macros of the script and of the internal statement.
  virtual void SetProcessor(std::unique_ptr<TDAScriptProcessor> Value);
  virtual TCustomDAConnection* UsedConnection();
  // A new TCustomDASQL with no owner.
  virtual TObjectPtr<TCustomDASQL> CreateCommand();
  // ErrorOffset := the current statement's offset.
  virtual void CalculateErrorOffset(const Exception& E);
  virtual std::unique_ptr<TDAStatements> CreateStatementsObject();

  // A processor of GetProcessorClass (made anew when missing or of another
  // class).
  void CheckProcessor();
  // The internal statement, made by CreateCommand on first use.
  TCustomDASQL* Command();
  // Runs one statement text with the error actions; Params' values go to
  // the target's parameters by name.
  void ExecuteSQL(const String& SQL, bool& Abort, TDAParams* Params);
  // Runs and empties the batch buffer.
  void FlushBatch(bool& Abort);

private:
  friend class TDAScriptProcessor;
  friend class TDAScriptUtils;
  friend class TDAStatement;

  void SQLChanged();
  // Frees the main lexer under the statement lock.
  void ResetParser();

  std::unique_ptr<TDAScriptProcessor> FProcessor;
  std::unique_ptr<TStringList> FSQL;
  bool FSQLActual = true;
  TStream* FStream = nullptr; // the caller's, while ExecuteStream runs
  TObjectPtr<TCustomDASQL> FCommand;
  bool FPendingDebug = false; // Debug before the command exists
  std::unique_ptr<TMacros> FMacros;
  int64_t FErrorOffset = 0;
  int64_t FStartPos = 0;
  int64_t FEndPos = 0;
  int64_t FStartLine = 0;
  int64_t FEndLine = 0;
  int64_t FStartOffset = 0;
  int64_t FEndOffset = 0;
  TObjectPtr<TDataSource> FDataSource;
  TBeforeStatementExecuteEvent FBeforeExecute;
  TAfterStatementExecuteEvent FAfterExecute;
  TOnErrorEvent FOnError;
  int64_t FStmtOffset = 0;
  bool FDesignCreate = false;
  String FDelimiter = u";";
  std::unique_ptr<TDAStatements> FStatements;
  bool FScanParams = true;
  bool FUseOptimization = false;
  bool FAllowOptimization = false;
  std::unique_ptr<WideStringBuilder> FBuffer;
  bool FAutoCommit = false;
  std::atomic<bool> FBreakExecution{false};
  std::unique_ptr<TCriticalSection> FcsBreakMultiThread;
  bool FNoPreconnect = false;
  int FRowsAffected = 0;
};

// The library's access to the protected parts of a script.
class TDAScriptUtils {
public:
  TDAScriptUtils() = delete;

  static void SetDesignCreate(TDAScript* Obj, bool Value) { Obj->FDesignCreate = Value; }
  static bool GetDesignCreate(TDAScript* Obj) { return Obj->FDesignCreate; }
  // Replaces the internal statement reference; the old one is handed back
  // to the caller, not freed.
  static TObjectPtr<TCustomDASQL> SetCommand(TDAScript* Obj, TObjectPtr<TCustomDASQL> Value);
  static TCustomDASQL* GetCommand(TDAScript* Obj) { return Obj->Command(); }
  // Sets the input stream as ExecuteStream does, without running; Close
  // clears it (and the lexer over it).
  static void Open(TDAScript* Obj, TStream* Stream);
  static void Close(TDAScript* Obj);
  // The script's processor, made when missing.
  static TDAScriptProcessor* CheckProcessor(TDAScript* Obj) {
    Obj->CheckProcessor();
    return Obj->Processor();
  }
  static TCustomDAConnection* UsedConnection(TDAScript* Obj) { return Obj->UsedConnection(); }
  // The attached data set's, else the internal statement's.
  static TDATransaction* UsedTransaction(TDAScript* Obj);
  static TDATransaction* GetTransaction(TDAScript* Obj) { return Obj->Command()->Transaction(); }
  static void SetTransaction(TDAScript* Obj, TDATransaction* Value) {
    Obj->Command()->SetTransaction(Value);
  }
};

} // namespace renovo
