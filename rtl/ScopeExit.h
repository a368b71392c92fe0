// rtl/ScopeExit.h - runs a cleanup when a scope ends, on return and on an
// exception alike, so the cleanup is written once: ScopeExit for a cleanup
// that cannot fail (platform/ScopeExit.h), ScopeFinally for one that may
// raise, and TFirstError for the steps of a teardown.
#pragma once

#include "platform/ScopeExit.h"

#include <exception>
#include <utility>

namespace renovo {

// The ending of a scope that may raise, as a statement after a try block's
// body would: an update that calls change handlers when it ends, an event
// that tells listeners of the state the scope leaves behind. When the scope
// ends normally, an error of the cleanup goes on to the caller. When an
// exception already leaves the scope, the cleanup still runs, that first
// exception goes on and the cleanup's own error is dropped.
//
//   List->BeginUpdate();
//   auto EndUpdate = ScopeFinally([&] { List->EndUpdate(); });
//   Fill(List);   // EndUpdate runs on both paths
//
// Its destructor is the one place where an error leaves a destructor, and
// only while no other exception is in flight.
template <class F>
class TScopeFinally {
public:
  explicit TScopeFinally(F Fn) : FFn(std::move(Fn)), FUncaught(std::uncaught_exceptions()) {}
  TScopeFinally(TScopeFinally&& Other) noexcept
      : FFn(std::move(Other.FFn)), FUncaught(Other.FUncaught), FActive(Other.FActive) {
    Other.FActive = false;
  }
  TScopeFinally(const TScopeFinally&) = delete;
  TScopeFinally& operator=(const TScopeFinally&) = delete;
  TScopeFinally& operator=(TScopeFinally&&) = delete;
  ~TScopeFinally() noexcept(false) {
    if (!FActive)
      return;
    FActive = false;
    if (std::uncaught_exceptions() == FUncaught) {
      FFn();
      return;
    }
    try {
      FFn();
    } catch (...) {
      // The exception already leaving the scope is the one to report.
    }
  }
  void Release() noexcept { FActive = false; }

private:
  F FFn;
  int FUncaught;
  bool FActive = true;
};

template <class F>
[[nodiscard]] TScopeFinally<F> ScopeFinally(F Fn) {
  return TScopeFinally<F>(std::move(Fn));
}

// RunFinally(Body, Cleanup) is ScopeFinally for a block that runs often (a
// step of a browse): the same two paths, told apart by a handler instead of
// by counting the exceptions in flight, so the path where nothing raises
// costs nothing beyond the calls themselves.
template <class B, class F>
void RunFinally(B&& Body, F&& Cleanup) {
  try {
    Body();
  } catch (...) {
    try {
      Cleanup();
    } catch (...) {
      // The exception already leaving the block is the one to report.
    }
    throw;
  }
  Cleanup();
}

// Runs the steps of a teardown so that each one runs whatever the others
// do: the first error is kept, the later ones are dropped, and Raise gives
// the kept one to the caller once every step has run.
//
//   TFirstError Errors;
//   for (TLink* Link : Links)
//     Errors.Run([&] { Link->Detach(); });
//   Errors.Raise();
class TFirstError {
public:
  template <class F>
  void Run(F&& Step) noexcept {
    try {
      Step();
    } catch (...) {
      if (!FError)
        FError = std::current_exception();
    }
  }
  void Raise() {
    if (FError)
      std::rethrow_exception(std::exchange(FError, nullptr));
  }

private:
  std::exception_ptr FError;
};

} // namespace renovo
