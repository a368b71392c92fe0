// platform/ScopeExit.h - runs a cleanup when a scope ends, on return and on an
// exception alike, so the cleanup is written once. It stands in platform so
// that the lowest layer has it too; rtl/ScopeExit.h adds the guards whose
// cleanup may raise.
#pragma once

#include <utility>

namespace renovo {

// Holds a callable and runs it when the holder leaves its scope, unless
// Release() was called. The cleanup must not throw: it may run while an
// exception is already on its way out, where a second one would end the
// process. A cleanup that can fail catches and discards its own error.
//
//   Conn.Connect();
//   auto Disconnect = ScopeExit([&] { Conn.Disconnect(); });
//   return Query.Fetch();   // disconnects on both paths
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F Fn) : FFn(std::move(Fn)) {}
  TScopeExit(TScopeExit&& Other) noexcept : FFn(std::move(Other.FFn)), FActive(Other.FActive) {
    Other.FActive = false;
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  TScopeExit& operator=(TScopeExit&&) = delete;
  ~TScopeExit() {
    if (FActive)
      FFn();
  }
  // The cleanup will not run: the scope's work is kept (a commit instead of a
  // rollback, an object handed on instead of freed).
  void Release() noexcept { FActive = false; }

private:
  F FFn;
  bool FActive = true;
};

template <class F>
[[nodiscard]] TScopeExit<F> ScopeExit(F Fn) {
  return TScopeExit<F>(std::move(Fn));
}

} // namespace renovo
