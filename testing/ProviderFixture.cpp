// testing/ProviderFixture.cpp - the provider suites' connections and table
// set-up, through the provider registry and the lower layer only.
#include "testing/ProviderFixture.h"

#include "access/Uni.h"
#include "access/UniProvider.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "rtl/StringLists.h"
#include "rtl/Threads.h"
#include "testing/TestUtils.h"

namespace renovo {

TObjectPtr<TCRConnection> ConnectToFixture(const TProviderFixture& Fixture) {
  TUniProvider* Provider = UniProviders->GetProvider(Fixture.ProviderName);
  if (!Provider)
    CheckProviderRegistered(Fixture.ProviderName);
  TObjectPtr<TCRConnection> Conn(
      static_cast<TCRConnection*>(Provider->GetConnectionClass()->Create()));
  Conn->SetProp(prUsername, Variant(Fixture.Username));
  Conn->SetProp(prPassword, Variant(Fixture.Password));
  Conn->SetProp(prServer, Variant(Fixture.Server));
  // As the connection component gives it: each statement outside a
  // transaction is committed (a server that keeps an implicit transaction
  // would otherwise show others nothing).
  Conn->SetProp(prAutoCommit, Variant(true));
  if (!Fixture.ConnectionOptions.empty()) {
    TStringList Lines;
    for (const String& Line : Fixture.ConnectionOptions)
      Lines.Add(Line);
    Provider->SetObjectProps(Conn.get(), &Lines);
  }
  Conn->Connect(String());
  return Conn;
}

TObjectPtr<TUniConnection> NewUniConnection(const TProviderFixture& Fixture) {
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetProviderName(Fixture.ProviderName);
  Conn->SetUsername(Fixture.Username);
  Conn->SetPassword(Fixture.Password);
  Conn->SetServer(Fixture.Server);
  for (const String& Line : Fixture.ConnectionOptions)
    Conn->SpecificOptions()->Add(Line);
  Conn->SetLoginPrompt(false);
  return Conn;
}

TObjectPtr<TCRCommand> NewCommand(TCRConnection* Conn) {
  TObjectPtr<TCRCommand> Command(static_cast<TCRCommand*>(Conn->GetCommandClass()->Create()));
  Command->SetConnection(Conn);
  return Command;
}

int CountRows(TCRConnection* Conn, const String& SQL) {
  TCRRecordSet* RecordSet = Conn->OpenRecordSet(SQL);
  if (!RecordSet)
    return 0;
  const int Count = RecordSet->RecordCount();
  Conn->ReleaseRecordSet(RecordSet);
  return Count;
}

bool PumpUntil(const std::function<bool()>& Done) {
  const uint64_t Start = Clock().TickCount64();
  while (!Done()) {
    if (Clock().TickCount64() - Start > EventWaitMs)
      return false;
    MessageQueue().WaitForMessages(20);
    try {
      MessageQueue().ProcessMessages();
    } catch (const EAbort&) {
      // A silent abort ends its handler only, as a program's message loop
      // takes it.
    }
    CheckSynchronize();
  }
  return true;
}

void TProviderTest::SetUp() {
  const TProviderFixture& Fixture = ProviderFixture();
  TObjectPtr<TCRConnection> Conn = ConnectToFixture(Fixture);
  for (const String& SQL : Fixture.DropTablesSQL) {
    try {
      Conn->ExecuteSQL(SQL);
    } catch (const Exception&) {
      // The table was not there.
    }
  }
  for (const String& SQL : Fixture.CreateTablesSQL)
    Conn->ExecuteSQL(SQL);
}

} // namespace renovo
