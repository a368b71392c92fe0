// Fuzzes the PE version reader with whole images held in memory: any input
// must give a result or none, never a crash or a read outside the input.
#include "platform/PEImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::optional<renovo::TVersionInfo> Info = renovo::ParseVersionInfo(Data, Size);
  if (Info) {
    size_t Total = Info->Translations.size();
    for (const renovo::TVersionString& S : Info->Strings)
      Total += S.Table.size() + S.Name.size() + S.Value.size();
    volatile size_t Sink = Total;
    (void)Sink;
  }
  return 0;
}
