// Whole runs and listings of the fixture program in the JSON and JUnit formats, compared byte for
// byte once the measured times, thread numbers and lines of checks are masked.

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "test_support/failure_report.h"

namespace {

using Args = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// A row is one run of the fixture and the exact result it must give: out is compared with the
// masked standard output, status with the exit code. Standard error has no field because
// expect_rows wants it empty, in failing runs too.
struct Row {
  const char* label;
  const char* table;
  Args args;
  Env env;
  std::string out;
  int status;
};

// The parts that change from run to run. Times only when they have a fraction: an unmeasured
// time is written as a plain 0 and stays visible.
std::string masked(std::string text) {
  text = std::regex_replace(text, std::regex(R"(' \(\d+\) panicked at )"), "' (N) panicked at ");
  // The pattern ends in a colon, so it masks the place in a failure heading but leaves
  // harness_fixture.cpp:121:4 in the message of an expected failure alone. Those numbers are
  // compared as written.
  text = std::regex_replace(text, std::regex(R"(\.cpp:\d+:\d+:)"), ".cpp:L:C:");
  text = std::regex_replace(text, std::regex(R"("exec_time": \d+\.\d+)"), "\"exec_time\": T");
  text = std::regex_replace(text, std::regex(R"( time="\d+\.\d+")"), " time=\"T\"");
  return text;
}

// The formats are gated: the option on the command line and the toolchain variable both.
Args gated(const char* format, Args rest) {
  // This is the command-line half of the gate; expect_rows supplies the other half by setting
  // HARNESS_BOOTSTRAP for every row.
  Args args = {"-Zunstable-options", "--format", format};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// One worker, so that the events come in table order.
Args run_args(const char* format, Args rest) {
  // The worker count goes in front so that a filter stays at the end of the command line. For json
  // and the filter b_pass the fixture gets -Zunstable-options --format json --test-threads 1
  // b_pass.
  rest.insert(rest.begin(), {"--test-threads", "1"});
  return gated(format, std::move(rest));
}

// Ends each line with a newline, the last one too, so an empty string gives a blank line. The
// views may point into temporary strings, since those live until the full expression with the call
// ends.
std::string lines(std::initializer_list<std::string_view> each) {
  std::string text;
  for (std::string_view line : each) (text += line) += '\n';
  return text;
}

// The suite's first and last JSON lines; the run failed when a case did.
struct Counts {
  // The zero defaults let a row name just the counts that matter. {.failed = 1, .filtered_out = 6}
  // describes one selected case out of the seven in the reports table.
  int passed = 0;
  int failed = 0;
  int ignored = 0;
  int filtered_out = 0;
};

std::string suite_started(int test_count) {
  return R"({ "type": "suite", "event": "started", "test_count": )" + std::to_string(test_count) +
         " }";
}

std::string suite_ended(Counts counts) {
  // failed alone decides the verdict, so a run with one ignored case and nothing passed still ends
  // with ok. measured is fixed at 0, as no row here runs a benchmark, and exec_time stands in its
  // masked form.
  return R"({ "type": "suite", "event": ")" + std::string(counts.failed ? "failed" : "ok") +
         R"(", "passed": )" + std::to_string(counts.passed) + R"(, "failed": )" +
         std::to_string(counts.failed) + R"(, "ignored": )" + std::to_string(counts.ignored) +
         R"(, "measured": 0, "filtered_out": )" + std::to_string(counts.filtered_out) +
         R"(, "exec_time": T })";
}

std::string case_started(std::string_view name) {
  return R"({ "type": "test", "event": "started", "name": ")" + std::string(name) + R"(" })";
}

// The JSON lines of a run of the one case `name`, whose own last line is `result`.
std::string one_case_run(std::string_view name, const std::string& result, Counts counts) {
  // The order is fixed: suite start, case start, result, suite end. An ignored case has its
  // started line too. result comes without a newline, because lines adds it.
  return lines({suite_started(1), case_started(name), result, suite_ended(counts)});
}

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Env env = {
        {"FIXTURE_TABLE", row.table}, {"HARNESS_BACKTRACE", "0"}, {"HARNESS_BOOTSTRAP", "1"}};
    env.insert(env.end(), row.env.begin(), row.env.end());
    const platform::Finished run = platform::run_captured({HARNESS_FIXTURE, row.args, env, {}});
    EXPECT_EQ(masked(std::string(run.out.view())), row.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, row.status);
  }
}

// The note is pasted unchanged into a JSON string and into a CDATA section and has no newline of
// its own; the rows add one as \n in the first format and as &#xA; in the second.
const std::string kNote(test_support::kBacktraceNote);

// Where a failing check stands, as the compiler names its file: with the platform's separator,
// which a JSON string doubles on Windows. Places that the fixture spells out itself keep theirs.
#ifdef _WIN32
const std::string kFixtureSource = R"(harness\test\harness_fixture.cpp)";
const std::string kFixtureSourceInJson = R"(harness\\test\\harness_fixture.cpp)";
#else
const std::string kFixtureSource = "harness/test/harness_fixture.cpp";
const std::string kFixtureSourceInJson = kFixtureSource;
#endif

// Together with --ensure-time these limits fail reports::sleeps, whereas reports::passes and
// reports::prints stay within them.
const Env kTinyUnitLimit = {{"HARNESS_UNIT_TIME", "50,100"}};

TEST(ReportRun, JsonLinesPerEvent) {
  // Case lines carry exec_time just in the rows with --report-time or --ensure-time, while the
  // suite's last line has it in every row. A failed case makes the exit code 101; an ignored case
  // or an empty selection leaves it 0.
  const std::vector<Row> rows = {
      {"passing cases",
       "basic",
       run_args("json", {}),
       {},
       lines({
           suite_started(3),
           case_started("a_pass"),
           R"({ "type": "test", "name": "a_pass", "event": "ok" })",
           case_started("b_pass"),
           R"({ "type": "test", "name": "b_pass", "event": "ok" })",
           case_started("c_pass"),
           R"({ "type": "test", "name": "c_pass", "event": "ok" })",
           suite_ended({.passed = 3}),
       }),
       0},
      {"reported times, filtered",
       "basic",
       run_args("json", {"--report-time", "b_pass"}),
       {},
       one_case_run("b_pass",
                    R"({ "type": "test", "name": "b_pass", "event": "ok", "exec_time": T })",
                    {.passed = 1, .filtered_out = 2}),
       0},
      {"failure with a quote in its output",
       "reports",
       run_args("json", {"reports::fails_quoted"}),
       {},
       one_case_run("reports::fails_quoted",
                    R"({ "type": "test", "name": "reports::fails_quoted", "event": "failed", )"
                    R"("stdout": "\nthread 'reports::fails_quoted' (N) panicked at )" +
                        kFixtureSourceInJson + R"(:L:C:\nwanted \"x\"\n)" + kNote + R"(\n" })",
                    {.failed = 1, .filtered_out = 6}),
       101},
      {"expected failure that did not fail",
       "reports",
       run_args("json", {"reports::expected_failure_passes"}),
       {},
       one_case_run("reports::expected_failure_passes",
                    R"({ "type": "test", "name": "reports::expected_failure_passes", )"
                    R"("event": "failed", "message": "test did not panic as expected at )"
                    R"(harness/test/harness_fixture.cpp:121:4" })",
                    {.failed = 1, .filtered_out = 6}),
       101},
      {"ignored with a quoted message",
       "reports",
       run_args("json", {"reports::ignored_quoted"}),
       {},
       one_case_run("reports::ignored_quoted",
                    R"({ "type": "test", "name": "reports::ignored_quoted", "event": "ignored", )"
                    R"("message": "waits for \"later\"" })",
                    {.ignored = 1, .filtered_out = 6}),
       0},
      {"time limit exceeded", "reports", run_args("json", {"--ensure-time", "reports::sleeps"}),
       kTinyUnitLimit,
       one_case_run("reports::sleeps",
                    R"({ "type": "test", "name": "reports::sleeps", "event": "failed", )"
                    R"("exec_time": T, "reason": "time limit exceeded" })",
                    {.failed = 1, .filtered_out = 6}),
       101},
      {"output of a passing case, shown",
       "reports",
       run_args("json", {"--show-output", "reports::prints"}),
       {},
       one_case_run("reports::prints",
                    R"({ "type": "test", "name": "reports::prints", "event": "ok", )"
                    R"("stdout": "hello ]]> <?x\n" })",
                    {.passed = 1, .filtered_out = 6}),
       0},
      {"nothing selected",
       "basic",
       run_args("json", {"nothing"}),
       {},
       lines({suite_started(0), suite_ended({.filtered_out = 3})}),
       0},
  };
  expect_rows(rows);
}

// No newline follows the declaration. The one at the end of kDocumentEnd is the only one in the
// document, since line breaks in captured output are written as &#xA;.
const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
const std::string kDocumentEnd = "<system-out/><system-err/></testsuite></testsuites>\n";

// tests counts the ignored case too, although it gets no testcase element. The timed row has six
// elements for tests="7": three failures, three passes, and one case that shows up just in
// skipped. A time-limit failure counts under failures.
std::string suite_tag(int failures, int tests, int skipped) {
  return R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures=")" +
         std::to_string(failures) + R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" +
         std::to_string(skipped) + R"(" >)";
}

// Captured text is cut into CDATA sections. In the output of prints, ]]> is divided after its
// brackets so that it cannot end the section early, <? is divided between its characters, and the
// newline goes between two sections as &#xA;. Because the text ends in a newline, the last section
// is empty.
TEST(ReportRun, JunitDocumentOnOneLine) {
  // The classname is the part of the name before the double colon; whole_name has none and goes
  // under integration. A failed case shows its output without being asked, whereas the output of
  // prints appears just with --show-output.
  const std::vector<Row> rows = {
      {"every outcome, timed", "reports", run_args("junit", {"--ensure-time"}), kTinyUnitLimit,
       kDeclaration + suite_tag(3, 7, 1) +
           R"(<testcase classname="reports" name="expected_failure_passes" time="T">)"
           R"(<failure message="test did not panic as expected at )"
           R"(harness/test/harness_fixture.cpp:121:4" type="assert"/></testcase>)"
           R"(<testcase classname="reports" name="fails_quoted" time="T"><failure type="assert"/>)"
           R"(<system-out><![CDATA[]]>&#xA;<![CDATA[thread 'reports::fails_quoted' (N) )"
           R"(panicked at )" +
           kFixtureSource +
           R"(:L:C:]]>&#xA;<![CDATA[wanted "x"]]>)"
           R"(&#xA;<![CDATA[)" +
           kNote +
           R"(]]>&#xA;<![CDATA[]]></system-out></testcase>)"
           R"(<testcase classname="reports" name="passes" time="T"/>)"
           R"(<testcase classname="reports" name="prints" time="T"/>)"
           R"(<testcase classname="reports" name="sleeps" time="T">)"
           R"(<failure type="timeout"/></testcase>)"
           R"(<testcase classname="integration" name="whole_name" time="T"/>)" +
           kDocumentEnd,
       101},
      {"output of passing cases, shown",
       "reports",
       run_args("junit", {"--show-output", "reports::p"}),
       {},
       kDeclaration + suite_tag(0, 2, 0) +
           R"(<testcase classname="reports" name="passes" time="0"/>)"
           R"(<testcase classname="reports" name="prints" time="0"><system-out>)"
           R"(<![CDATA[hello ]]]]><![CDATA[> <]]><![CDATA[?x]]>&#xA;<![CDATA[]]>)"
           R"(</system-out></testcase>)" +
           kDocumentEnd,
       0},
      {"nothing selected",
       "basic",
       run_args("junit", {"nothing"}),
       {},
       kDeclaration + suite_tag(0, 0, 0) + kDocumentEnd,
       0},
  };
  expect_rows(rows);
}

// A discovered line; `ignore_message` is null for a case that is not ignored, else the message
// as it stands in the line (escaped).
std::string discovered(std::string_view name, const char* ignore_message, std::string_view source,
                       int line, int end_col) {
  const std::string ignore = ignore_message ? "true" : "false";
  // Name, message and source are inserted without escaping, so a caller passes them as they stand
  // in JSON. The line brings its own newline, which is why these calls are concatenated and not
  // handed to lines.
  return R"({ "type": "test", "event": "discovered", "name": ")" + std::string(name) +
         R"(", "ignore": )" + ignore + R"(, "ignore_message": ")" +
         (ignore_message ? ignore_message : "") + R"(", "source_path": ")" + std::string(source) +
         R"(", "start_line": )" + std::to_string(line) + R"(, "start_col": 4, "end_line": )" +
         std::to_string(line) + R"(, "end_col": )" + std::to_string(end_col) + " }\n";
}

// Listings run nothing, so they use gated directly and need no worker count. End columns are 4
// plus the length of the full name: whole_name has 10 characters and ends at 14, reports::passes
// has 15 and ends at 19. The ignored case is counted in tests as well as in ignored.
TEST(ReportRun, Listings) {
  // This place comes from the fixture with forward slashes on every platform, so kFixtureSource
  // would not match on Windows.
  const std::string source = "harness/test/harness_fixture.cpp";
  const std::vector<Row> rows = {
      {"json",
       "reports",
       gated("json", {"--list"}),
       {},
       R"({ "type": "suite", "event": "discovery" })"
       "\n" +
           discovered("reports::expected_failure_passes", nullptr, source, 121, 36) +
           discovered("reports::fails_quoted", nullptr, source, 122, 25) +
           discovered("reports::ignored_quoted", R"(waits for \"later\")",
                      R"(harness\\test\\harness_fixture.cpp)", 123, 27) +
           discovered("reports::passes", nullptr, source, 124, 19) +
           discovered("reports::prints", nullptr, source, 125, 19) +
           discovered("reports::sleeps", nullptr, source, 126, 19) +
           discovered("whole_name", nullptr, source, 127, 14) +
           R"({ "type": "suite", "event": "completed", "tests": 7, "benchmarks": 0, )"
           R"("total": 7, "ignored": 1 })"
           "\n",
       0},
      {"json, nothing selected",
       "basic",
       gated("json", {"--list", "nothing"}),
       {},
       lines({
           R"({ "type": "suite", "event": "discovery" })",
           R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, )"
           R"("total": 0, "ignored": 0 })",
       }),
       0},
      {"junit lists as the pretty format does",
       "reports",
       gated("junit", {"--list"}),
       {},
       lines({"reports::expected_failure_passes: test", "reports::fails_quoted: test",
              "reports::ignored_quoted: test", "reports::passes: test", "reports::prints: test",
              "reports::sleeps: test", "whole_name: test", "", "7 tests, 0 benchmarks"}),
       0},
  };
  expect_rows(rows);
}

}  // namespace
