// core/StringHeap.cpp - size classes, free lists and blocks of the string heap.
//
// A block is a pointer to the next (older) block and StrBlockPayload bytes
// cut front to back into buffers; FFree counts the bytes still uncut (0 while
// there is no block). A buffer
// is [32-bit size][32-bit reference word][data]; with the 8-byte header and
// 8-byte classes every data address is a multiple of 8 from the payload's
// start, which is itself placed on a multiple of 8 (see BlockLead).
// A free small buffer keeps the next free buffer of its class in its first
// data bytes. Invariant while a block exists: FFree holds at least one
// class-1 buffer (MinCut, 16 bytes), so that a tail cut off at a block change always
// makes a buffer of class 1 or more.
//
// The reference word is 32 bits wide: at 16 bits a value shared by 65 435
// records wrapped into the range that marks a freed buffer.
#include "core/StringHeap.h"

#include "rtl/ShortCopy.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"

#include <cstring>
#include <limits>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TStringHeap, TObject)

struct TStringHeap::TBlock {
  TBlock* Next;
  uint8_t Data[StrBlockPayload];
};
static_assert(sizeof(void*) + StrBlockPayload == StrBlockSize);

// Bytes allocated in front of a block so that its payload, and with it every
// buffer's data, starts on a multiple of 8 where a pointer is narrower (4 on
// 32-bit systems, 0 on 64-bit ones).
constexpr size_t BlockLead = (8 - sizeof(void*) % 8) % 8;

// The bytes of a class-1 buffer: the least a block keeps uncut.
constexpr int MinCut = 8 + StrBufHeaderSize;

// Holds the heap's lock, when it has one, for a scope.
namespace {
class THeapLock {
public:
  explicit THeapLock(TCriticalSection* CS) : FCS(CS) {
    if (FCS)
      FCS->Enter();
  }
  ~THeapLock() {
    if (FCS)
      FCS->Leave();
  }
  THeapLock(const THeapLock&) = delete;
  THeapLock& operator=(const THeapLock&) = delete;

private:
  TCriticalSection* FCS;
};
} // namespace

TStringHeap::TStringHeap() = default;

TStringHeap::~TStringHeap() {
  KeepLimit = 0;
  Clear();
  ReleaseKeptBlocks();
}

int32_t& TStringHeap::SizeField(void* Buf) {
  return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(Buf) - StrBufHeaderSize);
}

uint32_t& TStringHeap::RefWord(void* Buf) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(Buf) - 4);
}

int TStringHeap::BufSizeField(const void* Buf) {
  return SizeField(const_cast<void*>(Buf));
}

uint32_t TStringHeap::BufRefWord(const void* Buf) {
  return RefWord(const_cast<void*>(Buf));
}

void TStringHeap::NewBlock() {
  TBlock* Block = FKept;
  if (Block) {
    FKept = Block->Next;
    --FKeptCount;
  } else {
    auto* Raw = static_cast<uint8_t*>(Marshal::AllocHGlobal(NativeInt(StrBlockSize + BlockLead)));
    Block = reinterpret_cast<TBlock*>(Raw + BlockLead);
  }
  Block->Next = FRoot;
  FRoot = Block;
  FFree = StrBlockPayload;
}

void TStringHeap::PushFree(void* Buf, int Class) {
  *static_cast<void**>(Buf) = FSmallTab[Class];
  FSmallTab[Class] = Buf;
}

void* TStringHeap::CarveSmall(int Class) {
  const int Need = 8 * Class + StrBufHeaderSize;
  if (!FRoot) {
    NewBlock();
  } else if (FFree < Need) {
    // The tail of the block becomes a free buffer of the largest class it holds.
    const int TailClass = (FFree - StrBufHeaderSize) / 8;
    void* Tail = FRoot->Data + (StrBlockPayload - FFree) + StrBufHeaderSize;
    SizeField(Tail) = 8 * TailClass;
    RefWord(Tail) = StrRefFree;
    PushFree(Tail, TailClass);
    NewBlock();
  }
  void* Buf = FRoot->Data + (StrBlockPayload - FFree) + StrBufHeaderSize;
  int Size = 8 * Class;
  FFree -= Need;
  if (FFree < MinCut) {
    // Too little for another buffer: the rest goes to this one when its
    // class stays small, and the next request opens a new block.
    const int Rest = FFree & ~7;
    if (Size + Rest <= SmallBufMaxSize)
      Size += Rest;
    NewBlock();
  }
  SizeField(Buf) = Size;
  return Buf;
}

void* TStringHeap::NewLarge(int Size) {
  auto* Mem = static_cast<uint8_t*>(Marshal::AllocHGlobal(NativeInt(Size) + StrBufHeaderSize));
  void* Buf = Mem + StrBufHeaderSize;
  SizeField(Buf) = Size;
  FSysGetMem = true;
  return Buf;
}

// The buffer for a Size above 0, under the heap's lock when it has one. Most
// requests take a small class's free buffer or a cut of the current block
// that leaves room for another buffer, inline; CarveSmall takes the cuts at
// a block's end.
inline void* TStringHeap::Take(int Size) {
  if (FThreadSafetyCS) {
    THeapLock Lock(FThreadSafetyCS.get());
    return TakeUnlocked(Size);
  }
  return TakeUnlocked(Size);
}

inline void* TStringHeap::TakeUnlocked(int Size) {
  FEmpty = false;
  const unsigned Class = (static_cast<unsigned>(Size) + 7) / 8;
  if (Class > SmallBufClassCount) {
    void* Buf = NewLarge(Size);
    RefWord(Buf) = StrRefOne;
    return Buf;
  }
  void* Buf = FSmallTab[Class];
  if (Buf) {
    FSmallTab[Class] = *static_cast<void**>(Buf);
  } else if (const int Need = 8 * static_cast<int>(Class) + StrBufHeaderSize;
             FFree >= Need + MinCut) { // (FFree is 0 while there is no block)
    Buf = FRoot->Data + (StrBlockPayload - FFree) + StrBufHeaderSize;
    FFree -= Need;
    SizeField(Buf) = 8 * static_cast<int>(Class);
  } else {
    Buf = CarveSmall(static_cast<int>(Class));
  }
  RefWord(Buf) = StrRefOne;
  return Buf;
}

void* TStringHeap::NewBuf(int Size) {
  return Size > 0 ? Take(Size) : nullptr;
}

void TStringHeap::DisposeBuf(void* Buf) {
  if (!Buf)
    return;
  THeapLock Lock(FThreadSafetyCS.get());
  uint32_t& Ref = RefWord(Buf);
  RENOVO_ASSERT_MSG(Ref > StrRefFree, "DisposeBuf failed");
  if (Ref <= StrRefFree)
    return; // a freed or foreign buffer is left alone
  if (Ref > StrRefOne) {
    --Ref;
    return;
  }
  Ref = StrRefFree;
  const int64_t Class = (int64_t(SizeField(Buf)) + 7) / 8;
  RENOVO_ASSERT_MSG(Class >= 1, "SmallTab in DisposeBuf failed");
  if (Class < 1)
    return;
  if (IsSmallClass(static_cast<int>(Class)))
    PushFree(Buf, static_cast<int>(Class));
  else
    Marshal::FreeHGlobal(static_cast<uint8_t*>(Buf) - StrBufHeaderSize);
}

void TStringHeap::AddRef(void* Buf) {
  if (!Buf)
    return;
  uint32_t& Ref = RefWord(Buf);
  RENOVO_ASSERT_MSG(Ref > StrRefFree && Ref < std::numeric_limits<uint32_t>::max(),
                    "AddRefStr failed");
  if (Ref > StrRefFree && Ref < std::numeric_limits<uint32_t>::max())
    ++Ref;
}

char* TStringHeap::AllocStr(const char* Str, bool Trim, int Len) {
  if (!Str)
    return nullptr;
  if (Len < 0)
    Len = static_cast<int>(std::strlen(Str));
  if (Trim)
    while (Len > 0 && Str[Len - 1] == ' ')
      --Len;
  auto* Buf = static_cast<char*>(Take(Len + 1));
  CopyShortBytes(Buf, Str, static_cast<size_t>(Len));
  Buf[Len] = 0;
  return Buf;
}

Char* TStringHeap::AllocWideStr(const Char* Str, bool Trim, int Len) {
  if (!Str)
    return nullptr;
  if (Len < 0)
    Len = static_cast<int>(std::char_traits<Char>::length(Str));
  if (Trim)
    while (Len > 0 && Str[Len - 1] == u' ')
      --Len;
  auto* Buf = static_cast<Char*>(Take(2 * Len + 2));
  CopyShortBytes(Buf, Str, 2 * static_cast<size_t>(Len));
  Buf[Len] = 0;
  return Buf;
}

char* TStringHeap::ReAllocStr(char* Str, bool Trim) {
  char* Result = AllocStr(Str, Trim);
  DisposeBuf(Str);
  return Result;
}

Char* TStringHeap::ReAllocWideStr(Char* Str, bool Trim) {
  Char* Result = AllocWideStr(Str, Trim);
  DisposeBuf(Str);
  return Result;
}

void TStringHeap::Clear() {
  if (FEmpty)
    return;
  THeapLock Lock(FThreadSafetyCS.get());
  while (FRoot) {
    TBlock* Next = FRoot->Next;
    if ((FKeptCount + 1) * NativeInt(StrBlockSize) <= KeepLimit) {
      FRoot->Next = FKept;
      FKept = FRoot;
      ++FKeptCount;
    } else {
      Marshal::FreeHGlobal(reinterpret_cast<uint8_t*>(FRoot) - BlockLead);
    }
    FRoot = Next;
  }
  FFree = 0;
  std::memset(FSmallTab, 0, sizeof(FSmallTab));
  FEmpty = true;
  FSysGetMem = false;
}

void TStringHeap::ReleaseKeptBlocks() {
  THeapLock Lock(FThreadSafetyCS.get());
  while (FKept) {
    TBlock* Next = FKept->Next;
    Marshal::FreeHGlobal(reinterpret_cast<uint8_t*>(FKept) - BlockLead);
    FKept = Next;
  }
  FKeptCount = 0;
}

void TStringHeap::SetThreadSafety(bool Value) {
  if (Value == FThreadSafety)
    return;
  if (Value) {
    RENOVO_ASSERT(!FThreadSafetyCS);
    FThreadSafetyCS = std::make_unique<TCriticalSection>();
  } else {
    FThreadSafetyCS.reset();
  }
  FThreadSafety = Value;
}

} // namespace renovo
