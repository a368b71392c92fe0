// oracle/direct/DirectOCI.cpp - the call table's entries over the Direct
// client: handles, attributes, logon, statements, fetches and LOB reads.
// Entries never let an exception out: failures become status -1 with a record
// in the error handle, read back through OCIErrorGet.
#include "oracle/direct/DirectOCI.h"

#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

// --- environment, handles, descriptors -------------------------------------

sword RENOVO_OCI_CALL EnvCreate(OCIEnv** envp, ub4 mode, void*, OCIMallocProc, OCIReallocProc,
                                OCIFreeProc, size_t, void** usrmempp) {
  constexpr ub4 ModeUtf16 = 16384;
  if (!envp)
    return OCI_INVALID_HANDLE;
  auto* E = new TEnv();
  E->Utf16 = (mode & ModeUtf16) != 0;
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
  *hndlpp = H;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL HandleFree(void* hndlp, ub4 type) {
  auto* H = static_cast<THandle*>(hndlp);
  if (!H || H->Tag != HandleTag || H->Kind != type || type == OCI_HTYPE_BIND ||
      type == OCI_HTYPE_DEFINE)
    return OCI_INVALID_HANDLE;
  // A statement may outlive its session (the cursor is closed with the next
  // call, or never when the connection is gone); a server handle disconnects.
  if (type == OCI_HTYPE_SERVER) {
    auto* S = static_cast<TServer*>(H);
    if (S->Conn.use_count() == 1)
      S->Conn->Disconnect();
  }
  delete H;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL DescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t,
                                      void** usrmempp) {
  if (!As<TEnv>(parenth, OCI_HTYPE_ENV) || !descpp)
    return OCI_INVALID_HANDLE;
  THandle* H = nullptr;
  switch (type) {
  case DescLob:
  case DescFile:
    H = new TLocator(type);
    break;
  case DescChangeNotification:
    H = new TChangeDesc();
    break;
  case DescRowid:
    H = new TRowidDesc();
    break;
  default:
    if (!(H = NewValueDescriptor(type)))
      return OCI_INVALID_HANDLE;
    break;
  }
  H->Utf16 = static_cast<const THandle*>(parenth)->Utf16;
  *descpp = H;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL DescriptorFree(void* descp, ub4 type) {
  auto* H = static_cast<THandle*>(descp);
  if (!H || H->Tag != HandleTag || H->Kind != type ||
      (type != DescLob && type != DescFile && type != DescParam && type != DescRowid &&
       type != DescChangeNotification && !IsValueDescriptor(type)))
    return OCI_INVALID_HANDLE;
  if (type == DescParam && static_cast<TParam*>(H)->Owned)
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

sword RENOVO_OCI_CALL AttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                              ub4 attrtype, OCIError* errhp) {
  auto* H = static_cast<THandle*>(const_cast<void*>(trgthndlp));
  if (!H || H->Tag != HandleTag || H->Kind != trghndltyp || !attributep)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    switch (trghndltyp) {
    case OCI_HTYPE_ENV:
      if (attrtype == OCI_ATTR_HEAPALLOC || attrtype == OCI_ATTR_SHARED_HEAPALLOC)
        return Put<ub4>(attributep, 0), OCI_SUCCESS;
      if (attrtype == 209) // a UTF-16 environment
        return Put<ub1>(attributep, 0), OCI_SUCCESS;
      break;
    case OCI_HTYPE_STMT: {
      auto* S = static_cast<TStmt*>(H);
      if (!S->Statement && attrtype == 182) // a handle that holds no statement yet
        return Put<ub4>(attributep, 1), OCI_SUCCESS;
      if (!S->Statement)
        RaiseDirect(SDirectNotExecuted, {});
      switch (attrtype) {
      case 24:
        return Put<ub2>(attributep, StatementType(*S->Statement)), OCI_SUCCESS;
      case 9:
        return Put<ub4>(attributep, static_cast<ub4>(S->Statement->Kind() == dkQuery
                                                         ? S->Fetched
                                                         : S->Statement->RowCount())),
               OCI_SUCCESS;
      case 10:
        return Put<ub2>(attributep, FunctionCode(*S->Statement)), OCI_SUCCESS;
      case 182: // 1 prepared, 2 executed, 3 rows exhausted
        return Put<ub4>(attributep, !S->Executed ? 1 : S->Exhausted ? 3 : 2), OCI_SUCCESS;
      case 463: // implicit results of the last execute
        return Put<ub4>(attributep, static_cast<ub4>(S->Statement->ImplicitResults().size())),
               OCI_SUCCESS;
      case 19: { // the last row changed, into the caller's ROWID descriptor
        TRowidDesc* D = As<TRowidDesc>(attributep, DescRowid);
        if (!D)
          return OCI_INVALID_HANDLE;
        D->Bytes = S->Statement->LastRowid();
        return D->Bytes.empty() ? OCI_NO_DATA : OCI_SUCCESS;
      }
      case 128:
      case 129:
        return Put<ub2>(attributep, static_cast<ub2>(S->Statement->ErrorPosition())), OCI_SUCCESS;
      case 18:
        return Put<ub4>(attributep, static_cast<ub4>(S->Statement->Columns().size())), OCI_SUCCESS;
      case 11:
        return Put<ub4>(attributep, S->PrefetchRows), OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_DESCRIBE:
      if (attrtype == 124) { // the described object, owned by the handle
        auto* D = static_cast<TDescribe*>(H);
        if (!D->Param)
          RaiseDirect(SDirectNotExecuted, {});
        return Put<void*>(attributep, D->Param.get()), OCI_SUCCESS;
      }
      break;
    case DescParam: {
      auto* P = static_cast<TParam*>(H);
      const TDirectColumn& C = P->Column;
      if (P->ObjectKind || P->IsList) {
        switch (attrtype) {
        case 123:
          return Put<ub1>(attributep, P->ObjectKind), OCI_SUCCESS;
        case 102: // the column count of a table, or of a list
          return Put<ub2>(attributep, static_cast<ub2>(P->Columns.size())), OCI_SUCCESS;
        case 103:
          if (P->List)
            return Put<void*>(attributep, P->List.get()), OCI_SUCCESS;
          break;
        case 111: // a synonym's database link
          Put<const void*>(attributep, P->Link.c_str());
          if (sizep)
            *sizep = static_cast<ub4>(P->Link.size());
          return OCI_SUCCESS;
        case 121: // entries of a list
          return Put<ub2>(attributep, static_cast<ub2>(P->Entries.empty() ? P->Columns.size()
                                                                          : P->Entries.size())),
                 OCI_SUCCESS;
        case 128:
          if (P->IsList)
            return Put<ub2>(attributep, P->ListType ? P->ListType : 1), OCI_SUCCESS;
          break;
        case 108: // the arguments of a procedure or function
        case 109: // the subprograms of a package
          if (P->List &&
              (attrtype == 108 ? P->ObjectKind == 3 || P->ObjectKind == 4 : P->ObjectKind == 5))
            return Put<void*>(attributep, P->List.get()), OCI_SUCCESS;
          break;
        case 216: // object types, their attributes and elements
          if (P->ObjectKind >= 6 && P->ObjectKind <= 8)
            return Put<ub2>(attributep, P->TypeCode), OCI_SUCCESS;
          break;
        case 279:
        case 217:
        case 234:
        case 228:
          if (P->ObjectKind != 6)
            break;
          if (attrtype == 279)
            return Put<ub1>(attributep, P->IsFinal), OCI_SUCCESS;
          if (attrtype == 217)
            return Put<ub2>(attributep, P->CollTypeCode), OCI_SUCCESS;
          if (attrtype == 234)
            return Put<ub4>(attributep, P->ElementLimit), OCI_SUCCESS;
          return Put<ub2>(
                     attributep,
                     static_cast<ub2>(P->CollTypeCode || !P->List ? 0 : P->List->Entries.size())),
                 OCI_SUCCESS;
        case 229: // the attributes, or the element of a collection
        case 227:
          if (P->ObjectKind == 6 && P->List && (attrtype == 227) == (P->CollTypeCode != 0))
            return Put<void*>(attributep, P->List.get()), OCI_SUCCESS;
          break;
        case 259: // the supertype's schema and name, empty for none
        case 260: {
          if (P->ObjectKind != 6)
            break;
          const std::string& T = attrtype == 259 ? P->SuperSchema : P->SuperName;
          Put<const void*>(attributep, T.c_str());
          if (sizep)
            *sizep = static_cast<ub4>(T.size());
          return OCI_SUCCESS;
        }
        case 213:
          return Put<ub4>(attributep, P->IoMode), OCI_SUCCESS;
        case 212:
          return Put<ub1>(attributep, P->HasDefault ? 1 : 0), OCI_SUCCESS;
        case 5: // an argument's precision and scale are one byte each
          if (P->ObjectKind == 10 || P->ObjectKind == 7 || P->ObjectKind == 8)
            return Put<ub1>(attributep, static_cast<ub1>(C.Precision)), OCI_SUCCESS;
          break;
        }
      }
      switch (attrtype) {
      case 4: // name: pointer to the text, which the descriptor keeps
        Put<const void*>(attributep, C.Name.data());
        if (sizep)
          *sizep = static_cast<ub4>(C.Name.size());
        return OCI_SUCCESS;
      case 2:
        return Put<ub2>(attributep, C.Type), OCI_SUCCESS;
      case 1:
        return Put<ub2>(attributep, static_cast<ub2>(C.BufferSize)), OCI_SUCCESS;
      case 32:
        return Put<ub1>(attributep, C.CsForm), OCI_SUCCESS;
      case 286:
        return Put<ub2>(attributep, static_cast<ub2>(C.MaxChars)), OCI_SUCCESS;
      case 7:
        return Put<ub1>(attributep, C.Nullable ? 1 : 0), OCI_SUCCESS;
      case 5:
        return Put<sb2>(attributep, C.Precision), OCI_SUCCESS;
      case 6:
        return Put<sb1>(attributep, C.Scale), OCI_SUCCESS;
      case 31:
        return Put<ub2>(attributep, C.Charset), OCI_SUCCESS;
      case 8: // type and schema names of an object column
      case 9: {
        const std::string& N = attrtype == 8 ? C.TypeName : C.SchemaName;
        Put<const void*>(attributep, N.data());
        if (sizep)
          *sizep = static_cast<ub4>(N.size());
        return OCI_SUCCESS;
      }
      case 16: // fractional-second precision of a datetime
        return Put<ub1>(attributep, static_cast<ub1>(C.Scale)), OCI_SUCCESS;
      }
      break;
    }
    }
    RaiseDirect(SDirectApiBadAttribute, {attrtype, trghndltyp});
  });
}

sword RENOVO_OCI_CALL AttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                              ub4 attrtype, OCIError* errhp) {
  auto* H = static_cast<THandle*>(trgthndlp);
  if (!H || H->Tag != HandleTag || H->Kind != trghndltyp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    switch (trghndltyp) {
    case OCI_HTYPE_SVCCTX: {
      auto* S = static_cast<TSvc*>(H);
      switch (attrtype) {
      case 6:
        if (!(S->Server = As<TServer>(attributep, OCI_HTYPE_SERVER)))
          return OCI_INVALID_HANDLE;
        return OCI_SUCCESS;
      case 7:
        if (!(S->Session = As<TSession>(attributep, OCI_HTYPE_SESSION)))
          return OCI_INVALID_HANDLE;
        return OCI_SUCCESS;
      case 10001:
        S->ConnectTimeout = ReadUb4(attributep, 4);
        return OCI_SUCCESS;
      case 10002:
        S->IPVersion = ReadUb4(attributep, 4);
        return OCI_SUCCESS;
      case 20:
        S->Charset =
            CallerText(S->Utf16, static_cast<OraText*>(attributep), static_cast<sb4>(size));
        return OCI_SUCCESS;
      case 31:
        S->Csid = static_cast<ub2>(ReadUb4(attributep, 2));
        return OCI_SUCCESS;
      case 8: // a transaction handle is taken off (nil) or refused
        if (attributep)
          RaiseDirect(SDirectApiUnsupported, {u"distributed transactions"});
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_DESCRIBE:
      if (attrtype == 250) {
        static_cast<TDescribe*>(H)->Public = ReadUb4(attributep, size ? size : 1) != 0;
        return OCI_SUCCESS;
      }
      break;
    case OCI_HTYPE_SESSION: {
      auto* S = static_cast<TSession*>(H);
      if (attrtype == 22 || attrtype == 23) {
        (attrtype == 22 ? S->User : S->Password) =
            CallerText(S->Utf16, static_cast<OraText*>(attributep), static_cast<sb4>(size));
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_STMT: {
      auto* S = static_cast<TStmt*>(H);
      // Prefetch rows (11) and memory (13): the rows ride along with the
      // execute of a query; the memory limit has no Direct counterpart.
      if (attrtype == 11) {
        S->PrefetchRows = ReadUb4(attributep, 4);
        return OCI_SUCCESS;
      }
      if (attrtype == 13)
        return OCI_SUCCESS;
      break;
    }
    case OCI_HTYPE_DEFINE:
    case OCI_HTYPE_BIND: {
      // Character set id (31) and form (32) of the caller's text; 0 is the
      // environment's default. LOB prefetch (439, 440) has no Direct
      // counterpart: lengths come with the rows. The size limits (33, 163)
      // are the buffer's own.
      const bool Bind = trghndltyp == OCI_HTYPE_BIND;
      ub2& Csid = Bind ? static_cast<TBind*>(H)->Csid : static_cast<TDefine*>(H)->Csid;
      ub1& CsForm = Bind ? static_cast<TBind*>(H)->CsForm : static_cast<TDefine*>(H)->CsForm;
      switch (attrtype) {
      case 31: {
        const auto Id = static_cast<ub2>(ReadUb4(attributep, 2));
        if (Id != 0)
          SessionToCaller({}, false, Id); // an unknown set is refused here
        Csid = Id;
        return OCI_SUCCESS;
      }
      case 32:
        CsForm = static_cast<ub1>(ReadUb4(attributep, 1));
        return OCI_SUCCESS;
      case 33:
      case 163:
        if (Bind)
          return OCI_SUCCESS;
        break;
      case 439:
      case 440:
        if (!Bind)
          return OCI_SUCCESS;
        break;
      }
      break;
    }
    }
    RaiseDirect(SDirectApiBadAttribute, {attrtype, trghndltyp});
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
  if (Mode & 2)
    O.AuthMode |= 0x20; // SYSDBA
  if (Mode & 4)
    O.AuthMode |= 0x40; // SYSOPER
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
    if (credt != 1)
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
  constexpr ub4 ModeLogon = 8;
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
    const bool Logon = (mode & ModeLogon) != 0 && !Conn.Connected();
    if (Logon)
      Conn.Connect(S->Server->Address, User, Old, ConnectOptions(*S, mode & ~ModeLogon));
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
  return Guard(errhp, [&](TErr*) -> sword { return Srv->Conn->Break(), OCI_SUCCESS; });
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

// The next piece of a read, at most Room bytes in the caller's form.
// Amounts and offsets count bytes of a BLOB and UTF-16 code units of a CLOB;
// a piece never ends inside a surrogate pair.
std::string ReadPiece(TDirectConnection& C, TLocator& L, size_t Room, ub2 Csid) {
  const bool Clob = L.Lob.IsClob(), Utf16 = L.Lob.IsUtf16();
  const uint64_t Want = std::min<uint64_t>(L.Left, Room / (Clob ? CallerBytesPerUnit(Csid) : 1));
  if (Want == 0 && L.Left > 0)
    RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(Room)});
  std::string Data;
  uint64_t Got = Want == 0 ? 0 : C.LobRead(L.Lob, L.NextOffset, Want, Data);
  if (Utf16 && Got > 1 && Got < L.Left) {
    const auto High = static_cast<uint8_t>(Data[Data.size() - 2]);
    if (High >= 0xD8 && High <= 0xDB) {
      Data.resize(Data.size() - 2);
      --Got;
    }
  }
  L.NextOffset += Got;
  L.Left = Got == 0 ? 0 : L.Left - std::min(L.Left, Got);
  return Clob ? SessionToCaller(Data, Utf16, Csid) : Data;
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
      const std::string Data = ReadPiece(C, L, bufl, DefaultCsid(csid, 0, L.Utf16));
      if (!Data.empty())
        std::memcpy(bufp, Data.data(), Data.size());
      *amtp = ReadAmount(L, Data.size(), DefaultCsid(csid, 0, L.Utf16));
      L.Polling = L.Left > 0;
      return L.Polling ? OCI_NEED_DATA : OCI_SUCCESS;
    }
    L.Polling = false;
    size_t Total = 0;
    bool First = true;
    do {
      const std::string Data = ReadPiece(C, L, bufl, DefaultCsid(csid, 0, L.Utf16));
      if (!Data.empty())
        std::memcpy(bufp, Data.data(), Data.size());
      Total += Data.size();
      const ub1 Piece = L.Left > 0 ? (First ? OCI_FIRST_PIECE : OCI_NEXT_PIECE)
                                   : (First ? OCI_ONE_PIECE : OCI_LAST_PIECE);
      CheckCallback(cbfp(ctxp, bufp, static_cast<ub4>(Data.size()), Piece));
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

// Writes in one piece (piece 0), in pieces over several calls (1 first, 2
// next, 3 last; 99 asks for the next), or with the pieces from a callback.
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

// A session-long temporary LOB (type 1 BLOB, 2 CLOB) in the locator.
sword RENOVO_OCI_CALL LobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                         ub2, ub1 csfrm, ub1 lobtype, oraboolean, OCIDuration) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TLocator* L = AsLocator(locp);
  if (!S || !L)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (lobtype != 1 && lobtype != 2)
      RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(lobtype)});
    L->Lob = Connected(S).LobCreateTemporary(lobtype == 1 ? owBlob : owClob, lobtype == 1 ? 0
                                                                             : csfrm == 2 ? 2
                                                                                          : 1);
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

sword RENOVO_OCI_CALL StringAssignText(OCIEnv*, OCIError* err, const OraText* rhs, ub4 rhs_len,
                                       OCIString** lhs) {
  if (!lhs || (*lhs && !As<TOCIString>(*lhs, KindString)) || (!rhs && rhs_len > 0))
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    auto* S = *lhs ? As<TOCIString>(*lhs, KindString) : new TOCIString();
    S->Text.assign(reinterpret_cast<const char*>(rhs), rhs ? rhs_len : 0);
    *lhs = S;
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
  if (!str || (*str && !As<TOCIString>(*str, KindString)))
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    auto* S = As<TOCIString>(*str, KindString);
    if (new_size == 0) {
      delete S;
      *str = nullptr;
      return OCI_SUCCESS;
    }
    if (!S)
      S = new TOCIString();
    S->Text.resize(std::min<size_t>(S->Text.size(), new_size));
    S->Text.reserve(new_size);
    *str = S;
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
