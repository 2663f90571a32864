// The JSON lines format, checked byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "format/formats.h"
#include "test_support/capture_sink.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using test_support::CaptureSink;
using test_support::outcome_of;
using Kind = CaseOutcome::Kind;

// Every case here stands at the same place of the suite's source.
CaseDescriptor integration_case(std::string_view name) {
  CaseDescriptor d = test_support::case_named(name);
  // The backslash is deliberate. Listing expects it doubled in the JSON, so one descriptor also
  // checks that source paths are escaped.
  d.source_path = "tests\\golden_live.cpp";
  d.start_line = 12;
  d.start_col = 1;
  d.end_line = 30;
  d.end_col = 2;
  return d;
}

// The parts of a finished event that differ from row to row; descriptor and counters are added by
// finish(). A null time means the line carries no exec_time key, which is different from a time of
// zero.
struct Finish {
  CaseOutcome outcome;
  std::optional<std::chrono::nanoseconds> time;
  std::string output;
};

// Tests pass e as a braced temporary. It lives until the call returns, and the formatter has
// written its line by then, so the tests can read the sink straight afterwards.
void finish(ReportFormatter& f, const CaseDescriptor& d, const Finish& e, const RunStats& stats) {
  f.report_case_finished(CaseFinished{d, e.outcome, e.time, e.output, stats});
}

// Cases start in the order a, b and finish in the order b, a. The expected lines keep that order,
// so the formatter has to write each event as it arrives and must not sort or group by case.
TEST(JsonReport, PassingRunWithoutOptions) {
  CaptureSink sink;
  auto f = make_json_report(sink, false);
  const CaseDescriptor a = integration_case("golden_list_empty");
  const CaseDescriptor b = integration_case("golden_usage_unknown");
  RunStats stats;
  f->report_run_started(RunStarted{2, std::nullopt});
  f->report_case_started(CaseStarted{a});
  f->report_case_started(CaseStarted{b});
  // With show_output false, a passing case drops its captured text: the expected line has no
  // stdout key at all, not an empty one.
  finish(*f, b, {outcome_of(Kind::ok), std::nullopt, "captured but not shown\n"}, stats);
  finish(*f, a, {outcome_of(Kind::ok), std::nullopt, ""}, stats);
  stats.total = 2;
  stats.passed = 2;
  stats.filtered_out = 13;
  // Durations are written as seconds in a bare JSON number, so 1250ms must come out as 1.25 in the
  // closing suite line.
  stats.exec_time = 1250ms;
  f->report_run_finished(RunFinished{stats});

  // A raw string would keep \n as two characters, so the line end sits in an ordinary literal that
  // the compiler joins to the raw one before it. The vector therefore holds six elements, not
  // twelve.
  const std::vector<std::string> expected = {
      R"({ "type": "suite", "event": "started", "test_count": 2 })"
      "\n",
      R"({ "type": "test", "event": "started", "name": "golden_list_empty" })"
      "\n",
      R"({ "type": "test", "event": "started", "name": "golden_usage_unknown" })"
      "\n",
      R"({ "type": "test", "name": "golden_usage_unknown", "event": "ok" })"
      "\n",
      R"({ "type": "test", "name": "golden_list_empty", "event": "ok" })"
      "\n",
      R"({ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 13, "exec_time": 1.25 })"
      "\n",
  };
  // One write per line, and no flushing.
  EXPECT_EQ(sink.pieces, expected);
  EXPECT_EQ(sink.flushes, 0);
  EXPECT_FALSE(sink.colour_calls);
}

// Each row fixes which optional keys appear and in what order: exec_time, then stdout, then
// message or reason. A passing case shows stdout only with show_output, a failed one shows it
// regardless, and empty output leaves the key out in both cases.
TEST(JsonReport, FinishedLinesPerOutcome) {
  const CaseDescriptor plain = integration_case("case_one");
  CaseDescriptor ignored_with_message = integration_case("case_ignored");
  ignored_with_message.ignore = true;
  // The quotes inside the message must arrive as \" in the line, which shows that ignore messages
  // go through the escaping too.
  ignored_with_message.ignore_message = "needs \"network\"";

  // desc points at the locals declared above the table, which must outlive the rows. Expected text
  // is kept without its line end.
  struct Row {
    const CaseDescriptor* desc;
    bool show_output;
    Finish event;
    std::string expected;
  };
  const Row rows[] = {
      {&plain,
       false,
       {outcome_of(Kind::ok), 1500ms, "hidden"},
       R"({ "type": "test", "name": "case_one", "event": "ok", "exec_time": 1.5 })"},
      {&plain,
       true,
       {outcome_of(Kind::ok), std::nullopt, "shown\n"},
       R"({ "type": "test", "name": "case_one", "event": "ok", "stdout": "shown\n" })"},
      {&plain,
       true,
       {outcome_of(Kind::ok), std::nullopt, ""},
       R"({ "type": "test", "name": "case_one", "event": "ok" })"},
      {&plain,
       false,
       {outcome_of(Kind::failed), std::nullopt, "left: \"a\"\nright: \"b\"\n"},
       R"({ "type": "test", "name": "case_one", "event": "failed", "stdout": "left: \"a\"\nright: \"b\"\n" })"},
      {&plain,
       false,
       {outcome_of(Kind::failed), std::nullopt, ""},
       R"({ "type": "test", "name": "case_one", "event": "failed" })"},
      {&plain,
       false,
       {outcome_of(Kind::failed_with_message, "expected \"boom\""), 250ms, "out"},
       R"({ "type": "test", "name": "case_one", "event": "failed", "exec_time": 0.25, "stdout": "out", "message": "expected \"boom\"" })"},
      {&plain,
       false,
       {outcome_of(Kind::time_limit_exceeded), 2s, "slow"},
       R"({ "type": "test", "name": "case_one", "event": "failed", "exec_time": 2, "stdout": "slow", "reason": "time limit exceeded" })"},
      {&ignored_with_message,
       false,
       {outcome_of(Kind::ignored), std::nullopt, ""},
       R"({ "type": "test", "name": "case_ignored", "event": "ignored", "message": "needs \"network\"" })"},
      {&plain,
       false,
       {outcome_of(Kind::ignored), std::nullopt, ""},
       R"({ "type": "test", "name": "case_one", "event": "ignored" })"},
      // Captured output is decoded before escaping: invalid bytes become U+FFFD.
      {&plain,
       false,
       {outcome_of(Kind::failed), std::nullopt, "bad \xff\x1b[0m\ttab"},
       "{ \"type\": \"test\", \"name\": \"case_one\", \"event\": \"failed\", \"stdout\": "
       "\"bad \xEF\xBF\xBD\\u001b[0m\\ttab\" }"},
  };
  // A new sink and formatter per row keep one row's output from counting towards the next. No run
  // is started first, so a finished line must not depend on an earlier event.
  for (const Row& row : rows) {
    CaptureSink sink;
    auto f = make_json_report(sink, row.show_output);
    finish(*f, *row.desc, row.event, RunStats{});
    // Has to be an ASSERT: with no piece written, reading pieces[0] below would be undefined
    // behaviour.
    ASSERT_EQ(sink.pieces.size(), 1u);
    EXPECT_EQ(sink.pieces[0], row.expected + "\n");
  }
}

// Benchmarks get their own line type, with no event key. The 1s passed for the first case does not
// show up either, since the line carries only the figures.
TEST(JsonReport, BenchLine) {
  CaptureSink sink;
  auto f = make_json_report(sink, false);
  const CaseDescriptor d = integration_case("bench_parse");
  CaseOutcome with_throughput{Kind::bench, "", BenchFigures{1234.5, 10.25, 42, 0}};
  // A third figure of zero stands for no throughput, so mib_per_second is left out. A deviation of
  // zero is still written.
  CaseOutcome without{Kind::bench, "", BenchFigures{7, 0, 0, 0}};
  finish(*f, d, {with_throughput, 1s, ""}, RunStats{});
  finish(*f, d, {without, std::nullopt, ""}, RunStats{});
  EXPECT_EQ(
      sink.text(),
      R"({ "type": "bench", "name": "bench_parse", "median": 1234.5, "deviation": 10.25, "mib_per_second": 42 })"
      "\n"
      R"({ "type": "bench", "name": "bench_parse", "median": 7, "deviation": 0 })"
      "\n");
}

// The seed is the largest 64-bit unsigned value. Passing it through a signed integer or a double
// on the way to the text would change its digits, so the exact match guards the integer path.
TEST(JsonReport, ShuffledRunTimeoutAndFailedSuite) {
  CaptureSink sink;
  auto f = make_json_report(sink, false);
  const CaseDescriptor d = integration_case("golden_pulse_wait");
  f->report_run_started(RunStarted{1, 18446744073709551615ull});
  // A timeout is only a notice and does not finish the case. Its line puts event before name, as
  // started lines do, while finished lines put name first.
  f->report_case_timed_out(CaseTimedOut{d});
  RunStats stats;
  stats.total = 1;
  // One failed case is enough to turn the closing event from "ok" to "failed".
  stats.failed = 1;
  stats.exec_time = 61s;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(
      sink.text(),
      R"({ "type": "suite", "event": "started", "test_count": 1, "shuffle_seed": 18446744073709551615 })"
      "\n"
      R"({ "type": "test", "event": "timeout", "name": "golden_pulse_wait" })"
      "\n"
      R"({ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 61 })"
      "\n");
}

// A run in which the filter removed every case still counts as "ok". Here exec_time is never set,
// and the key must then be missing rather than written as 0.
TEST(JsonReport, EmptyRunWithoutExecTime) {
  CaptureSink sink;
  auto f = make_json_report(sink, false);
  f->report_run_started(RunStarted{0, std::nullopt});
  RunStats stats;
  stats.filtered_out = 15;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(
      sink.text(),
      R"({ "type": "suite", "event": "started", "test_count": 0 })"
      "\n"
      R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 15 })"
      "\n");
}

// The type of a discovered line is the string handed in with the event. A case without an ignore
// message still gets the key, with an empty string, so listing lines always have the same keys.
TEST(JsonReport, Listing) {
  CaptureSink sink;
  auto f = make_json_report(sink, false);
  const CaseDescriptor a = integration_case("golden_list_empty");
  CaseDescriptor b = integration_case("slow_case");
  b.ignore = true;
  b.ignore_message = "takes \"minutes\"";
  // Forward slashes pass through unescaped, in contrast to the backslash path of the first case.
  b.source_path = "tests/slow.cpp";
  f->report_discovery_started(DiscoveryStarted{});
  f->report_case_discovered(CaseDiscovered{a, "test"});
  f->report_case_discovered(CaseDiscovered{b, "benchmark"});
  // The total is tests plus benchmarks, 1 + 1 = 2. Ignored cases are already among those and are
  // not added again.
  f->report_discovery_finished(DiscoveryFinished{ListingCounts{1, 1, 1}});
  EXPECT_EQ(sink.pieces.size(), 4u);
  EXPECT_EQ(
      sink.text(),
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "golden_list_empty", "ignore": false, "ignore_message": "", "source_path": "tests\\golden_live.cpp", "start_line": 12, "start_col": 1, "end_line": 30, "end_col": 2 })"
      "\n"
      R"({ "type": "benchmark", "event": "discovered", "name": "slow_case", "ignore": true, "ignore_message": "takes \"minutes\"", "source_path": "tests/slow.cpp", "start_line": 12, "start_col": 1, "end_line": 30, "end_col": 2 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, "ignored": 1 })"
      "\n");
}

TEST(JsonReport, FailedWritePropagates) {
  CaptureSink sink;
  // The number of writes the sink accepts before it throws; 0 makes the very first one fail.
  sink.fail_after = 0;
  auto f = make_json_report(sink, false);
  // The formatter must let the sink's exception through to its caller. Swallowing it would let a
  // run with a lost report look complete.
  EXPECT_THROW(f->report_run_started(RunStarted{3, std::nullopt}), OutputError);
  EXPECT_TRUE(sink.pieces.empty());
}

}  // namespace
}  // namespace harness
