// platform/Files.h - files and directories behind a replaceable seam, so tests
// can make any single operation fail, and path helpers.
#pragma once

#include "platform/Types.h"

#include <vector>

namespace renovo {

// An open file: a POSIX descriptor, or a Windows handle (whose invalid value
// is -1 too).
using TFileHandle = intptr_t;
constexpr TFileHandle InvalidFileHandle = -1;
#if RENOVO_WIN32_I686
static_assert(sizeof(TFileHandle) == 4); // a HANDLE
#endif

// Open modes: one access value or fmCreate, combined with one share value.
constexpr uint32_t fmCreate = 0xFF00; // create or truncate, read and write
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

// One entry found by TFileSystem::FindFiles.
struct TFindEntry {
  String Name; // the name alone, without the directory
  bool Directory = false;
  int64_t Size = 0; // bytes; 0 for a directory
};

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
  // Copies the contents and permission bits of From. With FailIfExists an
  // existing To fails with EEXIST; otherwise it is overwritten. Copying a file
  // onto itself fails with EINVAL and leaves it intact. The copy's data is on
  // disk when this returns (its directory entry is the caller's to sync). A
  // copy that fails half-way, or whose flush fails, removes what it wrote.
  virtual int CopyFile(const String& From, const String& To, bool FailIfExists);
  // Flushes the directory entry changes of Dir to disk.
  virtual int SyncDirectory(const String& Dir);

  // Share modes hold between the handles this layer opens, in this process
  // and in others, as they do on Windows: a handle that reads (writes) is
  // refused while another handle denies reading (writing), and a handle that
  // denies reading (writing) is refused while another one reads (writes).
  // A refusal is EACCES. fmShareCompat counts as fmShareDenyNone. Opens that
  // bypass this layer are not restrained (POSIX has only advisory locks).
  virtual int Open(const String& Path, uint32_t Mode, TFileHandle& Handle);
  virtual int Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done);
  virtual int Write(TFileHandle Handle, const void* Buffer, size_t Count, size_t& Done);
  virtual int Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position);
  virtual int SetSize(TFileHandle Handle, int64_t Size);
  // Flushes the file's data and metadata to disk.
  virtual int Flush(TFileHandle Handle);
  // Lets the file be run as a program by whoever may read it (POSIX needs an
  // execute permission that Windows derives from the file name).
  virtual int MakeExecutable(TFileHandle Handle);
  // Gives the open file Handle the permission bits of the file at From and,
  // where the process may, its owner and group, so that a file written to
  // take the place of another keeps who may read it. An owner or group the
  // process may not give away stays as it is. ENOENT when From does not exist.
  virtual int CopyPermissions(const String& From, TFileHandle Handle);
  virtual int Close(TFileHandle Handle);

  // Opens the lock file at Path (made, empty, when missing) and takes its
  // lock: one holder at a time among all that lock the file this way, in this
  // process and in others. The lock goes when Handle is closed or when the
  // process ends, however it ends. A lock held elsewhere gives EWOULDBLOCK at
  // once, or with Wait is waited for. The handle is for Close alone; a child
  // process never inherits it. A Path that is not a plain file (a symbolic
  // link, whether it leads anywhere or not, a FIFO, a folder) is refused at
  // once with an error, and nothing is made or opened in its place.
  virtual int LockFile(const String& Path, bool Wait, TFileHandle& Handle);

  // The files and directories that match Pattern: a directory (optional) and
  // a last component with the wildcards "*" (any run of characters) and "?"
  // (one character); "*.*" matches every name. Names compare case-sensitively,
  // as the file system does. "." and ".." are never listed; entries come
  // sorted by name. A directory that does not exist gives ENOENT; one without
  // matches gives 0 and no entries.
  virtual int FindFiles(const String& Pattern, std::vector<TFindEntry>& Entries);

  virtual int GetCurrentDir(String& Dir);
  virtual int SetCurrentDir(const String& Dir);
};

// The file system in use; the POSIX one unless a test replaced it.
TFileSystem& FileSystem();
// Installs Fs (not owned; nullptr restores the POSIX one) and returns the previous one.
TFileSystem* SetFileSystem(TFileSystem* Fs);

// The OS's text for an error code, in the user's language where it has one.
String SysErrorMessage(int Code);

// Path helpers. They work on the text alone and touch no file. On Windows
// both "\" and "/" separate names (PathDelim, "\", is the one they write),
// and a path may begin with a drive ("C:\", or "C:" for that drive's current
// directory), a share ("\\server\share\") or a lone delimiter (the root of
// the current directory's drive); elsewhere "/" alone separates and roots.
#ifdef _WIN32
constexpr Char PathDelim = u'\\';
#else
constexpr Char PathDelim = u'/';
#endif
bool IsPathDelimiter(Char C);
String PathWithDelimiter(StringView Path);    // Path with one trailing delimiter
String PathWithoutDelimiter(StringView Path); // without trailing delimiters; a root stays
// The directory part of FileName with its trailing delimiter ("" when none).
String PathDirectoryPart(StringView FileName);
String PathFileName(StringView FileName); // the part after the last delimiter
// The extension with its dot ("" when the name has none); a leading dot of a
// hidden file's name does not start an extension.
String PathExtension(StringView FileName);
String PathChangeExtension(StringView FileName, StringView Extension);
String PathJoin(StringView Dir, StringView Name);
// Whether FileName has a root ("/"; on Windows also a drive, a share or a
// lone delimiter); False for a name relative to the current directory.
bool PathIsRooted(StringView FileName);
// An absolute path: relative paths are taken from the current directory, and
// "." and ".." components are resolved on the text (links are not followed).
String PathExpand(StringView FileName);
// Whether Name matches Mask with the wildcards of FindFiles.
bool PathMatchesMask(StringView Name, StringView Mask);

} // namespace renovo
