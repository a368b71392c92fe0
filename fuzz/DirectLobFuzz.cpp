// Fuzzes the Direct client's reader of LOB operation replies with arbitrary
// server bytes: the data of a read, the changed locator, the amount or flag
// an operation answers, and the end of the call. The first byte picks the
// operation's reply shape (bits 0 to 2), the field version, and whether the
// reply comes whole or a few bytes at a time (bits 3 to 7, TFuzzReplyMode);
// the second byte is the length of the locator the operation was sent with
// (and, times 64, the room of the fixed buffer a read goes to the second time).
// Any exception but EDirectError is a finding.
// The seeds in corpus/direct_lob are replies recorded from oraserver.
#include "oracle/direct/DirectConnection.h"

#include "fuzz/DirectFuzzSource.h"

using namespace renovo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  RegisterDirectMessages();
  if (Size < 2)
    return 0;
  // Read, length or chunk size, trim or write, create temporary, and the
  // BFILE calls that answer a flag (exists, is open) or nothing (close).
  struct TShape {
    bool Read, CreateTemp, HasAmount, HasFlag;
  };
  static const TShape Shapes[] = {
      {true, false, true, false},   {false, false, true, false}, {false, false, true, false},
      {false, false, true, false},  {false, true, false, false}, {false, false, false, true},
      {false, false, false, false}, {true, false, true, false},
  };
  const TShape& S = Shapes[Data[0] & 7];
  const TFuzzReplyMode Mode(Data[0], Size);
  // A read's bytes go once to a growing string and once to a fixed buffer
  // of the locator length's size times 64, as the call table reads them.
  for (int Fixed = 0; Fixed < 2; ++Fixed) {
    TFuzzPieces Source(Data + 2, Size - 2, Mode.Step);
    TTtcReader R(&Source);
    std::string Locator(Data[1], '\0'), Read;
    std::string Buffer(size_t(Data[1]) * 64, '\0');
    TLobSink Sink;
    if (Fixed) {
      Sink.Buffer = reinterpret_cast<uint8_t*>(Buffer.data());
      Sink.Room = Buffer.size();
    } else {
      Sink.Text = &Read;
    }
    int64_t Amount = 0;
    bool Flag = false;
    TTtcCallEnd End;
    try {
      ReadLobReply(R, Mode.FieldVersion, {Locator.size(), S.CreateTemp, S.HasAmount, S.HasFlag},
                   Locator, S.Read ? &Sink : nullptr, &Amount, &Flag, End);
    } catch (const EDirectError&) {
    }
  }
  return 0;
}
