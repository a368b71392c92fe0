// platform/Files.cpp - POSIX implementation of the file seam.
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace renovo {

TFileSystem::~TFileSystem() = default;

static std::string Native(const String& Path) {
  return StringToUtf8(Path);
}

static int LastError() {
  return errno != 0 ? errno : EIO;
}

bool TFileSystem::FileExists(const String& Path) {
  struct stat St;
  return !Path.empty() && ::stat(Native(Path).c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool TFileSystem::DirectoryExists(const String& Path) {
  struct stat St;
  return !Path.empty() && ::stat(Native(Path).c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

int TFileSystem::DeleteFile(const String& Path) {
  return ::unlink(Native(Path).c_str()) == 0 ? 0 : LastError();
}

int TFileSystem::MoveFile(const String& From, const String& To) {
  if (::syscall(SYS_renameat2, AT_FDCWD, Native(From).c_str(), AT_FDCWD, Native(To).c_str(),
                RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return LastError();
  // File systems without RENAME_NOREPLACE: a hard link fails when To exists.
  if (::link(Native(From).c_str(), Native(To).c_str()) != 0)
    return LastError();
  if (::unlink(Native(From).c_str()) != 0) {
    int Err = LastError();
    ::unlink(Native(To).c_str());
    return Err;
  }
  return 0;
}

int TFileSystem::ReplaceFile(const String& From, const String& To) {
  return ::rename(Native(From).c_str(), Native(To).c_str()) == 0 ? 0 : LastError();
}

int TFileSystem::SyncDirectory(const String& Dir) {
  int Fd = ::open(Native(Dir.empty() ? u"." : Dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0)
    return LastError();
  int Err = ::fsync(Fd) == 0 ? 0 : LastError();
  ::close(Fd);
  return Err;
}

int TFileSystem::Open(const String& Path, uint32_t Mode, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  int Flags = O_CLOEXEC;
  const bool Create = (Mode & fmCreate) == fmCreate;
  if (Create)
    Flags |= O_RDWR | O_CREAT;
  else if ((Mode & 3) == fmOpenWrite)
    Flags |= O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite)
    Flags |= O_RDWR;
  else
    Flags |= O_RDONLY;
  int Fd;
  do
    Fd = ::open(Native(Path).c_str(), Flags, 0666);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0)
    return LastError();
  const uint32_t Share = Mode & 0xF0;
  int Lock = 0;
  if (Share == fmShareExclusive)
    Lock = LOCK_EX;
  else if (Share == fmShareDenyWrite)
    Lock = LOCK_SH;
  if (Lock != 0 && ::flock(Fd, Lock | LOCK_NB) != 0) {
    int Err = errno == EWOULDBLOCK ? EACCES : LastError();
    ::close(Fd);
    return Err;
  }
  // Truncate only after the lock is ours, so a refused create leaves the file intact.
  if (Create && ::ftruncate(Fd, 0) != 0) {
    int Err = LastError();
    ::close(Fd);
    return Err;
  }
  Handle = Fd;
  return 0;
}

int TFileSystem::Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  auto* P = static_cast<char*>(Buffer);
  while (Done < Count) {
    ssize_t N = ::read(Handle, P + Done, Count - Done);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    if (N == 0)
      break;
    Done += static_cast<size_t>(N);
  }
  return 0;
}

int TFileSystem::Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done) {
  Done = 0;
  const auto* P = static_cast<const char*>(Buffer);
  while (Done < Count) {
    ssize_t N = ::write(Handle, P + Done, Count - Done);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    if (N == 0)
      return ENOSPC;
    Done += static_cast<size_t>(N);
  }
  return 0;
}

int TFileSystem::Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position) {
  int Whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
  off_t R = ::lseek(Handle, static_cast<off_t>(Offset), Whence);
  if (R < 0)
    return LastError();
  Position = R;
  return 0;
}

int TFileSystem::SetSize(TFileHandle Handle, int64_t Size) {
  return ::ftruncate(Handle, static_cast<off_t>(Size)) == 0 ? 0 : LastError();
}

int TFileSystem::Flush(TFileHandle Handle) {
  return ::fsync(Handle) == 0 ? 0 : LastError();
}

int TFileSystem::Close(TFileHandle Handle) {
  return ::close(Handle) == 0 ? 0 : LastError();
}

static TFileSystem& PosixFileSystem() {
  static TFileSystem Fs;
  return Fs;
}

static TFileSystem* CurrentFileSystem = nullptr; // nullptr: the POSIX one

TFileSystem& FileSystem() {
  return CurrentFileSystem ? *CurrentFileSystem : PosixFileSystem();
}

TFileSystem* SetFileSystem(TFileSystem* Fs) {
  TFileSystem* Previous = &FileSystem();
  CurrentFileSystem = Fs;
  return Previous;
}

String SysErrorMessage(int Code) {
  char Buf[256];
  // GNU strerror_r returns the text, which may not be in Buf.
  const char* Text = ::strerror_r(Code, Buf, sizeof Buf);
  return Utf8ToString(Text);
}

} // namespace renovo
