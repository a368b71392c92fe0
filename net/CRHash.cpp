// net/CRHash.cpp - the digests. Whole blocks are compressed straight from the
// caller's buffer; only a partial block is copied. The byte count is 64 bits
// wide, so digests equal the standard ones for messages of any practical
// length. SHA-1 and SHA-256 use the processor's SHA instructions where cpuid
// reports them, SHA-512 BMI2's rotates and AVX's vector forms (each compiled
// with a target attribute, so the build stays generic).
#include "net/CRHash.h"

#include "net/CRDECUtilPrivate.h"

#include <bit>
#include <cstring>

#if RENOVO_CRYPTO_X86
#include <immintrin.h>
#endif

namespace renovo {

// Round helpers are forced inline so that a caller compiled for BMI2 gets them
// compiled for BMI2 as well.
#define RENOVO_HASH_INLINE __attribute__((always_inline)) static inline
#define RENOVO_TARGET_BMI2 __attribute__((target("bmi2")))
#define RENOVO_TARGET_AVX_BMI2 __attribute__((target("avx,bmi2")))

RENOVO_CLASS_IMPL_CREATABLE(THash_MD4, THashAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(THash_MD5, THash_MD4)
RENOVO_CLASS_IMPL(THash_SHA, THash_MD4)
RENOVO_CLASS_IMPL_CREATABLE(THash_SHA1, THash_SHA)
RENOVO_CLASS_IMPL_CREATABLE(THash_SHA2_256, THash_SHA)
RENOVO_CLASS_IMPL_CREATABLE(THash_SHA2_512, THashAlgorithm)
RENOVO_CLASS_IMPL_CREATABLE(THash_SHA2_384, THash_SHA2_512)

// Feeds Count bytes: completes a buffered partial block first, compresses the
// whole blocks in place, and keeps the rest in Buffer.
template <typename TCompress>
static void FeedBlocks(const uint8_t* Data, int Offset, int Count, uint64_t& Total, uint8_t* Buffer,
                       size_t BlockSize, TCompress Compress) {
  if (!Data || Count <= 0)
    return;
  const uint8_t* P = Data + Offset;
  size_t N = static_cast<size_t>(Count);
  const size_t Used = static_cast<size_t>(Total % BlockSize);
  Total += N;
  if (Used > 0) {
    const size_t Free = BlockSize - Used;
    if (N < Free) {
      std::memcpy(Buffer + Used, P, N);
      return;
    }
    std::memcpy(Buffer + Used, P, Free);
    Compress(Buffer, 1);
    P += Free;
    N -= Free;
  }
  if (N >= BlockSize)
    Compress(P, N / BlockSize);
  std::memcpy(Buffer, P + N / BlockSize * BlockSize, N % BlockSize);
}

// Closes the message: 0x80, zeros, then the bit count in the block's last
// LengthSize bytes (8, or 16 for SHA-512's 128-bit count, whose high half is
// the bits above 64), on a block of its own when it does not fit after the
// data.
template <typename TCompress>
static void PadLastBlock(uint64_t Total, uint8_t* Buffer, size_t BlockSize, size_t LengthSize,
                         bool BigEndian, TCompress Compress) {
  const size_t I = static_cast<size_t>(Total % BlockSize);
  Buffer[I] = 0x80;
  std::memset(Buffer + I + 1, 0, BlockSize - 1 - I);
  if (I >= BlockSize - LengthSize) {
    Compress(Buffer, 1);
    std::memset(Buffer, 0, BlockSize);
  }
  uint8_t* Bits = Buffer + BlockSize - 8;
  if (!BigEndian) {
    StoreLE32(Bits, static_cast<uint32_t>(Total * 8));
    StoreLE32(Bits + 4, static_cast<uint32_t>(Total * 8 >> 32));
  } else {
    StoreBE64(Bits, Total * 8);
    if (LengthSize == 16)
      StoreBE64(Bits - 8, Total >> 61);
  }
  Compress(Buffer, 1);
}

// ===========================================================================
// MD4 family

THash_MD4::THash_MD4() {
  Initialize();
}
THash_MD4::~THash_MD4() = default;

void THash_MD4::Initialize() {
  static const uint32_t Start[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::memset(FBuffer, 0, sizeof(FBuffer));
  std::memset(FDigest, 0, sizeof(FDigest));
  std::memcpy(FDigest, Start, sizeof(Start));
  FCount = 0;
}

void THash_MD4::HashData(const uint8_t* Data, int Offset, int Count) {
  FeedBlocks(Data, Offset, Count, FCount, FBuffer, 64,
             [this](const uint8_t* P, size_t Blocks) { Compress(P, Blocks); });
}

TBytes THash_MD4::FinishHash() {
  PadFinal();
  TBytes Digest(static_cast<size_t>(GetHashSize()));
  StoreDigest(Digest.data(), GetHashSize());
  return Digest;
}

void THash_MD4::PadFinal() {
  PadLastBlock(FCount, FBuffer, 64, 8, /*BigEndian=*/false,
               [this](const uint8_t* P, size_t Blocks) { Compress(P, Blocks); });
}

void THash_MD4::StoreDigest(uint8_t* Out, int Size) const {
  for (int I = 0; I < Size / 4; ++I)
    StoreLE32(Out + 4 * I, FDigest[I]);
}

void THash_MD4::Compress(const uint8_t* Data, size_t Blocks) {
  static const uint8_t Order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const uint8_t Order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static const uint8_t Shift1[4] = {3, 7, 11, 19}, Shift2[4] = {3, 5, 9, 13},
                       Shift3[4] = {3, 9, 11, 15};
  for (; Blocks > 0; --Blocks, Data += 64) {
    uint32_t X[16];
    for (int I = 0; I < 16; ++I)
      X[I] = LoadLE32(Data + 4 * I);
    uint32_t S[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    // S rotates so that S[0] is the word updated in each step (a, d, c, b).
    const auto Step = [&S](uint32_t F, uint32_t W, int Shift) {
      const uint32_t A = std::rotl(S[0] + F + W, Shift);
      S[0] = S[3];
      S[3] = S[2];
      S[2] = S[1];
      S[1] = A;
    };
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
      Step((S[1] & S[2]) | (~S[1] & S[3]), X[I], Shift1[I % 4]);
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
      Step((S[1] & S[2]) | (S[1] & S[3]) | (S[2] & S[3]), X[Order2[I]] + 0x5A827999, Shift2[I % 4]);
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
      Step(S[1] ^ S[2] ^ S[3], X[Order3[I]] + 0x6ED9EBA1, Shift3[I % 4]);
    for (int I = 0; I < 4; ++I)
      FDigest[I] += S[I];
  }
}

THash_MD5::THash_MD5() = default;
THash_MD5::~THash_MD5() = default;

// T[i] = floor(|sin(i + 1)| * 2^32).
static const uint32_t Md5T[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

void THash_MD5::Compress(const uint8_t* Data, size_t Blocks) {
  static const uint8_t Shifts[4][4] = {
      {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  for (; Blocks > 0; --Blocks, Data += 64) {
    uint32_t X[16];
    for (int I = 0; I < 16; ++I)
      X[I] = LoadLE32(Data + 4 * I);
    uint32_t A = FDigest[0], B = FDigest[1], C = FDigest[2], D = FDigest[3];
    const auto Step = [&](uint32_t F, int I, int Word, int Shift) {
      const uint32_t T = B + std::rotl(A + F + X[Word] + Md5T[I], Shift);
      A = D;
      D = C;
      C = B;
      B = T;
    };
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
      Step(D ^ (B & (C ^ D)), I, I, Shifts[0][I % 4]);
#pragma GCC unroll 16
    for (int I = 16; I < 32; ++I)
      Step(C ^ (D & (B ^ C)), I, (5 * I + 1) % 16, Shifts[1][I % 4]);
#pragma GCC unroll 16
    for (int I = 32; I < 48; ++I)
      Step(B ^ C ^ D, I, (3 * I + 5) % 16, Shifts[2][I % 4]);
#pragma GCC unroll 16
    for (int I = 48; I < 64; ++I)
      Step(C ^ (B | ~D), I, (7 * I) % 16, Shifts[3][I % 4]);
    FDigest[0] += A;
    FDigest[1] += B;
    FDigest[2] += C;
    FDigest[3] += D;
  }
}

// ===========================================================================
// SHA family on 64-byte blocks

THash_SHA::THash_SHA() = default;
THash_SHA::~THash_SHA() = default;

void THash_SHA::PadFinal() {
  PadLastBlock(FCount, FBuffer, 64, 8, /*BigEndian=*/true,
               [this](const uint8_t* P, size_t Blocks) { Compress(P, Blocks); });
}

void THash_SHA::StoreDigest(uint8_t* Out, int Size) const {
  for (int I = 0; I < Size / 4; ++I)
    StoreBE32(Out + 4 * I, FDigest[I]);
}

#if RENOVO_CRYPTO_X86

#define RENOVO_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))

// Four SHA-1 rounds with round function Func (0-3).
template <int Func>
RENOVO_TARGET_SHA static inline void Sha1Rounds(__m128i& Abcd, __m128i& Prev, __m128i E) {
  Prev = Abcd;
  Abcd = _mm_sha1rnds4_epu32(Abcd, E, Func);
}

// Message words for group G (four words) from the four before it: ring W.
RENOVO_TARGET_SHA static inline __m128i Sha1Schedule(__m128i* W, int G) {
  const __m128i X = _mm_xor_si128(_mm_sha1msg1_epu32(W[G & 3], W[(G + 1) & 3]), W[(G + 2) & 3]);
  return W[G & 3] = _mm_sha1msg2_epu32(X, W[(G + 3) & 3]);
}

RENOVO_TARGET_SHA static void Sha1CompressNi(uint32_t* State, const uint8_t* Data, size_t Blocks) {
  // Words reversed so that A (and the message word of the first round) sit
  // in the top lane, where the instructions expect them.
  const __m128i Reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090A0B0C0D0E0Fll);
  __m128i Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
  __m128i E0 = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);
  for (; Blocks > 0; --Blocks, Data += 64) {
    const __m128i AbcdSave = Abcd, ESave = E0;
    __m128i W[4], Prev = Abcd;
    for (int G = 0; G < 4; ++G)
      W[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data) + G), Reverse);
    Sha1Rounds<0>(Abcd, Prev, _mm_add_epi32(E0, W[0]));
    for (int G = 1; G < 4; ++G)
      Sha1Rounds<0>(Abcd, Prev, _mm_sha1nexte_epu32(Prev, W[G]));
    Sha1Rounds<0>(Abcd, Prev, _mm_sha1nexte_epu32(Prev, Sha1Schedule(W, 4)));
    for (int G = 5; G < 10; ++G)
      Sha1Rounds<1>(Abcd, Prev, _mm_sha1nexte_epu32(Prev, Sha1Schedule(W, G)));
    for (int G = 10; G < 15; ++G)
      Sha1Rounds<2>(Abcd, Prev, _mm_sha1nexte_epu32(Prev, Sha1Schedule(W, G)));
    for (int G = 15; G < 20; ++G)
      Sha1Rounds<3>(Abcd, Prev, _mm_sha1nexte_epu32(Prev, Sha1Schedule(W, G)));
    E0 = _mm_sha1nexte_epu32(Prev, ESave);
    Abcd = _mm_add_epi32(Abcd, AbcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(Abcd, 0x1B));
  State[4] = static_cast<uint32_t>(_mm_extract_epi32(E0, 3));
}

#endif

THash_SHA1::THash_SHA1() = default;
THash_SHA1::~THash_SHA1() = default;

void THash_SHA1::Compress(const uint8_t* Data, size_t Blocks) {
#if RENOVO_CRYPTO_X86
  if (UseCpuExtension(ceSha)) {
    Sha1CompressNi(FDigest, Data, Blocks);
    return;
  }
#endif
  for (; Blocks > 0; --Blocks, Data += 64) {
    uint32_t W[80];
    for (int I = 0; I < 16; ++I)
      W[I] = LoadBE32(Data + 4 * I);
    for (int I = 16; I < 80; ++I)
      W[I] = std::rotl(W[I - 3] ^ W[I - 8] ^ W[I - 14] ^ W[I - 16], 1);
    uint32_t A = FDigest[0], B = FDigest[1], C = FDigest[2], D = FDigest[3], E = FDigest[4];
    const auto Step = [&](uint32_t F, uint32_t K, int I) {
      const uint32_t T = std::rotl(A, 5) + F + E + K + W[I];
      E = D;
      D = C;
      C = std::rotl(B, 30);
      B = A;
      A = T;
    };
#pragma GCC unroll 20
    for (int I = 0; I < 20; ++I)
      Step(D ^ (B & (C ^ D)), 0x5A827999, I);
#pragma GCC unroll 20
    for (int I = 20; I < 40; ++I)
      Step(B ^ C ^ D, 0x6ED9EBA1, I);
#pragma GCC unroll 20
    for (int I = 40; I < 60; ++I)
      Step((B & C) | (D & (B | C)), 0x8F1BBCDC, I);
#pragma GCC unroll 20
    for (int I = 60; I < 80; ++I)
      Step(B ^ C ^ D, 0xCA62C1D6, I);
    FDigest[0] += A;
    FDigest[1] += B;
    FDigest[2] += C;
    FDigest[3] += D;
    FDigest[4] += E;
  }
}

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) static const uint32_t Sha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

// The first 64 bits of the fractional parts of the cube roots of the first 80 primes.
static const uint64_t Sha512K[80] = {
    0x428A2F98D728AE22ull, 0x7137449123EF65CDull, 0xB5C0FBCFEC4D3B2Full, 0xE9B5DBA58189DBBCull,
    0x3956C25BF348B538ull, 0x59F111F1B605D019ull, 0x923F82A4AF194F9Bull, 0xAB1C5ED5DA6D8118ull,
    0xD807AA98A3030242ull, 0x12835B0145706FBEull, 0x243185BE4EE4B28Cull, 0x550C7DC3D5FFB4E2ull,
    0x72BE5D74F27B896Full, 0x80DEB1FE3B1696B1ull, 0x9BDC06A725C71235ull, 0xC19BF174CF692694ull,
    0xE49B69C19EF14AD2ull, 0xEFBE4786384F25E3ull, 0x0FC19DC68B8CD5B5ull, 0x240CA1CC77AC9C65ull,
    0x2DE92C6F592B0275ull, 0x4A7484AA6EA6E483ull, 0x5CB0A9DCBD41FBD4ull, 0x76F988DA831153B5ull,
    0x983E5152EE66DFABull, 0xA831C66D2DB43210ull, 0xB00327C898FB213Full, 0xBF597FC7BEEF0EE4ull,
    0xC6E00BF33DA88FC2ull, 0xD5A79147930AA725ull, 0x06CA6351E003826Full, 0x142929670A0E6E70ull,
    0x27B70A8546D22FFCull, 0x2E1B21385C26C926ull, 0x4D2C6DFC5AC42AEDull, 0x53380D139D95B3DFull,
    0x650A73548BAF63DEull, 0x766A0ABB3C77B2A8ull, 0x81C2C92E47EDAEE6ull, 0x92722C851482353Bull,
    0xA2BFE8A14CF10364ull, 0xA81A664BBC423001ull, 0xC24B8B70D0F89791ull, 0xC76C51A30654BE30ull,
    0xD192E819D6EF5218ull, 0xD69906245565A910ull, 0xF40E35855771202Aull, 0x106AA07032BBD1B8ull,
    0x19A4C116B8D2D0C8ull, 0x1E376C085141AB53ull, 0x2748774CDF8EEB99ull, 0x34B0BCB5E19B48A8ull,
    0x391C0CB3C5C95A63ull, 0x4ED8AA4AE3418ACBull, 0x5B9CCA4F7763E373ull, 0x682E6FF3D6B2B8A3ull,
    0x748F82EE5DEFB2FCull, 0x78A5636F43172F60ull, 0x84C87814A1F0AB72ull, 0x8CC702081A6439ECull,
    0x90BEFFFA23631E28ull, 0xA4506CEBDE82BDE9ull, 0xBEF9A3F7B2C67915ull, 0xC67178F2E372532Bull,
    0xCA273ECEEA26619Cull, 0xD186B8C721C0C207ull, 0xEADA7DD6CDE0EB1Eull, 0xF57D4F7FEE6ED178ull,
    0x06F067AA72176FBAull, 0x0A637DC5A2C898A6ull, 0x113F9804BEF90DAEull, 0x1B710B35131C471Bull,
    0x28DB77F523047D84ull, 0x32CAAB7B40C72493ull, 0x3C9EBE0A15C9BEBCull, 0x431D67C49C100D4Cull,
    0x4CC5D4BECB3E42B6ull, 0x597F299CFC657E2Aull, 0x5FCB6FAB3AD6FAECull, 0x6C44198C4A475817ull};

// Rotation and shift counts of one SHA-2 word size: Sum0 and Sum1 are three
// rotations each; Sig0 and Sig1 are two rotations and a shift.
struct TSha2Shape {
  int Sum0[3], Sum1[3], Sig0[3], Sig1[3];
};
constexpr TSha2Shape Sha256Shape = {{2, 13, 22}, {6, 11, 25}, {7, 18, 3}, {17, 19, 10}};
constexpr TSha2Shape Sha512Shape = {{28, 34, 39}, {14, 18, 41}, {1, 8, 7}, {19, 61, 6}};

template <typename TWord>
RENOVO_HASH_INLINE TWord Sha2Sum(TWord X, const int* R) {
  return std::rotr(X, R[0]) ^ std::rotr(X, R[1]) ^ std::rotr(X, R[2]);
}

template <typename TWord>
RENOVO_HASH_INLINE TWord Sha2Sig(TWord X, const int* R) {
  return std::rotr(X, R[0]) ^ std::rotr(X, R[1]) ^ (X >> R[2]);
}

// One round with the working variables renamed instead of moved: it updates
// D and H in place, and the caller hands the rest on shifted by one. KW is the
// round constant plus the message word. BC holds B ^ C and leaves with A ^ B,
// which is the next round's B ^ C: Maj(A, B, C) = B ^ ((A ^ B) & (B ^ C))
// then takes two operations instead of four.
template <typename TWord>
RENOVO_HASH_INLINE void Sha2Round(const TSha2Shape& S, TWord KW, TWord A, TWord B,
                                  TWord /*C, in BC*/, TWord& D, TWord E, TWord F, TWord G, TWord& H,
                                  TWord& BC) {
  const TWord T1 = H + KW + (G ^ (E & (F ^ G))) + Sha2Sum(E, S.Sum1);
  D += T1;
  const TWord AB = A ^ B;
  H = T1 + (B ^ (AB & BC)) + Sha2Sum(A, S.Sum0);
  BC = AB;
}

// A round whose message word, from the seventeenth round on, is expanded in a
// ring of sixteen just before it, so the expansion overlaps the rounds'
// dependency chain.
template <typename TWord>
RENOVO_HASH_INLINE void Sha2Step(const TSha2Shape& S, TWord* W, const TWord* K, int J, bool Expand,
                                 TWord A, TWord B, TWord C, TWord& D, TWord E, TWord F, TWord G,
                                 TWord& H, TWord& BC) {
  if (Expand)
    W[J] += Sha2Sig(W[(J + 14) & 15], S.Sig1) + W[(J + 9) & 15] + Sha2Sig(W[(J + 1) & 15], S.Sig0);
  Sha2Round(S, K[J] + W[J], A, B, C, D, E, F, G, H, BC);
}

// SHA-256 (32-bit words, 64 rounds) or SHA-512 (64-bit words, 80 rounds)
// without special instructions.
template <typename TWord>
RENOVO_HASH_INLINE void Sha2Blocks(const TSha2Shape& S, const TWord* Constants, int Rounds,
                                   TWord* Digest, const uint8_t* Data, size_t Blocks) {
  for (; Blocks > 0; --Blocks, Data += 16 * sizeof(TWord)) {
    TWord W[16];
    for (int I = 0; I < 16; ++I) {
      if constexpr (sizeof(TWord) == 8)
        W[I] = LoadBE64(Data + 8 * I);
      else
        W[I] = LoadBE32(Data + 4 * I);
    }
    TWord A = Digest[0], B = Digest[1], C = Digest[2], D = Digest[3], E = Digest[4], F = Digest[5],
          G = Digest[6], H = Digest[7];
    TWord BC = B ^ C;
    for (int I = 0; I < Rounds; I += 16) {
      const TWord* K = Constants + I;
      const bool X = I > 0;
#pragma GCC unroll 2
      for (int J = 0; J < 16; J += 8) {
        Sha2Step(S, W, K, J, X, A, B, C, D, E, F, G, H, BC);
        Sha2Step(S, W, K, J + 1, X, H, A, B, C, D, E, F, G, BC);
        Sha2Step(S, W, K, J + 2, X, G, H, A, B, C, D, E, F, BC);
        Sha2Step(S, W, K, J + 3, X, F, G, H, A, B, C, D, E, BC);
        Sha2Step(S, W, K, J + 4, X, E, F, G, H, A, B, C, D, BC);
        Sha2Step(S, W, K, J + 5, X, D, E, F, G, H, A, B, C, BC);
        Sha2Step(S, W, K, J + 6, X, C, D, E, F, G, H, A, B, BC);
        Sha2Step(S, W, K, J + 7, X, B, C, D, E, F, G, H, A, BC);
      }
    }
    const TWord Out[8] = {A, B, C, D, E, F, G, H};
    for (int I = 0; I < 8; ++I)
      Digest[I] += Out[I];
  }
}

static void Sha256Portable(uint32_t* Digest, const uint8_t* Data, size_t Blocks) {
  Sha2Blocks(Sha256Shape, Sha256K, 64, Digest, Data, Blocks);
}

static void Sha512Portable(uint64_t* Digest, const uint8_t* Data, size_t Blocks) {
  Sha2Blocks(Sha512Shape, Sha512K, 80, Digest, Data, Blocks);
}

#if RENOVO_CRYPTO_X86

// The same code with BMI2's rotates, which leave their source alone.
RENOVO_TARGET_BMI2 static void Sha256Bmi2(uint32_t* Digest, const uint8_t* Data, size_t Blocks) {
  Sha2Blocks(Sha256Shape, Sha256K, 64, Digest, Data, Blocks);
}

template <int N>
RENOVO_HASH_INLINE __m128i Rotr64x2(__m128i X) {
  return _mm_or_si128(_mm_srli_epi64(X, N), _mm_slli_epi64(X, 64 - N));
}

// Words 1 and 2 of the four in the register pair (Lo, Hi).
RENOVO_HASH_INLINE __m128i Middle64x2(__m128i Lo, __m128i Hi) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(Lo), _mm_castsi128_pd(Hi), 1));
}

// The next two SHA-512 message words into X[I] of a ring of eight pairs (SSE2):
// W[t] = Sig1(W[t - 2]) + W[t - 7] + Sig0(W[t - 15]) + W[t - 16].
RENOVO_HASH_INLINE void Sha512Expand2(__m128i* X, int I) {
  const __m128i W15 = Middle64x2(X[I], X[(I + 1) & 7]);
  const __m128i W2 = X[(I + 7) & 7];
  const __m128i Sig0 =
      _mm_xor_si128(_mm_xor_si128(Rotr64x2<1>(W15), Rotr64x2<8>(W15)), _mm_srli_epi64(W15, 7));
  const __m128i Sig1 =
      _mm_xor_si128(_mm_xor_si128(Rotr64x2<19>(W2), Rotr64x2<61>(W2)), _mm_srli_epi64(W2, 6));
  X[I] = _mm_add_epi64(_mm_add_epi64(X[I], Sig0),
                       _mm_add_epi64(Middle64x2(X[(I + 4) & 7], X[(I + 5) & 7]), Sig1));
}

// SHA-512 with the message expanded two words at a time in vector registers,
// interleaved with the rounds, and all 80 rounds unrolled so the working
// variables stay in registers. Built twice: with SSE2's two-operand forms, and
// with AVX's three-operand forms of the same operations, which spare the
// register copies that otherwise compete with the rounds for the decoder.
RENOVO_HASH_INLINE void Sha512Vector(uint64_t* Digest, const uint8_t* Data, size_t Blocks) {
  const TSha2Shape& S = Sha512Shape;
  alignas(16) uint64_t KW[16];
  for (; Blocks > 0; --Blocks, Data += 128) {
    __m128i X[8];
    for (int I = 0; I < 8; ++I)
      X[I] = _mm_set_epi64x(static_cast<long long>(LoadBE64(Data + 16 * I + 8)),
                            static_cast<long long>(LoadBE64(Data + 16 * I)));
    uint64_t A = Digest[0], B = Digest[1], C = Digest[2], D = Digest[3], E = Digest[4],
             F = Digest[5], G = Digest[6], H = Digest[7];
    uint64_t BC = B ^ C;
#pragma GCC unroll 5
    for (int I = 0; I < 80; I += 16) {
      for (int P = 0; P < 8; ++P)
        _mm_store_si128(
            reinterpret_cast<__m128i*>(KW) + P,
            _mm_add_epi64(X[P],
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sha512K + I) + P)));
      const bool More = I + 16 < 80;
#pragma GCC unroll 2
      for (int J = 0; J < 16; J += 8) {
        Sha2Round(S, KW[J], A, B, C, D, E, F, G, H, BC);
        Sha2Round(S, KW[J + 1], H, A, B, C, D, E, F, G, BC);
        if (More)
          Sha512Expand2(X, J / 2);
        Sha2Round(S, KW[J + 2], G, H, A, B, C, D, E, F, BC);
        Sha2Round(S, KW[J + 3], F, G, H, A, B, C, D, E, BC);
        if (More)
          Sha512Expand2(X, J / 2 + 1);
        Sha2Round(S, KW[J + 4], E, F, G, H, A, B, C, D, BC);
        Sha2Round(S, KW[J + 5], D, E, F, G, H, A, B, C, BC);
        if (More)
          Sha512Expand2(X, J / 2 + 2);
        Sha2Round(S, KW[J + 6], C, D, E, F, G, H, A, B, BC);
        Sha2Round(S, KW[J + 7], B, C, D, E, F, G, H, A, BC);
        if (More)
          Sha512Expand2(X, J / 2 + 3);
      }
    }
    const uint64_t Out[8] = {A, B, C, D, E, F, G, H};
    for (int I = 0; I < 8; ++I)
      Digest[I] += Out[I];
  }
}

RENOVO_TARGET_BMI2 static void Sha512Bmi2(uint64_t* Digest, const uint8_t* Data, size_t Blocks) {
  Sha512Vector(Digest, Data, Blocks);
}

RENOVO_TARGET_AVX_BMI2 static void Sha512Avx(uint64_t* Digest, const uint8_t* Data, size_t Blocks) {
  Sha512Vector(Digest, Data, Blocks);
}

#endif

#if RENOVO_CRYPTO_X86

RENOVO_TARGET_SHA static void Sha256CompressNi(uint32_t* State, const uint8_t* Data,
                                               size_t Blocks) {
  // Byte order within each word reversed (big-endian message words).
  const __m128i Swap = _mm_set_epi64x(0x0C0D0E0F08090A0Bll, 0x0405060700010203ll);
  // The instructions keep the state as ABEF and CDGH.
  // Lanes are named from the top one down.
  const __m128i Cdab =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0xB1);
  const __m128i Efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State + 4)), 0x1B);
  __m128i Abef = _mm_alignr_epi8(Cdab, Efgh, 8);
  __m128i Cdgh = _mm_blend_epi16(Efgh, Cdab, 0xF0);
  for (; Blocks > 0; --Blocks, Data += 64) {
    const __m128i AbefSave = Abef, CdghSave = Cdgh;
    __m128i W[4];
    for (int G = 0; G < 16; ++G) {
      __m128i Wg;
      if (G < 4) {
        Wg = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data) + G), Swap);
      } else {
        Wg = _mm_sha256msg1_epu32(W[G & 3], W[(G + 1) & 3]);
        Wg = _mm_add_epi32(Wg, _mm_alignr_epi8(W[(G + 3) & 3], W[(G + 2) & 3], 4));
        Wg = _mm_sha256msg2_epu32(Wg, W[(G + 3) & 3]);
      }
      W[G & 3] = Wg;
      __m128i M = _mm_add_epi32(Wg, _mm_load_si128(reinterpret_cast<const __m128i*>(Sha256K) + G));
      // Two rounds leave the new ABEF in the first operand's variable and the
      // old ABEF as the new CDGH; the next two rounds swap them back.
      Cdgh = _mm_sha256rnds2_epu32(Cdgh, Abef, M);
      M = _mm_shuffle_epi32(M, 0x0E);
      Abef = _mm_sha256rnds2_epu32(Abef, Cdgh, M);
    }
    Abef = _mm_add_epi32(Abef, AbefSave);
    Cdgh = _mm_add_epi32(Cdgh, CdghSave);
  }
  const __m128i Feba = _mm_shuffle_epi32(Abef, 0x1B);
  const __m128i Dchg = _mm_shuffle_epi32(Cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_blend_epi16(Feba, Dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(State + 4), _mm_alignr_epi8(Dchg, Feba, 8));
}

#endif

THash_SHA2_256::THash_SHA2_256() {
  Initialize();
}
THash_SHA2_256::~THash_SHA2_256() = default;

void THash_SHA2_256::Initialize() {
  static const uint32_t Start[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
  std::memset(FBuffer, 0, sizeof(FBuffer));
  std::memcpy(FDigest, Start, sizeof(Start));
  FCount = 0;
}

void THash_SHA2_256::Compress(const uint8_t* Data, size_t Blocks) {
#if RENOVO_CRYPTO_X86
  if (UseCpuExtension(ceSha)) {
    Sha256CompressNi(FDigest, Data, Blocks);
    return;
  }
  if (UseCpuExtension(ceBmi2)) {
    Sha256Bmi2(FDigest, Data, Blocks);
    return;
  }
#endif
  Sha256Portable(FDigest, Data, Blocks);
}

// ===========================================================================
// SHA-512 and SHA-384 on 128-byte blocks

THash_SHA2_512::THash_SHA2_512() {
  Initialize();
}
THash_SHA2_512::~THash_SHA2_512() = default;

void THash_SHA2_512::Initialize() {
  static const uint64_t Start[8] = {
      0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
      0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull};
  Restart(Start);
}

void THash_SHA2_512::Restart(const uint64_t* Start) {
  std::memset(FBuffer, 0, sizeof(FBuffer));
  std::memcpy(FDigest, Start, sizeof(FDigest));
  FCount = 0;
}

void THash_SHA2_512::HashData(const uint8_t* Data, int Offset, int Count) {
  FeedBlocks(Data, Offset, Count, FCount, FBuffer, 128,
             [this](const uint8_t* P, size_t Blocks) { Compress(P, Blocks); });
}

void THash_SHA2_512::PadFinal() {
  PadLastBlock(FCount, FBuffer, 128, 16, /*BigEndian=*/true,
               [this](const uint8_t* P, size_t Blocks) { Compress(P, Blocks); });
}

TBytes THash_SHA2_512::FinishHash() {
  PadFinal();
  const int Size = GetHashSize();
  TBytes Digest(static_cast<size_t>(Size));
  for (int I = 0; I < Size / 8; ++I)
    StoreBE64(Digest.data() + 8 * I, FDigest[I]);
  return Digest;
}

void THash_SHA2_512::Compress(const uint8_t* Data, size_t Blocks) {
#if RENOVO_CRYPTO_X86
  if (UseCpuExtension(ceBmi2) && UseCpuExtension(ceAvx)) {
    Sha512Avx(FDigest, Data, Blocks);
    return;
  }
  if (UseCpuExtension(ceBmi2)) {
    Sha512Bmi2(FDigest, Data, Blocks);
    return;
  }
#endif
  Sha512Portable(FDigest, Data, Blocks);
}

THash_SHA2_384::THash_SHA2_384() {
  Initialize();
}
THash_SHA2_384::~THash_SHA2_384() = default;

void THash_SHA2_384::Initialize() {
  static const uint64_t Start[8] = {
      0xCBBB9D5DC1059ED8ull, 0x629A292A367CD507ull, 0x9159015A3070DD17ull, 0x152FECD8F70E5939ull,
      0x67332667FFC00B31ull, 0x8EB44A8768581511ull, 0xDB0C2E0D64F98FA7ull, 0x47B5481DBEFA4FA4ull};
  Restart(Start);
}

} // namespace renovo
