// tests/tools/scripts/ScriptTestSupport.cpp - the scripts suite's library and
// fixture.
#include "tests/tools/scripts/ScriptTestSupport.h"

#include "access/DBAccessUtils.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestSQLiteProvider.h"
#include "tools/ToolsInit.h"

namespace renovo {

static void InitializeScriptTest() {}
static void FinalizeScriptTest() {}
const TLibraryDesc ScriptTestLibrary = {
    "script_tests", {&ToolsLibrary, &TestSQLiteLibrary}, InitializeScriptTest, FinalizeScriptTest};

void ScriptDatabaseTest::SetUp() {
  Conn = Connect(u"script.db");
}

TObjectPtr<TUniConnection> ScriptDatabaseTest::Connect(const char16_t* Name) {
  auto Result = MakeObject<TUniConnection>(nullptr);
  Result->SetProviderName(u"SQLite");
  Result->SetServer(Dir.File(Name));
  Result->SetLoginPrompt(false);
  Result->Connect();
  // Each statement outside a transaction would wait for the disk.
  Run(Result.get(), u"PRAGMA synchronous = OFF");
  return Result;
}

void ScriptDatabaseTest::Run(TUniConnection* Target, const String& SQL) {
  auto* Lower = static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Target));
  Lower->ExecuteSQL(SQL);
}

std::vector<std::string> ScriptDatabaseTest::Rows(TUniConnection* Target, const String& SQL) {
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Target);
  Query->SetSQLText(SQL);
  Query->Open();
  std::vector<std::string> Result;
  for (Query->First(); !Query->Eof(); Query->Next()) {
    String Row;
    for (int I = 0; I < Query->FieldCount(); ++I) {
      TField* Field = Query->Fields()->Fields(I);
      if (I > 0)
        Row += u'|';
      Row += Field->IsNull() ? String(u"NULL") : Field->AsString();
    }
    Result.push_back(StringToUtf8(Row));
  }
  return Result;
}

} // namespace renovo
