// access/CRAccessPrivate.h - what the .cpp files of the CRAccess unit
// (CRAccess.cpp, CRAccessCommand.cpp, CRAccessParams.cpp, CRAccessSQLInfo.cpp)
// share: the unit's abstract-method and assertion failures, which name the
// unit CRAccess wherever the code stands, the savepoint numbers of batches,
// and the kinds of parameter values (also read by DAParams.cpp).
#pragma once

#include "core/MemData.h"
#include "core/SharedObjects.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <cstdint>

namespace renovo {

// EAbstractError of the runtime.
[[noreturn]] void RaiseAbstract();
// A class getter or operation every provider implements: an assertion
// "Must be overrided" where assertions are on.
void MustBeOverrided(int Line);
// EAssertionFailed with Text (nullptr: the runtime's text), the unit
// CRAccess and Line.
[[noreturn]] void CRAccessAssertionFailed(const char* Text, int Line);

#if RENOVO_ASSERTIONS
#define CRACCESS_ASSERT_MSG(Cond, Text)                                                            \
  ((Cond) ? (void)0 : ::renovo::CRAccessAssertionFailed(Text, __LINE__))
#else
#define CRACCESS_ASSERT_MSG(Cond, Text) ((void)0)
#endif
#define CRACCESS_ASSERT(Cond) CRACCESS_ASSERT_MSG(Cond, nullptr)

// Frees an owned object through its teardown, so that its errors reach the
// caller.
template <typename T>
void FreeOwned(TObjectPtr<T>& Obj) {
  if (T* Old = Obj.release())
    Old->Free();
}

// Numbers for batch savepoint names: never 0, and none handed out twice
// while the command holding it lives. The registry lives between the unit's
// start and stop; a number given back outside that time is dropped.
uint32_t AcquireBatchId();
void ReleaseBatchId(uint32_t Id);
void InitializeBatchIds();
void FinalizeBatchIds();

// Parameter values: Empty and Null are null; an object is held as its
// marker, a by-reference Variant of no base type.
inline bool IsNullValue(const Variant& V) {
  return V.IsEmpty() || V.IsNull();
}
inline bool IsObjectMarker(const Variant& V) {
  return V.VType() == varByRef;
}
inline Variant ObjectMarker(TSharedObject* Obj) {
  Variant V;
  Obj->ToVariant(V);
  return V;
}
inline bool IsByteArray(const Variant& V) {
  return V.VType() == (varArray | varByte);
}

// A field fetched into the record (not calculated by the application).
inline bool IsDataField(const TFieldDesc* Field) {
  return Field->FieldDescKind() == fdkData;
}

} // namespace renovo
