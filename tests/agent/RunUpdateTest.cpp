// Tests of one update run: its outcomes, the failure table, the swap's crash
// safety and the installed version taken from the version resource.
#include "agent/uRenovoCore.h"
#include "rtl/IniFiles.h"
#include "testing/AgentFake.h"
#include "testing/FaultyFileSystem.h"
#include "testing/PeFixture.h"

#include <algorithm>
#include <cerrno>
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
  // its value leave them.
  struct Case {
    std::vector<String> Options;
    std::vector<std::string> Logged;
  };
  const Case Cases[] = {
      {{u"--server", u"db:1521/S", u"--user", u"U", u"--pass", u"secret"},
       {"SetServer(db:1521/S)", "SetUsername(U)", "SetPassword(secret)"}},
      {{u"--pass", u"", u"--user"}, {"SetPassword(KWV)", "SetUsername(QUILL)"}},
  };
  for (const Case& C : Cases) {
    TAgentSite Given;
    Current(Given);
    Given.Run(C.Options);
    for (const std::string& Line : C.Logged)
      EXPECT_TRUE(Given.Db.Logged(Line)) << Line;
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
       Fs.FailCall(foWrite, 2, ENOSPC);
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"creating the temporary file fails",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foOpen, 2, EACCES); // the first open reads the ini file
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
       Fs.FailCall(foFlush, 1, EIO);
     },
     ecFailed, true, "old", "none", "none", "1.0"},
    {"syncing the directory fails before anything is moved",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foSyncDirectory, 1, EIO);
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
       Fs.FailCall(foReplace, 1, EACCES);
     },
     ecFailed, true, "old", "new", "none", "1.0"},
    {"the new file cannot be put in place nor the backup deleted: old one started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailAt(1, EACCES, FileOpBit(foReplace) | FileOpBit(foDelete), /*Persistent=*/true);
     },
     ecFailed, true, "old", "new", "old", "1.0"},
    {"a stale backup is never put in place",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       S.Write(S.Ini(), "[Version]\nAPP_VERSION=1.0\n");
       S.Write(S.Backup(), "stale");
       S.Publish("2.0", NewExe);
       Fs.FailCall(foReplace, 1, EACCES);
     },
     ecFailed, false, "none", "new", "stale", "1.0"},
    {"the swap succeeded but the ini file cannot be written: not started",
     [](TAgentSite& S, TFaultyFileSystem& Fs) {
       Newer(S);
       Fs.FailCall(foReplace, 2, ENOSPC); // the first puts the new executable in place
     },
     ecFailed, false, "new", "none", "old", "1.0"},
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
       [](TAgentSite&, TFaultyFileSystem& Fs) { Fs.FailCall(foWrite, 2, ENOSPC); },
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
       [](TAgentSite&, TFaultyFileSystem& Fs) { Fs.FailCall(foReplace, 1, EACCES); },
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
// run on a sound disk completes the update. Stale files of an earlier run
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
        break;
      }
      // The next run finds whatever the failed one left and ends current or
      // replaced, with no download left behind.
      Site.Process.Started.clear();
      const int Next = Site.Run();
      EXPECT_TRUE(Next == ecCurrent || Next == ecReplaced) << Next;
      EXPECT_EQ(Describe(Site, Site.Exe()), "new");
      EXPECT_EQ(IniVersion(Site), "2.0");
      EXPECT_FALSE(Site.Exists(Site.Temp()));
      EXPECT_TRUE(Site.Started());
      ASSERT_LT(Step, 1000);
    }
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
