// platform/Security.cpp - what every OS shares of the security library: the
// seam that lets tests replace it.
#include "platform/Security.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TSecurityLibrary::~TSecurityLibrary() = default;

static TSeam<TSecurityLibrary> SecurityLibrarySeam;

TSecurityLibrary& SecurityLibrary() {
  return SecurityLibrarySeam.Get();
}

TSecurityLibrary* SetSecurityLibrary(TSecurityLibrary* Library) {
  return SecurityLibrarySeam.Set(Library);
}

} // namespace renovo
