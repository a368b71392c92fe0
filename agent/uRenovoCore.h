// agent/uRenovoCore.h - the update run: paths, the installed version from the
// ini file, the published version from the database, the download with a
// backup swap, and the start of the managed program.
#pragma once

#include "platform/Types.h"

namespace renovo {

class TAgentConnection;
class TAgentDatabase;
class TAgentQuery;

// Exit codes of a run.
constexpr int ecCurrent = 0;  // installed version equals the published one
constexpr int ecReplaced = 1; // the managed executable was replaced
constexpr int ecFailed = 2;   // the check or the replacement failed

// Built-in settings for options not given or given empty.
extern const char16_t* const DefaultServer;
extern const char16_t* const DefaultUser;
extern const char16_t* const DefaultPassword;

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

void ConfigureConnection(TAgentConnection& Connection, const String& Server, const String& User,
                         const String& Password);

// The verinfo text of the published row; empty when there is none.
String GetRemoteVersion(TAgentConnection& Connection, TAgentQuery& Query);

// Downloads the published executable and swaps it in, keeping the old one as
// the backup. True only when the new executable stands under the managed
// executable's name.
bool DownloadAndReplace(TAgentConnection& Connection, TAgentQuery& Query, const String& AgentDir);

// One whole run with the command-line values (empty for not given); returns
// the exit code. Errors of the installed-version step, of configuring and of
// recording the new version pass to the caller, which exits with ecFailed.
int RunUpdate(const String& Server, const String& User, const String& Password);

} // namespace renovo
