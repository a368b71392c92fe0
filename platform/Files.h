// platform/Files.h - files and directories behind a replaceable seam, so tests
// can make any single operation fail.
#pragma once

#include "platform/Types.h"

namespace renovo {

// An open file: a POSIX descriptor here.
using TFileHandle = int;
constexpr TFileHandle InvalidFileHandle = -1;

// Open modes: one access value or fmCreate, combined with one share value.
constexpr uint32_t fmCreate = 0xFF00;       // create or truncate, read and write
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareCompat = 0x0000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyRead = 0x0030;
constexpr uint32_t fmShareDenyNone = 0x0040;

// Origins of Seek.
constexpr int soBeginning = 0;
constexpr int soCurrent = 1;
constexpr int soEnd = 2;

// The file operations of the process. Every operation that can fail returns 0
// or an OS error code (an errno value here); callers turn codes into their own
// errors. Tests install a subclass through SetFileSystem to inject failures.
class TFileSystem {
public:
  virtual ~TFileSystem();

  virtual bool FileExists(const String& Path);
  virtual bool DirectoryExists(const String& Path);

  virtual int DeleteFile(const String& Path);
  // Fails (EEXIST) when To exists, as a plain move does on Windows.
  virtual int MoveFile(const String& From, const String& To);
  // Puts From in place of To in one step; To may exist. Used for atomic rewrites.
  virtual int ReplaceFile(const String& From, const String& To);
  // Flushes the directory entry changes of Dir to disk.
  virtual int SyncDirectory(const String& Dir);

  // Share modes are honoured with advisory locks: fmShareExclusive takes an
  // exclusive lock, fmShareDenyWrite a shared one; a conflicting lock fails
  // with EACCES. fmShareDenyRead and fmShareDenyNone take none.
  virtual int Open(const String& Path, uint32_t Mode, TFileHandle& Handle);
  virtual int Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done);
  virtual int Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done);
  virtual int Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position);
  virtual int SetSize(TFileHandle Handle, int64_t Size);
  // Flushes the file's data and metadata to disk.
  virtual int Flush(TFileHandle Handle);
  virtual int Close(TFileHandle Handle);
};

// The file system in use; the POSIX one unless a test replaced it.
TFileSystem& FileSystem();
// Installs Fs (not owned; nullptr restores the POSIX one) and returns the previous one.
TFileSystem* SetFileSystem(TFileSystem* Fs);

// The OS's text for an error code, in the user's language where it has one.
String SysErrorMessage(int Code);

} // namespace renovo
