// platform/FilesWin.cpp - the file services on Windows: CreateFileW with the
// share modes the system enforces itself, MoveFileExW without replacing for
// a move and with replacing and write-through for an atomic rewrite, and
// FlushFileBuffers.
#include "platform/Files.h"
#include "platform/WinPrivate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace renovo {

static HANDLE H(TFileHandle Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}

static DWORD Attributes(const String& Path) {
  return ::GetFileAttributesW(WinStr(Path));
}

bool TFileSystem::FileExists(const String& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

bool TFileSystem::DirectoryExists(const String& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

int TFileSystem::DeleteFile(const String& Path) {
  return ::DeleteFileW(WinStr(Path)) ? 0 : LastErrno();
}

int TFileSystem::MoveFile(const String& From, const String& To) {
  return ::MoveFileExW(WinStr(From), WinStr(To), 0) ? 0 : LastErrno();
}

// A read-only To is replaced as POSIX systems replace it: only the directory
// entry changes. (The new file brings its own attributes; see
// CopyPermissions.)
int TFileSystem::ReplaceFile(const String& From, const String& To) {
  const DWORD A = Attributes(To);
  const bool ReadOnly = A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_READONLY) &&
                        !(A & FILE_ATTRIBUTE_DIRECTORY);
  if (ReadOnly)
    ::SetFileAttributesW(WinStr(To), A & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (::MoveFileExW(WinStr(From), WinStr(To), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const int Err = LastErrno();
  if (ReadOnly)
    ::SetFileAttributesW(WinStr(To), A);
  return Err;
}

// The full path, upper-cased: two names of one file on a case-insensitive
// volume compare equal.
static String FullPathKey(const String& Path) {
  wchar_t Buffer[MAX_PATH * 4];
  const DWORD N = ::GetFullPathNameW(WinStr(Path), MAX_PATH * 4, Buffer, nullptr);
  if (N == 0 || N >= MAX_PATH * 4)
    return Path;
  ::CharUpperBuffW(Buffer, N);
  return FromWin(Buffer, N);
}

int TFileSystem::CopyFile(const String& From, const String& To, bool FailIfExists) {
  if (FullPathKey(From) == FullPathKey(To))
    return FileExists(From) ? EINVAL : ENOENT;
  // CopyFileW removes a partly written target itself.
  if (!::CopyFileW(WinStr(From), WinStr(To), FailIfExists ? TRUE : FALSE))
    return LastErrno();
  // A copy kept as a backup must survive a power loss that comes after the
  // caller goes on to replace the original: its data is flushed, and a copy
  // that cannot be is removed as a half-written one is. A read-only copy
  // (CopyFileW keeps the attribute) is writable while it is flushed.
  const DWORD A = Attributes(To);
  const bool ReadOnly = A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_READONLY);
  if (ReadOnly)
    ::SetFileAttributesW(WinStr(To), A & ~DWORD(FILE_ATTRIBUTE_READONLY));
  HANDLE Out = ::CreateFileW(WinStr(To), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  int Err = Out == INVALID_HANDLE_VALUE ? LastErrno() : 0;
  if (Err == 0 && !::FlushFileBuffers(Out))
    Err = LastErrno();
  if (Out != INVALID_HANDLE_VALUE)
    ::CloseHandle(Out);
  if (Err != 0)
    ::DeleteFileW(WinStr(To));
  else if (ReadOnly)
    ::SetFileAttributesW(WinStr(To), A);
  return Err;
}

int TFileSystem::SyncDirectory(const String& Dir) {
  // Renames made with MOVEFILE_WRITE_THROUGH are on disk when they return;
  // a directory has nothing more to flush.
  return DirectoryExists(Dir.empty() ? String(u".") : Dir) ? 0 : ENOENT;
}

int TFileSystem::Open(const String& Path, uint32_t Mode, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  DWORD Access = 0, Disposition = OPEN_EXISTING;
  if ((Mode & 0xFF00) == fmCreate) {
    Access = GENERIC_READ | GENERIC_WRITE;
    Disposition = CREATE_ALWAYS;
  } else {
    switch (Mode & 0x0F) {
    case fmOpenRead:
      Access = GENERIC_READ;
      break;
    case fmOpenWrite:
      Access = GENERIC_WRITE;
      break;
    case fmOpenReadWrite:
      Access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      return EINVAL;
    }
  }
  DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (Mode & 0xF0) {
  case fmShareExclusive:
    Share = 0;
    break;
  case fmShareDenyWrite:
    Share = FILE_SHARE_READ;
    break;
  case fmShareDenyRead:
    Share = FILE_SHARE_WRITE;
    break;
  default:
    break;
  }
  HANDLE F = ::CreateFileW(WinStr(Path), Access, Share, nullptr, Disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return LastErrno();
  Handle = reinterpret_cast<TFileHandle>(F);
  return 0;
}

// At most this many bytes per ReadFile or WriteFile call, whose count is 32 bits.
constexpr size_t MaxChunk = 0x40000000;

int TFileSystem::Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    DWORD Got = 0;
    const DWORD Want = static_cast<DWORD>(std::min(Count - Done, MaxChunk));
    if (!::ReadFile(H(Handle), P + Done, Want, &Got, nullptr))
      return LastErrno();
    if (Got == 0)
      break; // end of file
    Done += Got;
  }
  return 0;
}

int TFileSystem::Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    DWORD Put = 0;
    const DWORD Want = static_cast<DWORD>(std::min(Count - Done, MaxChunk));
    if (!::WriteFile(H(Handle), P + Done, Want, &Put, nullptr))
      return LastErrno();
    if (Put == 0)
      return ENOSPC;
    Done += Put;
  }
  return 0;
}

int TFileSystem::Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position) {
  const DWORD Method = Origin == soBeginning ? FILE_BEGIN
                       : Origin == soCurrent ? FILE_CURRENT
                                             : FILE_END;
  LARGE_INTEGER Distance, NewPos;
  Distance.QuadPart = Offset;
  if (!::SetFilePointerEx(H(Handle), Distance, &NewPos, Method))
    return LastErrno();
  Position = NewPos.QuadPart;
  return 0;
}

int TFileSystem::SetSize(TFileHandle Handle, int64_t Size) {
  LARGE_INTEGER Zero{}, Old, To;
  To.QuadPart = Size;
  if (!::SetFilePointerEx(H(Handle), Zero, &Old, FILE_CURRENT) ||
      !::SetFilePointerEx(H(Handle), To, nullptr, FILE_BEGIN))
    return LastErrno();
  const int Err = ::SetEndOfFile(H(Handle)) ? 0 : LastErrno();
  ::SetFilePointerEx(H(Handle), Old, nullptr, FILE_BEGIN);
  return Err;
}

int TFileSystem::Flush(TFileHandle Handle) {
  return ::FlushFileBuffers(H(Handle)) ? 0 : LastErrno();
}

int TFileSystem::MakeExecutable(TFileHandle /*Handle*/) {
  return 0; // Windows runs a file by its name
}

// A new file inherits its directory's access rules, as the old one did; what
// it takes over are the attributes that say who sees and may change it.
int TFileSystem::CopyPermissions(const String& From, TFileHandle Handle) {
  const DWORD A = Attributes(From);
  if (A == INVALID_FILE_ATTRIBUTES || (A & FILE_ATTRIBUTE_DIRECTORY))
    return ENOENT;
  constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE;
  FILE_BASIC_INFO Info = {}; // times of 0 stay as they are
  Info.FileAttributes = (A & Kept) ? (A & Kept) : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(H(Handle), FileBasicInfo, &Info, sizeof Info) ? 0
                                                                                    : LastErrno();
}

int TFileSystem::Close(TFileHandle Handle) {
  return ::CloseHandle(H(Handle)) ? 0 : LastErrno();
}

// A byte-range lock on one byte far beyond any data (a lock may lie beyond
// the file's end), so that reading the file is never refused. The system
// drops it when the handle closes, the process's end included, and waits for
// it in LockFileEx without polling. The handle is not inheritable (no
// security attributes). A symbolic link or other reparse point is opened
// itself, not followed (a dangling link would have the file it names made,
// wherever that is), and refused, as is anything but a plain file on disk; a
// folder cannot be opened this way at all.
int TFileSystem::LockFile(const String& Path, bool Wait, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  HANDLE F = ::CreateFileW(
      WinStr(Path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return LastErrno();
  BY_HANDLE_FILE_INFORMATION Info;
  if (!::GetFileInformationByHandle(F, &Info) || ::GetFileType(F) != FILE_TYPE_DISK ||
      (Info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    ::CloseHandle(F);
    return EINVAL;
  }
  OVERLAPPED At = {};
  At.OffsetHigh = 0x7FFFFFFF;
  const DWORD Flags = LOCKFILE_EXCLUSIVE_LOCK | (Wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(F, Flags, 0, 1, 0, &At)) {
    const DWORD Code = ::GetLastError();
    ::CloseHandle(F);
    return Code == ERROR_LOCK_VIOLATION || Code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                    : ErrnoFromWin32(Code);
  }
  Handle = reinterpret_cast<TFileHandle>(F);
  return 0;
}

int TFileSystem::FindFiles(const String& Pattern, std::vector<TFindEntry>& Entries) {
  Entries.clear();
  const String Dir = PathDirectoryPart(Pattern);
  const String Mask = PathFileName(Pattern);
  if (!Dir.empty() && !DirectoryExists(PathWithoutDelimiter(Dir)))
    return ENOENT;
  WIN32_FIND_DATAW Data;
  const String All = Dir + u"*";
  HANDLE Find =
      ::FindFirstFileExW(WinStr(All), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
  if (Find == INVALID_HANDLE_VALUE) {
    const DWORD Err = ::GetLastError();
    return Err == ERROR_FILE_NOT_FOUND || Err == ERROR_NO_MORE_FILES ? 0 : ErrnoFromWin32(Err);
  }
  do {
    const String Name = FromWin(Data.cFileName);
    if (Name == u"." || Name == u".." || !PathMatchesMask(Name, Mask))
      continue;
    TFindEntry E;
    E.Name = Name;
    E.Directory = (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    E.Size = E.Directory ? 0
                         : static_cast<int64_t>((static_cast<uint64_t>(Data.nFileSizeHigh) << 32) |
                                                Data.nFileSizeLow);
    Entries.push_back(std::move(E));
  } while (::FindNextFileW(Find, &Data));
  ::FindClose(Find);
  std::sort(Entries.begin(), Entries.end(),
            [](const TFindEntry& A, const TFindEntry& B) { return A.Name < B.Name; });
  return 0;
}

int TFileSystem::GetCurrentDir(String& Dir) {
  const DWORD Need = ::GetCurrentDirectoryW(0, nullptr);
  if (Need == 0)
    return LastErrno();
  std::wstring Buffer(Need, L'\0');
  const DWORD N = ::GetCurrentDirectoryW(Need, Buffer.data());
  if (N == 0 || N >= Need)
    return LastErrno();
  Dir = FromWin(Buffer.data(), N);
  return 0;
}

int TFileSystem::SetCurrentDir(const String& Dir) {
  return ::SetCurrentDirectoryW(WinStr(Dir)) ? 0 : LastErrno();
}

String SysErrorMessage(int Code) {
  char Buf[256];
  if (::strerror_s(Buf, sizeof Buf, Code) != 0)
    std::snprintf(Buf, sizeof Buf, "error %d", Code);
  return Utf8ToString(Buf);
}

} // namespace renovo
