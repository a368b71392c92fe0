// The POSIX file services put what they write on disk: a copy is flushed
// (fsync on its own descriptor) before CopyFile returns, and a copy whose
// flush fails is removed. The suite's fsync stands in for the C library's:
// it records the file each call flushes and passes the call to the kernel,
// or fails it when a test asks.
#include "platform/Files.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex FlushLock;
std::vector<std::string>* FlushedFiles = nullptr; // recorded while set
int FlushError = 0;                               // fails every flush while not 0

} // namespace

// Every fsync of this program, the file services' included (they are linked
// in statically, so their calls bind here).
extern "C" int fsync(int Fd) {
  {
    std::lock_guard<std::mutex> Guard(FlushLock);
    if (FlushedFiles) {
      char Path[PATH_MAX] = {};
      const std::string Link = "/proc/self/fd/" + std::to_string(Fd);
      const ssize_t Length = ::readlink(Link.c_str(), Path, sizeof Path - 1);
      FlushedFiles->push_back(Length > 0 ? std::string(Path, static_cast<size_t>(Length)) : "?");
    }
    if (FlushError != 0) {
      errno = FlushError;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, Fd));
}

namespace renovo {
namespace {

// The path the kernel gives for a file (the temporary folder may be reached
// through a link).
std::string RealPath(const String& Path) {
  return std::filesystem::canonical(StringToUtf8(Path)).string();
}

// Records the files flushed while it lives; with Error, fails each flush.
class TFlushRecorder {
public:
  explicit TFlushRecorder(int Error = 0) {
    std::lock_guard<std::mutex> Guard(FlushLock);
    FlushedFiles = &FFiles;
    FlushError = Error;
  }
  ~TFlushRecorder() {
    std::lock_guard<std::mutex> Guard(FlushLock);
    FlushedFiles = nullptr;
    FlushError = 0;
  }
  TFlushRecorder(const TFlushRecorder&) = delete;
  TFlushRecorder& operator=(const TFlushRecorder&) = delete;
  std::vector<std::string> Files() const {
    std::lock_guard<std::mutex> Guard(FlushLock);
    return FFiles;
  }

private:
  std::vector<std::string> FFiles;
};

TEST(FilesFlushTest, ACopyIsOnDiskWhenCopyFileReturns) {
  TTempDir Dir;
  const String From = Dir.File(u"program"), To = Dir.File(u"program.bak");
  WriteFileBytes(From, std::string(200000, 'p'));
  std::vector<std::string> Flushed;
  {
    TFlushRecorder Recorder;
    ASSERT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/true), 0);
    Flushed = Recorder.Files();
  }
  // The copy, once, and nothing else (the source needs no flush).
  EXPECT_EQ(Flushed, std::vector<std::string>{RealPath(To)});
  EXPECT_EQ(ReadFileBytes(To), std::string(200000, 'p'));
}

TEST(FilesFlushTest, ACopyWhoseFlushFailsIsRemoved) {
  struct TCase {
    const char* Name;
    bool FailIfExists;
    bool TargetExists;
  } Cases[] = {
      {"a new copy", true, false},
      {"a copy over an older file", false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const String From = Dir.File(u"program"), To = Dir.File(u"program.bak");
    WriteFileBytes(From, "the program");
    if (C.TargetExists)
      WriteFileBytes(To, "an older copy");
    int Err;
    {
      TFlushRecorder Failing(EIO);
      Err = FileSystem().CopyFile(From, To, C.FailIfExists);
    }
    EXPECT_EQ(Err, EIO);
    EXPECT_FALSE(FileSystem().FileExists(To));
    EXPECT_EQ(ReadFileBytes(From), "the program");
  }
}

// The other writes the agent's swap relies on: a flushed file and a synced
// directory reach the kernel's fsync on their own descriptors.
TEST(FilesFlushTest, FlushAndDirectorySyncReachTheDisk) {
  TTempDir Dir;
  const String Path = Dir.File(u"download");
  TFileHandle H;
  ASSERT_EQ(FileSystem().Open(Path, fmCreate, H), 0);
  size_t Done = 0;
  ASSERT_EQ(FileSystem().Write(H, "bytes", 5, Done), 0);
  std::vector<std::string> Flushed;
  {
    TFlushRecorder Recorder;
    EXPECT_EQ(FileSystem().Flush(H), 0);
    EXPECT_EQ(FileSystem().SyncDirectory(Dir.Path()), 0);
    Flushed = Recorder.Files();
  }
  EXPECT_EQ(FileSystem().Close(H), 0);
  EXPECT_EQ(Flushed, (std::vector<std::string>{RealPath(Path), RealPath(Dir.Path())}));
  {
    TFlushRecorder Failing(EIO);
    EXPECT_EQ(FileSystem().SyncDirectory(Dir.Path()), EIO);
  }
}

} // namespace
} // namespace renovo
