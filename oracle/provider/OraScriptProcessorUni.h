// oracle/provider/OraScriptProcessorUni.h - the script splitter for Oracle
// scripts as SQL*Plus writes them: PL/SQL blocks ended by a "/" line, one-line
// commands, wrapped bodies, and the client commands CONNECT, DISCONNECT,
// DEFINE and EXEC[UTE]; and its form for the universal script component.
#pragma once

#include "oracle/provider/OraPropsUni.h"
#include "tools/DAScript.h"

#include <array>

namespace renovo {

// A client command of a script is malformed: a connect string, a DEFINE.
RENOVO_DECLARE_EXCEPTION(EOraScriptError, Exception)

// The kinds of Oracle script statements, beyond the base splitter's
// (stScriptOrdinary, stScriptComment, stScriptBlock). The kinds with the
// bit stOraCommandBit are SQL*Plus commands; all of them but GRANT and
// REVOKE end at their line break.
inline constexpr int stOraPlain = 100; // plain SQL: ends at the delimiter
inline constexpr int stOraCommandBit = 0x100;
inline constexpr int stOraIgnored = 0x101; // a one-line command that is skipped
inline constexpr int stOraConnect = 0x102;
inline constexpr int stOraDisconnect = 0x103;
inline constexpr int stOraDefine = 0x104;
inline constexpr int stOraExecute = 0x105; // EXEC[UTE]: a block ended by its line break
inline constexpr int stOraGrant = 0x106;   // GRANT, REVOKE: plain SQL, not CONNECT

// Splits SQL*Plus text into the statements it stands for. CONNECT connects
// the script's connection (the owner's internal statement's) as the text
// says, DISCONNECT disconnects it, DEFINE sets one of the script's macros,
// SET DEFINE and the SQL*Plus display commands are skipped, EXEC p(...)
// runs as an anonymous block. Owned by its script; one thread at a time.
class TCustomOraScriptProcessor : public TDAScriptProcessor {
  RENOVO_CLASS(TCustomOraScriptProcessor)
public:
  explicit TCustomOraScriptProcessor(TDAScript* Owner);
  ~TCustomOraScriptProcessor() override;

  // TOraParser.
  TSQLParserClass GetParserClass() override;
  // Starts a statement with no kind and no wrapped body pending.
  bool ExecuteNextStatement() override;

protected:
  void CheckLexem(int Code, int& StatementType, bool& Omit) override;
  // A wrapped body ends its statement (whatever the delimiter), and a
  // one-line command ends at the first token holding a line break.
  bool IsSpecificStatementEnd(int Code) override;
  // The base's blocks and EXEC[UTE].
  bool IsBlockStatement(int StatementType) override;
  // True: the "/" after a block may be indented.
  bool AllowIndentedSlash() override;
  // Carries out the client commands (omitted afterwards) and rewrites EXEC.
  // A bad connect string or DEFINE raises EOraScriptError; connecting raises
  // the connection's errors.
  void PreprocessStatement(String& SQL, int StatementType, bool& Omit) override;
  // How a connect mode reaches Connection before CONNECT connects it.
  virtual void SetConnectMode(TCustomDAConnection* Connection, TConnectMode Mode) = 0;

private:
  int Classify(int Code, int Kind) const;
  void Connect(const String& SQL);
  void Define(const String& SQL);
  String RewriteExecute(const String& SQL);

  // The codes of the last three tokens of the statement (blanks and
  // comments not counted), oldest first.
  std::array<int, 3> FCodes{};
  int FStatementType = stScriptOrdinary;
  bool FInWrapped = false; // WRAPPED was read: the next token is the body
};

// The processor the Oracle provider hands to the universal script
// component: the connect mode goes into the connection's specific option
// "Oracle.ConnectMode".
class TUniOraScriptProcessor : public TCustomOraScriptProcessor {
  RENOVO_CLASS(TUniOraScriptProcessor)
public:
  using TCustomOraScriptProcessor::TCustomOraScriptProcessor;
  ~TUniOraScriptProcessor() override;

  // The class with its factory, for a script's GetProcessorClass.
  static TDAScriptProcessorClass ProcessorClass();

protected:
  // Connection must be a TUniConnection (EInvalidCast otherwise).
  void SetConnectMode(TCustomDAConnection* Connection, TConnectMode Mode) override;
};

// Splits a SQL*Plus connect string, user[/password][@server] [AS mode]: a
// part in double quotes may hold "/", "@" and blanks; the user keeps its
// quotes, the password and the server lose them; the server runs to a blank
// (so "h:1521/svc" stays whole). Text after what the form allows is ignored.
// A mode other than SYSDBA, SYSOPER, SYSASM, SYSBACKUP, SYSDG or SYSKM (any
// case) raises EOraScriptError SInvalidConnectString.
void ParseConnectString(const String& Text, String& User, String& Password,
                        TConnectMode& ConnectMode, String& Server);

} // namespace renovo
