#pragma once
// The run's options: built once from the command line and the environment, read-only afterwards.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/case.h"

namespace harness {

enum class OutputFormat { pretty, terse, json, junit };
enum class ColorMode { automatic, always, never };
enum class IgnoredPolicy { report, include, only };

struct KindThresholds {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;
};

struct TimingOptions {
  bool error_on_excess = false;
  KindThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  KindThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  KindThresholds documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  // The thresholds for a kind; unspecified is fixed at 60 s / 120 s.
  KindThresholds for_kind(CaseKind kind) const;
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredPolicy ignored_policy = IgnoredPolicy::report;
  bool exclude_should_panic = false;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;
  bool fail_fast = false;
  bool no_capture = false;
  bool show_output = false;
  std::optional<std::size_t> test_threads;
  ColorMode color = ColorMode::automatic;
  OutputFormat format = OutputFormat::pretty;
  std::optional<TimingOptions> timing;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::string> logfile;
};

// Environment settings and the bootstrap variable.
inline constexpr const char* kTestThreadsVar = "HARNESS_TEST_THREADS";
inline constexpr const char* kNoCaptureVar = "HARNESS_NOCAPTURE";
inline constexpr const char* kShuffleVar = "HARNESS_SHUFFLE";
inline constexpr const char* kShuffleSeedVar = "HARNESS_SHUFFLE_SEED";
inline constexpr const char* kUnitTimeVar = "HARNESS_UNIT_TIME";
inline constexpr const char* kIntegrationTimeVar = "HARNESS_INTEGRATION_TIME";
inline constexpr const char* kDocTimeVar = "HARNESS_DOC_TIME";
inline constexpr const char* kBootstrapVar = "HARNESS_BOOTSTRAP";

// Reads one environment variable: nullopt when unset or not valid Unicode.
using EnvReader = std::function<std::optional<std::string>(const std::string&)>;

struct HelpShown {};
struct ParseError {
  std::string message;  // printed as "error: " + message
};
using ParseOutcome = std::variant<RunOptions, HelpShown, ParseError>;

// Parses the arguments (args[0] is the program's name). The help goes to `help_out`; so does the
// warning "warning: `--logfile` is deprecated" (no line end) when --logfile is given and parsing
// succeeds. A malformed environment setting throws FatalError.
ParseOutcome parse_options(const std::vector<std::string>& args, const EnvReader& env,
                           const std::function<void(std::string_view)>& help_out);

// The worker count of a run: --test-threads, else the worker-count setting (a malformed value
// throws FatalError), else the processor count, else 1.
std::size_t worker_count(const RunOptions& options, const EnvReader& env);

}  // namespace harness
