# Checks that the tree's dependencies point down the layers, in its includes
# and in its link graph. Run as: cmake -DROOT=<source dir> -P CheckLayering.cmake
#
# Includes: every C++ file lies in a folder of the layer table and is a .h or
# a .cpp. It includes its own folder and folders of a lower layer, never one
# above it or beside it, and never another folder's *Private.h. Project headers
# are included with quotes from the repository root ("core/MemData.h") or, in
# the same directory, by bare name; never with "..", an absolute path, angle
# brackets or a macro (a macro only in the suites, which may include any
# library). Third-party headers (ICU, zlib, OpenSSL, SQLite) appear only in
# .cpp files, and OpenSSL and SQLite only in test code.
#
# Units: inside rtl a unit (Unit.h with Unit.cpp and UnitPrivate.h) includes only units listed
# before it in RTL_UNITS. Inside the other library folders no units include
# each other in a ring, through their headers or their .cpp files.
#
# Links: every library and program the folders' CMakeLists.txt define links
# (DEPENDS, SYSTEM, target_link_libraries) only its own folder's libraries,
# libraries of lower layers and the third-party libraries its layer may use.

# Layers, lowest first; folders of one layer may not include or link each other.
# core and typemap share declarations: core, the lower, holds them. net stands on
# platform, rtl and core; tools on access and net. oracle/direct serves
# oracle/client's call table and may include it; oracle/client never includes
# oracle/direct.
set(LAYER_platform 0)
set(LAYER_rtl 1)
set(LAYER_core 2)
set(LAYER_typemap 3)
set(LAYER_net 3)
set(LAYER_access 4)
set(LAYER_oracle/client 5)
set(LAYER_tools 5)
set(LAYER_oracle/direct 6)
set(LAYER_oracle/provider 6)
set(LAYER_agent 7)
set(LAYER_testing 8)
set(LAYER_tests 9)
set(LAYER_bench 9)
set(LAYER_fuzz 9)
set(FOLDERS platform rtl core typemap net access oracle/client tools oracle/direct
    oracle/provider agent testing tests bench fuzz)
# Test code: may include and link anything below it, OpenSSL and SQLite included.
set(TEST_FOLDERS testing tests bench fuzz)
# Suites: their own folders under tests/, bench/ and fuzz/ may include a
# library's *Private.h only when the suite is that library's own.
set(SUITE_FOLDERS tests bench fuzz)

# rtl's units, lowest first. Message lookup stands at the bottom, then the
# object root, then the exceptions and Format; units above reach Format's float
# and Variant conversions only through the hooks rtl's Initialize installs.
# The data sets: DBTypes holds what the data-set units share (enumerations,
# event types, the database error), and field definitions stand on it alone.
# TDataSet (DB) stands below TField (Fields); ObjectFields, FieldClasses, Params
# and DataLinks stand above both. The code that calls across a boundary is
# defined in the unit above both (TFieldDefs' calls into the data set in
# DB.cpp; TDataSet's code that needs its fields in Fields.cpp; a field's
# parent, a nested data set's link, DefaultFieldClass, TFieldDef::CreateField
# and TDataSet's calls into its parameters and data sources in the units
# above), and TField reaches an object field's children through the virtual
# ChildFields.
set(RTL_UNITS
  ResStr RtlConsts ScopeExit ShortCopy Int128 System SysUtils FormatSettings Currency Dates
  FloatText DateText SqlTimSt FMTBcd Variants VariantKinds Guid TypInfo
  Lists Persistent StringLists Collections Components Streams IniFiles
  SyncObjs Threads
  DBTypes FieldDefs DB Fields ObjectFields FieldClasses Params DataLinks
  CustomConnection RtlInit)
# Folders whose units may not include each other in a ring.
set(UNIT_FOLDERS platform core typemap net access oracle/client oracle/direct
    oracle/provider tools agent)

# Third-party headers and libraries; the test-only ones only in TEST_FOLDERS.
set(THIRD_PARTY_HEADER "^(unicode/|zlib\\.h$|zconf\\.h$|openssl/|sqlite3\\.h$|sqlite3ext\\.h$)")
set(TEST_ONLY_HEADER "^(openssl/|sqlite3\\.h$|sqlite3ext\\.h$|gtest/|gmock/|benchmark/)")
set(THIRD_PARTY_LIBRARY "^(ZLIB::ZLIB|PkgConfig::ICU|Threads::Threads)$")
# uuid: Windows' interface identifiers, which the monitor's COM test names.
set(TEST_ONLY_LIBRARY "^(OpenSSL::|SQLite::|GTest::|benchmark::|uuid$)")
# Targets of cmake/RenovoHelpers.cmake that every folder links.
set(HELPER_TARGETS renovo_options)

# C++ sources by extension; only .h and .cpp are allowed.
set(CXX_FILE "\\.(h|hh|hpp|hxx|h\\+\\+|inc|inl|ipp|tpp|tcc|cpp|cc|cxx|c\\+\\+|c)$")

set(errors "")
macro(fail text)
  list(APPEND errors "${text}")
endmacro()

# The table folder a path lies in, or "" when none does.
function(folder_of path out)
  set(f "")
  if(path MATCHES "^oracle/([^/]+)/")
    if(DEFINED LAYER_oracle/${CMAKE_MATCH_1})
      set(f oracle/${CMAKE_MATCH_1})
    endif()
  elseif(path MATCHES "^([^/]+)/")
    if(DEFINED LAYER_${CMAKE_MATCH_1} AND NOT CMAKE_MATCH_1 STREQUAL "oracle")
      set(f ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${f}" PARENT_SCOPE)
endfunction()

# The suite folder of a test file: tests/core/X.cpp is core's.
function(suite_of path out)
  set(own "")
  if(path MATCHES "^(tests|bench|fuzz)/(.*)$")
    folder_of("${CMAKE_MATCH_2}" own)
  endif()
  set(${out} "${own}" PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------------------
# The files: every directory of the tree but hidden ones, build trees and
# node_modules.
file(GLOB tops RELATIVE ${ROOT} ${ROOT}/*)
set(all "")
foreach(top ${tops})
  if(top MATCHES "^\\." OR NOT IS_DIRECTORY ${ROOT}/${top})
    if(top MATCHES "${CXX_FILE}")
      fail("${top}: C++ file outside the folders of the layer table")
    endif()
    continue()
  endif()
  if(top MATCHES "^build" OR EXISTS ${ROOT}/${top}/CMakeCache.txt)
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${top}/*)
  list(FILTER found EXCLUDE REGEX "(^|/)node_modules/")
  list(APPEND all ${found})
endforeach()
set(sources ${all})
list(FILTER sources INCLUDE REGEX "${CXX_FILE}")
set(cmakelists ${all})
list(FILTER cmakelists INCLUDE REGEX "(^|/)CMakeLists\\.txt$")

# ---------------------------------------------------------------------------
# Includes
set(units "")
foreach(src ${sources})
  folder_of(${src} from)
  if(from STREQUAL "")
    fail("${src}: folder not in the layer table")
    continue()
  endif()
  if(NOT src MATCHES "\\.(h|cpp)$")
    fail("${src}: only .h and .cpp files hold C++ code")
  endif()
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(unit ${src} NAME_WE)
  string(REGEX REPLACE "Private$" "" unit "${unit}") # a unit's private header is the unit's
  set(unit ${dir}/${unit})
  suite_of(${src} own)
  list(FIND UNIT_FOLDERS ${from} ringed)
  if(NOT ringed EQUAL -1 AND dir STREQUAL from)
    list(APPEND units ${unit})
  endif()
  if(from STREQUAL "rtl")
    get_filename_component(name ${unit} NAME)
    list(FIND RTL_UNITS ${name} from_rank)
    if(from_rank EQUAL -1)
      fail("${src}: rtl unit ${name} is not in rtl's unit order (RTL_UNITS)")
    endif()
  endif()

  file(STRINGS ${ROOT}/${src} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(quoted ON)
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(quoted OFF)
    else()
      list(FIND SUITE_FOLDERS ${from} suite)
      if(suite EQUAL -1)
        fail("${src}: include through a macro cannot be checked: ${line}")
      endif()
      continue()
    endif()
    set(inc "${CMAKE_MATCH_1}")

    if(inc MATCHES "(^|/)\\.\\.?(/|$)" OR inc MATCHES "^/" OR inc MATCHES "\\\\")
      fail("${src}: include of ${inc}: write project includes from the repository root")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" first "${inc}")

    if(NOT quoted)
      if(inc MATCHES "/" AND (DEFINED LAYER_${first} OR first STREQUAL "oracle"
                              OR IS_DIRECTORY ${ROOT}/${first}))
        fail("${src}: project header <${inc}> in angle brackets; use \"${inc}\"")
        continue()
      endif()
      if(inc MATCHES "${THIRD_PARTY_HEADER}" AND NOT src MATCHES "\\.cpp$")
        fail("${src}: third-party header <${inc}> in a header; include it in the .cpp")
      endif()
      list(FIND TEST_FOLDERS ${from} test)
      if(inc MATCHES "${TEST_ONLY_HEADER}" AND test EQUAL -1)
        fail("${src}: <${inc}> is for test code only")
      endif()
      continue()
    endif()

    if(NOT inc MATCHES "/")
      # A bare name: only a file beside the includer.
      if(NOT EXISTS ${ROOT}/${dir}/${inc})
        fail("${src}: include of ${inc}: write project includes from the repository root")
      endif()
      continue()
    endif()
    folder_of(${inc} to)
    if(to STREQUAL "")
      fail("${src}: include of ${inc}: folder not in the layer table")
      continue()
    endif()
    if(inc MATCHES "Private\\.h$")
      list(FIND SUITE_FOLDERS ${from} suite)
      if(NOT suite EQUAL -1)
        if(NOT own STREQUAL to)
          fail("${src}: includes private header ${inc}")
        endif()
      elseif(NOT from STREQUAL to)
        fail("${src}: includes private header ${inc}")
      endif()
    endif()
    if(NOT from STREQUAL to AND NOT LAYER_${to} LESS LAYER_${from})
      fail("${src}: layer ${from} includes ${inc} of layer ${to}")
    endif()
    get_filename_component(to_unit ${inc} NAME_WE)
    string(REGEX REPLACE "Private$" "" to_unit "${to_unit}")
    get_filename_component(to_dir ${inc} DIRECTORY)
    set(to_unit ${to_dir}/${to_unit})
    if(from STREQUAL "rtl" AND to STREQUAL "rtl" AND NOT from_rank EQUAL -1
       AND NOT to_unit STREQUAL unit)
      get_filename_component(name ${to_unit} NAME)
      list(FIND RTL_UNITS ${name} to_rank)
      if(to_rank GREATER from_rank)
        fail("${src}: includes ${inc}, which stands above it in rtl's unit order")
      endif()
    endif()
    if(NOT ringed EQUAL -1 AND to STREQUAL from AND to_dir STREQUAL dir
       AND NOT to_unit STREQUAL unit)
      list(APPEND EDGES_${unit} ${to_unit})
    endif()
  endforeach()
endforeach()

# Rings among the units of a folder: take away, again and again, every unit
# that includes no unit still left; what stays lies on a ring or leads into one.
list(REMOVE_DUPLICATES units)
set(left ${units})
set(changed ON)
while(changed)
  set(changed OFF)
  set(next "")
  foreach(u ${left})
    set(blocked OFF)
    foreach(v ${EDGES_${u}})
      list(FIND left ${v} at)
      if(NOT at EQUAL -1)
        set(blocked ON)
        break()
      endif()
    endforeach()
    if(blocked)
      list(APPEND next ${u})
    else()
      set(changed ON)
    endif()
  endforeach()
  set(left ${next})
endwhile()
foreach(u ${left})
  set(ring "")
  foreach(v ${EDGES_${u}})
    list(FIND left ${v} at)
    if(NOT at EQUAL -1)
      list(APPEND ring ${v})
    endif()
  endforeach()
  list(JOIN ring ", " ring)
  fail("${u}: unit in an include ring (through .h or .cpp) with ${ring}")
endforeach()

# ---------------------------------------------------------------------------
# Links. The folders' CMakeLists.txt are read as text: every library and
# program, whatever options a build turns on.
function(read_calls file out)
  file(READ ${ROOT}/${file} text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL
    "(renovo_add_library|renovo_add_tests|renovo_add_bench|renovo_add_fuzzer|target_link_libraries|add_library|add_executable)[ \t\r\n]*\\([^)]*\\)"
    calls "${text}")
  set(result "")
  foreach(call ${calls})
    string(REGEX REPLACE "[ \t\r\n]*\\(" ";" call "${call}")
    string(REGEX REPLACE "\\)$" "" call "${call}")
    string(REGEX REPLACE "[ \t\r\n]+" "," call "${call}")
    string(REGEX REPLACE ";," ";" call "${call}")
    string(REGEX REPLACE ",$" "" call "${call}")
    string(REPLACE ";" "|" call "${call}")
    list(APPEND result "${call}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Pass 1: which folder defines each target.
foreach(cml ${cmakelists})
  if(NOT cml MATCHES "/")
    continue()
  endif()
  folder_of(${cml} in)
  read_calls(${cml} calls)
  if(in STREQUAL "")
    if(calls)
      fail("${cml}: folder not in the layer table")
    endif()
    continue()
  endif()
  foreach(call ${calls})
    string(REPLACE "|" ";" call "${call}")
    string(REPLACE "," ";" call "${call}")
    list(GET call 0 command)
    list(GET call 1 name)
    if(command STREQUAL "renovo_add_library")
      set(TARGET_renovo_${name} ${in})
      set(TARGET_Renovo::${name} ${in})
    elseif(command STREQUAL "renovo_add_tests")
      set(TARGET_renovo_${name}_tests ${in})
    elseif(command STREQUAL "renovo_add_bench")
      set(TARGET_bench_${name} ${in})
    elseif(command STREQUAL "renovo_add_fuzzer")
      set(TARGET_fuzz_${name} ${in})
    elseif(command STREQUAL "add_library" OR command STREQUAL "add_executable")
      set(TARGET_${name} ${in})
    endif()
  endforeach()
endforeach()

# Pass 2: what each target links.
foreach(cml ${cmakelists})
  folder_of(${cml} in)
  if(in STREQUAL "")
    continue()
  endif()
  read_calls(${cml} calls)
  foreach(call ${calls})
    string(REPLACE "|" ";" call "${call}")
    string(REPLACE "," ";" call "${call}")
    list(GET call 0 command)
    list(GET call 1 name)
    list(SUBLIST call 2 -1 args)
    set(from ${in})
    set(items "")
    if(command MATCHES "^renovo_add_")
      set(take OFF)
      foreach(a ${args})
        if(a STREQUAL "DEPENDS" OR a STREQUAL "SYSTEM")
          set(take ON)
        elseif(a MATCHES "^[A-Z_]+$")
          set(take OFF)
        elseif(take)
          list(APPEND items ${a})
        endif()
      endforeach()
    elseif(command STREQUAL "target_link_libraries")
      if(DEFINED TARGET_${name})
        set(from ${TARGET_${name}})
      endif()
      set(items ${args})
      list(FILTER items EXCLUDE REGEX "^(PUBLIC|PRIVATE|INTERFACE)$")
    endif()
    list(FIND TEST_FOLDERS ${from} test)
    foreach(item ${items})
      if(item MATCHES "^\\$\\{")
        continue() # a variable of CMake's own (CMAKE_DL_LIBS)
      endif()
      list(FIND HELPER_TARGETS ${item} helper)
      if(NOT helper EQUAL -1)
        continue()
      endif()
      if(DEFINED TARGET_${item})
        set(to ${TARGET_${item}})
        if(NOT from STREQUAL to AND NOT LAYER_${to} LESS LAYER_${from})
          fail("${cml}: ${name} of layer ${from} links ${item} of layer ${to}")
        endif()
      elseif(item MATCHES "${TEST_ONLY_LIBRARY}")
        if(test EQUAL -1)
          fail("${cml}: ${name} links ${item}, which only test code may link")
        endif()
      elseif(NOT item MATCHES "${THIRD_PARTY_LIBRARY}")
        fail("${cml}: ${name} links ${item}, a library the tree does not define")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  # One fault a line, unwrapped, so that each can be found and read whole.
  list(REMOVE_DUPLICATES errors)
  list(JOIN errors "\n" text)
  message(NOTICE "${text}")
  list(LENGTH errors count)
  message(FATAL_ERROR "layering broken: ${count} faults above")
endif()
list(LENGTH sources count)
list(LENGTH cmakelists lists)
message(STATUS "layering: ${count} files and ${lists} CMakeLists.txt checked")
