// tests/agent/AgentLockTests.h - runs of the agent program started together in
// one installation update it one at a time, and a run killed while it holds
// the installation's lock leaves it unlocked. Included by the end-to-end test
// file of each OS, which starts, waits for and kills the program.
#pragma once

#include "platform/Files.h"
#include "platform/Process.h"
#include "testing/AgentHold.h"
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace renovo {

// Starts the agent program at Path without arguments; an id for the two below.
intptr_t StartAgent(const String& Path);
// Waits for the program to end: its exit code (any code when it was killed).
int WaitForAgent(intptr_t Id);
void KillAgent(intptr_t Id);
// Makes a FIFO at Path; false where the system has none in its folders.
bool MakeFifo(const String& Path);

namespace {

// An installation of the fake agent program, "Quillon.exe" recorded at
// version 1.0, and the fake database publishing 2.0.
struct TInstallation {
  TInstallation() : Dir(Site.File(u"app dir")), Agent(PathJoin(Dir, u"renovo.exe")) {
    std::filesystem::create_directory(std::filesystem::path(Dir));
    EXPECT_EQ(FileSystem().CopyFile(Utf8ToString(TestPath("FakeAgent")), Agent, true), 0);
    WriteFileBytes(Db.File(u"verinfo"), "2.0");
    WriteFileBytes(Db.File(u"bfile"), NewExe);
    SetTestEnv("RENOVO_FAKE_DB", Db.NativePath().c_str());
    Reset();
  }
  ~TInstallation() { UnsetTestEnv("RENOVO_FAKE_DB"); }

  // The old program installed and recorded, no backup, no download.
  void Reset() const {
    WriteFileBytes(Path(u"Quillon.exe"), OldExe);
    WriteFileBytes(Path(u"config.ini"), "[Version]\nAPP_VERSION=1.0\n");
    FileSystem().DeleteFile(Path(u"Quillon.exe.bak"));
  }
  String Path(const String& Name) const { return PathJoin(Dir, Name); }
  std::string Read(const String& Name) const {
    return FileSystem().FileExists(Path(Name)) ? ReadFileBytes(Path(Name)) : "none";
  }
  // The new program in place, the old one as the backup, the version
  // recorded, no download left.
  void ExpectUpdated() const {
    EXPECT_EQ(Read(u"Quillon.exe"), NewExe);
    EXPECT_EQ(Read(u"Quillon.exe.bak"), OldExe);
    EXPECT_EQ(Read(u"Quillon.exe.new"), "none");
    const std::string Ini = Read(u"config.ini");
    EXPECT_TRUE(Ini.find("APP_VERSION=2.0\n") != std::string::npos ||
                Ini.find("APP_VERSION=2.0\r\n") != std::string::npos)
        << Ini;
  }

  // Scripts that end at once where they can run; not programs on Windows,
  // where starting them fails, which the agent does not look at.
  const std::string OldExe = "#!/bin/sh\n# old\nexit 0\n";
  const std::string NewExe = "#!/bin/sh\n# new\nexit 0\n" + std::string(100000, '#');
  TTempDir Site, Db;
  const String Dir, Agent;
};

// The semaphores through which the runs of one test report how they meet the
// installation's lock (THoldingFileSystem), under names of their own.
struct THoldProbe {
  THoldProbe()
      : Prefix("hold-" + std::to_string(ProcessServices().ProcessId()) + "-" +
               std::to_string(++Count)),
        Held(Prefix + "-held"), Busy(Prefix + "-busy"), Go(Prefix + "-go") {
    SetTestEnv(AgentHoldVariable, Prefix.c_str());
  }
  ~THoldProbe() {
    UnsetTestEnv(AgentHoldVariable);
    for (const char* Name : {"-held", "-busy", "-go"})
      TNamedSemaphore::Remove(Prefix + Name);
  }
  THoldProbe(const THoldProbe&) = delete;
  THoldProbe& operator=(const THoldProbe&) = delete;

  static inline int Count = 0;
  const std::string Prefix;
  TNamedSemaphore Held, Busy, Go;
};

// Runs started together in one installation, round after round: the first to
// take the lock is held there, inside the file work, until every other run
// has found the installation locked, so that they all overlap. Every round
// the new program is in place with the old one as its backup and the version
// recorded; one run replaced it, and every other one, deciding once it got
// the lock, found it current.
TEST(AgentLockTest, RunsStartedTogetherUpdateOneAtATime) {
  TInstallation App;
  for (const int Runs : {2, 3}) {
    for (int Round = 1; Round <= 8; ++Round) {
      SCOPED_TRACE(testing::Message() << Runs << " runs, round " << Round);
      App.Reset();
      THoldProbe Probe;
      std::vector<intptr_t> Ids;
      for (int I = 0; I < Runs; ++I)
        Ids.push_back(StartAgent(App.Agent));
      const bool Held = Probe.Held.Wait(EventWaitMs);
      int Busy = 0;
      while (Busy < Runs - 1 && Probe.Busy.Wait(EventWaitMs))
        ++Busy;
      for (int I = 0; I < Runs; ++I)
        Probe.Go.Post(); // one is waited for; the rest let a failed round end
      std::vector<int> Codes;
      for (intptr_t Id : Ids)
        Codes.push_back(WaitForAgent(Id));
      ASSERT_TRUE(Held) << "no run took the lock";
      ASSERT_EQ(Busy, Runs - 1) << "runs that found the installation locked";
      std::sort(Codes.begin(), Codes.end());
      std::vector<int> Expected(Runs, 0);
      Expected.back() = 1;
      EXPECT_EQ(Codes, Expected);
      App.ExpectUpdated();
    }
  }
  EXPECT_EQ(App.Read(u"Quillon.exe.lock"), ""); // stays, empty
}

// A run killed while it holds the installation's lock: the system drops the
// lock with the process, the program is as it was, and the next run updates.
TEST(AgentLockTest, ARunKilledHoldingTheLockLeavesTheInstallationUnlocked) {
  TInstallation App;
  {
    THoldProbe Probe;
    const intptr_t Holder = StartAgent(App.Agent);
    ASSERT_TRUE(Probe.Held.Wait(EventWaitMs));
    KillAgent(Holder);
    WaitForAgent(Holder);
  }
  EXPECT_EQ(App.Read(u"Quillon.exe"), App.OldExe);
  EXPECT_EQ(App.Read(u"Quillon.exe.lock"), "");
  EXPECT_EQ(WaitForAgent(StartAgent(App.Agent)), 1);
  App.ExpectUpdated();
}

// A lock path that is no plain file is refused at once: the run fails with
// exit code 2 before it downloads anything, leaves the installation as it
// was and makes or changes nothing elsewhere. A symbolic link is not
// followed, whether it leads nowhere (the file it names would be made) or
// to a file elsewhere (that file would be locked in its place); a FIFO is
// not waited on for a writer (the run would hang until its deadline). Cases
// the system cannot make here are left out.
TEST(AgentLockTest, ALockPathThatIsNoPlainFileIsRefusedAtOnce) {
  namespace fs = std::filesystem;
  struct TCase {
    const char* Name;
    // Makes the lock path; Elsewhere is a path outside the installation.
    bool (*Make)(const String& Lock, const String& Elsewhere);
    bool ElsewhereExists; // the file outside is there before the run
  } Cases[] = {
      {"a dangling symbolic link",
       [](const String& Lock, const String& Elsewhere) {
         std::error_code Err;
         fs::create_symlink(fs::path(Elsewhere), fs::path(Lock), Err);
         return !Err;
       },
       false},
      {"a symbolic link to a file elsewhere",
       [](const String& Lock, const String& Elsewhere) {
         WriteFileBytes(Elsewhere, "kept");
         std::error_code Err;
         fs::create_symlink(fs::path(Elsewhere), fs::path(Lock), Err);
         return !Err;
       },
       true},
      {"a FIFO", [](const String& Lock, const String&) { return MakeFifo(Lock); }, false},
      {"a folder",
       [](const String& Lock, const String&) { return fs::create_directory(fs::path(Lock)); },
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TInstallation App;
    const String Lock = App.Path(u"Quillon.exe.lock");
    const String Elsewhere = App.Site.File(u"elsewhere.lock");
    if (!C.Make(Lock, Elsewhere)) {
      std::printf("[ skipped  ] %s: not made here\n", C.Name);
      continue;
    }
    const auto Kind = fs::symlink_status(fs::path(Lock)).type();
    {
      TWatchdog Hung(EventWaitMs, std::string("a run whose lock path is ") + C.Name);
      EXPECT_EQ(WaitForAgent(StartAgent(App.Agent)), 2);
    }
    EXPECT_EQ(App.Read(u"Quillon.exe"), App.OldExe);
    EXPECT_EQ(App.Read(u"Quillon.exe.new"), "none");
    EXPECT_EQ(App.Read(u"Quillon.exe.bak"), "none");
    EXPECT_NE(App.Read(u"config.ini").find("APP_VERSION=1.0"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(fs::path(Lock)).type(), Kind);
    if (C.ElsewhereExists) {
      EXPECT_EQ(ReadFileBytes(Elsewhere), "kept");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(Elsewhere))));
    }
  }
}

} // namespace
} // namespace renovo
