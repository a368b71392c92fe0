// platform/SocketsPrivate.h - socket addresses between the interface's form
// and the system's, the same on Winsock and on POSIX sockets.
#pragma once

#include "platform/Sockets.h"

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace renovo {

// Fills S with A and returns the length of the system's address.
inline int SockAddressToNative(const TSockAddress& A, sockaddr_storage& S) {
  std::memset(&S, 0, sizeof S);
  if (A.Family == SockFamilyInet6) {
    auto* In6 = reinterpret_cast<sockaddr_in6*>(&S);
    In6->sin6_family = AF_INET6;
    In6->sin6_port = htons(A.Port);
    In6->sin6_flowinfo = htonl(A.FlowInfo);
    std::memcpy(&In6->sin6_addr, A.Address, 16);
    In6->sin6_scope_id = A.ScopeId;
    return sizeof(sockaddr_in6);
  }
  auto* In = reinterpret_cast<sockaddr_in*>(&S);
  In->sin_family = AF_INET;
  In->sin_port = htons(A.Port);
  std::memcpy(&In->sin_addr, A.Address, 4);
  return sizeof(sockaddr_in);
}

// False for a family other than IPv4 and IPv6; A is then empty.
inline bool SockAddressFromNative(const sockaddr* S, TSockAddress& A) {
  A = TSockAddress();
  if (S->sa_family == AF_INET6) {
    const auto* In6 = reinterpret_cast<const sockaddr_in6*>(S);
    A.Family = SockFamilyInet6;
    A.Port = ntohs(In6->sin6_port);
    A.FlowInfo = ntohl(In6->sin6_flowinfo);
    std::memcpy(A.Address, &In6->sin6_addr, 16);
    A.ScopeId = In6->sin6_scope_id;
    return true;
  }
  if (S->sa_family == AF_INET) {
    const auto* In = reinterpret_cast<const sockaddr_in*>(S);
    A.Family = SockFamilyInet;
    A.Port = ntohs(In->sin_port);
    std::memcpy(A.Address, &In->sin_addr, 4);
    return true;
  }
  return false;
}

} // namespace renovo
