// The pretty and terse reports, driven event by event into a sink that records everything.

#include <gtest/gtest.h>

#include "format/formats.h"
#include "harness/bench.h"
#include "report_factory.h"
#include "test_support/capture_sink.h"

namespace harness {
namespace {

using Kind = CaseOutcome::Kind;
using namespace std::chrono_literals;

// Colours show as "<n>" and resets as "</>"; every write and flush is remembered in order.
class RecordingSink final : public ReportSink {
 public:
  // Text and colour marks go into one string, so a single comparison covers the words, the order
  // of the colours and what each colour encloses.
  std::string text;
  std::string calls;  // 'w' write, 'f' flush, 'c' colour, 'r' reset

  // The bytes are copied during the call, so the record does not depend on how long the caller's
  // buffer lives. One call leaves one 'w', however many bytes it brings.
  void write(std::string_view bytes) override {
    text += bytes;
    calls += 'w';
  }
  void flush() override { calls += 'f'; }
  // The number of the colour is what the expected strings show: 1 around failures, 2 around ok, 3
  // around ignored and 6 around bench. Time annotations use 3 from the first threshold on and 1
  // from the second.
  void set_foreground(Colour colour) override {
    text += "<" + std::to_string(colour) + ">";
    calls += 'c';
  }
  void reset() override {
    text += "</>";
    calls += 'r';
  }
};

// The tests hand ready-made outcomes to the report, so this body only has to give a descriptor a
// function of the right type.
CaseResult nothing() {
  return CaseResult::success();
}
CaseResult measure(Bencher&) {
  return CaseResult::success();
}

// The kind decides which time thresholds apply, so it matters only to tests that turn timing on;
// the others can leave the default.
CaseDescriptor named(std::string_view name, CaseKind kind = CaseKind::integration) {
  CaseDescriptor desc = test_support::case_named(name, kind);
  desc.run.test = nothing;
  return desc;
}

// Assigning run as a whole drops the test function that named() has set, which leaves a descriptor
// with a benchmark function and nothing else.
CaseDescriptor benchmark(std::string_view name) {
  CaseDescriptor desc = named(name);
  desc.run = {nullptr, measure};
  return desc;
}

// The benchmarks of these tests run measured, as with --bench.
void finish(ReportFormatter& format, const CaseDescriptor& desc, CaseOutcome outcome,
            const RunStats& stats, std::optional<std::chrono::nanoseconds> time = std::nullopt,
            std::string_view output = {}) {
  // The measured flag follows from the descriptor, so a benchmark passed through here is always
  // reported as measured. A test that needs a benchmark run as an ordinary case has to build
  // CaseFinished itself, as ResultWordsInTheirColours does.
  format.report_case_finished(CaseFinished{desc, outcome, time, output, stats, is_benchmark(desc)});
}

RunStats finished_stats() {
  RunStats stats;
  // The summary prints seconds with two decimals, so this duration appears as "finished in 1.23s".
  stats.exec_time = 1234ms;
  return stats;
}

TEST(PrettyReport, ResultWordsInTheirColours) {
  struct Row {
    CaseDescriptor desc;
    CaseOutcome outcome;
    std::string expected;
    // Stated per row instead of being derived from desc, because the last two rows use equal
    // benchmark descriptors and must still be laid out differently.
    bool measured = false;
  };
  CaseDescriptor with_reason = named("x");
  // The ignore flag stays unset: the word "ignored" comes from the outcome, and the descriptor
  // only adds the reason behind it.
  with_reason.ignore_message = "no time";
  CaseDescriptor should_fail = named("x");
  should_fail.expected_failure.kind = ExpectedFailure::Kind::any;
  const std::vector<Row> rows = {
      {named("x"), test_support::outcome_of(Kind::ok), "test x ... <2>ok</>\n"},
      {named("x"), test_support::outcome_of(Kind::failed), "test x ... <1>FAILED</>\n"},
      {named("x"), test_support::outcome_of(Kind::failed_with_message, "m"),
       "test x ... <1>FAILED</>\n"},
      {named("x"), test_support::outcome_of(Kind::ignored), "test x ... <3>ignored</>\n"},
      {with_reason, test_support::outcome_of(Kind::ignored), "test x ... <3>ignored, no time</>\n"},
      {named("x"), test_support::outcome_of(Kind::time_limit_exceeded),
       "test x ... <1>FAILED (time limit exceeded)</>\n"},
      {should_fail, test_support::outcome_of(Kind::ok), "test x - should panic ... <2>ok</>\n"},
      {benchmark("x"), test_support::outcome_of(Kind::bench, "", {10, 1, 0, 0}),
       "test x     ... <6>bench</>:          10.00 ns/iter (+/- 1.00)\n", true},
      // Without --bench a benchmark runs once as an ordinary case: its name is not padded.
      {benchmark("x"), test_support::outcome_of(Kind::ok), "test x ... <2>ok</>\n", false},
  };
  for (const Row& row : rows) {
    RecordingSink sink;
    // The options are, in order: colour, width of the name column, several workers, show output,
    // timing. With several workers the finishing event writes the whole line, so no started event
    // is needed. The width of 5 shows only in the measured row, where "x" gets four spaces of
    // padding plus the one before the dots.
    const auto format = make_pretty_report(sink, {true, 5, true, false, std::nullopt});
    format->report_case_finished(
        CaseFinished{row.desc, row.outcome, std::nullopt, {}, RunStats{}, row.measured});
    EXPECT_EQ(sink.text, row.expected);
  }
}

TEST(PrettyReport, PiecesOfALineAreNotFlushedApart) {
  RecordingSink sink;
  // Colour, show output and timing are all on, so that the events below pass through as many
  // separately written pieces as possible: heading, coloured word, time, output sections and
  // summary.
  const auto format = make_pretty_report(sink, {true, 0, false, true, TimingOptions{}});
  format->report_run_started(RunStarted{2, std::nullopt});
  format->report_case_started(CaseStarted{named("a")});
  finish(*format, named("a"), test_support::outcome_of(Kind::failed), {}, 2s, "out\n");
  RunStats stats = finished_stats();
  stats.failed = 1;
  stats.failures.push_back({named("a"), "out\n"});
  stats.successes.push_back({named("b"), "b out"});
  format->report_run_finished(RunFinished{stats});
  // Flushing is the event's end's job (flushed_after_each_event), so a line-assembling sink sees
  // a line's pieces one after the other.
  ASSERT_FALSE(sink.calls.empty());
  // An empty record would satisfy this search too, which is why the assertion before it demands
  // that something was recorded.
  EXPECT_EQ(sink.calls.find('f'), std::string::npos) << sink.calls;
}

TEST(PrettyReport, OneWorkerWritesTheHeadingWhenTheCaseStarts) {
  RecordingSink sink;
  // The third option is false here, meaning one worker: cases cannot overlap, so the heading may
  // be left open at the start and completed by the result.
  const auto format = make_pretty_report(sink, {false, 0, false, false, std::nullopt});
  format->report_run_started(RunStarted{1, std::nullopt});
  format->report_case_started(CaseStarted{named("a")});
  EXPECT_EQ(sink.text, "\nrunning 1 test\ntest a ... ");
  // The notice lands on the open heading line and ends it with a line break. The result then
  // stands alone on the next line, and the heading is not written again.
  format->report_case_timed_out(CaseTimedOut{named("a")});
  finish(*format, named("a"), test_support::outcome_of(Kind::ok), {});
  EXPECT_EQ(sink.text,
            "\nrunning 1 test\ntest a ... test a has been running for over 60 seconds\nok\n");
}

TEST(PrettyReport, TimeAnnotationColouredByTheThresholdsOfTheKind) {
  TimingOptions timing;  // unit 50/100 ms, integration 500/1000 ms
  struct Row {
    CaseKind kind;
    std::chrono::nanoseconds time;
    bool colour;
    std::string expected;
  };
  // A threshold belongs to the range it opens: 49ms is plain for a unit case, 50ms already warns
  // and 100ms is critical, while the same 100ms is plain for an integration case. When coloured,
  // the space before the time lies inside the colour marks. Without colour even 5s, far beyond
  // both limits, stays unmarked.
  const std::vector<Row> rows = {
      {CaseKind::unit, 49ms, true, "<2>ok</> <0.049s>\n"},
      {CaseKind::unit, 50ms, true, "<2>ok</><3> <0.050s></>\n"},
      {CaseKind::unit, 100ms, true, "<2>ok</><1> <0.100s></>\n"},
      {CaseKind::integration, 100ms, true, "<2>ok</> <0.100s>\n"},
      {CaseKind::integration, 1000ms, true, "<2>ok</><1> <1.000s></>\n"},
      {CaseKind::unspecified, 61s, true, "<2>ok</><3> <61.000s></>\n"},
      {CaseKind::unspecified, 120s, true, "<2>ok</><1> <120.000s></>\n"},
      {CaseKind::unit, 5s, false, "ok <5.000s>\n"},
  };
  for (const Row& row : rows) {
    RecordingSink sink;
    const auto format = make_pretty_report(sink, {row.colour, 0, false, false, timing});
    finish(*format, named("x", row.kind), test_support::outcome_of(Kind::ok), {}, row.time);
    EXPECT_EQ(sink.text, row.expected);
  }
  // The event carries a time of 3s, but the report was made without timing options, so the time
  // must not appear. Timing is a choice of the report, not of the event.
  RecordingSink untimed;
  make_pretty_report(untimed, {true, 0, false, false, std::nullopt})
      ->report_case_finished(
          CaseFinished{named("x"), test_support::outcome_of(Kind::ok), 3s, {}, RunStats{}});
  EXPECT_EQ(untimed.text, "<2>ok</>\n");
}

TEST(PrettyReport, ResultsSectionsAndSummary) {
  RecordingSink sink;
  const auto format = make_pretty_report(sink, {false, 0, true, true, std::nullopt});
  // The counts and the lists are filled separately, since the summary prints the counts and the
  // sections print the lists. They agree here: three failures are two in failures plus one in
  // time_failures.
  RunStats stats = finished_stats();
  stats.passed = 2;
  stats.failed = 3;
  stats.ignored = 1;
  stats.filtered_out = 4;
  // An entry without output, such as s2, gets no stdout block but is still listed by name. The
  // name lists come out sorted although the entries are given in reverse.
  stats.successes = {{named("s2"), ""}, {named("s1"), "hello"}};
  // The byte 0xff is not valid UTF-8 and comes out as the replacement character, EF BF BD. One
  // line break is added after an output whether or not it already ends with one, hence the
  // additional empty line after zz.
  stats.failures = {{named("zz"), "bad \xff byte\n"}, {named("aa"), ""}};
  stats.time_failures = {{named("slow"), "ignored output"}};
  format->report_run_finished(RunFinished{stats});
  EXPECT_EQ(sink.text,
            "\nsuccesses:\n\n---- s1 stdout ----\nhello\n\nsuccesses:\n    s1\n    s2\n"
            "\nfailures:\n\n---- zz stdout ----\nbad \xef\xbf\xbd byte\n\n"
            "\nfailures:\n    aa\n    zz\n"
            "\nfailures (time limit exceeded):\n\n---- slow stdout ----\nignored output\n"
            "\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: FAILED. 2 passed; 3 failed; 1 ignored; 0 measured; 4 filtered out; "
            "finished in 1.23s\n\n");
}

TEST(PrettyReport, PassingRunWithoutShowOutputHasOnlyTheSummary) {
  RecordingSink sink;
  const auto format = make_pretty_report(sink, {true, 0, false, false, std::nullopt});
  RunStats stats = finished_stats();
  stats.exec_time = 5ms;  // rounds to 0.01
  stats.passed = 1;
  // The entry has output on purpose: with show output off, neither the output nor the list of
  // successful names may appear.
  stats.successes = {{named("a"), "quiet please"}};
  format->report_run_finished(RunFinished{stats});
  EXPECT_EQ(sink.text,
            "\ntest result: <2>ok</>. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.01s\n\n");
}

TEST(PrettyReport, RunStartedNamesCountAndSeed) {
  struct Row {
    std::size_t count;
    std::optional<std::uint64_t> seed;
    std::string expected;
  };
  // Only a count of exactly 1 takes the singular. A seed of 0 is still a seed, so its presence has
  // to be tested rather than its value, and the largest 64-bit value must print unsigned and
  // whole.
  const std::vector<Row> rows = {
      {0, std::nullopt, "\nrunning 0 tests\n"},
      {1, std::nullopt, "\nrunning 1 test\n"},
      {15, 0, "\nrunning 15 tests (shuffle seed: 0)\n"},
      {2, 18446744073709551615u, "\nrunning 2 tests (shuffle seed: 18446744073709551615)\n"},
  };
  for (const Row& row : rows) {
    RecordingSink pretty;
    make_pretty_report(pretty, {})->report_run_started(RunStarted{row.count, row.seed});
    EXPECT_EQ(pretty.text, row.expected);
    RecordingSink terse;
    make_terse_report(terse, {})->report_run_started(RunStarted{row.count, row.seed});
    EXPECT_EQ(terse.text, row.expected);
  }
}

TEST(ConsoleListing, LinesAndCounts) {
  struct Row {
    ListingCounts counts;
    std::string pretty_end;
  };
  // The empty line before the totals depends on the counts in the final event, not on what was
  // listed: the last row drops it although a case line was written just before. Each of the two
  // nouns takes its singular on its own.
  const std::vector<Row> rows = {
      {{15, 0, 0}, "\n15 tests, 0 benchmarks\n"},
      {{1, 1, 1}, "\n1 test, 1 benchmark\n"},
      {{0, 2, 0}, "\n0 tests, 2 benchmarks\n"},
      {{0, 0, 0}, "0 tests, 0 benchmarks\n"},
  };
  for (const Row& row : rows) {
    RecordingSink pretty;
    const auto pretty_format = make_pretty_report(pretty, {});
    pretty_format->report_discovery_started(DiscoveryStarted{});
    pretty_format->report_case_discovered(CaseDiscovered{named("a_case"), "test"});
    pretty_format->report_discovery_finished(DiscoveryFinished{row.counts});
    EXPECT_EQ(pretty.text, "a_case: test\n" + row.pretty_end);

    RecordingSink terse;
    const auto terse_format = make_terse_report(terse, {});
    terse_format->report_discovery_started(DiscoveryStarted{});
    terse_format->report_case_discovered(CaseDiscovered{benchmark("b"), "benchmark"});
    terse_format->report_discovery_finished(DiscoveryFinished{row.counts});
    // The terse listing ends with its entries; the same counts that give the pretty report its
    // totals add nothing here.
    EXPECT_EQ(terse.text, "b: benchmark\n");
  }
}

TEST(TerseReport, ShortResultsFailureLinesAndProgressMarks) {
  RecordingSink sink;
  const auto format = make_terse_report(sink, {true, 0, true, false, std::nullopt});
  format->report_run_started(RunStarted{200, std::nullopt});
  // These statistics stay at their initial values for all events, so the progress figures 2/200
  // and 91/200 can only come from the report's own counting.
  const RunStats stats;
  finish(*format, named("a"), test_support::outcome_of(Kind::ok), stats);
  finish(*format, named("b"), test_support::outcome_of(Kind::ignored), stats);
  finish(*format, named("c"), test_support::outcome_of(Kind::time_limit_exceeded), stats);
  // A failure on a fresh line writes no progress mark first.
  finish(*format, named("d"), test_support::outcome_of(Kind::failed_with_message, "m"), stats);
  EXPECT_EQ(sink.text,
            "\nrunning 200 tests\n<2>.</><3>i</> 2/200\nc --- <1>FAILED</>\nd --- <1>FAILED</>\n");
  // Only the sink is emptied. The report keeps its count of four finished cases and starts on a
  // fresh line, because the failure of d ended the previous one.
  sink.text.clear();
  for (int i = 0; i < 88; ++i)
    finish(*format, named("p"), test_support::outcome_of(Kind::ok), stats);
  // Results 5 to 91: the 87th of the line is followed by the mark.
  std::string line;
  // Failure lines count towards the total but not towards the line: 4 earlier results plus 87 dots
  // make 91, and the 88th dot opens the next line.
  for (int i = 0; i < 87; ++i) line += "<2>.</>";
  EXPECT_EQ(sink.text, line + " 91/200\n<2>.</>");
}

TEST(TerseReport, BenchmarksAndHeadings) {
  RecordingSink serial;
  const auto one = make_terse_report(serial, {false, 6, false, false, std::nullopt});
  // With one worker the start of an ordinary case writes nothing, as its result is a single mark.
  // Only the measured benchmark gets a heading, so the expected text begins with "test b".
  one->report_case_started(CaseStarted{named("plain")});
  one->report_case_started(CaseStarted{benchmark("b"), true});
  finish(*one, benchmark("b"), {Kind::bench, {}, {2, 0, 7, 0}}, {});
  EXPECT_EQ(serial.text, "test b      ... bench:           2.00 ns/iter (+/- 0.00) = 7 MB/s\n");

  RecordingSink parallel;
  const auto many = make_terse_report(parallel, {false, 6, true, false, std::nullopt});
  many->report_case_started(CaseStarted{benchmark("b"), true});
  finish(*many, benchmark("b"), {Kind::bench, {}, {2, 0, 0, 0}}, {});
  // The heading must appear exactly once whichever event writes it. The throughput part is absent
  // because the third figure is 0, whereas the 7 above gave "= 7 MB/s".
  EXPECT_EQ(parallel.text, "test b      ... bench:           2.00 ns/iter (+/- 0.00)\n");
}

TEST(TerseReport, RunFinished) {
  CaseDescriptor reasoned = named("skipped");
  reasoned.ignore_message = "not now";
  struct Row {
    // Announced through report_run_started, the only event that tells the report how many cases
    // the run has; the reason of an ignored case depends on it.
    std::size_t total;
    std::size_t failed;
    std::vector<CaseEntry> failures;
    std::vector<CaseEntry> ignores;
    std::string expected;
  };
  // Starts with the full stop that follows the result word, so the rows can put "ok" in front and,
  // where needed, the reason behind.
  const std::string counts_ok =
      ". 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 1.23s\n\n";
  const std::vector<Row> rows = {
      // One ignored case with a reason, alone in the run: the reason follows the summary.
      {1,
       0,
       {},
       {{reasoned, ""}},
       "\ntest result: ok" + counts_ok + "test: skipped, ignore_message: not now\n\n"},
      {2, 0, {}, {{reasoned, ""}}, "\ntest result: ok" + counts_ok},
      {1, 0, {}, {{named("x"), ""}}, "\ntest result: ok" + counts_ok},
      // The failures section stands even when only time limits failed.
      {1,
       1,
       {},
       {{named("x"), ""}},
       "\nfailures:\n\nfailures:\n\ntest result: FAILED. 0 passed; 1 failed; 1 ignored; 0 "
       "measured; 0 filtered out; finished in 1.23s\n\n"},
  };
  for (const Row& row : rows) {
    RecordingSink sink;
    const auto format = make_terse_report(sink, {});
    format->report_run_started(RunStarted{row.total, std::nullopt});
    // Removes the "running" heading, so that the expected strings hold only what the end of the
    // run writes.
    sink.text.clear();
    RunStats stats = finished_stats();
    stats.failed = row.failed;
    stats.ignored = 1;
    stats.failures = row.failures;
    stats.ignores = row.ignores;
    format->report_run_finished(RunFinished{stats});
    EXPECT_EQ(sink.text, row.expected);
  }
}

// The explicit modes win whatever the capture setting is. Automatic mode is checked only with
// capture off, where the answer does not depend on whether the tests run in a terminal.
TEST(ConsoleReports, ColourChoice) {
  RunOptions options;
  options.color = ColorMode::always;
  options.no_capture = true;
  EXPECT_TRUE(use_colour(options));
  options.color = ColorMode::never;
  options.no_capture = false;
  EXPECT_FALSE(use_colour(options));
  // Automatic colour needs capture on, whatever standard output is.
  options.color = ColorMode::automatic;
  options.no_capture = true;
  EXPECT_FALSE(use_colour(options));
}

TEST(ConsoleReports, WriteErrorsStopTheReport) {
  class BrokenSink final : public ReportSink {
   public:
    int writes = 0;
    void write(std::string_view) override {
      // Counted before the throw, so the failed attempt is included. A total of 1 then proves that
      // the report neither retried nor wrote anything further while the error passed through it.
      ++writes;
      throw OutputError("Broken pipe");
    }
    void flush() override {}
    void set_foreground(Colour) override {}
    void reset() override {}
  };
  // Declared before the report that writes to it, and therefore destroyed after it.
  BrokenSink sink;
  const auto format = make_pretty_report(sink, {});
  EXPECT_THROW(format->report_run_finished(RunFinished{finished_stats()}), OutputError);
  EXPECT_EQ(sink.writes, 1);
}

}  // namespace
}  // namespace harness
