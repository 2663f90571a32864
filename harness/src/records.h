#pragma once
// What the drivers and the report formats share: outcomes, run counters, and the report interface.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.h"

namespace harness {

// A failed write of a report, of the log file, or of the log file's creation. Thrown by sinks and
// formats; it ends the driver with "error: io error when listing tests: {what}".
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BenchFigures {
  double median_ns = 0;     // nanoseconds per iteration
  double deviation_ns = 0;  // largest sample minus smallest
  std::uint64_t mb_per_second = 0;
  double total_ns = 0;      // sum of the samples, for the JUnit time attribute
};

struct CaseOutcome {
  enum class Kind { ok, failed, failed_with_message, ignored, bench, time_limit_exceeded };
  Kind kind = Kind::ok;
  std::string message;  // failed_with_message only
  BenchFigures bench;   // bench only
};

struct CaseEntry {
  CaseDescriptor desc;
  std::string output;
};

struct RunStats {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<std::chrono::nanoseconds> exec_time;
  std::vector<CaseEntry> successes;
  std::vector<CaseEntry> failures;  // failed_with_message entries end with "note: {message}"
  std::vector<CaseEntry> ignores;
  std::vector<CaseEntry> time_failures;
  std::map<std::string, BenchFigures, std::less<>> metrics;
};

struct CaseFinished {
  const CaseDescriptor& desc;
  const CaseOutcome& outcome;
  std::optional<std::chrono::nanoseconds> exec_time;
  std::string_view output;  // raw captured output
  const RunStats& stats;    // does not count this case yet
};

struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

// One report format. Called on the driver thread only, in event order. Any operation may throw
// OutputError.
class ReportFormatter {
 public:
  virtual ~ReportFormatter() = default;
  virtual void report_discovery_started() = 0;
  virtual void report_case_discovered(const CaseDescriptor& desc, std::string_view label) = 0;
  virtual void report_discovery_finished(const ListingCounts& counts) = 0;
  virtual void report_run_started(std::size_t count, std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual void report_case_started(const CaseDescriptor& desc) = 0;
  virtual void report_case_timed_out(const CaseDescriptor& desc) = 0;
  virtual void report_case_finished(const CaseFinished& event) = 0;
  // Whether the run passed: true when stats.failed is 0.
  virtual bool report_run_finished(const RunStats& stats) = 0;
};

}  // namespace harness
