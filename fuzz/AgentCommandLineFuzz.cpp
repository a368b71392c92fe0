// Fuzzes the agent's outside input: its command line and the value of
// RENOVO_AGENT_TIMEOUTS, through the whole program on the universal
// components and the Oracle provider, against a server no socket reaches
// (every connect is refused, no name is looked up). Whatever the input, the
// run fails as a run whose server cannot be reached does: exit code 2,
// nothing started, no file written; the connection gets the server the
// command line gave (or the built-in one), and the provider's option table
// takes every bound the run sets, each a positive number of seconds.
//
// Input: a flags byte, then NUL-separated texts (UTF-8). Flag bit 0: the
// first text is the value of RENOVO_AGENT_TIMEOUTS (else the variable is not
// set). The other texts are the arguments after the program's name.
#include "agent/AgentInit.h"
#include "agent/Renovo.h"
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraProviderInit.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSockets.h"

namespace renovo {
namespace {

std::string Shown;

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "agent command line fuzzer: %s\n%s\n", What, Shown.c_str());
    std::abort();
  }
}

// The process as the run sees it: its file in the fuzzer's folder, the
// timeouts variable from the input, and programs it would start noted.
class TFakeProcess : public TProcessServices {
public:
  String ProgramPath;
  bool HasTimeouts = false;
  String Timeouts;
  int Started = 0;

  int StartProgram(const String&, int*) override {
    ++Started;
    return 0;
  }
  int ProgramFileName(String& Path) override {
    Path = ProgramPath;
    return 0;
  }
  bool EnvironmentVariable(const String& Name, String& Value) override {
    if (Name != u"RENOVO_AGENT_TIMEOUTS")
      return TProcessServices::EnvironmentVariable(Name, Value);
    Value = Timeouts;
    return HasTimeouts;
  }
  void HideConsole() override {}
  // The run's deadline in its first stage ends the process as the failed
  // run does; a slow machine may get there first.
  void EndProcess(int) override {}
};

// A network where every connect is refused.
class TNoServer : public TFuzzSockets {
public:
  int Connect(TSocketHandle, const TSockAddress&, int) override { return SockErrConnectionRefused; }
};

// What the run set on its connection and query.
struct TSettings {
  String Server;
  std::map<String, String> Options; // connection's and query's, by name
  bool Refused = false;             // an option raised
};

void SetOption(TSettings& S, const String& Name, const String& Value,
               const std::function<void()>& Set) {
  S.Options[Name] = Value;
  try {
    Set();
  } catch (...) {
    S.Refused = true;
    throw;
  }
}

class TNotedConnection : public TAgentConnection {
public:
  explicit TNotedConnection(TSettings& S) : FSettings(S) {}
  TUniAgentConnection Inner;

  void SetProviderName(const String& Value) override { Inner.SetProviderName(Value); }
  void SetServer(const String& Value) override {
    FSettings.Server = Value;
    Inner.SetServer(Value);
  }
  void SetUsername(const String& Value) override { Inner.SetUsername(Value); }
  void SetPassword(const String& Value) override { Inner.SetPassword(Value); }
  void SetLoginPrompt(bool Value) override { Inner.SetLoginPrompt(Value); }
  void SetAutoCommit(bool Value) override { Inner.SetAutoCommit(Value); }
  void SetSpecificOption(const String& Name, const String& Value) override {
    SetOption(FSettings, Name, Value, [&] { Inner.SetSpecificOption(Name, Value); });
  }
  void Connect() override { Inner.Connect(); }
  void Disconnect() override { Inner.Disconnect(); }
  bool Connected() override { return Inner.Connected(); }

private:
  TSettings& FSettings;
};

class TNotedQuery : public TAgentQuery {
public:
  explicit TNotedQuery(TSettings& S) : FSettings(S) {}
  TUniAgentQuery Inner;

  void SetConnection(TAgentConnection* Connection) override {
    Inner.SetConnection(&static_cast<TNotedConnection*>(Connection)->Inner);
  }
  void SetFetchRows(int Rows) override { Inner.SetFetchRows(Rows); }
  void SetSpecificOption(const String& Name, const String& Value) override {
    SetOption(FSettings, Name, Value, [&] { Inner.SetSpecificOption(Name, Value); });
  }
  void ClearSQL() override { Inner.ClearSQL(); }
  void AddSQL(const String& Line) override { Inner.AddSQL(Line); }
  void Open() override { Inner.Open(); }
  void Close() override { Inner.Close(); }
  bool Eof() override { return Inner.Eof(); }
  String FieldAsString(const String& FieldName) override { return Inner.FieldAsString(FieldName); }
  std::unique_ptr<TStream> CreateBlobStream(const String& FieldName) override {
    return Inner.CreateBlobStream(FieldName);
  }

private:
  TSettings& FSettings;
};

class TNotedDatabase : public TAgentDatabase {
public:
  TSettings Settings;
  std::unique_ptr<TAgentConnection> CreateConnection() override {
    return std::make_unique<TNotedConnection>(Settings);
  }
  std::unique_ptr<TAgentQuery> CreateQuery() override {
    return std::make_unique<TNotedQuery>(Settings);
  }
};

String AgentFolder;

// The names of the folder's entries, sorted.
std::vector<String> Entries() {
  std::vector<TFindEntry> Found;
  FileSystem().FindFiles(AgentFolder + u"/*", Found);
  std::vector<String> Names;
  for (const TFindEntry& E : Found)
    Names.push_back(E.Name);
  return Names;
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&AgentLibrary, &OracleProviderLibrary, &OracleDirectLibrary});
  // A folder of its own with the installed version recorded, so that the
  // run reads it and writes nothing.
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() /
      ("renovo-agent-fuzz-" + std::to_string(ProcessServices().ProcessId()));
  std::filesystem::create_directories(Folder);
  std::ofstream(Folder / "config.ini", std::ios::binary) << "[Version]\r\nAPP_VERSION=1.0.0.1\r\n";
  AgentFolder = Utf8ToString(Folder.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 2048)
    return 0;
  const uint8_t Flags = Data[0];
  std::vector<String> Texts;
  const char* const Bytes = reinterpret_cast<const char*>(Data + 1);
  const size_t Length = Size - 1;
  for (size_t From = 0; From <= Length;) {
    const void* Nul = std::memchr(Bytes + From, 0, Length - From);
    const size_t To = Nul ? static_cast<size_t>(static_cast<const char*>(Nul) - Bytes) : Length;
    Texts.push_back(Utf8ToString(std::string(Bytes + From, To - From)));
    From = To + 1;
  }
  TFakeProcess Process;
  Process.ProgramPath = AgentFolder + u"/renovo";
  std::vector<String> Args = {Process.ProgramPath};
  size_t First = 0;
  if (Flags & 1) {
    Process.HasTimeouts = true;
    Process.Timeouts = Texts[0];
    First = 1;
  }
  Args.insert(Args.end(), Texts.begin() + static_cast<std::ptrdiff_t>(First), Texts.end());
  Shown.clear();
  for (const String& A : Args)
    Shown += "[" + StringToUtf8(A) + "]";
  if (Process.HasTimeouts)
    Shown += " RENOVO_AGENT_TIMEOUTS=[" + StringToUtf8(Process.Timeouts) + "]";

  TNoServer Network;
  auto RestoreNetwork =
      ScopeExit([Previous = SetSocketServices(&Network)] { SetSocketServices(Previous); });
  auto RestoreProcess =
      ScopeExit([Previous = SetProcessServices(&Process)] { SetProcessServices(Previous); });
  TNotedDatabase Database;
  const std::vector<String> Before = Entries();
  const int ExitCode = ProgramMain(Args, Database);
  const TAgentTimeouts Timeouts = AgentTimeouts();

  Check(ExitCode == ecFailed, "a run without a server that did not fail");
  Check(Process.Started == 0, "a program started");
  Check(Entries() == Before, "the folder changed");
  // The server of the command line: the value after the last --server.
  String Server;
  for (size_t I = 1; I + 1 < Args.size(); ++I) {
    if (SameText(Args[I], u"--server"))
      Server = Args[I + 1];
    if (SameText(Args[I], u"--server") || SameText(Args[I], u"--user") ||
        SameText(Args[I], u"--pass"))
      ++I;
  }
  Check(CmdServer == Server, "another server read");
  Check(Database.Settings.Server == (Server.empty() ? String(DefaultServer) : Server),
        "another server used");
  Check(!Database.Settings.Refused, "an option refused");
  Check(Timeouts.Connect > 0 && Timeouts.Call > 0 && Timeouts.Run > 0, "a bound not positive");
  Check(Database.Settings.Options[u"Oracle.ConnectionTimeout"] == IntToStr(Timeouts.Connect),
        "another connect time-out");
  // The call time-out bounds silence on the agent's own watch; the
  // library's command time-out, a bound on the whole call, stays unset.
  Check(Database.Settings.Options.count(u"Oracle.CommandTimeout") == 0, "a command time-out set");
  return 0;
}
