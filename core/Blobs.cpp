// core/Blobs.cpp - pieces, contents and blob objects.
//
// Contents are the concatenation of the held bytes (Used) of the pieces in
// chain order; a piece may have spare capacity behind its data, and pieces
// after the end of the data may hold nothing (Truncate keeps their memory).
// Only the piece where the data ends, and the empty pieces after it, take
// bytes into their spare capacity, so a write never leaves a hole nor moves
// later data.
//
// Rollback: the first change of a blob with rollback enabled moves the
// pieces into a new contents object (FRollback) and continues with a compact
// copy; Cancel swaps the saved contents back, Commit drops them. While the
// copy is switched in (UseRollback), FData and FRollback are the same object
// and the live contents wait in FStoredData.
#include "core/Blobs.h"

#include "core/CRConsts.h"
#include "core/CRFunctions.h"
#include "platform/CodePages.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(EBlobError, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TCRBlobData, TSharedObject)
RENOVO_CLASS_IMPL_CREATABLE(TBlob, TSharedObject)

int DefaultPieceSize = DefaultPieceSizeAtStart;

void InitializeBlobs() {
  DefaultPieceSize = DefaultPieceSizeAtStart;
}

int32_t* PieceUsedPtr(PPieceHeader Piece) {
  if (!Piece)
    return nullptr;
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(Piece) +
                                    offsetof(TPieceHeader, Used));
}

[[noreturn]] static void RaiseBlobError(TMessageId Id) {
  throw EBlobError(LoadResString(Id));
}

constexpr uint64_t MaxBlobSize = std::numeric_limits<uint32_t>::max();

// ---------------------------------------------------------------------------
// Pieces

TCRBlobData::TCRBlobData() : FPieceSize(DefaultPieceSize) {}

TCRBlobData::~TCRBlobData() {
  FreeChain();
}

// An empty piece of capacity Size in no chain.
static PPieceHeader InitPiece(void* Memory, int Size) {
  auto* Piece = static_cast<PPieceHeader>(Memory);
  Piece->Blob = nullptr;
  Piece->Size = Size;
  Piece->Used = 0;
  Piece->Prev = nullptr;
  Piece->Next = nullptr;
  Piece->Test = 0;
  return Piece;
}

void TCRBlobData::AllocPiece(PPieceHeader& Piece, int Size) {
  RENOVO_ASSERT(Size > 0);
  Piece = InitPiece(Marshal::AllocHGlobal(NativeInt(std::max(Size, 0)) + SizeOfPieceHeader), Size);
}

void TCRBlobData::ReallocPiece(PPieceHeader& Piece, int Size) {
  if (Size == 0) {
    FreePiece(Piece);
    Piece = nullptr;
    return;
  }
  if (Size == Piece->Size)
    return;
  ResizePiece(Piece, Size, /*LeaveRoom=*/false);
}

void TCRBlobData::ResizePiece(PPieceHeader& Piece, int Size, bool LeaveRoom) {
  FHint = nullptr;
  PPieceHeader P;
  if (!IsInlinePiece(Piece)) {
    P = static_cast<PPieceHeader>(
        Marshal::ReallocHGlobal(Piece, NativeInt(Size) + SizeOfPieceHeader));
  } else if (Size <= InlinePieceCapacity && !LeaveRoom) {
    P = Piece; // the room holds the new capacity as it is
  } else {
    AllocPiece(P, Size);
    std::memcpy(P, Piece, SizeOfPieceHeader + static_cast<size_t>(std::min(Piece->Used, Size)));
    FInlineUsed = false;
  }
  P->Size = Size;
  if (P->Used > Size)
    P->Used = Size;
  if (P->Blob == this) {
    if (P->Prev)
      P->Prev->Next = P;
    else
      FFirstPiece = P;
    if (P->Next)
      P->Next->Prev = P;
  }
  Piece = P;
}

void TCRBlobData::FreePiece(PPieceHeader Piece) {
  if (Piece->Blob)
    DeletePiece(Piece);
  DisposePiece(Piece);
}

PPieceHeader TCRBlobData::NewPiece(int Size) {
  if (FInlineUsed || Size > InlinePieceCapacity) {
    PPieceHeader Piece;
    AllocPiece(Piece, Size);
    return Piece;
  }
  RENOVO_ASSERT(Size > 0);
  FInlineUsed = true;
  return InitPiece(InlinePiece(), Size);
}

void TCRBlobData::DisposePiece(PPieceHeader Piece) {
  if (IsInlinePiece(Piece))
    FInlineUsed = false;
  else
    Marshal::FreeHGlobal(Piece);
}

void TCRBlobData::MoveInlinePieceOut() {
  for (PPieceHeader P = FFirstPiece; P; P = P->Next)
    if (IsInlinePiece(P)) {
      ResizePiece(P, P->Size, /*LeaveRoom=*/true);
      return;
    }
}

void TCRBlobData::AppendPiece(PPieceHeader Piece) {
  Piece->Blob = this;
  Piece->Next = nullptr;
  PPieceHeader Last = FFirstPiece;
  while (Last && Last->Next)
    Last = Last->Next;
  Piece->Prev = Last;
  if (Last)
    Last->Next = Piece;
  else
    FFirstPiece = Piece;
}

void TCRBlobData::DeletePiece(PPieceHeader Piece) {
  RENOVO_ASSERT(Piece->Blob == this);
  if (Piece->Blob != this)
    return; // another chain's piece stays where it is
  FHint = nullptr;
  if (Piece->Prev)
    Piece->Prev->Next = Piece->Next;
  else
    FFirstPiece = Piece->Next;
  if (Piece->Next)
    Piece->Next->Prev = Piece->Prev;
  Piece->Prev = nullptr;
  Piece->Next = nullptr;
  Piece->Blob = nullptr;
}

void TCRBlobData::CompressPiece(PPieceHeader& Piece) {
  if (Piece->Used < Piece->Size)
    ReallocPiece(Piece, Piece->Used);
}

void TCRBlobData::FreeChain() {
  PPieceHeader P = FFirstPiece;
  FFirstPiece = nullptr;
  FHint = nullptr;
  while (P) {
    PPieceHeader Next = P->Next;
    DisposePiece(P);
    P = Next;
  }
}

void TCRBlobData::ReplaceChain(PPieceHeader Piece) {
  FreeChain();
  Piece->Blob = this;
  Piece->Prev = nullptr;
  Piece->Next = nullptr;
  FFirstPiece = Piece;
}

// ---------------------------------------------------------------------------
// Contents

uint32_t TCRBlobData::GetDataSize() const {
  uint64_t Size = 0;
  for (PPieceHeader P = FFirstPiece; P; P = P->Next)
    Size += static_cast<uint32_t>(P->Used);
  return static_cast<uint32_t>(std::min(Size, MaxBlobSize));
}

uint32_t TCRBlobData::GetSize() {
  return GetDataSize();
}

void TCRBlobData::SetSize(uint32_t Value) {
  const uint32_t Current = GetSize();
  if (Value < Current) {
    Truncate(Value);
    return;
  }
  for (uint32_t Left = Value - Current; Left > 0;) {
    const int Size = static_cast<int>(std::min<uint32_t>(Left, MaxPieceSize));
    PPieceHeader Piece;
    AllocPiece(Piece, Size);
    std::memset(PieceBytes(Piece), 0, static_cast<size_t>(Size));
    Piece->Used = Size;
    AppendPiece(Piece);
    Left -= static_cast<uint32_t>(Size);
  }
}

void TCRBlobData::Clear() {
  Truncate(0);
  FIsNull = true;
}

void TCRBlobData::Truncate(uint32_t NewSize) {
  PlainTruncate(NewSize);
}

void TCRBlobData::PlainTruncate(uint32_t NewSize) {
  FHint = nullptr;
  if (NewSize == 0) {
    FreeChain();
    return;
  }
  uint64_t Start = 0;
  bool Past = false;
  for (PPieceHeader P = FFirstPiece; P; P = P->Next) {
    const uint64_t End = Start + static_cast<uint32_t>(P->Used);
    if (Past) {
      P->Used = 0;
    } else if (NewSize <= End) {
      P->Used = static_cast<int32_t>(NewSize - Start);
      Past = true;
    }
    Start = End;
  }
}

bool TCRBlobData::IsEmpty() const {
  return !FFirstPiece || FFirstPiece->Used == 0;
}

bool TCRBlobData::IsNull() const {
  return FIsNull && IsEmpty();
}

uint32_t TCRBlobData::Read(uint32_t Position, uint32_t Count, void* Dest) {
  return PlainRead(Position, Count, Dest);
}

// Where a walk to Position can start: at the hint when the position lies at
// or behind it, else at the first piece.
PPieceHeader TCRBlobData::WalkStart(uint32_t Position, uint64_t& Start) const {
  if (FHint && Position >= FHintStart) {
    Start = FHintStart;
    return FHint;
  }
  Start = 0;
  return FFirstPiece;
}

void TCRBlobData::SetHint(PPieceHeader Piece, uint64_t Start) {
  if (Piece && Piece->Used > 0) {
    FHint = Piece;
    FHintStart = Start;
  }
}

uint32_t TCRBlobData::PlainRead(uint32_t Position, uint32_t Count, void* Dest) {
  uint64_t Start;
  PPieceHeader P = WalkStart(Position, Start);
  while (P && Position >= Start + static_cast<uint32_t>(P->Used)) {
    Start += static_cast<uint32_t>(P->Used);
    P = P->Next;
  }
  if (!P)
    return 0;
  const uint64_t Want = Count ? Count : MaxBlobSize;
  uint64_t Done = 0;
  uint64_t Offset = Position - Start;
  auto* Out = static_cast<uint8_t*>(Dest);
  for (; P && Done < Want; P = P->Next) {
    const uint64_t N = std::min<uint64_t>(static_cast<uint32_t>(P->Used) - Offset, Want - Done);
    std::memcpy(Out + Done, PieceBytes(P) + Offset, N);
    SetHint(P, Start);
    Done += N;
    Offset = 0;
    Start += static_cast<uint32_t>(P->Used);
  }
  return static_cast<uint32_t>(Done);
}

void TCRBlobData::Write(uint32_t Position, uint32_t Count, const void* Source) {
  PlainWrite(Position, Count, Source);
}

void TCRBlobData::PlainWrite(uint32_t Position, uint32_t Count, const void* Source) {
  FIsNull = false;
  if (Count == 0)
    return;
  if (uint64_t(Position) + Count > MaxBlobSize) {
    const uint32_t Size = GetDataSize();
    if (uint64_t(std::min(Position, Size)) + Count > MaxBlobSize)
      throw EBlobError(FormatRes(SBlobSizeLimit, {Size, Count, Position}));
  }
  auto* Src = static_cast<const uint8_t*>(Source);
  uint32_t Left = Count;
  // Overwrite the data from Position on; note where the data ends. The hint
  // always holds data, so a walk from it finds the end.
  uint64_t Start;
  PPieceHeader DataEnd = nullptr;
  uint64_t DataEndStart = 0;
  PPieceHeader Last = nullptr;
  for (PPieceHeader P = WalkStart(Position, Start); P && Left; P = P->Next) {
    const uint64_t End = Start + static_cast<uint32_t>(P->Used);
    if (P->Used > 0) {
      DataEnd = P;
      DataEndStart = Start;
    }
    if (Position < End) {
      const uint64_t Offset = Position - Start;
      const uint32_t N = static_cast<uint32_t>(std::min<uint64_t>(Left, End - Position));
      std::memcpy(PieceBytes(P) + Offset, Src, N);
      Src += N;
      Left -= N;
      Position += N;
      SetHint(P, Start);
    }
    Start = End;
    Last = P;
  }
  if (!Left)
    return;
  // Append: the spare capacity behind the data, then new pieces.
  Start = DataEndStart;
  for (PPieceHeader P = DataEnd ? DataEnd : FFirstPiece; P && Left; P = P->Next) {
    RENOVO_ASSERT(P == DataEnd || P->Used == 0);
    const uint32_t N = std::min<uint32_t>(Left, static_cast<uint32_t>(P->Size - P->Used));
    std::memcpy(PieceBytes(P) + P->Used, Src, N);
    P->Used += static_cast<int32_t>(N);
    Src += N;
    Left -= N;
    SetHint(P, Start);
    Start += static_cast<uint32_t>(P->Used);
  }
  const int PieceCapacity = FPieceSize > 0 ? FPieceSize : DefaultPieceSizeAtStart;
  const int Capacity = Count < uint32_t(PieceCapacity) ? static_cast<int>(Count) : PieceCapacity;
  while (Left) {
    PPieceHeader Piece = NewPiece(Capacity);
    const uint32_t N = std::min<uint32_t>(Left, static_cast<uint32_t>(Capacity));
    std::memcpy(PieceBytes(Piece), Src, N);
    Piece->Used = static_cast<int32_t>(N);
    Piece->Blob = this;
    Piece->Prev = Last;
    if (Last)
      Last->Next = Piece;
    else
      FFirstPiece = Piece;
    Last = Piece;
    SetHint(Piece, Start);
    Start += N;
    Src += N;
    Left -= N;
  }
}

void TCRBlobData::Compress() {
  for (PPieceHeader P = FFirstPiece; P;) {
    PPieceHeader Next = P->Next;
    CompressPiece(P);
    P = Next;
  }
}

void TCRBlobData::Defrag(int MinPieceSize) {
  if (!FFirstPiece || MinPieceSize < 0)
    return;
  FHint = nullptr;
  uint64_t Remaining = GetDataSize();
  if (MinPieceSize == 0 || uint64_t(MinPieceSize) > Remaining)
    MinPieceSize = static_cast<int>(std::min<uint64_t>(Remaining, MaxPieceSize));
  PPieceHeader Target = FFirstPiece;
  // Pieces that stay as they are: enough data, or all that remains.
  while (Target) {
    PPieceHeader Next = Target->Next;
    if (Target->Used == 0) {
      FreePiece(Target);
    } else if (Target->Used >= MinPieceSize || uint64_t(Target->Used) == Remaining) {
      Remaining -= static_cast<uint32_t>(Target->Used);
    } else {
      break;
    }
    Target = Next;
  }
  if (!Target)
    return;
  // Fill targets of at least MinPieceSize from the pieces after them. Pieces
  // already read (Used 0) become later targets or are freed at the end; the
  // piece being read gives up its bytes from Offset on.
  if (Target->Size < MinPieceSize)
    ReallocPiece(Target, MinPieceSize);
  PPieceHeader Source = Target->Next;
  int Offset = 0;
  {
    // Out of memory while growing a target: keep what was not moved yet.
    auto Failed = ScopeExit([&] {
      if (Source && Offset > 0) {
        std::memmove(PieceBytes(Source), PieceBytes(Source) + Offset,
                     static_cast<size_t>(Source->Used - Offset));
        Source->Used -= Offset;
      }
    });
    for (;;) {
      while (Source && Offset >= Source->Used) {
        Source->Used = 0;
        Source = Source->Next;
        Offset = 0;
      }
      if (!Source)
        break;
      if (Target->Used == Target->Size) {
        PPieceHeader Next = Target->Next;
        if (Next == Source) {
          // The piece being read becomes the target: its remaining bytes move forward.
          std::memmove(PieceBytes(Next), PieceBytes(Next) + Offset,
                       static_cast<size_t>(Next->Used - Offset));
          Next->Used -= Offset;
          Offset = 0;
          if (Next->Size < MinPieceSize)
            ReallocPiece(Next, MinPieceSize);
          Target = Next;
          Source = Target->Next;
        } else {
          if (Next->Size < MinPieceSize)
            ReallocPiece(Next, MinPieceSize);
          Target = Next;
        }
        continue;
      }
      const int N = std::min(Target->Size - Target->Used, Source->Used - Offset);
      std::memcpy(PieceBytes(Target) + Target->Used, PieceBytes(Source) + Offset,
                  static_cast<size_t>(N));
      Target->Used += N;
      Offset += N;
    }
    Failed.Release();
  }
  while (Target->Next)
    FreePiece(Target->Next);
}

void TCRBlobData::CopyTo(TCRBlobData* Dest) {
  Dest->Truncate(0);
  Dest->FIsNull = FIsNull;
  const uint32_t Size = GetSize();
  if (Size == 0)
    return;
  // Dest gets pieces of its own: an inline piece stays here.
  MoveInlinePieceOut();
  // The value in new pieces (one unless it passes the largest piece).
  PPieceHeader First = nullptr;
  PPieceHeader Last = nullptr;
  {
    auto Failed = ScopeExit([&] {
      while (First) {
        PPieceHeader Next = First->Next;
        DisposePiece(First);
        First = Next;
      }
    });
    for (uint32_t Done = 0; Done < Size;) {
      const int N = static_cast<int>(std::min<uint32_t>(Size - Done, MaxPieceSize));
      PPieceHeader Piece = NewPiece(N);
      Piece->Prev = Last;
      (Last ? Last->Next : First) = Piece;
      Last = Piece;
      Done += static_cast<uint32_t>(N);
    }
    uint8_t* Buffer = First->Next ? nullptr : PieceBytes(First);
    std::vector<uint8_t> Whole;
    if (!Buffer) {
      Whole.resize(Size);
      Buffer = Whole.data();
    }
    Read(0, Size, Buffer);
    uint32_t Done = 0;
    for (PPieceHeader P = First; P; P = P->Next) {
      if (Buffer != PieceBytes(P))
        std::memcpy(PieceBytes(P), Buffer + Done, static_cast<size_t>(P->Size));
      P->Used = P->Size;
      Done += static_cast<uint32_t>(P->Size);
    }
    Failed.Release();
  }
  Dest->FFirstPiece = FFirstPiece;
  for (PPieceHeader P = FFirstPiece; P; P = P->Next)
    P->Blob = Dest;
  FFirstPiece = First;
  FHint = nullptr;
  for (PPieceHeader P = First; P; P = P->Next)
    P->Blob = this;
}

void TCRBlobData::MakePlain() {}

// ---------------------------------------------------------------------------
// Line breaks
//
// The contents are read unit by unit (a UTF-16 unit may be split between two
// pieces) into new pieces; the old pieces are freed once the new chain is
// complete, so a failure midway leaves the contents as they were.

namespace {

// The converted contents, built in new pieces behind the owner's back.
class TLineBreakOutput {
public:
  TLineBreakOutput(TCRBlobData* Owner, bool Add, int PieceSize)
      : FOwner(Owner), FAdd(Add), FPieceSize(PieceSize) {}
  ~TLineBreakOutput() {
    while (FHead) {
      PPieceHeader Next = FHead->Next;
      Marshal::FreeHGlobal(FHead);
      FHead = Next;
    }
  }
  TLineBreakOutput(const TLineBreakOutput&) = delete;
  TLineBreakOutput& operator=(const TLineBreakOutput&) = delete;

  // Count bytes, cut only at multiples of Atom (the bytes that stay together
  // in one piece). SourceLeft: the source bytes still to convert, for the
  // size of a new piece.
  void Put(const uint8_t* Bytes, uint64_t Count, int Atom, uint64_t SourceLeft) {
    while (Count) {
      int Room = FTail ? FTail->Size - FTail->Used : 0;
      Room -= Room % Atom;
      if (Room == 0) {
        NewPiece(Atom, SourceLeft);
        continue;
      }
      const int N = static_cast<int>(std::min<uint64_t>(Count, uint64_t(Room)));
      std::memcpy(PieceBytes(FTail) + FTail->Used, Bytes, static_cast<size_t>(N));
      FTail->Used += N;
      Bytes += N;
      Count -= uint64_t(N);
      SourceLeft -= std::min<uint64_t>(SourceLeft, uint64_t(N));
    }
  }

  // The chain, tagged with the owner; the output lets it go.
  PPieceHeader Detach() {
    for (PPieceHeader P = FHead; P; P = P->Next)
      P->Blob = FOwner;
    return std::exchange(FHead, nullptr);
  }

private:
  // Adding takes a whole piece, or room for every source byte doubled when
  // that is less; removing never needs more than the source bytes.
  void NewPiece(int Atom, uint64_t SourceLeft) {
    uint64_t Capacity;
    if (FAdd)
      Capacity = SourceLeft < uint64_t(FPieceSize / 2) ? 2 * SourceLeft : uint64_t(FPieceSize);
    else
      Capacity = std::min<uint64_t>(SourceLeft, uint64_t(FPieceSize));
    Capacity = std::max<uint64_t>(Capacity, uint64_t(Atom));
    PPieceHeader Piece;
    TCRBlobData::AllocPiece(Piece, static_cast<int>(Capacity));
    Piece->Prev = FTail;
    (FTail ? FTail->Next : FHead) = Piece;
    FTail = Piece;
  }

  TCRBlobData* FOwner;
  bool FAdd;
  int FPieceSize;
  PPieceHeader FHead = nullptr;
  PPieceHeader FTail = nullptr;
};

} // namespace

void TCRBlobData::ConvertLineBreaks(bool Add, int Width) {
  MakePlain();
  if (!FFirstPiece)
    return;
  constexpr unsigned CR = 13, LF = 10;
  static const uint8_t CRLF[2][4] = {{13, 10}, {13, 0, 10, 0}};
  const uint8_t* Pair = CRLF[Width - 1];
  const uint8_t* LoneCR = Pair;
  const uint8_t* LoneLF = Pair + Width;

  TLineBreakOutput Out(this, Add, FPieceSize);
  uint64_t Left = GetDataSize(); // source bytes from the current piece's start on
  bool PrevCR = false;           // the unit before was a CR (removing: not yet written)
  uint8_t Split[2] = {};         // a unit whose bytes lie in two pieces
  int SplitLen = 0;

  // One unit that needs a decision; its bytes are at Bytes.
  auto Special = [&](unsigned U, const uint8_t* Bytes, uint64_t SourceLeft) {
    if (Add) {
      if (U == LF && !PrevCR)
        Out.Put(Pair, 2 * Width, 2 * Width, SourceLeft);
      else
        Out.Put(Bytes, Width, Width, SourceLeft);
      PrevCR = U == CR;
      return;
    }
    if (PrevCR) {
      PrevCR = false;
      if (U == LF) {
        Out.Put(LoneLF, Width, Width, SourceLeft);
        return;
      }
      Out.Put(LoneCR, Width, Width, SourceLeft + Width);
    }
    if (U == CR)
      PrevCR = true;
    else
      Out.Put(Bytes, Width, Width, SourceLeft);
  };

  for (PPieceHeader P = FFirstPiece; P; P = P->Next) {
    const uint8_t* D = PieceBytes(P);
    const int N = P->Used;
    int I = 0;
    if (SplitLen && N > 0) {
      Split[1] = D[0];
      I = 1;
      SplitLen = 0;
      Special(Split[0] | unsigned(Split[1]) << 8, Split, Left + 1);
    }
    int RunStart = I;
    for (; I + Width <= N; I += Width) {
      const unsigned U = Width == 1 ? D[I] : D[I] | unsigned(D[I + 1]) << 8;
      if (U != CR && U != LF && !PrevCR)
        continue;
      if (I > RunStart) {
        Out.Put(D + RunStart, uint64_t(I - RunStart), Width, Left - uint64_t(RunStart));
        PrevCR = false;
      }
      Special(U, D + I, Left - uint64_t(I));
      RunStart = I + Width;
    }
    if (I > RunStart) {
      Out.Put(D + RunStart, uint64_t(I - RunStart), Width, Left - uint64_t(RunStart));
      PrevCR = false;
    }
    if (I < N) {
      Split[0] = D[I];
      SplitLen = 1;
    }
    Left -= uint64_t(N);
  }
  if (PrevCR && !Add)
    Out.Put(LoneCR, Width, Width, Width);
  // 8-bit text that ends in a CR ends in a line break, as files written by
  // line-oriented tools often do; UTF-16 text keeps its last CR as it is.
  if (PrevCR && Add && Width == 1)
    Out.Put(LoneLF, 1, 1, 1);
  if (SplitLen)
    Out.Put(Split, 1, 1, 1);
  PPieceHeader Head = Out.Detach();
  FreeChain();
  FFirstPiece = Head;
}

void TCRBlobData::AddCRString() {
  ConvertLineBreaks(/*Add=*/true, 1);
}

void TCRBlobData::RemoveCRString() {
  ConvertLineBreaks(/*Add=*/false, 1);
}

void TCRBlobData::AddCRUnicode() {
  ConvertLineBreaks(/*Add=*/true, 2);
}

void TCRBlobData::RemoveCRUnicode() {
  ConvertLineBreaks(/*Add=*/false, 2);
}

// ---------------------------------------------------------------------------
// Text widths
//
// In a single-byte ANSI page one 8-bit character is one UTF-16 unit, and
// positions and sizes scale by two. Otherwise the text is measured through
// the code-page conversion, span by span: a span is a piece's bytes, with the
// incomplete character at its end carried over to the next span, so that a
// character split between two pieces is converted whole.

static bool AnsiIsSingleByte() {
  return MaxBytesPerUnit(AnsiCodePage()) == 1;
}

// Bytes at the end of S that begin a character S does not finish.
static int IncompleteTail(std::string_view S, bool Wide, uint32_t CodePage) {
  const int N = static_cast<int>(S.size());
  if (Wide) {
    int Tail = N % 2;
    if (N - Tail >= 2) {
      const unsigned Unit =
          uint8_t(S[size_t(N - Tail - 2)]) | unsigned(uint8_t(S[size_t(N - Tail - 1)])) << 8;
      if (Unit >= 0xD800 && Unit <= 0xDBFF)
        Tail += 2;
    }
    return Tail;
  }
  return IncompleteTailLength(S.data(), N, CodePage);
}

// The bytes of the first character of S (at least 1).
static size_t CharLength(std::string_view S, bool Wide, uint32_t CodePage) {
  size_t Len = 1;
  if (Wide) {
    Len = 2;
    if (S.size() >= 4) {
      const unsigned Unit = uint8_t(S[0]) | unsigned(uint8_t(S[1])) << 8;
      if (Unit >= 0xD800 && Unit <= 0xDBFF)
        Len = 4;
    }
  } else if (CodePage == CP_UTF8) {
    const uint8_t B = uint8_t(S[0]);
    Len = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
  } else if (IsLeadByte(uint8_t(S[0]), CodePage)) {
    Len = 2;
  }
  return std::min(Len, S.size());
}

namespace {

// The pieces' bytes as spans that end on character boundaries.
class TTextSpans {
public:
  TTextSpans(PPieceHeader First, bool Wide)
      : FPiece(First), FWide(Wide), FCodePage(AnsiCodePage()) {}

  // The next span; false after the last. The last may end in a cut character.
  bool Next(std::string_view& Span) {
    while (FPiece) {
      std::string_view Whole(reinterpret_cast<const char*>(PieceBytes(FPiece)),
                             static_cast<size_t>(FPiece->Used));
      FPiece = FPiece->Next;
      if (!FCarry.empty()) {
        FBuf = FCarry;
        FBuf.append(Whole);
        Whole = FBuf;
      }
      const size_t Tail = static_cast<size_t>(IncompleteTail(Whole, FWide, FCodePage));
      FCarry.assign(Whole.substr(Whole.size() - Tail));
      Span = Whole.substr(0, Whole.size() - Tail);
      if (!Span.empty())
        return true;
    }
    if (FCarry.empty())
      return false;
    FBuf.swap(FCarry);
    FCarry.clear();
    Span = FBuf;
    return true;
  }

  bool Wide() const { return FWide; }
  uint32_t CodePage() const { return FCodePage; }

private:
  PPieceHeader FPiece;
  bool FWide;
  uint32_t FCodePage;
  std::string FBuf;
  std::string FCarry;
};

} // namespace

// UTF-16 text of a span of UTF-16 bytes; an odd last byte is a unit of its own.
static String WideText(std::string_view Span) {
  String S((Span.size() + 1) / 2, u'\0');
  std::memcpy(S.data(), Span.data(), Span.size());
  return S;
}

// The span's length in the other width: 8-bit bytes of UTF-16 text, or
// UTF-16 bytes of 8-bit text.
static uint64_t OtherWidthLength(std::string_view Span, bool Wide) {
  if (Wide)
    return StringToAnsi(WideText(Span)).size();
  return 2 * uint64_t(AnsiToString(Span).size());
}

// The position in the contents' own bytes of Position in the other width.
static uint32_t TranslatePosition(PPieceHeader First, bool Wide, uint32_t Position) {
  if (Position == 0)
    return 0;
  TTextSpans Spans(First, Wide);
  uint64_t Other = 0;
  uint64_t Own = 0;
  std::string_view Span;
  while (Spans.Next(Span)) {
    const uint64_t Length = OtherWidthLength(Span, Wide);
    if (Other + Length < Position) {
      Other += Length;
      Own += Span.size();
      continue;
    }
    // In this span: character by character up to the position.
    while (!Span.empty()) {
      const size_t Len = CharLength(Span, Wide, Spans.CodePage());
      Other += OtherWidthLength(Span.substr(0, Len), Wide);
      Own += Len;
      Span.remove_prefix(Len);
      if (Other == Position)
        return static_cast<uint32_t>(Own);
      if (Other > Position)
        RaiseBlobError(SInvalidBlobPosition);
    }
  }
  RaiseBlobError(SInvalidBlobPosition);
}

static uint64_t OtherWidthSize(PPieceHeader First, bool Wide) {
  TTextSpans Spans(First, Wide);
  uint64_t Size = 0;
  std::string_view Span;
  while (Spans.Next(Span))
    Size += OtherWidthLength(Span, Wide);
  return Size;
}

uint32_t TCRBlobData::TranslatePositionToAnsi(uint32_t Position) {
  // No shortcut for single-byte pages: a surrogate pair becomes one byte.
  MakePlain();
  return TranslatePosition(FFirstPiece, /*Wide=*/true, Position);
}

uint32_t TCRBlobData::TranslatePositionToUni(uint32_t Position) {
  MakePlain();
  if (AnsiIsSingleByte()) {
    if (Position / 2 > GetDataSize() || (Position / 2 == GetDataSize() && Position % 2))
      RaiseBlobError(SInvalidBlobPosition);
    return Position / 2;
  }
  return TranslatePosition(FFirstPiece, /*Wide=*/false, Position);
}

uint32_t TCRBlobData::GetSizeAnsi() {
  MakePlain();
  return static_cast<uint32_t>(std::min(OtherWidthSize(FFirstPiece, /*Wide=*/true), MaxBlobSize));
}

uint32_t TCRBlobData::GetSizeUni() {
  MakePlain();
  if (AnsiIsSingleByte())
    return static_cast<uint32_t>(std::min<uint64_t>(2 * uint64_t(GetDataSize()), MaxBlobSize));
  return static_cast<uint32_t>(std::min(OtherWidthSize(FFirstPiece, /*Wide=*/false), MaxBlobSize));
}

// ---------------------------------------------------------------------------
// TBlob

TBlob::TBlob(bool IsUnicode) : TBlob(IsUnicode, new TCRBlobData()) {}

TBlob::TBlob(bool IsUnicode, TCRBlobData* Data) : FData(Data), FIsUnicode(IsUnicode) {}

TBlob::~TBlob() {
  Test = 0;
  if (FStoredData) {
    FData = FStoredData;
    FStoredData = nullptr;
  }
  ReleaseShared(FData);
  ReleaseShared(FRollback);
}

TBlob* TBlob::CreateClone() {
  return new TBlob(FIsUnicode);
}

TCRBlobData* TBlob::CreateBlobData() {
  return new TCRBlobData();
}

void TBlob::CheckValue() {}

void TBlob::CheckBlobValid() const {
  if (Test != 0xDD)
    RaiseBlobError(SInvalidBlob);
}

void TBlob::SaveToRollback() {
  if (!FNeedRollback)
    RaiseBlobError(SBlobMustBeCached);
  TSharedRef<TCRBlobData> Copy(CreateBlobData());
  FData->CopyTo(Copy.Get());
  ReleaseShared(FRollback);
  FRollback = Copy.Detach();
}

void TBlob::BeforeChange() {
  if (FNeedRollback && !FRollback)
    SaveToRollback();
}

uint32_t TBlob::GetSize() {
  return FData->GetSize();
}

void TBlob::SetSize(uint32_t Value) {
  FData->SetSize(Value);
}

void TBlob::SetIsUnicode(bool Value) {
  if (Value == FIsUnicode)
    return;
  if (GetSize() > 0)
    RaiseBlobError(SCannotChangeIsUnicode);
  FIsUnicode = Value;
}

uint32_t TBlob::GetSizeAnsi() {
  RENOVO_ASSERT(FIsUnicode);
  return FData->GetSizeAnsi();
}

uint32_t TBlob::GetSizeUni() {
  RENOVO_ASSERT(!FIsUnicode);
  return FData->GetSizeUni();
}

uint32_t TBlob::TranslatePositionToAnsi(uint32_t Position) {
  RENOVO_ASSERT(FIsUnicode);
  return FData->TranslatePositionToAnsi(Position);
}

uint32_t TBlob::TranslatePositionToUni(uint32_t Position) {
  RENOVO_ASSERT(!FIsUnicode);
  return FData->TranslatePositionToUni(Position);
}

void TBlob::FreeBlob() {}

uint32_t TBlob::Read(uint32_t Position, uint32_t Count, void* Dest) {
  CheckBlobValid();
  CheckValue();
  return FData->Read(Position, Count, Dest);
}

void TBlob::Write(uint32_t Position, uint32_t Count, const void* Source) {
  CheckBlobValid();
  BeforeChange();
  FData->Write(Position, Count, Source);
}

void TBlob::Clear() {
  if (FData->IsNull()) {
    if (FData->FirstPiece())
      FData->Clear();
    return;
  }
  BeforeChange();
  FData->Clear();
}

void TBlob::Truncate(uint32_t NewSize) {
  BeforeChange();
  FData->Truncate(NewSize);
}

void TBlob::Defrag(int MinPieceSize) {
  FData->Defrag(MinPieceSize);
}

void TBlob::Compress() {
  FData->Compress();
}

bool TBlob::IsEmpty() {
  CheckValue();
  return FData->IsEmpty();
}

bool TBlob::IsNull() {
  CheckValue();
  return FData->IsNull();
}

void TBlob::AddCR() {
  ConvertLineBreaks(/*Add=*/true);
}

void TBlob::RemoveCR() {
  ConvertLineBreaks(/*Add=*/false);
}

void TBlob::ConvertLineBreaks(bool Add) {
  CheckBlobValid();
  CheckValue();
  BeforeChange();
  if (Add)
    FIsUnicode ? FData->AddCRUnicode() : FData->AddCRString();
  else
    FIsUnicode ? FData->RemoveCRUnicode() : FData->RemoveCRString();
}

void TBlob::Commit() {
  SetUseRollback(false);
  ReleaseShared(std::exchange(FRollback, nullptr));
}

void TBlob::Cancel() {
  SetUseRollback(false);
  if (!FRollback)
    return;
  ReleaseShared(FData);
  FData = std::exchange(FRollback, nullptr);
}

void TBlob::SetUseRollback(bool Value) {
  if (Value) {
    if (FRollback && !FStoredData) {
      FStoredData = FData;
      FData = FRollback;
    }
  } else if (FStoredData) {
    FData = std::exchange(FStoredData, nullptr);
  }
}

void TBlob::SetData(TCRBlobData* Value) {
  if (Value == FData)
    return;
  RENOVO_ASSERT(!FStoredData);
  RENOVO_ASSERT(Value);
  if (FStoredData || !Value)
    return;
  Value->AddRef();
  ReleaseShared(FData);
  FData = Value;
}

TBlob* TBlob::Clone(bool FromRollback, bool CloneData) {
  TSharedRef<TBlob> Result(CreateClone());
  if (FromRollback) {
    const bool WasUsed = UseRollback();
    SetUseRollback(true);
    auto Restore = ScopeExit([&] { SetUseRollback(WasUsed); });
    Result->SetData(FData);
  } else if (CloneData) {
    Result->SetData(FData);
  }
  return Result.Detach();
}

void TBlob::Assign(TBlob& Source) {
  Clear();
  SetIsUnicode(Source.IsUnicode());
  std::vector<uint8_t> Buffer(65536);
  uint32_t Position = 0;
  while (const uint32_t N =
             Source.Read(Position, static_cast<uint32_t>(Buffer.size()), Buffer.data())) {
    Write(Position, N, Buffer.data());
    Position += N;
  }
}

void TBlob::LoadFromStream(TStream& Stream) {
  Clear();
  Stream.SetPosition(0);
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::max(PieceSize(), 1)));
  uint32_t Position = 0;
  for (;;) {
    // A chunk is a whole piece unless the stream ends.
    int32_t Got = 0;
    while (Got < int32_t(Buffer.size())) {
      const int32_t N = Stream.Read(Buffer.data() + Got, int32_t(Buffer.size()) - Got);
      if (N <= 0)
        break;
      Got += N;
    }
    if (Got == 0)
      break;
    Write(Position, static_cast<uint32_t>(Got), Buffer.data());
    Position += static_cast<uint32_t>(Got);
  }
}

void TBlob::SaveToStream(TStream& Stream) {
  Stream.SetSize(0);
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::max(PieceSize(), 1)));
  uint32_t Position = 0;
  while (const uint32_t N = Read(Position, static_cast<uint32_t>(Buffer.size()), Buffer.data())) {
    Stream.WriteBuffer(Buffer.data(), static_cast<int32_t>(N));
    Position += N;
  }
}

void TBlob::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream);
}

void TBlob::SaveToFile(const String& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream);
}

// The whole contents in a buffer of Size bytes (of which Read fills what there is).
static void ReadAll(TBlob& Blob, void* Dest, uint32_t Size) {
  if (Size)
    Blob.Read(0, Size, Dest);
}

AnsiString TBlob::AsAnsiString() {
  if (FIsUnicode)
    return StringToAnsi(AsWideString());
  AnsiString S(GetSize(), '\0');
  ReadAll(*this, S.data(), static_cast<uint32_t>(S.size()));
  return S;
}

void TBlob::SetAsAnsiString(const AnsiString& Value) {
  if (FIsUnicode) {
    SetAsWideString(AnsiToString(Value));
    return;
  }
  Clear();
  Write(0, static_cast<uint32_t>(Value.size()), Value.data());
}

String TBlob::AsWideString() {
  if (!FIsUnicode)
    return AnsiToString(AsAnsiString());
  const uint32_t Size = GetSize();
  String S((uint64_t(Size) + 1) / 2, u'\0');
  ReadAll(*this, S.data(), Size);
  return S;
}

void TBlob::SetAsWideString(const String& Value) {
  if (!FIsUnicode) {
    SetAsAnsiString(StringToAnsi(Value));
    return;
  }
  Clear();
  Write(0, static_cast<uint32_t>(2 * Value.size()), Value.data());
}

TBytes TBlob::AsBytes() {
  TBytes Bytes(GetSize());
  ReadAll(*this, Bytes.data(), static_cast<uint32_t>(Bytes.size()));
  return Bytes;
}

void TBlob::SetAsBytes(const TBytes& Value) {
  Clear();
  Write(0, static_cast<uint32_t>(Value.size()), Value.data());
}

} // namespace renovo
