// platform/SeamPrivate.h - the holder behind each replaceable service of the
// platform library (FileSystem(), Clock(), ...).
#pragma once

#include <atomic>

namespace renovo {

// The implementation of one service: the platform's own, made on first use,
// or the one a test installed. Constant-initialised, so it is usable before
// any static constructor runs. The pointer is atomic: a test installs its
// implementation while threads it started earlier (a listener's accept
// loop) already ask for the service.
template <typename T>
class TSeam {
public:
  T& Get() {
    T* Current = FCurrent.load(std::memory_order_acquire);
    return Current ? *Current : Own();
  }
  // Installs Replacement (not owned; nullptr restores the platform's own)
  // and returns the implementation that was in use.
  T* Set(T* Replacement) {
    T* Previous = &Get();
    FCurrent.store(Replacement, std::memory_order_release);
    return Previous;
  }

private:
  static T& Own() {
    static T Instance;
    return Instance;
  }
  std::atomic<T*> FCurrent{nullptr};
};

} // namespace renovo
