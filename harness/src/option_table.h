#pragma once
// The harness's command-line options as plain data: one row per option, in the order the help
// lists them. The parser and the help text are both driven by this table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "setting_table.h"

namespace harness {

// One id per row; the value is the row's index in kOptionTable.
enum class OptionId : std::size_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  nocapture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
};

struct OptionRow {
  OptionId id;
  std::string_view short_name;  // one character, or empty
  std::string_view long_name;   // without the dashes, or empty
  std::string_view value_hint;  // placeholder shown in the help; empty for a flag
  bool repeatable;              // may be given more than once
  bool listed;                  // shown in the help
  std::string_view help;        // white space is collapsed when the help is laid out
};

inline constexpr std::string_view kReportTimeHelp = R"(Show execution time of each test.

    Threshold values for colorized output can be configured via
    `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and
    `HARNESS_DOC_TIME` environment variables.

    Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.
    Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time
    is 0.5 seconds, and the critical time is 2 seconds.

    Not available for --format=terse)";

inline constexpr std::string_view kEnsureTimeHelp =
    R"(Treat excess of the test execution time limit as error.

    Threshold values for this option can be configured via
    `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and
    `HARNESS_DOC_TIME` environment variables.

    Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.

    `CRITICAL_TIME` here means the limit that should not be exceeded by test.)";

// clang-format off
inline constexpr std::array<OptionRow, 24> kOptionTable{{
  {OptionId::include_ignored, "", "include-ignored", "", false, true,
   "Run ignored and not ignored tests"},
  {OptionId::ignored, "", "ignored", "", false, true,
   "Run only ignored tests"},
  {OptionId::force_run_in_process, "", "force-run-in-process", "", false, true,
   "Forces tests to run in-process when panic=abort"},
  {OptionId::exclude_should_panic, "", "exclude-should-panic", "", false, true,
   "Excludes tests marked as should_panic"},
  {OptionId::test, "", "test", "", false, true,
   "Run tests and not benchmarks"},
  {OptionId::bench, "", "bench", "", false, true,
   "Run benchmarks instead of tests"},
  {OptionId::list, "", "list", "", false, true,
   "List all tests and benchmarks"},
  {OptionId::fail_fast, "", "fail-fast", "", false, true,
   "Don't start new tests after the first failure"},
  {OptionId::help, "h", "help", "", false, true,
   "Display this message"},
  {OptionId::logfile, "", "logfile", "PATH", false, true,
   "Write logs to the specified file (deprecated)"},
  {OptionId::no_capture, "", "no-capture", "", false, true,
   "don't capture stdout/stderr of each task, allow printing directly"},
  {OptionId::nocapture, "", "nocapture", "", false, false,
   "Deprecated, use `--no-capture`"},
  {OptionId::test_threads, "", "test-threads", "n_threads", false, true,
   "Number of threads used for running tests in parallel"},
  {OptionId::skip, "", "skip", "FILTER", true, true,
   "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
  {OptionId::quiet, "q", "quiet", "", false, true,
   "Display one character per test instead of one line. Alias to --format=terse"},
  {OptionId::exact, "", "exact", "", false, true,
   "Exactly match filters rather than by substring"},
  {OptionId::color, "", "color", "auto|always|never", false, true,
   R"(Configure coloring of output:
      auto   = colorize if stdout is a tty and tests are run on serially (default);
      always = always colorize output;
      never  = never colorize output;)"},
  {OptionId::format, "", "format", "pretty|terse|json|junit", false, true,
   R"(Configure formatting of output:
      pretty = Print verbose output;
      terse  = Display one character per test;
      json   = Output a json document;
      junit  = Output a JUnit document)"},
  {OptionId::show_output, "", "show-output", "", false, true,
   "Show captured stdout of successful tests"},
  {OptionId::unstable, "Z", "", "unstable-options", false, true,
   R"(Enable nightly-only flags:
      unstable-options = Allow use of experimental features)"},
  {OptionId::report_time, "", "report-time", "", false, true, kReportTimeHelp},
  {OptionId::ensure_time, "", "ensure-time", "", false, true, kEnsureTimeHelp},
  {OptionId::shuffle, "", "shuffle", "", false, true,
   "Run tests in random order"},
  {OptionId::shuffle_seed, "", "shuffle-seed", "SEED", false, true,
   "Run tests in random order; seed the random number generator with SEED"},
}};
// clang-format on

constexpr bool rows_follow_ids() {
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    if (static_cast<std::size_t>(kOptionTable[i].id) != i) return false;
  }
  return true;
}
static_assert(rows_follow_ids(), "kOptionTable rows must stand in OptionId order");

inline const OptionRow& option_row(OptionId id) {
  return kOptionTable[static_cast<std::size_t>(id)];
}

// The time options' help names the threshold variables; keep both in step.
constexpr bool names_thresholds(std::string_view help) {
  for (std::string_view var : {kUnitTimeVar, kIntegrationTimeVar, kDocTimeVar}) {
    if (help.find(var) == std::string_view::npos) return false;
  }
  return true;
}
static_assert(names_thresholds(kReportTimeHelp) && names_thresholds(kEnsureTimeHelp));

// The row with this long name (without dashes) or this short name; nullopt when there is none.
// Names match exactly; an empty name matches nothing.
constexpr std::optional<OptionId> find_long_option(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const OptionRow& option : kOptionTable) {
    if (option.long_name == name) return option.id;
  }
  return std::nullopt;
}

constexpr std::optional<OptionId> find_short_option(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const OptionRow& option : kOptionTable) {
    if (option.short_name == name) return option.id;
  }
  return std::nullopt;
}

}  // namespace harness
