// net/CRDECUtil.cpp - byte routines of the crypto code, and the processor
// extension detection.
#include "net/CRDECUtil.h"

#include "net/CRDECUtilPrivate.h"

#include <atomic>
#include <bit>
#if RENOVO_CRYPTO_X86
#include <cpuid.h>
#endif

namespace renovo {

uint32_t RotateLeft32(uint32_t Value, int Shift) {
  return std::rotl(Value, Shift & 31);
}

uint32_t ReverseNibbleBits(uint32_t Value) {
  return ((Value & 1) << 3) | ((Value & 2) << 1) | ((Value & 4) >> 1) | ((Value & 8) >> 3);
}

uint32_t ByteSwap32(uint32_t Value) {
  return __builtin_bswap32(Value);
}

uint64_t ByteSwap64(uint64_t Value) {
  return __builtin_bswap64(Value);
}

void ByteSwapBuffer32(const void* Source, void* Dest, int Count) {
  const auto* S = static_cast<const uint8_t*>(Source);
  auto* D = static_cast<uint8_t*>(Dest);
  for (int I = 0; I < Count; ++I)
    StoreLE32(D + 4 * I, __builtin_bswap32(LoadLE32(S + 4 * I)));
}

void ByteSwapBuffer64(const void* Source, void* Dest, int Count) {
  const auto* S = static_cast<const uint8_t*>(Source);
  auto* D = static_cast<uint8_t*>(Dest);
  for (int I = 0; I < Count; ++I) {
    uint64_t V;
    std::memcpy(&V, S + 8 * I, 8);
    V = __builtin_bswap64(V);
    std::memcpy(D + 8 * I, &V, 8);
  }
}

void XorBuffers(uint8_t* Dest, int WordIndex, const uint8_t* Source, int Count) {
  uint8_t* D = Dest + 4 * static_cast<ptrdiff_t>(WordIndex);
  for (int I = 0; I < Count; ++I)
    D[I] ^= Source[I];
}

uint32_t LcgXorFill(uint32_t Register, uint8_t* Buffer, int Count) {
  if (!Buffer || Count <= 0)
    return Register;
  for (int I = 0; I < Count; ++I) {
    Register = (Register ^ Buffer[I]) * 134775813u + 1u;
    Buffer[I] = static_cast<uint8_t>(Register >> 24);
  }
  return Register;
}

int CompareByteBuffers(const uint8_t* A, const uint8_t* B, int Count) {
  for (int I = 0; I < Count; ++I)
    if (A[I] != B[I])
      return int(A[I]) - int(B[I]);
  return 0;
}

void PutUInt32BE(uint32_t Value, uint8_t* Buffer, int Offset) {
  StoreBE32(Buffer + Offset, Value);
}

void IncrementCounter(uint8_t* Block, int Size) {
  for (int I = Size - 1; I >= 1; --I)
    if (++Block[I] != 0)
      return;
}

void IncrementCounter32(uint8_t* Block) {
  StoreBE32(Block + 12, LoadBE32(Block + 12) + 1);
}

// ---------------------------------------------------------------------------
// Processor extensions

static unsigned DetectExtensions() {
  unsigned Found = 0;
#if RENOVO_CRYPTO_X86
  unsigned A, B, C, D;
  if (!__get_cpuid(1, &A, &B, &C, &D))
    return 0;
  const bool Sse41 = C & (1u << 19);
  const bool Ssse3 = C & (1u << 9);
  if ((C & (1u << 25)) && Sse41)
    Found |= 1u << ceAes;
  // AVX needs the system to save the vector registers on a task switch
  // (OSXSAVE, then XCR0 bits 1 and 2).
  if ((C & (1u << 28)) && (C & (1u << 27))) {
    unsigned Lo, Hi;
    __asm__("xgetbv" : "=a"(Lo), "=d"(Hi) : "c"(0));
    (void)Hi;
    if ((Lo & 6u) == 6u)
      Found |= 1u << ceAvx;
  }
  if (__get_cpuid_count(7, 0, &A, &B, &C, &D)) {
    if ((B & (1u << 29)) && Sse41 && Ssse3)
      Found |= 1u << ceSha;
    if (B & (1u << 8))
      Found |= 1u << ceBmi2;
  }
#endif
  return Found;
}

static unsigned DetectedExtensions() {
  static const unsigned Found = DetectExtensions();
  return Found;
}

static std::atomic<TCpuExtensions> EnabledExtensions{AllCpuExtensions};

bool CpuHasExtension(TCpuExtension Extension) {
  return DetectedExtensions() & CpuExtensionBit(Extension);
}

bool UseCpuExtension(TCpuExtension Extension) {
  return EnabledExtensions.load(std::memory_order_relaxed) & DetectedExtensions() &
         CpuExtensionBit(Extension);
}

TCpuExtensions SetEnabledCpuExtensions(TCpuExtensions Enabled) {
  return EnabledExtensions.exchange(Enabled);
}

} // namespace renovo
