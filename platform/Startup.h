// platform/Startup.h - ordered start and stop of the libraries' process-wide
// state. Nothing depends on static-constructor order: one TStartup, created
// first in main and in each test main, runs every Initialize and reverses them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace renovo {

// One library: the libraries it needs (started first) and its own start and
// stop functions, which build and free its units' state in their order.
struct TLibraryDesc {
  static constexpr size_t MaxNeeds = 8;
  const char* Name;
  const TLibraryDesc* Needs[MaxNeeds];
  void (*Initialize)();
  void (*Finalize)();
};

class TStartup {
public:
  // Starts each library of Tops after the libraries it needs, each once.
  // When an Initialize throws, the libraries already started are finalized
  // and the exception passes on.
  explicit TStartup(std::initializer_list<const TLibraryDesc*> Tops);
  ~TStartup();
  TStartup(const TStartup&) = delete;
  TStartup& operator=(const TStartup&) = delete;

  // Whether Library was started by a live TStartup.
  static bool IsStarted(const TLibraryDesc& Library);

private:
  void Start(const TLibraryDesc* Library);
  void StopAll();
  std::vector<const TLibraryDesc*> FStarted;
};

} // namespace renovo
