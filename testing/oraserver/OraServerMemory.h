// testing/oraserver/OraServerMemory.h - large-block advice for the oraserver
// program's allocations (its own through operator new, SQLite's through
// SQLite's allocator).
#pragma once

namespace renovo::oraserver {

// Wraps SQLite's allocator so that its large blocks get the advice; called
// first thing in main, before SQLite starts.
void AdviseLargeSqliteBlocks();

} // namespace renovo::oraserver
