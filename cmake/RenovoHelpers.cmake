# renovo_add_library and renovo_add_tests: each folder's CMakeLists.txt is a
# plain list of files and dependencies.

# Warnings and sanitizers apply to the project's own code only.
add_library(renovo_options INTERFACE)
target_compile_features(renovo_options INTERFACE cxx_std_20)
target_include_directories(renovo_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(renovo_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-qual -Wimplicit-fallthrough
  # g++ notes at every use of a union holding a long double that its passing
  # changed in GCC 4.4; nothing here links with code that old.
  -Wno-psabi
  # GCC 12 warns -Wrestrict, when it inlines at -O2, inside libstdc++'s
  # std::basic_string insert and replace (as "text" + std::string&& uses
  # them): overlaps of 2^63 bytes that no call can make, a known false
  # positive of that release (GCC bug 105329). The checked build keeps the
  # warning.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Checked,Debug>>>:-Wno-restrict>
  $<$<BOOL:${RENOVO_WERROR}>:-Werror>
  $<$<BOOL:${RENOVO_SANITIZE}>:-fsanitize=address,undefined -fno-sanitize-recover=undefined>
  $<$<BOOL:${RENOVO_TSAN}>:-fsanitize=thread>
  $<$<BOOL:${RENOVO_FUZZ}>:-fsanitize=fuzzer-no-link>)
target_link_options(renovo_options INTERFACE
  $<$<BOOL:${RENOVO_SANITIZE}>:-fsanitize=address,undefined>
  $<$<BOOL:${RENOVO_TSAN}>:-fsanitize=thread>)
target_compile_definitions(renovo_options INTERFACE
  RENOVO_ASSERTIONS=$<BOOL:${RENOVO_ASSERTIONS}>
  # Fuzz builds read lexer streams in small blocks, so that short inputs
  # cross block boundaries.
  $<$<BOOL:${RENOVO_FUZZ}>:RENOVO_PARSER_BLOCK_BYTES=64>)

# renovo_add_library(<name> SOURCES <files> [DEPENDS <targets>] [SYSTEM <targets>])
# Builds the static library renovo_<name> with alias Renovo::<name>. <name> may
# name a nested folder with "_" for "/" (oracle_client).
function(renovo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;SYSTEM" ${ARGN})
  add_library(renovo_${name} STATIC ${ARG_SOURCES})
  add_library(Renovo::${name} ALIAS renovo_${name})
  target_link_libraries(renovo_${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM}
                        PRIVATE renovo_options)
  target_include_directories(renovo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# renovo_add_tests(<folder> SOURCES <files> DEPENDS <targets> INIT <library descriptor>
#                  INIT_HEADER <header> [RUN_THROUGH <command...>] [SHARDS <n>])
# One GoogleTest executable per source folder, registered with CTest as one test,
# or with SHARDS as n tests <folder>.1 ... <folder>.n, each a share of its cases;
# RUN_THROUGH names a program that runs it (and the emulator, when cross-built).
# The shared test main (renovo_test_main, compiled once) starts the library
# named by INIT (and what it needs); a generated file tells it which.
# In the checked build the test files are compiled at -O0: they are most of the
# build's compile time and gain nothing from optimisation, while the library
# code under test keeps -O1 with the sanitizers. The target renovo_suites
# builds every suite with what it starts, and nothing else.
function(renovo_add_tests name)
  cmake_parse_arguments(ARG "" "INIT;INIT_HEADER;SHARDS" "SOURCES;DEPENDS;RUN_THROUGH" ${ARGN})
  set(tested ${CMAKE_CURRENT_BINARY_DIR}/TestedLibrary.cpp)
  file(CONFIGURE OUTPUT ${tested} CONTENT [[
// Written by renovo_add_tests: the library this suite's test main starts.
#include "testing/TestMain.h"
#include "@ARG_INIT_HEADER@"

const renovo::TLibraryDesc* const renovo::TestedLibrary = &renovo::@ARG_INIT@;
]] @ONLY)
  add_executable(renovo_${name}_tests ${ARG_SOURCES} ${tested})
  # <windows.h> defines macros (min, max, ERROR, CP_UTF8) that would reach
  # every later file of a combined batch: a test file that includes it
  # compiles on its own.
  if(WIN32)
    foreach(source IN LISTS ARG_SOURCES)
      file(STRINGS ${source} includes_windows REGEX "^#include <(windows|winsock2)\\.h>")
      if(includes_windows)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(NOT TARGET renovo_suites)
    add_custom_target(renovo_suites)
  endif()
  add_dependencies(renovo_suites renovo_${name}_tests)
  target_link_libraries(renovo_${name}_tests PRIVATE ${ARG_DEPENDS} Renovo::testing
                        renovo_test_main GTest::gmock GTest::gtest renovo_options)
  target_compile_options(renovo_${name}_tests PRIVATE $<$<CONFIG:Checked>:-O0>)
  if(ARG_RUN_THROUGH)
    set(command ${ARG_RUN_THROUGH} ${CMAKE_CROSSCOMPILING_EMULATOR}
                $<TARGET_FILE:renovo_${name}_tests> --gtest_brief=1)
  else()
    set(command renovo_${name}_tests --gtest_brief=1)
  endif()
  # ThreadSanitizer: the first report fails the suite (exit code 66).
  set(environment
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  # A long suite runs as SHARDS tests (name.1, name.2, ...), each a share of
  # its cases, so that CTest spreads it over the machine's cores.
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 1200)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}.${number} COMMAND ${command})
    set_tests_properties(${name}.${number} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
      TIMEOUT 1200)
  endforeach()
endfunction()

# renovo_test_paths(<target> <name> <path> [<name> <path>...])
# The paths of this build that the target asks for at run time with
# TestPath("<name>") (testing/TestPaths.h), generator expressions allowed. They
# are written into one generated source of the target instead of compile
# definitions: a definition would put the tree's absolute path on the compile
# line of every file of the target, and a clone in another folder would miss
# the compiler cache for all of them.
function(renovo_test_paths target)
  set(args ${ARGN})
  set(entries "")
  while(args)
    list(POP_FRONT args name path)
    string(APPEND entries "      {\"${name}\", \"${path}\"},\n")
  endwhile()
  set(paths ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${paths} CONTENT "// Written by renovo_test_paths.
#include \"testing/TestPaths.h\"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* renovo::TestPath(const char* Name) {
  static const struct {
    const char* Name;
    const char* Path;
  } Paths[] = {
${entries}  };
  for (const auto& Entry : Paths)
    if (std::strcmp(Entry.Name, Name) == 0)
      return Entry.Path;
  std::fprintf(stderr, \"no test path named %s\\n\", Name);
  std::abort();
}
")
  target_sources(${target} PRIVATE ${paths})
endfunction()

# renovo_add_fuzzer(<name> SOURCES <files> DEPENDS <targets>)
# The target renovo_fuzzers builds every fuzzer and what it links, nothing else.
function(renovo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  if(NOT TARGET renovo_fuzzers)
    add_custom_target(renovo_fuzzers)
  endif()
  add_dependencies(renovo_fuzzers fuzz_${name})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS} renovo_options)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# renovo_add_bench(<name> SOURCES <files> DEPENDS <targets>)
function(renovo_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark renovo_options)
endfunction()
