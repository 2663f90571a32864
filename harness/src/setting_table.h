#pragma once
// Every environment variable the harness reads, one row each, as kOptionTable is for the command
// line. The entry reads them all once (read_environment) and hands the snapshot on as an
// EnvReader; nothing else in the harness asks the environment.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "harness/settings.h"

namespace harness {

// Reads one variable of the snapshot: nullopt when unset, or not valid text under the absent rule.
using EnvReader = std::function<std::optional<std::string>(const std::string&)>;

// The harness's own settings and the bootstrap variable. Their reading is fixed: a value that is
// not valid text counts as absent.
inline constexpr const char* kTestThreadsVar = "HARNESS_TEST_THREADS";
inline constexpr const char* kNoCaptureVar = "HARNESS_NOCAPTURE";
inline constexpr const char* kShuffleVar = "HARNESS_SHUFFLE";
inline constexpr const char* kShuffleSeedVar = "HARNESS_SHUFFLE_SEED";
inline constexpr const char* kUnitTimeVar = "HARNESS_UNIT_TIME";
inline constexpr const char* kIntegrationTimeVar = "HARNESS_INTEGRATION_TIME";
inline constexpr const char* kDocTimeVar = "HARNESS_DOC_TIME";
inline constexpr const char* kBootstrapVar = "HARNESS_BOOTSTRAP";

// Set (to anything but "0") to add the stack of the failing check to every failure report.
inline constexpr const char* kBacktraceVar = "HARNESS_BACKTRACE";

// The report's variables.
inline constexpr const char* kNoColorVar = "NO_COLOR";
inline constexpr const char* kXmlOutputFileVar = "XML_OUTPUT_FILE";

// The sharding protocol of distributed test runners; without these nothing changes.
inline constexpr const char* kTotalShardsVar = "TEST_TOTAL_SHARDS";
inline constexpr const char* kShardIndexVar = "TEST_SHARD_INDEX";
inline constexpr const char* kShardStatusFileVar = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* kTestOnlyVar = "TESTBRIDGE_TEST_ONLY";  // a name filter
inline constexpr const char* kPrematureExitFileVar = "TEST_PREMATURE_EXIT_FILE";

// The terminal's variables: which description colours the report.
inline constexpr const char* kTermVar = "TERM";
inline constexpr const char* kTerminfoVar = "TERMINFO";
inline constexpr const char* kTerminfoDirsVar = "TERMINFO_DIRS";
inline constexpr const char* kHomeVar = "HOME";
inline constexpr const char* kMsysconVar = "MSYSCON";

// clang-format off
inline constexpr std::array<SettingRow, 21> kHarnessSettings{{
  {kTestThreadsVar, "a positive integer", "worker threads of a run without `--test-threads` (default: the processors)", "harness: run driver", NotTextRule::absent},
  {kNoCaptureVar, "any; `0` is off", "as `--no-capture`", "harness: options", NotTextRule::absent},
  {kShuffleVar, "any; `0` is off", "as `--shuffle`, with `-Z unstable-options`", "harness: options", NotTextRule::absent},
  {kShuffleSeedVar, "an unsigned 64-bit integer", "as `--shuffle-seed`, with `-Z unstable-options`", "harness: options", NotTextRule::absent},
  {kUnitTimeVar, "`WARN,CRITICAL` in milliseconds", "time thresholds of unit cases for `--report-time` and `--ensure-time` (default `50,100`)", "harness: options", NotTextRule::absent},
  {kIntegrationTimeVar, "`WARN,CRITICAL` in milliseconds", "the same for integration cases (default `500,1000`)", "harness: options", NotTextRule::absent},
  {kDocTimeVar, "`WARN,CRITICAL` in milliseconds", "the same for documentation cases (default `500,1000`)", "harness: options", NotTextRule::absent},
  {kBootstrapVar, "any", "allows `-Z unstable-options`, which opens the JSON and JUnit formats, `--shuffle`, `--fail-fast`, `--report-time` and the like", "harness: options", NotTextRule::absent},
  {kBacktraceVar, "any; `0` is off", "failure reports include a backtrace of where the check failed", "harness: failure reports", NotTextRule::error},
  {kNoColorVar, "any non-empty value", "no colour for `--color auto` (the default)", "harness: reports", NotTextRule::absent},
  {kXmlOutputFileVar, "a path", "a JUnit document of the run is also written to that file, beside the console report", "harness: reports", NotTextRule::error},
  {kTotalShardsVar, "a positive integer", "with `TEST_SHARD_INDEX`: only every TOTAL-th selected case from INDEX on runs", "harness: options", NotTextRule::error},
  {kShardIndexVar, "0 to TOTAL-1", "which shard this run is", "harness: options", NotTextRule::error},
  {kShardStatusFileVar, "a path", "touched when the run starts", "harness: entry", NotTextRule::error},
  {kTestOnlyVar, "a name filter", "one more name filter; a run in which it selects no case of the whole table fails (in every shard)", "harness: options", NotTextRule::error},
  {kPrematureExitFileVar, "a path", "exists only while a run is under way", "harness: entry", NotTextRule::error},
  {kTermVar, "a terminal name", "the compiled description that colours the report", "harness: colour terminal", NotTextRule::absent},
  {kTerminfoVar, "a directory", "searched first for that description", "harness: colour terminal", NotTextRule::absent},
  {kTerminfoDirsVar, "directories separated by `:`", "searched instead of the default description directories", "harness: colour terminal", NotTextRule::absent},
  {kHomeVar, "a directory", "`$HOME/.terminfo` is searched when `TERMINFO_DIRS` is unset", "harness: colour terminal", NotTextRule::absent},
  {kMsysconVar, "`mintty.exe`", "colour through a built-in description when none is found", "harness: colour terminal", NotTextRule::absent},
}};
// clang-format on

constexpr bool names_are_unique(std::span<const SettingRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].name == rows[j].name) return false;
    }
  }
  return true;
}
static_assert(names_are_unique(kHarnessSettings), "each variable has one row");

}  // namespace harness
