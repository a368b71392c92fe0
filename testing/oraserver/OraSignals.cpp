// testing/oraserver/OraSignals.cpp - DBMS_ALERT and DBMS_PIPE across the
// test server's sessions.
#include "testing/oraserver/OraSignals.h"

#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace renovo::oraserver {

static std::string UpperSignalName(std::string Name) {
  for (char& C : Name)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Name;
}

bool TOraSignals::WaitUntil(std::unique_lock<std::mutex>& Lock, int64_t TimeoutSeconds,
                            const TInterrupted& Interrupted, const std::function<bool()>& Ready) {
  using Clock = std::chrono::steady_clock;
  const auto Deadline = Clock::now() + std::chrono::seconds(std::max<int64_t>(TimeoutSeconds, 0));
  for (;;) {
    if (Ready())
      return true;
    if (Interrupted && Interrupted()) {
      Lock.unlock();
      ThrowOra(1013, "user requested cancel of current operation");
    }
    const auto Now = Clock::now();
    if (Now >= Deadline)
      return false;
    // A break arrives on the session's socket, not here: look again soon.
    FChanged.wait_for(Lock,
                      std::min<Clock::duration>(Deadline - Now, std::chrono::milliseconds(20)));
  }
}

void TOraSignals::Register(uint32_t Session, const std::string& Name) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FRegistered[Session].try_emplace(UpperSignalName(Name));
}

void TOraSignals::Remove(uint32_t Session, const std::string& Name) {
  const std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FRegistered.find(Session);
  if (It != FRegistered.end())
    It->second.erase(UpperSignalName(Name));
}

void TOraSignals::RemoveAll(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FRegistered.erase(Session);
}

void TOraSignals::Signal(uint32_t Session, const std::string& Name, const std::string& Message) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FPending[Session].emplace_back(UpperSignalName(Name), Message);
}

void TOraSignals::Commit(uint32_t Session) {
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    const auto It = FPending.find(Session);
    if (It == FPending.end())
      return;
    for (const auto& [Name, Message] : It->second)
      for (auto& [Listener, Alerts] : FRegistered) {
        const auto A = Alerts.find(Name);
        if (A == Alerts.end())
          continue;
        // Signals between two waits: the last message wins.
        if (!A->second.Signalled)
          A->second.Order = ++FOrder;
        A->second.Signalled = true;
        A->second.Message = Message;
      }
    FPending.erase(It);
  }
  FChanged.notify_all();
}

void TOraSignals::Rollback(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FPending.erase(Session);
}

int TOraSignals::WaitAny(uint32_t Session, int64_t TimeoutSeconds, const TInterrupted& Interrupted,
                         std::string& Name, std::string& Message) {
  std::unique_lock<std::mutex> Lock(FLock);
  if (FRegistered[Session].empty())
    ThrowOra(20000, "ORU-10024: there are no alerts registered");
  TAlert* Found = nullptr;
  const bool Ready = WaitUntil(Lock, TimeoutSeconds, Interrupted, [&] {
    Found = nullptr;
    for (auto& [N, A] : FRegistered[Session])
      if (A.Signalled && (!Found || A.Order < Found->Order)) {
        Found = &A;
        Name = N;
      }
    return Found != nullptr;
  });
  if (!Ready)
    return 1;
  Message = Found->Message;
  Found->Signalled = false;
  Found->Message.clear();
  return 0;
}

int TOraSignals::WaitOne(uint32_t Session, const std::string& Name, int64_t TimeoutSeconds,
                         const TInterrupted& Interrupted, std::string& Message) {
  const std::string Upper = UpperSignalName(Name);
  std::unique_lock<std::mutex> Lock(FLock);
  FRegistered[Session].try_emplace(Upper);
  const bool Ready = WaitUntil(Lock, TimeoutSeconds, Interrupted, [&] {
    const auto& Alerts = FRegistered[Session];
    const auto It = Alerts.find(Upper);
    return It != Alerts.end() && It->second.Signalled;
  });
  if (!Ready)
    return 1;
  TAlert& A = FRegistered[Session][Upper];
  Message = A.Message;
  A.Signalled = false;
  A.Message.clear();
  return 0;
}

void TOraSignals::Pack(uint32_t Session, TPipeItem Item) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FSendBuffers[Session].push_back(std::move(Item));
}

void TOraSignals::ResetBuffer(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FSendBuffers.erase(Session);
  FReceiveBuffers.erase(Session);
}

int TOraSignals::Send(uint32_t Session, const std::string& Pipe) {
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    FPipes[UpperSignalName(Pipe)].push_back(std::move(FSendBuffers[Session]));
    FSendBuffers.erase(Session);
  }
  FChanged.notify_all();
  return 0;
}

int TOraSignals::Receive(uint32_t Session, const std::string& Pipe, int64_t TimeoutSeconds,
                         const TInterrupted& Interrupted) {
  const std::string Upper = UpperSignalName(Pipe);
  std::unique_lock<std::mutex> Lock(FLock);
  if (!WaitUntil(Lock, TimeoutSeconds, Interrupted, [&] { return !FPipes[Upper].empty(); }))
    return 1;
  std::deque<std::vector<TPipeItem>>& Messages = FPipes[Upper];
  std::vector<TPipeItem> Message = std::move(Messages.front());
  Messages.pop_front();
  FReceiveBuffers[Session].assign(std::make_move_iterator(Message.begin()),
                                  std::make_move_iterator(Message.end()));
  return 0;
}

int TOraSignals::NextItemType(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FReceiveBuffers.find(Session);
  return It == FReceiveBuffers.end() || It->second.empty() ? piNone : It->second.front().Type;
}

TPipeItem TOraSignals::Unpack(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FReceiveBuffers.find(Session);
  if (It == FReceiveBuffers.end() || It->second.empty())
    ThrowOra(6556, "the pipe is empty, cannot fulfill the unpack_message request");
  TPipeItem Item = std::move(It->second.front());
  It->second.pop_front();
  return Item;
}

void TOraSignals::Purge(const std::string& Pipe) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FPipes.erase(UpperSignalName(Pipe));
}

void TOraSignals::SessionEnded(uint32_t Session) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FRegistered.erase(Session);
  FPending.erase(Session);
  FSendBuffers.erase(Session);
  FReceiveBuffers.erase(Session);
}

} // namespace renovo::oraserver
