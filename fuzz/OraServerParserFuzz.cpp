// Fuzzes the test server's packet framing and request parser with byte
// streams as a client would send them. The first byte picks the length form
// (bit 0: long from the start; otherwise long after the CONNECT, as the
// server does) and the negotiated field version; the rest is the stream.
// The seeds in corpus/oraserver_parser are recorded oracledb sessions.
#include "testing/oraserver/OraMessages.h"
#include "testing/oraserver/TnsPacket.h"
#include "testing/oraserver/TtcBuffer.h"

#include <cstddef>
#include <cstdint>

using namespace renovo::oraserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  const bool Long = (Data[0] & 1) != 0;
  TParseContext Ctx;
  Ctx.FieldVersion = 6 + (Data[0] >> 1) % 11;
  // A cursor with an IN and an OUT bind, for re-execute requests.
  TCursorBinds Cursor;
  Cursor.PlSql = (Data[0] & 0x80) != 0;
  Cursor.Binds.resize(2);
  Cursor.Binds[0].Type = otNumber;
  Cursor.Binds[1].Type = otVarchar;
  Cursor.Binds[1].BufferSize = 40000;
  Cursor.OutOnly = {false, Cursor.PlSql};
  Ctx.CursorBinds = [&](uint32_t Id) -> const TCursorBinds* { return Id == 1 ? &Cursor : nullptr; };

  TTnsPacketParser Parser;
  Parser.SetLongLengths(Long);
  Parser.Feed(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string Pending;
  try {
    TTnsPacket P;
    while (Parser.Next(P)) {
      if (P.Type == ptConnect) {
        const TTnsConnect C = ParseConnect(P.Body);
        DescriptorValue(C.Descriptor, "SERVICE_NAME");
        if (C.Descriptor.empty() && C.DescriptorLength > 0) {
          TTnsPacket Overflow; // the connect data, still in the short form
          if (!Parser.Next(Overflow))
            break;
        }
        Parser.SetLongLengths(true);
        continue;
      }
      if (P.Type != ptData || P.Body.size() < 2)
        continue;
      Pending.append(P.Body, 2);
      try {
        TTtcReader R(Pending);
        const TRequest Req = ParseRequest(R, Ctx);
        Pending.clear();
        (void)Req;
      } catch (const ETtcNeedMore&) {
      } catch (const EOraReply&) {
        Pending.clear();
      }
    }
  } catch (const ETnsProtocolError&) {
  }
  return 0;
}
