// net/CRBigInteger.cpp - big integers: magnitude arithmetic on 32-bit words,
// the two's complement view, Barrett and Montgomery reduction, primes and
// binary-field polynomials.
//
// A value is a sign and a magnitude (32-bit words, least significant first,
// no leading zero word, zero empty). That form is unique, so equality and
// order are by value, and the two's complement words the interface shows are
// derived from it on demand: w words with -2^(32w) <= value < 2^(32w), w as
// small as possible and at least 1.
//
// ModPow with an odd modulus (every Diffie-Hellman and RSA modulus) runs
// Montgomery multiplication with a sliding window; it uses 64-bit limbs where
// the compiler has a 128-bit product and 32-bit limbs elsewhere, so a 32-bit
// build computes the same values. An even modulus uses Barrett reduction.
#include "net/CRBigInteger.h"

#include "net/CRBigIntegerPrivate.h"
#include "net/CRRNG.h"
#include "net/NetConsts.h"
#include "net/NetInitPrivate.h"
#include "rtl/FMTBcd.h"
#include "rtl/RtlConsts.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace renovo {

RENOVO_CLASS_IMPL(EBigIntegerError, Exception)
RENOVO_CLASS_IMPL(TBigInteger, TObject)

using TWords = std::vector<uint32_t>;
using TPtr = TBigInteger::TPtr;

static std::unique_ptr<TScRandomLFSR> GBigIntegerRandom;

void CreateBigIntegerRandom() {
  GBigIntegerRandom = std::make_unique<TScRandomLFSR>();
}

void FreeBigIntegerRandom() {
  GBigIntegerRandom.reset();
}

TScRandom& BigIntegerRandom() {
  RENOVO_ASSERT(GBigIntegerRandom);
  return *GBigIntegerRandom;
}

[[noreturn]] static void RaiseBig(TMessageId Id) {
  throw EBigIntegerError(LoadResString(Id));
}

// ---------------------------------------------------------------------------
// Magnitudes

static void Trim(TWords& A) {
  while (!A.empty() && A.back() == 0)
    A.pop_back();
}

static int CmpMag(const TWords& A, const TWords& B) {
  if (A.size() != B.size())
    return A.size() < B.size() ? -1 : 1;
  for (size_t I = A.size(); I-- > 0;)
    if (A[I] != B[I])
      return A[I] < B[I] ? -1 : 1;
  return 0;
}

static TWords AddMag(const TWords& A, const TWords& B) {
  const TWords& L = A.size() >= B.size() ? A : B;
  const TWords& S = A.size() >= B.size() ? B : A;
  TWords R(L.size() + 1);
  uint64_t Carry = 0;
  for (size_t I = 0; I < L.size(); ++I) {
    Carry += uint64_t(L[I]) + (I < S.size() ? S[I] : 0);
    R[I] = uint32_t(Carry);
    Carry >>= 32;
  }
  R[L.size()] = uint32_t(Carry);
  Trim(R);
  return R;
}

// A - B for A >= B.
static TWords SubMag(const TWords& A, const TWords& B) {
  TWords R(A.size());
  int64_t Borrow = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    int64_t D = int64_t(A[I]) - (I < B.size() ? B[I] : 0) - Borrow;
    Borrow = D < 0;
    R[I] = uint32_t(D + (Borrow << 32));
  }
  Trim(R);
  return R;
}

static TWords MulMag(const TWords& A, const TWords& B) {
  if (A.empty() || B.empty())
    return {};
  TWords R(A.size() + B.size());
  for (size_t I = 0; I < A.size(); ++I) {
    uint64_t Carry = 0;
    const uint64_t AI = A[I];
    for (size_t J = 0; J < B.size(); ++J) {
      Carry += AI * B[J] + R[I + J];
      R[I + J] = uint32_t(Carry);
      Carry >>= 32;
    }
    R[I + B.size()] = uint32_t(Carry);
  }
  Trim(R);
  return R;
}

static TWords MulSmall(const TWords& A, uint32_t M, uint32_t Add) {
  TWords R(A.size() + 1);
  uint64_t Carry = Add;
  for (size_t I = 0; I < A.size(); ++I) {
    Carry += uint64_t(A[I]) * M;
    R[I] = uint32_t(Carry);
    Carry >>= 32;
  }
  R[A.size()] = uint32_t(Carry);
  Trim(R);
  return R;
}

// A div D in place; returns A mod D.
static uint32_t DivSmall(TWords& A, uint32_t D) {
  uint64_t Rem = 0;
  for (size_t I = A.size(); I-- > 0;) {
    const uint64_t Cur = (Rem << 32) | A[I];
    A[I] = uint32_t(Cur / D);
    Rem = Cur % D;
  }
  Trim(A);
  return uint32_t(Rem);
}

static uint32_t ModSmall(const TWords& A, uint32_t D) {
  uint64_t Rem = 0;
  for (size_t I = A.size(); I-- > 0;)
    Rem = ((Rem << 32) | A[I]) % D;
  return uint32_t(Rem);
}

static TWords ShlMag(const TWords& A, size_t Bits) {
  if (A.empty())
    return {};
  const size_t Words = Bits / 32, Shift = Bits % 32;
  TWords R(A.size() + Words + 1);
  for (size_t I = 0; I < A.size(); ++I) {
    R[I + Words] |= A[I] << Shift;
    if (Shift)
      R[I + Words + 1] = A[I] >> (32 - Shift);
  }
  Trim(R);
  return R;
}

static TWords ShrMag(const TWords& A, size_t Bits) {
  const size_t Words = Bits / 32, Shift = Bits % 32;
  if (Words >= A.size())
    return {};
  TWords R(A.size() - Words);
  for (size_t I = 0; I < R.size(); ++I) {
    R[I] = A[I + Words] >> Shift;
    if (Shift && I + Words + 1 < A.size())
      R[I] |= A[I + Words + 1] << (32 - Shift);
  }
  Trim(R);
  return R;
}

static int BitLength(const TWords& A) {
  if (A.empty())
    return 0;
  uint32_t Top = A.back();
  int Bits = 0;
  while (Top) {
    ++Bits;
    Top >>= 1;
  }
  return int(32 * (A.size() - 1)) + Bits;
}

static int LeadingZeros(uint32_t W) {
  int N = 0;
  for (uint32_t Bit = 0x80000000u; Bit && !(W & Bit); Bit >>= 1)
    ++N;
  return N;
}

// Quotient and remainder of the magnitudes A and B (B not zero), by normalised
// long division; either output may be nullptr.
static void DivModMag(const TWords& A, const TWords& B, TWords* Q, TWords* R) {
  if (CmpMag(A, B) < 0) {
    if (Q)
      Q->clear();
    if (R)
      *R = A;
    return;
  }
  if (B.size() == 1) {
    TWords Quot = A;
    const uint32_t Rem = DivSmall(Quot, B[0]);
    if (Q)
      *Q = std::move(Quot);
    if (R) {
      R->clear();
      if (Rem)
        R->push_back(Rem);
    }
    return;
  }
  const int S = LeadingZeros(B.back());
  TWords V = ShlMag(B, size_t(S));
  TWords U = ShlMag(A, size_t(S));
  const size_t N = V.size();
  if (U.size() == A.size())
    U.push_back(0);
  if (U.size() < A.size() + 1)
    U.resize(A.size() + 1);
  const size_t M = U.size() - N; // quotient words
  TWords Quot(M);
  const uint64_t VTop = V[N - 1], VNext = V[N - 2];
  for (size_t J = M; J-- > 0;) {
    const uint64_t Num = (uint64_t(U[J + N]) << 32) | U[J + N - 1];
    uint64_t QHat = Num / VTop, RHat = Num % VTop;
    while (QHat >= (uint64_t(1) << 32) || QHat * VNext > ((RHat << 32) | U[J + N - 2])) {
      --QHat;
      RHat += VTop;
      if (RHat >= (uint64_t(1) << 32))
        break;
    }
    // U[J .. J+N] -= QHat * V
    int64_t Borrow = 0;
    uint64_t Carry = 0;
    for (size_t I = 0; I < N; ++I) {
      Carry += QHat * V[I];
      const int64_t T = int64_t(U[I + J]) - int64_t(uint32_t(Carry)) - Borrow;
      Carry >>= 32;
      U[I + J] = uint32_t(T);
      Borrow = T < 0;
    }
    const int64_t T = int64_t(U[J + N]) - int64_t(Carry) - Borrow;
    U[J + N] = uint32_t(T);
    if (T < 0) {
      // QHat was one too large: add V back.
      --QHat;
      uint64_t C = 0;
      for (size_t I = 0; I < N; ++I) {
        C += uint64_t(U[I + J]) + V[I];
        U[I + J] = uint32_t(C);
        C >>= 32;
      }
      U[J + N] = uint32_t(uint64_t(U[J + N]) + C);
    }
    Quot[J] = uint32_t(QHat);
  }
  if (Q) {
    Trim(Quot);
    *Q = std::move(Quot);
  }
  if (R) {
    U.resize(N);
    Trim(U);
    *R = ShrMag(U, size_t(S));
  }
}

static TWords ModMag(const TWords& A, const TWords& B) {
  TWords R;
  DivModMag(A, B, nullptr, &R);
  return R;
}

static TWords WordsFromU64(uint64_t V) {
  TWords R{uint32_t(V), uint32_t(V >> 32)};
  Trim(R);
  return R;
}

// ---------------------------------------------------------------------------
// Two's complement view

// The fewest words (at least one) that hold the value in two's complement.
static size_t TwosLength(bool Negative, const TWords& Mag) {
  if (!Negative)
    return std::max<size_t>(1, Mag.size());
  const TWords M1 = SubMag(Mag, {1});
  return std::max<size_t>(1, M1.size());
}

// The value in Count words of two's complement (Count >= TwosLength).
static TWords ToTwos(bool Negative, const TWords& Mag, size_t Count) {
  TWords R(Count, 0);
  std::copy(Mag.begin(), Mag.begin() + std::min(Mag.size(), Count), R.begin());
  if (Negative) {
    uint64_t Carry = 1;
    for (uint32_t& W : R) {
      Carry += uint32_t(~W);
      W = uint32_t(Carry);
      Carry >>= 32;
    }
  }
  return R;
}

// The value of Words read as two's complement, negative when Negative (the
// sign the words above them would carry).
static void FromTwos(TWords Words, bool Negative, bool& OutNegative, TWords& OutMag) {
  if (Negative) {
    const size_t Count = Words.size();
    uint64_t Carry = 1;
    for (uint32_t& W : Words) {
      Carry += uint32_t(~W);
      W = uint32_t(Carry);
      Carry >>= 32;
    }
    Trim(Words);
    if (Words.empty()) { // all words zero: -2^(32 Count)
      Words.assign(Count + 1, 0);
      Words.back() = 1;
    }
  }
  Trim(Words);
  OutNegative = Negative && !Words.empty();
  OutMag = std::move(Words);
}

// ---------------------------------------------------------------------------
// Construction

TBigInteger::TBigInteger() = default;

TBigInteger::TBigInteger(bool Negative, TWords Mag)
    : FNegative(Negative), FMag(std::move(Mag)), FHasWords(true) {
  Trim(FMag);
  if (FMag.empty())
    FNegative = false;
}

TPtr TBigInteger::Make(bool Negative, TWords Mag) {
  return TPtr(new TBigInteger(Negative, std::move(Mag)));
}

TBigInteger::TBigInteger(int64_t Value, bool IsPositive) : FHasWords(true) {
  if (Value < 0 && !IsPositive) {
    FNegative = true;
    FMag = WordsFromU64(uint64_t(0) - uint64_t(Value));
  } else {
    FMag = WordsFromU64(uint64_t(Value));
  }
}

TBigInteger::TBigInteger(const TBigInteger& Src)
    : TObject(), FNegative(Src.FNegative), FMag(Src.FMag), FHasWords(Src.FHasWords) {}

TBigInteger::TBigInteger(StringView Value, int Radix) : FHasWords(true) {
  const String Text = UpperCase(Trim(Value));
  size_t Pos = 0;
  const bool Minus = !Text.empty() && Text[0] == u'-';
  if (Minus)
    ++Pos;
  while (Pos < Text.size() && Text[Pos] == u'0')
    ++Pos;
  // Digits are gathered into groups that fit 32 bits, so each group costs one
  // multiply-add over the words.
  uint32_t Group = 0, GroupScale = 1;
  for (; Pos < Text.size(); ++Pos) {
    const char16_t C = Text[Pos];
    int Digit = 99;
    if (C >= u'0' && C <= u'9')
      Digit = C - u'0';
    else if (C >= u'A' && C <= u'Z')
      Digit = C - u'A' + 10;
    if (Digit >= Radix)
      RaiseBig(SInvalidInputArgs);
    if (uint64_t(GroupScale) * uint32_t(Radix) > 0xFFFFFFFFu) {
      FMag = MulSmall(FMag, GroupScale, Group);
      Group = 0;
      GroupScale = 1;
    }
    Group = Group * uint32_t(Radix) + uint32_t(Digit);
    GroupScale *= uint32_t(Radix);
  }
  if (GroupScale > 1)
    FMag = MulSmall(FMag, GroupScale, Group);
  if (Minus) {
    if (FMag.empty())
      RaiseBig(SValueNegUnderflow);
    FNegative = true;
  }
}

TBigInteger::TBigInteger(const TBytes& Data, int Offset, int Count) : FHasWords(true) {
  if (Offset < 0 || Count < 0 || Data.size() < size_t(Offset) + size_t(Count))
    RaiseBig(SInvalidInputArgs);
  FMag.assign((size_t(Count) + 3) / 4, 0);
  for (int I = 0; I < Count; ++I) {
    const size_t Bit = size_t(Count - 1 - I) * 8;
    FMag[Bit / 32] |= uint32_t(Data[size_t(Offset + I)]) << (Bit % 32);
  }
  Trim(FMag);
}

TBigInteger::TBigInteger(const std::vector<uint32_t>& Data)
    : FMag(Data.rbegin(), Data.rend()), FHasWords(true) {
  Trim(FMag);
}

TBigInteger::TBigInteger(const TBcd& Value) : FHasWords(true) {
  const int Digits = Value.Precision;
  const int Places = BcdScale(Value);
  bool NonZero = false;
  for (int I = 0; I < Digits; ++I)
    NonZero = NonZero || BcdDigit(Value, I) != 0;
  bool Fraction = false;
  for (int I = std::max(0, Digits - Places); I < Digits; ++I)
    Fraction = Fraction || BcdDigit(Value, I) != 0;
  if ((IsBcdNegative(Value) && NonZero) || Fraction || Places > Digits)
    throw EBigIntegerError(FormatRes(SBcdNotInteger, {BcdToStr(Value)}));
  uint32_t Group = 0, GroupScale = 1;
  for (int I = 0; I < Digits - Places; ++I) {
    if (GroupScale == 100000000u) {
      FMag = MulSmall(FMag, GroupScale, Group);
      Group = 0;
      GroupScale = 1;
    }
    Group = Group * 10 + uint32_t(BcdDigit(Value, I));
    GroupScale *= 10;
  }
  if (GroupScale > 1)
    FMag = MulSmall(FMag, GroupScale, Group);
}

void TBigInteger::Wipe() {
  volatile uint32_t* P = FMag.data();
  for (size_t I = 0; I < FMag.size(); ++I)
    P[I] = 0;
  volatile uint32_t* C = FConstant.data();
  for (size_t I = 0; I < FConstant.size(); ++I)
    C[I] = 0;
}

TBigInteger::~TBigInteger() {
  Wipe();
}

void TBigInteger::DropCaches() {
  std::lock_guard<TCriticalSection> Guard(FLock);
  FBarrettReady = false;
  FPolyReady = false;
  FConstant.clear();
  FPolyArray.clear();
}

void TBigInteger::Assign(const TObject* Source) {
  if (!Source)
    return;
  const auto* Src = dynamic_cast<const TBigInteger*>(Source);
  if (!Src)
    throw EConvertError(FormatRes(SAssignError, {Source->ClassName(), ClassName()}));
  if (Src == this)
    return;
  Wipe();
  FNegative = Src->FNegative;
  FMag = Src->FMag;
  FHasWords = Src->FHasWords;
  DropCaches();
}

bool TBigInteger::Equal(const TBigInteger* bi) const {
  return bi && FNegative == bi->FNegative && FMag == bi->FMag;
}

int TBigInteger::Compare(const TBigInteger& bi) const {
  if (FNegative != bi.FNegative)
    return FNegative ? -1 : 1;
  const int C = CmpMag(FMag, bi.FMag);
  return FNegative ? -C : C;
}

void TBigInteger::SetToZero() {
  DropCaches();
  Wipe();
  FMag.clear();
  FNegative = false;
  FHasWords = true;
}

std::vector<uint32_t> TBigInteger::GetData() const {
  if (!FHasWords)
    return {};
  return ToTwos(FNegative, FMag, TwosLength(FNegative, FMag));
}

const TWords& TBigInteger::CheckedMagnitude() const {
  if (FNegative)
    RaiseBig(SValueNegUnderflow);
  return FMag;
}

int TBigInteger::BitCount() const {
  return BitLength(CheckedMagnitude());
}

int TBigInteger::GetBit(int BitNum) const {
  if (BitNum < 0 || !FHasWords)
    return 0;
  const size_t Word = size_t(BitNum) / 32;
  const size_t Length = TwosLength(FNegative, FMag);
  if (Word >= Length)
    return 0;
  const TWords Twos = ToTwos(FNegative, FMag, Length);
  return int((Twos[Word] >> (BitNum % 32)) & 1u);
}

void TBigInteger::SetBit(int BitNum) {
  if (BitNum < 0)
    RaiseBig(SInvalidInputArgs);
  const size_t Word = size_t(BitNum) / 32;
  const size_t Length = std::max(TwosLength(FNegative, FMag), Word + 1);
  TWords Twos = ToTwos(FNegative, FMag, Length);
  Twos[Word] |= uint32_t(1) << (BitNum % 32);
  DropCaches();
  FromTwos(std::move(Twos), FNegative, FNegative, FMag);
  FHasWords = true;
}

uint32_t TBigInteger::IntValue() const {
  const TWords Words = GetData();
  return Words.empty() ? 0 : Words[0];
}

uint64_t TBigInteger::LongValue() const {
  const TWords Words = GetData();
  uint64_t V = Words.empty() ? 0 : Words[0];
  if (Words.size() >= 2)
    V |= uint64_t(Words[1]) << 32;
  return V;
}

// ---------------------------------------------------------------------------
// Arithmetic

// Signed sum of (NegA, A) and (NegB, B).
static TPtr SignedAdd(bool NegA, const TWords& A, bool NegB, const TWords& B,
                      TPtr (*Make)(bool, TWords)) {
  if (NegA == NegB)
    return Make(NegA, AddMag(A, B));
  const int C = CmpMag(A, B);
  if (C == 0)
    return Make(false, {});
  return C > 0 ? Make(NegA, SubMag(A, B)) : Make(NegB, SubMag(B, A));
}

TPtr TBigInteger::Add(const TBigInteger& bi) const {
  return SignedAdd(FNegative, FMag, bi.FNegative, bi.FMag, &Make);
}

TPtr TBigInteger::Add(int64_t Value) const {
  return Add(TBigInteger(Value));
}

TPtr TBigInteger::Minus(const TBigInteger& bi) const {
  return SignedAdd(FNegative, FMag, !bi.FNegative && !bi.FMag.empty(), bi.FMag, &Make);
}

TPtr TBigInteger::Minus(int64_t Value) const {
  return Minus(TBigInteger(Value));
}

TPtr TBigInteger::Negate() const {
  return Make(!FNegative, FMag);
}

TPtr TBigInteger::Abs() const {
  return Make(false, FMag);
}

TPtr TBigInteger::Mul(const TBigInteger& bi) const {
  return Make(FNegative != bi.FNegative, MulMag(FMag, bi.FMag));
}

TPtr TBigInteger::Mul(int64_t Value) const {
  return Mul(TBigInteger(Value));
}

TPtr TBigInteger::Div_(const TBigInteger& bi) const {
  if (bi.FMag.empty())
    RaiseBig(SBigIntDivByZero);
  TWords Q;
  DivModMag(FMag, bi.FMag, &Q, nullptr);
  return Make(FNegative != bi.FNegative, std::move(Q));
}

TPtr TBigInteger::Mod_(const TBigInteger& bi) const {
  if (bi.FMag.empty())
    RaiseBig(SBigIntDivByZero);
  TWords R = ModMag(FMag, bi.FMag);
  if (FNegative && !R.empty())
    R = SubMag(bi.FMag, R);
  return Make(false, std::move(R));
}

TPtr TBigInteger::Mod_(int64_t Value) const {
  return Mod_(TBigInteger(Value));
}

TPtr TBigInteger::Max_(const TBigInteger& bi) const {
  return std::make_unique<TBigInteger>(Compare(bi) >= 0 ? *this : bi);
}

TPtr TBigInteger::Min_(const TBigInteger& bi) const {
  return std::make_unique<TBigInteger>(Compare(bi) <= 0 ? *this : bi);
}

TPtr TBigInteger::Shl_(int ShiftVal) const {
  if (ShiftVal < 0)
    return Shr_(-ShiftVal);
  return Make(FNegative, ShlMag(FMag, size_t(ShiftVal)));
}

TPtr TBigInteger::Shr_(int ShiftVal) const {
  if (ShiftVal < 0)
    return Shl_(-ShiftVal);
  return Make(FNegative, ShrMag(FMag, size_t(ShiftVal)));
}

void TBigInteger::Shr_1() {
  FMag = ShrMag(CheckedMagnitude(), 1);
  DropCaches();
}

// Op: 0 and, 1 or, 2 xor; both operands sign-extended by their own sign.
TPtr TBigInteger::Bitwise(const TBigInteger& bi, int Op) const {
  const size_t Length =
      std::max(TwosLength(FNegative, FMag), TwosLength(bi.FNegative, bi.FMag)) + 1;
  TWords A = ToTwos(FNegative, FMag, Length);
  const TWords B = ToTwos(bi.FNegative, bi.FMag, Length);
  for (size_t I = 0; I < Length; ++I)
    A[I] = Op == 0 ? A[I] & B[I] : Op == 1 ? A[I] | B[I] : A[I] ^ B[I];
  const bool Sign = (A.back() & 0x80000000u) != 0;
  bool Negative = false;
  TWords Mag;
  FromTwos(std::move(A), Sign, Negative, Mag);
  return Make(Negative, std::move(Mag));
}

TPtr TBigInteger::And_(const TBigInteger& bi) const {
  return Bitwise(bi, 0);
}

TPtr TBigInteger::Or_(const TBigInteger& bi) const {
  return Bitwise(bi, 1);
}

TPtr TBigInteger::Xor_(const TBigInteger& bi) const {
  return Bitwise(bi, 2);
}

void TBigInteger::XorSelf(const TBigInteger& bi) {
  TPtr R = Bitwise(bi, 2);
  DropCaches();
  Wipe();
  FNegative = R->FNegative;
  FMag = std::move(R->FMag);
  FHasWords = true;
}

// ---------------------------------------------------------------------------
// Text and bytes

String TBigInteger::ToString(int Radix) const {
  if (Radix < 2 || Radix > 36)
    RaiseBig(SInvalidRadix);
  if (FMag.empty())
    return u"0";
  static const char16_t Digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Divide by the largest power of Radix that fits a word, then split each
  // remainder into its digits.
  uint32_t Chunk = uint32_t(Radix);
  int ChunkDigits = 1;
  while (uint64_t(Chunk) * uint32_t(Radix) <= 0xFFFFFFFFu) {
    Chunk *= uint32_t(Radix);
    ++ChunkDigits;
  }
  String Text;
  TWords Rest = FMag;
  while (!Rest.empty()) {
    uint32_t Rem = DivSmall(Rest, Chunk);
    for (int I = 0; I < ChunkDigits && (!Rest.empty() || Rem); ++I) {
      Text += Digits[Rem % uint32_t(Radix)];
      Rem /= uint32_t(Radix);
    }
  }
  if (FNegative)
    Text += u'-';
  std::reverse(Text.begin(), Text.end());
  return Text;
}

TBytes TBigInteger::GetBytes() const {
  const TWords& Mag = CheckedMagnitude();
  const int Count = std::max(1, (BitLength(Mag) + 7) / 8);
  return GetBytes(Count);
}

TBytes TBigInteger::GetBytes(int Count) const {
  const TWords& Mag = CheckedMagnitude();
  if (Count < 1 || (BitLength(Mag) + 7) / 8 > Count)
    RaiseBig(SInvalidInputArgs);
  TBytes R(size_t(Count), 0);
  for (size_t I = 0; I < Mag.size() * 4 && I < size_t(Count); ++I)
    R[size_t(Count) - 1 - I] = uint8_t(Mag[I / 4] >> (8 * (I % 4)));
  return R;
}

TBytes TBigInteger::GetBytesLE() const {
  TBytes R = GetBytes();
  std::reverse(R.begin(), R.end());
  return R;
}

int TBigInteger::PutBigIntegerLE(const TBigInteger& bi, TBytes& Dest, int Offset) {
  const TBytes LE = bi.GetBytesLE();
  if (Offset < 0 || Dest.size() < size_t(Offset) + LE.size())
    RaiseBig(SInvalidInputArgs);
  std::copy(LE.begin(), LE.end(), Dest.begin() + Offset);
  return int(LE.size());
}

TBytes TBigInteger::GetBigIntegerLE(const TBytes& Src, int Offset, int Count) {
  if (Offset < 0 || Count < 0 || Src.size() < size_t(Offset) + size_t(Count))
    RaiseBig(SInvalidInputArgs);
  size_t N = size_t(Count);
  while (N > 1 && Src[size_t(Offset) + N - 1] == 0)
    --N;
  TBytes R(Src.begin() + Offset, Src.begin() + Offset + std::ptrdiff_t(N));
  std::reverse(R.begin(), R.end());
  return R;
}

// ---------------------------------------------------------------------------
// Barrett reduction

void TBigInteger::PrepareForBarrettReduction() const {
  if (FBarrettReady)
    return;
  std::lock_guard<TCriticalSection> Guard(FLock);
  if (FBarrettReady)
    return;
  const TWords& N = CheckedMagnitude();
  if (N.empty())
    RaiseBig(SBigIntDivByZero);
  TWords B2k(2 * N.size() + 1, 0);
  B2k.back() = 1;
  DivModMag(B2k, N, &FConstant, nullptr);
  FBarrettReady = true;
}

// X mod N with Mu = floor(b^(2k) / N), for X < b^(2k).
static TWords BarrettMag(const TWords& X, const TWords& N, const TWords& Mu) {
  const size_t K = N.size();
  if (X.size() > 2 * K)
    return ModMag(X, N);
  if (CmpMag(X, N) < 0)
    return X;
  const TWords Q3 = ShrMag(MulMag(ShrMag(X, 32 * (K - 1)), Mu), 32 * (K + 1));
  // r1 - r2 modulo b^(k+1); the product is cut at k + 1 words.
  TWords R1(X.begin(), X.begin() + std::ptrdiff_t(std::min(X.size(), K + 1)));
  TWords R2(K + 1, 0);
  for (size_t I = 0; I < Q3.size() && I <= K; ++I) {
    uint64_t Carry = 0;
    for (size_t J = 0; J < K && I + J <= K; ++J) {
      Carry += uint64_t(Q3[I]) * N[J] + R2[I + J];
      R2[I + J] = uint32_t(Carry);
      Carry >>= 32;
    }
    if (I + K <= K)
      R2[I + K] = uint32_t(R2[I + K] + Carry);
  }
  R1.resize(K + 2, 0);
  R1[K + 1] = 1; // + b^(k+1), so the difference is never negative
  TWords R = SubMag(R1, R2);
  if (R.size() == K + 2)
    R.pop_back();
  Trim(R);
  while (CmpMag(R, N) >= 0)
    R = SubMag(R, N);
  return R;
}

TPtr TBigInteger::BarrettReduction(const TBigInteger& n) const {
  if (!n.FBarrettReady)
    RaiseBig(SInvalidInputArgs);
  if (FNegative)
    return Mod_(n);
  return Make(false, BarrettMag(FMag, n.FMag, n.FConstant));
}

TPtr TBigInteger::ModMul(const TBigInteger& bi, const TBigInteger& modulus) const {
  return Mul(bi)->BarrettReduction(modulus);
}

// ---------------------------------------------------------------------------
// Montgomery exponentiation

namespace {

// The limb loops unrolled by 8 where the compiler takes the hint: the
// carries then flow through registers without a loop's bookkeeping between
// the products.
#if defined(__GNUC__)
#define RENOVO_UNROLL_LIMBS _Pragma("GCC unroll 8")
#else
#define RENOVO_UNROLL_LIMBS
#endif

// Fixed: the modulus's limb count when known at compile time (the usual key
// sizes), so that the compiler unrolls the inner loops; 0 for any size.
template <class L, class D, size_t Fixed = 0>
class TMontgomery {
public:
  static constexpr int LimbBits = int(sizeof(L) * 8);

  explicit TMontgomery(const TWords& Modulus) : FN(ToLimbs(Modulus, 0)), FSize(FN.size()) {
    // -N^-1 mod 2^LimbBits by Newton's iteration.
    L Inv = 1;
    for (int I = 0; I < 7; ++I)
      Inv = L(Inv * L(2 - FN[0] * Inv));
    FN0 = L(0 - Inv);
    FT.assign(FSize + 2, 0);
    // R^2 mod N, R = 2^(LimbBits * size).
    TWords R2(FSize * sizeof(L) / 2 + 1, 0);
    R2.back() = 1;
    FRR = ToLimbs(ModMag(R2, Modulus), FSize);
  }

  std::vector<L> ToLimbs(const TWords& W, size_t Count) const {
    const size_t PerLimb = sizeof(L) / 4;
    std::vector<L> R(std::max(Count, (W.size() + PerLimb - 1) / PerLimb), 0);
    for (size_t I = 0; I < W.size(); ++I)
      R[I / PerLimb] |= L(W[I]) << (32 * (I % PerLimb));
    return R;
  }

  TWords FromLimbs(const std::vector<L>& V) const {
    const size_t PerLimb = sizeof(L) / 4;
    TWords R(V.size() * PerLimb);
    for (size_t I = 0; I < R.size(); ++I)
      R[I] = uint32_t(V[I / PerLimb] >> (32 * (I % PerLimb)));
    Trim(R);
    return R;
  }

  // R := A * B / R mod N for A, B below N: each row adds A * B[i] and the
  // multiple of N that clears its low limb in one pass, so T stays below 2N
  // (N + 1 limbs).
  void Mul(L* R, const L* A, const L* B) {
    const size_t N = Fixed ? Fixed : FSize;
    L* T = FT.data();
    std::fill(T, T + N + 1, L(0));
    for (size_t I = 0; I < N; ++I) {
      const D BI = B[I];
      D X = D(A[0]) * BI + T[0];
      const L M = L(L(X) * FN0);
      D Y = D(FN[0]) * M + L(X);
      // A product of two limbs plus two more fits the double width: the
      // carries are single limbs.
      L C1 = L(X >> LimbBits), C2 = L(Y >> LimbBits);
      RENOVO_UNROLL_LIMBS
      for (size_t J = 1; J < N; ++J) {
        X = D(A[J]) * BI + T[J] + C1;
        C1 = L(X >> LimbBits);
        Y = D(FN[J]) * M + L(X) + C2;
        C2 = L(Y >> LimbBits);
        T[J - 1] = L(Y);
      }
      X = D(T[N]) + C1 + C2;
      T[N - 1] = L(X);
      T[N] = L(X >> LimbBits);
    }
    Final(R, T);
  }

  // R := A^2 / R mod N: the square's cross products once, then the reduction.
  void Sqr(L* R, const L* A) {
    const size_t N = Fixed ? Fixed : FSize;
    FSq.assign(2 * N + 1, 0);
    L* S = FSq.data();
    for (size_t I = 0; I < N; ++I) {
      L Carry = 0;
      const D AI = A[I];
      RENOVO_UNROLL_LIMBS
      for (size_t J = I + 1; J < N; ++J) {
        const D P = AI * A[J] + S[I + J] + Carry;
        S[I + J] = L(P);
        Carry = L(P >> LimbBits);
      }
      S[I + N] = Carry;
    }
    // Double the cross products and add the squares.
    L Top = 0;
    for (size_t I = 0; I < 2 * N; ++I) {
      const L W = S[I];
      S[I] = L((W << 1) | Top);
      Top = L(W >> (LimbBits - 1));
    }
    D Carry = 0;
    for (size_t I = 0; I < N; ++I) {
      const D Sq = D(A[I]) * A[I];
      Carry += D(S[2 * I]) + L(Sq);
      S[2 * I] = L(Carry);
      Carry >>= LimbBits;
      Carry += D(S[2 * I + 1]) + L(Sq >> LimbBits);
      S[2 * I + 1] = L(Carry);
      Carry >>= LimbBits;
    }
    Reduce(R, S);
  }

  // R := S / R mod N for S of 2N + 1 limbs below N * R.
  void Reduce(L* R, L* S) {
    const size_t N = Fixed ? Fixed : FSize;
    L Extra = 0;
    for (size_t I = 0; I < N; ++I) {
      const D M = L(S[I] * FN0);
      L Carry = 0;
      RENOVO_UNROLL_LIMBS
      for (size_t J = 0; J < N; ++J) {
        const D P = D(FN[J]) * M + S[I + J] + Carry;
        S[I + J] = L(P);
        Carry = L(P >> LimbBits);
      }
      // Add the carry into S[I + N], letting the overflow run into Extra.
      const D Top = D(S[I + N]) + Carry + Extra;
      S[I + N] = L(Top);
      Extra = L(Top >> LimbBits);
    }
    S[2 * N] = Extra;
    Final(R, S + N);
  }

  // R := T (N + 1 limbs, below 2N) reduced once by N.
  void Final(L* R, const L* T) {
    const size_t N = Fixed ? Fixed : FSize;
    bool GE = T[N] != 0;
    if (!GE) {
      GE = true;
      for (size_t I = N; I-- > 0;)
        if (T[I] != FN[I]) {
          GE = T[I] > FN[I];
          break;
        }
    }
    if (GE) {
      L Borrow = 0;
      for (size_t I = 0; I < N; ++I) {
        const L Ti = T[I];
        const L Diff = L(Ti - FN[I] - Borrow);
        Borrow = L((Ti < FN[I]) || (Ti == FN[I] && Borrow));
        R[I] = Diff;
      }
    } else {
      std::copy(T, T + N, R);
    }
  }

  TWords Pow(const TWords& Base, const TWords& Exp) {
    const size_t N = Fixed ? Fixed : FSize;
    const int Bits = BitLength(Exp);
    const int Window = Bits > 671 ? 6 : Bits > 239 ? 5 : Bits > 79 ? 4 : Bits > 23 ? 3 : 1;
    // Odd powers Base^1, Base^3, ... Base^(2^Window - 1) in Montgomery form.
    const size_t Count = size_t(1) << (Window - 1);
    std::vector<L> Table(Count * N);
    std::vector<L> B = ToLimbs(Base, N);
    Mul(&Table[0], B.data(), FRR.data());
    std::vector<L> B2(N);
    Sqr(B2.data(), &Table[0]);
    for (size_t I = 1; I < Count; ++I)
      Mul(&Table[I * N], &Table[(I - 1) * N], B2.data());
    std::vector<L> X(N);
    bool Started = false;
    auto Bit = [&](int I) { return (Exp[size_t(I) / 32] >> (I % 32)) & 1u; };
    for (int I = Bits - 1; I >= 0;) {
      if (!Bit(I)) {
        Sqr(X.data(), X.data());
        --I;
        continue;
      }
      int Low = std::max(I - Window + 1, 0);
      while (!Bit(Low))
        ++Low;
      uint32_t Value = 0;
      for (int J = I; J >= Low; --J)
        Value = (Value << 1) | Bit(J);
      if (Started) {
        for (int J = I; J >= Low; --J)
          Sqr(X.data(), X.data());
        Mul(X.data(), X.data(), &Table[(Value - 1) / 2 * N]);
      } else {
        std::copy(&Table[(Value - 1) / 2 * N], &Table[(Value - 1) / 2 * N] + N, X.begin());
        Started = true;
      }
      I = Low - 1;
    }
    // Out of Montgomery form: multiply by 1.
    std::vector<L> One(N, 0);
    One[0] = 1;
    Mul(X.data(), X.data(), One.data());
    TWords R = FromLimbs(X);
    std::fill(Table.begin(), Table.end(), L(0));
    return R;
  }

private:
  std::vector<L> FN;
  size_t FSize;
  L FN0 = 0;
  std::vector<L> FRR;
  std::vector<L> FT;
  std::vector<L> FSq;
};

} // namespace

#if defined(__SIZEOF_INT128__)
static std::atomic<int> GLimbBits{64};
#else
static std::atomic<int> GLimbBits{32};
#endif

int MontgomeryLimbBits() {
  return GLimbBits;
}

void SetMontgomeryLimbBits(int Bits) {
#if defined(__SIZEOF_INT128__)
  if (Bits == 32 || Bits == 64)
    GLimbBits = Bits;
#else
  (void)Bits;
#endif
}

// The exponentiation with limbs of L (D twice as wide), unrolled for the
// moduli of 1024, 2048 and 4096 bits.
template <class L, class D>
static TWords MontgomeryPowWith(const TWords& Base, const TWords& Exp, const TWords& N) {
  constexpr size_t PerLimb = sizeof(L) / 4;
  switch ((N.size() + PerLimb - 1) / PerLimb * sizeof(L)) {
  case 128:
    return TMontgomery<L, D, 128 / sizeof(L)>(N).Pow(Base, Exp);
  case 256:
    return TMontgomery<L, D, 256 / sizeof(L)>(N).Pow(Base, Exp);
  case 512:
    return TMontgomery<L, D, 512 / sizeof(L)>(N).Pow(Base, Exp);
  default:
    return TMontgomery<L, D>(N).Pow(Base, Exp);
  }
}

static TWords MontgomeryPow(const TWords& Base, const TWords& Exp, const TWords& N) {
#if defined(__SIZEOF_INT128__)
  if (GLimbBits == 64) {
    __extension__ typedef unsigned __int128 TDouble64;
    return MontgomeryPowWith<uint64_t, TDouble64>(Base, Exp, N);
  }
#endif
  return MontgomeryPowWith<uint32_t, uint64_t>(Base, Exp, N);
}

TPtr TBigInteger::ModPow(const TBigInteger& exp, const TBigInteger& n) const {
  if (exp.FNegative || FNegative)
    RaiseBig(SPositiveExponent);
  if (n.FMag.empty())
    RaiseBig(SBigIntDivByZero);
  const TWords& N = n.FMag;
  if (N.size() == 1 && N[0] == 1)
    return Make(false, {});
  // The modulus leaves prepared for Barrett reduction whichever path runs,
  // so ModMul and BarrettReduction may follow with it.
  if (!n.FNegative)
    n.PrepareForBarrettReduction();
  const TWords Base = ModMag(FMag, N);
  if (exp.FMag.empty())
    return Make(false, {1});
  if (Base.empty())
    return Make(false, {});
  if (N[0] & 1u)
    return Make(false, MontgomeryPow(Base, exp.FMag, N));

  // Even modulus: left-to-right binary exponentiation with Barrett reduction.
  const TBigInteger* Mod = &n;
  std::unique_ptr<TBigInteger> Positive;
  if (n.FNegative) {
    Positive = n.Abs();
    Mod = Positive.get();
  }
  Mod->PrepareForBarrettReduction();
  const TWords& Mu = Mod->FConstant;
  TWords X{1};
  for (int I = BitLength(exp.FMag) - 1; I >= 0; --I) {
    X = BarrettMag(MulMag(X, X), N, Mu);
    if ((exp.FMag[size_t(I) / 32] >> (I % 32)) & 1u)
      X = BarrettMag(MulMag(X, Base), N, Mu);
  }
  return Make(false, std::move(X));
}

// ---------------------------------------------------------------------------
// Inverse, gcd, random values, primes

TPtr TBigInteger::ModInverse(const TBigInteger& modulus) const {
  if (modulus.FMag.empty())
    RaiseBig(SNoInverse);
  const TWords& M = modulus.FMag;
  if (M.size() == 1 && M[0] == 1)
    return Make(false, {});
  // Extended Euclid on (M, this mod M), tracking the coefficient of this
  // value as a sign and a magnitude.
  TWords R0 = M, R1 = Mod_(modulus)->FMag;
  bool N0 = false, N1 = false;
  TWords T0, T1{1};
  while (!R1.empty()) {
    TWords Q, R;
    DivModMag(R0, R1, &Q, &R);
    // T2 = T0 - Q * T1
    const TWords QT = MulMag(Q, T1);
    bool N2;
    TWords T2;
    if (N0 != N1) {
      T2 = AddMag(T0, QT);
      N2 = N0;
    } else if (CmpMag(T0, QT) >= 0) {
      T2 = SubMag(T0, QT);
      N2 = N0;
    } else {
      T2 = SubMag(QT, T0);
      N2 = !N0;
    }
    R0 = std::move(R1);
    R1 = std::move(R);
    T0 = std::move(T1);
    N0 = N1;
    T1 = std::move(T2);
    N1 = N2 && !T1.empty();
  }
  if (!(R0.size() == 1 && R0[0] == 1))
    RaiseBig(SNoInverse);
  return TBigInteger(N0, T0).Mod_(modulus);
}

static TWords GcdMag(TWords A, TWords B) {
  while (!B.empty()) {
    TWords R = ModMag(A, B);
    A = std::move(B);
    B = std::move(R);
  }
  return A;
}

TPtr TBigInteger::gcd(const TBigInteger& bi) const {
  return Make(false, GcdMag(FMag, bi.FMag));
}

static TWords RandomWords(int Bits, TScRandom& Rand) {
  const size_t Words = size_t(Bits - 1) / 32 + 1;
  TBytes Bytes(Words * 4);
  Rand.Random(Bytes.data(), int(Bytes.size()));
  TWords W(Words);
  for (size_t I = 0; I < Bytes.size(); ++I)
    W[I / 4] |= uint32_t(Bytes[I]) << (8 * (I % 4));
  std::fill(Bytes.begin(), Bytes.end(), uint8_t(0));
  const int TopBit = (Bits - 1) % 32;
  W.back() &= TopBit == 31 ? 0xFFFFFFFFu : (uint32_t(1) << (TopBit + 1)) - 1;
  return W;
}

void TBigInteger::GenRandomBits(int Bits, TScRandom& Rand) {
  if (Bits < 1)
    RaiseBig(SInvalidInputArgs);
  DropCaches();
  TWords W = RandomWords(Bits, Rand);
  W.back() |= uint32_t(1) << ((Bits - 1) % 32);
  Wipe();
  FMag = std::move(W);
  FNegative = false;
  FHasWords = true;
}

TPtr TBigInteger::GenPseudoPrime(int Bits, int Confidence, TScRandom& Rand) {
  if (Bits < 2)
    RaiseBig(SInvalidInputArgs);
  auto Result = std::make_unique<TBigInteger>();
  do {
    Result->GenRandomBits(Bits, Rand);
    Result->FMag[0] |= 1;
  } while (!Result->IsProbablePrime(Confidence));
  return Result;
}

static const std::vector<uint32_t>& SmallPrimes() {
  static const std::vector<uint32_t> Primes = [] {
    std::vector<uint32_t> P;
    std::vector<bool> Composite(2000, false);
    for (uint32_t I = 2; I < 2000; ++I) {
      if (Composite[I])
        continue;
      P.push_back(I);
      for (uint32_t J = I * I; J < 2000; J += I)
        Composite[J] = true;
    }
    return P;
  }();
  return Primes;
}

bool TBigInteger::IsProbablePrime(int Confidence) const {
  for (uint32_t P : SmallPrimes()) {
    if (CmpMag(WordsFromU64(P), FMag) >= 0)
      break;
    if (ModSmall(FMag, P) == 0)
      return false;
  }
  return RabinMillerTest(Confidence);
}

bool TBigInteger::RabinMillerTest(int Confidence) const {
  const TWords& N = FMag;
  if (N.empty() || (N.size() == 1 && N[0] == 1))
    return false;
  if (N.size() == 1 && (N[0] == 2 || N[0] == 3))
    return true;
  if (!(N[0] & 1u))
    return false;
  const TWords N1 = SubMag(N, {1});
  int S = 0;
  while (!((N1[size_t(S) / 32] >> (S % 32)) & 1u))
    ++S;
  const TWords T = ShrMag(N1, size_t(S));
  // Witnesses are uniform enough over [2, n - 2]: a random value 64 bits
  // longer than n, reduced modulo n - 3, plus 2.
  const TWords N3 = SubMag(N, {3});
  const int Bits = BitLength(N) + 64;
  for (int Round = 0; Round < Confidence; ++Round) {
    TWords A = AddMag(ModMag(RandomWords(Bits, BigIntegerRandom()), N3), {2});
    const TWords G = GcdMag(A, N);
    if (!(G.size() == 1 && G[0] == 1))
      return false;
    TWords X = MontgomeryPow(A, T, N);
    if ((X.size() == 1 && X[0] == 1) || X == N1)
      continue;
    bool Passed = false;
    for (int I = 1; I < S && !Passed; ++I) {
      X = ModMag(MulMag(X, X), N);
      Passed = X == N1;
    }
    if (!Passed)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Binary fields

void TBigInteger::PrepareForGF2mCalc() const {
  if (FPolyReady)
    return;
  std::lock_guard<TCriticalSection> Guard(FLock);
  if (FPolyReady)
    return;
  const TWords& Mag = CheckedMagnitude();
  std::vector<int> Exponents;
  for (int I = BitLength(Mag) - 1; I >= 0; --I)
    if ((Mag[size_t(I) / 32] >> (I % 32)) & 1u)
      Exponents.push_back(I);
  if ((Exponents.size() != 3 && Exponents.size() != 5) || Exponents.back() != 0)
    RaiseBig(SInvalidInputArgs);
  FPolyArray = std::move(Exponents);
  FPolyReady = true;
}

std::vector<int> TBigInteger::GetSetBitsArray() {
  PrepareForGF2mCalc();
  return FPolyArray;
}

const std::vector<int>& TBigInteger::PolyExponents(const TBigInteger& modulus) {
  if (!modulus.FPolyReady)
    RaiseBig(SInvalidInputArgs);
  return modulus.FPolyArray;
}

// W ^= V shifted left by Pos bits.
static void XorAt(TWords& W, size_t Pos, uint32_t V) {
  const size_t I = Pos / 32, S = Pos % 32;
  if (W.size() < I + 2)
    W.resize(I + 2, 0);
  W[I] ^= V << S;
  if (S)
    W[I + 1] ^= V >> (32 - S);
}

// W reduced modulo the polynomial with exponents E (highest first, 0 last).
static TWords ReduceGF2m(TWords W, const std::vector<int>& E) {
  const size_t M = size_t(E[0]);
  const size_t TopWord = M / 32, TopBit = M % 32;
  for (size_t I = W.size(); I-- > TopWord + 1;) {
    // x^(32i + j) = x^(32i + j - m) * (x^m - x^m + sum of the lower terms).
    while (W[I]) {
      const uint32_t V = W[I];
      W[I] = 0;
      for (size_t K = 1; K < E.size(); ++K)
        XorAt(W, 32 * I - (M - size_t(E[K])), V);
    }
  }
  if (W.size() > TopWord) {
    for (;;) {
      const uint32_t V = TopBit ? W[TopWord] >> TopBit : W[TopWord];
      if (!V)
        break;
      W[TopWord] &= TopBit ? (uint32_t(1) << TopBit) - 1 : 0;
      for (size_t K = 1; K < E.size(); ++K)
        XorAt(W, size_t(E[K]), V);
    }
    W.resize(TopWord + 1);
  }
  Trim(W);
  return W;
}

TPtr TBigInteger::Mod_GF2m(const TBigInteger& modulus) const {
  return Make(false, ReduceGF2m(CheckedMagnitude(), PolyExponents(modulus)));
}

static uint32_t Spread16(uint32_t V) {
  uint32_t R = 0;
  for (int I = 0; I < 16; ++I)
    R |= ((V >> I) & 1u) << (2 * I);
  return R;
}

TPtr TBigInteger::ModSqr_GF2m(const TBigInteger& modulus) const {
  const std::vector<int>& E = PolyExponents(modulus);
  const TWords& A = CheckedMagnitude();
  TWords R(2 * A.size());
  for (size_t I = 0; I < A.size(); ++I) {
    R[2 * I] = Spread16(A[I] & 0xFFFF);
    R[2 * I + 1] = Spread16(A[I] >> 16);
  }
  return Make(false, ReduceGF2m(std::move(R), E));
}

// The carry-less product of two words, four bits of B at a time.
static uint64_t ClMul32(uint32_t A, uint32_t B) {
  uint64_t Table[16];
  Table[0] = 0;
  for (int I = 1; I < 16; ++I)
    Table[I] = (I & 1) ? Table[I - 1] ^ A : Table[I / 2] << 1;
  uint64_t R = 0;
  for (int Shift = 28; Shift >= 0; Shift -= 4)
    R = (R << 4) ^ Table[(B >> Shift) & 15];
  return R;
}

TPtr TBigInteger::ModMul_GF2m(const TBigInteger& bi, const TBigInteger& modulus) const {
  if (&bi == this)
    return ModSqr_GF2m(modulus);
  const std::vector<int>& E = PolyExponents(modulus);
  const TWords& A = CheckedMagnitude();
  const TWords& B = bi.CheckedMagnitude();
  TWords R(A.size() + B.size() + 1, 0);
  for (size_t I = 0; I < A.size(); ++I)
    for (size_t J = 0; J < B.size(); ++J) {
      const uint64_t P = ClMul32(A[I], B[J]);
      R[I + J] ^= uint32_t(P);
      R[I + J + 1] ^= uint32_t(P >> 32);
    }
  return Make(false, ReduceGF2m(std::move(R), E));
}

TPtr TBigInteger::ModInv_GF2m(const TBigInteger& modulus) const {
  const std::vector<int>& E = PolyExponents(modulus);
  // Extended Euclid over GF(2)[x]: u = g1 * a and v = g2 * a modulo f hold
  // throughout; the degree of u or v falls at each step.
  TWords U = ReduceGF2m(CheckedMagnitude(), E);
  if (U.empty())
    RaiseBig(SInvalidInputArgs);
  TWords V = modulus.FMag, G1{1}, G2;
  auto XorShifted = [](TWords& Dst, const TWords& Src, size_t Shift) {
    for (size_t I = 0; I < Src.size(); ++I)
      if (Src[I])
        XorAt(Dst, 32 * I + Shift, Src[I]);
    Trim(Dst);
  };
  for (;;) {
    const int DegU = BitLength(U) - 1;
    if (DegU == 0)
      break;
    if (DegU < 0) // a common factor with a reducible polynomial
      RaiseBig(SInvalidInputArgs);
    int J = DegU - (BitLength(V) - 1);
    if (J < 0) {
      std::swap(U, V);
      std::swap(G1, G2);
      J = -J;
    }
    XorShifted(U, V, size_t(J));
    XorShifted(G1, G2, size_t(J));
  }
  return Make(false, ReduceGF2m(std::move(G1), E));
}

TPtr TBigInteger::ModDiv_GF2m(const TBigInteger& bi, const TBigInteger& modulus) const {
  return ModMul_GF2m(*bi.ModInv_GF2m(modulus), modulus);
}

} // namespace renovo
