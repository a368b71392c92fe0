// core/MemData.h - the in-memory record engine: field descriptors, database
// object types with their attribute paths, and the record set (TData) with
// the layout of its record buffers and native access to each field value.
#pragma once

#include "core/BlockManager.h"
#include "core/CRDataTypes.h"
#include "core/CRTypes.h"
#include "core/SharedObjects.h"
#include "rtl/DBTypes.h"
#include "rtl/System.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace renovo {

class TBlob;
class TData;
class TExpressionNode;
class TFieldConstraint;
class TFieldDesc;
class TObjectType;
class TStringHeap;
struct TDataClassDesc;

// A record-set class: TData or a descendant, through its descriptor.
using TRecordSetClass = const TDataClassDesc*;
// A field-descriptor class: TFieldDesc or a descendant created through its
// reference (RENOVO_CLASS_IMPL_CREATABLE).
using TFieldDescClass = TClass;

enum TFieldDescKind : uint8_t {
  fdkData,       // fetched into the record
  fdkCached,     // calculated, kept inside the record data
  fdkCalculated, // calculated, kept in the calculated area after the record
};

// The form of a date value on the caller's side of GetDateFromBuf and
// PutDateToBuf: dfMSecs a double of day number x 86 400 000 + milliseconds
// (day 1 is 0001-01-01), dfDateTime the TDateTime itself, dfTime 32-bit
// milliseconds since midnight, dfDate the 32-bit day number.
enum TDateFormat : uint8_t { dfMSecs, dfDateTime, dfTime, dfDate };

// A set of data-type codes below 256.
using TDataTypeSet = std::bitset<256>;

// ---------------------------------------------------------------------------
// Record-set classes

// What a record-set class answers without an instance: the size and the
// value class of each data-type code, and the date forms. A field
// descriptor asks the class that created it; a provider's record set
// answers for its own codes. Each entry receives the class it was called
// for, so that a base answer reaches that class's overrides (the base
// IsSharedObjectDataType asks the class's own IsBlobDataType). A null entry
// takes the parent class's.
struct TDataClassOps {
  int (*GetBufferSize)(TRecordSetClass Cls, uint16_t DataType, int LengthInChars) = nullptr;
  bool (*IsBlobDataType)(TRecordSetClass Cls, uint16_t DataType) = nullptr;
  bool (*IsObjectDataType)(TRecordSetClass Cls, uint16_t DataType) = nullptr;
  bool (*IsSharedObjectDataType)(TRecordSetClass Cls, uint16_t DataType) = nullptr;
  bool (*IsComplexDataType)(TRecordSetClass Cls, uint16_t DataType) = nullptr;
  void (*GetDateFromBuf)(TRecordSetClass Cls, const void* Buf, void* Date, bool HasParent,
                         TDateFormat Format) = nullptr;
  void (*PutDateToBuf)(TRecordSetClass Cls, void* Buf, const void* Date, bool HasParent,
                       TDateFormat Format) = nullptr;
};

// The class descriptor of TData and its descendants.
struct TDataClassDesc : TClassDesc {
  TDataClassOps Ops;

  int GetBufferSize(uint16_t DataType, int LengthInChars) const;
  bool IsBlobDataType(uint16_t DataType) const;
  bool IsObjectDataType(uint16_t DataType) const;
  bool IsSharedObjectDataType(uint16_t DataType) const;
  bool IsComplexDataType(uint16_t DataType) const;
  void GetDateFromBuf(const void* Buf, void* Date, bool HasParent, TDateFormat Format) const;
  void PutDateToBuf(void* Buf, const void* Date, bool HasParent, TDateFormat Format) const;
};

// Declares the descriptor of a record-set class inside its body, in place of
// RENOVO_CLASS. Pair it with RENOVO_DATA_CLASS_IMPL in the class's .cpp.
#define RENOVO_DATA_CLASS(Cls)                                                                     \
public:                                                                                            \
  static const ::renovo::TDataClassDesc ClassDesc;                                                 \
  static ::renovo::TRecordSetClass StaticClass() {                                                 \
    return &ClassDesc;                                                                             \
  }                                                                                                \
  ::renovo::TClass ClassType() const override;                                                     \
                                                                                                   \
private:

// Factory: nullptr or a function returning a new instance; Ops: a
// TDataClassOps with the entries the class answers differently (designated
// initialisers; the others null).
#define RENOVO_DATA_CLASS_IMPL(Cls, Parent, Factory, Ops)                                          \
  const ::renovo::TDataClassDesc Cls::ClassDesc = {                                                \
      {u"" #Cls, &Parent::ClassDesc, Factory, nullptr}, Ops};                                      \
  ::renovo::TClass Cls::ClassType() const {                                                        \
    return &ClassDesc;                                                                             \
  }

// ---------------------------------------------------------------------------
// Object types

// An attribute of a database object type. Its object type (for an object,
// array, table or reference attribute) is counted; its owner is not.
class TAttribute : public TObject {
  RENOVO_CLASS(TAttribute)
public:
  TAttribute() = default;
  ~TAttribute() override;
  TAttribute(const TAttribute&) = delete;
  TAttribute& operator=(const TAttribute&) = delete;

  const String& Name() const { return FName; }
  void SetName(StringView Value) { FName = Value; }
  String ActualName() const { return GetActualName(); }
  uint16_t DataType() const { return FDataType; }
  void SetDataType(uint16_t Value) { FDataType = Value; }
  uint16_t SubDataType() const { return FSubDataType; }
  void SetSubDataType(uint16_t Value) { FSubDataType = Value; }
  bool Fixed() const { return FFixed; }
  void SetFixed(bool Value) { FFixed = Value; }
  uint16_t Length() const { return FLength; }
  void SetLength(uint16_t Value) { FLength = Value; }
  uint16_t Scale() const { return FScale; }
  void SetScale(uint16_t Value) { FScale = Value; }
  // Bytes of the value as a field (a child descriptor's Size).
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  // Bytes and position of the value inside an instance's native image.
  int32_t DataSize() const { return FDataSize; }
  void SetDataSize(int32_t Value) { FDataSize = Value; }
  int32_t Offset() const { return FOffset; }
  void SetOffset(int32_t Value) { FOffset = Value; }
  int32_t IndicatorOffset() const { return FIndicatorOffset; }
  void SetIndicatorOffset(int32_t Value) { FIndicatorOffset = Value; }
  // 1-based.
  uint16_t AttributeNo() const { return FAttributeNo; }
  void SetAttributeNo(uint16_t Value) { FAttributeNo = Value; }
  TObjectType* ObjectType() const { return FObjectType; }
  // Releases the old type and adds a reference to the new one.
  void SetObjectType(TObjectType* Value);
  TObjectType* Owner() const { return FOwner; }
  void SetOwner(TObjectType* Value) { FOwner = Value; }

  // The name the server knows: Name in the base.
  virtual String GetActualName() const;
  virtual void SetActualName(StringView Value);

protected:
  String FName;
  uint16_t FDataType = 0;
  uint16_t FSubDataType = 0;
  uint16_t FLength = 0;
  uint16_t FScale = 0;
  int32_t FSize = 0;
  int32_t FDataSize = 0;
  int32_t FOffset = 0;
  int32_t FIndicatorOffset = 0;
  uint16_t FAttributeNo = 0;
  TObjectType* FObjectType = nullptr; // counted
  TObjectType* FOwner = nullptr;      // the type whose list owns this attribute
  bool FFixed = false;
};

// One link of a parsed attribute path. Freeing any link frees the whole chain.
class TAttributeChain : public TObject {
  RENOVO_CLASS(TAttributeChain)
public:
  // A new last link after Prev (when given); Index is an element index, or -1.
  TAttributeChain(TAttribute* Attribute, TAttributeChain* Prev, int32_t Index);
  ~TAttributeChain() override;
  TAttributeChain(const TAttributeChain&) = delete;
  TAttributeChain& operator=(const TAttributeChain&) = delete;

  TAttribute* Attribute() const { return FAttribute; }
  int32_t Index() const { return FIndex; }
  TAttributeChain* Prev() const { return FPrev; }
  TAttributeChain* Next() const { return FNext; }
  TAttributeChain* First();
  TAttributeChain* Last();
  // The path from this link on: names joined by ".", an indexed link as
  // "[" index "]" (ADDRESS.CITY, PHONES[2]).
  String AsString() const { return GetAsString(); }
  String GetAsString() const;

private:
  TAttribute* FAttribute; // owned by its object type
  int32_t FIndex;
  TAttributeChain* FPrev = nullptr;
  TAttributeChain* FNext = nullptr;
};

// A database object type: a structure with attributes, or an array or a
// nested table whose element is the attribute "ELEMENT", or a reference.
// Shared by reference counting; a provider fills it from the server's
// description.
class TObjectType : public TSharedObject {
  RENOVO_CLASS(TObjectType)
public:
  TObjectType() = default;

  const String& Name() const { return FName; }
  // dtObject, dtReference, dtArray or dtTable.
  uint16_t DataType() const { return FDataType; }
  // The element count of an array type.
  int32_t Size() const { return FSize; }
  int AttributeCount() const { return FAttributes->Count(); }
  TAttribute* Attributes(int Index) const {
    return static_cast<TAttribute*>(static_cast<TObject*>(FAttributes->Items(Index)));
  }

  // The attribute at the end of the path Name, or nullptr.
  virtual TAttribute* FindAttribute(StringView Name);
  // FindAttribute, else raises EAttributeNotFound SAttributeNotFound.
  TAttribute* GetAttribute(StringView Name);
  // The path parsed into a chain, as its last link; nullptr when it does not
  // resolve. Paths ignore case: ADDRESS.CITY, PHONES[2], PHONES[2].NUMBER.
  std::unique_ptr<TAttributeChain> ParseAttributeChain(StringView Name);
  // The first link of the parsed chain, else raises EAttributeNotFound.
  std::unique_ptr<TAttributeChain> GetAttributeChain(StringView Name);
  // Frees every attribute.
  void ClearAttributes();

protected:
  ~TObjectType() override;
  // Appends an attribute the type now owns and becomes its owner.
  void AddAttribute(TAttribute* Attribute);

  String FName;
  uint16_t FDataType = 0;
  int32_t FSize = 0;
  std::unique_ptr<TCRObjectList> FAttributes = std::make_unique<TCRObjectList>(); // of TAttribute
};

// An instance of an object type. A provider implements the attribute access
// over its native image. The base does not release the object type when it
// goes: a descendant that sets one releases it in its own destructor.
class TDBObject : public TSharedObject {
  RENOVO_CLASS(TDBObject)
public:
  TDBObject() = default;

  bool IsNull() const { return GetIsNull(); }
  TObjectType* ObjectType() const { return FObjectType; }

  // Releases the old type and adds a reference to the new one.
  virtual void SetObjectType(TObjectType* Value);
  virtual bool GetIsNull() const = 0;
  // The value at the attribute path Name in the stored form of its code,
  // whether it is null, and whether AttrBuf is the instance's own memory
  // (true) or a copy the caller frees with Marshal::FreeHGlobal (false).
  // Base: nullptr, blank, native.
  virtual void GetAttributeValue(StringView Name, void*& AttrBuf, bool& IsBlank,
                                 bool& NativeBuffer);
  // Stores a value in the stored form at the path; nullptr sets it null.
  // Base: nothing.
  virtual void SetAttributeValue(StringView Name, const void* ValuePtr);
  // Base: true.
  virtual bool GetAttrIsNull(StringView Name);

protected:
  ~TDBObject() override;

  TObjectType* FObjectType = nullptr; // counted
};

RENOVO_DECLARE_EXCEPTION(EAttributeNotFound, Exception)
RENOVO_DECLARE_EXCEPTION(EFieldNotFound, Exception)

// ---------------------------------------------------------------------------
// Field descriptors

// One column of a record set: its type, its place in the record buffer and
// its relation to other descriptors (an object attribute or array element is
// a child of its object field). The record set's TFieldDescs owns it.
class TFieldDesc : public TObject {
  RENOVO_CLASS(TFieldDesc)
public:
  // For the record-set class that creates it (nullptr: TData).
  explicit TFieldDesc(TRecordSetClass RecordSetClass = nullptr);
  ~TFieldDesc() override;
  TFieldDesc(const TFieldDesc&) = delete;
  TFieldDesc& operator=(const TFieldDesc&) = delete;

  // Copies Name, ActualName, DataType and SubDataType (through their
  // setters, so the derived flags follow this descriptor's class), Length,
  // Scale, Size, Offset, Required and FieldNo; nothing else.
  virtual void Assign(const TFieldDesc& FieldDesc);

  TRecordSetClass RecordSetClass() const { return FRecordSetClass; }
  const String& Name() const { return FName; }
  void SetName(StringView Value) { FName = Value; }
  // The server's name; for a child field the path from its top-level field.
  const String& ActualName() const { return FActualName; }
  void SetActualName(StringView Value) { FActualName = Value; }
  uint16_t DataType() const { return FDataType; }
  // Stores the code, then asks the record-set class whether it is a blob,
  // object, shared-object and complex type.
  virtual void SetDataType(uint16_t Value);
  uint16_t SubDataType() const { return FSubDataType; }
  virtual void SetSubDataType(uint16_t Value);
  // The type of the value after the provider's fetch conversion.
  uint16_t MappedDataType() const { return GetMappedDataType(); }
  virtual uint16_t GetMappedDataType() const;
  uint16_t Length() const { return FLength; }
  void SetLength(uint16_t Value) { FLength = Value; }
  uint16_t Scale() const { return FScale; }
  void SetScale(uint16_t Value) { FScale = Value; }
  // 1-based position in the list; selects the null indicator.
  uint16_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(uint16_t Value) { FFieldNo = Value; }
  // 1-based among calculated fields, or the provider's column number; -1 at
  // creation.
  int32_t ActualFieldNo() const { return FActualFieldNo; }
  void SetActualFieldNo(int32_t Value) { FActualFieldNo = Value; }
  // Bytes of the value in the record buffer, and their position.
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  int32_t Offset() const { return FOffset; }
  void SetOffset(int32_t Value) { FOffset = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool IsKey() const { return FIsKey; }
  void SetIsKey(bool Value) { FIsKey = Value; }
  // Blank-padded text: read with TrimFixedChar rather than TrimVarChar.
  bool Fixed() const { return FFixed; }
  void SetFixed(bool Value) { FFixed = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  TObjectType* ObjectType() const { return FObjectType; }
  // Releases the old type and adds a reference to the new one.
  void SetObjectType(TObjectType* Value);
  TFieldDesc* ParentField() const { return FParentField; }
  // Also sets HasParent.
  void SetParentField(TFieldDesc* Value);
  bool HiddenObject() const { return FHiddenObject; }
  void SetHiddenObject(bool Value) { FHiddenObject = Value; }
  void* Handle() const { return FHandle; }
  void SetHandle(void* Value) { FHandle = Value; }
  TFieldDescKind FieldDescKind() const { return FFieldDescKind; }
  void SetFieldDescKind(TFieldDescKind Value) { FFieldDescKind = Value; }
  bool IsAutoIncrement() const { return FIsAutoIncrement; }
  void SetIsAutoIncrement(bool Value) { FIsAutoIncrement = Value; }
  bool Updateable() const { return FUpdateable; }
  void SetUpdateable(bool Value) { FUpdateable = Value; }
  TFieldConstraint* CustomConstraint() const { return FCustomConstraint; }
  void SetCustomConstraint(TFieldConstraint* Value) { FCustomConstraint = Value; }
  // The scratch mark of duplicate-name detection.
  bool Reserved() const { return FReserved; }
  void SetReserved(bool Value) { FReserved = Value; }

  bool IsBlob() const { return FIsBlob; }
  bool IsObject() const { return FIsObject; }
  bool IsSharedObject() const { return FIsSharedObject; }
  // The value lives outside the record: string heap or shared object.
  bool IsComplex() const { return FIsComplex; }
  bool HasParent() const { return FHasParent; }

protected:
  TRecordSetClass FRecordSetClass;
  uint16_t FDataType = 0;
  uint16_t FSubDataType = 0;
  TObjectType* FObjectType = nullptr; // counted
  TFieldDesc* FParentField = nullptr; // owned by the same list
  bool FUpdateable = true;
  TFieldConstraint* FCustomConstraint = nullptr; // owned by the record set
  String FName;
  String FActualName;
  uint16_t FLength = 0;
  uint16_t FScale = 0;
  uint16_t FFieldNo = 0;
  int32_t FActualFieldNo = -1;
  int32_t FSize = 0;
  int32_t FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FIsKey = false;
  bool FFixed = false;
  bool FHidden = false;
  bool FHiddenObject = false;
  void* FHandle = nullptr; // the provider's
  bool FReserved = false;
  TFieldDescKind FFieldDescKind = fdkData;
  bool FIsAutoIncrement = false;
  bool FIsBlob = false;
  bool FIsObject = false;
  bool FIsSharedObject = false;
  bool FIsComplex = false;
  bool FHasParent = false;

private:
  friend class TData; // sets the class of a descriptor made through its reference
};

// The descriptors of a record set in field order; owns them.
class TFieldDescs : public TCRObjectList {
  RENOVO_CLASS(TFieldDescs)
public:
  TFieldDescs() = default;
  ~TFieldDescs() override;

  // 0-based.
  TFieldDesc* Items(int Index) const {
    return static_cast<TFieldDesc*>(static_cast<TObject*>(TList::Items(Index)));
  }
  // Appends a descriptor the list then owns; returns its index.
  int Add(std::unique_ptr<TFieldDesc> FieldDesc);

  // Names compare case-insensitively in the user's locale. A top-level
  // field named Name wins; then the first child field named Name or the
  // first descriptor whose ActualName is Name. nullptr when none matches.
  TFieldDesc* FindField(StringView Name) const;
  // FindField, else raises EFieldNotFound SFieldDescNotFound.
  TFieldDesc* FieldByName(StringView Name) const;
  // The first descriptor with that ActualFieldNo, or nullptr.
  TFieldDesc* FieldByActualFieldNo(int32_t ActualFieldNo) const;
};

// The comparer of a name sort (TList::Sort) that finds duplicate names: 0
// for the same descriptor; otherwise the locale comparison of the names
// ignoring case; equal names mark both descriptors Reserved and order them
// by FieldNo.
int CompareFieldDescsByName(void* Item1, void* Item2);

// ---------------------------------------------------------------------------
// Record sets

// Options of value comparisons, sorts, locates and filters.
enum TCompareOption : uint8_t {
  coCaseInsensitive, // text without regard to case
  coPartialKey,      // the key matches a value that begins with it
  coPartialCompare,  // the key matches a value that contains it
  coOrdinalCompare,  // text by character codes instead of the locale
  coInvertNullOrder, // nulls after values
};
using TCompareOptions = TSet<TCompareOption, 5>;
// How a sort column compares text.
enum TSortType : uint8_t { stCaseSensitive, stCaseInsensitive, stBinary };
// stCaseInsensitive: coCaseInsensitive; stBinary: coOrdinalCompare.
TCompareOptions GetSortOptions(TSortType SortType);

// The largest fetched blob value a record keeps in the record set's heap
// instead of in a blob object of its own (TData::PutBlobValue).
inline constexpr uint32_t MaxHeapBlobValue = 1024;

// The kind of a cached change: the runtime's update kinds, which a data set
// hands to its events; ukUpdate names ukModify.
using TUpdateRecKind = TUpdateKind;
inline constexpr TUpdateKind ukUpdate = ukModify;
using TUpdateRecKinds = TSet<TUpdateRecKind, 3>;
// The item states a record set shows.
using TItemTypes = TSet<TItemStatus, 4>;

// A position in a record set: the list generation it was taken in, the item
// and the record number (-1 without a current item). Packed, so that it
// takes 8 + SizeOfHandle bytes inside a record buffer.
#pragma pack(push, 1)
struct TRecBookmark {
  int32_t RefreshIteration = 0;
  PItemHeader Item = nullptr;
  int32_t Order = -1;
};
#pragma pack(pop)
static_assert(sizeof(TRecBookmark) == 8 + SizeOfHandle);
#if RENOVO_WIN32_I686
static_assert(sizeof(TRecBookmark) == 12 && offsetof(TRecBookmark, Item) == 4 &&
              offsetof(TRecBookmark, Order) == 8);
#endif

using TOnModifyRecord = std::function<void()>;
using TOnApplyRecord =
    std::function<void(TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem)>;
using TOnFieldsChanged = std::function<void()>;
// True when the record at RecBuf is to be shown.
using TFilterFunc = std::function<bool(void* RecBuf)>;
using TOnGetCachedFields = std::function<void()>;
using TOnGetCachedBuffer = std::function<void(void* Buffer, void* Source)>;

// The record set: owns the field descriptors and the string heap, derives
// the record layout from the descriptors and reads and writes field values
// in record buffers. A provider's record set derives from it and overrides
// the contract: the Internal* steps of prepare, open and close,
// CreateFieldDescs, and the record operations (GetRecord to DeleteRecord,
// which raise EAbstractError in the base).
//
// Lifecycle: unprepared -> (Prepare) prepared -> (Open) active -> (Close)
// inactive -> (UnPrepare) unprepared; Open needs no Prepare. With
// AutoInitFields the descriptors are built while opening and dropped by
// Close (unless prepared) and UnPrepare; without it the owner manages them.
// A failed Open leaves the record set inactive, its data freed and, with
// AutoInitFields when not prepared, no descriptors; InternalOpen undoes its
// own work before it lets an error out. Close always ends inactive; the
// provider's close error reaches the caller after the clean-up.
//
// The destructor frees the descriptors without notifying anyone and can no
// longer reach a descendant's overrides: a descendant that holds resources
// calls CloseOnDestroy in its own destructor.
//
// Record buffer: the data area (every top-level descriptor that is not
// fdkCalculated, at its Offset, taking its Size bytes; dtWStr at an even
// offset), one null-indicator byte per descriptor (1 null, 0 a value), and
// one pad byte when that makes RecordSize odd. Buffers that hold calculated
// values go on with the calculated area: the fdkCalculated values, one
// indicator byte each, and a pad byte to an even CalcRecordSize. Heap
// strings, blobs, Variant and object values are pointers or handles of
// SizeOfHandle bytes in the data area. One thread.
class TData : public TObject {
  RENOVO_DATA_CLASS(TData)
public:
  TData();
  ~TData() override;
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  TRecordSetClass DataClass() const { return static_cast<TRecordSetClass>(ClassType()); }

  // Lifecycle.
  bool Active() const { return FActive; }
  bool Prepared() const { return FPrepared; }
  // InternalPrepare, then Prepared.
  virtual void Prepare();
  // When prepared: not prepared, the descriptors cleared (AutoInitFields),
  // InternalUnPrepare.
  virtual void UnPrepare();
  // Nothing when active. InitData, InternalOpen(false), then Active.
  void Open();
  void Close();
  // True in the base: a reopen describes the fields again.
  virtual bool IsFullReopen();
  // Close, then Open.
  virtual void Reopen();
  // Steps a provider supplies; nothing in the base. InternalOpen executes,
  // describes (InitFields unless DisableInitFields) and fetches, and leaves
  // nothing behind when it fails.
  virtual void InternalPrepare();
  virtual void InternalUnPrepare();
  virtual void InternalOpen(bool DisableInitFields);
  virtual void InternalClose();
  // Empties the data: BOF and EOF, no records. Descendants empty their
  // record storage too.
  virtual void InitData();
  // InitData in the base; descendants release every record first.
  virtual void FreeData();
  // Makes the record's values fully present before they are read, edited
  // or deleted (lazily fetched values); Field nullptr asks for all. Nothing
  // in the base.
  virtual void CheckFetched(void* RecBuf, TFieldDesc* Field);
  // False in the base; true when the result columns depend on parameters.
  virtual bool FieldListDependsOnParams();

  // Descriptors. InitFields: InternalInitFieldDescs, the layout, then
  // OnFieldsChanged. With AutoInitFields a failure leaves no descriptors.
  virtual void InitFields();
  // InitFields; for an owner that needs descriptors without opening.
  virtual void ExplicitInitFields();
  // Frees the descriptors, resets the layout, then OnFieldsChanged.
  virtual void ClearFields();
  // With AutoInitFields: the descriptors cleared (OnFieldsChanged held
  // back), CreateFieldDescs, OnGetCachedFields, duplicate names made unique
  // (ID, ID_1, ID_2, an empty name _0). Always: HasBlobFields and
  // HasComplexFields recomputed.
  virtual void InternalInitFieldDescs();
  // The provider appends the descriptors of its result set; nothing in the
  // base.
  virtual void CreateFieldDescs();
  bool AutoInitFields() const { return FAutoInitFields; }
  void SetAutoInitFields(bool Value) { FAutoInitFields = Value; }

  // Navigation and counting.
  bool Bof() const { return GetBOF(); }
  bool Eof() const { return GetEOF(); }
  void SetEof(bool Value) { FEOF = Value; }
  int RecordCount() const { return GetRecordCount(); }
  int RecordNo() const { return GetRecordNo(); }
  virtual bool GetEOF() const;
  virtual bool GetBOF() const;
  virtual int GetRecordCount() const;
  // -1 in the base: no numbering.
  virtual int GetRecordNo() const;
  virtual void SetRecordNo(int Value);
  virtual void SetToBegin();
  virtual void SetToEnd();

  // Records. The base raises EAbstractError for each of these eight.
  // Copies the current record into RecBuf.
  virtual void GetRecord(void* RecBuf);
  // Moves to the next (previous) visible record and copies it; sets Eof
  // (Bof) at the end.
  virtual void GetNextRecord(void* RecBuf);
  virtual void GetPriorRecord(void* RecBuf);
  // Overwrites the current record with RecBuf.
  virtual void PutRecord(void* RecBuf);
  // Adds RecBuf as a new last record, or before the current record.
  virtual void AppendRecord(void* RecBuf);
  virtual void InsertRecord(void* RecBuf);
  // Stores the edited record (with cached-update bookkeeping).
  virtual void UpdateRecord(void* RecBuf);
  virtual void DeleteRecord();
  // Gives the stored record copies of the edit buffer's complex values
  // (blobs excepted), independent of RecBuf.
  virtual void EditRecord(void* RecBuf);
  // Stores RecBuf (UpdateRecord), commits its blobs and releases the complex
  // values of the record it replaced. A failed UpdateRecord releases
  // nothing.
  virtual void PostRecord(void* RecBuf);
  // Cancels RecBuf's blobs and releases its other complex values.
  virtual void CancelRecord(void* RecBuf);
  // Appends a record with every field null.
  void AppendBlankRecord();
  // Reference counting of records by descendants; nothing in the base.
  virtual void AddRef(void* RecBuf);
  virtual void ReleaseRef(void* RecBuf, bool IsResync, bool WithBlob);

  // Bookmarks. A null bookmark is "not given"; an Order of -1 names no record.
  virtual void GetBookmark(TRecBookmark* Bookmark);
  virtual void SetToBookmark(const TRecBookmark* Bookmark);
  virtual bool BookmarkValid(const TRecBookmark* Bookmark);
  // -1, 0 or 1 by Order; a missing bookmark sorts after a given one.
  virtual int CompareBookmarks(const TRecBookmark* Bookmark1, const TRecBookmark* Bookmark2);
  virtual bool NeedGetRecordAfterGotoBookmark();

  // Cached updates: the base keeps no cache.
  bool CachedUpdates() const { return FCachedUpdates; }
  // A change cancels pending updates when the mode was on, then shows the
  // unmodified, updated and appended items.
  void SetCachedUpdates(bool Value);
  bool LocalUpdate() const { return FLocalUpdate; }
  void SetLocalUpdate(bool Value) { FLocalUpdate = Value; }
  bool InCacheProcessing() const { return FInCacheProcessing; }
  // Switched off while an update-error handler runs, so the handler may
  // move or edit the data set.
  void SetInCacheProcessing(bool Value) {
    FInCacheProcessing = Value;
    RenewReadStamp();
  }
  // A value that changes whenever the layout of the records or the reading
  // of their values may have changed, unique among all record sets; 0 while
  // the record set is closed or applies cached updates (the memory data set
  // then reads other buffers). What a reader keeps about where values lie
  // holds while the stamp it kept with it stays.
  const uint32_t& ReadStamp() const { return FReadStamp; }
  void RenewReadStamp();
  // Where a data field's indicator byte lies in a record (IndicatorPtr).
  int IndicatorOffset(const TFieldDesc* Field) const;
  // Direct reads (the memory data set's fields reading values in place):
  // whether a reader may take the value of a data field of fixed width, of
  // 8-bit text or a date-time from a record itself instead of through
  // GetNull and GetField without conversion: the value asks those only when
  // the byte at *Indicator equals *NullMark, and else is the bytes at the
  // field's offset (text, neither converted nor trimmed, there or at the
  // address kept there; a date-time through the class's GetDateFromBuf).
  // The answer holds while ReadStamp stays. A class states it
  // for itself, as its own reads of values may differ (TData: none; a
  // descendant that does not override it: none); an override renews the
  // stamp wherever its own state changes the answer or the places.
  virtual bool CanReadDirect(const TFieldDesc* Field, int& Indicator, uint8_t& NullMark);
  void* NewCacheRecBuf() const { return FNewCacheRecBuf; }
  void* OldCacheRecBuf() const { return FOldCacheRecBuf; }
  bool UpdatesPending() const { return GetUpdatesPending(); }
  virtual bool GetUpdatesPending() const;
  virtual TItemStatus GetUpdateStatus();
  virtual TUpdateRecAction GetUpdateResult();
  virtual bool HasUpdatedOrDeletedRecords();
  virtual void SetCacheRecBuf(void* NewBuf, void* OldBuf);
  virtual void ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds);
  virtual void CommitUpdates();
  virtual void CancelUpdates();
  virtual void RestoreUpdates();
  virtual void RevertRecord();
  // Fires OnApplyRecord with the same arguments.
  virtual void ApplyRecord(TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem);
  virtual void GetOldRecord(void* RecBuf);
  // Descendants evaluate the filter again; nothing in the base.
  virtual void FilterUpdated();
  void DoAfterApplyUpdates();

  // Filtering.
  const TFilterFunc& FilterFunc() const { return FFilterFunc; }
  void SetFilterFunc(TFilterFunc Value) { FFilterFunc = std::move(Value); }
  const TFilterFunc& FilterMDFunc() const { return FFilterMDFunc; }
  void SetFilterMDFunc(TFilterFunc Value) { FFilterMDFunc = std::move(Value); }
  const TFilterFunc& FilterRangeFunc() const { return FFilterRangeFunc; }
  void SetFilterRangeFunc(TFilterFunc Value) { FFilterRangeFunc = std::move(Value); }
  bool FilterCaseInsensitive() const { return FFilterCaseInsensitive; }
  void SetFilterCaseInsensitive(bool Value) { FFilterCaseInsensitive = Value; }
  bool FilterNoPartialCompare() const { return FFilterNoPartialCompare; }
  void SetFilterNoPartialCompare(bool Value) { FFilterNoPartialCompare = Value; }
  const TItemTypes& FilterItemTypes() const { return FFilterItemTypes; }
  // Stores the set; descendants filter again while active.
  virtual void SetFilterItemTypes(const TItemTypes& Value);
  bool FilterUseRollBack() const { return FFilterUseRollBack; }
  // The record that filter and constraint evaluation reads.
  void* FilterRecBuf() const { return FFilterRecBuf; }
  void SetFilterRecBuf(void* Value) { FFilterRecBuf = Value; }
  // Cached updates, a filter callback, a filter expression or a
  // master/detail callback.
  bool IsFiltered() const;
  // The filter's text; setting it while active parses it (its errors reach
  // the caller), and Open parses it otherwise.
  String FilterText() const { return GetFilterText(); }
  String GetFilterText() const;
  virtual void SetFilterText(StringView Value);
  // The filter's tree, or nullptr.
  TExpressionNode* FilterExpression() const;
  // Record constraints (TConstraint) and field constraints
  // (TFieldConstraint), owned.
  TCRObjectList* Constraints() const { return FConstraints.get(); }
  TCRObjectList* FieldConstraints() const { return FFieldConstraints.get(); }
  // Evaluates a tree against FilterRecBuf; ConstraintField's value is taken
  // from ValuePtr when both are given: the value about to be written, in
  // its code's stored form (a heap code's in-record form).
  bool Eval(TExpressionNode* Node, TFieldDesc* ConstraintField = nullptr, void* ValuePtr = nullptr);
  // Raises the constraint's message when its tree is false for RecBuf with
  // Field's new value at ValuePtr.
  void CheckConstraint(TFieldDesc* Field, void* RecBuf, void* ValuePtr,
                       TFieldConstraint* FieldConstraint);
  // Raises the message of the first constraint of Constraints (TConstraint
  // items) whose tree is false for RecBuf.
  void CheckConstraints(void* RecBuf, TCRObjectList* Constraints);

  // Events.
  const TOnModifyRecord& OnAppend() const { return FOnAppend; }
  void SetOnAppend(TOnModifyRecord Value) { FOnAppend = std::move(Value); }
  const TOnModifyRecord& OnDelete() const { return FOnDelete; }
  void SetOnDelete(TOnModifyRecord Value) { FOnDelete = std::move(Value); }
  const TOnModifyRecord& OnUpdate() const { return FOnUpdate; }
  void SetOnUpdate(TOnModifyRecord Value) { FOnUpdate = std::move(Value); }
  const TOnApplyRecord& OnApplyRecord() const { return FOnApplyRecord; }
  void SetOnApplyRecord(TOnApplyRecord Value) { FOnApplyRecord = std::move(Value); }
  const TOnModifyRecord& OnCacheChanged() const { return FOnCacheChanged; }
  void SetOnCacheChanged(TOnModifyRecord Value) { FOnCacheChanged = std::move(Value); }
  const TOnModifyRecord& OnCacheApplied() const { return FOnCacheApplied; }
  void SetOnCacheApplied(TOnModifyRecord Value) { FOnCacheApplied = std::move(Value); }
  const TOnModifyRecord& OnCacheCanceled() const { return FOnCacheCanceled; }
  void SetOnCacheCanceled(TOnModifyRecord Value) { FOnCacheCanceled = std::move(Value); }
  const TOnModifyRecord& AfterApplyUpdates() const { return FAfterApplyUpdates; }
  void SetAfterApplyUpdates(TOnModifyRecord Value) { FAfterApplyUpdates = std::move(Value); }
  const TOnFieldsChanged& OnFieldsChanged() const { return FOnFieldsChanged; }
  void SetOnFieldsChanged(TOnFieldsChanged Value) { FOnFieldsChanged = std::move(Value); }
  const TOnGetCachedFields& OnGetCachedFields() const { return FOnGetCachedFields; }
  void SetOnGetCachedFields(TOnGetCachedFields Value) { FOnGetCachedFields = std::move(Value); }
  const TOnGetCachedBuffer& OnGetCachedBuffer() const { return FOnGetCachedBuffer; }
  void SetOnGetCachedBuffer(TOnGetCachedBuffer Value) { FOnGetCachedBuffer = std::move(Value); }
  // Fire their event when it is assigned.
  virtual void DoOnAppend();
  virtual void DoOnDelete();
  virtual void DoOnUpdate();
  virtual void DoOnCacheChanged();
  virtual void DoOnCacheApplied();
  virtual void DoOnCacheCanceled();

  TFieldDescs* Fields() const { return FFields.get(); }
  int DataSize() const { return FDataSize; }
  int RecordSize() const { return FRecordSize; }
  int CalcDataSize() const { return FCalcDataSize; }
  int CalcRecordSize() const { return FCalcRecordSize; }
  TStringHeap* StringHeap() const { return FStringHeap.get(); }
  bool HasBlobFields() const { return FHasBlobFields; }
  bool HasComplexFields() const { return FHasComplexFields; }
  bool TrimFixedChar() const { return FTrimFixedChar; }
  virtual void SetTrimFixedChar(bool Value);
  bool TrimVarChar() const { return FTrimVarChar; }
  virtual void SetTrimVarChar(bool Value);
  bool SetEmptyStrToNull() const { return FSetEmptyStrToNull; }
  void SetSetEmptyStrToNull(bool Value) { FSetEmptyStrToNull = Value; }
  bool RequireEmptyStrToNull() const { return FRequireEmptyStrToNull; }
  bool SparseArrays() const { return FSparseArrays; }
  void SetSparseArrays(bool Value) { FSparseArrays = Value; }

  // Base class operations (TDataClassOps); call them through a class,
  // DataClass()->IsBlobDataType(...), to reach a provider's answers.
  // Bytes of a value (DataTypeBufferSize); codes 5 and 6 raise.
  static int GetBufferSize(TRecordSetClass Cls, uint16_t DataType, int LengthInChars);
  // dtBlob, dtMemo and dtWideMemo.
  static bool IsBlobDataType(TRecordSetClass Cls, uint16_t DataType);
  // None in the base.
  static bool IsObjectDataType(TRecordSetClass Cls, uint16_t DataType);
  // A blob or object type of Cls.
  static bool IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType);
  // dtExtAStr, dtExtWStr, dtExtVarBytes, dtVariant, or a shared-object type of Cls.
  static bool IsComplexDataType(TRecordSetClass Cls, uint16_t DataType);
  // Between the stored TDateTime at Buf and the Format form at Date. dfMSecs
  // into the record rounds to whole milliseconds; an invalid time stamp
  // raises EConvertError.
  static void GetDateFromBuf(TRecordSetClass Cls, const void* Buf, void* Date, bool HasParent,
                             TDateFormat Format);
  static void PutDateToBuf(TRecordSetClass Cls, void* Buf, const void* Date, bool HasParent,
                           TDateFormat Format);

  // Descriptors.
  virtual TFieldDescClass GetFieldDescType();
  // A new descriptor of GetFieldDescType for this record set's class, for
  // the caller to fill and append to Fields.
  std::unique_ptr<TFieldDesc> CreateFieldDesc();
  TFieldDesc* FindField(StringView Name) const { return FFields->FindField(Name); }
  TFieldDesc* FieldByName(StringView Name) const { return FFields->FieldByName(Name); }

  // Layout: offsets, DataSize and RecordSize of the data area, then the
  // calculated area's offsets, ActualFieldNo, CalcDataSize and
  // CalcRecordSize. A descriptor of code 5 or 6 raises EInvalidDataType.
  virtual void InitRecordSize();
  void InitCalcDataSize();
  virtual int GetIndicatorItemSize();
  virtual int GetIndicatorSize();
  // Set and return HasBlobFields and HasComplexFields from the descriptors.
  bool CheckHasBlobFields();
  bool CheckHasComplexFields();
  // Some descriptor has a code in FieldTypes.
  bool HasFields(const TDataTypeSet& FieldTypes) const;
  // Same code, the same Length for dtBytes, and Field1 not a blob.
  bool IsEqualDataType(const TFieldDesc* Field1, const TFieldDesc* Field2) const;

  // Record buffers of RecordSize bytes (native memory).
  void AllocRecBuf(void*& RecBuf);
  void FreeRecBuf(void* RecBuf);
  // Zero-fills RecordSize bytes and marks every field null. RecBuf covers
  // the calculated area when there are calculated fields.
  virtual void InitRecord(void* RecBuf);

  // Null indicators. A blob field whose blob holds data is not null (and its
  // indicator is cleared on the way); setting a blob field null clears the
  // blob. A child field asks its parent object.
  virtual bool GetNull(TFieldDesc* Field, void* RecBuf);
  virtual void SetNull(TFieldDesc* Field, void* RecBuf, bool Value);
  bool GetNullByBlob(TFieldDesc* Field, void* RecBuf);
  // Changed-field tracking of a provider; false and nothing in the base.
  virtual bool GetChanged(TFieldDesc* Field, void* RecBuf);
  virtual void SetChanged(TFieldDesc* Field, void* RecBuf, bool Value);

  // Native read of a field into Dest in the form its code's field expects:
  // text zero-terminated (at most Length characters), dates as TDateFormat
  // (dtDate dfDate, dtTime dfTime, dtDateTime dfMSecs), a Variant for
  // dtVariant, the handle for blobs and objects. Dest nullptr only asks for
  // IsBlank. Trailing blanks of text become zeros with TrimFixedChar or
  // TrimVarChar. The memory data set reads numbers and booleans stored in
  // the record as this does, without the call (as sorts and searches read
  // integers in place), and 8-bit text stored in the record (dtAStr) when
  // neither NeedConvertEOL nor trimming applies: a descendant that stores
  // them otherwise changes those readers too.
  virtual void GetField(TFieldDesc* Field, void* RecBuf, void* Dest, bool NeedConvert,
                        bool& IsBlank);
  // Copies one value out of its buffer (no null test, no trimming).
  virtual void GetFieldData(TFieldDesc* Field, void* FieldBuf, void* Dest, bool NeedConvert);
  // Where a value lies: the parent object's buffer for a child field (free
  // it with Marshal::FreeHGlobal when NativeBuffer is false), else RecBuf +
  // Offset.
  void* GetFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType, bool& IsBlank,
                    bool& NativeBuffer);
  // As GetFieldBuf, with Length, HasParent and Fixed; a provider returns the
  // value in its mapped type here.
  virtual void* GetMappedFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType,
                                  uint16_t& FieldLength, bool& HasParent, bool& IsFixed,
                                  bool& IsBlank, bool& NativeBuffer);
  // Native write of the value at Source (in the form GetField delivers);
  // nullptr sets the field null. With SetEmptyStrToNull or
  // RequireEmptyStrToNull an empty text is stored as null. A child field
  // goes to its parent object. A dtVariant Source is left Unassigned.
  virtual void PutField(TFieldDesc* Field, void* RecBuf, void* Source, bool NeedConvert,
                        bool IsDatabaseValue);
  // Stores one value into its buffer. A dtFloat value that is not from the
  // database is rounded to the field's Scale. A dtVarBytes count above
  // Length raises EDatabaseError.
  virtual void PutFieldData(TFieldDesc* Field, void* FieldBuf, void* Source, bool NeedConvert,
                            bool IsDatabaseValue);
  // False in the base: text values keep their line ends on read.
  virtual bool NeedConvertEOL();

  // Complex values. The plural forms visit every complex top-level field
  // that is not fdkCalculated, blob fields only WithBlob, and do nothing
  // without complex fields.
  void CreateComplexFields(void* RecBuf, bool WithBlob);
  // Heap strings nil; a new TCompressedBlob (rollback enabled) for a blob
  // field; a new TVariantObject for dtVariant; nothing for provider objects.
  virtual void CreateComplexField(void* RecBuf, TFieldDesc* Field);
  // One more reference to each value; an empty object slot gets a new object
  // with CreateBlob.
  void AddRefComplexFields(void* RecBuf, bool CreateBlob);
  void FreeComplexFields(void* RecBuf, bool WithBlob);
  // Drops the record's reference to a heap string, blob or Variant object
  // and clears the slot, so that a second free of the same record drops
  // nothing. Nothing for other codes.
  virtual void FreeComplexField(void* RecBuf, TFieldDesc* Field);
  void CopyComplexFields(void* Source, void* Dest, bool WithBlob);
  // Dest gets its own copy of a heap string and of a Variant value; blobs
  // and provider objects are not copied here.
  virtual void CopyComplexField(void* Source, void* Dest, TFieldDesc* Field);

  // The shared object whose handle the slot at Buffer holds; nullptr for 0.
  static TSharedObject* GetObjectFromBuf(const void* Buffer);
  // The object a field's slot holds.
  TSharedObject* GetFieldObject(TFieldDesc* Field, void* RecBuf);
  // The blob of a blob field; raises EDatabaseError SFieldIsNotBlob for
  // another field.
  TBlob* GetBlob(TFieldDesc* Field, void* RecBuf);
  // Stores Blob's handle in the slot of a blob field (no reference added).
  // A value kept in the heap (PutBlobValue) that the slot held loses the
  // slot's hold on the heap buffer; a reference its blob has for the slot
  // stays for the caller to drop, as with any other handle.
  void SetBlob(TFieldDesc* Field, void* RecBuf, TBlob* Blob);
  // Stores a fetched value in a blob field whose slot holds nothing yet (the
  // record's complex fields made without blobs); a handle the slot holds is
  // freed first. A value of at most MaxHeapBlobValue bytes stays in the
  // record set's heap, one small buffer per record, and its blob is made
  // the first time anyone asks for the field's object (every record sharing
  // the value then shares that blob): a fetch makes no blob object per
  // record. A larger value goes into a blob made by CreateComplexField at
  // once. Either way the blob holds the value as fetched, with no rollback
  // copy. Data may be nullptr for Size 0 (a null or empty value: the blob
  // holds nothing). The blob made later is the base's (a TCompressedBlob
  // with rollback enabled): only for record sets whose blob fields hold the
  // base's blobs.
  void PutBlobValue(TFieldDesc* Field, void* RecBuf, const void* Data, uint32_t Size);

  // Child fields: attributes and elements of an object field, reached
  // through the object its top-level field holds, by a path (STREET.NAME,
  // ARR[1]).
  void GetChildFieldPath(TFieldDesc* Field, TFieldDesc*& TopField, String& Path);
  virtual void GetChildField(TFieldDesc* Field, void* RecBuf, void*& Buffer, bool& IsBlank,
                             bool& NativeBuffer);
  void PutChildField(TFieldDesc* Field, void* RecBuf, const void* ValuePtr);
  virtual bool GetChildFieldIsNull(TFieldDesc* Field, void* RecBuf);
  // Appends child descriptors for the attributes of ObjectType under Parent:
  // one per attribute of an object or table type, ItemCount (at most 100,
  // one with SparseArrays) element descriptors of an array type, expanding
  // nested object and array attributes.
  void CreateObjectFields(TObjectType* ObjectType, TFieldDesc* Parent);
  // "[" ItemIndex "]".
  virtual void GetArrayFieldName(TObjectType* ObjectType, int ItemIndex, String& Name);

  // Values as Variants. The stored value at DataBuf by code: text as 8-bit
  // (codes 1, 2, 38) or wide strings, trimmed by TrimFixedChar (IsFixed) or
  // TrimVarChar; numbers, dates, FMTBcd and SQL time stamps in their own
  // kinds; byte strings as byte arrays; blobs as Null, a byte array or text,
  // read from the rollback copy with UseRollback; a copy of a dtVariant's
  // value. Other codes raise EConvertError SCannotConvertType with the code.
  virtual void GetDataAsVariant(void* DataBuf, uint16_t DataType, uint16_t SubDataType,
                                uint16_t FieldLength, bool HasParent, bool IsFixed, Variant& Value,
                                bool UseRollback);
  // Null for a null field (or a child without its object).
  virtual void GetFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value,
                                 bool UseRollback = false);
  // Through GetMappedFieldBuf. FlatRecBuf: RecBuf is the field's value
  // itself in its stored form, with the value in place of a heap pointer
  // (dtExtAStr read as dtAStr, dtExtWStr as dtWStr, dtExtVarBytes as
  // dtVarBytes); no offset and no null indicator are read.
  virtual void GetMappedFieldAsVariant(TFieldDesc* Field, void* RecBuf, Variant& Value,
                                       bool UseRollback = false, bool FlatRecBuf = false);
  // Stores Value at DataBuf in the stored form of DataType (DataSize bytes;
  // Len the declared length; Scale rounds floats that are not database
  // values). An unsuitable Variant raises EConvertError SCannotConvertType,
  // text that does not parse its kind's EConvertError, a value out of the
  // code's range EVariantOverflowError; a byte string that is no byte
  // array, or longer than Len, fails the assertion SInvalidVType or
  // SInvalidDataSize. Nothing is stored on failure.
  virtual void PutDataAsVariant(void* DataBuf, uint16_t DataType, int DataSize, uint16_t Len,
                                uint16_t Scale, bool HasParent, const Variant& Value,
                                bool IsDatabaseValue);
  // Null or Unassigned sets the field null; any other value is stored and
  // the field set not null. Both mark it changed. A child field's value is
  // converted apart and handed to its parent object (PutChildField).
  virtual void PutFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                                 bool IsDatabaseValue = false);

  // Comparison: -1, 0 or 1 with the sign of the value (or first record)
  // minus the field (or second record). Text compares in the user's locale
  // (string sort) unless coOrdinalCompare; floats and date-times within the
  // process-wide tolerances.
  // One field of two records; nulls first (last with coInvertNullOrder).
  // Mapped takes the first value through GetMappedFieldBuf.
  int CompareFields(void* RecBuf1, void* RecBuf2, TFieldDesc* FieldDesc,
                    const TCompareOptions& Options, bool Mapped = false);
  // A value of code ValueType in its stored form against the field in
  // RecBuf; null indicators are not looked at.
  int CompareFieldValue(void* ValuePtr, uint16_t ValueType, TFieldDesc* FieldDesc, void* RecBuf,
                        const TCompareOptions& Options, bool Mapped = false);
  // The typed comparison; a provider adds its own codes and calls the base.
  // A text value against a field of another kind compares with the field's
  // text; byte strings against a field of no byte kind, or a field kind
  // with no text, raise EConvertError SCannotConvertType.
  virtual int InternalCompareFieldValue(void* ValuePtr, uint16_t ValueType, void* FieldBuf,
                                        uint16_t FieldDataType, uint16_t FieldLength,
                                        bool HasParent, bool IsFixed,
                                        const TCompareOptions& Options);
  virtual int CompareAnsiPChar(const char* S1, const char* S2, const TCompareOptions& Options);
  virtual int CompareAnsiStr(const AnsiString& S1, const AnsiString& S2,
                             const TCompareOptions& Options);
  // The first Length(S1) characters of S2 against S1.
  virtual int CompareWideStrPrefix(const String& S1, const String& S2,
                                   const TCompareOptions& Options);
  virtual int CompareWideStr(const String& S1, const String& S2, const TCompareOptions& Options);
  // Key-aware: coPartialCompare gives 0 when S1 occurs in S2, else 1;
  // coPartialKey gives 1 when S2 is shorter than the key, else compares the
  // key with S2's start (the 8-bit form takes S2's length for an empty key).
  virtual int CompareAnsiStrEx(const AnsiString& S1, const AnsiString& S2,
                               const TCompareOptions& Options);
  virtual int CompareWideStrEx(const String& S1, const String& S2, const TCompareOptions& Options);
  // Byte strings, bytes unsigned; the partial options as for text, at any
  // offset for coPartialCompare; otherwise a longer string with an equal
  // start is greater.
  static int CompareBinary(const void* Buf1, int Len1, const TCompareOptions& Options, int Len2,
                           const void* Buf2);

  // Blob access. Positions, counts and sizes are bytes of the caller's
  // width: TrueUnicode UTF-16 text, otherwise 8-bit text or raw bytes. When
  // the widths differ the text is converted through the process ANSI code
  // page and positions translated (a position inside a character raises
  // EBlobError SInvalidBlobPosition). The field forms take the blob of a
  // blob field and raise EDatabaseError SFieldIsNotBlob for another.
  // Reads Count bytes (0: to the end) from Position; returns the bytes
  // delivered. FromRollback reads the value before the current edit.
  static uint32_t ReadBlob(TBlob* Blob, uint32_t Position, uint32_t Count, void* Dest,
                           bool FromRollback, bool TrueUnicode);
  uint32_t ReadBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count, void* Dest,
                    bool FromRollback, bool TrueUnicode);
  // Enables the blob's rollback, then writes. The field form sets the field
  // not null.
  static void WriteBlob(TBlob* Blob, uint32_t Position, uint32_t Count, const void* Source,
                        bool TrueUnicode);
  void WriteBlob(TFieldDesc* Field, void* RecBuf, uint32_t Position, uint32_t Count,
                 const void* Source, bool TrueUnicode);
  // Enables rollback and truncates; returns the size in the blob's width.
  // The field form sets the field null when that size is 0.
  static uint32_t TruncateBlob(TBlob* Blob, uint32_t Size, bool TrueUnicode);
  uint32_t TruncateBlob(TFieldDesc* Field, void* RecBuf, uint32_t Size, bool TrueUnicode);
  // The field form gives 0 for a null field.
  static uint32_t GetBlobSize(TBlob* Blob, bool FromRollback, bool TrueUnicode);
  uint32_t GetBlobSize(TFieldDesc* Field, void* RecBuf, bool FromRollback, bool TrueUnicode);
  // Grows with zero bytes or truncates; the current size for the
  // comparison is read from the rollback copy with FromRollback. The field
  // form sets the field not null first.
  static void SetBlobSize(TBlob* Blob, uint32_t NewSize, bool FromRollback, bool TrueUnicode);
  void SetBlobSize(TFieldDesc* Field, void* RecBuf, uint32_t NewSize, bool FromRollback,
                   bool TrueUnicode);

protected:
  // Where a data field's (or a calculated field's) indicator byte lies.
  uint8_t* IndicatorPtr(TFieldDesc* Field, void* RecBuf) const;
  // Close for a descendant's destructor: no event fires, and a failure of
  // the provider's close is discarded.
  void CloseOnDestroy() noexcept;

  bool FActive = false;
  bool FPrepared = false;
  bool FCachedUpdates = false;
  bool FLocalUpdate = false;
  bool FInCacheProcessing = false;
  uint32_t FReadStamp = 0;
  void* FNewCacheRecBuf = nullptr; // the owner's
  void* FOldCacheRecBuf = nullptr; // the owner's
  TOnModifyRecord FOnAppend;
  TOnModifyRecord FOnDelete;
  TOnModifyRecord FOnUpdate;
  TOnApplyRecord FOnApplyRecord;
  TOnModifyRecord FOnCacheChanged;
  TOnModifyRecord FOnCacheApplied;
  TOnModifyRecord FOnCacheCanceled;
  TOnModifyRecord FAfterApplyUpdates;
  bool FAutoInitFields = true;
  TOnFieldsChanged FOnFieldsChanged;
  TFilterFunc FFilterFunc;
  TFilterFunc FFilterMDFunc;
  TFilterFunc FFilterRangeFunc;
  bool FFilterCaseInsensitive = false;
  bool FFilterNoPartialCompare = false;
  TItemTypes FFilterItemTypes;
  bool FFilterUseRollBack = false;
  TOnGetCachedFields FOnGetCachedFields;
  TOnGetCachedBuffer FOnGetCachedBuffer;
  void* FFilterRecBuf = nullptr; // the record under evaluation, not owned
  int FRecordNoOffset = 0;
  int FRecordCount = 0;
  bool FBOF = true;
  bool FEOF = true;
  std::unique_ptr<TFieldDescs> FFields;
  std::unique_ptr<TStringHeap> FStringHeap;
  // The filter (a TFilter, core/MemFilter.h), made on the first filter text.
  std::unique_ptr<TObject> FFilterCondition;
  std::unique_ptr<TCRObjectList> FConstraints;
  std::unique_ptr<TCRObjectList> FFieldConstraints;
  int FDataSize = 0;
  int FRecordSize = 0;
  int FCalcDataSize = 0;
  int FCalcRecordSize = 0;
  bool FHasBlobFields = false;
  bool FHasComplexFields = false;
  bool FTrimFixedChar = false;
  bool FTrimVarChar = false;
  bool FSetEmptyStrToNull = false;
  bool FRequireEmptyStrToNull = false;
  bool FSparseArrays = false;

private:
  // The end of Close (and of a failed Open): inactive, data freed, the
  // descriptors cleared (AutoInitFields, not prepared). Quiet discards the
  // errors of these steps.
  void FinishClose(bool Quiet);
  // The field's value as text for a comparison with a text value; some
  // kinds add coCaseInsensitive to Options.
  String FieldValueText(void* FieldBuf, uint16_t FieldDataType, uint16_t FieldLength, bool IsFixed,
                        bool HasParent, bool Wide, TCompareOptions& Options);
  int CompareVariantStrings(const AnsiString& Value, void* FieldBuf, uint16_t FieldDataType,
                            uint16_t FieldLength, bool IsFixed, bool HasParent,
                            TCompareOptions Options);
  int CompareVariantWideStrings(const String& Value, void* FieldBuf, uint16_t FieldDataType,
                                uint16_t FieldLength, bool IsFixed, bool HasParent,
                                TCompareOptions Options);
  int CompareVariantValues(const Variant& Value, const Variant& Field,
                           const TCompareOptions& Options);
  Variant OperandValue(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr);
  bool EvalComparison(TExpressionNode* Node, TFieldDesc* ConstraintField, void* ValuePtr);
  // The filter's part of Open and Close (core/MemFilter.cpp): whether a
  // filter text is set, parsing it, and freeing its tree.
  bool HasFilterText() const;
  void BuildFilterExpression();
  void FreeFilterExpression();
  // PutFieldAsVariant for an attribute or element of an object field.
  void PutChildFieldAsVariant(TFieldDesc* Field, void* RecBuf, const Variant& Value,
                              bool IsDatabaseValue);
};

// The generation counter of all record lists (1 at start). Lists empty
// themselves on background fetch threads too, so the counter is atomic:
// no two list generations share a number and a bookmark of an older
// generation is never taken for one of the current list.
int32_t NextRefreshIteration();

RENOVO_DECLARE_EXCEPTION(EInvalidIndexFieldNames, Exception)

// One column of a record list's sort order, parsed from its index field
// names. The range flags belong to the memory data set.
struct TSortColumn {
  TFieldDesc* FieldDesc = nullptr;
  bool DescendingOrder = false;
  TSortType SortType = stCaseSensitive;
  bool UseForRangeStart = false;
  bool UseForRangeEnd = false;
};

// A pending cached change: the changed item, and a copy of its before-image
// as it was before the first successful apply (nullptr until then), which
// RestoreUpdates puts back after a server rollback.
struct TCacheItem {
  PItemHeader Item = nullptr;
  PItemHeader Restore = nullptr;
};

// The in-memory record list: every fetched or inserted row is an item of the
// block manager (header and record), chained in display order. Record
// numbers are Order + RecordNoOffset over the visible items; hidden items
// have Order 0. A provider's fetch code links new items itself (at the end,
// or before the first item when fetching backwards), then numbers them with
// InitFetchedItems when filtered, or adds them to FRecordCount itself.
// Items never move in memory. One thread at a time.
class TMemData : public TData {
  RENOVO_DATA_CLASS(TMemData)
public:
  TMemData();
  ~TMemData() override;
  // Its reads are TData's: an indicator byte of 1 asks GetNull.
  bool CanReadDirect(const TFieldDesc* Field, int& Indicator, uint8_t& NullMark) override;

  PItemHeader GetFirstItem() const { return FirstItem; }
  PItemHeader GetLastItem() const { return LastItem; }
  PItemHeader GetCurrentItem() const { return CurrentItem; }
  // Makes an item in use current; false (nothing changes) for a freed one.
  bool SetToItem(PItemHeader Item);
  int32_t GetRefreshIteration() const { return FRefreshIteration; }
  TBlockManager* BlockMan() const { return FBlockMan.get(); }
  // Hands back to the system the blocks of records and of text that closing
  // or refreshing kept for the next open or fetch (TBlockManager,
  // TStringHeap); the record set's end does the same.
  void ReleaseKeptBlocks();

  // Per-item set-up; descendants initialise their own item data and call it.
  virtual void InitItem(PItemHeader Item);
  // Unlinks and frees an item (its complex values released); the cursor
  // moves to its successor, or to its predecessor when it was last.
  virtual void DeleteItem(PItemHeader Item);
  // A provider fetches the next (previous) block of rows into the list;
  // false: no more rows.
  virtual bool Fetch(bool FetchBack);

  // True when the item is hidden: nil, not shown in cached mode, or refused
  // by a filter callback or the filter expression. Cached per item: the
  // answer kept is read inline, once per step of a browse.
  bool OmitRecord(PItemHeader Item) {
    if (Item && Item->FilterResult != fsNotChecked)
      return Item->FilterResult == fsOmitted;
    return CheckOmitted(Item);
  }
  // OmitRecord for an item not yet checked.
  bool CheckOmitted(PItemHeader Item);
  // Steps through the visible records as GetNextRecord (GetPriorRecord when
  // Backward) does, one after another, without copying them: Stop sees each
  // record's bytes in place and returns true to end the walk on that
  // record, which becomes current. Without such a record the walk ends after
  // the last (before the first) record and returns false. For searches that
  // read fields in place (no calculated area).
  template <typename TStop>
  bool WalkRecords(bool Backward, TStop&& Stop);
  // True when Field holds an integer (or BCD) that a search may read in
  // place from a record, null when its indicator is 1, and compare as
  // plain numbers: what the base's comparison does with it.
  bool ReadsIntegerInPlace(TFieldDesc* Field);
  // Starts loading Block and the blocks a walk in record order likely
  // enters after it: rows fetched in order fill the blocks from the newest,
  // so going forward those are its newer neighbours in the manager's chain
  // (whose headers the step before asked for already), going backward its
  // older ones. A walk that came from the block before asked for all but
  // the farthest of them then (Continued): only that one is started.
  void PrefetchBlocks(PBlockHeader Block, bool Backward, bool Continued = false) const;
  // Renumbers after a change: Mode 0 follows the insertion of Item, 1 a
  // removal next to Item, 2 renumbers the whole list.
  void UpdateOrders(PItemHeader Item, int Mode);
  // Numbers newly linked items from Item on (backwards from Item's own
  // Order when FetchBack).
  void InitFetchedItems(PItemHeader Item, bool NoCount, bool FetchBack);
  // Builds the record-number cache from the items already decided visible;
  // Count: its length.
  void PrepareRecNoCache(int& Count);
  // Recomputes values cached inside the records of FItem..LItem (nil: the
  // ends) through OnGetCachedBuffer.
  void UpdateCachedBuffer(PItemHeader FItem, PItemHeader LItem);
  // Replaces the current record by RecBuf, unmodified.
  void RefreshRecord(void* RecBuf);
  // Takes the current record out of the list without telling the server.
  void RemoveRecord();

  void InitData() override;
  void FreeData() override;
  void Reopen() override;
  void InitFields() override;
  // Inline, as GetRecordNo, GetUpdateStatus and GetBookmark: a data set
  // over a record set whose class is this one (ClassType) steps with
  // GetRecord, GetNextRecord and GetPriorRecord and reads these after each
  // step without a virtual call (TMemDataSet::FetchRecord). A descendant
  // that overrides any of them declares a class of its own
  // (RENOVO_DATA_CLASS), as one that reads its records otherwise does for
  // CanReadDirect.
  bool GetEOF() const override { return !CurrentItem && FEOF; }
  bool GetBOF() const override { return !CurrentItem && FBOF; }
  int GetRecordNo() const override { return CurrentItem ? ItemRecNo(CurrentItem) : 0; }
  void SetRecordNo(int Value) override;
  void SetToBegin() override;
  void SetToEnd() override;
  void GetRecord(void* RecBuf) override;
  void GetNextRecord(void* RecBuf) override;
  // GetNextRecord's usual step of a browse, inline: on to the next item of
  // the current one's block when it is already known to be shown, its record
  // copied into RecBuf. False, with nothing done, for any other step.
  bool StepWithinBlock(void* RecBuf) {
    const PItemHeader Next = CurrentItem ? CurrentItem->Next : nullptr;
    if (!Next || Next->Block != CurrentItem->Block || Next->FilterResult != fsNotOmitted)
      return false;
    CurrentItem = Next;
    FBlockMan->GetRecord(Next, RecBuf);
    return true;
  }
  void GetPriorRecord(void* RecBuf) override;
  void PutRecord(void* RecBuf) override;
  void AppendRecord(void* RecBuf) override;
  void InsertRecord(void* RecBuf) override;
  void UpdateRecord(void* RecBuf) override;
  void DeleteRecord() override;
  void PostRecord(void* RecBuf) override;
  void GetBookmark(TRecBookmark* Bookmark) override {
    Bookmark->RefreshIteration = FRefreshIteration;
    Bookmark->Item = CurrentItem;
    Bookmark->Order = CurrentItem ? GetRecordNo() : -1;
  }
  void SetToBookmark(const TRecBookmark* Bookmark) override;
  bool BookmarkValid(const TRecBookmark* Bookmark) override;
  int CompareBookmarks(const TRecBookmark* Bookmark1, const TRecBookmark* Bookmark2) override;
  void FilterUpdated() override;
  void ClearFields() override;

  // Sort order. The index field names are a list of items separated by ","
  // or ";": a field name (an identifier, a number, a quoted name, or any
  // text in square brackets) followed by at most one of ASC and DESC and at
  // most one of CIS (without regard to case), CS and BIN (byte-wise), in
  // any order and any case. Setting them parses them (when prepared or
  // active) and sorts the list (when active); an empty text returns the
  // list to the order its rows were fetched in, rows added since after
  // them. A format error raises EInvalidIndexFieldNames, an unknown name
  // EFieldNotFound; the text stays stored and the columns parsed before the
  // faulty item stay in force.
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  virtual void SetIndexFieldNames(StringView Value);
  int IndexFieldCount() const { return static_cast<int>(FIndexFields.size()); }
  TSortColumn* GetIndexField(int Index) const;
  // Sorts every item (hidden ones too) by the index fields, or restores the
  // fetch order when there are none, then renumbers. Items relink, records
  // never move, bookmarks of the generation stay valid. The sort is
  // stable: rows with equal keys keep their relative order. A comparison
  // that raises leaves the list as it was.
  virtual void SortItems();
  // Negative, 0 or positive: RecBuf1 sorts before, with or after RecBuf2
  // under the index fields. Nulls come first ascending, last descending
  // (the other way with coInvertNullOrder).
  int CompareRecords(void* RecBuf1, void* RecBuf2);
  // The defaults of a new column: ascending, case-sensitive.
  virtual void InitSortColumn(TSortColumn& Column);
  // The compare options of a column: from its sort type in the base; a
  // provider may add coInvertNullOrder.
  virtual TCompareOptions GetSortOptions(const TSortColumn& Column);

  // Cached updates. In cached mode (not LocalUpdate) every insert, update
  // and delete is recorded as an entry in the order of its first change;
  // an updated row keeps a before-image of its values before that change,
  // with its own references to strings and blobs. ApplyUpdates walks the
  // entries and hands each to ApplyRecord with NewCacheRecBuf holding the
  // new record and OldCacheRecBuf the old one; the owner answers with the
  // action. urApplied refreshes the before-image to the values the server
  // now holds (a copy of the first one is kept for RestoreUpdates);
  // urFail, urAbort and urSkip leave the row pending with its before-image
  // intact, so that it can be applied again or reverted to the original.
  // urRetry applies the entry again (a suspended run: the whole run) with
  // the same before-image: a handler that always answers urRetry loops, as
  // a handler that asks to be called again must expect. urSuspended queues
  // the entry in a batch that a later entry's action decides for the whole
  // run; before-images of the run are refreshed only when that decision is
  // urApplied. An error raised by the handler records the action it left
  // (urFail when none), stops the walk on the entry it reached and reaches
  // the caller. CommitUpdates forgets applied entries (removes applied
  // deletions); CancelUpdates and RevertRecord restore the before-images
  // in memory, blobs included; RestoreUpdates makes applied entries pending
  // again with the before-images they had before the first apply.
  bool GetUpdatesPending() const override;
  TItemStatus GetUpdateStatus() override {
    return CurrentItem ? CurrentItem->Status : isUnmodified;
  }
  TUpdateRecAction GetUpdateResult() override;
  bool HasUpdatedOrDeletedRecords() override;
  void SetCacheRecBuf(void* NewBuf, void* OldBuf) override;
  void SetFilterItemTypes(const TItemTypes& Value) override;
  void ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds) override;
  void CommitUpdates() override;
  void CancelUpdates() override;
  void RestoreUpdates() override;
  void RevertRecord() override;
  // The current record as it was before its cached update (the current
  // record when it has none); a hidden current record moves on first.
  void GetOldRecord(void* RecBuf) override;
  // Every item's visibility is decided again on its next test.
  void ClearItemsOmittedStatus();
  // The pending entries, in the order of their first change.
  const std::list<TCacheItem>& CacheItems() const { return FCache; }

protected:
  void InsertItem();
  void AppendItem();
  void AddRecord(void* RecBuf);
  // Releases the complex values of an item that is not linked (a
  // before-image) and frees it.
  void FreeUnlinkedItem(PItemHeader Item);

  int32_t FRefreshIteration = 0;
  int FRowsFetched = 0;
  bool FOrderSaved = false;
  PItemHeader FirstItem = nullptr;
  PItemHeader LastItem = nullptr;
  PItemHeader CurrentItem = nullptr;
  std::unique_ptr<TBlockManager> FBlockMan;
  std::vector<PItemHeader> FRecordNoCache;
  // Scratch records with the calculated area, for filters and comparisons.
  void* FCalcRecBuf = nullptr;
  void* FCalcRecBuf2 = nullptr;

  // Sort order.
  void ParseIndexFieldNames();
  // Drops the columns and the comparison scratch record.
  void ClearIndexFields();
  // Moves the current item (ReorderItem: Item) one neighbour at a time,
  // backwards while its predecessor sorts after it (Direction < 0) or
  // forwards while its successor sorts before it (Direction > 0); true
  // when it moved.
  bool ReorderCurrentItem(int Direction) { return ReorderItem(CurrentItem, Direction); }
  bool ReorderItem(PItemHeader Item, int Direction);
  // True when the base comparison of the column's code is plain: integers,
  // and 8-bit text compared byte-wise. A sort then reads those values in
  // place. A provider whose GetNull or InternalCompareFieldValue treats
  // these codes differently answers false.
  virtual bool CanCompareDirectly(const TSortColumn& Column, const TCompareOptions& Options);

  // Cached updates.
  void AddCacheItem(PItemHeader Item);
  // Unlinks and frees the entry of Item, when it has one.
  void RemoveCacheItem(PItemHeader Item);
  void FreeCacheItem(TCacheItem& Entry);
  // Puts the before-image back into Item (blobs keep their objects and take
  // the old contents) and frees it; with index fields the item moves to its
  // place (true when it moved).
  bool RestoreRollbackItem(PItemHeader Item);
  void RevertItem(PItemHeader Item);

  String FIndexFieldNames;
  std::vector<TSortColumn> FIndexFields;
  std::list<TCacheItem> FCache;
  std::unordered_map<PItemHeader, std::list<TCacheItem>::iterator> FCacheIndex;
  // Entries removed so far: the apply walk tells from it that a handler
  // changed the cache under it.
  uint32_t FCacheRemovals = 0;
  // Times the records were freed (a close or a reopen): the apply walk
  // stops touching items, entries and the cursor it remembered once this
  // moved, since all of them are gone.
  uint32_t FDataFrees = 0;
  // Stand-ins for the owner's buffers of the apply walk when it set none.
  std::vector<uint8_t> FOwnCacheRecBufs;

private:
  void SkipOmittedForward();
  void SkipOmittedBackward();
  int ItemRecNo(PItemHeader Item) const { return Item->Order + FRecordNoOffset; }
  void CheckCurrentItem(int Line) const;
  void* AllocScratchRecord();
  // Fills the two scratch records from RecBuf1 and RecBuf2 for a
  // comparison of calculated columns.
  void FillCalcScratch(void* RecBuf1, void* RecBuf2);
  int CompareColumns(size_t First, void* RecBuf1, void* RecBuf2);
  // The items in list order into Items; SaveOrder numbers them in
  // SavedOrder on the way (hidden ones too).
  void CollectItems(std::vector<PItemHeader>& Items, bool SaveOrder);
  // Items in the sorted order.
  void SortByIndexFields(std::vector<PItemHeader>& Items, bool SaveOrder);
  void SortBySmallIntegers(std::vector<PItemHeader>& Items, bool SaveOrder, uint16_t DataType,
                           size_t Offset, size_t Indicator, bool Descending, bool NullBefore);
  void RelinkItems(const std::vector<PItemHeader>& Items);
  void SwapAdjacent(PItemHeader A, PItemHeader B);
  // Records that the current item changed (cached mode): its entry, its
  // status and its before-image.
  void CacheUpdate(PItemHeader Item);
  void CacheDelete();
  // The apply walk's step for one entry; the before-image refresh of an
  // applied update.
  void ApplyEntry(TCacheItem& Entry, const TUpdateRecKinds& Kinds, TUpdateRecAction& Action,
                  bool LastItem, bool& Moved);
  void RefreshBeforeImage(TCacheItem& Entry);
  PItemHeader CopyToNewItem(PItemHeader Source);
  // Whether Entry, made for Item, is still in the cache (Entry is not read).
  bool CacheEntryLinked(PItemHeader Item, const TCacheItem* Entry) const;
};

// Process-wide tolerances of value comparisons and filters; 0 or less
// compares exactly. Double and single: 0 at start; date-time: 1.15e-8 days,
// just under a millisecond.
extern float SingleCompareEpsilon;
extern double DoubleCompareEpsilon;
extern double DateTimeCompareEpsilon;

// Raises EDatabaseError with Message.
[[noreturn]] void RaiseException(const String& Message);

// The stored value of an integer field whose code ReadsIntegerInPlace
// accepts, widened to 64 bits.
inline int64_t ReadStoredInteger(const uint8_t* Value, uint16_t DataType) {
  const auto Load = [Value](auto Zero) {
    decltype(Zero) V;
    std::memcpy(&V, Value, sizeof V);
    return static_cast<int64_t>(V);
  };
  switch (DataType) {
  case dtInt8:
    return static_cast<int8_t>(*Value);
  case dtUInt8:
    return *Value;
  case dtInt16:
    return Load(int16_t());
  case dtUInt16:
    return Load(uint16_t());
  case dtInt32:
    return Load(int32_t());
  case dtUInt32:
    return Load(uint32_t());
  default:
    return Load(int64_t());
  }
}

template <typename TStop>
bool TMemData::WalkRecords(bool Backward, TStop&& Stop) {
  // The start as GetNextRecord (GetPriorRecord) takes it: nothing at the
  // end the walk goes to, the first (last) record from the other end.
  if (Backward ? GetBOF() : GetEOF())
    return false;
  PItemHeader Item;
  if (Backward ? GetEOF() : GetBOF()) {
    (Backward ? FEOF : FBOF) = false;
    Item = Backward ? LastItem : FirstItem;
  } else if (Backward) {
    Item = CurrentItem ? CurrentItem->Prev : LastItem;
  } else {
    Item = CurrentItem ? CurrentItem->Next : FirstItem;
  }
  PBlockHeader Block = nullptr;
  // The item after one is most often the slot beside it (a fetch fills a
  // block from its last slot down): when the link names that slot, the walk
  // steps there by address, so that the processor goes on to the next
  // records while the link's own load still waits on memory. The test is
  // kept opaque to the compiler, which would otherwise see that both ways
  // give the link's value and keep only the load.
  const auto Stride = static_cast<uintptr_t>(SizeOfItemHeader + FBlockMan->RecordSize);
  const uintptr_t Step = Backward ? Stride : 0 - Stride; // wraps: a step down
  // Only a link ends the walk (the slot beside an item is never null), so
  // the step to the slot beside tests nothing more.
  if (Item) {
    for (;;) {
      if (Item->Block != Block) {
        PrefetchBlocks(Item->Block, Backward, /*Continued=*/Block != nullptr);
        Block = Item->Block;
      }
      // The filter's answer is kept per item; only an unchecked one asks.
      if ((Item->FilterResult == fsNotOmitted || !OmitRecord(Item)) &&
          Stop(static_cast<const uint8_t*>(TBlockManager::GetRecordPtr(Item)))) {
        CurrentItem = Item;
        return true;
      }
      PItemHeader Linked = Backward ? Item->Prev : Item->Next;
      const uintptr_t Beside = reinterpret_cast<uintptr_t>(Item) + Step;
      bool Adjacent = reinterpret_cast<uintptr_t>(Linked) == Beside;
      asm("" : "+r"(Adjacent));
      if (__builtin_expect(Adjacent, 1)) {
        Item = reinterpret_cast<PItemHeader>(Beside);
        continue;
      }
      // A branch, not a conditional move, which would wait for the link.
      asm volatile("" : "+r"(Linked));
      Item = Linked;
      if (!Item)
        break;
    }
  }
  CurrentItem = nullptr;
  (Backward ? FBOF : FEOF) = true;
  return false;
}

// Process-wide hooks a host may set (none at start): procedures called
// around long waits (a busy cursor), and the host application's name.
using TNotifyWaitProc = void (*)();
using THostApplicationNameFunc = String (*)();
extern TNotifyWaitProc StartWaitProc;
extern TNotifyWaitProc StopWaitProc;
extern THostApplicationNameFunc HostApplicationNameFunc;
// Call the hooks when they are set.
void NotifyWaitStart();
void NotifyWaitStop();
// The host's name, or empty without a hook.
void GetHostApplicationName(String& Name);
// Unit start: the hooks unset.
void InitializeMemData();

// Scale > 0 rounds Value half away from zero to Scale fraction digits when
// its magnitude lies below 2^50 and it is neither zero nor subnormal;
// otherwise Value comes back unchanged.
double RoundFloatToScale(int Scale, double Value);

// Line ends on raw text buffers. Add: LF becomes CR LF, an existing CR LF
// stays; copying stops at SourceLength units, at DestLength units or at a
// zero unit, and a zero unit follows (Dest holds DestLength + 1 units).
// Remove: CR LF becomes LF while both lengths allow; a zero unit follows.
// Each returns the units written before the terminator.
int AddCRToBuf(const char* Source, int SourceLength, char* Dest, int DestLength);
int RemoveCRFromBuf(const char* Source, int SourceLength, char* Dest, int DestLength);
int AddCRToWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength);
int RemoveCRFromWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength);

} // namespace renovo
