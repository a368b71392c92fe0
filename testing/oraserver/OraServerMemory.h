// testing/oraserver/OraServerMemory.h - large-block advice for the oraserver
// program's allocations (its own through operator new, SQLite's through
// SQLite's allocator), and the heap keeping its freed large blocks.
#pragma once

namespace renovo::oraserver {

// Wraps SQLite's allocator so that its large blocks get the advice; called
// first thing in main, before SQLite starts.
void AdviseLargeSqliteBlocks();

// Keeps freed large blocks in the program's heap for the next ones: a LOB
// value is held in blocks of its size per statement, and blocks the
// allocator handed back to the system would come back as fresh pages, each
// faulted in and zero-filled again. Called first thing in main, before any
// thread starts.
void KeepFreedLargeBlocks();

} // namespace renovo::oraserver
