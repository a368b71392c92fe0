// testing/TestScripts.cpp - the suites' script and dump classes.
#include "testing/TestScripts.h"

#include "access/CRAccess.h"
#include "access/Uni.h"

namespace renovo {

RENOVO_CLASS_IMPL(TTestScriptProcessor, TDAScriptProcessor)
RENOVO_CLASS_IMPL(TTestScript, TDAScript)
RENOVO_CLASS_IMPL(TTestBatchScript, TTestScript)
RENOVO_CLASS_IMPL(TTestDump, TDADump)

TTestScriptProcessor::~TTestScriptProcessor() = default;

TSQLParserClass TTestScriptProcessor::GetParserClass() {
  return TSQLParser::StaticClass();
}

TDAScriptProcessorClass TTestScriptProcessor::ProcessorClass() {
  static const TDAScriptProcessorClassDesc Desc = {
      StaticClass(), [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
        return std::make_unique<TTestScriptProcessor>(Owner);
      }};
  return &Desc;
}

TTestScript::TTestScript(TComponent* AOwner) : TDAScript(AOwner) {}

TTestScript::~TTestScript() = default;

TDAScriptProcessorClass TTestScript::GetProcessorClass() {
  return TTestScriptProcessor::ProcessorClass();
}

TObjectPtr<TCustomDASQL> TTestScript::CreateCommand() {
  return MakeObject<TUniSQL>(nullptr);
}

TTestBatchScript::TTestBatchScript(TComponent* AOwner) : TTestScript(AOwner) {
  SetUseOptimization(true);
}

TTestBatchScript::~TTestBatchScript() = default;

const char16_t* const TTestDump::HeaderText = u"-- Renovo test dump\r\n-- one table per block";

TTestDump::TTestDump(TComponent* AOwner) : TDADump(AOwner) {}

TTestDump::~TTestDump() = default;

TDADumpProcessorClass TTestDump::GetProcessorClass() {
  static const TDADumpProcessorClassDesc Desc = {
      TDADumpProcessor::StaticClass(), [](TDADump* Owner) -> std::unique_ptr<TDADumpProcessor> {
        return std::make_unique<TDADumpProcessor>(Owner);
      }};
  return &Desc;
}

String TTestDump::GetTableNames() {
  return DefaultSQLInfo->NamesFromList(Tables(), /*NormalizedName=*/false, u";");
}

void TTestDump::SetTableNamesValue(const String& Value) {
  DefaultSQLInfo->NamesToList(Value, Tables(), /*NormalizedName=*/false);
}

TObjectPtr<TDAScript> TTestDump::CreateScript() {
  return MakeObject<TTestScript>(nullptr);
}

String TTestDump::GetHeaderText() {
  return HeaderText;
}

} // namespace renovo
