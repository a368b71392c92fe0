// core/MemDS.h - the memory data set: the record engine (TData) served to the
// runtime's data-set framework, with its field-type map, its detail data
// link, the update handler and service bases through which a data access
// layer plugs in, and the blob stream over a field of the current record.
#pragma once

#include "core/MemData.h"
#include "rtl/DB.h"
#include "rtl/DataLinks.h"
#include "rtl/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TDataSetService;
class TDataSetUpdater;
class TCRTimer;
class TMemDataSet;
class XmlTextWriter;

// ---------------------------------------------------------------------------
// Field-type map

// Translates between the record engine's data-type codes and the runtime's
// field types. Stateless: a data-set class names its map through
// GetFieldTypeMapClass, and a provider's map derives from this one.
class TFieldTypeMap {
public:
  virtual ~TFieldTypeMap();
  // ftUnknown for dtUnknown; a code without a field type fails the
  // consistency check SUnknownDataType.
  virtual TFieldType GetFieldType(uint16_t DataType) const;
  // 0 for a field type without a code. An integer or float code is refined
  // by SubDataType when that names a narrower kind (dtInt8, dtUInt8,
  // dtUInt32, dtSingle).
  virtual uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const;

  // The map of this class.
  static const TFieldTypeMap* Map();
};
using TFieldTypeMapClass = const TFieldTypeMap*;

// The link through which a memory data set follows its master's data source.
class TDADetailDataLink : public TDetailDataLink {
  RENOVO_CLASS(TDADetailDataLink)
public:
  explicit TDADetailDataLink(TMemDataSet* DataSet);
  ~TDADetailDataLink() override;

protected:
  // The master opened or closed: the detail follows it.
  void ActiveChanged() override;
  // The master moved or one of its fields changed: the detail follows,
  // except for a field change while the master inserts or the detail edits.
  void RecordChanged(TField* Field) override;
  // The master leaves its record: the detail posts or cancels its edit,
  // except while both insert or edit at once.
  void CheckBrowseMode() override;
  TDataSet* GetDetailDataSet() override;

private:
  TMemDataSet* FDataSet; // not owned: the data set owns this link
};

// ---------------------------------------------------------------------------
// Update handler and service

// Set by nobody in this library (false): an OnUpdateRecord that leaves the
// action at uaFail then does not raise SUpdateFailed.
extern bool NoUpdateFailError;

// Writes a data set's changes to the database. The base writes nothing
// (each step succeeds) and does not batch; a data access layer overrides the
// steps.
class TDataSetUpdater : public TObject {
  RENOVO_CLASS(TDataSetUpdater)
public:
  explicit TDataSetUpdater(TDataSetService* AOwner);
  ~TDataSetUpdater() override;
  TDataSetUpdater(const TDataSetUpdater&) = delete;
  TDataSetUpdater& operator=(const TDataSetUpdater&) = delete;

  TMemDataSet* DataSet() const { return FDataSet; }
  TDataSetService* DataSetService() const { return FDataSetService; }

  // The record-set events, forwarded by the data set. The write steps do
  // nothing with LocalUpdate; each keeps the data set's Modified flag.
  void DoPerformAppend();
  void DoPerformDelete();
  void DoPerformUpdate();
  // Applies one cached record through OnUpdateRecord or the write step of
  // UpdateKind (batched when BatchUpdate), errors through OnUpdateError;
  // the outcome in Action.
  void DoApplyRecord(TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem);
  void DoCacheChanged() { CacheChanged(); }
  void DoCacheApplied() { CacheApplied(); }
  void DoCacheCanceled() { CacheCanceled(); }
  // Sends a collected batch, when batching.
  void FlushPendingBatch();

  virtual bool PerformAppend();
  virtual bool PerformDelete();
  virtual bool PerformUpdate();
  virtual bool CacheChanged();
  virtual bool CacheApplied();
  virtual bool CacheCanceled();
  virtual bool BatchUpdate();
  virtual bool BatchIsFull();
  virtual void FlushBatch();

protected:
  TMemDataSet* FDataSet;            // not owned
  TDataSetService* FDataSetService; // not owned: the owner
};

// How a data set creates its service: the class, and a factory that builds
// the service and its update handler.
struct TDataSetServiceClassDesc {
  TClass Class;
  std::unique_ptr<TDataSetService> (*Create)(TMemDataSet* Owner);
};
using TDataSetServiceClass = const TDataSetServiceClassDesc*;

// The service object of a data set: field classes, numeric ranges,
// updatable flags and the update handler, which it owns.
class TDataSetService : public TObject {
  RENOVO_CLASS(TDataSetService)
public:
  explicit TDataSetService(TMemDataSet* AOwner);
  ~TDataSetService() override;
  TDataSetService(const TDataSetService&) = delete;
  TDataSetService& operator=(const TDataSetService&) = delete;

  static TDataSetServiceClass ServiceClass();

  TMemDataSet* DataSet() const { return FDataSet; }
  TDataSetUpdater* Updater() const { return FUpdater.get(); }

  // Creates this service's handler class and installs it.
  virtual void CreateDataSetUpdater();
  // Frees the current handler and keeps Value.
  virtual void SetDataSetUpdater(std::unique_ptr<TDataSetUpdater> Value);
  // The value range of an integer or float field from its descriptor's
  // precision and scale: for integers min(10^Length - 1, the type's
  // largest value) and its negation; no range when Length is 0 or not
  // below the type's digit count.
  virtual void SetNumberRange(TFieldDef* FieldDef);
  // TSQLTimeStampOffsetField for ftCustomTimeStampOffset, else the
  // runtime's class of the type. DataType is for descendants.
  virtual TClass GetFieldClass(TFieldType FieldType, uint16_t DataType);
  // With persistent fields, each descriptor is updatable when a field of
  // its name exists.
  virtual void InitUpdateableFlags();
  // The hook run whenever the field definitions are (re)built; nothing in
  // the base.
  virtual void PreInitCursor();
  // Property codes of a data access layer; the base knows none (the
  // consistency check fails).
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);

  // The XML rowset (core/MemDSXml.cpp). Writes every row of the data set
  // into Destination as UTF-8: a schema of the data fields, then one z:row
  // element per row. The data set is opened for it when closed and comes
  // back to its state and row afterwards, also after an error; what was
  // written before an error stays in Destination. A field whose name is
  // empty, "xmlns" or not made of ASCII letters, digits and underscores is
  // named "c1", "c2", ... (numbers that no field name takes) with its own
  // name in rs:name; the z:row attributes use the names the schema gives.
  void SaveToXML(TStream& Destination);
  // The attributes of a field's s:datatype element and of its
  // s:AttributeType element (FieldAlias empty when the field keeps its
  // name); raise EDatabaseError SDataTypeNotSupported for a type the
  // rowset has no data type for. Overrides add their own attributes.
  virtual void WriteFieldXMLDataType(TField* Field, TFieldDesc* FieldDesc, XmlTextWriter& XMLWriter,
                                     const String& FieldAlias);
  virtual void WriteFieldXMLAttributeType(TField* Field, TFieldDesc* FieldDesc,
                                          XmlTextWriter& XMLWriter, const String& FieldAlias);
  // The text of the field's non-null value in the current row. Numbers use
  // "." as decimal separator; a float without a declared precision is the
  // shortest text that reads back as the same value.
  virtual String GetFieldXMLValue(TField* Field, TFieldDesc* FieldDesc);

protected:
  TMemDataSet* FDataSet; // not owned: the owner
  std::unique_ptr<TDataSetUpdater> FUpdater;
};

// Texts of the XML rowset. A plain name is not empty and holds only ASCII
// letters, underscores and (not first) digits. Dates are yyyy-mm-dd, times
// hh:nn:ss with ".zzz" added when the milliseconds are not 0, date-times
// both joined by "T".
bool IsPlainXMLName(StringView Name);
String FormatXMLDate(TDateTime Value);
String FormatXMLTime(TDateTime Value);
String FormatXMLDateTime(TDateTime Value);
// Bytes as two upper-case hexadecimal digits each (bin.hex).
String FormatXMLHex(const TBytes& Bytes);

// ---------------------------------------------------------------------------
// The memory data set

// Options of LocateEx: the first two are the runtime's locate options.
enum TLocateExOption : uint8_t {
  lxCaseInsensitive,
  lxPartialKey,
  lxNearest,        // true at the first record above the key
  lxNext,           // start after the current record
  lxUp,             // search backwards from before the current record
  lxPartialCompare, // the key occurs anywhere in the value
};
using TLocateExOptions = TSet<TLocateExOption, 8>;

// One pair of master and detail field of local master/detail: the master's
// value when the link was last set, as an owned copy in a stored form the
// detail field compares with. Never a pointer into the master's record
// buffer, which a closed or refetched master frees.
struct TLocalMDLink {
  bool IsNull = true;
  TBytes Buffer;           // the copy; empty when IsNull
  uint16_t BufferType = 0; // data-type code of Buffer
  // Not 0 when the master's value lies outside the detail type's range:
  // no detail record can equal it.
  int OutOfRange = 0;
  int FieldNo = 0; // the detail descriptor's
  Variant MasterFieldValue;
};

struct TCalcFieldDescMapping {
  TFieldDesc* FieldDesc; // owned by the record set
  TField* Field;         // owned by the data set
};

// A data set over a record set of the record engine (Data, owned). The
// framework's record buffers are copies of engine records: the record area
// (RecordSize bytes), the calculated area, the record information (record
// number, update status, bookmark flag, reference flag, key-exclusive flag:
// 8 bytes) and the bookmark (a TRecBookmark). Field values are read and
// written with the record set's native operations on the buffer that fits
// the state (GetActiveRecBuf). One thread.
//
// Editing posts into the record set, whose events reach the update handler
// of the service; local master/detail is a seam (MasterChanged).
class TMemDataSet : public TDataSet {
  RENOVO_CLASS(TMemDataSet)
public:
  explicit TMemDataSet(TComponent* AOwner);
  ~TMemDataSet() override;

  TData* Data() const { return FData.get(); }
  // Hands back to the system the memory a record list keeps from closing
  // and refreshing for the next open (TMemData::ReleaseKeptBlocks); nothing
  // for another record set.
  void ReleaseKeptBlocks();
  // Creates a TMemData and attaches it.
  virtual void CreateData();
  // Attaches a record set (nullptr: none), which the data set then owns,
  // and wires its events to the update handler.
  virtual void SetData(std::unique_ptr<TData> Value);
  // Attaches a record set that another object owns (nullptr: none); the
  // data set lets go of it without freeing it when another is attached and
  // when the data set goes. The events are wired as SetData wires them.
  void SetBorrowedData(TData* Value);

  bool Prepared() const { return FData && FData->Prepared(); }
  void SetPrepared(bool Value);
  virtual void Prepare();
  virtual void UnPrepare();
  // Raises SDataSetNotPrepared.
  void CheckPrepared() const;

  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool Value);
  bool LocalUpdate() const { return FLocalUpdate; }
  void SetLocalUpdate(bool Value);
  bool UpdatesPending() const { return FData && FData->UpdatesPending(); }
  // Raise SNotCachedUpdates outside cached-update mode.
  TUpdateRecordTypes UpdateRecordTypes() const;
  void SetUpdateRecordTypes(TUpdateRecordTypes Value);
  bool Ranged() const { return FRanged; }
  bool LocalConstraints() const { return FLocalConstraints; }
  void SetLocalConstraints(bool Value) { FLocalConstraints = Value; }
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  virtual void SetIndexFieldNames(const String& Value);
  // Changing it unprepares the data set.
  void SetSparseArrays(bool Value);
  const TUpdateRecordEvent& OnUpdateRecord() const { return FOnUpdateRecord; }
  void SetOnUpdateRecord(TUpdateRecordEvent E) { FOnUpdateRecord = std::move(E); }
  const TUpdateErrorEvent& OnUpdateError() const { return FOnUpdateError; }
  void SetOnUpdateError(TUpdateErrorEvent E) { FOnUpdateError = std::move(E); }
  bool InDeferredPost() const { return FInDeferredPost; }
  // The runtime's Modified flag of the data set.
  void SetModifiedFlag(bool Value) { SetModified(Value); }
  // A temporary state (for a filter event or a lookup); returns the state
  // to give back to LeaveTempState.
  TDataSetState EnterTempState(TDataSetState Value) { return SetTempState(Value); }
  void LeaveTempState(TDataSetState Value) { RestoreState(Value); }
  // The record checks are stored only when there are some.
  bool IsConstraintsStored() const { return Constraints()->Count() > 0; }
  // The record set's data changed under the window: resynchronised, unless
  // a search holds resyncs back (then only noted).
  void DataChanged();
  // Replaces the first Old in S by New.
  static void ReplaceCharInString(String& S, Char Old, Char New);
  // Another memory data set takes the cached-update, constraint and
  // local-update settings; other destinations go to the runtime's
  // assignment.
  void AssignTo(TPersistent* Dest) const override;
  void SetBlockReadSize(int Value) override;

  // The service, created on first use.
  TDataSetService* DataSetService();
  virtual TDataSetServiceClass GetDataSetServiceClass();
  virtual void SetDataSetService(std::unique_ptr<TDataSetService> Value);
  // Recreates the service when it is not of GetDataSetServiceClass.
  void CheckDataSetService();
  // The rows as an XML rowset (TDataSetService::SaveToXML), into a stream
  // or into a file that is created or emptied.
  void SaveToXML(TStream& Destination);
  void SaveToXML(const String& FileName);
  virtual TFieldTypeMapClass GetFieldTypeMapClass();

  // The descriptor of a field object; nullptr when none matches. Raises
  // the consistency checks for a missing record set or field, or a field of
  // another data set.
  TFieldDesc* GetFieldDesc(TField* Field);
  // 1-based; nullptr without a record set or below 1.
  TFieldDesc* GetFieldDesc(int FieldNo);
  // Raises SFieldDescNotFound.
  TFieldDesc* GetFieldDesc(StringView FieldName);
  int GetFieldDescNo(TField* Field);
  // The blob of a field in the current state's buffer; nullptr without one.
  TBlob* GetBlob(TField* Field);
  TBlob* GetBlob(StringView FieldName);
  TBlob* GetFieldBlob(TFieldDesc* Desc);

  // The buffer field access reads and writes in the current state.
  bool GetActiveRecBuf(TRecordBuffer& Buffer) {
    // Browsing, the commonest state, without the general switch.
    if (State() == dsBrowse && FData && !FData->InCacheProcessing()) {
      Buffer = IsEmpty() || !FData->Active() ? nullptr : ActiveBuffer();
      return Buffer != nullptr;
    }
    return GetStateRecBuf(Buffer);
  }

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override;
  // Conversions of the data set's own; false sends the value to the
  // runtime's conversion.
  virtual bool ConvertFieldData(TField* Field, const void* Source, bool ToNative, void* Dest);
  Variant GetStateFieldValue(TDataSetState State, TField* Field) override;

  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void CloseBlob(TField* Field) override;

  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override;
  bool IsSequenced() override;
  void SetRecNo(int Value) override;
  void Resync(TResyncMode Mode) override;
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  TUpdateStatus UpdateStatus() override;
  TClass FieldClassOfType(TFieldType FieldType) override;
  TClass FieldClassOfDef(const TFieldDef* FieldDef) override;
  void CheckFieldCompatible(TField* Field, const TFieldDef* FieldDef) override;

  // Field definitions from the descriptors.
  virtual bool FieldDefsNeedUpdate();
  virtual TFieldDef* CreateFieldDef(TFieldDesc* FieldDesc);
  virtual void InitFieldDefs();
  virtual bool UseArrayElementNames();
  virtual void GetFieldDefName(TFieldDef* ParentDef, int Index, String& Name,
                               TObjectType* ObjectType);
  virtual int GetFieldDefSize(TFieldType FieldType, int Length);
  virtual TFieldType GetFieldType(uint16_t DataType);
  virtual TFieldType GetFieldTypeInfo(TFieldDesc* FieldDesc, int& Size, int& Scale, int& Precision);
  virtual TClass GetFieldClassByType(TFieldType FieldType, uint16_t DataType);
  virtual int GetMaxFieldDescCount();
  // Refreshes the descriptors (closed record set only) and the definitions.
  void InitFieldDescs();

  // Record references of buffers, for record sets that count them.
  void AddBufferRef(TRecordBuffer Buffer);
  void ReleaseBufferRef(TRecordBuffer Buffer, bool Force);
  void ReleaseBufferRefs();

  // Editing, posting and constraints (core/MemDSEdit.cpp).
  // Post also ends a key edit.
  void Post() override;
  // Keeps the heap strings and objects of the cancelled record alive until
  // the window is read again.
  void Cancel() override;
  // Writes the edited record through the update handler (edit: update,
  // insert: append).
  virtual void WriteActiveRecord();
  // Each field's DefaultExpression, unquoted, as its text; read-only fields
  // take it too.
  virtual void SetDefaultExpressionValues();
  // Writes the edited record without leaving the editing state; its values
  // become the old values. Nothing in cached-update mode.
  void DeferredPost();
  void EndDeferredPost();
  // The record and field checks of the record set, from Constraints and
  // each field's CustomConstraint.
  virtual void CreateConstraints();

  // Filters, find, ranges, locate and lookup (core/MemDSLocate.cpp).
  virtual void ActivateFilters();
  virtual void DeactivateFilters();
  void SetFiltered(bool Value) override;
  void SetFilterText(const String& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  bool Locate(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
              TLocateOptions Options);
  bool LocateEx(const String& KeyFields, const Variant& KeyValues, TLocateExOptions Options);
  bool LocateEx(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                TLocateExOptions Options);
  Variant Lookup(const String& KeyFields, const Variant& KeyValues,
                 const String& ResultFields) override;
  // Positions on the first record whose key fields hold KeyValues (one
  // value, or an array of one per field); SavePos goes back afterwards.
  virtual bool LocateRecord(const std::vector<TFieldDesc*>& KeyFields, const Variant& KeyValues,
                            TLocateExOptions Options, bool SavePos);
  // The key value in the native form of BufferType; false (Buffer empty)
  // for a null key. Integer keys come clamped to DataType's range, with
  // OutOfRange the side they left it on (-1 below, 1 above, else 0).
  virtual bool VariantToKeyBuffer(const Variant& Value, TBytes& Buffer, bool ConvertStrings,
                                  uint16_t DataType, uint16_t& BufferType, int& OutOfRange);
  static TLocateExOptions LocateOptionsToEx(TLocateOptions Options);
  // Ranges over the sort order. SetRange takes values for the first sort
  // columns; columns without one are not tested.
  void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues,
                bool StartExclusive = false, bool EndExclusive = false);
  void ApplyRange();
  void CancelRange();
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  bool KeyExclusive();
  void SetKeyExclusive(bool Value);

  // Cached updates (core/MemDSCache.cpp).
  virtual void ApplyUpdates();
  virtual void ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds);
  void CommitUpdates();
  void CancelUpdates();
  void RestoreUpdates();
  void RevertRecord();
  TUpdateAction UpdateResult();
  TUpdateRecAction GetDataUpdateResult();
  bool InCacheProcessing() const { return FData && FData->InCacheProcessing(); }
  void CheckCachedUpdates() const;

  // Local master/detail (core/MemDSDetail.cpp): the data set shows only
  // the records whose DetailFields equal the current values of the
  // master's MasterFields (";"-separated names, paired by position), by a
  // filter of its record set; the master's moves refresh it, after
  // DetailDelay milliseconds of quiet when that is not 0 (through a timer
  // of the main thread's message queue).
  TDataSource* MasterSource() { return GetDataSource(); }
  // Raises EDatabaseError SCircularDataLink when Value's data set follows
  // this data set already.
  void SetMasterSource(TDataSource* Value);
  const String& MasterFields() const { return FMasterFields; }
  void SetMasterFields(const String& Value);
  const String& DetailFields() const { return FDetailFields; }
  void SetDetailFields(const String& Value);
  int DetailDelay() const { return FDetailDelay; }
  void SetDetailDelay(int Milliseconds);
  // A source, and both field lists not empty.
  bool HasLocalMasterDetail();
  bool IsMasterActive();
  // The master of this data set changed (Field: the master field that did,
  // nullptr for a move): refreshes the detail when a linked value changed.
  virtual void MasterChanged(TField* Field);
  // HasLocalMasterDetail in this class.
  virtual bool UseLocalMasterDetail();
  // Sets the links from the master's current record; true when one changed
  // (or Field is a linked master field). Raises EDatabaseError
  // SMasterNotMemDataSet for a master of another class and
  // SFieldDescNotFound for a paired field without a descriptor.
  virtual bool InitLocalMDLinks(TField* Field);
  virtual bool UpdateLocalMDLinks(TField* Field);
  // Filters again and goes to the first record (the timer's handler).
  virtual void RefreshDetail();
  // Sets the links again and filters again, keeping the position.
  virtual void RefreshLocalMasterDetail();
  // Installs the local filter on the record set when UseLocalMasterDetail,
  // else removes it.
  void SetMasterDetailFilter();
  // The next name of a ";"-separated list from the 1-based Position,
  // without blanks; empty at the end.
  virtual void ExtractNextFieldName(StringView Names, int& Position, String& Name);
  void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                           std::vector<TField*>& DetailFields) override;
  const std::vector<TLocalMDLink>& LocalMDLinks() const { return FLocalMDLinks; }

  // The record set's item states of a set of update record types.
  static TItemTypes UpdateRecordTypesToItemTypes(TUpdateRecordTypes Value);

protected:
  void BeforeDestruction() override;
  // Whether this class reads field values as the memory data set does
  // (GetFieldData, DataConvert and GetRecord its own) and its DataEvent adds
  // nothing for the events of a move (deCheckBrowseMode, deDataSetChange,
  // deDataSetScroll): its fields may then read values in place where the
  // record set allows (TData::CanReadDirect), and its moves skip the events
  // no one would hear. A class states it for itself, as its own reads or
  // events may differ: a descendant that does not override it answers no.
  virtual bool ReadsAsMemDataSet() const;

  // Record buffers
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  TGetResult GetNextRecordInto(TRecordBuffer Buffer) override;
  int GetRecordSize() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  // Fills Buffer with the current, next or prior record of the record set.
  TGetResult FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck);
  // FetchRecord's work through Data, one of the two kinds of access to the
  // record set that MemDS.cpp defines.
  template <class TAccess>
  TGetResult FetchRecordWith(TAccess Data, TRecordBuffer Buffer, TGetMode GetMode);

  // Cursor
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalRefresh() override;
  void InitRecord(TRecordBuffer Buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  bool GetCanModify() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void DoAfterOpen() override;
  // The master source.
  TDataSource* GetDataSource() override;
  // A new detail record: default expressions, OnNewRecord, then the
  // master's values in the detail fields.
  void DoOnNewRecord() override;

  // Opening and closing the record set (the cursor's part).
  virtual void OpenData();
  virtual void CloseData();
  // Re-executes the record set.
  virtual void ReopenData();

  // Record-set hooks for calculated and lookup values.
  void HandleGetCachedFields();
  void HandleGetCachedBuffer(void* Buffer, void* SourceBuffer);

  // Nested definitions of an object or array descriptor; the next field
  // number.
  int CreateObjectFieldDefs(TObjectType* ObjectType, TFieldDef* ParentDef, int FieldNo);
  // Name, or Name_1, Name_2, ... when a sibling or a definition of the
  // qualified name has it.
  String UniqueChildDefName(TFieldDef* ParentDef, const String& Name);
  void UpdateFieldDefList();
  // Object fields get the names of their descriptors' object types.
  void SetObjectFieldTypeNames(TFields* List);

  // The link to the master's data source (which local master/detail sets).
  TDADetailDataLink* DataLink() const { return FDataLink.get(); }
  int RecInfoOfs() const { return FRecInfoOfs; }
  int BookmarkOfs() const { return FBookmarkOfs; }
  int RecBufSize() const { return FRecBufSize; }
  void SetParentDataSet(TMemDataSet* Value) { FParentDataSet = Value; }
  TMemDataSet* ParentDataSet() const { return FParentDataSet; }

  // Constraints, filters and ranges (core/MemDSEdit.cpp, MemDSLocate.cpp).
  void BuildRecordConstraints();
  void BuildFieldConstraints();
  bool FilterRecordEvent(void* RecBuf);
  bool RangeFilter(void* RecBuf);
  void SetFilterData(const String& Text, TFilterOptions Options);
  void CheckSetKeyMode();
  void ClearKeyBuffer(TRecordBuffer Buffer);
  void SetKeyBuffer(TRecordBuffer Buffer, bool Clear);
  void SetKeyFields(TRecordBuffer Buffer, const std::vector<Variant>& Values);
  void ResetRange();
  bool LocateByFieldNames(const String& KeyFields, const Variant& KeyValues, bool SavePos,
                          TLocateExOptions Options);
  bool LocateByFields(const std::vector<TField*>& KeyFields, const Variant& KeyValues, bool SavePos,
                      TLocateExOptions Options);
  // CancelUpdates and RestoreUpdates: Operation of the record set.
  void ResetCache(void (TData::*Operation)());

  // Set by a data access layer from its options.
  bool FNeedAddRef = false;
  bool FNumberRange = false;
  bool FCacheCalcFields = false;
  bool FCreateCalcFieldDescs = true;
  bool FIsResync = false;
  bool FInInserting = false;
  bool FInEditing = false;
  bool FInDeferredPost = false;
  bool FInSettingDefaultExpressionValues = false;
  bool FDataWasChanged = false;
  bool FDisableResync = false;
  String FIndexFieldNames;               // handed to the record list's sorting once it has one
  TRecordBuffer FFilterBuffer = nullptr; // not owned: the record under evaluation
  TRecordBuffer FRangeCurrentBuffer = nullptr; // not owned: one of the range buffers
  TRecordBuffer FNewCacheRecBuf = nullptr;     // owned while cached updates are applied
  TRecordBuffer FOldCacheRecBuf = nullptr;     // owned while cached updates are applied
  TRecordBuffer FOldDeferredPostBuf = nullptr; // owned by a deferred post
  std::vector<TCalcFieldDescMapping> FCalcFieldsMapping;

private:
  // A native buffer of FRecBufSize zero bytes.
  TRecordBuffer NewRecordBuffer();
  void DisposeRecordBuffer(TRecordBuffer& Buffer);
  void FreeCursorBuffers();
  void HandleParentScroll();
  TFieldDesc* CalcFieldDesc(TField* Field);
  void StoreFieldData(TField* Field, const void* Buffer);
  void CheckData(int Line) const;
  // GetActiveRecBuf for the states and cases its inline part leaves.
  bool GetStateRecBuf(TRecordBuffer& Buffer);
  bool ReadPlanned(TFieldDesc* Desc, TRecordBuffer Record, TField* Field, void* Buffer);

public:
  // How a data field's value is read from the record: rkInPlace copies its
  // Size bytes after the record set's null test, rkText copies 8-bit text
  // of the record as the record set's read does (text kept apart: asks the
  // record set, but may be read in place), rkGetField asks the record
  // set for it, as rkDateTime does for a date-time field's value (which
  // may be read in place through the record-set class's date form),
  // rkGeneral takes every step. Kept for each field number and
  // found again when the field or its descriptor is another.
  enum TReadKind : uint8_t { rkGeneral, rkInPlace, rkText, rkGetField, rkDateTime };
  struct TFieldReadPlan {
    TField* Field = nullptr;
    TFieldDesc* Desc = nullptr;
    TReadKind Kind = rkGeneral;
    uint8_t Size = 0;
    // The field may read its value in place (TDataSet::SetDirectPlace):
    // both this data set (ReadsAsMemDataSet) and the record set
    // (TData::CanReadDirect, which gave Indicator and NullMark) allow it.
    bool Direct = false;
    uint8_t NullMark = 0;
    int Indicator = 0;
  };

private:
  const TFieldReadPlan& NewReadPlan(size_t Index, TField* Field, TFieldDesc* Desc);
  bool ReadOtherwise(TReadKind Kind, TFieldDesc* Desc, TRecordBuffer Record, TField* Field,
                     void* Buffer);
  // Gives the field of Plan its direct place when browsing reads Record.
  void PlaceDirectRead(const TFieldReadPlan& Plan, TRecordBuffer Record);
  std::vector<TFieldReadPlan> FReadPlans;

  std::unique_ptr<TData> FData;
  // FData when it is a TMemData of no record-set class of its own: its
  // steps and the reads after them are TMemData's, which FetchRecord calls
  // without a virtual call. nullptr for any other record set.
  TMemData* FPlainMemData = nullptr;
  bool FDataBorrowed = false; // FData is another object's: released, never freed
  std::unique_ptr<TDataSetService> FDataSetService;
  TObjectPtr<TDADetailDataLink> FDataLink;
  TRecordBuffer FOldRecBuf = nullptr;        // owned, allocated on open
  TRecordBuffer FRangeStartBuffer = nullptr; // owned, allocated on open
  TRecordBuffer FRangeEndBuffer = nullptr;   // owned, allocated on open
  bool FRanged = false;
  bool FCachedUpdates = false;
  bool FLocalUpdate = false;
  bool FLocalConstraints = true;
  TUpdateRecordTypes FUpdateRecordTypes;
  TUpdateRecordEvent FOnUpdateRecord;
  TUpdateErrorEvent FOnUpdateError;
  int FBookmarkOfs = 0;
  int FRecInfoOfs = 0;
  int FRecBufSize = 0;
  TMemDataSet* FParentDataSet = nullptr; // not owned
  // Local master/detail (core/MemDSDetail.cpp).
  bool LocalMDFilter(void* RecBuf);
  // After a change of the source or a field list: the filter set or
  // cleared, and the links set again when in use before or now.
  void MasterDetailChanged(bool WasInUse);
  // Each pair of names of MasterFields and DetailFields, in order, until
  // either list ends.
  void ForEachLinkPair(
      const std::function<void(const String& MasterName, const String& DetailName)>& Visit);
  // Link takes Value in the detail descriptor's form; true when that
  // differs from what it held.
  bool SetLocalMDLink(TLocalMDLink& Link, const Variant& Value, TFieldDesc* DetailDesc);
  void CreateDetailRefreshTimer();
  void DisableDetailRefreshTimer();
  void CopyMasterValue(const String& MasterName, const String& DetailName);
  String FMasterFields;
  String FDetailFields;
  std::vector<TLocalMDLink> FLocalMDLinks;
  int FDetailDelay = 0;
  TCRTimer* FDetailRefreshTimer = nullptr; // owned as a component, made on demand
  // The bookmark bytes of the parent's record this nested data set last
  // showed; empty before the first parent scroll.
  TBytes FLastParentPos;
};

// ---------------------------------------------------------------------------
// Blob stream

// The value of one blob field of the record buffer that fits the data set's
// state when the stream is created, read and written in place through the
// record set's blob operations (UTF-16 text for a wide memo field). Without
// such a buffer the stream is empty and takes nothing. Destroying a stream
// that wrote marks the field modified and reports the change; nothing is
// posted.
class TBlobStream : public TStream {
  RENOVO_CLASS(TBlobStream)
public:
  // Mode bmWrite empties the value at once. Writing modes raise
  // SFieldReadOnly or SNotEditing unless the field is marked modified.
  TBlobStream(TField* Field, TBlobStreamMode Mode);
  ~TBlobStream() override;

  using TStream::Seek;
  // Never negative: 0 at or past the end.
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  // A resulting position outside 0 to 4294967295 raises EStreamError
  // SBlobStreamPosition and keeps the position; one past the end reads
  // nothing.
  int64_t Seek(int64_t Offset, int Origin) override;
  void SetSize(int64_t NewSize) override;
  // Cuts the value at the position.
  void Truncate();

protected:
  int64_t GetSize() override;

private:
  bool FromRollback() const;

  TField* FField;         // not owned
  TFieldDesc* FFieldDesc; // owned by the record set
  TMemDataSet* FDataSet;  // not owned
  TRecordBuffer FBuffer = nullptr;
  TBlobStreamMode FMode;
  bool FOpened = false;
  bool FModified = false;
  bool FWide = false;
  int64_t FPosition = 0;
};

} // namespace renovo
