# The Windows command-line, environment-block and UTF-16 helpers are pure functions: tested on
# every platform. The Windows layer itself is tested through real children on Windows only.
add_executable(win_helpers_tests win_command_line_test.cpp win_utf16_test.cpp)
target_include_directories(win_helpers_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(win_helpers_tests PRIVATE platform GTest::gtest_main)
gtest_discover_tests(win_helpers_tests)

if(WIN32)
  # A child with wide arguments, so that what arrives can be seen unit by unit.
  add_executable(win_test_child win_test_child.cpp)
  target_link_options(win_test_child PRIVATE -municode)

  add_executable(win_platform_tests win_platform_test.cpp)
  target_include_directories(win_platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(win_platform_tests PRIVATE platform GTest::gtest_main)
  target_compile_definitions(win_platform_tests PRIVATE
    WIN_TEST_CHILD="$<TARGET_FILE:win_test_child>")
  add_dependencies(win_platform_tests win_test_child)
  gtest_discover_tests(win_platform_tests)
endif()
