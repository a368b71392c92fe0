// platform/Locale.h - text comparison and case mapping in the user's locale.
#pragma once

#include "platform/Types.h"

namespace renovo {

// Compares in the user's locale (string sort); -1, 0 or 1.
int LocaleCompare(StringView A, StringView B, bool IgnoreCase);
String LocaleUpperCase(StringView Text);
String LocaleLowerCase(StringView Text);

} // namespace renovo
