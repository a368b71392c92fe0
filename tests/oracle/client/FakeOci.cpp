// tests/oracle/client/FakeOci.cpp - a fake Oracle client library: a shared
// object exporting a subset of the call interface with the C calling
// convention, enough to be discovered, loaded, versioned and to make
// environments. It links nothing of the project.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#define FAKE_CALL __cdecl
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_CALL
#endif

namespace {
int Version[5] = {19, 21, 0, 0, 0};
uint32_t LastEnvMode = 0;
int LiveHandles = 0;
int32_t EnvCreateResult = 0;
struct THandle {
  uint32_t Type;
};
} // namespace

// Test controls.
FAKE_EXPORT void FAKE_CALL FakeOciSetVersion(int Major, int Minor) {
  Version[0] = Major;
  Version[1] = Minor;
}
FAKE_EXPORT uint32_t FAKE_CALL FakeOciLastEnvMode() {
  return LastEnvMode;
}
FAKE_EXPORT int FAKE_CALL FakeOciLiveHandles() {
  return LiveHandles;
}
FAKE_EXPORT void FAKE_CALL FakeOciSetEnvCreateResult(int32_t Result) {
  EnvCreateResult = Result;
}

// The call interface.
FAKE_EXPORT void FAKE_CALL OCIClientVersion(int* Major, int* Minor, int* Update, int* Patch,
                                            int* PortUpdate) {
  *Major = Version[0];
  *Minor = Version[1];
  *Update = Version[2];
  *Patch = Version[3];
  *PortUpdate = Version[4];
}

static void* NewHandle(uint32_t Type) {
  auto* H = static_cast<THandle*>(std::malloc(sizeof(THandle)));
  H->Type = Type;
  ++LiveHandles;
  return H;
}

FAKE_EXPORT int32_t FAKE_CALL OCIEnvCreate(void** envp, uint32_t mode, void*, void*, void*, void*,
                                           size_t, void**) {
  LastEnvMode = mode;
  if (EnvCreateResult != 0)
    return EnvCreateResult;
  *envp = NewHandle(1);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIHandleAlloc(const void* parent, void** hndlpp, uint32_t type,
                                             size_t, void**) {
  if (!parent)
    return -2;
  *hndlpp = NewHandle(type);
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIHandleFree(void* hndlp, uint32_t type) {
  auto* H = static_cast<THandle*>(hndlp);
  if (!H || H->Type != type)
    return -2;
  std::free(H);
  --LiveHandles;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIErrorGet(void*, uint32_t, unsigned char*, int32_t* errcodep,
                                          unsigned char* bufp, uint32_t bufsiz, uint32_t) {
  static const char Text[] = "ORA-00942: table or view does not exist\n";
  *errcodep = 942;
  if (bufsiz >= sizeof(Text))
    std::memcpy(bufp, Text, sizeof(Text));
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIAttrGet(const void*, uint32_t, void* attributep, uint32_t*,
                                         uint32_t, void*) {
  *static_cast<uint8_t*>(attributep) = 0;
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIAttrSet(void*, uint32_t, void*, uint32_t, uint32_t, void*) {
  return 0;
}

FAKE_EXPORT int32_t FAKE_CALL OCIStmtPrepare(void*, void*, const unsigned char*, uint32_t, uint32_t,
                                             uint32_t) {
  return 0;
}
