// Tests of compressed blobs: the threshold, the stored form, round trips,
// reads and writes that keep or expand it, and pieces that cannot expand.
#include "core/CompressedBlobs.h"

#include "core/MemUtils.h"
#include "testing/TestUtils.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

using TCompressedBlobRef = TSharedRef<TCompressedBlob>;

std::string Text(size_t Size) {
  std::string S;
  while (S.size() < Size)
    S += "row " + std::to_string(S.size() % 97) + ": pending update of renovo\n";
  S.resize(Size);
  return S;
}

std::string RandomBytes(size_t Size) {
  std::mt19937 Rng(5);
  std::string S(Size, '\0');
  for (char& C : S)
    C = char(Rng());
  return S;
}

TCompressedBlobRef NewBlob(const std::string& Data) {
  TCompressedBlobRef Blob(new TCompressedBlob());
  Blob->Write(0, uint32_t(Data.size()), Data.data());
  return Blob;
}

TCompressedBlobData& DataOf(TCompressedBlob& Blob) {
  return *dynamic_cast<TCompressedBlobData*>(Blob.GetData());
}

// The stored bytes, piece by piece joined.
std::string Stored(TCompressedBlob& Blob) {
  std::string S;
  for (PPieceHeader P = Blob.FirstPiece(); P; P = P->Next)
    S.append(static_cast<const char*>(PieceData(P)), size_t(P->Used));
  return S;
}

void SetStored(TCompressedBlob& Blob, const std::vector<std::string>& Pieces) {
  Blob.Clear();
  for (const std::string& Bytes : Pieces) {
    if (Bytes.empty())
      continue;
    PPieceHeader P;
    TBlob::AllocPiece(P, int(Bytes.size()));
    std::memcpy(PieceData(P), Bytes.data(), Bytes.size());
    *PieceUsedPtr(P) = int(Bytes.size());
    Blob.AppendPiece(P);
  }
}

std::string ReadWhole(TCompressedBlob& Blob) {
  std::string S(Blob.GetSize(), '\0');
  EXPECT_EQ(Blob.Read(0, 0, S.data()), S.size());
  return S;
}

TEST(CompressedBlobsTest, ThresholdAndStoredForm) {
  TCompressedBlobRef Small = NewBlob(std::string(MinCompressedBlobSize, 'a'));
  EXPECT_TRUE(DataOf(*Small).SetCompressed(true));
  EXPECT_FALSE(Small->Compressed());
  ExpectThrowsWithMessage<EBlobError>([&] { Small->CompressedSize(); }, u"Blob is not compressed");

  TCompressedBlobRef Zeros = NewBlob(std::string(1000, '\0'));
  Zeros->SetCompressed(true);
  ASSERT_TRUE(Zeros->Compressed());
  EXPECT_EQ(Zeros->FirstPiece()->Next, nullptr);
  const std::string Form = Stored(*Zeros);
  EXPECT_EQ(Form.substr(0, 16),
            std::string(reinterpret_cast<const char*>(CompressedBlobMarker), 16));
  EXPECT_EQ(Form.substr(16, 4), std::string("\xE8\x03\x00\x00", 4));
  EXPECT_EQ(Zeros->CompressedSize(), Form.size());
  EXPECT_EQ(Zeros->FirstPiece()->Size, Zeros->FirstPiece()->Used);
  EXPECT_EQ(DataOf(*Zeros).UnCompressedSize(), 1000);
  EXPECT_EQ(Zeros->GetSize(), 1000u);
  EXPECT_FALSE(DataOf(*Zeros).SetCompressed(true)); // already

  TCompressedBlobRef Noise = NewBlob(RandomBytes(4000));
  Noise->SetCompressed(true);
  EXPECT_FALSE(Noise->Compressed());
  EXPECT_EQ(ReadWhole(*Noise), RandomBytes(4000));

  TCompressedBlobRef Empty(new TCompressedBlob());
  EXPECT_FALSE(DataOf(*Empty).SetCompressed(true));
}

TEST(CompressedBlobsTest, RoundTripsOverPieces) {
  for (size_t Size : {200u, 4096u, 300000u}) {
    SCOPED_TRACE(Size);
    const std::string Data = Text(Size);
    TCompressedBlobRef Blob(new TCompressedBlob());
    Blob->SetPieceSize(1000); // the plain contents in many pieces
    Blob->Write(0, uint32_t(Size), Data.data());
    Blob->SetCompressed(true);
    ASSERT_TRUE(Blob->Compressed());
    EXPECT_LT(Blob->CompressedSize(), Size);
    EXPECT_EQ(ReadWhole(*Blob), Data);
    EXPECT_TRUE(Blob->Compressed()); // a whole read leaves it compressed
    Blob->SetCompressed(false);
    EXPECT_FALSE(Blob->Compressed());
    EXPECT_EQ(Blob->FirstPiece()->Used, int(Size));
    EXPECT_EQ(ReadWhole(*Blob), Data);
  }
}

TEST(CompressedBlobsTest, AccessesThatKeepOrExpand) {
  const std::string Data = Text(1000);
  struct Case {
    const char* Name;
    std::function<void(TCompressedBlob&)> Access;
    bool StaysCompressed;
    std::string After;
  };
  std::string New = Text(1000);
  New[500] = '#';
  std::string Patched = Data;
  Patched.replace(10, 5, "12345");
  const Case Cases[] = {
      {"whole read",
       [](TCompressedBlob& B) {
         std::string S(1000, 0);
         B.Read(0, 1000, S.data());
       },
       true, Data},
      {"part read",
       [](TCompressedBlob& B) {
         char S[5];
         B.Read(10, 5, S);
       },
       false, Data},
      {"whole rewrite", [&](TCompressedBlob& B) { B.Write(0, 1000, New.data()); }, true, New},
      {"part write", [](TCompressedBlob& B) { B.Write(10, 5, "12345"); }, false, Patched},
      {"truncate", [](TCompressedBlob& B) { B.Truncate(100); }, false, Data.substr(0, 100)},
      {"size unchanged", [](TCompressedBlob& B) { B.SetSize(1000); }, true, Data},
      {"size 0", [](TCompressedBlob& B) { B.SetSize(0); }, false, ""},
      {"line breaks", [](TCompressedBlob& B) { B.AddCR(); }, false,
       [&] {
         std::string S;
         for (char C : Data)
           S += C == '\n' ? std::string("\r\n") : std::string(1, C);
         return S;
       }()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCompressedBlobRef Blob = NewBlob(Data);
    Blob->SetCompressed(true);
    ASSERT_TRUE(Blob->Compressed());
    C.Access(*Blob);
    EXPECT_EQ(Blob->Compressed(), C.StaysCompressed);
    EXPECT_EQ(Blob->GetSize(), C.After.size());
    if (!C.After.empty()) {
      EXPECT_EQ(ReadWhole(*Blob), C.After);
    }
  }

  // A whole rewrite that does not compress is stored plainly.
  TCompressedBlobRef Blob = NewBlob(Data);
  Blob->SetCompressed(true);
  const std::string Noise = RandomBytes(1000);
  Blob->Write(0, 1000, Noise.data());
  EXPECT_FALSE(Blob->Compressed());
  EXPECT_EQ(ReadWhole(*Blob), Noise);
}

TEST(CompressedBlobsTest, RollbackKeepsTheCompressedPiece) {
  const std::string Data = Text(2000);
  TCompressedBlobRef Blob = NewBlob(Data);
  Blob->SetCompressed(true);
  const std::string Form = Stored(*Blob);
  Blob->EnableRollback();
  Blob->Write(0, 3, "new");
  EXPECT_FALSE(Blob->Compressed());
  EXPECT_EQ(ReadWhole(*Blob), "new" + Data.substr(3));
  Blob->Cancel();
  EXPECT_TRUE(Blob->Compressed());
  EXPECT_EQ(Stored(*Blob), Form);
  EXPECT_EQ(ReadWhole(*Blob), Data);
}

TEST(CompressedBlobsTest, PiecesThatCannotExpand) {
  const std::string Data = Text(5000);
  TCompressedBlobRef Good = NewBlob(Data);
  Good->SetCompressed(true);
  const std::string Form = Stored(*Good);
  const std::string Marker = Form.substr(0, 16);
  auto WithSize = [&](int32_t Size) {
    std::string F = Form;
    std::memcpy(F.data() + 16, &Size, 4);
    return F;
  };
  const int64_t Limit = int64_t(Form.size() - 20) * ZLibMaxExpansion;
  struct Case {
    const char* Name;
    std::string Bytes;
    const char16_t* Message;
  };
  std::string Corrupt = Form;
  for (size_t I = 24; I < Corrupt.size(); I += 3)
    Corrupt[I] = char(Corrupt[I] ^ 0x5A);
  const Case Cases[] = {
      {"corrupt stream", Corrupt, u"Invalid compressed blob data"},
      {"truncated stream", Form.substr(0, Form.size() - 9), u"Invalid compressed blob data"},
      {"size field too small", WithSize(4999), u"Invalid compressed blob data"},
      {"size field too large", WithSize(5001), u"Invalid uncompressed blob size"},
      {"negative size", WithSize(-5), u"Invalid uncompressed blob size"},
      {"size zero", WithSize(0), u"Invalid uncompressed blob size"},
      {"beyond what zlib makes of the bytes", WithSize(int32_t(Limit + 1)),
       u"Invalid uncompressed blob size"},
      {"beyond any piece", WithSize(INT32_MAX), u"Invalid uncompressed blob size"},
      {"marker and a short stream", Marker + std::string("\x10\x00\x00\x00\x78", 5),
       u"Invalid compressed blob data"},
  };
  const std::function<void(TCompressedBlob&)> Accesses[] = {
      [](TCompressedBlob& B) { B.SetCompressed(false); },
      [](TCompressedBlob& B) {
        std::string S(8192, 0);
        B.Read(0, 0, S.data());
      },
      [](TCompressedBlob& B) {
        char S[4];
        B.Read(1, 4, S);
      },
      [](TCompressedBlob& B) { B.Write(1, 1, "x"); },
  };
  for (const Case& C : Cases) {
    for (size_t A = 0; A < std::size(Accesses); ++A) {
      SCOPED_TRACE(std::string(C.Name) + ", access " + std::to_string(A));
      TCompressedBlobRef Blob(new TCompressedBlob());
      // Bytes from the server arrive in pieces of any size.
      SetStored(*Blob, {C.Bytes.substr(0, 21), C.Bytes.substr(21)});
      ASSERT_TRUE(Blob->Compressed());
      ExpectThrowsWithMessage<EBlobError>([&] { Accesses[A](*Blob); }, C.Message);
      EXPECT_EQ(Stored(*Blob), C.Bytes); // the contents stay as they were
      EXPECT_TRUE(Blob->Compressed());
    }
  }
}

// A stand-in codec for runs of one byte: the byte alone, repeated to the
// room given when expanded.
int Packs = 0;
int Unpacks = 0;

void PackRun(void* Dest, int& DestLen, const void* Source, int) {
  ++Packs;
  *static_cast<uint8_t*>(Dest) = *static_cast<const uint8_t*>(Source);
  DestLen = 1;
}

void UnpackRun(void* Dest, int& DestLen, const void* Source, int) {
  ++Unpacks;
  std::memset(Dest, *static_cast<const uint8_t*>(Source), size_t(DestLen));
}

TEST(CompressedBlobsTest, ReplacedHooksDoTheWork) {
  struct TRestore {
    TCompressProc Compressor = CompressorHook;
    TCompressProc Uncompressor = UncompressorHook;
    ~TRestore() {
      CompressorHook = Compressor;
      UncompressorHook = Uncompressor;
    }
  } Restore;
  CompressorHook = PackRun;
  UncompressorHook = UnpackRun;
  Packs = Unpacks = 0;

  const std::string Q(300, 'q'), R(300, 'r');
  TCompressedBlobRef Blob = NewBlob(Q);
  Blob->SetCompressed(true);
  ASSERT_TRUE(Blob->Compressed());
  EXPECT_EQ(Stored(*Blob).substr(CompressedMarkerSize), std::string("\x2c\x01\0\0q", 5));
  EXPECT_EQ(ReadWhole(*Blob), Q);
  Blob->Write(0, uint32_t(R.size()), R.data()); // a whole rewrite compresses again
  EXPECT_EQ(Stored(*Blob).substr(CompressedMarkerSize), std::string("\x2c\x01\0\0r", 5));
  Blob->SetCompressed(false);
  EXPECT_EQ(ReadWhole(*Blob), R);
  EXPECT_EQ(Packs, 2);
  EXPECT_EQ(Unpacks, 2);
}

TEST(CompressedBlobsTest, MissingAndFailingCompressor) {
  const std::string Data = Text(1000);
  const TCompressProc Saved = CompressorHook;
  {
    TCompressedBlobRef Blob = NewBlob(Data);
    CompressorHook = nullptr;
    ExpectThrowsWithMessage<ECompressionError>([&] { Blob->SetCompressed(true); },
                                               u"Compressor function is not linked");
    CompressorHook = [](void*, int&, const void*, int) {
      throw ECompressionError(String(u"Error"));
    };
    Blob->SetCompressed(true); // a failure counts as no gain
    EXPECT_FALSE(Blob->Compressed());
    CompressorHook = Saved;
  }
  EXPECT_EQ(CompressorHook, &ZLibCompressBuffer);
}

} // namespace
} // namespace renovo
