// platform/Process.h - the running process and the programs it starts:
// starting a program, the program's own file, environment, process id, host
// and user names, the console.
#pragma once

#include "platform/Types.h"

namespace renovo {

// Process services behind a replaceable seam; tests install a subclass through
// SetProcessServices to inject failures or fake the environment. Every
// operation that can fail returns 0 or an OS error code (an errno value).
class TProcessServices {
public:
  virtual ~TProcessServices();

  // Starts the program at Path and does not wait for it. No shell is involved
  // and the path is not split: it is the program and its only argument
  // (argument 0), blanks and all. The program inherits the environment, the
  // current directory and the standard handles. On success ChildId (when
  // given) receives the process id. A program that cannot be started gives
  // its error (ENOENT, EACCES, ENOEXEC). Finished children are reaped at the
  // next start and when the platform library stops.
  virtual int StartProgram(const String& Path, int* ChildId = nullptr);

  // The full path of the running program's executable file.
  virtual int ProgramFileName(String& Path);
  // The value of an environment variable; false when it is not set.
  virtual bool EnvironmentVariable(const String& Name, String& Value);

  virtual uint32_t ProcessId();
  virtual int HostName(String& Name);
  // The name of the user the process runs as.
  virtual int UserName(String& Name);
  // Hides the process's console window; without one (always on POSIX) it
  // does nothing.
  virtual void HideConsole();
  // Ends the process at once with ExitCode, from any thread: nothing of it
  // runs afterwards (no destructors, no library stop), as when it is killed.
  // Returns only where a test replaced it.
  virtual void EndProcess(int ExitCode);
};

// The process services in use; the POSIX ones unless a test replaced them.
TProcessServices& ProcessServices();
// Installs Services (not owned; nullptr restores the POSIX ones) and returns
// the previous ones.
TProcessServices* SetProcessServices(TProcessServices* Services);

// The calling thread's id, and the id of the process's main thread (the one
// that ran the static constructors and main).
uint32_t CurrentThreadId();
uint32_t MainThreadId();

// Reaps every started child that has ended, without waiting for the others.
void ReapFinishedChildren();

} // namespace renovo
