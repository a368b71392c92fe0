// Fuzzes the script splitter as scripts and dumps use it: a script's lines
// split statement by statement, the collecting pass over the same lines, and
// a dump's restore from a stream holding the same text (UTF-8 or UTF-16 with
// its mark, or no mark). The splitter is the base one over the SQL lexer or
// the Oracle one (PL/SQL blocks, "/" lines, SQL*Plus commands); statements
// are recorded, never run.
//
// Input: a flags byte, then the script as UTF-8. Flags: bit 0 the Oracle
// splitter, bits 1-2 the stream's form (UTF-8 with mark, UTF-16 with mark,
// no mark), bits 3-4 the delimiter (";", "GO", "!!", "/"). Every path must
// hand on the same statements with the same positions, or fail with the same
// error; the only errors are the lexer's and an unclosed comment. Text the
// lines refuse as they are set (a character of no class) is only restored. Positions
// stay within the text and in order, and for the base splitter each
// statement's text is the text between its positions.
#include "oracle/provider/OraProviderInit.h"
#include "oracle/provider/OraScriptProcessorUni.h"
#include "rtl/Streams.h"
#include "tools/DADump.h"
#include "tools/DAScript.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "script splitter fuzzer: %s\n", What);
    std::abort();
  }
}

struct TRecord {
  String Text;
  int Type;
  bool Omit;
  int64_t StartPos, EndPos, StartLine, StartOffset, EndLine, EndOffset;
  bool operator==(const TRecord&) const = default;
};

std::vector<TRecord>& RecordsOf(TDAScript* Script);

// Records each statement handed on in its script's list (the collecting
// pass still collects).
template <class TBase>
class TRecorder : public TBase {
public:
  using TBase::TBase;
  void ExecuteStatement(const String& SQL, int StatementType, TDAParams* Params, bool& Abort,
                        bool& Omit) override {
    if (this->StatementsPopulating()) {
      TBase::ExecuteStatement(SQL, StatementType, Params, Abort, Omit);
      return;
    }
    Abort = false;
    TDAScript* S = this->Owner();
    RecordsOf(S).push_back({SQL, StatementType, Omit, S->StartPos(), S->EndPos(), S->StartLine(),
                            S->StartOffset(), S->EndLine(), S->EndOffset()});
    if (StatementType == stOraConnect) {
      // The connect string a CONNECT line carries.
      String User, Password, Server;
      TConnectMode Mode = cmNormal;
      try {
        ParseConnectString(SQL.substr(std::min<size_t>(SQL.size(), 8)), User, Password, Mode,
                           Server);
      } catch (const EOraScriptError&) {
      }
    }
  }
};

class TSqlProcessor : public TDAScriptProcessor {
public:
  using TDAScriptProcessor::TDAScriptProcessor;
  TSQLParserClass GetParserClass() override { return TSQLParser::StaticClass(); }
};

template <class TProcessor>
const TDAScriptProcessorClassDesc* RecorderClass(TClass Class) {
  static const TDAScriptProcessorClassDesc Desc = {
      Class, [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
        return std::make_unique<TRecorder<TProcessor>>(Owner);
      }};
  return &Desc;
}

// A script over the base or the Oracle splitter whose statements go into
// Records.
class TFuzzScript : public TDAScript {
public:
  TFuzzScript(bool Oracle, std::vector<TRecord>* Records)
      : TDAScript(nullptr), FOracle(Oracle), FRecords(Records) {}
  std::vector<TRecord>& Records() { return *FRecords; }

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    return FOracle ? RecorderClass<TUniOraScriptProcessor>(TUniOraScriptProcessor::StaticClass())
                   : RecorderClass<TSqlProcessor>(TDAScriptProcessor::StaticClass());
  }

private:
  bool FOracle;
  std::vector<TRecord>* FRecords; // the fuzz run's
};

std::vector<TRecord>& RecordsOf(TDAScript* Script) {
  return static_cast<TFuzzScript*>(Script)->Records();
}

// A dump that restores through a recording script.
class TFuzzDump : public TDADump {
public:
  TFuzzDump(bool Oracle, const String& Delimiter, std::vector<TRecord>* Records)
      : TDADump(nullptr), FOracle(Oracle), FDelimiter(Delimiter), FRecords(Records) {}

protected:
  TObjectPtr<TDAScript> CreateScript() override {
    auto Script = MakeObject<TFuzzScript>(FOracle, FRecords);
    Script->SetDelimiter(FDelimiter);
    return Script;
  }

private:
  bool FOracle;
  String FDelimiter;
  std::vector<TRecord>* FRecords; // the fuzz run's
};

// Runs Body; the text of the error it raised (empty for none). Only the
// lexer's errors and an unclosed comment may come out.
template <class F>
String ErrorOf(F&& Body) {
  try {
    Body();
  } catch (const EParserError& E) {
    return E.Message();
  } catch (const EDatabaseError& E) {
    Check(E.Message().rfind(u"Comment not closed:", 0) == 0, "an unexpected database error");
    return E.Message();
  }
  return String();
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleProviderLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  const uint8_t Flags = Data[0];
  const bool Oracle = Flags & 1;
  const int Form = (Flags >> 1) & 3;
  static const char16_t* const Delimiters[] = {u";", u"GO", u"!!", u"/"};
  const String Delimiter = Delimiters[(Flags >> 3) & 3];

  // The lines path: the script's lines, one statement at a time. Setting
  // them scans the text for macros, which refuses a character the lexer
  // knows no class of; the stream then only has to end in an allowed way.
  std::vector<TRecord> FromLines;
  auto Script = MakeObject<TFuzzScript>(Oracle, &FromLines);
  Script->SetDelimiter(Delimiter);
  const String SetError = ErrorOf([&] {
    Script->SQL()->SetText(
        Utf8ToString(std::string_view(reinterpret_cast<const char*>(Data) + 1, Size - 1)));
  });
  const bool Refused = !SetError.empty();
  const String LinesError = Refused ? SetError : ErrorOf([&] {
    while (Script->ExecuteNext()) {
    }
  });
  // The text the splitter read: the lines joined, right-trimmed.
  String Text = Script->SQL()->Text();
  while (!Text.empty() && Text.back() <= u' ')
    Text.pop_back();
  const auto Length = static_cast<int64_t>(Text.size());
  int64_t LastEnd = -1;
  for (const TRecord& R : FromLines) {
    Check(R.StartPos >= 0 && R.StartPos <= Length && R.EndPos < Length,
          "a position beyond the text");
    if (R.Text.empty())
      continue; // a provider's end rule may hand on an empty statement
    Check(R.StartPos > LastEnd && R.EndPos >= R.StartPos, "statements out of order");
    LastEnd = R.EndPos;
    if (!Oracle)
      Check(Text.substr(static_cast<size_t>(R.StartPos),
                        static_cast<size_t>(R.EndPos - R.StartPos + 1)) == R.Text,
            "a statement's text is not the text between its positions");
  }

  // The collecting pass over the same lines: the same statements.
  if (!Refused) {
    std::vector<TRecord> Unused;
    auto Collector = MakeObject<TFuzzScript>(Oracle, &Unused);
    Collector->SetDelimiter(Delimiter);
    Collector->SQL()->Assign(Script->SQL());
    TDAStatements* List = nullptr;
    const String CollectError = ErrorOf([&] { List = Collector->Statements(); });
    Check(CollectError == LinesError, "the collecting pass fails apart");
    if (List) {
      Check(List->Count() == static_cast<int>(FromLines.size()),
            "the collecting pass counts apart");
      for (int I = 0; I < List->Count() && I < static_cast<int>(FromLines.size()); ++I) {
        const TDAStatement* S = List->Items(I);
        const TRecord& R = FromLines[static_cast<size_t>(I)];
        Check(S->StatementType() == R.Type && S->StartPos() == R.StartPos &&
                  S->EndPos() == R.EndPos && S->StartLine() == R.StartLine &&
                  S->EndLine() == R.EndLine && S->StartOffset() == R.StartOffset &&
                  S->EndOffset() == R.EndOffset,
              "the collecting pass places a statement apart");
      }
    }
  }

  // The dump's restore from a stream of the same text.
  if (Form == 2 && !Text.empty() && Text[0] == u'\xFEFF')
    return 0; // the character would read as the mark
  TMemoryStream Stream;
  if (Form == 1) {
    Stream.WriteBuffer("\xFF\xFE", 2);
    if (!Text.empty())
      Stream.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size() * 2));
  } else {
    if (Form == 0)
      Stream.WriteBuffer("\xEF\xBB\xBF", 3);
    const std::string Utf8 = StringToUtf8(Text);
    if (!Utf8.empty())
      Stream.WriteBuffer(Utf8.data(), static_cast<int32_t>(Utf8.size()));
  }
  std::vector<TRecord> FromStream;
  auto Dump = MakeObject<TFuzzDump>(Oracle, Delimiter, &FromStream);
  std::vector<int> Progress;
  Dump->SetOnRestoreProgress([&](TObject*, int Percent) { Progress.push_back(Percent); });
  const String StreamError = ErrorOf([&] { Dump->RestoreFromStream(&Stream); });
  if (Refused)
    return 0; // the lines' scan also saw what the right trim cuts off

  Check(StreamError == LinesError, "the stream and the lines fail apart");
  if (FromStream != FromLines) {
    for (const auto* List : {&FromLines, &FromStream}) {
      std::fprintf(stderr, "%s:\n", List == &FromLines ? "lines" : "stream");
      for (const TRecord& R : *List)
        std::fprintf(stderr, "  [%d%s %lld-%lld %lld:%lld-%lld:%lld] \"%s\"\n", R.Type,
                     R.Omit ? " omitted" : "", static_cast<long long>(R.StartPos),
                     static_cast<long long>(R.EndPos), static_cast<long long>(R.StartLine),
                     static_cast<long long>(R.StartOffset), static_cast<long long>(R.EndLine),
                     static_cast<long long>(R.EndOffset), StringToUtf8(R.Text).c_str());
    }
    Check(false, "the stream and the lines give other statements");
  }
  for (size_t I = 0; I < Progress.size(); ++I)
    Check(Progress[I] >= 0 && Progress[I] <= 100 && (I == 0 || Progress[I] >= Progress[I - 1]),
          "restore progress out of order");
  return 0;
}
