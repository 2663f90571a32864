// The suite's table of settings, and reading it.

#include "golden/settings.h"

#include <array>

#include "golden/locate.h"
#include "platform/platform.h"
#include "text/text.h"

namespace golden {
namespace {

using harness::NotTextRule;
using harness::SettingRow;

// clang-format off
constexpr std::array<SettingRow, 11> kSuiteSettings{{
  {kKeldaBinaryVar, "a path (relative: to the working directory)", "the program under test (default, and when not valid text: the stand-in built beside golden_live); read afresh on every use", "suite", NotTextRule::absent},
  {kDiffVar, "`1`", "a failed golden stdout comparison also prints a unified line diff", "golden workflow", NotTextRule::error},
  {kArtifactsVar, "a directory", "failed cases leave their artifacts in `<dir>/<case>/`", "golden workflow", NotTextRule::error},
  {kArtifactsMaxVar, "a number of bytes (decimal digits, no suffix)", "what one failed case's artifacts may hold (default 1 GiB); what would pass it is left out and listed in `<dir>/<case>/left_out.txt`", "golden workflow", NotTextRule::error},
  {kUndeclaredOutputsVar, "a directory", "as `GOLDEN_LIVE_ARTIFACTS` when that is unset (Bazel)", "golden workflow", NotTextRule::error},
  {kBlessVar, "`1`", "rewrite the golden files from what the program produced", "golden workflow", NotTextRule::error},
  {kCiVar, "any; `force`", "refuses `GOLDEN_LIVE_BLESS`, unless it is `force`", "suite", NotTextRule::error},
  {kTestTmpdirVar, "a directory", "sandbox homes are made there instead of in the system's temporary directory", "suite", NotTextRule::error},
  {kTestSrcdirVar, "a directory", "Bazel's runfiles tree: the golden files and the stand-in are taken from there", "golden workflow", NotTextRule::error},
  {kTestWorkspaceVar, "a name", "the workspace's name in the runfiles tree", "golden workflow", NotTextRule::error},
  {kCasesVar, "a directory (relative: to the working directory)", "`golden_cases` runs the case files in it instead of those in `tests/cases/`", "golden_cases", NotTextRule::error},
}};
// clang-format on

// GOLDEN_LIVE_ARTIFACTS_MAX: decimal digits only, no sign or suffix.
base::Result<std::uint64_t, std::string> artifacts_max(const harness::EnvSnapshot& env) {
  const std::optional<std::string> value = env(kArtifactsMaxVar);
  if (!value || value->empty()) return kDefaultArtifactsMax;
  const auto bytes = text::parse_u64(*value);  // which would also take a leading "+"
  if (!bytes || value->front() < '0' || value->front() > '9') {
    return base::fail(std::string(kArtifactsMaxVar) + " is `" + *value +
                      "`, should be a number of bytes (decimal digits, no suffix).");
  }
  return *bytes;
}

}  // namespace

std::span<const SettingRow> suite_settings() {
  return kSuiteSettings;
}

std::vector<SettingRow> all_settings() {
  const std::span<const SettingRow> harness_rows = harness::harness_settings();
  std::vector<SettingRow> rows(harness_rows.begin(), harness_rows.end());
  rows.insert(rows.end(), kSuiteSettings.begin(), kSuiteSettings.end());
  return rows;
}

base::Result<Settings, std::string> read_settings(const harness::EnvLookup& lookup) {
  const auto read = harness::read_environment(kSuiteSettings, lookup);
  if (!read) return base::fail(read.error());
  const harness::EnvSnapshot& env = *read;
  const auto non_empty = [&env](const char* name) {
    std::optional<std::string> value = env(name);
    return value && !value->empty() ? value : std::nullopt;
  };
  std::optional<std::string> artifacts = non_empty(kArtifactsVar);
  if (!artifacts) artifacts = non_empty(kUndeclaredOutputsVar);
  const auto max = artifacts_max(env);
  if (!max) return base::fail(max.error());
  return Settings{.diff = env(kDiffVar) == "1",
                  .bless = env(kBlessVar) == "1",
                  .artifacts = std::move(artifacts),
                  .artifacts_max = *max,
                  .ci = env(kCiVar),
                  .test_tmpdir = env(kTestTmpdirVar),
                  .test_srcdir = env(kTestSrcdirVar),
                  .test_workspace = env(kTestWorkspaceVar),
                  .cases = non_empty(kCasesVar)};
}

const base::Result<Settings, std::string>& process_settings() {
  // The environment does not change during a run; it is read once, on first use.
  static const base::Result<Settings, std::string> read = read_settings(platform::read_env);
  return read;
}

const Settings& settings() {
  return process_settings().value();
}

std::optional<std::string> kelda_binary_setting() {
  return platform::env_var(kKeldaBinaryVar);
}

RunSite this_run_site() {
  return {.test_srcdir = settings().test_srcdir,
          .test_workspace = settings().test_workspace,
          .executable = platform::executable_path()};
}

}  // namespace golden
