// Tests of the Oracle server enumerator over tnsnames.ora files written to
// temporary folders: where the file of a home is found, the aliases it
// defines, IFILE includes (commented, cyclic, consecutive, missing,
// relative to the first file's folder), the empty lists of Direct mode and
// of an unknown home, and the current directory left alone.
#include "oracle/client/OraCallUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraServerEnumeratorUni.h"
#include "oracle/provider/OracleUniProvider.h"
#include "platform/Files.h"
#include "rtl/StringLists.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace renovo {
namespace {

const std::string DescriptorA = "  (DESCRIPTION =\n"
                                "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521))\n"
                                "    (CONNECT_DATA = (SERVICE_NAME = sales.world)))\n";
const std::string DescriptorB = "  (DESCRIPTION=(ADDRESS=(HOST=db2)(PORT=1522)))\n";

class OraServerEnumeratorTest : public ::testing::Test {
protected:
  // A file in the folder, its parent folders made.
  String Write(const std::string& RelativePath, const std::string& Text) {
    const String Path = FDir.File(Utf8ToString(RelativePath));
    std::filesystem::create_directories(std::filesystem::path(StringToUtf8(Path)).parent_path());
    WriteFileBytes(Path, Text);
    return Path;
  }
  // A home of its own over the folder (Path empty: none), with TNSPath.
  String AddHome(const String& Path, const String& TNSPath) {
    const String Name = u"tns" + IntToStr(++HomeCount);
    OracleHomes->AddHome(Name, Path, TNSPath, false);
    return Name;
  }
  // The servers the enumerator lists for the home named HomeName.
  static std::vector<std::string> List(const String& HomeName, bool Direct = false) {
    TOraServerEnumerator E;
    E.SetProp(prHomeName, Variant(HomeName));
    E.SetProp(prDirect, Variant(Direct));
    TStringList L;
    L.Add(u"stale");
    E.GetServerList(&L);
    std::vector<std::string> Names;
    for (int I = 0; I < L.Count(); ++I)
      Names.push_back(StringToUtf8(L.Strings(I)));
    return Names;
  }
  // The aliases of Text as the home's only tnsnames.ora.
  std::vector<std::string> ListOf(const std::string& Text) {
    Write("admin/tnsnames.ora", Text);
    return List(AddHome(String(), FDir.File(u"admin")));
  }

  TTempDir FDir;
  static inline int HomeCount = 0;
};

TEST_F(OraServerEnumeratorTest, AliasesInTheirOrder) {
  EXPECT_EQ(ListOf("# the sales servers\n"
                   "A.WORLD =\n" +
                   DescriptorA + "B, C =\n" + DescriptorB + "my-db_2 = " + DescriptorB),
            (std::vector<std::string>{"A.WORLD", "B", "C", "my-db_2"}));
  EXPECT_TRUE(ListOf("").empty());
  // A control character an editor left stops nothing; it used to fail the
  // whole list. An "=" or "," without a name before it used to list an
  // empty name.
  EXPECT_EQ(ListOf("A =\f\n  (DESCRIPTION=(ADDRESS=(HOST=d\x05"
                   "b1)))\n\x1a\nB = (D)\n"),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ListOf("A = (D) = (E)\n, B = (D)\n=\n"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(OraServerEnumeratorTest, Includes) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files; // besides tnsnames.ora
    std::string Main;
    std::vector<std::string> Aliases;
  } Cases[] = {
      {"commented include kept, the walk goes on",
       {{"x.ora", "X = " + DescriptorB}, {"y.ora", "Y = " + DescriptorB}},
       "# IFILE = x.ora\nA = " + DescriptorA + "ifile = y.ora\n",
       {"A", "Y"}},
      {"include of the main file ends the walk",
       {{"inc.ora", "IFILE = tnsnames.ora\nB = " + DescriptorB + "IFILE = z.ora\n"},
        {"z.ora", "Z = " + DescriptorB}},
       "IFILE = inc.ora\nA = " + DescriptorA,
       {"B", "A"}},
      {"two consecutive includes",
       {{"a.ora", "A1 = " + DescriptorB}, {"b.ora", "B1 = " + DescriptorB}},
       "IFILE=a.ora\nIFILE=b.ora\nM = " + DescriptorA,
       {"A1", "B1", "M"}},
      {"a missing include is dropped, the line after it read",
       {{"b.ora", "B1 = " + DescriptorB}},
       "IFILE = missing.ora\nIFILE = b.ora\n",
       {"B1"}},
      {"nested includes, first lines examined",
       {{"sub/one.ora", "IFILE = two.ora\nONE = " + DescriptorB},
        {"two.ora", "TWO = " + DescriptorB}},
       "  IFILE = sub/one.ora  \nM = " + DescriptorA,
       {"TWO", "ONE", "M"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    for (const auto& [Name, Text] : Case.Files) {
      const String Path = Dir.File(Utf8ToString(Name));
      std::filesystem::create_directories(std::filesystem::path(StringToUtf8(Path)).parent_path());
      WriteFileBytes(Path, Text);
    }
    WriteFileBytes(Dir.File(u"tnsnames.ora"), Case.Main);
    EXPECT_EQ(List(AddHome(String(), Dir.Path())), Case.Aliases);
  }
}

// Includes name files beside the first tnsnames.ora, whatever the current
// directory, which the enumerator never changes; an absolute name is taken
// as it is.
TEST_F(OraServerEnumeratorTest, IncludesRelativeToTheFirstFile) {
  const String Absolute = Write("elsewhere/abs.ora", "ABS = " + DescriptorB);
  Write("net/rel.ora", "REL = " + DescriptorB);
  // A file of the same name in the current directory is not the one meant.
  Write("cwd/rel.ora", "WRONG = " + DescriptorB);
  Write("net/tnsnames.ora",
        "IFILE = rel.ora\nIFILE = " + StringToUtf8(Absolute) + "\nIFILE = gone.ora\n");
  String Old;
  ASSERT_EQ(FileSystem().GetCurrentDir(Old), 0);
  ASSERT_EQ(FileSystem().SetCurrentDir(FDir.File(u"cwd")), 0);
  const String Name = AddHome(String(), FDir.File(u"net"));
  const std::vector<std::string> Aliases = List(Name);
  String After;
  FileSystem().GetCurrentDir(After);
  FileSystem().SetCurrentDir(Old);
  EXPECT_EQ(Aliases, (std::vector<std::string>{"REL", "ABS"}));
  // The same folder, whichever delimiters the system writes it with.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(After),
                                          std::filesystem::path(FDir.File(u"cwd"))))
      << StringToUtf8(After);
}

// The file of the home's TNS path first, then under network/admin, then
// net80/admin of its folder.
TEST_F(OraServerEnumeratorTest, FindsTheFileOfAHome) {
  const String NoFile = FDir.File(u"empty");
  std::filesystem::create_directories(StringToUtf8(NoFile));
  Write("home/network/admin/tnsnames.ora", "NETWORK = " + DescriptorA);
  Write("home/net80/admin/tnsnames.ora", "NET80 = " + DescriptorA);
  Write("old/net80/admin/tnsnames.ora", "OLD = " + DescriptorA);
  Write("tns/tnsnames.ora", "TNS = " + DescriptorA);
  struct TCase {
    const char* Name;
    String Path;
    String TNSPath;
    std::vector<std::string> Aliases;
  } Cases[] = {
      {"TNS path", FDir.File(u"home"), FDir.File(u"tns"), {"TNS"}},
      {"TNS path without the file", FDir.File(u"home"), NoFile, {"NETWORK"}},
      {"TNS path with a delimiter", String(), FDir.File(u"tns") + u"/", {"TNS"}},
      {"old client", FDir.File(u"old"), String(), {"OLD"}},
      {"nothing", NoFile, NoFile, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(List(AddHome(Case.Path, Case.TNSPath)), Case.Aliases);
  }
}

TEST_F(OraServerEnumeratorTest, DirectAndUnknownHomesListNothing) {
  Write("admin/tnsnames.ora", "A = " + DescriptorA);
  const String Name = AddHome(String(), FDir.File(u"admin"));
  EXPECT_EQ(List(Name), std::vector<std::string>{"A"});
  EXPECT_TRUE(List(Name, true).empty());
  EXPECT_TRUE(List(u"no such home").empty());
}

// The provider's options reach the enumerator: Direct and HomeName.
TEST_F(OraServerEnumeratorTest, TakesTheProviderOptions) {
  TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
  ASSERT_TRUE(Provider);
  EXPECT_EQ(Provider->GetServerEnumeratorClass(), TOraServerEnumerator::StaticClass());
  TOraServerEnumerator E;
  TStringList Options;
  Options.Add(u"Oracle.Direct=True");
  Options.Add(u"Oracle.HomeName=client19");
  Provider->SetObjectProps(&E, &Options);
  EXPECT_TRUE(E.Direct());
  Variant Home;
  ASSERT_TRUE(E.GetProp(prHomeName, Home));
  EXPECT_EQ(Home.AsString(), u"client19");
}

TEST(OraServerEnumeratorJoinPathTest, DelimitersOfBothKinds) {
  EXPECT_EQ(JoinPath(u"", u"tnsnames.ora"), u"tnsnames.ora");
  EXPECT_EQ(JoinPath(u"C:\\ora\\", u"tnsnames.ora"), u"C:\\ora\\tnsnames.ora");
  EXPECT_EQ(JoinPath(u"/ora/", u"tnsnames.ora"), u"/ora/tnsnames.ora");
  EXPECT_EQ(JoinPath(u"/ora", u"tnsnames.ora"), String(u"/ora") + PathDelim + u"tnsnames.ora");
}

} // namespace
} // namespace renovo
