// net/CRBase64.cpp - Base64 encoding and lenient decoding.
#include "net/CRBase64.h"

#include "net/NetConsts.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <vector>

namespace renovo {

static constexpr char Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The value of each alphabet character, -1 for every other byte below 128.
struct TDecodeTable {
  int32_t Values[128];
  constexpr TDecodeTable() : Values() {
    for (int32_t& V : Values)
      V = -1;
    for (int I = 0; I < 64; ++I)
      Values[static_cast<unsigned char>(Alphabet[I])] = I;
  }
};
static constexpr TDecodeTable DecodeTable;

static int DecodeValue(uint8_t C) {
  return C < 128 ? DecodeTable.Values[C] : -1;
}

constexpr int EncodeChunk = 65535; // a multiple of 3: no padding inside a stream
constexpr int DecodeChunk = 65535;

void TBase64::InternalEncode(const uint8_t* Data, int Offset, int Count, uint8_t* OutBuf,
                             int OutOffset, int& OutCount) {
  OutCount = Count / 3 * 4 + (Count % 3 != 0 ? 4 : 0);
  const uint8_t* In = Data + Offset;
  uint8_t* Out = OutBuf + OutOffset;
  int I = 0;
  for (; I + 3 <= Count; I += 3) {
    const uint32_t B = uint32_t(In[I]) << 16 | uint32_t(In[I + 1]) << 8 | In[I + 2];
    *Out++ = static_cast<uint8_t>(Alphabet[B >> 18]);
    *Out++ = static_cast<uint8_t>(Alphabet[(B >> 12) & 63]);
    *Out++ = static_cast<uint8_t>(Alphabet[(B >> 6) & 63]);
    *Out++ = static_cast<uint8_t>(Alphabet[B & 63]);
  }
  const int Rest = Count - I;
  if (Rest == 0)
    return;
  const uint32_t B0 = In[I];
  const uint32_t B1 = Rest == 2 ? In[I + 1] : 0;
  *Out++ = static_cast<uint8_t>(Alphabet[B0 >> 2]);
  *Out++ = static_cast<uint8_t>(Alphabet[((B0 & 3) << 4) | (B1 >> 4)]);
  *Out++ = static_cast<uint8_t>(Rest == 2 ? Alphabet[(B1 & 15) << 2] : '=');
  *Out++ = '=';
}

void TBase64::InternalDecode(const uint8_t* InBuf, int InOffset, int InCount, uint8_t* OutBuf,
                             int OutOffset, int& OutCount, int& UnReadCount, bool& IsFinised) {
  uint32_t Acc = 0;
  int Bits = 0;
  int Out = OutOffset;
  int CompleteOut = OutOffset;
  int CompleteIn = InOffset;
  const int End = InOffset + InCount;
  for (int I = InOffset; I < End; ++I) {
    const uint8_t C = InBuf[I];
    if (C == '=') {
      IsFinised = true;
      break;
    }
    const int V = DecodeValue(C);
    if (V < 0)
      continue;
    Acc = (Acc << 6) | uint32_t(V);
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      OutBuf[Out++] = static_cast<uint8_t>(Acc >> Bits);
      Acc &= (1u << Bits) - 1;
    }
    if (Bits == 0) {
      CompleteOut = Out;
      CompleteIn = I + 1;
    }
  }
  OutCount = (IsFinised ? Out : CompleteOut) - OutOffset;
  UnReadCount = End - CompleteIn;
}

TBytes TBase64::Encode(const TBytes& Data) {
  return Encode(Data, 0, static_cast<int>(Data.size()));
}

TBytes TBase64::Encode(const TBytes& Data, int Offset, int Count) {
  TBytes Result(static_cast<size_t>(Count / 3 * 4 + (Count % 3 != 0 ? 4 : 0)));
  int OutCount = 0;
  if (Count > 0)
    InternalEncode(Data.data(), Offset, Count, Result.data(), 0, OutCount);
  return Result;
}

TBytes TBase64::Decode(const TBytes& Data) {
  return Decode(Data, 0, static_cast<int>(Data.size()));
}

TBytes TBase64::Decode(const TBytes& Data, int Offset, int Count) {
  if (Count <= 0)
    return TBytes();
  TBytes Result(static_cast<size_t>(Count) * 3 / 4);
  int OutCount = 0, UnRead = 0;
  bool Finished = true;
  InternalDecode(Data.data(), Offset, Count, Result.data(), 0, OutCount, UnRead, Finished);
  Result.resize(static_cast<size_t>(OutCount));
  return Result;
}

static void CheckStreams(const TStream* InStream, const TStream* OutStream) {
  if (!InStream || !OutStream || InStream == OutStream)
    throw EArgumentException(LoadResString(SInvalidInputArgs));
}

void TBase64::Encode(TStream* InStream, TStream* OutStream) {
  CheckStreams(InStream, OutStream);
  std::vector<uint8_t> In(EncodeChunk);
  std::vector<uint8_t> Out(EncodeChunk / 3 * 4);
  for (;;) {
    const int64_t Left = InStream->Size() - InStream->Position();
    if (Left <= 0)
      break;
    const int N = Left < EncodeChunk ? static_cast<int>(Left) : EncodeChunk;
    InStream->ReadBuffer(In.data(), N);
    int OutCount = 0;
    InternalEncode(In.data(), 0, N, Out.data(), 0, OutCount);
    OutStream->WriteBuffer(Out.data(), OutCount);
  }
}

// The characters of an unfinished group are carried over to the front of the
// next chunk without the ignored bytes among them, at most three, instead of
// reading them again: a chunk that completes no group (a long run of ignored
// bytes) then still makes progress.
void TBase64::Decode(TStream* InStream, TStream* OutStream) {
  CheckStreams(InStream, OutStream);
  constexpr int MaxCarry = 3;
  std::vector<uint8_t> In(DecodeChunk + MaxCarry);
  std::vector<uint8_t> Out(DecodeChunk);
  int Carry = 0;
  for (;;) {
    const int64_t Left = InStream->Size() - InStream->Position();
    bool Finished = Left < DecodeChunk;
    const int N = Finished ? (Left > 0 ? static_cast<int>(Left) : 0) : DecodeChunk;
    if (N > 0)
      InStream->ReadBuffer(In.data() + Carry, N);
    const int Total = Carry + N;
    if (Total == 0)
      break;
    int OutCount = 0, UnRead = 0;
    InternalDecode(In.data(), 0, Total, Out.data(), 0, OutCount, UnRead, Finished);
    OutStream->WriteBuffer(Out.data(), OutCount);
    if (Finished)
      break;
    Carry = 0;
    for (int I = Total - UnRead; I < Total; ++I)
      if (DecodeValue(In[static_cast<size_t>(I)]) >= 0)
        In[static_cast<size_t>(Carry++)] = In[static_cast<size_t>(I)];
  }
  OutStream->SetSize(OutStream->Position());
}

} // namespace renovo
