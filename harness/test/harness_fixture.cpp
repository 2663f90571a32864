// A program that hands one of several small case tables to the harness, so that the run tests
// can watch whole runs from the outside. FIXTURE_TABLE names the table; FIXTURE_NOTICE_MS,
// FIXTURE_GRACE_MS and FIXTURE_STOP_DEADLINE_MS, when set, shorten the period after which a
// running case gets its notice, the early end's grace and the stop signal's deadline, for tests
// that would only wait for them.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "entry_periods.h"
#include "harness/bench.h"
#include "harness/check.h"
#include "harness/print.h"

namespace {

using harness::CaseDescriptor;
using harness::CaseKind;
using harness::CaseResult;
using harness::ExpectedFailure;

// Builds a table of case descriptors, picked by name from the environment, and passes it to
// harness::test_main_static, whose result becomes the exit code. Small bodies pass, fail, throw,
// print, sleep or end the process. test_case and bench_case wrap them in descriptors, and helpers
// such as expecting and ignored take a descriptor by value and return it changed, so they nest.
// Names and contexts are handed over as views and pointers into storage that lasts as long as the
// process.
constexpr std::string_view kSource = "harness/test/harness_fixture.cpp";

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

CaseResult pass() {
  return CaseResult::success();
}

// No return statement follows, so this relies on harness::fail not coming back: flowing off the
// end here would be undefined behaviour. The other bodies that end in harness::fail rely on the
// same.
CaseResult fail_plainly() {
  harness::fail("it went wrong");
}

// Writes by three routes before failing, so a route missing from the captured output shows by its
// absent line.
CaseResult fail_with_output() {
  std::cout << "line via cout\n";
  harness::print("line via print\n");
  std::cerr << "line via cerr\n";
  harness::fail("it went wrong");
}

// The expected word stands inside a longer message, so an exact comparison with "needle" would not
// match.
CaseResult fail_with_needle() {
  harness::fail("found the needle here");
}

CaseResult fail_with_haystack() {
  harness::fail("only \"hay\" here");
}

// An int is no std::exception: a handler for that type does not catch it, and there is no what()
// text to compare with an expected message.
CaseResult throw_int() {
  throw 42;
}

CaseResult throw_runtime_error() {
  throw std::runtime_error("bad thing");
}

CaseResult return_failure() {
  return CaseResult::failure("returned failure");
}

CaseResult print_a() {
  std::cout << "from a\n";
  return CaseResult::success();
}

// Unlike print_a, this ends without a newline, so the output stops in the middle of a line.
CaseResult print_b() {
  harness::print("from b");
  return CaseResult::success();
}

CaseResult print_then_fail() {
  std::cout << "visible\n";
  harness::fail("gone");
}

// The "reports" table uses this body too, and the JUnit test sets HARNESS_UNIT_TIME to 50,100 and
// expects a timeout for it. A sleep shorter than these 150 ms could break that test.
CaseResult sleep_150() {
  sleep_ms(150);
  return CaseResult::success();
}

CaseResult sleep_150_then_fail() {
  sleep_ms(150);
  harness::fail("slow and wrong");
}

CaseResult sleep_600() {
  sleep_ms(600);
  return CaseResult::success();
}

// 600'000 ms is ten minutes, so a run that waits for this body does end, but far too late for a
// test.
CaseResult sleep_forever() {
  sleep_ms(600'000);
  return CaseResult::success();
}

// Asks its own process to stop, as Ctrl-C would, and then never ends: nothing of it can be ended.
CaseResult stop_the_run_and_hang() {
  // With the default action for SIGTERM the process ends here; the sleep is reached only when the
  // signal is handled, blocked or ignored.
  std::raise(SIGTERM);
  return sleep_forever();
}

CaseResult print_then_terminate() {
  std::cout << "said before dying\n";
  std::terminate();
}

// std::abort raises SIGABRT without going through the terminate handler, which sets this way of
// dying apart from print_then_terminate.
CaseResult print_then_abort() {
  harness::print("said before aborting\n");
  std::abort();
}

CaseResult fail_quoted() {
  harness::fail("wanted \"x\"");
}

// Output that a CDATA section cannot hold as it stands.
CaseResult print_markup() {
  // Copied unchanged into CDATA, the first mark would close the section, and <?x would then open a
  // processing instruction that nothing closes.
  std::cout << "hello ]]> <?x\n";
  return CaseResult::success();
}

// The isolation cases wait for each other, so that they surely print at the same time.
constexpr int kIsolationCases = 4;
// Counts the cases that have started and is never reset, so the meeting works once per process.
std::atomic<int> isolation_arrived{0};

template <int N>
CaseResult print_own_name() {
  isolation_arrived.fetch_add(1);
  // The limit keeps a run with fewer than four workers from hanging. With one worker, the first
  // three cases each wait out their ten seconds, and the fourth finds the count at 4 and goes
  // straight on.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (isolation_arrived.load() < kIsolationCases && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  const std::string name = "iso_" + std::to_string(N);
  for (int i = 0; i < 100; ++i) {
    // This line goes out in several pieces, while harness::print below gets its line as one
    // string; on a shared stream, other threads could write between the pieces.
    std::cout << name << " cout " << i << '\n';
    harness::print(name + " print " + std::to_string(i) + "\n");
    std::cerr << name << " cerr " << i << '\n';
    std::this_thread::yield();
  }
  return CaseResult::success();
}

// Counts calls of the measured lambda over the whole process, so the number bench_sum prints
// depends on how often iter called it.
std::atomic<int> bench_body_runs{0};

CaseResult bench_sum(harness::Bencher& b) {
  b.iter([] {
    // volatile keeps the compiler from dropping the loop or replacing it with its result, 4950.
    volatile int sum = 0;
    for (int i = 0; i < 100; ++i) sum = sum + i;
    bench_body_runs.fetch_add(1);
  });
  std::cout << "body ran " << bench_body_runs.load() << " times\n";
  return CaseResult::success();
}

CaseResult bench_fails(harness::Bencher&) {
  harness::fail("no measure");
}

// A case function serving several cases; each case's context is the text it prints.
CaseResult print_context(const void* context) {
  // The context must point to a live std::string_view, as the "context" table arranges; the cast
  // cannot check this.
  const std::string_view text = *static_cast<const std::string_view*>(context);
  harness::print(text);
  // The text itself decides the outcome: "first context\n" passes, while "fail: second context" is
  // printed and then also becomes the failure message.
  if (text.starts_with("fail")) harness::fail(std::string(text));
  return CaseResult::success();
}

constexpr std::string_view kContexts[] = {"first context\n", "fail: second context"};

CaseDescriptor test_case(std::string_view name, harness::TestFn fn, std::uint64_t line) {
  CaseDescriptor desc;
  desc.name = name;
  desc.source_path = kSource;
  desc.start_line = line;
  desc.start_col = 4;
  desc.end_line = line;
  desc.end_col = 4 + name.size();
  desc.kind = CaseKind::unit;
  desc.run.test = fn;
  return desc;
}

CaseDescriptor bench_case(std::string_view name, harness::BenchFn fn, std::uint64_t line) {
  CaseDescriptor desc = test_case(name, nullptr, line);
  desc.run.bench = fn;
  return desc;
}

CaseDescriptor expecting(CaseDescriptor desc, ExpectedFailure::Kind kind,
                         std::string_view message = {}) {
  desc.expected_failure = {kind, message};
  return desc;
}

// std::nullopt stands for no reason given, which stays distinct from an empty one.
CaseDescriptor ignored(CaseDescriptor desc, std::optional<std::string_view> message) {
  desc.ignore = true;
  desc.ignore_message = message;
  return desc;
}

CaseDescriptor of_kind(CaseDescriptor desc, CaseKind kind) {
  desc.kind = kind;
  return desc;
}

CaseDescriptor from_source(CaseDescriptor desc, std::string_view source_path) {
  desc.source_path = source_path;
  return desc;
}

// Names of the generated tables live as long as the process; a deque never moves them.
std::deque<std::string>& generated_names() {
  static std::deque<std::string> names;
  return names;
}

// count cases "{prefix}01", "{prefix}02", ...; the one numbered `failing` fails.
std::vector<CaseDescriptor> numbered(std::string_view prefix, int count, int failing) {
  std::deque<std::string>& names = generated_names();
  std::vector<CaseDescriptor> table;
  for (int i = 1; i <= count; ++i) {
    // The zero keeps text order equal to number order up to 99: "t09" sorts before "t10", as "t9"
    // would not.
    names.push_back(std::string(prefix) + (i < 10 ? "0" : "") + std::to_string(i));
    table.push_back(test_case(names.back(), i == failing ? fail_plainly : pass, 10));
  }
  return table;
}

// Within each table the cases stand in ascending order of name; keep that order when adding one.
std::vector<CaseDescriptor> table_named(const std::string& name) {
  using EF = ExpectedFailure::Kind;
  if (name == "basic") {
    return {test_case("a_pass", pass, 1), test_case("b_pass", pass, 2),
            test_case("c_pass", pass, 3)};
  }
  if (name == "mixed") {
    return {
        test_case("fails_with_output", fail_with_output, 11),
        ignored(test_case("ignored_with_reason", pass, 12), "not today"),
        ignored(test_case("ignored_without_reason", pass, 13), std::nullopt),
        test_case("passes", pass, 14),
        test_case("returns_failure", return_failure, 15),
        expecting(test_case("should_fail_and_does", fail_plainly, 16), EF::any),
        expecting(test_case("should_fail_but_passes", pass, 17), EF::any),
        expecting(test_case("should_fail_with_needle", fail_with_needle, 18), EF::with_message,
                  "needle"),
        test_case("throws_exception", throw_runtime_error, 19),
        expecting(test_case("throws_int", throw_int, 20), EF::with_message, "needle"),
        expecting(test_case("wrong_message", fail_with_haystack, 21), EF::with_message, "needle"),
    };
  }
  if (name == "terse15") return numbered("t", 15, 6);
  // Numbering starts at 1, so a failing number of 0 matches no case and all 90 pass.
  if (name == "many") return numbered("m", 90, 0);
  if (name == "output") {
    return {test_case("prints_a", print_a, 31), test_case("prints_b", print_b, 32),
            test_case("silent", pass, 33)};
  }
  if (name == "nocapture") return {test_case("prints_then_fails", print_then_fail, 41)};
  if (name == "single_ignored") return {ignored(test_case("skipped", pass, 42), "not today")};
  if (name == "bench") {
    return {test_case("a_case", pass, 51), bench_case("bench_fails", bench_fails, 52),
            bench_case("bench_sum", bench_sum, 53)};
  }
  if (name == "slow") {
    return {test_case("quick", pass, 61), test_case("sleepy", sleep_150, 62),
            test_case("sleepy_failure", sleep_150_then_fail, 63)};
  }
  if (name == "notice") {
    return {test_case("long_runner", sleep_600, 71), test_case("short", pass, 72)};
  }
  if (name == "isolation") {
    return {test_case("iso_0", print_own_name<0>, 81), test_case("iso_1", print_own_name<1>, 82),
            test_case("iso_2", print_own_name<2>, 83), test_case("iso_3", print_own_name<3>, 84)};
  }
  if (name == "terminate") return {test_case("terminates", print_then_terminate, 91)};
  if (name == "abort") return {test_case("aborts", print_then_abort, 92)};
  // b_blocks is still asleep long after a_fails has failed, so a run that is not ended early takes
  // ten minutes.
  if (name == "failfast") {
    return {test_case("a_fails", fail_plainly, 101), test_case("b_blocks", sleep_forever, 102),
            test_case("c_passes", pass, 103)};
  }
  if (name == "stop") {
    return {test_case("a_stops_the_run", stop_the_run_and_hang, 131),
            test_case("b_blocks", sleep_forever, 132)};
  }
  if (name == "context") {
    std::vector<CaseDescriptor> table;
    // The loop variable must stay a reference: its address goes into the descriptor and has to be
    // that of the array element, not of a copy that ends with the pass.
    for (const std::string_view& context : kContexts) {
      // The table is empty on the first pass only, so a third context would be named "ctx_b"
      // again.
      CaseDescriptor desc = test_case(table.empty() ? "ctx_a" : "ctx_b", nullptr, 141);
      desc.run.with_context = print_context;
      desc.run.context = &context;
      table.push_back(desc);
    }
    return table;
  }
  if (name == "nonstatic")
    return {test_case("a_pass", pass, 111), test_case("no_function", nullptr, 112)};
  if (name == "reports") {
    // One case per outcome the machine-readable reports tell apart. The ignored one carries a
    // source path as a Windows build records it.
    return {
        expecting(test_case("reports::expected_failure_passes", pass, 121), EF::any),
        test_case("reports::fails_quoted", fail_quoted, 122),
        from_source(ignored(test_case("reports::ignored_quoted", pass, 123), "waits for \"later\""),
                    "harness\\test\\harness_fixture.cpp"),
        test_case("reports::passes", pass, 124),
        test_case("reports::prints", print_markup, 125),
        test_case("reports::sleeps", sleep_150, 126),
        of_kind(test_case("whole_name", pass, 127), CaseKind::integration),
    };
  }
  std::cerr << "harness_fixture: unknown FIXTURE_TABLE '" << name << "'\n";
  // Exit code 2 keeps a mistyped table name apart from the 101 that the JUnit tests expect of a
  // run with failures.
  std::exit(2);
}

// The period a variable sets in milliseconds, else `otherwise`.
std::chrono::nanoseconds period_from(const char* name, std::chrono::nanoseconds otherwise) {
  const char* ms = std::getenv(name);
  // A variable that is set wins even when it holds no number: atoi then gives 0, hence a period of
  // zero and not the fallback.
  return ms ? std::chrono::milliseconds(std::atoi(ms)) : otherwise;
}

}  // namespace

int main(int argc, char** argv) {
  const char* table_name = std::getenv("FIXTURE_TABLE");
  const std::vector<CaseDescriptor> table = table_named(table_name ? table_name : "basic");
  harness::EntryPeriods periods;
  // Each period is passed as its own fallback, so an unset variable leaves the default from
  // EntryPeriods in place.
  periods.dispatch.notice = period_from("FIXTURE_NOTICE_MS", periods.dispatch.notice);
  periods.dispatch.grace = period_from("FIXTURE_GRACE_MS", periods.dispatch.grace);
  periods.stop_deadline = period_from("FIXTURE_STOP_DEADLINE_MS", periods.stop_deadline);
  return harness::test_main_static(std::vector<std::string>(argv, argv + argc), table, periods);
}
