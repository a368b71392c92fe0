// rtl/ShortCopy.h - copies of the few bytes most values hold, inline and
// without a library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace renovo {

// Copies N bytes between buffers that do not overlap. Up to 64 bytes go in
// moves of 16, 8 or 4 bytes, the last one overlapping the one before (no
// byte beyond N is read or written); longer runs go to memcpy.
inline void CopyShortBytes(void* To, const void* From, size_t N) {
  auto* D = static_cast<uint8_t*>(To);
  const auto* S = static_cast<const uint8_t*>(From);
  if (N >= 16) {
    if (N > 64) {
      std::memcpy(D, S, N);
      return;
    }
    for (size_t I = 0; I + 16 < N; I += 16)
      std::memcpy(D + I, S + I, 16);
    std::memcpy(D + N - 16, S + N - 16, 16);
  } else if (N >= 8) {
    std::memcpy(D, S, 8);
    std::memcpy(D + N - 8, S + N - 8, 8);
  } else if (N >= 4) {
    std::memcpy(D, S, 4);
    std::memcpy(D + N - 4, S + N - 4, 4);
  } else {
    for (size_t I = 0; I < N; ++I)
      D[I] = S[I];
  }
}

} // namespace renovo
