// tests/agent/AgentStallCases.h - the rows of the stalled-server test, which
// the agent's run (AgentOracleTest) and the Windows renovo.exe under Wine
// (AgentOracleWinTest) both go through: where the server stops answering,
// the time-outs the run is given, the bound it must end within and whether
// it starts the installed program; the far end each row puts in front of
// the server; and the judgement of a run's exit code and elapsed time.
#pragma once

#include "agent/uRenovoCore.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace renovo {

// A row's bound: its time-out, the 3 s a break may wait for its answer
// where the connection's watchdog sends one (the statements that set the
// session up, under the connect time-out), and 5 s for a loaded machine.
constexpr int StallBreakWaitS = 3, StallSlackS = 5;

struct TStallCase {
  const char* Name;
  const char* Timeouts; // the value of RENOVO_AGENT_TIMEOUTS
  int EndsAfterS;       // the time-out that ends the run
  int BoundS;           // the most the run may take
  // Arms the proxy in front of the server; nullptr: a TCP connect that gets
  // no answer.
  void (*Arm)(TStallProxy&);
  bool Started; // the published version was read, so the old program starts
};

inline constexpr TStallCase StallCases[] = {
    {"at the TCP connect", "connect=1,call=1,run=600", 1, 1 + StallSlackS, nullptr, false},
    {"at the logon (before the first authentication reply)", "connect=1,call=1,run=600", 1,
     1 + StallSlackS, [](TStallProxy& P) { P.Arm(TStallProxy::paStall, 4, 0); }, false},
    {"on the version query's reply", "connect=20,call=1,run=600", 1,
     1 + StallBreakWaitS + StallSlackS,
     [](TStallProxy& P) { P.ArmOnRequest(TStallProxy::paStall, "SELECT verinfo", 0); }, false},
    {"in the middle of the BLOB", "connect=20,call=1,run=600", 1, 1 + StallBreakWaitS + StallSlackS,
     [](TStallProxy& P) { P.Arm(TStallProxy::paStall, TStallProxy::AnyReply, 16u << 10); }, true},
};

// The sweep over every reply of a run: the server's replies stop where
// reply Reply of the run's connection Connection would begin. The first
// connection reads the published version, the second the BLOB. The replies
// that follow the version query's on the first connection end its session
// (its disconnect's), with nothing more to read: the second connection
// ends with as many, and the sweep leaves both out. The run's time-outs
// are those of the rows above.
struct TReplyStall {
  int Connection, Reply;
  std::string Name() const {
    return "at reply " + std::to_string(Reply) + " of connection " + std::to_string(Connection);
  }
  // The published version was read once the first connection has ended.
  bool Started() const { return Connection == 2; }
  // Its row: the time-out of the connect or of a call, a break unanswered.
  TStallCase Case(const std::string& Named) const {
    return {
        Named.c_str(), "connect=1,call=1,run=600", 1, 1 + StallBreakWaitS + StallSlackS, nullptr,
        Started()};
  }
};

// The version query's text: the proxy notes the reply that answers it.
inline const char* const StallVersionQuery = "SELECT verinfo";

// The stalls of the sweep, from a clean run: the replies of each of its
// connections (as the proxy's RepliesOfConnections gives them) and the
// number of the version query's reply on the first.
inline std::vector<TReplyStall> ReplyStalls(const std::vector<int>& RepliesOfConnections,
                                            int VersionReply) {
  std::vector<TReplyStall> Result;
  const int Ending = RepliesOfConnections.empty() ? 0 : RepliesOfConnections[0] - VersionReply;
  for (size_t C = 0; C < RepliesOfConnections.size(); ++C)
    for (int Reply = 1; Reply <= RepliesOfConnections[C] - Ending; ++Reply)
      Result.push_back({int(C) + 1, Reply});
  return Result;
}

// What the run of a row talks to instead of the server at ServerPort: the
// proxy armed as the row says, or a listener whose queue is full.
class TStalledServer {
public:
  TStalledServer(const TStallCase& Case, int ServerPort) {
    if (Case.Arm) {
      FProxy = std::make_unique<TStallProxy>(ServerPort);
      Case.Arm(*FProxy);
    } else {
      FListener = std::make_unique<TFullListener>();
    }
  }
  // The proxy that stops the server's replies where Stall says.
  TStalledServer(const TReplyStall& Stall, int ServerPort)
      : FProxy(std::make_unique<TStallProxy>(ServerPort)) {
    FProxy->ArmOnConnection(TStallProxy::paStall, Stall.Connection, Stall.Reply, 0);
  }
  int Port() const { return FProxy ? FProxy->Port() : FListener->Port(); }
  // Ends the run's wait where a test's process services let the process go
  // on after a bound of the run ended it: the proxy's connection is cut.
  void Cut() const {
    if (FProxy)
      FProxy->CutNow();
  }
  // Whether the run meets the stall the row names: false for a full queue
  // that the system refuses connects to.
  bool Stalls() const { return FProxy || FListener->AnswersNothing(); }

  // Times Run (which returns the exit code of the row's run), prints the
  // figures and checks that the run failed after the row's time-out and
  // within its bound, with the stall where the row says.
  template <class TRun>
  void ExpectEndsWithinBound(const TStallCase& Case, TRun Run) const {
    using namespace std::chrono;
    int ExitCode;
    const auto Begin = steady_clock::now();
    {
      TWatchdog Hung(EventWaitMs, std::string("a run stalled ") + Case.Name);
      ExitCode = Run();
    }
    const auto Took = duration_cast<milliseconds>(steady_clock::now() - Begin);
    std::printf("[ stalled  ] %s: exit %d after %d ms (time-out %d s, bound %d s)\n", Case.Name,
                ExitCode, static_cast<int>(Took.count()), Case.EndsAfterS, Case.BoundS);
    EXPECT_EQ(ExitCode, ecFailed);
    EXPECT_GE(Took, milliseconds(Case.EndsAfterS * 1000 - 100));
    EXPECT_LT(Took, seconds(Case.BoundS));
    if (FProxy) {
      EXPECT_TRUE(FProxy->WaitStruck(0)); // the stall came where the row says
    }
  }

private:
  std::unique_ptr<TStallProxy> FProxy;
  std::unique_ptr<TFullListener> FListener;
};

// ---------------------------------------------------------------------------
// A slow link: the rows of the rate-limited link, which both programs go
// through as well. The server's bytes pass at a steady rate so low that the
// program's read takes several times the call time-out to arrive, while the
// link is never silent for long: a link that keeps delivering updates, and
// the same link frozen in the middle of that read ends the run within the
// call time-out and the break wait from the freeze.

// The link and the program: the program's one read of 24 KB takes 6 s at
// 4 KB/s, six times the call time-out of 1 s, while the link's sends come
// 20 ms apart; even its 8 KB packets take twice the time-out. A watch that
// bounded the whole read would end the run after 1 s.
constexpr size_t SlowLinkRate = 4u << 10;
constexpr size_t SlowLinkProgramSize = 24u << 10;
constexpr int SlowLinkCallS = 1;
inline constexpr const char* SlowLinkTimeouts = "connect=60,call=1,run=600";

struct TSlowLinkCase {
  const char* Name;
  // The byte of the read's reply (the first reply that long) at which the
  // link freezes for good; 0: it never does.
  size_t FreezeAt;
  int ExitCode;
};

inline constexpr TSlowLinkCase SlowLinkCases[] = {
    {"a slow link that keeps delivering", 0, ecReplaced},
    {"the slow link frozen in the middle of the read", 8u << 10, ecFailed},
};

// The proxy that makes a row's link in front of the server at ServerPort.
class TSlowLink {
public:
  TSlowLink(const TSlowLinkCase& Case, int ServerPort) : FProxy(ServerPort) {
    FProxy.Throttle(SlowLinkRate);
    if (Case.FreezeAt)
      FProxy.Arm(TStallProxy::paStall, TStallProxy::AnyReply, Case.FreezeAt);
  }
  int Port() const { return FProxy.Port(); }
  // As TStalledServer's.
  void Cut() { FProxy.CutNow(); }

  // Runs Run (which returns the exit code of the row's run), prints the
  // figures and checks the exit code: a link that keeps delivering carried a
  // reply that took at least five call time-outs; a frozen link's run ended
  // after the call time-out from the freeze, and within it (and the break
  // wait and 5 s for a loaded machine).
  template <class TRun>
  void ExpectOutcome(const TSlowLinkCase& Case, TRun Run) {
    using namespace std::chrono;
    int ExitCode;
    steady_clock::time_point Ended;
    {
      TWatchdog Hung(EventWaitMs, std::string("a run over ") + Case.Name);
      ExitCode = Run();
      Ended = steady_clock::now();
    }
    const auto Longest = duration_cast<milliseconds>(FProxy.LongestReply());
    EXPECT_EQ(ExitCode, Case.ExitCode);
    if (!Case.FreezeAt) {
      std::printf("[ slow     ] %s: exit %d, longest reply %d ms (call time-out %d s)\n", Case.Name,
                  ExitCode, static_cast<int>(Longest.count()), SlowLinkCallS);
      EXPECT_GE(Longest, seconds(5 * SlowLinkCallS));
      return;
    }
    ASSERT_TRUE(FProxy.WaitStruck(0)); // the link froze where the row says
    const auto Took = duration_cast<milliseconds>(Ended - FProxy.StruckAt());
    std::printf("[ slow     ] %s: exit %d %d ms after the freeze (time-out %d s, bound %d s)\n",
                Case.Name, ExitCode, static_cast<int>(Took.count()), SlowLinkCallS,
                SlowLinkCallS + StallBreakWaitS + StallSlackS);
    EXPECT_GE(Took, milliseconds(SlowLinkCallS * 1000 - 100));
    EXPECT_LT(Took, seconds(SlowLinkCallS + StallBreakWaitS + StallSlackS));
  }

private:
  TStallProxy FProxy;
};

} // namespace renovo
