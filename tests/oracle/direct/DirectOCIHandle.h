// tests/oracle/direct/DirectOCIHandle.h - an OCI handle or descriptor that a
// Direct test holds: allocated through the call table, freed when the holder
// goes (the free's status checked), unless freed or handed on before.
#pragma once

#include "oracle/client/OraCallUni.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace renovo {

// Text as the OCI calls take it.
inline const OraText* T(const char* S) {
  return reinterpret_cast<const OraText*>(S);
}
inline const OraText* T(const std::string& S) {
  return reinterpret_cast<const OraText*>(S.c_str());
}

class TOCIHandle {
public:
  // A holder for a handle (OCI_HTYPE_...) or a descriptor (OCI_DTYPE_...) of
  // Type, made and freed through API.
  TOCIHandle(TOCI8API& API, ub4 Type) : FAPI(&API), FType(Type) {}
  ~TOCIHandle() {
    if (FHandle) {
      EXPECT_EQ(Free(), OCI_SUCCESS) << "freeing a handle or descriptor of type " << FType;
    }
  }
  TOCIHandle(const TOCIHandle&) = delete;
  TOCIHandle& operator=(const TOCIHandle&) = delete;
  // An entry that takes the address of a handle variable (a LOB bind or
  // define, OCIEnvCreate) takes Slot(); the holder's own address is no such
  // thing.
  TOCIHandle* operator&() = delete;

  // OCIHandleAlloc or OCIDescriptorAlloc in the environment Env; one held
  // already is freed first. Tests ASSERT the status: nothing after a failed
  // allocation can work.
  [[nodiscard]] sword Alloc(void* Env) {
    if (FHandle && Free() != OCI_SUCCESS)
      return OCI_ERROR;
    return IsDescriptor() ? FAPI->OCIDescriptorAlloc(Env, &FHandle, FType, 0, nullptr)
                          : FAPI->OCIHandleAlloc(Env, &FHandle, FType, 0, nullptr);
  }
  // OCIHandleFree or OCIDescriptorFree now; OCI_SUCCESS when nothing is held.
  sword Free() {
    void* H = FHandle;
    FHandle = nullptr;
    if (!H)
      return OCI_SUCCESS;
    return IsDescriptor() ? FAPI->OCIDescriptorFree(H, FType) : FAPI->OCIHandleFree(H, FType);
  }
  // The slot an entry that makes the handle writes it to (OCIEnvCreate,
  // OCIStmtPrepare2); the holder frees what the entry leaves there.
  void** Slot() { return &FHandle; }
  // Stops holding the handle: its new owner frees it.
  void* Release() {
    void* H = FHandle;
    FHandle = nullptr;
    return H;
  }

  void* Get() const { return FHandle; }
  operator void*() const { return FHandle; }
  ub4 Type() const { return FType; }

private:
  bool IsDescriptor() const { return FType >= OCI_DTYPE_FIRST; }

  TOCI8API* FAPI; // not owned: the test's table, which outlives the holder
  ub4 FType;
  void* FHandle = nullptr;
};

// Handles and descriptors that a fixture makes as a test asks for them and
// frees after the test, the last made first.
class TOCIHandleList {
public:
  explicit TOCIHandleList(TOCI8API& API) : FAPI(&API) {}
  ~TOCIHandleList() { FreeAll(); }
  TOCIHandleList(const TOCIHandleList&) = delete;
  TOCIHandleList& operator=(const TOCIHandleList&) = delete;

  // A new handle or descriptor of Type in Env, held by the list; nullptr,
  // with the failure recorded, when the allocation failed: callers ASSERT
  // against it, since nothing after it can work.
  void* Alloc(void* Env, ub4 Type) {
    auto H = std::make_unique<TOCIHandle>(*FAPI, Type);
    const sword R = H->Alloc(Env);
    if (R != OCI_SUCCESS) {
      ADD_FAILURE() << "allocating a handle or descriptor of type " << Type << " answered " << R;
      return nullptr;
    }
    FItems.push_back(std::move(H));
    return FItems.back()->Get();
  }
  // Frees H, one of the list's, now.
  sword Free(const void* H) {
    for (auto I = FItems.begin(); I != FItems.end(); ++I)
      if ((*I)->Get() == H) {
        const sword R = (*I)->Free();
        FItems.erase(I);
        return R;
      }
    return OCI_INVALID_HANDLE;
  }
  // Frees every one, the last made first (each free's status checked).
  void FreeAll() {
    while (!FItems.empty())
      FItems.pop_back();
  }

private:
  TOCI8API* FAPI; // not owned: the test's table, which outlives the list
  std::vector<std::unique_ptr<TOCIHandle>> FItems;
};

// Allocates each holder in Env in turn: the first failed allocation's
// status, which the caller ASSERTs.
template <class... THolders>
[[nodiscard]] sword AllocEach(void* Env, THolders&... Holders) {
  sword R = OCI_SUCCESS;
  ((R = R != OCI_SUCCESS ? R : Holders.Alloc(Env)), ...);
  return R;
}

// Frees each holder in turn, in the order given; the first failure's status.
template <class... THolders>
sword FreeEach(THolders&... Holders) {
  sword R = OCI_SUCCESS;
  ((R = R != OCI_SUCCESS ? R : Holders.Free()), ...);
  return R;
}

} // namespace renovo
