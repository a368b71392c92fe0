// tests/typemap/ConverterTestOut.h - a converter destination for the tests:
// 80 bytes filled with 0x5A, read back as a value or as text, and asked
// whether a refused conversion left it alone.
#pragma once

#include <cstdint>
#include <cstring>

namespace renovo {

struct TOut {
  alignas(16) uint8_t Bytes[80];
  TOut() { std::memset(Bytes, 0x5A, sizeof Bytes); }
  template <class T>
  T As() const {
    T V;
    std::memcpy(&V, Bytes, sizeof V);
    return V;
  }
  bool Untouched() const {
    for (uint8_t B : Bytes)
      if (B != 0x5A)
        return false;
    return true;
  }
  const char* Text() const { return reinterpret_cast<const char*>(Bytes); }
};

} // namespace renovo
