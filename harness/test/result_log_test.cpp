// Lines of the result log and failures to write it.

#include "result_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "test_support/capture_sink.h"
#include "test_support/files.h"

namespace harness {
namespace {

using Kind = CaseOutcome::Kind;
using namespace std::chrono_literals;

TEST(ResultLogLine, OneLinePerOutcome) {
  CaseDescriptor plain;
  plain.name = "some_case";
  CaseDescriptor with_reason = plain;
  with_reason.ignore_message = "later";
  struct Row {
    // A reference, so plain and with_reason must be declared before the rows and outlive them.
    const CaseDescriptor& desc;
    CaseOutcome outcome;
    std::optional<std::chrono::nanoseconds> time;
    std::string expected;
  };
  // Only a missing time leaves the angle brackets out; 0ns still prints <0.000s>. 1234567us is
  // 1.234567 s and rounds to 1.235. Newlines in a message go into the log as they are. The
  // benchmark's 1,500.00 has 8 characters and is padded with 6 spaces to a width of 14.
  const std::vector<Row> rows = {
      {plain, test_support::outcome_of(Kind::ok), std::nullopt, "ok some_case\n"},
      {plain, test_support::outcome_of(Kind::ok), 1234567us, "ok some_case <1.235s>\n"},
      {plain, test_support::outcome_of(Kind::ok), 0ns, "ok some_case <0.000s>\n"},
      {plain, test_support::outcome_of(Kind::failed), std::nullopt, "failed some_case\n"},
      {plain, test_support::outcome_of(Kind::failed_with_message, "it\nbroke"), std::nullopt,
       "failed: it\nbroke some_case\n"},
      {plain, test_support::outcome_of(Kind::ignored), std::nullopt, "ignored some_case\n"},
      {with_reason, test_support::outcome_of(Kind::ignored), std::nullopt,
       "ignored: later some_case\n"},
      {plain, test_support::outcome_of(Kind::time_limit_exceeded), 2s,
       "failed (time limit exceeded) some_case <2.000s>\n"},
      {plain, test_support::outcome_of(Kind::bench, "", {1500, 20, 0, 0}), std::nullopt,
       "      1,500.00 ns/iter (+/- 20.00) some_case\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(run_log_line(row.desc, row.outcome, row.time), row.expected);
  }
  EXPECT_EQ(listing_log_line("benchmark", plain), "benchmark some_case\n");
}

TEST(ResultLogFile, CreatesTruncatesAndAppends) {
  const platform::TempDir temp = test_support::temp_dir("result_log_test-");
  const std::string& dir = temp.path();
  const std::string path = platform::join_path(dir, "log");
  {
    // The scope closes the stream, so the old text is in the file before ResultLog opens it, and
    // the later comparison shows that it was truncated.
    std::ofstream old(path);
    old << "left over from before\n";
  }
  {
    ResultLog log(path);
    log.write("first\n");
    log.write("second\n");
    // Each line reaches the file at once, not when the log closes.
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first\nsecond\n");
  }
  // The directories above this name do not exist in the fresh temporary directory, so creating the
  // file has to fail.
  const std::string missing_path = platform::join_path(dir, "no/such/dir");
#ifdef _WIN32
  // Windows describes its errors in its own words.
  const std::string missing_message = platform::OutputFile::create(missing_path).error().message();
#else
  const std::string missing_message = "No such file or directory";
#endif
  // Constructing the log must throw OutputError. The line after it is reached if no exception
  // comes, and an exception of another type passes the handler and fails the test through gtest.
  try {
    ResultLog missing(missing_path);
    ADD_FAILURE() << "created a log in a missing directory";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.what(), missing_message);
  }
}

}  // namespace
}  // namespace harness
