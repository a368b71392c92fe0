// testing/QuillonProbe.cpp - a tiny Windows program that stands in for the
// managed program in the Windows end-to-end tests. It carries a version
// resource (QuillonProbe.rc), and when started it writes its own full path and
// its argument count, one a line, to "ran.txt" beside itself: a start that
// split its path at a blank or passed arguments shows in the file. The file
// is written under another name and then renamed, so a reader never sees it
// half written.
//
// Started by a test as "PROGRAM --hold NAME" it writes nothing: it signals
// the event "NAME.started" and runs until "NAME.release" is signalled (or 60
// seconds pass), so that its executable is in use meanwhile.
#include "platform/Files.h"
#include "platform/PlatformInit.h"
#include "platform/Process.h"
#include "platform/Startup.h"

#include <cstring>
#include <string>
#include <windows.h>
// Windows' headers name the file seam's operations as macros.
#undef ReplaceFile

// Runs until the test releases it; 0 when it was released.
static int Hold(const std::string& Name) {
  HANDLE Started = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, (Name + ".started").c_str());
  HANDLE Release = ::OpenEventA(SYNCHRONIZE, FALSE, (Name + ".release").c_str());
  int Code = 2;
  if (Started && Release && ::SetEvent(Started) &&
      ::WaitForSingleObject(Release, 60000) == WAIT_OBJECT_0)
    Code = 0;
  for (HANDLE H : {Started, Release})
    if (H)
      ::CloseHandle(H);
  return Code;
}

int main(int argc, char** argv) {
  using namespace renovo;
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
    return Hold(argv[2]);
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
