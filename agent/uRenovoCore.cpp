// agent/uRenovoCore.cpp - the update run.
//
// Swap: a complete executable stands under the managed name at every instant,
// so a run killed anywhere leaves a program that starts.
//   Checked     the published version is a text the ini file stores and the
//               ini file can be rewritten (before anything is downloaded)
//   Downloaded  .new written, made executable, flushed, its directory synced
//   Backed up   a stale .bak deleted; the managed executable copied to .bak
//               (only when it exists; the copy never overwrites), the copy
//               flushed and its directory synced
//   Installed   .new put in place of the managed name in one step (a rename
//               over it), directory synced
//   Recorded    the published version written to the ini file
// Renaming the old executable aside first would leave the managed name empty
// until the second rename, and a run killed in between would leave no
// program. When the last step fails, the backup this run copied is deleted
// (the old executable never left its place); a backup left by an earlier run
// is never put in place. A download that is empty or shorter than the blob
// reported never gets past Downloaded: the .new file is deleted and the run
// fails. A download equal to the managed executable is what a run that ended
// between Installed and Recorded left: it is not backed up (the backup holds
// the program before it) and the next run only records the version.
//
// One run at a time: the file work (the check of the ini file, the download,
// the backup, the swap, the version's write) is done holding the lock of the
// installation, the lock file beside the managed executable. Two runs at once
// would write one temporary file, and each would delete or back up what the
// other is using. The system drops the lock with the process that holds it,
// however it ends, so a killed run never leaves the installation locked. A
// run that finds it held waits (within its deadline), then reads the
// installed version again: the run before it has usually installed the
// published one, and this one ends current. The lock file stays, empty; it
// is never deleted, as a waiter holds it open.
//
// Bounds: the connection's connect time-out covers the logon and the
// session's set-up; the run's own call time-out the silence of each query it
// opens (each part of a reply starts it anew, so a BLOB read over a slow link
// that keeps delivering goes on while a server that stops answering is given
// up); and the deadline the whole run. The last two are TRunDeadline's, and
// either ends the run as a failed run ends. The query's command time-out is
// not used: it bounds a whole call, and the BLOB's read is one call however
// slow the link.
#include "agent/uRenovoCore.h"

#include "agent/AgentConsts.h"
#include "agent/uAgentDatabase.h"
#include "agent/uRunDeadline.h"
#include "agent/uVersion.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "rtl/IniFiles.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstring>
#include <vector>

namespace renovo {

const char16_t* const DefaultServer = u"localhost:1521/QUILLON";
const char16_t* const DefaultUser = u"QUILL";
const char16_t* const DefaultPassword = u"KWV";

static const char16_t* const ManagedExeName = u"Quillon.exe";
static const char16_t* const LockSuffix = u".lock";
static const char16_t* const IniName = u"config.ini";
static const char16_t* const VersionSection = u"Version";
static const char16_t* const VersionKey = u"APP_VERSION";
static const char16_t* const VersionSQL = u"SELECT verinfo FROM appinfo WHERE gu = '2'";
static const char16_t* const BlobSQL = u"SELECT bfile FROM appinfo WHERE gu = '2'";

static TAgentDatabase* AgentDatabase = nullptr;

TAgentTimeouts AgentTimeouts() {
  TAgentTimeouts Result;
  String Text;
  if (!ProcessServices().EnvironmentVariable(u"RENOVO_AGENT_TIMEOUTS", Text))
    return Result;
  for (size_t From = 0; From <= Text.size();) {
    size_t To = Text.find(u',', From);
    if (To == String::npos)
      To = Text.size();
    const String Item = Text.substr(From, To - From);
    const size_t Eq = Item.find(u'=');
    if (Eq != String::npos) {
      const String Name = Trim(Item.substr(0, Eq));
      const int Seconds = StrToIntDef(Trim(Item.substr(Eq + 1)), 0);
      int* Bound = SameText(Name, u"connect") ? &Result.Connect
                   : SameText(Name, u"call")  ? &Result.Call
                   : SameText(Name, u"run")   ? &Result.Run
                                              : nullptr;
      if (Bound && Seconds > 0)
        *Bound = Seconds;
    }
    From = To + 1;
  }
  return Result;
}

void SetAgentDatabase(TAgentDatabase* Database) {
  AgentDatabase = Database;
}

String GetAgentDir() {
  String Path;
  if (int Err = ProcessServices().ProgramFileName(Path))
    RaiseLastOSError(Err);
  return PathWithDelimiter(PathDirectoryPart(Path));
}

String GetIniPath() {
  return GetAgentDir() + IniName;
}

String ReadLocalVersion(const String& IniPath, const String& ExePath) {
  TIniFile Ini(IniPath);
  String Version = Ini.ReadString(VersionSection, VersionKey, u"");
  if (Version.empty()) {
    Version = FileVersionString(ExePath);
    if (!Version.empty())
      Ini.WriteString(VersionSection, VersionKey, Version);
  }
  return Version;
}

void ConfigureConnection(TAgentConnection& Connection, const String& Server, const String& User,
                         const String& Password, int ConnectTimeout) {
  Connection.SetProviderName(u"Oracle");
  Connection.SetServer(Server);
  Connection.SetUsername(User);
  Connection.SetPassword(Password);
  Connection.SetLoginPrompt(false);
  Connection.SetAutoCommit(false);
  Connection.SetSpecificOption(u"Oracle.Direct", u"True");
  Connection.SetSpecificOption(u"Oracle.CharLength", u"2");
  Connection.SetSpecificOption(u"Oracle.Charset", u"KO16KSC5601");
  Connection.SetSpecificOption(u"Oracle.DateFormat", u"YYYY-MM-DD");
  Connection.SetSpecificOption(u"Oracle.DateLanguage", u"KOREAN");
  // Unattended, a server that stops answering must not hold the run.
  Connection.SetSpecificOption(u"Oracle.ConnectionTimeout", IntToStr(ConnectTimeout));
}

void ConfigureQuery(TAgentQuery& Query, TAgentConnection& Connection) {
  Query.SetConnection(&Connection);
  Query.SetFetchRows(1);
  Query.SetSpecificOption(u"Oracle.FetchAll", u"True");
}

// The open runs the statement and fetches its row, the BLOB's bytes
// included: the calls the run waits on. Deadline (when given) watches them.
static void OpenSingleLine(TAgentQuery& Query, const String& SQL, TRunDeadline* Deadline) {
  Query.Close();
  Query.ClearSQL();
  Query.AddSQL(SQL);
  if (Deadline)
    Deadline->BeginCall();
  auto Ended = ScopeExit([&] {
    if (Deadline)
      Deadline->EndCall();
  });
  Query.Open();
}

String GetRemoteVersion(TAgentConnection& Connection, TAgentQuery& Query, TRunDeadline* Deadline) {
  Connection.Connect();
  // A failure disconnects too, so the session ends now rather than whenever
  // the connection is freed.
  auto Disconnect = ScopeFinally([&] { Connection.Disconnect(); });
  OpenSingleLine(Query, VersionSQL, Deadline);
  auto Close = ScopeFinally([&] { Query.Close(); });
  return Query.Eof() ? String() : Query.FieldAsString(u"verinfo");
}

// Copies the whole blob into a new file at TempPath and puts it on disk with
// its directory entry. Raises when the blob is empty, when fewer bytes arrive
// than it reported, or when a write, the flush or the directory sync fails.
static void WriteDownload(TStream& Blob, const String& TempPath, const String& AgentDir) {
  const int64_t Size = Blob.Size();
  if (Size <= 0)
    throw EReadError(LoadResString(SEmptyDownload));
  TFileStream File(TempPath, fmCreate);
  File.CopyFrom(Blob, Size); // raises EReadError on a short blob
  if (int Err = FileSystem().MakeExecutable(File.Handle()))
    throw EWriteError(FormatRes(SNotExecutable, {TempPath, SysErrorMessage(Err)}));
  File.Flush();
  if (int Err = FileSystem().SyncDirectory(PathWithoutDelimiter(AgentDir)))
    throw EWriteError(FormatRes(SDownloadNotDurable, {TempPath, SysErrorMessage(Err)}));
}

// Whether the files at A and B hold the same bytes; false when either cannot
// be read.
static bool SameContents(const String& A, const String& B) {
  try {
    TFileStream First(A, fmOpenRead | fmShareDenyNone);
    TFileStream Second(B, fmOpenRead | fmShareDenyNone);
    if (First.Size() != Second.Size())
      return false;
    std::vector<char> Left(64 * 1024), Right(64 * 1024);
    for (;;) {
      const int32_t Got = First.Read(Left.data(), static_cast<int32_t>(Left.size()));
      if (Got <= 0)
        return true;
      Second.ReadBuffer(Right.data(), Got);
      if (std::memcmp(Left.data(), Right.data(), static_cast<size_t>(Got)) != 0)
        return false;
    }
  } catch (const Exception&) {
    return false;
  }
}

bool DownloadAndReplace(TAgentConnection& Connection, TAgentQuery& Query, const String& AgentDir,
                        TRunDeadline* Deadline) {
  TFileSystem& Fs = FileSystem();
  const String ExePath = AgentDir + ManagedExeName;
  const String TempPath = ExePath + u".new";
  const String BackupPath = ExePath + u".bak";
  const String Dir = PathWithoutDelimiter(AgentDir);
  bool Result = false;
  try {
    if (!Connection.Connected())
      Connection.Connect();
    OpenSingleLine(Query, BlobSQL, Deadline);
    {
      // The query closes on every way out, before the disconnect below.
      auto Close = ScopeFinally([&] { Query.Close(); });
      // The BLOB came with the row: nothing below waits on the server
      // without a bound of its own.
      if (Deadline && !Deadline->Finish())
        return false;
      if (Query.Eof())
        return false;
      if (Fs.FileExists(TempPath))
        Fs.DeleteFile(TempPath); // a stale download; fmCreate truncates it anyway
      {
        std::unique_ptr<TStream> Blob = Query.CreateBlobStream(u"bfile");
        WriteDownload(*Blob, TempPath, AgentDir);
      }
      if (!Fs.FileExists(TempPath))
        return false;
      const bool InPlace = Fs.FileExists(ExePath) && SameContents(TempPath, ExePath);
      bool MadeBackup = false;
      if (InPlace) {
        Fs.DeleteFile(TempPath); // a stale download for the next run otherwise
      } else if (Fs.FileExists(ExePath)) {
        if (Fs.FileExists(BackupPath))
          Fs.DeleteFile(BackupPath);
        // A backup that could not be deleted is not overwritten: the copy
        // fails as a move onto it would. The copy is on disk when it
        // returns; its name is made so before the executable is replaced.
        if (Fs.CopyFile(ExePath, BackupPath, /*FailIfExists=*/true) != 0)
          return false; // the download stays for a later look
        MadeBackup = true;
        if (Fs.SyncDirectory(Dir) != 0) {
          Fs.DeleteFile(BackupPath);
          return false;
        }
      }
      if (!InPlace && Fs.ReplaceFile(TempPath, ExePath) != 0) {
        if (MadeBackup)
          Fs.DeleteFile(BackupPath); // the old executable is still in place
        return false;
      }
      Result = true;
      // The new name is in place; a failed sync only weakens durability of
      // the rename, which the file system completes on its own.
      if (!InPlace)
        Fs.SyncDirectory(Dir);
    }
    Connection.Disconnect();
  } catch (...) {
    if (Fs.FileExists(TempPath))
      Fs.DeleteFile(TempPath);
  }
  return Result;
}

// Starts the managed program when its executable exists; the result is not
// looked at, as nothing could be done about it unattended.
static void StartManaged(const String& ExePath) {
  if (FileSystem().FileExists(ExePath))
    ProcessServices().StartProgram(ExePath);
}

// Whether Version can be recorded once the program is swapped: the ini file
// stores the text as it is, and the file can be rewritten. The file is
// rewritten as it stands (a missing one is made and deleted again), the way
// recording rewrites it.
static bool CanRecordVersion(const String& IniPath, const String& Version) {
  if (!TIniFile::IsStorableValue(Version))
    return false;
  try {
    const bool Existed = FileSystem().FileExists(IniPath);
    TIniFile Ini(IniPath);
    Ini.UpdateFile();
    if (!Existed)
      FileSystem().DeleteFile(IniPath);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Whether the run has nothing to replace: the managed executable exists and
// the installed version is the published one.
static bool IsCurrent(const String& ExePath, const String& Installed, const String& Published) {
  return FileSystem().FileExists(ExePath) && !Installed.empty() && Published == Installed;
}

// The file work of a run that found Published differing from the installed
// version, done holding the installation's lock; the exit code. A lock that
// cannot be taken (a folder that cannot be written) fails the run with
// nothing touched.
static int UpdateExclusively(TAgentConnection& Connection, TAgentQuery& Query,
                             const String& AgentDir, const String& IniPath, const String& Published,
                             TRunDeadline& Deadline) {
  TFileSystem& Fs = FileSystem();
  const String ExePath = AgentDir + ManagedExeName;
  TFileHandle Lock;
  if (Fs.LockFile(ExePath + LockSuffix, /*Wait=*/true, Lock) != 0)
    return ecFailed;
  auto Unlock = ScopeFinally([&] { Fs.Close(Lock); });
  // Decided afresh: a run that held the lock before may have installed it.
  String Installed;
  try {
    Installed = ReadLocalVersion(IniPath, ExePath);
  } catch (const Exception&) {
    return ecFailed;
  }
  if (IsCurrent(ExePath, Installed, Published))
    return ecCurrent;
  if (!CanRecordVersion(IniPath, Published))
    return ecFailed; // nothing downloaded, nothing changed
  if (!DownloadAndReplace(Connection, Query, AgentDir, &Deadline))
    return ecFailed;
  TIniFile Ini(IniPath);
  Ini.WriteString(VersionSection, VersionKey, Published);
  return ecReplaced;
}

int RunUpdate(const String& Server, const String& User, const String& Password) {
  RENOVO_ASSERT(AgentDatabase != nullptr);
  const String AgentDir = GetAgentDir();
  const String ExePath = AgentDir + ManagedExeName;
  const String IniPath = GetIniPath();

  const String EffServer = Server.empty() ? String(DefaultServer) : Server;
  const String EffUser = User.empty() ? String(DefaultUser) : User;
  const String EffPassword = Password.empty() ? String(DefaultPassword) : Password;

  const TAgentTimeouts Timeouts = AgentTimeouts();
  TRunDeadline Deadline(Timeouts.Run, Timeouts.Call, ExePath, ecFailed);
  auto StopDeadline = ScopeFinally([&] { Deadline.Stop(); });

  const String Installed = ReadLocalVersion(IniPath, ExePath);

  // Declared connection first so the query is freed first.
  std::unique_ptr<TAgentConnection> Connection = AgentDatabase->CreateConnection();
  std::unique_ptr<TAgentQuery> Query = AgentDatabase->CreateQuery();

  ConfigureConnection(*Connection, EffServer, EffUser, EffPassword, Timeouts.Connect);
  ConfigureQuery(*Query, *Connection);

  String Published;
  try {
    Published = GetRemoteVersion(*Connection, *Query, &Deadline);
  } catch (...) {
    return ecFailed; // nothing downloaded, nothing started
  }
  if (Published.empty())
    return ecFailed;

  int ExitCode;
  if (IsCurrent(ExePath, Installed, Published)) {
    ExitCode = ecCurrent;
  } else {
    Deadline.Updating();
    ExitCode = UpdateExclusively(*Connection, *Query, AgentDir, IniPath, Published, Deadline);
  }
  if (Deadline.Finish())
    StartManaged(ExePath);
  return ExitCode;
}

} // namespace renovo
