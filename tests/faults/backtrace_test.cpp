// With HARNESS_BACKTRACE=1, a failing case's report carries a backtrace that names the case
// function where the failing check was called.

#include <gtest/gtest.h>

#include <string>

#include "suite_runner.h"

namespace suite_test {
namespace {

TEST(Backtrace, FailureReportNamesTheCaseFunction) {
  const SuiteRun run =
      run_suite({.args = {"--exact", "golden_list_empty"},
                 .env = {{"HARNESS_BACKTRACE", "1"}, {"FAKE_KELDA_FAULT", "list.exit_wrong"}}});
  EXPECT_EQ(run.status, 101) << run.out << run.err;
  const std::size_t trace = run.out.find("\nstack backtrace:\n");
  ASSERT_NE(trace, std::string::npos) << run.out;
#ifdef _WIN32
  // DbgHelp under wine names no function of a build without DWARF 4 information: the frames
  // show module and offset.
  EXPECT_NE(run.out.find(": golden_live.exe+0x", trace), std::string::npos) << run.out;
#else
  if (SUITE_TEST_BACKTRACE_NAMES) {
    // Its own frame, or, where an optimised build inlined it into the case table's wrapper and
    // no debug information tells so, the wrapper's frame, named after it.
    EXPECT_NE(run.out.find("(anonymous namespace)::golden_list_empty", trace), std::string::npos)
        << run.out;
  } else {
    // A build without libdw: the frames show addresses in the suite's program.
    EXPECT_NE(run.out.find(": 0x", trace), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" (golden_live+0x", trace), std::string::npos) << run.out;
  }
#endif
}

}  // namespace
}  // namespace suite_test
