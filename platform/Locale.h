// platform/Locale.h - text comparison and case mapping in the user's locale.
#pragma once

#include "platform/Types.h"

namespace renovo {

// Compares in the user's locale with string-sort rules (hyphens and
// apostrophes count as ordinary characters); -1, 0 or 1. Ignoring case still
// tells accents apart. With Ordinal the UTF-16 code units are compared as
// numbers instead (after simple upper-casing when ignoring case), which is
// much faster. The user's locale is the one the environment names (LC_ALL,
// LC_COLLATE, LANG); the C locale sorts by the root collation.
int LocaleCompare(StringView A, StringView B, bool IgnoreCase, bool Ordinal = false);

// Case mapping character by character, so the length never changes ("ß"
// stays "ß"); letters without a single-character counterpart keep their case.
String LocaleUpperCase(StringView Text);
String LocaleLowerCase(StringView Text);

} // namespace renovo
