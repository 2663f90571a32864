// A program with a few cases of its own, run by the harness: `example_cases --list`,
// `example_cases --exact reverse_reverses`, or plain `example_cases` to run them all;
// `example_cases --ignored` runs the one that fails on purpose, to show a failure report.
#include <array>
#include <string>
#include <string_view>

#include "harness/case.h"
#include "harness/check.h"
#include "harness/entry.h"

namespace {

std::string reversed(std::string_view text) {
  return {text.rbegin(), text.rend()};
}

void check_eq(const std::string& got, const std::string& expected) {
  if (got != expected) harness::fail("expected \"" + expected + "\", got \"" + got + "\"");
}

harness::CaseResult reverse_reverses() {
  check_eq(reversed("abc"), "cba");
  return harness::CaseResult::success();
}

harness::CaseResult reverse_of_empty_is_empty() {
  check_eq(reversed(""), "");
  return harness::CaseResult::success();
}

// A case that must fail: the harness counts it as passed when its failure carries the message.
harness::CaseResult reverse_is_not_identity() {
  check_eq(reversed("ab"), "ab");
  return harness::CaseResult::success();
}

// Listed, but run only on request (--ignored or --include-ignored). It fails, and the report
// names the failing check's place from this project's root:
//   thread 'shows_a_failure_report' (...) panicked at example_cases.cpp:19:37:
//   expected "abba!", got "abba"
harness::CaseResult shows_a_failure_report() {
  check_eq(reversed("abba"), "abba!");
  return harness::CaseResult::success();
}

constexpr harness::CaseDescriptor row(std::string_view name, harness::TestFn run) {
  return {.name = name, .source_path = "example_cases.cpp", .run = {.test = run}};
}

constexpr std::array kCases{
    row("reverse_reverses", &reverse_reverses),
    row("reverse_of_empty_is_empty", &reverse_of_empty_is_empty),
    harness::CaseDescriptor{
        .name = "reverse_is_not_identity",
        .source_path = "example_cases.cpp",
        .expected_failure = {harness::ExpectedFailure::Kind::with_message, "expected \"ab\""},
        .run = {.test = &reverse_is_not_identity}},
    harness::CaseDescriptor{.name = "shows_a_failure_report",
                            .ignore = true,
                            .source_path = "example_cases.cpp",
                            .run = {.test = &shows_a_failure_report}},
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
