# Execution: drivers, dispatch, capture, outcomes, result log and the console reports. The fixture
# hands small case tables to the harness; the tests run it as a child and read what it printed.
add_executable(harness_fixture ${CMAKE_CURRENT_LIST_DIR}/harness_fixture.cpp)
target_include_directories(harness_fixture PRIVATE ${PROJECT_SOURCE_DIR}/harness/src)
target_link_libraries(harness_fixture PRIVATE harness)

add_executable(harness_run_tests
  ${CMAKE_CURRENT_LIST_DIR}/run_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outcome_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/result_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_test.cpp)
target_include_directories(harness_run_tests PRIVATE ${PROJECT_SOURCE_DIR}/harness/src)
target_link_libraries(harness_run_tests PRIVATE harness GTest::gtest_main)
target_compile_definitions(harness_run_tests PRIVATE
  HARNESS_FIXTURE="$<TARGET_FILE:harness_fixture>")
add_dependencies(harness_run_tests harness_fixture)
gtest_discover_tests(harness_run_tests TEST_PREFIX "harness_run." DISCOVERY_TIMEOUT 30)
