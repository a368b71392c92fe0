// rtl/ResStr.h - message texts in per-layer tables keyed by id. Each layer
// registers its table in its Initialize; code refers to texts by id. The
// bottom unit of rtl: it raises nothing, so the exceptions can take their
// texts from it.
#pragma once

#include "platform/Types.h"

#include <cstddef>

namespace renovo {

using TMessageId = int;

struct TMessageText {
  TMessageId Id;
  const char16_t* Text;
};

// Registers a layer's table (static storage, not copied). False when an id
// of it was registered already, a programming error the caller asserts on;
// that id keeps its first text. (The CTest test messages checks that no two
// ids of the tree's tables share a value.)
bool RegisterMessageTable(const TMessageText* Table, size_t Count);
void UnregisterMessageTable(const TMessageText* Table, size_t Count);

template <size_t N>
bool RegisterMessageTable(const TMessageText (&Table)[N]) {
  return RegisterMessageTable(Table, N);
}
template <size_t N>
void UnregisterMessageTable(const TMessageText (&Table)[N]) {
  UnregisterMessageTable(Table, N);
}

// The text of Id; an unregistered id gives "<message Id>", so a missing table
// shows in the message instead of hiding it.
String LoadResString(TMessageId Id);

} // namespace renovo
