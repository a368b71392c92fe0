// fuzz/DirectFuzzSource.h - what the Direct client's fuzz targets share: the
// server's bytes handed to a reply reader whole or a few bytes at a time,
// chosen by the input's first byte, and the layer's messages registered.
#pragma once

#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/TtcBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace renovo {
extern const TMessageText DirectMessages[];
extern const size_t DirectMessageCount;

// Hands out the reply Step bytes at a time; the end of the bytes ends the
// reply early (ORA-03106).
class TFuzzPieces : public TTtcSource {
public:
  TFuzzPieces(const uint8_t* Data, size_t Size, size_t Step)
      : FData(Data), FSize(Size), FStep(Step) {}
  void NextPayload(std::string& Buffer) override {
    if (FPos == FSize)
      RaiseProtocol(SDirectEndsEarly, {static_cast<unsigned long long>(FSize)});
    const size_t N = std::min(FStep, FSize - FPos);
    Buffer.append(reinterpret_cast<const char*>(FData + FPos), N);
    FPos += N;
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FStep;
  size_t FPos = 0;
};

// The input's first byte, bits 3 to 7: the field version the reply is read
// at, and whether it comes whole or in pieces of 1 to 4 bytes.
struct TFuzzReplyMode {
  int FieldVersion;
  size_t Step;
  TFuzzReplyMode(uint8_t Mode, size_t Size) {
    static const int Versions[] = {13, 12, 8, 24};
    FieldVersion = Versions[(Mode >> 3) & 3];
    Step = (Mode & 0x20) ? 1 + (Mode >> 6) : Size;
  }
};

inline void RegisterDirectMessages() {
  static const bool Registered = [] {
    RegisterMessageTable(DirectMessages, DirectMessageCount);
    return true;
  }();
  (void)Registered;
}

} // namespace renovo
