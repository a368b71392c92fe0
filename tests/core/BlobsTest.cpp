// Tests of blobs held in pieces: reads and writes by offset across pieces,
// merging, the rollback copy, streams and files, text widths and line breaks.
#include "core/Blobs.h"

#include "platform/CodePages.h"
#include "rtl/Streams.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

using TBlobRef = TSharedRef<TBlob>;

std::string Contents(TBlob& Blob) {
  std::string S(Blob.GetSize(), '\0');
  if (!S.empty()) {
    EXPECT_EQ(Blob.Read(0, 0, S.data()), S.size());
  }
  return S;
}

// Used bytes of each piece; checks the chain's links and tags on the way.
std::vector<int> PieceUse(TCRBlobData& Data) {
  std::vector<int> Use;
  PPieceHeader Prev = nullptr;
  for (PPieceHeader P = Data.FirstPiece(); P; P = P->Next) {
    EXPECT_EQ(P->Blob, &Data);
    EXPECT_EQ(P->Prev, Prev);
    EXPECT_LE(P->Used, P->Size);
    Use.push_back(P->Used);
    Prev = P;
  }
  return Use;
}

// Contents made of the given pieces, as a provider fills them.
void SetPieces(TCRBlobData& Data, const std::vector<std::string>& Pieces) {
  Data.Clear();
  for (const std::string& S : Pieces) {
    PPieceHeader P;
    TCRBlobData::AllocPiece(P, std::max<int>(1, int(S.size())));
    std::memcpy(PieceData(P), S.data(), S.size());
    *PieceUsedPtr(P) = int(S.size());
    Data.AppendPiece(P);
  }
}

std::vector<std::string> Cut(const std::string& S, const std::vector<size_t>& At) {
  std::vector<std::string> Pieces;
  size_t From = 0;
  for (size_t To : At) {
    Pieces.push_back(S.substr(From, To - From));
    From = To;
  }
  Pieces.push_back(S.substr(From));
  return Pieces;
}

std::string Raw(const String& S) {
  return std::string(reinterpret_cast<const char*>(S.data()), 2 * S.size());
}

// ---------------------------------------------------------------------------
// Pieces, reads and writes

TEST(BlobsTest, DefaultPieces) {
  EXPECT_EQ(SizeOfPieceHeader, 3 * int(sizeof(void*)) + 10);
  EXPECT_EQ(DefaultPieceSize, 65536 - SizeOfPieceHeader);
  TBlobRef Blob(new TBlob());
  EXPECT_EQ(Blob->PieceSize(), DefaultPieceSize);
  const std::string Data(100000, 'x');
  Blob->Write(0, uint32_t(Data.size()), Data.data());
  EXPECT_EQ(PieceUse(*Blob->GetData()),
            (std::vector<int>{DefaultPieceSize, 100000 - DefaultPieceSize}));
  EXPECT_EQ(Blob->FirstPiece()->Next->Size, DefaultPieceSize);

  // Truncating into the first piece keeps the second's memory; a write at the
  // end fills the first piece's spare capacity.
  Blob->Truncate(10);
  EXPECT_EQ(PieceUse(*Blob->GetData()), (std::vector<int>{10, 0}));
  Blob->Write(10, 5, "12345");
  EXPECT_EQ(PieceUse(*Blob->GetData()), (std::vector<int>{15, 0}));
  EXPECT_EQ(Contents(*Blob), std::string(10, 'x') + "12345");
}

TEST(BlobsTest, ReadsAndWritesMatchFlatBytes) {
  // Random operations on small pieces against the same operations on a string.
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 40; ++Round) {
    SCOPED_TRACE(Round);
    TBlobRef Blob(new TBlob());
    Blob->SetPieceSize(1 + int(Rng() % 9));
    std::string Model;
    EXPECT_TRUE(Blob->IsNull());
    for (int Step = 0; Step < 30; ++Step) {
      const uint32_t Pos = Rng() % (Model.size() + 6);
      switch (Rng() % 7) {
      case 0:
      case 1:
      case 2: { // write; beyond the end means at the end
        std::string Bytes(1 + Rng() % 25, '\0');
        for (char& C : Bytes)
          C = char('a' + Rng() % 26);
        Blob->Write(Pos, uint32_t(Bytes.size()), Bytes.data());
        const size_t At = std::min<size_t>(Pos, Model.size());
        Model.replace(At, std::min(Bytes.size(), Model.size() - At), Bytes);
        break;
      }
      case 3: { // read; Count 0 up to the end
        const uint32_t Count = Rng() % 20;
        std::string Out(Count ? Count : Model.size() + 1, '?');
        const uint32_t Got = Blob->Read(Pos, Count, Out.data());
        const std::string Expected =
            Pos < Model.size() ? Model.substr(Pos, Count ? Count : std::string::npos) : "";
        ASSERT_EQ(Out.substr(0, Got), Expected);
        break;
      }
      case 4:
        if (Pos < Model.size()) {
          Blob->Truncate(Pos);
          Model.resize(Pos);
        }
        break;
      case 5:
        Blob->SetSize(Pos);
        Model.resize(Pos, '\0');
        break;
      case 6: {
        const int Min = int(Rng() % 12);
        Blob->Defrag(Min);
        const std::vector<int> Use = PieceUse(*Blob->GetData());
        const int Effective = Min == 0 || size_t(Min) > Model.size() ? int(Model.size()) : Min;
        for (size_t I = 0; I + 1 < Use.size(); ++I)
          EXPECT_GE(Use[I], Effective);
        if (Min == 0) {
          EXPECT_LE(Use.size(), 1u);
        }
        break;
      }
      }
      ASSERT_EQ(Blob->GetSize(), Model.size());
      ASSERT_EQ(Contents(*Blob), Model);
    }
    Blob->Compress();
    for (PPieceHeader P = Blob->FirstPiece(); P; P = P->Next)
      EXPECT_EQ(P->Used, P->Size);
    EXPECT_EQ(Contents(*Blob), Model);
  }
}

TEST(BlobsTest, ReadEdgesAndLimits) {
  TBlobRef Blob(new TBlob());
  char Out[8] = {};
  EXPECT_EQ(Blob->Read(0, 0, Out), 0u);
  Blob->Write(3, 4, "abcd"); // nothing held: goes to 0
  EXPECT_EQ(Contents(*Blob), "abcd");
  EXPECT_EQ(Blob->Read(4, 0, Out), 0u);
  EXPECT_EQ(Blob->Read(9, 2, Out), 0u);
  EXPECT_EQ(Blob->Read(1, 0, Out), 3u);
  // A write that would pass 4 GB is refused before a byte is read or changed.
  ExpectThrowsWithMessage<EBlobError>(
      [&] { Blob->Write(2, 0xFFFFFFFE, Out); },
      u"BLOB of 4 bytes cannot take 4294967294 bytes at position 2: its size is limited to "
      u"4294967295 bytes");
  EXPECT_EQ(Contents(*Blob), "abcd");
  Blob->Write(0, 0, Out);
  EXPECT_FALSE(Blob->IsNull());
  Blob->Clear();
  EXPECT_TRUE(Blob->IsNull());
  Blob->Write(0, 0, Out); // an empty value is not null
  EXPECT_FALSE(Blob->IsNull());
  EXPECT_TRUE(Blob->IsEmpty());
}

TEST(BlobsTest, CopyToMovesPiecesAndLeavesOneCompactPiece) {
  TBlobRef Blob(new TBlob());
  SetPieces(*Blob->GetData(), {"abc", "", "defg", "h"});
  TSharedRef<TCRBlobData> Dest(new TCRBlobData());
  Dest->Write(0, 3, "old");
  PPieceHeader Former = Blob->FirstPiece();
  Blob->GetData()->CopyTo(Dest.Get());
  EXPECT_EQ(Dest->FirstPiece(), Former);
  EXPECT_EQ(PieceUse(*Dest), (std::vector<int>{3, 0, 4, 1}));
  EXPECT_EQ(PieceUse(*Blob->GetData()), (std::vector<int>{8}));
  EXPECT_EQ(Blob->FirstPiece()->Size, 8);
  EXPECT_EQ(Contents(*Blob), "abcdefgh");
  EXPECT_FALSE(Dest->IsNull());
}

// A small value lies in the room inside the contents: it grows past the room,
// is merged, shrunk, freed and refilled, and is converted, as any piece.
TEST(BlobsTest, InlinePiece) {
  ASSERT_GT(InlinePieceCapacity, 8);
  const std::string Small(InlinePieceCapacity, 's');
  struct TCase {
    const char* Name;
    void (*Step)(TBlob&);
    std::string Expected;
    std::vector<int> Use;
    bool Inline; // the first piece is the inline one afterwards
  };
  const TCase Cases[] = {
      {"grows into a new piece",
       [](TBlob& B) { B.Write(InlinePieceCapacity, 3, "xyz"); },
       Small + "xyz",
       {InlinePieceCapacity, 3},
       true},
      {"merged past the room",
       [](TBlob& B) {
         B.Write(InlinePieceCapacity, 3, "xyz");
         B.Defrag(0);
       },
       Small + "xyz",
       {InlinePieceCapacity + 3},
       false},
      {"shrunk in place",
       [](TBlob& B) {
         B.Truncate(4);
         B.Compress();
       },
       "ssss",
       {4},
       true},
      {"emptied and refilled",
       [](TBlob& B) {
         B.Truncate(0);
         B.Write(0, 2, "ab");
       },
       "ab",
       {2},
       true},
      {"set to a greater size",
       [](TBlob& B) { B.SetSize(InlinePieceCapacity + 2); },
       Small + std::string(2, '\0'),
       {InlinePieceCapacity, 2},
       true},
      {"line breaks added",
       [](TBlob& B) {
         B.Clear();
         B.Write(0, 3, "a\nb");
         B.AddCR();
       },
       "a\r\nb",
       {4},
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBlobRef Blob(new TBlob());
    Blob->Write(0, uint32_t(Small.size()), Small.data());
    ASSERT_TRUE(Blob->GetData()->IsInlinePiece(Blob->FirstPiece()));
    EXPECT_EQ(Blob->FirstPiece()->Size, InlinePieceCapacity);
    Case.Step(*Blob);
    EXPECT_EQ(Contents(*Blob), Case.Expected);
    EXPECT_EQ(PieceUse(*Blob->GetData()), Case.Use);
    EXPECT_EQ(Blob->GetData()->IsInlinePiece(Blob->FirstPiece()), Case.Inline);
  }
  // A value above the room is allocated.
  TBlobRef Large(new TBlob());
  Large->Write(0, uint32_t(Small.size() + 1), (Small + "l").data());
  EXPECT_FALSE(Large->GetData()->IsInlinePiece(Large->FirstPiece()));
}

// Editing a small value: the rollback copy gets a piece of its own, so the
// live contents, the copy and either after the other's release stay whole.
TEST(BlobsTest, InlinePieceRollback) {
  for (const bool Cancel : {true, false}) {
    SCOPED_TRACE(Cancel ? "cancel" : "commit");
    TBlobRef Blob(new TBlob());
    Blob->Write(0, 5, "fetch");
    Blob->EnableRollback();
    Blob->Write(0, 4, "edit");
    ASSERT_TRUE(Blob->CanRollback());
    EXPECT_EQ(Contents(*Blob), "edith");
    EXPECT_TRUE(Blob->GetData()->IsInlinePiece(Blob->FirstPiece()));
    TBlobRef Before(Blob->Clone(/*FromRollback=*/true));
    EXPECT_FALSE(Before->GetData()->IsInlinePiece(Before->FirstPiece()));
    EXPECT_EQ(Contents(*Before), "fetch");
    if (Cancel) {
      Blob->Cancel();
      EXPECT_EQ(Contents(*Blob), "fetch");
    } else {
      Blob->Commit();
      EXPECT_EQ(Contents(*Blob), "edith");
    }
    Blob = TBlobRef();
    EXPECT_EQ(Contents(*Before), "fetch");
  }
}

// ---------------------------------------------------------------------------
// Rollback

TEST(BlobsTest, RollbackCopy) {
  TBlobRef Blob(new TBlob());
  Blob->Write(0, 6, "before");
  ExpectThrowsWithMessage<EBlobError>([&] { Blob->SaveToRollback(); },
                                      u"Blob must be in cached mode");
  Blob->EnableRollback();
  EXPECT_FALSE(Blob->CanRollback());
  Blob->Write(0, 5, "AFTER");
  EXPECT_TRUE(Blob->CanRollback());
  EXPECT_EQ(Contents(*Blob), "AFTERe");

  // Switched in, the copy is what the blob shows, and what a clone shares.
  Blob->SetUseRollback(true);
  EXPECT_TRUE(Blob->UseRollback());
  EXPECT_EQ(Contents(*Blob), "before");
  Blob->SetUseRollback(false);
  TBlobRef Old(Blob->Clone(/*FromRollback=*/true));
  EXPECT_EQ(Contents(*Old), "before");
  EXPECT_FALSE(Blob->UseRollback());
  TBlobRef Live(Blob->Clone());
  EXPECT_EQ(Live->GetData(), Blob->GetData());

  Blob->Cancel();
  EXPECT_EQ(Contents(*Blob), "before");
  EXPECT_FALSE(Blob->CanRollback());
  EXPECT_EQ(Contents(*Live), "AFTERe"); // the clone keeps the data it shared

  Blob->Truncate(3);
  EXPECT_TRUE(Blob->CanRollback());
  Blob->Commit();
  EXPECT_FALSE(Blob->CanRollback());
  Blob->Cancel();
  EXPECT_EQ(Contents(*Blob), "bef");

  // A null blob takes no copy when cleared; its first write takes one.
  TBlobRef Fresh(new TBlob());
  Fresh->EnableRollback();
  Fresh->Clear();
  EXPECT_FALSE(Fresh->CanRollback());
  Fresh->Write(0, 1, "x");
  Fresh->Cancel();
  EXPECT_TRUE(Fresh->IsNull());
}

TEST(BlobsTest, SharedDataAndAssign) {
  TBlobRef A(new TBlob());
  TBlobRef B(new TBlob(/*IsUnicode=*/true));
  A->SetAsAnsiString("shared");
  B->SetData(A->GetData());
  EXPECT_EQ(A->GetData()->RefCount(), 2);
  A->Write(0, 1, "S");
  EXPECT_EQ(Contents(*B), "Shared");
  EXPECT_THROW(B->SetData(nullptr), EAssertionFailed);

  TBlobRef C(new TBlob(/*IsUnicode=*/true));
  C->SetAsWideString(u"x");
  C->Assign(*A);
  EXPECT_FALSE(C->IsUnicode());
  EXPECT_EQ(C->AsAnsiString(), "Shared");
  EXPECT_NE(C->GetData(), A->GetData());
}

// ---------------------------------------------------------------------------
// Streams and files

TEST(BlobsTest, StreamsAndFiles) {
  TBlobRef Blob(new TBlob());
  Blob->SetPieceSize(1000);
  std::string Data(3500, '\0');
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = char(I * 7);
  TMemoryStream In;
  In.WriteBuffer(Data.data(), int32_t(Data.size()));
  Blob->LoadFromStream(In); // read from the start, whatever the position
  EXPECT_EQ(PieceUse(*Blob->GetData()), (std::vector<int>{1000, 1000, 1000, 500}));
  EXPECT_EQ(Contents(*Blob), Data);

  TMemoryStream Out;
  Out.WriteBuffer("stale bytes longer than nothing", 31);
  Blob->SaveToStream(Out);
  EXPECT_EQ(std::string(static_cast<char*>(Out.Memory()), size_t(Out.Size())), Data);

  TTempDir Dir;
  Blob->SaveToFile(Dir.File(u"blob.bin"));
  EXPECT_EQ(ReadFileBytes(Dir.File(u"blob.bin")), Data);
  TBlobRef Loaded(new TBlob());
  Loaded->LoadFromFile(Dir.File(u"blob.bin"));
  EXPECT_EQ(Contents(*Loaded), Data);
  EXPECT_THROW(Loaded->LoadFromFile(Dir.File(u"missing")), EFOpenError);
  EXPECT_EQ(Contents(*Loaded), Data); // the file did not open: nothing changed

  {
    TFaultyFileSystem Fs;
    Fs.FailAt(2, ENOSPC, FileOpBit(foWrite));
    EXPECT_THROW(Blob->SaveToFile(Dir.File(u"full.bin")), EWriteError);
  }

  TMemoryStream Empty;
  Loaded->LoadFromStream(Empty);
  EXPECT_TRUE(Loaded->IsNull());
  EXPECT_EQ(Loaded->FirstPiece(), nullptr);
}

// ---------------------------------------------------------------------------
// Text

TEST(BlobsTest, TextAccessors) {
  TAnsiCodePageScope Page(1252);
  TBlobRef Ansi(new TBlob());
  Ansi->SetAsString(u"caf\u00E9");
  EXPECT_EQ(Ansi->AsAnsiString(), "caf\xE9");
  EXPECT_EQ(Ansi->AsWideString(), u"caf\u00E9");
  EXPECT_EQ(Ansi->AsBytes(), (TBytes{'c', 'a', 'f', 0xE9}));
  ExpectThrowsWithMessage<EBlobError>([&] { Ansi->SetIsUnicode(true); },
                                      u"Cannot change IsUnicode if Size > 0");

  TBlobRef Wide(new TBlob());
  Wide->SetIsUnicode(true);
  Wide->SetAsAnsiString("na\xEFve");
  EXPECT_EQ(Wide->GetSize(), 10u);
  EXPECT_EQ(Wide->AsWideString(), u"na\u00EFve");
  EXPECT_EQ(Wide->AsAnsiString(), "na\xEFve");
  Wide->SetAsBytes({'a', 0, 'b'}); // an odd byte count reads as a last unit of its own
  EXPECT_EQ(Wide->AsString(), String(u"ab"));
}

TEST(BlobsTest, WidthsAcrossPieces) {
  struct Case {
    const char* Name;
    uint32_t CodePage;
    bool Unicode;
    std::vector<std::string> Pieces;
    uint32_t OtherSize;
    std::vector<std::pair<uint32_t, uint32_t>> Positions; // other width -> own bytes
    std::vector<uint32_t> Invalid;
  };
  const std::string Euro = "\xE2\x82\xAC";
  const Case Cases[] = {
      {"Shift-JIS character split after its lead byte",
       932,
       false,
       {"ab\x82", "\xA0"
                  "c"},
       8,
       {{0, 0}, {2, 1}, {4, 2}, {6, 4}, {8, 5}},
       {5, 10}},
      {"UTF-8 character split inside",
       CP_UTF8,
       false,
       {"a" + Euro.substr(0, 2), Euro.substr(2) + "b"},
       6,
       {{2, 1}, {4, 4}, {6, 5}},
       {3, 8}},
      {"surrogate pair split between its units",
       CP_UTF8,
       true,
       Cut(Raw(u"a\U0001F600b"), {4}),
       6,
       {{1, 2}, {5, 6}, {6, 8}},
       {3, 7}},
      {"UTF-16 unit split between its bytes",
       CP_UTF8,
       true,
       Cut(Raw(u"a\u00E9b"), {3}),
       4,
       {{1, 2}, {3, 4}, {4, 6}},
       {2}},
      {"UTF-16 to Shift-JIS, unit split",
       932,
       true,
       Cut(Raw(u"a\u3042b"), {3}),
       4,
       {{1, 2}, {3, 4}},
       {2}},
      // Positions beyond the data used to pass in single-byte pages.
      {"single-byte page scales by two",
       1252,
       false,
       {"ab", "c"},
       6,
       {{4, 2}, {5, 2}, {6, 3}},
       {7, 8}},
      {"single-byte page, UTF-16", 1252, true, {Raw(u"ab")}, 2, {{1, 2}, {2, 4}}, {3}},
      // A surrogate pair is one 8-bit character; it used to count as two.
      {"single-byte page, surrogate pair",
       1252,
       true,
       {Raw(u"a\U0001F600b")},
       3,
       {{1, 2}, {2, 6}, {3, 8}},
       {4}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAnsiCodePageScope Page(C.CodePage);
    TBlobRef Blob(new TBlob(C.Unicode));
    SetPieces(*Blob->GetData(), C.Pieces);
    EXPECT_EQ(C.Unicode ? Blob->GetSizeAnsi() : Blob->GetSizeUni(), C.OtherSize);
    auto Translate = [&](uint32_t P) {
      return C.Unicode ? Blob->TranslatePositionToAnsi(P) : Blob->TranslatePositionToUni(P);
    };
    for (const auto& [Other, Own] : C.Positions)
      EXPECT_EQ(Translate(Other), Own) << "position " << Other;
    for (uint32_t P : C.Invalid)
      ExpectThrowsWithMessage<EBlobError>([&] { Translate(P); }, u"Invalid BLOB position");
  }

  // The whole text reads the same whichever width asks.
  TAnsiCodePageScope Page(932);
  TBlobRef Blob(new TBlob());
  SetPieces(*Blob->GetData(), {"ab\x82", "\xA0"
                                         "c"});
  EXPECT_EQ(Blob->AsWideString(), u"ab\u3042c");
  EXPECT_THROW(Blob->GetSizeAnsi(), EAssertionFailed);
  EXPECT_THROW(Blob->TranslatePositionToAnsi(0), EAssertionFailed);
}

// The line-break conversions of whole text, as the pieces must reproduce them.
// Unicode: a CR that ends the text stays a lone CR; 8-bit text gets its LF.
std::string AddCRReference(const std::string& S, bool Unicode) {
  std::string R;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '\n' && (I == 0 || S[I - 1] != '\r'))
      R += '\r';
    R += S[I];
  }
  if (!Unicode && !S.empty() && S.back() == '\r')
    R += '\n';
  return R;
}

std::string RemoveCRReference(const std::string& S) {
  std::string R;
  for (size_t I = 0; I < S.size(); ++I)
    if (!(S[I] == '\r' && I + 1 < S.size() && S[I + 1] == '\n'))
      R += S[I];
  return R;
}

String Widen(const std::string& S) {
  return String(S.begin(), S.end());
}

TEST(BlobsTest, LineBreaksAcrossPieces) {
  struct Case {
    const char* Name;
    String Text;
    std::vector<size_t> Cuts; // in characters
    String Added;
    String Removed;
    String AddedIn8Bit = u"\uFFFF"; // when 8-bit text differs from Added
  };
  const Case Cases[] = {
      {"LF", u"A\nB", {}, u"A\r\nB", u"A\nB"},
      {"pair", u"A\r\nB", {}, u"A\r\nB", u"A\nB"},
      {"pair split between pieces", u"A\r\nB", {2}, u"A\r\nB", u"A\nB"},
      {"LF ending a piece", u"A\nB", {2}, u"A\r\nB", u"A\nB"},
      {"lone CR", u"A\rB", {}, u"A\rB", u"A\rB"},
      {"CR at the very end", u"A\r", {}, u"A\r", u"A\r", u"A\r\n"},
      {"CR at the very end after a piece break", u"AB\r", {2}, u"AB\r", u"AB\r", u"AB\r\n"},
      {"CR CR LF", u"\r\r\n", {1, 2}, u"\r\r\n", u"\r\n"},
  };
  // 8-bit; UTF-16 cut between units; UTF-16 cut inside a unit.
  for (int Form = 0; Form < 3; ++Form) {
    const bool Unicode = Form > 0;
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + " in form " + std::to_string(Form));
      const std::string Stored = Unicode ? Raw(C.Text) : StringToUtf8(C.Text);
      std::vector<size_t> Cuts = C.Cuts;
      if (Unicode)
        for (size_t& At : Cuts)
          At = 2 * At + (Form - 1);
      for (bool Add : {true, false}) {
        TBlobRef Blob(new TBlob(Unicode));
        SetPieces(*Blob->GetData(), Cut(Stored, Cuts));
        Add ? Blob->AddCR() : Blob->RemoveCR();
        PieceUse(*Blob->GetData());
        const String& Added = !Unicode && C.AddedIn8Bit != u"\uFFFF" ? C.AddedIn8Bit : C.Added;
        EXPECT_EQ(Blob->AsWideString(), Add ? Added : C.Removed);
      }
    }
  }

  // A unit whose bytes are LF and CR is neither.
  TBlobRef Wide(new TBlob(/*IsUnicode=*/true));
  SetPieces(*Wide->GetData(), Cut(Raw(u"\u0D0A\u0A0D"), {1, 3}));
  Wide->AddCR();
  Wide->RemoveCR();
  EXPECT_EQ(Wide->AsWideString(), u"\u0D0A\u0A0D");

  // Random text in random pieces against the whole-text conversions.
  std::mt19937 Rng(3);
  for (int Round = 0; Round < 60; ++Round) {
    SCOPED_TRACE(Round);
    std::string Text(Rng() % 80, '\0');
    for (char& Ch : Text)
      Ch = "ab\r\n\n"[Rng() % 5];
    const bool Unicode = Round % 2;
    const std::string Stored = Unicode ? Raw(Widen(Text)) : Text;
    std::vector<size_t> Cuts;
    for (size_t At = 1 + Rng() % 7; At < Stored.size(); At += 1 + Rng() % 7)
      Cuts.push_back(At);
    for (bool Add : {true, false}) {
      TBlobRef Blob(new TBlob(Unicode));
      Blob->SetPieceSize(2 + int(Rng() % 10));
      SetPieces(*Blob->GetData(), Cut(Stored, Cuts));
      Add ? Blob->AddCR() : Blob->RemoveCR();
      PieceUse(*Blob->GetData());
      const std::string Expected = Add ? AddCRReference(Text, Unicode) : RemoveCRReference(Text);
      ASSERT_EQ(Blob->AsWideString(), Widen(Expected));
    }
  }
}

} // namespace
} // namespace renovo
