#pragma once
// The drivers: the run driver selects, orders and runs the cases and reports every step; the
// listing driver reports the selected cases without running them.

#include <span>

#include "dispatch.h"
#include "harness/case.h"
#include "options.h"
#include "setting_table.h"
#include "stop_request.h"

namespace harness {

// passed: nothing failed; interrupted: a stop was requested, and the report was left as it stood.
enum class RunEnd { passed, failed, interrupted };

struct RunResult {
  RunEnd end = RunEnd::passed;
  bool whole_table_passed = false;  // every case of the table ran, and passed
};

// Runs the selected cases and reports every step, keeping the given periods. `env` gives what is
// read when a run starts: the worker-count setting and the terminal's variables. Throws
// OutputError when a report or the log file cannot be written, FatalError when the run cannot go
// on; either ends the running cases first (see dispatch_cases, which counts in `abandoned` the
// cases it leaves running).
RunResult run_cases(const RunOptions& options, const EnvReader& env,
                    std::span<const CaseDescriptor> table, const DispatchPeriods& periods,
                    StopRequest& stop, Abandoned& abandoned);

// Throws OutputError when the listing or the log file cannot be written.
void list_cases(const RunOptions& options, std::span<const CaseDescriptor> table);

}  // namespace harness
