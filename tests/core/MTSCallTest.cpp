// Tests of the transaction coordinator's loader.
#include "core/MTSCall.h"

#include "platform/DynLib.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

static int32_t FakeEntry(const char*, const char*, const TGUID*, uint32_t, void*, void** Object) {
  *Object = nullptr;
  return 42;
}

// A loader that finds "xolehlp.dll", with or without its export.
class TFakeLibraries : public TDynamicLibraries {
public:
  bool HasExport = true;
  int Loads = 0;
  int Frees = 0;

  TLibHandle Load(const String& NameOrPath, String& Error) override {
    if (NameOrPath != u"xolehlp.dll") {
      Error = u"not found";
      return nullptr;
    }
    ++Loads;
    return this;
  }
  void* Symbol(TLibHandle, const char* Name) override {
    return HasExport && std::string_view(Name) == "DtcGetTransactionManagerEx"
               ? reinterpret_cast<void*>(&FakeEntry)
               : nullptr;
  }
  void Free(TLibHandle) override { ++Frees; }
};

// Installs a loader for one scope and leaves the unit unloaded afterwards.
class TLibrariesScope {
public:
  explicit TLibrariesScope(TDynamicLibraries* Libraries) : FOld(SetDynamicLibraries(Libraries)) {}
  ~TLibrariesScope() {
    FreeDtcLibrary();
    SetDynamicLibraries(FOld);
  }
  TLibrariesScope(const TLibrariesScope&) = delete;
  TLibrariesScope& operator=(const TLibrariesScope&) = delete;

private:
  TDynamicLibraries* FOld;
};

static void CallEntry() {
  void* Object = nullptr;
  DtcGetTransactionManagerExProc(nullptr, nullptr, &IID_ICRTransactionDispenserSC, 0, nullptr,
                                 &Object);
}

#if defined(_WIN32)
// Windows has the coordinator's library: the system's export is bound, and
// freeing the library puts the stub back. (The entry is not called: a test
// must not enlist with the machine's coordinator.)
TEST(MTSCallTest, TheSystemsLibraryIsBoundAndFreed) {
  ExpectThrowsWithMessage<EInvalidOperation>(CallEntry, u"Function is not linked");
  LoadDtcLibrary();
  EXPECT_TRUE(IsDtcLibraryLoaded());
  EXPECT_NE(DtcGetTransactionManagerExProc, &DtcNotLinkedStub);
  FreeDtcLibrary();
  EXPECT_FALSE(IsDtcLibraryLoaded());
  EXPECT_EQ(DtcGetTransactionManagerExProc, &DtcNotLinkedStub);
}
#else
TEST(MTSCallTest, TheLibraryIsNotFoundHere) {
  ExpectThrowsWithMessage<EInvalidOperation>(CallEntry, u"Function is not linked");
  ExpectThrowsWithMessage<EInvalidOperation>(LoadDtcLibrary, u"Can not find xolehlp.dll");
  EXPECT_FALSE(IsDtcLibraryLoaded());
  EXPECT_EQ(DtcGetTransactionManagerExProc, &DtcNotLinkedStub);
}
#endif

TEST(MTSCallTest, BindsOnceAndFrees) {
  TFakeLibraries Fake;
  {
    TLibrariesScope Scope(&Fake);
    LoadDtcLibrary();
    LoadDtcLibrary();
    EXPECT_EQ(Fake.Loads, 1);
    void* Object = &Fake;
    EXPECT_EQ(DtcGetTransactionManagerExProc(nullptr, nullptr, nullptr, 0, nullptr, &Object), 42);
    FreeDtcLibrary();
    EXPECT_EQ(Fake.Frees, 1);
    EXPECT_FALSE(IsDtcLibraryLoaded());
    ExpectThrowsWithMessage<EInvalidOperation>(CallEntry, u"Function is not linked");
  }
  // A library without the export counts as loaded; a call still says what is missing.
  Fake.HasExport = false;
  {
    TLibrariesScope Scope(&Fake);
    LoadDtcLibrary();
    EXPECT_TRUE(IsDtcLibraryLoaded());
    ExpectThrowsWithMessage<EInvalidOperation>(CallEntry, u"Function is not linked");
  }
  EXPECT_EQ(Fake.Frees, 2);
}

TEST(MTSCallTest, InterfaceIds) {
  EXPECT_EQ(GUIDToString(IID_ICRTransactionSC), u"{0FB15084-AF41-11CE-BD2B-204C4F4F5020}");
  EXPECT_EQ(GUIDToString(IID_ICRTransactionDispenserSC), u"{3A6AD9E1-23B9-11CF-AD60-00AA00A74CCD}");
}

} // namespace
} // namespace renovo
