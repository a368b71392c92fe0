// Fuzzes the text conversions of server bytes: blob line breaks and text
// widths in pieces of any size, the encodings of every kind, and hexadecimal
// decoding, under several process ANSI code pages.
//
// Input: a selector byte, a piece-size byte, then the bytes. Selector bits
// 0-2 the ANSI code page (65001, 1252, 932, 936, 949, 950, 1251, 874); bits
// 3-4 the mode: 0 8-bit blob, 1 UTF-16 blob, 2 encodings, 3 hexadecimal;
// bits 5-7 a second code page for the encodings.
//
// Properties: line breaks added then removed give back text without CRs;
// added breaks leave no lone LF; a blob's size in the other width is the
// size of its text converted; every position inside it translates or is
// refused with the blob's message. Text decoded, encoded and decoded again
// is the text decoded once; UTF-16 bytes (either order) come back unchanged.
// Hexadecimal decoded and encoded again gives the same digits.
#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "core/CoreInit.h"
#include "core/MemUtils.h"
#include "platform/CodePages.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "core text fuzzer: %s\n", What);
    std::abort();
  }
}

const uint32_t CodePages[] = {65001, 1252, 932, 936, 949, 950, 1251, 874};

// Owns one reference.
struct TBlobRef {
  TBlob* Blob;
  explicit TBlobRef(bool Unicode) : Blob(new TBlob(Unicode)) {}
  ~TBlobRef() { Blob->Release(); }
  TBlob* operator->() const { return Blob; }
};

std::string Contents(TBlob& Blob) {
  std::string S(Blob.Size(), '\0');
  if (!S.empty())
    Blob.Read(0, static_cast<uint32_t>(S.size()), S.data());
  return S;
}

// Writes Bytes in writes of PieceSize so that the pieces split characters.
void Fill(TBlob& Blob, const std::string& Bytes, int PieceSize) {
  Blob.SetPieceSize(PieceSize);
  for (size_t I = 0; I < Bytes.size(); I += static_cast<size_t>(PieceSize)) {
    const size_t N = std::min(Bytes.size() - I, static_cast<size_t>(PieceSize));
    Blob.Write(static_cast<uint32_t>(I), static_cast<uint32_t>(N), Bytes.data() + I);
  }
}

bool IsPositionError(const Exception& E) {
  return E.Message() == u"Invalid BLOB position";
}

void BlobText(bool Unicode, const std::string& Input, int PieceSize) {
  std::string Bytes = Input;
  if (Unicode && Bytes.size() % 2)
    Bytes.pop_back();
  const size_t Unit = Unicode ? 2 : 1;
  {
    TBlobRef B(Unicode);
    Fill(*B.Blob, Bytes, PieceSize);
    Check(Contents(*B.Blob) == Bytes, "written bytes read back otherwise");
    if (Unicode) {
      const String Text = B->AsWideString();
      Check(B->GetSizeAnsi() == StringToAnsi(Text).size(), "the 8-bit size differs");
      for (uint32_t P = 0; P <= Bytes.size() + 2; P += 1 + P / 8)
        try {
          Check(B->TranslatePositionToAnsi(P) <= Bytes.size(), "a position beyond the data");
        } catch (const Exception& E) {
          Check(IsPositionError(E), "another error from a position");
        }
    } else {
      const String Text = AnsiToString(Bytes);
      Check(B->GetSizeUni() == Text.size() * 2, "the UTF-16 size differs");
      for (uint32_t P = 0; P <= Text.size() * 2 + 2; P += 1 + P / 8)
        try {
          Check(B->TranslatePositionToUni(P) <= Bytes.size(), "a position beyond the data");
        } catch (const Exception& E) {
          Check(IsPositionError(E), "another error from a position");
        }
    }
  }
  // Line breaks: units compared in the blob's width.
  auto HasCR = [&](const std::string& S) {
    for (size_t I = 0; I + Unit <= S.size(); I += Unit)
      if (S[I] == '\r' && (Unit == 1 || S[I + 1] == 0))
        return true;
    return false;
  };
  auto IsUnit = [&](const std::string& S, size_t I, char C) {
    return S[I] == C && (Unit == 1 || S[I + 1] == 0);
  };
  TBlobRef B(Unicode);
  Fill(*B.Blob, Bytes, PieceSize);
  B->AddCR();
  const std::string Added = Contents(*B.Blob);
  for (size_t I = 0; I + Unit <= Added.size(); I += Unit)
    if (IsUnit(Added, I, '\n'))
      Check(I >= Unit && IsUnit(Added, I - Unit, '\r'), "a lone LF after adding breaks");
  B->RemoveCR();
  if (!HasCR(Bytes))
    Check(Contents(*B.Blob) == Bytes, "breaks added and removed change the text");
  B->AddCR();
  Check(Contents(*B.Blob) == Added || HasCR(Bytes), "breaks added twice differ");
}

void Encodings(const std::string& Input, uint32_t OtherPage) {
  const TBytes Bytes(Input.begin(), Input.end());
  Encoding* const All[] = {Encoding::Default(), Encoding::UTF8(), Encoding::Unicode(),
                           Encoding::BigEndianUnicode(), Encoding::GetEncoding(OtherPage)};
  for (Encoding* E : All) {
    const String Text = E->GetString(Bytes);
    const TBytes Back = E->GetBytes(Text);
    Check(E->GetString(Back) == Text, "decoded, encoded and decoded text differs");
    const bool Wide = E == Encoding::Unicode() || E == Encoding::BigEndianUnicode();
    if (Wide && Bytes.size() % 2 == 0)
      Check(Back == Bytes, "UTF-16 bytes do not come back");
    Check(E->GetMaxByteCount(static_cast<int>(Text.size())) >= static_cast<int>(Back.size()),
          "more bytes than the most bytes");
    (void)E->GetAnsiString(Bytes);
    if (!Bytes.empty()) {
      const int Index = Bytes[0] % static_cast<int>(Bytes.size());
      (void)E->GetString(Bytes, Index, static_cast<int>(Bytes.size()) - Index);
    }
    for (Encoding* To : All)
      (void)Encoding::Convert(E, To, Bytes);
  }
}

void Hexadecimal(const std::string& Input) {
  std::string Digits(Input);
  if (Digits.size() % 2)
    Digits.pop_back();
  const int Pairs = static_cast<int>(Digits.size() / 2);
  std::string Decoded(static_cast<size_t>(Pairs), '\0');
  const int N = DecodeHexAnsi(Digits.data(), Decoded.data(), Pairs);
  Check(N >= 0 && N <= Pairs, "a decoded count out of range");
  std::string Encoded(static_cast<size_t>(2 * N), '\0');
  EncodeHexAnsi(Decoded.data(), Encoded.data(), N);
  for (int I = 0; I < 2 * N; ++I)
    Check(std::toupper(static_cast<unsigned char>(Digits[I])) == Encoded[I],
          "hexadecimal decoded and encoded differs");
  if (N < Pairs)
    Check(!std::isxdigit(static_cast<unsigned char>(Digits[2 * N])) ||
              !std::isxdigit(static_cast<unsigned char>(Digits[2 * N + 1])),
          "decoding stopped at a valid pair");
  String Wide;
  for (char C : Digits)
    Wide += static_cast<Char>(static_cast<unsigned char>(C));
  std::string WideDecoded(static_cast<size_t>(Pairs), '\0');
  Check(DecodeHexWide(Wide.data(), WideDecoded.data(), Pairs) == N, "wide decoding differs");
  Check(WideDecoded.compare(0, size_t(N), Decoded, 0, size_t(N)) == 0, "wide decoding differs");
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&CoreLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2)
    return 0;
  const uint8_t Selector = Data[0];
  const int PieceSize = 1 + Data[1] % 64;
  Check(SetAnsiCodePage(CodePages[Selector & 7]), "a code page is not supported");
  const std::string Bytes(reinterpret_cast<const char*>(Data + 2), std::min<size_t>(Size - 2, 256));
  switch ((Selector >> 3) & 3) {
  case 0:
    BlobText(false, Bytes, PieceSize);
    break;
  case 1:
    BlobText(true, Bytes, PieceSize);
    break;
  case 2:
    Encodings(Bytes, CodePages[(Selector >> 5) & 7]);
    break;
  default:
    Hexadecimal(Bytes);
    break;
  }
  return 0;
}
