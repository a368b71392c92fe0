// oracle/provider/OraTransactionUni.h - the Oracle transaction of the lower
// layer: a local transaction on one connection (SET TRANSACTION statements,
// the call interface's commit and rollback) or a distributed one over
// several connections (a transaction handle per connection carrying the XID
// or the transaction name, two-phase commit, detach and resume).
#pragma once

#include "access/CRAccess.h"
#include "oracle/client/OraCallUni.h"

#include <cstdint>
#include <vector>

namespace renovo {

class TOCIConnection;

enum TOraTransactionState : uint8_t { tsInactive, tsActive, tsPrepared, tsFinished };

// One connection's branch of a distributed transaction.
struct TTransactionLink {
  std::vector<uint8_t> BranchQualifier;
  TOraTransactionState State = tsInactive;
  void* OCITrans = nullptr; // the branch's transaction handle
};

// The size of the call interface's XID area: format id, two lengths and 128
// data bytes.
constexpr int OraXIDSize = 140;
// The most bytes a transaction id or a branch qualifier may have.
constexpr int OraXIDPartMax = 64;

// One connection without a transaction id: the connection's own implicit
// transaction. Otherwise: distributed. Used by one thread at a time; the
// local commit and rollback take the connection's lock.
class TOCITransaction : public TCRTransaction {
  RENOVO_CLASS(TOCITransaction)
  RENOVO_PROPS
public:
  TOCITransaction();
  ~TOCITransaction() override;

  // Asks the server's local transaction id: an active transaction whose id
  // changed is no longer active; an inactive one becomes active (when
  // CanActivate) when the server has a transaction open.
  bool DetectInTransaction(bool CanActivate) override;
  // The base's, and the local transaction id of Source.
  void AssignConnect(TCRTransaction* Source) override;
  // Refuses a start without connections (SNoConnectionsInTransaction),
  // several connections without a name or id (SDistributedNeedsNameOrXID),
  // a closed connection, an isolation level other than read committed and
  // snapshot (SUnsupportedIsolationLevel) and a distributed start in Direct
  // mode (SDistributedNotInDirect). A failed distributed start leaves no
  // branch open.
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  // SAVEPOINT / ROLLBACK TO SAVEPOINT on every connection; Name is one
  // identifier by the Oracle rules.
  void Savepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;
  // Detaches every active branch, for a later start with Resume.
  void Detach();

  // An id or qualifier over 64 bytes is refused (SXIDPartTooLong) at the
  // start, before any handle is made.
  void SetTransactionId(const std::vector<uint8_t>& TransactionId);
  void SetBranchQualifier(int Index, const std::vector<uint8_t>& BranchQualifier);

  const String& LocalTransactionId() const { return FLocalTransactionId; }
  const std::vector<TTransactionLink>& TransactionLinks() const { return FTransactionLinks; }

private:
  TOCIConnection* Connection(int Index) const;
  int ConnectionCount() const;
  // A non-zero status through the connection's error routine.
  void Check(sword Status, TOCIConnection* Conn);
  void LocalStart();
  void LocalEnd(bool DoCommit);
  // The name clause of a SET TRANSACTION statement; empty without a name.
  String NameClause() const;
  // The server's local transaction id: Starting opens a transaction.
  String QueryLocalTransactionId(bool Starting);
  // Runs SQL through Conn's internal command.
  static void ExecuteOn(TOCIConnection* Conn, const String& SQL);
  void DistributedStart();
  void StartLink(int Index, ub4 Flags);
  // Writes the id and the qualifier of link Index into the XID area.
  void FillXID(int Index);
  // Takes the transaction handle of Index off its service context and
  // frees it.
  void DropHandle(int Index, bool Checked);
  void ReleaseFinished();

  String FLocalTransactionId;
  String FTransactionName;
  String FRollbackSegment;
  std::vector<TTransactionLink> FTransactionLinks;
  int32_t FInactiveTimeOut = 0;
  int32_t FResumeTimeOut = 0;
  std::vector<uint8_t> FXID; // the XID area, OraXIDSize bytes once used
  std::vector<uint8_t> FTransactionId;
  bool FResume = false;
};

} // namespace renovo
