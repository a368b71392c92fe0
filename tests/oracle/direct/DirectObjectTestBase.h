// tests/oracle/direct/DirectObjectTestBase.h - the fixture of the Direct
// object suites: a test server per suite started with the suite's Script
// (its types and tables), a session as scott per test, and the helpers for
// errors, types, numbers and strings.
#pragma once

#include "oracle/direct/DirectOCI.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {

inline const OraText* T(const char* S) {
  return reinterpret_cast<const OraText*>(S);
}

// Logs on as scott through the table: a service context, server and session
// allocated in Env, attached to the test server on Port and begun.
inline void LogOnAsScott(TDirectAPI& API, void* Env, void* Err, int Port, void*& Svc, void*& Srv,
                         void*& Ses) {
  const auto Text = [&] {
    sb4 Number = 0;
    OraText Buf[512] = {};
    API.OCIErrorGet(Err, 1, nullptr, &Number, Buf, sizeof Buf, OCI_HTYPE_ERROR);
    return std::string(reinterpret_cast<const char*>(Buf));
  };
  ASSERT_EQ(API.OCIHandleAlloc(Env, &Svc, OCI_HTYPE_SVCCTX, 0, nullptr), 0);
  ASSERT_EQ(API.OCIHandleAlloc(Env, &Srv, OCI_HTYPE_SERVER, 0, nullptr), 0);
  ASSERT_EQ(API.OCIHandleAlloc(Env, &Ses, OCI_HTYPE_SESSION, 0, nullptr), 0);
  const std::string Address = "127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1";
  ASSERT_EQ(API.OCIServerAttach(Srv, Err, T(Address.c_str()), static_cast<sb4>(Address.size()), 0),
            0)
      << Text();
  ASSERT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Srv, 0, 6, Err), 0);
  ASSERT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, 22, Err), 0);
  ASSERT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, 23, Err), 0);
  ASSERT_EQ(API.OCISessionBegin(Svc, Err, Ses, 1, 0), 0) << Text();
  ASSERT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Ses, 0, 7, Err), 0);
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
    ASSERT_EQ(API.OCIEnvCreate(&Env, 2, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Err, OCI_HTYPE_ERROR, 0, nullptr), 0);
    LogOnAsScott(API, Env, Err, Server->Port(), Svc, Srv, Ses);
  }
  void TearDown() override {
    FreeStrings();
    EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, 0), 0);
    EXPECT_EQ(API.OCIServerDetach(Srv, Err, 0), 0);
    EXPECT_EQ(API.OCIHandleFree(Svc, 3), 0);
    EXPECT_EQ(API.OCIHandleFree(Ses, 9), 0);
    EXPECT_EQ(API.OCIHandleFree(Srv, 8), 0);
    EXPECT_EQ(API.OCIHandleFree(Err, 2), 0);
    EXPECT_EQ(API.OCIHandleFree(Env, 1), 0);
  }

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
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0, 10, 0, &Tdo)),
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
    EXPECT_EQ(API.OCIAttrGet1(Param, 53, &C.DataType, nullptr, 2, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Param, 53, &Name, &NameSize, 8, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Param, 53, &Schema, &SchemaSize, 9, Err), 0);
    C.Name.assign(Name ? Name : "", NameSize);
    C.Schema.assign(Schema ? Schema : "", SchemaSize);
    API.OCIDescriptorFree(Param, 53);
    return C;
  }
  std::vector<unsigned char> Number(int64_t V) {
    std::vector<unsigned char> N(22);
    EXPECT_EQ(API.OCINumberFromInt(E(), &V, 8, 2, reinterpret_cast<OCINumber*>(N.data())), 0);
    return N;
  }
  int64_t Int(const void* Num) {
    int64_t V = -1;
    EXPECT_EQ(API.OCINumberToInt(E(), static_cast<const OCINumber*>(Num), 8, 2, &V), 0);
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
  void *Env = nullptr, *Err = nullptr, *Svc = nullptr, *Srv = nullptr, *Ses = nullptr;
  std::string Text;
  std::vector<OCIString*> Strings;
  static inline TTempDir* Dir = nullptr;
  static inline TTestServer* Server = nullptr;
};

} // namespace renovo
