// core/SharedObjects.cpp - reference counts, handles and the Variant form of
// shared objects.
#include "core/SharedObjects.h"

#include "core/CRConsts.h"
#include "core/MemUtils.h"
#include "rtl/ResStr.h"

#include <string>

namespace renovo {

RENOVO_CLASS_IMPL(TSharedObject, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TVariantObject, TSharedObject)

TSharedObject::~TSharedObject() {
  FRefCount = 0;
}

void TSharedObject::Release() {
  if (FRefCount <= 0) {
#if RENOVO_ASSERTIONS
    const std::string Text =
        StringToUtf8(ClassName()) + ".Free RefCount = " + std::to_string(FRefCount);
    AssertionFailed(Text.c_str(), __FILE__, __LINE__);
#endif
    return;
  }
  if (FRefCount > 1) {
    --FRefCount;
    return;
  }
  if (FGCHandle)
    FreeGCHandle(FGCHandle);
  delete this;
}

void TSharedObject::Disconnect() {}

void* TSharedObject::GCHandle() {
  if (!FGCHandle)
    FGCHandle = AllocGCHandle(static_cast<TObject*>(this));
  return FGCHandle;
}

void TSharedObject::ToVariant(Variant& Value) {
  // Stored as a TObject pointer so that FromVariant can test its class.
  Value = Variant::ByRef(varEmpty, static_cast<TObject*>(this));
}

TSharedObject* TSharedObject::FromVariant(const Variant& Source) {
  if (Source.IsNull() || Source.IsEmpty())
    return nullptr;
  RENOVO_ASSERT(Source.VType() == varByRef);
  if (Source.VType() != varByRef)
    return nullptr;
  auto* Obj = static_cast<TObject*>(Source.RefPointer());
  if (!Obj)
    return nullptr;
  auto* Shared = dynamic_cast<TSharedObject*>(Obj);
  if (!Shared)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  return Shared;
}

void TSharedObject::CheckValid() const {
  if (FRefCount <= 0)
    throw EInvalidOperation(LoadResString(SInvalidSharedObject));
}

TVariantObject::~TVariantObject() = default;

} // namespace renovo
