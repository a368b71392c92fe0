// agent/uAgentDatabase.h - what the update agent uses of the access layer's
// connection and query components, as a seam: the agent's logic is written
// against these operations alone, so binding it to the universal connection
// and query changes only the implementation behind the seam.
#pragma once

#include "rtl/SysUtils.h"

#include <memory>

namespace renovo {

class TStream;

// The operations of a connection component the agent calls.
class TAgentConnection {
public:
  virtual ~TAgentConnection();
  virtual void SetProviderName(const String& Value) = 0;
  virtual void SetServer(const String& Value) = 0;
  virtual void SetUsername(const String& Value) = 0;
  virtual void SetPassword(const String& Value) = 0;
  virtual void SetLoginPrompt(bool Value) = 0;
  virtual void SetAutoCommit(bool Value) = 0;
  // Stores "Name=Value" in the connection's specific options after checking
  // them against the provider's option table; raises for a refused option.
  virtual void SetSpecificOption(const String& Name, const String& Value) = 0;
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() = 0;
};

// The operations of a query component the agent calls.
class TAgentQuery {
public:
  virtual ~TAgentQuery();
  // Not owned; the connection outlives the query.
  virtual void SetConnection(TAgentConnection* Connection) = 0;
  virtual void SetFetchRows(int Rows) = 0;
  virtual void SetSpecificOption(const String& Name, const String& Value) = 0;
  virtual void ClearSQL() = 0;
  virtual void AddSQL(const String& Line) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Eof() = 0;
  // The text of the current row's field (empty for null); raises the
  // runtime's field-not-found error for an unknown name.
  virtual String FieldAsString(const String& FieldName) = 0;
  // A read-mode stream over the current row's blob field; its Size is the
  // blob's length.
  virtual std::unique_ptr<TStream> CreateBlobStream(const String& FieldName) = 0;
};

// Creates the connection and the query of one run.
class TAgentDatabase {
public:
  virtual ~TAgentDatabase();
  virtual std::unique_ptr<TAgentConnection> CreateConnection() = 0;
  virtual std::unique_ptr<TAgentQuery> CreateQuery() = 0;
};

} // namespace renovo
