// Bad input in one table: scripts and dumps that end inside a comment or
// hold bytes that are no UTF-8, connection strings with a value left open or
// followed by text after its quote, a pool setting or port out of range.
// Each gets its clear error, and none runs as if the input had been whole.
#include "access/CRConnectionString.h"
#include "rtl/Streams.h"
#include "testing/TestScripts.h"

#include "tests/tools/scripts/ScriptTestSupport.h"

namespace renovo {
namespace {

class BadInputTest : public ScriptDatabaseTest {
protected:
  void SetUp() override {
    ScriptDatabaseTest::SetUp();
    Run(u"CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  }
};

// Where the input goes: a script's lines or a UTF-8 file (with its mark) run
// by a script; a dump's lines or file restored; a connection string.
enum TInputKind { ikScriptLines, ikScriptFile, ikDumpLines, ikDumpFile, ikConnectString };

TEST_F(BadInputTest, EachCaseGetsItsClearErrorAndRunsNothingAfterIt) {
  struct Case {
    TInputKind Kind;
    const char* Input; // UTF-8, or any bytes for a file
    const char* Message;
    std::vector<std::string> Rows; // in t afterwards
  };
  const std::vector<std::string> Kept = {"5|kept"};
  const Case Cases[] = {
      // A comment the text ends inside took the rest with it: the statements
      // before it ran, the rest is refused instead of skipped.
      {ikScriptLines,
       "INSERT INTO t VALUES (1, 'a');\r\n/* the second part\r\nINSERT INTO t VALUES (2, 'b');",
       "Comment not closed: the comment at line 2, column 1 runs to the end of the script "
       "without \"*/\"",
       {"1|a", "5|kept"}},
      {ikScriptFile,
       "INSERT INTO t VALUES (1, 'a'); /* cut",
       "Comment not closed: the comment at line 1, column 32 runs to the end of the script "
       "without \"*/\"",
       {"1|a", "5|kept"}},
      // A dump cut inside its header comment restores nothing.
      {ikDumpFile, "/* Renovo dump of t, cut he",
       "Comment not closed: the comment at line 1, column 1 runs to the end of the script "
       "without \"*/\"",
       Kept},
      {ikDumpLines, "/* Renovo dump of t\r\n\r\nDELETE FR",
       "Comment not closed: the comment at line 1, column 1 runs to the end of the script "
       "without \"*/\"",
       Kept},
      // Cut inside a comment between tables: what came before is restored,
      // and the restore says it ended short.
      {ikDumpFile,
       "\r\nDELETE FROM t;\r\nINSERT INTO t VALUES (1, 'a');\r\n/* table u\r\nDELE",
       "Comment not closed: the comment at line 4, column 1 runs to the end of the script "
       "without \"*/\"",
       {"1|a"}},
      // Bytes that are no UTF-8 would restore as U+FFFD: refused when read.
      {ikDumpFile, "\r\nDELETE FROM t;\r\nINSERT INTO t VALUES (1, 'caf\xE9');\r\n",
       "Parser: bytes E9 27 29 3B at stream offset 50 are not valid UTF-8", Kept},
      {ikScriptFile, "INSERT INTO t VALUES (1, '\xE2\x82",
       "Parser: bytes E2 82 at stream offset 29 are not valid UTF-8", Kept},
      {ikScriptFile, "INSERT INTO t VALUES (1, '\xED\xA0\x80');",
       "Parser: bytes ED A0 80 27 at stream offset 29 are not valid UTF-8", Kept},
      // Connection strings: a quote left open, pool settings out of range.
      {ikConnectString, "Password=\"tiger;User ID=scott",
       "Connection parameter value has no closing quote: Password", Kept},
      {ikConnectString, "User ID=scott;Data Source='db",
       "Connection parameter value has no closing quote: Data Source", Kept},
      {ikConnectString, "Pooling=True;Max Pool Size=-5",
       "Invalid connection parameter value:\r\nMax Pool Size=-5\r\nMaxPoolSize -5 is below 1",
       Kept},
      {ikConnectString, "Max Pool Size=0",
       "Invalid connection parameter value:\r\nMax Pool Size=0\r\nMaxPoolSize 0 is below 1", Kept},
      {ikConnectString, "Min Pool Size=-1",
       "Invalid connection parameter value:\r\nMin Pool Size=-1\r\nMinPoolSize -1 is below 0",
       Kept},
      {ikConnectString, "Connection LifeTime=-1000",
       "Invalid connection parameter value:\r\nConnection LifeTime=-1000\r\n"
       "ConnectionLifetime -1000 is below 0",
       Kept},
      // Taken silently before: a pool's minimum above its maximum, ports no
      // socket has, a lone quote inside double quotes.
      {ikConnectString, "Min Pool Size=10;Max Pool Size=2",
       "Invalid connection parameter value:\r\nMin Pool Size=10\r\n"
       "MinPoolSize 10 is above MaxPoolSize 2",
       Kept},
      {ikConnectString, "MinPoolSize=101",
       "Invalid connection parameter value:\r\nMin Pool Size=101\r\n"
       "MinPoolSize 101 is above MaxPoolSize 100",
       Kept},
      {ikConnectString, "Port=-1",
       "Invalid connection parameter value:\r\nPort=-1\r\nPort -1 is outside 0 to 65535", Kept},
      {ikConnectString, "Port=65536",
       "Invalid connection parameter value:\r\nPort=65536\r\nPort 65536 is outside 0 to 65535",
       Kept},
      {ikConnectString, "Server=\"a\"b\"",
       "Connection parameter value has text after its closing quote: Server", Kept},
      {ikConnectString, "Data Source='a' b;User ID=x",
       "Connection parameter value has text after its closing quote: Data Source", Kept},
  };
  const String Settings = u"User ID=keep;Login Prompt=False";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Input);
    Run(u"DELETE FROM t");
    Run(u"INSERT INTO t VALUES (5, 'kept')");
    const std::string Input = C.Input;
    TMemoryStream File;
    File.WriteBuffer("\xEF\xBB\xBF", 3);
    File.WriteBuffer(Input.data(), static_cast<int32_t>(Input.size()));
    File.SetPosition(0);
    auto Script = MakeObject<TTestScript>(nullptr);
    Script->SetConnection(Conn.get());
    auto DumpComponent = MakeObject<TTestDump>(nullptr);
    DumpComponent->SetConnection(Conn.get());
    auto Other = MakeObject<TUniConnection>(nullptr);
    Other->SetConnectString(Settings);
    ExpectThrowsWithMessage<Exception>(
        [&] {
          switch (C.Kind) {
          case ikScriptLines:
            Script->SQL()->SetText(Utf8ToString(Input));
            Script->Execute();
            break;
          case ikScriptFile:
            Script->ExecuteStream(&File);
            break;
          case ikDumpLines:
            DumpComponent->SQL()->SetText(Utf8ToString(Input));
            DumpComponent->Restore();
            break;
          case ikDumpFile:
            DumpComponent->RestoreFromStream(&File);
            break;
          case ikConnectString:
            Other->SetConnectString(Utf8ToString(Input));
            break;
          }
        },
        Utf8ToString(C.Message));
    EXPECT_EQ(Rows(u"SELECT id, name FROM t ORDER BY id"), C.Rows);
    // A refused connection string leaves the settings as they were.
    EXPECT_EQ(Other->ConnectString(), Settings);
  }
}

} // namespace
} // namespace renovo
