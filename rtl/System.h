// rtl/System.h - the root of the runtime: TObject with class descriptors for
// class references, sets over enumerations, interlocked counters.
#pragma once

#include "platform/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace renovo {

class TObject;
class TComponent;

// Raises EAssertionFailed (rtl/SysUtils.h, RENOVO_ASSERT) for a failed
// consistency check.
[[noreturn]] void AssertionFailed(const char* Text, const char* File, int Line);
struct TClassDesc;

// The line break the runtime writes (string lists, messages): CR LF, as the
// stored texts and SQL of this system were written. Readers accept CR, LF and
// CR LF alike.
inline constexpr StringView sLineBreak = u"\r\n";

// A class reference: a pointer to the class's descriptor. Exact-class tests
// compare descriptors.
using TClass = const TClassDesc*;

// What the runtime knows of a class: name, parent, and how to create an
// instance through the reference (nullptr for abstract classes and classes
// that need constructor arguments).
struct TClassDesc {
  const char16_t* Name;
  TClass Parent;
  TObject* (*Factory)();                              // classes created with no arguments
  TComponent* (*ComponentFactory)(TComponent* Owner); // components created with an owner

  String ClassName() const { return Name; }
  TClass ClassParent() const { return Parent; }
  // True for this class and every class derived from Ancestor.
  bool InheritsFrom(TClass Ancestor) const;
  // A new instance; raises EAbstractError when the class has no factory.
  TObject* Create() const;
  TComponent* CreateComponent(TComponent* Owner) const;
};

// Declares the class descriptor of Cls inside its class body. Pair it with
// RENOVO_CLASS_IMPL (or a creatable form) in the class's .cpp file. A class
// without it reports the descriptor of its nearest ancestor that has one.
#define RENOVO_CLASS(Cls)                                                                          \
public:                                                                                            \
  static const ::renovo::TClassDesc ClassDesc;                                                     \
  static ::renovo::TClass StaticClass() {                                                          \
    return &ClassDesc;                                                                             \
  }                                                                                                \
  ::renovo::TClass ClassType() const override;                                                     \
                                                                                                   \
private:

#define RENOVO_CLASS_IMPL_WITH(Cls, Parent, Factory, ComponentFactory)                             \
  const ::renovo::TClassDesc Cls::ClassDesc = {u"" #Cls, &Parent::ClassDesc, Factory,              \
                                               ComponentFactory};                                  \
  ::renovo::TClass Cls::ClassType() const {                                                        \
    return &ClassDesc;                                                                             \
  }

// A class that is not created through its reference (abstract, or needs arguments).
#define RENOVO_CLASS_IMPL(Cls, Parent) RENOVO_CLASS_IMPL_WITH(Cls, Parent, nullptr, nullptr)
// A class created through its reference with its default constructor.
#define RENOVO_CLASS_IMPL_CREATABLE(Cls, Parent)                                                   \
  RENOVO_CLASS_IMPL_WITH(                                                                          \
      Cls, Parent, []() -> ::renovo::TObject* { return new Cls(); }, nullptr)
// A component created through its reference with its owner.
#define RENOVO_COMPONENT_IMPL(Cls, Parent)                                                         \
  RENOVO_CLASS_IMPL_WITH(                                                                          \
      Cls, Parent, nullptr,                                                                        \
      [](::renovo::TComponent* Owner) -> ::renovo::TComponent* { return new Cls(Owner); })

// The root of every class. Copying is allowed here (values and exceptions
// derive from it); classes that own resources delete their copy operations.
//
// Freeing runs in two steps. BeforeDestruction is the teardown: it runs while
// the object is still whole, so overrides are reached, and it may call user
// code (notifications, events, closing) and raise. The destructors then only
// release: they never raise and never call user code. Free runs both steps;
// owners free what they own with Free, and TObjectPtr frees through it.
// Deleting an object alone skips its teardown: that is for objects nobody
// else points at (a class without a teardown, or one never linked to others).
class TObject {
public:
  static const TClassDesc ClassDesc;
  static TClass StaticClass() { return &ClassDesc; }

  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject();

  virtual TClass ClassType() const;
  String ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(TClass Ancestor) const { return ClassType()->InheritsFrom(Ancestor); }

  // Frees this object, created with new: BeforeDestruction, then delete. The
  // object is deleted even when its teardown raises; the error then goes on
  // to the caller. A Free called again while the teardown runs (from a
  // handler it reached) does nothing: the first one deletes the object.
  void Free();
  // True from the start of Free's teardown.
  bool Freeing() const { return FFreeing; }

protected:
  // The teardown that needs the whole object. An override calls the
  // inherited one (last, unless it says otherwise) and completes its own
  // unlinking even when a step raises, so that the object can be deleted:
  // it runs every step, then raises the first error (TFirstError).
  virtual void BeforeDestruction();

private:
  bool FFreeing = false;
};

// Frees Obj when it is not nullptr, after setting the pointer to nullptr, so
// that nothing the teardown reaches finds the object through it.
template <typename T>
void FreeAndNil(T*& Obj) {
  T* Old = Obj;
  Obj = nullptr;
  if (Old)
    Old->Free();
}

// Frees through Free where no caller can take an error (a holder going out
// of scope, an owner's destructor): the error of the teardown goes to the
// application's exception hook (HandleApplicationException), the object is
// deleted all the same. Nothing for nullptr.
struct TObjectDeleter {
  void operator()(TObject* Obj) const noexcept;
};

// An owning pointer to an object with a teardown.
template <typename T>
using TObjectPtr = std::unique_ptr<T, TObjectDeleter>;

template <typename T, typename... TArgs>
TObjectPtr<T> MakeObject(TArgs&&... Args) {
  return TObjectPtr<T>(new T(std::forward<TArgs>(Args)...));
}

// Casts Obj to T when its class is T or derived from it, else nullptr.
template <typename T>
T* ObjectAs(TObject* Obj) {
  return dynamic_cast<T*>(Obj);
}

// A set over an unscoped enumeration whose members lie in 0..N-1.
template <typename E, size_t N = 64>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet is a set of enumeration members");
  static constexpr size_t Words = (N + 63) / 64;

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Items) {
    for (E Item : Items)
      Include(Item);
  }

  constexpr bool Contains(E Item) const {
    const size_t I = Index(Item);
    return (FBits[I / 64] >> (I % 64)) & 1u;
  }
  constexpr TSet& Include(E Item) {
    const size_t I = Index(Item);
    FBits[I / 64] |= uint64_t(1) << (I % 64);
    return *this;
  }
  constexpr TSet& Exclude(E Item) {
    const size_t I = Index(Item);
    FBits[I / 64] &= ~(uint64_t(1) << (I % 64));
    return *this;
  }
  constexpr bool Empty() const {
    for (uint64_t W : FBits)
      if (W)
        return false;
    return true;
  }

  constexpr TSet operator+(const TSet& O) const {
    TSet R;
    for (size_t I = 0; I < Words; ++I)
      R.FBits[I] = FBits[I] | O.FBits[I];
    return R;
  }
  constexpr TSet operator-(const TSet& O) const {
    TSet R;
    for (size_t I = 0; I < Words; ++I)
      R.FBits[I] = FBits[I] & ~O.FBits[I];
    return R;
  }
  constexpr TSet operator*(const TSet& O) const {
    TSet R;
    for (size_t I = 0; I < Words; ++I)
      R.FBits[I] = FBits[I] & O.FBits[I];
    return R;
  }
  constexpr TSet& operator+=(const TSet& O) { return *this = *this + O; }
  constexpr TSet& operator-=(const TSet& O) { return *this = *this - O; }
  constexpr TSet& operator*=(const TSet& O) { return *this = *this * O; }
  constexpr bool operator==(const TSet& O) const = default;
  // True when every member of this set is in O.
  constexpr bool SubsetOf(const TSet& O) const { return (*this - O).Empty(); }

private:
  // A member outside 0..N-1 is a programming error: EAssertionFailed where
  // assertions are on. Without them it is mapped onto the last member rather
  // than written past the bits.
  static constexpr size_t Index(E Item) {
    const auto I = static_cast<size_t>(static_cast<std::underlying_type_t<E>>(Item));
#if RENOVO_ASSERTIONS
    if (I >= N)
      AssertionFailed("set member out of range", __FILE__, __LINE__);
#endif
    return I < N ? I : N - 1;
  }
  std::array<uint64_t, Words> FBits{};
};

// Interlocked counters for values shared between threads.
inline int32_t InterlockedIncrement(int32_t& Value) {
  return std::atomic_ref<int32_t>(Value).fetch_add(1) + 1;
}
inline int32_t InterlockedDecrement(int32_t& Value) {
  return std::atomic_ref<int32_t>(Value).fetch_sub(1) - 1;
}
inline int32_t InterlockedExchange(int32_t& Target, int32_t Value) {
  return std::atomic_ref<int32_t>(Target).exchange(Value);
}

} // namespace renovo
