#include "selection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "errors.h"
#include "setting_table.h"
#include "siphash.h"

namespace harness {
namespace {

void append_u64_le(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view name, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return pattern_matches(pattern, name, exact);
  });
}

// The hash of the names in table order that every swap of the shuffle mixes in.
std::uint64_t names_hash(std::span<const std::string_view> names) {
  std::string bytes;
  append_u64_le(bytes, names.size());
  for (std::string_view name : names) {
    append_u64_le(bytes, 2);
    bytes += name;
    bytes += '\xFF';
    append_u64_le(bytes, 0);
  }
  return siphash13(bytes);
}

}  // namespace

bool pattern_matches(std::string_view pattern, std::string_view name, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

namespace {

// Whether the case takes part: the filters, the skip patterns, the expected-failure exclusion and
// the ignore policy, in this order.
bool is_selected(const RunOptions& options, const CaseDescriptor& desc) {
  if (!options.filters.empty() && !any_matches(options.filters, desc.name, options.exact)) {
    return false;
  }
  if (any_matches(options.skip, desc.name, options.exact)) return false;
  if (options.exclude_should_panic && desc.expected_failure.kind != ExpectedFailure::Kind::none) {
    return false;
  }
  return options.ignored_policy != IgnoredPolicy::only || desc.ignore;
}

// The ignore mark of a selected case as the ignore policy leaves it.
bool ignore_as_selected(const RunOptions& options, const CaseDescriptor& desc) {
  return options.ignored_policy == IgnoredPolicy::report && desc.ignore;
}

// A selected case with the ignore mark as the ignore policy leaves it.
CaseDescriptor as_selected(const RunOptions& options, CaseDescriptor desc) {
  desc.ignore = ignore_as_selected(options, desc);
  return desc;
}

}  // namespace

Selection select_cases(const RunOptions& options, std::span<const CaseDescriptor> cases) {
  Selection selection;
  selection.kept.reserve(cases.size());
  for (const CaseDescriptor& desc : cases) {
    if (is_selected(options, desc)) selection.kept.push_back(as_selected(options, desc));
  }
  selection.filtered_out = cases.size() - selection.kept.size();
  return selection;
}

base::Result<void, std::string> check_runner_filter(const RunOptions& options,
                                                    std::span<const CaseDescriptor> table) {
  if (!options.runner_filter) return {};
  // The runner's filter alone: the other filters and options are the run's own choice, and a
  // selection they empty is a run of nothing, not a mistyped name.
  const bool any = std::any_of(table.begin(), table.end(), [&](const CaseDescriptor& desc) {
    return pattern_matches(*options.runner_filter, desc.name, options.exact);
  });
  if (any) return {};
  return base::fail(std::string(kTestOnlyVar) + " is `" + *options.runner_filter +
                    "`, which selects no case of the " + std::to_string(table.size()) +
                    " in the table");
}

std::vector<std::size_t> shuffled_order(std::span<const std::string_view> names,
                                        std::uint64_t seed) {
  const std::size_t n = names.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const std::uint64_t hash = names_hash(names);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    std::string block;
    append_u64_le(block, state);
    append_u64_le(block, hash);
    state = siphash13(block);
    std::swap(order[i], order[i + state % (n - i)]);
  }
  return order;
}

namespace {

void shuffle_planned(std::vector<PlannedCase>& cases, std::uint64_t seed) {
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const PlannedCase& planned : cases) names.push_back(planned.table_desc->name);
  std::vector<PlannedCase> shuffled;
  shuffled.reserve(cases.size());
  for (std::size_t index : shuffled_order(names, seed)) shuffled.push_back(std::move(cases[index]));
  cases = std::move(shuffled);
}

}  // namespace

RunPlan plan_run(const RunOptions& options, std::span<const CaseDescriptor> table) {
  RunPlan plan;
  plan.ordinary.reserve(table.size());
  std::size_t selected = 0;
  for (const CaseDescriptor& desc : table) {
    if (!is_selected(options, desc)) continue;
    // A shard is a stable partition of the selection in table order, taken before shuffling, so
    // that the shards of one run are disjoint and together make the selection whatever the seed.
    const std::size_t position = selected++;
    if (options.shard && position % options.shard->total != options.shard->index) continue;
    const bool measured = options.run_benchmarks && is_benchmark(desc);
    const PlannedCase planned{plan.total++, &desc, ignore_as_selected(options, desc), measured};
    (measured ? plan.benchmarks : plan.ordinary).push_back(planned);
  }
  plan.filtered_out = table.size() - plan.total;
  plan.shuffle_seed = run_shuffle_seed(options);
  if (plan.shuffle_seed) shuffle_planned(plan.ordinary, *plan.shuffle_seed);
  return plan;
}

std::uint64_t seed_from_time(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < decltype(since_epoch)::zero()) throw FatalError("Failed to get system time");
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options) {
  if (options.shuffle_seed) return options.shuffle_seed;
  if (options.shuffle) return seed_from_time(std::chrono::system_clock::now());
  return std::nullopt;
}

}  // namespace harness
