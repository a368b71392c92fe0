// Fuzzes the HTTP proxy's reply as the TCP transport reads it when it opens
// its tunnel: any bytes, in receives of any size, from a proxy that then
// closes. Only SocketException may come out of the connect. A tunnel opens
// exactly when the reply begins with "HTTP/1.0 200" or "HTTP/1.1 200" and
// its header ends within the transport's buffer; then the transport has read
// the header and nothing after it, which the next reads return whole.
//
// Input: a flags byte, then the proxy's bytes. Flags: bits 0-3 the most
// bytes a receive gives, less one; bit 4 the request carries credentials.
#include "net/CRVioTcp.h"
#include "net/NetInit.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzSockets.h"

namespace renovo {
namespace {

void Check(bool Ok, const char* What, std::string_view Reply) {
  if (!Ok) {
    std::fprintf(stderr, "proxy reply fuzzer: %s: \"%.*s\"\n", What, static_cast<int>(Reply.size()),
                 Reply.data());
    std::abort();
  }
}

// A proxy on the other end of every socket: connects at once, takes every
// byte sent, answers with Reply in receives of at most Chunk bytes, then
// closes.
class TProxyPeer : public TFuzzSockets {
public:
  std::string_view Reply;
  size_t At = 0;
  int Chunk = 1;
  std::string Sent;

  int Connect(TSocketHandle, const TSockAddress&, int) override { return 0; }
  int LocalAddress(TSocketHandle, TSockAddress& Address) override {
    Address = TSockAddress();
    return 0;
  }
  int Receive(TSocketHandle, void* Buffer, int Count, int& Received) override {
    const size_t N = std::min(
        {static_cast<size_t>(std::max(Count, 0)), static_cast<size_t>(Chunk), Reply.size() - At});
    std::memcpy(Buffer, Reply.data() + At, N);
    At += N;
    Received = static_cast<int>(N);
    return 0;
  }
  int Send(TSocketHandle, const void* Buffer, int Count, int& Sent) override {
    this->Sent.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
    Sent = Count;
    return 0;
  }
  int WaitReadable(TSocketHandle, int, bool& Readable) override {
    Readable = true;
    return 0;
  }
  int Available(TSocketHandle, int& Count) override {
    Count = static_cast<int>(Reply.size() - At);
    return 0;
  }
  int GetOption(TSocketHandle, int, int, int32_t& Value) override {
    Value = 0;
    return 0;
  }
};

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&NetLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 4096)
    return 0;
  const uint8_t Flags = Data[0];
  const std::string_view Reply(reinterpret_cast<const char*>(Data + 1), Size - 1);
  TProxyPeer Peer;
  Peer.Reply = Reply;
  Peer.Chunk = (Flags & 15) + 1;
  auto Restore = ScopeExit([Previous = SetSocketServices(&Peer)] { SetSocketServices(Previous); });
  TProxyOptions Proxy;
  Proxy.SetHostname(u"proxy.example");
  Proxy.SetPort(3128);
  if (Flags & 16) {
    Proxy.SetUsername(u"user");
    Proxy.SetPassword(u"secret");
  }
  TCRVioTcp Vio(&Proxy, u"Renovo", u"db.example", 1521, ivIPv4);
  // The header ends at the first blank line. The transport holds 1000 bytes
  // and reads on only while 4 more fit: a header of up to 996 bytes is read
  // whole, one of 997 to 999 bytes when the last receive brings its end.
  const size_t Blank = Reply.find("\r\n\r\n");
  const size_t HeaderEnd = Blank == std::string_view::npos ? SIZE_MAX : Blank + 4;
  const std::string_view Status = Reply.substr(0, 12);
  const bool Ok = Status == "HTTP/1.0 200" || Status == "HTTP/1.1 200";
  bool Opened = false;
  try {
    Vio.Connect();
    Opened = true;
  } catch (const SocketException&) {
  }
  Check(Peer.Sent.rfind("CONNECT db.example:1521 HTTP/1.", 0) == 0, "another request", Peer.Sent);
  if (Opened)
    Check(Ok && HeaderEnd <= 999, "a tunnel on a refusal", Reply);
  else
    Check(!Ok || HeaderEnd > 996, "a refused tunnel", Reply);
  if (Opened) {
    Check(Peer.At == HeaderEnd, "the header read short or long", Reply);
    // What follows the header is the tunnel's first bytes.
    std::string Rest(Reply.size() - HeaderEnd, '\0');
    int Got = 0;
    while (Got < static_cast<int>(Rest.size())) {
      const int N = Vio.ReadNoWait(reinterpret_cast<uint8_t*>(Rest.data()), Got,
                                   static_cast<int>(Rest.size()) - Got);
      if (N < 1)
        break;
      Got += N;
    }
    Check(Rest == Reply.substr(HeaderEnd), "the tunnel's first bytes lost", Reply);
  }
  return 0;
}
