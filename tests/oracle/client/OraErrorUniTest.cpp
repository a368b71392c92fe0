// Tests of Oracle errors: statuses and diagnostic records to error numbers,
// messages and raised errors.
#include "oracle/client/OraErrorUni.h"

#include "platform/CodePages.h"
#include "testing/TestUtils.h"

#include <cstring>

namespace renovo {
namespace {

// What the fake record reader answers and writes.
struct TRecord {
  sword Result;
  sb4 Number;       // written unless -1
  const char* Text; // written as ANSI or UTF-16
};
TRecord Record;
bool ReaderCalled = false;

sword RENOVO_OCI_CALL FakeErrorGet(void*, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp,
                                   ub4 bufsiz, ub4 type) {
  ReaderCalled = true;
  EXPECT_EQ(recordno, 1u);
  EXPECT_EQ(type, 2u);
  if (Record.Number != -1)
    *errcodep = Record.Number;
  const std::string Text = Record.Text;
  if (bufsiz == 2048) {
    const String W = Utf8ToString(Text);
    std::memcpy(bufp, W.c_str(), (W.size() + 1) * 2);
  } else {
    EXPECT_EQ(bufsiz, 1024u);
    std::memcpy(bufp, Text.c_str(), Text.size() + 1);
  }
  return Record.Result;
}

TEST(OraErrorUniTest, StatusesAndRecords) {
  struct Case {
    const char* Name;
    sword Status;
    TRecord Rec;
    int Code;
    const char* Message; // of the raised error, or of GetOraError when not raised
    bool Raised;
  };
  const char* Ora942 = "ORA-00942: table or view does not exist\n";
  const Case Cases[] = {
      {"success", 0, {0, 0, ""}, 0, "", false},
      {"success with information",
       1,
       {0, 24344, "ORA-24344: success with compilation error"},
       24344,
       "ORA-24344: success with compilation error",
       false},
      {"error with a record",
       -1,
       {0, 942, Ora942},
       942,
       "ORA-00942: table or view does not exist",
       true},
      {"error with an empty record", -1, {0, 1017, ""}, 1017, "ORA-1017", true},
      {"unreadable record naming its number",
       -1,
       {-1, -1, Ora942},
       942,
       "ORA-00942: table or view does not exist",
       true},
      {"unreadable record without a number", -1, {-1, -1, "ORA-xyz: odd"}, 1, "ORA-xyz: odd", true},
      {"reader answers success with information",
       -1,
       {1, 77, "ignored"},
       77,
       "OCI_SUCCESS_WITH_INFO",
       true},
      {"reader answers no data", 100, {100, 5, "ignored"}, 5, "OCI_NO_DATA", true},
      {"need data", 99, {0, 0, ""}, 99, "OCI_NEED_DATA", true},
      {"invalid handle", -2, {0, 0, ""}, 2, "OCI_INVALID_HANDLE", true},
      {"unknown status", 12345, {0, 0, ""}, 12345, "Unknown error: ORA-12345", true},
  };
  for (const bool Unicode : {false, true})
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Unicode ? " (UTF-16)" : " (ANSI)"));
      Record = C.Rec;
      String Msg;
      const int Code = TOraError::GetOraError(FakeErrorGet, C.Status, Unicode, nullptr, Msg);
      EXPECT_EQ(Code, C.Code);
      try {
        TOraError::Check(FakeErrorGet, C.Status, Unicode, nullptr);
        EXPECT_FALSE(C.Raised);
        if (C.Status == 1) {
          EXPECT_EQ(StringToUtf8(Msg), C.Message);
        }
      } catch (const EOraError& E) {
        EXPECT_TRUE(C.Raised);
        EXPECT_EQ(E.ErrorCode(), C.Code);
        EXPECT_EQ(StringToUtf8(E.Message()), C.Message);
        EXPECT_EQ(E.Component(), nullptr);
        EXPECT_EQ(E.Sender(), nullptr);
      }
    }
}

TEST(OraErrorUniTest, StatusesWithoutARecordNeverReadOne) {
  for (const sword Status : {0, 99, -2, 4711}) {
    ReaderCalled = false;
    String Msg = u"kept";
    TOraError::GetOraError(FakeErrorGet, Status, false, nullptr, Msg);
    EXPECT_FALSE(ReaderCalled) << Status;
  }
}

TEST(OraErrorUniTest, FatalErrorsAndKeyViolations) {
  for (const int Code : {28, 1012, 3106, 3113, 3114, 3135, 12152, 12170, 12203, 12514, 12571}) {
    EXPECT_TRUE(EOraError(Code, u"", nullptr).IsFatalError()) << Code;
    EXPECT_FALSE(EOraError(Code, u"", nullptr).IsKeyViolation()) << Code;
  }
  for (const int Code : {0, 1, 942, 3112, 12570})
    EXPECT_FALSE(EOraError(Code, u"", nullptr).IsFatalError()) << Code;
  EXPECT_TRUE(EOraError(1, u"", nullptr).IsKeyViolation());
  EXPECT_FALSE(EOraError(2, u"", nullptr).IsKeyViolation());
  // The Oracle error is the library's database error.
  EXPECT_TRUE(EOraError::StaticClass()->InheritsFrom(EDAError::StaticClass()));
}

// The connection is gone for the transport's errors only; a killed session
// or a refused connect is fatal without one.
TEST(OraErrorUniTest, ConnectionLost) {
  for (const int Code : {3106, 3113, 3114, 3135, 12152, 12170, 12571})
    EXPECT_TRUE(IsConnectionLost(Code)) << Code;
  for (const int Code : {0, 1, 28, 942, 1012, 1013, 3112, 12203, 12514, 12570})
    EXPECT_FALSE(IsConnectionLost(Code)) << Code;
}

TEST(OraErrorUniTest, RaiseRoutines) {
  ExpectThrowsWithMessage<Exception>([] { RaiseError(u"ORA-01843 not a valid month"); },
                                     u"ORA-01843 not a valid month");
  try {
    RaiseOraError(1, u"ORA-00001: unique constraint violated");
    ADD_FAILURE();
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 1);
    EXPECT_TRUE(E.IsKeyViolation());
  }
}

} // namespace
} // namespace renovo
