#pragma once
// The run driver: selects, orders and runs the cases and reports every step.

#include <span>

#include "harness/case.h"
#include "options.h"

namespace harness {

// Runs the selected cases and returns whether the run passed (nothing failed). Throws
// OutputError when a report or the log file cannot be written, FatalError when the run cannot
// go on.
bool run_cases(const RunOptions& options, std::span<const CaseDescriptor> table);

}  // namespace harness
