// tests/oracle/provider/OraObjectsServerTest.h - the script-server fixture
// of the object suites, with statements run through the call table and
// object values bound into them and fetched out of them.
#pragma once

#include "oracle/provider/OraObjectsUni.h"
#include "testing/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraScriptServerTest.h"

namespace renovo {

template <class TDerived>
class TOraObjectsServerTest : public TOraScriptServerTest<TDerived> {
protected:
  TOCISvcCtx* Svc() const { return Conn->GetOCISvcCtx(); }
  TOCI8API& API() const { return *Svc()->OCI8(); }
  void Check(sword Status) { API().Check(Status, Svc()); }
  // A statement of Sql (8-bit text), freed by FreeStatements.
  OCIStmt* Prepare(const std::string& Sql) {
    OCIStmt* S = nullptr;
    Check(API().OCIHandleAlloc(Svc()->hOCIEnv(), reinterpret_cast<void**>(&S), OCI_HTYPE_STMT, 0,
                               nullptr));
    Statements.push_back(S);
    Check(API().OCIStmtPrepare3(Svc()->hOCISvcCtx(), S, Svc()->hOCIError(),
                                reinterpret_cast<const OraText*>(Sql.data()),
                                static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT));
    return S;
  }
  void Execute(OCIStmt* S, ub4 Iters = 1) {
    Check(API().OCIStmtExecute(Svc()->hOCISvcCtx(), S, Svc()->hOCIError(), Iters, 0, nullptr,
                               nullptr, OCI_DEFAULT));
  }
  void FreeStatements() {
    for (OCIStmt* S : Statements)
      API().OCIHandleFree(S, OCI_HTYPE_STMT);
    Statements.clear();
  }
  // Binds the value's cells as the object parameter Name (":k") of Sql and
  // runs it.
  void InsertObject(const std::string& Sql, const std::string& Name, TOraObject& Value) {
    OCIStmt* S = Prepare(Sql);
    OCIBind* B = nullptr;
    Check(API().OCIBindByName(S, &B, Svc()->hOCIError(),
                              reinterpret_cast<const OraText*>(Name.data()),
                              static_cast<sb4>(Name.size()), nullptr, 0, SQLT_NTY, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT));
    Check(API().OCIBindObject(B, Svc()->hOCIError(), Value.OraType()->TDO(), Value.InstancePtr(),
                              nullptr, Value.IndicatorCellPtr(), nullptr));
    Execute(S);
    FreeStatements();
  }
  // The first row's object column of Sql into Value's cells; the fetched
  // instance is the test's, freed by FreeFetched.
  void SelectObject(const std::string& Sql, TOraObject& Value) {
    OCIStmt* S = Prepare(Sql);
    Execute(S, 0);
    OCIDefine* D = nullptr;
    Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                               nullptr, OCI_DEFAULT));
    Check(API().OCIDefineObject(D, Svc()->hOCIError(), Value.OraType()->TDO(), Value.InstancePtr(),
                                nullptr, Value.IndicatorCellPtr(), nullptr));
    Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
    Fetched.push_back(Value.Instance());
    FreeStatements();
  }
  void FreeFetched() {
    for (void* I : Fetched)
      API().OCIObjectFree(Svc()->hOCIEnv(), Svc()->hOCIError(), I, OCI_OBJECTFREE_FORCE);
    Fetched.clear();
  }

#if !defined(_WIN32)
  // The oracledb thin client (node), the independent reader of the images
  // this layer writes: whether node and the module are installed.
  static bool OracledbAvailable() {
    return std::system("node --version > /dev/null 2>&1") == 0 &&
           std::filesystem::exists(OracledbModule());
  }
  // Runs Script (written to FileName in the suite's folder) with the
  // module's path, the server's port and Args as its arguments; returns what
  // it printed, and expects it to exit with 0.
  std::string RunOracledb(const char16_t* FileName, std::string_view Script,
                          const std::string& Args = {}) {
    const String File = this->Dir->File(FileName);
    WriteFileBytes(File, Script);
    const std::string Command = "node '" + StringToUtf8(File) + "' '" + OracledbModule() + "' " +
                                std::to_string(this->Server->Port()) + " " + Args + " 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    EXPECT_NE(Pipe, nullptr);
    if (!Pipe)
      return std::string();
    std::string Output;
    char Buf[4096];
    while (std::fgets(Buf, sizeof Buf, Pipe))
      Output += Buf;
    EXPECT_EQ(pclose(Pipe), 0);
    return Output;
  }
  static std::string OracledbModule() {
    return std::string(TestPath("OracledbDir")) + "/node_modules/oracledb";
  }
#endif

  TObjectPtr<TOCIConnection> Conn;
  std::vector<OCIStmt*> Statements;
  std::vector<void*> Fetched;
};

} // namespace renovo
