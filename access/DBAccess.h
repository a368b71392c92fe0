// access/DBAccess.h - state and routines shared by the access layer's
// components: the catalogue of field types that map rules may name, the
// library's base database error, statement type names and the
// process-wide hooks.
#pragma once

#include "core/CRTypes.h"
#include "rtl/DB.h"
#include "rtl/SysUtils.h"
#include "typemap/CRDataTypeMap.h"

#include <array>
#include <memory>

namespace renovo {

// ---------------------------------------------------------------------------
// The database error

// The library's base database error: the server's or provider's error code and
// the component in whose work the error arose (set by whoever raises it; not
// owned). A provider's error class tells whether the error means the
// connection is lost, and whether it is a unique or primary key violation.
class EDAError : public EDatabaseError {
  RENOVO_EXCEPTION(EDAError, EDatabaseError)
public:
  EDAError(int ErrorCode, String Msg) : EDatabaseError(std::move(Msg)), FErrorCode(ErrorCode) {}

  int ErrorCode() const { return FErrorCode; }
  TObject* Component() const { return FComponent; }
  void SetComponent(TObject* Value) { FComponent = Value; }

  virtual bool IsFatalError() const;
  virtual bool IsKeyViolation() const;

private:
  int FErrorCode = 0;
  TObject* FComponent = nullptr; // not owned; whoever raises sets it
};

// ---------------------------------------------------------------------------
// Field type catalogue

// A field type that a data type map rule may name, and whether the rule may
// give it a length and a scale.
class TFieldTypeInfo : public TObject {
  RENOVO_CLASS(TFieldTypeInfo)
public:
  TFieldTypeInfo(TFieldType FieldType, StringView Name, bool Length, bool Scale);
  ~TFieldTypeInfo() override;

  TFieldType FieldType() const { return FFieldType; }
  const String& Name() const { return FName; }
  bool Length() const { return FLength; }
  bool Scale() const { return FScale; }

private:
  TFieldType FFieldType;
  String FName;
  bool FLength;
  bool FScale;
};

// The field types map rules may name. The constructor fills the default
// catalogue; a provider may build one of its own. Not thread-safe: built at
// start-up and read afterwards.
class TFieldTypeInfos : public TObject {
  RENOVO_CLASS(TFieldTypeInfos)
public:
  TFieldTypeInfos();
  ~TFieldTypeInfos() override;
  TFieldTypeInfos(const TFieldTypeInfos&) = delete;
  TFieldTypeInfos& operator=(const TFieldTypeInfos&) = delete;

  int Count() const { return FTypeInfos->Count(); }
  // 0-based, in catalogue order.
  TFieldTypeInfo* TypeInfos(int Index) const;
  void Add(TFieldType FieldType, StringView Name, bool Length, bool Scale);
  void Delete(int Index);
  void Clear();
  // The first entry of FieldType, or nullptr.
  TFieldTypeInfo* FindTypeInfo(TFieldType FieldType) const;
  // The first entry named Name (trimmed; compared in upper case), or nullptr.
  TFieldTypeInfo* FindTypeInfo(StringView Name) const;
  // What is wrong with a rule's field part, or nullptr when it is valid:
  // ftUnknown, a type not in the catalogue, or a length or scale (any value
  // but -1) on a type that takes none. The caller raises or drops the error.
  std::unique_ptr<EInvalidFieldTypeMapping> Check(TFieldType FieldType, int Length,
                                                  int Scale) const;

private:
  std::unique_ptr<TCRObjectList> FTypeInfos; // of TFieldTypeInfo, owned
};

// The default catalogue, alive between the access layer's Initialize and
// Finalize.
extern TFieldTypeInfos* FieldTypeInfos;

// The access layer's field type map: which catalogue the map rules of its
// components are checked against. Providers derive their own to hand out a
// catalogue of their own.
class TDAFieldTypeMap {
public:
  static TFieldTypeInfos* GetFieldTypeInfos() { return FieldTypeInfos; }
};

// ---------------------------------------------------------------------------
// Statement types

// What a component's statement does; ordered.
enum TStatementType : uint8_t {
  stQuery,
  stInsert,
  stUpdate,
  stDelete,
  stLock,
  stRefresh,
  stCustom,
  stRefreshQuick,
  stRefreshCheckDeleted,
  stBatchUpdate,
  stRecCount,
};
using TStatementTypes = TSet<TStatementType, 16>;

// Captions of the SQL monitor's events, by statement type ("Select",
// "Insert", ..., "Record count"; empty for the custom and refresh kinds).
extern const std::array<const char16_t*, stRecCount + 1> StatementTypeNames;

// ukModify gives stUpdate, ukInsert stInsert, ukDelete stDelete; anything else
// fails an assertion.
TStatementType UpdateKindToStatementType(TUpdateKind UpdateKind);

// ---------------------------------------------------------------------------
// Process-wide hooks. Nothing in this program sets them; each is nullptr
// until a user interface installs it.

// Called with a cursor code while a statement runs.
using TChangeCursorProc = void (*)(int Cursor);
extern TChangeCursorProc ChangeCursorProc;
// Give the login dialog class a connection uses when it shows one.
using TConnectDialogClassProc = TClass (*)();
extern TConnectDialogClassProc DefConnectDialogClassProc;
extern TConnectDialogClassProc UniConnectDialogClassProc;

// Calls ChangeCursorProc when it is set.
void CallChangeCursorHook(int Cursor);

// Unit start and stop: the hooks are cleared and the default catalogue made;
// the catalogue is freed.
void InitializeDBAccess();
void FinalizeDBAccess();

} // namespace renovo
