// access/UniPrivate.h - what the universal statement and the universal data
// set's internal statement share inside the access folder.
#pragma once

#include "access/Uni.h"

#include <functional>

namespace renovo {

// When the connection's macros changed since the statement's text was last
// assembled (Version below Conn's): a command with an expanded text
// (Expanded) takes the text again through Reassemble, prepared again when
// it was prepared; then Version becomes Conn's. Nothing without a
// connection or with EnableUniSQL off.
void CheckUniMacrosVersion(TUniConnection* Conn, TCRCommand* Command, bool Expanded, int& Version,
                           const std::function<void()>& Reassemble);

} // namespace renovo
