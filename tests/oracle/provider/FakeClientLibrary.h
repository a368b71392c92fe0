// The client suite's fake client library as the library of an Oracle home
// for the provider's tests: copied under a home folder with the file name a
// client library has, loaded once so that its test controls act on the
// instance the homes load, and those controls (call log, injected failure,
// live handles); the fake distributed-transaction library beside it when
// asked.
#pragma once

#include "platform/DynLib.h"
#include "platform/Files.h"
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace renovo {

// The system's transaction coordinator library, which this platform lacks:
// its name loads the fake distributed-transaction library instead (the
// coordinator's entry is not needed to enlist).
class TCoordinatorStandIn : public TDynamicLibraries {
public:
  TLibHandle Load(const String& NameOrPath, String& Error) override {
    return TDynamicLibraries::Load(NameOrPath == u"xolehlp.dll" ? StandIn : NameOrPath, Error);
  }
  String StandIn;
};

class TFakeClientLibrary {
public:
  // Source: the fake library to copy (TestPath("FakeOci81"): an 8.1 client).
  explicit TFakeClientLibrary(const char* Source = TestPath("FakeOci")) {
#if defined(_WIN32)
    const char16_t* Library = u"oci.dll";
    const char16_t* SubDir = u"bin";
#else
    const char16_t* Library = u"libclntsh.so";
    const char16_t* SubDir = u"lib";
#endif
    FLibDir = PathJoin(FDir.File(u"home"), SubDir);
    std::filesystem::create_directories(StringToUtf8(FLibDir));
    const String Lib = PathJoin(FLibDir, Library);
    EXPECT_EQ(FileSystem().CopyFile(Utf8ToString(Source), Lib, false), 0);
    String Error;
    FLibrary = DynamicLibraries().Load(Lib, Error);
    EXPECT_NE(FLibrary, nullptr) << StringToUtf8(Error);
  }
  ~TFakeClientLibrary() {
    if (FMtsLibrary)
      DynamicLibraries().Free(FMtsLibrary);
    DynamicLibraries().Free(FLibrary);
  }
  TFakeClientLibrary(const TFakeClientLibrary&) = delete;
  TFakeClientLibrary& operator=(const TFakeClientLibrary&) = delete;

  // The folder of a home whose library is the fake.
  String HomeDir() {
    return FDir.File(u"home");
  }

  // Puts the fake distributed-transaction library beside the client library,
  // where a home finds it, and forwards its entries to the client library's
  // (their log, handles and injected failures); its path.
  String AddMtsLibrary() {
#if defined(_WIN32)
    const char16_t* Library = u"oramts.dll";
#else
    const char16_t* Library = u"liboramts.so";
#endif
    const String Mts = PathJoin(FLibDir, Library);
    EXPECT_EQ(FileSystem().CopyFile(Utf8ToString(TestPath("FakeOraMts")), Mts, false), 0);
    String Error;
    FMtsLibrary = DynamicLibraries().Load(Mts, Error);
    EXPECT_NE(FMtsLibrary, nullptr) << StringToUtf8(Error);
    auto Forward = reinterpret_cast<void (*)(const char*, void*)>(
        DynamicLibraries().Symbol(FMtsLibrary, "FakeMtsForward"));
    for (const char* Entry : {"OraMTSSvcGet", "OraMTSSvcRel", "OraMTSJoinTxn", "OraMTSEnlCtxGet",
                              "OraMTSEnlCtxRel", "OraMTSSvcEnlist"})
      Forward(Entry, Symbol(Entry));
    return Mts;
  }

  // The folder the library is in, where libraries beside it go.
  const String& LibDir() const {
    return FLibDir;
  }
  void* Symbol(const char* Name) const {
    return DynamicLibraries().Symbol(FLibrary, Name);
  }
  template <typename Fn>
  Fn Control(const char* Name) const {
    return reinterpret_cast<Fn>(Symbol(Name));
  }
  // Clears the log; the FailAt-th logged call from here fails (0: none).
  void Reset(int FailAt) const {
    Control<void (*)(int)>("FakeOciReset")(FailAt);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> Lines;
    const std::string Text = Control<const char* (*)()>("FakeOciLog")();
    for (size_t P = 0, E; (E = Text.find('\n', P)) != std::string::npos; P = E + 1)
      Lines.push_back(Text.substr(P, E - P));
    return Lines;
  }
  bool Logged(const std::string& Call) const {
    const auto L = Log();
    return std::find(L.begin(), L.end(), Call) != L.end();
  }
  int Live() const {
    return Control<int (*)()>("FakeOciLiveHandles")();
  }

private:
  TTempDir FDir;
  String FLibDir;
  TLibHandle FLibrary = nullptr;
  TLibHandle FMtsLibrary = nullptr;
};

} // namespace renovo
