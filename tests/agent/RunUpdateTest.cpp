// Tests of one update run: its outcomes, the failure table, the swap's crash
// safety and the installed version taken from the version resource.
#include "agent/uRenovoCore.h"
#include "rtl/IniFiles.h"
#include "testing/AgentFake.h"
#include "testing/FaultyFileSystem.h"
#include "testing/PeFixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "tests/agent/AgentTestSupport.h"

namespace renovo {
namespace {

const std::string OldExe = "old executable, complete";
const std::string NewExe(100000, 'N'); // several copy buffers long

std::string IniVersion(const TAgentSite& Site) {
  return StringToUtf8(TIniFile(Site.Ini()).ReadString(u"Version", u"APP_VERSION", u"<none>"));
}

// The two sites most rows start from: the published version installed
// already, or an older one installed.
void Current(TAgentSite& S) {
  S.Install(OldExe, "1.0");
  S.Publish("1.0", NewExe);
}

void Newer(TAgentSite& S) {
  S.Install(OldExe, "1.0");
  S.Publish("2.0", NewExe);
}

TEST(RunUpdateTest, ConfiguresTheConnectionAndQueryAsGiven) {
  TAgentSite Site;
  Current(Site);
  EXPECT_EQ(Site.Run(), ecCurrent);
  EXPECT_TRUE(Site.Process.ConsoleHidden);
  const std::vector<std::string> Expected = {
      "SetProviderName(Oracle)",
      "SetServer(localhost:1521/QUILLON)",
      "SetUsername(QUILL)",
      "SetPassword(KWV)",
      "SetLoginPrompt(False)",
      "SetAutoCommit(False)",
      "Connection.SetSpecificOption(Oracle.Direct=True)",
      "Connection.SetSpecificOption(Oracle.CharLength=2)",
      "Connection.SetSpecificOption(Oracle.Charset=KO16KSC5601)",
      "Connection.SetSpecificOption(Oracle.DateFormat=YYYY-MM-DD)",
      "Connection.SetSpecificOption(Oracle.DateLanguage=KOREAN)",
      "Connection.SetSpecificOption(Oracle.ConnectionTimeout=30)",
      "SetConnection",
      "SetFetchRows(1)",
      "Query.SetSpecificOption(Oracle.FetchAll=True)",
      "Connect",
      "Open(SELECT verinfo FROM appinfo WHERE gu = '2')",
      "FieldAsString(verinfo)",
      "Close",
      "Disconnect",
  };
  EXPECT_EQ(Site.Db.Log, Expected);

  // Options given replace the defaults; an empty value and an option without
  // its value leave them. The tests' value of the bounds replaces those it
  // names with a positive number; the call time-out and the deadline are
  // the run's own, and reach no setting.
  struct Case {
    std::vector<String> Options;
    const char16_t* Timeouts; // nullptr: not set
    std::vector<std::string> Logged;
    int Call, Run; // the bounds the run takes
  };
  const Case Cases[] = {
      {{u"--server", u"db:1521/S", u"--user", u"U", u"--pass", u"secret"},
       nullptr,
       {"SetServer(db:1521/S)", "SetUsername(U)", "SetPassword(secret)"},
       120,
       900},
      {{u"--pass", u"", u"--user"}, nullptr, {"SetPassword(KWV)", "SetUsername(QUILL)"}, 120, 900},
      {{},
       u"call=7, connect=5",
       {"Connection.SetSpecificOption(Oracle.ConnectionTimeout=5)"},
       7,
       900},
      {{},
       u"connect=0,call=x,run,bogus=3,CALL=9,run=11",
       {"Connection.SetSpecificOption(Oracle.ConnectionTimeout=30)"},
       9,
       11},
  };
  for (const Case& C : Cases) {
    TAgentSite Given;
    Current(Given);
    if (C.Timeouts)
      Given.Process.Environment[u"RENOVO_AGENT_TIMEOUTS"] = C.Timeouts;
    Given.Run(C.Options);
    for (const std::string& Line : C.Logged)
      EXPECT_TRUE(Given.Db.Logged(Line)) << Line;
    EXPECT_FALSE(Given.Db.Logged("Query.SetSpecificOption(Oracle.CommandTimeout"));
    const TAgentTimeouts Taken = AgentTimeouts();
    EXPECT_EQ(Taken.Call, C.Call);
    EXPECT_EQ(Taken.Run, C.Run);
  }
}

// One row of the failure table: how the run is set up and what it must leave.
struct TOutcomeCase {
  const char* Name;
  void (*Setup)(TAgentSite& Site, TFaultyFileSystem& Fs);
  int ExitCode;
  bool Started;
  const char* Exe;    // expected managed executable: "old", "new" or "none"
  const char* Temp;   // expected temporary file: "none" or "new"
  const char* Backup; // expected backup: "none", "old" or "stale"
  const char* Ini;    // expected APP_VERSION
};

const TOutcomeCase OutcomeCases[] = {
    {"versions equal: nothing replaced, program started",
     [](TAgentSite& S, TFaultyFileSystem&) { Current(S); }, ecCurrent, true, "old", "none", "none",
     "1.0"},
    {"versions differ: replaced with a backup", [](TAgentSite& S, TFaultyFileSystem&) { Newer(S); },
     ecReplaced, true, "new", "none", "old", "2.0"},
    {"differs only by a trailing blank: replaced",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(OldExe, "1.0");
       S.Publish("1.0 ", NewExe);
     },
     ecReplaced, true, "new", "none", "old", "1.0 "},
    {"differs only by letter case: replaced",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(OldExe, "1.0a");
       S.Publish("1.0A", NewExe);
     },
     ecReplaced, true, "new", "none", "old", "1.0A"},
    {"installed version empty: downloaded even when equal",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Write(S.Exe(), OldExe);
       S.Publish("1.0", NewExe);
     },
     ecReplaced, true, "new", "none", "old", "1.0"},
    {"executable missing but versions equal: downloaded, no backup",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Write(S.Ini(), "[Version]\nAPP_VERSION=1.0\n");
       S.Publish("1.0", NewExe);
     },
     ecReplaced, true, "new", "none", "none", "1.0"},
    {"stale temporary and backup files are replaced",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Write(S.Temp(), "stale download that is much longer than the new one" + NewExe);
       S.Write(S.Backup(), "stale");
     },
     ecReplaced, true, "new", "none", "old", "2.0"},
    {"ini file cannot be read: no database work, nothing started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foOpen, 1, EACCES);
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"a specific option is refused: nothing started",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.FailOn = {"Connection.SetSpecificOption(Oracle.Charset"};
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"the provider is refused",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.FailOn = {"SetProviderName"};
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"connecting fails",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.FailOn = {"Connect"};
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"opening the version query fails",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.FailOn = {"Open(SELECT verinfo"};
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"reading verinfo fails",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.FailOn = {"FieldAsString"};
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"no row",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.HasRow = false;
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"empty verinfo",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.VerInfo = u"";
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"null verinfo",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Current(S);
       S.Db.VerInfo.reset();
     },
     ecFailed, false, "old", "none", "none", "1.0"},
    {"no bfile row: old program started",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Db.HasBlobRow = false;
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"reconnecting for the download fails: temporary file deleted",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Write(S.Temp(), "stale");
       S.Db.FailOn = {"Connect#2"};
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"opening the download query fails",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Db.FailOn = {"Open(SELECT bfile"};
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"creating the blob stream fails",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Db.FailOn = {"CreateBlobStream"};
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"writing the temporary file fails",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foWrite, 3, ENOSPC); // the first rewrites the ini file as a check
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"creating the temporary file fails",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       // The ini file is read three times (the installed version, again once
       // the installation is locked, the check), then its copy is created
       // (the check).
       Fs.FailCall(foOpen, 5, EACCES);
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"a null BLOB is not a download",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(OldExe, "1.0");
       S.Publish("2.0", "");
       S.Db.BFile.reset();
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"an empty BLOB is not a download",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(OldExe, "1.0");
       S.Publish("2.0", "");
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"fewer bytes than the blob reported",
     [](TAgentSite& S, TFaultyFileSystem&) {
       Newer(S);
       S.Db.BlobSizeSurplus = 1;
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"flushing the download fails before anything is moved",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foFlush, 2, EIO); // the first is the ini file's check
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"syncing the directory fails before anything is moved",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foSyncDirectory, 2, EIO); // the first is the ini file's check
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"the temporary file is gone after the copy: nothing moved, stale backup kept",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       S.Write(S.Backup(), "stale");
       Fs.RemoveAfterClose(S.Temp());
     },
     ecFailed, true, "old", "none", "stale", "1.0"},
    {"the old executable cannot be backed up: download kept",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foCopy, 1, EACCES);
     },
     ecFailed, true, "old", "new", "none", "1.0"},
    {"a stale backup that cannot be deleted stays, and so does the old executable",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       S.Write(S.Backup(), "stale");
       Fs.FailCall(foDelete, 1, EACCES);
     },
     ecFailed, true, "old", "new", "stale", "1.0"},
    {"the new file cannot be put in place: old one kept, its backup gone, download kept",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foReplace, 2, EACCES); // the first is the ini file's check
     },
     ecFailed, true, "old", "new", "none", "1.0"},
    {"the new file cannot be put in place nor the backup deleted: old one started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailAt(2, EACCES, FileOpBit(foReplace) | FileOpBit(foDelete), /*Persistent=*/true);
     },
     ecFailed, true, "old", "new", "old", "1.0"},
    {"a stale backup is never put in place",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       S.Write(S.Ini(), "[Version]\nAPP_VERSION=1.0\n");
       S.Write(S.Backup(), "stale");
       S.Publish("2.0", NewExe);
       Fs.FailCall(foReplace, 2, EACCES);
     },
     ecFailed, false, "none", "new", "stale", "1.0"},
    {"the swap succeeded but the ini file cannot be written: not started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       // The first is the ini file's check, the second puts the new executable
       // in place.
       Fs.FailCall(foReplace, 3, ENOSPC);
     },
     ecFailed, false, "new", "none", "old", "1.0"},
    {"the backup's directory cannot be synced: nothing moved, the backup gone, download kept",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foSyncDirectory, 3, EIO); // the ini file's check, the download's
     },
     ecFailed, true, "old", "new", "none", "1.0"},
    {"the ini file cannot be rewritten: nothing downloaded, old program started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foReplace, 1, EACCES);
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"a published version with a line break: nothing downloaded, old program started",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(OldExe, "1.0");
       S.Publish("2.0\nX", NewExe);
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"the download is the installed program (an earlier run did not record it): recorded",
     [](TAgentSite& S, TFaultyFileSystem&) {
       S.Install(NewExe, "1.0");
       S.Write(S.Backup(), OldExe);
       S.Publish("2.0", NewExe);
     },
     ecReplaced, true, "new", "none", "old", "2.0"},
};

std::string Describe(const TAgentSite& Site, const String& Path) {
  if (!Site.Exists(Path))
    return "none";
  const std::string Bytes = Site.Read(Path);
  return Bytes == OldExe ? "old" : Bytes == NewExe ? "new" : Bytes == "stale" ? "stale" : "other";
}

TEST(RunUpdateTest, OutcomeTable) {
  for (const TOutcomeCase& C : OutcomeCases) {
    SCOPED_TRACE(C.Name);
    TAgentSite Site;
    int ExitCode;
    {
      TFaultyFileSystem Fs;
      C.Setup(Site, Fs);
      ExitCode = Site.Run();
    }
    EXPECT_EQ(ExitCode, C.ExitCode);
    EXPECT_EQ(Site.Started(), C.Started);
    if (Site.Started()) {
      EXPECT_EQ(Site.Process.Started.front(), Site.Exe());
    }
    EXPECT_EQ(Describe(Site, Site.Exe()), C.Exe);
    EXPECT_EQ(Describe(Site, Site.Temp()), C.Temp);
    EXPECT_EQ(Describe(Site, Site.Backup()), C.Backup);
    EXPECT_EQ(IniVersion(Site), C.Ini);
    EXPECT_TRUE(Site.Process.Ended.empty()); // no deadline came
  }
}

TEST(RunUpdateTest, RemoteVersionDisconnectsOnEveryPath) {
  struct Case {
    const char* FailOn;            // "" for none
    std::vector<std::string> Tail; // the log from the version query's Open on
  };
  const Case Cases[] = {
      {"",
       {"Open(SELECT verinfo FROM appinfo WHERE gu = '2')", "FieldAsString(verinfo)", "Close",
        "Disconnect"}},
      {"FieldAsString",
       {"Open(SELECT verinfo FROM appinfo WHERE gu = '2')", "FieldAsString(verinfo)", "Close",
        "Disconnect"}},
      {"Open(SELECT verinfo", {"Open(SELECT verinfo FROM appinfo WHERE gu = '2')", "Disconnect"}},
      // A failing Close still disconnects, and its error is the one raised.
      {"Close",
       {"Open(SELECT verinfo FROM appinfo WHERE gu = '2')", "FieldAsString(verinfo)", "Close",
        "Disconnect"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.FailOn);
    TFakeAgentDatabase Db;
    Db.VerInfo = u"2.0";
    if (*C.FailOn)
      Db.FailOn = {C.FailOn};
    auto Connection = Db.CreateConnection();
    auto Query = Db.CreateQuery();
    if (*C.FailOn)
      EXPECT_THROW(GetRemoteVersion(*Connection, *Query), Exception);
    else
      EXPECT_EQ(GetRemoteVersion(*Connection, *Query), u"2.0");
    EXPECT_FALSE(Db.Connected);
    const auto Open = std::find(Db.Log.begin(), Db.Log.end(), C.Tail.front());
    EXPECT_EQ(std::vector<std::string>(Open, Db.Log.end()), C.Tail);
  }
}

// The download query is closed on every way out of the download, before
// the disconnect that follows a replacement.
TEST(RunUpdateTest, DownloadClosesTheQueryOnEveryPath) {
  const std::string Open = "Open(SELECT bfile FROM appinfo WHERE gu = '2')";
  const std::string Blob = "CreateBlobStream(bfile)";
  struct Case {
    const char* Name;
    void (*Setup)(TAgentSite& Site, TFaultyFileSystem& Fs);
    int ExitCode;
    std::vector<std::string> Tail; // the log from the download query's Open on
  };
  const Case Cases[] = {
      {"replaced",
       [](TAgentSite&, TFaultyFileSystem&) {},
       ecReplaced,
       {Open, Blob, "Close", "Disconnect"}},
      {"no bfile row",
       [](TAgentSite& S, TFaultyFileSystem&) { S.Db.HasBlobRow = false; },
       ecFailed,
       {Open, "Close"}},
      {"the blob stream fails",
       [](TAgentSite& S, TFaultyFileSystem&) { S.Db.FailOn = {"CreateBlobStream"}; },
       ecFailed,
       {Open, Blob, "Close"}},
      {"writing the download fails",
       [](TAgentSite&, TFaultyFileSystem& Fs) { Fs.FailCall(foWrite, 3, ENOSPC); },
       ecFailed,
       {Open, Blob, "Close"}},
      {"the download is gone after the copy",
       [](TAgentSite& S, TFaultyFileSystem& Fs) { Fs.RemoveAfterClose(S.Temp()); },
       ecFailed,
       {Open, Blob, "Close"}},
      {"the old executable cannot be backed up",
       [](TAgentSite&, TFaultyFileSystem& Fs) { Fs.FailCall(foCopy, 1, EACCES); },
       ecFailed,
       {Open, Blob, "Close"}},
      {"the new file cannot be put in place",
       [](TAgentSite&, TFaultyFileSystem& Fs) { Fs.FailCall(foReplace, 2, EACCES); },
       ecFailed,
       {Open, Blob, "Close"}},
      // The rename is done: the run has replaced the program, but the failed
      // close leaves out the disconnect.
      {"closing fails after the swap",
       [](TAgentSite& S, TFaultyFileSystem&) { S.Db.FailOn = {"Close#2"}; },
       ecReplaced,
       {Open, Blob, "Close"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAgentSite Site;
    Newer(Site);
    {
      TFaultyFileSystem Fs;
      C.Setup(Site, Fs);
      EXPECT_EQ(Site.Run(), C.ExitCode);
    }
    const auto From = std::find(Site.Db.Log.begin(), Site.Db.Log.end(), Open);
    EXPECT_EQ(std::vector<std::string>(From, Site.Db.Log.end()), C.Tail);
  }
}

TEST(RunUpdateTest, ReplacedExecutableCanBeRun) {
  TAgentSite Site;
  Newer(Site);
  ASSERT_EQ(Site.Run(), ecReplaced);
  struct stat St;
  ASSERT_EQ(::stat(StringToUtf8(Site.Exe()).c_str(), &St), 0);
  EXPECT_NE(St.st_mode & S_IXUSR, 0u);
}

// Whatever single file operation fails, or every one from some point on (a
// full disk, or the agent killed there: nothing it does afterwards reaches the
// disk), the managed name holds a complete old or new executable, and a next
// run on a sound disk completes the update: the new program in place, the
// old one as the backup, the version recorded. The steps run from the check
// of the ini file through the swap to the version's write; a run that ends
// between the swap and that write leaves the new program in place, and the
// next one must not take it for the old one. Stale files of an earlier run
// bring their deletes into the loop.
TEST(RunUpdateTest, SwapIsCrashSafeAtEveryFailurePoint) {
  for (int Variant = 0; Variant < 4; ++Variant) {
    const bool Persistent = (Variant & 1) != 0;
    const bool Stale = (Variant & 2) != 0;
    for (int Step = 1;; ++Step) {
      SCOPED_TRACE(testing::Message()
                   << "fault at step " << Step << (Persistent ? " and after" : "")
                   << (Stale ? " with stale files" : ""));
      TAgentSite Site;
      Newer(Site);
      if (Stale) {
        Site.Write(Site.Temp(), "stale");
        Site.Write(Site.Backup(), "stale");
      }
      bool Failed;
      int ExitCode;
      {
        TFaultyFileSystem Fs;
        Fs.FailAt(Step, EIO, foChanges, Persistent);
        ExitCode = Site.Run();
        Failed = Fs.Failed();
      }
      const std::string Exe = Describe(Site, Site.Exe());
      EXPECT_TRUE(Exe == "old" || Exe == "new") << Exe;
      if (ExitCode == ecReplaced) {
        EXPECT_EQ(Exe, "new");
        EXPECT_EQ(IniVersion(Site), "2.0");
      }
      if (!Failed) {
        EXPECT_EQ(ExitCode, ecReplaced);
        EXPECT_GT(Step, 10); // the run has many steps; a loop that stops early tests nothing
        std::printf("[ faults   ] %s%s: %d failure points, each followed by a sound run\n",
                    Persistent ? "a step and every one after it" : "one step",
                    Stale ? ", stale files" : "", Step - 1);
        break;
      }
      // The next run finds whatever the failed one left and ends current or
      // replaced, with no download left behind.
      Site.Process.Started.clear();
      const int Next = Site.Run();
      EXPECT_TRUE(Next == ecCurrent || Next == ecReplaced) << Next;
      EXPECT_EQ(Describe(Site, Site.Exe()), "new");
      EXPECT_EQ(Describe(Site, Site.Backup()), "old");
      EXPECT_EQ(IniVersion(Site), "2.0");
      EXPECT_FALSE(Site.Exists(Site.Temp()));
      EXPECT_TRUE(Site.Started());
      ASSERT_LT(Step, 1000);
    }
  }
}

// A published version the ini file cannot store, or an ini file that cannot
// be rewritten, would fail the run only after the swap, and every later run
// would download and swap again. They are found before the download: exit
// code 2, nothing downloaded, the program, its backup and the ini file as
// they were, the old program started; a second run the same.
TEST(RunUpdateTest, RecordingIsCheckedBeforeAnythingIsDownloaded) {
  const std::string OlderBackup = "the program before the installed one";
  struct Case {
    const char* Name;
    const char* Published;
    bool IniIsDirectory;
    bool RewriteFails;
  };
  const Case Cases[] = {
      {"a line feed in the published version", "2.0\nbuild 7", false, false},
      {"a carriage return in the published version", "2.0\r", false, false},
      {"config.ini is a directory", "2.0", true, false},
      {"config.ini cannot be replaced", "2.0", false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAgentSite Site;
    Site.Install(OldExe, "1.0");
    Site.Write(Site.Backup(), OlderBackup);
    if (C.IniIsDirectory) {
      std::filesystem::remove(std::filesystem::path(Site.Ini()));
      ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(Site.Ini())));
    }
    const std::string Ini = C.IniIsDirectory ? "" : Site.Read(Site.Ini());
    Site.Publish(C.Published, NewExe);
    for (int Run = 1; Run <= 2; ++Run) {
      SCOPED_TRACE(Run);
      Site.Db.Log.clear();
      Site.Process.Started.clear();
      int ExitCode;
      {
        TFaultyFileSystem Fs;
        if (C.RewriteFails)
          Fs.FailAt(1, EACCES, FileOpBit(foReplace), /*Persistent=*/true);
        ExitCode = Site.Run();
      }
      EXPECT_EQ(ExitCode, ecFailed);
      EXPECT_FALSE(Site.Db.Logged("Open(SELECT bfile"));
      EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
      EXPECT_EQ(Site.Read(Site.Backup()), OlderBackup);
      EXPECT_FALSE(Site.Exists(Site.Temp()));
      if (!C.IniIsDirectory) {
        EXPECT_EQ(Site.Read(Site.Ini()), Ini);
      }
      EXPECT_FALSE(Site.Exists(Site.Ini() + u".tmp"));
      EXPECT_EQ(Site.Process.Started, std::vector<String>{Site.Exe()});
    }
  }
}

// The run's deadline while the run waits on the database (a call that never
// returns until the deadline ends the process; here the process services
// record the end and cut the call), or on the installation's lock that
// another run holds (here let go at the end), and the call time-out while
// a query's open hears nothing (the fake's reply never comes): exit code 2
// within the bound, the program as it was, started only when the published
// version had been read, and never twice.
TEST(RunUpdateTest, ABoundEndsARunThatWaitsOnTheDatabaseOrTheLock) {
  using namespace std::chrono;
  struct Case {
    const char* StallOn; // nullptr: the lock is held
    const char16_t* Timeouts;
    bool Started;
  };
  const Case Cases[] = {
      {"Connect", u"run=1", false},
      {"Open(SELECT verinfo", u"run=1", false},
      {nullptr, u"run=1", true},
      {"Connect#2", u"run=1", true}, // the download's connect
      {"Open(SELECT bfile", u"run=1", true},
      {"Open(SELECT verinfo", u"call=1,run=600", false},
      {"Open(SELECT bfile", u"call=1,run=600", true},
  };
  for (const Case& C : Cases) {
    const std::string Stall = (C.StallOn ? C.StallOn : "the installation's lock") +
                              std::string(" with ") + StringToUtf8(C.Timeouts);
    SCOPED_TRACE(Stall);
    TAgentSite Site;
    Newer(Site);
    Site.Process.Environment[u"RENOVO_AGENT_TIMEOUTS"] = C.Timeouts;
    TFileHandle Lock = InvalidFileHandle;
    if (C.StallOn) {
      Site.Db.StallOn = C.StallOn;
      Site.Process.OnEnd = [&] { Site.Db.Unstall(); };
    } else {
      ASSERT_EQ(FileSystem().LockFile(Site.Exe() + u".lock", false, Lock), 0);
      Site.Process.OnEnd = [&] { FileSystem().Close(Lock); };
    }
    const auto Begin = steady_clock::now();
    int ExitCode;
    {
      TWatchdog Hung(EventWaitMs, "a run stalled on " + Stall);
      ExitCode = Site.Run();
    }
    const auto Took = steady_clock::now() - Begin;
    std::printf("[ deadline ] stalled on %s: exit %d after %d ms (bound 1 s, within 6 s)\n",
                Stall.c_str(), ExitCode,
                static_cast<int>(duration_cast<milliseconds>(Took).count()));
    EXPECT_EQ(ExitCode, ecFailed);
    EXPECT_EQ(Site.Process.Ended, std::vector<int>{ecFailed});
    EXPECT_GE(Took, milliseconds(900));
    EXPECT_LT(Took, seconds(1 + 5)); // the bound and 5 s for a loaded machine
    EXPECT_EQ(Site.Process.Started.size(), C.Started ? 1u : 0u);
    EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_FALSE(Site.Exists(Site.Backup()));
    EXPECT_EQ(IniVersion(Site), "1.0");
  }
}

TEST(RunUpdateTest, InstalledVersionFromTheVersionResourceIsRecordedFirst) {
  TAgentSite Site;
  WritePeImage(Site.Exe()); // file version 1.2.0.15, no ini file
  Site.Publish("1.2.0.15", NewExe);
  Site.Db.FailOn = {"SetProviderName"}; // the first call that reaches the database
  EXPECT_EQ(Site.Run(), ecFailed);
  EXPECT_EQ(IniVersion(Site), "1.2.0.15"); // written before the database was asked
  EXPECT_EQ(Site.Db.Log, std::vector<std::string>{"SetProviderName(Oracle)"});

  TAgentSite Equal;
  WritePeImage(Equal.Exe());
  Equal.Publish("1.2.0.15", NewExe);
  EXPECT_EQ(Equal.Run(), ecCurrent);
  EXPECT_TRUE(Equal.Started());
  EXPECT_FALSE(Equal.Db.Logged("Open(SELECT bfile"));

  // The ini file cannot be read, or the version found cannot be written to
  // it: the run ends before any database work and starts nothing.
  struct Case {
    const char* Name;
    TFileOp Op;
    int Nth;
    bool WithIni;
  };
  const Case Cases[] = {
      {"reading the ini file", foOpen, 1, true},
      {"creating the new ini file", foOpen, 2, false}, // the first open reads the executable
      {"writing it", foWrite, 1, false},
      {"flushing it", foFlush, 1, false},
      {"closing it", foClose, 2, false},
      {"moving it into place", foReplace, 1, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAgentSite Failing;
    WritePeImage(Failing.Exe());
    const std::string Image = Failing.Read(Failing.Exe());
    if (C.WithIni)
      Failing.Write(Failing.Ini(), "[Other]\nA=1\n");
    Failing.Publish("2.0", NewExe);
    int ExitCode;
    {
      TFaultyFileSystem Fs;
      Fs.FailCall(C.Op, C.Nth, EACCES);
      ExitCode = Failing.Run();
      EXPECT_TRUE(Fs.Failed());
    }
    EXPECT_EQ(ExitCode, ecFailed);
    EXPECT_FALSE(Failing.Started());
    EXPECT_TRUE(Failing.Db.Log.empty());
    EXPECT_EQ(Failing.Read(Failing.Exe()), Image);
    if (C.WithIni) {
      EXPECT_EQ(Failing.Read(Failing.Ini()), "[Other]\nA=1\n");
    } else {
      EXPECT_FALSE(Failing.Exists(Failing.Ini()));
    }
    EXPECT_FALSE(Failing.Exists(Failing.Ini() + u".tmp"));
  }
}

} // namespace
} // namespace renovo
