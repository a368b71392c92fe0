// fuzz/FuzzSockets.h - a network for the fuzz targets that never touches the
// machine's: every host is 127.0.0.1, a socket is a number, and what a
// target does not serve fails as on a socket that is not connected.
#pragma once

#include "platform/Sockets.h"
#include "rtl/SysUtils.h"

#include <vector>

namespace renovo {

class TFuzzSockets : public TSocketServices {
public:
  int Startup() override { return 0; }
  void Cleanup() override {}
  int Resolve(const String&, int, std::vector<TSockAddress>& Addresses) override {
    TSockAddress Loopback;
    Loopback.Address[0] = 127;
    Loopback.Address[3] = 1;
    Addresses.assign(1, Loopback);
    return 0;
  }
  int Create(int, TSocketHandle& Sd) override {
    Sd = 3;
    return 0;
  }
  int Close(TSocketHandle) override { return 0; }
  int Shutdown(TSocketHandle, int) override { return 0; }
  int Connect(TSocketHandle, const TSockAddress&, int) override { return SockErrNotConnected; }
  int LocalAddress(TSocketHandle, TSockAddress&) override { return SockErrNotConnected; }
  int Receive(TSocketHandle, void*, int, int&) override { return SockErrNotConnected; }
  int Send(TSocketHandle, const void*, int, int&) override { return SockErrNotConnected; }
  int WaitReadable(TSocketHandle, int, bool&) override { return SockErrNotConnected; }
  int Available(TSocketHandle, int&) override { return SockErrNotConnected; }
  int SetOption(TSocketHandle, int, int, int32_t) override { return 0; }
  int GetOption(TSocketHandle, int, int, int32_t&) override { return SockErrNotConnected; }
  int SetLinger(TSocketHandle, bool, int) override { return 0; }
  int SetKeepAliveValues(TSocketHandle, bool, uint32_t, uint32_t) override { return 0; }
  String ErrorMessage(int Code) override { return u"socket error " + IntToStr(Code); }
};

} // namespace renovo
