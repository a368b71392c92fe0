// Tests of the Oracle transaction in Direct mode against the test server:
// the distributed start is refused before any handle is made, and the
// connection's internal transaction commits and rolls back the session's
// work (the probe of CheckIsValid is such a commit).
#include "oracle/provider/OraTransactionUni.h"

#include <gtest/gtest.h>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TEST(OraTransactionTest, DirectModeRefusesDistributedAndCommitsLocally) {
  TOraDirectSession Session;
  auto A = Session.Connect();
  auto B = Session.Connect();
  auto T = MakeObject<TOCITransaction>();
  T->AddConnection(A.get());
  T->AddConnection(B.get());
  T->SetProp(prTransactionName, Variant(String(u"T1")));
  try {
    T->StartTransaction();
    ADD_FAILURE() << "started";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), String(u"Distributed transactions are not supported in Direct mode"));
  }
  EXPECT_FALSE(T->GetInTransaction());
  EXPECT_TRUE(T->TransactionLinks().empty());

  TCRTransaction* Own = A->GetInternalTransaction();
  ASSERT_EQ(Own->ClassType(), TOCITransaction::StaticClass());
  A->ExecuteSQL(u"CREATE TABLE tx_t (n NUMBER)");
  A->ExecuteSQL(u"INSERT INTO tx_t VALUES (1)");
  Own->Rollback();
  A->ExecuteSQL(u"INSERT INTO tx_t VALUES (2)");
  Own->Commit();
  EXPECT_TRUE(A->CheckIsValid());
  EXPECT_FALSE(Own->GetInTransaction());
  // The other session sees the committed row only.
  TCRCommand* Command = B->GetCommand();
  Command->SetSQL(u"begin select count(*) || ':' || max(n) into :c from tx_t; end;");
  TParamDesc* P = Command->Params()->GetItems(0);
  P->SetDataType(dtAStr);
  P->SetParamType(pdOutput);
  P->SetSize(100);
  Command->Execute();
  EXPECT_EQ(P->GetValue().AsString(), String(u"1:2"));
  B->ReleaseCommand(Command);
}

} // namespace
} // namespace renovo
