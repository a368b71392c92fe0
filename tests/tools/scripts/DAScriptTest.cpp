// The script splitter (a recording processor: what it hands on, with its type
// and positions) and the script component against SQLite.
#include "tools/DAScript.h"

#include "access/DAConsts.h"
#include "platform/CodePages.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "testing/TestScripts.h"

#include <chrono>
#include <thread>

#include "tests/tools/scripts/ScriptTestSupport.h"

namespace renovo {
namespace {

struct THanded {
  std::string Text;
  int Type;
  bool Omit;
  int64_t StartPos, EndPos, StartLine, StartOffset, EndLine, EndOffset;
};

// Records each statement instead of running it. Knows a "DELIMITER x" line
// (ended by its line break) and makes a statement that starts with BEGIN a
// block, as a provider's processor would.
class TRecordingProcessor : public TTestScriptProcessor {
public:
  using TTestScriptProcessor::TTestScriptProcessor;
  void ExecuteStatement(const String& SQL, int StatementType, TDAParams* /*Params*/, bool& Abort,
                        bool& Omit) override {
    Abort = false;
    TDAScript* S = Owner();
    Handed.push_back({StringToUtf8(SQL), StatementType, Omit, S->StartPos(), S->EndPos(),
                      S->StartLine(), S->StartOffset(), S->EndLine(), S->EndOffset()});
  }
  std::vector<THanded> Handed;

protected:
  void InitParsing() override { FFirst = true; }
  void CheckLexem(int Code, int& StatementType, bool& Omit) override {
    TTestScriptProcessor::CheckLexem(Code, StatementType, Omit);
    if (Code == TokenBlank || Code == TokenComment || !FFirst)
      return;
    FFirst = false;
    if (SameText(St(), u"DELIMITER"))
      SetDelimiterState(dsDelimiter);
    else if (Code == lxBegin)
      StatementType = stScriptBlock;
  }
  bool IsBlankDelimiterEnd() override { return true; }

private:
  bool FFirst = true;
};

class TRecordingScript : public TTestScript {
public:
  using TTestScript::TTestScript;
  TRecordingProcessor* Recorder() { return static_cast<TRecordingProcessor*>(Processor()); }

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    static const TDAScriptProcessorClassDesc Desc = {
        TTestScriptProcessor::StaticClass(),
        [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
          return std::make_unique<TRecordingProcessor>(Owner);
        }};
    return &Desc;
  }
};

// Every statement the splitter hands on for Text (or Stream).
std::vector<THanded> Split(const String& Text, const String& Delimiter = u";",
                           TStream* Stream = nullptr) {
  auto Script = MakeObject<TRecordingScript>(nullptr);
  Script->SetDelimiter(Delimiter);
  Script->SQL()->SetText(Text);
  if (Stream)
    TDAScriptUtils::Open(Script.get(), Stream);
  while (Script->ExecuteNext()) {
  }
  if (Stream)
    TDAScriptUtils::Close(Script.get());
  return Script->Recorder()->Handed;
}

std::string Texts(const std::vector<THanded>& Handed) {
  std::string Result;
  for (const THanded& H : Handed)
    Result += "[" + H.Text + "]";
  return Result;
}

TEST(DAScriptSplitterTest, StatementsTypesAndPositions) {
  struct Case {
    const char16_t* Name;
    const char16_t* Script;
    std::vector<THanded> Expected; // Omit is checked too
  };
  const Case Cases[] = {
      {u"last statement without delimiter",
       u"a;\r\nb",
       {{"a", 0, false, 0, 0, 0, 0, 0, 0}, {"b", 0, false, 4, 4, 1, 0, 1, 0}}},
      {u"blanks before the delimiter kept, leading blanks dropped",
       u"  select 1  ;",
       {{"select 1  ", 0, false, 2, 11, 0, 2, 0, 11}}},
      {u"a leading comment kept",
       u"-- c\r\nselect 1;",
       {{"-- c\r\nselect 1", 0, false, 0, 13, 0, 0, 1, 7}}},
      {u"comments only: type 2", u"/* only */;", {{"/* only */", 2, false, 0, 9, 0, 0, 0, 9}}},
      {u"two delimiters in a row",
       u"a;;  ;b",
       {{"a", 0, false, 0, 0, 0, 0, 0, 0}, {"b", 0, false, 6, 6, 0, 6, 0, 6}}},
      {u"delimiter inside a string",
       u"select ';' from t;",
       {{"select ';' from t", 0, false, 0, 16, 0, 0, 0, 16}}},
      {u"slash line ends",
       u"a\r\n/\r\nb",
       {{"a\r\n", 0, false, 0, 2, 0, 0, 1, -1}, {"b", 0, false, 6, 6, 2, 0, 2, 0}}},
      {u"slash as the last token ends", u"a\r\n/", {{"a\r\n", 0, false, 0, 2, 0, 0, 1, -1}}},
      {u"indented slash does not end",
       u"a\r\n /\r\nb",
       {{"a\r\n /\r\nb", 0, false, 0, 7, 0, 0, 2, 0}}},
      {u"slash followed by text does not end",
       u"a\r\n/ x\r\nb",
       {{"a\r\n/ x\r\nb", 0, false, 0, 8, 0, 0, 2, 0}}},
      {u"slash inactive under a changed delimiter",
       u"DELIMITER $$\r\na\r\n/\r\nb\r\n$$\r\nc",
       {{"DELIMITER $$", 0, true, 0, 11, 0, 0, 0, 11},
        {"a\r\n/\r\nb\r\n", 0, false, 14, 22, 1, 0, 4, -1},
        {"c", 0, false, 27, 27, 5, 0, 5, 0}}},
      {u"block not ended by the delimiter",
       u"begin a; b; end;\r\n/\r\nc",
       {{"begin a; b; end;\r\n", 0x8000, false, 0, 17, 0, 0, 1, -1},
        {"c", 0, false, 21, 21, 2, 0, 2, 0}}},
      {u"non-ASCII positions in UTF-16 units",
       u"select '\u0416\U0001F600';\r\nx",
       {{"select '\u0416\U0001F600'", 0, false, 0, 11, 0, 0, 0, 11},
        {"x", 0, false, 15, 15, 1, 0, 1, 0}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    const std::vector<THanded> Got = Split(C.Script);
    ASSERT_EQ(Texts(Got), Texts(C.Expected));
    for (size_t I = 0; I < Got.size(); ++I) {
      const THanded &G = Got[I], &E = C.Expected[I];
      SCOPED_TRACE(E.Text);
      EXPECT_EQ(G.Type, E.Type);
      EXPECT_EQ(G.Omit, E.Omit);
      EXPECT_EQ(std::vector<int64_t>(
                    {G.StartPos, G.EndPos, G.StartLine, G.StartOffset, G.EndLine, G.EndOffset}),
                std::vector<int64_t>(
                    {E.StartPos, E.EndPos, E.StartLine, E.StartOffset, E.EndLine, E.EndOffset}));
    }
  }
}

// A two-character delimiter the lexer returns as two tokens: its first half
// leaves the text and the end moves back by one.
TEST(DAScriptSplitterTest, TwoTokenDelimiter) {
  const std::vector<THanded> Got = Split(u"ab!!c", u"!!");
  ASSERT_EQ(Texts(Got), "[ab][c]");
  EXPECT_EQ(Got[0].EndPos, 1);
  EXPECT_EQ(Got[0].EndOffset, 1);
}

TEST(DAScriptSplitterTest, StreamEncodingByMark) {
  TAnsiCodePageScope Page(1252);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;
  };
  const Case Cases[] = {
      {"UTF-16 after FF FE", {0xFF, 0xFE, 'a', 0, ';', 0, 0x16, 0x04, 0}, "[a][\xD0\x96]"},
      {"UTF-8 after EF BB BF", {0xEF, 0xBB, 0xBF, 0xD0, 0x96, ';', 'b'}, "[\xD0\x96][b]"},
      {"ANSI without a mark", {0xE9, ';', 'b'}, "[\xC3\xA9][b]"},
      // Only EF BB BF is the UTF-8 mark: EF BB and another byte are ANSI.
      {"EF BB then another byte",
       {0xEF, 0xBB, 'A', ';', 'b'},
       "[\xC3\xAF\xC2\xBB"
       "A][b]"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream Stream;
    Stream.WriteBuffer(C.Bytes.data(), static_cast<int>(C.Bytes.size()));
    EXPECT_EQ(Texts(Split(String(), u";", &Stream)), C.Expected);
  }
}

// ---------------------------------------------------------------------------
// The script component against SQLite

class DAScriptTest : public ScriptDatabaseTest {
protected:
  void SetUp() override {
    ScriptDatabaseTest::SetUp();
    Run(u"CREATE TABLE t (id INTEGER, name VARCHAR(30))");
    Script = MakeObject<TTestScript>(nullptr);
    Script->SetConnection(Conn.get());
  }
  std::vector<std::string> Ids() { return Rows(u"SELECT id FROM t ORDER BY id"); }

  TObjectPtr<TTestScript> Script;
};

TEST_F(DAScriptTest, CreatesAndFillsTablesAndCountsRows) {
  Script->SQL()->SetText(u"CREATE TABLE u (x INTEGER);\r\n"
                         u"INSERT INTO u VALUES (1);\r\n"
                         u"INSERT INTO u SELECT x + 1 FROM u;\r\n"
                         u"INSERT INTO u SELECT x + 2 FROM u");
  Script->Execute();
  EXPECT_EQ(Rows(u"SELECT x FROM u ORDER BY x"), std::vector<std::string>({"1", "2", "3", "4"}));
  EXPECT_EQ(Script->RowsAffected(), 4);
  // A data set runs the statements: they count nothing.
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Script->SetDataSet(Query.get());
  Script->SQL()->SetText(u"INSERT INTO t VALUES (7, 'q');\r\nINSERT INTO t VALUES (8, 'q');");
  Script->Execute();
  EXPECT_EQ(Ids(), std::vector<std::string>({"7", "8"}));
  EXPECT_EQ(Script->RowsAffected(), 0);
}

TEST_F(DAScriptTest, ErrorActions) {
  const String Text = u"INSERT INTO t VALUES (1, 'a');\r\n"
                      u"INSERT INTO missing VALUES (2);\r\n"
                      u"INSERT INTO t VALUES (3, 'c');";
  const int64_t FailingStart = 32;
  struct Case {
    const char* Name;
    bool HasHandler;
    TErrorAction Action;
    bool Hook;
    bool Raises;
    std::vector<std::string> Ids;
  };
  const Case Cases[] = {
      {"no handler: the error propagates", false, eaException, false, true, {"1"}},
      {"continue", true, eaContinue, false, false, {"1", "3"}},
      {"abort", true, eaAbort, false, false, {"1"}},
      {"fail", true, eaFail, false, true, {"1"}},
      {"exception without an application handler", true, eaException, false, true, {"1"}},
      {"exception with an application handler", true, eaException, true, false, {"1", "3"}},
  };
  static int HookCalls;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Run(u"DELETE FROM t");
    Script->SQL()->SetText(Text);
    String ErrorSQL;
    int64_t ErrorOffset = -1;
    Script->SetOnError(nullptr);
    if (C.HasHandler)
      Script->SetOnError([&](TObject*, const Exception&, const String& SQL, TErrorAction& Action) {
        ErrorSQL = SQL;
        ErrorOffset = Script->ErrorOffset();
        Action = C.Action;
      });
    HookCalls = 0;
    TExceptionHook Old = nullptr;
    if (C.Hook)
      Old = SetApplicationExceptionHook([](const Exception&) { ++HookCalls; });
    bool Raised = false;
    try {
      Script->Execute();
    } catch (const Exception&) {
      Raised = true;
    }
    if (C.Hook)
      SetApplicationExceptionHook(Old);
    EXPECT_EQ(Raised, C.Raises);
    EXPECT_EQ(Ids(), C.Ids);
    EXPECT_EQ(HookCalls, C.Hook ? 1 : 0);
    // The next statement the run parses clears the offset again.
    if (C.Raises || C.Action == eaAbort) {
      EXPECT_EQ(Script->ErrorOffset(), FailingStart);
    }
    if (C.HasHandler) {
      EXPECT_EQ(ErrorOffset, FailingStart);
      EXPECT_EQ(StringToUtf8(ErrorSQL), "INSERT INTO missing VALUES (2)");
    }
  }
}

TEST_F(DAScriptTest, BeforeExecuteAndMacros) {
  Script->SQL()->SetText(u"INSERT INTO t VALUES (&id, 'm');\r\n"
                         u"INSERT INTO t VALUES (2, 'skipped');\r\n"
                         u"INSERT INTO t VALUES (3, 'x');");
  Script->MacroByName(u"id")->SetValue(u"5");
  std::vector<std::string> After;
  Script->SetBeforeExecute([](TObject*, String& SQL, bool& Omit) {
    if (SQL.find(u"skipped") != String::npos)
      Omit = true;
    if (SQL.find(u"(3,") != String::npos)
      SQL = u"INSERT INTO t VALUES (30, 'changed')";
  });
  Script->SetAfterExecute([&](TObject*, const String& SQL) { After.push_back(StringToUtf8(SQL)); });
  Script->Execute();
  EXPECT_EQ(Rows(u"SELECT id, name FROM t ORDER BY id"),
            std::vector<std::string>({"5|m", "30|changed"}));
  EXPECT_EQ(After, std::vector<std::string>(
                       {"INSERT INTO t VALUES (5, 'm')", "INSERT INTO t VALUES (30, 'changed')"}));
}

// The macros travel as the streamed "MacroData" (stored only where they
// differ from an ancestor's) and, with the connection, text and delimiter,
// into another script by Assign.
TEST_F(DAScriptTest, MacroDataAndAssign) {
  Script->SetDelimiter(u"//");
  Script->SQL()->SetText(u"INSERT INTO t VALUES (&id, &name)//\r\nINSERT INTO t VALUES (1, 'b')//");
  Script->MacroByName(u"id")->SetValue(u"7");
  Script->MacroByName(u"name")->SetValue(u"'seven'");
  EXPECT_TRUE(Script->IsMacroDataStored(nullptr));

  TMemoryStream Stream;
  Script->WriteMacroData(Stream);
  Stream.Seek(int64_t(0), soBeginning);
  auto Read = MakeObject<TTestScript>(nullptr);
  Read->ReadMacroData(Stream);
  EXPECT_EQ(Read->MacroByName(u"id")->Value(), u"7");
  EXPECT_EQ(Read->MacroByName(u"name")->Value(), u"'seven'");
  EXPECT_FALSE(Read->IsMacroDataStored(Script.get()));
  Read->MacroByName(u"id")->SetValue(u"8");
  EXPECT_TRUE(Read->IsMacroDataStored(Script.get()));

  auto Copy = MakeObject<TTestScript>(nullptr);
  Copy->Assign(Script.get());
  EXPECT_EQ(Copy->Connection(), Conn.get());
  EXPECT_EQ(Copy->Delimiter(), u"//");
  EXPECT_EQ(Copy->SQL()->Text(), Script->SQL()->Text());
  Copy->Execute();
  EXPECT_EQ(Rows(u"SELECT id, name FROM t ORDER BY id"),
            std::vector<std::string>({"1|b", "7|seven"}));
}

TEST_F(DAScriptTest, StatementsNeedNoConnectionAndRunLater) {
  auto Unbound = MakeObject<TTestScript>(nullptr);
  Unbound->SQL()->SetText(u"INSERT INTO t VALUES (1, 'a');\r\n"
                          u"-- a note\r\n;\r\n"
                          u"INSERT INTO t VALUES (2, 'b');\r\n"
                          u"INSERT INTO t VALUES (3, 'c')");
  TDAStatements* List = Unbound->Statements();
  ASSERT_EQ(List->Count(), 4);
  EXPECT_EQ(StringToUtf8(List->Items(3)->SQL()), "INSERT INTO t VALUES (3, 'c')");
  EXPECT_EQ(List->Items(1)->StatementType(), stScriptComment);
  EXPECT_EQ(List->Items(2)->StartLine(), 3);
  EXPECT_EQ(Ids(), std::vector<std::string>());
  List->Items(2)->SetOmit(true);
  Unbound->SetConnection(Conn.get());
  Unbound->Execute();
  EXPECT_EQ(Ids(), std::vector<std::string>({"1", "3"}));
}

TEST_F(DAScriptTest, ExecuteFileUtf8WithMarkAndAnsiRunTheSame) {
  TAnsiCodePageScope Page(1252);
  const std::string Body = "INSERT INTO t VALUES (1, 'caf\xE9');";
  const std::string Utf8 = "\xEF\xBB\xBF"
                           "INSERT INTO t VALUES (1, 'caf\xC3\xA9');";
  std::vector<std::string> Results;
  for (const std::string& Bytes : {Utf8, Body}) {
    Run(u"DELETE FROM t");
    const String File = Dir.File(u"script.sql");
    {
      TFileStream Out(File, fmCreate);
      Out.WriteBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
    }
    Script->ExecuteFile(File);
    const std::vector<std::string> Got = Rows(u"SELECT name FROM t");
    ASSERT_EQ(Got.size(), 1u);
    Results.push_back(Got[0]);
  }
  EXPECT_EQ(Results[0], "caf\xC3\xA9");
  EXPECT_EQ(Results[1], Results[0]);
}

// A second thread breaks the run while statement 3 executes: the run stops
// after it.
TEST_F(DAScriptTest, BreakExecFromAnotherThread) {
  String Text;
  for (int I = 1; I <= 10; ++I)
    Text += u"INSERT INTO t VALUES (" + IntToStr(I) + u", 'x');\r\n";
  Script->SQL()->SetText(Text);
  std::thread Breaker;
  Script->SetBeforeExecute([&](TObject*, String& SQL, bool&) {
    if (SQL.find(u"(3,") == String::npos)
      return;
    Breaker = std::thread([this] { Script->BreakExec(); });
    // The break waits for this statement; its request is already made.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EventWaitMs);
    while (!Script->BreakRequested() && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::yield();
  });
  Script->Execute();
  Breaker.join();
  EXPECT_EQ(Ids(), std::vector<std::string>({"1", "2", "3"}));
  // The next run starts at the beginning.
  Script->SetBeforeExecute(nullptr);
  Run(u"DELETE FROM t");
  Script->Execute();
  EXPECT_EQ(Ids().size(), 10u);
}

TEST_F(DAScriptTest, BatchesStayBelow65535Characters) {
  auto Batch = MakeObject<TTestBatchScript>(nullptr);
  Batch->SetConnection(Conn.get());
  String Text;
  const String Padding(200, u'p');
  for (int I = 1; I <= 1000; ++I)
    Text += u"INSERT INTO t VALUES (" + IntToStr(I) + u", '" + Padding + u"');\r\n";
  Batch->SQL()->SetText(Text);
  std::vector<size_t> Lengths;
  TCustomDASQL* Command = TDAScriptUtils::GetCommand(Batch.get());
  Command->SetBeforeExecute([&](TObject*) { Lengths.push_back(Command->SQL()->Text().size()); });
  Batch->Execute();
  EXPECT_EQ(Rows(u"SELECT count(*) FROM t"), std::vector<std::string>({"1000"}));
  ASSERT_GT(Lengths.size(), 2u);
  for (size_t Length : Lengths)
    EXPECT_LT(Length, 0xFFFFu + 8); // the text, its last line break
  EXPECT_GT(Lengths[0], 0xFFFFu - 300);
}

TEST_F(DAScriptTest, ConnectionIsNotDefined) {
  auto Unbound = MakeObject<TTestScript>(nullptr);
  Unbound->SQL()->SetText(u"SELECT 1");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Unbound->Execute(); },
                                          LoadResString(SConnectionNotDefined));
}

} // namespace
} // namespace renovo
