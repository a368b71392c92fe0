// Tests of the PE reader: machine type and version resource.
#include "platform/PEImage.h"

#include "testing/FaultyFileSystem.h"
#include "testing/PeFixture.h"
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <cerrno>

namespace renovo {
namespace {

static std::string AsText(const TFileVersion& V) {
  return std::to_string(V.Major) + "." + std::to_string(V.Minor) + "." + std::to_string(V.Release) +
         "." + std::to_string(V.Build);
}

static std::string AsBytes(const TBytes& B) {
  return std::string(reinterpret_cast<const char*>(B.data()), B.size());
}

TEST(PEImageTest, ReadsVersionAndMachineOf32And64BitImages) {
  TTempDir Dir;
  for (bool Pe64 : {false, true}) {
    SCOPED_TRACE(Pe64 ? "PE32+" : "PE32");
    TPeImageSpec Spec;
    Spec.Pe64 = Pe64;
    Spec.ProductVersion = {3, 4, 5, 6};
    Spec.Strings = {{u"FileVersion", u"1.2.0.15"}, {u"ProductName", u"Quillon \u00e9"}};
    const String Path = Dir.File(u"Quillon app.exe");
    WritePeImage(Path, Spec);
    const std::optional<TFileVersion> V = ReadFileVersion(Path);
    ASSERT_TRUE(V.has_value());
    EXPECT_EQ(AsText(*V), "1.2.0.15");
    const std::optional<TVersionInfo> Info = ReadVersionInfo(Path);
    ASSERT_TRUE(Info.has_value());
    EXPECT_EQ(AsText(Info->ProductVersion), "3.4.5.6");
    ASSERT_EQ(Info->Translations, std::vector<uint32_t>{0x04B00409});
    ASSERT_NE(Info->FindString(u"040904b0", u"productname"), nullptr);
    EXPECT_EQ(*Info->FindString(u"040904B0", u"ProductName"), u"Quillon \u00e9");
    EXPECT_EQ(Info->FindString(u"040904B0", u"Comments"), nullptr);
    EXPECT_EQ(ReadPEMachine(Path), Pe64 ? peMachineAmd64 : peMachineI386);
  }
}

// Where the system reads version resources itself, it finds the version our
// reader finds, in 32-bit and 64-bit images and in none without a resource.
TEST(PEImageTest, TheSystemsVersionServiceAgrees) {
#ifndef _WIN32
  GTEST_SKIP() << "no system version service here";
#endif
  TTempDir Dir;
  for (bool Pe64 : {false, true}) {
    for (bool WithVersion : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (Pe64 ? "PE32+" : "PE32") << (WithVersion ? "" : ", no version"));
      TPeImageSpec Spec;
      Spec.Pe64 = Pe64;
      Spec.WithVersion = WithVersion;
      Spec.FileVersion = {7, 65535, 3, 1024};
      const String Path = Dir.File(u"Quillon app.exe");
      WritePeImage(Path, Spec);
      const std::optional<TFileVersion> Ours = ReadFileVersion(Path);
      const std::optional<TFileVersion> System = ReadSystemFileVersion(Path);
      ASSERT_EQ(Ours.has_value(), WithVersion);
      ASSERT_EQ(System.has_value(), Ours.has_value());
      if (Ours) {
        EXPECT_EQ(AsText(*System), AsText(*Ours));
      }
    }
  }
}

TEST(PEImageTest, NoVersionForBadFiles) {
  TTempDir Dir;
  TPeImageSpec NoResource;
  NoResource.WithVersion = false;
  TPeImageSpec NoFixed;
  NoFixed.WithFixed = false;
  const TBytes Good = BuildPeImage();
  TBytes WrongMagic = Good;
  WrongMagic[0x98] = 0x0C; // optional header magic
  TBytes LoopedDirectory = Good;
  LoopedDirectory[0x200 + 20] =
      0; // the type entry points back at the root: not a subdirectory chain
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Machine; // the machine is still readable
  };
  const Case Cases[] = {
      {"zero-length", "", false},
      {"garbage", std::string(4096, '\x5A'), false},
      {"MZ only", "MZ", false},
      {"truncated headers", AsBytes(Good).substr(0, 0x100), true},
      {"truncated version data", AsBytes(Good).substr(0, PeVersionDataOffset + 40), true},
      {"no version resource", AsBytes(BuildPeImage(NoResource)), true},
      {"no fixed part", AsBytes(BuildPeImage(NoFixed)), true},
      {"unknown optional header", AsBytes(WrongMagic), true},
      {"looped directory", AsBytes(LoopedDirectory), true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Path = Dir.File(u"bad.exe");
    WriteFileBytes(Path, C.Bytes);
    EXPECT_FALSE(ReadFileVersion(Path).has_value());
    EXPECT_EQ(ReadPEMachine(Path) != 0, C.Machine);
  }
  EXPECT_FALSE(ReadFileVersion(Dir.File(u"missing.exe")).has_value());
  EXPECT_EQ(ReadPEMachine(Dir.File(u"missing.exe")), 0);
}

TEST(PEImageTest, EveryPrefixOfAnImageIsSafe) {
  // Each cut either loses the version or leaves the whole version data; the
  // buffer is copied so the sanitizer sees a read past the cut.
  const TBytes Image = BuildPeImage();
  for (size_t Size = 0; Size <= Image.size(); ++Size) {
    const TBytes Prefix(Image.begin(), Image.begin() + static_cast<std::ptrdiff_t>(Size));
    const std::optional<TVersionInfo> Info = ParseVersionInfo(Prefix.data(), Prefix.size());
    if (Info && Info->HasFixed) {
      EXPECT_EQ(AsText(Info->FileVersion), "1.2.0.15") << "cut at " << Size;
    }
    if (Size < PeVersionDataOffset + 92) {
      EXPECT_FALSE(Info.has_value()) << "cut at " << Size;
    }
  }
}

TEST(PEImageTest, ReadFailureGivesNoVersion) {
  TTempDir Dir;
  const String Path = Dir.File(u"q.exe");
  WritePeImage(Path);
  for (TFileOp Op : {foOpen, foRead, foSeek}) {
    SCOPED_TRACE(static_cast<int>(Op));
    TFaultyFileSystem Fs;
    Fs.FailAt(1, EIO, FileOpBit(Op), /*Persistent=*/true);
    EXPECT_FALSE(ReadFileVersion(Path).has_value());
    // The file, once open, is always closed.
    EXPECT_EQ(Fs.Calls(foOpen) - (Op == foOpen ? Fs.Failures() : 0), Fs.Calls(foClose));
  }
}

#ifdef _WIN32
TEST(PEImageTest, TheSystemAgreesOnAResourceCompilersImage) {
  // The probe program: a linked executable whose version resource the
  // resource compiler made.
  const String Probe = Utf8ToString(TestPath("QuillonProbe"));
  const std::optional<TFileVersion> Ours = ReadFileVersion(Probe);
  const std::optional<TFileVersion> System = ReadSystemFileVersion(Probe);
  ASSERT_TRUE(Ours && System);
  EXPECT_EQ(AsText(*Ours), "3.4.5.6");
  EXPECT_EQ(AsText(*System), AsText(*Ours));
}
#endif

} // namespace
} // namespace renovo
