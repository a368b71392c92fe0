// platform/SettingsPosix.cpp - POSIX systems keep no settings store of their
// own: the process's settings live in a file or nowhere.
#include "platform/Settings.h"

namespace renovo {

std::unique_ptr<TSettingsStore> MakeSystemSettings(bool /*ReadOnly*/) {
  return nullptr;
}

} // namespace renovo
