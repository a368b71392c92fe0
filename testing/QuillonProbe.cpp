// testing/QuillonProbe.cpp - a tiny Windows program that stands in for the
// managed program in the Windows end-to-end tests. It carries a version
// resource (QuillonProbe.rc), and when started it writes its own full path and
// its argument count, one a line, to "ran.txt" beside itself: a start that
// split its path at a blank or passed arguments shows in the file. The file
// is written under another name and then renamed, so a reader never sees it
// half written.
#include "platform/Files.h"
#include "platform/PlatformInit.h"
#include "platform/Process.h"
#include "platform/Startup.h"

#include <string>

int main(int argc, char** /*argv*/) {
  using namespace renovo;
  TStartup Startup({&PlatformLibrary});
  String Self;
  if (ProcessServices().ProgramFileName(Self) != 0)
    return 2;
  const std::string Text = StringToUtf8(Self) + "\n" + std::to_string(argc) + "\n";
  const String Out = PathDirectoryPart(Self) + u"ran.txt";
  const String Temp = Out + u".tmp";
  TFileHandle H;
  if (FileSystem().Open(Temp, fmCreate | fmShareExclusive, H) != 0)
    return 2;
  size_t Done = 0;
  const int Err = FileSystem().Write(H, Text.data(), Text.size(), Done);
  FileSystem().Close(H);
  if (Err != 0 || FileSystem().ReplaceFile(Temp, Out) != 0)
    return 2;
  return 0;
}
