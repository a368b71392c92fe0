// platform/Locale.cpp - locale comparison and case mapping.
#include "platform/Locale.h"

namespace renovo {

static Char FoldUpper(Char C) {
  if (C >= u'a' && C <= u'z')
    return static_cast<Char>(C - 32);
  return C;
}

static Char FoldLower(Char C) {
  if (C >= u'A' && C <= u'Z')
    return static_cast<Char>(C + 32);
  return C;
}

int LocaleCompare(StringView A, StringView B, bool IgnoreCase) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    Char X = IgnoreCase ? FoldUpper(A[I]) : A[I];
    Char Y = IgnoreCase ? FoldUpper(B[I]) : B[I];
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

String LocaleUpperCase(StringView Text) {
  String Out(Text);
  for (Char& C : Out)
    C = FoldUpper(C);
  return Out;
}

String LocaleLowerCase(StringView Text) {
  String Out(Text);
  for (Char& C : Out)
    C = FoldLower(C);
  return Out;
}

} // namespace renovo
