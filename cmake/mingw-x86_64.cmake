# Cross-compiles the tree to a 64-bit Windows console program: the test
# vehicle where the kernel refuses 32-bit programs. Its tests run under Wine's
# 64-bit loader itself, not the wine wrapper, which prefers a 32-bit loader
# once one is installed.
set(RENOVO_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
