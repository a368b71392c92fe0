// net/CRDECUtilPrivate.h - helpers shared by the cipher and hash code of net/:
// unaligned big- and little-endian loads and stores, and which instruction-set
// extensions (AES, SHA) the processor offers to them.
#pragma once

#include <cstdint>
#include <cstring>

// The AES and SHA instruction paths exist only on x86 processors; elsewhere
// the portable code alone is built.
#if defined(__x86_64__) || defined(__i386__)
#define RENOVO_CRYPTO_X86 1
#else
#define RENOVO_CRYPTO_X86 0
#endif

namespace renovo {

inline uint32_t LoadLE32(const uint8_t* P) {
  uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}
inline void StoreLE32(uint8_t* P, uint32_t V) {
  std::memcpy(P, &V, 4);
}
inline uint32_t LoadBE32(const uint8_t* P) {
  return __builtin_bswap32(LoadLE32(P));
}
inline void StoreBE32(uint8_t* P, uint32_t V) {
  StoreLE32(P, __builtin_bswap32(V));
}
inline uint64_t LoadBE64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return __builtin_bswap64(V);
}
inline void StoreBE64(uint8_t* P, uint64_t V) {
  V = __builtin_bswap64(V);
  std::memcpy(P, &V, 8);
}

// Extensions the cipher and hash code can use when the processor has them.
enum TCpuExtension : uint8_t {
  ceAes,  // AES-NI with SSE4.1
  ceSha,  // SHA-1 and SHA-256 instructions with SSE4.1 and SSSE3
  ceBmi2, // BMI2 (rotates that leave their source alone)
  ceAvx,  // AVX's three-operand vector forms, with the system saving their registers
};

// A set of extensions: bit (1 << Extension) for each member.
using TCpuExtensions = unsigned;
constexpr TCpuExtensions AllCpuExtensions = ~0u;
constexpr TCpuExtensions CpuExtensionBit(TCpuExtension Extension) {
  return 1u << Extension;
}

// Whether the processor reports Extension (detected once with cpuid).
bool CpuHasExtension(TCpuExtension Extension);
// Whether the crypto code uses Extension now: present and not switched off.
bool UseCpuExtension(TCpuExtension Extension);
// Limits the extensions the crypto code uses to Enabled (of those present) for
// the whole process, so that tests can run every code path, the portable one
// included, on machines that have the extensions. Returns the previous set.
TCpuExtensions SetEnabledCpuExtensions(TCpuExtensions Enabled);

} // namespace renovo
