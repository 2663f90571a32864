// The suite's table of settings, and reading it.

#include "golden/settings.h"

#include <array>
#include <span>

#include "golden/locate.h"
#include "platform/platform.h"
#include "text/text.h"

namespace golden {
namespace {

using harness::NotTextRule;
using harness::SettingRow;

// clang-format off
constexpr std::array<SettingRow, 16> kSuiteSettings{{
  {kKeldaBinaryVar, "a path (relative: to the working directory)", "the program under test (default, and when not valid text: the stand-in built beside golden_live); read afresh on every use", "suite", NotTextRule::absent},
  {kDiffVar, "`1`", "a failed golden comparison also prints a unified line diff, ended by a hint: how to keep the artifacts and how to bless", "golden workflow", NotTextRule::error},
  {kArtifactsVar, "a directory", "failed cases leave their artifacts in `<dir>/<case>/`", "golden workflow", NotTextRule::error},
  {kArtifactsMaxVar, "a number of bytes (decimal digits, no suffix)", "what one failed case's artifacts may hold (default 1 GiB); what would pass it is left out and listed in `<dir>/<case>/left_out.txt`", "golden workflow", NotTextRule::error},
  {kUndeclaredOutputsVar, "a directory", "as `GOLDEN_LIVE_ARTIFACTS` when that is unset (Bazel)", "golden workflow", NotTextRule::error},
  {kBlessVar, "`1`", "rewrite the golden files from what the program produced", "golden workflow", NotTextRule::error},
  {kBuildWorkspaceVar, "a directory (set by `bazel run`)", "bless writes the golden files of that workspace, never the runfiles tree; under Bazel without it (`bazel test`) bless is refused", "golden workflow", NotTextRule::error},
  {kTestTargetVar, "a label (set by `bazel test`)", "the target that hints and the bless refusal name for `bazel run`", "golden workflow", NotTextRule::error},
  {kRerunVar, "a command", "how the hint of a failed golden says to run the suite again from the project root (`scripts/run.sh` sets it; default: the program's path)", "golden workflow", NotTextRule::error},
  {kTimeoutVar, "a number of seconds (`30`, `0.5`)", "a run of the program under test that takes longer is ended with everything it started, and its case fails with what it printed so far", "suite", NotTextRule::error},
  {kOrphansVar, "`1`", "a run of the whole table also fails for each golden file that no case read", "golden workflow", NotTextRule::error},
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
  // Empty counts as unset; past this line the value has at least one character, which front()
  // below needs.
  if (!value || value->empty()) return kDefaultArtifactsMax;
  const auto bytes = text::parse_u64(*value);  // which would also take a leading "+"
  if (!bytes || value->front() < '0' || value->front() > '9') {
    return base::fail(std::string(kArtifactsMaxVar) + " is `" + *value +
                      "`, should be a number of bytes (decimal digits, no suffix).");
  }
  return *bytes;
}

// GOLDEN_LIVE_TIMEOUT: seconds as decimal digits with an optional fraction after a point, more
// than zero and less than 10^9; unset or empty: no limit.
base::Result<std::optional<std::chrono::nanoseconds>, std::string> timeout(
    const std::string& value) {
  if (value.empty()) return std::optional<std::chrono::nanoseconds>();
  const std::size_t point = value.find('.');
  const std::string_view whole = std::string_view(value).substr(0, point);
  const std::string_view fraction =
      point == std::string::npos ? std::string_view() : std::string_view(value).substr(point + 1);
  // Holds for an empty part too, so the check below tests emptiness on its own: `.5` and `5.` are
  // both refused.
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Nine digits keep the sum in range: 999999999 s is just under 10^18 ns, and an int64 holds
  // about 9.2 * 10^18, which a tenth digit could pass. Leading zeros count towards the nine.
  const bool valid = !whole.empty() && whole.size() <= 9 && digits(whole) &&
                     (point == std::string::npos || (!fraction.empty() && digits(fraction)));
  // Stays 0 for text that failed the check, so the one test for 0 further down refuses malformed
  // and zero values alike.
  std::int64_t nanoseconds = 0;
  if (valid) {
    for (const char c : whole) nanoseconds = nanoseconds * 10 + (c - '0');
    // The scale is divided before each use, so the first fraction digit weighs 10^8 ns: `1.25`
    // gives 1000000000 + 200000000 + 50000000 = 1250000000.
    std::int64_t scale = 1'000'000'000;
    nanoseconds *= scale;
    // Digits past the ninth are below a nanosecond.
    for (const char c : fraction.substr(0, 9)) nanoseconds += (c - '0') * (scale /= 10);
  }
  // A fraction below a nanosecond ends here as well: `0.0000000001` loses its tenth digit and
  // leaves 0.
  if (nanoseconds == 0) {
    return base::fail(std::string(kTimeoutVar) + " is `" + value +
                      "`, should be a number of seconds greater than 0 (`30`, `0.5`).");
  }
  return std::optional(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace

// The harness's rows come first, then the suite's, copied into a new vector that the caller owns.
std::vector<SettingRow> all_settings() {
  const std::span<const SettingRow> harness_rows = harness::harness_settings();
  std::vector<SettingRow> rows(harness_rows.begin(), harness_rows.end());
  rows.insert(rows.end(), kSuiteSettings.begin(), kSuiteSettings.end());
  return rows;
}

// Reads through the given lookup, so a source other than the process environment can be passed in.
// The first failure ends it, in the order environment, artifact limit, time limit, and its message
// becomes the result.
base::Result<Settings, std::string> read_settings(const harness::EnvLookup& lookup) {
  const auto read = harness::read_environment(kSuiteSettings, lookup);
  if (!read) return base::fail(read.error());
  const harness::EnvSnapshot& env = *read;
  // Treats a variable set to nothing as unset. Fields filled straight from env keep the
  // difference: an empty CI stays a set CI, which bless refuses.
  const auto non_empty = [&env](const char* name) {
    std::optional<std::string> value = env(name);
    return value && !value->empty() ? value : std::nullopt;
  };
  std::optional<std::string> artifacts = non_empty(kArtifactsVar);
  // Has to be worked out before the next line fills artifacts from the same variable; afterwards
  // the two sources could not be told apart. artifacts_shown chooses its wording by this flag.
  const bool undeclared = !artifacts && non_empty(kUndeclaredOutputsVar);
  if (!artifacts) artifacts = non_empty(kUndeclaredOutputsVar);
  const auto max = artifacts_max(env);
  if (!max) return base::fail(max.error());
  // Kept as written beside the parsed limit, because timed_out_message quotes this text.
  const std::string timeout_text = env(kTimeoutVar).value_or("");
  auto limit = timeout(timeout_text);
  if (!limit) return base::fail(limit.error());
  // A switch is on for exactly `1`; unset, empty or `true` compares unequal and leaves it off.
  return Settings{.diff = env(kDiffVar) == "1",
                  .bless = env(kBlessVar) == "1",
                  .artifacts = std::move(artifacts),
                  .artifacts_max = *max,
                  .artifacts_undeclared = undeclared,
                  .timeout = *limit,
                  .timeout_text = timeout_text,
                  .orphans = env(kOrphansVar) == "1",
                  .rerun = non_empty(kRerunVar),
                  .build_workspace = non_empty(kBuildWorkspaceVar),
                  .test_target = non_empty(kTestTargetVar),
                  .ci = env(kCiVar),
                  .test_tmpdir = env(kTestTmpdirVar),
                  .test_srcdir = env(kTestSrcdirVar),
                  .test_workspace = env(kTestWorkspaceVar),
                  .cases = non_empty(kCasesVar)};
}

// A failed read is kept as well, so later calls return the same error. The static is initialised
// once even when threads arrive together.
const base::Result<Settings, std::string>& process_settings() {
  // The environment does not change during a run; it is read once, on first use.
  static const base::Result<Settings, std::string> read = read_settings(platform::read_env);
  return read;
}

// Takes the value without testing for an error, so process_settings must have been found good
// before the first call, including calls that come through run_site or note_read.
const Settings& settings() {
  return process_settings().value();
}

// Goes to the environment directly rather than through the kept settings, so each call sees the
// value of that moment.
std::optional<std::string> kelda_binary_setting() {
  return platform::env_var(kKeldaBinaryVar);
}

// Fixed at first use. The workspace is filled in only for a bless run, which makes locate try the
// workspace's files first; other runs skip that step and start with the runfiles tree.
const RunSite& run_site() {
  static const RunSite site{
      .test_srcdir = settings().test_srcdir,
      .test_workspace = settings().test_workspace,
      .executable = platform::executable_path(),
      .bless_workspace = settings().bless ? settings().build_workspace : std::nullopt};
  return site;
}

}  // namespace golden
