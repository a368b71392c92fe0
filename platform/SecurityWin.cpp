// platform/SecurityWin.cpp - the security library of Windows: "secur32.dll",
// its entry points looked up by name.
#include "platform/Security.h"
#include "platform/WinPrivate.h"

namespace renovo {

// The thread's last error, never 0 for a call that failed.
static int32_t LastError(int32_t Otherwise) {
  const DWORD Code = ::GetLastError();
  return Code ? static_cast<int32_t>(Code) : Otherwise;
}

int32_t TSecurityLibrary::Load(TLibHandle& Handle) {
  HMODULE Module = ::LoadLibraryExW(L"secur32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  Handle = reinterpret_cast<TLibHandle>(Module);
  return Module ? 0 : LastError(SecLoadModuleNotFound);
}

int32_t TSecurityLibrary::Symbol(TLibHandle Library, const char* Name, void*& Address) {
  Address = nullptr;
  if (!Library)
    return SecLoadInvalidHandle;
  Address = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(Library), Name));
  return Address ? 0 : LastError(SecLoadProcNotFound);
}

void TSecurityLibrary::Free(TLibHandle Library) {
  if (Library)
    ::FreeLibrary(static_cast<HMODULE>(Library));
}

} // namespace renovo
