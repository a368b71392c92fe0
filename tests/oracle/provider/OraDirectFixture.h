// The fixture of the suites that drive the Oracle provider's classes in
// Direct mode: scott's connection to a fresh test server, statements run
// on it, record sets over it, and a walk over an open record set's records.
#pragma once

#include "oracle/provider/OraClassesUni.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {

// Calls Visit(Rec) for each record of the open Rs from the first on; Rec is
// one record buffer, freed when the walk ends or Visit throws.
template <typename TVisit>
void ForEachRecord(TOCIRecordSet& Rs, TVisit Visit) {
  void* Rec = nullptr;
  Rs.AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs.FreeRecBuf(Rec); });
  Rs.SetToBegin();
  for (;;) {
    Rs.GetNextRecord(Rec);
    if (Rs.Eof())
      break;
    Visit(Rec);
  }
}

// The record's field values, in field order.
inline std::vector<Variant> RecordValues(TOCIRecordSet& Rs, void* Rec) {
  std::vector<Variant> Values(Rs.Fields()->Count());
  for (int I = 0; I < Rs.Fields()->Count(); ++I)
    Rs.GetFieldAsVariant(Rs.Fields()->Items(I), Rec, Values[I]);
  return Values;
}

class OraDirectFixture : public ::testing::Test {
protected:
  void SetUp() override { Conn = Session.Connect(); }

  void Run(const String& SQL) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(SQL);
    Cmd->Execute();
  }
  TObjectPtr<TOCIRecordSet> NewRecordSet(const String& SQL) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    return Rs;
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Conn;
};

} // namespace renovo
