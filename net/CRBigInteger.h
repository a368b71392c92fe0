// net/CRBigInteger.h - arbitrary-precision signed integers for key exchange
// and signatures: conversions, comparisons, bitwise and arithmetic operations,
// modular arithmetic, primes, and polynomial arithmetic in binary fields
// GF(2^m). Words are 32 bits whatever the pointer width.
#pragma once

#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace renovo {

struct TBcd;
class TScRandom;

// The errors of big-integer arithmetic: bad digits, sizes and radixes, a
// negative value where a magnitude is needed, no inverse, division by zero.
RENOVO_DECLARE_EXCEPTION(EBigIntegerError, Exception)

// The process-wide generator of the primality test's witnesses; lives from the
// network library's initialisation to its finalisation.
TScRandom& BigIntegerRandom();

// A signed integer of any size. Every operation that returns a value returns
// a new object owned by the caller and leaves its operands unchanged; only
// SetBit, Shr_1, XorSelf, SetToZero, Assign and GenRandomBits change the
// object itself. Values have one form each, so Equal and the comparisons
// work by value. Bitwise operations and IntValue, LongValue, GetBit and
// GetData see the value in two's complement over its used words: the fewest
// words w (at least one) with -2^(32w) <= value < 2^(32w).
//
// A value may serve as a modulus for several threads: its cached reduction
// data (Barrett constant, field polynomial) are made once under its lock, and
// every change of the value in place drops them.
class TBigInteger : public TObject {
  RENOVO_CLASS(TBigInteger)
public:
  using TPtr = std::unique_ptr<TBigInteger>;

  // No words: counts as zero (BitCount 0, ToString "0").
  TBigInteger();
  explicit TBigInteger(int64_t Value) : TBigInteger(Value, false) {}
  // With IsPositive the 64 bits are read as an unsigned number.
  TBigInteger(int64_t Value, bool IsPositive);
  // A copy of the value (not of the cached reduction data).
  TBigInteger(const TBigInteger& Src);
  // Text in Radix, blanks around it ignored, letters in either case, an
  // optional leading "-". Empty text is zero. A digit outside the radix raises
  // "Invalid input arguments"; "-" alone or "-0" raise "Value negative
  // underflow".
  TBigInteger(StringView Value, int Radix);
  // Count bytes from Offset as an unsigned big-endian number; a range outside
  // Data raises "Invalid input arguments".
  explicit TBigInteger(const TBytes& Data) : TBigInteger(Data, 0, static_cast<int>(Data.size())) {}
  TBigInteger(const TBytes& Data, int Offset, int Count);
  // Unsigned words, the most significant first.
  explicit TBigInteger(const std::vector<uint32_t>& Data);
  // The integer a BCD holds. A negative value, or one whose fraction digits
  // are not all zero, raises EBigIntegerError.
  explicit TBigInteger(const TBcd& Value);
  // Overwrites the words with zeros.
  ~TBigInteger() override;
  TBigInteger& operator=(const TBigInteger&) = delete;

  // Copies the value of a TBigInteger; nothing for nullptr; any other class
  // raises EConvertError "Cannot assign a ...".
  virtual void Assign(const TObject* Source);
  // False for nullptr.
  virtual bool Equal(const TBigInteger* bi) const;
  bool Equal(const TBigInteger& bi) const { return Equal(&bi); }
  bool NotEqual(const TBigInteger& bi) const { return !Equal(&bi); }
  bool Greater(const TBigInteger& bi) const { return Compare(bi) > 0; }
  bool Less(const TBigInteger& bi) const { return Compare(bi) < 0; }
  bool GreaterOrEqual(const TBigInteger& bi) const { return Compare(bi) >= 0; }
  bool LessOrEqual(const TBigInteger& bi) const { return Compare(bi) <= 0; }
  // -1, 0 or 1 by value.
  int Compare(const TBigInteger& bi) const;

  void SetToZero();
  // The two's complement words, least significant first.
  std::vector<uint32_t> GetData() const;

  bool IsNegative() const { return FNegative; }
  bool IsNegativeOrZero() const { return FNegative || IsZero(); }
  bool IsZero() const { return FMag.empty(); }
  bool IsOdd() const { return !FMag.empty() && (FMag[0] & 1u); }
  // Significant bits (0 for zero); a negative value raises "Value negative
  // underflow".
  int BitCount() const;
  // A bit of the two's complement words; 0 beyond them.
  int GetBit(int BitNum) const;
  // Sets a bit of the two's complement form (for a negative value one that
  // the infinite sign extension holds is already set).
  void SetBit(int BitNum);
  // The low 32 and 64 bits of the two's complement words.
  uint32_t IntValue() const;
  uint64_t LongValue() const;

  TPtr Add(const TBigInteger& bi) const;
  TPtr Add(int64_t Value) const;
  TPtr Minus(const TBigInteger& bi) const;
  TPtr Minus(int64_t Value) const;
  TPtr Negate() const;
  TPtr Abs() const;
  TPtr Mul(const TBigInteger& bi) const;
  TPtr Mul(int64_t Value) const;
  // Truncates toward zero. A zero divisor raises "Big integer division by
  // zero" (also for Mod_).
  TPtr Div_(const TBigInteger& bi) const;
  // The remainder in [0, |bi|) whatever the signs.
  TPtr Mod_(const TBigInteger& bi) const;
  TPtr Mod_(int64_t Value) const;
  TPtr Max_(const TBigInteger& bi) const;
  TPtr Min_(const TBigInteger& bi) const;

  // Shifts by bits; negative values shift their magnitude and keep the sign
  // (Shr_ rounds toward zero).
  TPtr Shl_(int ShiftVal) const;
  TPtr Shr_(int ShiftVal) const;
  void Shr_1();

  // On the two's complement forms, each operand extended by its own sign.
  TPtr Or_(const TBigInteger& bi) const;
  TPtr And_(const TBigInteger& bi) const;
  TPtr Xor_(const TBigInteger& bi) const;
  void XorSelf(const TBigInteger& bi);

  String ToString() const { return ToString(10); }
  // Radix outside 2 to 36 raises "Radix must be in following range: [2..36]".
  String ToString(int Radix) const;

  // The magnitude of a non-negative value, big-endian, minimal length (one
  // zero byte for zero).
  TBytes GetBytes() const;
  // Left-padded to exactly Count bytes; "Invalid input arguments" when Count
  // < 1 or the value needs more.
  TBytes GetBytes(int Count) const;
  TBytes GetBytesLE() const;
  // Writes GetBytes of bi little-endian at Dest + Offset; returns the count.
  static int PutBigIntegerLE(const TBigInteger& bi, TBytes& Dest, int Offset);
  // Count little-endian bytes from Offset, high zero bytes dropped (one kept),
  // reversed to big-endian.
  static TBytes GetBigIntegerLE(const TBytes& Src, int Offset, int Count);
  static TBytes GetBigIntegerLE(const TBytes& Src) {
    return GetBigIntegerLE(Src, 0, static_cast<int>(Src.size()));
  }

  // --- Modular arithmetic

  // Computes the Barrett constant of this modulus once.
  void PrepareForBarrettReduction() const;
  // This non-negative value below 2^(64k) (k the modulus's words) modulo n;
  // other values are reduced by division. An unprepared n raises "Invalid
  // input arguments".
  TPtr BarrettReduction(const TBigInteger& n) const;
  TPtr ModMul(const TBigInteger& bi, const TBigInteger& modulus) const;
  // this^exp mod |n|; a non-negative n is left prepared for Barrett
  // reduction. Not constant-time: how long it takes depends on the bits of
  // the exponent. A negative base or exponent raises "Only positive exponent is
  // allowed"; n = 0 raises the division error; |n| = 1 gives 0.
  TPtr ModPow(const TBigInteger& exp, const TBigInteger& n) const;
  // The inverse in [0, |modulus|); "The BigInteger value has no inverse" when
  // there is none (0, multiples, common factors).
  TPtr ModInverse(const TBigInteger& modulus) const;
  // The greatest common divisor of the magnitudes.
  TPtr gcd(const TBigInteger& bi) const;

  // A random value of exactly Bits bits (Bits >= 1).
  void GenRandomBits(int Bits, TScRandom& Rand);
  static TPtr GenPseudoPrime(int Bits, int Confidence, TScRandom& Rand);
  // Trial division by the primes below 2000, then Miller-Rabin with
  // Confidence random witnesses from [2, n - 2]; on the magnitude.
  bool IsProbablePrime(int Confidence) const;
  bool RabinMillerTest(int Confidence) const;

  // --- Binary fields: bit i is the coefficient of x^i

  // Prepares this value as a field polynomial of 3 or 5 terms with a constant
  // term; other values raise "Invalid input arguments". The field operations
  // need their modulus prepared.
  void PrepareForGF2mCalc() const;
  // The exponents of the polynomial, highest first.
  std::vector<int> GetSetBitsArray();
  TPtr Mod_GF2m(const TBigInteger& modulus) const;
  TPtr ModSqr_GF2m(const TBigInteger& modulus) const;
  TPtr ModMul_GF2m(const TBigInteger& bi, const TBigInteger& modulus) const;
  // "Invalid input arguments" for the zero element.
  TPtr ModInv_GF2m(const TBigInteger& modulus) const;
  TPtr ModDiv_GF2m(const TBigInteger& bi, const TBigInteger& modulus) const;

private:
  using TWords = std::vector<uint32_t>;
  TBigInteger(bool Negative, TWords Mag);
  static TPtr Make(bool Negative, TWords Mag);
  void Wipe();
  void DropCaches();
  // The magnitude, for callers that need a non-negative value.
  const TWords& CheckedMagnitude() const;
  TPtr Bitwise(const TBigInteger& bi, int Op) const;
  // The exponents of a prepared field polynomial; "Invalid input arguments"
  // for an unprepared one.
  static const std::vector<int>& PolyExponents(const TBigInteger& modulus);

  // Sign and magnitude: FMag has no leading zero word, zero is empty and
  // never negative.
  bool FNegative = false;
  TWords FMag;
  bool FHasWords = false; // false only for an object made with no value

  // Caches of a modulus, made on first use. Each flag is set last, once its
  // cache is complete; every change of the value in place drops both.
  mutable TCriticalSection FLock; // guards making the caches
  mutable std::atomic<bool> FBarrettReady{false};
  mutable std::atomic<bool> FPolyReady{false};
  mutable TWords FConstant;            // Barrett constant floor(2^(64k) / n)
  mutable std::vector<int> FPolyArray; // field polynomial exponents, highest first
};

} // namespace renovo
