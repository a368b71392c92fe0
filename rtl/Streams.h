// rtl/Streams.h - byte streams of the runtime: the abstract TStream with its
// buffer and copy helpers, streams over file handles and files, memory streams.
#pragma once

#include "platform/Files.h"
#include "rtl/SysUtils.h"

#include <cstdint>

namespace renovo {

// A sequence of bytes with a position. Descendants supply Read, Write and one
// of the two Seek forms (origins soBeginning, soCurrent, soEnd of
// platform/Files.h); the other form forwards to it. A descendant that
// overrides one Seek form writes `using TStream::Seek;` to keep the other
// visible. Positions and sizes are in bytes. A stream belongs to one thread at
// a time.
class TStream : public TObject {
  RENOVO_CLASS(TStream)
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  ~TStream() override;

  // Bytes transferred, at most Count; 0 at the end of the data.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // The new position from the start. The 32-bit form raises ERangeError when
  // the position does not fit in 32 bits, and the default 64-bit form raises it
  // when the offset does not.
  virtual int32_t Seek(int32_t Offset, int Origin);
  virtual int64_t Seek(int64_t Offset, int Origin);

  int64_t Position() { return Seek(int64_t(0), soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, soBeginning); }
  int64_t Size() { return GetSize(); }
  // Does nothing in the base class: a stream that cannot change its size
  // keeps it.
  virtual void SetSize(int64_t NewSize);

  // Transfer exactly Count bytes, or raise EReadError SReadError /
  // EWriteError SWriteError. Partial transfers are retried until a
  // call moves nothing.
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);

  // Copies Count bytes from the current position of Source. A Count of 0 or
  // less copies all of Source from its start (Source is moved to position 0
  // first). A Count beyond Source's end raises EReadError; the whole 64 KiB
  // pieces before the end are written by then. Returns the number of bytes
  // copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);

protected:
  virtual int64_t GetSize();

private:
  bool FSeekForwarding = false; // set while one Seek form calls the other
};

// A stream over an open file handle, through the file seam (FileSystem()). It
// does not own the handle. OS errors raise EReadError, EWriteError or
// EStreamError with the OS's text.
class THandleStream : public TStream {
  RENOVO_CLASS(THandleStream)
public:
  explicit THandleStream(TFileHandle AHandle) : FHandle(AHandle) {}
  ~THandleStream() override;

  using TStream::Seek;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int Origin) override;
  // Sets the end of the file and moves the position there.
  void SetSize(int64_t NewSize) override;
  // Puts the file's data and metadata on disk (fsync).
  void Flush();

  TFileHandle Handle() const { return FHandle; }

protected:
  TFileHandle FHandle;
};

// A stream over a file it opens and closes. Mode is fmCreate (create or
// truncate) or one of fmOpenRead, fmOpenWrite, fmOpenReadWrite, combined with
// one share mode. Failures raise EFCreateError "Cannot create file \"%s\". %s"
// or EFOpenError "Cannot open file \"%s\". %s" with the OS's text.
class TFileStream : public THandleStream {
  RENOVO_CLASS(TFileStream)
public:
  TFileStream(const String& AFileName, uint32_t Mode);
  ~TFileStream() override;

  const String& FileName() const { return FFileName; }

private:
  String FFileName;
};

// A stream over a block of memory that the descendant provides. Reads stop at
// the size; the position may be set beyond it.
class TCustomMemoryStream : public TStream {
  RENOVO_CLASS(TCustomMemoryStream)
public:
  ~TCustomMemoryStream() override;

  using TStream::Seek;
  int32_t Read(void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int Origin) override;

  // Writes the whole block to Stream at its position.
  void SaveToStream(TStream& Stream);
  // Creates (or truncates) FileName and writes the whole block to it.
  void SaveToFile(const String& FileName);

  // The block; valid until the next change of size. nullptr when empty.
  void* Memory() const { return FMemory; }

protected:
  void SetPointer(void* Ptr, int64_t Size);
  int64_t GetSize() override { return FSize; }

  void* FMemory = nullptr; // not owned here; TMemoryStream owns its block
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable memory stream that owns its block. Writing past the end grows
// it; a gap left by seeking beyond the end before writing reads as zeros.
// Growth that memory cannot satisfy raises EStreamError "Out of memory while
// expanding memory stream".
class TMemoryStream : public TCustomMemoryStream {
  RENOVO_CLASS(TMemoryStream)
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int32_t Write(const void* Buffer, int32_t Count) override;
  // Keeps the position unless it lies beyond the new size.
  void SetSize(int64_t NewSize) override;
  // Frees the block: size and position 0.
  void Clear();
  // Replaces the contents with all of Stream, read from its start.
  void LoadFromStream(TStream& Stream);
  // Replaces the contents with the file's, opened for reading with others
  // denied writing.
  void LoadFromFile(const String& FileName);

  int64_t Capacity() const { return FCapacity; }

private:
  void SetCapacity(int64_t NewCapacity);
  void Grow(int64_t NewSize);

  int64_t FCapacity = 0;
};

} // namespace renovo
