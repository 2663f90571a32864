# Checks the CTest entries harness_discover_cases() wrote for a program, with the real ctest:
# - there is one entry per case `--list` prints, named <prefix><case>;
# - an entry runs its case and passes;
# - an entry whose case is gone (a copy of that entry renamed to a case the program lacks) fails.
# The entries are run from a scratch directory whose CTestTestfile.cmake includes them, so the
# build tree's own CTest logs are left alone.
#
#   cmake -D CTEST=<ctest> -D CASES_FILE=<..._tests.cmake> -D PREFIX=<prefix>
#         -D LISTER=<emulator|program, "|"-separated> -D SCRATCH=<dir> -P <this>
# The sample is the first case listed.

foreach(var IN ITEMS CTEST CASES_FILE PREFIX LISTER SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "harness_discover_cases_test.cmake needs -D ${var}=...")
  endif()
endforeach()
string(REPLACE "|" ";" LISTER "${LISTER}")

execute_process(COMMAND ${LISTER} --list OUTPUT_VARIABLE listing RESULT_VARIABLE result
                INPUT_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${LISTER} --list failed (${result})")
endif()
string(REGEX MATCHALL "[^\n]+: (test|benchmark)\n" listed "${listing}")
list(LENGTH listed case_count)
if(case_count EQUAL 0)
  message(FATAL_ERROR "${LISTER} --list printed no case:\n${listing}")
endif()
list(GET listed 0 SAMPLE)
string(REGEX REPLACE ": (test|benchmark)\n$" "" SAMPLE "${SAMPLE}")

# The stale entry: the sample's entry, renamed to a case that does not exist.
file(STRINGS ${CASES_FILE} sample_lines REGEX "\\[==\\[(${PREFIX})?${SAMPLE}\\]==\\]")
list(LENGTH sample_lines sample_line_count)
if(NOT sample_line_count EQUAL 2)
  message(FATAL_ERROR "expected an add_test and a set_tests_properties line for ${SAMPLE} in "
                      "${CASES_FILE}, found ${sample_line_count}")
endif()
set(stale "")
foreach(line IN LISTS sample_lines)
  string(REPLACE "${SAMPLE}]==]" "no_such_case_anywhere]==]" line "${line}")
  string(APPEND stale "${line}\n")
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/CTestTestfile.cmake "include(\"${CASES_FILE}\")\n${stale}")

# 1. One entry per listed case, plus the stale one.
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${SCRATCH} OUTPUT_VARIABLE shown
                RESULT_VARIABLE result)
math(EXPR expected_total "${case_count} + 1")
if(NOT result EQUAL 0 OR NOT shown MATCHES "Total Tests: ${expected_total}\n")
  message(FATAL_ERROR "ctest -N: expected ${expected_total} entries (${case_count} cases and "
                      "the stale one):\n${shown}")
endif()
foreach(entry IN LISTS listed)
  string(REGEX REPLACE ": (test|benchmark)\n$" "" name "${entry}")
  string(FIND "${shown}" ": ${PREFIX}${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "ctest -N lists no entry ${PREFIX}${name}:\n${shown}")
  endif()
endforeach()

# 2. and 3. The sample passes, the stale entry fails, and ctest says so.
execute_process(COMMAND ${CTEST} -R "^${PREFIX}(${SAMPLE}|no_such_case_anywhere)$"
                WORKING_DIRECTORY ${SCRATCH} OUTPUT_VARIABLE ran ERROR_VARIABLE ran_errors
                RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "ctest passed although an entry names no case:\n${ran}${ran_errors}")
endif()
if(NOT ran MATCHES "${PREFIX}${SAMPLE} [.]+ +Passed")
  message(FATAL_ERROR "the entry ${PREFIX}${SAMPLE} did not pass:\n${ran}")
endif()
if(NOT ran MATCHES "${PREFIX}no_such_case_anywhere [.]+\\*+Failed")
  message(FATAL_ERROR "the stale entry did not fail:\n${ran}")
endif()
if(NOT ran MATCHES "50% tests passed, 1 tests failed out of 2")
  message(FATAL_ERROR "expected exactly 2 entries run, 1 failed:\n${ran}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "${case_count} cases, ${case_count} entries; ${SAMPLE} passed, a stale entry failed")
