// access/DAUpdateSQL.h - the update object of a data set: the user's own
// insert, modify, delete, lock and refresh statements, and per statement
// type a component (a data set or a SQL statement) that runs it instead of
// the update engine's internal query.
#pragma once

#include "access/DBAccess.h"
#include "rtl/Components.h"
#include "rtl/StringLists.h"

#include <array>
#include <memory>

namespace renovo {

class TCustomDADataSet;

// An update object refused a component or has no data set.
RENOVO_DECLARE_EXCEPTION(EUpdateSQLError, Exception)

// The statements a data set's update engine takes instead of generating
// its own. Holds its statement lists; the data set and the per-type
// components are not owned (free notifications clear them). One thread.
class TCustomDAUpdateSQL : public TComponent {
  RENOVO_CLASS(TCustomDAUpdateSQL)
public:
  explicit TCustomDAUpdateSQL(TComponent* AOwner);
  ~TCustomDAUpdateSQL() override;

  TStrings* InsertSQL() const { return FSQLText[stInsert].get(); }
  void SetInsertSQL(const TStrings* Value) { FSQLText[stInsert]->Assign(Value); }
  TStrings* ModifySQL() const { return FSQLText[stUpdate].get(); }
  void SetModifySQL(const TStrings* Value) { FSQLText[stUpdate]->Assign(Value); }
  TStrings* DeleteSQL() const { return FSQLText[stDelete].get(); }
  void SetDeleteSQL(const TStrings* Value) { FSQLText[stDelete]->Assign(Value); }
  TStrings* LockSQL() const { return FSQLText[stLock].get(); }
  void SetLockSQL(const TStrings* Value) { FSQLText[stLock]->Assign(Value); }
  TStrings* RefreshSQL() const { return FSQLText[stRefresh].get(); }
  void SetRefreshSQL(const TStrings* Value) { FSQLText[stRefresh]->Assign(Value); }
  // The list of an update kind (ukModify: ModifySQL, ukInsert: InsertSQL,
  // ukDelete: DeleteSQL).
  TStrings* SQL(TUpdateKind UpdateKind) { return GetSQL(UpdateKind); }
  // The list of a statement type; nullptr for the types without one.
  TStrings* SQLOf(TStatementType StatementType) const;

  // The per-type components: nullptr, or an instance of GetSQLClass or
  // GetDataSetClass that is not the data set using this object (raise
  // Exception SUpdateWrongType or SRecursiveUpdateObject).
  TComponent* InsertObject() const { return FUpdateObject[stInsert]; }
  void SetInsertObject(TComponent* Value) { SetObjectIndex(stInsert, Value); }
  TComponent* ModifyObject() const { return FUpdateObject[stUpdate]; }
  void SetModifyObject(TComponent* Value) { SetObjectIndex(stUpdate, Value); }
  TComponent* DeleteObject() const { return FUpdateObject[stDelete]; }
  void SetDeleteObject(TComponent* Value) { SetObjectIndex(stDelete, Value); }
  TComponent* LockObject() const { return FUpdateObject[stLock]; }
  void SetLockObject(TComponent* Value) { SetObjectIndex(stLock, Value); }
  TComponent* RefreshObject() const { return FUpdateObject[stRefresh]; }
  void SetRefreshObject(TComponent* Value) { SetObjectIndex(stRefresh, Value); }
  TComponent* ObjectOf(TStatementType StatementType) const {
    return size_t(StatementType) < FUpdateObject.size() ? FUpdateObject[StatementType] : nullptr;
  }

  TCustomDADataSet* DataSet() { return GetDataSet(); }
  // Through the data set's SetUpdateObject, which points back here.
  void SetDataSet(TCustomDADataSet* Value) { SetDataSetValue(Value); }

  // Runs the statement of UpdateKind for the data set's current record.
  // Raises Exception SDataSetNotDefined without a data set.
  void ExecSQL(TUpdateKind UpdateKind);
  virtual void Apply(TUpdateKind UpdateKind) { ExecSQL(UpdateKind); }

  // The classes a per-type component may belong to.
  virtual TClass GetDataSetClass();
  virtual TClass GetSQLClass();

  // Checks Value as a per-type component of a data set's update object.
  void CheckObject(TComponent* Value, TCustomDADataSet* DataSet);

protected:
  friend class TCustomDADataSet;
  friend class TDBAccessUtils;
  void BeforeDestruction() override;
  // Into another TCustomDAUpdateSQL: the refresh, modify, insert and delete
  // lists, the data set, the four components; never the lock statement.
  void AssignTo(TPersistent* Dest) const override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  virtual TStrings* GetSQL(TUpdateKind UpdateKind);
  virtual TCustomDADataSet* GetDataSet() { return FDataSet; }
  virtual void SetDataSetValue(TCustomDADataSet* Value);
  void SetObjectIndex(TStatementType StatementType, TComponent* Value);

private:
  TCustomDADataSet* FDataSet = nullptr; // not owned; it clears this link
  std::array<std::unique_ptr<TStringList>, stRecCount + 1> FSQLText;
  std::array<TComponent*, stRecCount + 1> FUpdateObject{}; // not owned; free notification
  bool FDesignCreate = false;
};

} // namespace renovo
