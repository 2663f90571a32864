#pragma once
// The listing driver: reports the selected cases without running them.

#include <span>

#include "harness/case.h"
#include "options.h"

namespace harness {

// Throws OutputError when the listing or the log file cannot be written.
void list_cases(const RunOptions& options, std::span<const CaseDescriptor> table);

}  // namespace harness
