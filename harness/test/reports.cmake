# The machine-readable report formats and the colour terminal.
add_executable(harness_report_tests
  ${CMAKE_CURRENT_LIST_DIR}/json_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_report_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/junit_report_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/junit_wellformed_test.cpp)
target_include_directories(harness_report_tests PRIVATE ${PROJECT_SOURCE_DIR}/harness/src)
target_link_libraries(harness_report_tests PRIVATE harness GTest::gtest_main)
gtest_discover_tests(harness_report_tests)

add_executable(harness_terminal_tests
  ${CMAKE_CURRENT_LIST_DIR}/terminal_parameters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_parse_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_fuzz_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_sinks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_open_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_system_test.cpp)
target_include_directories(harness_terminal_tests PRIVATE ${PROJECT_SOURCE_DIR}/harness/src)
target_link_libraries(harness_terminal_tests PRIVATE harness GTest::gtest_main)
# The process tests run the fixture program as a child.
target_compile_definitions(harness_terminal_tests PRIVATE
  HARNESS_FIXTURE="$<TARGET_FILE:harness_fixture>")
add_dependencies(harness_terminal_tests harness_fixture)
# The comparison with tput runs a few thousand short processes.
gtest_discover_tests(harness_terminal_tests PROPERTIES TIMEOUT 600)
