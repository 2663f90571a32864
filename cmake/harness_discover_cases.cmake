# harness_discover_cases(<target>
#                        [TEST_PREFIX <prefix>] [TEST_SUFFIX <suffix>]
#                        [WORKING_DIRECTORY <dir>] [EXTRA_ARGS <arg>...]
#                        [PROPERTIES <name> <value>...] [TEST_LIST <variable>]
#                        [DISCOVERY_TIMEOUT <seconds>] [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# Registers one CTest entry per case of a harness executable: the cases come from
# `<target> --list`, and each entry runs `<target> --exact <case> <EXTRA_ARGS>...`, named
# <prefix><case><suffix>. Cross builds list and run the cases through the target's
# CROSSCOMPILING_EMULATOR.
#
# POST_BUILD (the default, or HARNESS_DISCOVER_CASES_DISCOVERY_MODE) lists the cases right after
# each link of <target>; PRE_TEST lists them when CTest starts, if the program is newer than the
# list. An entry whose case is gone fails: a run that finds no case to run, or a case that is not
# run, counts as a failure, never as a pass on "0 passed". An ignored case is reported as skipped.
# TEST_LIST names a variable that, inside CTest, holds the names of the discovered cases.

set(_harness_discover_cases_script ${CMAKE_CURRENT_LIST_DIR}/harness_discover_cases_run.cmake)

function(harness_discover_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
                        "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "harness_discover_cases(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "harness_discover_cases: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_CASES)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(HARNESS_DISCOVER_CASES_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${HARNESS_DISCOVER_CASES_DISCOVERY_MODE})
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "harness_discover_cases(${target}): DISCOVERY_MODE is POST_BUILD or PRE_TEST")
  endif()

  # One set of files per call, so that a target may be discovered twice (other arguments).
  get_property(count TARGET ${target} PROPERTY HARNESS_DISCOVER_CASES_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY HARNESS_DISCOVER_CASES_COUNT ${count})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases_${count})
  set(args_file ${base}_args.cmake)
  set(tests_file ${base}_tests.cmake)
  set(include_file ${base}_include.cmake)

  # Everything the listing script needs, written once the generator knows the program's path.
  # Bracket arguments keep lists and quotes as they are.
  set(q_open "[==[")
  set(q_close "]==]")
  set(emulator "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>")
  if(NOT CMAKE_CROSSCOMPILING)
    set(emulator "")
  endif()
  string(CONCAT args
    "set(TEST_TARGET ${q_open}${target}${q_close})\n"
    "set(TEST_EXECUTABLE ${q_open}$<TARGET_FILE:${target}>${q_close})\n"
    "set(TEST_EXECUTOR ${q_open}${emulator}${q_close})\n"
    "set(TEST_WORKING_DIR ${q_open}${arg_WORKING_DIRECTORY}${q_close})\n"
    "set(TEST_EXTRA_ARGS ${q_open}${arg_EXTRA_ARGS}${q_close})\n"
    "set(TEST_PROPERTIES ${q_open}${arg_PROPERTIES}${q_close})\n"
    "set(TEST_PREFIX ${q_open}${arg_TEST_PREFIX}${q_close})\n"
    "set(TEST_SUFFIX ${q_open}${arg_TEST_SUFFIX}${q_close})\n"
    "set(TEST_LIST ${q_open}${arg_TEST_LIST}${q_close})\n"
    "set(TEST_DISCOVERY_TIMEOUT ${q_open}${arg_DISCOVERY_TIMEOUT}${q_close})\n"
    "set(CTEST_FILE ${q_open}${tests_file}${q_close})\n")
  file(GENERATE OUTPUT ${args_file} CONTENT "${args}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(
      TARGET ${target} POST_BUILD
      BYPRODUCTS ${tests_file}
      COMMAND ${CMAKE_COMMAND} -D ARGS_FILE=${args_file} -P ${_harness_discover_cases_script}
      VERBATIM)
    file(WRITE ${include_file}
      "if(EXISTS \"${tests_file}\")\n"
      "  include(\"${tests_file}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
  else()
    # CTest reads this file before it runs anything: list again when the program has changed.
    string(CONCAT pre_test
      "if(NOT EXISTS \"${tests_file}\" OR\n"
      "   \"$<TARGET_FILE:${target}>\" IS_NEWER_THAN \"${tests_file}\")\n"
      "  set(ARGS_FILE \"${args_file}\")\n"
      "  include(\"${_harness_discover_cases_script}\")\n"
      "endif()\n"
      "include(\"${tests_file}\")\n")
    file(GENERATE OUTPUT ${include_file} CONTENT "${pre_test}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
