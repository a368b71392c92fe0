// Tests of TNS framing and the TTC primitives of the test server: "need more
// bytes" stays apart from "malformed".
#include "testing/oraserver/TnsPacket.h"

#include "testing/TestUtils.h"
#include "testing/oraserver/TtcBuffer.h"

#include <string>
#include <string_view>
#include <vector>

namespace renovo::oraserver {
namespace {

TEST(TnsPacketTest, RejectsMalformedHeaders) {
  struct Case {
    std::string Bytes;
    bool Long;
    const char* Message;
  };
  const Case Cases[] = {
      {std::string("\x00\x07\x00\x00\x01\x00\x00\x00", 8), false,
       "packet length 7 is below header size 8"},
      {std::string("\x00\x08\x00\x00\x7F\x00\x00\x00", 8), false, "unknown packet type 127"},
      {std::string("\x00\x08\x00\x00\x00\x00\x00\x00", 8), false, "unknown packet type 0"},
      {std::string("\x00\x21\x00\x00\x06\x00\x00\x00", 8), true,
       "packet length 2162688 exceeds the limit 2097152"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message);
    TTnsPacketParser P;
    P.SetLongLengths(C.Long);
    P.Feed(C.Bytes.data(), C.Bytes.size());
    TTnsPacket Packet;
    ExpectThrowsWithMessage<ETnsProtocolError>([&] { P.Next(Packet); }, Utf8ToString(C.Message));
  }
}

TEST(TnsPacketTest, WaitsForWholePacketsFedByteByByte) {
  const std::string Stream =
      BuildData(0, "hello", /*LongLength=*/true) + BuildMarker(mkReset, true);
  TTnsPacketParser P;
  P.SetLongLengths(true);
  std::vector<TTnsPacket> Got;
  for (char C : Stream) {
    P.Feed(&C, 1);
    TTnsPacket Packet;
    while (P.Next(Packet))
      Got.push_back(Packet);
  }
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].Type, ptData);
  EXPECT_EQ(Got[0].Body, std::string("\x00\x00hello", 7));
  EXPECT_EQ(Got[1].Type, ptMarker);
  EXPECT_EQ(Got[1].Body, std::string("\x01\x00\x02", 3));
}

TEST(TnsPacketTest, ConnectDescriptorInsideOrOverflowing) {
  // The body of the CONNECT packet (the overflow DATA packet is not parsed here).
  auto Connect = [](const std::string& Descriptor) {
    TTnsPacketParser P;
    const std::string Bytes = BuildConnect(Descriptor);
    P.Feed(Bytes.data(), Bytes.size());
    TTnsPacket Packet;
    EXPECT_TRUE(P.Next(Packet));
    return Packet.Body;
  };
  const std::string Short = "(DESCRIPTION=(CONNECT_DATA=(SERVICE_NAME = orclpdb1 )))";
  TTnsConnect C = ParseConnect(Connect(Short));
  EXPECT_EQ(C.Version, 319);
  EXPECT_EQ(C.Sdu, 8192u);
  EXPECT_EQ(C.Descriptor, Short);
  EXPECT_EQ(DescriptorValue(C.Descriptor, "service_name"), "orclpdb1");
  EXPECT_EQ(DescriptorValue(C.Descriptor, "SID"), "");
  const std::string Long(300, 'x');
  C = ParseConnect(Connect(Long));
  EXPECT_EQ(C.DescriptorLength, 300u);
  EXPECT_TRUE(C.Descriptor.empty()); // follows in a DATA packet
  EXPECT_THROW(ParseConnect(std::string(20, '\0')), ETnsProtocolError);
}

TEST(TtcBufferTest, IntegersAndByteStringsRoundTrip) {
  TTtcWriter W;
  W.WriteUB4(0);
  W.WriteUB4(300);
  W.WriteUB8(0x123456789AULL);
  W.WriteSB4(-1);
  W.WriteSB8(-70000);
  const std::string Long(70000, 'q');
  W.WriteBytesWithLength(Long);
  W.WriteBytesWithLength("short");
  W.WriteBytesWithTwoLengths("two");
  EXPECT_EQ(W.Bytes().substr(0, 4), std::string("\x00\x02\x01\x2C", 4));
  TTtcReader R(W.Bytes());
  EXPECT_EQ(R.ReadUB4(), 0u);
  EXPECT_EQ(R.ReadUB4(), 300u);
  EXPECT_EQ(R.ReadUB8(), 0x123456789AULL);
  EXPECT_EQ(R.ReadSB4(), -1);
  EXPECT_EQ(R.ReadSB8(), -70000);
  EXPECT_EQ(R.ReadBytesWithLength(1 << 20), Long);
  EXPECT_EQ(R.ReadBytesWithLength(10), "short");
  EXPECT_EQ(R.ReadBytesWithTwoLengths(10), "two");
  EXPECT_TRUE(R.AtEnd());
}

TEST(TtcBufferTest, LongBytesPartsAreTheLongFormUncopied) {
  // Lengths at and around the chunk size; the parts after a prefix already
  // framed, joined, are the long form the writer makes, and every chunk is
  // a view of the value itself.
  for (size_t Size : {size_t(253), size_t(32767), size_t(32768), size_t(100000)}) {
    SCOPED_TRACE(Size);
    std::string Value(Size, 'v');
    for (size_t I = 0; I < Size; ++I)
      Value[I] = static_cast<char>(I * 7);
    TTtcWriter W;
    W.WriteU8(14);
    W.WriteBytesWithLength(Value);
    std::string Framing(1, '\x0E');
    std::vector<std::string_view> Parts;
    TTtcWriter::LongBytesParts(Value, Framing, Parts);
    std::string Joined;
    size_t FromValue = 0;
    for (std::string_view P : Parts) {
      Joined.append(P);
      if (P.data() >= Value.data() && P.data() < Value.data() + Value.size())
        FromValue += P.size();
    }
    EXPECT_EQ(Joined, W.Bytes());
    EXPECT_EQ(FromValue, Size);
  }
}

TEST(TtcBufferTest, NeedMoreIsNotMalformed) {
  TTtcWriter W;
  W.WriteBytesWithLength(std::string(40000, 'z'));
  // Every cut of a valid value asks for more bytes, at most up to the end of
  // the value; a cut inside a chunk asks for the whole chunk at once.
  for (size_t Cut = 0; Cut < W.Size(); Cut += 997) {
    SCOPED_TRACE(Cut);
    TTtcReader R(std::string_view(W.Bytes().data(), Cut));
    try {
      R.ReadBytesWithLength(1 << 20);
      ADD_FAILURE() << "read a cut value";
    } catch (const ETtcNeedMore& E) {
      EXPECT_GT(E.Needed(), Cut);
      EXPECT_LE(E.Needed(), W.Size());
      if (Cut > 10 && Cut < 32767) {
        EXPECT_EQ(E.Needed(), 1 + 3 + 32767u); // length byte, UB4 32767, first chunk
      }
    }
  }
  struct Case {
    std::string Bytes;
    const char* Message;
  };
  const Case Cases[] = {
      {std::string("\x05\x01\x02\x03\x04\x05", 6), "integer width 5 exceeds 4 at offset 0"},
      {std::string("\x0C", 1), "byte string of 12 bytes exceeds the limit 10"},
      {std::string("\xFE\x01\x0B", 3), "chunked byte string exceeds the limit 10"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message);
    TTtcReader R(C.Bytes);
    ExpectThrowsWithMessage<ETnsProtocolError>(
        [&] {
          if (C.Bytes[0] == '\x05')
            R.ReadUB4();
          else
            R.ReadBytesWithLength(10);
        },
        Utf8ToString(C.Message));
  }
}

} // namespace
} // namespace renovo::oraserver
