// net/CRCipher.cpp - Blowfish, AES, DES, Triple DES, CAST-128 and RC4.
//
// Every cipher is the published algorithm; the S-box tables of AES and DES are
// derived at compile time from their definitions, the Blowfish and CAST-128
// tables are data (net/CRCipherTables.cpp).
//
// AES keeps its round keys as bytes in FIPS 197 order (each 32-bit word of the
// schedule read little-endian), so the portable T-table code and the AES-NI
// code share one schedule: encryption round keys in the first 240 bytes,
// decryption round keys (InvMixColumns applied to the inner rounds: the
// equivalent inverse cipher) in the second 240. The AES-NI paths are compiled
// with a target attribute, chosen at run time when cpuid reports the
// instructions, and process eight blocks at once where the mode allows it
// (ECB, CBC decryption, counter modes).
#include "net/CRCipher.h"

#include "net/CRCipherPrivate.h"
#include "net/CRDECUtil.h"
#include "net/CRDECUtilPrivate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if RENOVO_CRYPTO_X86
#include <immintrin.h>
#endif

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCipher_Blowfish, TSymmetricAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(TCipher_Rijndael, TSymmetricAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(TCipher_1DES, TSymmetricAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(TCipher_3DES, TCipher_1DES)
RENOVO_CLASS_IMPL_CREATABLE(TCipher_Cast128, TSymmetricAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(TCipher_RC4, TSymmetricAlgorithm)

// ===========================================================================
// Blowfish: words 0-1023 the four S-boxes, words 1024-1041 P1 .. P18.

static constexpr int BlowfishP = 1024;

static inline uint32_t BlowfishF(const uint32_t* S, uint32_t X) {
  return ((S[X >> 24] + S[256 + ((X >> 16) & 0xFF)]) ^ S[512 + ((X >> 8) & 0xFF)]) +
         S[768 + (X & 0xFF)];
}

static void BlowfishEncryptWords(const uint32_t* S, uint32_t& Left, uint32_t& Right) {
  const uint32_t* P = S + BlowfishP;
  uint32_t L = Left, R = Right;
  for (int I = 0; I < 16; I += 2) {
    L ^= P[I];
    R ^= BlowfishF(S, L);
    R ^= P[I + 1];
    L ^= BlowfishF(S, R);
  }
  Left = R ^ P[17];
  Right = L ^ P[16];
}

static void BlowfishDecryptWords(const uint32_t* S, uint32_t& Left, uint32_t& Right) {
  const uint32_t* P = S + BlowfishP;
  uint32_t L = Left, R = Right;
  for (int I = 17; I > 1; I -= 2) {
    L ^= P[I];
    R ^= BlowfishF(S, L);
    R ^= P[I - 1];
    L ^= BlowfishF(S, R);
  }
  Left = R ^ P[0];
  Right = L ^ P[1];
}

TCipher_Blowfish::TCipher_Blowfish() : TSymmetricAlgorithm({8, 4168, {32, 448, 8}}) {}
TCipher_Blowfish::~TCipher_Blowfish() = default;

void TCipher_Blowfish::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  uint32_t* S = User();
  std::memcpy(S, BlowfishInitS, sizeof(BlowfishInitS));
  uint32_t* P = S + BlowfishP;
  size_t K = 0;
  for (int I = 0; I < 18; ++I) {
    uint32_t Word = 0;
    for (int B = 0; B < 4; ++B) {
      Word = (Word << 8) | Key[K];
      K = (K + 1) % Key.size();
    }
    P[I] = BlowfishInitP[I] ^ Word;
  }
  uint32_t L = 0, R = 0;
  for (int I = 0; I < 18; I += 2) {
    BlowfishEncryptWords(S, L, R);
    P[I] = L;
    P[I + 1] = R;
  }
  for (int I = 0; I < 1024; I += 2) {
    BlowfishEncryptWords(S, L, R);
    S[I] = L;
    S[I + 1] = R;
  }
  L = R = 0;
  InitVector(IV);
}

void TCipher_Blowfish::EncodeBlock(uint8_t* Block, int) {
  uint32_t L = LoadBE32(Block), R = LoadBE32(Block + 4);
  BlowfishEncryptWords(User(), L, R);
  StoreBE32(Block, L);
  StoreBE32(Block + 4, R);
}

void TCipher_Blowfish::DecodeBlock(uint8_t* Block, int) {
  uint32_t L = LoadBE32(Block), R = LoadBE32(Block + 4);
  BlowfishDecryptWords(User(), L, R);
  StoreBE32(Block, L);
  StoreBE32(Block + 4, R);
}

// ===========================================================================
// AES

namespace {

constexpr uint8_t GfMul(uint8_t A, uint8_t B) {
  uint8_t R = 0;
  while (B) {
    if (B & 1)
      R ^= A;
    A = static_cast<uint8_t>((A << 1) ^ ((A & 0x80) ? 0x1B : 0));
    B >>= 1;
  }
  return R;
}

struct TAesTables {
  uint8_t SBox[256];
  uint8_t InvSBox[256];
  // Column of SubBytes + MixColumns for a byte in row k (little-endian words).
  uint32_t Te[4][256];
  // Column of InvSubBytes + InvMixColumns for a byte in row k.
  uint32_t Td[4][256];
};

constexpr TAesTables MakeAesTables() {
  TAesTables T{};
  for (int X = 0; X < 256; ++X) {
    // The multiplicative inverse is X^254; 0 maps to 0.
    uint8_t Inv = 1, Base = static_cast<uint8_t>(X);
    for (int E = 254; E; E >>= 1) {
      if (E & 1)
        Inv = GfMul(Inv, Base);
      Base = GfMul(Base, Base);
    }
    if (X == 0)
      Inv = 0;
    uint8_t S = Inv;
    for (int R = 1; R <= 4; ++R)
      S ^= static_cast<uint8_t>((Inv << R) | (Inv >> (8 - R)));
    S ^= 0x63;
    T.SBox[X] = S;
    T.InvSBox[S] = static_cast<uint8_t>(X);
  }
  for (int X = 0; X < 256; ++X) {
    const uint8_t S = T.SBox[X];
    const uint32_t E =
        uint32_t(GfMul(S, 2)) | uint32_t(S) << 8 | uint32_t(S) << 16 | uint32_t(GfMul(S, 3)) << 24;
    const uint8_t Y = T.InvSBox[X];
    const uint32_t D = uint32_t(GfMul(Y, 14)) | uint32_t(GfMul(Y, 9)) << 8 |
                       uint32_t(GfMul(Y, 13)) << 16 | uint32_t(GfMul(Y, 11)) << 24;
    for (int K = 0; K < 4; ++K) {
      T.Te[K][X] = K ? (E << (8 * K)) | (E >> (32 - 8 * K)) : E;
      T.Td[K][X] = K ? (D << (8 * K)) | (D >> (32 - 8 * K)) : D;
    }
  }
  return T;
}

constexpr TAesTables Aes = MakeAesTables();

} // namespace

static constexpr int AesDecryptKeys = 60; // word offset of the decryption round keys

static inline uint32_t AesSubWord(uint32_t W) {
  return uint32_t(Aes.SBox[W & 0xFF]) | uint32_t(Aes.SBox[(W >> 8) & 0xFF]) << 8 |
         uint32_t(Aes.SBox[(W >> 16) & 0xFF]) << 16 | uint32_t(Aes.SBox[W >> 24]) << 24;
}

static inline uint32_t AesInvMixColumn(uint32_t W) {
  return Aes.Td[0][Aes.SBox[W & 0xFF]] ^ Aes.Td[1][Aes.SBox[(W >> 8) & 0xFF]] ^
         Aes.Td[2][Aes.SBox[(W >> 16) & 0xFF]] ^ Aes.Td[3][Aes.SBox[W >> 24]];
}

static void AesEncryptPortable(const uint32_t* W, int Rounds, uint8_t* Block) {
  uint32_t S0 = LoadLE32(Block) ^ W[0], S1 = LoadLE32(Block + 4) ^ W[1],
           S2 = LoadLE32(Block + 8) ^ W[2], S3 = LoadLE32(Block + 12) ^ W[3];
  const auto& T = Aes.Te;
  for (int R = 1; R < Rounds; ++R) {
    const uint32_t* K = W + 4 * R;
    const uint32_t T0 =
        T[0][S0 & 0xFF] ^ T[1][(S1 >> 8) & 0xFF] ^ T[2][(S2 >> 16) & 0xFF] ^ T[3][S3 >> 24] ^ K[0];
    const uint32_t T1 =
        T[0][S1 & 0xFF] ^ T[1][(S2 >> 8) & 0xFF] ^ T[2][(S3 >> 16) & 0xFF] ^ T[3][S0 >> 24] ^ K[1];
    const uint32_t T2 =
        T[0][S2 & 0xFF] ^ T[1][(S3 >> 8) & 0xFF] ^ T[2][(S0 >> 16) & 0xFF] ^ T[3][S1 >> 24] ^ K[2];
    const uint32_t T3 =
        T[0][S3 & 0xFF] ^ T[1][(S0 >> 8) & 0xFF] ^ T[2][(S1 >> 16) & 0xFF] ^ T[3][S2 >> 24] ^ K[3];
    S0 = T0, S1 = T1, S2 = T2, S3 = T3;
  }
  const uint32_t* K = W + 4 * Rounds;
  const uint8_t* Sb = Aes.SBox;
  const auto Last = [Sb](uint32_t A, uint32_t B, uint32_t C, uint32_t D) {
    return uint32_t(Sb[A & 0xFF]) | uint32_t(Sb[(B >> 8) & 0xFF]) << 8 |
           uint32_t(Sb[(C >> 16) & 0xFF]) << 16 | uint32_t(Sb[D >> 24]) << 24;
  };
  StoreLE32(Block, Last(S0, S1, S2, S3) ^ K[0]);
  StoreLE32(Block + 4, Last(S1, S2, S3, S0) ^ K[1]);
  StoreLE32(Block + 8, Last(S2, S3, S0, S1) ^ K[2]);
  StoreLE32(Block + 12, Last(S3, S0, S1, S2) ^ K[3]);
}

static void AesDecryptPortable(const uint32_t* D, int Rounds, uint8_t* Block) {
  const uint32_t* K = D + 4 * Rounds;
  uint32_t S0 = LoadLE32(Block) ^ K[0], S1 = LoadLE32(Block + 4) ^ K[1],
           S2 = LoadLE32(Block + 8) ^ K[2], S3 = LoadLE32(Block + 12) ^ K[3];
  const auto& T = Aes.Td;
  for (int R = Rounds - 1; R >= 1; --R) {
    K = D + 4 * R;
    const uint32_t T0 =
        T[0][S0 & 0xFF] ^ T[1][(S3 >> 8) & 0xFF] ^ T[2][(S2 >> 16) & 0xFF] ^ T[3][S1 >> 24] ^ K[0];
    const uint32_t T1 =
        T[0][S1 & 0xFF] ^ T[1][(S0 >> 8) & 0xFF] ^ T[2][(S3 >> 16) & 0xFF] ^ T[3][S2 >> 24] ^ K[1];
    const uint32_t T2 =
        T[0][S2 & 0xFF] ^ T[1][(S1 >> 8) & 0xFF] ^ T[2][(S0 >> 16) & 0xFF] ^ T[3][S3 >> 24] ^ K[2];
    const uint32_t T3 =
        T[0][S3 & 0xFF] ^ T[1][(S2 >> 8) & 0xFF] ^ T[2][(S1 >> 16) & 0xFF] ^ T[3][S0 >> 24] ^ K[3];
    S0 = T0, S1 = T1, S2 = T2, S3 = T3;
  }
  const uint8_t* Sb = Aes.InvSBox;
  const auto Last = [Sb](uint32_t A, uint32_t B, uint32_t C, uint32_t E) {
    return uint32_t(Sb[A & 0xFF]) | uint32_t(Sb[(B >> 8) & 0xFF]) << 8 |
           uint32_t(Sb[(C >> 16) & 0xFF]) << 16 | uint32_t(Sb[E >> 24]) << 24;
  };
  StoreLE32(Block, Last(S0, S3, S2, S1) ^ D[0]);
  StoreLE32(Block + 4, Last(S1, S0, S3, S2) ^ D[1]);
  StoreLE32(Block + 8, Last(S2, S1, S0, S3) ^ D[2]);
  StoreLE32(Block + 12, Last(S3, S2, S1, S0) ^ D[3]);
}

namespace {

// The counter as two big-endian halves, stepped as the mode says: GCM the last
// 32 bits only, CTR bytes 1-15 with byte 0 fixed.
struct TCounter128 {
  uint64_t Hi, Lo;
  explicit TCounter128(const uint8_t* Block) : Hi(LoadBE64(Block)), Lo(LoadBE64(Block + 8)) {}
  void Step(bool Gcm) {
    if (Gcm) {
      Lo = (Lo & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(Lo + 1);
    } else if (++Lo == 0) {
      Hi = (Hi & 0xFF00000000000000ull) | ((Hi + 1) & 0x00FFFFFFFFFFFFFFull);
    }
  }
  void Store(uint8_t* Block) const {
    StoreBE64(Block, Hi);
    StoreBE64(Block + 8, Lo);
  }
};

} // namespace

#if RENOVO_CRYPTO_X86

#define RENOVO_TARGET_AES __attribute__((target("aes,sse4.1")))

static constexpr size_t AesLanes = 8;

RENOVO_TARGET_AES static inline __m128i AesNiKey(const uint32_t* Keys, int Round) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Keys + 4 * Round));
}

RENOVO_TARGET_AES static inline __m128i AesNiEncrypt1(const uint32_t* W, int Rounds, __m128i X) {
  X = _mm_xor_si128(X, AesNiKey(W, 0));
  for (int R = 1; R < Rounds; ++R)
    X = _mm_aesenc_si128(X, AesNiKey(W, R));
  return _mm_aesenclast_si128(X, AesNiKey(W, Rounds));
}

RENOVO_TARGET_AES static inline __m128i AesNiDecrypt1(const uint32_t* D, int Rounds, __m128i X) {
  X = _mm_xor_si128(X, AesNiKey(D, Rounds));
  for (int R = Rounds - 1; R >= 1; --R)
    X = _mm_aesdec_si128(X, AesNiKey(D, R));
  return _mm_aesdeclast_si128(X, AesNiKey(D, 0));
}

RENOVO_TARGET_AES static inline void AesNiEncrypt8(const uint32_t* W, int Rounds, __m128i* X) {
  const __m128i K0 = AesNiKey(W, 0);
#pragma GCC unroll 8
  for (size_t L = 0; L < AesLanes; ++L)
    X[L] = _mm_xor_si128(X[L], K0);
  for (int R = 1; R < Rounds; ++R) {
    const __m128i K = AesNiKey(W, R);
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      X[L] = _mm_aesenc_si128(X[L], K);
  }
  const __m128i KL = AesNiKey(W, Rounds);
#pragma GCC unroll 8
  for (size_t L = 0; L < AesLanes; ++L)
    X[L] = _mm_aesenclast_si128(X[L], KL);
}

RENOVO_TARGET_AES static inline void AesNiDecrypt8(const uint32_t* D, int Rounds, __m128i* X) {
  const __m128i K0 = AesNiKey(D, Rounds);
#pragma GCC unroll 8
  for (size_t L = 0; L < AesLanes; ++L)
    X[L] = _mm_xor_si128(X[L], K0);
  for (int R = Rounds - 1; R >= 1; --R) {
    const __m128i K = AesNiKey(D, R);
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      X[L] = _mm_aesdec_si128(X[L], K);
  }
  const __m128i KL = AesNiKey(D, 0);
#pragma GCC unroll 8
  for (size_t L = 0; L < AesLanes; ++L)
    X[L] = _mm_aesdeclast_si128(X[L], KL);
}

static inline __m128i* Lanes(uint8_t* P) {
  return reinterpret_cast<__m128i*>(P);
}

RENOVO_TARGET_AES static void AesNiEcb(const uint32_t* Keys, int Rounds, uint8_t* Data,
                                       size_t Blocks, bool Decrypt) {
  size_t I = 0;
  for (; I + AesLanes <= Blocks; I += AesLanes) {
    __m128i X[AesLanes];
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      X[L] = _mm_loadu_si128(Lanes(Data) + I + L);
    if (Decrypt)
      AesNiDecrypt8(Keys, Rounds, X);
    else
      AesNiEncrypt8(Keys, Rounds, X);
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      _mm_storeu_si128(Lanes(Data) + I + L, X[L]);
  }
  for (; I < Blocks; ++I) {
    const __m128i X = _mm_loadu_si128(Lanes(Data) + I);
    _mm_storeu_si128(Lanes(Data) + I,
                     Decrypt ? AesNiDecrypt1(Keys, Rounds, X) : AesNiEncrypt1(Keys, Rounds, X));
  }
}

RENOVO_TARGET_AES static void AesNiEncryptCbc(const uint32_t* W, int Rounds, uint8_t* Data,
                                              size_t Blocks, uint8_t* Chain) {
  __m128i C = _mm_loadu_si128(Lanes(Chain));
  for (size_t I = 0; I < Blocks; ++I) {
    C = AesNiEncrypt1(W, Rounds, _mm_xor_si128(_mm_loadu_si128(Lanes(Data) + I), C));
    _mm_storeu_si128(Lanes(Data) + I, C);
  }
  _mm_storeu_si128(Lanes(Chain), C);
}

RENOVO_TARGET_AES static void AesNiDecryptCbc(const uint32_t* D, int Rounds, uint8_t* Data,
                                              size_t Blocks, uint8_t* Chain) {
  __m128i Prev = _mm_loadu_si128(Lanes(Chain));
  size_t I = 0;
  for (; I + AesLanes <= Blocks; I += AesLanes) {
    __m128i C[AesLanes], X[AesLanes];
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      X[L] = C[L] = _mm_loadu_si128(Lanes(Data) + I + L);
    AesNiDecrypt8(D, Rounds, X);
    _mm_storeu_si128(Lanes(Data) + I, _mm_xor_si128(X[0], Prev));
#pragma GCC unroll 8
    for (size_t L = 1; L < AesLanes; ++L)
      _mm_storeu_si128(Lanes(Data) + I + L, _mm_xor_si128(X[L], C[L - 1]));
    Prev = C[AesLanes - 1];
  }
  for (; I < Blocks; ++I) {
    const __m128i C = _mm_loadu_si128(Lanes(Data) + I);
    _mm_storeu_si128(Lanes(Data) + I, _mm_xor_si128(AesNiDecrypt1(D, Rounds, C), Prev));
    Prev = C;
  }
  _mm_storeu_si128(Lanes(Chain), Prev);
}

RENOVO_TARGET_AES static inline __m128i CounterBlock(const TCounter128& Counter) {
  return _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(Counter.Lo)),
                        static_cast<long long>(__builtin_bswap64(Counter.Hi)));
}

RENOVO_TARGET_AES static void AesNiCounter(const uint32_t* W, int Rounds, uint8_t* Data,
                                           size_t Blocks, uint8_t* CounterBlockBytes, bool Gcm) {
  TCounter128 Counter(CounterBlockBytes);
  size_t I = 0;
  for (; I + AesLanes <= Blocks; I += AesLanes) {
    __m128i X[AesLanes];
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L) {
      X[L] = CounterBlock(Counter);
      Counter.Step(Gcm);
    }
    AesNiEncrypt8(W, Rounds, X);
#pragma GCC unroll 8
    for (size_t L = 0; L < AesLanes; ++L)
      _mm_storeu_si128(Lanes(Data) + I + L,
                       _mm_xor_si128(X[L], _mm_loadu_si128(Lanes(Data) + I + L)));
  }
  for (; I < Blocks; ++I) {
    const __m128i X = AesNiEncrypt1(W, Rounds, CounterBlock(Counter));
    Counter.Step(Gcm);
    _mm_storeu_si128(Lanes(Data) + I, _mm_xor_si128(X, _mm_loadu_si128(Lanes(Data) + I)));
  }
  Counter.Store(CounterBlockBytes);
}

RENOVO_TARGET_AES static void AesNiBlock(const uint32_t* Keys, int Rounds, uint8_t* Block,
                                         bool Decrypt) {
  const __m128i X = _mm_loadu_si128(Lanes(Block));
  _mm_storeu_si128(Lanes(Block),
                   Decrypt ? AesNiDecrypt1(Keys, Rounds, X) : AesNiEncrypt1(Keys, Rounds, X));
}

static bool UseAesNi() {
  return UseCpuExtension(ceAes);
}

#else

static bool UseAesNi() {
  return false;
}
static void AesNiEcb(const uint32_t*, int, uint8_t*, size_t, bool) {}
static void AesNiEncryptCbc(const uint32_t*, int, uint8_t*, size_t, uint8_t*) {}
static void AesNiDecryptCbc(const uint32_t*, int, uint8_t*, size_t, uint8_t*) {}
static void AesNiCounter(const uint32_t*, int, uint8_t*, size_t, uint8_t*, bool) {}
static void AesNiBlock(const uint32_t*, int, uint8_t*, bool) {}

#endif

TCipher_Rijndael::TCipher_Rijndael() : TSymmetricAlgorithm({16, 480, {128, 256, 64}}) {}
TCipher_Rijndael::~TCipher_Rijndael() = default;

void TCipher_Rijndael::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  const int Nk = static_cast<int>(Key.size()) / 4;
  FRounds = Key.size() <= 16 ? 10 : Key.size() <= 24 ? 12 : 14;
  uint32_t* W = User();
  for (int I = 0; I < Nk; ++I)
    W[I] = LoadLE32(Key.data() + 4 * I);
  uint8_t Rcon = 1;
  const int Words = 4 * (FRounds + 1);
  for (int I = Nk; I < Words; ++I) {
    uint32_t T = W[I - 1];
    if (I % Nk == 0) {
      T = AesSubWord(std::rotr(T, 8)) ^ Rcon;
      Rcon = GfMul(Rcon, 2);
    } else if (Nk > 6 && I % Nk == 4) {
      T = AesSubWord(T);
    }
    W[I] = W[I - Nk] ^ T;
  }
  uint32_t* D = W + AesDecryptKeys;
  for (int I = 0; I < Words; ++I)
    D[I] = (I < 4 || I >= 4 * FRounds) ? W[I] : AesInvMixColumn(W[I]);
  InitVector(IV);
}

void TCipher_Rijndael::EncodeBlock(uint8_t* Block, int) {
  if (UseAesNi())
    AesNiBlock(User(), FRounds, Block, false);
  else
    AesEncryptPortable(User(), FRounds, Block);
}

void TCipher_Rijndael::DecodeBlock(uint8_t* Block, int) {
  if (UseAesNi())
    AesNiBlock(User() + AesDecryptKeys, FRounds, Block, true);
  else
    AesDecryptPortable(User() + AesDecryptKeys, FRounds, Block);
}

void TCipher_Rijndael::EncodeBlocks(uint8_t* Data, size_t Blocks) {
  if (UseAesNi())
    AesNiEcb(User(), FRounds, Data, Blocks, false);
  else
    TSymmetricAlgorithm::EncodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::DecodeBlocks(uint8_t* Data, size_t Blocks) {
  if (UseAesNi())
    AesNiEcb(User() + AesDecryptKeys, FRounds, Data, Blocks, true);
  else
    TSymmetricAlgorithm::DecodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::EncodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) {
  if (UseAesNi())
    AesNiEncryptCbc(User(), FRounds, Data, Blocks, Chain);
  else
    TSymmetricAlgorithm::EncodeChain(Data, Blocks, Chain);
}

void TCipher_Rijndael::DecodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) {
  if (UseAesNi())
    AesNiDecryptCbc(User() + AesDecryptKeys, FRounds, Data, Blocks, Chain);
  else
    TSymmetricAlgorithm::DecodeChain(Data, Blocks, Chain);
}

void TCipher_Rijndael::CounterBlocks(uint8_t* Data, size_t Blocks, uint8_t* Counter, bool Gcm) {
  if (UseAesNi()) {
    AesNiCounter(User(), FRounds, Data, Blocks, Counter, Gcm);
    return;
  }
  TCounter128 C(Counter);
  uint8_t Stream[16];
  for (size_t I = 0; I < Blocks; ++I) {
    C.Store(Stream);
    AesEncryptPortable(User(), FRounds, Stream);
    XorBuffers(Data + 16 * I, 0, Stream, 16);
    C.Step(Gcm);
  }
  C.Store(Counter);
}

// ===========================================================================
// DES. Bits are numbered as FIPS 46-3 does: bit 1 is the most significant.

namespace {

constexpr uint8_t DesIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t DesP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t DesPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t DesPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t DesShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t DesS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit I (1 = most significant of OutBits) := input bit Table[I] (1 = most
// significant of InBits).
constexpr uint64_t DesPermute(uint64_t In, const uint8_t* Table, int OutBits, int InBits) {
  uint64_t Out = 0;
  for (int I = 0; I < OutBits; ++I)
    Out = (Out << 1) | ((In >> (InBits - Table[I])) & 1);
  return Out;
}

struct TDesTables {
  // The initial and final permutations as eight byte-indexed lookups each.
  uint64_t IP[8][256];
  uint64_t FP[8][256];
  // S-box g followed by the P permutation, for each 6-bit input.
  uint32_t SP[8][64];
};

constexpr TDesTables MakeDesTables() {
  TDesTables T{};
  uint8_t FP[64] = {};
  for (int I = 0; I < 64; ++I)
    FP[DesIP[I] - 1] = static_cast<uint8_t>(I + 1);
  for (int B = 0; B < 8; ++B)
    for (int V = 0; V < 256; ++V) {
      const uint64_t In = uint64_t(V) << (56 - 8 * B);
      T.IP[B][V] = DesPermute(In, DesIP, 64, 64);
      T.FP[B][V] = DesPermute(In, FP, 64, 64);
    }
  for (int G = 0; G < 8; ++G)
    for (int V = 0; V < 64; ++V) {
      const int Row = ((V >> 4) & 2) | (V & 1);
      const int Col = (V >> 1) & 15;
      const uint64_t S = uint64_t(DesS[G][Row * 16 + Col]) << (28 - 4 * G);
      T.SP[G][V] = static_cast<uint32_t>(DesPermute(S, DesP, 32, 32));
    }
  return T;
}

constexpr TDesTables Des = MakeDesTables();

} // namespace

static uint64_t DesLookup(const uint64_t (*Table)[256], uint64_t X) {
  uint64_t R = 0;
  for (int B = 0; B < 8; ++B)
    R |= Table[B][(X >> (56 - 8 * B)) & 0xFF];
  return R;
}

// Subkeys of the 16 rounds, each as two words of four 6-bit groups (one group
// per byte, group 1 in the top byte of the first word).
static void DesKeySchedule(const uint8_t* Key, uint32_t* Encrypt, uint32_t* Decrypt) {
  const uint64_t K = LoadBE64(Key);
  const uint64_t CD = DesPermute(K, DesPC1, 56, 64);
  uint32_t C = static_cast<uint32_t>(CD >> 28), D = static_cast<uint32_t>(CD & 0xFFFFFFF);
  for (int R = 0; R < 16; ++R) {
    const int S = DesShifts[R];
    C = ((C << S) | (C >> (28 - S))) & 0xFFFFFFF;
    D = ((D << S) | (D >> (28 - S))) & 0xFFFFFFF;
    const uint64_t Sub = DesPermute((uint64_t(C) << 28) | D, DesPC2, 48, 56);
    uint32_t W[2] = {0, 0};
    for (int G = 0; G < 8; ++G)
      W[G / 4] |= static_cast<uint32_t>((Sub >> (42 - 6 * G)) & 63) << (24 - 8 * (G % 4));
    Encrypt[2 * R] = W[0];
    Encrypt[2 * R + 1] = W[1];
    Decrypt[2 * (15 - R)] = W[0];
    Decrypt[2 * (15 - R) + 1] = W[1];
  }
}

static inline uint32_t DesF(uint32_t R, const uint32_t* Sub) {
  uint32_t F = 0;
  for (int G = 0; G < 8; ++G) {
    // Expansion E: group g is bits 4g .. 4g + 5 of R taken cyclically.
    const uint32_t Six = std::rotl(R, 4 * G - 1) >> 26;
    const uint32_t K = (Sub[G / 4] >> (24 - 8 * (G % 4))) & 63;
    F ^= Des.SP[G][Six ^ K];
  }
  return F;
}

// One DES pass over Block with the 16 subkeys of Schedule (32 words).
static uint64_t DesCrypt(const uint32_t* Schedule, uint64_t Block) {
  const uint64_t X = DesLookup(Des.IP, Block);
  uint32_t L = static_cast<uint32_t>(X >> 32), R = static_cast<uint32_t>(X);
  for (int I = 0; I < 16; ++I) {
    const uint32_t T = L ^ DesF(R, Schedule + 2 * I);
    L = R;
    R = T;
  }
  return DesLookup(Des.FP, (uint64_t(R) << 32) | L);
}

static constexpr int DesScheduleWords = 32;

TCipher_1DES::TCipher_1DES() : TSymmetricAlgorithm({8, 256, {64, 64, 0}}) {}
TCipher_1DES::TCipher_1DES(const TCipherContext& Context) : TSymmetricAlgorithm(Context) {}
TCipher_1DES::~TCipher_1DES() = default;

void TCipher_1DES::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  DesKeySchedule(Key.data(), User(), User() + DesScheduleWords);
  InitVector(IV);
}

void TCipher_1DES::EncodeBlock(uint8_t* Block, int) {
  StoreBE64(Block, DesCrypt(User(), LoadBE64(Block)));
}

void TCipher_1DES::DecodeBlock(uint8_t* Block, int) {
  StoreBE64(Block, DesCrypt(User() + DesScheduleWords, LoadBE64(Block)));
}

// Triple DES: six schedules in order: encrypt K1, decrypt K2, encrypt K3,
// then decrypt K3, encrypt K2, decrypt K1.
TCipher_3DES::TCipher_3DES() : TCipher_1DES({8, 768, {128, 192, 64}}) {}
TCipher_3DES::~TCipher_3DES() = default;

void TCipher_3DES::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  const uint8_t* K1 = Key.data();
  const uint8_t* K2 = K1 + 8;
  const uint8_t* K3 = Key.size() == 24 ? K1 + 16 : K1;
  uint32_t* S = User();
  const int N = DesScheduleWords;
  DesKeySchedule(K1, S, S + 5 * N);
  DesKeySchedule(K2, S + 4 * N, S + N);
  DesKeySchedule(K3, S + 2 * N, S + 3 * N);
  InitVector(IV);
}

void TCipher_3DES::EncodeBlock(uint8_t* Block, int) {
  const uint32_t* S = User();
  uint64_t X = LoadBE64(Block);
  for (int I = 0; I < 3; ++I)
    X = DesCrypt(S + I * DesScheduleWords, X);
  StoreBE64(Block, X);
}

void TCipher_3DES::DecodeBlock(uint8_t* Block, int) {
  const uint32_t* S = User();
  uint64_t X = LoadBE64(Block);
  for (int I = 3; I < 6; ++I)
    X = DesCrypt(S + I * DesScheduleWords, X);
  StoreBE64(Block, X);
}

// ===========================================================================
// CAST-128: words 0-15 the masking subkeys Km1 .. Km16, words 16-31 the
// rotation subkeys Kr1 .. Kr16.

namespace {

// The key schedule works on 32 bytes: x0 .. xF at 0-15, z0 .. zF at 16-31.
constexpr uint8_t X = 0, Z = 16;

// Word at Dst := word at Src ^ S5[A] ^ S6[B] ^ S7[C] ^ S8[D] ^ S<Box>[E].
struct TCastWordStep {
  uint8_t Dst, Src, A, B, C, D, Box, E;
};
// Subkey := S5[A] ^ S6[B] ^ S7[C] ^ S8[D] ^ S<Box>[E].
struct TCastKeyStep {
  uint8_t A, B, C, D, Box, E;
};

constexpr TCastWordStep CastZFromX[4] = {
    {Z + 0x0, X + 0x0, X + 0xD, X + 0xF, X + 0xC, X + 0xE, 7, X + 0x8},
    {Z + 0x4, X + 0x8, Z + 0x0, Z + 0x2, Z + 0x1, Z + 0x3, 8, X + 0xA},
    {Z + 0x8, X + 0xC, Z + 0x7, Z + 0x6, Z + 0x5, Z + 0x4, 5, X + 0x9},
    {Z + 0xC, X + 0x4, Z + 0xA, Z + 0x9, Z + 0xB, Z + 0x8, 6, X + 0xB},
};
constexpr TCastWordStep CastXFromZ[4] = {
    {X + 0x0, Z + 0x8, Z + 0x5, Z + 0x7, Z + 0x4, Z + 0x6, 7, Z + 0x0},
    {X + 0x4, Z + 0x0, X + 0x0, X + 0x2, X + 0x1, X + 0x3, 8, Z + 0x2},
    {X + 0x8, Z + 0x4, X + 0x7, X + 0x6, X + 0x5, X + 0x4, 5, Z + 0x1},
    {X + 0xC, Z + 0xC, X + 0xA, X + 0x9, X + 0xB, X + 0x8, 6, Z + 0x3},
};
// The four groups of four subkeys that follow each word step, in order.
constexpr TCastKeyStep CastKeys[4][4] = {
    {{Z + 0x8, Z + 0x9, Z + 0x7, Z + 0x6, 5, Z + 0x2},
     {Z + 0xA, Z + 0xB, Z + 0x5, Z + 0x4, 6, Z + 0x6},
     {Z + 0xC, Z + 0xD, Z + 0x3, Z + 0x2, 7, Z + 0x9},
     {Z + 0xE, Z + 0xF, Z + 0x1, Z + 0x0, 8, Z + 0xC}},
    {{X + 0x3, X + 0x2, X + 0xC, X + 0xD, 5, X + 0x8},
     {X + 0x1, X + 0x0, X + 0xE, X + 0xF, 6, X + 0xD},
     {X + 0x7, X + 0x6, X + 0x8, X + 0x9, 7, X + 0x3},
     {X + 0x5, X + 0x4, X + 0xA, X + 0xB, 8, X + 0x7}},
    {{Z + 0x3, Z + 0x2, Z + 0xC, Z + 0xD, 5, Z + 0x9},
     {Z + 0x1, Z + 0x0, Z + 0xE, Z + 0xF, 6, Z + 0xC},
     {Z + 0x7, Z + 0x6, Z + 0x8, Z + 0x9, 7, Z + 0x2},
     {Z + 0x5, Z + 0x4, Z + 0xA, Z + 0xB, 8, Z + 0x6}},
    {{X + 0x8, X + 0x9, X + 0x7, X + 0x6, 5, X + 0x3},
     {X + 0xA, X + 0xB, X + 0x5, X + 0x4, 6, X + 0x7},
     {X + 0xC, X + 0xD, X + 0x3, X + 0x2, 7, X + 0x8},
     {X + 0xE, X + 0xF, X + 0x1, X + 0x0, 8, X + 0xD}},
};

} // namespace

static inline uint32_t CastS(int Box, uint8_t Index) {
  return Cast128S[Box - 1][Index];
}

static void CastSubkeys(uint8_t* XZ, uint32_t* K) {
  int N = 0;
  for (int Half = 0; Half < 2; ++Half)
    for (int Group = 0; Group < 4; ++Group) {
      const TCastWordStep* Steps = Group % 2 == 0 ? CastZFromX : CastXFromZ;
      for (int I = 0; I < 4; ++I) {
        const TCastWordStep& S = Steps[I];
        const uint32_t W = LoadBE32(XZ + S.Src) ^ CastS(5, XZ[S.A]) ^ CastS(6, XZ[S.B]) ^
                           CastS(7, XZ[S.C]) ^ CastS(8, XZ[S.D]) ^ CastS(S.Box, XZ[S.E]);
        StoreBE32(XZ + S.Dst, W);
      }
      for (const TCastKeyStep& S : CastKeys[Group])
        K[N++] = CastS(5, XZ[S.A]) ^ CastS(6, XZ[S.B]) ^ CastS(7, XZ[S.C]) ^ CastS(8, XZ[S.D]) ^
                 CastS(S.Box, XZ[S.E]);
    }
}

TCipher_Cast128::TCipher_Cast128() : TSymmetricAlgorithm({8, 128, {40, 128, 8}}) {}
TCipher_Cast128::~TCipher_Cast128() = default;

void TCipher_Cast128::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  FRounds = Key.size() <= 10 ? 12 : 16;
  uint8_t XZ[32] = {};
  std::memcpy(XZ, Key.data(), Key.size());
  uint32_t K[32];
  CastSubkeys(XZ, K);
  uint32_t* U = User();
  for (int I = 0; I < 16; ++I) {
    U[I] = K[I];
    U[16 + I] = K[16 + I] & 31;
  }
  std::memset(XZ, 0, sizeof(XZ));
  std::memset(K, 0, sizeof(K));
  InitVector(IV);
}

static inline uint32_t CastF(int Round, uint32_t D, uint32_t Km, uint32_t Kr) {
  const auto S = [](int Box, uint32_t I) { return Cast128S[Box][I & 0xFF]; };
  uint32_t I;
  switch (Round % 3) {
  case 0:
    I = std::rotl(Km + D, static_cast<int>(Kr));
    return ((S(0, I >> 24) ^ S(1, I >> 16)) - S(2, I >> 8)) + S(3, I);
  case 1:
    I = std::rotl(Km ^ D, static_cast<int>(Kr));
    return ((S(0, I >> 24) - S(1, I >> 16)) + S(2, I >> 8)) ^ S(3, I);
  default:
    I = std::rotl(Km - D, static_cast<int>(Kr));
    return ((S(0, I >> 24) + S(1, I >> 16)) ^ S(2, I >> 8)) - S(3, I);
  }
}

void TCipher_Cast128::EncodeBlock(uint8_t* Block, int) {
  const uint32_t* U = User();
  uint32_t L = LoadBE32(Block), R = LoadBE32(Block + 4);
  for (int I = 0; I < FRounds; ++I) {
    const uint32_t T = L ^ CastF(I, R, U[I], U[16 + I]);
    L = R;
    R = T;
  }
  StoreBE32(Block, R);
  StoreBE32(Block + 4, L);
}

void TCipher_Cast128::DecodeBlock(uint8_t* Block, int) {
  const uint32_t* U = User();
  uint32_t L = LoadBE32(Block), R = LoadBE32(Block + 4);
  for (int I = FRounds - 1; I >= 0; --I) {
    const uint32_t T = L ^ CastF(I, R, U[I], U[16 + I]);
    L = R;
    R = T;
  }
  StoreBE32(Block, R);
  StoreBE32(Block + 4, L);
}

// ===========================================================================
// RC4: bytes 0-255 the live permutation, bytes 256-511 the permutation as it
// stood after the key set-up.

static constexpr int RC4Unit = 32;

TCipher_RC4::TCipher_RC4() : TSymmetricAlgorithm({RC4Unit, 512, {40, 2048, 8}}) {}
TCipher_RC4::~TCipher_RC4() = default;

void TCipher_RC4::InitKey(const TBytes& Key, const uint8_t* IV) {
  CheckKeySize(static_cast<int>(Key.size()));
  auto* S = reinterpret_cast<uint8_t*>(User());
  for (int I = 0; I < 256; ++I)
    S[I] = static_cast<uint8_t>(I);
  uint8_t J = 0;
  for (size_t I = 0; I < 256; ++I) {
    J = static_cast<uint8_t>(J + S[I] + Key[I % Key.size()]);
    std::swap(S[I], S[J]);
  }
  std::memcpy(S + 256, S, 256);
  FI = FJ = FSI = FSJ = 0;
  // Without an IV the vector stays as the key check left it (zero): the key
  // stream is not spent on it, so it starts at its beginning either way.
  InitVector(IV ? IV : Vector());
}

void TCipher_RC4::ResetChain() {
  TSymmetricAlgorithm::ResetChain();
  auto* S = reinterpret_cast<uint8_t*>(User());
  std::memcpy(S, S + 256, 256);
  FI = FSI;
  FJ = FSJ;
}

void TCipher_RC4::EncodeBlock(uint8_t* Block, int Count) {
  if (Count <= 0)
    Count = RC4Unit;
  auto* S = reinterpret_cast<uint8_t*>(User());
  uint8_t I = FI, J = FJ;
  for (int N = 0; N < Count; ++N) {
    ++I;
    J = static_cast<uint8_t>(J + S[I]);
    std::swap(S[I], S[J]);
    Block[N] ^= S[static_cast<uint8_t>(S[I] + S[J])];
  }
  FI = I;
  FJ = J;
}

void TCipher_RC4::DecodeBlock(uint8_t* Block, int Count) {
  EncodeBlock(Block, Count);
}

} // namespace renovo
