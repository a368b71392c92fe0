// Tests of Oracle homes, discovery of the client library, the call table it
// fills, environments and service contexts. A fake client library built with
// the tests is copied into temporary homes and loaded for real.
#include "oracle/client/OraCallUni.h"
#include "platform/DynLib.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <filesystem>
#include <map>
#include <thread>

namespace renovo {
namespace {

// The client library's name, the subdirectory of a home that holds it, and
// the separator of PATH's entries on this system.
#if defined(_WIN32)
constexpr const char16_t* ClientLibrary = u"oci.dll";
constexpr const char16_t* ClientSubDir = u"bin";
constexpr const char16_t* PathSeparator = u";";
#else
constexpr const char16_t* ClientLibrary = u"libclntsh.so";
constexpr const char16_t* ClientSubDir = u"lib";
constexpr const char16_t* PathSeparator = u":";
#endif

// The environment as the homes see it.
class TFakeEnvironment : public TProcessServices {
public:
  std::map<String, String> Vars;
  bool EnvironmentVariable(const String& Name, String& Value) override {
    const auto It = Vars.find(Name);
    if (It == Vars.end())
      return false;
    Value = It->second;
    return true;
  }
};

// A temporary machine: directories, a settings store and an environment,
// installed for the test and restored after it; and a list of homes of its own.
class OraHomeUniTest : public ::testing::Test {
public:
  void SetUp() override {
    FOldSettings = SetSettings(&FStore);
    FOldProcess = SetProcessServices(&FEnv);
    FileSystem().GetCurrentDir(FOldDir);
    // An empty current directory, so that the build directory is no home.
    std::filesystem::create_directories(StringToUtf8(Dir(u"cwd")));
    FileSystem().SetCurrentDir(Dir(u"cwd"));
  }
  void TearDown() override {
    FHomes.reset();
    for (TLibHandle H : FLoaded)
      DynamicLibraries().Free(H);
    FileSystem().SetCurrentDir(FOldDir);
    SetProcessServices(FOldProcess);
    SetSettings(FOldSettings);
  }

  String Dir(StringView Name) const { return FTemp.File(Name); }

  // A home directory holding the fake library (in its library subdirectory
  // unless Flat), reporting Major.Minor. Returns the directory.
  String MakeHomeDir(StringView Name, int Major = 19, int Minor = 21, bool Flat = false) {
    const String Home = Dir(Name);
    const String LibDir = Flat ? Home : PathJoin(Home, ClientSubDir);
    std::filesystem::create_directories(StringToUtf8(LibDir));
    const String Lib = PathJoin(LibDir, ClientLibrary);
    EXPECT_EQ(FileSystem().CopyFile(Utf8ToString(TestPath("FakeOci")), Lib, false), 0);
    // Loaded here first, so the version is set in the very instance the
    // home loads.
    String Error;
    TLibHandle H = DynamicLibraries().Load(Lib, Error);
    EXPECT_NE(H, nullptr) << StringToUtf8(Error);
    FLoaded.push_back(H);
    reinterpret_cast<void (*)(int, int)>(DynamicLibraries().Symbol(H, "FakeOciSetVersion"))(Major,
                                                                                            Minor);
    return Home;
  }

  template <typename Fn>
  Fn FakeControl(TOracleHome* Home, const char* Name) {
    return reinterpret_cast<Fn>(DynamicLibraries().Symbol(Home->OCILib(), Name));
  }

  TOracleHomes& Homes() {
    if (!FHomes)
      FHomes = std::make_unique<TOracleHomes>();
    return *FHomes;
  }

  TTempDir FTemp;
  TSettingsStore FStore{FTemp.File(u"settings"), false};
  TFakeEnvironment FEnv;
  std::unique_ptr<TOracleHomes> FHomes;
  std::vector<TLibHandle> FLoaded;

private:
  TSettingsStore* FOldSettings = nullptr;
  TProcessServices* FOldProcess = nullptr;
  String FOldDir;
};

void WriteString(TSettingsStore& Store, StringView Key, StringView Name, StringView Text) {
  TSettingsValue V;
  V.Text = String(Text);
  ASSERT_EQ(Store.WriteValue(srLocalMachine, Key, Name, V), 0);
}

// ---------------------------------------------------------------------------
// Discovery

TEST_F(OraHomeUniTest, EachDiscoveryRouteFindsTheFakeClient) {
  struct Route {
    const char* Name;
    std::function<void(OraHomeUniTest&, const String& Home)> Prepare;
    const char16_t* HomeName;
  };
  const Route Routes[] = {
      {"current directory",
       [](OraHomeUniTest&, const String& Home) { FileSystem().SetCurrentDir(Home); }, u""},
      {"settings key of the homes list",
       [](OraHomeUniTest& T, const String& Home) {
         WriteString(T.FStore, u"SOFTWARE\\ORACLE\\ORACLE_HOMES\\OraDb19", u"ORACLE_HOME", Home);
       },
       u"OraDb19"},
      {"settings key of a home",
       [](OraHomeUniTest& T, const String& Home) {
         WriteString(T.FStore, u"SOFTWARE\\ORACLE\\KEY_OraClient", u"ORACLE_HOME_NAME",
                     u"OraClient19");
         WriteString(T.FStore, u"SOFTWARE\\ORACLE\\KEY_OraClient", u"ORACLE_HOME", Home);
       },
       u"OraClient19"},
      {"ORACLE_HOME",
       [](OraHomeUniTest& T, const String& Home) { T.FEnv.Vars[u"ORACLE_HOME"] = Home; },
       u"ORACLE_HOME"},
      {"PATH",
       [](OraHomeUniTest& T, const String& Home) {
         T.FEnv.Vars[u"PATH"] = u"/nonexistent" + String(PathSeparator) + u" " +
                                PathJoin(Home, ClientSubDir) + u" " + PathSeparator;
       },
       u"InstantClient1"},
  };
  int N = 0;
  for (const Route& R : Routes) {
    SCOPED_TRACE(R.Name);
    const String HomeDir = MakeHomeDir(u"home" + IntToStr(++N), 19, 21, R.HomeName == String(u""));
    R.Prepare(*this, HomeDir);
    TOracleHome* Home = Homes().Default();
    ASSERT_NE(Home, nullptr);
    EXPECT_EQ(Home->Name(), R.HomeName);
    EXPECT_EQ(Homes().FindHome(R.HomeName), Home);
    Home->Init();
    EXPECT_TRUE(Home->Inited());
    EXPECT_EQ(StringToUtf8(Home->OCIVersionSt()), "19.21.0.0.0");
    EXPECT_EQ(Home->OCIVersion(), 19900);
    EXPECT_EQ(Home->OCICallStyle(), OCI80);
    TOCI8API* API = Home->OCI8();
    ASSERT_NE(API, nullptr);
    EXPECT_FALSE(IsOCIStub(API->OCIEnvCreate));
    EXPECT_FALSE(IsOCIStub(API->OCIHandleAlloc));
    EXPECT_EQ(API->OCIAttrGet1 != nullptr, true);
    EXPECT_EQ(reinterpret_cast<void*>(API->OCIAttrGet1), reinterpret_cast<void*>(API->OCIAttrGet2));
    EXPECT_EQ(reinterpret_cast<void*>(API->OCIAttrSet1), reinterpret_cast<void*>(API->OCIAttrSet2));
    EXPECT_TRUE(IsOCIStub(API->OCIStmtPrepare2));
    ExpectThrowsWithMessage<Exception>(
        [&] { API->OCIStmtPrepare2(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 1, 0); },
        u"OCI function is not linked");
    // Restore the machine for the next route.
    FHomes.reset();
    FileSystem().SetCurrentDir(Dir(u"cwd"));
    FStore.DeleteKey(srLocalMachine, u"SOFTWARE");
    FEnv.Vars.clear();
  }
}

TEST_F(OraHomeUniTest, DiscoveryOrderAndMatching) {
  const String A = MakeHomeDir(u"a");
  const String B = MakeHomeDir(u"b");
  // Two settings entries with one name in different case give one home; a
  // PATH entry naming the library directory of a listed home matches it.
  WriteString(FStore, u"SOFTWARE\\ORACLE\\ORACLE_HOMES\\OraHome", u"ORACLE_HOME", A);
  WriteString(FStore, u"SOFTWARE\\ORACLE\\KEY_x", u"ORACLE_HOME_NAME", u"ORAHOME");
  WriteString(FStore, u"SOFTWARE\\ORACLE\\KEY_x", u"ORACLE_HOME", B);
  WriteString(FStore, u"SOFTWARE\\ORACLE\\ORACLE_HOMES\\OraHome", u"NLS_LANG",
              u"AMERICAN_AMERICA.AL32UTF8");
  FEnv.Vars[u"PATH"] = PathJoin(A, u"bin") + PathSeparator + PathJoin(B, ClientSubDir);
  FEnv.Vars[u"TNS_ADMIN"] = u"/etc/tns";
  ASSERT_EQ(Homes().Count(), 2);
  EXPECT_EQ(Homes().Homes(0)->Name(), u"OraHome");
  EXPECT_EQ(Homes().Homes(0)->Path(), A);
  EXPECT_EQ(Homes().Homes(0)->NLSLang(), u"AMERICAN_AMERICA.AL32UTF8");
  EXPECT_EQ(Homes().Homes(0)->TNSPath(), u"/etc/tns");
  EXPECT_EQ(Homes().Homes(1)->Name(), u"InstantClient1");
  EXPECT_EQ(Homes().Default(), Homes().Homes(0));
  EXPECT_EQ(Homes().FindHome(u"orahome"), nullptr); // exact case
  EXPECT_EQ(Homes().FindHome(u"Direct"), nullptr);  // the Direct home is not listed
  ExpectThrowsWithMessage<Exception>([&] { Homes().GetHome(u"nope"); },
                                     u"Invalid Oracle Home: nope");
  TOracleHomes Other;
  ExpectThrowsWithMessage<Exception>([&] { Homes().SetDefault(Other.AddHome(u"x", u"/x")); },
                                     u"Invalid OracleHome");
  // A path ending in the bin directory is stored without it.
  EXPECT_EQ(Homes().AddHome(u"Added", u"/opt/oracle/BIN/")->Path(), u"/opt/oracle");
  // A named home without a library fails to load with its path.
  ExpectThrowsWithMessage<Exception>([&] { Homes().AddHome(u"Empty", Dir(u"cwd"))->Init(); },
                                     u"OCI is not found: " + Dir(u"cwd"));
}

TEST_F(OraHomeUniTest, VersionsCompareByMajorAndMinor) {
  struct Case {
    const char16_t* Text;
    int Number;
  };
  for (const Case& C :
       {Case{u"9.2.0.1.0", 9201}, Case{u"10.2.0.1.0", 10201}, Case{u"11.2.0.4.0", 11204},
        Case{u"7.3.4.0.0", 7340}, Case{u"19.3.0.0.0", 19300}, Case{u"19.21.0.0.0", 19900},
        Case{u"21.1.0.0.0", 21100}, Case{u"23.4.0.24.5", 23409}, Case{u"8.x.1", 8010}})
    EXPECT_EQ(OCIVersionNumber(ParseOCIVersion(C.Text)), C.Number) << StringToUtf8(C.Text);
  EXPECT_LT(ParseOCIVersion(u"19.21.0.0.0"), ParseOCIVersion(u"21.1.0.0.0"));
  EXPECT_LT(OCIVersionNumber(ParseOCIVersion(u"19.21")),
            OCIVersionNumber(ParseOCIVersion(u"21.1")));
  // A major above 20 is taken from the library.
  const String Home = MakeHomeDir(u"h23", 23, 4);
  TOracleHome* H = Homes().AddHome(u"h23", Home);
  H->Init();
  EXPECT_EQ(StringToUtf8(H->OCIVersionSt()), "23.4.0.0.0");
  EXPECT_EQ(H->OCIVersionInfo().Major, 23);
}

TEST_F(OraHomeUniTest, TableGroupsByVersionAndRelease) {
  // Only what the library exports is linked; the rest stays on the stub.
  const String Home = MakeHomeDir(u"h", 10, 2);
  TOracleHome* H = Homes().AddHome(u"h", Home);
  H->Init();
  TOCI8API* API = H->OCI8();
  EXPECT_FALSE(IsOCIStub(API->OCIErrorGet));
  EXPECT_TRUE(IsOCIStub(API->OCIStmtPrepare3)); // served by the Direct layer only
  int Linked = 0;
  for (int I = 0; I < TOCI8API::EntryCount(); ++I)
    Linked += API->EntryLinked(I);
  EXPECT_EQ(Linked, 59); // the fake's 57 exports, two of them in two views
  H->Release();
  EXPECT_FALSE(API->Inited());
  EXPECT_TRUE(IsOCIStub(API->OCIEnvCreate));
  EXPECT_FALSE(H->Inited());
  H->Init();
  EXPECT_FALSE(IsOCIStub(H->OCI8()->OCIEnvCreate));
}

TEST_F(OraHomeUniTest, DirectHomeIsMadeOnceAndFilledByItsFiller) {
  std::vector<TOracleHome*> Seen(8);
  TOracleHomes& List = Homes();
  {
    std::vector<std::thread> Threads;
    for (size_t I = 0; I < Seen.size(); ++I)
      Threads.emplace_back([&, I] { Seen[I] = List.Direct(); });
    for (auto& T : Threads)
      T.join();
  }
  for (TOracleHome* H : Seen)
    EXPECT_EQ(H, Seen[0]);
  TOracleHome* Direct = Seen[0];
  EXPECT_TRUE(Direct->Direct());
  EXPECT_EQ(Direct->Name(), u"Direct");
  static int Fills = 0;
  const TDirectAPIFiller Old = SetDirectAPIFiller([](TOCI8API& API) {
    ++Fills;
    API.OCIEnvCreate = [](OCIEnv** envp, ub4, void*, OCIMallocProc, OCIReallocProc, OCIFreeProc,
                          size_t, void**) -> sword {
      *envp = nullptr;
      return OCI_ERROR;
    };
    API.OCIEnvInit = [](OCIEnv**, ub4, size_t, void**) -> sword { return 0; };
  });
  Direct->Init();
  EXPECT_EQ(Direct->OCIVersion(), 9200);
  TOCI8API* API = Direct->OCI8();
  EXPECT_GE(Fills, 1);
  EXPECT_FALSE(IsOCIStub(API->OCIEnvCreate));
  EXPECT_TRUE(IsOCIStub(API->OCIEnvInit)); // never served in Direct mode
  EXPECT_TRUE(IsOCIStub(API->OCIPing));
  TOCIEnvironment* Env = Direct->AllocEnvironment(false, false, 0);
  ExpectThrowsWithMessage<Exception>([&] { Env->Init(); }, u"Can't initialize Direct mode");
  SetDirectAPIFiller(Old);
}

// ---------------------------------------------------------------------------
// Environments and service contexts

TEST(OraEnvironmentTest, ModeBitsByClientVersion) {
  struct Case {
    int Version;
    bool Unicode;
    ub4 Mode;
  };
  for (const Case& C :
       {Case{8040, false, 2}, Case{8041, false, 3}, Case{8100, false, 3}, Case{8170, true, 3},
        Case{9200, true, 2 + 16384 + 1}, Case{10100, true, 4210691}, Case{10200, true, 4210691 + 4},
        Case{10200, false, 7}, Case{19900, false, 7}})
    EXPECT_EQ(OCIEnvironmentMode(C.Version, C.Unicode), C.Mode) << C.Version << C.Unicode;
  EXPECT_EQ(DirectEnvironmentMode(false), 7u);
  EXPECT_EQ(DirectEnvironmentMode(true), 7u + 16384 + 4194304);
}

TEST_F(OraHomeUniTest, EnvironmentsSharedPerKind) {
  TOracleHome* H = Homes().AddHome(u"h", MakeHomeDir(u"h"));
  TOCIEnvironment* Shared = H->AllocEnvironment(false, false, 0);
  EXPECT_EQ(H->AllocEnvironment(false, false, 0), Shared);
  EXPECT_NE(H->AllocEnvironment(false, true, 0), Shared);
  EXPECT_NE(H->AllocEnvironment(false, false, 5000), Shared);
  TOCIEnvironment* Unique = H->AllocEnvironment(true, false, 0);
  EXPECT_NE(Unique, Shared);
  EXPECT_NE(H->AllocEnvironment(true, false, 0), Unique);
  EXPECT_EQ(H->EnvironmentCount(), 5);
  // The environment gets the mode bits of the 19.21 client.
  Shared->Init();
  EXPECT_EQ(FakeControl<ub4 (*)()>(H, "FakeOciLastEnvMode")(), OCIEnvironmentMode(19900, false));
  EXPECT_NE(Shared->hOCIEnv(), nullptr);
  EXPECT_NE(Shared->hOCIError(), nullptr);
  // The last reference of a unique environment frees it; of a shared one, keeps it.
  Unique->AddRef();
  Unique->ReleaseRef();
  EXPECT_EQ(H->EnvironmentCount(), 4);
  Shared->AddRef();
  Shared->ReleaseRef();
  EXPECT_EQ(H->EnvironmentCount(), 4);
  // Releasing frees both handles, the environment with handle type 1.
  Shared->Release();
  EXPECT_FALSE(Shared->Inited());
  EXPECT_EQ(FakeControl<int (*)()>(H, "FakeOciLiveHandles")(), 0);
  // A failing environment creation names the status.
  FakeControl<void (*)(int32_t)>(H, "FakeOciSetEnvCreateResult")(-1);
  ExpectThrowsWithMessage<EOCIInitError>([&] { Shared->Init(); },
                                         u"Can't initialize OCI. Error -1");
  EXPECT_FALSE(Shared->Inited());
}

TEST_F(OraHomeUniTest, ServiceContextsAreCounted) {
  TOracleHome* H = Homes().AddHome(u"h", MakeHomeDir(u"h"));
  TOCIEnvironment* Env = H->AllocEnvironment(true, false, 0);
  auto* Ctx = new TOCISvcCtx(Env, /*AUseUnicode=*/false);
  EXPECT_TRUE(Env->Inited());
  EXPECT_EQ(Env->RefCount(), 1);
  EXPECT_EQ(Env->SvcCtxCount(), 1);
  EXPECT_EQ(Ctx->OCI8(), H->OCI8());
  EXPECT_NE(Ctx->hOCIError(), Env->hOCIError());
  Ctx->AllocSvcCtxHandle();
  EXPECT_NE(Ctx->hOCISvcCtx(), nullptr);
  ExpectAssertion([&] { Ctx->AllocSvcCtxHandle(); }, u"Assertion failure");
  Ctx->AddRef();
  Ctx->AddRef();
  // Releasing the environment while the context is referenced fails, and
  // frees nothing.
  ExpectThrowsWithMessage<Exception>([&] { Env->Release(); },
                                     u"OCISvcCtx cannot be released, because it is being used");
  EXPECT_TRUE(Env->Inited());
  Ctx->ReleaseRef();
  EXPECT_EQ(Env->SvcCtxCount(), 1);
  EXPECT_EQ(H->EnvironmentCount(), 1);
  // The last reference frees the context, which detaches and takes the last
  // reference of the unique environment with it.
  Ctx->ReleaseRef();
  EXPECT_EQ(H->EnvironmentCount(), 0);
  EXPECT_EQ(FakeControl<int (*)()>(H, "FakeOciLiveHandles")(), 0);
}

TEST_F(OraHomeUniTest, ReleasingAReferencedEnvironment) {
  TOracleHome* H = Homes().AddHome(u"h", MakeHomeDir(u"h"));
  TOCIEnvironment* Env = H->AllocEnvironment(false, false, 0);
  Env->Init();
  Env->AddRef();
  ExpectThrowsWithMessage<Exception>(
      [&] { Env->Release(); }, u"OCI Environment cannot be released, because it is being used");
  EXPECT_TRUE(Env->Inited());
  // While the list of homes is destroyed, references no longer hold it back.
  auto* Ctx = new TOCISvcCtx(Env, false);
  Ctx->AddRef();
  FHomes.reset();
  Ctx->ReleaseRef(); // the context outlived its environment: it must not touch it
}

} // namespace
} // namespace renovo
