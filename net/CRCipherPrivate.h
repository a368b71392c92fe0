// net/CRCipherPrivate.h - the published constant tables of the ciphers
// (net/CRCipherTables.cpp), shared inside net/.
#pragma once

#include <cstdint>

namespace renovo {

extern const uint32_t BlowfishInitP[18];
extern const uint32_t BlowfishInitS[1024];
extern const uint32_t Cast128S[8][256];

} // namespace renovo
