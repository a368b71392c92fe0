// Tests of the file seam's POSIX implementation and the path helpers.
#include "platform/Files.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <sys/stat.h>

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
  EXPECT_EQ(FileSystem().MoveFile(Dir.File(u"missing"), Dir.File(u"d")), ENOENT);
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

TEST(FilesTest, ShareModesBetweenHandles) {
  struct Case {
    uint32_t First, Second;
    int Expected;
  };
  const Case Cases[] = {
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, 0},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, 0},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, EACCES},     // it writes, first denies
      {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, EACCES},     // it denies what first does
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, EACCES},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, 0},
      {fmOpenRead | fmShareCompat, fmOpenWrite | fmShareCompat, 0},
      {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, EACCES},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, EACCES},
      {fmOpenRead | fmShareDenyNone, fmCreate | fmShareDenyNone, 0},
      {fmOpenRead | fmShareDenyWrite, fmCreate | fmShareDenyNone, EACCES},        // refused create keeps the data
  };
  TTempDir Dir;
  const String Path = Dir.File(u"shared");
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.First << " then " << C.Second);
    WriteFileBytes(Path, "data");
    TFileHandle A, B;
    ASSERT_EQ(FileSystem().Open(Path, C.First, A), 0);
    EXPECT_EQ(FileSystem().Open(Path, C.Second, B), C.Expected);
    if (C.Expected == 0)
      FileSystem().Close(B);
    else
      EXPECT_EQ(ReadFileBytes(Path), "data");
    FileSystem().Close(A);
    // Closing releases the marks: the refused open now succeeds.
    ASSERT_EQ(FileSystem().Open(Path, C.Second, B), 0);
    FileSystem().Close(B);
  }
}

TEST(FilesTest, CopyKeepsContentsAndModeAndRefusesItself) {
  TTempDir Dir;
  const String From = Dir.File(u"from"), To = Dir.File(u"to");
  const std::string Big(200000, 'x'); // more than one buffer
  WriteFileBytes(From, Big);
  ::chmod(StringToUtf8(From).c_str(), 0750);
  EXPECT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/true), 0);
  EXPECT_EQ(ReadFileBytes(To), Big);
  struct stat St;
  ASSERT_EQ(::stat(StringToUtf8(To).c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0750u);
  WriteFileBytes(To, "other");
  EXPECT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/true), EEXIST);
  EXPECT_EQ(ReadFileBytes(To), "other");
  EXPECT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/false), 0);
  EXPECT_EQ(ReadFileBytes(To), Big);
  // A copy onto the same file used to truncate the source before reading it.
  EXPECT_EQ(FileSystem().CopyFile(From, Dir.File(u"./from"), /*FailIfExists=*/false), EINVAL);
  EXPECT_EQ(ReadFileBytes(From), Big);
  EXPECT_EQ(FileSystem().CopyFile(Dir.File(u"missing"), To, false), ENOENT);
}

TEST(FilesTest, FindFilesWithWildcards) {
  TTempDir Dir;
  for (const char16_t* Name : {u"oraclient11.so", u"oraclient12.so", u"ora.so", u"oci.so", u"readme"})
    WriteFileBytes(Dir.File(Name), "12345");
  ASSERT_EQ(::mkdir(StringToUtf8(Dir.File(u"oradir")).c_str(), 0755), 0);
  struct Case {
    const char16_t* Mask;
    std::vector<String> Names;
  };
  const Case Cases[] = {
      {u"oraclient*.so", {u"oraclient11.so", u"oraclient12.so"}},
      {u"ora*", {u"ora.so", u"oraclient11.so", u"oraclient12.so", u"oradir"}},
      {u"o?i.so", {u"oci.so"}},
      {u"*.*", {u"oci.so", u"ora.so", u"oraclient11.so", u"oraclient12.so", u"oradir", u"readme"}},
      {u"*e", {u"readme"}},
      {u"ORA*", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Mask));
    std::vector<TFindEntry> Found;
    ASSERT_EQ(FileSystem().FindFiles(Dir.File(C.Mask), Found), 0);
    std::vector<String> Names;
    for (const TFindEntry& E : Found)
      Names.push_back(E.Name);
    EXPECT_EQ(Names, C.Names);
  }
  std::vector<TFindEntry> Found;
  ASSERT_EQ(FileSystem().FindFiles(Dir.File(u"o*"), Found), 0);
  EXPECT_EQ(Found.front().Size, 5);
  EXPECT_TRUE(Found.back().Directory);
  EXPECT_EQ(FileSystem().FindFiles(Dir.File(u"nodir/*"), Found), ENOENT);
}

TEST(FilesTest, CurrentDirectoryAndExpand) {
  TTempDir Dir;
  String Saved;
  ASSERT_EQ(FileSystem().GetCurrentDir(Saved), 0);
  ASSERT_EQ(FileSystem().SetCurrentDir(Dir.Path()), 0);
  String Now;
  EXPECT_EQ(FileSystem().GetCurrentDir(Now), 0);
  EXPECT_EQ(PathExpand(u"a/./b/../c"), PathExpand(Now) + u"/a/c");
  EXPECT_EQ(FileSystem().SetCurrentDir(Saved), 0);
  EXPECT_EQ(FileSystem().SetCurrentDir(Dir.File(u"missing")), ENOENT);
}

TEST(FilesTest, PathHelpers) {
  struct Case {
    const char16_t* Path;
    const char16_t* Dir;
    const char16_t* Name;
    const char16_t* Ext;
  };
  const Case Cases[] = {
      {u"/opt/app/Quillon.exe", u"/opt/app/", u"Quillon.exe", u".exe"},
      {u"Quillon.exe.new", u"", u"Quillon.exe.new", u".new"},
      {u"/opt/app.d/readme", u"/opt/app.d/", u"readme", u""},
      {u"/home/u/.profile", u"/home/u/", u".profile", u""},
      {u"/", u"/", u"", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Path));
    EXPECT_EQ(PathDirectoryPart(C.Path), C.Dir);
    EXPECT_EQ(PathFileName(C.Path), C.Name);
    EXPECT_EQ(PathExtension(C.Path), C.Ext);
  }
  EXPECT_EQ(PathChangeExtension(u"/a.b/c.ini", u".bak"), u"/a.b/c.bak");
  EXPECT_EQ(PathChangeExtension(u"/a.b/c", u".bak"), u"/a.b/c.bak");
  EXPECT_EQ(PathWithDelimiter(u"/opt"), u"/opt/");
  EXPECT_EQ(PathWithDelimiter(u"/opt/"), u"/opt/");
  EXPECT_EQ(PathWithoutDelimiter(u"/opt//"), u"/opt");
  EXPECT_EQ(PathWithoutDelimiter(u"/"), u"/");
  EXPECT_EQ(PathJoin(u"/opt", u"x"), u"/opt/x");
  EXPECT_EQ(PathExpand(u"/a/../../b/"), u"/b/");
  EXPECT_TRUE(PathMatchesMask(u"abcabd", u"*ab?"));
  EXPECT_FALSE(PathMatchesMask(u"abcab", u"*ab?"));
}

TEST(FilesTest, FaultyFileSystemFailsTheChosenStep) {
  TTempDir Dir;
  const String Path = Dir.File(u"f");
  TFileSystem* const Real = &FileSystem();
  // Each step of create, write, flush, close fails in turn; then all pass.
  for (int Step = 1;; ++Step) {
    SCOPED_TRACE(Step);
    TFaultyFileSystem Fs;
    Fs.FailAt(Step, ENOSPC);
    TFileHandle H;
    int Err = FileSystem().Open(Path, fmCreate, H);
    size_t Done = 0;
    if (Err == 0) {
      Err = FileSystem().Write(H, "x", 1, Done);
      if (Err == 0)
        Err = FileSystem().Flush(H);
      const int CloseErr = FileSystem().Close(H);
      Err = Err ? Err : CloseErr;
    }
    EXPECT_EQ(Err, Fs.Failed() ? ENOSPC : 0);
    EXPECT_EQ(Fs.Calls(foOpen), 1);
    if (!Fs.Failed()) {
      EXPECT_EQ(Step, 5);
      EXPECT_EQ(Fs.Steps(), 4);
      break;
    }
  }
  EXPECT_EQ(&FileSystem(), Real); // each faulty one uninstalled itself
  TFaultyFileSystem Fs;
  Fs.FailAt(2, EIO, FileOpBit(foDelete), /*Persistent=*/true);
  EXPECT_EQ(FileSystem().DeleteFile(Path), 0);
  EXPECT_EQ(FileSystem().DeleteFile(Path), EIO);
  EXPECT_EQ(FileSystem().DeleteFile(Path), EIO);
  EXPECT_EQ(Fs.Failures(), 2);
}

} // namespace
} // namespace renovo
