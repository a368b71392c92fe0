// platform/DynLib.cpp - what every OS shares of run-time loading: the
// seam that lets tests replace them.
#include "platform/DynLib.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TDynamicLibraries::~TDynamicLibraries() = default;

static TSeam<TDynamicLibraries> DynamicLibrariesSeam;

TDynamicLibraries& DynamicLibraries() {
  return DynamicLibrariesSeam.Get();
}

TDynamicLibraries* SetDynamicLibraries(TDynamicLibraries* Libraries) {
  return DynamicLibrariesSeam.Set(Libraries);
}

} // namespace renovo
