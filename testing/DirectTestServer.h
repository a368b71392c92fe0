// testing/DirectTestServer.h - the test server the Direct and provider suites
// talk to over loopback: in this process on Linux; in the Windows build, under
// Wine, a native oraserver process asked for through the launcher that runs
// the suite (testing/oraserver/oraserver_launcher.py).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace renovo {

struct TTestServerConfig {
  struct TUser {
    std::string Name, Password;
    bool Verifier11g = false; // else the 12c verifier
    bool SysDba = false;      // may log on AS SYSDBA and AS SYSOPER
  };
  std::vector<TUser> Users;
  std::vector<std::string> Services{"ORCLPDB1"};
  std::vector<std::string> Sids{"ORCL"};
  std::string ScriptFile;   // start-up SQL and canned answers; its folder holds the files it reads
  std::string DatabaseFile; // the SQLite file
  int PbkdfIterations = 64;
  int FieldVersion = 0; // 0: the server's default
  std::string Release;  // the release reported at logon; empty: the server's default
  int Sdu = 0;
  size_t SplitEvery = 0;
  bool ResendFirst = false;
  // BFILE directory objects: alias (upper case) and the folder it maps to.
  std::vector<std::pair<std::string, std::string>> Directories;
};

// A started server; stopped by Stop or the destructor.
class TTestServer {
public:
  explicit TTestServer(const TTestServerConfig& Config);
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const;
  // Waits at most TimeoutMs for the next statement with a scripted "sleep"
  // to start running on the server (each start is taken by one wait), so
  // that a break sent afterwards finds it running. False on time-out.
  bool WaitForStatementRunning(int TimeoutMs);
  void Stop();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Loopback sockets for the tests' own listeners, on the platform's services.
// A loopback port nobody listens on: one bound and closed again.
int FreeLoopbackPort();

// A loopback listener whose queue of connections is full, so that a TCP
// connect to it gets no answer at all (Linux drops the SYN): the connect
// waits until its own time-out. Windows refuses such a connect instead;
// Wine, whose sockets are the host's, behaves as the host does.
class TFullListener {
public:
  TFullListener();
  ~TFullListener();
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;
  int Port() const;
  // Whether the connect that found the queue full got no answer (false where
  // the system refused it).
  bool AnswersNothing() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A loopback listener that accepts nothing and never answers.
class TSilentListener {
public:
  TSilentListener();
  ~TSilentListener();
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  int Port() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A one-connection server that answers the first bytes it receives with
// Answer and then sends Reply to whatever comes next.
class TScriptedPeer {
public:
  TScriptedPeer(std::string Answer, std::string Reply);
  ~TScriptedPeer();
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;
  int Port() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A loopback proxy in front of a server port, for the faults of a network
// between the client and the server. The client's bytes pass as they come;
// the server's pass until the armed rule strikes at a byte of one of its
// replies (the server's bytes after each send of the client form one reply;
// reply 1 is the answer to the CONNECT). Then the rest is split into sends of
// a few bytes, or both connections are cut, or the server's bytes stall: they
// are held back for good. A throttled proxy is a slow link: the server's bytes
// pass at a steady rate. Connections are served one after another.
class TStallProxy {
public:
  // What a strike does to the server's bytes from the strike on: sends of
  // Piece bytes each (paSplit), the connection cut (paCut), nothing more
  // passed (paStall), or one byte at a time, TrickleGapMs apart (paTrickle),
  // for good.
  enum TAction { paSplit, paCut, paStall, paTrickle };
  static constexpr int TrickleGapMs = 250;
  explicit TStallProxy(int ServerPort);
  ~TStallProxy();
  TStallProxy(const TStallProxy&) = delete;
  TStallProxy& operator=(const TStallProxy&) = delete;
  int Port() const;
  // Strikes at byte Offset of reply Reply of the next connection; Reply 0:
  // of the next reply of the current connection; AnyReply: of the first reply
  // of any later connection that grows that long. Piece: the bytes of each
  // send when splitting.
  static constexpr int AnyReply = -1;
  void Arm(TAction Action, int Reply, size_t Offset, size_t Piece = 1);
  // Strikes at byte Offset of the reply to the first send of the client (of
  // this or a later connection) that holds Request, such as the text of a
  // statement.
  void ArmOnRequest(TAction Action, std::string Request, size_t Offset, size_t Piece = 1);
  // Wait at most TimeoutMs for the stall (or cut) to strike, and for the
  // client to close its side of the connection; false at the time-out.
  bool WaitStruck(int TimeoutMs);
  bool WaitClientClosed(int TimeoutMs);
  // Cuts the connection it serves now, both ways: a client that waits for
  // the server's bytes finds the connection ended. Any thread.
  void CutNow();
  // Holds the server's bytes to BytesPerSecond from now on (0: they pass as
  // they come), in sends 20 ms apart.
  void Throttle(size_t BytesPerSecond);
  // When the strike took effect: the bytes before it had gone on.
  std::chrono::steady_clock::time_point StruckAt() const;
  // The longest any reply took to pass, from its first byte to its last.
  std::chrono::steady_clock::duration LongestReply() const;
  // The replies the server began on the current (or the last) connection:
  // the boundaries a fault loop arms its strikes at.
  int Replies() const;
  // Connections are counted from 1, the first this proxy served. Strikes at
  // byte Offset of reply Reply (at least 1) of connection Connection alone.
  void ArmOnConnection(TAction Action, int Connection, int Reply, size_t Offset);
  // The replies the server began on each connection served so far, in
  // order.
  std::vector<int> RepliesOfConnections() const;
  // Notes the reply that answers the first send of the client (of this or a
  // later connection) that holds Request; RequestReply gives its number on
  // its connection, 0 while none came.
  void NoteRequest(std::string Request);
  int RequestReply() const;
  // Cuts both connections where the client's request Request of the next
  // (or the current) connection would start: the bytes it sends after the
  // server's reply Request - 1, of which no byte reaches the server. Any
  // other rule armed is dropped.
  void CutAtRequest(int Request);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace renovo
