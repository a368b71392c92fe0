// testing/oraserver/OraServerMemory.h - the oraserver program's large
// blocks (its own through operator new, SQLite's through SQLite's
// allocator) kept for reuse instead of returned to the system.
#pragma once

namespace renovo::oraserver {

// Routes every block of TKeptBlocks::MinBlockBytes and more to kept blocks,
// and keeps the smaller ones in one heap; SQLite's freed small blocks wait
// for its next ones. Called first thing in main, before SQLite starts and
// before any thread.
void KeepLargeBlocks();

} // namespace renovo::oraserver
