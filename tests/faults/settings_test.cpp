// Every setting golden_live reads, through the real process boundary: a value that is not valid
// text ends the run with a line naming the variable, or counts as unset, as the variable's row
// says.

#include "golden/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "suite_runner.h"

namespace suite_test {
namespace {

// Invalid UTF-8: a lone continuation byte and a byte that never occurs.
constexpr const char* kNotText = "\x80\xff";

TEST(SettingsNotText, EndsTheRunOrCountsAsUnsetAsTheRowSays) {
#ifdef _WIN32
  GTEST_SKIP() << "a value that is not valid Unicode cannot be passed on from UTF-8 here";
#endif
  for (const harness::SettingRow& row : golden::all_settings()) {
    const std::string name(row.name);
    SCOPED_TRACE(name);
    const SuiteRun run =
        run_suite({.args = {"--exact", "golden_list_empty"}, .env = {{name, kNotText}}});
    if (row.not_text == harness::NotTextRule::error) {
      EXPECT_EQ(run.status, 101);
      EXPECT_EQ(run.err, "error: " + name + " is set but its value is not valid text\n");
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_NE(run.out.find("test result: ok. 1 passed; 0 failed"), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
}  // namespace suite_test
