# Cross-compiles the tree to a 32-bit Windows console program, the agent that
# ships; its tests run under Wine where the kernel runs 32-bit programs.
set(RENOVO_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# SSE2 for double arithmetic (as on x86-64: no excess x87 precision in
# doubles) and for the SIMD paths that assume it; long double stays x87.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
