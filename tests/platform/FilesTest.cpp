// Tests of the file seam's POSIX implementation.
#include "platform/Files.h"
#include "testing/TestUtils.h"

#include <cerrno>

namespace renovo {
namespace {

TEST(FilesTest, MoveFailsWhenTargetExistsAndLeavesBoth) {
  TTempDir Dir;
  WriteFileBytes(Dir.File(u"a"), "old-a");
  WriteFileBytes(Dir.File(u"b"), "old-b");
  EXPECT_EQ(FileSystem().MoveFile(Dir.File(u"a"), Dir.File(u"b")), EEXIST);
  EXPECT_EQ(ReadFileBytes(Dir.File(u"a")), "old-a");
  EXPECT_EQ(ReadFileBytes(Dir.File(u"b")), "old-b");
  EXPECT_EQ(FileSystem().MoveFile(Dir.File(u"a"), Dir.File(u"c")), 0);
  EXPECT_FALSE(FileSystem().FileExists(Dir.File(u"a")));
  EXPECT_EQ(ReadFileBytes(Dir.File(u"c")), "old-a");
}

TEST(FilesTest, CreateWriteReadAndExclusiveShare) {
  TTempDir Dir;
  const String Path = Dir.File(u"f \u00e9.bin"); // blank and non-ASCII in the name
  TFileHandle H;
  ASSERT_EQ(FileSystem().Open(Path, fmCreate | fmShareExclusive, H), 0);
  size_t Done = 0;
  EXPECT_EQ(FileSystem().Write(H, "hello", 5, Done), 0);
  EXPECT_EQ(Done, 5u);
  TFileHandle Second;
  EXPECT_EQ(FileSystem().Open(Path, fmOpenRead | fmShareDenyWrite, Second), EACCES);
  EXPECT_EQ(FileSystem().Flush(H), 0);
  EXPECT_EQ(FileSystem().Close(H), 0);
  ASSERT_EQ(FileSystem().Open(Path, fmOpenRead | fmShareDenyWrite, H), 0);
  char Buf[8] = {};
  EXPECT_EQ(FileSystem().Read(H, Buf, sizeof Buf, Done), 0);
  EXPECT_EQ(std::string(Buf, Done), "hello");
  int64_t Position = -1;
  EXPECT_EQ(FileSystem().Seek(H, 1, soBeginning, Position), 0);
  EXPECT_EQ(Position, 1);
  EXPECT_EQ(FileSystem().Close(H), 0);
  EXPECT_EQ(FileSystem().Open(Dir.File(u"missing"), fmOpenRead, H), ENOENT);
  EXPECT_EQ(FileSystem().SyncDirectory(Dir.Path()), 0);
}

} // namespace
} // namespace renovo
