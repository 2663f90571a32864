#pragma once
// Running one case on the calling thread: capture, timing, catching its failure, its outcome.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "harness/case.h"
#include "options.h"
#include "records.h"
#include "selection.h"

namespace harness {

// What the thread that ran a case hands back to the driver.
struct CompletedCase {
  std::size_t id = 0;
  CaseDescriptor desc;
  bool measured = false;
  CaseOutcome outcome;
  std::optional<std::chrono::nanoseconds> exec_time;  // with timing only
  std::chrono::nanoseconds elapsed{0};                // measured always; 0 when not run
  std::string output;
  bool output_utf8 = false;  // the output is known to be valid UTF-8; false: not known
  std::string summary;       // a failure's text for dashboards; empty: none
};

struct CaseRunSettings {
  bool capture = true;
  std::optional<TimingOptions> timing;
};

// Runs an ordinary case (a benchmark runs its function once) and determines its outcome.
CompletedCase run_case(const PlannedCase& planned, const CaseRunSettings& settings);

// Runs a benchmark with measurement: bench with its figures, or failed.
CompletedCase run_benchmark(const PlannedCase& planned, bool capture);

// A case that is not run: ignored, untimed, without output.
CompletedCase ignored_case(const PlannedCase& planned);

}  // namespace harness
