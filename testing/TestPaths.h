// testing/TestPaths.h - the paths of this build that a suite or benchmark
// needs at run time (programs and libraries it starts or copies, folders of
// the source tree).
#pragma once

namespace renovo {

// The path renovo_test_paths gave the program under Name; an unknown name is
// the suite's own fault and ends it with a message. The paths live in one
// generated source of the program, so that no other compile line holds the
// tree's absolute path: a clone of the tree in another folder then finds
// every other object in the compiler cache.
const char* TestPath(const char* Name);

} // namespace renovo
