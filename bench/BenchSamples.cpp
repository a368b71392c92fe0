// bench/BenchSamples.cpp - data the benchmarks share.
#include "BenchSamples.h"

#include <random>
#include <string>

namespace renovo {

std::vector<uint8_t> RecordLikeData(size_t Size, unsigned Seed) {
  const char* Words[] = {"UPDATE", "program", "version",  "2.4.17", "blob",    "installed",
                         "SELECT", "renovo",  "customer", "Berlin", "pending", "NULL"};
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> Data;
  Data.reserve(Size + 256);
  while (Data.size() < Size) {
    if (Rng() % 8 == 0) { // a stretch of bytes that do not compress
      for (int I = 0; I < 200; ++I)
        Data.push_back(static_cast<uint8_t>(Rng()));
      continue;
    }
    std::string Row = std::to_string(Rng() % 100000) + ";2024-";
    Row += std::to_string(1 + Rng() % 12) + "-" + std::to_string(1 + Rng() % 28) + ";";
    for (int I = 0; I < 6; ++I) {
      Row += Words[Rng() % 12];
      Row += ' ';
    }
    Row += '\n';
    Data.insert(Data.end(), Row.begin(), Row.end());
  }
  Data.resize(Size);
  return Data;
}

} // namespace renovo
