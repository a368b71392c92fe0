// tests/net/CryptoReference.cpp - what the crypto suites of both systems
// compare with: hex helpers, a seeded random source, the code paths, and
// block-cipher modes written out by hand over the ciphers' block functions.
#include "CryptoReference.h"

#include "net/CRBigIntegerPrivate.h"
#include "net/CRDECUtilPrivate.h"
#include "net/CRHash.h"
#include "net/CRSymmetricAlgorithm.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace renovo {

TBytes Hex(std::string_view Text) {
  TBytes Out;
  int High = -1;
  for (char C : Text) {
    int V;
    if (C >= '0' && C <= '9')
      V = C - '0';
    else if (C >= 'a' && C <= 'f')
      V = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F')
      V = C - 'A' + 10;
    else
      continue; // blanks group the digits
    if (High < 0) {
      High = V;
    } else {
      Out.push_back(static_cast<uint8_t>(High * 16 + V));
      High = -1;
    }
  }
  return Out;
}

std::string ToHex(const TBytes& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  for (uint8_t B : Bytes) {
    S += Digits[B >> 4];
    S += Digits[B & 15];
  }
  return S;
}

TBytes Ascii(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

TBytes TTestRandom::Bytes(size_t Count) {
  TBytes B(Count);
  for (auto& X : B)
    X = static_cast<uint8_t>(FEngine());
  return B;
}

void ExpectError(const std::function<void()>& Body, StringView Message) {
  try {
    Body();
    ADD_FAILURE() << "expected an exception with message \"" << StringToUtf8(Message) << "\"";
  } catch (const Exception& Ex) {
    EXPECT_EQ(StringToUtf8(Ex.ClassName()), "ECryptoError");
    EXPECT_EQ(StringToUtf8(Ex.Message()), StringToUtf8(Message));
  }
}

void ForEachCodePath(const std::function<void()>& Body) {
  struct TRestore {
    TCpuExtensions Old;
    ~TRestore() { SetEnabledCpuExtensions(Old); }
  };
  const bool Aes = CpuHasExtension(ceAes), Sha = CpuHasExtension(ceSha),
             Bmi2 = CpuHasExtension(ceBmi2), Avx = CpuHasExtension(ceAvx);
  struct TPath {
    const char* Name;
    TCpuExtensions Enabled;
    bool Distinct; // runs code the other paths do not
  };
  const TPath Paths[] = {
      {"processor instructions", AllCpuExtensions, Aes || Sha || Bmi2},
      // With the SHA instructions present, SHA-256 takes its BMI2 build only
      // when they are switched off.
      {"processor instructions without SHA", AllCpuExtensions & ~CpuExtensionBit(ceSha),
       Sha && Bmi2},
      // SHA-512 has an AVX build and an SSE2 build beside it.
      {"processor instructions without AVX", AllCpuExtensions & ~CpuExtensionBit(ceAvx),
       Avx && Bmi2},
      {"portable code", 0, true},
  };
  for (const TPath& Path : Paths) {
    if (!Path.Distinct)
      continue;
    SCOPED_TRACE(Path.Name);
    TRestore Restore{SetEnabledCpuExtensions(Path.Enabled)};
    Body();
  }
}

void ForEachLimbWidth(const std::function<void()>& Body) {
  const int Old = MontgomeryLimbBits();
  auto Restore = ScopeExit([Old] { SetMontgomeryLimbBits(Old); });
  for (int Bits : {64, 32}) {
    SCOPED_TRACE(Bits);
    SetMontgomeryLimbBits(Bits);
    Body();
  }
}

const std::vector<THashKind>& HashKinds() {
  static const std::vector<THashKind> Kinds = {
      {THash_MD4::StaticClass(), "MD4", 16},         {THash_MD5::StaticClass(), "MD5", 16},
      {THash_SHA1::StaticClass(), "SHA1", 20},       {THash_SHA2_256::StaticClass(), "SHA256", 32},
      {THash_SHA2_384::StaticClass(), "SHA384", 48}, {THash_SHA2_512::StaticClass(), "SHA512", 64},
  };
  return Kinds;
}

std::unique_ptr<THashAlgorithm> CreateHash(TClass Class) {
  return std::unique_ptr<THashAlgorithm>(static_cast<THashAlgorithm*>(Class->Create()));
}

TBytes EcbEncrypt(TClass Cipher, const TBytes& Key, TBytes Data) {
  std::unique_ptr<TSymmetricAlgorithm> C(static_cast<TSymmetricAlgorithm*>(Cipher->Create()));
  C->SetMode(cmECB);
  C->SetKey(Key);
  C->EncodeBuffer(Data.data(), Data.data(), static_cast<int>(Data.size()));
  return Data;
}

TBytes CbcEncrypt(TClass Cipher, const TBytes& Key, const TBytes& IV, const TBytes& Data) {
  const size_t B = IV.size();
  TBytes Out, Chain = IV;
  for (size_t At = 0; At + B <= Data.size(); At += B) {
    for (size_t I = 0; I < B; ++I)
      Chain[I] ^= Data[At + I];
    Chain = EcbEncrypt(Cipher, Key, Chain);
    Out.insert(Out.end(), Chain.begin(), Chain.end());
  }
  return Out;
}

} // namespace renovo
