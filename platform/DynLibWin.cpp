// platform/DynLibWin.cpp - run-time loading through LoadLibraryExW and
// GetProcAddress.
#include "platform/DynLib.h"
#include "platform/WinPrivate.h"

namespace renovo {

TLibHandle TDynamicLibraries::Load(const String& NameOrPath, String& Error) {
  Error.clear();
  // A path loads the dependencies from its own directory first, as a bare
  // name does from the program's.
  const bool IsPath = NameOrPath.find_first_of(u"\\/") != String::npos;
  HMODULE Handle =
      ::LoadLibraryExW(WinStr(NameOrPath), nullptr, IsPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (!Handle)
    Error = WinErrorText(::GetLastError());
  return reinterpret_cast<TLibHandle>(Handle);
}

void* TDynamicLibraries::Symbol(TLibHandle Library, const char* Name) {
  if (!Library)
    return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(Library), Name));
}

void TDynamicLibraries::Free(TLibHandle Library) {
  if (Library)
    ::FreeLibrary(static_cast<HMODULE>(Library));
}

} // namespace renovo
