// core/StringHeap.h - the record set's heap of reference-counted buffers
// behind out-of-record text and byte values: short buffers cut from blocks in
// size classes, long ones from the process allocator.
#pragma once

#include "core/BlockManager.h"
#include "core/CLRClasses.h"
#include "rtl/System.h"

#include <cstdint>
#include <memory>

namespace renovo {

class TCriticalSection;

// Block sizes: a block is a pointer to the next (older) block and the payload.
constexpr int StrBlockSize = 16384;
constexpr int StrBlockPayload = StrBlockSize - SizeOfIntPtr;
#if RENOVO_WIN32_I686
static_assert(StrBlockPayload == 16380);
#endif
// A buffer's header in front of its data: the 32-bit size field and the
// 32-bit reference word.
constexpr int StrBufHeaderSize = 8;
// Buffers of up to SmallBufMaxSize data bytes are small: class k (1 to
// SmallBufClassCount) holds 8(k - 1) + 1 to 8k bytes.
constexpr int SmallBufClassCount = 250;
constexpr int SmallBufMaxSize = 8 * SmallBufClassCount;
// Reference word values: one reference, and a buffer on a free list. A live
// buffer never holds StrRefFree or less.
constexpr uint32_t StrRefOne = 101;
constexpr uint32_t StrRefFree = 100;

// The heap of one record set. A buffer handed out points at its data; the
// record holds that pointer and records that share the value share the buffer
// by its reference word. Small buffers are recycled through one free list per
// class and their memory goes back only with Clear (or the heap); large ones
// go back to the process at their last reference and are not tracked. The
// blocks Clear empties are kept, up to KeepLimit bytes, for the values of the
// next open or fetch (fresh pages from the system would be faulted in and
// zeroed again); ReleaseKeptBlocks and the heap's end hand them back.
//
// Threads: one thread by default. With ThreadSafety on, NewBuf, DisposeBuf
// and Clear run under the heap's lock (a provider fetching on a background
// thread); AddRef never locks and is called only by the records' thread.
class TStringHeap : public TObject {
  RENOVO_CLASS(TStringHeap)
public:
  TStringHeap();
  ~TStringHeap() override;
  TStringHeap(const TStringHeap&) = delete;
  TStringHeap& operator=(const TStringHeap&) = delete;

  // A buffer of at least Size data bytes with one reference; nullptr for a
  // Size of 0 or less.
  void* NewBuf(int Size);
  // Drops one reference; the last one returns the buffer. nullptr is ignored.
  // A buffer already returned fails an assertion "DisposeBuf failed".
  void DisposeBuf(void* Buf);
  // One more reference; nullptr is ignored. A returned buffer fails an
  // assertion "AddRefStr failed", and so does a count that would pass the
  // reference word's top.
  void AddRef(void* Buf);

  // A new buffer holding Len bytes of Str and a zero byte (Len -1: up to the
  // zero byte that ends Str); with Trim, trailing blanks are left out. nullptr
  // for a nullptr Str.
  char* AllocStr(const char* Str, bool Trim = false, int Len = -1);
  // The same for UTF-16: Len units and a zero unit.
  Char* AllocWideStr(const Char* Str, bool Trim = false, int Len = -1);
  // A new (optionally trimmed) copy of the zero-terminated heap string Str,
  // whose reference is then dropped.
  char* ReAllocStr(char* Str, bool Trim = false);
  Char* ReAllocWideStr(Char* Str, bool Trim = false);

  // Empties every block and every free list, keeping the blocks up to
  // KeepLimit bytes and freeing the rest; large buffers stay with their
  // owners.
  void Clear();
  // Frees the blocks Clear kept.
  void ReleaseKeptBlocks();
  // The bytes of the blocks kept.
  NativeInt KeptBytes() const { return FKeptCount * NativeInt(StrBlockSize); }
  // The most bytes of emptied blocks kept; 0 keeps none.
  NativeInt KeepLimit = DefaultBlockKeepLimit;

  // Nothing allocated since creation or the last Clear.
  bool Empty() const { return FEmpty; }
  // A large buffer was allocated since creation or the last Clear.
  bool SysGetMem() const { return FSysGetMem; }
  bool ThreadSafety() const { return FThreadSafety; }
  void SetThreadSafety(bool Value);

  static bool IsSmallClass(int Class) { return Class <= SmallBufClassCount; }

  // A buffer's header fields, for checks: the size field (the class size of a
  // small buffer, the requested size of a large one) and the reference word.
  static int BufSizeField(const void* Buf);
  static uint32_t BufRefWord(const void* Buf);

private:
  struct TBlock;
  // Buffer headers lie just before the data.
  static int32_t& SizeField(void* Buf);
  static uint32_t& RefWord(void* Buf);
  void* Take(int Size);
  void* TakeUnlocked(int Size);
  void* CarveSmall(int Class);
  void* NewLarge(int Size);
  void NewBlock();
  void PushFree(void* Buf, int Class);

  void* FSmallTab[SmallBufClassCount + 1] = {}; // free-list heads, index 1..250
  int32_t FFree = 0;                            // uncut bytes of FRoot's payload
  TBlock* FRoot = nullptr;
  TBlock* FKept = nullptr; // emptied blocks, chained as FRoot's
  NativeInt FKeptCount = 0;
  bool FEmpty = true;
  bool FSysGetMem = false;
  bool FThreadSafety = false;
  std::unique_ptr<TCriticalSection> FThreadSafetyCS;
};

} // namespace renovo
