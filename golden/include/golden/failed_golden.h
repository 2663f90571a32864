#pragma once
// What a failed comparison with a golden file tells people: the hint that ends its diff, saying
// how to look further and how to accept the change, and the summary a dashboard shows for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "golden/settings.h"

namespace golden {

// How the hint names the way to run a failed case again.
struct Rerun {
  std::string command;    // runs the suite again, typed from the project root ("scripts/run.sh")
  std::string case_name;  // given to --exact
  // Where this run left the case's artifacts, as people find them; unset: nowhere.
  std::optional<std::string> kept_in{};
};

// The command that runs the suite again from the project root: GOLDEN_LIVE_RERUN; else, under
// `bazel test`, `bazel run <TEST_TARGET> --`; else this program's path relative to
// `project_root` (the root where the suite was built).
std::string rerun_command(const Settings& settings, std::string_view project_root);

// Where a failed case's artifacts are, as people find them: "<dir>/<case>/", or that folder of
// the test's outputs when Bazel's outputs folder holds them; nullopt without artifacts.
std::optional<std::string> artifacts_shown(const Settings& settings, std::string_view case_name);

// One line, with its line feed: the artifacts setting (or where they already are) to look
// further, and the bless command that accepts what the program printed.
std::string fix_hint(const Rerun& rerun);

// The diff of a received exit code against the one its golden file (`shown`) holds.
std::string exit_code_diff(std::int32_t expected, std::int32_t received, std::string_view shown);

// What a dashboard shows for a failed comparison: `headline`, then the diff and the hint. With
// GOLDEN_LIVE_DIFF=1 the diff and the hint also go into the case's output, before its failure
// report.
std::string comparison_summary(const Settings& settings, std::string_view headline,
                               std::string_view diff, std::string_view hint);

}  // namespace golden
