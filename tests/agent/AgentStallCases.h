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

namespace renovo {

// A row's bound: its time-out, the 3 s a break may wait for its answer
// where the run sends one, and 5 s for a loaded machine.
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
  int Port() const { return FProxy ? FProxy->Port() : FListener->Port(); }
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

} // namespace renovo
