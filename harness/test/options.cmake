# The command line, help, environment settings, selection and shuffle order.
add_executable(harness_options_tests
  ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_test.cpp)
target_include_directories(harness_options_tests PRIVATE ${PROJECT_SOURCE_DIR}/harness/src)
target_link_libraries(harness_options_tests PRIVATE harness GTest::gtest_main)
gtest_discover_tests(harness_options_tests)
