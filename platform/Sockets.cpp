// platform/Sockets.cpp - what every OS shares of the socket services: the
// seam that lets tests replace them, and address sizes.
#include "platform/Sockets.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TSocketServices::~TSocketServices() = default;

int SockAddressSize(int Family) {
  return Family == SockFamilyInet6 ? 28 : 16;
}

static TSeam<TSocketServices> SocketServicesSeam;

TSocketServices& SocketServices() {
  return SocketServicesSeam.Get();
}

TSocketServices* SetSocketServices(TSocketServices* Services) {
  return SocketServicesSeam.Set(Services);
}

} // namespace renovo
