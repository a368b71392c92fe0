// oracle/direct/DirectOCI.cpp - the call table's entries over the Direct
// client: handles, attributes, logon, statements, fetches and LOB reads.
// Entries never let an exception out: failures become status -1 with a record
// in the error handle, read back through OCIErrorGet.
#include "oracle/direct/DirectOCI.h"

#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"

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
  if (!envp)
    return OCI_INVALID_HANDLE;
  auto* E = new TEnv();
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
  default:
    return OCI_INVALID_HANDLE;
  }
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
    H = new TLocator();
    break;
  case DescChangeNotification:
    H = new TChangeDesc();
    break;
  default:
    if (!(H = NewValueDescriptor(type)))
      return OCI_INVALID_HANDLE;
    break;
  }
  *descpp = H;
  if (usrmempp)
    *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword RENOVO_OCI_CALL DescriptorFree(void* descp, ub4 type) {
  auto* H = static_cast<THandle*>(descp);
  if (!H || H->Tag != HandleTag || H->Kind != type ||
      (type != DescLob && type != DescParam && type != DescChangeNotification &&
       !IsValueDescriptor(type)))
    return OCI_INVALID_HANDLE;
  delete H;
  return OCI_SUCCESS;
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
  if (bufp && bufsiz > 0) {
    const size_t N = std::min<size_t>(E->Text.size(), bufsiz - 1);
    std::memcpy(bufp, E->Text.data(), N);
    bufp[N] = 0;
  }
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

ub2 StatementType(const TDirectStatement& S) {
  std::string W;
  for (char C : S.Sql()) {
    if (std::isalpha(static_cast<unsigned char>(C)))
      W += static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    else if (!W.empty())
      break;
  }
  static const std::pair<const char*, ub2> Words[] = {
      {"SELECT", 1}, {"WITH", 1},  {"UPDATE", 2}, {"DELETE", 3},  {"INSERT", 4}, {"CREATE", 5},
      {"DROP", 6},   {"ALTER", 7}, {"BEGIN", 8},  {"DECLARE", 9}, {"CALL", 10},  {"MERGE", 16}};
  for (const auto& [Word, Type] : Words)
    if (W == Word)
      return Type;
  return 0;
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
      if (!S->Statement)
        RaiseDirect(24338, SDirectNotExecuted, {});
      switch (attrtype) {
      case 24:
        return Put<ub2>(attributep, StatementType(*S->Statement)), OCI_SUCCESS;
      case 9:
        return Put<ub4>(attributep, static_cast<ub4>(S->Statement->Kind() == dkQuery
                                                         ? S->Fetched
                                                         : S->Statement->RowCount())),
               OCI_SUCCESS;
      case 10:
        return Put<ub2>(attributep, 0), OCI_SUCCESS;
      case 129:
        return Put<ub2>(attributep, static_cast<ub2>(S->Statement->ErrorPosition())), OCI_SUCCESS;
      case 18:
        return Put<ub4>(attributep, static_cast<ub4>(S->Statement->Columns().size())), OCI_SUCCESS;
      case 11:
        return Put<ub4>(attributep, S->PrefetchRows), OCI_SUCCESS;
      }
      break;
    }
    case DescParam: {
      const TDirectColumn& C = static_cast<TParam*>(H)->Column;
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
      }
      break;
    }
    }
    RaiseDirect(24315, SDirectApiBadAttribute, {attrtype, trghndltyp});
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
        S->Charset = Text(static_cast<OraText*>(attributep), static_cast<sb4>(size));
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SESSION: {
      auto* S = static_cast<TSession*>(H);
      if (attrtype == 22 || attrtype == 23) {
        (attrtype == 22 ? S->User : S->Password) =
            Text(static_cast<OraText*>(attributep), static_cast<sb4>(size));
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
    case OCI_HTYPE_BIND:
      // Character set id (31) and form (32): text travels in the session's
      // character set; 0 is the environment's default.
      if (attrtype == 31 || attrtype == 32)
        return OCI_SUCCESS;
      break;
    }
    RaiseDirect(24315, SDirectApiBadAttribute, {attrtype, trghndltyp});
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
    S->Address = Text(dblink, dblink_len);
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

sword RENOVO_OCI_CALL SessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                   ub4 mode) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TSession* U = As<TSession>(usrhp, OCI_HTYPE_SESSION);
  if (!S || !U)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!S->Server || !S->Server->Attached)
      RaiseDirect(3114, SDirectNotConnected, {});
    if (credt != 1)
      RaiseDirect(3001, SDirectApiUnsupported, {u"external credentials"});
    TDirectConnectOptions O;
    O.ConnectTimeout = static_cast<int>(S->ConnectTimeout);
    O.IPVersion = static_cast<TIPVersion>(S->IPVersion);
    if (mode & 2)
      O.AuthMode |= 0x20; // SYSDBA
    if (mode & 4)
      O.AuthMode |= 0x40; // SYSOPER
    S->Server->Conn->Connect(S->Server->Address, U->User, U->Password, O);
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

sword RENOVO_OCI_CALL ServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                    ub1 hndltype) {
  TServer* Srv = hndltype == OCI_HTYPE_SERVER ? As<TServer>(hndlp, OCI_HTYPE_SERVER) : nullptr;
  if (TSvc* S = hndltype == OCI_HTYPE_SVCCTX ? As<TSvc>(hndlp, OCI_HTYPE_SVCCTX) : nullptr)
    Srv = S->Server;
  if (!Srv && hndltype != OCI_HTYPE_SVCCTX)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!Srv || !Srv->Conn->Connected())
      RaiseDirect(3114, SDirectNotConnected, {});
    // The protocol banner names the platform, not the release; the text is
    // composed from the version the server reported at logon.
    const std::string V = Srv->Conn->VersionText();
    const std::string B = "Oracle Database Release " + V + " - Production\nVersion " + V;
    if (bufp && bufsz > 0) {
      const size_t N = std::min<size_t>(B.size(), bufsz - 1);
      std::memcpy(bufp, B.data(), N);
      bufp[N] = 0;
    }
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

// --- statements ----------------------------------------------------------

sword RENOVO_OCI_CALL StmtPrepare3(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp,
                                   const OraText* stmt, ub4 stmt_len, ub4, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!S || !St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    Connected(S);
    St->Conn = S->Server->Conn;
    St->Statement = std::make_unique<TDirectStatement>(St->Conn.get());
    St->Statement->Prepare(Text(stmt, static_cast<sb4>(stmt_len)));
    St->Binds.clear();
    St->Defines.clear();
    St->ByPosition.clear();
    St->Fetched = 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL BindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                 const OraText* placeholder, sb4 placeh_len, void* valuep,
                                 sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2*, ub4, ub4*,
                                 ub4) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St || !bindp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    std::string Name = Text(placeholder, placeh_len);
    if (!Name.empty() && Name[0] == ':')
      Name.erase(0, 1);
    for (char& C : Name)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    if (dty != SqltInt && dty != SqltStr && dty != SqltChr && dty != SqltVnu && dty != SqltBin)
      RaiseDirect(3115, SDirectUnsupportedType, {dty});
    TBind* B = nullptr;
    for (auto& Old : St->Binds)
      if (Old->Name == Name)
        B = Old.get();
    if (!B) {
      St->Binds.push_back(std::make_unique<TBind>());
      B = St->Binds.back().get();
    }
    B->Name = Name;
    B->Value = valuep;
    B->Size = value_sz;
    B->Type = dty;
    B->Ind = static_cast<sb2*>(indp);
    B->Len = alenp;
    *bindp = B;
    return OCI_SUCCESS;
  });
}

// Placeholder names in the order of the text, quotes and comments skipped;
// a PL/SQL block names each once.
std::vector<std::string> Placeholders(const std::string& Sql, bool Unique) {
  std::vector<std::string> Names;
  for (size_t I = 0; I < Sql.size(); ++I) {
    const char C = Sql[I];
    if (C == '\'' || C == '"') {
      const size_t E = Sql.find(C, I + 1);
      I = E == std::string::npos ? Sql.size() : E;
    } else if (C == '-' && I + 1 < Sql.size() && Sql[I + 1] == '-') {
      const size_t E = Sql.find('\n', I);
      I = E == std::string::npos ? Sql.size() : E;
    } else if (C == '/' && I + 1 < Sql.size() && Sql[I + 1] == '*') {
      const size_t E = Sql.find("*/", I + 2);
      I = E == std::string::npos ? Sql.size() : E + 1;
    } else if (C == ':' && I + 1 < Sql.size() &&
               (std::isalnum(static_cast<unsigned char>(Sql[I + 1])) || Sql[I + 1] == '_')) {
      size_t E = I + 1;
      while (E < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[E])) || Sql[E] == '_' ||
                                Sql[E] == '$' || Sql[E] == '#'))
        ++E;
      std::string N = Sql.substr(I + 1, E - I - 1);
      for (char& Ch : N)
        Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
      if (!Unique || std::find(Names.begin(), Names.end(), N) == Names.end())
        Names.push_back(N);
      I = E - 1;
    }
  }
  return Names;
}

// The caller's bind buffers as wire binds.
void PrepareBinds(TStmt& St) {
  std::vector<TDirectBind>& Out = St.Statement->Binds();
  Out.clear();
  if (St.Binds.empty())
    return;
  for (const std::string& Name :
       Placeholders(St.Statement->Sql(), St.Statement->Kind() == dkPlSql)) {
    const TBind* B = nullptr;
    for (const auto& Candidate : St.Binds)
      if (Candidate->Name == Name)
        B = Candidate.get();
    if (!B)
      RaiseDirect(1008, SDirectBadBind, {static_cast<int>(Out.size() + 1), Name});
    TDirectBind W;
    W.Out = true; // the caller's buffer gets the value back when the server sends one
    TDirectValue V;
    V.Null = B->Ind && *B->Ind < 0;
    const auto* P = static_cast<const uint8_t*>(B->Value);
    switch (B->Type) {
    case SqltInt: {
      W.Type = owNumber;
      W.CsForm = 0;
      W.MaxSize = 22;
      if (!V.Null && P) {
        int64_t I = 0;
        switch (B->Size) {
        case 1:
          I = static_cast<int8_t>(*P);
          break;
        case 2: {
          int16_t X;
          std::memcpy(&X, P, 2);
          I = X;
          break;
        }
        case 4: {
          int32_t X;
          std::memcpy(&X, P, 4);
          I = X;
          break;
        }
        case 8:
          std::memcpy(&I, P, 8);
          break;
        default:
          RaiseDirect(1036, SDirectBadBind, {static_cast<int>(Out.size() + 1), Name});
        }
        uint8_t N[22];
        V.Bytes.assign(reinterpret_cast<char*>(N),
                       static_cast<size_t>(TOCINumber::FromInt(I, 8, 2, N)));
      }
      break;
    }
    case SqltVnu:
      W.Type = owNumber;
      W.CsForm = 0;
      W.MaxSize = 22;
      if (!V.Null && P)
        V.Bytes.assign(reinterpret_cast<const char*>(P + 1), std::min<size_t>(P[0], 21));
      break;
    case SqltBin:
      W.Type = owRaw;
      W.CsForm = 0;
      W.MaxSize = static_cast<uint32_t>(std::max<sb4>(B->Size, 1));
      if (!V.Null && P)
        V.Bytes.assign(reinterpret_cast<const char*>(P), B->Len ? *B->Len : B->Size);
      break;
    default: // text
      W.Type = owVarchar;
      W.MaxSize = static_cast<uint32_t>(std::max<sb4>(B->Size, 1)) * 4;
      if (!V.Null && P) {
        size_t L = B->Len ? *B->Len : static_cast<size_t>(std::max<sb4>(B->Size, 0));
        if (B->Type == SqltStr)
          L = strnlen(reinterpret_cast<const char*>(P), L);
        V.Bytes.assign(reinterpret_cast<const char*>(P), L);
      }
      break;
    }
    W.Values.push_back(std::move(V));
    Out.push_back(std::move(W));
  }
}

// Copies a value into the caller's buffer of type Type and Size; returns
// true when text was cut.
bool StoreValue(const TDirectValue& V, uint8_t WireType, ub2 Type, void* Dest, sb4 Size, sb2* Ind,
                ub2* Len) {
  if (V.Null) {
    if (Ind)
      *Ind = -1;
    return false;
  }
  if (Ind)
    *Ind = 0;
  auto* D = static_cast<uint8_t*>(Dest);
  const std::string& B = V.Bytes;
  switch (Type) {
  case SqltInt: {
    if (WireType != owNumber)
      RaiseDirect(3115, SDirectUnsupportedType, {WireType});
    const int64_t I = TOCINumber::ToInt(reinterpret_cast<const uint8_t*>(B.data()),
                                        static_cast<int>(B.size()), Size, 2);
    switch (Size) {
    case 1:
      *D = static_cast<uint8_t>(I);
      break;
    case 2:
      Put<int16_t>(D, static_cast<int16_t>(I));
      break;
    case 4:
      Put<int32_t>(D, static_cast<int32_t>(I));
      break;
    default:
      Put<int64_t>(D, I);
      break;
    }
    if (Len)
      *Len = static_cast<ub2>(Size);
    return false;
  }
  case SqltVnu:
    D[0] = static_cast<uint8_t>(std::min<size_t>(B.size(), 21));
    std::memcpy(D + 1, B.data(), D[0]);
    return false;
  case SqltStr: {
    const size_t Room = Size > 0 ? static_cast<size_t>(Size) - 1 : 0;
    const size_t N = std::min(B.size(), Room);
    std::memcpy(D, B.data(), N);
    if (Size > 0)
      D[N] = 0;
    if (Len)
      *Len = static_cast<ub2>(N);
    if (N < B.size() && Ind)
      *Ind = static_cast<sb2>(std::min<size_t>(B.size(), 32767));
    return N < B.size();
  }
  case SqltBlob:
  case SqltClob: {
    TLocator* L = nullptr;
    std::memcpy(&L, Dest, sizeof L);
    if (!As<TLocator>(L, DescLob))
      RaiseDirect(3115, SDirectUnsupportedType, {Type});
    L->Lob = V.AsLob();
    L->Initialized = true;
    L->Polling = false;
    return false;
  }
  default: { // bytes as they are: CHAR, AFC, BIN, NUM, DAT
    const size_t N = std::min(B.size(), static_cast<size_t>(std::max<sb4>(Size, 0)));
    std::memcpy(D, B.data(), N);
    if (Len)
      *Len = static_cast<ub2>(N);
    if (N < B.size() && Ind)
      *Ind = static_cast<sb2>(std::min<size_t>(B.size(), 32767));
    return N < B.size();
  }
  }
}

bool StoreOutBinds(TStmt& St) {
  bool Cut = false;
  const auto& Names = Placeholders(St.Statement->Sql(), St.Statement->Kind() == dkPlSql);
  const auto& W = St.Statement->Binds();
  for (size_t I = 0; I < Names.size() && I < W.size(); ++I) {
    if (W[I].Values.empty())
      continue;
    for (const auto& B : St.Binds)
      if (B->Name == Names[I] && B->Value)
        Cut |= StoreValue(W[I].Values[0], W[I].Type, B->Type, B->Value, B->Size, B->Ind, B->Len);
  }
  return Cut;
}

sword Truncated(TErr* E) {
  SetRecord(E, 1406, StringToUtf8(FormatRes(SDirectApiTruncated, {})));
  return OCI_SUCCESS_WITH_INFO;
}

// Fetches up to N rows into the defines; returns the rows stored.
uint32_t FetchInto(TStmt& St, uint32_t N, bool& Cut) {
  TDirectStatement& S = *St.Statement;
  uint32_t Done = 0;
  while (Done < N) {
    const uint32_t Got = S.Fetch(N - Done);
    if (Got == 0)
      break;
    for (uint32_t R = 0; R < Got; ++R, ++Done) {
      const auto& Row = S.Rows()[R];
      for (const auto& [Pos, D] : St.ByPosition) {
        if (Pos == 0 || Pos > Row.size())
          continue;
        const size_t Step = D->ValueSkip ? D->ValueSkip : static_cast<size_t>(D->Size);
        auto* Value = static_cast<uint8_t*>(D->Value) + Step * Done;
        auto* Ind = D->Ind ? reinterpret_cast<sb2*>(reinterpret_cast<uint8_t*>(D->Ind) +
                                                    (D->IndSkip ? D->IndSkip : sizeof(sb2)) * Done)
                           : nullptr;
        auto* Len = D->Len ? reinterpret_cast<ub2*>(reinterpret_cast<uint8_t*>(D->Len) +
                                                    (D->LenSkip ? D->LenSkip : sizeof(ub2)) * Done)
                           : nullptr;
        Cut |=
            StoreValue(Row[Pos - 1], S.Columns()[Pos - 1].Type, D->Type, Value, D->Size, Ind, Len);
      }
    }
  }
  St.Fetched += Done;
  return Done;
}

sword RENOVO_OCI_CALL StmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4,
                                  const OCISnapshot*, OCISnapshot*, ub4 mode) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!S || !St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr* E) -> sword {
    if (!St->Statement)
      RaiseDirect(24338, SDirectNotExecuted, {});
    if (mode & ModeScrollable)
      RaiseDirect(3001, SDirectApiScrollable, {});
    Connected(S);
    TDirectStatement& Stmt = *St->Statement;
    if (mode & ModeDescribeOnly) {
      if (Stmt.Kind() == dkQuery)
        Stmt.Describe();
      return OCI_SUCCESS;
    }
    PrepareBinds(*St);
    Stmt.SetPrefetchRows(St->PrefetchRows);
    const bool Commit = (mode & ModeCommitOnSuccess) != 0;
    if (Stmt.Kind() == dkQuery) {
      Stmt.Execute(1, false);
      St->Fetched = 0;
      bool Cut = false;
      if (iters > 0 && FetchInto(*St, iters, Cut) < iters)
        return OCI_NO_DATA;
      if (Commit)
        Connected(S).Commit();
      return Cut ? Truncated(E) : OCI_SUCCESS;
    }
    if (iters == 0)
      RaiseDirect(1036, SDirectBadBind, {0, u"iters"});
    Stmt.Execute(iters, Commit);
    return StoreOutBinds(*St) ? Truncated(E) : OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                               ub4 pos) {
  TStmt* St = htype == OCI_HTYPE_STMT ? As<TStmt>(hndlp, OCI_HTYPE_STMT) : nullptr;
  if (!St || !parmdpp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!St->Statement)
      RaiseDirect(24338, SDirectNotExecuted, {});
    const auto& Cols = St->Statement->Columns();
    if (pos == 0 || pos > Cols.size())
      RaiseDirect(24334, SDirectApiNoPosition, {pos});
    auto* P = new TParam();
    P->Column = Cols[pos - 1];
    *parmdpp = P;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL DefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                  void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                  ub2* rcodep, ub4) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St || !defnp)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    switch (dty) {
    case SqltChr:
    case SqltNum:
    case SqltInt:
    case SqltStr:
    case SqltVnu:
    case SqltDat:
    case SqltBin:
    case SqltAfc:
    case SqltClob:
    case SqltBlob:
      break;
    default:
      RaiseDirect(3115, SDirectUnsupportedType, {dty});
    }
    if (dty == SqltInt && value_sz != 1 && value_sz != 2 && value_sz != 4 && value_sz != 8)
      RaiseDirect(3115, SDirectUnsupportedType, {dty});
    // A define at a position already defined replaces the earlier one (a
    // new block of rows defines its columns again).
    St->Defines.push_back(std::make_unique<TDefine>());
    TDefine* D = St->Defines.back().get();
    D->Position = position;
    D->Value = valuep;
    D->Size = value_sz;
    D->Type = dty;
    D->Ind = static_cast<sb2*>(indp);
    D->Len = rlenp;
    D->Code = rcodep;
    St->ByPosition[position] = D;
    *defnp = D;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL DefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip,
                                          ub4 indskip, ub4 rlskip, ub4 rcskip) {
  TDefine* D = As<TDefine>(defnp, OCI_HTYPE_DEFINE);
  if (!D)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    D->ValueSkip = pvskip;
    D->IndSkip = indskip;
    D->LenSkip = rlskip;
    D->CodeSkip = rcskip;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL StmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4) {
  TStmt* St = As<TStmt>(stmtp, OCI_HTYPE_STMT);
  if (!St)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr* E) -> sword {
    if (orientation != FetchNext && orientation != FetchDefault)
      RaiseDirect(3001, SDirectApiScrollable, {});
    if (!St->Statement)
      RaiseDirect(24338, SDirectNotExecuted, {});
    bool Cut = false;
    if (FetchInto(*St, nrows, Cut) < nrows)
      return OCI_NO_DATA;
    return Cut ? Truncated(E) : OCI_SUCCESS;
  });
}

// --- LOBs --------------------------------------------------------------------

sword RENOVO_OCI_CALL LobLocatorIsInit(OCIEnv*, OCIError* errhp, const OCILobLocator* locp,
                                       oraboolean* is_initialized) {
  TLocator* L = As<TLocator>(locp, DescLob);
  if (!L || !is_initialized)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *is_initialized = L->Initialized ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobCharSetForm(OCIEnv*, OCIError* errhp, const OCILobLocator* locp,
                                     ub1* csfrm) {
  TLocator* L = As<TLocator>(locp, DescLob);
  if (!L || !csfrm)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *csfrm = L->Initialized && L->Lob.IsClob() ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobIsTemporary(OCIEnv*, OCIError* errhp, OCILobLocator* locp,
                                     oraboolean* is_temporary) {
  TLocator* L = As<TLocator>(locp, DescLob);
  if (!L || !is_temporary)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *is_temporary = L->Initialized && L->Lob.IsTemporary() ? 1 : 0;
    return OCI_SUCCESS;
  });
}

// Reads in the polling protocol: each call hands out up to bufl bytes and
// answers 99 while more follows, 0 with the last piece. *amtp 0 on the first
// call reads to the end.
sword RENOVO_OCI_CALL LobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                              ub4 offset, void* bufp, ub4 bufl, void*, OCICallbackLobRead cbfp, ub2,
                              ub1) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TLocator* L = As<TLocator>(locp, DescLob);
  if (!S || !L || !amtp || (!bufp && bufl > 0))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (cbfp)
      RaiseDirect(3001, SDirectApiUnsupported, {u"LOB reads with a callback"});
    if (!L->Initialized)
      RaiseDirect(3001, SDirectApiUnsupported, {u"an uninitialised LOB locator"});
    if (L->Lob.IsClob())
      RaiseDirect(3001, SDirectApiUnsupported, {u"character LOB reads"});
    TDirectConnection& C = Connected(S);
    if (!L->Polling) {
      const uint64_t Length = C.LobLength(L->Lob);
      const uint64_t From = offset == 0 ? 1 : offset;
      const uint64_t Avail = From > Length ? 0 : Length - From + 1;
      L->NextOffset = From;
      L->Left = *amtp == 0 ? Avail : std::min<uint64_t>(*amtp, Avail);
    }
    const uint64_t Want = std::min<uint64_t>(L->Left, bufl);
    std::string Data;
    const uint64_t Got = Want == 0 ? 0 : C.LobRead(L->Lob, L->NextOffset, Want, Data);
    const size_t N = std::min<size_t>(Data.size(), bufl);
    if (N > 0)
      std::memcpy(bufp, Data.data(), N);
    *amtp = static_cast<ub4>(N);
    L->NextOffset += Got;
    L->Left = Got == 0 ? 0 : L->Left - std::min(L->Left, Got);
    L->Polling = L->Left > 0;
    return L->Polling ? OCI_NEED_DATA : OCI_SUCCESS;
  });
}

// A locator the server filled, on a connected service context.
template <class F>
sword OnLob(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, F&& Body) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  TLocator* L = As<TLocator>(locp, DescLob);
  if (!S || !L)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!L->Initialized)
      RaiseDirect(3001, SDirectApiUnsupported, {u"an uninitialised LOB locator"});
    Body(Connected(S), *L);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                   ub4* lenp) {
  if (!lenp)
    return OCI_INVALID_HANDLE;
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) {
    *lenp = static_cast<ub4>(std::min<uint64_t>(C.LobLength(L.Lob), UINT32_MAX));
  });
}

sword RENOVO_OCI_CALL LobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
  return OnLob(svchp, errhp, locp,
               [&](TDirectConnection& C, TLocator& L) { C.LobTrim(L.Lob, newlen); });
}

sword RENOVO_OCI_CALL LobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return OnLob(svchp, errhp, locp, [&](TDirectConnection& C, TLocator& L) {
    if (L.Lob.IsTemporary())
      C.LobFreeTemporary(L.Lob);
    L.Initialized = false;
  });
}

sword RENOVO_OCI_CALL Ping(OCISvcCtx* svchp, OCIError* errhp, ub4) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword { return Connected(S).Ping(), OCI_SUCCESS; });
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
  API.OCITransCommit = &TransCommit;
  API.OCITransRollback = &TransRollback;
  API.OCIBreak = &Break;
  API.OCIStmtPrepare3 = &StmtPrepare3;
  API.OCIBindByName = &BindByName;
  API.OCIStmtExecute = &StmtExecute;
  API.OCIParamGet = &ParamGet;
  API.OCIDefineByPos = &DefineByPos;
  API.OCIDefineArrayOfStruct = &DefineArrayOfStruct;
  API.OCIStmtFetch = &StmtFetch;
  API.OCILobLocatorIsInit = &LobLocatorIsInit;
  API.OCILobCharSetForm = &LobCharSetForm;
  API.OCILobIsTemporary = &LobIsTemporary;
  API.OCILobRead = &LobRead;
  API.OCIPing = &Ping;
  API.OCILobGetLength = &LobGetLength;
  API.OCILobTrim = &LobTrim;
  API.OCILobFreeTemporary = &LobFreeTemporary;
  FillDirectValueAPI(API);
}

} // namespace renovo
