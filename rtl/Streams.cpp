// rtl/Streams.cpp - TStream helpers, handle and file streams, memory streams.
#include "rtl/Streams.h"

#include "rtl/RtlConsts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TStream, TObject)
RENOVO_CLASS_IMPL(THandleStream, TStream)
RENOVO_CLASS_IMPL(TFileStream, THandleStream)
RENOVO_CLASS_IMPL(TCustomMemoryStream, TStream)
RENOVO_CLASS_IMPL_CREATABLE(TMemoryStream, TCustomMemoryStream)

// ---------------------------------------------------------------------------
// TStream

TStream::~TStream() = default;

namespace {
// Marks one Seek form forwarding to the other, so a descendant that overrides
// neither gets EAbstractError instead of endless recursion.
class TSeekForward {
public:
  explicit TSeekForward(bool& Flag) : FFlag(Flag) {
    if (FFlag)
      throw EAbstractError(LoadResString(SAbstractError));
    FFlag = true;
  }
  ~TSeekForward() { FFlag = false; }
  TSeekForward(const TSeekForward&) = delete;
  TSeekForward& operator=(const TSeekForward&) = delete;

private:
  bool& FFlag;
};
} // namespace

static bool FitsInt32(int64_t V) {
  return V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max();
}

int32_t TStream::Seek(int32_t Offset, int Origin) {
  int64_t Result;
  {
    TSeekForward Guard(FSeekForwarding);
    Result = Seek(int64_t(Offset), Origin);
  }
  if (!FitsInt32(Result))
    throw ERangeError(FormatRes(SSeekOutOfRange, {Result, ClassName()}));
  return static_cast<int32_t>(Result);
}

int64_t TStream::Seek(int64_t Offset, int Origin) {
  if (!FitsInt32(Offset))
    throw ERangeError(FormatRes(SSeekOutOfRange, {Offset, ClassName()}));
  TSeekForward Guard(FSeekForwarding);
  return Seek(static_cast<int32_t>(Offset), Origin);
}

int64_t TStream::GetSize() {
  const int64_t Pos = Seek(int64_t(0), soCurrent);
  const int64_t End = Seek(int64_t(0), soEnd);
  Seek(Pos, soBeginning);
  return End;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const int32_t N = Read(P, Count);
    if (N <= 0)
      throw EReadError(LoadResString(SReadError));
    P += N;
    Count -= N;
  }
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int32_t N = Write(P, Count);
    if (N <= 0)
      throw EWriteError(LoadResString(SWriteError));
    P += N;
    Count -= N;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  constexpr int64_t MaxBufSize = 64 * 1024;
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min(Count, MaxBufSize)));
  int64_t Left = Count;
  while (Left > 0) {
    const auto N = static_cast<int32_t>(std::min(Left, MaxBufSize));
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return Count;
}

// ---------------------------------------------------------------------------
// THandleStream, TFileStream

THandleStream::~THandleStream() = default;

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0)
    return 0;
  size_t Done = 0;
  if (int Err = FileSystem().Read(FHandle, Buffer, static_cast<size_t>(Count), Done))
    throw EReadError(FormatRes(SStreamReadOSError, {SysErrorMessage(Err)}));
  return static_cast<int32_t>(Done);
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0)
    return 0;
  size_t Done = 0;
  if (int Err = FileSystem().Write(FHandle, Buffer, static_cast<size_t>(Count), Done))
    throw EWriteError(FormatRes(SStreamWriteOSError, {SysErrorMessage(Err)}));
  return static_cast<int32_t>(Done);
}

int64_t THandleStream::Seek(int64_t Offset, int Origin) {
  int64_t Position = 0;
  if (int Err = FileSystem().Seek(FHandle, Offset, Origin, Position))
    throw EStreamError(FormatRes(SStreamSeekOSError, {SysErrorMessage(Err)}));
  return Position;
}

void THandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0)
    throw EStreamError(FormatRes(SNegativeStreamSize, {NewSize}));
  if (int Err = FileSystem().SetSize(FHandle, NewSize))
    throw EWriteError(FormatRes(SStreamWriteOSError, {SysErrorMessage(Err)}));
  Seek(NewSize, soBeginning);
}

void THandleStream::Flush() {
  if (int Err = FileSystem().Flush(FHandle))
    throw EWriteError(FormatRes(SStreamWriteOSError, {SysErrorMessage(Err)}));
}

static TFileHandle OpenFileChecked(const String& FileName, uint32_t Mode) {
  TFileHandle H = InvalidFileHandle;
  if (int Err = FileSystem().Open(FileName, Mode, H)) {
    if ((Mode & fmCreate) == fmCreate)
      throw EFCreateError(FormatRes(SFCreateError, {FileName, SysErrorMessage(Err)}));
    throw EFOpenError(FormatRes(SFOpenError, {FileName, SysErrorMessage(Err)}));
  }
  return H;
}

TFileStream::TFileStream(const String& AFileName, uint32_t Mode)
    : THandleStream(OpenFileChecked(AFileName, Mode)), FFileName(AFileName) {}

TFileStream::~TFileStream() {
  // A close error cannot be reported from a destructor; callers that must know
  // the data reached the disk call Flush first.
  if (FHandle != InvalidFileHandle)
    FileSystem().Close(FHandle);
}

// ---------------------------------------------------------------------------
// TCustomMemoryStream, TMemoryStream

TCustomMemoryStream::~TCustomMemoryStream() = default;

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  FMemory = Ptr;
  FSize = Size;
}

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0 || FPosition >= FSize)
    return 0;
  const auto N = static_cast<int32_t>(std::min<int64_t>(Count, FSize - FPosition));
  std::memcpy(Buffer, static_cast<const uint8_t*>(FMemory) + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, int Origin) {
  switch (Origin) {
  case soBeginning:
    FPosition = Offset;
    break;
  case soCurrent:
    FPosition += Offset;
    break;
  case soEnd:
    FPosition = FSize + Offset;
    break;
  default:
    break;
  }
  return FPosition;
}

// Calls Step(Offset, N) for consecutive pieces of a Count-byte range, each
// small enough for a 32-bit transfer.
static void InPieces(int64_t Count, const std::function<void(int64_t, int32_t)>& Step) {
  for (int64_t Offset = 0; Offset < Count;) {
    const auto N = static_cast<int32_t>(
        std::min<int64_t>(Count - Offset, std::numeric_limits<int32_t>::max()));
    Step(Offset, N);
    Offset += N;
  }
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  const auto* P = static_cast<const uint8_t*>(FMemory);
  InPieces(FSize, [&](int64_t Offset, int32_t N) { Stream.WriteBuffer(P + Offset, N); });
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveToStream(File);
}

TMemoryStream::~TMemoryStream() {
  std::free(FMemory);
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (NewCapacity == FCapacity)
    return;
  if (NewCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    return;
  }
  if (static_cast<uint64_t>(NewCapacity) > std::numeric_limits<size_t>::max())
    throw EStreamError(LoadResString(SMemoryStreamError));
  void* P = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
  if (!P)
    throw EStreamError(LoadResString(SMemoryStreamError));
  FMemory = P;
  FCapacity = NewCapacity;
}

// Makes room for NewSize bytes: capacity grows by a quarter at least and in
// whole 8 KiB blocks, so a run of small writes copies the block rarely.
void TMemoryStream::Grow(int64_t NewSize) {
  if (NewSize <= FCapacity)
    return;
  constexpr int64_t Block = 8192;
  int64_t Wanted = std::max(NewSize, FCapacity + FCapacity / 4);
  if (Wanted <= std::numeric_limits<int64_t>::max() - Block)
    Wanted = (Wanted + Block - 1) / Block * Block;
  SetCapacity(Wanted);
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0)
    throw EStreamError(FormatRes(SNegativeStreamSize, {NewSize}));
  const int64_t OldSize = FSize;
  if (NewSize > FCapacity || NewSize == 0)
    SetCapacity(NewSize); // exact: the caller said how much it needs
  if (NewSize > OldSize)
    std::memset(static_cast<uint8_t*>(FMemory) + OldSize, 0,
                static_cast<size_t>(NewSize - OldSize));
  FSize = NewSize;
  if (FPosition > NewSize)
    FPosition = NewSize;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0)
    return 0;
  if (FPosition > std::numeric_limits<int64_t>::max() - Count)
    throw EStreamError(LoadResString(SMemoryStreamError));
  const int64_t End = FPosition + Count;
  if (End > FSize) {
    Grow(End);
    if (FPosition > FSize) // the gap left by a seek beyond the end reads as zeros
      std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0,
                  static_cast<size_t>(FPosition - FSize));
    FSize = End;
  }
  std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t Count = Stream.Size();
  SetSize(Count);
  auto* P = static_cast<uint8_t*>(FMemory);
  InPieces(Count, [&](int64_t Offset, int32_t N) { Stream.ReadBuffer(P + Offset, N); });
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File);
}

} // namespace renovo
