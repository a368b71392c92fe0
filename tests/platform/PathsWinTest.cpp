// Tests of the path helpers with Windows paths: drives, shares, "\" and "/".
#include "platform/Files.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A file system whose current directory the test chooses.
class TCurrentDirFs : public TFileSystem {
public:
  explicit TCurrentDirFs(String Dir) : FDir(std::move(Dir)), FPrevious(SetFileSystem(this)) {}
  ~TCurrentDirFs() override { SetFileSystem(FPrevious); }
  int GetCurrentDir(String& Dir) override {
    Dir = FDir;
    return 0;
  }

private:
  String FDir;
  TFileSystem* FPrevious;
};

TEST(PathsWinTest, ExpandKnowsDrivesSharesAndBothDelimiters) {
  struct Case {
    const char16_t* Current;
    const char16_t* Name;
    const char16_t* Expanded;
  };
  const Case Cases[] = {
      {u"C:\\work\\dir", u"a\\b\\..\\c", u"C:\\work\\dir\\a\\c"},
      {u"C:\\work\\dir", u"a/./b/", u"C:\\work\\dir\\a\\b\\"},
      {u"C:\\work\\dir", u"", u"C:\\work\\dir"},
      {u"C:\\work\\dir", u"..\\..\\..\\x", u"C:\\x"},
      {u"C:\\work\\dir", u"C:/x/../y", u"C:\\y"},
      {u"C:\\work\\dir", u"d:\\", u"d:\\"},
      {u"C:\\work\\dir", u"\\x\\y", u"C:\\x\\y"}, // the current drive's root
      {u"C:\\work\\dir", u"/x", u"C:\\x"},
      {u"C:\\work\\dir", u"c:rel", u"C:\\work\\dir\\rel"}, // relative to drive C
      {u"C:\\work\\dir", u"D:rel\\..\\s", u"D:\\s"},
      {u"C:\\work\\dir", u"\\\\srv\\share\\a\\..\\..\\b", u"\\\\srv\\share\\b"},
      {u"C:\\work\\dir", u"//srv/share", u"\\\\srv\\share\\"},
      {u"\\\\srv\\share\\dir", u"\\top", u"\\\\srv\\share\\top"},
      {u"\\\\srv\\share\\dir", u"x", u"\\\\srv\\share\\dir\\x"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Current) + u" | " + C.Name));
    TCurrentDirFs Fs(C.Current);
    EXPECT_EQ(StringToUtf8(PathExpand(C.Name)), StringToUtf8(C.Expanded));
  }
}

TEST(PathsWinTest, PartsOfWindowsPaths) {
  EXPECT_EQ(PathDirectoryPart(u"C:\\app dir\\renovo.exe"), u"C:\\app dir\\");
  EXPECT_EQ(PathFileName(u"C:\\app dir\\renovo.exe"), u"renovo.exe");
  EXPECT_EQ(PathDirectoryPart(u"C:/app dir/renovo.exe"), u"C:/app dir/");
  EXPECT_EQ(PathDirectoryPart(u"C:x.txt"), u"C:");
  EXPECT_EQ(PathFileName(u"C:x.txt"), u"x.txt");
  EXPECT_EQ(PathExtension(u"C:\\a.b\\c"), u"");
  EXPECT_EQ(PathChangeExtension(u"C:\\a.b\\c.exe", u".bak"), u"C:\\a.b\\c.bak");
  EXPECT_EQ(PathWithoutDelimiter(u"C:\\"), u"C:\\");
  EXPECT_EQ(PathWithoutDelimiter(u"C:\\a\\/"), u"C:\\a");
  EXPECT_EQ(PathWithoutDelimiter(u"\\\\srv\\share\\"), u"\\\\srv\\share\\");
  EXPECT_EQ(PathJoin(u"C:\\a", u"b"), u"C:\\a\\b");
  EXPECT_EQ(PathJoin(u"C:/a/", u"b"), u"C:/a/b");
  EXPECT_TRUE(IsPathDelimiter(u'\\'));
  EXPECT_TRUE(IsPathDelimiter(u'/'));
}

} // namespace
} // namespace renovo
