/*
 * Pins down how a test run is chosen and ordered: name filters, skips, ignore policy, shards,
 * benchmark splitting and seeded shuffling. A fixed table of names is turned into case
 * descriptors, options are applied to it, and the result is flattened to a short string or
 * compared by index with expected rows. The hash and the shuffle are first checked on their own,
 * then the plans built on them. No case body is run here; the tests look only at selections,
 * plans, hashes and seeds.
 */
#include "selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "siphash.h"

namespace harness {
namespace {

// The order and the grouping both matter: 2 fork, 8 golden and 5 pick_spec names. Expected
// shuffles refer to cases by index in this array, and the filtered-out counts are 15 minus the
// kept cases, so adding, removing or moving a name changes expectations throughout the tests
// below.
constexpr std::array<std::string_view, 15> kSuiteNames = {
    "fork_invalid_src_id_rejected",
    "fork_no_context_exits_1",
    "golden_clear_psyche_none",
    "golden_context_save",
    "golden_list_empty",
    "golden_list_psyches_empty",
    "golden_psyche_download_exists",
    "golden_psyche_download_none",
    "golden_pulse_wait_too_short",
    "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
};

// Builds a fresh table on each call, so a test may alter its copy, as the benchmark test does,
// without affecting the others. No ignore mark, expected failure or benchmark function is set
// here.
std::vector<CaseDescriptor> suite_table() {
  std::vector<CaseDescriptor> table;
  for (std::string_view name : kSuiteNames) {
    CaseDescriptor desc;
    desc.name = name;
    desc.kind = CaseKind::integration;
    table.push_back(desc);
  }
  return table;
}

// The kept cases as "name" or "name!" (ignore mark set), space-separated.
std::string describe(const std::vector<CaseDescriptor>& cases) {
  std::string out;
  for (const CaseDescriptor& desc : cases) {
    // The separator goes before each name but the first, so an empty selection gives an empty
    // string and there is no trailing space to allow for in the expected text.
    if (!out.empty()) out += ' ';
    out += desc.name;
    if (desc.ignore) out += '!';
  }
  return out;
}

// The planned cases as selected, in the same form.
std::string describe(const std::vector<PlannedCase>& cases) {
  std::vector<CaseDescriptor> selected;
  // Uses the planned case's own descriptor rather than its table entry, because the ignore mark
  // may differ between the two once a policy has been applied.
  for (const PlannedCase& planned : cases) selected.push_back(planned.desc());
  return describe(selected);
}

// One row of a selection test. The kept string fixes names, order and ignore marks at once;
// filtered_out must equal the table size minus the number of names in it, for example 13 when 2 of
// 15 are kept.
struct SelectionCase {
  std::string label;
  RunOptions options;
  std::string kept;
  std::size_t filtered_out;
};

RunOptions filtered(std::vector<std::string> filters, std::vector<std::string> skip = {},
                    bool exact = false) {
  RunOptions options;
  options.filters = std::move(filters);
  options.skip = std::move(skip);
  options.exact = exact;
  return options;
}

RunOptions with_policy(IgnoredPolicy policy, bool exclude_should_panic = false) {
  RunOptions options;
  options.ignored_policy = policy;
  options.exclude_should_panic = exclude_should_panic;
  return options;
}

TEST(SelectCases, FiltersAndSkipsOnTheSuite) {
  const std::string all = describe(suite_table());
  // Held as a std::string so that the row skipping golden can append it to a literal. That literal
  // ends in a space, which supplies the separator between the two groups.
  const std::string pick_spec =
      "pick_spec_all_online_agents_emits_all_live pick_spec_one_offline_agent_emits_auto "
      "pick_spec_resolve_invalid_id_returns_error "
      "pick_spec_three_offline_agents_emits_pick_sorted_by_recency "
      "pick_spec_zero_agents_emits_prompt_new";
  // Filters are alternatives, while a skip removes a case even if a filter chose it. With filter
  // psyche, four names match; skipping download drops two of them, so 2 stay and 13 are filtered
  // out. The exact flag governs filters and skips alike: golden_list, which is no full name, then
  // selects nothing as a filter and removes nothing as a skip.
  const SelectionCase rows[] = {
      {"no filter", {}, all, 0},
      {"substring", filtered({"golden_list"}), "golden_list_empty golden_list_psyches_empty", 13},
      {"exact, no full name", filtered({"golden_list"}, {}, true), "", 15},
      {"exact name", filtered({"golden_list_empty"}, {}, true), "golden_list_empty", 14},
      {"case-sensitive", filtered({"GOLDEN"}), "", 15},
      {"any filter", filtered({"unknown", "fork"}),
       "fork_invalid_src_id_rejected fork_no_context_exits_1 golden_unknown_cmd", 12},
      {"empty filter", filtered({""}), all, 0},
      {"exact empty filter", filtered({""}, {}, true), "", 15},
      {"skip", filtered({}, {"pick_spec"}),
       "fork_invalid_src_id_rejected fork_no_context_exits_1 golden_clear_psyche_none "
       "golden_context_save golden_list_empty golden_list_psyches_empty "
       "golden_psyche_download_exists golden_psyche_download_none golden_pulse_wait_too_short "
       "golden_unknown_cmd",
       5},
      {"two skips", filtered({}, {"pick_spec", "golden"}),
       "fork_invalid_src_id_rejected fork_no_context_exits_1", 13},
      {"skip golden", filtered({}, {"golden"}),
       "fork_invalid_src_id_rejected fork_no_context_exits_1 " + pick_spec, 8},
      {"filter then skip", filtered({"psyche"}, {"download"}),
       "golden_clear_psyche_none golden_list_psyches_empty", 13},
      {"exact skip, no full name", filtered({}, {"golden_list"}, true), all, 0},
      {"exact skip",
       filtered({"golden_list_empty", "golden_unknown_cmd"}, {"golden_list_empty"}, true),
       "golden_unknown_cmd", 14},
      {"empty skip", filtered({}, {""}), "", 15},
      {"only ignored", with_policy(IgnoredPolicy::only), "", 15},
      {"include ignored", with_policy(IgnoredPolicy::include), all, 0},
  };
  const std::vector<CaseDescriptor> table = suite_table();
  for (const SelectionCase& row : rows) {
    SCOPED_TRACE(row.label);
    const Selection selection = select_cases(row.options, table);
    EXPECT_EQ(describe(selection.kept), row.kept);
    EXPECT_EQ(selection.filtered_out, row.filtered_out);
  }
}

// Four cases cover the combinations: a is only ignored, b is plain, c is ignored and expected to
// fail, d is expected to fail with a message. Excluding expected failures must therefore drop both
// c and d, whichever kind they carry.
TEST(SelectCases, IgnorePolicyAndExpectedFailures) {
  std::vector<CaseDescriptor> table(4);
  table[0].name = "a";
  table[0].ignore = true;
  table[1].name = "b";
  table[2].name = "c";
  table[2].ignore = true;
  table[2].expected_failure.kind = ExpectedFailure::Kind::any;
  table[3].name = "d";
  table[3].expected_failure = {ExpectedFailure::Kind::with_message, "boom"};

  RunOptions only_a = filtered({"a"});
  only_a.ignored_policy = IgnoredPolicy::only;
  // The report policy keeps the ignore marks, while include and only clear them on the kept cases,
  // hence a! in one row and a in the others. The conditions add up: excluding expected failures
  // removes c and d, then the only policy removes b, which leaves a and a count of 3.
  const SelectionCase rows[] = {
      {"report", with_policy(IgnoredPolicy::report), "a! b c! d", 0},
      {"include", with_policy(IgnoredPolicy::include), "a b c d", 0},
      {"only", with_policy(IgnoredPolicy::only), "a c", 2},
      {"exclude expected failures", with_policy(IgnoredPolicy::report, true), "a! b", 2},
      {"exclude, then only", with_policy(IgnoredPolicy::only, true), "a", 3},
      {"filter, then only", only_a, "a", 3},
  };
  for (const SelectionCase& row : rows) {
    SCOPED_TRACE(row.label);
    const Selection selection = select_cases(row.options, table);
    EXPECT_EQ(describe(selection.kept), row.kept);
    EXPECT_EQ(selection.filtered_out, row.filtered_out);
    // A run plans the same cases with the same marks.
    EXPECT_EQ(describe(plan_run(row.options, table).ordinary), row.kept);
  }
  // Checked after the rows that clear the mark in their results, so it shows that clearing happens
  // on copies and the same table can serve several selections.
  EXPECT_TRUE(table[0].ignore) << "the table itself is never changed";
}

// The runner's filter is judged by itself against the whole table: the other filters, the skip
// patterns and the ignore policy neither hide a mistyped one nor make a matching one wrong.
TEST(CheckRunnerFilter, JudgesTheRunnerFilterAlone) {
  struct Row {
    std::string label;
    RunOptions options;
    std::optional<std::string> runner_filter;
    bool accepted;
  };
  // The suite has no ignored case, so this policy selects nothing at all; the runner's filter must
  // still be accepted, since it matches a name in the table.
  RunOptions only_ignored = with_policy(IgnoredPolicy::only);
  const Row rows[] = {
      {"no runner filter, nothing selected", filtered({"nothing"}), std::nullopt, true},
      {"matches", filtered({}), "golden_list", true},
      {"mistyped", filtered({}), "golden_lsit", false},
      {"mistyped beside a matching filter", filtered({"golden_list"}), "golden_lsit", false},
      {"skipped by --skip", filtered({}, {"golden_list"}), "golden_list_empty", true},
      {"no ignored case under --ignored", only_ignored, "golden_list", true},
      {"exact, no full name", filtered({}, {}, true), "golden_list", false},
      {"exact name", filtered({}, {}, true), "golden_list_empty", true},
  };
  const std::vector<CaseDescriptor> table = suite_table();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    RunOptions options = row.options;
    options.runner_filter = row.runner_filter;
    // The runner's pattern also joins the ordinary filters, so the check sees it among them and
    // must judge it separately. With golden_list beside golden_lsit the selection is not empty,
    // yet the check has to fail.
    if (row.runner_filter) options.filters.push_back(*row.runner_filter);
    const auto checked = check_runner_filter(options, table);
    EXPECT_EQ(static_cast<bool>(checked), row.accepted);
    if (!checked) {
      // The message counts the whole table, not what the other options leave of it, so it says 15
      // in each rejected row.
      EXPECT_EQ(checked.error(), "TESTBRIDGE_TEST_ONLY is `" + *row.runner_filter +
                                     "`, which selects no case of the 15 in the table");
    }
  }
}

// ---- hashing and shuffling ------------------------------------------------------------------
// Expected values below come from harness/test/shuffle_reference.py, a separate SipHash written
// from the algorithm's description and checked against the interpreter's own SipHash-1-3.

TEST(SipHash, PublishedSipHash24Vectors) {
  // Key 00 01 .. 0f; messages of the reference implementation's test vectors.
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  EXPECT_EQ(siphash("", key, 2, 4), 0x726fdb47dd0e0e31ULL);
  // The length is given explicitly because the message begins with a zero byte; built from the
  // bare literal, the view would stop there and be empty.
  EXPECT_EQ(
      siphash(std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15),
              key, 2, 4),
      0xa129ca6149be45e5ULL);
}

TEST(SipHash, SipHash13WithZeroKey) {
  // SipHash reads 8-byte blocks and puts the message length in the last one, so the lengths 7, 8,
  // 15 and 16 test both sides of a block boundary. Rows containing zero bytes need an explicit
  // length.
  const struct {
    std::string_view bytes;
    std::uint64_t hash;
  } rows[] = {
      {std::string_view("", 0), 0xd1fba762150c532cULL},
      {"\x61", 0x407448d2b89b1813ULL},
      {"\x61\x62\x63", 0xc03bc3a0042630f2ULL},
      {std::string_view("\x00\x01\x02\x03\x04\x05\x06", 7), 0x2f098ab0c751325aULL},
      {std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07", 8), 0xead411e67ebe2eeaULL},
      {std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15),
       0xf30eb725bb91c9eaULL},
      {std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16),
       0x8972188433a5c5b7ULL},
      {"golden_live", 0x1b859226f6234fbeULL},
  };
  for (const auto& row : rows) {
    // The byte counts differ from row to row, so the length alone identifies a failing one.
    SCOPED_TRACE(row.bytes.size());
    EXPECT_EQ(siphash13(row.bytes), row.hash);
  }
}

// Entry k of the order is the index of the name that comes k-th, not the new place of name k. For
// a, b, c and seed 1, the order 1, 2, 0 means b, c, a.
struct OrderCase {
  std::uint64_t seed;
  std::vector<std::size_t> order;
};

TEST(ShuffledOrder, SuiteOrdersMatchTheReference) {
  const OrderCase rows[] = {
      {0x0ULL, {0, 3, 4, 13, 8, 11, 1, 12, 6, 2, 7, 14, 10, 5, 9}},
      {0x1ULL, {10, 0, 14, 12, 11, 13, 2, 4, 8, 3, 6, 5, 9, 7, 1}},
      {0x2aULL, {11, 4, 13, 2, 6, 0, 14, 10, 7, 3, 1, 5, 9, 12, 8}},
      {0xffffffffffffffffULL, {4, 10, 13, 9, 0, 2, 11, 6, 1, 5, 7, 3, 12, 14, 8}},
      {0x112210f47de98115ULL, {13, 6, 11, 4, 0, 1, 8, 5, 9, 7, 3, 12, 14, 2, 10}},
  };
  for (const OrderCase& row : rows) {
    SCOPED_TRACE(row.seed);
    EXPECT_EQ(shuffled_order(kSuiteNames, row.seed), row.order);
  }
}

TEST(ShuffledOrder, SmallTablesMatchTheReference) {
  const std::array<std::string_view, 3> abc = {"a", "b", "c"};
  // Three names have only six orders, so different seeds may agree, as 2 and 3 do here.
  const OrderCase rows[] = {
      {0, {2, 1, 0}}, {1, {1, 2, 0}}, {2, {1, 0, 2}}, {3, {1, 0, 2}}, {7, {2, 1, 0}},
  };
  for (const OrderCase& row : rows) {
    SCOPED_TRACE(row.seed);
    EXPECT_EQ(shuffled_order(abc, row.seed), row.order);
  }
  const std::array<std::string_view, 1> one = {"only"};
  // With one name or none there is nothing to permute, and the seed must make no difference.
  EXPECT_EQ(shuffled_order(one, 99), std::vector<std::size_t>{0});
  EXPECT_TRUE(shuffled_order({}, 5).empty());
}

// Exists only to be stored in a descriptor, which makes that case a benchmark; planning does not
// call it.
CaseResult bench_body(Bencher&) {
  return CaseResult::success();
}

TEST(PlanRun, ShufflesTheOrdinaryCasesByTheSeed) {
  const std::vector<CaseDescriptor> table = suite_table();
  RunOptions options;
  options.shuffle_seed = 42;
  const RunPlan plan = plan_run(options, table);
  // Seed 42 is 0x2a, so this is the same order as in that row of the suite test above: the plan
  // must shuffle exactly as shuffled_order does on the names.
  const std::vector<std::size_t> order = {11, 4, 13, 2, 6, 0, 14, 10, 7, 3, 1, 5, 9, 12, 8};
  ASSERT_EQ(plan.ordinary.size(), order.size());
  EXPECT_EQ(plan.shuffle_seed, 42u);
  EXPECT_EQ(plan.total, 15u);
  for (std::size_t k = 0; k < order.size(); ++k) {
    EXPECT_EQ(plan.ordinary[k].table_desc->name, kSuiteNames[order[k]]);
    // The id is given before shuffling and travels with the case. Nothing is filtered here, so it
    // equals the table index: the first planned case is number 11 and keeps id 11.
    EXPECT_EQ(plan.ordinary[k].id, order[k]);
  }
}

// A benchmark is measured apart, after the others, only with --bench; otherwise it runs once as an
// ordinary case and keeps its benchmark function.
TEST(PlanRun, MeasuresBenchmarksOnlyWhenAsked) {
  std::vector<CaseDescriptor> table = suite_table();
  table[3].run.bench = bench_body;
  RunOptions options;
  options.filters = {"golden"};
  for (const bool bench : {false, true}) {
    SCOPED_TRACE(bench);
    options.run_benchmarks = bench;
    const RunPlan plan = plan_run(options, table);
    // The total covers both lists: 8 ordinary cases without the option, 7 ordinary plus 1
    // benchmark with it. Moving a case to the benchmarks does not count as filtering it out.
    EXPECT_EQ(plan.total, 8u);
    EXPECT_EQ(plan.filtered_out, 7u);
    EXPECT_FALSE(plan.shuffle_seed);
    std::vector<std::string_view> ordinary;
    for (const PlannedCase& planned : plan.ordinary) {
      ordinary.push_back(planned.table_desc->name);
      EXPECT_FALSE(planned.measured);
    }
    EXPECT_EQ(ordinary.size(), bench ? 7u : 8u);
    if (bench) {
      ASSERT_EQ(plan.benchmarks.size(), 1u);
      EXPECT_EQ(plan.benchmarks[0].table_desc->name, "golden_context_save");
      EXPECT_TRUE(plan.benchmarks[0].measured);
      // The id is the position in the selection, not in the table: golden_context_save has table
      // index 3, but only golden_clear_psyche_none comes before it among the golden cases.
      EXPECT_EQ(plan.benchmarks[0].id, 1u);
    } else {
      EXPECT_TRUE(plan.benchmarks.empty());
      EXPECT_EQ(ordinary[1], "golden_context_save");
      EXPECT_TRUE(is_benchmark(*plan.ordinary[1].table_desc));
    }
  }
}

// Shards are taken from the selection in table order before shuffling: for every seed they are
// disjoint, their union is the unsharded selection, and the rest count as filtered out.
TEST(PlanRun, ShardsPartitionTheSelectionWhateverTheSeed) {
  const std::vector<CaseDescriptor> table = suite_table();
  RunOptions options;
  options.skip = {"psyche"};  // 11 of 15 selected, so that the shards are uneven
  for (const std::uint64_t seed : {1u, 42u, 987654321u}) {
    SCOPED_TRACE(seed);
    options.shuffle_seed = seed;
    // The previous seed's loop leaves the last shard set. Without this reset the reference
    // selection would be that shard's 2 cases instead of all 11.
    options.shard.reset();
    std::vector<std::string_view> whole;
    for (const PlannedCase& planned : plan_run(options, table).ordinary) {
      whole.push_back(planned.table_desc->name);
    }
    ASSERT_EQ(whole.size(), 11u);
    std::vector<std::string_view> joined;
    for (std::size_t index = 0; index < 5; ++index) {
      options.shard = Shard{index, 5};
      const RunPlan plan = plan_run(options, table);
      // 11 cases over 5 shards leave a remainder of one, which goes to shard 0. Its filtered-out
      // count is then 12: the 4 skipped cases and the 8 held by other shards.
      EXPECT_EQ(plan.total, index == 0 ? 3u : 2u);
      EXPECT_EQ(plan.filtered_out, 15u - plan.total);
      for (const PlannedCase& planned : plan.ordinary) joined.push_back(planned.table_desc->name);
    }
    // Shuffling and joining shard by shard both change the order, so the two lists are sorted to
    // compare their contents alone.
    std::sort(whole.begin(), whole.end());
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(joined, whole);  // equal multisets: no case twice, none left out
  }
}

// ---- the run's seed -------------------------------------------------------------------------

TEST(ShuffleSeed, FromTheClock) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(seed_from_time(epoch), 0u);
  // The seed is the number of nanoseconds since the epoch, so one second and 5 ns give 1000000005.
  // The cast is there because the clock's tick may be coarser than a nanosecond, and such a
  // conversion is not implicit.
  EXPECT_EQ(
      seed_from_time(epoch + duration_cast<system_clock::duration>(seconds(1) + nanoseconds(5))),
      1'000'000'005u);
  try {
    // One clock tick before the epoch is the smallest negative time; it must throw rather than
    // wrap round to a huge unsigned seed.
    seed_from_time(epoch - system_clock::duration(1));
    ADD_FAILURE() << "a clock before 1970 must be fatal";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Failed to get system time");
  }
}

TEST(ShuffleSeed, GivenSeedElseClockWhenShuffling) {
  RunOptions options;
  EXPECT_EQ(run_shuffle_seed(options), std::nullopt);

  // Zero is a real seed, so presence must be tested on the optional and not on its value. A given
  // seed also wins over the shuffle flag, which would otherwise ask the clock.
  options.shuffle_seed = 0;
  options.shuffle = true;
  EXPECT_EQ(run_shuffle_seed(options), 0u);

  options.shuffle_seed.reset();
  // The clock's value cannot be known in advance, so readings before and after bracket it. Both
  // bounds are inclusive because successive readings may be equal.
  const std::uint64_t before = seed_from_time(std::chrono::system_clock::now());
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  const std::uint64_t after = seed_from_time(std::chrono::system_clock::now());
  ASSERT_TRUE(seed.has_value());
  EXPECT_GE(*seed, before);
  EXPECT_LE(*seed, after);
}

}  // namespace
}  // namespace harness
