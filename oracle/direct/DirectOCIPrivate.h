// oracle/direct/DirectOCIPrivate.h - what the Direct call-table entries share:
// the handle kinds behind the opaque pointers, the check of a handle's tag and
// kind, and the guard that turns an exception into status -1 and an error
// record. Every handle starts with a tag naming its kind, so a wrong or freed
// handle is answered with OCI_INVALID_HANDLE instead of being used.
#pragma once

#include "access/DBAccess.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraIntervalUni.h"
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectOCI.h"
#include "oracle/direct/DirectStatement.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace renovo {

constexpr uint32_t HandleTag = 0x44495245; // "DIRE"

struct TEnv;

// Every handle is listed while it lives (IsLiveHandle), so that the free
// entries refuse a pointer to one that is gone (freed with its environment)
// instead of reading it.
struct THandle {
  uint32_t Tag = HandleTag;
  ub4 Kind;
  bool Utf16 = false; // made in a UTF-16 environment: its text is UTF-16
  // The environment whose free frees this handle too: set for the handles and
  // descriptors the caller allocates (and frees); nullptr for parts that an
  // owner frees.
  TEnv* Env = nullptr;
  explicit THandle(ub4 AKind);
  // A copy is a part of its new owner: listed, of no environment.
  THandle(const THandle& Other);
  THandle& operator=(const THandle& Other);
  virtual ~THandle();
};
bool IsLiveHandle(const void* P);

struct TEnv : THandle {
  ub4 Mode = OCI_DEFAULT;
  TEnv() : THandle(OCI_HTYPE_ENV) {}
};
// Frees the handles and descriptors allocated under Env, as the published
// interface does when an environment is freed: statements first (their
// cursors are closed with the logoff), server handles last (their
// connections log off and close). The instances OCIObjectNew made and the
// parameters taken from described lists go too.
void FreeChildren(TEnv& Env);

struct TErr : THandle {
  bool HasRecord = false;
  sb4 Code = 0;
  std::string Text;
  TErr() : THandle(OCI_HTYPE_ERROR) {}
};

// A connection for a server handle, shared with the statements made on it.
// The holder that lets go last (a handle being freed) logs off: the deleter
// calls Disconnect, as the connection's own destructor only releases it.
std::shared_ptr<TDirectConnection> NewSharedConnection();

struct TServer : THandle {
  std::shared_ptr<TDirectConnection> Conn = NewSharedConnection();
  std::string Address;
  bool Attached = false;
  TServer() : THandle(OCI_HTYPE_SERVER) {}
};

struct TSession : THandle {
  std::string User, Password;
  // Instances of session duration made on the client (XMLType documents):
  // they live until the session handle is freed.
  std::vector<std::unique_ptr<THandle>> Instances;
  // Listed while alive, so a statement can tell whether the session of its
  // last execute still exists.
  TSession();
  ~TSession() override;
};
bool IsLiveSession(const TSession* Session);

struct TSvc : THandle {
  TServer* Server = nullptr;
  ub2 Csid = 0; // the caller's character set when binds and defines name none
  TSession* Session = nullptr;
  ub4 ConnectTimeout = 0;
  ub4 IPVersion = 0;
  ub4 CallTimeout = 0; // milliseconds

  std::string Charset;
  // Object types described by OCITypeByName, kept for the handle's life.
  std::vector<std::shared_ptr<THandle>> ObjectTypes;
  TSvc() : THandle(OCI_HTYPE_SVCCTX) {}
};

struct TBind : THandle {
  std::string Name; // empty for a bind by position
  ub4 Position = 0; // 1-based, for a bind by position
  void* Value = nullptr;
  sb4 Size = 0;
  ub2 Type = 0;
  sb2* Ind = nullptr;
  ub2* Len = nullptr;
  // Array binds: how far the next element's value, indicator and length are.
  ub4 ValueSkip = 0, IndSkip = 0, LenSkip = 0;
  // A PL/SQL index-by table: the elements the buffers hold, and the
  // caller's count of elements, those sent in and those that came back.
  ub4 MaxElements = 0;
  ub4* CurElements = nullptr;
  ub2 Csid = 0;   // the caller's character set; 0: the environment's
  ub1 CsForm = 1; // 2: national character data
  // Values given and taken through callbacks (OCI_DATA_AT_EXEC).
  bool DataAtExec = false;
  void* InContext = nullptr;
  OCICallbackInBind InCallback = nullptr;
  void* OutContext = nullptr;
  OCICallbackOutBind OutCallback = nullptr;
  // An object bind (OCIBindObject): the type, a cell per element with the
  // instance pointer, and a cell per element with the pointer to the
  // indicator image (none: the instance's own).
  std::shared_ptr<THandle> ObjectType;
  void** ObjectCell = nullptr;
  void** ObjectInd = nullptr;
  TBind() : THandle(OCI_HTYPE_BIND) {}
};

struct TDefine : THandle {
  ub4 Position = 0;
  void* Value = nullptr;
  sb4 Size = 0;
  ub2 Type = 0;
  sb2* Ind = nullptr;
  ub2* Len = nullptr;
  ub2* Code = nullptr;
  ub4 ValueSkip = 0, IndSkip = 0, LenSkip = 0, CodeSkip = 0;
  ub2 Csid = 0;   // the caller's character set; 0: the environment's
  ub1 CsForm = 1; // 2: national character data
  // Values handed to a callback piece by piece (OCI_DYNAMIC_FETCH).
  bool Dynamic = false;
  void* Context = nullptr;
  OCICallbackDefine Callback = nullptr;
  // An object define: the column's type; Value then holds a cell per row
  // with the instance pointer, ObjectInd a cell per row that receives the
  // instance's indicator image.
  std::shared_ptr<THandle> ObjectType;
  void** ObjectInd = nullptr;
  TDefine() : THandle(OCI_HTYPE_DEFINE) {}
};

struct TStmt : THandle {
  std::shared_ptr<TDirectConnection> Conn; // kept while the handle lives
  std::unique_ptr<TDirectStatement> Statement;
  std::vector<std::unique_ptr<TBind>> Binds;
  std::vector<std::unique_ptr<TDefine>> Defines;
  std::map<ub4, TDefine*> ByPosition;
  ub4 PrefetchRows = 0;
  uint64_t Fetched = 0;
  bool Executed = false;
  bool Exhausted = false; // a fetch answered OCI_NO_DATA
  ub2 DefaultCsid = 0;    // the service context's, for binds and defines naming none
  // Handles of the implicit results handed out (OCIStmtGetNextResult): they
  // go with this one unless the caller frees them first.
  ub4 NextResult = 0;
  std::vector<TStmt*> Results;
  TStmt* Parent = nullptr;
  // The session of the last execute: it keeps the XMLType instances that
  // defines make.
  TSession* Session = nullptr;
  TStmt() : THandle(OCI_HTYPE_STMT) {}
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  ~TStmt() override;
};

struct TParamHandle : THandle {
  TDirectColumn Column;
  // A described object (OCIDescribeAny): its kind (OCI_ATTR_PTYPE), name and
  // columns; the column list is a parameter of its own, kept here.
  ub1 ObjectKind = OCI_PTYPE_UNK; // OCI_PTYPE_UNK: a column
  bool IsList = false;
  std::vector<TDirectColumn> Columns;
  std::unique_ptr<TParamHandle> List;
  // Stored programs: a list of arguments (OCI_LTYPE_ARG_PROC, or
  // OCI_LTYPE_ARG_FUNC whose result is entry 0) or subprograms
  // (OCI_LTYPE_SUBPRG, from entry 0) holds its entries; an argument
  // (OCI_PTYPE_ARG) has its mode and default flag. Owned entries belong to
  // their list and are not freed by the caller.
  ub2 ListType = OCI_LTYPE_UNK;
  ub4 FirstEntry = 1;
  std::vector<std::unique_ptr<TParamHandle>> Entries;
  bool Owned = false;
  ub4 IoMode = OCI_TYPEPARAM_IN;
  bool HasDefault = false;
  // An object type (OCI_PTYPE_TYPE), an attribute of one
  // (OCI_PTYPE_TYPE_ATTR) or a collection's element (OCI_PTYPE_TYPE_COLL):
  // the type code; for a type its finality and, for a
  // collection, its kind and element limit (the element is in List, the
  // attributes are List's entries).
  ub2 TypeCode = OCI_TYPECODE_NONE;
  ub1 IsFinal = 1;
  ub2 CollTypeCode = OCI_TYPECODE_NONE;
  ub4 ElementLimit = 0;
  // A type's supertype, empty for none; a synonym's (OCI_PTYPE_SYN) target is in Column's schema
  // and name, its database link here. In the caller's form.
  std::string SuperSchema, SuperName, Link;
  // A list of a described object: the environment of the describe handle,
  // whose free frees the parameters OCIParamGet makes from the list.
  TEnv* DescribeEnv = nullptr;
  TParamHandle() : THandle(OCI_DTYPE_PARAM) {}
};

struct TDescribe : THandle {
  std::unique_ptr<TParamHandle> Param; // the object described last
  bool Public = false;                 // a name not in the schema may be a public synonym
  TDescribe() : THandle(OCI_HTYPE_DESCRIBE) {}
};

struct TLocator : THandle {
  TDirectLob Lob;
  bool Initialized = false;
  // Polling read in progress: where the next piece starts and what is left.
  bool Polling = false;
  uint64_t NextOffset = 0;
  uint64_t Left = 0;
  // Write in progress: where the next piece goes and the units written.
  uint64_t WriteOffset = 1;
  uint64_t Written = 0;
  explicit TLocator(ub4 AKind = OCI_DTYPE_LOB) : THandle(AKind) {}
};

// A LOB locator (OCI_DTYPE_LOB) or a BFILE locator (OCI_DTYPE_FILE): the LOB entries
// take either.
inline TLocator* AsLocator(const void* P) {
  auto* H = static_cast<THandle*>(const_cast<void*>(P));
  if (!H || H->Tag != HandleTag || (H->Kind != OCI_DTYPE_LOB && H->Kind != OCI_DTYPE_FILE))
    return nullptr;
  return static_cast<TLocator*>(H);
}

// A ROWID descriptor: the 12 bytes of a ROWID (RowidBytes), empty until
// OCI_ATTR_ROWID of a statement fills it with the last row an execute changed.
struct TRowidDesc : THandle {
  std::string Bytes;
  TRowidDesc() : THandle(OCI_DTYPE_ROWID) {}
};

// A variable-length string of the object interface, owned by its caller
// until resized to 0. Text keeps a terminator after its bytes.
constexpr ub4 KindString = 0x10001; // not a handle or descriptor type
struct TOCIString : THandle {
  std::string Text;
  TOCIString() : THandle(KindString) {}
};

// The stream an XMLType document is read through (OCIPStreamFromXMLType), a
// descriptor of type OCI_DTYPE_RESERVED_1: the document in the caller's form
// and how far it has been read.
struct TStreamDesc : THandle {
  bool StreamOpen = false;
  std::string Stream;
  size_t StreamAt = 0;
  TStreamDesc() : THandle(OCI_DTYPE_RESERVED_1) {}
};

// An instance made on the client for a session (an XMLType document, an
// ANYDATA value): its own indicator (-1: null) and its session, which keeps
// it until it is freed or the session handle goes. Listed while alive, so
// the object entries can tell such an instance from any other pointer
// without reading through it.
struct TSessionInst : THandle {
  sb2 Ind = 0;
  TSession* Owner = nullptr;
  explicit TSessionInst(ub4 AKind);
  ~TSessionInst() override;
};
// The listed instance of Kind at P; nullptr for any other pointer.
TSessionInst* LiveSessionInst(const void* P, ub4 Kind);
// The instance, kept by Session (of a UTF-16 environment: Utf16) from now on.
TSessionInst* KeepInstance(TSession* Session, bool Utf16, std::unique_ptr<TSessionInst> X);
// For the object entries (indicator, free): the indicator of an instance
// made for a session, and its release; nullptr and false for anything else.
sb2* SessionInstIndicator(void* Instance);
bool FreeSessionInst(void* Instance);

// An XMLType instance: the document as UTF-8.
constexpr ub4 KindXml = 0x10801; // not a handle or descriptor type
struct TXmlInst : TSessionInst {
  std::string Text;
  TXmlInst() : TSessionInst(KindXml) {}
};
// A new empty XMLType instance kept by the service context's session.
void* NewXmlInstance(TSvc& S);
// An XMLType value as it travels in an object value of wire type 109: the
// image header, then the document as text or as a CLOB locator.
// XmlImage makes the image of a document (UTF-8) sent as text.
std::string XmlImage(const std::string& Utf8);
// XmlDocument reads the document (UTF-8) of an image; one sent as a CLOB is
// read whole through Conn (and a temporary one freed).
std::string XmlDocument(const std::string& Image, TDirectConnection& Conn);
// The 16-byte OID of SYS.XMLTYPE.
const std::string& XmlTypeOid();
// The value an XMLType instance binds: its document's image; null when the
// instance, or the indicator image IndImage when given, is null.
TDirectValue XmlBindValue(void* Instance, const sb2* IndImage);
// The fetched value V of an XMLType column (or OUT bind) stored in the
// instance whose pointer is in *Instance, made there (kept by Session) when
// the cell is empty; a document sent as a CLOB is read through Conn. The
// instance's indicator goes to *IndImage when that is given. A malformed
// value leaves the instance as it was.
void StoreXmlValue(const TDirectValue& V, TSession* Session, TDirectConnection& Conn,
                   void** Instance, void** IndImage);
// Type (from OCITypeByName) describes SYS.XMLTYPE.
bool IsXmlTypeDesc(const std::shared_ptr<THandle>& Type);
// "SCHEMA.NAME" of a type OCITypeByName gave.
std::string ObjectTypeName(const std::shared_ptr<THandle>& Type);
// The column holds SYS.XMLTYPE values.
bool IsXmlColumn(const TDirectColumn& C);
// An XMLType column is defined with the XMLType descriptor and that
// descriptor with an XMLType column; a mismatch raises ORA-00932.
void CheckXmlColumn(const TDirectColumn& C, const std::shared_ptr<THandle>& Type);

// Transaction and subscription handles: made and freed, but the entries that
// would use them (distributed transactions, change notification) are not
// served in Direct mode.
struct TInertHandle : THandle {
  explicit TInertHandle(ub4 AKind) : THandle(AKind) {}
};

// A TIMESTAMP descriptor (OCI_DTYPE_TIMESTAMP, _TZ with time zone, _LTZ with
// local time zone): the value in the bytes the server sends, so values fetched and
// values built by the entries agree.
struct TDateTimeDesc : THandle {
  TOCIDateTime Value;
  explicit TDateTimeDesc(ub4 AKind) : THandle(AKind), Value(AKind) {}
};

// An INTERVAL descriptor (OCI_DTYPE_INTERVAL_YM, OCI_DTYPE_INTERVAL_DS). The leading
// and fraction precisions are the widest, 9 digits: a descriptor takes any
// value a column holds.
struct TIntervalDesc : THandle {
  std::unique_ptr<TOCIInterval> Value;
  explicit TIntervalDesc(ub4 AKind);
};

template <class T>
inline T* As(const void* P, ub4 Kind) {
  auto* H = static_cast<THandle*>(const_cast<void*>(P));
  if (!H || H->Tag != HandleTag || H->Kind != Kind)
    return nullptr;
  return static_cast<T*>(H);
}

inline void SetRecord(TErr* E, sb4 Code, const std::string& Text) {
  if (!E)
    return;
  E->HasRecord = true;
  E->Code = Code;
  if (Text.compare(0, 4, "ORA-") == 0) {
    E->Text = Text;
  } else {
    char Prefix[16];
    std::snprintf(Prefix, sizeof Prefix, "ORA-%05d: ", static_cast<int>(Code));
    E->Text = Prefix + Text;
  }
}

// The record of message Id of the layer's table, with the ORA number its text
// starts with.
inline void SetRecord(TErr* E, TMessageId Id, TVarRecs Args) {
  const String Text = FormatRes(Id, Args);
  SetRecord(E, DirectErrorNumber(Text), StringToUtf8(Text));
}

// Runs Body with the record cleared; an exception becomes -1 and a record.
template <class F>
sword Guard(OCIError* ErrH, F&& Body) {
  TErr* E = As<TErr>(ErrH, OCI_HTYPE_ERROR);
  if (!E)
    return OCI_INVALID_HANDLE;
  E->HasRecord = false;
  try {
    return Body(E);
  } catch (const EDAError& X) {
    SetRecord(E, X.ErrorCode(), StringToUtf8(X.Message()));
  } catch (const Exception& X) {
    SetRecord(E, SDirectApiFailure, {X.Message()});
  } catch (const std::bad_alloc&) {
    SetRecord(E, SDirectApiOutOfMemory, {});
  }
  return OCI_ERROR;
}

// The caller's text (the process ANSI code page; UTF-16 in a UTF-16
// environment) as the session's UTF-8; Len in bytes, negative for a text
// that ends with a zero character.
std::string CallerText(bool Utf16, const OraText* P, sb4 Len);
// The session's UTF-8 text in the caller's form.
std::string ToCallerText(bool Utf16, const std::string& Utf8);
// The character set of a bind, define or LOB call that names none: the
// service context's, else the environment's (UTF-16 or the ANSI code page, 0).
inline ub2 DefaultCsid(ub2 Csid, ub2 SvcCsid, bool Utf16) {
  return Csid ? Csid : SvcCsid ? SvcCsid : Utf16 ? OCI_UTF16ID : 0;
}

inline TDirectConnection& Connected(TSvc* S) {
  if (!S->Server)
    RaiseDirect(SDirectNotConnected, {});
  if (!S->Server->Conn->Connected())
    S->Server->Conn->RaiseNotConnected();
  return *S->Server->Conn;
}

// A locator the server filled, on a connected service context.
template <class F>
sword OnLob(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, F&& Body) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TLocator* L = AsLocator(locp);
  if (!S || !L)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!L->Initialized)
      RaiseDirect(SDirectApiUnsupported, {u"an uninitialised LOB locator"});
    return Body(Connected(S), *L);
  });
}

template <class T>
inline void Put(void* Dest, T Value) {
  std::memcpy(Dest, &Value, sizeof Value);
}

// An integer stored in the caller's 1, 2, 4 or 8 bytes (any other size: 8).
inline void PutIntOfSize(void* Dest, size_t Size, int64_t Value) {
  switch (Size) {
  case 1:
    Put<uint8_t>(Dest, static_cast<uint8_t>(Value));
    break;
  case 2:
    Put<uint16_t>(Dest, static_cast<uint16_t>(Value));
    break;
  case 4:
    Put<uint32_t>(Dest, static_cast<uint32_t>(Value));
    break;
  default:
    Put<int64_t>(Dest, Value);
    break;
  }
}

// The caller's text in its character set (Csid; 0: the process ANSI code
// page) and the session's text (UTF-8; UTF-16BE when National).
std::string SessionToCaller(const std::string& Text, bool National, ub2 Csid);
std::string CallerToSession(std::string_view Text, bool National, ub2 Csid);
// The most bytes one UTF-16 code unit takes in the caller's set, and whether
// that set is UTF-16.
size_t CallerBytesPerUnit(ub2 Csid);
bool CallerIsUtf16(ub2 Csid);
// A BINARY_DOUBLE (8 bytes) or BINARY_FLOAT (4 bytes) as the server sends
// it, and those bytes of a value (4 with Float).
double BinaryReal(const std::string& Bytes);
std::string BinaryRealBytes(double Value, bool Float);
// A callback's answer: anything but OCI_CONTINUE ends the call with ORA-24343.
void CheckCallback(sb4 Result);

// Statement type (OCI_ATTR_STMT_TYPE) and SQL function code (OCI_ATTR_SQLFNCODE) of the
// statement's text.
ub2 StatementType(const TDirectStatement& S);
ub2 FunctionCode(const TDirectStatement& S);

// Assigns the BFILE entries, the ROWID text and the XML entries.
void FillDirectFileAPI(TOCI8API& API);
// The parts of an object name: identifiers, plain or in double quotes,
// joined by dots; false for anything else.
bool SplitObjectName(const std::string& Name, std::vector<std::string>& Parts);
// The identifier as the dictionary holds it: unquoted, or upper-cased.
std::string Unquoted(const std::string& Part);
// The rows of a dictionary query with text arguments (an empty one binds
// NULL), every value as text.
std::vector<std::vector<std::string>> QueryText(TDirectConnection& Conn, const std::string& Sql,
                                                const std::vector<std::string>& Args);

// Assigns the statement entries: prepare, bind, execute, define, fetch.
void FillDirectStatementAPI(TOCI8API& API);

// Assigns the object and collection entries.
void FillDirectObjectAPI(TOCI8API& API);
// The fetched object image V (null: a null object) stored in the instance
// whose pointer is in *Instance, made there when the cell is empty; the
// instance's indicator image goes to *IndImage when that is given. Text
// attributes take the character set Csid; an XMLType attribute's document
// sent as a CLOB is read through Conn.
void StoreObjectValue(const TDirectValue& V, const std::shared_ptr<THandle>& Type, void** Instance,
                      void** IndImage, ub2 Csid, TDirectConnection& Conn);
// Whether a LOB locator or TIMESTAMP/INTERVAL descriptor belongs to an
// object or collection instance (it was read from an image or copied into
// one): it is freed with the instance, not by OCIDescriptorFree.
bool IsInstancePart(const void* Descriptor);
// The value of element I of an object bind: the image of the instance in
// its cell (null without an instance, or when the indicator image, else the
// instance's own, says so). Text attributes are in the character set Csid.
TDirectValue ObjectBindValue(const TBind& B, ub4 I, ub2 Csid);
// The 16-byte OID of an object bind's type.
const std::string& ObjectBindTypeOid(const TBind& B);
// The fetched REF V (a column's, wire type owRef) stored in the REF whose
// pointer is in *Cell, made there when the cell is empty; Type is the
// referenced type.
void StoreRefValue(const TDirectValue& V, const std::shared_ptr<THandle>& Type, void** Cell);
// The described object type of Tdo (a descriptor OCITypeByName gave) or,
// without one, of Name ("SCHEMA.TYPE" or "TYPE").
std::unique_ptr<TParamHandle> DescribeObjectType(TSvc& S, bool Utf16, const void* Tdo,
                                                 const std::string& Name);

// For the ANYDATA entries: the type code (108 object, 122 collection, 58
// opaque) of a type descriptor of the service context, 0 for anything else;
// a deep copy of the listed instance at P when it is an object or collection
// of the type Tdo, or a REF (TypeCode 110), else nullptr; the own indicator
// of a listed object or collection; the release of a listed instance or
// part; a descriptor listed as a part of an instance (IsInstancePart), which
// only FreeObjectInstance frees.
ub2 TypeDescCode(const OCISvcCtx* svc, const void* Tdo);
void* CopyInstanceOf(ub2 TypeCode, const void* Tdo, const void* P);
sb2* InstanceIndicator(void* P);
bool FreeObjectInstance(void* P);
void KeepAsInstancePart(const void* P);
// For the free of an environment: an instance OCIObjectNew made under it (an
// object, collection, REF or string) is freed as OCIObjectFree frees it;
// false, and nothing done, for any other handle.
bool FreeCallersInstance(THandle* H);

// Assigns the ANYDATA entries.
void FillDirectAnyDataAPI(TOCI8API& API);
// A new ANYDATA instance without content, kept by the session of S.
void* NewAnyData(TSvc& S);

// Assigns the value entries (NUMBER, DATETIME, INTERVAL): they work on the
// caller's value buffers and descriptors without a round trip.
void FillDirectValueAPI(TOCI8API& API);
// A new TIMESTAMP or INTERVAL descriptor of Kind; nullptr for another kind.
THandle* NewValueDescriptor(ub4 Kind);
// Kind is one NewValueDescriptor makes.
bool IsValueDescriptor(ub4 Kind);

} // namespace renovo
