// tests/oracle/provider/components/OraComponentsFixture.h - what the universal
// components' suite over the Oracle provider starts: the provider, the
// Direct layer, and (on the first case) the test server it runs against.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc OracleComponentsTestLibrary;

} // namespace renovo
