// platform/RandomPosix.cpp - random bytes from getrandom(2), which blocks only until
// the kernel's pool has been seeded once after boot.
#include "platform/Random.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace renovo {

bool SystemRandomBytes(void* Buffer, size_t Count) {
  auto* Pos = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t Got = ::getrandom(Pos, Count, 0);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    Pos += Got;
    Count -= static_cast<size_t>(Got);
  }
  return true;
}

} // namespace renovo
