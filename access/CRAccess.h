// access/CRAccess.h - the lower layer that a provider implements: the
// property codes through which components and provider options set and read
// the lower objects' settings, and the lower-layer base classes.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace renovo {

// ---------------------------------------------------------------------------
// Property codes. Codes from 1000 up belong to a provider; negative codes are
// connection-string keys and never reach SetProp.

enum TPropCode : int {
  prUsername = 1,
  prPassword = 2,
  prServer = 3,
  prConnectionTimeout = 4,
  prAutoCommit = 5,
  prScanParams = 7,
  prSQLType = 8,
  prRowsAffected = 9,
  prUniDirectional = 10,
  prFetchRows = 11,
  prFetchAll = 12,
  prLongStrings = 14,
  prFlatBuffers = 15,
  prConvertEOL = 16,
  prIndexFieldNames = 17,
  prCompressBlobMode = 18,
  prDisconnectedMode = 19,
  prDisableParamScan = 20,
  prQuoteNames = 21,
  prIsolationLevel = 22,
  prTransactionReadOnly = 23,
  prDatabase = 24,
  prPort = 25,
  prMaxStringSize = 26,
  prEnableBCD = 27,
  prEnableFmtBCD = 28,
  prHasOutParamValues = 29,
  prReadOnly = 30,
  prIsStoredProcCall = 31,
  prRowsAffectedOnOpen = 32,
  prLockFetchAll = 33,
  prDefaultSortType = 34,
  prLastInsertId = 35,
  prFieldsAsString = 36,
  prExtendedFieldsInfo = 37,
  prDefaultValues = 38,
  prFieldOrigins = 39,
  prParamsDescribedOnPrepare = 40,
  prRefreshAfterUpdate = 41,
  prEncryptedFields = 42,
  prOpenNext = 43,
  prHttpEnabled = 50,
  prHttpUrl = 51,
  prHttpUsername = 52,
  prHttpPassword = 53,
  prHttpTrustServerCertificate = 54,
  prProxyHostname = 55,
  prProxyPort = 56,
  prProxyUsername = 57,
  prProxyPassword = 58,
  prSSLEnabled = 60,
  prSSLCA = 61,
  prSSLCert = 62,
  prSSLKey = 63,
  prSSLCipher = 64,
  prSSLIgnoreServerCertificateValidity = 65,
  prSSLIgnoreServerCertificateConstraints = 66,
  prSSLTrustServerCertificate = 67,
  prSSLIgnoreServerCertificateInsecurity = 68,
  prIPVersion = 80,
  prFullRefresh = 81,
  prSetFieldsReadOnly = 82,
  prKeyFields = 83,
  prUpdatingTable = 84,
  prKeySequence = 85,
  prPrefetchedFields = 86,
  prLiveBlockOnSmartFetch = 87,
  prParamsProcessed = 88,
  prCommandTimeout = 89,
  prUseUnicode = 90,
  prInsertAllSetFields = 91,
  prNonBlocking = 92,
  prBatchIters = 93,
  prBatchOffset = 94,
  prUseBlankValues = 95,
  // Used by provider option tables; no base class accepts it.
  prProviderOption = 101,
  // The first code of a provider's own.
  prFirstProviderCode = 1000,
};

// A code that a class does not know is a programming error: EAssertionFailed
// whose text is the code in decimal where assertions are on; False (not
// handled) otherwise.
bool UnknownPropCode(int Prop, const char* File, int Line);

// ---------------------------------------------------------------------------
// Lower-layer base classes. Each carries the property channel: SetProp
// returns True when the class handled the code, GetProp fills Value and
// returns True when it knows the code. A provider overrides both, handles
// its own codes and passes the others to the inherited implementation.
//
// These bases hold the channel only: their stored settings and the rest of
// their contracts (connect, prepare, execute, fetch) come with the lower
// layer's connection, command and record set. Until then the base rejects
// every code.

class TCRConnection : public TObject {
  RENOVO_CLASS(TCRConnection)
public:
  TCRConnection();
  ~TCRConnection() override;
  TCRConnection(const TCRConnection&) = delete;
  TCRConnection& operator=(const TCRConnection&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
};

class TCRCommand : public TObject {
  RENOVO_CLASS(TCRCommand)
public:
  TCRCommand();
  ~TCRCommand() override;
  TCRCommand(const TCRCommand&) = delete;
  TCRCommand& operator=(const TCRCommand&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
};

// A record set runs its statement through its command.
class TCRRecordSet : public TObject {
  RENOVO_CLASS(TCRRecordSet)
public:
  TCRRecordSet();
  ~TCRRecordSet() override;
  TCRRecordSet(const TCRRecordSet&) = delete;
  TCRRecordSet& operator=(const TCRRecordSet&) = delete;

  // The record set's command; nullptr in the base.
  virtual TCRCommand* GetCommand() const;
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
};

class TCRTransaction : public TObject {
  RENOVO_CLASS(TCRTransaction)
public:
  TCRTransaction();
  ~TCRTransaction() override;
  TCRTransaction(const TCRTransaction&) = delete;
  TCRTransaction& operator=(const TCRTransaction&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
};

class TCRLoader : public TObject {
  RENOVO_CLASS(TCRLoader)
public:
  TCRLoader();
  ~TCRLoader() override;
  TCRLoader(const TCRLoader&) = delete;
  TCRLoader& operator=(const TCRLoader&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
};

// Server events: sending and listening. The operations raise EAbstractError
// in the base.
class TCRAlerter : public TObject {
  RENOVO_CLASS(TCRAlerter)
public:
  TCRAlerter();
  ~TCRAlerter() override;
  TCRAlerter(const TCRAlerter&) = delete;
  TCRAlerter& operator=(const TCRAlerter&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  // Knows no code.
  virtual bool GetProp(int Prop, Variant& Value);
  virtual void SendEvent(const String& EventName, const String& Message);
  virtual void Start();
  virtual void Stop();
};

} // namespace renovo
