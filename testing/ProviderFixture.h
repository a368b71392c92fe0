// testing/ProviderFixture.h - what the provider suites (tests/access/provider)
// and the universal components' suites run against: a provider by name, how
// to reach its test database, and the SQL of the test tables. Each suite
// executable defines ProviderFixture for its provider (the SQLite test
// provider; the Oracle provider in Direct mode against the in-process test
// server), so the suites never call a database directly.
#pragma once

#include "access/CRAccess.h"
#include "testing/ProviderCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TUniConnection;

// A link to the fixture's server that a case can cut, as a network fails:
// connections made to Server() pass through it, and the server's replies
// on the current connection are counted from its start (reply 1 answers
// the connect).
class TCuttableLink {
public:
  virtual ~TCuttableLink() = default;
  // The server string that reaches the fixture's server through the link.
  virtual String Server() const = 0;
  // The replies the server began on the current connection so far.
  virtual int Replies() const = 0;
  // Cuts the current connection where the server's reply Reply would start
  // (no byte of it reaches the client).
  virtual void CutAtReply(int Reply) = 0;
  // Cuts the current connection where the client's request Request would
  // start (the request reply Request answers; no byte of it reaches the
  // server).
  virtual void CutAtRequest(int Request) = 0;
  // The error number of a call whose link was cut.
  virtual int LostLinkError() const = 0;
};

struct TProviderFixture {
  // The registry name of a registered provider.
  String ProviderName;
  // Given to every new connection (codes 1, 2 and 3).
  String Username;
  String Password;
  String Server;
  // Run before each case: the drops (their errors ignored: the tables may
  // not exist), then the creates. The tables: renovo_access_t (id integer
  // primary key, name text of 30 characters), renovo_access_v (id integer
  // primary key; i a 64-bit integer, f a double, s text of 30 characters,
  // b bytes of up to 16, n an integer; all nullable) and renovo_access_l (id
  // integer primary key, data a nullable BLOB).
  std::vector<String> DropTablesSQL;
  std::vector<String> CreateTablesSQL;
  // Makes Command's batches protected by a savepoint alone: one inside an
  // active transaction, nothing outside one (the provider's command answers
  // NeedBatchTransaction False, NeedBatchSavepoint True). nullptr when the
  // provider's commands have no such form.
  void (*UseSavepointOnlyBatches)(TCRCommand* Command) = nullptr;
  // Makes the Nth call of Kind on Conn from now on fail (0: none).
  // nullptr when the provider cannot inject faults: those cases skip.
  void (*FailAtCall)(TCRConnection* Conn, TProviderCall Kind, int N) = nullptr;
  // Makes the Nth call of Kind on Conn from now on lose the connection:
  // that call and every later one until a disconnect fail with an error
  // whose IsFatalError is True. nullptr when the provider cannot.
  void (*LoseConnectionAtCall)(TCRConnection* Conn, TProviderCall Kind, int N) = nullptr;
  // Makes Command report Value rows affected by every execution (-1: the
  // real figure). nullptr when the provider cannot.
  void (*ForceRowsAffected)(TCRCommand* Command, int Value) = nullptr;
  // While Hold is on, Command's executions wait, executing, before their
  // statements run, until Hold is off again or BreakExec ends them with an
  // error. nullptr when the provider cannot.
  void (*HoldExecution)(TCRCommand* Command, bool Hold) = nullptr;
  // Waits up to Timeout ms until an execution of Command waits in the hold.
  bool (*WaitExecutionHeld)(TCRCommand* Command, uint32_t Timeout) = nullptr;
  // Defines the suites' procedure renovo_access_p: inputs A (integer) and B
  // (text of up to 30 characters), outputs C (A * 2) and D (B followed by
  // "!"). nullptr when the provider has no procedures: those cases skip.
  void (*DefineProcedures)() = nullptr;
  // The kinds of call FailAtCall and LoseConnectionAtCall take; a case that
  // needs a kind the provider does not offer skips. pcConnect and pcClose
  // are the SQLite test provider's alone.
  std::vector<TProviderCall> FaultKinds;
  // Option lines ("Name=Value") a universal connection of the provider needs
  // besides the login (the Oracle provider's Direct mode).
  std::vector<String> ConnectionOptions;
  // What follows a select list that reads no table (" FROM dual" for
  // Oracle; empty where the FROM clause may be left out).
  String FromNoTable;
  // Whether a transaction can be started on the fixture's server; false:
  // those cases skip.
  bool StartsTransactions = true;
  // A statement that opens its cursor parameter :c over renovo_access_t's
  // id and name by id; empty when the provider's statements give no
  // cursors: those cases skip.
  String OpenCursorSQL;
  // Commits what the statements of Conn's internal command left in the
  // server's implicit transaction (that command does not commit); nullptr
  // where every statement outside a transaction is committed by itself.
  void (*CommitPending)(TCRConnection* Conn) = nullptr;
  // The command tells its read-parameters callback after each execution;
  // false: the components read the outputs in their after-execute step.
  bool CommandReadsParams = true;
  // A name repeated in a statement is one descriptor that every marker of
  // it takes (the server binds by name); false: one descriptor a marker.
  bool RepeatedNameIsOneParam = false;
  // A batch that stopped at a failing row counts the rows done before it
  // in ParamsProcessed; false: the server reports no count with the error.
  bool CountsRowsOfAFailedBatch = true;
  // An insert sets the connection's LastInsertId to the row's key; false:
  // the server has no such value.
  bool GivesLastInsertId = true;
  // The error a call of a procedure that does not exist raises.
  String NoSuchProcedureMessage;
  // The transaction releases savepoints; false: the server has no such
  // statement (the transaction refuses it).
  bool ReleasesSavepoints = true;
  // Commit, Rollback and a second StartTransaction are refused while the
  // lower transaction is not (or is) active, and a failing savepoint
  // statement goes through the transaction's error hook; false: the
  // server's session decides (a transaction of one session always ends).
  bool TransactionChecksItsState = true;
  // The type of an integer primary key in a table a case makes itself.
  String KeyColumnType;
  // A new cuttable link to the fixture's server; nullptr when the provider
  // reaches its database over no link of its own: those cases skip.
  std::unique_ptr<TCuttableLink> (*OpenCuttableLink)() = nullptr;

  // Whether FailAtCall takes Kind.
  bool OffersFault(TProviderCall Kind) const {
    return FailAtCall && std::find(FaultKinds.begin(), FaultKinds.end(), Kind) != FaultKinds.end();
  }
};

// The fixture of this suite executable.
const TProviderFixture& ProviderFixture();

// A new lower connection of the fixture's provider, given the fixture's
// login and connection options and AutoCommit on, and connected.
TObjectPtr<TCRConnection> ConnectToFixture(const TProviderFixture& Fixture);

// A new universal connection of the fixture's provider, given the fixture's
// login and option lines, not yet connected.
TObjectPtr<TUniConnection> NewUniConnection(const TProviderFixture& Fixture);

// A new command of Conn's provider on Conn, freed through its teardown.
TObjectPtr<TCRCommand> NewCommand(TCRConnection* Conn);

// The rows SQL gives through Conn's internal record set (0 when none).
int CountRows(TCRConnection* Conn, const String& SQL);

// Serves the main thread's message queue (which also runs the methods
// queued to it) until Done answers true or EventWaitMs has passed; false
// on the time-out. What a provider's threads post arrives there; a silent
// abort a handler raises ends that handler only.
bool PumpUntil(const std::function<bool()>& Done);

// A case over fresh test tables: SetUp drops and creates them.
class TProviderTest : public ::testing::Test {
protected:
  void SetUp() override;
  TObjectPtr<TCRConnection> Connect() { return ConnectToFixture(ProviderFixture()); }
  // Commits what Conn's internal command left pending, where it does.
  static void CommitPending(TCRConnection* Conn) {
    if (ProviderFixture().CommitPending)
      ProviderFixture().CommitPending(Conn);
  }
};

} // namespace renovo
