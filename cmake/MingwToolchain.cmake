# What both Windows toolchains share (mingw-i686.cmake, mingw-x86_64.cmake):
# Debian's mingw-w64 with posix threads for the target RENOVO_MINGW_TARGET
# (i686-w64-mingw32 or x86_64-w64-mingw32), whose file sets that name, the
# processor, the Wine loader that runs the tests and any flags first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${RENOVO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RENOVO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${RENOVO_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RENOVO_MINGW_TARGET})
# Libraries built for this toolchain (GoogleTest, by scripts/dev) live here.
if(RENOVO_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RENOVO_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained executable: the C++ runtime, winpthreads and zlib linked
# in, so that a bare Windows machine (or Wine) needs no further DLLs; the
# DLLs the tests build carry their runtime the same way.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)
