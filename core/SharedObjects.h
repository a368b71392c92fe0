// core/SharedObjects.h - values shared by reference counting: the base of
// blobs, Variant values and the providers' value objects that record buffers
// hold by handle, and the holder that counts them outside record memory.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <utility>

namespace renovo {

// A value shared between owners by a plain (not atomic) reference count: the
// object belongs to the thread that owns its record set. It starts with one
// reference; the last Release destroys it. Create it with new and never delete
// it: release it. Record buffers keep its handle (GCHandle) in a slot of
// sizeof(void*) bytes and count by hand; code outside record memory holds it
// in a TSharedRef.
class TSharedObject : public TObject {
  RENOVO_CLASS(TSharedObject)
public:
  TSharedObject() = default;
  TSharedObject(const TSharedObject&) = delete;
  TSharedObject& operator=(const TSharedObject&) = delete;

  int RefCount() const { return FRefCount; }
  void AddRef() { ++FRefCount; }
  // Drops one reference; the last one frees the handle and destroys the
  // object. A count already at 0 or below (a double release) fails an
  // assertion "<ClassName>.Free RefCount = <count>" and destroys nothing.
  void Release();
  void Free() { Release(); }

  // Server resources of descendants (locators, cursors) are let go here when
  // the connection goes away; nothing in the base.
  virtual void Disconnect();

  // The handle under which record buffers hold the object, made on the first
  // call and the same afterwards. GetGCHandleTarget (core/MemUtils.h) turns a
  // handle back into the object.
  void* GCHandle();
  void* GetGCHandle() { return GCHandle(); }

  // A by-reference Variant of no base type ($4000) holding the object. It
  // carries no reference.
  void ToVariant(Variant& Value);
  // The object of such a Variant; nullptr for Null and Unassigned. Any other
  // Variant kind fails an assertion; a pointer to another class raises
  // EInvalidCast SInvalidClassTypecast.
  static TSharedObject* FromVariant(const Variant& Source);

  // Raises EInvalidOperation SInvalidSharedObject when the count is 0 or below: the
  // object was destroyed or never counted.
  void CheckValid() const;

protected:
  // Sets the count to 0 so that a later release of a stale pointer is
  // recognised while the memory is still there.
  ~TSharedObject() override;

  // Changed by AddRef and Release only, but for a descendant that must.
  int32_t FRefCount = 1;

private:
  void* FGCHandle = nullptr;
};

// Releases Obj when it is given.
inline void ReleaseShared(TSharedObject* Obj) {
  if (Obj)
    Obj->Release();
}

// The object behind a dtVariant field value.
class TVariantObject : public TSharedObject {
  RENOVO_CLASS(TVariantObject)
public:
  TVariantObject() = default;

  const Variant& Value() const { return FValue; }
  void SetValue(const Variant& V) { FValue = V; }

protected:
  ~TVariantObject() override;

private:
  Variant FValue;
};

// Holds one reference to a shared object outside record memory: releases it
// when the holder goes, adds one when the holder is copied.
template <typename T>
class TSharedRef {
public:
  TSharedRef() = default;
  // Takes over a reference the caller already has (that of new, for one).
  explicit TSharedRef(T* Obj) : FObj(Obj) {}
  // Adds a reference of its own to Obj.
  static TSharedRef Share(T* Obj) {
    if (Obj)
      Obj->AddRef();
    return TSharedRef(Obj);
  }
  TSharedRef(const TSharedRef& Other) : FObj(Other.FObj) {
    if (FObj)
      FObj->AddRef();
  }
  TSharedRef(TSharedRef&& Other) noexcept : FObj(std::exchange(Other.FObj, nullptr)) {}
  TSharedRef& operator=(TSharedRef Other) noexcept {
    std::swap(FObj, Other.FObj);
    return *this;
  }
  ~TSharedRef() { ReleaseShared(FObj); }

  T* Get() const { return FObj; }
  T* operator->() const { return FObj; }
  T& operator*() const { return *FObj; }
  explicit operator bool() const { return FObj != nullptr; }
  // Gives the reference to the caller; the holder is empty afterwards.
  T* Detach() { return std::exchange(FObj, nullptr); }

private:
  T* FObj = nullptr;
};

} // namespace renovo
