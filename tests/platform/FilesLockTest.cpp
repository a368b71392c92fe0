// Tests of the lock files of the file seam, on both systems.
#include "platform/Files.h"
#include "testing/TestUtils.h"

#include <atomic>
#include <cerrno>
#include <thread>

namespace renovo {
namespace {

// One holder at a time, a second handle in the same process included; the
// file is made empty and stays readable by others; a waiter takes the lock
// when the holder's handle is closed, and only then.
TEST(FilesLockTest, OneHolderAtATimeAndAWaiterTakesItOnRelease) {
  TTempDir Dir;
  const String Path = Dir.File(u"app.lock");
  TFileSystem& Fs = FileSystem();
  TFileHandle Holder, Other;
  ASSERT_EQ(Fs.LockFile(Path, /*Wait=*/false, Holder), 0);
  EXPECT_EQ(ReadFileBytes(Path), "");
  EXPECT_EQ(Fs.LockFile(Path, /*Wait=*/false, Other), EWOULDBLOCK);
  EXPECT_EQ(Other, InvalidFileHandle);

  std::atomic<bool> Taken{false};
  int WaitResult = -1;
  TFileHandle Waiter = InvalidFileHandle;
  std::thread T([&] {
    WaitResult = Fs.LockFile(Path, /*Wait=*/true, Waiter);
    Taken = true;
  });
  // Still held: the waiter cannot have it yet, whenever it asked.
  EXPECT_FALSE(Taken);
  EXPECT_EQ(Fs.Close(Holder), 0);
  {
    TWatchdog Hung(EventWaitMs, "a waiter for a lock its holder let go");
    T.join();
  }
  EXPECT_EQ(WaitResult, 0);
  EXPECT_EQ(Fs.LockFile(Path, /*Wait=*/false, Other), EWOULDBLOCK);
  EXPECT_EQ(Fs.Close(Waiter), 0);
  ASSERT_EQ(Fs.LockFile(Path, /*Wait=*/false, Other), 0);
  EXPECT_EQ(Fs.Close(Other), 0);
  EXPECT_EQ(Fs.LockFile(Dir.File(u"missing dir/app.lock"), false, Other), ENOENT);
}

} // namespace
} // namespace renovo
