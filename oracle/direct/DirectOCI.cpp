// oracle/direct/DirectOCI.cpp - the call table's entries over the Direct
// client: handles, attributes, logon, statements, fetches and LOB reads.
// Entries never let an exception out: failures become status -1 with a record
// in the error handle, read back through OCIErrorGet.
#include "oracle/direct/DirectOCI.h"

#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace renovo {

// --- the list of live handles ------------------------------------------------

namespace {
struct THandleList {
  std::mutex Lock;
  std::unordered_set<const THandle*> Live;
};
// Never destroyed: handles may go during the process's finalization.
THandleList& Handles() {
  static auto* List = new THandleList();
  return *List;
}
void ListHandle(const THandle* H) {
  THandleList& L = Handles();
  std::lock_guard<std::mutex> Guard(L.Lock);
  L.Live.insert(H);
}
} // namespace

THandle::THandle(ub4 AKind) : Kind(AKind) {
  ListHandle(this);
}

THandle::THandle(const THandle& Other) : Kind(Other.Kind), Utf16(Other.Utf16) {
  ListHandle(this);
}

THandle& THandle::operator=(const THandle& Other) {
  Kind = Other.Kind;
  Utf16 = Other.Utf16;
  return *this;
}

THandle::~THandle() {
  Tag = 0;
  THandleList& L = Handles();
  std::lock_guard<std::mutex> Guard(L.Lock);
  L.Live.erase(this);
}

bool IsLiveHandle(const void* P) {
  THandleList& L = Handles();
  std::lock_guard<std::mutex> Guard(L.Lock);
  return L.Live.count(static_cast<const THandle*>(P)) > 0;
}

// The order children go in: statements (which hold their connection), then
// everything but servers and error handles, then servers (the last holder
// of a connection logs off), then error handles.
static int FreeRank(const THandle& H) {
  switch (H.Kind) {
  case OCI_HTYPE_STMT:
    return 0;
  case OCI_HTYPE_SERVER:
    return 2;
  case OCI_HTYPE_ERROR:
    return 3;
  default:
    return 1;
  }
}

void FreeChildren(TEnv& Env) {
  std::vector<THandle*> Children;
  {
    THandleList& L = Handles();
    std::lock_guard<std::mutex> Guard(L.Lock);
    for (const THandle* H : L.Live)
      if (H->Env == &Env)
        Children.push_back(const_cast<THandle*>(H));
  }
  std::stable_sort(Children.begin(), Children.end(),
                   [](const THandle* A, const THandle* B) { return FreeRank(*A) < FreeRank(*B); });
  for (THandle* H : Children) {
    // A child's release may have taken another with it; a descriptor that
    // became part of an instance, or an entry of a described list, goes with
    // its owner.
    if (!IsLiveHandle(H) || H->Env != &Env || FreeCallersInstance(H) || IsInstancePart(H) ||
        (H->Kind == OCI_DTYPE_PARAM && static_cast<TParamHandle*>(H)->Owned))
      continue;
    delete H;
  }
}

namespace {

// --- environment, handles, descriptors -------------------------------------

sword RENOVO_OCI_CALL EnvCreate(OCIEnv** envp, ub4 mode, void*, OCIMallocProc, OCIReallocProc,
                                OCIFreeProc, size_t, void** usrmempp) {
  if (!envp)
    return OCI_INVALID_HANDLE;
  auto* E = new TEnv();
  E->Utf16 = (mode & OCI_UTF16) != 0;
  E->Mode = mode;
  *envp = E;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL HandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t,
                                  void** usrmempp) {
  if (!As<TEnv>(parenth, OCI_HTYPE_ENV) || !hndlpp)
    return OCI_INVALID_HANDLE;
  THandle* H = nullptr;
  switch (type) {
  case OCI_HTYPE_ERROR:
    H = new TErr();
    break;
  case OCI_HTYPE_SVCCTX:
    H = new TSvc();
    break;
  case OCI_HTYPE_STMT:
    H = new TStmt();
    break;
  case OCI_HTYPE_SERVER:
    H = new TServer();
    break;
  case OCI_HTYPE_SESSION:
    H = new TSession();
    break;
  case OCI_HTYPE_DESCRIBE:
    H = new TDescribe();
    break;
  case OCI_HTYPE_TRANS:
  case OCI_HTYPE_SUBSCRIPTION:
    H = new TInertHandle(type);
    break;
  default:
    return OCI_INVALID_HANDLE;
  }
  H->Utf16 = static_cast<const THandle*>(parenth)->Utf16;
  H->Env = static_cast<TEnv*>(const_cast<void*>(parenth));
  *hndlpp = H;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL HandleFree(void* hndlp, ub4 type) {
  auto* H = static_cast<THandle*>(hndlp);
  if (!IsLiveHandle(H) || H->Tag != HandleTag || H->Kind != type || type == OCI_HTYPE_BIND ||
      type == OCI_HTYPE_DEFINE)
    return OCI_INVALID_HANDLE;
  // A statement may outlive its session (the cursor is closed with the next
  // call, or never when the connection is gone); the last handle of a
  // connection to go logs off (NewSharedConnection). An environment takes
  // its children with it.
  if (type == OCI_HTYPE_ENV)
    FreeChildren(*static_cast<TEnv*>(H));
  delete H;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL DescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t,
                                      void** usrmempp) {
  if (!As<TEnv>(parenth, OCI_HTYPE_ENV) || !descpp)
    return OCI_INVALID_HANDLE;
  THandle* H = nullptr;
  switch (type) {
  case OCI_DTYPE_LOB:
  case OCI_DTYPE_FILE:
    H = new TLocator(type);
    break;
  case OCI_DTYPE_RESERVED_1:
    H = new TStreamDesc();
    break;
  case OCI_DTYPE_ROWID:
    H = new TRowidDesc();
    break;
  default:
    if (!(H = NewValueDescriptor(type)))
      return OCI_INVALID_HANDLE;
    break;
  }
  H->Utf16 = static_cast<const THandle*>(parenth)->Utf16;
  H->Env = static_cast<TEnv*>(const_cast<void*>(parenth));
  *descpp = H;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL DescriptorFree(void* descp, ub4 type) {
  auto* H = static_cast<THandle*>(descp);
  if (!IsLiveHandle(H) || H->Tag != HandleTag || H->Kind != type ||
      (type != OCI_DTYPE_LOB && type != OCI_DTYPE_FILE && type != OCI_DTYPE_PARAM &&
       type != OCI_DTYPE_ROWID && type != OCI_DTYPE_RESERVED_1 && !IsValueDescriptor(type)))
    return OCI_INVALID_HANDLE;
  if (type == OCI_DTYPE_PARAM && static_cast<TParamHandle*>(H)->Owned)
    return OCI_SUCCESS; // an entry of a describe list lives with its list
  if (IsInstancePart(H))
    return OCI_SUCCESS; // an attribute's value lives with its instance
  delete H;
  return OCI_SUCCESS;
}

// Text into the caller's buffer of Size bytes, cut to fit and always ended
// with a zero character (two bytes in a UTF-16 environment).
void CopyText(bool Utf16, const std::string& Utf8, OraText* Buf, ub4 Size) {
  const size_t Zero = Utf16 ? 2 : 1;
  if (!Buf || Size < Zero)
    return;
  const std::string T = ToCallerText(Utf16, Utf8);
  size_t N = std::min<size_t>(T.size(), Size - Zero);
  if (Utf16)
    N &= ~size_t(1);
  std::memcpy(Buf, T.data(), N);
  std::memset(Buf + N, 0, Zero);
}

sword RENOVO_OCI_CALL ErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                               OraText* bufp, ub4 bufsiz, ub4 type) {
  TErr* E = type == OCI_HTYPE_ERROR ? As<TErr>(hndlp, OCI_HTYPE_ERROR) : nullptr;
  if (!E)
    return OCI_INVALID_HANDLE;
  if (recordno != 1 || !E->HasRecord)
    return OCI_NO_DATA;
  if (errcodep)
    *errcodep = E->Code;
  if (sqlstate)
    std::memcpy(sqlstate, "HY000", 6);
  CopyText(E->Utf16, E->Text, bufp, bufsiz);
  return OCI_SUCCESS;
}

// --- attributes --------------------------------------------------------------

// The table in OCIConstants.h says which attributes a handle kind carries and
// in what form their values travel; the functions below say which of them the
// Direct layer serves and what their values are. An attribute the table does
// not list for the kind, or that the Direct layer does not serve, is refused
// with ORA-24315.

// An entry's answer for an attribute it does not serve.
constexpr sword NotServed = INT32_MIN;

ub4 ReadUb4(const void* P, ub4 Size) {
  if (!P)
    return 0;
  switch (Size) {
  case 1:
    return *static_cast<const ub1*>(P);
  case 2: {
    ub2 V;
    std::memcpy(&V, P, 2);
    return V;
  }
  default: {
    ub4 V;
    std::memcpy(&V, P, 4);
    return V;
  }
  }
}

// The caller's buffer of an attribute read, written in the attribute's form.
struct TAttrOut {
  void* Dest;
  ub4* Size;
  TOCIAttrType Type;

  // The same buffer in another form (an argument's precision is one byte).
  TAttrOut As(TOCIAttrType Other) const { return {Dest, Size, Other}; }
  sword Int(int64_t V) const {
    switch (Type) {
    case atUb1:
      Put<ub1>(Dest, static_cast<ub1>(V));
      break;
    case atUb2:
      Put<ub2>(Dest, static_cast<ub2>(V));
      break;
    case atUb4:
      Put<ub4>(Dest, static_cast<ub4>(V));
      break;
    case atSb1:
      Put<sb1>(Dest, static_cast<sb1>(V));
      break;
    case atSb2:
      Put<sb2>(Dest, static_cast<sb2>(V));
      break;
    case atSb4:
      Put<sb4>(Dest, static_cast<sb4>(V));
      break;
    default:
      RENOVO_ASSERT_MSG(false, "an integer for an attribute of another form");
    }
    return OCI_SUCCESS;
  }
  // A text the handle keeps: its address, and its length in bytes.
  sword Text(const std::string& T) const {
    Put<const void*>(Dest, T.data());
    if (Size)
      *Size = static_cast<ub4>(T.size());
    return OCI_SUCCESS;
  }
  sword Handle(const void* P) const {
    Put<const void*>(Dest, P);
    return OCI_SUCCESS;
  }
};

sword EnvAttr(ub4 Attr, const TAttrOut& Out) {
  switch (Attr) {
  case OCI_ATTR_HEAPALLOC:
  case OCI_ATTR_SHARED_HEAPALLOC:
  case OCI_ATTR_ENV_UTF16:
    return Out.Int(0);
  }
  return NotServed;
}

sword StmtAttr(TStmt& S, ub4 Attr, const TAttrOut& Out) {
  if (!S.Statement && Attr == OCI_ATTR_STMT_STATE) // a handle that holds no statement yet
    return Out.Int(OCI_STMT_STATE_INITIALIZED);
  if (!S.Statement)
    RaiseDirect(SDirectNotExecuted, {});
  const TDirectStatement& St = *S.Statement;
  switch (Attr) {
  case OCI_ATTR_STMT_TYPE:
    return Out.Int(StatementType(St));
  case OCI_ATTR_ROW_COUNT:
    return Out.Int(static_cast<int64_t>(St.Kind() == dkQuery ? S.Fetched : St.RowCount()));
  case OCI_ATTR_SQLFNCODE:
    return Out.Int(FunctionCode(St));
  case OCI_ATTR_STMT_STATE:
    return Out.Int(!S.Executed   ? OCI_STMT_STATE_INITIALIZED
                   : S.Exhausted ? OCI_STMT_STATE_END_OF_FETCH
                                 : OCI_STMT_STATE_EXECUTED);
  case OCI_ATTR_IMPLICIT_RESULT_COUNT: // of the last execute
    return Out.Int(static_cast<int64_t>(St.ImplicitResults().size()));
  case OCI_ATTR_ROWID: { // the last row changed, into the caller's ROWID descriptor
    TRowidDesc* D = As<TRowidDesc>(Out.Dest, OCI_DTYPE_ROWID);
    if (!D)
      return OCI_INVALID_HANDLE;
    D->Bytes = St.LastRowid();
    return D->Bytes.empty() ? OCI_NO_DATA : OCI_SUCCESS;
  }
  case OCI80_ATTR_PARSE_ERROR_OFFSET:
  case OCI_ATTR_PARSE_ERROR_OFFSET:
    return Out.Int(St.ErrorPosition());
  case OCI_ATTR_PARAM_COUNT:
    return Out.Int(static_cast<int64_t>(St.Columns().size()));
  case OCI_ATTR_PREFETCH_ROWS:
    return Out.Int(S.PrefetchRows);
  }
  return NotServed;
}

sword DescribeAttr(TDescribe& D, ub4 Attr, const TAttrOut& Out) {
  if (Attr != OCI_ATTR_PARAM)
    return NotServed;
  if (!D.Param) // the described object, owned by the handle
    RaiseDirect(SDirectNotExecuted, {});
  return Out.Handle(D.Param.get());
}

// The attributes of a described object, a list or an argument; NotServed
// sends the others on to those of a column.
sword DescribedAttr(TParamHandle& P, ub4 Attr, const TAttrOut& Out) {
  const ub1 Kind = P.ObjectKind;
  const bool Type = Kind == OCI_PTYPE_TYPE;
  switch (Attr) {
  case OCI_ATTR_PTYPE:
    return Out.Int(Kind);
  case OCI_ATTR_NUM_COLS: // of a table, or of a list
    return Out.Int(static_cast<int64_t>(P.Columns.size()));
  case OCI_ATTR_LIST_COLUMNS:
    return P.List ? Out.Handle(P.List.get()) : NotServed;
  case OCI_ATTR_LINK: // a synonym's database link
    return Out.Text(P.Link);
  case OCI_ATTR_NUM_PARAMS: // entries of a list
    return Out.Int(static_cast<int64_t>(P.Entries.empty() ? P.Columns.size() : P.Entries.size()));
  case OCI_ATTR_LTYPE:
    return P.IsList ? Out.Int(P.ListType ? P.ListType : OCI_LTYPE_COLUMN) : NotServed;
  case OCI_ATTR_LIST_ARGUMENTS: // of a procedure or function, or a PL/SQL table's element
    return P.List && (Kind == OCI_PTYPE_PROC || Kind == OCI_PTYPE_FUNC || Kind == OCI_PTYPE_ARG)
               ? Out.Handle(P.List.get())
               : NotServed;
  case OCI_ATTR_LIST_SUBPROGRAMS: // of a package
    return P.List && Kind == OCI_PTYPE_PKG ? Out.Handle(P.List.get()) : NotServed;
  case OCI_ATTR_TYPECODE: // object types, their attributes and elements
    return Type || Kind == OCI_PTYPE_TYPE_ATTR || Kind == OCI_PTYPE_TYPE_COLL ? Out.Int(P.TypeCode)
                                                                              : NotServed;
  case OCI_ATTR_IS_FINAL_TYPE:
    return Type ? Out.Int(P.IsFinal) : NotServed;
  case OCI_ATTR_COLLECTION_TYPECODE:
    return Type ? Out.Int(P.CollTypeCode) : NotServed;
  case OCI_ATTR_NUM_ELEMS: // a VARRAY's limit: on its element, as the client library has it,
                           // and on the type
    return Type || Kind == OCI_PTYPE_TYPE_COLL ? Out.Int(P.ElementLimit) : NotServed;
  case OCI_ATTR_NUM_TYPE_ATTRS:
    return Type ? Out.Int(
                      static_cast<int64_t>(P.CollTypeCode || !P.List ? 0 : P.List->Entries.size()))
                : NotServed;
  case OCI_ATTR_LIST_TYPE_ATTRS: // the attributes, or the element of a collection
  case OCI_ATTR_COLLECTION_ELEMENT:
    return Type && P.List &&
                   (Attr == OCI_ATTR_COLLECTION_ELEMENT) == (P.CollTypeCode != OCI_TYPECODE_NONE)
               ? Out.Handle(P.List.get())
               : NotServed;
  case OCI_ATTR_SUPERTYPE_SCHEMA_NAME: // empty for none
    return Type ? Out.Text(P.SuperSchema) : NotServed;
  case OCI_ATTR_SUPERTYPE_NAME:
    return Type ? Out.Text(P.SuperName) : NotServed;
  case OCI_ATTR_IOMODE:
    return Out.Int(P.IoMode);
  case OCI_ATTR_HAS_DEFAULT:
    return Out.Int(P.HasDefault ? 1 : 0);
  case OCI_ATTR_PRECISION: // an argument's precision and scale are one byte each
    return Kind == OCI_PTYPE_ARG || Kind == OCI_PTYPE_TYPE_ATTR || Kind == OCI_PTYPE_TYPE_COLL
               ? Out.As(atUb1).Int(static_cast<ub1>(P.Column.Precision))
               : NotServed;
  }
  return NotServed;
}

sword ParamAttr(TParamHandle& P, ub4 Attr, const TAttrOut& Out) {
  if (P.ObjectKind || P.IsList) {
    const sword R = DescribedAttr(P, Attr, Out);
    if (R != NotServed)
      return R;
  }
  const TDirectColumn& C = P.Column;
  switch (Attr) {
  case OCI_ATTR_NAME: // the text stays with the descriptor
    return Out.Text(C.Name);
  case OCI_ATTR_DATA_TYPE:
    return Out.Int(C.Type);
  case OCI_ATTR_DATA_SIZE:
    return Out.Int(C.BufferSize);
  case OCI_ATTR_CHARSET_FORM:
    return Out.Int(C.CsForm);
  case OCI_ATTR_CHAR_USED:
    return Out.Int(C.CharUsed() ? 1 : 0);
  case OCI_ATTR_CHAR_SIZE:
    return Out.Int(C.MaxChars);
  case OCI_ATTR_IS_NULL:
    return Out.Int(C.Nullable ? 1 : 0);
  case OCI_ATTR_PRECISION:
    return Out.Int(C.Precision);
  case OCI_ATTR_SCALE:
    return Out.Int(C.Scale);
  case OCI_ATTR_CHARSET_ID:
    return Out.Int(C.Charset);
  case OCI_ATTR_TYPE_NAME: // of an object column
    return Out.Text(C.TypeName);
  case OCI_ATTR_SCHEMA_NAME:
    return Out.Text(C.SchemaName);
  case OCI_ATTR_FSPRECISION: // of a datetime
    return Out.Int(static_cast<ub1>(C.Scale));
  }
  return NotServed;
}

sword RENOVO_OCI_CALL AttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                              ub4 attrtype, OCIError* errhp) {
  auto* H = static_cast<THandle*>(const_cast<void*>(trgthndlp));
  if (!H || H->Tag != HandleTag || H->Kind != trghndltyp || !attributep)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    sword R = NotServed;
    if (const TOCIAttribute* A = FindOCIAttribute(trghndltyp, attrtype)) {
      const TAttrOut Out{attributep, sizep, A->Type};
      switch (trghndltyp) {
      case OCI_HTYPE_ENV:
        R = EnvAttr(attrtype, Out);
        break;
      case OCI_HTYPE_STMT:
        R = StmtAttr(*static_cast<TStmt*>(H), attrtype, Out);
        break;
      case OCI_HTYPE_DESCRIBE:
        R = DescribeAttr(*static_cast<TDescribe*>(H), attrtype, Out);
        break;
      case OCI_DTYPE_PARAM:
        R = ParamAttr(*static_cast<TParamHandle*>(H), attrtype, Out);
        break;
      }
    }
    if (R == NotServed)
      RaiseDirect(SDirectApiBadAttribute, {attrtype, trghndltyp});
    return R;
  });
}

// The caller's value of an attribute set, read in the attribute's form.
struct TAttrIn {
  void* Src;
  ub4 Size; // of a text, in bytes
  TOCIAttrType Type;
  bool Utf16; // the handle's environment is a UTF-16 one

  ub4 Int() const {
    RENOVO_ASSERT(Type == atUb1 || Type == atUb2 || Type == atUb4);
    return ReadUb4(Src, static_cast<ub4>(OCIAttrValueSize(Type)));
  }
  std::string Text() const {
    return CallerText(Utf16, static_cast<OraText*>(Src), static_cast<sb4>(Size));
  }
};

sword SetSvcAttr(TSvc& S, ub4 Attr, const TAttrIn& In) {
  switch (Attr) {
  case OCI_ATTR_SERVER:
    return (S.Server = As<TServer>(In.Src, OCI_HTYPE_SERVER)) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
  case OCI_ATTR_SESSION:
    return (S.Session = As<TSession>(In.Src, OCI_HTYPE_SESSION)) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
  case DIRECT_ATTR_CONNECT_TIMEOUT:
    S.ConnectTimeout = In.Int();
    return OCI_SUCCESS;
  case DIRECT_ATTR_IP_VERSION:
    S.IPVersion = In.Int();
    return OCI_SUCCESS;
  case OCI_ATTR_CALL_TIMEOUT: // for the calls from now on, also of a session begun already
    S.CallTimeout = In.Int();
    if (S.Server)
      S.Server->Conn->SetCallTimeout(S.CallTimeout);
    return OCI_SUCCESS;
  case OCI_ATTR_CHARSET:
    S.Charset = In.Text();
    return OCI_SUCCESS;
  case OCI_ATTR_CHARSET_ID:
    S.Csid = static_cast<ub2>(In.Int());
    return OCI_SUCCESS;
  case OCI_ATTR_TRANS: // a transaction handle is taken off (nil) or refused
    if (In.Src)
      RaiseDirect(SDirectApiUnsupported, {u"distributed transactions"});
    return OCI_SUCCESS;
  }
  return NotServed;
}

sword SetStmtAttr(TStmt& S, ub4 Attr, const TAttrIn& In) {
  // The prefetched rows ride along with the execute of a query; the memory
  // limit has no Direct counterpart.
  switch (Attr) {
  case OCI_ATTR_PREFETCH_ROWS:
    S.PrefetchRows = In.Int();
    return OCI_SUCCESS;
  case OCI_ATTR_PREFETCH_MEMORY:
    return OCI_SUCCESS;
  }
  return NotServed;
}

// The character set id and form of the caller's text (id 0: the
// environment's). The size limits are the buffer's own, and LOB prefetch has
// no Direct counterpart: lengths come with the rows.
sword SetBindOrDefineAttr(ub2& Csid, ub1& CsForm, ub4 Attr, const TAttrIn& In) {
  switch (Attr) {
  case OCI_ATTR_CHARSET_ID: {
    const auto Id = static_cast<ub2>(In.Int());
    if (Id != 0)
      SessionToCaller({}, false, Id); // an unknown set is refused here
    Csid = Id;
    return OCI_SUCCESS;
  }
  case OCI_ATTR_CHARSET_FORM:
    CsForm = static_cast<ub1>(In.Int());
    return OCI_SUCCESS;
  case OCI_ATTR_MAXDATA_SIZE:
  case OCI_ATTR_MAXCHAR_SIZE:
  case OCI_ATTR_LOBPREFETCH_SIZE:
  case OCI_ATTR_LOBPREFETCH_LENGTH:
    return OCI_SUCCESS;
  }
  return NotServed;
}

sword RENOVO_OCI_CALL AttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                              ub4 attrtype, OCIError* errhp) {
  auto* H = static_cast<THandle*>(trgthndlp);
  if (!H || H->Tag != HandleTag || H->Kind != trghndltyp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    sword R = NotServed;
    if (const TOCIAttribute* A = FindOCIAttribute(trghndltyp, attrtype)) {
      const TAttrIn In{attributep, size, A->Type, H->Utf16};
      switch (trghndltyp) {
      case OCI_HTYPE_SVCCTX:
        R = SetSvcAttr(*static_cast<TSvc*>(H), attrtype, In);
        break;
      case OCI_HTYPE_DESCRIBE:
        // The flag may come in a wider integer with its size.
        if (attrtype == OCI_ATTR_DESC_PUBLIC) {
          static_cast<TDescribe*>(H)->Public = ReadUb4(attributep, size ? size : 1) != 0;
          R = OCI_SUCCESS;
        }
        break;
      case OCI_HTYPE_SESSION:
        if (attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD) {
          auto* S = static_cast<TSession*>(H);
          (attrtype == OCI_ATTR_USERNAME ? S->User : S->Password) = In.Text();
          R = OCI_SUCCESS;
        }
        break;
      case OCI_HTYPE_STMT:
        R = SetStmtAttr(*static_cast<TStmt*>(H), attrtype, In);
        break;
      case OCI_HTYPE_BIND: {
        auto* B = static_cast<TBind*>(H);
        R = SetBindOrDefineAttr(B->Csid, B->CsForm, attrtype, In);
        break;
      }
      case OCI_HTYPE_DEFINE: {
        auto* D = static_cast<TDefine*>(H);
        R = SetBindOrDefineAttr(D->Csid, D->CsForm, attrtype, In);
        break;
      }
      }
    }
    if (R == NotServed)
      RaiseDirect(SDirectApiBadAttribute, {attrtype, trghndltyp});
    return R;
  });
}

sword RENOVO_OCI_CALL AttrGet2(const void* h, ub4 t, ub4* a, ub4* s, ub4 at, OCIError* e) {
  return AttrGet(h, t, a, s, at, e);
}
sword RENOVO_OCI_CALL AttrSet2(void* h, ub4 t, ub4* a, ub4 s, ub4 at, OCIError* e) {
  return AttrSet(h, t, a, s, at, e);
}

// --- server and session ------------------------------------------------------

sword RENOVO_OCI_CALL ServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                                   sb4 dblink_len, ub4) {
  TServer* S = As<TServer>(srvhp, OCI_HTYPE_SERVER);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    // The wire logon needs the credentials, so the connection opens with the
    // session; the address is kept until then.
    S->Address = CallerText(S->Utf16, dblink, dblink_len);
    S->Attached = true;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ServerDetach(OCIServer* srvhp, OCIError* errhp, ub4) {
  TServer* S = As<TServer>(srvhp, OCI_HTYPE_SERVER);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    S->Conn->Disconnect();
    S->Attached = false;
    return OCI_SUCCESS;
  });
}

TDirectConnectOptions ConnectOptions(const TSvc& S, ub4 Mode) {
  TDirectConnectOptions O;
  O.ConnectTimeout = static_cast<int>(S.ConnectTimeout);
  O.IPVersion = static_cast<TIPVersion>(S.IPVersion);
  O.CallTimeout = S.CallTimeout;
  if (Mode & OCI_SYSDBA)
    O.AuthMode |= 0x20; // the logon's SYSDBA bit
  if (Mode & OCI_SYSOPER)
    O.AuthMode |= 0x40; // the logon's SYSOPER bit
  return O;
}

sword RENOVO_OCI_CALL SessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                   ub4 mode) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TSession* U = As<TSession>(usrhp, OCI_HTYPE_SESSION);
  if (!S || !U)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!S->Server || !S->Server->Attached)
      RaiseDirect(SDirectNotConnected, {});
    if (credt != OCI_CRED_RDBMS)
      RaiseDirect(SDirectApiUnsupported, {u"external credentials"});
    S->Server->Conn->Connect(S->Server->Address, U->User, U->Password, ConnectOptions(*S, mode));
    S->Session = U;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL SessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession*, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (S->Server)
      S->Server->Conn->Disconnect();
    return OCI_SUCCESS;
  });
}

// Changes the password with ALTER USER on the session. Mode 8 logs on with
// the old password first and keeps the session when the change succeeds.
sword RENOVO_OCI_CALL PasswordChange(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name,
                                     ub4 usernm_len, const OraText* opasswd, ub4 opasswd_len,
                                     const OraText* npasswd, ub4 npasswd_len, ub4 mode) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    const std::string User = CallerText(S->Utf16, user_name, static_cast<sb4>(usernm_len));
    const std::string Old = CallerText(S->Utf16, opasswd, static_cast<sb4>(opasswd_len));
    const std::string New = CallerText(S->Utf16, npasswd, static_cast<sb4>(npasswd_len));
    // The texts go into the statement: a user name is a plain identifier, a
    // password anything a quoted one can hold.
    if (User.empty() || !std::all_of(User.begin(), User.end(), [](char C) {
          return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#';
        }))
      RaiseDirect(SDirectApiBadUser, {});
    for (const std::string* P : {&Old, &New})
      if (P->empty() || P->find_first_of("\"\r\n", 0, 3) != std::string::npos)
        RaiseDirect(SDirectApiBadPassword, {});
    if (!S->Server || !S->Server->Attached)
      RaiseDirect(SDirectNotConnected, {});
    TDirectConnection& Conn = *S->Server->Conn;
    const bool Logon = (mode & OCI_AUTH) != 0 && !Conn.Connected();
    if (Logon)
      Conn.Connect(S->Server->Address, User, Old, ConnectOptions(*S, mode & ~OCI_AUTH));
    auto Drop = ScopeExit([&] {
      if (Logon)
        Conn.Disconnect();
    });
    TDirectStatement Alter(&Connected(S));
    Alter.Prepare("ALTER USER " + User + " IDENTIFIED BY \"" + New + "\" REPLACE \"" + Old + "\"");
    Alter.Execute();
    Drop.Release();
    if (S->Session) {
      S->Session->User = User;
      S->Session->Password = New;
    }
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                    ub1 hndltype) {
  TServer* Srv = hndltype == OCI_HTYPE_SERVER ? As<TServer>(hndlp, OCI_HTYPE_SERVER) : nullptr;
  if (TSvc* S = hndltype == OCI_HTYPE_SVCCTX ? As<TSvc>(hndlp, OCI_HTYPE_SVCCTX) : nullptr)
    Srv = S->Server;
  if (!Srv && hndltype != OCI_HTYPE_SVCCTX)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!Srv || !Srv->Conn->Connected())
      RaiseDirect(SDirectNotConnected, {});
    // The protocol banner names the platform, not the release; the text is
    // composed from the version the server reported at logon.
    const std::string V = Srv->Conn->VersionText();
    CopyText(Srv->Utf16, "Oracle Database Release " + V + " - Production\nVersion " + V, bufp,
             bufsz);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL TransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword { return Connected(S).Commit(), OCI_SUCCESS; });
}

sword RENOVO_OCI_CALL TransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword { return Connected(S).Rollback(), OCI_SUCCESS; });
}

sword RENOVO_OCI_CALL Break(void* hndlp, OCIError* errhp) {
  TServer* Srv = As<TServer>(hndlp, OCI_HTYPE_SERVER);
  if (TSvc* S = As<TSvc>(hndlp, OCI_HTYPE_SVCCTX))
    Srv = S->Server;
  if (!Srv)
    return OCI_INVALID_HANDLE;
  // The error handle is usually the one of the call being broken, in use on
  // another thread: it is touched only when the break itself fails.
  try {
    Srv->Conn->Break();
    return OCI_SUCCESS;
  } catch (...) {
    return Guard(errhp, [](TErr*) -> sword { throw; }); // records the failure
  }
}

// --- LOBs --------------------------------------------------------------------

sword RENOVO_OCI_CALL LobLocatorIsInit(OCIEnv*, OCIError* errhp, const OCILobLocator* locp,
                                       oraboolean* is_initialized) {
  TLocator* L = AsLocator(locp);
  if (!L || !is_initialized)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *is_initialized = L->Initialized ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobCharSetForm(OCIEnv*, OCIError* errhp, const OCILobLocator* locp,
                                     ub1* csfrm) {
  TLocator* L = AsLocator(locp);
  if (!L || !csfrm)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *csfrm = L->Initialized && L->Lob.IsClob() ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobIsTemporary(OCIEnv*, OCIError* errhp, OCILobLocator* locp,
                                     oraboolean* is_temporary) {
  TLocator* L = AsLocator(locp);
  if (!L || !is_temporary)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *is_temporary = L->Initialized && L->Lob.IsTemporary() ? 1 : 0;
    return OCI_SUCCESS;
  });
}

// Reads the next piece of a read into Buf, at most Room bytes in the
// caller's form; returns the bytes written. A BLOB's bytes land in Buf
// straight from the wire. Amounts and offsets count bytes of a BLOB and
// UTF-16 code units of a CLOB; a piece never ends inside a surrogate pair.
size_t ReadPiece(TDirectConnection& C, TLocator& L, void* Buf, size_t Room, ub2 Csid) {
  const bool Clob = L.Lob.IsClob(), Utf16 = L.Lob.IsUtf16();
  const uint64_t Want = std::min<uint64_t>(L.Left, Room / (Clob ? CallerBytesPerUnit(Csid) : 1));
  if (Want == 0 && L.Left > 0)
    RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(Room)});
  std::string Data;
  uint64_t Got = 0;
  if (Want > 0)
    Got = Clob ? C.LobRead(L.Lob, L.NextOffset, Want, Data)
               : C.LobRead(L.Lob, L.NextOffset, Want, Buf);
  // A server whose reads end before the length it announced would hand out
  // a cut value as a whole one.
  if (Want > 0 && Got == 0)
    RaiseProtocol(SDirectLobShort, {IntToStr(int64_t(L.NextOffset)), IntToStr(int64_t(L.Left))});
  if (Utf16 && Got > 1 && Got < L.Left) {
    const auto High = static_cast<uint8_t>(Data[Data.size() - 2]);
    if (High >= 0xD8 && High <= 0xDB) {
      Data.resize(Data.size() - 2);
      --Got;
    }
  }
  L.NextOffset += Got;
  L.Left = Got == 0 ? 0 : L.Left - std::min(L.Left, Got);
  if (!Clob)
    return static_cast<size_t>(Got);
  Data = SessionToCaller(Data, Utf16, Csid);
  if (!Data.empty())
    std::memcpy(Buf, Data.data(), Data.size());
  return Data.size();
}

// What a read reports as its amount: bytes, or UTF-16 characters when the
// caller's text is UTF-16 (a fixed-width set, counted in characters).
ub4 ReadAmount(const TLocator& L, size_t Bytes, ub2 Csid) {
  return static_cast<ub4>(L.Lob.IsClob() && CallerIsUtf16(Csid) ? Bytes / 2 : Bytes);
}

// Reads in the polling protocol (each call hands out up to bufl bytes and
// answers 99 while more follows, 0 with the last piece) or, with a callback,
// hands every piece to the callback in one call. *amtp 0 on the first call
// reads to the end.
sword RENOVO_OCI_CALL LobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                              ub4 offset, void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp,
                              ub2 csid, ub1) {
  if (!amtp || (!bufp && bufl > 0))
    return OCI_INVALID_HANDLE;
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) -> sword {
    if (!L.Polling) {
      const uint64_t Length = C.LobLength(L.Lob);
      const uint64_t From = offset == 0 ? 1 : offset;
      const uint64_t Avail = From > Length ? 0 : Length - From + 1;
      L.NextOffset = From;
      L.Left = *amtp == 0 ? Avail : std::min<uint64_t>(*amtp, Avail);
    }
    if (!cbfp) {
      const size_t Got = ReadPiece(C, L, bufp, bufl, DefaultCsid(csid, 0, L.Utf16));
      *amtp = ReadAmount(L, Got, DefaultCsid(csid, 0, L.Utf16));
      L.Polling = L.Left > 0;
      return L.Polling ? OCI_NEED_DATA : OCI_SUCCESS;
    }
    L.Polling = false;
    size_t Total = 0;
    bool First = true;
    do {
      const size_t Got = ReadPiece(C, L, bufp, bufl, DefaultCsid(csid, 0, L.Utf16));
      Total += Got;
      const ub1 Piece = L.Left > 0 ? (First ? OCI_FIRST_PIECE : OCI_NEXT_PIECE)
                                   : (First ? OCI_ONE_PIECE : OCI_LAST_PIECE);
      CheckCallback(cbfp(ctxp, bufp, static_cast<ub4>(Got), Piece));
      First = false;
    } while (L.Left > 0);
    *amtp = ReadAmount(L, Total, DefaultCsid(csid, 0, L.Utf16));
    return OCI_SUCCESS;
  });
}

// Writes the caller's bytes at the write position; returns the units
// written (bytes of a BLOB, characters of a CLOB).
uint64_t WritePiece(TDirectConnection& C, TLocator& L, const void* Buf, size_t Len, ub2 Csid) {
  std::string Data(static_cast<const char*>(Buf), Buf ? Len : 0);
  if (L.Lob.IsClob())
    Data = CallerToSession(Data, L.Lob.IsUtf16(), Csid);
  const uint64_t N = Data.empty() ? 0 : C.LobWrite(L.Lob, L.WriteOffset, Data);
  L.WriteOffset += N;
  L.Written += N;
  return N;
}

// Writes in one piece (OCI_ONE_PIECE), in pieces over several calls
// (OCI_FIRST_PIECE, OCI_NEXT_PIECE, OCI_LAST_PIECE; OCI_NEED_DATA asks for
// the next), or with the pieces from a callback.
// The amount reported is the units written.
sword RENOVO_OCI_CALL LobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                               ub4 offset, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                               OCICallbackLobWrite cbfp, ub2 csid, ub1) {
  if (!amtp || (!bufp && buflen > 0))
    return OCI_INVALID_HANDLE;
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) -> sword {
    if (piece > OCI_LAST_PIECE)
      RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(buflen)});
    if (piece == OCI_ONE_PIECE || piece == OCI_FIRST_PIECE) {
      L.WriteOffset = offset == 0 ? 1 : offset;
      L.Written = 0;
    }
    WritePiece(C, L, bufp, buflen, DefaultCsid(csid, 0, L.Utf16));
    if (piece == OCI_FIRST_PIECE && cbfp) {
      for (ub1 Next = OCI_NEXT_PIECE; Next != OCI_LAST_PIECE;) {
        ub4 Len = buflen;
        CheckCallback(cbfp(ctxp, bufp, &Len, &Next));
        WritePiece(C, L, bufp, std::min(Len, buflen), DefaultCsid(csid, 0, L.Utf16));
      }
    } else if (piece == OCI_FIRST_PIECE || piece == OCI_NEXT_PIECE) {
      *amtp = static_cast<ub4>(L.Written);
      return OCI_NEED_DATA;
    }
    *amtp = static_cast<ub4>(L.Written);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                   ub4* lenp) {
  if (!lenp)
    return OCI_INVALID_HANDLE;
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) {
    *lenp = static_cast<ub4>(std::min<uint64_t>(C.LobLength(L.Lob), UINT32_MAX));
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) {
    C.LobTrim(L.Lob, newlen);
    return OCI_SUCCESS;
  });
}

// A session-long temporary LOB (OCI_TEMP_BLOB or OCI_TEMP_CLOB) in the locator.
sword RENOVO_OCI_CALL LobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                         ub2, ub1 csfrm, ub1 lobtype, oraboolean, OCIDuration) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TLocator* L = AsLocator(locp);
  if (!S || !L)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB)
      RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(lobtype)});
    const bool Blob = lobtype == OCI_TEMP_BLOB;
    // A BLOB has no character set form (0).
    L->Lob = Connected(S).LobCreateTemporary(Blob ? owBlob : owClob, Blob ? 0
                                                                     : csfrm == SQLCS_NCHAR
                                                                         ? SQLCS_NCHAR
                                                                         : SQLCS_IMPLICIT);
    L->Initialized = true;
    L->Polling = false;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) {
    if (L.Lob.IsTemporary())
      C.LobFreeTemporary(L.Lob);
    L.Initialized = false;
    return OCI_SUCCESS;
  });
}

// --- strings of the object interface -------------------------------------------

// The string cell a caller passes may lie unaligned inside an image: it is
// read and written bytewise.
sword RENOVO_OCI_CALL StringAssignText(OCIEnv*, OCIError* err, const OraText* rhs, ub4 rhs_len,
                                       OCIString** lhs) {
  void* Cur = lhs ? OCILoadCell(lhs) : nullptr;
  if (!lhs || (Cur && !As<TOCIString>(Cur, KindString)) || (!rhs && rhs_len > 0))
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    auto* S = Cur ? As<TOCIString>(Cur, KindString) : new TOCIString();
    S->Text.assign(reinterpret_cast<const char*>(rhs), rhs ? rhs_len : 0);
    OCIStoreCell(lhs, S);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL StringAssign(OCIEnv* env, OCIError* err, const OCIString* rhs,
                                   OCIString** lhs) {
  const TOCIString* R = As<TOCIString>(rhs, KindString);
  if (!R)
    return OCI_INVALID_HANDLE;
  return StringAssignText(env, err, reinterpret_cast<const OraText*>(R->Text.data()),
                          static_cast<ub4>(R->Text.size()), lhs);
}

// A new size in bytes keeps what fits; 0 frees the string.
sword RENOVO_OCI_CALL StringResize(OCIEnv*, OCIError* err, ub4 new_size, OCIString** str) {
  void* Cur = str ? OCILoadCell(str) : nullptr;
  if (!str || (Cur && !As<TOCIString>(Cur, KindString)))
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    auto* S = As<TOCIString>(Cur, KindString);
    if (new_size == 0) {
      delete S;
      OCIStoreCell(str, nullptr);
      return OCI_SUCCESS;
    }
    if (!S)
      S = new TOCIString();
    S->Text.resize(std::min<size_t>(S->Text.size(), new_size));
    S->Text.reserve(new_size);
    OCIStoreCell(str, S);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL StringAllocSize(OCIEnv*, OCIError* err, const OCIString* vs, ub4* allocsize) {
  const TOCIString* S = As<TOCIString>(vs, KindString);
  if (!S || !allocsize)
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    *allocsize = static_cast<ub4>(S->Text.capacity() + 1);
    return OCI_SUCCESS;
  });
}

OraText* RENOVO_OCI_CALL StringPtr(OCIEnv*, const OCIString* vs) {
  auto* S = const_cast<TOCIString*>(As<TOCIString>(vs, KindString));
  return S ? reinterpret_cast<OraText*>(S->Text.data()) : nullptr;
}

ub4 RENOVO_OCI_CALL StringSize(OCIEnv*, const OCIString* vs) {
  const TOCIString* S = As<TOCIString>(vs, KindString);
  return S ? static_cast<ub4>(S->Text.size()) : 0;
}

} // namespace

// The deleter of the shared connections: the owners' close, then the release.
static void DisconnectAndFree(TDirectConnection* Conn) noexcept {
  try {
    Conn->Disconnect();
  } catch (const std::exception&) {
    // Logged off as far as it went.
  }
  delete Conn;
}

std::shared_ptr<TDirectConnection> NewSharedConnection() {
  return std::shared_ptr<TDirectConnection>(new TDirectConnection(), &DisconnectAndFree);
}

void FillDirectAPI(TOCI8API& API) {
  API.OCIEnvCreate = &EnvCreate;
  API.OCIHandleAlloc = &HandleAlloc;
  API.OCIHandleFree = &HandleFree;
  API.OCIDescriptorAlloc = &DescriptorAlloc;
  API.OCIDescriptorFree = &DescriptorFree;
  API.OCIErrorGet = &ErrorGet;
  API.OCIAttrGet1 = &AttrGet;
  API.OCIAttrGet2 = &AttrGet2;
  API.OCIAttrSet1 = &AttrSet;
  API.OCIAttrSet2 = &AttrSet2;
  API.OCIServerAttach = &ServerAttach;
  API.OCIServerDetach = &ServerDetach;
  API.OCISessionBegin = &SessionBegin;
  API.OCISessionEnd = &SessionEnd;
  API.OCIServerVersion = &ServerVersion;
  API.OCIPasswordChange = &PasswordChange;
  API.OCITransCommit = &TransCommit;
  API.OCITransRollback = &TransRollback;
  API.OCIBreak = &Break;
  API.OCILobLocatorIsInit = &LobLocatorIsInit;
  API.OCILobCharSetForm = &LobCharSetForm;
  API.OCILobIsTemporary = &LobIsTemporary;
  API.OCILobRead = &LobRead;
  API.OCILobGetLength = &LobGetLength;
  API.OCILobTrim = &LobTrim;
  API.OCILobWrite = &LobWrite;
  API.OCILobCreateTemporary = &LobCreateTemporary;
  API.OCILobFreeTemporary = &LobFreeTemporary;
  API.OCIStringAssignText = &StringAssignText;
  API.OCIStringAssign = &StringAssign;
  API.OCIStringResize = &StringResize;
  API.OCIStringAllocSize = &StringAllocSize;
  API.OCIStringPtr = &StringPtr;
  API.OCIStringSize = &StringSize;
  FillDirectStatementAPI(API);
  FillDirectValueAPI(API);
  FillDirectFileAPI(API);
  FillDirectObjectAPI(API);
  FillDirectAnyDataAPI(API);
}

} // namespace renovo
