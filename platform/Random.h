// platform/Random.h - the operating system's source of random bytes, for
// seeding generators and drawing keys.
#pragma once

#include <cstddef>

namespace renovo {

// Fills Count bytes at Buffer from the operating system's cryptographic random
// source. Returns false when the source cannot deliver (the buffer is then
// unspecified); callers turn that into their own error.
bool SystemRandomBytes(void* Buffer, size_t Count);

} // namespace renovo
