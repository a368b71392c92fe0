// testing/TestUniProvider.h - a small provider for the access layer's
// suites: registered under the "Oracle" row (and a second one under
// "MySQL"), with lower-layer objects that record every property they
// receive, and stand-in components whose kinds select the options lists.
#pragma once

#include "access/CRConnectionPool.h"
#include "access/UniProvider.h"

#include <functional>
#include <utility>
#include <vector>

namespace renovo {

// What a test lower object received, in order.
using TPropLog = std::vector<std::pair<int, Variant>>;

class TTestConnection : public TCRConnection {
  RENOVO_CLASS(TTestConnection)
public:
  TTestConnection();
  ~TTestConnection() override;
  bool SetProp(int Prop, const Variant& Value) override;
  TPropLog Props;
};

// A descendant: options are delivered by exact class.
class TTestConnectionEx : public TTestConnection {
  RENOVO_CLASS(TTestConnectionEx)
public:
  TTestConnectionEx();
  ~TTestConnectionEx() override;
};

class TTestCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TTestCommand)
public:
  TTestCommand();
  ~TTestCommand() override;
  bool SetProp(int Prop, const Variant& Value) override;
  TPropLog Props;
};

class TTestRecordSet : public TCRRecordSet {
  RENOVO_CLASS(TTestRecordSet)
public:
  TTestRecordSet();
  ~TTestRecordSet() override;
  TTestCommand* Command() { return static_cast<TTestCommand*>(GetCommand()); }
  bool SetProp(int Prop, const Variant& Value) override;
  TPropLog Props;

protected:
  void CreateCommand() override;
};

// Starts, commits and rolls back without a server.
class TTestTransaction : public TCRTransaction {
  RENOVO_CLASS(TTestTransaction)
public:
  TTestTransaction();
  ~TTestTransaction() override;
  bool SetProp(int Prop, const Variant& Value) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  TPropLog Props;
};

// Stand-ins for the connection, data set and transaction components.
class TTestConnectionComponent : public TComponent {
  RENOVO_CLASS(TTestConnectionComponent)
public:
  using TComponent::TComponent;
  ~TTestConnectionComponent() override;
};

class TTestDataSetComponent : public TComponent {
  RENOVO_CLASS(TTestDataSetComponent)
public:
  using TComponent::TComponent;
  ~TTestDataSetComponent() override;
};

// Code of the test provider's own connection options.
enum TTestPropCode : int {
  prTestDirect = prFirstProviderCode,
  prTestCharset,
  prTestExtendedOnly,
  prTestLockMode,
  prTestCharLength,
  prTestDateFormat,
  prTestDateLanguage,
  prTestTransactionName,
};

// Provider "Oracle". Connection options: Charset (string, deprecated name
// ClientCharset), Direct (Boolean), ExtendedOnly (Boolean, TTestConnectionEx
// only), IPVersion (enumeration TIPVersion), LockMode (internal enumeration
// _TLockMode: None, Exclusive). Data set options: CommandTimeout (integer, the
// command), FetchAll (Boolean) and FetchRows (integer, default 25), both the
// record set's. SQL options: CommandTimeout.
class TTestUniProvider : public TUniProvider {
  RENOVO_CLASS(TTestUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TTestUniProvider() override;

  static String GetProviderName();
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
  TClass GetConnectionClass() const override;
};

// Provider "MySQL" with one connection option, Foo (integer), aimed at
// TTestConnection too.
class TTestOtherUniProvider : public TUniProvider {
  RENOVO_CLASS(TTestOtherUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TTestOtherUniProvider() override;

  static String GetProviderName();
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
};

// The lower connection of TTestAgentUniProvider: records what it receives
// and connects without a server; its transactions are TTestTransaction.
class TTestAgentConnection : public TTestConnection {
  RENOVO_CLASS(TTestAgentConnection)
public:
  TTestAgentConnection();
  ~TTestAgentConnection() override;
  void Connect(const String& ConnectString) override;
  void Disconnect() override;
  TClass GetTransactionClass() override;
  int Connects = 0;
};

// A pool key of TTestAgentUniProvider: records the codes it is given.
class TTestAgentConnectionParameters : public TCRConnectionParameters {
  RENOVO_CLASS(TTestAgentConnectionParameters)
public:
  TTestAgentConnectionParameters();
  ~TTestAgentConnectionParameters() override;
  bool SetProp(int Code, const Variant& Value) override;
  TPropLog Props;
};

// A provider for the "Oracle" row whose connection options are the five the
// update agent sets (Direct, CharLength, Charset, DateFormat, DateLanguage),
// aimed at TTestAgentConnection, and one transaction option, TransactionName
// (string, TTestTransaction). Register it instead of TTestUniProvider.
class TTestAgentUniProvider : public TUniProvider {
  RENOVO_CLASS(TTestAgentUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TTestAgentUniProvider() override;

  static String GetProviderName();
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
  void CreateTransactionOptions() override;
  TClass GetConnectionClass() const override;
  // TTestAgentConnectionParameters, which the connection options reach too.
  TClass GetConnectionParametersClass() const override;
  // Whether data sets need transactions of their own: several transactions
  // per connection. False unless a case sets SeveralTransactions.
  bool IsDataSetNeedTransaction() const override { return SeveralTransactions; }
  static inline bool SeveralTransactions = false;
};

// Expects Body to meet a property code its class does not know: the
// assertion naming Code where assertions are on, a False result otherwise.
void ExpectUnknownPropCode(const std::function<bool()>& Body, StringView Code);

// Registers the stand-in components' kinds (once) and both providers;
// unregistering frees both.
void RegisterTestProviders();
void UnRegisterTestProviders();

} // namespace renovo
