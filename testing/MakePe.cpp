// testing/MakePe.cpp - the makepe program: writes a small PE32 executable
// whose version resource carries the version given, as the stand-in for the
// update agent's managed program in the demonstration run.
//   makepe PATH MAJOR.MINOR.RELEASE.BUILD
#include "platform/Startup.h"
#include "rtl/SysUtils.h"
#include "testing/PeFixture.h"

#include <cstdio>
#include <string>

using namespace renovo;

int main(int argc, char** argv) {
  TStartup Startup({});
  unsigned Parts[4] = {};
  char Tail = 0;
  if (argc != 3 || std::sscanf(argv[2], "%u.%u.%u.%u%c", &Parts[0], &Parts[1], &Parts[2], &Parts[3],
                               &Tail) != 4) {
    std::fputs("usage: makepe PATH MAJOR.MINOR.RELEASE.BUILD\n", stderr);
    return 2;
  }
  for (unsigned Part : Parts)
    if (Part > 65535) {
      std::fputs("makepe: each part of the version is at most 65535\n", stderr);
      return 2;
    }
  TPeImageSpec Spec;
  Spec.FileVersion = {static_cast<uint16_t>(Parts[0]), static_cast<uint16_t>(Parts[1]),
                      static_cast<uint16_t>(Parts[2]), static_cast<uint16_t>(Parts[3])};
  Spec.ProductVersion = Spec.FileVersion;
  Spec.Strings = {{u"FileVersion", Utf8ToString(argv[2])}};
  try {
    WritePeImage(Utf8ToString(argv[1]), Spec);
  } catch (const Exception& E) {
    std::fprintf(stderr, "makepe: %s\n", StringToUtf8(E.Message()).c_str());
    return 1;
  }
  return 0;
}
