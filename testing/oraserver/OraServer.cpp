// testing/oraserver/OraServer.cpp - listener and session threads.
#include "testing/oraserver/OraServer.h"

#include "rtl/SysUtils.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraSession.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace renovo::oraserver {

TOraServer::TOraServer(TOraServerConfig Config) : FConfig(std::move(Config)) {
  FScript = TOraScript::Builtin();
  FScript.Merge(FConfig.Script);
  if (FConfig.FieldVersion < 6 || FConfig.FieldVersion > 16)
    throw Exception(Utf8ToString("field version " + std::to_string(FConfig.FieldVersion) +
                                 " is outside 6..16"));
}

TOraServer::~TOraServer() {
  try {
    Stop();
  } catch (const std::exception&) {
  }
}

static void RemoveDatabaseFiles(const std::string& Path) {
  ::unlink(Path.c_str());
  ::unlink((Path + "-wal").c_str());
  ::unlink((Path + "-shm").c_str());
  ::unlink((Path + "-journal").c_str());
}

// User names are matched without regard to case.
static bool SameName(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) ==
                  std::toupper(static_cast<unsigned char>(Y));
         });
}

bool HoldsAdministration(const TOraUser& User) {
  return User.SysDba || SameName(User.Name, "SYS");
}

bool TOraServer::FindUser(const std::string& Name, TOraUser& User) const {
  std::lock_guard<std::mutex> Lock(FUsersLock);
  for (const TOraUser& U : FConfig.Users)
    if (SameName(U.Name, Name)) {
      User = U;
      return true;
    }
  return false;
}

void TOraServer::ChangePassword(const std::string& Name, const std::string& New,
                                const std::string* Old) {
  std::lock_guard<std::mutex> Lock(FUsersLock);
  for (TOraUser& U : FConfig.Users)
    if (SameName(U.Name, Name)) {
      if (Old && *Old != U.Password)
        ThrowOra(28008, "invalid old password");
      U.Password = New;
      return;
    }
  ThrowOra(1918, "user '" + Name + "' does not exist");
}

void TOraServer::NoteSession(uint32_t Id, const char* What) {
  if (!FConfig.LogSessions)
    return;
  std::lock_guard<std::mutex> Lock(FLogLock);
  printf("oraserver: session %u %s\n", static_cast<unsigned>(Id), What);
  fflush(stdout);
}

void TOraServer::Start() {
  FDatabasePath = FConfig.DatabasePath;
  if (FDatabasePath.empty()) {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/oraserver-XXXXXX";
    const int Fd = ::mkstemp(Template.data());
    if (Fd < 0)
      throw Exception(
          Utf8ToString("cannot create a temporary database: " + std::string(strerror(errno))));
    ::close(Fd);
    FDatabasePath = Template;
    FOwnsDatabase = true;
  }
  // A database kept from an earlier run already has its tables.
  FDatabase = std::make_unique<TOraDatabase>(FDatabasePath, FScript.BaseDir());
  if (!FConfig.Services.empty())
    FDatabase->SetServiceName(FConfig.Services.front());
  const bool Fresh = FDatabase->IsEmpty();
  for (const std::string& Sql : Fresh ? FScript.StartupSql() : std::vector<std::string>()) {
    try {
      FDatabase->ExecuteScript(TranslateSql(Sql, FDatabase->ColumnLookup()).Text);
    } catch (const Exception& E) {
      throw Exception(Utf8ToString("start-up SQL failed: " + Sql + ": " + E.what()));
    }
  }
  sockaddr_storage Addr{};
  socklen_t AddrLen = 0;
  auto* V4 = reinterpret_cast<sockaddr_in*>(&Addr);
  auto* V6 = reinterpret_cast<sockaddr_in6*>(&Addr);
  if (::inet_pton(AF_INET, FConfig.ListenAddress.c_str(), &V4->sin_addr) == 1) {
    V4->sin_family = AF_INET;
    V4->sin_port = htons(FConfig.Port);
    AddrLen = sizeof *V4;
  } else if (::inet_pton(AF_INET6, FConfig.ListenAddress.c_str(), &V6->sin6_addr) == 1) {
    V6->sin6_family = AF_INET6;
    V6->sin6_port = htons(FConfig.Port);
    AddrLen = sizeof *V6;
  } else {
    throw Exception(
        Utf8ToString("listen address \"" + FConfig.ListenAddress + "\" is not an IP address"));
  }
  FListenFd = ::socket(Addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int One = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&Addr), AddrLen) != 0 ||
      ::listen(FListenFd, 64) != 0) {
    const std::string Err = strerror(errno);
    if (FListenFd >= 0)
      ::close(FListenFd);
    FListenFd = -1;
    throw Exception(Utf8ToString("cannot listen on " + FConfig.ListenAddress + ":" +
                                 std::to_string(FConfig.Port) + ": " + Err));
  }
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&Addr), &AddrLen);
  FPort = ntohs(Addr.ss_family == AF_INET ? V4->sin_port : V6->sin6_port);
  FStopping = false;
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TOraServer::ReapFinished() {
  std::lock_guard<std::mutex> Guard(FLock);
  for (auto It = FSessions.begin(); It != FSessions.end();) {
    if (It->Done) {
      It->Thread.join();
      It = FSessions.erase(It);
    } else {
      ++It;
    }
  }
}

void TOraServer::AcceptLoop() {
  uint32_t NextSession = 1;
  while (!FStopping) {
    pollfd P{FListenFd, POLLIN, 0};
    const int Ready = ::poll(&P, 1, 100);
    ReapFinished();
    if (Ready <= 0)
      continue;
    const int Fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0)
      continue;
    const int One = 1;
    ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    std::lock_guard<std::mutex> Guard(FLock);
    FSessions.emplace_back();
    TSessionSlot& Slot = FSessions.back();
    const uint32_t Id = NextSession++;
    Slot.Session = std::make_unique<TOraSession>(*this, Fd, Id);
    Slot.Thread = std::thread([this, &Slot, Id] {
      Slot.Session->Run();
      if (Slot.Session->LoggedOn())
        NoteLogoff();
      NoteSession(Id, "closed");
      {
        std::lock_guard<std::mutex> Ended(FLock);
        Slot.Done = true;
      }
      FSessionEnded.notify_all();
    });
  }
}

void TOraServer::NoteLogon() {
  ++FLogons;
  const int Now = ++FLoggedOn;
  for (int Peak = FPeakLoggedOn.load(); Now > Peak;)
    FPeakLoggedOn.compare_exchange_weak(Peak, Now);
}

int TOraServer::OpenSessions() {
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<int>(std::count_if(FSessions.begin(), FSessions.end(),
                                        [](const TSessionSlot& S) { return !S.Done; }));
}

bool TOraServer::WaitOpenSessions(int AtMost, int TimeoutMs) {
  std::unique_lock<std::mutex> Guard(FLock);
  return FSessionEnded.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [&] {
    return std::count_if(FSessions.begin(), FSessions.end(),
                         [](const TSessionSlot& S) { return !S.Done; }) <= AtMost;
  });
}

void TOraServer::Stop() {
  if (FListenFd < 0)
    return;
  FStopping = true;
  // Wakes the accept loop's wait at once (a listener shut down reads as
  // ready), rather than at the end of its slice.
  ::shutdown(FListenFd, SHUT_RDWR);
  if (FAcceptThread.joinable())
    FAcceptThread.join();
  ::close(FListenFd);
  FListenFd = -1;
  std::list<TSessionSlot> Sessions;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Sessions.splice(Sessions.begin(), FSessions);
  }
  for (TSessionSlot& Slot : Sessions)
    Slot.Session->Shutdown();
  for (TSessionSlot& Slot : Sessions)
    Slot.Thread.join();
  Sessions.clear();
  FDatabase.reset();
  if (FOwnsDatabase)
    RemoveDatabaseFiles(FDatabasePath);
}

} // namespace renovo::oraserver
