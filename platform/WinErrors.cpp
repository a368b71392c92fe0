// platform/WinErrors.cpp - Win32 error codes as the errno values the platform
// interfaces report, and the system's text for a Win32 code.
#include "platform/WinPrivate.h"

#include <cerrno>

namespace renovo {

int ErrnoFromWin32(DWORD Code) {
  switch (Code) {
  case ERROR_SUCCESS:
    return 0;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_MOD_NOT_FOUND:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_WRITE_PROTECT:
  case ERROR_CURRENT_DIRECTORY:
    return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  case ERROR_INVALID_PARAMETER:
  case ERROR_INVALID_NAME:
  case ERROR_NEGATIVE_SEEK:
    return EINVAL;
  case ERROR_BAD_EXE_FORMAT:
  case ERROR_EXE_MARKED_INVALID:
  case ERROR_BAD_FORMAT:
    return ENOEXEC;
  case ERROR_DIR_NOT_EMPTY:
    return ENOTEMPTY;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_DIRECTORY:
    return ENOTDIR;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
    return EPIPE;
  default:
    return EIO;
  }
}

// The system's message for Code without its line break.
String WinErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  const DWORD N = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  String Text = N ? FromWin(Buffer, N) : AsciiToString("error " + std::to_string(Code));
  if (Buffer)
    ::LocalFree(Buffer);
  while (!Text.empty() && (Text.back() == u'\n' || Text.back() == u'\r' || Text.back() == u' '))
    Text.pop_back();
  return Text;
}

} // namespace renovo
