// access/CRAccess.h - the lower layer that a provider implements: the
// property codes through which components and provider options set and read
// the lower objects' settings, and the lower-layer base classes.
#pragma once

#include "net/CRVio.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <memory>
#include <type_traits>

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
// Property tables. A class declares each property it accepts once, as one
// entry of a static table: the code, the member that holds the value (its
// kind follows from the member's type), and a setter only where setting does
// more than store. The base SetProp and GetProp look the code up in the
// table of the object's class and then in its parents' tables; the first
// entry found decides, so a class may replace an entry of its parent. A class
// can still override SetProp for a code whose handling the table cannot say.

// How a value converts between the Variant and the member: AsBoolean,
// AsInteger, AsInt64, AsInteger into a one-byte enumeration (reported as an
// integer), AsString, or the Variant itself.
enum TPropKind : uint8_t { pkBoolean, pkInteger, pkInt64, pkOrdinal, pkString, pkVariant };

// Which of SetProp and GetProp accept the code.
enum TPropAccess : uint8_t { paSet = 1, paGet = 2, paSetGet = 3 };

// Setting with side effects, and reading a value no member holds.
using TPropSetter = void (*)(TObject* Obj, const Variant& Value);
using TPropGetter = void (*)(TObject* Obj, Variant& Value);

// One property of a class. Without Setter a set stores into Field (or is
// accepted and dropped when there is no field); without Getter a get reads
// Field, or answers Fixed (as Kind) when there is no field.
struct TPropInfo {
  int Code;
  TPropKind Kind;
  TPropAccess Access;
  void* (*Field)(TObject* Obj);
  TPropSetter Setter;
  TPropGetter Getter;
  int64_t Fixed;
};

// A class's entries and the table of its parent class (nullptr at the root).
struct TPropTable {
  const TPropTable* Parent;
  const TPropInfo* Infos;
  size_t Count;
};

namespace PropDetail {
template <typename M>
struct TMember;
template <typename C, typename T>
struct TMember<T C::*> {
  using Class = C;
  using Type = T;
};
template <typename T>
constexpr TPropKind KindOf() {
  if constexpr (std::is_same_v<T, bool>)
    return pkBoolean;
  else if constexpr (std::is_same_v<T, int32_t>)
    return pkInteger;
  else if constexpr (std::is_same_v<T, int64_t>)
    return pkInt64;
  else if constexpr (std::is_enum_v<T> && sizeof(T) == 1)
    return pkOrdinal;
  else if constexpr (std::is_same_v<T, String>)
    return pkString;
  else {
    static_assert(std::is_same_v<T, Variant>, "no property kind for this member type");
    return pkVariant;
  }
}
// The member M of Obj, whose class is M's class or derived from it.
template <auto M>
void* FieldOf(TObject* Obj) {
  using C = typename TMember<decltype(M)>::Class;
  return &(static_cast<C*>(Obj)->*M);
}
} // namespace PropDetail

// A property held in the member M (a pointer to a data member).
template <auto M>
constexpr TPropInfo PropMember(int Code, TPropAccess Access = paSetGet) {
  using T = typename PropDetail::TMember<decltype(M)>::Type;
  return {Code, PropDetail::KindOf<T>(), Access, &PropDetail::FieldOf<M>, nullptr, nullptr, 0};
}
// A property read from the member M and set through Setter.
template <auto M>
constexpr TPropInfo PropMember(int Code, TPropSetter Setter) {
  TPropInfo Info = PropMember<M>(Code);
  Info.Setter = Setter;
  return Info;
}
// A property whose get answers Value as Kind; with paSet in Access a set is
// accepted and dropped.
constexpr TPropInfo PropFixed(int Code, TPropKind Kind, int64_t Value, TPropAccess Access) {
  return {Code, Kind, Access, nullptr, nullptr, nullptr, Value};
}
// A property whose set is accepted and dropped (a descendant may keep it).
constexpr TPropInfo PropIgnored(int Code) {
  return {Code, pkVariant, paSet, nullptr, nullptr, nullptr, 0};
}
// A property set only through Setter (no get).
constexpr TPropInfo PropSetter(int Code, TPropSetter Setter) {
  return {Code, pkVariant, paSet, nullptr, Setter, nullptr, 0};
}
// A property that no member of the class holds: both ways through functions.
constexpr TPropInfo PropAccessors(int Code, TPropSetter Setter, TPropGetter Getter) {
  return {Code, pkVariant, paSetGet, nullptr, Setter, Getter, 0};
}

// SetProp and GetProp over a class's table and its parents': True when an
// entry accepts the code that way; otherwise UnknownPropCode. A conversion
// that fails raises before the member changes.
bool SetTableProp(const TPropTable& Table, TObject* Obj, int Prop, const Variant& Value);
bool GetTableProp(const TPropTable& Table, TObject* Obj, int Prop, Variant& Value);

// Declares the property table of a class below a root of the channel: its
// entries (PropInfos, defined in the .cpp), the table with its parent's
// table (PropTable), and the override that hands it to the base's SetProp
// and GetProp. The .cpp defines both:
//   constinit const TPropInfo TOCIConnection::PropInfos[] = {...};
//   constinit const TPropTable TOCIConnection::PropTable = {
//       &TCRConnection::PropTable, PropInfos, std::size(PropInfos)};
#define RENOVO_PROPS RENOVO_PROPS_DECLARE(, override)
// The same for the root class of a channel (TCRConnection, TCRCommand, ...),
// which declares the virtual; its table's parent is nullptr.
#define RENOVO_PROPS_ROOT RENOVO_PROPS_DECLARE(virtual, )
#define RENOVO_PROPS_DECLARE(Virtual, Override)                                                    \
public:                                                                                            \
  static const ::renovo::TPropInfo PropInfos[];                                                    \
  static const ::renovo::TPropTable PropTable;                                                     \
                                                                                                   \
protected:                                                                                         \
  Virtual const ::renovo::TPropTable& GetPropTable() const Override {                              \
    return PropTable;                                                                              \
  }                                                                                                \
                                                                                                   \
private:

// ---------------------------------------------------------------------------
// Lower-layer base classes. Each carries the property channel: SetProp
// returns True when the class handled the code, GetProp fills Value and
// returns True when it knows the code. Both read the property tables of the
// object's class and its parents: a provider's class declares its own codes
// (and any common code it gives a meaning to) in its table (RENOVO_PROPS),
// and overrides SetProp only for a code the table cannot express, passing
// the others to the inherited implementation. The rest of their contracts
// (connect, prepare, execute, fetch) comes with the lower layer's
// connection, command and record set.

// Ordinals that travel with codes 18, 22, 34 and 39; 0 is each default.
enum TCRIsolationLevel : uint8_t {
  ilReadCommitted,
  ilReadUnCommitted,
  ilRepeatableRead,
  ilIsolated,
  ilSnapshot,
  ilCustom,
};

class TCRConnection : public TObject {
  RENOVO_CLASS(TCRConnection)
  RENOVO_PROPS_ROOT
public:
  TCRConnection();
  ~TCRConnection() override;
  TCRConnection(const TCRConnection&) = delete;
  TCRConnection& operator=(const TCRConnection&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  virtual void SetUsername(const String& Value);
  virtual void SetPassword(const String& Value);
  virtual void SetServer(const String& Value);
  virtual void SetIsolationLevel(TCRIsolationLevel Value);

  const String& Username() const { return FUsername; }
  const String& Password() const { return FPassword; }
  const String& Server() const { return FServer; }
  TCRIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  bool AutoCommit() const { return FAutoCommit; }
  bool ConvertEOL() const { return FConvertEOL; }
  bool DisconnectedMode() const { return FDisconnectedMode; }
  bool EnableBCD() const { return FEnableBCD; }
  bool EnableFMTBCD() const { return FEnableFMTBCD; }
  // A TSortType ordinal: how new sort columns compare.
  int DefaultSortType() const { return FDefaultSortType; }
  THttpOptions* HttpOptions() const { return FHttpOptions.get(); }
  TSSLOptions* SSLOptions() const { return FSSLOptions.get(); }

private:
  String FUsername;
  String FPassword;
  String FServer;
  TCRIsolationLevel FIsolationLevel = ilReadCommitted;
  bool FAutoCommit = false;
  bool FConvertEOL = false;
  bool FDisconnectedMode = false;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
  int FDefaultSortType = 0;
  std::unique_ptr<THttpOptions> FHttpOptions;
  std::unique_ptr<TSSLOptions> FSSLOptions;
};

class TCRCommand : public TObject {
  RENOVO_CLASS(TCRCommand)
  RENOVO_PROPS_ROOT
public:
  TCRCommand();
  ~TCRCommand() override;
  TCRCommand(const TCRCommand&) = delete;
  TCRCommand& operator=(const TCRCommand&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  bool AutoCommit() const { return FAutoCommit; }
  bool ScanParams() const { return FScanParams; }
  // A TCompressBlobMode ordinal.
  int CompressBlob() const { return FCompressBlob; }
  bool DisableParamScan() const { return FDisableParamScan; }
  bool QuoteNames() const { return FQuoteNames; }
  bool EnableBCD() const { return FEnableBCD; }
  bool EnableFMTBCD() const { return FEnableFMTBCD; }
  int BatchIters() const { return FBatchIters; }
  int BatchOffset() const { return FBatchOffset; }

private:
  bool FAutoCommit = false;
  bool FScanParams = true;
  int FCompressBlob = 0;
  bool FDisableParamScan = false;
  bool FQuoteNames = false;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
  int FBatchIters = 1;
  int FBatchOffset = 0;
};

// A record set runs its statement through its command.
class TCRRecordSet : public TObject {
  RENOVO_CLASS(TCRRecordSet)
  RENOVO_PROPS_ROOT
public:
  TCRRecordSet();
  ~TCRRecordSet() override;
  TCRRecordSet(const TCRRecordSet&) = delete;
  TCRRecordSet& operator=(const TCRRecordSet&) = delete;

  // The record set's command; nullptr in the base.
  virtual TCRCommand* GetCommand() const;
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  bool UniDirectional() const { return FUniDirectional; }
  const Variant& FetchRows() const { return FFetchRows; }
  bool FetchAll() const { return FFetchAll; }
  bool LockFetchAll() const { return FLockFetchAll; }
  bool LongStrings() const { return FLongStrings; }
  bool FlatBuffers() const { return FFlatBuffers; }
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  bool ReadOnly() const { return FReadOnly; }
  bool ExtendedFieldsInfo() const { return FExtendedFieldsInfo; }
  bool DefaultValues() const { return FDefaultValues; }
  // A TFieldOrigins ordinal.
  int FieldOrigins() const { return FFieldOrigins; }
  const String& EncryptedFields() const { return FEncryptedFields; }
  bool FullRefresh() const { return FFullRefresh; }
  bool SetFieldsReadOnly() const { return FSetFieldsReadOnly; }
  const String& KeyFields() const { return FKeyFields; }
  const String& UpdatingTable() const { return FUpdatingTable; }
  const String& PrefetchedFields() const { return FPrefetchedFields; }
  bool LiveBlockOnSmartFetch() const { return FLiveBlockOnSmartFetch; }
  bool InsertAllSetFields() const { return FInsertAllSetFields; }

protected:
  // Frees the rows fetched ahead; nothing in the base.
  virtual void FreeFetchBuffer();

private:
  bool FUniDirectional = false;
  Variant FFetchRows{0};
  bool FFetchAll = false;
  bool FLockFetchAll = false;
  bool FLongStrings = true;
  bool FFlatBuffers = true;
  String FIndexFieldNames;
  bool FReadOnly = false;
  bool FExtendedFieldsInfo = false;
  bool FDefaultValues = false;
  int FFieldOrigins = 0;
  String FEncryptedFields;
  bool FFullRefresh = false;
  bool FSetFieldsReadOnly = false;
  String FKeyFields;
  String FUpdatingTable;
  String FPrefetchedFields;
  bool FLiveBlockOnSmartFetch = true;
  bool FInsertAllSetFields = false;
};

class TCRTransaction : public TObject {
  RENOVO_CLASS(TCRTransaction)
  RENOVO_PROPS_ROOT
public:
  TCRTransaction();
  ~TCRTransaction() override;
  TCRTransaction(const TCRTransaction&) = delete;
  TCRTransaction& operator=(const TCRTransaction&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  TCRIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  bool ReadOnly() const { return FReadOnly; }

private:
  TCRIsolationLevel FIsolationLevel = ilReadCommitted;
  bool FReadOnly = false;
};

class TCRLoader : public TObject {
  RENOVO_CLASS(TCRLoader)
  RENOVO_PROPS_ROOT
public:
  TCRLoader();
  ~TCRLoader() override;
  TCRLoader(const TCRLoader&) = delete;
  TCRLoader& operator=(const TCRLoader&) = delete;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  bool QuoteNames() const { return FQuoteNames; }
  bool UseBlankValues() const { return FUseBlankValues; }

private:
  bool FQuoteNames = false;
  bool FUseBlankValues = true;
};

// Server events: sending and listening. The operations raise EAbstractError
// in the base.
class TCRAlerter : public TObject {
  RENOVO_CLASS(TCRAlerter)
  RENOVO_PROPS_ROOT
public:
  TCRAlerter();
  ~TCRAlerter() override;
  TCRAlerter(const TCRAlerter&) = delete;
  TCRAlerter& operator=(const TCRAlerter&) = delete;

  // Accepts AutoCommit (5) and drops it.
  virtual bool SetProp(int Prop, const Variant& Value);
  // Knows no code.
  virtual bool GetProp(int Prop, Variant& Value);
  virtual void SendEvent(const String& EventName, const String& Message);
  virtual void Start();
  virtual void Stop();
};

} // namespace renovo
