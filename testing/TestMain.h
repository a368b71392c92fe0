// testing/TestMain.h - the library a test executable starts. The test main is
// compiled once for every suite; each suite defines TestedLibrary in a file
// that renovo_add_tests writes from its INIT argument.
#pragma once

#include "platform/Startup.h"

namespace renovo {

// The library under test; the test main starts it with what it needs.
extern const TLibraryDesc* const TestedLibrary;

} // namespace renovo
