#pragma once
// The argument check the POSIX and Windows process tests share: a test child's "args" command
// writes back each argument it received, one line each.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support/lines.h"

namespace platform_test {

// Runs `child args <arguments...>` for each list: it must end with 0, write nothing on stderr and
// write `shown(argument)` for each argument. The child writes in text mode, which adds "\r" before
// each line break on Windows.
template <class Shown>
void expect_arguments_arrive(const std::string& child,
                             const std::vector<std::vector<std::string>>& argument_lists,
                             Shown shown) {
  for (const auto& arguments : argument_lists) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const platform::Finished finished =
        platform::run_captured(platform::Command{child, std::move(args), {}, std::nullopt});
    std::vector<std::string> expected;
    for (const std::string& argument : arguments) expected.push_back(shown(argument));
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(test_support::lines_dropping_cr(finished.out), expected);
    EXPECT_EQ(finished.err, "");
  }
}

}  // namespace platform_test
