// platform/Process.cpp - what every OS shares of the process services: the
// seam that lets tests replace them.
#include "platform/Process.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TProcessServices::~TProcessServices() = default;

static TSeam<TProcessServices> ProcessServicesSeam;

TProcessServices& ProcessServices() {
  return ProcessServicesSeam.Get();
}

TProcessServices* SetProcessServices(TProcessServices* Services) {
  return ProcessServicesSeam.Set(Services);
}

} // namespace renovo
