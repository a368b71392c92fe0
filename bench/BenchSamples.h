// bench/BenchSamples.h - data the benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace renovo {

// Size bytes as blobs of a database hold them: rows of words, numbers and
// dates, with a stretch of random bytes now and then. The same for a seed.
std::vector<uint8_t> RecordLikeData(size_t Size, unsigned Seed = 11);

} // namespace renovo
