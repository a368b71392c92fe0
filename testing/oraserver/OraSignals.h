// testing/oraserver/OraSignals.h - DBMS_ALERT and DBMS_PIPE of the test
// server: named alerts that sessions register for and that reach them when
// the signalling session commits, and named pipes of typed message items,
// with waits that block a session's call until a signal, a message, the
// time-out or a break.
#pragma once

#include "testing/oraserver/OraDatabase.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace renovo::oraserver {

// DBMS_PIPE's item type codes.
enum : int { piNone = 0, piNumber = 6, piVarchar2 = 9, piDate = 12 };

struct TPipeItem {
  int Type = piNone;
  TSqlValue Value;
};

// The alerts and pipes of one database, shared by its sessions. Waits ask
// Interrupted every few milliseconds and end with ORA-01013 when it says so.
class TOraSignals {
public:
  using TInterrupted = std::function<bool()>;

  // DBMS_ALERT. Names are compared in upper case, as Oracle's.
  void Register(uint32_t Session, const std::string& Name);
  void Remove(uint32_t Session, const std::string& Name);
  void RemoveAll(uint32_t Session);
  // Kept with the session's transaction until it commits.
  void Signal(uint32_t Session, const std::string& Name, const std::string& Message);
  void Commit(uint32_t Session);
  void Rollback(uint32_t Session);
  // The first signalled alert the session registered for: 0 with its name
  // and last message; 1 after TimeoutSeconds without one.
  int WaitAny(uint32_t Session, int64_t TimeoutSeconds, const TInterrupted& Interrupted,
              std::string& Name, std::string& Message);
  // The same for one alert, which is registered first when it is not.
  int WaitOne(uint32_t Session, const std::string& Name, int64_t TimeoutSeconds,
              const TInterrupted& Interrupted, std::string& Message);

  // DBMS_PIPE. Items are packed into the session's send buffer; a received
  // message becomes its receive buffer, unpacked item by item.
  void Pack(uint32_t Session, TPipeItem Item);
  void ResetBuffer(uint32_t Session);
  // 0: the send buffer went to the pipe (pipes have no size limit here).
  int Send(uint32_t Session, const std::string& Pipe);
  // 0 with a message in the receive buffer; 1 after TimeoutSeconds.
  int Receive(uint32_t Session, const std::string& Pipe, int64_t TimeoutSeconds,
              const TInterrupted& Interrupted);
  int NextItemType(uint32_t Session);
  // The next item of the receive buffer; ORA-06556 when there is none.
  TPipeItem Unpack(uint32_t Session);
  void Purge(const std::string& Pipe);

  // A session has gone: its registrations, pending signals and buffers.
  void SessionEnded(uint32_t Session);

private:
  struct TAlert {
    bool Signalled = false;
    std::string Message;
    uint64_t Order = 0; // signalled at this count: the oldest comes first
  };
  // Waits on FChanged until Ready answers true (under the lock), the time
  // runs out (false) or the call is broken (ORA-01013).
  bool WaitUntil(std::unique_lock<std::mutex>& Lock, int64_t TimeoutSeconds,
                 const TInterrupted& Interrupted, const std::function<bool()>& Ready);

  std::mutex FLock;
  std::condition_variable FChanged;
  uint64_t FOrder = 0;
  // Session -> alert name -> state, for the registered alerts.
  std::map<uint32_t, std::map<std::string, TAlert>> FRegistered;
  // Session -> signals of its open transaction, in order.
  std::map<uint32_t, std::vector<std::pair<std::string, std::string>>> FPending;
  std::map<std::string, std::deque<std::vector<TPipeItem>>> FPipes;
  std::map<uint32_t, std::vector<TPipeItem>> FSendBuffers;
  std::map<uint32_t, std::deque<TPipeItem>> FReceiveBuffers;
};

} // namespace renovo::oraserver
