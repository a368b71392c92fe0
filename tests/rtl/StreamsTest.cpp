// Tests of the stream classes: copying, memory streams, file streams and
// their errors.
#include "rtl/Streams.h"

#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>

namespace renovo {
namespace {

std::string Bytes(TCustomMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

std::unique_ptr<TMemoryStream> StreamOf(std::string_view Data) {
  auto S = std::make_unique<TMemoryStream>();
  S->WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
  return S;
}

// A stream that, like a blob stream, overrides only the 32-bit Seek.
class TSeek32Stream : public TStream {
public:
  using TStream::Seek;
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t) override { return 0; }
  int32_t Seek(int32_t Offset, int Origin) override {
    FPos = Origin == soBeginning ? Offset : Origin == soCurrent ? FPos + Offset : 100 + Offset;
    return FPos;
  }
  int32_t FPos = 0;
};

// Overrides neither Seek form.
class TNoSeekStream : public TStream {
public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t) override { return 0; }
};

TEST(StreamsTest, CopyFrom) {
  std::string Big(200000, '\0');
  for (size_t I = 0; I < Big.size(); ++I)
    Big[I] = static_cast<char>(I * 7);
  struct Case {
    const char* Name;
    std::string Source;
    int64_t StartAt, Count;
    std::string Expected; // copied bytes; empty with a non-null Error
    const char16_t* Error;
  };
  const Case Cases[] = {
      {"count 0 copies all from the start", "0123456789", 3, 0, "0123456789", nullptr},
      {"count from the position", "0123456789", 3, 4, "3456", nullptr},
      {"count to the end exactly", "0123456789", 6, 4, "6789", nullptr},
      {"count past the end", "0123456789", 8, 5, "", u"Stream read error"},
      {"empty source, count 0", "", 0, 0, "", nullptr},
      {"more than one buffer", Big, 0, 0, Big, nullptr},
      {"more than one buffer, short by one", Big.substr(1), 0, int64_t(Big.size()), "",
       u"Stream read error"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Source = StreamOf(C.Source);
    Source->SetPosition(C.StartAt);
    TMemoryStream Dest;
    if (C.Error) {
      ExpectThrowsWithMessage<EReadError>([&] { Dest.CopyFrom(*Source, C.Count); }, C.Error);
      continue;
    }
    EXPECT_EQ(Dest.CopyFrom(*Source, C.Count), int64_t(C.Expected.size()));
    EXPECT_EQ(Bytes(Dest), C.Expected);
    EXPECT_EQ(Dest.Position(), Dest.Size());
  }
}

TEST(StreamsTest, MemoryStreamGrowsAndSeeksBeyondTheEnd) {
  TMemoryStream S;
  S.WriteBuffer("abc", 3);
  EXPECT_EQ(S.Seek(int64_t(5), soEnd), 8);
  char Buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(S.Read(Buf, 4), 0); // beyond the end reads nothing
  EXPECT_EQ(S.Size(), 3);
  S.WriteBuffer("Z", 1);
  EXPECT_EQ(Bytes(S), std::string("abc\0\0\0\0\0Z", 9)); // the gap reads as zeros
  EXPECT_GE(S.Capacity(), S.Size());

  // Shrinking keeps the position unless it lies beyond the new size, and
  // growing again does not bring back the cut bytes.
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  S.SetSize(4);
  EXPECT_EQ(Bytes(S), std::string("ab\0\0", 4));
  S.SetPosition(1);
  EXPECT_EQ(S.Read(Buf, 4), 3);
  EXPECT_EQ(std::string(Buf, 3), std::string("b\0\0", 3));

  // Many small writes: the block is reallocated rarely and keeps every byte.
  TMemoryStream Many;
  std::string Expected;
  for (int I = 0; I < 5000; ++I) {
    const char C = static_cast<char>('a' + I % 26);
    Many.WriteBuffer(&C, 1);
    Expected += C;
  }
  EXPECT_EQ(Bytes(Many), Expected);

  Many.Clear();
  EXPECT_EQ(Many.Size(), 0);
  EXPECT_EQ(Many.Position(), 0);
  EXPECT_EQ(Many.Memory(), nullptr);

  ExpectThrowsWithMessage<EStreamError>([&] { S.SetSize(-1); }, u"Stream size -1 is negative");
  ExpectThrowsWithMessage<EReadError>([&] { S.ReadBuffer(Buf, 1); }, u"Stream read error");
  S.SetPosition(-1);
  ExpectThrowsWithMessage<EWriteError>([&] { S.WriteBuffer("x", 1); }, u"Stream write error");
}

TEST(StreamsTest, SeekFormsForwardToEachOther) {
  TSeek32Stream S;
  S.SetPosition(7);
  EXPECT_EQ(S.Position(), 7);
  EXPECT_EQ(S.Size(), 100); // the base size seeks to the end and back
  EXPECT_EQ(S.Position(), 7);
  ExpectThrowsWithMessage<ERangeError>(
      [&] { S.Seek(int64_t(1) << 33, soBeginning); },
      u"Seek offset 8589934592 is outside the 32-bit range of TStream");

  TNoSeekStream None;
  ExpectThrowsWithMessage<EAbstractError>([&] { None.Position(); }, u"Abstract Error");
}

TEST(StreamsTest, FileStreamRoundTripAndSize) {
  TTempDir Dir;
  const String Path = Dir.File(u"data.bin");
  {
    TFileStream F(Path, fmCreate);
    F.WriteBuffer("hello world", 11);
    F.SetSize(5); // truncates and moves the position to the new end
    EXPECT_EQ(F.Position(), 5);
    F.WriteBuffer("!", 1);
    F.Flush();
    EXPECT_EQ(F.FileName(), Path);
  }
  EXPECT_EQ(ReadFileBytes(Path), "hello!");

  TFileStream F(Path, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(F.Size(), 6);
  EXPECT_EQ(F.Seek(int64_t(1), soBeginning), 1);
  char Buf[8];
  EXPECT_EQ(F.Read(Buf, sizeof Buf), 5);
  EXPECT_EQ(std::string(Buf, 5), "ello!");
  EXPECT_EQ(F.Read(Buf, sizeof Buf), 0);

  TMemoryStream M;
  M.LoadFromFile(Path);
  EXPECT_EQ(Bytes(M), "hello!");
  M.SaveToFile(Dir.File(u"copy.bin"));
  EXPECT_EQ(ReadFileBytes(Dir.File(u"copy.bin")), "hello!");
}

TEST(StreamsTest, FileStreamOpenErrorsAndShareConflicts) {
  TTempDir Dir;
  const String Held = Dir.File(u"held.bin"), Shared = Dir.File(u"shared.bin");
  WriteFileBytes(Held, "keep");
  WriteFileBytes(Shared, "read");
  TFileStream Holder(Held, fmOpenReadWrite | fmShareExclusive);
  TFileStream Reader(Shared, fmOpenRead | fmShareDenyWrite);
  TFileStream SecondReader(Shared, fmOpenRead | fmShareDenyWrite); // readers may share

  const String NoSuchFile = SysErrorMessage(ENOENT);
  const String Denied = SysErrorMessage(EACCES);
  struct Case {
    String Path;
    uint32_t Mode;
    bool Create;
    String Message;
  };
  const String Missing = Dir.File(u"missing.bin");
  const String InMissingDir = Dir.File(u"no-dir/x.bin");
  const Case Cases[] = {
      {Missing, fmOpenRead, false, u"Cannot open file \"" + Missing + u"\". " + NoSuchFile},
      {InMissingDir, fmCreate, true,
       u"Cannot create file \"" + InMissingDir + u"\". " + NoSuchFile},
      {Held, fmOpenRead | fmShareDenyNone, false, u"Cannot open file \"" + Held + u"\". " + Denied},
      {Held, fmCreate, true, u"Cannot create file \"" + Held + u"\". " + Denied},
      {Shared, fmOpenReadWrite | fmShareDenyNone, false,
       u"Cannot open file \"" + Shared + u"\". " + Denied},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    if (C.Create)
      ExpectThrowsWithMessage<EFCreateError>([&] { TFileStream F(C.Path, C.Mode); }, C.Message);
    else
      ExpectThrowsWithMessage<EFOpenError>([&] { TFileStream F(C.Path, C.Mode); }, C.Message);
  }
  // A refused create does not truncate (read through the holder: on Windows
  // its exclusive share keeps every other opener out).
  char Kept[8] = {};
  Holder.SetPosition(0);
  EXPECT_EQ(Holder.Read(Kept, sizeof Kept), 4);
  EXPECT_EQ(std::string(Kept), "keep");
}

TEST(StreamsTest, OSErrorsCarryTheOSText) {
  TTempDir Dir;
  TFaultyFileSystem Full;
  Full.FailAt(1, ENOSPC, FileOpBit(foWrite), /*Persistent=*/true);
  TFileStream F(Dir.File(u"f.bin"), fmCreate);
  ExpectThrowsWithMessage<EWriteError>([&] { F.WriteBuffer("abcd", 4); },
                                       u"Stream write error: " + SysErrorMessage(ENOSPC));
  ExpectThrowsWithMessage<EStreamError>([&] { F.Seek(int64_t(-5), soBeginning); },
                                        u"Stream seek error: " + SysErrorMessage(EINVAL));
}

} // namespace
} // namespace renovo
