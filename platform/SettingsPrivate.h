// platform/SettingsPrivate.h - what the settings file and the system's store
// share: the rules for key paths.
#pragma once

#include "platform/Types.h"

#include <vector>

namespace renovo {

// Splits a key path at "\" into its names, dropping empty ones; false for a
// name that holds a control character or a lone surrogate.
bool SplitSettingsKey(StringView Key, std::vector<String>& Names);

} // namespace renovo
