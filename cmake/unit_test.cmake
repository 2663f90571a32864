# add_unit_test(<name> SOURCES <file>...
#               [LIBRARIES <target>...] [INCLUDES <dir>...] [DEFINITIONS <name=value>...]
#               [DEPENDS <target>...] [DISCOVER <gtest_discover_tests option>...])
#
# One GoogleTest program of the project: built with build_flags, linked with gtest_main, the shared
# test helpers (test_support) and LIBRARIES, given private include directories and definitions,
# built after DEPENDS (programs the tests start), and its tests registered with CTest (DISCOVER is
# passed to gtest_discover_tests).
function(add_unit_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "" "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS;DEPENDS;DISCOVER")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_unit_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_unit_test(${name}): SOURCES is required")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE build_flags test_support ${arg_LIBRARIES} GTest::gtest_main)
  if(arg_INCLUDES)
    target_include_directories(${name} PRIVATE ${arg_INCLUDES})
  endif()
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  gtest_discover_tests(${name} ${arg_DISCOVER})
endfunction()
