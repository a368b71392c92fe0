// A recorder of the calls a provider makes through an OCI 8 call table: every
// entry of the table is replaced by one that writes "Entry(a, b, ...)" and
// calls the original. Integer arguments are written as numbers, pointers as
// "*" (handles differ from run to run), so that a recorded run compares with
// a written trace call by call. One recorder at a time; the table is put back
// when it goes. Beside it, the calls a record set's opening makes in that
// notation.
#pragma once

#include "oracle/client/OraCallUni.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace renovo {

class TOCICallTrace {
public:
  // Records the entries named in Only (all when empty).
  explicit TOCICallTrace(TOCI8API& Api, std::vector<std::string> Only = {}) : FApi(Api) {
    Calls().clear();
    Filter() = std::move(Only);
#define RENOVO_TRACE_HOOK(G, F, E, R, P) Hook<&TOCI8API::F>(#F);
    RENOVO_OCI8_ENTRIES(RENOVO_TRACE_HOOK)
#undef RENOVO_TRACE_HOOK
  }
  ~TOCICallTrace() {
#define RENOVO_TRACE_UNHOOK(G, F, E, R, P) FApi.F = THook<&TOCI8API::F>::Orig;
    RENOVO_OCI8_ENTRIES(RENOVO_TRACE_UNHOOK)
#undef RENOVO_TRACE_UNHOOK
  }
  TOCICallTrace(const TOCICallTrace&) = delete;
  TOCICallTrace& operator=(const TOCICallTrace&) = delete;

  // The calls since the last Take.
  std::vector<std::string> Take() {
    return std::exchange(Calls(), {});
  }

private:
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> Value;
    return Value;
  }
  static std::vector<std::string>& Filter() {
    static std::vector<std::string> Value;
    return Value;
  }
  template <typename T>
  static std::string Arg(T Value) {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
      return std::to_string(static_cast<long long>(Value));
    else
      return "*";
  }

  template <auto Member,
            typename F = std::remove_reference_t<decltype(std::declval<TOCI8API&>().*Member)>>
  struct THook;
  template <auto Member, typename R, typename... A>
  struct THook<Member, R(RENOVO_OCI_CALL*)(A...)> {
    static inline R(RENOVO_OCI_CALL* Orig)(A...) = nullptr;
    static inline const char* Name = nullptr;
    static R RENOVO_OCI_CALL Call(A... Args) {
      bool Wanted = Filter().empty();
      for (const std::string& Only : Filter())
        Wanted = Wanted || Only == Name;
      if (Wanted) {
        std::string Text = Name;
        Text += '(';
        bool First = true;
        ((Text += (First ? "" : ", ") + Arg(Args), First = false), ...);
        Text += ')';
        Calls().push_back(std::move(Text));
      }
      return Orig(Args...);
    }
  };
  template <auto Member>
  void Hook(const char* Name) {
    using H = THook<Member>;
    H::Orig = FApi.*Member;
    H::Name = Name;
    FApi.*Member = &H::Call;
  }

  TOCI8API& FApi;
};

// Calls appended to a recorded list.
inline void AppendCalls(std::vector<std::string>& To, const std::vector<std::string>& Calls) {
  To.insert(To.end(), Calls.begin(), Calls.end());
}

// How a record set opens a query of one column in the recorder's notation:
// prepare of a text of SqlLength bytes, describe-only execution, the
// column's describe (with its type's attributes ColumnAttrs), execution.
inline std::vector<std::string> RecordedOpening(size_t SqlLength,
                                                const std::vector<std::string>& ColumnAttrs) {
  std::vector<std::string> Calls = {"OCIHandleAlloc(*, *, 4, 0, *)",
                                    "OCIAttrSet2(*, 4, *, 0, 11, *)",
                                    "OCIAttrSet2(*, 4, *, 0, 13, *)",
                                    "OCIStmtPrepare3(*, *, *, *, " + std::to_string(SqlLength) +
                                        ", 1, 0)",
                                    "OCIAttrGet1(*, 4, *, *, 24, *)",
                                    "OCIStmtExecute(*, *, *, 0, 0, *, *, 16)",
                                    "OCIAttrGet1(*, 4, *, *, 129, *)",
                                    "OCIAttrGet1(*, 4, *, *, 18, *)",
                                    "OCIParamGet(*, 4, *, *, 1)",
                                    "OCIAttrGet1(*, 53, *, *, 4, *)",
                                    "OCIAttrGet1(*, 53, *, *, 2, *)"};
  for (const std::string& Attr : ColumnAttrs)
    Calls.push_back("OCIAttrGet1(*, 53, *, *, " + Attr + ", *)");
  AppendCalls(Calls, {"OCIAttrGet1(*, 53, *, *, 7, *)", "OCIDescriptorFree(*, 53)",
                      "OCIAttrGet1(*, 4, *, *, 18, *)", "OCIStmtExecute(*, *, *, 0, 0, *, *, 0)",
                      "OCIAttrGet1(*, 4, *, *, 9, *)", "OCIAttrGet1(*, 4, *, *, 129, *)"});
  return Calls;
}

} // namespace renovo
