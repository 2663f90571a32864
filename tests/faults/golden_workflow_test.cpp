// The golden workflow through the real process boundary: the diff of a failed golden, the
// artifacts a failed case leaves, and bless mode.

#include <gtest/gtest.h>

#include <string>

#include "suite_runner.h"

namespace suite_test {
namespace {

// The fake puts the hint line on stdout with CR LF: the golden stdout of golden_list_empty
// (empty) no longer matches.
const Launch kStdoutMismatch{.args = {"--exact", "golden_list_empty", "--test-threads", "1"},
                             .env = {{"FAKE_KELDA_FAULT", "list.hint_on_stdout_crlf"}}};

Launch with_env(Launch launch, std::string name, std::string value) {
  launch.env.emplace_back(std::move(name), std::move(value));
  return launch;
}

// The report without its one timing figure ("finished in 0.05s").
std::string without_time(std::string out) {
  const std::size_t at = out.rfind("finished in ");
  if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
  return out;
}

TEST(GoldenDiff, AFailedGoldenShowsADiffNamingTheFileOnlyWhenAskedFor) {
  const SuiteRun plain = run_suite(kStdoutMismatch);
  const SuiteRun with_diff = run_suite(with_env(kStdoutMismatch, "GOLDEN_LIVE_DIFF", "1"));
  EXPECT_EQ(plain.status, 101);
  EXPECT_EQ(with_diff.status, 101);
  const std::string diff =
      "--- tests/golden/live/list_empty.stdout\n"
      "+++ received stdout\n"
      "@@ -0,0 +1 @@\n"
      "+No online live agents. Pass --all to include offline.\\r\n";
  // The diff opens the case's captured output, before the failure report; nothing else moves.
  const std::string block = "---- golden_list_empty stdout ----\n";
  const std::size_t at = with_diff.out.find(block + diff + "\nthread 'golden_list_empty'");
  ASSERT_NE(at, std::string::npos) << with_diff.out;
  std::string expected_plain = with_diff.out;
  expected_plain.erase(at + block.size(), diff.size());
  EXPECT_EQ(without_time(plain.out), without_time(expected_plain));
  EXPECT_EQ(plain.out.find("+++ received stdout"), std::string::npos);
}

}  // namespace
}  // namespace suite_test
