// oracle/provider/OraClassesUni.h - the Oracle lower-layer classes: the
// connection, the command and the record set, with the settings the
// provider's options deliver to them by property code.
//
// The settings are kept and read back here; what a setting does to an open
// session (altering it, disconnecting on a change of home or environment),
// the session itself, statements and fetching come with the logon, command
// and record-set units that complete these classes.
#pragma once

#include "access/CRAccess.h"
#include "net/CRVio.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraTypeMappingUni.h"

#include <array>

namespace renovo {

// The NLS session parameters a connection sets or reads.
enum TNlsParamType : uint8_t {
  nlsDateLanguage,
  nlsDateFormat,
  nlsNumericCharacters,
  nlsTimeStampFormat,
  nlsTimeStampTZFormat,
};

// One NLS session parameter: a value the user set survives disconnection, a
// value only read from the server is read again on the next session.
struct TNlsSessionParam {
  String Name;
  String Value;
  bool IsUserDefined = false;
};

// One Oracle session, reached through the Oracle Call Interface (OCI 7.3 or
// OCI 8 call style) or, in Direct mode, through the Direct network layer.
// Used by one thread at a time.
class TOCIConnection : public TCRConnection {
  RENOVO_CLASS(TOCIConnection)
  RENOVO_PROPS
public:
  TOCIConnection();
  ~TOCIConnection() override;

  // TOCICommand, TOCIRecordSet, TOraMapRules.
  TCRCommandClass GetCommandClass() override;
  TClass GetRecordSetClass() override;
  TClass GetMapRulesClass() override;

  TOCICallStyle OCICallStyle() const { return FOCICallStyle; }
  // Disconnects first when the style changes.
  void SetOCICallStyle(TOCICallStyle Value);

  bool ThreadSafety() const { return FThreadSafety; }
  TConnectMode ConnectMode() const { return FConnectMode; }
  bool EnableIntegers() const { return FEnableIntegers; }
  bool EnableLargeint() const { return FEnableLargeint; }
  bool EnableNumbers() const { return FEnableNumbers; }
  bool EnableWideOraClob() const { return FEnableWideOraClob; }
  const String& InternalName() const { return FInternalName; }
  bool DisconnectMode() const { return FDisconnectMode; }
  int ConnectionTimeout() const { return FConnectionTimeout; }
  bool StatementCache() const { return FStatementCache; }
  int StatementCacheSize() const { return FStatementCacheSize; }
  const String& HomeName() const { return FHomeName; }
  bool UnicodeEnvironment() const { return FUnicodeEnvironment; }
  bool Direct() const { return FDirect; }
  TIPVersion IPVersion() const { return FIPVersion; }
  const String& ClientIdentifier() const { return FClientIdentifier; }
  TOptimizerMode OptimizerMode() const { return FOptimizerMode; }
  const String& Schema() const { return FSchema; }
  int SubscriptionPort() const { return FSubscriptionPort; }
  bool EnableSQLTimeStamp() const { return FEnableSQLTimeStamp; }
  bool IntervalAsString() const { return FIntervalAsString; }
  bool UnicodeAsNational() const { return FUnicodeAsNational; }
  int SmallintPrecision() const { return FSmallintPrecision; }
  int IntegerPrecision() const { return FIntegerPrecision; }
  int LargeIntPrecision() const { return FLargeIntPrecision; }
  int FloatPrecision() const { return FFloatPrecision; }
  int BCDPrecision() const { return FBCDPrecision; }
  int BCDScale() const { return FBCDScale; }
  int FmtBCDPrecision() const { return FFmtBCDPrecision; }
  int FmtBCDScale() const { return FFmtBCDScale; }
  const String& Charset() const { return FCharset; }
  // Bytes per character; 0 while it is to be learned from the server.
  int CharLength() const { return FCharLength; }
  bool QueryCharLength() const { return FQueryCharLength; }
  bool UseUnicode() const { return FUseUnicode; }
  const TNlsSessionParam& NlsParam(TNlsParamType Type) const { return FNlsParams[Type]; }

private:
  // Codes 1006, 1016, 1017, 1018 and 1021: a new text is stored, user
  // defined when not empty.
  void ApplyNlsParam(TNlsParamType Type, const String& Value);
  // Code 1009: 0 asks the server for the length.
  void SetCharLength(int Value);
  // A setting of the session's identity (home, environment, subscription
  // port): a different value closes an open session first.
  template <typename T>
  void ChangeSessionSetting(T& Field, const T& Value);
  template <TNlsParamType Type>
  static constexpr TPropInfo NlsProp(int Code);

  TOCICallStyle FOCICallStyle = OCINone;
  bool FThreadSafety = true;
  int FMaxStringSize = 0; // longest string column of the server; 0 until asked
  TConnectMode FConnectMode = cmNormal;
  bool FEnableIntegers = true;
  bool FEnableLargeint = false;
  bool FEnableNumbers = false;
  bool FEnableWideOraClob = true;
  String FInternalName;
  bool FDisconnectMode = false;
  int FConnectionTimeout = 0;
  bool FStatementCache = false;
  int FStatementCacheSize = 0;
  String FHomeName;
  bool FUnicodeEnvironment = false;
  bool FDirect = false;
  TIPVersion FIPVersion = ivIPv4;
  String FClientIdentifier;
  TOptimizerMode FOptimizerMode = omDefault;
  String FSchema;
  int FSubscriptionPort = 0;
  bool FEnableSQLTimeStamp = false;
  bool FIntervalAsString = false;
  bool FUnicodeAsNational = false;
  int FSmallintPrecision = 0;
  int FIntegerPrecision = 9;
  int FLargeIntPrecision = 0;
  int FFloatPrecision = 15;
  int FBCDPrecision = 0;
  int FBCDScale = 0;
  int FFmtBCDPrecision = 0;
  int FFmtBCDScale = 0;
  String FCharset;
  int FCharLength = 0;
  bool FQueryCharLength = true;
  bool FUseUnicode = false;
  std::array<TNlsSessionParam, 5> FNlsParams;
};

// One SQL statement or PL/SQL block of a TOCIConnection. Its dialect is
// TOCISQLInfo with the lexer TOraParser. Used by one thread at a time.
class TOCICommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TOCICommand)
  RENOVO_PROPS
public:
  TOCICommand();
  ~TOCICommand() override;

  // Value must be a TOCIConnection (or nullptr).
  void SetConnection(TCRConnection* Value) override;
  TOCIConnection* OCIConnection() const { return static_cast<TOCIConnection*>(FConnection); }

  // The number limits of the type mapping: the command's value, or the
  // connection's where the command's precision is -1 (the scales follow
  // their precision). The 64-bit limit is 18 when it resolves to 0 and the
  // connection's EnableLargeint is on. A connection must be set.
  int GetSmallintPrecision() const;
  int GetIntegerPrecision() const;
  int GetLargeIntPrecision() const;
  int GetFloatPrecision() const;
  int GetBCDPrecision() const;
  int GetBCDScale() const;
  int GetFmtBCDPrecision() const;
  int GetFmtBCDScale() const;
  // The command's and its connection's settings for OraTypeToDataType.
  TOraTypeMapOptions GetTypeMapOptions() const;

  int CommandTimeout() const { return FCommandTimeout; }
  bool NonBlocking() const { return FNonBlocking; }
  bool FieldsAsString() const { return FFieldsAsString; }
  bool CacheLobs() const { return FCacheLobs; }
  bool StoreRowId() const { return FStoreRowId; }
  bool RawAsString() const { return FRawAsString; }
  bool NumberAsString() const { return FNumberAsString; }
  bool UseDefaultDataTypes() const { return FUseDefaultDataTypes; }
  bool ProcNamedParams() const { return FProcNamedParams; }
  bool TemporaryLobUpdate() const { return FTemporaryLobUpdate; }
  int PrefetchLobLength() const { return FPrefetchLobLength; }
  void SetPrefetchLobLength(int Value) { FPrefetchLobLength = Value; }
  int PrefetchLobSize() const { return FPrefetchLobSize; }
  bool StatementCache() const { return FStatementCache; }
  bool CheckParamHasDefault() const { return FCheckParamHasDefault; }
  bool ScrollableCursor() const { return FScrollableCursor; }

private:
  int FCommandTimeout = 0; // seconds; 0 = none
  bool FNonBlocking = false;
  bool FFieldsAsString = false;
  bool FCacheLobs = true;
  bool FStoreRowId = false;
  bool FRawAsString = false;
  bool FNumberAsString = false;
  bool FUseDefaultDataTypes = false;
  bool FProcNamedParams = false;
  // -1 takes the connection's value.
  int FSmallintPrecision = -1;
  int FIntegerPrecision = -1;
  int FLargeIntPrecision = -1;
  int FFloatPrecision = -1;
  int FBCDPrecision = -1;
  int FBCDScale = 0;
  int FFmtBCDPrecision = -1;
  int FFmtBCDScale = 0;
  bool FTemporaryLobUpdate = false;
  int FPrefetchLobLength = 0; // 1 when LOB lengths are prefetched
  int FPrefetchLobSize = 0;
  bool FStatementCache = false;
  bool FCheckParamHasDefault = true;
  // The scrollable flag that the command's cursor takes when it is made.
  bool FScrollableCursor = false;
};

// The rows of an Oracle statement or cursor. Owns its command. Used by one
// thread at a time.
class TOCIRecordSet : public TCRRecordSet {
  RENOVO_DATA_CLASS(TOCIRecordSet)
  RENOVO_PROPS
public:
  TOCIRecordSet();
  ~TOCIRecordSet() override;

  TCRCommand* GetCommand() const override { return FCommand.get(); }
  TOCICommand* OCICommand() const { return FCommand.get(); }

  bool AutoClose() const { return FAutoClose; }
  bool DeferredLobRead() const { return FDeferredLobRead; }
  bool HideRowId() const { return FHideRowId; }

private:
  TObjectPtr<TOCICommand> FCommand;
  bool FAutoClose = false;
  bool FDeferredLobRead = false;
  bool FHideRowId = true;
};

} // namespace renovo
