// The recorder of the calls a provider makes through an OCI 8 call table, and
// the call sequences of the agent's run that the provider suites expect of
// it. Every entry of the table is replaced by one that writes the call in
// the interface's own words and calls the original:
//   OCIAttrSet(svc, OCI_HTYPE_SVCCTX, "KO16KSC5601", 11, OCI_ATTR_CHARSET, err)
// Entries go by their export names (OCIEntries.h), handle and descriptor
// types and attributes by their names (OCIConstants.h and its attribute
// table). Handles the recorder saw made are named by kind (env, eerr for
// the environment's own error handle, err, svc, srv, ses, stmt); one made
// before it started is named by the parameter that takes it (the parent of
// an allocation or envhp: env, errhp: err, svchp: svc). Other pointers are
// "*" or "nil". A text with its length (statement, server,
// bind name) is written between quotes, an attribute set by the value its
// table type gives, a bind's indicator as "ind" and its value. One recorder
// at a time; the entries it replaced are put back when it goes, unless the
// home refilled its table meanwhile.
#pragma once

#include "core/CLRClasses.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraCallUni.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {

class TOCICallTrace {
public:
  // Records the entries named in Only (export names; all when empty).
  explicit TOCICallTrace(TOCI8API& Api, std::vector<std::string> Only = {}) : FApi(Api) {
    Calls().clear();
    Handles().clear();
    Learned().clear();
    Filter() = std::move(Only);
#define RENOVO_TRACE_HOOK(G, F, E, R, P) Hook<&TOCI8API::F>(E, #P);
    RENOVO_OCI8_ENTRIES(RENOVO_TRACE_HOOK)
#undef RENOVO_TRACE_HOOK
  }
  ~TOCICallTrace() {
#define RENOVO_TRACE_UNHOOK(G, F, E, R, P)                                                         \
  if (FApi.F == &THook<&TOCI8API::F>::Call)                                                        \
    FApi.F = THook<&TOCI8API::F>::Orig;
    RENOVO_OCI8_ENTRIES(RENOVO_TRACE_UNHOOK)
#undef RENOVO_TRACE_UNHOOK
  }
  TOCICallTrace(const TOCICallTrace&) = delete;
  TOCICallTrace& operator=(const TOCICallTrace&) = delete;

  // The calls since the last Take.
  std::vector<std::string> Take() {
    return std::exchange(Calls(), {});
  }
  // Handles made since the recorder started (OCIEnvCreate, OCIHandleAlloc)
  // and not freed.
  size_t Live() const {
    return Handles().size();
  }

private:
  // One argument as the call had it.
  struct TArg {
    bool IsInteger = false;
    bool IsText = false; // a pointer to unsigned characters
    long long Integer = 0;
    const void* Pointer = nullptr;
  };

  static std::vector<std::string>& Calls() {
    static std::vector<std::string> Value;
    return Value;
  }
  static std::vector<std::string>& Filter() {
    static std::vector<std::string> Value;
    return Value;
  }
  // The handles made since the start, with their names ("*" for kinds not
  // named).
  static std::map<const void*, std::string>& Handles() {
    static std::map<const void*, std::string> Value;
    return Value;
  }
  // Whether the next error handle is the environment's own.
  static bool& EnvironmentJustMade() {
    static bool Value = false;
    return Value;
  }

  template <typename T>
  static TArg Capture(T Value) {
    static const char NonNull = 0;
    TArg A;
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      A.IsInteger = true;
      A.Integer = static_cast<long long>(Value);
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
      A.Pointer = Value ? &NonNull : nullptr; // a callback: only whether there is one
    } else if constexpr (std::is_pointer_v<T>) {
      A.Pointer = static_cast<const void*>(Value);
      A.IsText = std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, unsigned char>;
    } else {
      A.Pointer = &NonNull; // a value of another kind
    }
    return A;
  }

  // The parameter names of a parameter list as OCIEntries.h writes it.
  static std::vector<std::string> ParameterNames(std::string_view List) {
    std::vector<std::string> Names;
    size_t From = List.find('(') + 1;
    for (;;) {
      const size_t End = List.find_first_of(",)", From);
      std::string_view Param = List.substr(From, End - From);
      size_t Last = Param.size();
      while (Last > 0 &&
             (std::isalnum(static_cast<unsigned char>(Param[Last - 1])) || Param[Last - 1] == '_'))
        --Last;
      Names.emplace_back(Param.substr(Last));
      if (End == std::string_view::npos || List[End] == ')')
        return Names;
      From = End + 1;
    }
  }

  static std::string KindName(long long Kind) {
#define RENOVO_KIND(N)                                                                             \
  { N, #N }
    static const std::pair<ub4, const char*> Kinds[] = {
        RENOVO_KIND(OCI_HTYPE_ENV),           RENOVO_KIND(OCI_HTYPE_ERROR),
        RENOVO_KIND(OCI_HTYPE_SVCCTX),        RENOVO_KIND(OCI_HTYPE_STMT),
        RENOVO_KIND(OCI_HTYPE_BIND),          RENOVO_KIND(OCI_HTYPE_DEFINE),
        RENOVO_KIND(OCI_HTYPE_DESCRIBE),      RENOVO_KIND(OCI_HTYPE_SERVER),
        RENOVO_KIND(OCI_HTYPE_SESSION),       RENOVO_KIND(OCI_HTYPE_TRANS),
        RENOVO_KIND(OCI_HTYPE_SUBSCRIPTION),  RENOVO_KIND(OCI_HTYPE_SPOOL),
        RENOVO_KIND(OCI_DTYPE_LOB),           RENOVO_KIND(OCI_DTYPE_PARAM),
        RENOVO_KIND(OCI_DTYPE_ROWID),         RENOVO_KIND(OCI_DTYPE_FILE),
        RENOVO_KIND(OCI_DTYPE_TIMESTAMP),     RENOVO_KIND(OCI_DTYPE_TIMESTAMP_TZ),
        RENOVO_KIND(OCI_DTYPE_TIMESTAMP_LTZ), RENOVO_KIND(OCI_DTYPE_INTERVAL_YM),
        RENOVO_KIND(OCI_DTYPE_INTERVAL_DS),   RENOVO_KIND(OCI_DTYPE_RESERVED_1),
    };
#undef RENOVO_KIND
    for (const auto& [Number, Name] : Kinds)
      if (static_cast<long long>(Number) == Kind)
        return Name;
    return std::to_string(Kind);
  }
  // Handles made before the start, named by the parameters that took them.
  static std::map<const void*, std::string>& Learned() {
    static std::map<const void*, std::string> Value;
    return Value;
  }
  static std::string HandleName(const void* P) {
    if (!P)
      return "nil";
    auto It = Handles().find(P);
    if (It != Handles().end())
      return It->second;
    It = Learned().find(P);
    return It == Learned().end() ? "*" : It->second;
  }
  // A handle the recorder did not see made, by the parameter that takes it.
  static void Learn(const std::string& Param, const void* P) {
    if (!P || Handles().count(P) || Learned().count(P))
      return;
    if (Param == "envhp" || Param == "parenth")
      Learned()[P] = "env";
    else if (Param == "errhp")
      Learned()[P] = "err";
    else if (Param == "svchp")
      Learned()[P] = "svc";
  }
  static std::string Quoted(const void* P, long long Size) {
    if (!P)
      return "nil";
    return "\"" + std::string(static_cast<const char*>(P), static_cast<size_t>(Size)) + "\"";
  }
  // An attribute's value as OCIAttrSet takes it: by the type the table
  // gives the attribute on that kind of handle.
  static std::string AttrValue(long long Kind, long long Attr, const void* P, long long Size) {
    const TOCIAttribute* A = FindOCIAttribute(static_cast<ub4>(Kind), static_cast<ub4>(Attr));
    if (!A || !P)
      return HandleName(P);
    switch (A->Type) {
    case atUb1:
      return "&" + std::to_string(*static_cast<const ub1*>(P));
    case atUb2:
      return "&" + std::to_string(*static_cast<const ub2*>(P));
    case atUb4:
      return "&" + std::to_string(*static_cast<const ub4*>(P));
    case atSb1:
      return "&" + std::to_string(*static_cast<const sb1*>(P));
    case atSb2:
      return "&" + std::to_string(*static_cast<const sb2*>(P));
    case atSb4:
      return "&" + std::to_string(*static_cast<const sb4*>(P));
    case atText:
      return Quoted(P, Size);
    default:
      return HandleName(P);
    }
  }
  static std::string AttrName(long long Kind, long long Attr) {
    const TOCIAttribute* A = FindOCIAttribute(static_cast<ub4>(Kind), static_cast<ub4>(Attr));
    return A ? A->Name : std::to_string(Attr);
  }

  static std::string Format(const char* Entry, const std::vector<std::string>& Names,
                            const std::vector<TArg>& Args) {
    const std::string_view E = Entry;
    std::string Text = std::string(E) + "(";
    long long Kind = 0;
    for (size_t I = 0; I < Args.size(); ++I) {
      const TArg& A = Args[I];
      const std::string& Name = Names[I];
      std::string Value;
      if (A.IsInteger) {
        if (Name == "type" || Name == "htype" || Name == "trghndltyp") {
          Kind = A.Integer;
          Value = KindName(A.Integer);
        } else if (Name == "attrtype") {
          Value = AttrName(Kind, A.Integer);
        } else {
          Value = std::to_string(A.Integer);
        }
      } else if (A.IsText && I + 1 < Args.size() && Args[I + 1].IsInteger &&
                 Names[I + 1].size() > 4 &&
                 Names[I + 1].compare(Names[I + 1].size() - 4, 4, "_len") == 0) {
        Value = Quoted(A.Pointer, Args[I + 1].Integer);
      } else if (Name == "attributep" && E == "OCIAttrSet") {
        Value = AttrValue(Kind, Args[I + 2].Integer, A.Pointer, Args[I + 1].Integer);
      } else if (Name == "indp" && E.rfind("OCIBind", 0) == 0 && A.Pointer) {
        Value = "ind" + std::to_string(*static_cast<const sb2*>(A.Pointer));
      } else {
        Learn(Name, A.Pointer);
        Value = HandleName(A.Pointer);
      }
      Text += (I ? ", " : "") + Value;
    }
    return Text + ")";
  }

  // What a successful call made or a call freed.
  static void Follow(std::string_view Entry, const std::vector<TArg>& Args, bool Succeeded) {
    if (Entry == "OCIHandleFree") {
      Handles().erase(Args[0].Pointer);
      return;
    }
    if (!Succeeded)
      return;
    if (Entry == "OCIEnvCreate" || Entry == "OCIEnvNlsCreate") {
      Handles()[*static_cast<void* const*>(Args[0].Pointer)] = "env";
      EnvironmentJustMade() = true;
    } else if (Entry == "OCIHandleAlloc") {
      static const std::map<long long, std::string> Named = {{OCI_HTYPE_SVCCTX, "svc"},
                                                             {OCI_HTYPE_SERVER, "srv"},
                                                             {OCI_HTYPE_SESSION, "ses"},
                                                             {OCI_HTYPE_STMT, "stmt"}};
      const long long Type = Args[2].Integer;
      std::string Name = "*";
      if (Type == OCI_HTYPE_ERROR)
        Name = EnvironmentJustMade() ? "eerr" : "err";
      else if (Named.count(Type))
        Name = Named.at(Type);
      Handles()[*static_cast<void* const*>(Args[1].Pointer)] = Name;
      EnvironmentJustMade() = false;
    }
  }

  template <auto Member,
            typename F = std::remove_reference_t<decltype(std::declval<TOCI8API&>().*Member)>>
  struct THook;
  template <auto Member, typename R, typename... A>
  struct THook<Member, R(RENOVO_OCI_CALL*)(A...)> {
    static inline R(RENOVO_OCI_CALL* Orig)(A...) = nullptr;
    static inline const char* Entry = nullptr;
    static inline std::vector<std::string> Names;
    static R RENOVO_OCI_CALL Call(A... Args) {
      const std::vector<TArg> Captured = {Capture(Args)...};
      bool Wanted = Filter().empty();
      for (const std::string& Only : Filter())
        Wanted = Wanted || Only == Entry;
      if (Wanted)
        Calls().push_back(Format(Entry, Names, Captured));
      if constexpr (std::is_same_v<R, sword>) {
        const sword Result = Orig(Args...);
        Follow(Entry, Captured, Result == OCI_SUCCESS);
        return Result;
      } else {
        return Orig(Args...);
      }
    }
  };
  template <auto Member>
  void Hook(const char* Entry, const char* Parameters) {
    using H = THook<Member>;
    H::Orig = FApi.*Member;
    H::Entry = Entry;
    H::Names = ParameterNames(Parameters);
    FApi.*Member = &H::Call;
  }

  TOCI8API& FApi;
};

// Calls appended to a recorded list.
inline void AppendCalls(std::vector<std::string>& To, const std::vector<std::string>& Calls) {
  To.insert(To.end(), Calls.begin(), Calls.end());
}

// ---------------------------------------------------------------------------
// The agent's run in the recorder's notation

// One statement of the connection's internal command: its handle with no
// prefetch, the prepare, the statement type, the binds given, one execution,
// the row count, the function code for an ALTER (statement type 0), the
// parse error offset, the handle freed.
inline std::vector<std::string> InternalStatement(const std::string& SQL, bool Alter,
                                                  const std::vector<std::string>& Binds = {}) {
  std::vector<std::string> S = {
      "OCIHandleAlloc(env, *, OCI_HTYPE_STMT, 0, nil)",
      "OCIAttrSet(stmt, OCI_HTYPE_STMT, &0, 0, OCI_ATTR_PREFETCH_ROWS, err)",
      "OCIAttrSet(stmt, OCI_HTYPE_STMT, &0, 0, OCI_ATTR_PREFETCH_MEMORY, err)",
      "OCIStmtPrepare3(svc, stmt, err, \"" + SQL + "\", " + std::to_string(SQL.size()) + ", 1, 0)",
      "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_STMT_TYPE, err)"};
  AppendCalls(S, Binds);
  AppendCalls(S, {"OCIStmtExecute(svc, stmt, err, 1, 0, nil, nil, 0)",
                  "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_ROW_COUNT, err)"});
  if (Alter)
    S.push_back("OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_SQLFNCODE, err)");
  AppendCalls(S, {"OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_PARSE_ERROR_OFFSET, err)",
                  "OCIHandleFree(stmt, OCI_HTYPE_STMT)"});
  return S;
}

// The session set-up after the agent's logon: the two ALTER SESSION
// statements of its date language and format, the server version, and the
// session block with its eight output binds (null indicators).
inline std::vector<std::string> SessionSetUp() {
  std::vector<std::string> S =
      InternalStatement("ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'", /*Alter=*/true);
  AppendCalls(S, InternalStatement("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'", true));
  S.push_back("OCIServerVersion(svc, err, *, 255, 3)");
  std::vector<std::string> Binds;
  for (const auto& [Name, Size, Type] :
       std::vector<std::tuple<std::string, int, int>>{{"MaxCharLength", 4, 3},
                                                      {"MinCharLength", 4, 3},
                                                      {"NlsDateLanguage", 41, 5},
                                                      {"NlsDateFormat", 41, 5},
                                                      {"NlsNumericCharacters", 41, 5},
                                                      {"NlsTimeStampFormat", 41, 5},
                                                      {"NlsTimeStampTZFormat", 41, 5},
                                                      {"CharsetId", 4, 3}})
    Binds.push_back("OCIBindByName(stmt, *, err, \"" + Name + "\", " + std::to_string(Name.size()) +
                    ", *, " + std::to_string(Size) + ", " + std::to_string(Type) +
                    ", ind-1, nil, nil, 0, nil, 0)");
  AppendCalls(S, InternalStatement(SessionBlock(), false, Binds));
  return S;
}

// The agent's logon to Server as scott/tiger with its character set on an
// environment that exists: the service context's error handle, the server,
// session and service context, the attach, the attributes (connect time-out
// and IP version of Direct mode among them; the connect time-out ConnectTimeout
// in seconds), the plain logon, and the session set-up.
inline std::vector<std::string> AgentLogon(const std::string& Server, unsigned ConnectTimeout = 0) {
  std::vector<std::string> S = {
      "OCIHandleAlloc(env, *, OCI_HTYPE_ERROR, 0, nil)",
      "OCIHandleAlloc(env, *, OCI_HTYPE_SVCCTX, 0, nil)",
      "OCIHandleAlloc(env, *, OCI_HTYPE_SERVER, 0, nil)",
      "OCIHandleAlloc(env, *, OCI_HTYPE_SESSION, 0, nil)",
      "OCIServerAttach(srv, err, \"" + Server + "\", " + std::to_string(Server.size()) + ", 0)",
      "OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err)",
      "OCIAttrSet(ses, OCI_HTYPE_SESSION, \"scott\", 5, OCI_ATTR_USERNAME, err)",
      "OCIAttrSet(ses, OCI_HTYPE_SESSION, \"tiger\", 5, OCI_ATTR_PASSWORD, err)",
      "OCIAttrSet(svc, OCI_HTYPE_SVCCTX, &" + std::to_string(ConnectTimeout) +
          ", 0, DIRECT_ATTR_CONNECT_TIMEOUT, err)",
      "OCIAttrSet(svc, OCI_HTYPE_SVCCTX, \"KO16KSC5601\", 11, OCI_ATTR_CHARSET, err)",
      "OCIAttrSet(svc, OCI_HTYPE_SVCCTX, &0, 0, DIRECT_ATTR_IP_VERSION, err)",
      "OCISessionBegin(svc, err, ses, 1, 0)",
      "OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err)"};
  AppendCalls(S, SessionSetUp());
  return S;
}

// The first logon of the process: the environment and its own error handle
// first.
inline std::vector<std::string> FirstAgentLogon(const std::string& Server,
                                                unsigned ConnectTimeout = 0) {
  std::vector<std::string> S = {"OCIEnvCreate(*, 7, nil, nil, nil, nil, 0, nil)",
                                "OCIHandleAlloc(env, *, OCI_HTYPE_ERROR, 0, nil)"};
  AppendCalls(S, AgentLogon(Server, ConnectTimeout));
  return S;
}

// The agent's logoff: the session ended, the server detached, the service
// context, session, server and error handles freed.
inline std::vector<std::string> AgentLogoff() {
  return {"OCISessionEnd(svc, err, ses, 0)",      "OCIServerDetach(srv, err, 0)",
          "OCIHandleFree(svc, OCI_HTYPE_SVCCTX)", "OCIHandleFree(ses, OCI_HTYPE_SESSION)",
          "OCIHandleFree(srv, OCI_HTYPE_SERVER)", "OCIHandleFree(err, OCI_HTYPE_ERROR)"};
}

// The environment released with the home: its error handle, then itself.
inline std::vector<std::string> EnvironmentRelease() {
  return {"OCIHandleFree(eerr, OCI_HTYPE_ERROR)", "OCIHandleFree(env, OCI_HTYPE_ENV)"};
}

// How a record set opens a query of one column: its statement handle with
// no prefetch, the prepare, the statement type, the describe-only
// execution, the column count, the column's describe (name, type, then its
// type's attributes ColumnAttrs and whether it takes nulls), the execution,
// the row count and the parse error offset.
inline std::vector<std::string> RecordedOpening(const std::string& SQL,
                                                const std::vector<std::string>& ColumnAttrs) {
  std::vector<std::string> Calls = {
      "OCIHandleAlloc(env, *, OCI_HTYPE_STMT, 0, nil)",
      "OCIAttrSet(stmt, OCI_HTYPE_STMT, &0, 0, OCI_ATTR_PREFETCH_ROWS, err)",
      "OCIAttrSet(stmt, OCI_HTYPE_STMT, &0, 0, OCI_ATTR_PREFETCH_MEMORY, err)",
      "OCIStmtPrepare3(svc, stmt, err, \"" + SQL + "\", " + std::to_string(SQL.size()) + ", 1, 0)",
      "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_STMT_TYPE, err)",
      "OCIStmtExecute(svc, stmt, err, 0, 0, nil, nil, 16)",
      "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_PARSE_ERROR_OFFSET, err)",
      "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_PARAM_COUNT, err)",
      "OCIParamGet(stmt, OCI_HTYPE_STMT, err, *, 1)",
      "OCIAttrGet(*, OCI_DTYPE_PARAM, *, *, OCI_ATTR_NAME, err)",
      "OCIAttrGet(*, OCI_DTYPE_PARAM, *, nil, OCI_ATTR_DATA_TYPE, err)"};
  for (const std::string& Attr : ColumnAttrs)
    Calls.push_back("OCIAttrGet(*, OCI_DTYPE_PARAM, *, nil, " + Attr + ", err)");
  AppendCalls(Calls,
              {"OCIAttrGet(*, OCI_DTYPE_PARAM, *, nil, OCI_ATTR_IS_NULL, err)",
               "OCIDescriptorFree(*, OCI_DTYPE_PARAM)",
               "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_PARAM_COUNT, err)",
               "OCIStmtExecute(svc, stmt, err, 0, 0, nil, nil, 0)",
               "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_ROW_COUNT, err)",
               "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_PARSE_ERROR_OFFSET, err)"});
  return Calls;
}

// A block of Rows rows of the version query (one VARCHAR2 column of 80
// bytes): the define, its character set, the array of values ValueSkip
// bytes apart in records of ItemSkip bytes, the fetch, the row count.
inline std::vector<std::string> TextBlockFetch(const std::string& ValueSkip,
                                               const std::string& ItemSkip, int Rows) {
  return {"OCIDefineByPos(stmt, *, err, 1, *, 81, 5, *, nil, nil, 0)",
          "OCIAttrSet(*, OCI_HTYPE_DEFINE, &840, 0, OCI_ATTR_CHARSET_ID, err)",
          "OCIDefineArrayOfStruct(*, err, " + ValueSkip + ", " + ItemSkip + ", 0, 0)",
          "OCIStmtFetch(stmt, err, " + std::to_string(Rows) + ", 2, 0)",
          "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_ROW_COUNT, err)"};
}

// A block of Rows rows of the BLOB query (one BLOB column): a locator for
// each row, the define of the locators in records of ItemSkip bytes, the
// fetch, the row count.
inline std::vector<std::string> BlobBlockFetch(const std::string& ItemSkip, int Rows) {
  const std::string Ptr = std::to_string(SizeOfIntPtr);
  std::vector<std::string> S(static_cast<size_t>(Rows),
                             "OCIDescriptorAlloc(env, *, OCI_DTYPE_LOB, 0, nil)");
  AppendCalls(S, {"OCIDefineByPos(stmt, *, err, 1, *, " + Ptr + ", 113, *, nil, nil, 0)",
                  "OCIDefineArrayOfStruct(*, err, " + Ptr + ", " + ItemSkip + ", 0, 0)",
                  "OCIStmtFetch(stmt, err, " + std::to_string(Rows) + ", 2, 0)",
                  "OCIAttrGet(stmt, OCI_HTYPE_STMT, *, nil, OCI_ATTR_ROW_COUNT, err)"});
  return S;
}

// The fetched BLOB read at once: its locator and form checked, then pieces
// of the sizes given.
inline std::vector<std::string> BlobRead(const std::vector<size_t>& Pieces) {
  std::vector<std::string> S = {"OCILobLocatorIsInit(env, err, *, *)",
                                "OCILobCharSetForm(env, err, *, *)"};
  for (size_t Size : Pieces)
    S.push_back("OCILobRead(svc, err, *, *, 1, *, " + std::to_string(Size) + ", nil, nil, 0, 0)");
  return S;
}

// A LOB locator let go: whether its LOB is temporary, then the locator.
inline std::vector<std::string> LocatorFree() {
  return {"OCILobIsTemporary(env, err, *, *)", "OCIDescriptorFree(*, OCI_DTYPE_LOB)"};
}

} // namespace renovo
