# The golden helpers' own tests; pure functions, no process boundary.
add_executable(golden_tests ${CMAKE_CURRENT_LIST_DIR}/diff_test.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/locate_test.cpp)
target_link_libraries(golden_tests PRIVATE golden GTest::gtest_main)
gtest_discover_tests(golden_tests)
