// Tests of the file seam's POSIX implementation and the path helpers.
#include "platform/Files.h"

#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone,
       EACCES}, // it writes, first denies
      {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite,
       EACCES}, // it denies what first does
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, EACCES},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, 0},
      {fmOpenRead | fmShareCompat, fmOpenWrite | fmShareCompat, 0},
      {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, EACCES},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, EACCES},
      {fmOpenRead | fmShareDenyNone, fmCreate | fmShareDenyNone, 0},
      {fmOpenRead | fmShareDenyWrite, fmCreate | fmShareDenyNone,
       EACCES}, // refused create keeps the data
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

static mode_t ModeOf(const String& Path) {
  struct stat St = {};
  EXPECT_EQ(::stat(StringToUtf8(Path).c_str(), &St), 0);
  return St.st_mode & 07777;
}

TEST(FilesTest, CopyPermissionsGivesAHandleTheModeAndOwnerOfAFile) {
  // Another owner needs root; without it those rows check the mode alone.
  const bool Root = ::geteuid() == 0;
  constexpr uid_t OtherUid = 4321;
  constexpr gid_t OtherGid = 4322;
  struct Case {
    mode_t Mode;
    bool OtherOwner;
  };
  const Case Cases[] = {
      {0600, false},
      {0640, false},
      {0644, false},
      {0400, false},
      // Set-id bits survive the change of owner, which clears them.
      {04750, true},
      {02750, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::oct << C.Mode << (C.OtherOwner ? " other owner" : ""));
    TTempDir Dir;
    const String From = Dir.File(u"from"), To = Dir.File(u"to");
    WriteFileBytes(From, "old");
    if (C.OtherOwner && Root) {
      ASSERT_EQ(::chown(StringToUtf8(From).c_str(), OtherUid, OtherGid), 0);
    }
    ASSERT_EQ(::chmod(StringToUtf8(From).c_str(), C.Mode), 0);
    TFileHandle H;
    ASSERT_EQ(FileSystem().Open(To, fmCreate, H), 0);
    ASSERT_EQ(::fchmod(H, 0666), 0);
    EXPECT_EQ(FileSystem().CopyPermissions(From, H), 0);
    // The handle still writes, whatever the mode now says.
    size_t Done = 0;
    EXPECT_EQ(FileSystem().Write(H, "new", 3, Done), 0);
    FileSystem().Close(H);
    EXPECT_EQ(ModeOf(To), C.Mode);
    EXPECT_EQ(ReadFileBytes(To), "new");
    struct stat Src, Dst;
    ASSERT_EQ(::stat(StringToUtf8(From).c_str(), &Src), 0);
    ASSERT_EQ(::stat(StringToUtf8(To).c_str(), &Dst), 0);
    EXPECT_EQ(Dst.st_uid, Src.st_uid);
    EXPECT_EQ(Dst.st_gid, Src.st_gid);
  }

  // Nothing to copy from: ENOENT, and the handle's file is left as it was.
  TTempDir Dir;
  TFileHandle H;
  ASSERT_EQ(FileSystem().Open(Dir.File(u"to"), fmCreate, H), 0);
  ASSERT_EQ(::fchmod(H, 0604), 0);
  EXPECT_EQ(FileSystem().CopyPermissions(Dir.File(u"missing"), H), ENOENT);
  FileSystem().Close(H);
  EXPECT_EQ(ModeOf(Dir.File(u"to")), 0604u);
}

// A process that may not give a file away (nor to a group it is not in) still
// copies the mode, keeps its own owner, and does not fail.
TEST(FilesTest, CopyPermissionsWithoutTheRightToGiveAFileAway) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a file of another owner and to drop to one";
  constexpr uid_t Nobody = 65534;
  TTempDir Dir;
  ASSERT_EQ(::chmod(Dir.NativePath().c_str(), 0777), 0);
  const String From = Dir.File(u"from"), To = Dir.File(u"to");
  WriteFileBytes(From, "old");
  ASSERT_EQ(::chown(StringToUtf8(From).c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(StringToUtf8(From).c_str(), 0640), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The child answers through its exit code: 0 when all went as expected.
    int Code = 1;
    TFileHandle H;
    struct stat St;
    if (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 &&
        FileSystem().Open(To, fmCreate, H) == 0)
      Code = FileSystem().CopyPermissions(From, H) != 0   ? 2
             : ::fstat(H, &St) != 0                       ? 3
             : (St.st_mode & 07777) != 0640               ? 4
             : St.st_uid != Nobody || St.st_gid != Nobody ? 5
                                                          : 0;
    ::_exit(Code);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1 setup, 2 failed, 3 fstat, 4 mode, 5 owner";
  EXPECT_EQ(ModeOf(To), 0640u);
}

TEST(FilesTest, FindFilesWithWildcards) {
  TTempDir Dir;
  for (const char16_t* Name :
       {u"oraclient11.so", u"oraclient12.so", u"ora.so", u"oci.so", u"readme"})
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
