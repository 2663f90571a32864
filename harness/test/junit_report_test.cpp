// The JUnit document, checked byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "format/formats.h"
#include "format/junit_names.h"
#include "test_support/capture_sink.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using test_support::CaptureSink;
using test_support::case_named;
using test_support::outcome_of;
using Kind = CaseOutcome::Kind;

// These bytes are expected only where a test calls report_run_started. The tests that skip that
// call expect the document to begin at <testsuites>.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// The line feed here is the one raw line feed in the expected documents; those inside output and
// messages are expected as &#xA;.
constexpr std::string_view kSuiteEnd = "<system-out/><system-err/></testsuite></testsuites>\n";

// Builds the opening tags of the console form, including the blank before the closing bracket. The
// three counts share one type, so swapped arguments would still compile: the order is failures,
// tests, skipped. The dashboard test spells out its own opening because that form has more
// attributes.
std::string suite_start(std::size_t failures, std::size_t tests, std::size_t skipped) {
  return R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures=")" +
         std::to_string(failures) + R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" +
         std::to_string(skipped) + R"(" >)";
}

// Hands the formatter one finished case with empty running stats, since the totals in the document
// come from the RunStats given to report_run_finished. Without a reported time the measured time
// is zero, which the dashboard form prints as time="0".
void finish(ReportFormatter& f, const CaseDescriptor& d, const CaseOutcome& outcome,
            std::optional<std::chrono::nanoseconds> time, std::string_view output) {
  // As the run measures it: the reported time, when there is one, is the measured one.
  f.report_case_finished(CaseFinished{d, outcome, time, output, RunStats{}, false,
                                      time.value_or(std::chrono::nanoseconds(0))});
}

TEST(JunitReport, EmptyRun) {
  CaptureSink sink;
  auto f = make_junit_report(sink, {});
  f->report_run_started(RunStarted{0, std::nullopt});
  EXPECT_EQ(sink.text(), kDeclaration);
  RunStats stats;
  // Filtered-out cases and the run's duration must leave no trace in the console form: the suite
  // still says tests="0" and has no time attribute.
  stats.filtered_out = 15;
  stats.exec_time = 3ms;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(sink.text(), std::string(kDeclaration) + suite_start(0, 0, 0) + std::string(kSuiteEnd));
  // The formatter is expected to leave flushing to others and to make no colour calls, even at the
  // end of the run.
  EXPECT_EQ(sink.flushes, 0);
  EXPECT_FALSE(sink.colour_calls);
}

// Six cases finish but five entries are expected, in the order of finishing: the ignored case
// shows up only in skipped="1".
TEST(JunitReport, EveryOutcome) {
  CaptureSink sink;
  auto f = make_junit_report(sink, {});
  const CaseDescriptor ok = case_named("golden_list_empty");
  const CaseDescriptor failed = case_named("golden_fork_guard");
  const CaseDescriptor silent = case_named("golden_psyche_clear");
  const CaseDescriptor message = case_named("golden_usage_unknown");
  const CaseDescriptor slow = case_named("golden_pulse_wait");
  CaseDescriptor ignored = case_named("pick_spec_later");
  // The quotes would need escaping if this message were written, but the expected document does
  // not contain it.
  ignored.ignore_message = "not \"yet\"";

  f->report_run_started(RunStarted{6, 42});
  // Start and time-out events write nothing and create no entry. The slow case gets its entry from
  // its finish event below.
  f->report_case_started(CaseStarted{ok});
  f->report_case_timed_out(CaseTimedOut{slow});
  finish(*f, ok, outcome_of(Kind::ok), std::nullopt, "not shown");
  // 1500ms becomes time="1.5". The line feed of "a\n" is written as &#xA; between two CDATA
  // sections, so the text after it is an empty section.
  finish(*f, failed, outcome_of(Kind::failed), 1500ms, "a\n");
  // A failure without output gets no system-out element at all, not an empty one.
  finish(*f, silent, outcome_of(Kind::failed), std::nullopt, "");
  // The output holds "]]>", which would end a CDATA section early, so it is split: "]]" closes one
  // section and ">" opens the next. The message is an attribute, so its quotes, ampersand, angle
  // brackets and line feed are escaped instead.
  finish(*f, message, outcome_of(Kind::failed_with_message, "wanted \"x\" & <y>\ngot z"), 250ms,
         "]]>\n");
  // A timed-out case counts as a failure of type "timeout", and in this form its output is
  // dropped.
  finish(*f, slow, outcome_of(Kind::time_limit_exceeded), 2s, "output is not written");
  finish(*f, ignored, outcome_of(Kind::ignored), std::nullopt, "ignored output");
  // Nothing but the declaration until the run ends.
  EXPECT_EQ(sink.text(), kDeclaration);

  // The suite's counts are taken from here: failed = 4 covers the three failures and the time-out,
  // and ignored = 1 becomes skipped.
  RunStats stats;
  stats.total = 6;
  stats.passed = 1;
  stats.failed = 4;
  stats.ignored = 1;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(
      sink.text(),
      std::string(kDeclaration) + suite_start(4, 6, 1) +
          R"(<testcase classname="integration" name="golden_list_empty" time="0"/>)"
          R"(<testcase classname="integration" name="golden_fork_guard" time="1.5">)"
          R"(<failure type="assert"/>)"
          R"(<system-out><![CDATA[a]]>&#xA;<![CDATA[]]></system-out></testcase>)"
          R"(<testcase classname="integration" name="golden_psyche_clear" time="0">)"
          R"(<failure type="assert"/></testcase>)"
          R"(<testcase classname="integration" name="golden_usage_unknown" time="0.25">)"
          R"(<failure message="wanted &quot;x&quot; &amp; &lt;y&gt;&#xA;got z" type="assert"/>)"
          R"(<system-out><![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]></system-out>)"
          R"(</testcase>)"
          R"(<testcase classname="integration" name="golden_pulse_wait" time="2">)"
          R"(<failure type="timeout"/></testcase>)" +
          std::string(kSuiteEnd));
}

TEST(JunitReport, ShowOutputAddsSystemOutToPassingCases) {
  CaptureSink sink;
  // The first setting is show_output. It makes a passing case keep its output, while an empty
  // output still adds no element.
  auto f = make_junit_report(sink, JunitSettings{true, {}, {}});
  f->report_run_started(RunStarted{2, std::nullopt});
  const CaseDescriptor a = case_named("with_output");
  const CaseDescriptor b = case_named("without_output");
  // "<?" is split between two CDATA sections, "<" ending the first and "?" starting the second.
  // 10ms becomes time="0.01".
  finish(*f, a, outcome_of(Kind::ok), 10ms, "hello <?\n");
  finish(*f, b, outcome_of(Kind::ok), std::nullopt, "");
  RunStats stats;
  stats.total = 2;
  stats.passed = 2;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(sink.text(),
            std::string(kDeclaration) + suite_start(0, 2, 0) +
                R"(<testcase classname="integration" name="with_output" time="0.01">)"
                R"(<system-out><![CDATA[hello <]]><![CDATA[?]]>&#xA;<![CDATA[]]></system-out>)"
                R"(</testcase>)"
                R"(<testcase classname="integration" name="without_output" time="0"/>)" +
                std::string(kSuiteEnd));
}

TEST(JunitReport, BenchEntry) {
  CaptureSink sink;
  auto f = make_junit_report(sink, {});
  const CaseDescriptor d = case_named("parse::bench_tokens", CaseKind::unit);
  // The case reports no time, so the entry's time is the last benchmark figure, 1234.5. The class
  // is the path before the last "::" with "benchmark::" in front, and this entry alone has a blank
  // before "/>".
  finish(*f, d, CaseOutcome{Kind::bench, "", BenchFigures{100, 5, 0, 1234.5}}, std::nullopt, "");
  RunStats stats;
  stats.total = 1;
  stats.measured = 1;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(sink.text(),
            suite_start(0, 1, 0) +
                R"(<testcase classname="benchmark::parse" name="bench_tokens" time="1234.5" />)" +
                std::string(kSuiteEnd));
}

TEST(JunitReport, EntriesAreCopiesAndTheListEmptiesWithTheDocument) {
  CaptureSink sink;
  auto f = make_junit_report(sink, {});
  const CaseDescriptor d = case_named("golden_list_empty");
  std::string output = "first\n";
  finish(*f, d, outcome_of(Kind::failed), std::nullopt, output);
  // The event carries a view of this string and the entry is written only at the end of the run. A
  // formatter that kept the view would not show "first".
  output = "changed afterwards";
  RunStats stats;
  stats.total = 1;
  stats.failed = 1;
  f->report_run_finished(RunFinished{stats});
  EXPECT_NE(sink.text().find("<![CDATA[first]]>"), std::string::npos) << sink.text();

  // Emptying the sink leaves just the second document in it. That one must have no entries, which
  // shows that writing the first also cleared the list.
  sink.pieces.clear();
  f->report_run_finished(RunFinished{RunStats{}});
  EXPECT_EQ(sink.text(), suite_start(0, 0, 0) + std::string(kSuiteEnd));
}

TEST(JunitReport, FailedWriteStopsTheDocument) {
  CaptureSink sink;
  auto f = make_junit_report(sink, {});
  // The descriptor and the outcome are temporaries that end with this statement, so the entry
  // written later must not refer to them.
  finish(*f, case_named("a"), outcome_of(Kind::ok), std::nullopt, "");
  // Two pieces get through and the next write fails. The formatter must let the OutputError out
  // and write nothing more, so exactly two pieces remain.
  sink.fail_after = 2;
  EXPECT_THROW(f->report_run_finished(RunFinished{RunStats{}}), OutputError);
  ASSERT_EQ(sink.pieces.size(), 2u);
  EXPECT_EQ(sink.pieces[0], "<testsuites>");
}

TEST(JunitNames, ByKind) {
  struct Row {
    CaseKind kind;
    std::string_view name;
    std::string class_name;
    std::string case_name;
  };
  // A documentation name splits at " - " and both parts lose their outer blanks; without the
  // separator the class is "unknown" and the name stays whole. A unit name splits at its last
  // "::", so "parse::tokens::splits_words" gives "parse::tokens" and "splits_words".
  const Row rows[] = {
      {CaseKind::integration, "golden_list_empty", "integration", "golden_list_empty"},
      {CaseKind::unspecified, "a::b", "unknown", "a::b"},
      {CaseKind::documentation, "src/lib.cpp - parse (line 12)", "src/lib.cpp", "parse (line 12)"},
      {CaseKind::documentation, "  src/a.cpp  -  item  ", "src/a.cpp", "item"},
      {CaseKind::documentation, "no separator", "unknown", "no separator"},
      {CaseKind::unit, "parse::tokens::splits_words", "parse::tokens", "splits_words"},
      {CaseKind::unit, "top_level", "golden_live", "top_level"},
  };
  for (const Row& row : rows) {
    // The third argument serves as the class of a unit case with no "::" in its name; the other
    // rows must not show it.
    const JunitNames names = junit_names(row.kind, row.name, "golden_live");
    EXPECT_EQ(names.class_name, row.class_name) << row.name;
    EXPECT_EQ(names.case_name, row.case_name) << row.name;
  }
}

// With a dashboard set, the suite gains time, timestamp and hostname, class names gain a prefix,
// and a failure's output goes inside the failure element instead of system-out.
TEST(JunitReport, DashboardForm) {
  CaptureSink sink;
  JunitSettings settings;
  settings.root_class = "tool";
  settings.dashboard = JunitDashboard{"tool", "box", "T0"};
  auto f = make_junit_report(sink, settings);
  const CaseDescriptor failed = case_named("golden_fork_guard");
  const CaseDescriptor top = case_named("top_level", CaseKind::unit);
  f->report_run_started(RunStarted{3, std::nullopt});
  // The failure message is taken from the output: the text between the "panicked at" line and the
  // "note: run with `" line, here "wanted <x>". The whole output still follows as the element's
  // content.
  finish(
      *f, failed, outcome_of(Kind::failed), 1500ms,
      "said\nthread 'golden_fork_guard' (7) panicked at a.cpp:1:2:\nwanted <x>\nnote: run with `");
  // A message that comes with the outcome is used as it is. The class is plain "tool" for this
  // top-level unit case, where the integration case gets "tool.integration".
  finish(*f, top, outcome_of(Kind::failed_with_message, "no panic"), std::nullopt, "");
  finish(*f, top, outcome_of(Kind::time_limit_exceeded), 2s, "");
  RunStats stats;
  stats.total = 3;
  stats.failed = 3;
  stats.exec_time = 4500ms;
  f->report_run_finished(RunFinished{stats});
  EXPECT_EQ(
      sink.text(),
      std::string(kDeclaration) +
          R"(<testsuites><testsuite name="tool" package="test" id="0" errors="0" failures="3")"
          R"( tests="3" skipped="0" time="4.5" timestamp="T0" hostname="box" >)"
          R"(<testcase classname="tool.integration" name="golden_fork_guard" time="1.5">)"
          R"(<failure message="wanted &lt;x&gt;" type="assert"><![CDATA[said]]>&#xA;)"
          R"(<![CDATA[thread 'golden_fork_guard' (7) panicked at a.cpp:1:2:]]>&#xA;)"
          R"(<![CDATA[wanted <x>]]>&#xA;<![CDATA[note: run with `]]></failure></testcase>)"
          R"(<testcase classname="tool" name="top_level" time="0">)"
          R"(<failure message="no panic" type="assert"/></testcase>)"
          R"(<testcase classname="tool" name="top_level" time="2">)"
          R"(<failure message="time limit exceeded" type="timeout"/></testcase>)" +
          std::string(kSuiteEnd));
}

// A case whose time the run does not report, failed with a summary for dashboards: the dashboard
// form shows the measured time and the summary, the console form neither.
TEST(JunitReport, OnlyTheDashboardFormShowsMeasuredTimesAndSummaries) {
  const CaseDescriptor desc = case_named("golden_list_empty");
  const CaseOutcome outcome = outcome_of(Kind::failed);
  const std::string output = "\nthread 'golden_list_empty' (1) panicked at a.cpp:1:2:\nbytes\n";
  // Each expected text is only the start of an entry, searched for within the document, so the two
  // forms can be compared without spelling out the rest.
  const struct {
    std::optional<JunitDashboard> dashboard;
    std::string_view testcase;
  } rows[] = {
      {std::nullopt, R"(<testcase classname="integration" name="golden_list_empty" time="0">)"
                     R"(<failure type="assert"/><system-out>)"},
      {JunitDashboard{"tool", "", "T0"},
       R"(<testcase classname="tool.integration" name="golden_list_empty" time="0.25">)"
       R"(<failure message="list_empty.stdout differs&#xA;-a&#xA;+b" type="assert">)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dashboard ? "dashboard" : "console");
    CaptureSink sink;
    auto f = make_junit_report(
        sink, {.show_output = false, .root_class = "tool", .dashboard = row.dashboard});
    f->report_run_started(RunStarted{1, std::nullopt});
    // Built by hand because finish would report the measured time as the case's own and passes no
    // summary. The summary also wins over the panic text "bytes" found in the output.
    f->report_case_finished(CaseFinished{desc, outcome, std::nullopt, output, RunStats{}, false,
                                         250ms, "list_empty.stdout differs\n-a\n+b"});
    RunStats stats;
    stats.total = stats.failed = 1;
    f->report_run_finished(RunFinished{stats});
    EXPECT_NE(sink.text().find(row.testcase), std::string::npos) << sink.text();
  }
}

TEST(JunitReport, FailureReportMessage) {
  // The message starts after the "panicked at" line and stops before a "note: run with `" or
  // "stack backtrace:" line, without its last line feed. Output without a report gives an empty
  // message.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", ""},
      {"no report here\n", ""},
      {"\nthread 'a' (1) panicked at f.cpp:1:2:\nbad\n", "bad"},
      {"\nthread 'a' (1) panicked at f.cpp:1:2:\ntwo\nlines\nnote: run with `X=1`\n", "two\nlines"},
      {"\nthread 'a' (1) panicked at f.cpp:1:2:\nbad\nstack backtrace:\n  0: f\n", "bad"},
      // The last report counts: the case ended there.
      {"x) panicked at y\nearlier\n\nthread 'a' (1) panicked at f.cpp:1:2:\nlast\n", "last"},
  };
  for (const auto& [output, message] : rows) EXPECT_EQ(failure_report_message(output), message);
}

TEST(JunitNames, ExecutableName) {
  // Both kinds of slash end a directory, and the ".exe" ending is dropped whatever its case. A
  // name that is nothing but ".exe" is kept, so the result does not become empty, and "run.exec"
  // is not mistaken for one.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"golden_live", "golden_live"},
      {"./build/golden_live", "golden_live"},
      {"C:\\bin dir\\golden_live.EXE", "golden_live"},
      {"/opt/tools/run.exec", "run.exec"},
      {".exe", ".exe"},
  };
  for (const auto& [program, name] : rows) EXPECT_EQ(executable_name(program), name) << program;
}

}  // namespace
}  // namespace harness
