// agent/uUniDatabase.cpp - the seam bound to TUniConnection and TUniQuery.
#include "agent/uUniDatabase.h"

#include "access/Uni.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"

namespace renovo {

TUniAgentConnection::TUniAgentConnection() : FConnection(MakeObject<TUniConnection>(nullptr)) {}

TUniAgentConnection::~TUniAgentConnection() = default;

void TUniAgentConnection::SetProviderName(const String& Value) {
  FConnection->SetProviderName(Value);
}

void TUniAgentConnection::SetServer(const String& Value) {
  FConnection->SetServer(Value);
}

void TUniAgentConnection::SetUsername(const String& Value) {
  FConnection->SetUsername(Value);
}

void TUniAgentConnection::SetPassword(const String& Value) {
  FConnection->SetPassword(Value);
}

void TUniAgentConnection::SetLoginPrompt(bool Value) {
  FConnection->SetLoginPrompt(Value);
}

void TUniAgentConnection::SetAutoCommit(bool Value) {
  FConnection->SetAutoCommit(Value);
}

void TUniAgentConnection::SetSpecificOption(const String& Name, const String& Value) {
  FConnection->SpecificOptions()->SetValues(Name, Value);
}

void TUniAgentConnection::Connect() {
  FConnection->Connect();
}

void TUniAgentConnection::Disconnect() {
  FConnection->Disconnect();
}

bool TUniAgentConnection::Connected() {
  return FConnection->Connected();
}

TUniAgentQuery::TUniAgentQuery() : FQuery(MakeObject<TUniQuery>(nullptr)) {}

TUniAgentQuery::~TUniAgentQuery() = default;

void TUniAgentQuery::SetConnection(TAgentConnection* Connection) {
  if (!Connection) {
    FQuery->SetConnection(nullptr);
    return;
  }
  auto* Own = dynamic_cast<TUniAgentConnection*>(Connection);
  RENOVO_ASSERT(Own); // a connection of another database
  FQuery->SetConnection(Own ? Own->Connection() : nullptr);
}

void TUniAgentQuery::SetFetchRows(int Rows) {
  FQuery->SetFetchRows(Rows);
}

void TUniAgentQuery::SetSpecificOption(const String& Name, const String& Value) {
  FQuery->SpecificOptions()->SetValues(Name, Value);
}

void TUniAgentQuery::ClearSQL() {
  FQuery->SQL()->Clear();
}

void TUniAgentQuery::AddSQL(const String& Line) {
  FQuery->SQL()->Add(Line);
}

void TUniAgentQuery::Open() {
  FQuery->Open();
}

void TUniAgentQuery::Close() {
  FQuery->Close();
}

bool TUniAgentQuery::Eof() {
  return FQuery->Eof();
}

String TUniAgentQuery::FieldAsString(const String& FieldName) {
  return FQuery->FieldByName(FieldName)->AsString();
}

std::unique_ptr<TStream> TUniAgentQuery::CreateBlobStream(const String& FieldName) {
  return FQuery->CreateBlobStream(FQuery->FieldByName(FieldName), bmRead);
}

std::unique_ptr<TAgentConnection> TUniAgentDatabase::CreateConnection() {
  return std::make_unique<TUniAgentConnection>();
}

std::unique_ptr<TAgentQuery> TUniAgentDatabase::CreateQuery() {
  return std::make_unique<TUniAgentQuery>();
}

} // namespace renovo
