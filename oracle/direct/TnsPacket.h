// oracle/direct/TnsPacket.h - the TNS packet layer of the Direct client: the
// packet layouts (CONNECT, ACCEPT, REFUSE, REDIRECT, DATA, MARKER) and the
// transport that sends and receives them over a net/ transport, with the
// connect exchange and the break/reset markers.
#pragma once

#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/WireEncoding.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace renovo {

class TCRVio;

enum TTnsPacketType : uint8_t {
  tpConnect = 1,
  tpAccept = 2,
  tpRefuse = 4,
  tpRedirect = 5,
  tpData = 6,
  tpResend = 11,
  tpMarker = 12,
  tpControl = 14,
};

enum TTnsMarker : uint8_t { tmBreak = 1, tmReset = 2, tmInterrupt = 3 };

constexpr uint16_t TnsDataFlagEof = 0x0040;
// The largest packet accepted from the server (the large SDU limit).
constexpr uint32_t TnsMaxPacket = 2 * 1024 * 1024;
// The protocol version asked for and the lowest one the client speaks (the
// long length form starts at 315).
constexpr uint16_t TnsVersion = 318;
constexpr uint16_t TnsMinVersion = 315;
// A descriptor longer than this travels in a DATA packet after the CONNECT.
constexpr size_t TnsMaxConnectData = 230;

struct TTnsPacket {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  std::string Body; // the bytes after the 8-byte header
};

// Parses an 8-byte header: the packet length in the short (2-byte) or long
// (4-byte) form. Raises ORA-03106 for a length below the header or above
// TnsMaxPacket, and for an unknown type.
void ParseTnsHeader(const uint8_t* Header, bool LongLength, uint32_t& Length, uint8_t& Type,
                    uint8_t& Flags);
// The CONNECT packet (and the DATA packet with the descriptor when it is
// longer than TnsMaxConnectData) for Descriptor, proposing Sdu.
std::string BuildTnsConnect(std::string_view Descriptor, uint32_t Sdu);

struct TTnsAccept {
  uint16_t Version = 0;
  uint16_t Options = 0;
  uint32_t Sdu = 0;
  uint32_t Tdu = 0;
  uint32_t Flags2 = 0;
};
// Raises ORA-03106 for a body too short for its version or a version below
// TnsMinVersion.
TTnsAccept ParseTnsAccept(std::string_view Body);
// The refusal text of a REFUSE body; raises ORA-03106 when truncated.
std::string ParseTnsRefuse(std::string_view Body);
// The number in "(ERR=nnnnn)" of a refusal text, 0 when absent.
int TnsRefuseError(std::string_view Text);

// Called with every packet sent (Sent) or received, header included; for
// tracing and for recording sessions.
using TTnsTrace = std::function<void(bool Sent, const std::string& Packet)>;

// A receive or send that did not end before the transport's deadline: ORA-12170
// with the deadline's reason. When the time-out struck between packets the
// stream is whole and the owner may go on reading (a break's answer);
// TTnsTransport::Desynchronized tells when it is not.
class ETnsTimeout : public EDirectError {
  RENOVO_EXCEPTION(ETnsTimeout, EDirectError)
};

// One TNS connection. Owned by the Direct session; used by one thread, except
// SendMarker and Abort, which a second thread may call while the first waits
// for a packet (a write lock keeps packets whole).
class TTnsTransport {
public:
  // Vio is connected already.
  explicit TTnsTransport(std::unique_ptr<TCRVio> Vio);
  // Releases the socket silently; owners Close first.
  ~TTnsTransport();
  TTnsTransport(const TTnsTransport&) = delete;
  TTnsTransport& operator=(const TTnsTransport&) = delete;

  // The connect exchange: CONNECT (again after RESEND), then ACCEPT. Returns
  // false with the refusal text in Refusal, or the REDIRECT's address in
  // Redirect; raises ORA-03113 when the connection closes, and ETnsTimeout
  // when the deadline passes.
  bool Open(const std::string& Descriptor, uint32_t Sdu, std::string& Refusal,
            std::string& Redirect);
  uint32_t Sdu() const { return FSdu; }
  const TTnsAccept& Accept() const { return FAccept; }

  // Every receive and send of the owner's thread from now on ends by
  // DeadlineTick (platform clock, milliseconds; 0: no limit) or raises
  // ETnsTimeout with Reason. A receive waits for data with that bound; a send
  // runs with a socket send time-out of the time left.
  void SetDeadline(uint64_t DeadlineTick, String Reason = String());
  // A time-out or failure cut a packet: the stream can no longer be read.
  bool Desynchronized() const { return FDesynchronized; }

  // Sends Payload in DATA packets of at most SDU bytes; EOF marks the last.
  void SendData(std::string_view Payload, uint16_t DataFlags = 0);
  void SendMarker(TTnsMarker Kind);
  // From a second thread: sends the marker unless the owner's send holds the
  // connection for WaitMs (a marker must not split its packet) or the send
  // itself takes longer; false when the marker did not go out whole.
  bool TrySendMarker(TTnsMarker Kind, int WaitMs);
  // Waits for the next packet. A closed connection raises ORA-03113 with the
  // cause.
  TTnsPacket Receive();
  // Receives the next packet: a DATA packet's payload (after its data flags)
  // is appended to Payload and true returned, with the flags in DataFlags;
  // any other packet goes to Other and false is returned. Saves a copy of
  // every payload.
  bool ReceiveData(std::string& Payload, uint16_t& DataFlags, TTnsPacket& Other);
  // The same, but the payload's first bytes, up to Room, land at Dest
  // (Written counts them) and only the rest is appended to Payload: a LOB's
  // bytes go straight to the caller's memory.
  bool ReceiveDataTo(uint8_t* Dest, size_t Room, size_t& Written, std::string& Payload,
                     uint16_t& DataFlags, TTnsPacket& Other);
  // From any thread, at any time: closes the socket, so that a blocked
  // receive or send returns; what waited raises ORA-03113 with Reason.
  void Abort(const String& Reason);
  // Sends the EOF DATA packet and closes; never raises.
  void Close();
  bool Closed() const { return FClosed; }
  void SetTrace(TTnsTrace Trace) { FTrace = std::move(Trace); }

private:
  void Write(const std::string& Bytes);
  void WriteLocked(const std::string& Bytes, uint64_t DeadlineTick, const String& Reason);
  // AtPacketStart: Buffer begins a packet, so a time-out before its first
  // byte leaves the stream whole.
  void ReadExact(uint8_t* Buffer, size_t Count, bool AtPacketStart);
  // One receive of at most Count bytes, waiting no longer than the deadline.
  int ReadSome(uint8_t* Buffer, size_t Count, bool& TimedOut);
  void ReadHeader(uint32_t& Length, uint8_t& Type, uint8_t& Flags, uint8_t* Header);
  // The header of the next packet and, of a DATA packet, its flags: the
  // payload's size, or -1 when the packet went whole to Other.
  int64_t ReceiveDataHeader(uint8_t* Header, uint16_t& DataFlags, TTnsPacket& Other);
  [[noreturn]] void RaiseClosed(const String& Cause);
  [[noreturn]] void RaiseTimeout(const String& Reason);

  std::unique_ptr<TCRVio> FVio;
  // The turn to write, which keeps packets of two threads apart: taken
  // without a limit by the owner, within a bound by a break's marker.
  bool TakeWriteTurn(int WaitMs);
  void GiveWriteTurn();
  std::mutex FWriteLock; // guards FWriting
  std::condition_variable FWriteFree;
  bool FWriting = false;
  bool FLong = false;
  std::atomic<bool> FClosed{false};
  TTnsTrace FTrace;
  uint64_t FDeadline = 0; // the owner's; 0: none
  String FDeadlineReason;
  std::atomic<bool> FDesynchronized{false}; // a break's marker send may set it
  std::mutex FAbortLock;                    // guards FAbortReason
  String FAbortReason;                      // set by Abort
  uint32_t FSdu = 8192;
  TTnsAccept FAccept;
  std::string FSendBuffer; // SendData's packets, under the turn to write
};

} // namespace renovo
