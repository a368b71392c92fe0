// access/CRAccess.h - the lower layer that a provider implements: the
// property codes through which components and provider options set and read
// the lower objects' settings, the SQL dialect information, the parameter
// descriptors and marker positions of commands, and the lower-layer base
// classes (command, record set, transaction, connection, loader, alerter).
#pragma once

#include "core/CRParser.h"
#include "core/CRTypes.h"
#include "core/MemData.h"
#include "core/SharedObjects.h"
#include "net/CREncryption.h"
#include "net/CRVio.h"
#include "rtl/Collections.h"
#include "rtl/StringLists.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "typemap/CRConverterManager.h"
#include "typemap/CRDataTypeMap.h"

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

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
// SQL dialect information

// How a dialect stores unquoted identifiers: upper case, lower case, case
// kept and compared without regard to it, case kept and compared exactly.
enum TIdentCase : uint8_t { icUpper, icLower, icMixed, icMixedCaseSensitive };

// The parts of a qualified object name.
struct TSQLObjectInfo {
  String Name;
  String Schema;
  String Catalog;
  String DBLink;
  String Synonym;
  uint8_t Flag = 0;
};
using TSQLObjectsInfo = std::vector<TSQLObjectInfo>;

class TCRTablesInfo;

// A table of a statement's FROM list. Created through its class reference
// by TCRTablesInfo::Add (descendants are RENOVO_CLASS_IMPL_CREATABLE).
class TCRTableInfo : public TObject {
  RENOVO_CLASS(TCRTableInfo)
public:
  TCRTableInfo();
  ~TCRTableInfo() override;
  TCRTableInfo(const TCRTableInfo&) = delete;
  TCRTableInfo& operator=(const TCRTableInfo&) = delete;

  // The name generated SQL uses; the table name in the base.
  virtual String GetQualifiedName() const;
  // Nothing in the base.
  virtual void SetQualifiedName(const String& Value);

  TCRTablesInfo* Owner() const { return FOwner; }
  // The position in the owner; -1 before it is added.
  int Index() const { return FIndex; }
  const String& TableName() const { return FTableName; }
  // Stores the name; the owner rebuilds its lookup by name.
  void SetTableName(const String& Value);
  const String& TableAlias() const { return FTableAlias; }
  // Stores the alias; the owner rebuilds its lookup by alias.
  void SetTableAlias(const String& Value);
  bool IsView() const { return FIsView; }
  void SetIsView(bool Value) { FIsView = Value; }

private:
  friend class TCRTablesInfo;
  TCRTablesInfo* FOwner = nullptr; // the list that owns this item
  int FIndex = -1;
  String FTableName;
  String FTableAlias;
  bool FIsView = false;
};

// The tables of a statement, owned, with lookups by name and by alias
// (compared without regard to case until CaseSensitive is set). The lookups
// are rebuilt after every change outside BeginUpdate/EndUpdate.
class TCRTablesInfo : public TObject {
  RENOVO_CLASS(TCRTablesInfo)
public:
  explicit TCRTablesInfo(TClass TableInfoClass = TCRTableInfo::StaticClass());
  ~TCRTablesInfo() override;
  TCRTablesInfo(const TCRTablesInfo&) = delete;
  TCRTablesInfo& operator=(const TCRTablesInfo&) = delete;

  // A new item of the table-info class, appended.
  TCRTableInfo* Add();
  void Clear();
  virtual void BeginUpdate();
  // Rebuilds both lookups when the last update ends.
  virtual void EndUpdate();

  int Count() const { return static_cast<int>(FList.size()); }
  // Raises EListError "List index out of bounds" outside 0..Count-1.
  TCRTableInfo* Items(int Index) const;
  // Puts Value (owned from now on) in place of the item at Index, which is
  // freed; ignored outside 0..Count-1.
  void SetItem(int Index, TCRTableInfo* Value);
  int IndexOf(const TCRTableInfo* TableInfo) const;
  // The item's index, or -1.
  int IndexByName(StringView TableName) const;
  int IndexByAlias(StringView TableAlias) const;
  TCRTableInfo* FindByName(StringView TableName) const;
  // The first item named TableName whose alias is TableAlias or empty.
  TCRTableInfo* FindByNameAndAlias(StringView TableName, StringView TableAlias) const;
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  TClass TableInfoClass() const { return FTableInfoClass; }

private:
  friend class TCRTableInfo;
  using TLookup = std::vector<std::pair<String, TCRTableInfo*>>;
  void RebuildLookups();
  void RebuildLookup(TLookup& Lookup, bool ByAlias);
  int Compare(StringView A, StringView B) const;
  int Find(const TLookup& Lookup, StringView Key, bool ByAlias) const;

  bool FCaseSensitive = false;
  std::vector<std::unique_ptr<TCRTableInfo>> FList;
  int FUpdateCount = 0;
  TClass FTableInfoClass;
  TLookup FTableNameList;  // sorted by key
  TLookup FTableAliasList; // sorted by key
};

// A column of a statement's select list: a plain column (Name, Table) or an
// expression (Expr), with its alias.
class TCRColumnInfo : public TObject {
  RENOVO_CLASS(TCRColumnInfo)
public:
  TCRColumnInfo();
  ~TCRColumnInfo() override;

  String Name;
  String Table;
  int TableIndex = -1;
  String Expr;
  String Alias;
  bool Used = false;
  bool Described = false;
  bool Required = false;
};

// The columns of a select list, owned.
class TCRColumnsInfo : public TCRObjectList {
  RENOVO_CLASS(TCRColumnsInfo)
public:
  TCRColumnsInfo() = default;
  ~TCRColumnsInfo() override;

  TCRColumnInfo* GetItem(int Index) const;
};

// The rules of one SQL dialect that generic code needs without knowing the
// server: identifier quoting and case, splitting qualified names, and a
// light parse of a SELECT into the tables of its FROM list and the columns
// of its select list. ParserClass is the dialect's lexer (a TSQLParser
// class); the parses need one. A provider derives its own; a descendant that
// overrides one overload of NormalizeName or Quote says `using
// TSQLInfo::NormalizeName;` (or Quote) to keep the others. Created through
// the class reference of a command class, then given its lexer class.
class TSQLInfo : public TObject {
  RENOVO_CLASS(TSQLInfo)
public:
  explicit TSQLInfo(TSQLParserClass ParserClass = nullptr);
  ~TSQLInfo() override;
  TSQLInfo(const TSQLInfo&) = delete;
  TSQLInfo& operator=(const TSQLInfo&) = delete;

  // A new object of SQLInfoClass (TSQLInfo or a creatable descendant) with
  // the lexer class ParserClass.
  static std::unique_ptr<TSQLInfo> Create(TClass SQLInfoClass, TSQLParserClass ParserClass);

  // Reads a dialect's continuation of a column name after its last part;
  // Code and Lexem are the current token. Nothing in the base.
  virtual void ParseExtendedColumnName(TSQLParser* Parser, int& Code, String& Lexem) const;
  // Whether Ch cannot begin (continue) an unquoted identifier under
  // IdentCase: the letters of the case allowed (A to Z, a to z, or both),
  // and after the first character also digits, "_" and "$".
  virtual bool FirstCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const;
  virtual bool NextCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const;
  // AS may stand between a table and its alias (True).
  virtual bool AsBeforeTableAlias() const;
  // A token of code 133 (a keyword of a provider's lexer) before a table
  // name is skipped (False).
  virtual bool SkipTableNamePrefix() const;
  // Reads what may follow a table name in the dialect. Nothing in the base.
  virtual void ParseTableNameSuffix(TSQLParser* Parser, int& Code, String& TableName,
                                    String& Lexem) const;
  // Double quotes.
  virtual Char LeftQuote() const;
  virtual Char RightQuote() const;
  // icMixed.
  virtual TIdentCase IdentCase() const;
  virtual bool ParamQuoteAllowed() const;
  // ":".
  virtual Char ProcedureOverloadSeparator() const;
  // Whether a statement beginning with keyword Code returns a cursor (False).
  virtual bool IsCursorSQLType(int Code) const;
  // Whether INSERT/UPDATE ... RETURNING is a statement type of its own (False).
  virtual bool DetectReturningSQLType() const;
  // Value between LeftQ and RightQ, every RightQ inside doubled so that the
  // name stays one identifier; unchanged when already quoted with the
  // dialect's quotes.
  virtual String Quote(const String& Value, Char LeftQ, Char RightQ) const;
  // The name inside the dialect's quotes, doubled right quotes made single;
  // unchanged when not quoted.
  virtual String UnQuote(const String& Value) const;
  // At least two characters, the first LeftQuote, the last RightQuote.
  virtual bool IsQuoted(const String& Value) const;
  // Whether the name must be quoted to stay as it is (False when empty).
  virtual bool QuotesNeeded(const String& Value) const;
  // The normal form of a (qualified) name with the dialect's quotes.
  virtual String NormalizeName(const String& Value, bool QuoteNames = false,
                               bool UnQuoteNames = false) const;
  // Each dot-separated part (a quoted part may hold dots) separately: an
  // unquoted part takes the dialect's case unless QuoteNames; then a part
  // is quoted when QuoteNames or it needs quotes, unless UnQuoteNames, which
  // unquotes it (and quotes it again when QuoteNames and it needs quotes).
  virtual String NormalizeName(const String& Value, Char LeftQ, Char RightQ, bool QuoteNames,
                               bool UnQuoteNames) const;
  // The last three dot-separated parts (quoted parts kept whole and not
  // unquoted) into Name, Schema and Catalog; further parts are dropped.
  virtual void SplitObjectName(const String& Name, TSQLObjectInfo& Info) const;
  // The tables of the first SELECT's FROM list (joins, comma lists, nested
  // lists), without derived tables and function calls.
  virtual void ParseTablesInfo(const String& SQL, TCRTablesInfo* TablesInfo) const;
  // The items of the first SELECT's select list.
  virtual void ParseColumnsInfo(const String& SQL, TCRColumnsInfo* ColumnsInfo) const;
  // The items joined with Delimiter, each normalised first when
  // NormalizedName.
  virtual String NamesFromList(const TStrings* List, bool NormalizedName = true,
                               StringView Delimiter = u";") const;
  // Value split at every "," and ";", each piece trimmed (and unquoted into
  // its normal form when NormalizedName); empty pieces dropped.
  virtual void NamesToList(const String& Value, TStrings* List, bool NormalizedName = true) const;

  // With the dialect's quotes.
  String Quote(const String& Value) const;
  // Quote when QuotesNeeded, else Value.
  String QuoteIfNeed(const String& Value) const;
  // A SQL string literal: every apostrophe doubled, the whole in apostrophes.
  static String ToStringConst(const String& Value);
  TSQLParserClass ParserClass() const { return FParserClass; }

protected:
  // Where the first part of a qualified name ends: the Separator after the
  // closing quote of a first part quoted with LeftQ and RightQ (doubled
  // quotes inside it passed over), or the first Separator of an unquoted
  // one; npos when there is none.
  static size_t SeparatorPos(const String& Value, Char Separator, Char LeftQ, Char RightQ);

private:
  // A new lexer of the dialect over SQL (blanks and comments skipped).
  std::unique_ptr<TSQLParser> CreateParser(const String& SQL) const;
  // Reads a FROM list (or a nested one, to its ")") from token Code.
  void ParseTableList(TSQLParser& Parser, int Code, TCRTablesInfo* TablesInfo) const;

  TSQLParserClass FParserClass;
};

// The process-wide dialect object (the base class, no lexer class) that
// generic code uses while it has no command; alive between the access
// layer's Initialize and Finalize.
extern TSQLInfo* DefaultSQLInfo;

// ---------------------------------------------------------------------------
// Parameter descriptors and marker positions

// The direction of a parameter; travels as its ordinal.
enum TParamDirection : uint8_t { pdUnknown, pdInput, pdOutput, pdInputOutput, pdResult };

class TCRCommand;
class TCRConnection;
class TCRFieldDesc;
class TFetchConverter;
class TOnDemandConverter;
class WideStringBuilder;

// One parameter of a lower command's SQL: name, data type, direction, size,
// and its value: one value, or with an array size of 2 and up one value per
// row of a batch (element Index is row Index, 0-based). The descriptor keeps
// its own copy of every value it is given, so the caller's variables may go
// at once. An object value (dtBlob, dtMemo, dtWideMemo, dtObject) is held
// as the object's marker Variant (varByRef of no base type); an object
// given through SetItemObject, and an encrypted copy the descriptor made,
// are held with a reference of the descriptor's own, given back when the
// element changes and when the descriptor goes. With an encryptor set,
// values are encrypted as they are stored.
//
// Created through its class reference (a command's AddParam) and owned by
// the command's TParamDescs. A provider derives its own with the native
// binding buffer (AllocBuffer, FreeBuffer; its teardown frees it). One
// thread at a time.
class TParamDesc : public TObject {
  RENOVO_CLASS(TParamDesc)
public:
  // Data type 0, direction pdUnknown, bound, null, array size 1.
  TParamDesc();
  ~TParamDesc() override;
  TParamDesc(const TParamDesc&) = delete;
  TParamDesc& operator=(const TParamDesc&) = delete;

  // The native binding buffer: nothing in the base.
  virtual void AllocBuffer();
  virtual void FreeBuffer();
  // The element operations check Index first: a negative index, or a
  // positive one not below the array size, raises ERangeError
  // SArrayIndexOutOfRange (index 0 is always accepted). With an array size
  // below 2 element 0 is the plain value.
  //
  // A plain parameter answers GetNull; an element of an object-valued
  // parameter is null without an object or with a null blob; any other
  // element when Empty or Null.
  virtual bool GetItemNull(int Index) const;
  // True: a plain parameter becomes null, a blob element is cleared, any
  // other element becomes Empty. False does nothing.
  virtual void SetItemNull(int Index, bool Value);
  // The object of an object element; nullptr for Empty or Null (an assertion
  // for any other value).
  virtual TSharedObject* GetItemObject(int Index) const;
  // The element refers to Value, with a reference of the descriptor's own;
  // nullptr makes it Null.
  virtual void SetItemObject(int Index, TSharedObject* Value);
  virtual Variant GetItemValue(int Index) const;
  // Stores Value (encrypted when an encryptor is set); a plain parameter's
  // null flag follows the value.
  virtual void SetItemValue(int Index, const Variant& Value);
  // Name, data type, sub type, direction, size, the null, bound, line-end
  // and national flags; not the value, scale or array size.
  virtual void Assign(TParamDesc* Source);
  // Array size back to 1; the parameter object goes.
  virtual void Clear();
  // The connection's MaxStringSize (code 26).
  virtual int GetMaxStringSize(TCRConnection* Connection);
  // FreeBuffer first when the value changes on an array parameter.
  virtual void SetDataType(uint16_t Value);
  virtual void SetSubDataType(uint16_t Value);
  virtual void SetParamType(TParamDirection Value);
  // FreeBuffer first when the value changes. The values are kept as far as
  // they reach: going to an array the plain value becomes element 0 (the
  // others start Empty); going back element 0 becomes the plain value.
  virtual void SetArraySize(int Value);
  virtual void SetSize(int Value);
  // The plain value; for an array parameter a new Variant array of its
  // elements (bounds 0 .. array size - 1).
  virtual Variant GetValue() const;
  // A Variant array of Variants sets the array size to its element count
  // (high bound - low bound + 1) and copies the elements, encrypted when an
  // encryptor is set; the parameter is then not null (a one-element array is
  // a plain value). Any other value sets the array size to 1 and becomes
  // the plain value, encrypted when an encryptor is set, null when Empty or
  // Null.
  virtual void SetValue(const Variant& Value);
  // The element itself (see the index check above). Valid until the array
  // size changes.
  virtual Variant* GetItemPtr(int Index);
  // dtBlob, dtMemo, dtWideMemo or dtObject.
  virtual bool IsObjectValue() const;
  // nullptr when the value is Empty or Null; otherwise the value must be an
  // object marker (assertion).
  virtual TSharedObject* GetObject() const;
  // The plain value becomes a marker of Value, or of its encrypted copy when
  // an encryptor is set; no reference to Value is taken. The null flag is
  // the caller's to set.
  virtual void SetObject(TSharedObject* Value);
  virtual bool GetNull() const;
  // Stores the flag. For a plain value that is no object: True makes it
  // Null; False turns a Null value into Empty and keeps any other value.
  virtual void SetNull(bool Value);
  virtual void SetIsBound(bool Value);
  virtual bool GetNational() const;
  virtual void SetNational(bool Value);
  // Whether the parameter component hands scalar (object) values over
  // element by element: False in the base.
  virtual bool NeedAssignScalarValues() const;
  virtual bool NeedAssignObjectValues() const;

  const String& GetName() const { return FName; }
  void SetName(String Value) { FName = std::move(Value); }
  uint16_t GetDataType() const { return FDataType; }
  uint16_t GetSubDataType() const { return FSubDataType; }
  TParamDirection GetParamType() const { return FParamType; }
  int GetArraySize() const { return FArraySize; }
  int GetSize() const { return FSize; }
  int GetScale() const { return FScale; }
  void SetScale(int Value) { FScale = Value; }
  bool GetIsBound() const { return FIsBound; }
  bool GetConvertEOL() const { return FConvertEOL; }
  void SetConvertEOL(bool Value) { FConvertEOL = Value; }
  const TEncryptionMethod& GetEncryptor() const;
  // Values stored from now on are encrypted through Value (empty: none).
  void SetEncryptor(TEncryptionMethod Value);
  // The owning command; set by its AddParam.
  TCRCommand* Command() const { return FCommand; }
  // An object value the provider keeps for the parameter, held with one
  // reference of the descriptor's.
  TSharedObject* ParamObject() const;
  void SetParamObject(TSharedObject* Value);

protected:
  // Frees the binding buffer (FreeBuffer reaches the provider's).
  void BeforeDestruction() override;
  // Raises ERangeError SArrayIndexOutOfRange for a bad element index.
  void CheckIndex(int Index) const;

private:
  friend class TCRCommand;
  // Back to the state of a new descriptor of this class, buffers kept; only
  // for the plain class, whose state is all here.
  void Renew();
  // One value; Counted when the descriptor holds a reference of its own to
  // the object it marks.
  struct TItem {
    Variant Value;
    bool Counted = false;
  };

  // What most descriptors never need, made on first use: the elements of
  // an array, the encryptor, the provider's object. (A command makes a
  // descriptor per marker each time its text is set: they stay small.)
  struct TExtra {
    std::vector<TItem> Rows; // one per row while the array size is 2 or more
    TEncryptionMethod Encryptor;
    TSharedRef<TSharedObject> ParamObject;
  };

  TExtra& Extra();
  bool HasEncryptor() const { return FExtra && FExtra->Encryptor; }
  // Element Index, checked before.
  TItem& Item(int Index);
  const TItem& Item(int Index) const;
  // Replaces element Index, giving back the reference the old one held.
  void PutItem(int Index, Variant Value, bool Counted);
  void ReleaseItems();
  // Value as it is to be stored: encrypted when an encryptor is set; Counted
  // is set when the result marks an encrypted copy made here.
  Variant StoreValue(const Variant& Value, bool& Counted);
  Variant EncryptScalar(const Variant& Value);
  // A new blob (one reference) holding the encrypted contents of Obj, or
  // nullptr when Obj stays as it is.
  TSharedObject* EncryptObject(TSharedObject* Obj);
  // Moves the elements for an array size of Value (before it is stored).
  void ResizeItems(int Value);

  TCRCommand* FCommand = nullptr; // the command that owns this descriptor
  String FName;
  uint16_t FDataType = 0;
  uint16_t FSubDataType = 0;
  TParamDirection FParamType = pdUnknown;
  bool FIsNull = true;
  bool FIsBound = true;
  bool FConvertEOL = false;
  bool FNational = false;
  int FSize = 0;
  int FScale = 0;
  int FArraySize = 1;
  // The plain value (array size below 2); the rows are in FExtra.
  TItem FPlain;
  std::unique_ptr<TExtra> FExtra;
};

// A command's parameter descriptors, owned.
class TParamDescs : public TCRObjectList {
  RENOVO_CLASS(TParamDescs)
public:
  TParamDescs() = default;
  ~TParamDescs() override;

  TParamDesc* GetItems(int Index) const { return static_cast<TParamDesc*>(Items(Index)); }
  // The first descriptor named Name without regard to case, or nullptr.
  TParamDesc* FindParam(StringView Name) const;
  // The same; an assertion when there is none.
  TParamDesc* ParamByName(StringView Name) const;
};

// Where a parameter marker stands in the text sent to the server, and what
// it stands for: a parameter of the user's text (ParamRef), or in generated
// SQL a field's value (FieldDesc, Old).
class TDAParamInfo : public TCollectionItem {
  RENOVO_CLASS(TDAParamInfo)
public:
  explicit TDAParamInfo(TCollection* Collection = nullptr);
  ~TDAParamInfo() override;

  TCRFieldDesc* FieldDesc = nullptr; // the record set's field; not owned
  bool Old = false;                  // the field's old value is meant
  String ParamName;
  TParamDirection ParamType = pdUnknown;
  TParamDesc* ParamRef = nullptr;  // the command's descriptor; not owned
  WideStringBuilder* SB = nullptr; // the builder of generated SQL; not owned
  // 1-based character positions of the "?" in the text and of the
  // character after it.
  int StartPosition = 0;
  int EndPosition = 0;

protected:
  // Into another TDAParamInfo field by field; other classes raise the
  // assignment error.
  void AssignTo(TPersistent* Dest) const override;
};

// The position records of a text, one per marker in text order.
class TDAParamsInfo : public TCollection {
  RENOVO_CLASS(TDAParamsInfo)
public:
  TDAParamsInfo();
  ~TDAParamsInfo() override;

  TDAParamInfo* Add() { return static_cast<TDAParamInfo*>(TCollection::Add()); }
  TDAParamInfo* GetItem(int Index) const { return static_cast<TDAParamInfo*>(Items(Index)); }
  void SetItem(int Index, const TDAParamInfo* Value) { SetItems(Index, Value); }
};

// ---------------------------------------------------------------------------
// Lower-layer base classes. Each carries the property channel: SetProp
// returns True when the class handled the code, GetProp fills Value and
// returns True when it knows the code. Both read the property tables of the
// object's class and its parents: a provider's class declares its own codes
// (and any common code it gives a meaning to) in its table (RENOVO_PROPS),
// and overrides SetProp only for a code the table cannot express, passing
// the others to the inherited implementation. Operations a provider must
// implement raise EAbstractError in the bases.

// Ordinals that travel with codes 18, 22, 34 and 39; 0 is each default.
enum TCRIsolationLevel : uint8_t {
  ilReadCommitted,
  ilReadUnCommitted,
  ilRepeatableRead,
  ilIsolated,
  ilSnapshot,
  ilCustom,
};

// What was running when the connection was lost; a higher value wins when
// operations nest.
enum TConnLostCause : uint8_t {
  clUnknown,
  clExecute,
  clOpen,
  clRefresh,
  clApply,
  clServiceQuery,
  clTransStart,
  clConnectionApply,
  clConnect,
};

// Not an error for users: the connection was restored and the interrupted
// operation is to run again. Its message is empty; it keeps the error that
// reported the lost connection, for an operation that finds it cannot run
// again after all.
class EFailOver : public Exception {
  RENOVO_EXCEPTION(EFailOver, Exception)
public:
  EFailOver(TConnLostCause ConnLostCause, const Exception& Lost)
      : FConnLostCause(ConnLostCause), FLost(Lost.Clone()) {}
  TConnLostCause ConnLostCause() const { return FConnLostCause; }
  const Exception& LostError() const { return *FLost; }

private:
  TConnLostCause FConnLostCause = clUnknown;
  std::shared_ptr<const Exception> FLost; // shared by the copies a throw makes
};

class TCRConnection;
class TCRConnector;
class TCRTransaction;
class TDBObject;

// The error hook of a lower connection, set by its component: it decides
// whether the caller raises E (Fail), whether to reconnect (Reconnect, preset
// True from the second attempt on) and to run the operation again
// (Reexecute), and names the cause.
using TErrorProc =
    std::function<void(const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
                       int ReconnectAttempt, TConnLostCause& ConnLostCause)>;
// Server information messages, carried by an exception object.
using TInfoMessageProc = std::function<void(const Exception& E)>;
using TReconnectProc = std::function<void()>;
// Takes a connection from the pool.
using TGetPooledConnection = std::function<TCRConnection*()>;
// The error hook of a lower transaction: Fail says whether E is raised.
using TCRErrorProc = std::function<void(const Exception& E, bool& Fail)>;

// How a pooled connection gives itself back to the pool that owns it
// (FPool): True when the pool kept it. The pool unit installs it at
// start-up; nullptr until then.
extern bool (*PutConnectionToPool)(TObject* Pool, TCRConnection* Connection);

// The class descriptor of TCRCommand and its descendants: what a command
// class answers without an instance. A descendant declares it with
// RENOVO_COMMAND_CLASS in place of RENOVO_CLASS; an entry left nullptr takes
// the parent class's.
struct TCRCommandClassDesc : TClassDesc {
  // The dialect's SQL-information class (creatable) and lexer class.
  TClass SQLInfoClass;
  TSQLParserClass ParserClass;
  // The classes of the command's parameter descriptors, of the map rules
  // of its record set and of its tables' information (creatable).
  TClass ParamDescClass;
  TClass MapRulesClass;
  TClass TableInfoClass;
  // Whether parameters of a data-type code may take arrays of values.
  bool (*IsAllowedArrayType)(uint16_t DataType);

  TClass GetSQLInfoClass() const;
  // Every provider names one: without, an assertion "Must be overrided"
  // (nullptr where assertions are off).
  TSQLParserClass GetParserClass() const;
  // TParamDesc, TCRMapRules and TCRTableInfo in the base.
  TClass GetParamDescClass() const;
  TClass GetMapRulesClass() const;
  TClass GetTableInfoClass() const;
  // The base allows the codes below 33.
  bool GetIsAllowedArrayType(uint16_t DataType) const;
};
using TCRCommandClass = const TCRCommandClassDesc*;

#define RENOVO_COMMAND_CLASS(Cls)                                                                  \
public:                                                                                            \
  static const ::renovo::TCRCommandClassDesc ClassDesc;                                            \
  static ::renovo::TCRCommandClass StaticClass() {                                                 \
    return &ClassDesc;                                                                             \
  }                                                                                                \
  ::renovo::TClass ClassType() const override;                                                     \
                                                                                                   \
private:

// Factory: nullptr (abstract) or a function returning a new instance.
#define RENOVO_COMMAND_CLASS_IMPL(Cls, Parent, Factory, SQLInfoClass, ParserClass)                 \
  RENOVO_COMMAND_CLASS_IMPL_EX(Cls, Parent, Factory, SQLInfoClass, ParserClass, nullptr, nullptr,  \
                               nullptr, nullptr)
// With every entry of the descriptor.
#define RENOVO_COMMAND_CLASS_IMPL_EX(Cls, Parent, Factory, SQLInfoClass, ParserClass,              \
                                     ParamDescClass, MapRulesClass, TableInfoClass,                \
                                     IsAllowedArrayType)                                           \
  const ::renovo::TCRCommandClassDesc Cls::ClassDesc = {                                           \
      {u"" #Cls, &Parent::ClassDesc, Factory, nullptr},                                            \
      SQLInfoClass,                                                                                \
      ParserClass,                                                                                 \
      ParamDescClass,                                                                              \
      MapRulesClass,                                                                               \
      TableInfoClass,                                                                              \
      IsAllowedArrayType};                                                                         \
  ::renovo::TClass Cls::ClassType() const {                                                        \
    return &ClassDesc;                                                                             \
  }

// What the provider reports a prepared statement to be.
enum TCommandType : uint8_t { ctUnknown, ctStatement, ctCursor };

// The kind of statement found in the text.
enum TParsedSQLType : uint8_t {
  qtUnparsed,
  qtUnknown,
  qtSelect,
  qtCursor,
  qtInsert,
  qtUpdate,
  qtDelete,
  qtInsertReturning,
  qtUpdateReturning,
  qtExecuteBlock,
  qtCreate,
  qtDrop,
  qtSelectProc,
  qtSelectInto,
};

// The life of a statement on the server. Ordered: callers compare states
// (at least csExecuted, below csFetching).
enum TCursorState : uint8_t {
  csInactive,
  csOpen,
  csParsed,
  csPrepared,
  csBound,
  csExecuteFetchAll,
  csExecuting,
  csExecuted,
  csFetching,
  csFetchingAll,
  csFetched,
};

// A server cursor a command can return or be given. Reference-counted.
class TCRCursor : public TSharedObject {
  RENOVO_CLASS(TCRCursor)
public:
  TCRCursor();
  // Whether rows can be fetched from it: abstract.
  virtual bool CanFetch();

protected:
  ~TCRCursor() override;
};

// A batch that cannot run: its statement takes no rows of values, or its
// first descriptor holds too few.
RENOVO_DECLARE_EXCEPTION(EBatchError, Exception)

// Called after each execution with its success.
using TBoolProc = std::function<void(bool Value)>;
// Reads output values back into the component's parameters.
using TReadParamsProc = std::function<void()>;

// The SQL statement of the lower layer. The base keeps what every provider
// shares: the user's text and the text sent to the server, where each
// marker «:name» became "?" with a position record (FParamsInfo) and, while
// ScanParams is on, a new descriptor (FParams); the statement type found in
// the text; and batch execution of array parameters, protected by a
// transaction or a savepoint. A provider prepares, binds, executes and keeps
// the cursor state.
//
// Owned by its record set or component (freed with Free); it owns its
// descriptors, position records, batch command and, while it has no
// connection, its dialect object. One thread at a time; a batch holds the
// lock of the connection's own transaction.
class TCRCommand : public TObject {
  RENOVO_COMMAND_CLASS(TCRCommand)
  RENOVO_PROPS_ROOT
public:
  TCRCommand();
  ~TCRCommand() override;
  TCRCommand(const TCRCommand&) = delete;
  TCRCommand& operator=(const TCRCommand&) = delete;

  TCRCommandClass CommandClass() const { return static_cast<TCRCommandClass>(ClassType()); }

  // A new dialect object of the class's SQL-information and lexer classes.
  virtual std::unique_ptr<TSQLInfo> CreateSQLInfo();
  // Called after each marker became "?" (the builder holds the text so
  // far, the lexer stands after the name); may read more tokens and append
  // to the builder. Nothing in the base.
  virtual void AfterParamParsed(WideStringBuilder& Builder, TSQLParser& Parser, TParamDesc* Param);
  // Whether a colon followed by the token Code, after the token PrevCode,
  // is no parameter marker: False in the base.
  virtual bool IsParamMarkerSkipped(int Code, int PrevCode);
  // Creates the batch command when there is none: a command of the
  // connection's command class that works for this one, with the connection,
  // DisableParamScan on and TrimFixedChar copied.
  virtual void CreateBatchCommand();
  // The text that runs Iters parameter rows from row Offset: FSQL.
  virtual String GetBatchSQL(int Iters, int Offset);
  // A batch outside a transaction runs in one of its own: True.
  virtual bool NeedBatchTransaction();
  // A batch inside a transaction sets a savepoint first: False.
  virtual bool NeedBatchSavepoint();
  // Runs one batch on the batch command: its SQL from GetBatchSQL, its row
  // range, then Execute; its processed rows become this command's.
  virtual void InternalExecuteBatch(int Iters, int Offset);
  // The cursor state becomes csPrepared.
  virtual void Prepare();
  // The cursor state becomes csInactive; the batch command is unprepared.
  virtual void Unprepare();
  // Abstract.
  virtual bool GetPrepared();
  virtual void Execute();
  // Runs Iters rows of the array parameters from row Offset. Raises
  // EBatchError SInvalidBulkSQL for a text that is no INSERT, UPDATE or
  // DELETE, and SInvalidBatchParamsCount when the first descriptor holds
  // fewer than Iters + Offset values. Holds the lock of the connection's
  // own transaction; inside an active transaction a savepoint
  // "SAVEPOINT_BU_" + 8 hexadecimal digits (a number no other live command
  // has) is set when NeedBatchTransaction or NeedBatchSavepoint; with none
  // active and NeedBatchTransaction a transaction of its own runs,
  // committed at the end. On failure only what the batch set is rolled
  // back (its savepoint, its own transaction) and the batch's error goes
  // on; errors of the rollback are dropped. AfterExecute hears the outcome.
  virtual void ExecuteBatch(int Iters, int Offset);
  // Closes an open cursor: nothing in the base.
  virtual void Close();
  // Stores the connection (not owned), also for the batch command.
  virtual void SetConnection(TCRConnection* Value);
  // Ignored in the base.
  virtual void SetTransaction(TCRTransaction* Value);
  // nullptr in the base.
  virtual TCRTransaction* GetTransaction();
  // Abstract.
  virtual TCursorState GetCursorState();
  virtual void SetCursorState(TCursorState Value);
  // The type back to qtUnparsed, the batch range to one row from row 0;
  // the text as given, scanned for markers unless DisableParamScan.
  virtual void SetSQL(const String& Value);
  // The text for the server, with every marker made "?" (see the note at
  // the top of CRAccessCommand.cpp). The position records are made anew;
  // with ScanParams Params is cleared and gets one new descriptor per
  // marker, otherwise marker k takes Params[k] (nullptr beyond its count).
  // With Params nullptr markers become RenamePrefix + name and get no
  // record. A text without ":" comes back as it is and leaves the type.
  virtual String ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix);
  // The type of FSQL.
  virtual TParsedSQLType ParseSQLType();
  // The type of the statement by its first token (stored and returned).
  virtual TParsedSQLType ParseSQLType(const String& SQL);
  // Whether the text is an INSERT, UPDATE or DELETE (parsing the type when
  // it is qtUnparsed).
  virtual bool IsValidBatchSQL();
  // The call text of a stored procedure and its descriptors: abstract.
  virtual String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery);
  // False in the base.
  virtual bool ForceCreateSPParams();
  // A new descriptor of the class's descriptor class, appended to FParams.
  // While the marker scan runs, an old descriptor of the plain class at that
  // place is made anew instead (see FParamsMade).
  virtual TParamDesc* AddParam();
  // nullptr in the base.
  virtual TCRCursor* GetCursor();
  // EDatabaseError SOperationNotSupported in the base.
  virtual void SetCursor(TCRCursor* Value);
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
  // Interrupts a running execution: nothing in the base.
  virtual void BreakExec();

  TSQLParserClass GetParserClass() const { return CommandClass()->GetParserClass(); }
  TClass GetSQLInfoClass() const { return CommandClass()->GetSQLInfoClass(); }
  TClass GetParamDescClass() const { return CommandClass()->GetParamDescClass(); }
  TCRConnection* GetConnection() const { return FConnection; }
  // FSQL := ParseSQL(FUserSQL, FParams, "").
  void ParseSQL();
  // The tokens of the text the next SetSQL gives, read by a lexer of this
  // command's lexer class (the macro scan's): the base marker scan takes
  // them instead of lexing when they belong to the very text it scans.
  // Value is the caller's, and reset to nullptr by the caller after SetSQL.
  void SetLexedSQL(const TLexedText* Value) { FLexedSQL = Value; }
  void ClearParams();
  // The connection's dialect object, or without a connection an own one
  // made on first use.
  TSQLInfo* SQLInfo();
  // A position record for a marker at StartPosition of the text.
  TDAParamInfo* AddParamInfo(StringView Name, TParamDesc* ParamRef, int StartPosition,
                             int EndPosition);
  TCRCommand* GetBatchCommand() const { return FBatchCommand.get(); }
  // For a batch command: the command it runs batches for (whose
  // descriptors and position records it binds).
  TCRCommand* BatchOwner() const { return FBatchOwner; }

  const String& SQL() const { return FSQL; }
  // The text for the server as it stands: its markers are "?" already and
  // the caller made their position records (generated SQL).
  void SetServerSQL(const String& Value) {
    FSQL = Value;
    FParsedSQLType = qtUnparsed;
  }
  const String& UserSQL() const { return FUserSQL; }
  TParsedSQLType ParsedSQLType() const { return FParsedSQLType; }
  TCommandType CommandType() const { return FCommandType; }
  void SetCommandType(TCommandType Value) { FCommandType = Value; }
  TParamDescs* Params() const { return FParams.get(); }
  TDAParamsInfo* ParamsInfo() const { return FParamsInfo.get(); }
  // The owning component (not owned), for messages and monitoring.
  TObject* Component() const { return FComponent; }
  void SetComponent(TObject* Value) { FComponent = Value; }
  const TBoolProc& AfterExecute() const { return FAfterExecute; }
  void SetAfterExecute(TBoolProc Value) { FAfterExecute = std::move(Value); }
  const TReadParamsProc& ReadParams() const { return FReadParams; }
  void SetReadParams(TReadParamsProc Value) { FReadParams = std::move(Value); }

  bool AutoCommit() const { return FAutoCommit; }
  bool ScanParams() const { return FScanParams; }
  // A TCompressBlobMode ordinal.
  int CompressBlob() const { return FCompressBlob; }
  bool DisableParamScan() const { return FDisableParamScan; }
  bool QuoteNames() const { return FQuoteNames; }
  bool TrimFixedChar() const { return FTrimFixedChar; }
  void SetTrimFixedChar(bool Value) { FTrimFixedChar = Value; }
  bool EnableBCD() const { return FEnableBCD; }
  bool EnableFMTBCD() const { return FEnableFMTBCD; }
  int BatchIters() const { return FBatchIters; }
  int BatchOffset() const { return FBatchOffset; }
  int ParamsProcessed() const { return FParamsProcessed; }
  bool Executing() const { return FExecuting; }

protected:
  // Frees the batch command (its teardown reaches the provider).
  void BeforeDestruction() override;
  // A new lexer of the dialect over SQL.
  std::unique_ptr<TSQLParser> CreateParser(const String& SQL) const;

  TCRCommand* FBatchOwner = nullptr;    // the command this batch command works for
  TObject* FComponent = nullptr;        // the owner's component; cleared by it
  TCRConnection* FConnection = nullptr; // the owner's connection; not owned
  TCommandType FCommandType = ctUnknown;
  String FSQL;
  String FUserSQL;
  TParsedSQLType FParsedSQLType = qtUnparsed;
  std::unique_ptr<TParamDescs> FParams;
  std::unique_ptr<TDAParamsInfo> FParamsInfo;
  TBoolProc FAfterExecute;
  bool FTrimFixedChar = false;
  TReadParamsProc FReadParams;
  int FBatchIters = 1;
  int FBatchOffset = 0;
  int FParamsProcessed = 0;
  bool FExecuting = false;

private:
  // The batch savepoint's name, unique among live commands.
  String BatchSavepointName();
  // Whether SQL holds a blank outside comments from From to To (a stretch of
  // blanks and comments only).
  bool BlankBetween(const String& SQL, size_t From, size_t To) const;
  // The marker step after a colon of SQL; PrevCode is the token before the
  // colon, Start where the source not yet copied begins.
  void ParseMarker(const String& SQL, TSQLParser& Parser, WideStringBuilder& Builder, int& PrevCode,
                   TParamDescs* Params, const String& RenamePrefix, Char LeftQuote, Char RightQuote,
                   size_t& Start);

  std::unique_ptr<TSQLInfo> FSQLInfo;
  std::unique_ptr<TSQLParser> FScanParser;        // the marker scan's lexer, kept
  std::unique_ptr<WideStringBuilder> FScanOutput; // the marker scan's output buffer, kept
  bool FScanning = false;                         // a marker scan runs
  // The tokens of the next text, when its author read them already (not
  // owned; see SetLexedSQL).
  const TLexedText* FLexedSQL = nullptr;
  // While a scan runs, the position records it made so far (the records
  // after them are old ones, made anew or dropped when it ends); -1 else.
  int FParamsInfoMade = -1;
  // The same for FParams while the scan runs on them: the descriptors after
  // the ones made are old ones, which AddParam makes anew.
  int FParamsMade = -1;
  TObjectPtr<TCRCommand> FBatchCommand;
  uint32_t FBatchId = 0; // 0 until a batch needs a savepoint
  bool FAutoCommit = false;
  bool FScanParams = true;
  int FCompressBlob = 0;
  bool FDisableParamScan = false;
  bool FQuoteNames = false;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
};

// The descriptor of a result column: the server's view of it (type code,
// length, scale) beside the engine's, and the slots the mapping rules, the
// encryption of values and the detection of key fields fill.
class TCRFieldDesc : public TFieldDesc {
  RENOVO_CLASS(TCRFieldDesc)
public:
  // DB type, length and scale 0, no map rule, map length and scale -1, no
  // encryption state (-1).
  explicit TCRFieldDesc(TRecordSetClass RecordSetClass = nullptr);
  ~TCRFieldDesc() override;

  // The engine's copy, then the server's view and the mapping of a
  // TCRFieldDesc source.
  void Assign(const TFieldDesc& FieldDesc) override;

  uint16_t DBType() const { return FDBType; }
  void SetDBType(uint16_t Value) { FDBType = Value; }
  int DBLength() const { return FDBLength; }
  void SetDBLength(int Value) { FDBLength = Value; }
  int DBScale() const { return FDBScale; }
  void SetDBScale(int Value) { FDBScale = Value; }
  TCRMapRule* MapRule() const { return FMapRule; }
  void SetMapRule(TCRMapRule* Value) { FMapRule = Value; }
  // The converter that presents the stored value as the rule's type; nil
  // when the value is presented as stored. Owned by the converter manager.
  TOnDemandConverter* OnDemandConverter() const { return FOnDemandConverter; }
  void SetOnDemandConverter(TOnDemandConverter* Value) { FOnDemandConverter = Value; }
  // Length and scale of the presented value; -1 when not mapped.
  int MapLength() const { return FMapLength; }
  void SetMapLength(int Value) { FMapLength = Value; }
  int MapScale() const { return FMapScale; }
  void SetMapScale(int Value) { FMapScale = Value; }
  // -1 for a field that is not encrypted; else the low byte is the mask
  // and the bits above 8 the byte index of its bit in the record's
  // encryption area.
  int EncryptState() const { return FEncryptState; }
  void SetEncryptState(int Value) { FEncryptState = Value; }
  // The value encryptor's field methods, installed while the field is
  // encrypted; empty otherwise.
  const TEncryptionMethod& Encryptor() const { return FEncryptor; }
  void SetEncryptor(TEncryptionMethod Value) { FEncryptor = std::move(Value); }
  const TDecryptionMethod& Decryptor() const { return FDecryptor; }
  void SetDecryptor(TDecryptionMethod Value) { FDecryptor = std::move(Value); }
  // Smart fetch: the field came with the key rows (a key field, or one
  // named in PrefetchedFields).
  bool IsImplicityPrefetched() const { return FIsImplicityPrefetched; }
  void SetIsImplicityPrefetched(bool Value) { FIsImplicityPrefetched = Value; }
  bool IsPrefetched() const { return FIsPrefetched; }
  void SetIsPrefetched(bool Value) { FIsPrefetched = Value; }
  bool IsNational() const { return FIsNational; }
  void SetIsNational(bool Value) { FIsNational = Value; }
  const String& DefaultExpr() const { return FDefaultExpr; }
  void SetDefaultExpr(const String& Value) { FDefaultExpr = Value; }
  // The table of the query the field comes from; nil when not known.
  TCRTableInfo* TableInfo() const { return FTableInfo; }
  void SetTableInfo(TCRTableInfo* Value) { FTableInfo = Value; }

protected:
  // The converter's destination type when a converter is set.
  uint16_t GetMappedDataType() const override;

private:
  TCRTableInfo* FTableInfo = nullptr; // owned by the record set's tables
  uint16_t FDBType = 0;
  int FDBLength = 0;
  int FDBScale = 0;
  bool FIsImplicityPrefetched = false;
  bool FIsPrefetched = false;
  TCRMapRule* FMapRule = nullptr;                   // not owned
  TOnDemandConverter* FOnDemandConverter = nullptr; // not owned
  int FMapLength = -1;
  int FMapScale = -1;
  int FEncryptState = -1;
  TEncryptionMethod FEncryptor;
  TDecryptionMethod FDecryptor;
  bool FIsNational = false;
  String FDefaultExpr;
};

// Why a fetch step may be skipped: set Cancel to end fetching.
using TBeforeFetchProc = std::function<void(bool& Cancel)>;
using TAfterFetchProc = std::function<void()>;
using TFetchBoolProc = std::function<void(bool Value)>;
// The rows of a record set changed under it (a reopen, rows gone).
using TDataChangeProc = std::function<void()>;

// Field descriptors of a record set, not owned.
using TFieldDescArray = std::vector<TFieldDesc*>;
struct TKeyAndDataFields {
  TFieldDescArray KeyFieldDescs;
  TFieldDescArray DataFieldDescs;
};
// The key column names of a table (";"-separated), given by the component.
using TGetDBKeyListProc = std::function<String(const String& TableName, const String& IndexName)>;
// Fills table and column information of the fields in place of the
// standard describe-time step.
using TFillExtFieldsInfoProc = std::function<void()>;
// Asks the server about the tables and select-list columns of a query.
using TRequestFieldsInfoProc =
    std::function<void(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns)>;

// The phases of smart fetch: off, describing, fetching the keys, open with
// rows loaded by key on demand.
enum TSmartFetchState : uint8_t { sfNone, sfMetaInfo, sfKeyOnly, sfDataByKey };

class TSQLGenerator;
class TSmartFetchInfo;
// A key-only statement of the component's own; empty: the generator's.
using TGetKeyValuesSQLProc = std::function<String()>;

// A reference entry of smart fetch: the record buffers that share one
// record's loaded values. Count is the number of holders (a 32-bit count:
// a row may be shown by any number of buffers).
struct TItemRefCount {
  bool Used = false;
  uint32_t Count = 0;
};

// The record set of the lower layer: the record engine's store filled from
// a server result. A provider supplies the command (CreateCommand), the
// description of the result's columns (CreateFieldDescs) and the row
// transfer (FetchBlock); the base runs the statement, fetches block by
// block (FetchRows items each) into the store, and on demand while the
// cursor moves. A unidirectional set keeps one block and reuses it.
//
// The command, the tables of the query and the mapping rules are made on
// first use (a constructor cannot reach the provider's overrides) and
// owned.
class TCRRecordSet : public TMemData {
  RENOVO_DATA_CLASS(TCRRecordSet)
  RENOVO_PROPS_ROOT
public:
  TCRRecordSet();
  ~TCRRecordSet() override;
  TCRRecordSet(const TCRRecordSet&) = delete;
  TCRRecordSet& operator=(const TCRRecordSet&) = delete;

  // The record set's command: made by CreateCommand on first use.
  TCRCommand* GetCommand();
  TCRConnection* GetConnection();
  // The tables of the query, of the command's table-information class.
  TCRTablesInfo* TablesInfo();
  // The record set's own mapping rules, of the command's map-rules class.
  TCRMapRules* DataTypeMap();
  // Scratch descriptors for describing a result again (smart fetch).
  TFieldDescs* TmpFields() const { return FTmpFields.get(); }
  // All three go to the command.
  virtual void SetConnection(TCRConnection* Value);
  virtual void SetTransaction(TCRTransaction* Value);
  virtual void SetSQL(const String& Value);
  // The command's owning component.
  TObject* GetComponent();
  void SetComponent(TObject* Value);
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  // Runs the statement: Execute for one plain row, ExecuteBatch(Iters,
  // Offset) otherwise; then a break asked for before is forgotten.
  virtual void ExecCommand(int Iters = 1, int Offset = 0);
  // Executes (as many rows as the first parameter's array size), describes
  // the fields when needed, then fetches all rows or the first block.
  virtual void ExecFetch(bool DisableInitFields);
  // Fetch(False) until it answers False.
  virtual void FetchAll();
  // Asks the fetch running on another thread to stop: its next step raises.
  virtual void BreakFetch();
  // Waits for rows fetched in the background: nothing in the base.
  virtual void WaitForFetch();
  // Waits until a fetch in the background has ended, so that every row it
  // brings is held (a search over the rows needs them all): nothing in the
  // base, which never fetches in the background.
  virtual void WaitForFetchEnd() {}
  // True when the command's cursor is inactive or fetched.
  virtual bool CanDisconnect();
  // True when the command returns a cursor.
  virtual bool RowsReturn();
  // Names compare exactly: True.
  virtual bool IsCaseSensitive();
  // Lets go of the server: unprepared, the rows stay.
  virtual void Disconnect();

  // One fetch step (Algorithms): False when no rows came or when
  // OnBeforeFetch cancelled.
  bool Fetch(bool FetchBack) override;

  void InternalPrepare() override;
  void InternalUnPrepare() override;
  void InternalOpen(bool DisableInitFields) override;
  void InternalClose() override;
  void FreeData() override;
  void Prepare() override;
  // The engine's; the tables of the query are cleared in any case.
  void UnPrepare() override;
  bool IsFullReopen() override;
  void Reopen() override;
  void ClearFields() override;
  void InitRecordSize() override;
  TFieldDescClass GetFieldDescType() override;
  // The engine's, the changed bits cleared; with smart fetch the fetch
  // state 1 (loaded) and no reference entry.
  void InitRecord(void* RecBuf) override;
  // Outside a fetch step the record is made present first (CheckFetched).
  bool GetNull(TFieldDesc* Field, void* RecBuf) override;
  // The engine's, then the field's encryption bit is set for a value and
  // cleared for null.
  void SetNull(TFieldDesc* Field, void* RecBuf, bool Value) override;
  // False unless InsertAllSetFields; then the field's changed bit.
  bool GetChanged(TFieldDesc* Field, void* RecBuf) override;
  void SetChanged(TFieldDesc* Field, void* RecBuf, bool Value) override;
  // Whether the field's value came decrypted: its bit in the encryption
  // area (False for a field that is not encrypted).
  bool GetEncrypted(TFieldDesc* Field, void* RecBuf);
  // Sets or clears that bit; nothing for a field that is not encrypted.
  void SetEncrypted(TFieldDesc* Field, void* RecBuf, bool Value);
  void GetNextRecord(void* RecBuf) override;
  void GetPriorRecord(void* RecBuf) override;
  // With smart fetch the record's item pointer is the current item.
  void PutRecord(void* RecBuf) override;
  // A unidirectional set removes the row from the block it holds: the rows
  // after it move up one number; the last row of the block is overwritten
  // by the next block, whose rows go on from its number.
  void DeleteRecord() override;
  // The engine's; with smart fetch the item's record has fetch state 0, no
  // reference entry and its item as item pointer.
  void InitItem(PItemHeader Item) override;
  void DeleteItem(PItemHeader Item) override;
  void FilterUpdated() override;
  void SortItems() override;
  // The engine's defaults, then the connection's DefaultSortType.
  void InitSortColumn(TSortColumn& Column) override;
  // The command's TrimFixedChar too.
  void SetTrimFixedChar(bool Value) override;
  // The connection's ConvertEOL.
  bool NeedConvertEOL() override;

  bool GetFetchAll() const { return FFetchAll; }
  bool UniDirectional() const { return FUniDirectional; }
  const Variant& FetchRows() const { return FFetchRows; }
  // The items of a block: FetchRows between 1 and 65535 (fewer when the
  // block would pass 2 GB), the block manager's default when FetchRows is 0.
  uint16_t BlockItemCount() const;
  bool LockFetchAll() const { return FLockFetchAll; }
  bool LongStrings() const { return FLongStrings; }
  bool FlatBuffers() const { return FFlatBuffers; }
  bool ReadOnly() const { return FReadOnly; }
  bool ExtendedFieldsInfo() const { return FExtendedFieldsInfo; }
  bool DefaultValues() const { return FDefaultValues; }
  // A TFieldOrigins ordinal.
  int FieldOrigins() const { return FFieldOrigins; }
  const String& EncryptedFields() const { return FEncryptedFields; }
  bool FullRefresh() const { return FFullRefresh; }
  bool GetSetFieldsReadOnly() const { return FSetFieldsReadOnly; }
  const String& KeyFields() const { return FKeyFields; }
  const String& UpdatingTable() const { return FUpdatingTable; }
  const String& PrefetchedFields() const { return FPrefetchedFields; }
  bool LiveBlockOnSmartFetch() const { return FLiveBlockOnSmartFetch; }
  bool InsertAllSetFields() const { return FInsertAllSetFields; }
  TSmartFetchState SmartFetchState() const { return FSmartFetchState; }
  // Set by the component before open; the record areas follow when the
  // fields are described. Rows loaded by key are read otherwise (GetNull
  // loads them): the read stamp changes.
  void SetSmartFetchState(TSmartFetchState Value) {
    FSmartFetchState = Value;
    RenewReadStamp();
  }

  bool NoCountData() const { return FNoCountData; }
  int LastRowsObtained() const { return FLastRowsObtained; }
  // Byte offsets of the extra record areas; -1 for an area the layout
  // lacks.
  int ChangedIndicatorOffset() const { return FChangedIndicatorOffset; }
  int EncryptStateOffset() const { return FEncryptStateOffset; }
  int FetchStateOffset() const { return FFetchStateOffset; }
  int RefCountOffset() const { return FRefCountOffset; }
  int ItemPtrOffset() const { return FItemPtrOffset; }
  // The smart-fetch areas of a record: its fetch state (0 not loaded, 1
  // loaded, 2 held only by record buffers), its reference index (-1: none)
  // and the item it shows. Only while smart fetch is active.
  uint8_t GetFetchState(void* RecBuf) const;
  void SetFetchState(void* RecBuf, uint8_t Value) const;
  int32_t GetRefIndex(void* RecBuf) const;
  void SetRefIndex(void* RecBuf, int32_t Value) const;
  PItemHeader GetItemPtr(void* RecBuf) const;
  void SetItemPtr(void* RecBuf, PItemHeader Value) const;
  void* FetchBuffer() const { return FFetchBuffer; }
  // The next fetch describes the fields again (the component's persistent
  // fields no longer match the descriptors).
  bool ForceInitFieldsOnFetch() const { return FForceInitFieldsOnFetch; }
  void SetForceInitFieldsOnFetch(bool Value) { FForceInitFieldsOnFetch = Value; }

  void SetOnBeforeFetch(TBeforeFetchProc Value) { FOnBeforeFetch = std::move(Value); }
  void SetOnAfterFetch(TAfterFetchProc Value) { FOnAfterFetch = std::move(Value); }
  void SetAfterExecFetch(TFetchBoolProc Value) { FAfterExecFetch = std::move(Value); }
  void SetAfterFetchAll(TFetchBoolProc Value) { FAfterFetchAll = std::move(Value); }
  void SetOnReopen(TDataChangeProc Value) { FOnReopen = std::move(Value); }

  // Smart fetch (CRAccessSmartFetch.cpp). The generator (not owned) makes
  // the describe, key-only and data-by-key statements; the component gives
  // it with sfMetaInfo before open. OnConnectRequest and
  // OnDisconnectRequest bracket a load made on demand; OnDataChanged hears
  // that rows vanished on the server during a load.
  TSQLGenerator* SQLGenerator() const { return FSQLGenerator; }
  void SetSQLGenerator(TSQLGenerator* Value) { FSQLGenerator = Value; }
  void SetGetKeyValuesSQL(TGetKeyValuesSQLProc Value) { FGetKeyValuesSQL = std::move(Value); }
  void SetOnConnectRequest(TDataChangeProc Value) { FOnConnectRequest = std::move(Value); }
  void SetOnDisconnectRequest(TDataChangeProc Value) { FOnDisconnectRequest = std::move(Value); }
  void SetOnDataChanged(TDataChangeProc Value) { FOnDataChanged = std::move(Value); }
  // Fields implicitly prefetched (keys) count as present only when True.
  bool NotFetchPrefetchedFields() const { return FNotFetchPrefetchedFields; }
  void SetNotFetchPrefetchedFields(bool Value) { FNotFetchPrefetchedFields = Value; }
  // The user's SQL while smart fetch replaced the command's; empty else.
  const String& OriginalSQL() const { return FOriginalSQL; }
  // With smart fetch in sfDataByKey, outside a load: loads the batch of
  // rows around the record's item when a field that is not in the key rows
  // (or, Field nullptr, any) is asked for and the record is not loaded.
  void CheckFetched(void* RecBuf, TFieldDesc* Field) override;
  // With smart fetch in sfDataByKey a record still to load holds only its
  // key rows' values: the other columns are compared through reads that
  // load it, never in place.
  bool CanCompareDirectly(const TSortColumn& Column, const TCompareOptions& Options) override;
  // The reference bookkeeping of record buffers that share a loaded row;
  // outside sfDataByKey the complex values of the record are referenced
  // or released through the engine.
  void AddRef(void* RecBuf) override;
  void ReleaseRef(void* RecBuf, bool IsResync, bool WithBlob) override;
  // The entries in use; for tests and monitoring.
  int UsedItemRefCount() const;

  // Encrypted fields (CRAccessEncryption.cpp). The value encryptor (not
  // owned; the component keeps it alive while set) decrypts the fields
  // named in EncryptedFields (code 42) as rows are fetched; both are read
  // when fields are described. Values are encrypted on their way to the
  // server through each field's Encryptor, which the component installs on
  // the parameters it fills from the field (TDAParam::SetEncryptor).
  TCREncryptor* Encryptor() const { return FEncryptor; }
  void SetEncryptor(TCREncryptor* Value) { FEncryptor = Value; }
  // True for dtAStr to dtExtWStr and dtVarBytes to dtWideMemo.
  virtual bool IsEncryptableDataType(uint16_t DataType);
  // The form a fetched value of DataType is decrypted in: DataType itself.
  virtual uint16_t GetDecryptDataType(uint16_t DataType);
  // Decrypts the record's fields that have a decryptor, setting their
  // encryption bits (Algorithms of the fetch).
  void DecryptRecord(void* RecBuf);

  // The updating table, key fields, data fields and field origins. Once per
  // open (until InternalClose or ClearCachedFieldDescs): the updating
  // table's index, GetExtFieldsInfo with RequestFieldsInfo, the identity
  // field.
  void InitExtFieldsInfo();
  // Table and name information of the fields from the parsed table and
  // select lists; only when ExtFieldsInfoFromServer is False and the query
  // has tables. RequestFieldsInfo (may be empty) is asked when the text
  // alone does not tell.
  void GetExtFieldsInfo(const TRequestFieldsInfoProc& RequestFieldsInfo);
  // The table item of the updating table; nil without one.
  TCRTableInfo* UpdatingTableInfo();
  int UpdatingTableInfoIdx() const { return FUpdatingTableInfoIdx; }
  // The updating table was named but is not among the parsed tables.
  bool UpdTableIsArtificial() const { return FUpdTableIsArtificial; }
  void GetKeyFieldDescs(TFieldDescArray& KeyFieldDescs, bool ForceUseAllFields = false);
  void GetDataFieldDescs(TFieldDescArray& DataFieldDescs, bool ForceUseAllFields = false);
  void GetKeyAndDataFields(TKeyAndDataFields& KeyAndDataFields, bool ForceUseAllFields = false);
  virtual void DetectIdentityField();
  void DetectKeyGeneratorField();
  void ClearKeyGeneratorField() { FKeyGeneratorField = nullptr; }
  TCRFieldDesc* IdentityField() const { return FIdentityField; }
  void SetIdentityField(TCRFieldDesc* Value) { FIdentityField = Value; }
  bool IdentityIsPartOfComplexPK() const { return FIdentityIsPartOfComplexPK; }
  TCRFieldDesc* KeyGeneratorField() const { return FKeyGeneratorField; }
  // Fields of other tables than the updating table read-only (option on),
  // or every field writable (off).
  void SetFieldsReadOnly();
  // Forgets the updating table, the identity field and the cached lists.
  void ClearCachedFieldDescs();
  void SetGetDBKeyList(TGetDBKeyListProc Value) { FGetDBKeyList = std::move(Value); }
  void SetFillExtFieldsInfo(TFillExtFieldsInfoProc Value) { FFillExtFieldsInfo = std::move(Value); }

  // The rule that maps a column, first match wins: the record set's rules
  // by field name, the connection's by field name, the record set's by
  // database type, the connection's by database type; or nil.
  TCRMapRule* GetMapRule(StringView FieldName, uint16_t DBType, int DBLength, int DBScale);
  TCRMapRule* GetMapRule(TCRFieldDesc* Field);
  // For a provider describing a column: the fetch converter of the rule
  // found (by name, then by type) from the column's database type to the
  // rule's data type, which names the data type to fetch into; nil when no
  // rule applies or no converter serves it. The form without a name looks
  // at the type rules only.
  TFetchConverter* GetMapFetchConverter(StringView FieldName, uint16_t DBType, int DBLength,
                                        int DBScale);
  TFetchConverter* GetMapFetchConverter(uint16_t DBType, int DBLength, int DBScale);
  // The converter from DataType to the type of the rule found (MapRule);
  // nil with MapRule nil when no rule applies or the rule asks for the
  // stored type itself; nil with MapRule set when the converter manager has
  // no such converter.
  virtual TOnDemandConverter* GetMapOnDemandConverter(StringView FieldName, uint16_t DataType,
                                                      uint16_t DBType, int DBLength, int DBScale,
                                                      TCRMapRule*& MapRule);
  TOnDemandConverter* GetMapOnDemandConverter(TCRFieldDesc* Field, TCRMapRule*& MapRule);
  // Whether a rule presents Field as it is stored (type, and the length and
  // scale the type has).
  static bool IsEqualDataTypes(const TFieldDesc* Field, const TCRMapRule* MapRule);
  // With a converter, a new native buffer (the caller frees it) holding
  // the presented value of length MapLength.
  void* GetMappedFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType,
                          uint16_t& FieldLength, bool& HasParent, bool& IsFixed, bool& IsBlank,
                          bool& NativeBuffer) override;

protected:
  // The engine's description, then each field's map rule and converter.
  void InternalInitFieldDescs() override;
  // With NeedConvert and a converter, Dest receives the presented value.
  void GetFieldData(TFieldDesc* Field, void* FieldBuf, void* Dest, bool NeedConvert) override;
  // With NeedConvert and a converter, Source holds the presented value and
  // the stored one is written.
  void PutFieldData(TFieldDesc* Field, void* FieldBuf, void* Source, bool NeedConvert,
                    bool IsDatabaseValue) override;
  // Gives the fields named in EncryptedFields their encryptor's methods
  // and their bits; raises SEncDataType for a field that cannot be.
  void InitEncryptedFields();
  // Each field's map rule, converter, presented length and scale.
  void InitMappedFields();
  // Whether an encryptor is set and Name is in EncryptedFields (as the
  // dialect normalises the list's names).
  bool IsEncryptedFieldName(const String& Name);
  // The provider's describe tells table and column of each field (True);
  // nothing is parsed then.
  virtual bool ExtFieldsInfoFromServer();
  // A provider's own lookup of a named table: -1.
  virtual int FindTableIndex(const String& TableName);
  // Asks the server's catalogue: nothing in the base.
  virtual void RequestFieldsInfo(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns);
  // Gives the fields their tables, names and default expressions from the
  // select-list items (Algorithms); DefaultTable -1 when not known.
  virtual void ApplyColumnsInfo(TCRColumnsInfo* Columns, bool NeedRequest, int DefaultTable);
  virtual bool AllFieldsAsKeyAllowed();
  virtual bool IdentityFieldIsData();
  virtual void DetectKeyFieldDescs(TFieldDescArray& KeyFieldDescs, bool ForceUseAllFields);
  virtual void DetectDataFieldDescs(TFieldDescArray& DataFieldDescs, bool ForceUseAllFields);
  void InitUpdatingTableIdx();
  // The fields named in a ";"-separated list; a missing name raises
  // SFieldDescNotFound when MustExist, is skipped otherwise.
  void FieldsByNames(const String& Names, bool MustExist, TFieldDescArray& List);

protected:
  // Makes the provider's command and gives it to SetCommand: abstract.
  virtual void CreateCommand();
  // Stores the command, owned from now on; one held before is freed.
  virtual void SetCommand(TCRCommand* Value);
  // The provider's row transfer buffer: AllocFetchBuffer makes it when a
  // block was allocated and none exists (nothing in the base);
  // FreeFetchBuffer frees it (Marshal::FreeHGlobal) and sets it nil, size 0.
  virtual void AllocFetchBuffer();
  virtual void FreeFetchBuffer();
  // Fills up to the block's item count of records, item after item from
  // item 0; 0 rows in the base.
  virtual void FetchBlock(PBlockHeader Block, bool FetchBack, int& RowsObtained);
  virtual void ProcessFetchedBlock(PBlockHeader Block, bool FetchBack);
  virtual void ProcessNoRowsFetched(bool FetchBack);
  // True takes an error of a fetch step as the end of the rows.
  virtual bool ProcessFetchException(const Exception& E);
  virtual bool CanFetchBlock(bool FetchBack);
  virtual bool InternalFetch(bool FetchBack);
  // The complex-value slots of every record of the block nil.
  virtual void InitBlock(PBlockHeader Block);
  virtual bool CanFetchBack();
  virtual void ProcessFetchedRows(PBlockHeader Block, int Count, bool FetchBack);
  virtual void DoBeforeFetch(bool& Cancel);
  virtual void DoAfterFetch();
  virtual bool ExecFetchInitFields();
  virtual bool NeedUnPrepareAfterFetch();
  virtual bool InitFieldsOnExec();
  virtual bool NeedInitFieldsOnPrepare();
  // Decrypts the records of the items First to Last (DecryptRecord) when
  // an encryptor is set and a field is encrypted.
  virtual void DecryptRecords(PItemHeader First, PItemHeader Last);
  bool SmartFetchActive() const { return FSmartFetchState != sfNone; }
  // The callbacks of an execute-and-fetch, a FetchAll and a reopen, for a
  // provider that ends them elsewhere (a background fetch); nothing when
  // not set.
  void DoAfterExecFetch(bool Success) {
    if (FAfterExecFetch)
      FAfterExecFetch(Success);
  }
  void DoAfterFetchAll(bool Success) {
    if (FAfterFetchAll)
      FAfterFetchAll(Success);
  }
  void DoOnReopen() {
    if (FOnReopen)
      FOnReopen();
  }

  // Frees the complex values of the block's first Count records.
  void FreeBlockComplexFields(PBlockHeader Block, int Count);

  void* FFetchBuffer = nullptr;
  int FFetchBufferSize = 0;
  bool FNoCountData = false;
  // Read by GetNull on the main thread while a background fetch sets it.
  std::atomic<bool> FInFetching{false};
  // The block a fetch step is filling, not linked yet: a close or a field
  // clearing that comes inside the step (a lost connection's error path)
  // frees its values.
  PBlockHeader FBlockInFetch = nullptr;
  int FLastRowsObtained = 0;
  bool FForceInitFieldsOnFetch = false;
  std::atomic<bool> FWaitForFetchBreak{false};
  // The first item not yet loaded by key (smart fetch).
  PItemHeader FFirstFetchedItem = nullptr;

private:
  // Links the n filled items of Block into the list (Algorithms).
  void LinkFetchedItems(PBlockHeader Block, int Count, bool FetchBack);

  // Smart fetch steps (CRAccessSmartFetch.cpp).
  void SmartFetchOpen(bool DisableInitFields);
  void SmartFetchClose();
  void SetSmartFetchSQL(const String& SQL);
  void DescribeReceived(bool KeyOnly);
  void SyncKeyFields(TFieldDescs* Received);
  void SyncDataFields(TFieldDescs* Received);
  bool IsPresentInKeyRows(TFieldDesc* Field) const;
  // Loads the batch around Item; Changed tells whether rows vanished, and
  // Item becomes the row that took a vanished item's place (nil: none).
  void LoadBatch(PItemHeader& Item, bool& Changed);
  void UnloadPreviousBatch();
  void LoadByKey(PItemHeader First, int Count);
  void BuildDataByKeySQL(PItemHeader First, int Count);
  void RemoveGeneratedParams();
  void MatchFetchedRows(PItemHeader First, int Count, int Rows);
  int AllocItemRef();
  void FreeItemRef(int Index);
  void FreeRecordValues(void* RecBuf, bool KeepPrefetched);
  void FreeSmartFetchData();

  TObjectPtr<TCRCommand> FCommand;
  std::unique_ptr<TFieldDescs> FTmpFields;
  bool FUniDirectional = false;
  Variant FFetchRows{0};
  bool FFetchAll = false;
  bool FLockFetchAll = false;
  bool FLongStrings = true;
  bool FFlatBuffers = true;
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
  TSmartFetchState FSmartFetchState = sfNone;
  TBeforeFetchProc FOnBeforeFetch;
  TAfterFetchProc FOnAfterFetch;
  TDataChangeProc FOnReopen;
  TFetchBoolProc FAfterExecFetch;
  TFetchBoolProc FAfterFetchAll;
  int FChangedIndicatorOffset = -1;
  int FEncryptStateOffset = -1;
  int FFetchStateOffset = -1;
  int FRefCountOffset = -1;
  int FItemPtrOffset = -1;
  TObjectPtr<TCRMapRules> FDataTypeMap;
  // One conversion record for every value the mapping converts.
  TConvertInfo FConvertInfo;
  TCREncryptor* FEncryptor = nullptr;
  // Smart fetch.
  TSQLGenerator* FSQLGenerator = nullptr;
  TGetKeyValuesSQLProc FGetKeyValuesSQL;
  TDataChangeProc FOnConnectRequest;
  TDataChangeProc FOnDisconnectRequest;
  TDataChangeProc FOnDataChanged;
  String FOriginalSQL;
  int FOriginalParamsCount = 0;
  bool FNotFetchPrefetchedFields = false;
  bool FDataFieldsWasSynchronized = false;
  bool FInSmartFetchLoad = false;
  std::unique_ptr<TSmartFetchInfo> FSmartFetchInfo;
  PBlockHeader FSmartFetchBlock = nullptr;
  std::vector<TItemRefCount> FItemRefCounts;
  int FLastItemRefInd = 0;
  std::unique_ptr<TCRTablesInfo> FTablesInfo;
  bool FUpdTableIsArtificial = false;
  int FUpdatingTableInfoIdx = -1;
  TCRFieldDesc* FIdentityField = nullptr;
  bool FIdentityIsPartOfComplexPK = false;
  TCRFieldDesc* FKeyGeneratorField = nullptr;
  TGetDBKeyListProc FGetDBKeyList;
  TFillExtFieldsInfoProc FFillExtFieldsInfo;
  bool FExtFieldsInfoInited = false;
  TFieldDescArray FCachedKeyFieldDescs[2];
  TFieldDescArray FCachedDataFieldDescs[2];
  bool FKeyFieldDescsIsCached[2] = {false, false};
  bool FDataFieldDescsIsCached[2] = {false, false};
};

// Lower connections, not owned.
class TCRConnections : public TList {
  RENOVO_CLASS(TCRConnections)
public:
  TCRConnections() = default;
  ~TCRConnections() override;

  TCRConnection* GetItems(int Index) const { return static_cast<TCRConnection*>(Items(Index)); }
};

// The transaction of the lower layer over the connections it spans. A
// provider starts, commits and rolls back on each of them and keeps FActive;
// the base answers the rest. A lower command holds Lock for a whole batch.
class TCRTransaction : public TObject {
  RENOVO_CLASS(TCRTransaction)
  RENOVO_PROPS_ROOT
public:
  TCRTransaction();
  ~TCRTransaction() override;
  TCRTransaction(const TCRTransaction&) = delete;
  TCRTransaction& operator=(const TCRTransaction&) = delete;

  // Add when absent, remove when present; True when the list changed.
  virtual bool AddConnection(TCRConnection* Connection);
  virtual bool RemoveConnection(TCRConnection* Connection);
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
  // FActive.
  virtual bool GetInTransaction();
  // GetInTransaction in the base; a provider may ask the server.
  virtual bool DetectInTransaction(bool CanActivate);
  // Takes over Source's state: active as Source is, and then no longer the
  // transaction that started it.
  virtual void AssignConnect(TCRTransaction* Source);
  // A provider's to implement: the base fails an assertion "Must be
  // overrided".
  virtual void StartTransaction();
  virtual void Commit();
  virtual void Rollback();
  // 0.
  virtual int64_t GetMultiTransactionID();
  // EDatabaseError SOperationNotSupported unless a provider implements
  // them.
  virtual void CommitRetaining();
  virtual void RollbackRetaining();
  virtual void Savepoint(const String& Name);
  virtual void ReleaseSavepoint(const String& Name);
  virtual void RollbackToSavepoint(const String& Name);
  // Inactive without telling the server.
  virtual void Reset();
  // False: an active transaction cannot be made again after a reconnect.
  virtual bool CanRestoreAfterFailover();
  // The coordinator's transaction (its ICRTransactionSC) that a
  // distributed transaction hands to each connection it enlists; nullptr
  // for any other transaction.
  virtual void* GetMTSTransaction();

  // EDatabaseError SNotInTransaction / SInTransaction.
  void CheckActive();
  void CheckInactive();
  void Lock() { FLock->Enter(); }
  void Unlock() { FLock->Leave(); }

  TCRConnections* Connections() const { return FConnections.get(); }
  TObject* Component() const { return FComponent; }
  void SetComponent(TObject* Value) { FComponent = Value; }
  const TCRErrorProc& OnError() const { return FOnError; }
  void SetOnError(TCRErrorProc Value) { FOnError = std::move(Value); }
  TCRIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  bool ReadOnly() const { return FReadOnly; }
  bool NativeTransaction() const { return FNativeTransaction; }

protected:
  std::unique_ptr<TCriticalSection> FLock;
  bool FActive = false;
  TObject* FComponent = nullptr; // the transaction component; cleared by it
  TCRErrorProc FOnError;
  std::unique_ptr<TCRConnections> FConnections;
  TCRIsolationLevel FIsolationLevel = ilReadCommitted;
  bool FReadOnly = false;
  bool FNativeTransaction = true;
};

// The server connection of the lower layer. A provider opens and closes the
// session; the base holds the login data and switches, the dialect object,
// the data type map, the connection's own transaction, a one-slot cache of
// an internal command and record set for the provider's own statements,
// and the lower half of failover (DoError).
//
// Owners free it with Free: its teardown disconnects (when connected) and
// frees what it made. The dialect object, the data type map and the own
// transaction are made on first use (a constructor cannot reach the
// provider's class getters). The cache slots are guarded by their own lock;
// everything else is used by one thread at a time.
class TCRConnection : public TObject {
  RENOVO_CLASS(TCRConnection)
  RENOVO_PROPS_ROOT
public:
  TCRConnection();
  ~TCRConnection() override;
  TCRConnection(const TCRConnection&) = delete;
  TCRConnection& operator=(const TCRConnection&) = delete;

  // A new dialect object: the command class's SQL-information class with
  // its lexer class.
  virtual std::unique_ptr<TSQLInfo> CreateSQLInfo();
  // A new object of GetMapRulesClass.
  virtual TObjectPtr<TCRMapRules> CreateDataTypeMap();
  // Distributed transactions: EDatabaseError SMTSNotSupported in the base.
  virtual void Enlist(TCRTransaction* Transaction);
  virtual void UnEnlist(TCRTransaction* Transaction);
  // The class of the cached internal command: GetCommandClass.
  virtual TCRCommandClass GetInternalCommandClass();
  // Whether the cached command (record set) may be handed out again: True.
  virtual bool CanReuseCommand(TCRCommand* Command);
  // Prepares a new internal command: nothing in the base.
  virtual void InitInternalCommand(TCRCommand* Command);
  virtual bool CanReuseRecordSet(TCRRecordSet* RecordSet);
  // FlatBuffers (15) False, LongStrings (14) True, FetchAll (12) True.
  virtual void InitInternalRecordSet(TCRRecordSet* RecordSet);
  // The provider's classes: abstract.
  virtual TCRCommandClass GetCommandClass();
  virtual TClass GetRecordSetClass();
  virtual TClass GetTransactionClass();
  virtual TClass GetLoaderClass();
  virtual TClass GetMetaDataClass();
  // TCRMapRules.
  virtual TClass GetMapRulesClass();
  // A server object value of DataType: EDatabaseError SOperationNotSupported
  // in the base.
  virtual TDBObject* CreateObject(uint16_t DataType, TCRTransaction* Transaction);
  // The failover hook of a provider's error path, which sets Fail True,
  // calls it, and raises E afterwards only when Fail is still True. Asks
  // FOnError and reconnects while it says so; raises EFailOver when a
  // reconnect succeeded and the operation is to run again. The reconnect's
  // own errors never leave it; the hook's do. Fail is only the hook's to
  // change.
  virtual void DoError(const Exception& E, bool& Fail);
  // The base part, which a provider calls after opening its session: stamps
  // the connection time and marks the connection valid.
  virtual void Connect(const String& ConnectString);
  // Abstract.
  virtual void Disconnect();
  virtual void Ping();
  // Copies server, user name, password, the BCD switches, the error hook,
  // the I/O handler and the HTTP and TLS options.
  virtual void Assign(TCRConnection* Source);
  // Attaches to Source's session: abstract.
  virtual void AssignConnect(TCRConnection* Source);
  // The connection's own transaction, with this connection in it; made from
  // GetTransactionClass on first use.
  virtual TCRTransaction* GetInternalTransaction();
  virtual void SetIsolationLevel(TCRIsolationLevel Value);
  virtual void SetUsername(const String& Value);
  virtual void SetPassword(const String& Value);
  virtual void SetServer(const String& Value);
  // Whether the session still works: abstract.
  virtual bool CheckIsValid();
  // Hands a pooled connection back (asserts that it has a pool): clears the
  // error hook and the component, and registers it again with its I/O
  // handler when the pool kept it.
  virtual void ReturnToPool();
  // Abstract; the formats are the provider's.
  virtual String GetServerVersion();
  virtual String GetServerVersionFull();
  virtual String GetClientVersion();
  // nullptr in the base.
  virtual TCRConnector* GetConnector();
  virtual bool CanChangeDatabase();
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  // The internal statement cache. GetCommand hands out the cached command
  // (when it may be reused) or a new one; ReleaseCommand caches Command
  // when the slot is empty, else frees it, and sets it to nullptr.
  TCRCommand* GetCommand();
  void ReleaseCommand(TCRCommand*& Command);
  // Runs SQL through the cached command.
  void ExecuteSQL(const String& SQL);
  TCRRecordSet* GetRecordSet();
  // Closes and unprepares RecordSet, then caches or frees it as
  // ReleaseCommand does; a close or unprepare that raises frees it and sets
  // it to nullptr before the error goes on.
  void ReleaseRecordSet(TCRRecordSet*& RecordSet);
  // An open record set of SQL's rows, which the caller releases with
  // ReleaseRecordSet; nullptr (the record set released) when there is none.
  TCRRecordSet* OpenRecordSet(const String& SQL);

  bool GetConnected() const { return FConnected; }
  // Connect("") or Disconnect.
  void SetConnected(bool Value);
  const String& GetUsername() const { return FUsername; }
  const String& GetPassword() const { return FPassword; }
  const String& GetServer() const { return FServer; }
  // Made by CreateSQLInfo on first use.
  TSQLInfo* SQLInfo();
  // Made by CreateDataTypeMap on first use.
  TCRMapRules* DataTypeMap();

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
  bool IsValid() const { return FIsValid; }
  void SetIsValid(bool Value) { FIsValid = Value; }
  bool NativeConnection() const { return FNativeConnection; }
  // Tick count (ms, 32-bit) at the end of the last Connect.
  uint32_t ConnectionTime() const { return FConnectionTime; }
  bool Reconnected() const { return FReconnected; }
  bool InProcessError() const { return FInProcessError; }

  const TErrorProc& OnError() const { return FOnError; }
  void SetOnError(TErrorProc Value) { FOnError = std::move(Value); }
  const TInfoMessageProc& OnInfoMessage() const { return FOnInfoMessage; }
  void SetOnInfoMessage(TInfoMessageProc Value) { FOnInfoMessage = std::move(Value); }
  const TReconnectProc& OnReconnectError() const { return FOnReconnectError; }
  void SetOnReconnectError(TReconnectProc Value) { FOnReconnectError = std::move(Value); }
  const TReconnectProc& OnReconnectSuccess() const { return FOnReconnectSuccess; }
  void SetOnReconnectSuccess(TReconnectProc Value) { FOnReconnectSuccess = std::move(Value); }
  const TGetPooledConnection& GetPooledConnection() const { return FGetPooledConnection; }
  void SetGetPooledConnection(TGetPooledConnection Value) {
    FGetPooledConnection = std::move(Value);
  }
  // The pool that owns the connection (not owned), its version stamp, and
  // whether it was taken for a second transaction.
  TObject* Pool() const { return FPool; }
  void SetPool(TObject* Value) { FPool = Value; }
  int PoolVersion() const { return FPoolVersion; }
  void SetPoolVersion(int Value) { FPoolVersion = Value; }
  bool Additional() const { return FAdditional; }
  void SetAdditional(bool Value) { FAdditional = Value; }
  // The component that owns the connection (not owned; cleared by it).
  TObject* Component() const { return FComponent; }
  void SetComponent(TObject* Value) { FComponent = Value; }
  // The transport's I/O handler (not owned; cleared by its component).
  TCRIOHandler* IOHandler() const { return FIOHandler; }
  void SetIOHandler(TCRIOHandler* Value) { FIOHandler = Value; }

protected:
  // Disconnect when connected, then frees the internal transaction, the
  // dialect object, the data type map and the cached command and record set.
  void BeforeDestruction() override;

  bool FConnected = false;
  bool FNativeConnection = true;
  bool FIsValid = true;
  String FDatabase;

private:
  TErrorProc FOnError;
  TInfoMessageProc FOnInfoMessage;
  TReconnectProc FOnReconnectError;
  TReconnectProc FOnReconnectSuccess;
  uint32_t FConnectionTime = 0;
  std::unique_ptr<TSQLInfo> FSQLInfo;
  TObjectPtr<TCRMapRules> FDataTypeMap;
  TGetPooledConnection FGetPooledConnection;
  bool FAdditional = false;
  TObjectPtr<TCRCommand> FCommand;
  TObjectPtr<TCRRecordSet> FRecordSet;
  std::unique_ptr<TCriticalSection> FCommandLock;
  TObjectPtr<TCRTransaction> FInternalTransaction;
  String FUsername;
  String FPassword;
  String FServer;
  bool FAutoCommit = false;
  bool FConvertEOL = false;
  TObject* FPool = nullptr;
  int FPoolVersion = 0;
  TObject* FComponent = nullptr;
  bool FDisconnectedMode = false;
  TCRIsolationLevel FIsolationLevel = ilReadCommitted;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
  bool FInProcessError = false;
  bool FReconnected = false;
  int FDefaultSortType = 0;
  TCRIOHandler* FIOHandler = nullptr;
  std::unique_ptr<THttpOptions> FHttpOptions;
  std::unique_ptr<TSSLOptions> FSSLOptions;
};

// A companion a provider may give its connection for the physical link.
class TCRConnector : public TObject {
  RENOVO_CLASS(TCRConnector)
public:
  explicit TCRConnector(TCRConnection* Owner);
  ~TCRConnector() override;
  TCRConnector(const TCRConnector&) = delete;
  TCRConnector& operator=(const TCRConnector&) = delete;

  // A new exception of the base class with E's message.
  static std::unique_ptr<Exception> CloneException(const Exception& E);
  // Abstract.
  virtual void Connect();
  virtual void Disconnect();
  virtual void SetDatabase(const String& Value);
  // EDatabaseError SMTSNotSupported.
  virtual void Enlist(TCRTransaction* Transaction);
  virtual void UnEnlist(TCRTransaction* Transaction);
  // Empty in the base.
  virtual String GetClientVersionFull();
  // Abstract.
  virtual String GetClientVersion();
  virtual int GetClientMajorVersion();

  TCRConnection* Owner() const { return FOwner; }
  const String& ServerName() const { return FServerName; }
  const String& ServerVersion() const { return FServerVersion; }
  int ServerMajorVersion() const { return FServerMajorVersion; }
  int ServerMinorVersion() const { return FServerMinorVersion; }

protected:
  TCRConnection* FOwner; // the connection that owns this connector
  String FServerName;
  String FServerVersion;
  int FServerMajorVersion = 0;
  int FServerMinorVersion = 0;
};

// One column of a loader's target table.
class TCRLoaderColumn : public TObject {
  RENOVO_CLASS(TCRLoaderColumn)
public:
  TCRLoaderColumn();
  ~TCRLoaderColumn() override;

  // Sets DataType; a provider adjusts its own type.
  virtual void UpdateDataType(uint16_t Value);

  // The column's field number in the server's description; -1 until known.
  int ActualFieldNo() const { return FActualFieldNo; }
  void SetActualFieldNo(int Value) { FActualFieldNo = Value; }
  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  uint16_t DataType() const { return FDataType; }
  void SetDataType(uint16_t Value) { UpdateDataType(Value); }
  uint16_t SubDataType() const { return FSubDataType; }
  void SetSubDataType(uint16_t Value) { FSubDataType = Value; }
  // Declared length and buffer size of a column that is no number.
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  int DataSize() const { return FDataSize; }
  void SetDataSize(int Value) { FDataSize = Value; }
  // Precision and scale of a numeric column.
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  int Scale() const { return FScale; }
  void SetScale(int Value) { FScale = Value; }

protected:
  uint16_t FDataType = 0;

private:
  int FActualFieldNo = -1;
  String FName;
  uint16_t FSubDataType = 0;
  int FSize = 0;
  int FDataSize = 0;
  int FPrecision = 0;
  int FScale = 0;
};

// The columns of a loader, owned.
class TCRLoaderColumns : public TCRObjectList {
  RENOVO_CLASS(TCRLoaderColumns)
public:
  TCRLoaderColumns() = default;
  ~TCRLoaderColumns() override;

  TCRLoaderColumn* GetItem(int Index) const { return static_cast<TCRLoaderColumn*>(Items(Index)); }
  // The first column whose name equals Name, both upper-cased by the
  // locale; -1 (nullptr) when none.
  int GetColumnIndexByName(StringView Name) const;
  TCRLoaderColumn* FindColumnByName(StringView Name) const;
  // The same; SInvalidColumnName when none.
  TCRLoaderColumn* GetColumnByName(StringView Name) const;
};

// The bulk loader of the lower layer: values put row by row and column by
// column (columns from 0, rows from 1, in order), which a provider hands to
// the server faster than single INSERT statements. The base finds the
// columns from the table, numbers the rows and keeps the settings; a
// provider keeps the values (DoPutColumnData), loads them (DoLoad) and ends
// the load (Finish). The table name goes into SQL in the dialect's normal
// form, each part quoted when it needs quotes. One thread.
class TCRLoader : public TObject {
  RENOVO_CLASS(TCRLoader)
  RENOVO_PROPS_ROOT
public:
  TCRLoader();
  ~TCRLoader() override;
  TCRLoader(const TCRLoader&) = delete;
  TCRLoader& operator=(const TCRLoader&) = delete;

  virtual void SetConnection(TCRConnection* Value) { FConnection = Value; }
  virtual void SetTransaction(TCRTransaction* Value) { FTransaction = Value; }
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
  // The class of the columns CreateColumns makes: TCRLoaderColumn.
  virtual TClass GetColumnClass() const;
  // Checks the table name, starts the row count again, and lets the
  // provider prepare. RecordCount is a hint the base ignores.
  virtual void Prepare();
  virtual void Prepare(int RecordCount);
  virtual void Reset();
  // Nothing in the base.
  virtual void DoLoad();
  virtual void Finish();
  // Raises SInvalidColumnNumber, SInvalidRowNumber (a row before the
  // current one, after the next one, or below 1) and, outside the
  // provider's data event, SPutDataOutsideEvent; nothing is stored then.
  virtual void PutColumnData(int Col, int Row, const Variant& Value);
  // Gives up the current row when the provider has not loaded it yet.
  // Virtual so that a provider drops the values it keeps for the row.
  virtual void DiscardRow();

  // The table's columns from a description of "SELECT * FROM table WHERE
  // 1=0", read-only columns skipped while SkipReadOnlyFieldDescs.
  void CreateColumns();
  // Field numbers for columns made by hand, by name.
  void CheckColumnsInfo();

  TCRConnection* Connection() const { return FConnection; }
  TCRTransaction* Transaction() const { return FTransaction; }
  const String& TableName() const { return FTableName; }
  void SetTableName(const String& Value) { FTableName = Value; }
  TCRLoaderColumns* Columns() const { return FColumns.get(); }
  // 0-based row being filled (-1 before the first); rows handed to the
  // server.
  int LastRow() const { return FLastRow; }
  int LoadedRows() const { return FLoadedRows; }
  bool SkipReadOnlyFieldDescs() const { return FSkipReadOnlyFieldDescs; }
  void SetSkipReadOnlyFieldDescs(bool Value) { FSkipReadOnlyFieldDescs = Value; }
  bool QuoteNames() const { return FQuoteNames; }
  bool UseBlankValues() const { return FUseBlankValues; }

protected:
  // Name, numbers and type from the descriptor; precision and scale for
  // the numeric codes 7 to 16 and 18 to 20, size and buffer size else.
  virtual void FillColumn(TCRLoaderColumn* Column, TCRFieldDesc* FieldDesc);
  // Nothing in the base.
  virtual void InternalPrepare();
  virtual void DoPutColumnData(int Col, int Row, const Variant& Value);
  // True in the base.
  virtual bool IsPutDataAllowed();
  // STableNameNotDefined for an empty or blank name.
  void CheckTableName() const;
  // The table name in the dialect's normal form, safe inside SQL.
  String SQLTableName() const;

  TCRConnection* FConnection = nullptr;   // not owned
  TCRTransaction* FTransaction = nullptr; // not owned
  int FLastRow = -1;
  int FLoadedRows = 0;
  bool FObjectReleaseNeeded = false;

private:
  // An open record set over the table's description; the caller frees it.
  TObjectPtr<TCRRecordSet> OpenDescription();

  String FTableName;
  std::unique_ptr<TCRLoaderColumns> FColumns;
  bool FSkipReadOnlyFieldDescs = true;
  bool FQuoteNames = false;
  bool FUseBlankValues = true;
};

// A server event arrived: its name and message.
using TCRAlerterEventCallback = std::function<void(const String& EventName, const String& Message)>;
// Listening failed.
using TCRAlerterErrorCallback = std::function<void(const Exception& E)>;

// Server events: sending and listening. A provider registers EventNames
// with the server on Start and listens on a thread of its own, calling
// OnEvent for every event and OnError for a failure while listening, until
// Stop. The operations raise EAbstractError in the base.
class TCRAlerter : public TObject {
  RENOVO_CLASS(TCRAlerter)
  RENOVO_PROPS_ROOT
public:
  TCRAlerter();
  ~TCRAlerter() override;
  TCRAlerter(const TCRAlerter&) = delete;
  TCRAlerter& operator=(const TCRAlerter&) = delete;

  virtual void SetConnection(TCRConnection* Value) { FConnection = Value; }
  virtual void SetTransaction(TCRTransaction* Value) { FTransaction = Value; }
  // Accepts AutoCommit (5) and drops it.
  virtual bool SetProp(int Prop, const Variant& Value);
  // Knows no code.
  virtual bool GetProp(int Prop, Variant& Value);
  virtual void SendEvent(const String& EventName, const String& Message);
  virtual void Start();
  virtual void Stop();
  virtual bool IsActive() { return FActive; }

  TCRConnection* Connection() const { return FConnection; }
  TCRTransaction* Transaction() const { return FTransaction; }
  TStrings* EventNames() const { return FEventNames.get(); }
  const TCRAlerterEventCallback& OnEvent() const { return FOnEvent; }
  void SetOnEvent(TCRAlerterEventCallback Value) { FOnEvent = std::move(Value); }
  const TCRAlerterErrorCallback& OnError() const { return FOnError; }
  void SetOnError(TCRAlerterErrorCallback Value) { FOnError = std::move(Value); }

protected:
  TCRConnection* FConnection = nullptr;   // not owned
  TCRTransaction* FTransaction = nullptr; // not owned
  std::unique_ptr<TStringList> FEventNames;
  std::atomic<bool> FActive{false};
  TCRAlerterEventCallback FOnEvent;
  TCRAlerterErrorCallback FOnError;
};

// Unit start and stop: the default dialect object is made, and freed.
void InitializeCRAccess();
void FinalizeCRAccess();

} // namespace renovo
