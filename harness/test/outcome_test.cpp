// The outcome rules: expected failures, their messages, and the time limit.

#include "outcome.h"

#include <gtest/gtest.h>

#include "run_stats.h"

namespace harness {
namespace {

using Kind = CaseOutcome::Kind;
using Ending = CaseEnding::Kind;
using namespace std::chrono_literals;

CaseDescriptor expecting(ExpectedFailure::Kind kind, std::string_view message = {}) {
  CaseDescriptor desc;
  desc.name = "case";
  desc.source_path = "src/case.cpp";
  desc.start_line = 12;
  desc.start_col = 4;
  desc.expected_failure = {kind, message};
  return desc;
}

// Runs outcome_of over every pairing that matters of what a case promised and how it ended. A
// message is expected only where the promise was broken; a case that promised nothing and failed
// is plainly `failed`, with an empty message.
TEST(Outcome, ExpectedFailureRules) {
  using EF = ExpectedFailure::Kind;
  // `text` goes in with the ending, while `message` is what the outcome must say about it.
  struct Row {
    EF expected;
    std::string_view expected_text;
    Ending ending;
    std::string text;
    Kind kind;
    std::string message;
  };
  const std::vector<Row> rows = {
      {EF::none, "", Ending::returned, "", Kind::ok, ""},
      {EF::none, "", Ending::failed_with_text, "boom", Kind::failed, ""},
      {EF::none, "", Ending::failed_without_text, "thing", Kind::failed, ""},
      {EF::any, "", Ending::failed_with_text, "boom", Kind::ok, ""},
      {EF::any, "", Ending::failed_without_text, "thing", Kind::ok, ""},
      {EF::any, "", Ending::returned, "", Kind::failed_with_message,
       "test did not panic as expected at src/case.cpp:12:4"},
      {EF::with_message, "oo", Ending::failed_with_text, "boom", Kind::ok, ""},
      {EF::with_message, "", Ending::failed_with_text, "anything", Kind::ok, ""},
      {EF::with_message, "Boom", Ending::failed_with_text, "boom", Kind::failed_with_message,
       "panic did not contain expected string\n"
       "      panic message: \"boom\"\n"
       " expected substring: \"Boom\""},
      {EF::with_message, "x", Ending::failed_with_text, "say \"hi\"\\\n\t\x01",
       Kind::failed_with_message,
       "panic did not contain expected string\n"
       "      panic message: \"say \\\"hi\\\"\\\\\\n\\t\\u{1}\"\n"
       " expected substring: \"x\""},
      {EF::with_message, "need", Ending::failed_without_text, "exception of unknown type",
       Kind::failed_with_message,
       "expected panic with string value,\n"
       " found non-string value: `exception of unknown type`\n"
       "     expected substring: \"need\""},
      {EF::with_message, "need", Ending::returned, "", Kind::failed_with_message,
       "test did not panic as expected at src/case.cpp:12:4"},
  };
  for (const Row& row : rows) {
    // The expected text is a view and needs the conversion, since a string and a view cannot be
    // joined with +.
    SCOPED_TRACE(row.text + " / " + std::string(row.expected_text));
    const CaseOutcome outcome =
        outcome_of(expecting(row.expected, row.expected_text), {row.ending, row.text, {}});
    EXPECT_EQ(outcome.kind, row.kind);
    EXPECT_EQ(outcome.message, row.message);
  }
}

// The helper still sets line and column, so clearing the path alone must drop the whole " at
// path:line:column" part.
TEST(Outcome, NoPlaceWithoutASourcePath) {
  CaseDescriptor desc = expecting(ExpectedFailure::Kind::any);
  desc.source_path = "";
  EXPECT_EQ(outcome_of(desc, {Ending::returned, "", {}}).message, "test did not panic as expected");
}

// Checks that the limit is inclusive, depends on the kind of case, and turns only a passed outcome
// into a failure.
TEST(Outcome, TimeLimitAppliesFromTheCriticalTimeOn) {
  // Apart from the switch for errors, both options keep their defaults, so the rows below also pin
  // the default critical times: 100 ms for unit, 1000 ms for integration and 120 s for unspecified
  // cases.
  TimingOptions ensure;
  ensure.error_on_excess = true;
  TimingOptions report = ensure;
  report.error_on_excess = false;
  const CaseOutcome ok;
  const CaseOutcome failed{Kind::failed, {}, {}};
  struct Row {
    CaseOutcome outcome;
    CaseKind kind;
    std::chrono::nanoseconds time;
    std::optional<TimingOptions> timing;
    Kind expected;
  };
  // Exactly 1000 ms is over the limit and one nanosecond less is not. Five seconds pass when times
  // are only reported or not taken at all, and a case that had already failed stays `failed`.
  const std::vector<Row> rows = {
      {ok, CaseKind::integration, 999ms, ensure, Kind::ok},
      {ok, CaseKind::integration, 1000ms, ensure, Kind::time_limit_exceeded},
      {ok, CaseKind::integration, 1000ms - 1ns, ensure, Kind::ok},
      {ok, CaseKind::unit, 100ms, ensure, Kind::time_limit_exceeded},
      {ok, CaseKind::unit, 99ms, ensure, Kind::ok},
      {ok, CaseKind::unspecified, 119s, ensure, Kind::ok},
      {ok, CaseKind::unspecified, 120s, ensure, Kind::time_limit_exceeded},
      {ok, CaseKind::integration, 5s, report, Kind::ok},
      {ok, CaseKind::integration, 5s, std::nullopt, Kind::ok},
      {failed, CaseKind::integration, 5s, ensure, Kind::failed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time.count());
    EXPECT_EQ(apply_time_limit(row.outcome, row.kind, row.time, row.timing).kind, row.expected);
  }
}

// Seven records go in under one name, and the counts below add up to seven: 2 passed, 3 failed, 1
// ignored and 1 measured.
TEST(RunStatsRecord, EveryOutcomeCountsOnceAndNotesTheMessageOfAFailure) {
  RunStats stats;
  CaseDescriptor desc;
  desc.name = "c";
  record_outcome(stats, desc, {Kind::ok, {}, {}}, "out", true);
  record_outcome(stats, desc, {Kind::failed, {}, {}}, "plain", true);
  record_outcome(stats, desc, {Kind::failed_with_message, "why", {}}, "out\n", true);
  record_outcome(stats, desc, {Kind::ignored, {}, {}}, "", true);
  record_outcome(stats, desc, {Kind::time_limit_exceeded, {}, {}}, "t", true);
  record_outcome(stats, desc, {Kind::bench, {}, {12.5, 1, 0, 40}}, "", true);
  // Without a report that shows them, passed cases are counted but not listed.
  record_outcome(stats, desc, {Kind::ok, {}, {}}, "unlisted", false);
  EXPECT_EQ(stats.passed, 2u);
  EXPECT_EQ(stats.failed, 3u);
  EXPECT_EQ(stats.ignored, 1u);
  EXPECT_EQ(stats.measured, 1u);
  // The case over its time limit is among the three failed ones but is listed in `time_failures`,
  // which leaves two here.
  ASSERT_EQ(stats.failures.size(), 2u);
  EXPECT_EQ(stats.failures[0].output, "plain");
  // The note follows the captured output, whose own newline already separates the two.
  EXPECT_EQ(stats.failures[1].output, "out\nnote: why");
  ASSERT_EQ(stats.time_failures.size(), 1u);
  ASSERT_EQ(stats.successes.size(), 1u);
  EXPECT_EQ(stats.successes[0].output, "out");
  // Metrics are keyed by case name. 12.5 is exact in binary, so comparing for equality works.
  EXPECT_EQ(stats.metrics.at("c").median_ns, 12.5);
  EXPECT_TRUE(is_failure({Kind::time_limit_exceeded, {}, {}}));
  EXPECT_FALSE(is_failure({Kind::ignored, {}, {}}));
}

}  // namespace
}  // namespace harness
