// rtl/TypInfo.cpp - enumeration and set names.
#include "rtl/TypInfo.h"

#include "rtl/RtlConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EPropertyConvertError, Exception)

// Sets are 64 bits wide as text: members past the 64th cannot be written.
static int LastSetValue(PTypeInfo Info) {
  return Info->MaxValue - Info->MinValue < 64 ? Info->MaxValue : Info->MinValue + 63;
}

String GetEnumName(PTypeInfo Info, int Value) {
  if (Value < Info->MinValue || Value > Info->MaxValue)
    return String();
  return Info->Names[Value - Info->MinValue];
}

int GetEnumValue(PTypeInfo Info, StringView Name) {
  for (int V = Info->MinValue; V <= Info->MaxValue; ++V)
    if (SameText(Info->Names[V - Info->MinValue], Name))
      return V;
  return -1;
}

String SetToString(PTypeInfo Info, uint64_t Bits, bool Brackets) {
  String R;
  for (int V = Info->MinValue; V <= LastSetValue(Info); ++V) {
    if (!((Bits >> (V - Info->MinValue)) & 1u))
      continue;
    if (!R.empty())
      R += u',';
    R += Info->Names[V - Info->MinValue];
  }
  return Brackets ? u"[" + R + u"]" : R;
}

uint64_t StringToSet(PTypeInfo Info, StringView Value) {
  String Text = Trim(Value);
  StringView S = Text;
  if (!S.empty() && S.front() == u'[')
    S.remove_prefix(1);
  if (!S.empty() && S.back() == u']')
    S.remove_suffix(1);
  uint64_t Bits = 0;
  while (!S.empty()) {
    const size_t Comma = S.find(u',');
    const String Name = Trim(S.substr(0, Comma));
    S = Comma == StringView::npos ? StringView() : S.substr(Comma + 1);
    if (Name.empty())
      continue;
    const int V = GetEnumValue(Info, Name);
    if (V < 0 || V > LastSetValue(Info))
      throw EPropertyConvertError(FormatRes(SInvalidPropertyElement, {Name}));
    Bits |= uint64_t(1) << (V - Info->MinValue);
  }
  return Bits;
}

} // namespace renovo
