// tests/oracle/client/OraValueTestUtils.h - value bytes as hexadecimal text
// for the value-type suites.
#pragma once

#include "platform/Types.h"

#include <string>

namespace renovo {

// "C1 02": upper-case hexadecimal bytes separated by blanks.
inline std::string Hex(const TBytes& B) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (uint8_t C : B) {
    if (!S.empty())
      S += ' ';
    S += D[C >> 4];
    S += D[C & 15];
  }
  return S;
}

inline TBytes FromHex(const std::string& S) {
  TBytes B;
  for (size_t I = 0; I < S.size(); I += 3)
    B.push_back(static_cast<uint8_t>(std::stoi(S.substr(I, 2), nullptr, 16)));
  return B;
}

} // namespace renovo
