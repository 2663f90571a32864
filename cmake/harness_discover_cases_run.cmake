# Lists the cases of a harness executable and writes the CTest file that registers one entry per
# case (see harness_discover_cases.cmake). Run as `cmake -D ARGS_FILE=<file> -P <this file>`
# after a build, or included by CTest with ARGS_FILE set.

if(NOT ARGS_FILE)
  message(FATAL_ERROR "harness_discover_cases_run.cmake needs -D ARGS_FILE=<file>")
endif()
include(${ARGS_FILE})

execute_process(
  COMMAND ${TEST_EXECUTOR} ${TEST_EXECUTABLE} --list ${TEST_EXTRA_ARGS}
  WORKING_DIRECTORY ${TEST_WORKING_DIR}
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR
    "Listing the cases of ${TEST_TARGET} failed (${result}):\n"
    "  ${TEST_EXECUTOR} ${TEST_EXECUTABLE} --list ${TEST_EXTRA_ARGS}\n${listing}${listing_errors}")
endif()

# One argument in a CTest file, whatever characters it holds.
function(bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(command_prefix "")
foreach(word IN LISTS TEST_EXECUTOR ITEMS ${TEST_EXECUTABLE})
  bracket(word "${word}")
  string(APPEND command_prefix " ${word}")
endforeach()
set(extra "")
foreach(word IN LISTS TEST_EXTRA_ARGS)
  bracket(word "${word}")
  string(APPEND extra " ${word}")
endforeach()
set(properties "")
foreach(word IN LISTS TEST_PROPERTIES)
  bracket(word "${word}")
  string(APPEND properties " ${word}")
endforeach()
bracket(working_dir "${TEST_WORKING_DIR}")
# A run that ran nothing: the case is gone (or was renamed) since the list was made. CTest reads
# these properties as lists of expressions, so "." stands for the ";" of the summary line.
bracket(nothing_ran "test result: [A-Za-z]+\\. 0 passed. 0 failed. 0 ignored. 0 measured.")
bracket(ignored "test result: [A-Za-z]+\\. 0 passed. 0 failed. 1 ignored.")

# The listing prints "<name>: test" or "<name>: benchmark" per case, then a count line. List
# separators in names would split CMake lists, so the lines are split by hand.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "# Generated from `${TEST_TARGET} --list`; do not edit.\n")
set(names "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(.+): (test|benchmark)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  bracket(test_name "${TEST_PREFIX}${name}${TEST_SUFFIX}")
  bracket(case_name "${name}")
  string(APPEND content
    "add_test(${test_name}${command_prefix} --exact ${case_name}${extra})\n"
    "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_dir}"
    " FAIL_REGULAR_EXPRESSION ${nothing_ran} SKIP_REGULAR_EXPRESSION ${ignored}${properties})\n")
  string(REPLACE ";" "\\;" name "${name}")
  list(APPEND names "${name}")
endforeach()
bracket(names "${names}")
string(APPEND content "set(${TEST_LIST} ${names})\n")

file(WRITE ${CTEST_FILE} "${content}")
