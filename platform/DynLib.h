// platform/DynLib.h - loading dynamic libraries at run time and resolving
// their symbols.
#pragma once

#include "platform/Types.h"

namespace renovo {

// A loaded library; nullptr for none.
using TLibHandle = void*;

// Run-time loading behind a replaceable seam; tests install a subclass
// through SetDynamicLibraries to make loads or look-ups fail. A missing
// library or symbol is a result, not an error: the caller words its own
// message.
class TDynamicLibraries {
public:
  virtual ~TDynamicLibraries();
  // Loads the library named by a bare name (found on the system's library
  // path, e.g. "libclntsh.so") or by a path (any name holding "/"). On
  // failure answers nullptr and sets Error to the loader's explanation.
  virtual TLibHandle Load(const String& NameOrPath, String& Error);
  // The address of the symbol Name, or nullptr when the library lacks it.
  virtual void* Symbol(TLibHandle Library, const char* Name);
  // Releases one Load of Library; nullptr is ignored.
  virtual void Free(TLibHandle Library);
};

// The loader in use; the system's unless a test replaced it.
TDynamicLibraries& DynamicLibraries();
// Installs Libraries (not owned; nullptr restores the system's) and returns
// the previous one.
TDynamicLibraries* SetDynamicLibraries(TDynamicLibraries* Libraries);

} // namespace renovo
