// rtl/System.h - the root of the runtime: TObject with class descriptors for
// class references, sets over enumerations, interlocked counters.
#pragma once

#include "platform/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace renovo {

class TObject;
class TComponent;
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
  // (Defined in SysUtils.cpp with the exceptions, which stand above System.)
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
};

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
  static constexpr size_t Index(E Item) {
    const auto I = static_cast<size_t>(static_cast<std::underlying_type_t<E>>(Item));
    return I < N ? I : N - 1; // out-of-range members are a programming error; keep memory safe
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
