// agent/uUniDatabase.h - the agent's database on the universal components:
// the seam's connection is a TUniConnection and its query a TUniQuery, so
// whichever provider is registered under the name the run configures serves
// the run.
#pragma once

#include "agent/uAgentDatabase.h"
#include "rtl/System.h"

namespace renovo {

class TUniConnection;
class TUniQuery;

// The seam's connection over a TUniConnection it owns.
class TUniAgentConnection : public TAgentConnection {
public:
  TUniAgentConnection();
  ~TUniAgentConnection() override;

  // The component behind the seam, for what the seam does not carry.
  TUniConnection* Connection() const { return FConnection.get(); }

  void SetProviderName(const String& Value) override;
  void SetServer(const String& Value) override;
  void SetUsername(const String& Value) override;
  void SetPassword(const String& Value) override;
  void SetLoginPrompt(bool Value) override;
  void SetAutoCommit(bool Value) override;
  void SetSpecificOption(const String& Name, const String& Value) override;
  void Connect() override;
  void Disconnect() override;
  bool Connected() override;

private:
  TObjectPtr<TUniConnection> FConnection;
};

// The seam's query over a TUniQuery it owns; it takes only connections of
// this database.
class TUniAgentQuery : public TAgentQuery {
public:
  TUniAgentQuery();
  ~TUniAgentQuery() override;

  // The component behind the seam, for what the seam does not carry.
  TUniQuery* Query() const { return FQuery.get(); }

  void SetConnection(TAgentConnection* Connection) override;
  void SetFetchRows(int Rows) override;
  void SetSpecificOption(const String& Name, const String& Value) override;
  void ClearSQL() override;
  void AddSQL(const String& Line) override;
  void Open() override;
  void Close() override;
  bool Eof() override;
  String FieldAsString(const String& FieldName) override;
  std::unique_ptr<TStream> CreateBlobStream(const String& FieldName) override;

private:
  TObjectPtr<TUniQuery> FQuery;
};

// Each connection and query it creates owns its component and frees it with
// the seam object.
class TUniAgentDatabase : public TAgentDatabase {
public:
  std::unique_ptr<TAgentConnection> CreateConnection() override;
  std::unique_ptr<TAgentQuery> CreateQuery() override;
};

} // namespace renovo
