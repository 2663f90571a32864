#pragma once
// The static entry with the periods a run keeps given, for test programs that shorten them. The
// public entry (harness/entry.h) keeps the product's.

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "dispatch.h"
#include "harness/case.h"
#include "harness/entry.h"

namespace harness {

struct EntryPeriods {
  DispatchPeriods dispatch;
  // How long after a stop signal the process ends by it in any case: the driver normally ends it
  // within the early end's grace period, so some time past it. Taken from the grace the periods
  // start with; who changes the grace afterwards sets this too.
  std::chrono::nanoseconds stop_deadline = dispatch.grace + std::chrono::seconds(5);
};

// test_main_static (harness/entry.h) with these periods.
int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases,
                     const EntryPeriods& periods, const RunHooks& hooks = {});

}  // namespace harness
