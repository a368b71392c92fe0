// access/UniProvider.h - the provider mechanism of the universal components:
// the provider contract with its class getters and option tables, the
// process-wide registry of provider names, and a component's option lines
// checked against its provider's tables.
#pragma once

#include "access/CRAccess.h"
#include "access/UniOptions.h"
#include "core/MemDS.h"
#include "rtl/Components.h"
#include "rtl/DB.h"

#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

class TBlob;
class TParam;
class TUniProvider;

// A provider name without a registry row, or a provider that is not
// registered.
RENOVO_DECLARE_EXCEPTION(EUniProviderError, Exception)

// The component kinds whose options a provider publishes, one options list
// each.
enum TOptionsKind : uint8_t {
  okConnection,
  okSQL,
  okDataSet,
  okScript,
  okLoader,
  okDump,
  okAlerter,
  okTransaction,
};

// A provider class: its class descriptor and its class operations, reached
// without an instance. UniProviderClassOf<T>() gives the one of T.
struct TUniProviderClassDesc {
  TClass Class;
  // The name components and connection strings use ("Oracle").
  String (*GetProviderName)();
  // The provider's connection-string builder class.
  TClass (*GetConnectionStringClass)();
  // A new instance, without owner, before its option lists are built.
  TUniProvider* (*NewInstance)();
};
using TUniProviderClass = const TUniProviderClassDesc*;

template <typename T>
TUniProviderClass UniProviderClassOf() {
  static const TUniProviderClassDesc Desc = {T::StaticClass(), &T::GetProviderName,
                                             &T::GetConnectionStringClass,
                                             []() -> TUniProvider* { return new T(nullptr); }};
  return &Desc;
}

// A provider: hands the universal components the lower-layer classes of its
// database and publishes its options per component kind. One instance per
// registered provider, shared by every component bound to its name; it holds
// no lock (its option lists are built once and only read afterwards).
//
// Create instances with CreateUniProvider, which builds the eight option
// lists once the instance is whole, so that a provider's builders are
// reached.
class TUniProvider : public TComponent {
  RENOVO_CLASS(TUniProvider)
public:
  explicit TUniProvider(TComponent* AOwner);
  ~TUniProvider() override;

  // Class operations; a provider hides both. The base ones fail an assertion
  // (and give an empty name and nullptr where assertions are off).
  static String GetProviderName();
  static TClass GetConnectionStringClass();

  TUniProviderClass ProviderClass() const { return FProviderClass; }
  // The instance's name: its class's GetProviderName.
  String ProviderName() const;

  // The builders, in this order; each returns at once when its list exists.
  // The first three are abstract; the others make an empty list prefixed
  // with the provider's name.
  virtual void CreateConnectionOptions();
  virtual void CreateSQLOptions();
  virtual void CreateDataSetOptions();
  virtual void CreateScriptOptions();
  virtual void CreateLoaderOptions();
  virtual void CreateDumpOptions();
  virtual void CreateAlerterOptions();
  virtual void CreateTransactionOptions();

  virtual bool IsServerSupported() const;
  virtual bool IsDatabaseSupported() const;
  virtual bool IsPortSupported() const;
  virtual bool IsDataSetNeedTransaction() const;
  virtual bool IsParamsSupported() const;
  virtual bool IsInOutParamSupported() const;
  virtual bool IsPoolingSupported() const;
  virtual bool IsStoredProcSupported() const;
  virtual bool IsUpdateSQLSupported() const;
  virtual bool IsMacrosSupported() const;
  virtual bool NeedRecreateProcCall() const;
  virtual bool NeedComplexUpdateFieldDefList() const;
  virtual bool NeedNativeParseSQL() const;
  // True for a ftWideMemo parameter.
  virtual bool NeedBlobUnicode(const TParam* Param) const;

  // Class getters; those without a base answer raise EAbstractError.
  virtual TClass GetConnectionParametersClass() const;
  virtual TClass GetConnectionPoolingManagerClass() const;
  virtual TClass GetConnectionClass() const;
  virtual TClass GetServerEnumeratorClass() const;
  virtual TClass GetParserClass() const;
  // The service of the provider's data sets: the access layer's
  // (TDADataSetService) in the base.
  virtual TDataSetServiceClass GetDataSetServiceClass() const;
  virtual TClass GetScriptProcessorClass() const;
  // TCRDummyAlerter in the base.
  virtual TClass GetAlerterClass() const;
  virtual TClass GetDumpProcessorClass() const;
  // The field types of the provider's data-type codes: the base map
  // (TFieldTypeMap::Map) in the base.
  virtual TFieldTypeMapClass GetFieldTypeMapClass() const;
  virtual TClass GetConnectDialogServiceClass() const;
  virtual TClass GetSqlFormatterClass() const;
  virtual TClass GetConverterManagerClass() const;

  // TCompressedBlob for the blob and memo parameter types (ftBlob, ftMemo,
  // ftGraphic, ftFmtMemo, ftOraBlob, ftOraClob, ftWideMemo); any other type
  // raises EDatabaseError (SUnknownParamDataType).
  virtual TClass GetParamObjectClass(const TParam* Param) const;
  // A new TCompressedBlob (one reference, the caller's) for the same types.
  // A provider that binds cursors gives its cursor for ftCursor.
  virtual TSharedObject* CreateParamObject(const TParam* Param, bool IsUnicode) const;
  virtual String CheckParamName(const String& ParamName) const;
  // Delivers the option lines to a lower-layer object through the options
  // list of its class (see SetObjectProps in the .cpp); an object of another
  // class receives nothing.
  virtual void SetObjectProps(TObject* Obj, const TStrings* Options);
  virtual TOptionsList* GetTransactionOptions() const;
  virtual String DefaultTableSchema() const;

  TOptionsList* GetConnectionOptions() const { return FConnectionOptions.get(); }
  TOptionsList* GetSQLOptions() const { return FSQLOptions.get(); }
  TOptionsList* GetDataSetOptions() const { return FDataSetOptions.get(); }
  TOptionsList* GetScriptOptions() const { return FScriptOptions.get(); }
  TOptionsList* GetLoaderOptions() const { return FLoaderOptions.get(); }
  TOptionsList* GetDumpOptions() const { return FDumpOptions.get(); }
  TOptionsList* GetAlerterOptions() const { return FAlerterOptions.get(); }
  // The list of a kind (okTransaction through GetTransactionOptions).
  TOptionsList* GetOptionsList(TOptionsKind Kind) const;

  // The options list of a component's kind (its class or an ancestor
  // registered with RegisterComponentOptionsKind), or nullptr.
  TOptionsList* GetComponentOptionsList(const TComponent* Component) const;
  // The canonical name of option Name (letter case aside, deprecated names
  // accepted) in the list of Owner's kind, after validating Value; empty when
  // Owner's kind has no list. An unknown name raises EOptionError "\"<Name>\"
  // is not a valid option name for <Prefix> UniProvider".
  String ValidateOption(const TComponent* Owner, StringView Prefix, StringView Name,
                        StringView Value) const;
  // The same without a value.
  String ValidateOption(const TComponent* Owner, StringView Prefix, StringView Name) const;

protected:
  std::unique_ptr<TOptionsList> FConnectionOptions;
  std::unique_ptr<TOptionsList> FSQLOptions;
  std::unique_ptr<TOptionsList> FDataSetOptions;
  std::unique_ptr<TOptionsList> FScriptOptions;
  std::unique_ptr<TOptionsList> FLoaderOptions;
  std::unique_ptr<TOptionsList> FDumpOptions;
  std::unique_ptr<TOptionsList> FAlerterOptions;
  std::unique_ptr<TOptionsList> FTransactionOptions;

private:
  friend TUniProvider* CreateUniProvider(TUniProviderClass ProviderClass);
  void CreateEmptyList(std::unique_ptr<TOptionsList>& List);
  TOptionsList* FindOptionForName(const TComponent* Owner, StringView Prefix, StringView Name,
                                  TOption*& Option) const;

  TUniProviderClass FProviderClass = nullptr;
};

// A new provider of ProviderClass without owner: its constructor, then its
// eight option-list builders in order. The caller owns it (free with Free).
TUniProvider* CreateUniProvider(TUniProviderClass ProviderClass);

// Which options list a component kind uses, by its class (inheritance counts;
// the first registered match wins). The units that define the components
// register them at start-up.
void RegisterComponentOptionsKind(TClass ComponentClass, TOptionsKind Kind);
void UnRegisterComponentOptionsKind(TClass ComponentClass);

// A lower-layer class that SetObjectProps reaches besides the connection,
// command, record set, transaction, loader, alerter and dialog service:
// its options list and how to call its SetProp. Registered by the units that
// define them (pool keys, server enumerators, script and dump processors,
// data-set services).
using TObjectSetProp = bool (*)(TObject* Obj, int Prop, const Variant& Value);
void RegisterOptionsTarget(TClass ObjectClass, TOptionsKind Kind, TObjectSetProp SetProp);
void UnRegisterOptionsTarget(TClass ObjectClass);

// ---------------------------------------------------------------------------

// What a login dialog may offer for a provider. The base accepts no property
// code.
class TConnectDialogService : public TObject {
  RENOVO_CLASS(TConnectDialogService)
  RENOVO_PROPS_ROOT
public:
  TConnectDialogService();
  ~TConnectDialogService() override;

  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
  virtual int GetConnectMode() const;
  virtual bool UseDatabaseHistory() const;
  virtual String GetDefaultDatabase() const;
  virtual bool UsernameEnabled() const;
  virtual bool PasswordEnabled() const;
  virtual bool ServerEnabled() const;
  virtual bool DatabaseEnabled() const;
  virtual bool PortEnabled() const;
};

// The alerter of a provider without server events: sending, starting and
// stopping raise EDatabaseError (SEventsNotSupported).
class TCRDummyAlerter : public TCRAlerter {
  RENOVO_CLASS(TCRDummyAlerter)
public:
  TCRDummyAlerter();
  ~TCRDummyAlerter() override;

  void SendEvent(const String& EventName, const String& Message) override;
  void Start() override;
  void Stop() override;
};

// ---------------------------------------------------------------------------
// The registry

// One registry row: a provider name the library knows and, once registered,
// the provider's instance (freed by the registry, not by the row).
class TUniProviderDesc : public TObject {
  RENOVO_CLASS(TUniProviderDesc)
public:
  TUniProviderDesc(StringView ProviderName, StringView ProviderShortName, StringView PackageName,
                   StringView AssemblyName, StringView SiblingProduct);
  ~TUniProviderDesc() override;

  const String& ProviderName() const { return FProviderName; }
  const String& ProviderShortName() const { return FProviderShortName; }
  const String& PackageName() const { return FPackageName; }
  const String& AssemblyName() const { return FAssemblyName; }
  const String& SiblingProduct() const { return FSiblingProduct; }
  TUniProvider* Provider() const { return FProvider; }

  // "<short name>UniProvider".
  String ProviderUnitName() const;
  // "T" + ProviderUnitName.
  String ProviderComponentName() const;
  String ProviderUnitNameCLR() const;

private:
  friend class TUniProviders;
  String FProviderName;
  String FProviderShortName;
  String FPackageName;
  String FAssemblyName;
  String FSiblingProduct;
  TUniProvider* FProvider = nullptr; // freed by TUniProviders
};

// The process-wide registry: one row per known provider name, in a fixed
// order, and the instance of each registered provider. Guarded by its own
// recursive lock; lookups may come from any thread.
class TUniProviders : public TObject {
  RENOVO_CLASS(TUniProviders)
public:
  TUniProviders();
  // Frees the rows and any instance still registered.
  ~TUniProviders() override;
  TUniProviders(const TUniProviders&) = delete;
  TUniProviders& operator=(const TUniProviders&) = delete;

  int Count() const;
  TUniProviderDesc* Items(int Index) const;

  // Adds a row unless one of that name (letter case aside) exists.
  void RegisterProviderDesc(StringView ProviderName, StringView ProviderShortName,
                            StringView PackageName, StringView AssemblyName,
                            StringView SiblingProduct);
  // The row of that name (letter case aside), or nullptr.
  TUniProviderDesc* FindDesc(StringView ProviderName) const;
  // FindDesc, or EUniProviderError "<name> is not a valid provider name".
  TUniProviderDesc* GetProviderDesc(StringView ProviderName) const;
  // The registered instance of that name, or nullptr; never raises.
  TUniProvider* GetProvider(StringView ProviderName) const;
  // Creates the one instance of ProviderClass for its row, freeing the
  // instance registered before it.
  void RegisterProvider(TUniProviderClass ProviderClass);
  // Frees the instance of ProviderClass's row.
  void UnRegisterProvider(TUniProviderClass ProviderClass);
  // Clears Names and adds the names of the registered providers, in row
  // order.
  void GetProviderNames(TStrings* Names) const;

private:
  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TUniProviderDesc>> FRows;
};

// The registry, alive between the access layer's Initialize and Finalize,
// filled with the rows of every provider name the library knows.
extern TUniProviders* UniProviders;

// Raises the error that explains why no provider is bound to ProviderName:
// EDatabaseError (SProviderNotDefined) for an empty name, the invalid name
// error for a name without a row, else EUniProviderError
// (SProviderNotRegistered) naming the provider's unit and component.
[[noreturn]] void CheckProviderRegistered(StringView ProviderName);

// ---------------------------------------------------------------------------
// A component's option lines

// Yields the component's current provider, or nullptr.
using TGetUniProviderFunc = std::function<TUniProvider*()>;

// A component's provider option lines, each "<provider>.<option>=<value>".
// Every line is checked against the provider's options list of the owner's
// kind before it is stored, and stored with the provider's name and the
// option's canonical name; a failed check leaves the list as it was. Lines
// of another registered provider are kept and never delivered to this
// provider's objects. Names are matched without regard to letter case.
class TSpecificOptionsList : public TStringList {
  RENOVO_CLASS(TSpecificOptionsList)
public:
  // AOwner's kind selects the options list; not owned.
  TSpecificOptionsList(TComponent* AOwner, TGetUniProviderFunc GetUniProviderFunc);
  ~TSpecificOptionsList() override;

  // The value of option Name (prefixed or not). Without a line the name is
  // still checked and the result is empty: defaults are the options' own.
  String Values(StringView Name) const;
  // Checks Name and Value, then stores the line; an empty Value deletes it
  // (an empty text that the option refuses raises first).
  void SetValues(StringView Name, StringView Value);
  // A line named Name, the current provider's "<provider>.<Name>", or one of
  // their deprecated names; -1 when none.
  int IndexOfName(StringView Name) const override;
  // Checks and stores a non-empty line in canonical form; without "=" it
  // raises the invalid-option-name error with an empty name.
  void Put(int Index, const String& S) override;

protected:
  void InsertItem(int Index, String S, TObject* AObject) override;

private:
  // The provider of Prefix, or the current one when Prefix is empty.
  TUniProvider* ProviderOf(StringView Prefix) const;
  String NormalizeLine(const String& S, bool TrimName) const;
  // "<Prefix>.<canonical name>" (only the name without Prefix).
  String NormalizeOption(StringView Name, StringView Value) const;
  String CheckOptionName(StringView Name) const;
  String NewNameOfDeprecated(StringView Prefix, StringView Name) const;
  String ResolveDeprecatedName(StringView Name) const;

  TComponent* FOwner; // the component whose list this is; not owned
  TGetUniProviderFunc FGetProviderFunc;
};

// Owns a component's option lines and notes that they changed since the
// component last handed them on.
class TSpecificOptionsHolder : public TObject {
  RENOVO_CLASS(TSpecificOptionsHolder)
public:
  TSpecificOptionsHolder(TComponent* AOwner, TGetUniProviderFunc GetUniProviderFunc);
  ~TSpecificOptionsHolder() override;
  TSpecificOptionsHolder(const TSpecificOptionsHolder&) = delete;
  TSpecificOptionsHolder& operator=(const TSpecificOptionsHolder&) = delete;

  TSpecificOptionsList* Values() const { return FValues.get(); }
  bool IsModified() const { return FIsModified; }
  void SetIsModified(bool Value) { FIsModified = Value; }

protected:
  // Before a change of the lines (nothing in the base; a descendant may refuse).
  virtual void ValuesChanging();
  // After a change: sets IsModified.
  virtual void ValuesChanged();

private:
  std::unique_ptr<TSpecificOptionsList> FValues;
  bool FIsModified = false;
};

// Unit start and stop: the registry with its rows, and its release.
void InitializeUniProvider();
void FinalizeUniProvider();

} // namespace renovo
