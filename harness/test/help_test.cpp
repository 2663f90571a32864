/*
 * Checks the help text at three levels: the whole page, the block of a single option and the
 * wrapping of words. The page is compared as one string, which also covers the order of the
 * options and the sections that follow them. The small tables for option_block and reflow sit at
 * the edges of the layout rules, so when the page no longer matches they show which rule has
 * changed. The tests share nothing but constants and can run in any order.
 */
#include "help.h"

#include <gtest/gtest.h>

#include <string>

namespace harness {
namespace {

// Written out by hand from the layout rules: 24-column alignment, rows of at most 54 characters,
// collapsed white space, one row per line of a help text.
constexpr std::string_view kExpectedHelp =
    "Usage: golden_live [OPTIONS] [FILTERS...]\n"
    "\n"
    "Options:\n"
    "        --include-ignored \n"
    "                        Run ignored and not ignored tests\n"
    "        --ignored       Run only ignored tests\n"
    "        --force-run-in-process \n"
    "                        Forces tests to run in-process when panic=abort\n"
    "        --exclude-should-panic \n"
    "                        Excludes tests marked as should_panic\n"
    "        --test          Run tests and not benchmarks\n"
    "        --bench         Run benchmarks instead of tests\n"
    "        --list          List all tests and benchmarks\n"
    "        --fail-fast     Don't start new tests after the first failure\n"
    "    -h, --help          Display this message\n"
    "        --logfile PATH  Write logs to the specified file (deprecated)\n"
    "        --no-capture    don't capture stdout/stderr of each task, allow\n"
    "                        printing directly\n"
    "        --test-threads n_threads\n"
    "                        Number of threads used for running tests in parallel\n"
    "        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n"
    "                        be used multiple times)\n"
    "    -q, --quiet         Display one character per test instead of one line.\n"
    "                        Alias to --format=terse\n"
    "        --exact         Exactly match filters rather than by substring\n"
    "        --color auto|always|never\n"
    "                        Configure coloring of output:\n"
    "                        auto = colorize if stdout is a tty and tests are run\n"
    "                        on serially (default);\n"
    "                        always = always colorize output;\n"
    "                        never = never colorize output;\n"
    "        --format pretty|terse|json|junit\n"
    "                        Configure formatting of output:\n"
    "                        pretty = Print verbose output;\n"
    "                        terse = Display one character per test;\n"
    "                        json = Output a json document;\n"
    "                        junit = Output a JUnit document\n"
    "        --show-output   Show captured stdout of successful tests\n"
    "    -Z unstable-options Enable nightly-only flags:\n"
    "                        unstable-options = Allow use of experimental features\n"
    "        --report-time   Show execution time of each test.\n"
    "                        Threshold values for colorized output can be\n"
    "                        configured via\n"
    "                        `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "                        `HARNESS_DOC_TIME` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        Durations must be specified in milliseconds, e.g.\n"
    "                        `500,2000` means that the warn time\n"
    "                        is 0.5 seconds, and the critical time is 2 seconds.\n"
    "                        Not available for --format=terse\n"
    "        --ensure-time   Treat excess of the test execution time limit as\n"
    "                        error.\n"
    "                        Threshold values for this option can be configured via\n"
    "                        `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "                        `HARNESS_DOC_TIME` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        `CRITICAL_TIME` here means the limit that should not\n"
    "                        be exceeded by test.\n"
    "        --shuffle       Run tests in random order\n"
    "        --shuffle-seed SEED\n"
    "                        Run tests in random order; seed the random number\n"
    "                        generator with SEED\n"
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `test`             - Indicates a function is a test to be run. This function\n"
    "                         takes no arguments.\n"
    "    `bench`            - Indicates a function is a benchmark to be run. This\n"
    "                         function takes one argument (the benchmark handle).\n"
    "    `expected_failure` - This function (or any function it calls) should fail\n"
    "                         with an assertion failure or an explicit failure;\n"
    "                         only then does the test pass. `with_message` \"foo\"\n"
    "                         also requires the failure text to contain \"foo\".\n"
    "    `ignore`           - When applied to a function which is already attributed as a\n"
    "                         test, then the test runner will ignore these tests during\n"
    "                         normal test runs. Running with --ignored or --include-ignored "
    "will run\n"
    "                         these tests.\n";

// The space at the end of a row such as "--include-ignored " is part of the layout: it separates
// the name from what follows and stays even when the description moves to the next row. An option
// with a value, such as "--shuffle-seed SEED", ends without one. The text after the options keeps
// its own line breaks; its longest row, on --include-ignored, is far wider than the 24 plus 54
// columns of the option list. The argument appears only in the usage line.
TEST(HelpText, MatchesTheLayoutByteForByte) {
  EXPECT_EQ(help_text("golden_live"), kExpectedHelp);
}

TEST(HelpText, BlockStartsTheTextInColumn24OrOnTheNextRow) {
  // The rows share one id and differ in names, value hint and text, the parts that show in the
  // block. For "abcdefghijkl" the count is 8 columns of indentation, 2 dashes, 12 letters and 1
  // space, which makes 23, so one more space reaches column 24. A thirteenth letter makes 24 and
  // sends the text to the next row. The last row shows that a line break in the text continues in
  // column 24 as well.
  const struct {
    OptionRow option;
    std::string_view block;
  } rows[] = {
      {{OptionId::help, "x", "", "", false, true, "t"}, "    -x                  t"},
      // 23 characters before the text still fit; 24 do not.
      {{OptionId::help, "", "abcdefghijkl", "", false, true, "t"}, "        --abcdefghijkl  t"},
      {{OptionId::help, "", "abcdefghijklm", "", false, true, "t"},
       "        --abcdefghijklm \n                        t"},
      {{OptionId::help, "x", "long", "V", false, true, "one\ntwo"},
       "    -x, --long V        one\n                        two"},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message; without it, the assertion inside the loop would not tell
    // which case was running.
    SCOPED_TRACE(row.block);
    EXPECT_EQ(option_block(row.option), row.block);
  }
}

TEST(HelpText, ReflowsWordsGreedilyWithinTheWidth) {
  // With a width of 9, "aaaa bbbb" is 4 + 1 + 4 and just fits, while "aaaa bbbbb" would need 10.
  // The word of 12 letters is not split: it closes the row before it and leaves no room for the
  // "c" after it. The accented row holds 9 characters in 17 bytes, so counting bytes would break
  // it in two.
  const struct {
    std::string_view text;
    std::string_view laid_out;
  } rows[] = {
      {"", ""},
      {"  one  \t two\n", "one two"},
      // A row may reach the width exactly; one character more opens the next row.
      {"aaaa bbbb", "aaaa bbbb"},
      {"aaaa bbbbb", "aaaa\n> bbbbb"},
      // A word longer than the width stands alone.
      {"a bbbbbbbbbbbb c", "a\n> bbbbbbbbbbbb\n> c"},
      // Every line opens a row; empty lines and indentation vanish.
      {"a\n\n    b   c\n", "a\n> b c"},
      // Width counts characters, not bytes.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The third argument stands between rows, neither before the first nor after the last, so a
    // caller has to place the first row itself. A visible "> " instead of spaces makes each break
    // stand out, and empty input gives no row and no separator.
    EXPECT_EQ(reflow(row.text, 9, "> "), row.laid_out);
  }
}

}  // namespace
}  // namespace harness
