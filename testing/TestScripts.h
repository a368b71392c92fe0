// testing/TestScripts.h - a script and a dump for the suites: the script
// splits with the core SQL lexer and runs its statements through a universal
// statement; a second script joins statements into batches; the dump writes
// with the base processor, keeps its table names in its list and restores
// through the first script.
#pragma once

#include "tools/DADump.h"
#include "tools/DAScript.h"

namespace renovo {

// The base splitter over the core SQL lexer.
class TTestScriptProcessor : public TDAScriptProcessor {
  RENOVO_CLASS(TTestScriptProcessor)
public:
  using TDAScriptProcessor::TDAScriptProcessor;
  ~TTestScriptProcessor() override;
  TSQLParserClass GetParserClass() override;
  static TDAScriptProcessorClass ProcessorClass();
};

class TTestScript : public TDAScript {
  RENOVO_CLASS(TTestScript)
public:
  explicit TTestScript(TComponent* AOwner);
  ~TTestScript() override;

protected:
  TDAScriptProcessorClass GetProcessorClass() override;
  // A TUniSQL.
  TObjectPtr<TCustomDASQL> CreateCommand() override;
};

// Joins statements into batches while Execute runs.
class TTestBatchScript : public TTestScript {
  RENOVO_CLASS(TTestBatchScript)
public:
  explicit TTestBatchScript(TComponent* AOwner);
  ~TTestBatchScript() override;
};

class TTestDump : public TDADump {
  RENOVO_CLASS(TTestDump)
public:
  explicit TTestDump(TComponent* AOwner);
  ~TTestDump() override;

  // The header's lines.
  static const char16_t* const HeaderText;

protected:
  TDADumpProcessorClass GetProcessorClass() override;
  // The table list joined by ";" and split at ";" or ",".
  String GetTableNames() override;
  void SetTableNamesValue(const String& Value) override;
  TObjectPtr<TDAScript> CreateScript() override;
  String GetHeaderText() override;
};

} // namespace renovo
