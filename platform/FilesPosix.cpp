// platform/FilesPosix.cpp - the file services on POSIX.
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace renovo {

static std::string Native(const String& Path) {
  return StringToUtf8(Path);
}

static int LastError() {
  return errno != 0 ? errno : EIO;
}

static int OpenRetrying(const std::string& Path, int Flags) {
  int Fd;
  do
    Fd = ::open(Path.c_str(), Flags, 0666);
  while (Fd < 0 && errno == EINTR);
  return Fd;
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

int TFileSystem::CopyFile(const String& From, const String& To, bool FailIfExists) {
  const int In = OpenRetrying(Native(From), O_RDONLY | O_CLOEXEC);
  if (In < 0)
    return LastError();
  struct stat Src;
  if (::fstat(In, &Src) != 0) {
    int Err = LastError();
    ::close(In);
    return Err;
  }
  // Not truncated on open: the target may be the source under another name.
  const int Out =
      ::open(Native(To).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (FailIfExists ? O_EXCL : 0),
             Src.st_mode & 07777);
  if (Out < 0) {
    int Err = LastError();
    ::close(In);
    return Err;
  }
  struct stat Dst;
  int Err = ::fstat(Out, &Dst) != 0 ? LastError() : 0;
  const bool Same = Err == 0 && Dst.st_dev == Src.st_dev && Dst.st_ino == Src.st_ino;
  if (Err == 0 && Same)
    Err = EINVAL;
  if (Err == 0 && ::ftruncate(Out, 0) != 0)
    Err = LastError();
  char Buffer[64 * 1024];
  size_t Got = 0;
  // The POSIX reads and writes, not a subclass's: a copy is one operation.
  while (Err == 0 && (Err = TFileSystem::Read(In, Buffer, sizeof Buffer, Got)) == 0 && Got > 0) {
    size_t Put = 0;
    Err = TFileSystem::Write(Out, Buffer, Got, Put);
  }
  if (Err == 0 && ::fchmod(Out, Src.st_mode & 07777) != 0)
    Err = LastError();
  // A copy kept as a backup must survive a power loss that comes after the
  // caller goes on to replace the original.
  if (Err == 0 && ::fsync(Out) != 0)
    Err = LastError();
  if (::close(Out) != 0 && Err == 0)
    Err = LastError();
  ::close(In);
  if (Err != 0 && !Same)
    ::unlink(Native(To).c_str());
  return Err;
}

int TFileSystem::SyncDirectory(const String& Dir) {
  int Fd = ::open(Native(Dir.empty() ? u"." : Dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0)
    return LastError();
  int Err = ::fsync(Fd) == 0 ? 0 : LastError();
  ::close(Fd);
  return Err;
}

// Share modes. Every handle marks what it does (reads, writes) and what it
// refuses others (reading, writing) with shared open-file-description locks
// on four bytes far beyond any data. A new handle first probes the marks of
// the others, then sets its own; a whole-file flock, held only for these few
// calls, keeps two openers from passing the probe together. The marks go
// when the handle is closed. Read locks need a readable descriptor, so a
// write-only open takes a read-write descriptor where permissions allow.
static constexpr off_t ShareMarkBase = 0x7FFFFFFFFFFFFF00LL;
enum : int { smReads, smWrites, smDeniesRead, smDeniesWrite, smCount };

static struct flock ShareMark(short Type, int Mark) {
  struct flock Lock = {};
  Lock.l_type = Type;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = ShareMarkBase + Mark;
  Lock.l_len = 1;
  return Lock;
}

static bool ShareMarkTaken(int Fd, int Mark) {
  struct flock Probe = ShareMark(F_WRLCK, Mark);
  return ::fcntl(Fd, F_OFD_GETLK, &Probe) == 0 && Probe.l_type != F_UNLCK;
}

static int SetShareMark(int Fd, int Mark) {
  struct flock Lock = ShareMark(F_RDLCK, Mark);
  return ::fcntl(Fd, F_OFD_SETLK, &Lock) == 0 ? 0 : LastError();
}

// Takes the flock that makes probe-and-mark one step; gives up after a while
// (someone else may hold a flock on the file for its own reasons) and goes on
// without it.
static bool TakeShareGuard(int Fd) {
  for (int Try = 0; Try < 200; ++Try) {
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return false;
    ::usleep(500);
  }
  return false;
}

static int ApplyShareMode(int Fd, bool Reads, bool Writes, uint32_t Share) {
  const bool DeniesRead = Share == fmShareExclusive || Share == fmShareDenyRead;
  const bool DeniesWrite = Share == fmShareExclusive || Share == fmShareDenyWrite;
  const bool Guarded = TakeShareGuard(Fd);
  int Err = 0;
  if ((Reads && ShareMarkTaken(Fd, smDeniesRead)) ||
      (Writes && ShareMarkTaken(Fd, smDeniesWrite)) ||
      (DeniesRead && ShareMarkTaken(Fd, smReads)) ||
      (DeniesWrite && ShareMarkTaken(Fd, smWrites))) {
    Err = EACCES;
  } else {
    const bool Marks[smCount] = {Reads, Writes, DeniesRead, DeniesWrite};
    for (int M = 0; M < smCount && Err == 0; ++M)
      if (Marks[M])
        Err = SetShareMark(Fd, M);
    // File systems without these locks cannot honour share modes at all.
    if (Err == EINVAL || Err == ENOLCK || Err == EOPNOTSUPP)
      Err = 0;
  }
  if (Guarded)
    ::flock(Fd, LOCK_UN);
  return Err;
}

int TFileSystem::Open(const String& Path, uint32_t Mode, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  const bool Create = (Mode & fmCreate) == fmCreate;
  const uint32_t Access = Create ? fmOpenReadWrite : (Mode & 3);
  const bool Reads = Access != fmOpenWrite;
  const bool Writes = Access != fmOpenRead;
  const std::string Name = Native(Path);
  int Flags = O_CLOEXEC | (Create ? O_CREAT : 0);
  int Fd;
  if (Access == fmOpenRead) {
    Fd = OpenRetrying(Name, Flags | O_RDONLY);
  } else {
    Fd = OpenRetrying(Name, Flags | O_RDWR);
    if (Fd < 0 && errno == EACCES && Access == fmOpenWrite)
      Fd = OpenRetrying(Name, Flags | O_WRONLY); // no marks possible; see above
  }
  if (Fd < 0)
    return LastError();
  const int Readable = ::fcntl(Fd, F_GETFL) & O_ACCMODE;
  int Err = Readable == O_WRONLY ? 0 : ApplyShareMode(Fd, Reads, Writes, Mode & 0xF0);
  // Truncate only after the share check passed, so a refused create leaves the file intact.
  if (Err == 0 && Create && ::ftruncate(Fd, 0) != 0)
    Err = LastError();
  if (Err != 0) {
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

int TFileSystem::MakeExecutable(TFileHandle Handle) {
  struct stat St;
  if (::fstat(Handle, &St) != 0)
    return LastError();
  const mode_t Mode = St.st_mode & 07777;
  const mode_t WithExec = Mode | ((Mode & 0444) >> 2);
  if (WithExec == Mode)
    return 0;
  return ::fchmod(Handle, WithExec) == 0 ? 0 : LastError();
}

int TFileSystem::CopyPermissions(const String& From, TFileHandle Handle) {
  struct stat Src, Dst;
  if (::stat(Native(From).c_str(), &Src) != 0 || ::fstat(Handle, &Dst) != 0)
    return LastError();
  const bool OwnerDiffers = Src.st_uid != Dst.st_uid || Src.st_gid != Dst.st_gid;
  // Only a privileged process may give a file away; without that, the group
  // alone may still be one the process belongs to. A refusal (EPERM, or EINVAL
  // for an id this user namespace cannot map) leaves the process's own owner
  // and group, which is no reason to fail the write.
  if (OwnerDiffers && ::fchown(Handle, Src.st_uid, Src.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL)
      return LastError();
    if (Src.st_gid != Dst.st_gid && ::fchown(Handle, static_cast<uid_t>(-1), Src.st_gid) != 0 &&
        errno != EPERM && errno != EINVAL)
      return LastError();
  }
  // The mode goes last, as a change of owner may clear the set-id bits. An
  // unchanged mode is not set again: file systems without POSIX modes refuse
  // chmod, and there both files have the mount's mode anyway.
  const mode_t Mode = Src.st_mode & 07777;
  if ((OwnerDiffers || (Dst.st_mode & 07777) != Mode) && ::fchmod(Handle, Mode) != 0)
    return LastError();
  return 0;
}

// A whole-file flock: it needs no write access to the file, and it belongs to
// the open file description, which the process's end closes. The share-mode
// guard above takes flocks too, but only on files opened through Open. The
// open follows no symbolic link (a dangling one would have it create the
// file the link names, wherever that is) and does not wait for a FIFO's
// writer; what it opened is checked to be a regular file through the handle
// itself, so nothing can be swapped in between.
int TFileSystem::LockFile(const String& Path, bool Wait, TFileHandle& Handle) {
  Handle = InvalidFileHandle;
  const int Fd =
      OpenRetrying(Native(Path), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0)
    return LastError();
  struct stat St;
  int Err = ::fstat(Fd, &St) != 0 ? LastError() : S_ISREG(St.st_mode) ? 0 : EINVAL;
  if (Err != 0) {
    ::close(Fd);
    return Err;
  }
  do
    Err = ::flock(Fd, LOCK_EX | (Wait ? 0 : LOCK_NB)) == 0 ? 0 : LastError();
  while (Err == EINTR);
  if (Err != 0) {
    ::close(Fd);
    return Err == EAGAIN ? EWOULDBLOCK : Err;
  }
  Handle = Fd;
  return 0;
}

int TFileSystem::Flush(TFileHandle Handle) {
  return ::fsync(Handle) == 0 ? 0 : LastError();
}

int TFileSystem::Close(TFileHandle Handle) {
  return ::close(Handle) == 0 ? 0 : LastError();
}

int TFileSystem::FindFiles(const String& Pattern, std::vector<TFindEntry>& Entries) {
  Entries.clear();
  const String Dir = PathDirectoryPart(Pattern);
  const String Mask = PathFileName(Pattern);
  DIR* D = ::opendir(Native(Dir.empty() ? u"." : Dir).c_str());
  if (!D)
    return LastError();
  errno = 0;
  while (const dirent* E = ::readdir(D)) {
    const String Name = Utf8ToString(E->d_name);
    if (Name == u"." || Name == u".." || !PathMatchesMask(Name, Mask))
      continue;
    TFindEntry Entry;
    Entry.Name = Name;
    struct stat St;
    // Links are followed, as Windows reports the target; a dangling one is a file of size 0.
    if (::fstatat(::dirfd(D), E->d_name, &St, 0) == 0) {
      Entry.Directory = S_ISDIR(St.st_mode);
      Entry.Size = Entry.Directory ? 0 : static_cast<int64_t>(St.st_size);
    }
    Entries.push_back(std::move(Entry));
    errno = 0;
  }
  const int Err = errno;
  ::closedir(D);
  std::sort(Entries.begin(), Entries.end(),
            [](const TFindEntry& A, const TFindEntry& B) { return A.Name < B.Name; });
  return Err;
}

int TFileSystem::GetCurrentDir(String& Dir) {
  std::string Buffer(256, '\0');
  while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return LastError();
    Buffer.resize(Buffer.size() * 2);
  }
  Dir = Utf8ToString(Buffer.c_str());
  return 0;
}

int TFileSystem::SetCurrentDir(const String& Dir) {
  return ::chdir(Native(Dir).c_str()) == 0 ? 0 : LastError();
}

String SysErrorMessage(int Code) {
  char Buf[256];
  // GNU strerror_r returns the text, which may not be in Buf.
  const char* Text = ::strerror_r(Code, Buf, sizeof Buf);
  return Utf8ToString(Text);
}

} // namespace renovo
