// testing/DirectTestServer.cpp - the Direct and provider suites' test server and
// loopback helpers.
#include "testing/DirectTestServer.h"

#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#if !defined(_WIN32)
#include "testing/oraserver/OraServer.h"
#endif

namespace renovo {

namespace {

TSockAddress Loopback(int Port) {
  TSockAddress A;
  A.Family = SockFamilyInet;
  A.Port = static_cast<uint16_t>(Port);
  A.Address[0] = 127;
  A.Address[3] = 1;
  return A;
}

// A socket on the platform's services, started and closed with its scope.
class TSocket {
public:
  TSocket() {
    TSocketServices& S = SocketServices();
    if (S.Startup() != 0 || S.Create(SockFamilyInet, FSd) != 0)
      throw std::runtime_error("no socket");
  }
  explicit TSocket(TSocketHandle Sd) : FSd(Sd) { SocketServices().Startup(); }
  ~TSocket() {
    if (FSd != InvalidSocketHandle)
      SocketServices().Close(FSd);
    SocketServices().Cleanup();
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  TSocketHandle Sd() const { return FSd; }
  // Binds to a free loopback port and listens; returns the port.
  int Listen(int Backlog = 4) {
    TSocketServices& S = SocketServices();
    TSockAddress A = Loopback(0);
    if (S.Bind(FSd, A) != 0 || S.Listen(FSd, Backlog) != 0 || S.LocalAddress(FSd, A) != 0)
      throw std::runtime_error("no loopback listener");
    return A.Port;
  }
  // False when the connection failed.
  bool SendAll(const std::string& Bytes) {
    for (size_t Done = 0; Done < Bytes.size();) {
      int Sent = 0;
      if (SocketServices().Send(FSd, Bytes.data() + Done, static_cast<int>(Bytes.size() - Done),
                                Sent) != 0)
        return false;
      Done += static_cast<size_t>(Sent);
    }
    return true;
  }
  // One receive; false at the end of the stream or on an error.
  bool ReceiveSome(std::string& Out) {
    char Buf[4096];
    int Received = 0;
    if (SocketServices().Receive(FSd, Buf, sizeof Buf, Received) != 0 || Received == 0)
      return false;
    Out.append(Buf, static_cast<size_t>(Received));
    return true;
  }

private:
  TSocketHandle FSd = InvalidSocketHandle;
};

} // namespace

// ---------------------------------------------------------------------------
// The server

#if defined(_WIN32)

// The launcher's connection: held while the server runs. After the port it
// brings a line "running" for each slow statement that starts.
struct TTestServer::TImpl {
  TSocket Control;
  int Port = 0;
  bool Stopped = false;
  std::string Pending; // received and not yet taken
};

static void AddOption(std::string& Line, const std::string& Option, const std::string& Value) {
  Line += (Line.empty() ? "" : "\t") + Option + "\t" + Value;
}

TTestServer::TTestServer(const TTestServerConfig& Config) : FImpl(std::make_unique<TImpl>()) {
  const char* Launcher = std::getenv("RENOVO_ORASERVER_LAUNCHER");
  if (!Launcher)
    throw std::runtime_error("RENOVO_ORASERVER_LAUNCHER is not set: run the suite through CTest");
  std::string Line;
  for (const auto& U : Config.Users)
    AddOption(Line, "--user",
              U.Name + ":" + U.Password + (U.Verifier11g ? ":11g" : ":12c") +
                  (U.SysDba ? ":sysdba" : ""));
  for (const auto& S : Config.Services)
    AddOption(Line, "--service", S);
  for (const auto& S : Config.Sids)
    AddOption(Line, "--sid", S);
  if (!Config.ScriptFile.empty())
    AddOption(Line, "--script", Config.ScriptFile);
  if (!Config.DatabaseFile.empty())
    AddOption(Line, "--database", Config.DatabaseFile);
  AddOption(Line, "--pbkdf2-iterations", std::to_string(Config.PbkdfIterations));
  if (Config.FieldVersion)
    AddOption(Line, "--field-version", std::to_string(Config.FieldVersion));
  if (!Config.Release.empty())
    AddOption(Line, "--release", Config.Release);
  if (Config.Sdu)
    AddOption(Line, "--sdu", std::to_string(Config.Sdu));
  if (Config.SplitEvery)
    AddOption(Line, "--split-every", std::to_string(Config.SplitEvery));
  if (Config.ResendFirst)
    Line += "\t--resend";
  for (const auto& [Alias, Folder] : Config.Directories) {
    AddOption(Line, "--directory", Alias);
    Line += "\t" + Folder; // a path of its own, for the launcher to translate
  }
  TSocket& C = FImpl->Control;
  if (SocketServices().Connect(C.Sd(), Loopback(std::atoi(Launcher)), 10000) != 0)
    throw std::runtime_error("the oraserver launcher does not answer");
  C.SendAll(Line + "\n");
  std::string Answer;
  while (Answer.find('\n') == std::string::npos)
    if (!C.ReceiveSome(Answer))
      break;
  FImpl->Port = std::atoi(Answer.c_str());
  if (FImpl->Port <= 0)
    throw std::runtime_error("the oraserver launcher answered: " + Answer);
  FImpl->Pending = Answer.substr(Answer.find('\n') + 1);
}

bool TTestServer::WaitForStatementRunning(int TimeoutMs) {
  static const std::string Line = "running\n";
  std::string& Pending = FImpl->Pending;
  const uint64_t Deadline = Clock().TickCount64() + static_cast<uint64_t>(TimeoutMs);
  for (;;) {
    const size_t At = Pending.find(Line);
    if (At != std::string::npos) {
      Pending.erase(0, At + Line.size());
      return true;
    }
    const uint64_t Now = Clock().TickCount64();
    bool Readable = false;
    if (Now >= Deadline ||
        SocketServices().WaitReadable(FImpl->Control.Sd(), static_cast<int>(Deadline - Now),
                                      Readable) != 0 ||
        !Readable || !FImpl->Control.ReceiveSome(Pending))
      return false;
  }
}

TTestServer::~TTestServer() {
  Stop();
}

int TTestServer::Port() const {
  return FImpl->Port;
}

// The launcher stops the server when the request ends, and closes the
// connection once the server has stopped and closed its files.
void TTestServer::Stop() {
  TSocket& C = FImpl->Control;
  if (FImpl->Stopped || SocketServices().Shutdown(C.Sd(), SockShutdownSend) != 0)
    return;
  FImpl->Stopped = true;
  std::string Rest;
  while (C.ReceiveSome(Rest)) {
  }
}

#else

struct TTestServer::TImpl {
  // Statements that started running, and those the waits have taken.
  std::mutex Lock;
  std::condition_variable Changed;
  int Started = 0;
  int Taken = 0;
  std::unique_ptr<oraserver::TOraServer> Server; // after the above: it calls back into them
};

TTestServer::TTestServer(const TTestServerConfig& Config) : FImpl(std::make_unique<TImpl>()) {
  oraserver::TOraServerConfig Cfg;
  for (const auto& U : Config.Users)
    Cfg.Users.push_back(
        {U.Name, U.Password, U.Verifier11g ? oraserver::ov11g : oraserver::ov12c, U.SysDba});
  Cfg.Services = Config.Services;
  Cfg.Sids = Config.Sids;
  Cfg.DatabasePath = Config.DatabaseFile;
  if (!Config.ScriptFile.empty())
    Cfg.Script = oraserver::TOraScript::Load(Config.ScriptFile);
  Cfg.PbkdfIterations = static_cast<uint32_t>(Config.PbkdfIterations);
  if (Config.FieldVersion)
    Cfg.FieldVersion = Config.FieldVersion;
  if (!Config.Release.empty())
    Cfg.Release = Config.Release;
  Cfg.Sdu = static_cast<uint32_t>(Config.Sdu);
  Cfg.SplitEvery = Config.SplitEvery;
  Cfg.ResendFirst = Config.ResendFirst;
  Cfg.Directories.insert(Config.Directories.begin(), Config.Directories.end());
  Cfg.StatementRunning = [Impl = FImpl.get()] {
    {
      std::lock_guard<std::mutex> Guard(Impl->Lock);
      ++Impl->Started;
    }
    Impl->Changed.notify_all();
  };
  FImpl->Server = std::make_unique<oraserver::TOraServer>(Cfg);
  FImpl->Server->Start();
}

TTestServer::~TTestServer() {
  Stop();
}

int TTestServer::Port() const {
  return FImpl->Server->Port();
}

bool TTestServer::WaitForStatementRunning(int TimeoutMs) {
  std::unique_lock<std::mutex> Guard(FImpl->Lock);
  if (!FImpl->Changed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs),
                               [&] { return FImpl->Started > FImpl->Taken; }))
    return false;
  ++FImpl->Taken;
  return true;
}

void TTestServer::Stop() {
  if (FImpl->Server) {
    FImpl->Server->Stop();
    FImpl->Server.reset();
  }
}

#endif

// ---------------------------------------------------------------------------
// Loopback helpers

int FreeLoopbackPort() {
  TSocket S;
  return S.Listen();
}

struct TFullListener::TImpl {
  TSocket Listener;
  int Port = 0;
  std::vector<std::unique_ptr<TSocket>> Queued; // connected, never accepted
  bool Silent = false;
};

TFullListener::TFullListener() : FImpl(std::make_unique<TImpl>()) {
  FImpl->Port = FImpl->Listener.Listen(/*Backlog=*/0);
  // Connections are queued until one fails: the queue is full then.
  for (int Try = 0; Try < 64; ++Try) {
    auto Filler = std::make_unique<TSocket>();
    const int Err = SocketServices().Connect(Filler->Sd(), Loopback(FImpl->Port), 200);
    if (Err != 0) {
      FImpl->Silent = Err == SockErrTimedOut;
      return;
    }
    FImpl->Queued.push_back(std::move(Filler));
  }
  throw std::runtime_error("the listener's queue never filled");
}

TFullListener::~TFullListener() = default;

int TFullListener::Port() const {
  return FImpl->Port;
}

bool TFullListener::AnswersNothing() const {
  return FImpl->Silent;
}

struct TSilentListener::TImpl {
  TSocket Listener;
  int Port = 0;
};

TSilentListener::TSilentListener() : FImpl(std::make_unique<TImpl>()) {
  FImpl->Port = FImpl->Listener.Listen();
}

TSilentListener::~TSilentListener() = default;

int TSilentListener::Port() const {
  return FImpl->Port;
}

struct TScriptedPeer::TImpl {
  TSocket Listener;
  int Port = 0;
  std::thread Thread;
};

TScriptedPeer::TScriptedPeer(std::string Answer, std::string Reply)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->Port = FImpl->Listener.Listen();
  FImpl->Thread = std::thread([this, Answer, Reply] {
    TSocketHandle Sd = InvalidSocketHandle;
    TSockAddress From;
    if (SocketServices().Accept(FImpl->Listener.Sd(), Sd, From) != 0)
      return;
    TSocket Conn(Sd);
    std::string In;
    if (Conn.ReceiveSome(In)) {
      Conn.SendAll(Answer);
      if (!Reply.empty() && Conn.ReceiveSome(In))
        Conn.SendAll(Reply);
    }
    SocketServices().Shutdown(Sd, SockShutdownBoth);
  });
}

TScriptedPeer::~TScriptedPeer() {
  FImpl->Thread.join();
}

int TScriptedPeer::Port() const {
  return FImpl->Port;
}

// ---------------------------------------------------------------------------
// The stalling proxy

struct TStallProxy::TImpl {
  TSocket Listener;
  int Port = 0;
  int ServerPort = 0;
  std::thread Acceptor;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Stopping = false;
  // The rule.
  bool Armed = false;
  TAction Action = paStall;
  int Reply = 0;
  int OnConnection = 0; // the connection the rule strikes on; 0: any
  std::string Request;  // the rule waits for a send that holds it; empty: none
  std::string Heard;    // the client's latest bytes, for a Request that spans two sends
  std::string Noted;    // NoteRequest's text, until heard
  std::string NotedHeard;
  int NotedReply = 0;
  int CutRequest = 0; // the request the rule cuts before it reaches the server; 0: none
  size_t Offset = 0, Piece = 1;
  // The current connection.
  std::vector<TSocketHandle> Open; // both ends, shut down by the destructor
  int Replies = 0;                 // replies begun
  std::vector<int> RepliesOf;      // replies begun, a connection each
  bool ClientSpoke = false;        // since the server's last bytes
  size_t InReply = 0;              // bytes of the current reply so far
  bool Struck = false, ClientClosed = false;
  // The link's rate (0: none), and the moment the last byte before a strike
  // went on.
  size_t Rate = 0;
  std::chrono::steady_clock::time_point StruckAt;
  // When the current reply's first bytes came, and the longest a reply took
  // from its first byte to its last.
  std::chrono::steady_clock::time_point ReplyBegan;
  std::chrono::steady_clock::duration LongestReply{};

  void Serve(TSocketHandle ClientSd);
  void PumpClient(TSocket& Client, TSocket& Server);
  void PumpServer(TSocket& Server, TSocket& Client);
  // Sends Bytes to Client at the link's rate: in sends of a fiftieth of a
  // second's bytes, none before Next, which each send moves on by its time
  // at the rate (a link that was idle does not catch up in a burst).
  // Arms the rule; the caller holds Lock.
  void ArmLocked(TAction NewAction, int NewReply, int Connection, std::string NewRequest,
                 size_t NewOffset, size_t NewPiece);
  void Forward(TSocket& Client, const std::string& Bytes,
               std::chrono::steady_clock::time_point& Next);
  bool Trickle(TSocket& Client, const std::string& Bytes);
  bool WaitFor(int TimeoutMs, const bool& Flag) {
    std::unique_lock<std::mutex> Guard(Lock);
    return Changed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [&] { return Flag; });
  }
};

// The client's bytes go on to the server; its close is passed on, so that
// the server sees it.
void TStallProxy::TImpl::PumpClient(TSocket& Client, TSocket& Server) {
  for (;;) {
    std::string In;
    if (!Client.ReceiveSome(In))
      break;
    bool Cut = false;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      // The first bytes since the server's last ones begin the request that
      // reply Replies + 1 answers.
      if (Armed && CutRequest > 0 && !ClientSpoke && Replies + 1 == CutRequest) {
        Armed = false;
        Cut = Struck = true;
        StruckAt = std::chrono::steady_clock::now();
      }
      ClientSpoke = true;
      if (!Noted.empty()) {
        NotedHeard += In;
        if (NotedHeard.find(Noted) != std::string::npos) {
          NotedReply = Replies + 1;
          Noted.clear();
        }
        NotedHeard.erase(0,
                         NotedHeard.size() > Noted.size() ? NotedHeard.size() - Noted.size() : 0);
      }
      if (Armed && !Request.empty()) {
        Heard += In;
        if (Heard.find(Request) != std::string::npos) {
          Reply = Replies + 1; // the server's next bytes answer this send
          Request.clear();
        }
        Heard.erase(0, Heard.size() > Request.size() ? Heard.size() - Request.size() : 0);
      }
    }
    if (Cut) {
      Changed.notify_all();
      SocketServices().Shutdown(Client.Sd(), SockShutdownBoth);
      SocketServices().Shutdown(Server.Sd(), SockShutdownBoth);
      break;
    }
    Server.SendAll(In);
  }
  {
    std::lock_guard<std::mutex> Guard(Lock);
    ClientClosed = true;
  }
  Changed.notify_all();
  SocketServices().Shutdown(Server.Sd(), SockShutdownSend);
}

void TStallProxy::TImpl::Forward(TSocket& Client, const std::string& Bytes,
                                 std::chrono::steady_clock::time_point& Next) {
  size_t PerSecond;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    PerSecond = Rate;
  }
  if (PerSecond == 0) {
    Client.SendAll(Bytes);
    return;
  }
  using namespace std::chrono;
  const size_t Chunk = std::max<size_t>(PerSecond / 50, 1);
  for (size_t At = 0; At < Bytes.size(); At += Chunk) {
    const size_t N = std::min(Chunk, Bytes.size() - At);
    Next = std::max(Next, steady_clock::now());
    std::this_thread::sleep_until(Next);
    if (!Client.SendAll(Bytes.substr(At, N)))
      return;
    Next += duration_cast<steady_clock::duration>(duration<double>(double(N) / PerSecond));
  }
}

// One byte at a time, TrickleGapMs apart; false once the client is gone or
// the proxy stops.
bool TStallProxy::TImpl::Trickle(TSocket& Client, const std::string& Bytes) {
  for (const char Byte : Bytes) {
    {
      std::unique_lock<std::mutex> Guard(Lock);
      if (Changed.wait_for(Guard, std::chrono::milliseconds(TrickleGapMs),
                           [&] { return Stopping; }))
        return false;
    }
    if (!Client.SendAll(std::string(1, Byte)))
      return false;
  }
  return true;
}

void TStallProxy::TImpl::PumpServer(TSocket& Server, TSocket& Client) {
  bool Stalled = false, Split = false, Trickling = false;
  auto Next = std::chrono::steady_clock::now();
  for (;;) {
    std::string In;
    if (!Server.ReceiveSome(In))
      break;
    size_t Pass = In.size(); // bytes before the strike
    bool Strike = false;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      if (ClientSpoke || Replies == 0) {
        ++Replies;
        RepliesOf.back() = Replies;
        InReply = 0;
        ClientSpoke = false;
        ReplyBegan = std::chrono::steady_clock::now();
      }
      if (Armed && CutRequest == 0 && Request.empty() && (Replies == Reply || Reply == AnyReply) &&
          (OnConnection == 0 || OnConnection == int(RepliesOf.size())) &&
          Offset < InReply + In.size()) {
        Pass = Offset > InReply ? Offset - InReply : 0;
        // Struck before the bytes ahead of the strike go on: a client that
        // gives up on the rest never finds the strike still unrecorded.
        Strike = Struck = true;
        Armed = false;
      }
      InReply += In.size();
    }
    if (Strike)
      Changed.notify_all();
    if (Stalled)
      continue; // held back for good
    if (Trickling) {
      if (!Trickle(Client, In))
        break;
      continue;
    }
    if (!Split)
      Forward(Client, In.substr(0, Pass), Next);
    if (Strike) {
      {
        std::lock_guard<std::mutex> Guard(Lock);
        StruckAt = std::chrono::steady_clock::now();
      }
      if (Action == paCut) {
        SocketServices().Shutdown(Client.Sd(), SockShutdownBoth);
        SocketServices().Shutdown(Server.Sd(), SockShutdownBoth);
        return;
      }
      Stalled = Action == paStall;
      Split = Action == paSplit;
      Trickling = Action == paTrickle;
      if (Trickling && !Trickle(Client, In.substr(Pass)))
        break;
      if (Split)
        In.erase(0, Pass);
    }
    if (Trickling)
      continue;
    if (Split)
      for (size_t At = 0; At < In.size(); At += Piece)
        Forward(Client, In.substr(At, Piece), Next);
    {
      std::lock_guard<std::mutex> Guard(Lock);
      LongestReply = std::max(LongestReply, std::chrono::steady_clock::now() - ReplyBegan);
    }
  }
  if (!Stalled)
    SocketServices().Shutdown(Client.Sd(), SockShutdownSend);
}

void TStallProxy::TImpl::Serve(TSocketHandle ClientSd) {
  TSocket Client(ClientSd);
  TSocket Server;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Stopping)
      return;
    Open = {Client.Sd(), Server.Sd()};
    Heard.clear();
    Replies = 0;
    RepliesOf.push_back(0);
    InReply = 0;
    ClientSpoke = false;
    Struck = ClientClosed = false;
  }
  if (SocketServices().Connect(Server.Sd(), Loopback(ServerPort), 10000) != 0)
    return;
  std::thread FromClient([&] { PumpClient(Client, Server); });
  PumpServer(Server, Client);
  FromClient.join();
  std::lock_guard<std::mutex> Guard(Lock);
  Open.clear();
}

TStallProxy::TStallProxy(int ServerPort) : FImpl(std::make_unique<TImpl>()) {
  FImpl->ServerPort = ServerPort;
  FImpl->Port = FImpl->Listener.Listen();
  FImpl->Acceptor = std::thread([Impl = FImpl.get()] {
    for (;;) {
      TSocketHandle Sd = InvalidSocketHandle;
      TSockAddress From;
      if (SocketServices().Accept(Impl->Listener.Sd(), Sd, From) != 0)
        return;
      {
        std::lock_guard<std::mutex> Guard(Impl->Lock);
        if (Impl->Stopping) {
          SocketServices().Close(Sd);
          return;
        }
      }
      Impl->Serve(Sd);
    }
  });
}

TStallProxy::~TStallProxy() {
  {
    std::lock_guard<std::mutex> Guard(FImpl->Lock);
    FImpl->Stopping = true;
  }
  CutNow();
  FImpl->Changed.notify_all(); // a trickle stops at once
  {
    // Wakes the acceptor where shutting a listener down does not.
    TSocket Wake;
    SocketServices().Connect(Wake.Sd(), Loopback(FImpl->Port), 10000);
  }
  FImpl->Acceptor.join();
}

int TStallProxy::Port() const {
  return FImpl->Port;
}

void TStallProxy::TImpl::ArmLocked(TAction NewAction, int NewReply, int Connection,
                                   std::string NewRequest, size_t NewOffset, size_t NewPiece) {
  Armed = true;
  CutRequest = 0;
  Action = NewAction;
  Reply = NewReply;
  OnConnection = Connection;
  Request = std::move(NewRequest);
  Heard.clear();
  Offset = NewOffset;
  Piece = NewPiece > 0 ? NewPiece : 1;
  Struck = false;
}

void TStallProxy::Arm(TAction Action, int Reply, size_t Offset, size_t Piece) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->ArmLocked(Action, Reply > 0 || Reply == AnyReply ? Reply : FImpl->Replies + 1, 0, {},
                   Offset, Piece);
}

void TStallProxy::ArmOnRequest(TAction Action, std::string Request, size_t Offset, size_t Piece) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->ArmLocked(Action, 0, 0, std::move(Request), Offset, Piece);
}

void TStallProxy::ArmOnConnection(TAction Action, int Connection, int Reply, size_t Offset) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->ArmLocked(Action, Reply, Connection, {}, Offset, 1);
}

std::vector<int> TStallProxy::RepliesOfConnections() const {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  return FImpl->RepliesOf;
}

void TStallProxy::NoteRequest(std::string Request) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->Noted = std::move(Request);
  FImpl->NotedHeard.clear();
  FImpl->NotedReply = 0;
}

int TStallProxy::RequestReply() const {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  return FImpl->NotedReply;
}

void TStallProxy::CutAtRequest(int Request) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->ArmLocked(paCut, 0, 0, {}, 0, 1);
  FImpl->CutRequest = Request;
}

bool TStallProxy::WaitStruck(int TimeoutMs) {
  return FImpl->WaitFor(TimeoutMs, FImpl->Struck);
}

void TStallProxy::CutNow() {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  for (TSocketHandle Sd : FImpl->Open)
    SocketServices().Shutdown(Sd, SockShutdownBoth);
}

bool TStallProxy::WaitClientClosed(int TimeoutMs) {
  return FImpl->WaitFor(TimeoutMs, FImpl->ClientClosed);
}

void TStallProxy::Throttle(size_t BytesPerSecond) {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  FImpl->Rate = BytesPerSecond;
}

std::chrono::steady_clock::time_point TStallProxy::StruckAt() const {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  return FImpl->StruckAt;
}

std::chrono::steady_clock::duration TStallProxy::LongestReply() const {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  return FImpl->LongestReply;
}

int TStallProxy::Replies() const {
  std::lock_guard<std::mutex> Guard(FImpl->Lock);
  return FImpl->Replies;
}

} // namespace renovo
