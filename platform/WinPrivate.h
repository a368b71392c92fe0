// platform/WinPrivate.h - shared by the Win32 implementations: the Windows
// headers with their macros tamed, wide-string conversion, and the mapping of
// Win32 error codes to the errno values the platform interfaces report.
#pragma once

#include "platform/Types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Windows' headers define names that collide with the platform interfaces.
#undef DeleteFile
#undef MoveFile
#undef CopyFile
#undef ReplaceFile
#undef GetCurrentDir
#undef SetCurrentDir

namespace renovo {

// Our UTF-16 text as the wide strings Win32 takes, and back.
inline const wchar_t* WinStr(const String& S) {
  return reinterpret_cast<const wchar_t*>(S.c_str());
}
inline String FromWin(const wchar_t* S, size_t Length) {
  return String(reinterpret_cast<const Char*>(S), Length);
}
inline String FromWin(const wchar_t* S) {
  return FromWin(S, wcslen(S));
}

// The errno value for a Win32 error code (EIO for codes without a match).
int ErrnoFromWin32(DWORD Code);
// The system's text for a Win32 error code.
String WinErrorText(DWORD Code);
// The errno value for the calling thread's last Win32 error.
inline int LastErrno() {
  return ErrnoFromWin32(::GetLastError());
}

} // namespace renovo
