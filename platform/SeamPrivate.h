// platform/SeamPrivate.h - the holder behind each replaceable service of the
// platform library (FileSystem(), Clock(), ...).
#pragma once

namespace renovo {

// The implementation of one service: the platform's own, made on first use,
// or the one a test installed. Constant-initialised, so it is usable before
// any static constructor runs.
template <typename T>
class TSeam {
public:
  T& Get() { return FCurrent ? *FCurrent : Own(); }
  // Installs Replacement (not owned; nullptr restores the platform's own)
  // and returns the implementation that was in use.
  T* Set(T* Replacement) {
    T* Previous = &Get();
    FCurrent = Replacement;
    return Previous;
  }

private:
  static T& Own() {
    static T Instance;
    return Instance;
  }
  T* FCurrent = nullptr;
};

} // namespace renovo
