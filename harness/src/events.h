#pragma once
// The events of a listing or a run, one plain struct each, and the report format that receives
// them. Events refer to data the driver owns; they are valid only during the call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "harness/case.h"
#include "records.h"

namespace harness {

struct DiscoveryStarted {};

struct CaseDiscovered {
  const CaseDescriptor& desc;
  std::string_view label;  // "test" or "benchmark"
};

struct DiscoveryFinished {
  ListingCounts counts;
};

struct RunStarted {
  std::size_t count = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

struct CaseStarted {
  const CaseDescriptor& desc;
  bool measured = false;  // a benchmark run as one (--bench); else an ordinary case
};

struct CaseTimedOut {
  const CaseDescriptor& desc;
};

struct CaseFinished {
  const CaseDescriptor& desc;
  const CaseOutcome& outcome;
  std::optional<std::chrono::nanoseconds> exec_time;  // set when the run reports times
  std::string_view output;                            // raw captured output
  const RunStats& stats;                              // does not count this case yet
  bool measured = false;                              // as in CaseStarted
  std::chrono::nanoseconds elapsed{0};  // the case's time, measured always (0: not run)
  std::string_view summary{};           // a failed case's text for dashboards; empty: none
  bool output_utf8 = false;             // the output is known to be valid UTF-8; false: not known
};

struct RunFinished {
  const RunStats& stats;  // the run passed when stats.failed is 0
};

// One report format. Called on the driver thread only, in event order. Any operation may throw
// OutputError.
class ReportFormatter {
 public:
  virtual ~ReportFormatter() = default;
  virtual void report_discovery_started(const DiscoveryStarted& event) = 0;
  virtual void report_case_discovered(const CaseDiscovered& event) = 0;
  virtual void report_discovery_finished(const DiscoveryFinished& event) = 0;
  virtual void report_run_started(const RunStarted& event) = 0;
  virtual void report_case_started(const CaseStarted& event) = 0;
  virtual void report_case_timed_out(const CaseTimedOut& event) = 0;
  virtual void report_case_finished(const CaseFinished& event) = 0;
  virtual void report_run_finished(const RunFinished& event) = 0;
};

}  // namespace harness
