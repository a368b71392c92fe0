// oracle/provider/OraTransactionUni.h - the Oracle transaction of the lower
// layer: one connection's own implicit Oracle transaction (the local way).
#pragma once

#include "access/CRAccess.h"

namespace renovo {

// A local transaction: one connection and no global transaction id. Its
// start commits what the session holds open and issues the SET TRANSACTION
// statements its rollback segment, read-only flag, isolation level and name
// ask for; commit and rollback end the session's transaction with the call
// style's calls. Distributed transactions (several connections, or a
// global transaction id) are not built yet: their start raises
// EDatabaseError SOperationNotSupported.
class TOCITransaction : public TCRTransaction {
  RENOVO_CLASS(TOCITransaction)
public:
  TOCITransaction();
  ~TOCITransaction() override;

  // 1030 transaction name, 1041 rollback segment, 1028, 1029 the branch
  // time-outs and 1040 resume (kept for distributed transactions); other
  // codes go to the base.
  bool SetProp(int Prop, const Variant& Value) override;
  // Copies the source's state and its local transaction id.
  void AssignConnect(TCRTransaction* Source) override;
  // EOCIError: no connection ("There are no connections in the
  // transaction"), several connections without a name ("Cannot start
  // distributed transaction without transaction name or XID"), a connection
  // not connected, an isolation level other than read committed and
  // snapshot (unless read only).
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  // "SAVEPOINT name" and "ROLLBACK TO SAVEPOINT name" on every connection.
  void Savepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;

  void SetTransactionId(std::vector<uint8_t> Value) { FTransactionId = std::move(Value); }
  const String& TransactionName() const { return FTransactionName; }

private:
  bool IsLocal() const;
  // Commits (or rolls back) the one connection's session transaction when
  // this object started it; the object becomes inactive either way.
  void EndLocal(bool CommitIt);
  void RunOnConnections(const String& SQL);

  String FLocalTransactionId;
  String FTransactionName;
  String FRollbackSegment;
  int FInactiveTimeOut = 0;
  int FResumeTimeOut = 0;
  bool FResume = false;
  std::vector<uint8_t> FTransactionId;
};

} // namespace renovo
