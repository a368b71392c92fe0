// tests/oracle/direct/DirectObjectTestBase.h - the fixture of the Direct
// object suites: a test server per suite started with the suite's Script
// (its types and tables), a session as scott per test, and the helpers for
// errors, types, numbers and strings.
#pragma once

#include "oracle/direct/DirectOCI.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectOCIHandle.h"
#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {

// Logs on as scott through the table: a service context, server and session
// allocated in Env, attached to the test server on Port and begun. A failed
// step is fatal.
inline void LogOnAsScott(TDirectAPI& API, void* Env, void* Err, int Port, TOCIHandle& Svc,
                         TOCIHandle& Srv, TOCIHandle& Ses) {
  const auto Text = [&] {
    sb4 Number = 0;
    OraText Buf[512] = {};
    API.OCIErrorGet(Err, 1, nullptr, &Number, Buf, sizeof Buf, OCI_HTYPE_ERROR);
    return std::string(reinterpret_cast<const char*>(Buf));
  };
  ASSERT_EQ(AllocEach(Env, Svc, Srv, Ses), OCI_SUCCESS);
  const std::string Address = "127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1";
  ASSERT_EQ(API.OCIServerAttach(Srv, Err, T(Address.c_str()), static_cast<sb4>(Address.size()),
                                OCI_DEFAULT),
            0)
      << Text();
  ASSERT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err), 0);
  ASSERT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5,
                            OCI_ATTR_USERNAME, Err),
            0);
  ASSERT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5,
                            OCI_ATTR_PASSWORD, Err),
            0);
  ASSERT_EQ(API.OCISessionBegin(Svc, Err, Ses, OCI_CRED_RDBMS, OCI_DEFAULT), 0) << Text();
  ASSERT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Ses, 0, OCI_ATTR_SESSION, Err), 0);
}

// TSuite names its start-up script in a static member Script.
template <class TSuite>
class TDirectObjectTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    Server = StartScottServer(*Dir, TSuite::Script);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }

  void SetUp() override {
    API.Init();
    ASSERT_EQ(
        API.OCIEnvCreate(Env.Slot(), OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
        0);
    ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
    LogOnAsScott(API, Env, Err, Server->Port(), Svc, Srv, Ses);
  }
  void TearDown() override {
    Statements.FreeAll();
    FreeStrings();
    EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, OCI_DEFAULT), 0);
    EXPECT_EQ(API.OCIServerDetach(Srv, Err, OCI_DEFAULT), 0);
    EXPECT_EQ(FreeEach(Svc, Ses, Srv, Err, Env), OCI_SUCCESS);
  }

  // A statement handle freed after the test (before the session ends), or
  // earlier by FreeStatement; nullptr when the allocation failed, which
  // callers ASSERT against.
  OCIStmt* NewStatement() { return Statements.Alloc(Env, OCI_HTYPE_STMT); }
  sword FreeStatement(const void* S) { return Statements.Free(S); }

  OCIError* E() { return static_cast<OCIError*>(Err); }
  OCIEnv* En() { return static_cast<OCIEnv*>(Env); }
  OCISvcCtx* Sv() { return static_cast<OCISvcCtx*>(Svc); }

  // The ORA number of a failed call (0 for success) and its text in Text.
  int Code(sword Status) {
    if (Status == 0)
      return 0;
    sb4 Number = 0;
    OraText Buf[512] = {};
    API.OCIErrorGet(Err, 1, nullptr, &Number, Buf, sizeof Buf, OCI_HTYPE_ERROR);
    Text = reinterpret_cast<const char*>(Buf);
    return Number;
  }
  OCIType* Type(const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), nullptr, 0, T(Name),
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0,
                                     OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo)),
              0)
        << Text;
    return Tdo;
  }
  // The data type of column Pos of an executed query and its type's schema and name.
  struct TColumnType {
    ub2 DataType = 0;
    std::string Schema, Name;
  };
  TColumnType ColumnType(void* Stmt, ub4 Pos) {
    TColumnType C;
    void* Param = nullptr;
    EXPECT_EQ(API.OCIParamGet(Stmt, OCI_HTYPE_STMT, E(), &Param, Pos), 0);
    char *Name = nullptr, *Schema = nullptr;
    ub4 NameSize = 0, SchemaSize = 0;
    EXPECT_EQ(
        API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &C.DataType, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Name, &NameSize, OCI_ATTR_TYPE_NAME, Err),
              0);
    EXPECT_EQ(
        API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Schema, &SchemaSize, OCI_ATTR_SCHEMA_NAME, Err),
        0);
    C.Name.assign(Name ? Name : "", NameSize);
    C.Schema.assign(Schema ? Schema : "", SchemaSize);
    API.OCIDescriptorFree(Param, OCI_DTYPE_PARAM);
    return C;
  }
  std::vector<unsigned char> Number(int64_t V) {
    std::vector<unsigned char> N(22);
    EXPECT_EQ(
        API.OCINumberFromInt(E(), &V, 8, OCI_NUMBER_SIGNED, reinterpret_cast<OCINumber*>(N.data())),
        0);
    return N;
  }
  int64_t Int(const void* Num) {
    int64_t V = -1;
    EXPECT_EQ(API.OCINumberToInt(E(), static_cast<const OCINumber*>(Num), 8, OCI_NUMBER_SIGNED, &V),
              0);
    return V;
  }
  // A string freed with the test (or by FreeStrings).
  OCIString* Str(const std::string& S) {
    OCIString* P = nullptr;
    EXPECT_EQ(API.OCIStringAssignText(En(), E(), T(S.c_str()), static_cast<ub4>(S.size()), &P), 0);
    Strings.push_back(P);
    return P;
  }
  std::string Read(const OCIString* S) {
    return std::string(reinterpret_cast<const char*>(API.OCIStringPtr(En(), S)),
                       API.OCIStringSize(En(), S));
  }
  void FreeStrings() {
    for (OCIString* S : Strings)
      API.OCIStringResize(En(), E(), 0, &S);
    Strings.clear();
  }

  TDirectAPI API{nullptr};
  TOCIHandle Env{API, OCI_HTYPE_ENV}, Err{API, OCI_HTYPE_ERROR}, Svc{API, OCI_HTYPE_SVCCTX},
      Srv{API, OCI_HTYPE_SERVER}, Ses{API, OCI_HTYPE_SESSION};
  std::string Text;
  std::vector<OCIString*> Strings;
  TOCIHandleList Statements{API};
  static inline TTempDir* Dir = nullptr;
  static inline TTestServer* Server = nullptr;
};

} // namespace renovo
