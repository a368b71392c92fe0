// Tests of the string heap: size classes, the block tail, reuse, reference
// words, strings, blocks kept across Clear, and the lock under two threads.
#include "core/StringHeap.h"

#include "testing/TestUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

constexpr int ClassBytes(int Class) {
  return 8 * Class + StrBufHeaderSize;
}

TEST(StringHeapTest, DerivedSizes) {
  EXPECT_EQ(StrBlockPayload, 16384 - int(sizeof(void*)));
  EXPECT_EQ(SmallBufMaxSize, 2000);
}

TEST(StringHeapTest, SizeClasses) {
  struct Case {
    int Size;
    int SizeField; // 0: no buffer
    bool Large;
  };
  const Case Cases[] = {
      {-1, 0, false}, {0, 0, false},       {1, 8, false},      {8, 8, false},
      {9, 16, false}, {2000, 2000, false}, {2001, 2001, true}, {100000, 100000, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Size);
    TStringHeap Heap;
    void* Buf = Heap.NewBuf(C.Size);
    if (!C.SizeField) {
      EXPECT_EQ(Buf, nullptr);
      EXPECT_TRUE(Heap.Empty());
      continue;
    }
    EXPECT_EQ(TStringHeap::BufSizeField(Buf), C.SizeField);
    EXPECT_EQ(TStringHeap::BufRefWord(Buf), StrRefOne);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Buf) % 8, 0u);
    std::memset(Buf, 0x5A, static_cast<size_t>(C.Size));
    EXPECT_EQ(Heap.SysGetMem(), C.Large);
    EXPECT_FALSE(Heap.Empty());
    Heap.DisposeBuf(Buf); // a large buffer goes back now (the leak check sees it)
  }
}

TEST(StringHeapTest, FreedBuffersAreReusedByClass) {
  TStringHeap Heap;
  void* A = Heap.NewBuf(10);
  void* B = Heap.NewBuf(10);
  Heap.DisposeBuf(A);
  EXPECT_EQ(TStringHeap::BufRefWord(A), StrRefFree); // still heap memory: freed only by Clear
  EXPECT_NE(Heap.NewBuf(30), A);                     // another class
  EXPECT_EQ(Heap.NewBuf(16), A);                     // same class, last freed first
  EXPECT_EQ(TStringHeap::BufRefWord(A), StrRefOne);
  Heap.DisposeBuf(B);
  Heap.DisposeBuf(A);
  EXPECT_EQ(Heap.NewBuf(9), A);
  EXPECT_EQ(Heap.NewBuf(9), B);
  Heap.Clear();
  EXPECT_TRUE(Heap.Empty());
  EXPECT_FALSE(Heap.SysGetMem());
  void* C = Heap.NewBuf(9);
  EXPECT_NE(C, nullptr);
  EXPECT_FALSE(Heap.Empty());
}

TEST(StringHeapTest, BlockTailBecomesFreeBuffer) {
  TStringHeap Heap;
  const int PerBlock = StrBlockPayload / ClassBytes(250);
  const int Left = StrBlockPayload - PerBlock * ClassBytes(250);
  const int TailClass = (Left - StrBufHeaderSize) / 8;
  ASSERT_EQ(PerBlock, 8);
  std::vector<uint8_t*> Bufs;
  for (int I = 0; I < PerBlock; ++I)
    Bufs.push_back(static_cast<uint8_t*>(Heap.NewBuf(2000)));
  for (int I = 1; I < PerBlock; ++I)
    EXPECT_EQ(Bufs[size_t(I)], Bufs[0] + I * ClassBytes(250)); // one block, back to back
  auto* Next = static_cast<uint8_t*>(Heap.NewBuf(2000));
  EXPECT_NE(Next, Bufs.back() + ClassBytes(250)); // a new block
  // The old tail now serves its class.
  auto* Tail = static_cast<uint8_t*>(Heap.NewBuf(8 * TailClass));
  EXPECT_EQ(Tail, Bufs.back() + ClassBytes(250));
  EXPECT_EQ(TStringHeap::BufSizeField(Tail), 8 * TailClass);
  EXPECT_EQ(TStringHeap::BufRefWord(Tail), StrRefOne);
}

TEST(StringHeapTest, ShortRestOfBlockGoesToLastBuffer) {
  // Class-1 buffers up to the block end: the rest behind the last one is too
  // short for another buffer, so the last buffer takes it.
  TStringHeap Heap;
  const int N = StrBlockPayload / ClassBytes(1);
  const int Rest = StrBlockPayload % ClassBytes(1);
  uint8_t* First = static_cast<uint8_t*>(Heap.NewBuf(1));
  uint8_t* Last = First;
  for (int I = 1; I < N; ++I)
    Last = static_cast<uint8_t*>(Heap.NewBuf(1));
  EXPECT_EQ(Last, First + (N - 1) * ClassBytes(1));
  const int Size = TStringHeap::BufSizeField(Last);
  EXPECT_EQ(Size, 8 + (Rest & ~7));
  std::memset(Last, 0, static_cast<size_t>(Size)); // the block really holds it
  Heap.DisposeBuf(Last);
  EXPECT_EQ(Heap.NewBuf(Size), Last); // and it is recycled by its grown class
}

TEST(StringHeapTest, MixedSizesCutWithoutOverlap) {
  // Requests of every small class and a few large ones, over many blocks
  // (block ends of every kind): each buffer holds its request, starts on a
  // multiple of 8 and overlaps no other buffer or header, before and after a
  // Clear.
  TStringHeap Heap;
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    std::vector<std::pair<uint8_t*, uint8_t*>> Spans; // header start, data end
    std::vector<void*> Large;                         // not the heap's to free at Clear
    for (int I = 0; I < 3000; ++I) {
      const int Size = I % 7 == 0 ? 1 + I % 2100 : 1 + (I * 53) % 300;
      auto* Buf = static_cast<uint8_t*>(Heap.NewBuf(Size));
      ASSERT_NE(Buf, nullptr);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(Buf) % 8, 0u);
      ASSERT_GE(TStringHeap::BufSizeField(Buf), Size);
      ASSERT_EQ(TStringHeap::BufRefWord(Buf), StrRefOne);
      std::memset(Buf, 0xA5, static_cast<size_t>(Size));
      Spans.push_back({Buf - StrBufHeaderSize, Buf + TStringHeap::BufSizeField(Buf)});
      if (Size > SmallBufMaxSize)
        Large.push_back(Buf);
    }
    std::sort(Spans.begin(), Spans.end());
    for (size_t I = 1; I < Spans.size(); ++I)
      EXPECT_LE(Spans[I - 1].second, Spans[I].first) << "buffer " << I;
    for (void* Buf : Large)
      Heap.DisposeBuf(Buf);
    Heap.Clear();
  }
}

TEST(StringHeapTest, ClearKeepsBlocksForTheNextValues) {
  // Three blocks of values; Clear keeps them, and the next values are cut
  // from the same memory in the same order.
  TStringHeap Heap;
  std::vector<void*> Before;
  for (int I = 0; I < 3 * 8; ++I)
    Before.push_back(Heap.NewBuf(2000));
  Heap.Clear();
  EXPECT_EQ(Heap.KeptBytes(), 3 * NativeInt(StrBlockSize));
  for (size_t I = 0; I < Before.size(); ++I) {
    void* Again = Heap.NewBuf(2000);
    EXPECT_EQ(Again, Before[I]);
    std::memset(Again, 0, 2000);
  }
  EXPECT_EQ(Heap.KeptBytes(), 0);
  // Bounded: a limit of one block keeps one; released on demand.
  Heap.KeepLimit = StrBlockSize;
  Heap.Clear();
  EXPECT_EQ(Heap.KeptBytes(), NativeInt(StrBlockSize));
  Heap.ReleaseKeptBlocks();
  EXPECT_EQ(Heap.KeptBytes(), 0);
  Heap.NewBuf(10);
  Heap.Clear(); // the heap's end frees what is kept (the sanitizer's leak check)
  EXPECT_EQ(Heap.KeptBytes(), NativeInt(StrBlockSize));
}

TEST(StringHeapTest, ReferenceWords) {
  TStringHeap Heap;
  void* Buf = Heap.NewBuf(20);
  Heap.AddRef(Buf);
  EXPECT_EQ(TStringHeap::BufRefWord(Buf), StrRefOne + 1);
  Heap.DisposeBuf(Buf);
  EXPECT_EQ(TStringHeap::BufRefWord(Buf), StrRefOne);
  Heap.DisposeBuf(Buf);
  EXPECT_EQ(TStringHeap::BufRefWord(Buf), StrRefFree);
  ExpectAssertion([&] { Heap.DisposeBuf(Buf); }, u"DisposeBuf failed");
  ExpectAssertion([&] { Heap.AddRef(Buf); }, u"AddRefStr failed");
  Heap.AddRef(nullptr);
  Heap.DisposeBuf(nullptr);

  // A value shared by more records than a 16-bit word counts stays alive.
  void* Shared = Heap.NewBuf(4);
  for (int I = 0; I < 70000; ++I)
    Heap.AddRef(Shared);
  for (int I = 0; I < 70000; ++I)
    Heap.DisposeBuf(Shared);
  EXPECT_EQ(TStringHeap::BufRefWord(Shared), StrRefOne);
  Heap.DisposeBuf(Shared);
  EXPECT_EQ(TStringHeap::BufRefWord(Shared), StrRefFree);

  // At the top of the word a further reference fails and the word stays
  // there, never wrapping to the values of a freed buffer.
  void* Top = Heap.NewBuf(4);
  const uint32_t Max = std::numeric_limits<uint32_t>::max();
  std::memcpy(static_cast<uint8_t*>(Top) - sizeof(uint32_t), &Max, sizeof Max);
  ExpectAssertion([&] { Heap.AddRef(Top); }, u"AddRefStr failed");
  EXPECT_EQ(TStringHeap::BufRefWord(Top), Max);
  Heap.DisposeBuf(Top);
  EXPECT_EQ(TStringHeap::BufRefWord(Top), Max - 1);
}

TEST(StringHeapTest, Strings) {
  TStringHeap Heap;
  char* S = Heap.AllocStr("ab   ", /*Trim=*/true);
  EXPECT_STREQ(S, "ab");
  EXPECT_EQ(TStringHeap::BufSizeField(S), 8);
  char* Part = Heap.AllocStr("abcdef", /*Trim=*/false, 3);
  EXPECT_STREQ(Part, "abc");
  EXPECT_EQ(Heap.AllocStr(nullptr), nullptr);
  char* Again = Heap.ReAllocStr(Heap.AllocStr("xyz  "), /*Trim=*/true);
  EXPECT_STREQ(Again, "xyz");

  Char* W = Heap.AllocWideStr(u"wide  ", /*Trim=*/true);
  EXPECT_EQ(String(W), u"wide");
  EXPECT_EQ(TStringHeap::BufSizeField(W), 16); // 2 x 4 + 2 bytes
  Char* Old = Heap.AllocWideStr(u"text ");
  Char* New = Heap.ReAllocWideStr(Old, /*Trim=*/true);
  EXPECT_EQ(String(New), u"text");
  EXPECT_EQ(TStringHeap::BufRefWord(Old), StrRefFree);
  EXPECT_EQ(Heap.AllocWideStr(nullptr), nullptr);

  // Every length the short copies take apart, and longer ones.
  std::string Text;
  for (int Len = 0; Len <= 70; ++Len) {
    SCOPED_TRACE(Len);
    const std::string Narrow = Text;
    EXPECT_EQ(std::string(Heap.AllocStr(Narrow.c_str())), Narrow);
    EXPECT_EQ(std::string(Heap.AllocStr(Narrow.c_str(), false, Len)), Narrow);
    const String Wide(Narrow.begin(), Narrow.end());
    EXPECT_EQ(String(Heap.AllocWideStr(Wide.c_str())), Wide);
    Text.push_back(static_cast<char>('a' + Len % 26));
  }
}

TEST(StringHeapTest, LockedHeapServesTwoThreads) {
  TStringHeap Heap;
  Heap.SetThreadSafety(true);
  EXPECT_TRUE(Heap.ThreadSafety());
  constexpr int Count = 4000;
  std::vector<uint8_t*> Kept[2];
  auto Work = [&](int T) {
    std::vector<uint8_t*>& Mine = Kept[T];
    for (int I = 0; I < Count; ++I) {
      const int Size = 2 + (I * 37 + T * 11) % 240;
      auto* Buf = static_cast<uint8_t*>(Heap.NewBuf(Size));
      std::memset(Buf, T + 1, static_cast<size_t>(Size));
      Buf[0] = static_cast<uint8_t>(Size);
      if (I % 3 == 0)
        Heap.DisposeBuf(Buf);
      else
        Mine.push_back(Buf);
    }
  };
  std::thread A(Work, 0);
  std::thread B(Work, 1);
  A.join();
  B.join();
  // Every buffer handed out once, and nobody else wrote into it.
  std::set<uint8_t*> Seen;
  for (int T = 0; T < 2; ++T)
    for (uint8_t* Buf : Kept[T]) {
      EXPECT_TRUE(Seen.insert(Buf).second);
      const int Size = Buf[0];
      ASSERT_LE(Size, TStringHeap::BufSizeField(Buf));
      for (int J = 1; J < Size; ++J)
        ASSERT_EQ(Buf[J], T + 1);
    }
  Heap.SetThreadSafety(false);
  EXPECT_FALSE(Heap.ThreadSafety());
}

} // namespace
} // namespace renovo
