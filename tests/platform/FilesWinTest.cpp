// Tests of the file services on Windows that differ from their POSIX twins:
// a copy is flushed through a handle of its own, which a read-only copy
// must not refuse.
#include "platform/Files.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <windows.h>

// Windows' header makes CopyFile a macro for its own call.
#undef CopyFile

namespace renovo {
namespace {

TEST(FilesWinTest, AReadOnlyFileCopiesAndStaysReadOnly) {
  TTempDir Dir;
  const String From = Dir.File(u"from.exe"), To = Dir.File(u"to.exe");
  const std::string Big(200000, 'x');
  WriteFileBytes(From, Big);
  ASSERT_TRUE(
      ::SetFileAttributesW(reinterpret_cast<LPCWSTR>(From.c_str()), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/true), 0);
  EXPECT_EQ(ReadFileBytes(To), Big);
  const DWORD A = ::GetFileAttributesW(reinterpret_cast<LPCWSTR>(To.c_str()));
  ASSERT_NE(A, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(A & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(FileSystem().CopyFile(From, To, /*FailIfExists=*/true), EEXIST);
  for (const String& Path : {From, To})
    ::SetFileAttributesW(reinterpret_cast<LPCWSTR>(Path.c_str()), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace renovo
