// rtl/TypInfo.h - names of enumeration members at run time: the member
// name of a value, the value of a name, and sets as text.
#pragma once

#include "rtl/SysUtils.h"

#include <iterator>

namespace renovo {

// What the runtime knows of an enumeration: its type name and the names of
// its members in value order, the first one having the value MinValue.
struct TEnumInfo {
  const char16_t* Name;
  const char16_t* const* Names;
  int MinValue;
  int MaxValue;

  String TypeName() const { return Name; }
};
using PTypeInfo = const TEnumInfo*;

// The info of an enumeration whose members run from 0 in the order of Names.
template <size_t N>
constexpr TEnumInfo MakeEnumInfo(const char16_t* TypeName, const char16_t* const (&Names)[N]) {
  return TEnumInfo{TypeName, Names, 0, static_cast<int>(N) - 1};
}

// The member name of Value; empty for a value outside the enumeration.
String GetEnumName(PTypeInfo Info, int Value);
// The value of the member named Name (ASCII letter case aside); -1 when no
// member has that name.
int GetEnumValue(PTypeInfo Info, StringView Name);

// A set of members as their names joined by ",", in value order, between "["
// and "]" when Brackets. Bit I of Bits stands for the value MinValue + I.
String SetToString(PTypeInfo Info, uint64_t Bits, bool Brackets = false);
// The bits of a set written as member names separated by "," (blanks around
// names and enclosing brackets allowed). An unknown name raises
// EPropertyConvertError SInvalidPropertyElement.
uint64_t StringToSet(PTypeInfo Info, StringView Value);

// The same for a TSet over the enumeration (members from MinValue on).
template <typename E, size_t N>
String SetToString(PTypeInfo Info, const TSet<E, N>& Set, bool Brackets = false) {
  uint64_t Bits = 0;
  for (int V = Info->MinValue; V <= Info->MaxValue && V - Info->MinValue < 64; ++V)
    if (Set.Contains(static_cast<E>(V)))
      Bits |= uint64_t(1) << (V - Info->MinValue);
  return SetToString(Info, Bits, Brackets);
}
template <typename E, size_t N>
void StringToSet(PTypeInfo Info, StringView Value, TSet<E, N>& Set) {
  const uint64_t Bits = StringToSet(Info, Value);
  Set = TSet<E, N>();
  for (int I = 0; I < 64; ++I)
    if ((Bits >> I) & 1u)
      Set.Include(static_cast<E>(Info->MinValue + I));
}

RENOVO_DECLARE_EXCEPTION(EPropertyConvertError, Exception)

} // namespace renovo
