// agent/uNoDatabase.cpp - a connection that cannot connect.
#include "agent/uNoDatabase.h"

#include "agent/AgentConsts.h"
#include "rtl/Streams.h"

namespace renovo {

[[noreturn]] static void NoAccess() {
  throw EDatabaseError(LoadResString(SNoDatabaseAccess));
}

namespace {

class TNoConnection : public TAgentConnection {
public:
  void SetProviderName(const String&) override {}
  void SetServer(const String&) override {}
  void SetUsername(const String&) override {}
  void SetPassword(const String&) override {}
  void SetLoginPrompt(bool) override {}
  void SetAutoCommit(bool) override {}
  void SetSpecificOption(const String&, const String&) override {}
  void Connect() override { NoAccess(); }
  void Disconnect() override {}
  bool Connected() override { return false; }
};

class TNoQuery : public TAgentQuery {
public:
  void SetConnection(TAgentConnection*) override {}
  void SetFetchRows(int) override {}
  void SetSpecificOption(const String&, const String&) override {}
  void ClearSQL() override {}
  void AddSQL(const String&) override {}
  void Open() override { NoAccess(); }
  void Close() override {}
  bool Eof() override { return true; }
  String FieldAsString(const String&) override { NoAccess(); }
  std::unique_ptr<TStream> CreateBlobStream(const String&) override { NoAccess(); }
};

} // namespace

std::unique_ptr<TAgentConnection> TNoDatabase::CreateConnection() {
  return std::make_unique<TNoConnection>();
}

std::unique_ptr<TAgentQuery> TNoDatabase::CreateQuery() {
  return std::make_unique<TNoQuery>();
}

} // namespace renovo
