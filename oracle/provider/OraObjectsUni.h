// oracle/provider/OraObjectsUni.h - Oracle object types described through the
// call interface and cached process-wide, and object values: the native
// instance and indicator images of a type, read and written by attribute
// path, with child values for nested objects, LOBs, time stamps and
// intervals.
#pragma once

#include "core/MemData.h"
#include "oracle/client/OraCallUni.h"
#include "rtl/Dates.h"
#include "rtl/Lists.h"
#include "rtl/ResStr.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace renovo {

class TOraInterval;
class TOraLob;
class TStream;
class Variant;
class TOraArray;
class TOraRef;
class TOraTimeStamp;
class TOraObject;

// The NUMBER mapping defaults of the provider: a NUMBER attribute without
// scale maps to a 32-bit integer up to this precision, to a 64-bit one up to
// the large-integer precision (0: never), else to a float. Connections start
// from the same values.
constexpr int OraDefaultIntegerPrecision = 9;
constexpr int OraDefaultLargeIntPrecision = 0;

// The client versions from which the object layer uses a feature: LOB
// attributes and names by length (8.1), time stamps, intervals, FINAL and
// supertypes (9.0), XMLTYPE and ANYDATA (9.2), empty time-stamp cells in new
// instances (11.0).
constexpr int ObjectsClient81 = 8100;
constexpr int ObjectsClient9 = 9000;
constexpr int ObjectsClient92 = 9200;
constexpr int ObjectsClient11 = 11000;

enum TTypeState : uint8_t {
  tsUnknown,      // not described (new, or cleared by a disconnect)
  tsDisconnected, // described, but not bound to a live session
  tsInit,         // described and bound
};

// An object, collection or opaque type of one service context: its attributes
// with their internal data types, and the layout of an instance's value image
// and parallel indicator image (16-bit indicators, the instance's own first).
// Reference counted; the cache ObjectTypes lists every live type without
// holding a reference. Used from the thread of its connection.
class TOraType : public TObjectType {
  RENOVO_CLASS(TOraType)
public:
  // Describes Name on AOCISvcCtx; the new type has one reference and is
  // listed. A failure unlists it again and raises.
  TOraType(TOCISvcCtx* AOCISvcCtx, const String& Name);

  // Lists the type (making ObjectTypes when missing), then Describe.
  void Init(const String& Name);
  // The full description; the state is tsInit afterwards. Raises
  // SSvcCtxNotDefined without a context and EOraError for a failed call.
  void Describe(TOCISvcCtx* AOCISvcCtx, const String& Name);
  // Binds a described type to a new session without describing it again.
  void Reconnect(TOCISvcCtx* AOCISvcCtx);
  // tsUnknown describes, tsDisconnected reconnects, tsInit does nothing.
  void CheckState(TOCISvcCtx* AOCISvcCtx);
  // Empties the attribute list, releasing nested types.
  void ClearAttributes();

  TOCISvcCtx* OCISvcCtx() const { return FOCISvcCtx; }
  void SetOCISvcCtx(TOCISvcCtx* Value);
  TOCI8API* OCI8() const { return FOCI8; }
  TTypeState State() const { return FState; }
  OCIType* TDO() const { return hTDO; }
  uint32_t DataSize() const { return FDataSize; }
  uint32_t IndicatorSize() const { return FIndicatorSize; }
  int32_t TypeCode() const { return FTypeCode; }
  bool Final() const { return FFinal; }
  bool AlignNeeded() const { return FAlignNeeded; }

protected:
  ~TOraType() override;

private:
  friend class TObjectTypes;
  friend class TOraAnyData; // describes its content as an attribute

  // The attribute counts of the supertypes of the type Param describes,
  // from the direct supertype (index 0) up.
  void DescribeSupertype(OCIParam* Param, std::vector<int>& Counts, int Depth);
  // Appends one attribute; the result says whether it forced alignment.
  bool DescribeAttribute(OCIParam* Param, bool StartsLevel);
  // Type, sizes and nested type of Attr from its call-interface type code;
  // IndicatorSize receives the indicator bytes it takes.
  void SetAttributeDataType(TAttribute* Attr, ub2 TypeCode, int Length, int Precision, int Scale,
                            bool National, const String& TypeName, uint32_t& IndicatorSize);
  void Check(sword Status) const;
  bool Direct() const;
  int ClientVersion() const;
  // Reads a text attribute of a parameter.
  String TextAttr(OCIParam* Param, ub4 Attr) const;
  // OCITypeByName for the schema and name of FullName (unquoted).
  void TypeByName(const String& Schema, const String& Name);

  TOCISvcCtx* FOCISvcCtx = nullptr; // not counted; cleared by ClearTypes
  TOCI8API* FOCI8 = nullptr;        // the context's table; stays while detached
  TTypeState FState = tsUnknown;
  uint32_t FDataSize = 0;
  uint32_t FIndicatorSize = 2;
  int32_t FTypeCode = 0;
  bool FFinal = true;
  bool FAlignNeeded = false;
  OCIType* hTDO = nullptr; // pinned for the session; never freed here
};

// The process-wide list of live types (ObjectTypes). Holds no reference: a
// type lists itself when initialised and unlists itself when destroyed.
class TObjectTypes : public TThreadList {
  RENOVO_CLASS(TObjectTypes)
public:
  TObjectTypes();
  ~TObjectTypes() override;

  // The first listed type of that context whose name equals Name in its
  // normal form; nullptr when none. Takes no reference.
  TOraType* FindType(TOCISvcCtx* OCISvcCtx, const String& Name);
  // The quoted schema-qualified name of a type descriptor.
  String GetTypeName(TOCISvcCtx* OCISvcCtx, OCIType* TDO);
  // A disconnect: in disconnected mode every type of the context keeps its
  // attributes and waits for Reconnect; otherwise an unreferenced type is
  // destroyed and a referenced one is detached, to be described again.
  void ClearTypes(TOCISvcCtx* OCISvcCtx, bool DisconnectMode);
};

// Made by the first TOraType::Init, freed by the provider's Finalize.
extern TObjectTypes* ObjectTypes;

// The normal form of a type name (unquoted parts upper-cased, quotes kept
// only where needed), as types are listed.
String NormalizeTypeName(const String& Name);

// The shared native buffers of collection appends: the element values
// passed with a null indicator, whose contents do not matter.
extern int16_t* NotNullInd;   // one 0
extern int16_t* NullInd;      // one -1
extern int16_t* NullIndArray; // 50 times -1
extern void* AppendNumberBuf; // 22 bytes
extern void* AppendDateBuf;   // 7 bytes
extern void* AppendStringBuf; // a pointer cell holding nil

// Build and free ObjectTypes' lock-free state and the buffers above; the
// provider's Initialize and Finalize call them.
void InitializeOraObjects();
void FinalizeOraObjects();

// The typed attribute accessors of TOraObject, by the kinds they accept.
enum TOraAccessor : uint8_t {
  oaDate,      // DATE
  oaNumber,    // the NUMBER and binary number kinds
  oaString,    // character kinds and RAW
  oaObject,    // objects, XMLTYPE, ANYDATA
  oaRef,       // REFs
  oaArray,     // VARRAYs and nested tables
  oaLob,       // LOBs and BFILEs
  oaTimeStamp, // the three TIMESTAMP kinds
  oaInterval,  // the two INTERVAL kinds
};

// The value of an Oracle object type: the native instance the call
// interface manages and its indicator image, typed access to attributes by
// path ("ADDR.CITY", "PHONES[5]", 0-based indexes), child values made on
// first use, and the object-cache operations. The instance and indicator
// pointers live in two pointer-wide cells of the value, whose addresses
// binds, defines and a parent object fill. Holds one reference to its type.
// Used from the thread of its connection.
class TOraObject : public TDBObject {
  RENOVO_CLASS(TOraObject)
public:
  explicit TOraObject(TOraType* AObjectType = nullptr);

  // Frees the instance and the children; no service context afterwards.
  void Disconnect() override;
  // Another type frees the instance and the children first.
  void SetObjectType(TObjectType* Value) override;
  TOraType* OraType() const { return static_cast<TOraType*>(FObjectType); }
  TOCISvcCtx* OCISvcCtx() const { return FOCISvcCtx; }
  void SetOCISvcCtx(TOCISvcCtx* Value);

  void* Instance() const { return *FInstancePtr; }
  // Another pointer frees the current instance and children first.
  void SetInstance(void* Value);
  // SetInstance for an instance made for this value elsewhere (a define
  // into an empty cell): the value owns and frees it.
  void TakeInstance(void* Value);
  void* Indicator() const { return *FIndicatorPtr; }
  void SetIndicator(void* Value) { *FIndicatorPtr = Value; }
  void** InstancePtr() const { return FInstancePtr.get(); }
  void** IndicatorCellPtr() const { return FIndicatorPtr.get(); }
  bool AutoCreate() const { return FAutoCreate; }
  void SetAutoCreate(bool Value) { FAutoCreate = Value; }
  bool TrimFixedChar() const { return FTrimFixedChar; }
  void SetTrimFixedChar(bool Value) { FTrimFixedChar = Value; }
  bool NativeInstance() const { return FNativeInstance; }
  TOraObject* Owner() const { return FOwner; }
  // Kept for disconnected mode: this value or the value that owns it.
  bool Cached() const { return FCached || (FOwner && FOwner->Cached()); }

  // Raise SObjectTypeNotDefined, SSvcCtxNotDefined, SObjectNotAllocated,
  // SObjectIsCached.
  virtual void CheckType();
  void CheckSession() const;
  void CheckAlloc(bool RaiseIfNone);
  void CheckNotCached() const;

  // A new instance when there is none (an owned value asks its owner to
  // link it instead) and its indicator image.
  virtual void AllocObject();
  virtual void AllocObject(const String& TypeName);
  virtual void AllocObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName);
  void AllocObject(TOCISvcCtx* AOCISvcCtx);
  void CreateObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName);
  // Frees an instance made here (not while cached or while the type is not
  // bound); the cells are emptied; FreeChild frees the children too.
  virtual void FreeObject(bool FreeChild = true);
  // Points Child at its place in this value's images.
  virtual void LinkChildInstance(TOraObject* Child);
  // A new REF to the instance, which the caller owns. Raises "OCI function
  // is not linked" in Direct mode.
  virtual OCIRef* GetObjectRef();
  // Keeps the value for disconnected mode: once the session ends its image
  // is read (and freed) locally with the type's kept description, its
  // children likewise; the session operations below raise SObjectIsCached.
  void CacheObject() { FCached = true; }

  // The object cache. Each raises SObjectIsCached for a cached value (all
  // but IsDirty); in Direct mode the call table answers "OCI function is
  // not linked".
  void Lock();
  void Flush();
  void Refresh();
  void MarkDelete();
  void MarkUpdate();
  void Unmark();
  bool Exists();
  bool IsLocked();
  bool IsDirty();

  // A deep copy of Source's instance into this value's.
  virtual void Assign(TOraObject* Source);
  // Makes the LOB attributes temporary LOBs holding their children's data
  // and copies time-stamp and interval indicators into the image.
  void WriteLobs();
  // Reads the LOB attributes into their children.
  void ReadLobs();
  // Points the value at another instance and indicator image; children
  // follow.
  void ResetInstance(void* NewInstance, void* NewIndicator);
  // Points the children at their cells again, after the instance's images
  // were filled anew in place (an OUT bind, a fetch); a collection's item
  // children are let go and made again on first use.
  void RelinkChildren();

  bool GetIsNull() const override;
  virtual void SetIsNull(bool Value);
  // The cell of the indicator pointer that binds take.
  virtual void** GetIndicatorPtr() const { return FIndicatorPtr.get(); }

  void GetAttributeValue(StringView Name, void*& AttrBuf, bool& IsBlank,
                         bool& NativeBuffer) override;
  void SetAttributeValue(StringView Name, const void* ValuePtr) override;
  bool GetAttrIsNull(StringView Name) override;
  void SetAttrIsNull(StringView Name, bool Value);

  OCIDate GetAttrAsOCIDate(StringView Name);
  void SetAttrAsOCIDate(StringView Name, const OCIDate& Value);
  OCINumber GetAttrAsOCINumber(StringView Name);
  void SetAttrAsOCINumber(StringView Name, const OCINumber& Value);
  OCIString* GetAttrAsOCIString(StringView Name);
  void SetAttrAsOCIString(StringView Name, const OCIString* Value);
  TDateTime GetAttrAsDateTime(StringView Name);
  void SetAttrAsDateTime(StringView Name, TDateTime Value);
  double GetAttrAsFloat(StringView Name);
  void SetAttrAsFloat(StringView Name, double Value);
  int32_t GetAttrAsInteger(StringView Name);
  void SetAttrAsInteger(StringView Name, int32_t Value);
  int64_t GetAttrAsLargeInt(StringView Name);
  void SetAttrAsLargeInt(StringView Name, int64_t Value);
  String GetAttrAsString(StringView Name);
  void SetAttrAsString(StringView Name, const String& Value);
  std::string GetAttrAsAnsiString(StringView Name);
  void SetAttrAsAnsiString(StringView Name, const std::string& Value);
  String GetAttrAsWideString(StringView Name);
  void SetAttrAsWideString(StringView Name, const String& Value);
  // Child values, owned by this value.
  TOraObject* GetAttrAsObject(StringView Name);
  TSharedObject* GetAttrAsRef(StringView Name);
  TSharedObject* GetAttrAsArray(StringView Name);
  TOraLob* GetAttrAsLob(StringView Name);
  TOraTimeStamp* GetAttrAsTimeStamp(StringView Name);
  TOraInterval* GetAttrAsInterval(StringView Name);

  // Where an attribute path leads in the images: the attribute, its value
  // and indicator cells (nil past a null instance or a missing element) and
  // the indicator value.
  struct TLocation {
    TAttribute* Attr = nullptr;
    void* Value = nullptr;
    int16_t* Indicator = nullptr;
    int16_t IndValue = -1;
  };
  TLocation LocateAttribute(StringView Name, bool ForWrite, bool Extend);

  // The child value of a path, made on first use and owned by this value.
  TSharedObject* GetChildObject(StringView Name);

protected:
  ~TOraObject() override;

  virtual void StoreInstance(void* Value) { *FInstancePtr = Value; }
  // Points a child made by GetChildObject at its cells in this value's
  // images: the value cell and the indicator cell.
  virtual void AttachToCells(void* Value, void* IndicatorCell) {
    StoreInstance(Value);
    SetIndicator(IndicatorCell);
  }
  // The type of the value whose image holds the instance, or nullptr for
  // an instance of its own.
  virtual TOraType* ImageOwnerType() const { return FOwner ? FOwner->OraType() : nullptr; }
  // A value without a type takes the type Name of its session: the listed
  // one, or one described now. Nothing changes for a value with a type.
  void TakeTypeNamed(const String& Name);
  // The child at a position of a path link, made from the located
  // attribute. Descendants complete the kinds of XML and ANYDATA.
  virtual TSharedObject* MakeChildObject(TAttribute* Attr, const TLocation& Loc);
  // This value's position in its owner's child list (-1: none).
  int OwnerIndex();
  void FreeChildren();

  TOCI8API& API() const { return *FOCI8; }
  OCIEnv* hEnv() const { return FOCISvcCtx->hOCIEnv(); }
  OCIError* hErr() const { return FOCISvcCtx->hOCIError(); }
  bool Direct() const;
  int ClientVersion() const;
  void Check(sword Status) const;
  // In Direct mode the instance handle of a pointer an object cell holds is
  // mapped to its value image (types of type code 108 only).
  void* ResolveDirectInstance(TOraType* OwnerType, TOraType* Type, void* Ptr);

  TOCISvcCtx* FOCISvcCtx = nullptr; // not counted: the type's (or the caller's) context
  TOCI8API* FOCI8 = nullptr;
  bool FNativeInstance = false;
  std::vector<TSharedObject*> FObjects; // children by position; each counted
  bool FAutoCreate = true;
  bool FTrimFixedChar = true;
  TOraObject* FOwner = nullptr; // the value whose image holds this one; not counted
  int32_t FOwnerIndex = -2;
  std::unique_ptr<void*> FInstancePtr;
  std::unique_ptr<void*> FIndicatorPtr;
  bool FCached = false;
  // Time-stamp and interval descriptors this value put into empty image
  // cells (Direct mode and newer clients leave them empty), freed with the
  // children that share them.
  struct TImageDescriptor {
    ub4 Kind;
    void* Descriptor;
    void* Cell; // where in the image it was put
  };
  std::vector<TImageDescriptor> FImageDescriptors;

  // Raises the accessor's EConvertError when it does not take DataType.
  static void CheckAccessor(TOraAccessor Accessor, uint16_t DataType);
  // Number, date and text cells of a location: read and written as the
  // attribute's kind (collections use them for their elements).
  double ReadFloat(const TLocation& Loc);
  int64_t ReadInt(const TLocation& Loc, ub4 Bytes);
  void WriteFloat(const TLocation& Loc, double Value);
  void WriteInt(const TLocation& Loc, int64_t Value, ub4 Bytes);
  TDateTime ReadDate(const TLocation& Loc);
  void WriteDate(const TLocation& Loc, TDateTime Value);
  std::string ReadAnsi(const TLocation& Loc);
  String ReadWide(const TLocation& Loc);
  // A deep copy of another instance with its indicator image into this
  // value's instance.
  void CopyInstance(void* SourceInstance, void* SourceIndicator);
  // The indicator image of the instance, or nullptr.
  int16_t* OwnIndicator() const { return static_cast<int16_t*>(*FIndicatorPtr); }
  void NestTableAssign(void* Source, void* Dest, TOraType* OType);

private:
  friend class TObjectTypes;
  friend class TOraArray;   // links its item children
  friend class TOraAnyData; // attaches its content's value objects
  int32_t StringAttrLength(TAttribute* Attr) const;
  void ObjectAssign(void* DataSrc, void* DataDest, TOraType* OType);
  using TInstanceCall = sword(RENOVO_OCI_CALL*)(OCIEnv*, OCIError*, void*);
  using TInstanceQuery = sword(RENOVO_OCI_CALL*)(OCIEnv*, OCIError*, void*, oraboolean*);
  void ObjectOp(TInstanceCall TOCI8API::*Entry, bool CheckCached);
  bool ObjectQuery(TInstanceQuery TOCI8API::*Entry, bool CheckCached);
  // Locates a path for a getter or a setter after checking that its kind
  // suits the accessor (EConvertError otherwise).
  TLocation LocateForWrite(StringView Name, TOraAccessor Accessor);
  TLocation LocateForRead(StringView Name, TOraAccessor Accessor);
  // The child a typed child accessor hands out, after its kind check.
  TSharedObject* TypedChild(StringView Name, TOraAccessor Accessor);
  // Where the owner keeps this value's null state, or nullptr.
  int16_t* OwnerSlot();
  // Writes a located text cell.
  void WriteAnsi(const TLocation& Loc, const std::string& Value);
  void WriteWide(const TLocation& Loc, const String& Value);
};

// The value of an Oracle REF: the REF pointer in a pointer-wide cell that
// defines and binds fill, and once pinned the referenced object as the
// inherited instance, so attributes read through the object accessors. Its
// type is the referenced type. In Direct mode the value owns the REF it
// holds (a child's REF stays its parent's) and frees it when it is cleared,
// replaced or destroyed; with a client library REFs are the library's.
class TOraRef : public TOraObject {
  RENOVO_CLASS(TOraRef)
public:
  explicit TOraRef(TOraType* AObjectType = nullptr);

  OCIRef* GetOCIRef() const { return *FpOCIRef; }
  // Another pointer forgets the pinned object (no unpin) and the failed
  // pin; the same pointer changes nothing.
  void SetOCIRef(OCIRef* Value);
  OCIRef** OCIRefPtr() const { return FpOCIRef.get(); }
  // The last pin failed (a dangling REF): the value counts as null.
  bool InvalidObject() const { return FInvalidObject; }

  // Reads the referenced object. Raises SOCIRefNotAssigned for a
  // null REF; a failing pin sets InvalidObject instead of raising.
  void Pin();
  // Forgets the pinned object; nothing is freed, the instance is the
  // session's.
  void Unpin() { FreeObject(true); }
  // Disconnected mode: the value is kept (CacheObject) and a pinned object,
  // which ends with the session, is copied into an instance of its own.
  void KeepObject();
  bool RefIsNull() const;
  // Makes the REF null and lets it go.
  void Clear();
  bool GetIsNull() const override;
  void SetIsNull(bool Value) override;
  // A REF source gives this value its own copy of the REF (and its type,
  // when this value has none); any other value is copied as an object.
  void Assign(TOraObject* Source) override;
  // The REF as hex text; empty without a REF.
  String GetAsHex() const;

protected:
  ~TOraRef() override;
  void AttachToCells(void* Value, void* IndicatorCell) override;
  // A pinned object is an instance of its own, even for a REF attribute.
  TOraType* ImageOwnerType() const override { return nullptr; }

private:
  // Frees the REF in the cell when this value owns it (Direct mode) and
  // stores Value, owned or not.
  void ReplaceRef(OCIRef* Value, bool Own);

  bool FInvalidObject = false;
  bool FOwnRef = true; // the REF in the cell is this value's, not a parent's
  std::unique_ptr<OCIRef*> FpOCIRef;
};

// The value of a VARRAY or nested-table type: the call interface's
// collection as the instance, items read and written by 0-based index with
// typed accessors, child values for object, REF and LOB items kept in the
// child list at the item's index, and size control. Writers grow the
// collection with null elements up to the index; readers of scalar items
// never grow it; the child readers do.
class TOraArray : public TOraObject {
  RENOVO_CLASS(TOraArray)
public:
  using TOraObject::TOraObject;

  // The inherited check, then a collection type ("Type of object must be
  // Array").
  void CheckType() override;
  // The element's data type and sub-type.
  uint16_t ItemType();
  uint16_t ItemSubType();
  // The number of elements (OCICollSize; a nested table's gaps count).
  virtual int GetSize();
  // Grows with null elements or trims from the end.
  void SetSize(int Value);
  // A VARRAY's limit; 0 for a nested table.
  int MaxSize();
  // Appends one null element; the result is its index.
  int AppendItem();
  // Appends null elements until Index exists.
  void InsertItem(int Index);
  void EnsureItem(int Index);
  // Frees the children and trims every element.
  void Clear();
  void LinkChildInstance(TOraObject* Child) override;
  // A collection source is copied with OCICollAssign; any other value as an
  // object.
  void Assign(TOraObject* Source) override;

  bool ItemExists(int Index);
  bool GetItemIsNull(int Index);
  void SetItemIsNull(int Index, bool Value);
  OCIString* GetItemAsOCIString(int Index);
  void SetItemAsOCIString(int Index, OCIString* Value);
  TDateTime GetItemAsDateTime(int Index);
  void SetItemAsDateTime(int Index, TDateTime Value);
  double GetItemAsFloat(int Index);
  void SetItemAsFloat(int Index, double Value);
  int32_t GetItemAsInteger(int Index);
  void SetItemAsInteger(int Index, int32_t Value);
  int64_t GetItemAsLargeInt(int Index);
  void SetItemAsLargeInt(int Index, int64_t Value);
  String GetItemAsString(int Index) { return GetItemAsWideString(Index); }
  void SetItemAsString(int Index, const String& Value) { SetItemAsWideString(Index, Value); }
  std::string GetItemAsAnsiString(int Index);
  void SetItemAsAnsiString(int Index, const std::string& Value);
  String GetItemAsWideString(int Index);
  void SetItemAsWideString(int Index, const String& Value);
  // Child values, owned by this value.
  TOraObject* GetItemAsObject(int Index);
  void SetItemAsObject(int Index, TOraObject* Value);
  TOraRef* GetItemAsRef(int Index);
  void SetItemAsRef(int Index, TOraRef* Value);
  TOraLob* GetItemAsLob(int Index);
  void SetItemAsLob(int Index, TOraLob* Value);

protected:
  ~TOraArray() override = default;

  // The element and its indicator at Index; Loc.Value is nil when there is
  // no element.
  TLocation Element(int Index);
  // Stores Value (the element's value, not its cell) at Index with
  // Indicator, then marks the collection not null.
  void AssignElement(int Index, const void* Value, const void* Indicator);
  // Grows to Index, lets Write fill a number or date buffer through the
  // location of an element, and stores the buffer at Index.
  template <class TWrite>
  void WriteScalar(int Index, TWrite Write);
  // The value the call interface takes for the element in Cell.
  const void* ElementValue(void* Cell);
  TSharedObject* ChildItem(int Index);
};

// A nested table: its size leaves out deleted elements.
class TOraNestTable : public TOraArray {
  RENOVO_CLASS(TOraNestTable)
public:
  using TOraArray::TOraArray;

  void CheckType() override;
  // OCITableSize: the elements that exist.
  int GetSize() override;
  // Deletes the element at Index, leaving a gap.
  void DeleteItem(int Index);
  // Also copies every object element's attributes from a nested table.
  void Assign(TOraObject* Source) override;

protected:
  ~TOraNestTable() override = default;
};

// The value of an XMLTYPE: the document as UTF-8 bytes on the client (the
// cache), and a native instance made from it only when the value is bound or
// used by an XML operation; a fetched or linked instance is streamed into the
// cache. A document of up to 4000 bytes in the session's form travels as
// text, a longer one through a temporary CLOB; with a client library and a
// Unicode environment both go through a small PL/SQL block. In Direct mode
// the XML operations answer SOCINotLinked.
class TOraXML : public TOraObject {
  RENOVO_CLASS(TOraXML)
public:
  // A type other than an XMLTYPE raises STypeMustBeXML.
  explicit TOraXML(TOCISvcCtx* AOCISvcCtx = nullptr, TOraType* AObjectType = nullptr);

  // A type must be an XMLTYPE; without one SYS.XMLTYPE of the session is
  // taken.
  void CheckType() override;
  // The value has no instance and no local indicator.
  bool IsLocalNull() const;
  // True while there is no document.
  bool GetIsNull() const override;
  // Drops the instance and the document whatever Value is.
  void SetIsNull(bool Value) override;
  void** GetIndicatorPtr() const override;
  // Gets the instance's indicator when missing.
  void ReadIndicator();

  String AsString() const { return AsWideString(); }
  void SetAsString(const String& Value) { SetAsWideString(Value); }
  String AsWideString() const;
  void SetAsWideString(const String& Value);
  // The stream's bytes from position 0 become the document as they are.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  const std::string& CacheValue() const { return FCacheValue; }

  using TOraObject::AllocObject;
  // Makes the native instance from the document: an empty document when
  // there is none.
  void AllocObject() override;
  // TypeName must name SYS.XMLTYPE.
  void AllocObject(const String& TypeName) override;
  void AllocObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName) override;
  // An instance made from the CLOB AOraLob, read into the document.
  void AllocObject(TOCISvcCtx* AOCISvcCtx, TOraLob* AOraLob);
  // Also empties the document.
  void FreeObject(bool FreeChild = true) override;
  // Copies Source's document.
  void Assign(TOraObject* Source) override;
  // Streams the instance into the document, in pieces of 65514 bytes.
  void ReadXML();
  // A fetched row: the instance the define put in the cell (owned from
  // here), its document read; a null column empties the value.
  void TakeFetched(void* Value, bool Null);

  // The XML operations of the call interface; each makes the instance
  // first. RetDoc receives the result (nothing without one) and reads it.
  void Extract(TOraXML* RetDoc, const String& XPathExpr, const String& NSmap = String());
  void Transform(TOraXML* XSLDoc, TOraXML* RetDoc);
  // Raises SFunctionNotSupported with a client of 9.2.0.1 or of 10.1.0.2
  // and later.
  bool Exists(const String& XPathExpr, const String& NSmap = String());
  bool Validate(const String& SchemaURL);
  bool IsSchemaBased();
  void GetSchema(TOraXML* SchemaDoc, String& SchemaURL, String& RootElem);

protected:
  ~TOraXML() override;

  void StoreInstance(void* Value) override;
  // A child: the instance the image's cell holds, the image's indicator,
  // and the document read.
  void AttachToCells(void* Value, void* IndicatorCell) override;
  // The PL/SQL roads: a client library (not Direct mode) in a Unicode
  // environment.
  virtual bool UsePLSQLBlock() const;
  // The client version the XML operations check.
  virtual int XmlClientVersion() const { return ClientVersion(); }

private:
  // The document in the session's form: UTF-16 in a Unicode environment,
  // else the ANSI code page.
  std::string SessionBytes() const;
  // Road 1 and 3: from text; road 2 and 4: from a CLOB.
  void CreateFromText(const std::string& Bytes);
  void CreateFromLob(TOraLob& Lob);
  void WriteXMLFromText(const std::string& Bytes);
  void WriteXMLFromLob(TOraLob& Lob);
  // Runs Block with placeholder 1 bound by Bind1 and placeholder 2 bound to
  // the instance.
  template <class TBind1>
  void RunXMLBlock(const String& Block, TBind1 Bind1);
  void CloseStream();
  // Takes Result as RetDoc's own instance and reads it.
  void TakeResult(TOraXML* RetDoc, void* Result);
  // RetDoc emptied and type-checked; false when this document is null.
  bool PrepareResult(TOraXML* RetDoc);

  void* FStreamDescriptor = nullptr; // open only inside ReadXML
  std::string FCacheValue;
  std::unique_ptr<int16_t> FLocalIndicator;
  std::unique_ptr<void*> FLocalIndicatorPtr;
};

// The value of a SYS.ANYDATA: a native ANYDATA holding content of its own
// type. Fetched content is described on first access into a value attribute
// and read through the object readers; a scalar set makes a new native
// ANYDATA at once; structured content (an object, REF, collection, LOB, time
// stamp or interval) is built in a value object after ValueType is set and
// converted by WriteAnyData before the value is bound. In Direct mode
// ANYDATA values do not travel on the wire: they are made and read here.
class TOraAnyData : public TOraObject {
  RENOVO_CLASS(TOraAnyData)
public:
  // A type other than SYS.ANYDATA raises STypeMustBeAnyDataCreate.
  explicit TOraAnyData(TOCISvcCtx* AOCISvcCtx = nullptr, TOraType* AObjectType = nullptr);

  // The call-interface type code content of a data type is given;
  // EAssertionFailed SUnknownDataType for a kind ANYDATA cannot hold.
  static ub2 DataTypeToTypeCode(uint16_t DataType);

  // A type must be SYS.ANYDATA (STypeMustBeAnyData); without one the
  // session's is taken.
  void CheckType() override;
  bool GetIsNull() const override;
  // Either way the content and the instance go.
  void SetIsNull(bool Value) override;
  // NotNullInd or NullInd by the value object's null state, or by whether
  // there is an instance.
  void** GetIndicatorPtr() const override;
  using TOraObject::AllocObject;
  // Makes no call: the native value is made when content is set.
  void AllocObject() override;
  // Copies Source's content through AsVariant.
  void Assign(TOraObject* Source) override;

  // Forgets the content's description, value and value object.
  void ClearValue();
  // Describes fetched content on first access.
  void DescribeValue();
  // The content's data type; 0 when null. Setting another kind clears the
  // content and prepares a description of that kind for structured content.
  uint16_t ValueType();
  void SetValueType(uint16_t Value);
  // The value object of structured content, or nullptr.
  TSharedObject* ValueObject() const { return FValueObject; }

  TDateTime AsDateTime();
  void SetAsDateTime(TDateTime Value);
  double AsFloat();
  void SetAsFloat(double Value);
  int32_t AsInteger();
  void SetAsInteger(int32_t Value);
  // 64-bit content is described as a 64-bit integer.
  int64_t AsLargeInt();
  void SetAsLargeInt(int64_t Value);
  String AsString() { return AsWideString(); }
  void SetAsString(const String& Value);
  String AsWideString();
  void SetAsWideString(const String& Value);
  // Null gives a Null variant; content without a variant form raises
  // SCannotConvertToVariant. Writing a kind without content raises
  // SCannotConvertType.
  Variant AsVariant();
  void SetAsVariant(const Variant& Value);

  // The content as a value object; content of another kind raises
  // EConvertError.
  TOraObject* AsObject();
  TOraRef* AsRef();
  TOraArray* AsArray();
  TOraLob* AsLob();
  TOraTimeStamp* AsTimeStamp();
  TOraInterval* AsInterval();

  // Converts structured content into a new native ANYDATA.
  void WriteAnyData();
  // Also forgets the content, which lives in the instance.
  void FreeObject(bool FreeChild = true) override;

protected:
  ~TOraAnyData() override;

private:
  // Describes Attr as content of TypeCode. Structured content without a
  // type name keeps the requested data type and no type: its value object
  // brings the type when it is written.
  static void DescribeContent(TOraType& AnyType, TAttribute& Attr, ub2 TypeCode, int Length,
                              int Precision, int Scale, const String& TypeName, uint16_t DataType);
  void PrepareValue(uint16_t DataType, int Length = 0, int Precision = 0, int Scale = 0);
  void ConvertValue(ub2 TypeCode, void* Indicator, void* Data, OCIType* TDO);
  // Where the scalar readers and writers find the content.
  TLocation ValueLocation() const;
  // Describes the content, checks that Accessor takes it and locates it;
  // false when there is no value to read.
  bool LocateValue(TOraAccessor Accessor, TLocation& Loc);
  // Prepares a description of DataType, fills a buffer through Write and
  // converts it.
  template <class TWrite>
  void SetScalar(uint16_t DataType, int Length, int Precision, int Scale, TWrite Write);
  // The value object of content of one of DataTypes, made on first use.
  TSharedObject* Structured(std::initializer_list<uint16_t> DataTypes, TMessageId (*Refusal)());
  TSharedObject* MakeValueObject();
  void FreeValueObject();

  std::unique_ptr<TAttribute> FValueAttribute;
  ub2 FValueTypeCode = 0;
  void* FValueData = nullptr;
  TSharedObject* FValueObject = nullptr; // counted
  void* FValueIndicator = nullptr;       // the call interface writes the indicator here
  void* FValueIndicatorPtr;              // where the content's 16-bit indicator is
  // The 16-bit indicator behind FValueIndicatorPtr.
  int16_t ValueIndicator() const;
  OCIType* hValueTDO = nullptr;
};

} // namespace renovo
