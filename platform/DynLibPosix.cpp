// platform/DynLibPosix.cpp - run-time loading through dlopen and dlsym.
#include "platform/DynLib.h"

#include <dlfcn.h>

namespace renovo {

TLibHandle TDynamicLibraries::Load(const String& NameOrPath, String& Error) {
  Error.clear();
  ::dlerror(); // drop an older message
  TLibHandle Handle = ::dlopen(StringToUtf8(NameOrPath).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* Text = ::dlerror();
    Error = Utf8ToString(Text ? Text : "cannot load the library");
  }
  return Handle;
}

void* TDynamicLibraries::Symbol(TLibHandle Library, const char* Name) {
  return Library ? ::dlsym(Library, Name) : nullptr;
}

void TDynamicLibraries::Free(TLibHandle Library) {
  if (Library)
    ::dlclose(Library);
}

} // namespace renovo
