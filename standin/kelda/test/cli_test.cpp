/*
 * Runs whole command lines through run_cli and checks the exit status and a piece of the output.
 * Each row names the arguments, the status and the stream on which the text must appear. Output
 * goes to string streams, and the context has no data directory, so rows depend neither on the
 * machine nor on each other.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kelda {
namespace {

struct CliCase {
  std::vector<std::string> args;
  int status;
  bool on_stdout;  // where `needle` must appear
  std::string needle;
};

// GoogleTest finds this operator when it prints a parameter; the brackets make empty arguments and
// arguments with spaces visible.
std::ostream& operator<<(std::ostream& os, const CliCase& c) {
  for (const std::string& a : c.args) os << '[' << a << ']';
  return os;
}

class CliTest : public testing::TestWithParam<CliCase> {};

// None of these reaches the file system: there is no data directory to reach.
TEST_P(CliTest, StatusAndMessage) {
  const CliCase& c = GetParam();
  std::ostringstream out, err;
  const RunContext context{std::nullopt, {}, {}};
  EXPECT_EQ(run_cli(c.args, context, {out, err}), c.status);
  // str() returns a temporary, and binding it to a const reference keeps it alive until the end of
  // the test.
  const std::string& text = c.on_stdout ? out.str() : err.str();
  EXPECT_NE(text.find(c.needle), std::string::npos)
      << (c.on_stdout ? "stdout: " : "stderr: ") << text;
}

// Status 2 marks a malformed command line and status 1 a well-formed one that is refused. So "abc"
// and a number too large to parse give 2 for pulse-wait, while 10 and -5 parse and fail the
// minimum with 1; 60 is the smallest period allowed. "--" lets "-x" through as a positional, so
// the id check gets to refuse it. An invalid id for --resolve still exits with 0, because the
// error is part of the JSON answer on standard output.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliTest,
    testing::Values(
        CliCase{{}, 2, false, "Usage: kelda <COMMAND>"}, CliCase{{"--help"}, 0, true, "live"},
        CliCase{{"--version"}, 0, true, "kelda "},
        CliCase{{"nope"}, 2, false, "error: unrecognized subcommand 'nope'"},
        CliCase{{"live"}, 2, false, "Usage: kelda live <SUBCOMMAND>"},
        CliCase{{"live", "--help"}, 0, true, "pick-spec [--resolve <ID>]"},
        CliCase{{"live", "foobar"},
                2,
                false,
                "error: unrecognized subcommand 'foobar'\n\nUsage: kelda live"},
        CliCase{{"live", "--bogus"}, 2, false, "unexpected argument '--bogus'"},
        CliCase{{"live", "list", "--help"}, 0, true, "Usage: kelda live list [--all]"},
        CliCase{{"live", "list", "--bogus"}, 2, false, "unexpected argument '--bogus'"},
        CliCase{{"live", "list", "--all", "--all"}, 2, false, "cannot be used multiple times"},
        CliCase{{"live", "list", "--all=yes"}, 2, false, "unexpected value for '--all'"},
        CliCase{{"live", "list", "extra"}, 2, false, "unexpected argument 'extra'"},
        CliCase{{"live", "fork", "a"},
                2,
                false,
                "not provided:\n  <NEW-ID>\n\nUsage: kelda live fork <SRC-ID> <NEW-ID>"},
        CliCase{{"live", "fork", "a", "b", "c"}, 2, false, "unexpected argument 'c'"},
        CliCase{{"live", "context-save", "testid"}, 2, false, "<SUMMARY>"},
        CliCase{{"live", "pick-spec", "--resolve"}, 2, false, "a value is required"},
        CliCase{{"live", "pulse-wait", "abc"}, 2, false, "invalid value 'abc'"},
        CliCase{{"live", "pulse-wait", "99999999999999999999"}, 2, false, "invalid value"},
        CliCase{{"live", "pulse-wait", "10"}, 1, false, "Minimum pulse period is 60 seconds"},
        CliCase{{"live", "pulse-wait", "-5"}, 1, false, "Minimum pulse period is 60 seconds"},
        CliCase{{"live", "pulse-wait", "60"}, 0, true, "60 seconds"},
        // Invalid ids are refused before the data directory is even looked for.
        CliCase{
            {"live", "fork", "../etc/passwd", "safe-new"}, 1, false, "INVALID_SRC:../etc/passwd: "},
        CliCase{{"live", "fork", "ok", "a/b"}, 1, false, "INVALID_NEW:a/b: "},
        CliCase{{"live", "fork", "--", "-x", "b"}, 1, false, "INVALID_SRC:-x: "},
        CliCase{{"live", "psyche-download", ".."}, 1, false, "INVALID_ID:..: "},
        CliCase{{"live", "context-save", "a\x1b", "s"}, 1, false, "INVALID_ID:a\\x1b: "},
        CliCase{{"live", "pick-spec", "--resolve=../etc/passwd"},
                0,
                true,
                R"({"kind":"resolve","error":"invalid agent id '../etc/passwd': )"},
        CliCase{{"live", "list"}, 1, false, "no data directory"}));

}  // namespace
}  // namespace kelda
