# The layering check itself: it passes a small sound tree and fails each copy
# of it that adds one kind of fault, with a message naming the fault. Run as:
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -P CheckLayeringTest.cmake
file(REMOVE_RECURSE ${WORK})

# The sound tree: path, then content; "|" stands for a line break.
set(GOOD
  "platform/CMakeLists.txt" "renovo_add_library(platform SOURCES P.cpp SYSTEM PkgConfig::ICU)"
  "platform/P.h" "#pragma once"
  "platform/P.cpp" "#include \"platform/P.h\"||#include <unicode/ucnv.h>|#include <vector>"
  "rtl/CMakeLists.txt" "renovo_add_library(rtl|  SOURCES System.cpp SysUtils.cpp|  DEPENDS Renovo::platform)"
  "rtl/System.h" "#include \"platform/P.h\""
  "rtl/System.cpp" "#include \"rtl/System.h\""
  "rtl/SysUtils.h" "#include \"rtl/System.h\""
  "rtl/SysUtils.cpp" "#include \"rtl/SysUtils.h\""
  "rtl/DB.h" "#include \"rtl/SysUtils.h\""
  "rtl/DB.cpp" "#include \"rtl/DB.h\""
  "rtl/Fields.h" "#include \"rtl/DB.h\""
  "rtl/Fields.cpp" "#include \"rtl/Fields.h\"|#include \"rtl/DB.h\""
  "core/CMakeLists.txt" "renovo_add_library(core SOURCES C.cpp DEPENDS Renovo::rtl)|target_link_libraries(renovo_core PRIVATE ZLIB::ZLIB)"
  "core/C.h" "#include \"rtl/SysUtils.h\""
  "core/CPrivate.h" "#include \"core/C.h\""
  "core/C.cpp" "#include \"core/C.h\"|#include \"core/CPrivate.h\"||#include <zlib.h>"
  "access/CMakeLists.txt" "renovo_add_library(access SOURCES A.cpp DEPENDS Renovo::core)"
  "access/A.h" "#include \"core/C.h\""
  "access/A.cpp" "#include \"access/A.h\""
  "oracle/client/CMakeLists.txt" "renovo_add_library(oracle_client SOURCES O.cpp DEPENDS Renovo::access)"
  "oracle/client/O.cpp" "#include \"access/A.h\""
  "oracle/direct/D.cpp" "#include \"oracle/client/O.h\""
  "testing/CMakeLists.txt" "renovo_add_library(testing SOURCES T.cpp DEPENDS Renovo::rtl GTest::gtest)|add_library(testing_main STATIC Main.cpp)"
  "testing/T.cpp" "#include \"rtl/System.h\"||#include <gtest/gtest.h>|#include <sqlite3.h>"
  "tests/core/CMakeLists.txt" "renovo_add_tests(core SOURCES CTest.cpp DEPENDS Renovo::core OpenSSL::Crypto)"
  "tests/core/CTest.cpp" "#include \"core/CPrivate.h\"|#include \"testing/T.h\"||#include <openssl/evp.h>"
  "bench/CMakeLists.txt" "renovo_add_bench(C SOURCES Ratio.cpp CBench.cpp DEPENDS Renovo::core ZLIB::ZLIB)"
  "bench/Ratio.h" "#pragma once"
  "bench/Ratio.cpp" "#include \"Ratio.h\"|#include BENCH_INIT_HEADER"
  "docs/Notes.md" "#include \"../anything.inc\""
  "build/rtl/Generated.inc" "#include \"../agent/X.h\""
)

function(write_tree dir)
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} path)
    list(GET pairs ${j} text)
    string(REPLACE "|" "\n" text "${text}")
    file(WRITE ${dir}/${path} "${text}\n")
  endforeach()
endfunction()

function(run_check dir out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${dir} -P ${ROOT}/cmake/CheckLayering.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

write_tree(${WORK}/good ${GOOD})
run_check(${WORK}/good rc text)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the sound tree fails the check:\n${text}")
endif()

# bad(<case> <expected words> <path> <content> [<path> <content>...]): the sound
# tree with the files given added or replaced must fail with the words.
function(bad name expected)
  write_tree(${WORK}/${name} ${GOOD} ${ARGN})
  run_check(${WORK}/${name} rc text)
  string(FIND "${text}" "${expected}" at)
  if(rc EQUAL 0)
    message(SEND_ERROR "${name}: the check passed a bad tree")
  elseif(at EQUAL -1)
    message(SEND_ERROR "${name}: the check failed without \"${expected}\":\n${text}")
  endif()
endfunction()

# Includes
bad(upward "core/Up.cpp: layer core includes access/A.h of layer access"
  "core/Up.cpp" "#include \"access/A.h\"")
bad(beside "net/N.cpp: layer net includes typemap/T.h of layer typemap"
  "net/N.cpp" "#include \"typemap/T.h\"")
bad(direct_in_client "oracle/client/O.h: layer oracle/client includes oracle/direct/D.h"
  "oracle/client/O.h" "#include \"oracle/direct/D.h\"")
bad(dotdot "rtl/Dot.cpp: include of ../core/C.h: write project includes from the repository root"
  "rtl/Dot.cpp" "#include \"../core/C.h\"")
bad(dotdot_inside "rtl/Dot.cpp: include of rtl/../core/C.h"
  "rtl/Dot.cpp" "#include \"rtl/../core/C.h\"")
bad(absolute "rtl/Abs.cpp: include of /usr/include/core/C.h"
  "rtl/Abs.cpp" "#include \"/usr/include/core/C.h\"")
bad(bare_elsewhere "rtl/Bare.cpp: include of C.h"
  "rtl/Bare.cpp" "#include \"C.h\"")
bad(angle "rtl/Angle.cpp: project header <platform/P.h> in angle brackets"
  "rtl/Angle.cpp" "#include <platform/P.h>")
bad(angle_upward "rtl/Angle.h: project header <access/A.h> in angle brackets"
  "rtl/Angle.h" "#  include <access/A.h>")
bad(macro "rtl/Macro.cpp: include through a macro"
  "rtl/Macro.cpp" "#include SOME_HEADER")
bad(inc_file "core/Table.inc: only .h and .cpp files hold C++ code"
  "core/Table.inc" "#include \"access/A.h\"")
bad(inc_file_upward "core/Table.inc: layer core includes access/A.h"
  "core/Table.inc" "#include \"access/A.h\"")
bad(hpp_file "rtl/Util.hpp: only .h and .cpp"
  "rtl/Util.hpp" "#pragma once")
bad(unknown_folder "widgets/W.cpp: folder not in the layer table"
  "widgets/W.cpp" "#include \"rtl/System.h\"")
bad(unknown_oracle_folder "oracle/thick/K.cpp: folder not in the layer table"
  "oracle/thick/K.cpp" "#include \"oracle/client/O.h\"")
bad(include_unknown_folder "rtl/U.cpp: include of widgets/W.h: folder not in the layer table"
  "rtl/U.cpp" "#include \"widgets/W.h\"")
bad(root_file "Root.cpp: C++ file outside the folders"
  "Root.cpp" "int X;")
bad(private "access/P.cpp: includes private header core/CPrivate.h"
  "access/P.cpp" "#include \"core/CPrivate.h\"")
bad(suite_private "tests/rtl/RTest.cpp: includes private header core/CPrivate.h"
  "tests/rtl/RTest.cpp" "#include \"core/CPrivate.h\"")
bad(third_party_in_header "core/Z.h: third-party header <zlib.h> in a header"
  "core/Z.h" "#include <zlib.h>")
bad(icu_in_header "platform/Q.h: third-party header <unicode/ucnv.h> in a header"
  "platform/Q.h" "#include <unicode/ucnv.h>")
bad(openssl_in_product "core/S.cpp: <openssl/evp.h> is for test code only"
  "core/S.cpp" "#include <openssl/evp.h>")
bad(sqlite_in_product "agent/S.cpp: <sqlite3.h> is for test code only"
  "agent/S.cpp" "#include <sqlite3.h>")

# Units
bad(rtl_upward "rtl/System.cpp: includes rtl/SysUtils.h, which stands above it in rtl's unit order"
  "rtl/System.cpp" "#include \"rtl/System.h\"|#include \"rtl/SysUtils.h\"")
bad(rtl_unknown_unit "rtl/Widget.h: rtl unit Widget is not in rtl's unit order"
  "rtl/Widget.h" "#include \"rtl/System.h\"")
bad(rtl_dataset_fields "rtl/DB.cpp: includes rtl/Fields.h, which stands above it in rtl's unit order"
  "rtl/DB.cpp" "#include \"rtl/DB.h\"|#include \"rtl/Fields.h\"")
bad(rtl_dataset_upward "rtl/DB.cpp: includes rtl/Params.h, which stands above it in rtl's unit order"
  "rtl/DB.cpp" "#include \"rtl/DB.h\"|#include \"rtl/Params.h\"")
bad(ring "core/B: unit in an include ring (through .h or .cpp) with core/C"
  "core/B.h" "#include \"core/C.h\""
  "core/B.cpp" "#include \"core/B.h\""
  "core/C.cpp" "#include \"core/C.h\"|#include \"core/B.h\"")

# Links
bad(depends_upward "core/CMakeLists.txt: core of layer core links Renovo::access of layer access"
  "core/CMakeLists.txt" "renovo_add_library(core SOURCES C.cpp DEPENDS Renovo::rtl Renovo::access)")
bad(depends_beside "access/CMakeLists.txt: access of layer access links Renovo::oracle_client"
  "access/CMakeLists.txt" "renovo_add_library(access|  SOURCES A.cpp|  DEPENDS|    Renovo::core|    Renovo::oracle_client)")
bad(link_upward "rtl/CMakeLists.txt: renovo_rtl of layer rtl links renovo_core of layer core"
  "rtl/CMakeLists.txt" "renovo_add_library(rtl SOURCES System.cpp DEPENDS Renovo::platform)|target_link_libraries(renovo_rtl PUBLIC renovo_core)")
bad(test_links_test_lib_into_product "core/CMakeLists.txt: core links GTest::gtest, which only test code may link"
  "core/CMakeLists.txt" "renovo_add_library(core SOURCES C.cpp DEPENDS Renovo::rtl GTest::gtest)")
bad(openssl_link "core/CMakeLists.txt: renovo_core links OpenSSL::Crypto, which only test code may link"
  "core/CMakeLists.txt" "renovo_add_library(core SOURCES C.cpp DEPENDS Renovo::rtl)|target_link_libraries(renovo_core PRIVATE OpenSSL::Crypto)")
bad(unknown_library "access/CMakeLists.txt: access links Renovo::widgets, a library the tree does not define"
  "access/CMakeLists.txt" "renovo_add_library(access SOURCES A.cpp DEPENDS Renovo::core Renovo::widgets)")
bad(library_in_unknown_folder "widgets/CMakeLists.txt: folder not in the layer table"
  "widgets/CMakeLists.txt" "renovo_add_library(widgets SOURCES W.cpp DEPENDS Renovo::rtl)")
bad(program_links_upward "rtl/CMakeLists.txt: tool of layer rtl links Renovo::access"
  "rtl/CMakeLists.txt" "renovo_add_library(rtl SOURCES System.cpp DEPENDS Renovo::platform)|add_executable(tool Tool.cpp)|target_link_libraries(tool PRIVATE Renovo::access)")
