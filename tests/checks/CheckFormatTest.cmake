# The formatting check itself: it passes a file laid out by .clang-format and
# fails each kind of misformatted copy of it. Run as:
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -P CheckFormatTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${ROOT}/rtl/ScopeExit.h good)

function(expect_check name text want)
  file(WRITE ${WORK}/${name} "${text}")
  execute_process(COMMAND ${ROOT}/scripts/check-format ${WORK}/${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(want STREQUAL "pass" AND NOT rc EQUAL 0)
    message(SEND_ERROR "${name}: the check failed a formatted file (${rc}):\n${out}")
  elseif(want STREQUAL "fail" AND NOT rc EQUAL 1)
    message(SEND_ERROR "${name}: the check did not fail a misformatted file (${rc}):\n${out}")
  endif()
endfunction()

expect_check(Formatted.h "${good}" pass)
# One kind of fault per copy: spacing, indentation, a line over 100 columns,
# include order.
string(REPLACE "namespace renovo {" "namespace  renovo {" bad "${good}")
expect_check(Spacing.h "${bad}" fail)
string(REGEX REPLACE "\n  ([A-Za-z])" "\n    \\1" bad "${good}")
expect_check(Indent.h "${bad}" fail)
string(REPLACE "namespace renovo {"
  "namespace renovo {\nint LongLine(int AAAAAAAAAAAAAAAAAAAA, int BBBBBBBBBBBBBBBBBBBB, int CCCCCCCCCCCCCCCCCCCC, int DDDDDDDDDDDDDDDDDDDD);"
  bad "${good}")
expect_check(LongLine.h "${bad}" fail)
expect_check(Includes.cpp "#include <vector>\n#include \"rtl/System.h\"\n\nint X;\n" fail)
