// Fuzzes the Direct client's readers of the replies of a connect with
// arbitrary server bytes: the TNS connect exchange's packets (ACCEPT,
// REFUSE, REDIRECT), PROTOCOL, DATA TYPES, both O5LOGON rounds and the reply
// of a simple call. The first byte picks the reply (bits 0 to 2), the field
// version, and whether the reply comes whole or a few bytes at a time (bits
// 3 to 7, TFuzzReplyMode). Any exception but EDirectError is a finding.
// The seeds in corpus/direct_logon are replies recorded from oraserver.
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectLogon.h"
#include "oracle/direct/TnsPacket.h"

#include <cstring>
#include <vector>

#include "fuzz/DirectFuzzSource.h"

using namespace renovo;

namespace {

enum TLogonReply : uint8_t {
  lrTnsPacket = 0,
  lrProtocol = 1,
  lrDataTypes = 2,
  lrAuthOne = 3,
  lrAuthTwo = 4,
  lrSimple = 5,
};

// A TNS packet of the connect exchange, as the transport reads it.
void ReadConnectPacket(const uint8_t* Data, size_t Size) {
  if (Size < TnsHeaderSize)
    return;
  uint32_t Length = 0;
  uint8_t Type = 0, Flags = 0;
  ParseTnsHeader(Data, /*LongLength=*/false, Length, Type, Flags);
  const std::string_view Body(reinterpret_cast<const char*>(Data) + TnsHeaderSize,
                              std::min<size_t>(Size, Length) - TnsHeaderSize);
  switch (Type) {
  case tpAccept:
    ParseTnsAccept(Body);
    break;
  case tpRefuse:
    TnsRefuseError(ParseTnsRefuse(Body));
    break;
  default:
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  RegisterDirectMessages();
  if (Size < 1)
    return 0;
  const TFuzzReplyMode Mode(Data[0], Size);
  TFuzzPieces Source(Data + 1, Size - 1, Mode.Step);
  TTtcReader R(&Source);
  try {
    std::vector<TTtcKeyValue> Pairs;
    TTtcCallEnd End;
    switch (Data[0] & 7) {
    case lrTnsPacket:
      ReadConnectPacket(Data + 1, Size - 1);
      break;
    case lrProtocol: {
      TDirectProtocolInfo Info;
      ReadProtocolReply(R, Info);
      break;
    }
    case lrDataTypes:
      ReadDataTypesReply(R);
      break;
    case lrAuthOne: {
      ReadLogonReply(R, Mode.FieldVersion, Pairs, End);
      const TO5LogonChallenge Ch = LogonChallenge(Pairs);
      // The answer's key derivation runs as many rounds as the challenge
      // asks: only the counts a real server sends are worked out here.
      if (Ch.VgenCount <= 4096 && Ch.SderCount <= 16)
        O5LogonAnswer(Ch, "tiger", [](uint8_t* B, size_t N) { std::memset(B, 0x5A, N); });
      break;
    }
    case lrAuthTwo: {
      ReadLogonReply(R, Mode.FieldVersion, Pairs, End);
      uint32_t Version = 0, Session = 0;
      CheckLogonSession(Pairs, std::string(32, '\x11'), Version, Session);
      break;
    }
    default:
      ReadLogonReply(R, Mode.FieldVersion, Pairs, End);
      break;
    }
  } catch (const EDirectError&) {
  }
  return 0;
}
