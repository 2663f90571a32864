#pragma once
// The suite's settings: the table of the variables the suite and its golden workflow read, kept
// beside the harness's (all_settings gives both), and the snapshot read from them once. All are
// off by default.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "harness/settings.h"

namespace golden {

inline constexpr const char* kKeldaBinaryVar = "KELDA_BINARY";
inline constexpr const char* kDiffVar = "GOLDEN_LIVE_DIFF";
inline constexpr const char* kArtifactsVar = "GOLDEN_LIVE_ARTIFACTS";
inline constexpr const char* kUndeclaredOutputsVar = "TEST_UNDECLARED_OUTPUTS_DIR";
inline constexpr const char* kBlessVar = "GOLDEN_LIVE_BLESS";
inline constexpr const char* kCiVar = "CI";
inline constexpr const char* kTestTmpdirVar = "TEST_TMPDIR";
inline constexpr const char* kTestSrcdirVar = "TEST_SRCDIR";
inline constexpr const char* kTestWorkspaceVar = "TEST_WORKSPACE";
inline constexpr const char* kArtifactsMaxVar = "GOLDEN_LIVE_ARTIFACTS_MAX";
inline constexpr const char* kCasesVar = "GOLDEN_LIVE_CASES";
inline constexpr const char* kTimeoutVar = "GOLDEN_LIVE_TIMEOUT";
inline constexpr const char* kOrphansVar = "GOLDEN_LIVE_ORPHANS";
inline constexpr const char* kRerunVar = "GOLDEN_LIVE_RERUN";
inline constexpr const char* kBuildWorkspaceVar = "BUILD_WORKSPACE_DIRECTORY";
inline constexpr const char* kTestTargetVar = "TEST_TARGET";

// 1 GiB: what a failed case's artifacts may hold unless GOLDEN_LIVE_ARTIFACTS_MAX says otherwise.
inline constexpr std::uint64_t kDefaultArtifactsMax = std::uint64_t{1} << 30;

// Every variable golden_live reads, one row each: the harness's, then the suite's.
std::vector<harness::SettingRow> all_settings();

struct Settings {
  bool diff = false;   // GOLDEN_LIVE_DIFF=1: a failed golden stdout comparison prints a line diff
  bool bless = false;  // GOLDEN_LIVE_BLESS=1: golden files are rewritten from received output
  // Where failed cases leave their artifacts: GOLDEN_LIVE_ARTIFACTS, else Bazel's
  // TEST_UNDECLARED_OUTPUTS_DIR; unset (or set empty): nowhere.
  std::optional<std::string> artifacts{};
  // GOLDEN_LIVE_ARTIFACTS_MAX: the bytes of file content one case's artifacts may hold, as
  // decimal digits (no suffix); unset or empty: kDefaultArtifactsMax.
  std::uint64_t artifacts_max = kDefaultArtifactsMax;
  // Where the artifacts came from Bazel's TEST_UNDECLARED_OUTPUTS_DIR, which Bazel packs into the
  // test's outputs.zip when the test ends.
  bool artifacts_undeclared = false;
  // GOLDEN_LIVE_TIMEOUT: how long one run of the program under test may take, and the value as
  // written, for messages; unset: no limit.
  std::optional<std::chrono::nanoseconds> timeout{};
  std::string timeout_text{};
  bool orphans = false;  // GOLDEN_LIVE_ORPHANS=1: a run of the whole table judges unread goldens
  // GOLDEN_LIVE_RERUN: the command that runs the suite again, typed from the project root, as
  // the hint of a failed golden names it (scripts/run.sh sets it).
  std::optional<std::string> rerun{};
  // BUILD_WORKSPACE_DIRECTORY, set by `bazel run`: the workspace, where bless writes.
  std::optional<std::string> build_workspace{};
  std::optional<std::string> test_target{};     // TEST_TARGET: the Bazel test's label
  std::optional<std::string> ci{};              // CI: refuses bless mode unless "force"
  std::optional<std::string> test_tmpdir{};     // TEST_TMPDIR: where sandbox homes are made
  std::optional<std::string> test_srcdir{};     // TEST_SRCDIR: Bazel's runfiles tree
  std::optional<std::string> test_workspace{};  // TEST_WORKSPACE: the workspace's name there
  // GOLDEN_LIVE_CASES: the folder whose case files golden_cases runs; unset (or set empty): the
  // project's tests/cases/.
  std::optional<std::string> cases{};
};

// Reads the suite's rows through `lookup` (platform::read_env, or a test's environment). The
// failure names the first variable whose value is not valid text, or a limit that is not a number
// of bytes or of seconds.
base::Result<Settings, std::string> read_settings(const harness::EnvLookup& lookup);

// This process's settings, read from its environment on first use and kept. main checks the
// result before anything else reads it.
const base::Result<Settings, std::string>& process_settings();

// The process's settings; process_settings() must have succeeded.
const Settings& settings();

// KELDA_BINARY when it is set to valid text (empty and relative values included), else nullopt.
// Read afresh on every call: the program's path is never cached.
std::optional<std::string> kelda_binary_setting();

}  // namespace golden
