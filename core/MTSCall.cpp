// core/MTSCall.cpp - binding of the transaction coordinator's entry point.
#include "core/MTSCall.h"

#include "core/CRConsts.h"
#include "platform/DynLib.h"
#include "rtl/SysUtils.h"

#include <mutex>

namespace renovo {

TDtcGetTransactionManagerEx DtcGetTransactionManagerExProc = DtcNotLinkedStub;

const TGUID IID_ICRTransactionSC = {
    0x0FB15084, 0xAF41, 0x11CE, {0xBD, 0x2B, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
const TGUID IID_ICRTransactionDispenserSC = {
    0x3A6AD9E1, 0x23B9, 0x11CF, {0xAD, 0x60, 0x00, 0xAA, 0x00, 0xA7, 0x4C, 0xCD}};

// The loader's state, guarded by DtcLock (constant-initialized, so it exists
// before any start-up code runs).
static std::mutex DtcLock;
static TLibHandle DtcLibrary = nullptr;
static bool DtcLoaded = false;

int32_t DtcNotLinkedStub(const char*, const char*, const TGUID*, uint32_t, void*, void**) {
  throw EInvalidOperation(LoadResString(SFunctionNotLinked));
}

void LoadDtcLibrary() {
  std::lock_guard<std::mutex> Guard(DtcLock);
  if (DtcLoaded)
    return;
  String Error;
  TLibHandle Library = DynamicLibraries().Load(u"xolehlp.dll", Error);
  if (!Library)
    throw EInvalidOperation(LoadResString(SDtcLibraryNotFound));
  // Without the export the stub stays: a call then says what is missing
  // instead of jumping to nowhere.
  if (void* Entry = DynamicLibraries().Symbol(Library, "DtcGetTransactionManagerEx"))
    DtcGetTransactionManagerExProc = reinterpret_cast<TDtcGetTransactionManagerEx>(Entry);
  DtcLibrary = Library;
  DtcLoaded = true;
}

void FreeDtcLibrary() {
  std::lock_guard<std::mutex> Guard(DtcLock);
  if (!DtcLoaded)
    return;
  DynamicLibraries().Free(DtcLibrary);
  DtcLibrary = nullptr;
  DtcLoaded = false;
  DtcGetTransactionManagerExProc = DtcNotLinkedStub;
}

bool IsDtcLibraryLoaded() {
  std::lock_guard<std::mutex> Guard(DtcLock);
  return DtcLoaded;
}

void InitializeMTSCall() {
  std::lock_guard<std::mutex> Guard(DtcLock);
  DtcGetTransactionManagerExProc = DtcNotLinkedStub;
  DtcLibrary = nullptr;
  DtcLoaded = false;
}

void FinalizeMTSCall() {
  FreeDtcLibrary();
}

} // namespace renovo
