// core/MTSCall.h - the distributed transaction coordinator's entry point,
// bound on demand from its support library. This platform has no such
// library: loading it fails with SDtcLibraryNotFound.
#pragma once

#include "rtl/Guid.h"

#include <cstdint>

namespace renovo {

// DtcGetTransactionManagerEx: host, transaction manager name, the interface
// wanted, options, configuration, and the interface obtained; answers an
// HRESULT.
using TDtcGetTransactionManagerEx = int32_t (*)(const char* Host, const char* TmName,
                                                const TGUID* Riid, uint32_t Options,
                                                void* ConfigParams, void** Object);

// The entry point: DtcNotLinkedStub until LoadDtcLibrary bound it. Written
// only under the loader's lock; call LoadDtcLibrary before reading it.
extern TDtcGetTransactionManagerEx DtcGetTransactionManagerExProc;

// Raises EInvalidOperation SFunctionNotLinked.
int32_t DtcNotLinkedStub(const char* Host, const char* TmName, const TGUID* Riid, uint32_t Options,
                         void* ConfigParams, void** Object);

// Once per process and under a lock: loads "xolehlp.dll" through the
// dynamic-library seam and binds its DtcGetTransactionManagerEx. A missing
// library raises EInvalidOperation SDtcLibraryNotFound and leaves the unit
// unloaded with the stub in place; a library without the export counts as
// loaded and keeps the stub, so a call raises SFunctionNotLinked.
void LoadDtcLibrary();
// Frees the library when it was loaded and puts the stub back.
void FreeDtcLibrary();
bool IsDtcLibraryLoaded();

// The system's transaction interface and the transaction dispenser, for the
// access layer's distributed transactions.
extern const TGUID IID_ICRTransactionSC;          // {0FB15084-AF41-11CE-BD2B-204C4F4F5020}
extern const TGUID IID_ICRTransactionDispenserSC; // {3A6AD9E1-23B9-11CF-AD60-00AA00A74CCD}

// Unit start and stop: the stub in place, nothing loaded; at stop the library
// is freed.
void InitializeMTSCall();
void FinalizeMTSCall();

} // namespace renovo
