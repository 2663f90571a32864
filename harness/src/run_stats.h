#pragma once
// Counting a finished case into the run's statistics.

#include <string>

#include "harness/case.h"
#include "records.h"

namespace harness {

// Adds the case to the counter and the list of its outcome. A failed_with_message case's output
// gets "note: {message}" appended in its failures entry. The output is moved in, not copied.
void record_outcome(RunStats& stats, const CaseDescriptor& desc, const CaseOutcome& outcome,
                    std::string output);

// Outcomes that count as failed.
bool is_failure(const CaseOutcome& outcome);

}  // namespace harness
