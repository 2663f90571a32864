#pragma once
// Counting a finished case into the run's statistics.

#include <string>

#include "harness/case.h"
#include "records.h"

namespace harness {

// Adds the case to the counter and the list of its outcome. A failed_with_message case's output
// gets "note: {message}" appended in its failures entry. The output is moved in, not copied;
// `output_utf8` says it is known to be valid UTF-8. A failed or failed_with_message case's entry
// is added at the end of `failures`, where it stays until the run ends.
// Passed cases are listed only with `list_successes`: only a report that shows their output
// reads that list, and a large run would otherwise keep an entry per case for nothing.
void record_outcome(RunStats& stats, const CaseDescriptor& desc, const CaseOutcome& outcome,
                    std::string output, bool list_successes, bool output_utf8 = false);

// Outcomes that count as failed.
bool is_failure(const CaseOutcome& outcome);

}  // namespace harness
