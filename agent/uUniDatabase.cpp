// agent/uUniDatabase.cpp - the seam bound to TUniConnection and TUniQuery.
#include "agent/uUniDatabase.h"

#include "access/Uni.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"

namespace renovo {

namespace {

class TUniAgentConnection : public TAgentConnection {
public:
  TUniAgentConnection() : FConnection(MakeObject<TUniConnection>(nullptr)) {}

  TUniConnection* Connection() const { return FConnection.get(); }

  void SetProviderName(const String& Value) override { FConnection->SetProviderName(Value); }
  void SetServer(const String& Value) override { FConnection->SetServer(Value); }
  void SetUsername(const String& Value) override { FConnection->SetUsername(Value); }
  void SetPassword(const String& Value) override { FConnection->SetPassword(Value); }
  void SetLoginPrompt(bool Value) override { FConnection->SetLoginPrompt(Value); }
  void SetAutoCommit(bool Value) override { FConnection->SetAutoCommit(Value); }
  void SetSpecificOption(const String& Name, const String& Value) override {
    FConnection->SpecificOptions()->SetValues(Name, Value);
  }
  void Connect() override { FConnection->Connect(); }
  void Disconnect() override { FConnection->Disconnect(); }
  bool Connected() override { return FConnection->Connected(); }

private:
  TObjectPtr<TUniConnection> FConnection;
};

class TUniAgentQuery : public TAgentQuery {
public:
  TUniAgentQuery() : FQuery(MakeObject<TUniQuery>(nullptr)) {}

  void SetConnection(TAgentConnection* Connection) override {
    if (!Connection) {
      FQuery->SetConnection(nullptr);
      return;
    }
    auto* Own = dynamic_cast<TUniAgentConnection*>(Connection);
    RENOVO_ASSERT(Own); // a connection of another database
    FQuery->SetConnection(Own ? Own->Connection() : nullptr);
  }
  void SetFetchRows(int Rows) override { FQuery->SetFetchRows(Rows); }
  void SetSpecificOption(const String& Name, const String& Value) override {
    FQuery->SpecificOptions()->SetValues(Name, Value);
  }
  void ClearSQL() override { FQuery->SQL()->Clear(); }
  void AddSQL(const String& Line) override { FQuery->SQL()->Add(Line); }
  void Open() override { FQuery->Open(); }
  void Close() override { FQuery->Close(); }
  bool Eof() override { return FQuery->Eof(); }
  String FieldAsString(const String& FieldName) override {
    return FQuery->FieldByName(FieldName)->AsString();
  }
  std::unique_ptr<TStream> CreateBlobStream(const String& FieldName) override {
    return FQuery->CreateBlobStream(FQuery->FieldByName(FieldName), bmRead);
  }

private:
  TObjectPtr<TUniQuery> FQuery;
};

} // namespace

std::unique_ptr<TAgentConnection> TUniAgentDatabase::CreateConnection() {
  return std::make_unique<TUniAgentConnection>();
}

std::unique_ptr<TAgentQuery> TUniAgentDatabase::CreateQuery() {
  return std::make_unique<TUniAgentQuery>();
}

} // namespace renovo
