# Writes a header with the position of every parameterless void function defined at the start of
# a line in SOURCE: the line of its name and the column of the name's first character, both
# counted from 1. The suite's case table reads its positions from there, so they follow the
# source whenever it changes.
#
# Usage: cmake -DSOURCE=<file> -DOUTPUT=<header> -P case_positions.cmake

if(NOT DEFINED SOURCE OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "case_positions.cmake needs -DSOURCE=<file> and -DOUTPUT=<header>")
endif()

file(READ "${SOURCE}" content)
# Characters that carry meaning inside a CMake list would break the split into lines; only line
# structure and function names matter here, so they are neutralised first.
string(REPLACE "\\" "/" content "${content}")
string(REPLACE ";" "," content "${content}")
string(REPLACE "[" "(" content "${content}")
string(REPLACE "]" ")" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

set(prefix "void ")
string(LENGTH "${prefix}" prefix_length)
math(EXPR name_col "${prefix_length} + 1")

set(entries "")
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^void ([a-z_][a-z0-9_]*)\\(\\) {")
    string(APPEND entries
           "inline constexpr Position ${CMAKE_MATCH_1}{${line_number}, ${name_col}};\n")
  endif()
endforeach()

set(header "// Generated at build time from the suite's source; do not edit.\n")
string(APPEND header "#pragma once\n\n#include <cstdint>\n\nnamespace case_positions {\n\n")
string(APPEND header "struct Position {\n  std::uint64_t line;\n  std::uint64_t col;\n};\n\n")
string(APPEND header "${entries}\n}  // namespace case_positions\n")

file(WRITE "${OUTPUT}" "${header}")
