// The hint and the dashboard summary of a failed golden comparison.

#include "golden/failed_golden.h"

#include "golden/artifacts.h"
#include "golden/diff.h"
#include "golden/locate.h"
#include "harness/print.h"
#include "platform/platform.h"

namespace golden {

std::string rerun_command(const Settings& settings, std::string_view project_root) {
  if (settings.rerun) return *settings.rerun;
  if (settings.test_target) return "bazel run " + *settings.test_target + " --";
  // The root in the system's form too: on Windows the program's path has a drive, the root built
  // elsewhere may not.
  const std::string root(project_root);
  return shell_word(
      shown_path(run_site().executable, {root, platform::absolute_path(root).value_or("")}));
}

std::optional<std::string> artifacts_shown(const Settings& settings, std::string_view case_name) {
  if (!settings.artifacts) return std::nullopt;
  // Bazel keeps that folder under bazel-testlogs/<target>/test.outputs/, which `bazel test`
  // packs into outputs.zip there.
  if (settings.artifacts_undeclared) {
    return std::string(case_name) + "/ of the test's outputs (bazel-testlogs/, test.outputs/)";
  }
  return case_artifacts_dir(*settings.artifacts, std::string(case_name)) + "/";
}

std::string fix_hint(const Rerun& rerun) {
  const std::string again = rerun.command + " --exact " + shell_word(rerun.case_name);
  std::string hint = "hint: ";
  if (rerun.kept_in) {
    hint += "what the program printed is kept in " + *rerun.kept_in;
  } else {
    hint += "GOLDEN_LIVE_ARTIFACTS=<dir> " + again + " keeps what the program printed in <dir>/" +
            rerun.case_name + "/";
  }
  return hint + "; GOLDEN_LIVE_BLESS=1 " + again + " accepts it as the new golden\n";
}

std::string exit_code_diff(std::int32_t expected, std::int32_t received, std::string_view shown) {
  return unified_diff(std::to_string(expected) + "\n", std::to_string(received) + "\n", shown,
                      "received exit code");
}

std::string comparison_summary(const Settings& settings, std::string_view headline,
                               std::string_view diff, std::string_view hint) {
  std::string shown = std::string(diff) + std::string(hint);
  if (settings.diff) harness::print(shown);
  std::string text = std::string(headline) + "\n" + shown;
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace golden
