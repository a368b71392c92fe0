// tests/oracle/direct/DirectOCISession.h - the fixture of the Direct call
// table's tests that work in a session: a test server per suite (user scott
// on ORCLPDB1, its database made by the suite's script) and a session logged
// on through the table for each test.
#pragma once

#include "oracle/direct/DirectOCI.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {

// Suite is the fixture deriving from this one, so that each suite has a
// server of its own; it starts it in its SetUpTestSuite with StartServer.
template <class Suite>
class TDirectOCISessionTest : public ::testing::Test {
protected:
  static void StartServer(const std::string& Script) {
    Dir = new TTempDir();
    Server = StartScottServer(*Dir, Script);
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
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Svc, OCI_HTYPE_SVCCTX, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Srv, OCI_HTYPE_SERVER, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Ses, OCI_HTYPE_SESSION, 0, nullptr), 0);
    const std::string Address = "127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1";
    ASSERT_EQ(API.OCIServerAttach(Srv, Err, reinterpret_cast<const OraText*>(Address.c_str()),
                                  static_cast<sb4>(Address.size()), 0),
              0);
    ASSERT_EQ(API.OCIAttrSet1(Svc, 3, Srv, 0, 6, Err), 0);
    ASSERT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>("scott"), 5, 22, Err), 0);
    ASSERT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>("tiger"), 5, 23, Err), 0);
    ASSERT_EQ(API.OCISessionBegin(Svc, Err, Ses, 1, 0), 0);
    ASSERT_EQ(API.OCIAttrSet1(Svc, 3, Ses, 0, 7, Err), 0);
  }
  void TearDown() override {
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

  TDirectAPI API{nullptr};
  void *Env = nullptr, *Err = nullptr, *Svc = nullptr, *Srv = nullptr, *Ses = nullptr;
  std::string Text;
  inline static TTempDir* Dir = nullptr;
  inline static TTestServer* Server = nullptr;
};

} // namespace renovo
