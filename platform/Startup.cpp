// platform/Startup.cpp - ordered start and stop of the libraries.
#include "platform/Startup.h"

#include "platform/ScopeExit.h"

#include <algorithm>

namespace renovo {

static std::vector<const TLibraryDesc*>& StartedLibraries() {
  static std::vector<const TLibraryDesc*> Started;
  return Started;
}

TStartup::TStartup(std::initializer_list<const TLibraryDesc*> Tops) {
  // A failed start finalizes what had started; the error passes on.
  auto Rollback = ScopeExit([this] { StopAll(); });
  for (const TLibraryDesc* Top : Tops)
    Start(Top);
  Rollback.Release();
}

void TStartup::Start(const TLibraryDesc* Library) {
  if (IsStarted(*Library))
    return;
  for (const TLibraryDesc* Need : Library->Needs)
    if (Need)
      Start(Need);
  if (Library->Initialize)
    Library->Initialize();
  FStarted.push_back(Library);
  StartedLibraries().push_back(Library);
}

TStartup::~TStartup() {
  StopAll();
}

void TStartup::StopAll() {
  while (!FStarted.empty()) {
    const TLibraryDesc* Library = FStarted.back();
    FStarted.pop_back();
    auto& All = StartedLibraries();
    All.erase(std::find(All.begin(), All.end(), Library));
    if (Library->Finalize)
      Library->Finalize();
  }
}

bool TStartup::IsStarted(const TLibraryDesc& Library) {
  const auto& All = StartedLibraries();
  return std::find(All.begin(), All.end(), &Library) != All.end();
}

} // namespace renovo
