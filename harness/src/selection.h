#pragma once
// Which cases of the table take part in a listing or run, and in which order they start.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "harness/case.h"
#include "options.h"

namespace harness {

struct Selection {
  std::vector<CaseDescriptor> kept;  // table order; ignore marks as the ignore policy leaves them
  std::size_t filtered_out = 0;      // table size minus kept cases
};

// Applies, in this order: the filters, the skip patterns, the expected-failure exclusion and the
// ignore policy.
Selection select_cases(const RunOptions& options, std::span<const CaseDescriptor> cases);

// A test runner's filter (TESTBRIDGE_TEST_ONLY) that by itself matches no name of the whole table
// (as a filter matches, --exact included) is taken for a mistyped name: fails with the message
// saying so. Every shard of the run sees the whole table, so each one fails alike, while a shard
// that only got none of the selected cases passes. Without that filter, or when the other options
// leave nothing of what it matches, an empty selection is a run of nothing.
base::Result<void, std::string> check_runner_filter(const RunOptions& options,
                                                    std::span<const CaseDescriptor> table);

// A case as the run driver plans it: small, since a plan holds one per selected case. The
// record itself stays in the table, which outlives the run.
struct PlannedCase {
  std::size_t id = 0;                          // position in the run
  const CaseDescriptor* table_desc = nullptr;  // the case's record in the table
  bool ignore = false;                         // the ignore mark as the ignore policy leaves it
  bool measured = false;  // a benchmark run as one (--bench); otherwise it runs once as a test

  // The record as selected: the table's, with the ignore mark above.
  CaseDescriptor desc() const {
    CaseDescriptor selected = *table_desc;
    selected.ignore = ignore;
    return selected;
  }
};

struct RunPlan {
  std::vector<PlannedCase> ordinary;    // in start order (shuffled when there is a seed)
  std::vector<PlannedCase> benchmarks;  // measured ones, table order, run after the others
  std::size_t total = 0;                // selected cases
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

// Selects the cases of a run and keeps those of its shard (the others count as filtered out),
// splits off the benchmarks to measure, and orders the rest by the run's shuffle seed. Throws
// FatalError as run_shuffle_seed does.
RunPlan plan_run(const RunOptions& options, std::span<const CaseDescriptor> table);

// Whether a filter or skip pattern matches a name: equality with `exact`, else containment.
bool pattern_matches(std::string_view pattern, std::string_view name, bool exact);

// The start order for cases with these names (in table order) under a seed: element k is the
// index of the case that starts k-th. It depends only on the seed and the names.
std::vector<std::size_t> shuffled_order(std::span<const std::string_view> names,
                                        std::uint64_t seed);

// A seed made from a clock reading: nanoseconds since 1970, low 64 bits. A reading before 1970
// throws FatalError.
std::uint64_t seed_from_time(std::chrono::system_clock::time_point now);

// The run's seed: --shuffle-seed or its setting, else one from the system clock when shuffling
// was asked for, else none.
std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options);

}  // namespace harness
