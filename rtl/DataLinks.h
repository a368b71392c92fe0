// rtl/DataLinks.h - how other objects follow a data set: TDataSource joins a
// data set to any number of TDataLink objects, which are told of state
// changes, scrolling, field changes and the need to post their edits.
// TDetailDataLink is the link through which a detail data set follows its
// master.
#pragma once

#include "rtl/DB.h"
#include "rtl/Persistent.h"

#include <functional>
#include <vector>

namespace renovo {

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

// A link to a data source. A link sees a window of BufferCount records of
// the data set's buffers (the data set keeps at least as many buffers as its
// largest link asks for); ActiveRecord is the active record's place in that
// window. The link is active while its data source is enabled and has an
// open data set. The virtual steps are the link's reactions; the base
// reactions do nothing, or pass on to DataSetChanged and RecordChanged.
// The owner of a link frees it (Free, or a TObjectPtr); its teardown
// detaches it from its source, which deactivates it (ActiveChanged). A link
// deleted without Free leaves its source silently.
class TDataLink : public TPersistent {
  RENOVO_CLASS(TDataLink)
public:
  TDataLink();
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  // The data set is in dsEdit or dsInsert and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  int ActiveRecord() const;
  // Makes record Value of the link's window the data set's active record
  // (for reading another visible record); restore it afterwards.
  void SetActiveRecord(int Value);
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int Value);
  // Records of the link's window that hold records.
  int RecordCount() const;
  // Puts the data set into edit mode through the data source; true when the
  // link is editing afterwards.
  bool Edit();
  // Runs UpdateData (the link writes its pending value) once.
  void UpdateRecord();

protected:
  void BeforeDestruction() override;
  virtual void ActiveChanged();
  virtual void CheckBrowseMode();
  virtual void DataSetChanged();
  virtual void DataSetScrolled(int Distance);
  virtual void EditingChanged();
  virtual void FocusControl(TField*& Field);
  virtual void LayoutChanged();
  virtual void RecordChanged(TField* Field);
  virtual void UpdateData();
  virtual void DataEvent(TDataEvent Event, NativeInt Info);

private:
  friend class TDataSource;
  friend class TDataSet;
  void SetActive(bool Value);
  void UpdateState();
  // Keeps the active record inside the link's window after the data set's
  // window moved by Shift records.
  void UpdateRange(int Shift);

  TDataSource* FDataSource = nullptr; // not owned; the data source drops this link when it goes
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// The link of a detail data set to its master's data source.
class TDetailDataLink : public TDataLink {
  RENOVO_CLASS(TDetailDataLink)
public:
  TDetailDataLink() = default;
  ~TDetailDataLink() override;
  TDataSet* DetailDataSet() { return GetDetailDataSet(); }

protected:
  // The detail data set; nullptr in the base.
  virtual TDataSet* GetDetailDataSet();
};

// Joins a data set to data links. Its State is the data set's while Enabled
// and dsInactive otherwise. Freeing the data set or the source detaches them:
// the source's teardown detaches its links (each is deactivated) and leaves
// its data set, its events no longer called.
class TDataSource : public TComponent {
  RENOVO_CLASS(TDataSource)
public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Raises "Circular datalinks are not allowed" when ADataSet follows this
  // source already.
  void SetDataSet(TDataSet* ADataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  TDataSetState State() const { return FState; }
  // Puts the data set into dsEdit when AutoEdit and it is browsing.
  void Edit();
  // True when ADataSet follows this source, directly or through masters.
  bool IsLinkedTo(TDataSet* ADataSet);
  int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }
  TDataLink* DataLinks(int Index) const { return FDataLinks.at(static_cast<size_t>(Index)); }

  const TNotifyEvent& OnStateChange() const { return FOnStateChange; }
  void SetOnStateChange(TNotifyEvent E) { FOnStateChange = std::move(E); }
  const TDataChangeEvent& OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(TDataChangeEvent E) { FOnDataChange = std::move(E); }
  const TNotifyEvent& OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(TNotifyEvent E) { FOnUpdateData = std::move(E); }

protected:
  void BeforeDestruction() override;

private:
  friend class TDataLink;
  friend class TDataSet;
  void AddDataLink(TDataLink* DataLink);
  void RemoveDataLink(TDataLink* DataLink);
  // The data set was deleted without its teardown: inactive, with inactive
  // links, and nobody told.
  void DataSetDeleted() noexcept;
  void DataEvent(TDataEvent Event, NativeInt Info);
  void NotifyDataLinks(TDataEvent Event, NativeInt Info);
  void UpdateState();
  // The largest buffer count of the links; 0 without links.
  int MaxBufferCount() const;

  TDataSet* FDataSet = nullptr;       // not owned; the data set detaches its sources before it goes
  std::vector<TDataLink*> FDataLinks; // not owned; each link removes itself
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TNotifyEvent FOnStateChange;
  TDataChangeEvent FOnDataChange;
  TNotifyEvent FOnUpdateData;
};

} // namespace renovo
