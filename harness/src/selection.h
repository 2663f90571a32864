#pragma once
// Which cases of the table take part in a listing or run, and in which order they start.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// Whether a filter or skip pattern matches a name: equality with `exact`, else containment.
bool pattern_matches(std::string_view pattern, std::string_view name, bool exact);

// The start order for cases with these names (in table order) under a seed: element k is the
// index of the case that starts k-th. It depends only on the seed and the names.
std::vector<std::size_t> shuffled_order(std::span<const std::string_view> names,
                                        std::uint64_t seed);

// Reorders the cases by shuffled_order of their names.
void shuffle_cases(std::vector<CaseDescriptor>& cases, std::uint64_t seed);

// A seed made from a clock reading: nanoseconds since 1970, low 64 bits. A reading before 1970
// throws FatalError.
std::uint64_t seed_from_time(std::chrono::system_clock::time_point now);

// The run's seed: --shuffle-seed or its setting, else one from the system clock when shuffling
// was asked for, else none.
std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options);

}  // namespace harness
