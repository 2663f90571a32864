// Whole runs of the fixture program, judged by what they print and how they end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "test_support/failure_report.h"
#include "test_support/files.h"
#include "test_support/lines.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

using test_support::read_file;

using Env = std::vector<std::pair<std::string, std::string>>;

// Ends the first failure report of a process; the expected texts below show later reports of the
// same run without it.
const std::string kNote = std::string(test_support::kBacktraceNote) + "\n";

// What a finished child left behind. `status` is its exit code, or -1 where a signal ended it on a
// POSIX system.
struct ChildRun {
  int status = 0;
  std::string out;
  std::string err;
};

// The variable parts of a report: run time, thread numbers, lines of checks, case times.
std::string normalized(std::string text) {
  // Each pattern is kept narrow so that the rest of the text is still compared exactly.
  text = std::regex_replace(text, std::regex(R"(finished in \d+\.\d\ds)"), "finished in X.XXs");
  text = std::regex_replace(text, std::regex(R"(' \(\d+\) panicked at )"), "' (N) panicked at ");
  // The colon and newline at the end belong to the first line of a failure report. A place without
  // them, such as the harness_fixture.cpp:17:4 in a "did not panic" note, keeps its numbers and is
  // checked as it stands.
  text = std::regex_replace(text, std::regex(R"(\.cpp:\d+:\d+:\n)"), ".cpp:L:C:\n");
  text = std::regex_replace(text, std::regex(R"(<\d+\.\d{3}s>)"), "<T>");
  return text;
}

// The defaults go in front so that a test's own pair of the same name comes later and wins; the
// backtrace test relies on this to turn HARNESS_BACKTRACE from 0 to 1.
Env with_defaults(const std::string& table, Env env) {
  // Backtraces on in the caller's environment would change every failure report.
  env.insert(env.begin(), {{"FIXTURE_TABLE", table}, {"HARNESS_BACKTRACE", "0"}});
  return env;
}

// The captured streams are copied into strings because `finished`, which the views look into, ends
// with this function.
ChildRun run_command(platform::Command command) {
  const platform::Finished finished = platform::run_captured(command);
  return {finished.exit_code, std::string(finished.out.view()), std::string(finished.err.view())};
}

// Runs the fixture program on one of its named tables of cases. `args` are the harness's own
// command line, and `env` is added to the defaults.
ChildRun run_fixture(const std::string& table, std::vector<std::string> args, Env env = {}) {
  return run_command({HARNESS_FIXTURE, std::move(args), with_defaults(table, std::move(env)), {}});
}

// The cases that end these runs early never finish: the run only waits for the early end's grace
// and, with one worker, for the stop signal's deadline, both kept short here.
Env with_short_early_end(Env env) {
  env.insert(env.end(), {{"FIXTURE_GRACE_MS", "100"}, {"FIXTURE_STOP_DEADLINE_MS", "300"}});
  return env;
}

// The closing lines of a run, with the blank lines around them. The run time is already replaced,
// so this matches only text that went through normalized(). In terse output its first newline ends
// the line of progress marks instead of making a blank one.
std::string summary(const std::string& verdict, const std::string& counts) {
  return "\ntest result: " + verdict + ". " + counts + "; finished in X.XXs\n\n";
}

// Where a failing check stands, as the compiler names its file: with the platform's separator.
// Places that the fixture spells out itself keep theirs.
std::string source_path(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// For reports of checks that fail in the fixture's code; places the fixture writes out itself are
// spelled with forward slashes in the expected texts.
const std::string kFixtureSource = source_path("harness/test/harness_fixture.cpp");

// The failures sections of a run in which `name` alone failed, its check in the fixture failing
// with `message` on the thread named after the case, or `thread`.
std::string only_failure(const std::string& name, const std::string& message,
                         const std::string& thread = "") {
  // Two sections: the captured report, then the list of names. The line and column are
  // placeholders, so compare it with normalized() output, and the note is included, so the failure
  // has to be the first one the process reports.
  return "\nfailures:\n\n---- " + name + " stdout ----\n\nthread '" +
         (thread.empty() ? name : thread) + "' (N) panicked at " + kFixtureSource + ":L:C:\n" +
         message + "\n" + kNote + "\n\nfailures:\n    " + name + "\n";
}

std::string regex_escaped(const std::string& text) {
  // Escapes only backslashes and dots, which is enough for the source paths used here: a.cpp
  // becomes a\.cpp. In the replacement, $& stands for the matched character.
  return std::regex_replace(text, std::regex(R"([\\.])"), R"(\$&)");
}

// One worker runs the cases in order, so the whole output can be compared as one text.
TEST(RunProcess, AllPassingWithOneWorkerWritesHeadingThenResult) {
  const ChildRun run = run_fixture("basic", {"--test-threads", "1"});
  EXPECT_EQ(normalized(run.out),
            "\nrunning 3 tests\n"
            "test a_pass ... ok\ntest b_pass ... ok\ntest c_pass ... ok\n" +
                summary("ok", "3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(RunProcess, SeveralWorkersReportWholeLinesInCompletionOrder) {
  const ChildRun run = run_fixture("basic", {"--test-threads", "3"});
  std::vector<std::string> lines = test_support::lines(normalized(run.out));
  // Stops the test here if lines are missing, since the sort and the indexing below would run past
  // the end.
  ASSERT_EQ(lines.size(), 8u) << run.out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "running 3 tests");
  std::sort(lines.begin() + 2, lines.begin() + 5);
  EXPECT_EQ(lines[2], "test a_pass ... ok");
  EXPECT_EQ(lines[3], "test b_pass ... ok");
  EXPECT_EQ(lines[4], "test c_pass ... ok");
  EXPECT_EQ(lines[6],
            "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in X.XXs");
  EXPECT_EQ(run.status, 0);
}

// One worker runs a table with every kind of ending, so that progress lines, failure sections,
// notes, counts and exit status are checked against each other in one text.
TEST(RunProcess, OutcomesOfFailuresExpectedFailuresAndIgnoredCases) {
  const ChildRun run = run_fixture("mixed", {"--test-threads", "1"});
  // The literal starts with a newline because the output does. The "should panic" suffix stands in
  // the progress lines but not in the sections below. Only fails_with_output, the first to fail,
  // carries the backtrace note. Where an expectation was broken, the outcome's message follows the
  // case's own report as a "note:". The eleven cases split into 3 passed, 6 failed and 2 ignored.
  const std::string expected = R"(
running 11 tests
test fails_with_output ... FAILED
test ignored_with_reason ... ignored, not today
test ignored_without_reason ... ignored
test passes ... ok
test returns_failure ... FAILED
test should_fail_and_does - should panic ... ok
test should_fail_but_passes - should panic ... FAILED
test should_fail_with_needle - should panic ... ok
test throws_exception ... FAILED
test throws_int - should panic ... FAILED
test wrong_message - should panic ... FAILED

failures:

---- fails_with_output stdout ----
line via cout
line via print
line via cerr

thread 'fails_with_output' (N) panicked at )" +
                               kFixtureSource + R"(:L:C:
it went wrong
)" + std::string(kNote) + R"(
---- returns_failure stdout ----

thread 'returns_failure' (N) panicked at harness/test/harness_fixture.cpp:L:C:
returned failure

---- should_fail_but_passes stdout ----
note: test did not panic as expected at harness/test/harness_fixture.cpp:17:4
---- throws_exception stdout ----

thread 'throws_exception' (N) panicked at harness/test/harness_fixture.cpp:L:C:
bad thing

---- throws_int stdout ----

thread 'throws_int' (N) panicked at harness/test/harness_fixture.cpp:L:C:
case ended with an exception of unknown type
note: expected panic with string value,
 found non-string value: `exception of unknown type`
     expected substring: "needle"
---- wrong_message stdout ----

thread 'wrong_message' (N) panicked at )" +
                               kFixtureSource + R"(:L:C:
only "hay" here
note: panic did not contain expected string
      panic message: "only \"hay\" here"
 expected substring: "needle"

failures:
    fails_with_output
    returns_failure
    should_fail_but_passes
    throws_exception
    throws_int
    wrong_message
)" + summary("FAILED", "3 passed; 6 failed; 2 ignored; 0 measured; 0 filtered out");
  EXPECT_EQ(normalized(run.out), expected);
  EXPECT_EQ(run.err, "");
  // A run with any failed case exits with 101, which the other tests here expect too.
  EXPECT_EQ(run.status, 101);
}

TEST(RunProcess, FailureReportPlacesTheCheckAndNamesTheThread) {
  // This test reads the raw output, because normalized() would remove the thread number, line and
  // column it is looking for.
  const ChildRun run = run_fixture("nocapture", {"--test-threads", "1"});
  // The place is the fail() call in the fixture, relative to the project root.
  EXPECT_TRUE(std::regex_search(run.out,
                                std::regex(R"(\nthread 'prints_then_fails' \(\d+\) panicked at )" +
                                           regex_escaped(kFixtureSource) + R"(:\d+:\d+:\ngone\n)")))
      << run.out;
}

TEST(RunProcess, BacktraceSwitchReplacesTheNote) {
  // The switch given here comes after the default of 0 and overrides it.
  const ChildRun run =
      run_fixture("nocapture", {"--test-threads", "1"}, {{"HARNESS_BACKTRACE", "1"}});
  EXPECT_NE(run.out.find("gone\nstack backtrace:\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("note: run with"), std::string::npos) << run.out;
}

// One function, two cases: each call gets its own case's context.
TEST(RunProcess, ContextCasesGetTheirOwnContext) {
  // Needs --show-output, since ctx_a passes and its captured text would otherwise not be printed.
  const ChildRun run = run_fixture("context", {"--test-threads", "1", "--show-output"});
  const std::string out = normalized(run.out);
  EXPECT_NE(out.find("test ctx_a ... ok\ntest ctx_b ... FAILED\n"), std::string::npos) << out;
  EXPECT_NE(out.find("---- ctx_a stdout ----\nfirst context\n"), std::string::npos) << out;
  // The failure report opens with a newline. After text that does not end its own line, that
  // newline only ends it, so no blank line stands between the text and the report here.
  EXPECT_NE(
      out.find("---- ctx_b stdout ----\nfail: second context\nthread 'ctx_b' (N) panicked "
               "at " +
               source_path("harness/test/harness_fixture.cpp") + ":L:C:\nfail: second context\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(run.status, 101);
}

TEST(RunProcess, TerseMarksProgressBeforeAFailure) {
  // Five dots are followed by the count so far, 5/15, so that the failure can have a line to
  // itself. Nine more dots make 15 results. The newline that opens the failures section ends the
  // last row of dots.
  const ChildRun run = run_fixture("terse15", {"-q", "--test-threads", "1"});
  EXPECT_EQ(normalized(run.out),
            "\nrunning 15 tests\n..... 5/15\nt06 --- FAILED\n........." +
                only_failure("t06", "it went wrong") +
                summary("FAILED", "14 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"));
  EXPECT_EQ(run.status, 101);
}

TEST(RunProcess, TerseEndsALineAfterEightySevenResults) {
  // Every case passes and prints the same dot, so the text is fixed although four workers finish
  // in any order: 87 dots, the count, then the remaining 3.
  const ChildRun run = run_fixture("many", {"-q", "--test-threads", "4"});
  EXPECT_EQ(normalized(run.out),
            "\nrunning 90 tests\n" + std::string(87, '.') + " 87/90\n..." +
                summary("ok", "90 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"));
  EXPECT_EQ(run.status, 0);
}

// The same table is run with and without the switch; only the successes section may differ.
TEST(RunProcess, ShowOutputAddsTheSuccessesSection) {
  const std::string cases = "test prints_a ... ok\ntest prints_b ... ok\ntest silent ... ok\n";
  const std::string counts = "3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out";
  const ChildRun shown = run_fixture("output", {"--show-output", "--test-threads", "1"});
  // `silent` wrote nothing, so it gets no output block but is still in the list of names.
  EXPECT_EQ(normalized(shown.out), "\nrunning 3 tests\n" + cases +
                                       "\nsuccesses:\n\n---- prints_a stdout ----\nfrom a\n\n"
                                       "---- prints_b stdout ----\nfrom b\n"
                                       "\nsuccesses:\n    prints_a\n    prints_b\n    silent\n" +
                                       summary("ok", counts));
  // Without the switch the captured output of passed cases is dropped, not moved elsewhere.
  const ChildRun hidden = run_fixture("output", {"--test-threads", "1"});
  EXPECT_EQ(normalized(hidden.out), "\nrunning 3 tests\n" + cases + summary("ok", counts));
}

TEST(RunProcess, SingleIgnoredCaseWithReason) {
  const std::string counts = "0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out";
  const ChildRun pretty = run_fixture("single_ignored", {});
  EXPECT_EQ(normalized(pretty.out),
            "\nrunning 1 test\ntest skipped ... ignored, not today\n" + summary("ok", counts));
  // The terse mark "i" has no room for the reason, so it is printed after the summary.
  const ChildRun terse = run_fixture("single_ignored", {"-q"});
  EXPECT_EQ(normalized(terse.out), "\nrunning 1 test\ni" + summary("ok", counts) +
                                       "test: skipped, ignore_message: not today\n\n");
  EXPECT_EQ(terse.status, 0);
  // With --include-ignored the case runs and counts as passed, and its reason is no longer shown.
  const ChildRun included =
      run_fixture("single_ignored", {"--include-ignored", "--test-threads", "1"});
  EXPECT_EQ(normalized(included.out),
            "\nrunning 1 test\ntest skipped ... ok\n" +
                summary("ok", "1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"));
}

// The same table is run in both modes: with --bench the ordinary case is ignored and the
// benchmarks are timed, without it everything runs as an ordinary case.
TEST(RunProcess, BenchmarksAreMeasuredOnlyWithBench) {
  const ChildRun measured = run_fixture("bench", {"--bench", "--test-threads", "1"});
  // The median stands right-aligned in 14 characters; both numbers have two decimals.
  const std::string figures = std::regex_replace(
      normalized(measured.out),
      std::regex(R"(bench: [ 0-9,]{10}[0-9]\.[0-9]{2} ns/iter \(\+/- [0-9,]+\.[0-9]{2}\))"),
      "bench: FIGURES");
  // bench_sum is padded to the 11 characters of bench_fails so that the figures line up; lines
  // without figures are not padded. The failing benchmark is reported on thread "main", where a
  // case run the ordinary way is reported under its own name.
  EXPECT_EQ(figures,
            "\nrunning 3 tests\ntest a_case ... ignored\ntest bench_fails ... FAILED\n"
            "test bench_sum   ... bench: FIGURES\n" +
                only_failure("bench_fails", "no measure", "main") +
                summary("FAILED", "0 passed; 1 failed; 1 ignored; 1 measured; 0 filtered out"));
  EXPECT_EQ(measured.status, 101);

  // ChildRun as ordinary cases, benchmarks call their body once and are not padded.
  const ChildRun once = run_fixture("bench", {"--show-output", "--test-threads", "1"});
  // The successes section comes before the failures section. bench_sum's text shows that its body
  // ran a single time, and bench_fails now fails on a thread named after it.
  EXPECT_EQ(normalized(once.out),
            "\nrunning 3 tests\ntest a_case ... ok\ntest bench_fails ... FAILED\n"
            "test bench_sum ... ok\n"
            "\nsuccesses:\n\n---- bench_sum stdout ----\nbody ran 1 times\n\n"
            "\nsuccesses:\n    a_case\n    bench_sum\n" +
                only_failure("bench_fails", "no measure") +
                summary("FAILED", "2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"));
}

TEST(RunProcess, EnsureTimeFailsPassingCasesAtTheCriticalTime) {
  // As in each run here that uses unstable options, HARNESS_BOOTSTRAP has to be set along with
  // them.
  const Env env = {{"HARNESS_BOOTSTRAP", "1"}, {"HARNESS_UNIT_TIME", "50,100"}};
  const ChildRun run =
      run_fixture("slow", {"-Zunstable-options", "--ensure-time", "--test-threads", "1"}, env);
  // sleepy passes but is too slow, so it fails for its time alone. sleepy_failure is slow too but
  // failed by itself, and stays an ordinary failure. The time-limit heading appears twice, first
  // for captured output, of which sleepy has none, then for the names. Both cases count as failed.
  EXPECT_EQ(normalized(run.out),
            "\nrunning 3 tests\ntest quick ... ok <T>\n"
            "test sleepy ... FAILED (time limit exceeded) <T>\n"
            "test sleepy_failure ... FAILED <T>\n" +
                only_failure("sleepy_failure", "slow and wrong") +
                "\nfailures (time limit exceeded):\n"
                "\nfailures (time limit exceeded):\n    sleepy\n" +
                summary("FAILED", "1 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out"));
  EXPECT_EQ(run.status, 101);

  // With --report-time the same slow case passes and its time is only shown.
  const ChildRun reported =
      run_fixture("slow", {"-Zunstable-options", "--report-time", "--test-threads", "1"}, env);
  EXPECT_NE(reported.out.find("test sleepy ... ok <0."), std::string::npos) << reported.out;
}

TEST(RunProcess, LongRunningCaseGetsOneNoticeOnlyWithSeveralWorkers) {
  // Shortens the wait before the notice to keep the test quick; the wording of the notice stays at
  // 60 seconds.
  const Env env = {{"FIXTURE_NOTICE_MS", "100"}};
  const std::string notice = "test long_runner has been running for over 60 seconds";
  const ChildRun parallel = run_fixture("notice", {"--test-threads", "2"}, env);
  const std::vector<std::string> lines = test_support::lines(parallel.out);
  // The case goes on running well after the notice is due, and it must still be given only once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1) << parallel.out;
  const auto notice_at = std::find(lines.begin(), lines.end(), notice);
  const auto result_at = std::find(lines.begin(), lines.end(), "test long_runner ... ok");
  EXPECT_LT(notice_at, result_at) << parallel.out;
  EXPECT_EQ(parallel.out.find("test short has been running"), std::string::npos);
  EXPECT_EQ(parallel.status, 0);

  // A run with one worker gives no notice, however long the case takes.
  const ChildRun serial = run_fixture("notice", {"--test-threads", "1"}, env);
  EXPECT_EQ(serial.out.find("has been running"), std::string::npos) << serial.out;
}

TEST(RunProcess, FailFastAbandonsTheRunningCase) {
  // Run with one worker and with several, which must print the same text.
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run = run_fixture(
        "failfast", {"-Z", "unstable-options", "--fail-fast", "--test-threads", threads},
        with_short_early_end({{"HARNESS_BOOTSTRAP", "1"}}));
    // b_blocks sleeps for ten minutes: ending sooner means nobody waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // The heading announces 3 cases but the counts add up to 1: cases that were abandoned or not
    // started are neither reported nor counted, not even as filtered out.
    EXPECT_EQ(normalized(run.out),
              "\nrunning 3 tests\ntest a_fails ... FAILED\n" +
                  only_failure("a_fails", "it went wrong") +
                  summary("FAILED", "0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 101);
  }
}

#ifndef _WIN32
// A stop signal while cases run that cannot be ended (they have no children and never return):
// after the grace period they are abandoned, nothing more is reported, and the process ends
// killed by the signal, as it would have without the harness watching for it.
TEST(RunProcess, StopSignalEndsTheRunBySignalAlsoWhenCasesNeverFinish) {
  // Both ways of running are checked, since they leave different text behind when they are cut
  // short.
  for (const char* threads : {"1", "2"}) {
    // The fixture runs under a shell because run_captured gives only -1 for a child ended by a
    // signal and would not tell which one. The shell takes the fixture's path as $0 and the
    // arguments as $@. The "exit $?" after the command keeps the shell from replacing itself with
    // the fixture, in which case nobody would be left to turn the signal into a status.
    SCOPED_TRACE(threads);
    // The shell reports how the fixture ended: 128 + the signal that killed it.
    const ChildRun run =
        run_command({"/bin/sh",
                     {"-c", "\"$0\" \"$@\"; exit $?", HARNESS_FIXTURE, "--test-threads", threads},
                     with_defaults("stop", with_short_early_end({})),
                     {}});
    EXPECT_EQ(run.status, 128 + SIGTERM);
    // One worker writes a case's name before running it, so the line is left unfinished. Several
    // workers write a line only once the case is done, so nothing follows the heading.
    EXPECT_EQ(run.out, std::string(threads) == "1" ? "\nrunning 2 tests\ntest a_stops_the_run ... "
                                                   : "\nrunning 2 tests\n");
  }
}
#endif

TEST(RunProcess, NoCaptureSendsOutputAndReportStraightThrough) {
  const ChildRun run = run_fixture("nocapture", {"--no-capture", "--test-threads", "1"});
  // The case's text lands in the middle of its own progress line. With nothing captured, the first
  // failures section is empty and only the names follow.
  EXPECT_EQ(normalized(run.out),
            "\nrunning 1 test\ntest prints_then_fails ... visible\nFAILED\n"
            "\nfailures:\n\nfailures:\n    prints_then_fails\n" +
                summary("FAILED", "0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"));
  // The failure report goes to standard error at once instead of into a section of the output.
  EXPECT_EQ(normalized(run.err), "\nthread 'prints_then_fails' (N) panicked at " + kFixtureSource +
                                     ":L:C:\n"
                                     "gone\n" +
                                     std::string(kNote));
  EXPECT_EQ(run.status, 101);
}

// Four cases print at the same time, each line starting with the case's own name, so a line
// captured by the wrong case can be recognised.
TEST(RunProcess, ConcurrentCasesCaptureOnlyTheirOwnOutput) {
  const ChildRun run = run_fixture("isolation", {"--show-output", "--test-threads", "4"});
  EXPECT_EQ(run.err, "");
  // The first heading opens the captured output and the second the list of names; the part between
  // them is examined. If there is no heading at all, first + 1 wraps round to 0, the second search
  // fails as well, and the assertion stops the test.
  const std::size_t first = run.out.find("\nsuccesses:\n");
  const std::size_t second = run.out.find("\nsuccesses:\n", first + 1);
  ASSERT_NE(second, std::string::npos) << run.out;
  std::string current;
  std::map<std::string, int> lines_per_case;
  for (const std::string& line : test_support::lines(run.out.substr(first, second - first))) {
    if (line.starts_with("---- ")) {
      // Takes the name out of "---- iso_0 stdout ----": five characters after the five of "---- ".
      // It works only while the names are five characters long.
      current = line.substr(5, 5);
    } else if (!line.empty() && line != "successes:") {
      EXPECT_TRUE(line.starts_with(current + " ")) << current << " captured: " << line;
      ++lines_per_case[current];
    }
  }
  // Comparing the whole map finds lost and doubled lines as well as output under an unknown name.
  const std::map<std::string, int> expected = {
      {"iso_0", 300}, {"iso_1", 300}, {"iso_2", 300}, {"iso_3", 300}};
  EXPECT_EQ(lines_per_case, expected);
}

// When the process dies inside a case, its captured output must still be written. The name is
// already there, because one worker prints it first; no result, failures section or summary can
// follow.
TEST(RunProcess, DyingWithoutUnwindingWritesTheCapturedOutputFirst) {
  struct Row {
    const char* table;
    const char* out;
  };
  const std::vector<Row> rows = {
      {"terminate", "\nrunning 1 test\ntest terminates ... said before dying\n"},
      {"abort", "\nrunning 1 test\ntest aborts ... said before aborting\n"},
  };
  for (const Row& row : rows) {
    const ChildRun run = run_fixture(row.table, {"--test-threads", "1"});
    EXPECT_EQ(run.out, row.out);
#ifdef _WIN32
    EXPECT_EQ(run.status, 3);  // the C runtime's exit code for an abnormal end
#else
    EXPECT_EQ(run.status, -1);  // ended by a signal
#endif
  }
}

TEST(RunProcess, UnwritableStandardOutputIsAnOutputError) {
#ifdef _WIN32
  GTEST_SKIP() << "closes or fills the fixture's standard output through a POSIX shell";
#endif
  // `redirect` is shell syntax for what standard output is joined to, and `reason` is the system's
  // text for the error that follows.
  struct Row {
    const char* redirect;
    std::vector<std::string> args;
    const char* reason;
  };
  // Writing to a closed descriptor and to a full device fail differently, and each is tried with a
  // listing and with a run.
  const std::vector<Row> rows = {
      {">&-", {"--list"}, "Bad file descriptor"},
      {">&-", {"--test-threads", "1"}, "Bad file descriptor"},
      {">/dev/full", {"--list"}, "No space left on device"},
      {">/dev/full", {"--test-threads", "2"}, "No space left on device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.redirect) + " " + row.args.front());
    // The redirection is part of the command text, outside the quotes, so that the shell acts on
    // it. "exec" puts the fixture in the shell's place, so the status is the fixture's own.
    std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + row.redirect,
                                     HARNESS_FIXTURE};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ChildRun run = run_command({"/bin/sh", args, with_defaults("basic", {}), {}});
    // The message speaks of listing even when cases were being run; both share this wording.
    EXPECT_EQ(run.err, std::string("error: io error when listing tests: ") + row.reason + "\n");
    EXPECT_EQ(run.status, 101);
  }
}

TEST(RunProcess, ResultLogHasOneLinePerFinishedOrListedCase) {
  const platform::TempDir dir = test_support::temp_dir("run_process_test-");
  const std::string log = dir.join("results.log");
  const ChildRun run = run_fixture("mixed", {"--logfile", log, "--test-threads", "1"});
  // The warning does not end its line. In a run the newline before the heading ends it, which is
  // why no blank line appears here.
  EXPECT_TRUE(run.out.starts_with("warning: `--logfile` is deprecated\nrunning 11 tests\n"))
      << run.out;
  // Each entry is the result, a message or reason if there is one, and then the name. A message of
  // several lines is written as it is, so throws_int and wrong_message take three lines each.
  EXPECT_EQ(read_file(log),
            "failed fails_with_output\n"
            "ignored: not today ignored_with_reason\n"
            "ignored ignored_without_reason\n"
            "ok passes\n"
            "failed returns_failure\n"
            "ok should_fail_and_does\n"
            "failed: test did not panic as expected at harness/test/harness_fixture.cpp:17:4 "
            "should_fail_but_passes\n"
            "ok should_fail_with_needle\n"
            "failed throws_exception\n"
            "failed: expected panic with string value,\n"
            " found non-string value: `exception of unknown type`\n"
            "     expected substring: \"needle\" throws_int\n"
            "failed: panic did not contain expected string\n"
            "      panic message: \"only \\\"hay\\\" here\"\n"
            " expected substring: \"needle\" wrong_message\n");

  // An existing log is truncated; a listing logs after each listed case.
  const ChildRun listing = run_fixture("bench", {"--list", "--logfile", log});
  // A listing starts without a newline, so the first case follows the warning directly on the same
  // line.
  EXPECT_EQ(listing.out,
            "warning: `--logfile` is deprecated"
            "a_case: test\nbench_fails: benchmark\nbench_sum: benchmark\n\n"
            "1 test, 2 benchmarks\n");
  // The three entries are all there is: nothing is left of the eleven from the run before. In a
  // listing the kind comes before the name.
  EXPECT_EQ(read_file(log), "test a_case\nbenchmark bench_fails\nbenchmark bench_sum\n");
  EXPECT_EQ(listing.status, 0);

  const Env timing = {{"HARNESS_BOOTSTRAP", "1"}};
  // Only the log matters here, so the result of the run is not kept. The filter leaves one case,
  // and regex_match must cover the whole file, so the log holds exactly one line.
  run_fixture("basic", {"--logfile", log, "-Zunstable-options", "--report-time", "c_pass"}, timing);
  EXPECT_TRUE(std::regex_match(read_file(log), std::regex(R"(ok c_pass <0\.\d{3}s>\n)")))
      << read_file(log);
}

TEST(RunProcess, ResultLogFailuresEndTheRun) {
  const platform::TempDir dir = test_support::temp_dir("run_process_test-");
  // The directory "missing" is never made, so the log cannot be created.
  const std::string missing_log = dir.join("missing/results.log");
#ifdef _WIN32
  // Windows describes its errors in its own words.
  const std::string missing_message = platform::OutputFile::create(missing_log).error().message();
#else
  const std::string missing_message = "No such file or directory";
#endif
  const ChildRun missing_dir = run_fixture("basic", {"--logfile", missing_log});
  // The warning is out but the heading is not: the log is opened between the two, before any case
  // starts.
  EXPECT_EQ(missing_dir.out, "warning: `--logfile` is deprecated");
  EXPECT_EQ(missing_dir.err, "error: io error when listing tests: " + missing_message + "\n");
  EXPECT_EQ(missing_dir.status, 101);

#ifndef _WIN32  // a full device to write to is a POSIX thing
  // Opening the full device succeeds and writing to it fails, so this run ends only when the first
  // result is logged.
  const ChildRun full = run_fixture("basic", {"--logfile", "/dev/full", "--test-threads", "1"});
  EXPECT_EQ(full.err, "error: io error when listing tests: No space left on device\n");
  EXPECT_EQ(full.status, 101);
  // The failed line was to come before the case's own report.
  EXPECT_EQ(full.out.find("ok"), std::string::npos) << full.out;
#endif
}

// Listings are compared without normalized(), since they hold no times or thread numbers.
TEST(RunProcess, ListingAndSelection) {
  const ChildRun pretty = run_fixture("basic", {"--list"});
  EXPECT_EQ(pretty.out, "a_pass: test\nb_pass: test\nc_pass: test\n\n3 tests, 0 benchmarks\n");
  EXPECT_EQ(pretty.status, 0);
  // The terse listing leaves out the blank line and the totals.
  const ChildRun terse = run_fixture("basic", {"--list", "-q"});
  EXPECT_EQ(terse.out, "a_pass: test\nb_pass: test\nc_pass: test\n");
  const ChildRun junit = run_fixture("basic", {"--list", "-Zunstable-options", "--format=junit"},
                                     {{"HARNESS_BOOTSTRAP", "1"}});
  // The junit format has no listing of its own and gives the pretty one.
  EXPECT_EQ(junit.out, pretty.out);
  const ChildRun empty = run_fixture("basic", {"--list", "nothing"});
  // The blank line before the totals separates them from the names, so it is missing when nothing
  // is listed.
  EXPECT_EQ(empty.out, "0 tests, 0 benchmarks\n");

  // The filter matches part of a name: "b_" keeps b_pass, and the other two cases are counted as
  // filtered out.
  const ChildRun filtered = run_fixture("basic", {"b_", "--test-threads", "1"});
  EXPECT_EQ(normalized(filtered.out),
            "\nrunning 1 test\ntest b_pass ... ok\n" +
                summary("ok", "1 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out"));
}

TEST(RunProcess, ShuffledRunsNameTheirSeed) {
  const ChildRun run =
      run_fixture("basic", {"-Zunstable-options", "--shuffle-seed", "7", "--test-threads", "1"},
                  {{"HARNESS_BOOTSTRAP", "1"}});
  // The seed is in the heading so that the same order can be asked for again.
  EXPECT_TRUE(run.out.starts_with("\nrunning 3 tests (shuffle seed: 7)\n")) << run.out;
  std::vector<std::string> lines = test_support::lines(run.out);
  ASSERT_GE(lines.size(), 5u);
  // Sorted so that the test does not depend on the order that seed 7 gives.
  std::sort(lines.begin() + 2, lines.begin() + 5);
  EXPECT_EQ(lines[2], "test a_pass ... ok");
  EXPECT_EQ(lines[4], "test c_pass ... ok");
}

TEST(RunProcess, FatalErrorsAreReportedAsFailuresOfTheMainThread) {
  const ChildRun nonstatic = run_fixture("nonstatic", {});
  // An error outside any case has the form of a failure report on thread "main". It goes to
  // standard error and nothing is written to standard output.
  EXPECT_EQ(normalized(nonstatic.err), "\nthread 'main' (N) panicked at " +
                                           source_path("harness/src/entry.cpp") +
                                           ":L:C:\n"
                                           "non-static cases were handed to the static entry\n" +
                                           std::string(kNote));
  EXPECT_EQ(nonstatic.out, "");
  EXPECT_EQ(nonstatic.status, 101);

  const ChildRun bad_threads = run_fixture("basic", {}, {{"HARNESS_TEST_THREADS", "many"}});
  // The message names the variable and repeats the value it was given.
  EXPECT_NE(bad_threads.err.find("HARNESS_TEST_THREADS is `many`, should be a positive integer."),
            std::string::npos)
      << bad_threads.err;
  EXPECT_EQ(bad_threads.out, "");
  EXPECT_EQ(bad_threads.status, 101);
}

bool file_exists(const std::string& path) {
  // path_exists can fail as well as answer; a failure is taken as "not there".
  const auto exists = platform::path_exists(path);
  return exists && *exists;
}

// The names of the cases a pretty run reported, in report order.
std::vector<std::string> reported_names(const std::string& out) {
  std::vector<std::string> names;
  // In "test t01 ... ok" the dots are found at 8, so three characters from 5 on give "t01". The
  // line "test result: ok." also starts with "test " but has no " ... " and is left out.
  for (const std::string& line : test_support::lines(out)) {
    const std::size_t dots = line.find(" ... ");
    if (line.starts_with("test ") && dots != std::string::npos)
      names.push_back(line.substr(5, dots - 5));
  }
  return names;
}

// Three shards of a filtered, shuffled run: disjoint, together the selection, whatever the seed;
// each touches its status file and removes the premature-exit file when it ends normally.
TEST(RunProcess, ShardsSplitTheFilteredSelection) {
  const platform::TempDir dir = test_support::temp_dir("run_process_test-");
  // What the filter "t0" keeps of the table's 15 cases: nine names, or three for each shard.
  const std::vector<std::string> selection = {"t01", "t02", "t03", "t04", "t05",
                                              "t06", "t07", "t08", "t09"};
  // The second seed shows that the split holds for another order too.
  for (const std::string seed : {"3", "1234567"}) {
    SCOPED_TRACE(seed);
    std::vector<std::string> joined;
    for (const std::string index : {"0", "1", "2"}) {
      SCOPED_TRACE(index);
      // The name contains seed and index, so a file left by an earlier run cannot pass for this
      // one's. The premature-exit file is shared on purpose, as each run has to remove it.
      const std::string status_file = dir.join("status" + seed + index);
      const ChildRun run = run_fixture(
          "terse15", {"-Zunstable-options", "--shuffle-seed", seed, "--test-threads", "2"},
          {{"HARNESS_BOOTSTRAP", "1"},
           {"TESTBRIDGE_TEST_ONLY", "t0"},
           {"TEST_TOTAL_SHARDS", "3"},
           {"TEST_SHARD_INDEX", index},
           {"TEST_SHARD_STATUS_FILE", status_file},
           {"TEST_PREMATURE_EXIT_FILE", dir.join("exit")}});
      EXPECT_TRUE(run.out.starts_with("\nrunning 3 tests (shuffle seed: " + seed + ")\n"))
          << run.out;
      // Of 15 cases the shard runs 3 and counts 12 as filtered out: 6 dropped by the filter and 6
      // that belong to the other shards.
      EXPECT_NE(run.out.find("; 12 filtered out;"), std::string::npos) << run.out;
      EXPECT_TRUE(file_exists(status_file));
      EXPECT_FALSE(file_exists(dir.join("exit")));
      for (const std::string& name : reported_names(run.out)) joined.push_back(name);
    }
    std::sort(joined.begin(), joined.end());
    // After sorting, equality with the nine names proves both halves of the rule: a case run by
    // two shards would appear twice, and one run by none would be missing.
    EXPECT_EQ(joined, selection);
  }

  // A run that ends early leaves the premature-exit file for the runner to see.
  const ChildRun early = run_fixture("basic", {"--logfile", dir.join("no/such/dir/log")},
                                     {{"TEST_PREMATURE_EXIT_FILE", dir.join("exit")}});
  EXPECT_EQ(early.status, 101);
  EXPECT_TRUE(file_exists(dir.join("exit")));
}

TEST(RunProcess, InvalidShardSettingsAreFatal) {
  // Each row gives a bad pair of settings and the exact message it must produce.
  const struct {
    Env env;
    // Indexes count from 0, so with 2 shards an index of 2 is already too large. With a total of 0
    // no index could be valid, and the complaint is about the total, not the index.
    std::string message;
  } rows[] = {
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "TEST_SHARD_INDEX is `2`, should be less than TEST_TOTAL_SHARDS (2)."},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "one"}},
       "TEST_SHARD_INDEX is `one`, should be a number."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    const ChildRun run = run_fixture("basic", {}, row.env);
    EXPECT_EQ(run.status, 101);
    // Nothing on standard output shows that the settings are checked before the heading is
    // written.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("panicked at"), std::string::npos) << run.err;
    // The newline makes sure that the message ends there and is not the start of a longer one.
    EXPECT_NE(run.err.find(row.message + "\n"), std::string::npos) << run.err;
  }
}

TEST(RunProcess, CommandLineErrorsAndHelp) {
  const ChildRun error = run_fixture("basic", {"--bogus"});
  // A mistake on the command line gives a single line without a failure report, and names the
  // option without its dashes. It still ends with 101.
  EXPECT_EQ(error.err, "error: Unrecognized option: 'bogus'\n");
  EXPECT_EQ(error.out, "");
  EXPECT_EQ(error.status, 101);
  const ChildRun help = run_fixture("basic", {"--help"});
  // Help was asked for, so it goes to standard output and the status is 0.
  EXPECT_TRUE(help.out.starts_with("Usage: ")) << help.out;
  EXPECT_EQ(help.status, 0);
}

}  // namespace
