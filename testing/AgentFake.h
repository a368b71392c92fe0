// testing/AgentFake.h - an in-memory stand-in for the agent's database: one
// appinfo row, a log of every call, and failures on request.
#pragma once

#include "agent/uAgentDatabase.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace renovo {

// The agent's database as the fake serves it. Calls are logged as
// "Name(argument)" in UTF-8, e.g. "SetProviderName(Oracle)", "Connect",
// "Open(SELECT verinfo FROM appinfo WHERE gu = '2')". A call whose log entry
// begins with one of FailOn raises EDatabaseError "fake failure: <entry>"
// (after being logged); "Connect#2" fails only the second such call. A rule
// names a call ("Connect" does not match "Connection.SetSpecificOption(...)")
// or reaches into its argument ("Open(SELECT bfile").
//
// A call StallOn names (as FailOn does) waits, after being logged, as one on
// a server that stopped answering, until another thread calls Unstall; it
// then raises as a call on a connection cut under it. Apart from Unstall,
// one thread.
class TFakeAgentDatabase : public TAgentDatabase {
public:
  bool HasRow = true;               // whether the version query finds the row
  bool HasBlobRow = true;           // whether the download query finds it
  std::optional<String> VerInfo;    // nullopt is NULL
  std::optional<std::string> BFile; // nullopt is NULL
  int64_t BlobSizeSurplus = 0;      // the blob reports this many bytes more than it holds
  std::vector<std::string> FailOn;
  std::string StallOn;
  std::vector<std::string> Log;

  std::unique_ptr<TAgentConnection> CreateConnection() override;
  std::unique_ptr<TAgentQuery> CreateQuery() override;

  // Logs Entry and raises when FailOn asks for it.
  void Call(const std::string& Entry);
  // Whether any log entry begins with Prefix.
  bool Logged(const std::string& Prefix) const;
  // Ends the stalled call (or the next one); any thread.
  void Unstall();
  bool Connected = false;

private:
  std::mutex FStallLock;
  std::condition_variable FUnstalled;
  bool FReleased = false;
};

} // namespace renovo
