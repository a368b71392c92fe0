// testing/oraserver/OraServer.h - oraserver, a test server that speaks the
// server side of Oracle's wire protocol on loopback, keeps its tables in
// SQLite and answers what SQLite cannot run from a script. Tests start it
// in-process on a free port; the program oraserver wraps the same class.
#pragma once

#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraScript.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace renovo::oraserver {

struct TOraUser {
  std::string Name; // matched without regard to case
  std::string Password;
  TOraVerifier Verifier = ov12c;
  // Holds SYSDBA and SYSOPER, which SYS always holds (see
  // HoldsAdministration).
  bool SysDba = false;
};

// True when User may log on AS SYSDBA or AS SYSOPER.
bool HoldsAdministration(const TOraUser& User);

struct TOraServerConfig {
  std::string ListenAddress = "127.0.0.1";
  uint16_t Port = 0; // 0: a free port chosen by the system
  std::vector<std::string> Services{"ORCLPDB1"};
  std::vector<std::string> Sids{"ORCL"};
  std::vector<TOraUser> Users;
  // The SQLite file; empty: a temporary file removed when the server stops.
  std::string DatabasePath;
  TOraScript Script; // tried before the built-in answers
  // Directory objects for BFILEs: alias (upper case) -> folder on this host.
  std::map<std::string, std::string> Directories;
  int FieldVersion = 13;
  // The release the server reports at logon: up to five dotted numbers.
  std::string Release = "19.3.0.0.0";
  uint32_t PbkdfIterations = 4096;
  // Faults for every connection.
  uint32_t Sdu = 0;         // 0: the client's proposal, else at most this (and 512 at least)
  int RefuseError = 0;      // non-zero: every CONNECT is refused with this TNS error
  bool ResendFirst = false; // the first CONNECT of each connection gets RESEND
  size_t SplitEvery = 0;    // non-zero: response packets carry at most this many bytes
  // Called on the session's thread when a statement with a scripted "sleep"
  // starts running (a break can end it from then on), so that a test can
  // wait for that instead of guessing with a sleep of its own.
  std::function<void()> StatementRunning;
  // Sessions report on standard output, one line each, when a call starts
  // running a statement ("oraserver: session N executing"), when it starts
  // waiting for another session's transaction ("oraserver: session N
  // waiting") and when the session's thread is done ("oraserver: session N
  // closed"), for tests that wait for any of them.
  bool LogSessions = false;
};

class TOraDatabase;
class TOraSession;

// Owns the listening socket, the acceptor thread and one thread per session.
// Start and Stop are called from one thread; sessions run on their own.
class TOraServer {
public:
  explicit TOraServer(TOraServerConfig Config);
  ~TOraServer();
  TOraServer(const TOraServer&) = delete;
  TOraServer& operator=(const TOraServer&) = delete;

  // Runs the start-up SQL (on a database without tables), binds and starts
  // accepting. Throws Exception.
  void Start();
  // Closes the listener and every session, and waits for their threads.
  void Stop();
  uint16_t Port() const { return FPort; }
  const TOraServerConfig& Config() const { return FConfig; }
  const TOraScript& Script() const { return FScript; }
  const std::string& DatabasePath() const { return FDatabasePath; }
  // The tables all sessions share; set between Start and Stop.
  TOraDatabase& Database() { return *FDatabase; }
  // Sessions that completed a logon, since start.
  int LogonCount() const { return FLogons.load(); }
  // The most sessions logged on at once since start (a session counts from
  // its logon to its logoff, or to its end without one).
  int PeakLoggedOn() const { return FPeakLoggedOn.load(); }
  void NoteLogon();
  void NoteLogoff() { --FLoggedOn; }
  // Sessions whose thread still runs (a client that closed its link counts
  // until its session sees the end).
  int OpenSessions();
  // Waits at most TimeoutMs until at most AtMost sessions are open; false at
  // the time-out.
  bool WaitOpenSessions(int AtMost, int TimeoutMs);
  // With LogSessions: "oraserver: session Id What" on standard output.
  void NoteSession(uint32_t Id, const char* What);
  // The configured user of Name (any case); false when there is none.
  // Sessions read users only through this, as passwords change.
  bool FindUser(const std::string& Name, TOraUser& User) const;
  // ALTER USER ... IDENTIFIED BY: a new password for Name; Old, when given,
  // must be the current one. Throws EOraReply (ORA-01918, ORA-28008).
  void ChangePassword(const std::string& Name, const std::string& New, const std::string* Old);

private:
  void AcceptLoop();
  void ReapFinished();

  struct TSessionSlot {
    std::unique_ptr<TOraSession> Session;
    std::thread Thread;
    std::atomic<bool> Done{false};
  };

  TOraServerConfig FConfig;
  TOraScript FScript;
  std::string FDatabasePath;
  bool FOwnsDatabase = false;
  std::unique_ptr<TOraDatabase> FDatabase;
  int FListenFd = -1;
  uint16_t FPort = 0;
  std::thread FAcceptThread;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FLogons{0};
  std::atomic<int> FLoggedOn{0};
  std::atomic<int> FPeakLoggedOn{0};
  std::mutex FLock;                      // guards FSessions
  std::condition_variable FSessionEnded; // with FLock: a session's thread is done
  mutable std::mutex FUsersLock;         // guards FConfig.Users
  std::mutex FLogLock;                   // one session line at a time
  std::list<TSessionSlot> FSessions;
};

} // namespace renovo::oraserver
