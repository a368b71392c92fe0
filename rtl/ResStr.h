// rtl/ResStr.h - message texts in per-layer tables keyed by id. Each layer
// registers its table in its Initialize; code refers to texts by id.
#pragma once

#include "platform/Types.h"

#include <cstddef>

namespace renovo {

using TMessageId = int;

struct TMessageText {
  TMessageId Id;
  const char16_t* Text;
};

// Registers a layer's table (static storage, not copied). An id registered
// twice is a programming error and raises EAssertionFailed.
void RegisterMessageTable(const TMessageText* Table, size_t Count);
void UnregisterMessageTable(const TMessageText* Table, size_t Count);

template <size_t N>
void RegisterMessageTable(const TMessageText (&Table)[N]) {
  RegisterMessageTable(Table, N);
}
template <size_t N>
void UnregisterMessageTable(const TMessageText (&Table)[N]) {
  UnregisterMessageTable(Table, N);
}

// The text of Id; an unregistered id gives "<message Id>", so a missing table
// shows in the message instead of hiding it.
String LoadResString(TMessageId Id);

} // namespace renovo
