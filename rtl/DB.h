// rtl/DB.h - the data-set framework of the runtime: TDataSet, the base class
// of every data set, with its record checks (the enumerations, event types
// and the database error it shares with fields, field definitions,
// parameters and data links stand in rtl/DBTypes.h).
#pragma once

#include "rtl/Collections.h"
#include "rtl/Components.h"
#include "rtl/DBTypes.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

// The runtime's field class of a field type (TStringField for ftString and
// ftFixedChar, TIntegerField for ftInteger, ...); nullptr for a type without
// one (ftUnknown, ftCursor, ftInterface, ftCustomTimeStampOffset, ...).
TClass DefaultFieldClass(TFieldType Type);

// Where a data field's native value stands in its data set's record buffers,
// for reads that skip GetFieldData (TDataSet::SetDirectPlace). A Stamp of 0
// is no place.
struct TFieldDirectPlace {
  uint32_t Stamp = 0;
  uint32_t Offset = 0;    // of the value in a record buffer
  uint32_t Indicator = 0; // of its indicator byte: NullMark (maybe null) asks GetFieldData
  uint32_t Size = 0;      // bytes of the value copied; at most this many of 8-bit text
  bool Terminate = false; // a zero byte follows them (8-bit text)
  // The record holds the address of the value (8-bit text kept apart, ended
  // by a zero byte or Size); a null address asks GetFieldData.
  bool Indirect = false;
  uint8_t NullMark = 1;
  // When set, turns the stored bytes into the Size bytes of the native
  // value (a date kept in a record set's own form); Context is its first
  // argument.
  void (*Convert)(const void* Context, const uint8_t* Stored, void* Native) = nullptr;
  const void* Context = nullptr;
};

// A check on whole records: CustomConstraint is a condition over a record's
// fields, ErrorMessage the text raised for a record that fails it. A data
// set keeps them in its Constraints; evaluating them is the data set's.
class TCheckConstraint : public TCollectionItem {
  RENOVO_CLASS(TCheckConstraint)
public:
  explicit TCheckConstraint(TCollection* Collection = nullptr);
  ~TCheckConstraint() override;
  const String& CustomConstraint() const { return FCustomConstraint; }
  void SetCustomConstraint(const String& Value);
  const String& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(const String& Value);
  void Assign(const TPersistent* Source) override;

protected:
  // The condition; the class name while there is none.
  String GetDisplayName() const override;

private:
  String FCustomConstraint;
  String FErrorMessage;
};

// The record checks of a data set, owned by it.
class TCheckConstraints : public TOwnedCollection {
  RENOVO_CLASS(TCheckConstraints)
public:
  explicit TCheckConstraints(TPersistent* AOwner);
  ~TCheckConstraints() override;
  TCheckConstraint* Items(int Index) const {
    return static_cast<TCheckConstraint*>(TCollection::Items(Index));
  }
  TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
};

// The base of every data set: a cursor over records that it reads into a
// window of record buffers, with the states, navigation, editing cycle,
// bookmarks, fields, calculated and lookup fields, filters and the
// notification of data sources and their links.
//
// A descendant supplies the cursor through the protected hooks: buffers
// (AllocRecordBuffer, FreeRecordBuffer, GetRecord, GetRecordSize), cursor
// moves (InternalFirst, InternalLast, InternalSetToRecord,
// InternalGotoBookmark), bookmarks (Get/SetBookmarkData, Get/SetBookmarkFlag),
// the editing hooks (InternalInitRecord, InternalInsert, InternalEdit,
// InternalPost, InternalCancel, InternalDelete, InternalAddRecord), opening
// and closing (InternalOpen, InternalClose, IsCursorOpen,
// InternalInitFieldDefs) and the field data (GetFieldData, SetFieldData).
// GetRecord computes the calculated fields of the buffer it fills
// (GetCalcFields) and skips records a filter rejects.
//
// The window: Buffers 0 to BufferCount-1 hold up to BufferCount records in
// cursor order, one of them active; the buffer after the last record in use
// is the temporary buffer. BufferCount is the largest buffer count of the
// data links attached through data sources, at least 1.
//
// Freeing (Free): the teardown closes the data set through the descendant's
// overrides, detaches its data sources and frees every field, default or
// persistent, before the component teardown. A descendant needs no
// destructor code for any of this. A data set deleted without Free is only
// unlinked from its data sources, nested data sets and fields (which are
// deleted), silently; record buffers of an open one are not released.
// Not thread-safe: a data set belongs to one thread at a time.
class TDataSet : public TComponent {
  RENOVO_CLASS(TDataSet)
public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  // Opening fires BeforeOpen, AfterOpen and, when there are records,
  // AfterScroll; a failed open leaves the data set closed. Closing fires
  // BeforeClose and AfterClose (not while the data set is destroyed) and
  // drops a pending edit.
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  bool DefaultFields() const { return FDefaultFields; }

  // Navigation. Each move checks browse mode first (posting or cancelling a
  // pending edit) and fires BeforeScroll and AfterScroll.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to Distance records; returns how far it moved (negative
  // backwards). Stopping at an end sets Eof or Bof.
  int MoveBy(int Distance);
  bool Eof() const { return FEOF; }
  bool Bof() const { return FBOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  // Re-reads the records: checks browse mode, InternalRefresh, Resync.
  virtual void Refresh();
  // Refills the window around the cursor's record. rmExact raises "Record not
  // found" when that record cannot be read; rmCenter puts it in the middle of
  // the window, otherwise it keeps its place.
  virtual void Resync(TResyncMode Mode);
  // The position of the active record among all records (1-based), and their
  // number; -1 when the data set cannot tell.
  int RecNo() { return GetRecNo(); }
  // Moves to record Value; the base ignores it.
  virtual void SetRecNo(int Value);
  int RecordCount() { return GetRecordCount(); }
  virtual bool IsSequenced();
  int RecordSize() { return GetRecordSize(); }

  // Bookmarks
  // The bookmark of the active record; empty when there is none (inactive,
  // empty, or an inserted record not yet posted).
  virtual TBookmark GetBookmark();
  // Moves to the record of Bookmark (nothing for an empty bookmark).
  void GotoBookmark(const TBookmark& Bookmark);
  void FreeBookmark(TBookmark& Bookmark) { Bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& Bookmark);
  // Negative, 0 or positive as B1 comes before, is, or comes after B2; empty
  // bookmarks sort first. The base compares nothing (0).
  virtual int CompareBookmarks(const TBookmark& B1, const TBookmark& B2);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  int BookmarkSize() const { return FBookmarkSize; }

  // Editing. Insert adds a new record before the active one, Append after the
  // last; both fire BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert,
  // AfterScroll. Edit on an empty data set inserts. Post fires BeforePost and
  // AfterPost, Cancel BeforeCancel and AfterCancel; Delete BeforeDelete,
  // BeforeScroll, AfterDelete, AfterScroll. A failing InternalPost, InternalEdit
  // or InternalDelete goes through OnPostError, OnEditError or OnDeleteError.
  void Append();
  void Insert();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Adds a record with the given values (in field order; Empty leaves a field
  // as OnNewRecord made it, Null clears it) and posts it.
  void AppendRecord(std::initializer_list<Variant> Values) { AddRecord(Values, true); }
  void InsertRecord(std::initializer_list<Variant> Values) { AddRecord(Values, false); }
  // Sets the fields of the record being edited from Values (as AppendRecord).
  void SetFields(std::initializer_list<Variant> Values);
  void ClearFields();
  // Ends an edit: posts it when modified, else cancels it; a key edit is
  // posted. Raises SDataSetClosed when
  // inactive.
  void CheckBrowseMode() {
    // Inline: the first step of every move. Browsing with no one to tell
    // of it, there is nothing to settle.
    if (FState != dsBrowse || !FPlainMoveEvents || !FDataSources.empty() ||
        !FNestedDataSets.empty())
      SettleBrowseMode();
  }
  // Lets the data links write their pending edits into the record. Raises
  // SNotEditing outside the editing states.
  void UpdateRecord();
  bool CanModify() { return GetCanModify(); }

  // Fields
  TFields* Fields() const { return FFields.get(); }
  int FieldCount() const;
  TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
  // Every field definition with its full name, children included; rebuilt
  // when the definitions changed.
  TFieldDefList* FieldDefList();
  // Every field, children of object fields included.
  TFieldList* FieldList();
  // By name (letter case aside), then by full name ("ADDR.CITY"); nullptr
  // when absent.
  TField* FindField(StringView FieldName);
  // As FindField; raises SFieldNotFound naming this data set.
  TField* FieldByName(StringView FieldName);
  // The data field of FieldNo (from 1); nullptr when none.
  TField* FieldByNumber(int FieldNo);
  // The fields of a list of names separated by ";" (FieldByName each).
  void GetFieldList(std::vector<TField*>& List, StringView FieldNames);
  void GetFieldNames(TStrings* List);
  // The value of one field, or an array of the values of several fields
  // separated by ";".
  Variant FieldValues(StringView FieldNames);
  void SetFieldValues(StringView FieldNames, const Variant& Value);

  // Field data, read and written by the field objects. A buffer holds the
  // field's native format (see TField::DataSize); a NativeFormat of false
  // converts through DataConvert to and from the field's own format.
  // GetFieldData answers whether the value is not null; a null Buffer only
  // asks. Descendants override the pointer forms and bring the others into
  // scope with a using-declaration.
  virtual bool GetFieldData(TField* Field, void* Buffer);
  virtual bool GetFieldData(int FieldNo, void* Buffer);
  virtual bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
  bool GetFieldData(TField* Field, TBytes& Buffer) { return GetFieldData(Field, Buffer.data()); }
  bool GetFieldData(int FieldNo, TBytes& Buffer) { return GetFieldData(FieldNo, Buffer.data()); }
  // Buffer nullptr sets the value null. The base raises the abstract error.
  virtual void SetFieldData(TField* Field, const void* Buffer);
  virtual void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
  void SetFieldData(TField* Field, const TBytes& Buffer) { SetFieldData(Field, Buffer.data()); }
  // Converts between the native format and the field's own: dates and times
  // (native: days as a 32-bit integer for ftDate, milliseconds of the day
  // for ftTime, milliseconds since 0001-01-01 as a double for ftDateTime;
  // own: a TDateTime) and ftBCD (native: TBcd; own: Currency). Other types
  // are copied.
  virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);

  // Calculated fields: bytes of the calculated area (a presence byte and the
  // native data of each calculated and lookup field, at TField::Offset).
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

  // Filters: stored here; the descendant applies them in GetRecord.
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool Value);
  const String& Filter() const { return FFilterText; }
  virtual void SetFilterText(const String& Value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value);

  // Searching. FindFirst to FindLast call FindRecord, which the base does not
  // serve (false). Locate moves to the first record whose KeyFields (";"
  // separated) hold KeyValues (an array for several fields); Lookup answers
  // the ResultFields of that record without moving. The base finds nothing.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  virtual bool FindRecord(bool Restart, bool GoForward);
  bool Found() const { return FFound; }
  virtual bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(const String& KeyFields, const Variant& KeyValues,
                         const String& ResultFields);

  // Data links see no change while controls are disabled; the outermost
  // EnableControls tells them what happened meanwhile.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // Blobs: a stream over the value of a blob field of the active record.
  // The caller owns the stream. The base raises the abstract error.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  virtual void CloseBlob(TField* Field);

  // The update status of the active record; usUnmodified in the base.
  virtual TUpdateStatus UpdateStatus();

  // Checks on whole records, which a data set that evaluates them applies
  // when it posts. Setting copies Value's items.
  TCheckConstraints* Constraints() const { return FConstraints.get(); }
  void SetConstraints(const TCheckConstraints* Value);

  // Provider support: what a component that packages this data set's
  // records for a client, and resolves the client's changes back, asks of
  // it. The base runs no SQL: its questions answer nothing (empty texts,
  // false, nullptr), the steps around transactions and resets do nothing,
  // and what would need SQL raises SProviderSQLNotSupported:
  // executing, a non-empty command text, and parameters to set. A descendant
  // overrides the three ProviderExecuteStatement forms together.
  // Runs SQL with Params; the number of rows it affected.
  virtual int ProviderExecuteStatement(const String& SQL, TParams* Params);
  // The same, handing the rows SQL returns to the caller as a new data set.
  virtual int ProviderExecuteStatement(const String& SQL, TParams* Params,
                                       TObjectPtr<TDataSet>& ResultSet);
  // The form with a result set when ResultSet is given, else the first form.
  virtual int ProviderExecuteStatement(const String& SQL, TParams* Params,
                                       TObjectPtr<TDataSet>* ResultSet);
  // The names of the fields whose ProviderFlags hold pfInKey, separated by
  // ";" in field order.
  virtual String ProviderGetKeyFields();
  virtual String ProviderGetQuoteChar();
  virtual String ProviderGetTableName();
  virtual void ProviderSetCommandText(const String& CommandText);
  virtual void ProviderEndTransaction(bool Commit);
  virtual void ProviderExecute();
  // The order the records come in, as an index definition; nullptr when
  // none is known.
  virtual std::unique_ptr<TIndexDef> ProviderGetDefaultOrder();
  // The data set's parameters; nullptr when it has none.
  virtual TParams* ProviderGetParams();
  virtual bool ProviderInTransaction();
  virtual bool ProviderIsSQLBased();
  virtual bool ProviderIsSQLSupported();
  virtual void ProviderReset();
  virtual void ProviderSetParams(TParams* Params);
  virtual void ProviderStartTransaction();
  // Applies one change of a client (the record of Delta); true when the data
  // set applied it, false to leave it to the provider.
  virtual bool ProviderUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta);

  // Object fields: with ObjectView the children of object fields are reached
  // through their parent; the flat FieldList holds them either way.
  bool ObjectView() const { return FObjectView; }
  void SetObjectView(bool Value);
  bool SparseArrays() const { return FSparseArrays; }
  void SetSparseArrays(bool Value);
  // The field of a parent data set whose nested records this data set shows.
  TDataSetField* DataSetField() const { return FDataSetField; }
  void SetDataSetField(TDataSetField* Value);
  // The data sets whose DataSetField belongs to this data set.
  const std::vector<TDataSet*>& NestedDataSets() const { return FNestedDataSets; }

  // Reading ahead: a size above 0 puts the data set in dsBlockRead, where
  // moves notify no data link; 0 returns to dsBrowse.
  int BlockReadSize() const { return FBlockReadSize; }
  virtual void SetBlockReadSize(int Value);

  // The data source this data set follows (a master), or nullptr.
  TDataSource* DataSource() { return GetDataSource(); }
  // True when this data set is the data set of DataSource or of a master
  // data source further up DataSource's chain.
  bool IsLinkedTo(TDataSource* DataSource);
  // The master and detail fields of a master/detail link; the base has none.
  virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields);

  // Events
  const TDataSetNotifyEvent& BeforeOpen() const { return FBeforeOpen; }
  void SetBeforeOpen(TDataSetNotifyEvent E) { FBeforeOpen = std::move(E); }
  const TDataSetNotifyEvent& AfterOpen() const { return FAfterOpen; }
  void SetAfterOpen(TDataSetNotifyEvent E) { FAfterOpen = std::move(E); }
  const TDataSetNotifyEvent& BeforeClose() const { return FBeforeClose; }
  void SetBeforeClose(TDataSetNotifyEvent E) { FBeforeClose = std::move(E); }
  const TDataSetNotifyEvent& AfterClose() const { return FAfterClose; }
  void SetAfterClose(TDataSetNotifyEvent E) { FAfterClose = std::move(E); }
  const TDataSetNotifyEvent& BeforeInsert() const { return FBeforeInsert; }
  void SetBeforeInsert(TDataSetNotifyEvent E) { FBeforeInsert = std::move(E); }
  const TDataSetNotifyEvent& AfterInsert() const { return FAfterInsert; }
  void SetAfterInsert(TDataSetNotifyEvent E) { FAfterInsert = std::move(E); }
  const TDataSetNotifyEvent& BeforeEdit() const { return FBeforeEdit; }
  void SetBeforeEdit(TDataSetNotifyEvent E) { FBeforeEdit = std::move(E); }
  const TDataSetNotifyEvent& AfterEdit() const { return FAfterEdit; }
  void SetAfterEdit(TDataSetNotifyEvent E) { FAfterEdit = std::move(E); }
  const TDataSetNotifyEvent& BeforePost() const { return FBeforePost; }
  void SetBeforePost(TDataSetNotifyEvent E) { FBeforePost = std::move(E); }
  const TDataSetNotifyEvent& AfterPost() const { return FAfterPost; }
  void SetAfterPost(TDataSetNotifyEvent E) { FAfterPost = std::move(E); }
  const TDataSetNotifyEvent& BeforeCancel() const { return FBeforeCancel; }
  void SetBeforeCancel(TDataSetNotifyEvent E) { FBeforeCancel = std::move(E); }
  const TDataSetNotifyEvent& AfterCancel() const { return FAfterCancel; }
  void SetAfterCancel(TDataSetNotifyEvent E) { FAfterCancel = std::move(E); }
  const TDataSetNotifyEvent& BeforeDelete() const { return FBeforeDelete; }
  void SetBeforeDelete(TDataSetNotifyEvent E) { FBeforeDelete = std::move(E); }
  const TDataSetNotifyEvent& AfterDelete() const { return FAfterDelete; }
  void SetAfterDelete(TDataSetNotifyEvent E) { FAfterDelete = std::move(E); }
  const TDataSetNotifyEvent& BeforeScroll() const { return FBeforeScroll; }
  void SetBeforeScroll(TDataSetNotifyEvent E) { FBeforeScroll = std::move(E); }
  const TDataSetNotifyEvent& AfterScroll() const { return FAfterScroll; }
  void SetAfterScroll(TDataSetNotifyEvent E) { FAfterScroll = std::move(E); }
  const TDataSetNotifyEvent& BeforeRefresh() const { return FBeforeRefresh; }
  void SetBeforeRefresh(TDataSetNotifyEvent E) { FBeforeRefresh = std::move(E); }
  const TDataSetNotifyEvent& AfterRefresh() const { return FAfterRefresh; }
  void SetAfterRefresh(TDataSetNotifyEvent E) { FAfterRefresh = std::move(E); }
  const TDataSetNotifyEvent& OnCalcFields() const { return FOnCalcFields; }
  void SetOnCalcFields(TDataSetNotifyEvent E) { FOnCalcFields = std::move(E); }
  const TDataSetNotifyEvent& OnNewRecord() const { return FOnNewRecord; }
  void SetOnNewRecord(TDataSetNotifyEvent E) { FOnNewRecord = std::move(E); }
  const TDataSetErrorEvent& OnPostError() const { return FOnPostError; }
  void SetOnPostError(TDataSetErrorEvent E) { FOnPostError = std::move(E); }
  const TDataSetErrorEvent& OnEditError() const { return FOnEditError; }
  void SetOnEditError(TDataSetErrorEvent E) { FOnEditError = std::move(E); }
  const TDataSetErrorEvent& OnDeleteError() const { return FOnDeleteError; }
  void SetOnDeleteError(TDataSetErrorEvent E) { FOnDeleteError = std::move(E); }

  // Sends Event to the data sources and their links (unless controls are
  // disabled or a temporary state runs) after the data set's own handling:
  // deFieldChange marks the record modified, recalculates the calculated
  // fields (AutoCalcFields) and runs the field's OnChange; deDataSetChange
  // and deDataSetScroll send deParentScroll to the nested data sets.
  virtual void DataEvent(TDataEvent Event, NativeInt Info);

  // Field values in another state: switches to State, reads or writes Field,
  // and switches back. OldValue, NewValue and CurValue of fields use them.
  virtual Variant GetStateFieldValue(TDataSetState State, TField* Field);
  virtual void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value);

  // The field class of a type (DefaultFieldClass in the base) and of a
  // definition (the class of its type in the base).
  virtual TClass FieldClassOfType(TFieldType FieldType);
  virtual TClass FieldClassOfDef(const TFieldDef* FieldDef);
  // Raises SFieldTypeMismatch when Field
  // cannot show values of FieldDef.
  virtual void CheckFieldCompatible(TField* Field, const TFieldDef* FieldDef);

  // Raise SDataSetClosed or SDataSetOpen naming the data set.
  void CheckActive() const;
  void CheckInactive() const;

protected:
  void BeforeDestruction() override;
  // Record buffers
  virtual TRecordBuffer AllocRecordBuffer();
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer);
  // Fills Buffer with the current, next or prior record and moves the cursor
  // there; grBOF or grEOF at the ends, grError (raised when DoCheck) when the
  // record cannot be read.
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck);
  // GetRecord(Buffer, gmNext, true): the step of every browse, which a data
  // set may answer without choosing among GetRecord's modes. A data set that
  // overrides GetRecord overrides this too or leaves it to the base.
  virtual TGetResult GetNextRecordInto(TRecordBuffer Buffer) {
    return GetRecord(Buffer, gmNext, true);
  }
  // Bytes of the record area of a buffer.
  virtual int GetRecordSize();
  // Empties Buffer for a new record and marks it inserted.
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void InternalInitRecord(TRecordBuffer Buffer);
  virtual void ClearCalcFields(TRecordBuffer Buffer);
  // Computes the calculated and lookup fields of Buffer when there are any.
  virtual void GetCalcFields(TRecordBuffer Buffer);
  // In dsCalcFields: clears them, fills the lookup fields, runs OnCalcFields.
  virtual void CalculateFields(TRecordBuffer Buffer);
  int BufferCount() const { return FBufferCount; }
  // Index 0 to BufferCount (the last is the spare).
  TRecordBuffer Buffers(int Index) const { return FBuffers[static_cast<size_t>(Index)]; }
  TRecordBuffer ActiveBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
  }
  TRecordBuffer TempBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  int ActiveRecord() const { return FActiveRecord; }
  int CurrentRecord() const { return FCurrentRecord; }
  // Records held in the window.
  int WindowRecordCount() const { return FRecordCount; }
  virtual void SetBufferCount(int Value);

  // Bookmarks in buffers
  virtual void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data);
  virtual void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data);
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer);
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value);
  void SetBookmarkSize(int Value) { FBookmarkSize = Value; }

  // Cursor hooks. The base raises the abstract error where a data set cannot
  // work without an override.
  // InternalOpen reads the definitions, creates the default fields
  // (CreateFields when DefaultFields) and binds the fields (BindFields);
  // IsCursorOpen answers true from the moment it has a cursor, so that the
  // definitions asked for meanwhile come from that cursor.
  virtual void InternalOpen();
  // Unbinds the fields and frees the default ones (DestroyFields).
  virtual void InternalClose();
  virtual bool IsCursorOpen();
  virtual void InternalInitFieldDefs();
  virtual void InternalFirst();
  virtual void InternalLast();
  virtual void InternalSetToRecord(TRecordBuffer Buffer);
  virtual void InternalGotoBookmark(const TBookmark& Bookmark);
  virtual void InternalInsert();
  virtual void InternalEdit();
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append);
  virtual void InternalDelete();
  // The base checks the required fields; a descendant calls it first.
  virtual void InternalPost();
  virtual void InternalCancel();
  virtual void InternalRefresh();
  // Reports the exception being handled without raising it (the
  // application's exception hook). Call only inside a catch block.
  virtual void InternalHandleException();
  // Opens the cursor: InternalOpen, then the buffer window; with InfoQuery
  // only the field definitions are read (InternalInitFieldDefs).
  virtual void OpenCursor(bool InfoQuery);
  // Frees the window and the buffers, then InternalClose.
  virtual void CloseCursor();
  virtual bool GetCanModify();
  virtual int GetRecordCount();
  virtual int GetRecNo();
  virtual TDataSource* GetDataSource();

  // Event steps
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // Fields
  // Creates the default fields from FieldDefs (hidden columns excepted).
  virtual void CreateFields();
  // Binding: data fields take their numbers from the definitions of their
  // full names (SFieldNotFound without one) and are checked with
  // CheckFieldCompatible; calculated and lookup fields get offsets in the
  // calculated area. Unbinding clears the numbers.
  virtual void BindFields(bool Binding);
  // Frees the default fields.
  virtual void DestroyFields();
  void SetDefaultFields(bool Value) { FDefaultFields = Value; }
  // Direct reads. A descendant that keeps a data field's native value as it
  // is in its record buffers, read by its GetFieldData without further
  // steps, may give the field that place, stamped with the value *Stamp
  // holds (SetDirectReadStamp). While the data set is in dsBrowse on a
  // record and *Stamp still holds the place's stamp, TField::GetData copies
  // the value out of the active buffer itself, and converts it through
  // DataConvert for a read in the field's own format as the base's
  // GetFieldData does (the descendant's must not differ for such fields);
  // other states, an indicator of NullMark and a changed stamp go to
  // GetFieldData. The descendant changes
  // *Stamp whenever a place may no longer hold, or dsBrowse reads would
  // take another buffer; nullptr (the base) turns direct reads off.
  void SetDirectReadStamp(const uint32_t* Stamp) {
    FDirectReadStamp = Stamp ? Stamp : &NoDirectReadStamp;
  }
  // A descendant whose DataEvent adds nothing to the base's for the events
  // of a move (deCheckBrowseMode, deDataSetChange, deDataSetScroll) says
  // so: a move then makes no call for them while no data source and no
  // nested data set would hear of them, as the base would tell no one.
  void SetPlainMoveEvents(bool Value) { FPlainMoveEvents = Value; }
  static void SetDirectPlace(TField* Field, const TFieldDirectPlace& Place);
  // Raises SFieldRequired for the first required, writable
  // data field that is null, after asking its controls to take the focus.
  void CheckRequiredFields();
  // Raises SNotEditing outside dsWriteModes.
  void CheckWriteState() const;
  // Raises SFieldReadOnly for a read-only field outside
  // dsSetKey and dsFilter.
  void CheckFieldWrite(TField* Field) const;
  // The calculated-area slot of Field in Buffer (after GetRecordSize bytes):
  // a presence byte, then DataSize bytes.
  bool ReadCalcField(TRecordBuffer Buffer, TField* Field, void* Dest);
  void WriteCalcField(TRecordBuffer Buffer, TField* Field, const void* Source);

  // States
  void SetState(TDataSetState Value);
  // Switches to a state for reading or writing values (calculating, filtering,
  // old and new values) without telling anyone; returns the state to restore.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void SetFound(bool Value) { FFound = Value; }
  void CheckCanModify();

  // Window operations
  // Forgets the position of the cursor; UpdateCursorPos moves it back to the
  // active record when needed.
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  void ClearBuffers();
  // Append the next record to the window, or put the prior one in front;
  // false at the end.
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();

  // Opens the data set when Active was set true while loading.
  void Loaded() override;
  bool StreamedActive() const { return FStreamedActive; }
  void SetStreamedActive(bool Value) { FStreamedActive = Value; }

private:
  friend class TDataLink;
  friend class TDataSource;
  friend class TField;
  friend class TFieldDefs;
  friend class TFields;
  friend class TDataSetField;

  void AddDataSource(TDataSource* DataSource);
  void RemoveDataSource(TDataSource* DataSource);
  void UpdateBufferCount();
  void SetBufListSize(int Value);
  // CheckBrowseMode's work where there may be some.
  void SettleBrowseMode();
  void SetCurrentRecord(int Index) {
    // Inline: every step of a browse asks, and the record is mostly current.
    if (FCurrentRecord != Index)
      MoveCursorTo(Index);
  }
  // SetCurrentRecord for another record than the current one.
  void MoveCursorTo(int Index);
  void MoveBuffer(int CurIndex, int NewIndex);
  void ActivateBuffers();
  void RecoverWindow();
  void CloseCursorQuietly() noexcept;
  // Takes the data set out of its data-set field's parent, with no check.
  void UnlinkDataSetField();
  // First (false) and Last (true).
  void MoveToEnd(bool ToLast);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(std::initializer_list<Variant> Values, bool Append);
  void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);
  void UpdateCalcFields();
  void CalcLookupValue(TField* Field);
  // deParentScroll to each active nested data set.
  void NotifyNestedDataSets();
  // The data set's calls into its data sources, defined with TDataSource
  // (DataLinks.cpp): deleted without Free, the sources are told silently;
  // freed, each source detaches itself, its error kept in Errors.
  void NotifyDataSources(TDataEvent Event, NativeInt Info);
  void DataSourcesDeleted() noexcept;
  void DetachDataSources(TFirstError& Errors);
  int DataSourcesBufferCount() const;
  // DataEvent for an event of a move, skipped where no one would hear it.
  void MoveEvent(TDataEvent Event, NativeInt Info) {
    if (!FPlainMoveEvents || !FDataSources.empty() || !FNestedDataSets.empty())
      DataEvent(Event, Info);
  }
  // The active buffer for a direct read of a place stamped Stamp; nullptr
  // when the read goes through GetFieldData.
  const uint8_t* DirectRecord(uint32_t Stamp) const {
    return FState == dsBrowse && *FDirectReadStamp == Stamp && FActiveRecord < FRecordCount
               ? FBuffers[static_cast<size_t>(FActiveRecord)]
               : nullptr;
  }
  // Reads the field definitions: InternalInitFieldDefs on an open cursor,
  // else through an info-only open of the cursor.
  void LoadFieldDefs();

  TDataSetState FState = dsInactive;
  bool FModified = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FFound = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FInternalCalcFields = false;
  bool FObjectView = true;
  bool FSparseArrays = false;
  bool FStreamedActive = false;
  bool FFiltered = false;
  bool FPlainMoveEvents = false;
  String FFilterText;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;

  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldList> FFieldList;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::unique_ptr<TFieldDefList> FFieldDefList;
  std::unique_ptr<TCheckConstraints> FConstraints;
  int FCalcFieldsSize = 0;
  int FBookmarkSize = 0;
  int FBlockReadSize = 0;

  // The window. FBuffers holds FBufferCount + 1 buffers once open (allocated
  // with AllocRecordBuffer); FRecordCount of them hold records.
  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;             // the window index where the cursor is; -1 unknown
  TRecordBuffer FCalcBuffer = nullptr; // not owned: a window or spare buffer
  int FWindowShift = 0;                // records that left the front of the window during a move

  // The stamp of no place, which direct reads without a stamp compare with.
  static constexpr uint32_t NoDirectReadStamp = 0;
  // Not owned: the descendant's, which clears it before the stamp goes.
  const uint32_t* FDirectReadStamp = &NoDirectReadStamp;

  int FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  int FTempStateDepth = 0;

  // Not owned: each data source removes itself (SetDataSet) before it goes,
  // and the destructor detaches those still here.
  std::vector<TDataSource*> FDataSources;
  TDataSetField* FDataSetField = nullptr; // not owned; cleared by the field's destructor
  std::vector<TDataSet*> FNestedDataSets; // not owned; each removes itself

  TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose;
  TDataSetNotifyEvent FBeforeInsert, FAfterInsert, FBeforeEdit, FAfterEdit;
  TDataSetNotifyEvent FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel;
  TDataSetNotifyEvent FBeforeDelete, FAfterDelete, FBeforeScroll, FAfterScroll;
  TDataSetNotifyEvent FBeforeRefresh, FAfterRefresh, FOnCalcFields, FOnNewRecord;
  TDataSetErrorEvent FOnPostError, FOnEditError, FOnDeleteError;
};

} // namespace renovo
