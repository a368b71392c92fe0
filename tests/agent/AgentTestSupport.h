// tests/agent/AgentTestSupport.h - a process seam that records starts and an
// agent directory with the managed executable, the ini file and the fake
// database of one run.
#pragma once

#include "agent/Renovo.h"
#include "platform/Process.h"
#include "testing/AgentFake.h"
#include "testing/TestUtils.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace renovo {

// Answers the program's own path and records the programs started instead of
// starting them.
class TRecordingProcess : public TProcessServices {
public:
  explicit TRecordingProcess(String ProgramPath)
      : FProgramPath(std::move(ProgramPath)), FPrevious(SetProcessServices(this)) {}
  ~TRecordingProcess() override { SetProcessServices(FPrevious); }
  int ProgramFileName(String& Path) override {
    Path = FProgramPath;
    return 0;
  }
  int StartProgram(const String& Path, int*) override {
    Started.push_back(Path);
    return 0;
  }
  void HideConsole() override { ConsoleHidden = true; }
  bool EnvironmentVariable(const String& Name, String& Value) override {
    const auto Found = Environment.find(Name);
    if (Found == Environment.end())
      return TProcessServices::EnvironmentVariable(Name, Value);
    Value = Found->second;
    return true;
  }
  // Records the exit code and lets the process go on: OnEnd (when set) must
  // end what the run waits for.
  void EndProcess(int ExitCode) override {
    Ended.push_back(ExitCode);
    if (OnEnd)
      OnEnd();
  }

  std::vector<String> Started;
  bool ConsoleHidden = false;
  // Values that take the place of the process's environment.
  std::map<String, String> Environment;
  std::vector<int> Ended;
  std::function<void()> OnEnd;

private:
  String FProgramPath;
  TProcessServices* FPrevious;
};

// The agent's directory of one run.
class TAgentSite {
public:
  TAgentSite() : Process(Dir.File(u"renovo")) {}

  String Exe() const { return Dir.File(u"Quillon.exe"); }
  String Temp() const { return Exe() + u".new"; }
  String Backup() const { return Exe() + u".bak"; }
  String Ini() const { return Dir.File(u"config.ini"); }
  bool Exists(const String& Path) const;
  std::string Read(const String& Path) const { return ReadFileBytes(Path); }
  void Write(const String& Path, std::string_view Bytes) const { WriteFileBytes(Path, Bytes); }
  // An ini file recording Version as the installed version.
  void Install(std::string_view ExeBytes, std::string_view Version);
  // What the database publishes.
  void Publish(std::string_view Version, std::string_view Bytes);
  int Run(std::vector<String> Options = {});
  // A run on another database than the fake.
  int Run(TAgentDatabase& Database, std::vector<String> Options = {});
  bool Started() const { return !Process.Started.empty(); }

  TTempDir Dir;
  TRecordingProcess Process;
  TFakeAgentDatabase Db;
};

} // namespace renovo
