// agent/uRenovoCore.h - the update run: paths, the installed version from the
// ini file, the published version from the database, the download with a
// backup swap, and the start of the managed program.
#pragma once

#include "platform/Types.h"

namespace renovo {

class TAgentConnection;
class TAgentDatabase;
class TAgentQuery;
class TRunDeadline;

// Exit codes of a run.
constexpr int ecCurrent = 0;  // installed version equals the published one
constexpr int ecReplaced = 1; // the managed executable was replaced
constexpr int ecFailed = 2;   // the check or the replacement failed

// Built-in settings for options not given or given empty.
extern const char16_t* const DefaultServer;
extern const char16_t* const DefaultUser;
extern const char16_t* const DefaultPassword;

// The bounds of a run, in seconds. Connect: a connect with its logon and the
// session's set-up statements (the connection's connect time-out). Call: how
// long each query the run opens may go without a byte of its reply (a server
// that stops answering; a read of the program's BLOB that keeps arriving over
// a slow link is not cut, however long it takes). Run: the whole run, and so
// the ceiling of a download over a slow link. The run watches the last two
// itself (TRunDeadline); either ends it as a failed run ends.
struct TAgentTimeouts {
  int Connect = 30;
  int Call = 120;
  int Run = 900;
};

// The bounds a run uses: the ones above, or for tests those the environment
// value RENOVO_AGENT_TIMEOUTS names ("connect=1,call=1,run=60"; a bound left
// out, or not a positive number, keeps its value).
TAgentTimeouts AgentTimeouts();

// The database the runs use (not owned; set by the program before RunUpdate).
void SetAgentDatabase(TAgentDatabase* Database);

// The agent's directory with a trailing delimiter, from the full path of the
// running program.
String GetAgentDir();
// The agent's directory + "config.ini".
String GetIniPath();

// The installed version: section Version, key APP_VERSION of the ini file;
// when empty, the executable's file version, written to the ini file at once.
// Raises when the ini file cannot be read or written.
String ReadLocalVersion(const String& IniPath, const String& ExePath);

// The connection's settings, with a connect time-out of ConnectTimeout
// seconds.
void ConfigureConnection(TAgentConnection& Connection, const String& Server, const String& User,
                         const String& Password, int ConnectTimeout);
// Binds the run's query to Connection and sets what its reads need: rows one
// at a time, all of them fetched at open.
void ConfigureQuery(TAgentQuery& Query, TAgentConnection& Connection);

// The verinfo text of the published row; empty when there is none. Deadline
// (when given) watches the query's open.
String GetRemoteVersion(TAgentConnection& Connection, TAgentQuery& Query,
                        TRunDeadline* Deadline = nullptr);

// Downloads the published executable and swaps it in, keeping the old one as
// the backup. True only when the new executable stands under the managed
// executable's name. A download equal to the managed executable (an earlier
// run swapped it in and ended before it recorded the version) leaves it and
// the backup as they are. Deadline (when given) watches the query's open and
// learns when the download is in memory.
bool DownloadAndReplace(TAgentConnection& Connection, TAgentQuery& Query, const String& AgentDir,
                        TRunDeadline* Deadline = nullptr);

// One whole run with the command-line values (empty for not given); returns
// the exit code. Errors of the installed-version step, of configuring and of
// recording the new version pass to the caller, which exits with ecFailed.
// Before a download the run makes sure the published version can be recorded
// (a text the ini file stores, an ini file that can be rewritten); when not,
// it fails with nothing downloaded. Runs in one installation update one at a
// time: the file work holds the lock file "Quillon.exe.lock" beside the
// managed executable, and a run that finds it held waits for it, then
// decides afresh.
int RunUpdate(const String& Server, const String& User, const String& Password);

} // namespace renovo
