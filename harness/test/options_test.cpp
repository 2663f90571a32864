/*
 * Checks how command-line arguments and environment settings become run options, an error, or the
 * help text, and how the worker count is chosen. Table rows go through a helper that puts a
 * program name in front, serves the row's settings from a map instead of the real environment, and
 * collects what the parser prints. Rows with several mistakes fix the order of the checks:
 * grammar, repeated options, help, the gate and gated options, time thresholds, shuffle settings,
 * then value checks. Successful rows describe only their difference from default options. The
 * worker count is resolved by a separate call, after parsing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "help.h"
#include "parse_options.h"
#include "platform/platform.h"

namespace harness {
namespace {

using std::chrono::milliseconds;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Half of what opens the gate; the other half is the argument "-Z unstable-options". The tables
// below copy this map while they are being initialised, so it must stay defined above them.
const Env kBootstrap = {{kBootstrapVar, "1"}};

// The returned function owns its copy of the map, so it may outlive the argument. A name that is
// absent gives no value, while one set to "" gives an empty string; several settings treat the two
// differently.
EnvReader reader(Env env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
}

// Takes the first map by value, so adding to kBootstrap for one row leaves the shared map
// unchanged for the others.
Env with(Env env, const Env& more) {
  // Assignment through the index lets an entry of the second map replace one of the same name; an
  // insert would keep the old value.
  for (const auto& [name, value] : more) env[name] = value;
  return env;
}

// Keeps the printed text next to the outcome, because rows also check what must not be printed,
// such as a warning before an error.
struct Parsed {
  ParseOutcome outcome;
  std::string printed;  // what went to the help output
};

// Parses `args` as given after the program's name "golden_live".
Parsed parse(Args args, const Env& env = {}) {
  // The parser takes the first argument as the program's name. The vector is a copy, so a row's
  // own arguments stay as written and traces show them without the name.
  args.insert(args.begin(), "golden_live");
  std::string printed;
  // The callback appends, so text printed in several calls is compared as one string.
  ParseOutcome outcome =
      parse_options(args, reader(env), [&](std::string_view text) { printed += text; });
  return {std::move(outcome), std::move(printed)};
}

// The brackets make empty arguments and blanks visible in a failure trace: "--skip" and "" give
// "[--skip] []". A row without arguments gives an empty trace.
std::string joined(const Args& args) {
  std::string out;
  for (const auto& arg : args) out += (out.empty() ? "" : " ") + ("[" + arg + "]");
  return out;
}

// ---- errors ---------------------------------------------------------------------------------

struct ErrorCase {
  // Written without the program's name, which parse adds.
  Args args;
  // The whole environment of the row: a variable not listed here counts as unset, whatever the
  // real environment holds.
  Env env;
  // The exact message. Whether it is fatal is not part of the row: each of the two tests that use
  // this type expects one fixed answer for its whole table.
  std::string error;
};

// Each row fails parsing with exactly this message, and prints nothing.
const ErrorCase kErrorCases[] = {
    // Grammar: unknown names, as written, without dashes; names match exactly.
    {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
    {{"--hel"}, {}, "Unrecognized option: 'hel'"},
    {{"--HELP"}, {}, "Unrecognized option: 'HELP'"},
    {{"---help"}, {}, "Unrecognized option: '-help'"},
    {{"-x"}, {}, "Unrecognized option: 'x'"},
    {{"-qx"}, {}, "Unrecognized option: 'x'"},
    {{"-q=x"}, {}, "Unrecognized option: '='"},
    {{"-\xC3\xA9"}, {}, "Unrecognized option: '\xC3\xA9'"},
    {{"-q\xF0\x9F\x98\x80"}, {}, "Unrecognized option: '\xF0\x9F\x98\x80'"},
    {{"-\xFF\xFE"}, {}, "Unrecognized option: '\xFF'"},
    {{"--nocapture=1"}, {}, "Option 'nocapture' does not take an argument"},
    // Grammar: values missing or attached to flags.
    {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
    {{"--list", "--skip"}, {}, "Argument to option 'skip' missing"},
    {{"-Z"}, {}, "Argument to option 'Z' missing"},
    {{"-qZ"}, {}, "Argument to option 'Z' missing"},
    {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
    {{"--list="}, {}, "Option 'list' does not take an argument"},
    // Grammar errors come first, scanning left to right.
    {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"-q", "-q", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"--bogus", "--list=yes"}, {}, "Unrecognized option: 'bogus'"},
    {{"--list=yes", "--bogus"}, {}, "Option 'list' does not take an argument"},
    // Repeated options, named by the long name, in the order of the option table.
    {{"-q", "-q"}, {}, "Option 'quiet' given more than once"},
    {{"--quiet", "-q"}, {}, "Option 'quiet' given more than once"},
    {{"-hh"}, {}, "Option 'help' given more than once"},
    {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
    {{"-Z", "a", "-Zb"}, {}, "Option 'Z' given more than once"},
    {{"--color", "auto", "--color=auto"}, {}, "Option 'color' given more than once"},
    {{"-q", "-q", "--list", "--list"}, {}, "Option 'list' given more than once"},
    // The gate.
    {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
    {{"-Z", "other"}, {}, "the option `Z` is only accepted on the nightly compiler"},
    {{"-Z", "other"}, kBootstrap, "Unrecognized option to `Z`"},
    {{"-Z", "Unstable-options"}, kBootstrap, "Unrecognized option to `Z`"},
    {{"-Zunstable-options "}, kBootstrap, "Unrecognized option to `Z`"},
    {{"--fail-fast", "-Z", "other"}, kBootstrap, "Unrecognized option to `Z`"},
    // Gated options without the gate; the bootstrap variable alone does not open it.
    {{"--force-run-in-process"},
     {},
     "The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options"},
    {{"--exclude-should-panic"},
     {},
     "The \"exclude-should-panic\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options"},
    {{"--fail-fast"},
     kBootstrap,
     "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--report-time"},
     {},
     "The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--ensure-time"},
     {},
     "The \"ensure-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--shuffle"},
     {},
     "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--shuffle-seed", "abc"},
     {},
     "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
     "unstable-options"},
    {{"--format", "json"},
     {},
     "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--format=junit"},
     {},
     "The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options"},
    {{"-q", "--format", "json"},
     {},
     "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
    // Gated flags are checked in their fixed order, whatever the command line's order.
    {{"--ensure-time", "--fail-fast"},
     {},
     "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--shuffle", "--report-time"},
     {},
     "The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--shuffle-seed", "1", "--shuffle"},
     {},
     "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    // Value checks.
    {{"-Z", "unstable-options", "--shuffle-seed", "-1"},
     kBootstrap,
     "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    {{"-Z", "unstable-options", "--shuffle-seed="},
     kBootstrap,
     "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
     "string)"},
    {{"-Z", "unstable-options", "--shuffle-seed", "18446744073709551616"},
     kBootstrap,
     "argument for --shuffle-seed must be a number (error: number too large to fit in target "
     "type)"},
    {{"--include-ignored", "--ignored"},
     {},
     "the options --include-ignored and --ignored are mutually exclusive"},
    {{"--ignored", "--include-ignored", "--test-threads", "0"},
     {},
     "the options --include-ignored and --ignored are mutually exclusive"},
    {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads=+0"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads", "abc"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", "-1"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", "+"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", " 2"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", ""},
     {},
     "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
     "string)"},
    {{"--test-threads=99999999999999999999999"},
     {},
     "argument for --test-threads must be a number > 0 (error: number too large to fit in "
     "target type)"},
    {{"--color", "blue", "--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
    {{"--color", "blue"}, {}, "argument for --color must be auto, always, or never (was blue)"},
    {{"--color", "Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
    {{"--format", "xml", "--color="},
     {},
     "argument for --color must be auto, always, or never (was )"},
    {{"--format", "xml"},
     {},
     "argument for --format must be pretty, terse, json or junit (was xml)"},
    {{"-Z", "unstable-options", "--format", "xml"},
     kBootstrap,
     "argument for --format must be pretty, terse, json or junit (was xml)"},
    {{"--format", "JSON"},
     {},
     "argument for --format must be pretty, terse, json or junit (was JSON)"},
    // An error means no --logfile warning.
    {{"--logfile", "out.txt", "--color", "blue"},
     {},
     "argument for --color must be auto, always, or never (was blue)"},
};

// The tables pair mistakes to fix which one is reported. With "--color blue --test-threads 0" the
// thread count is named although the colour comes first on the command line, because value checks
// have an order of their own. Grammar mistakes do follow the command line, so "--bogus --list=yes"
// names 'bogus'.
TEST(ParseOptions, ReportsTheFirstErrorAndPrintsNothing) {
  for (const ErrorCase& row : kErrorCases) {
    // Names the row in a failure. Some rows share their arguments and differ only in the
    // environment, such as "-Z other" with and without the bootstrap variable; the expected
    // message tells those apart.
    SCOPED_TRACE(joined(row.args));
    const Parsed parsed = parse(row.args, row.env);
    // Stops the test here if parsing succeeded, since there is then no error to read below. Later
    // rows are not run in that case.
    ASSERT_FALSE(parsed.outcome);
    // The braces hold a comma, which the macro would take as separating its own arguments; the
    // outer parentheses prevent that. The false marks an ordinary error, not a fatal one.
    EXPECT_EQ(parsed.outcome.error(), (ParseError{row.error, false}));
    // Covers the row with both a log file and a bad colour: the deprecation warning may be printed
    // only once nothing can fail any more.
    EXPECT_EQ(parsed.printed, "");
  }
}

// Malformed settings stop the process instead of producing an "error: " line; where they stand
// among the command-line errors is fixed.
const ErrorCase kFatalCases[] = {
    // Shard settings: both or neither, numbers, index below total; read after the command line.
    {{},
     {{kTotalShardsVar, "3"}, {kShardIndexVar, "3"}},
     "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)."},
    {{},
     {{kTotalShardsVar, "0"}, {kShardIndexVar, "0"}},
     "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
    {{},
     {{kTotalShardsVar, "three"}, {kShardIndexVar, "0"}},
     "TEST_TOTAL_SHARDS is `three`, should be a positive integer."},
    {{"--list"},
     {{kTotalShardsVar, "3"}, {kShardIndexVar, "-1"}},
     "TEST_SHARD_INDEX is `-1`, should be a number."},
    {{},
     {{kShardIndexVar, "0"}},
     "TEST_TOTAL_SHARDS is not set, but TEST_SHARD_INDEX is; set both to run one shard, or "
     "neither."},
    {{},
     {{kTotalShardsVar, "2"}},
     "TEST_SHARD_INDEX is not set, but TEST_TOTAL_SHARDS is; set both to run one shard, or "
     "neither."},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "100"}}),
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got 100"},
    {{"-Z", "unstable-options", "--ensure-time"},
     with(kBootstrap, {{kIntegrationTimeVar, ""}}),
     "Duration variable HARNESS_INTEGRATION_TIME expected to have 2 numbers separated by comma, "
     "but got "},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kDocTimeVar, "a,100"}}),
     "Duration value in variable HARNESS_DOC_TIME is expected to be a number, but got a"},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "100,200,300"}}),
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got 200,300"},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "100, 200"}}),
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got  200"},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, ","}}),
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "-1,5"}}),
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got -1"},
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "200,100"}}),
     "Test execution warn time should be less or equal to the critical time"},
    // Compared as given: both values lie beyond what a run can measure.
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kUnitTimeVar, "18446744073709551615,18446744073709551614"}}),
     "Test execution warn time should be less or equal to the critical time"},
    // The first malformed kind wins: unit, then integration, then documentation.
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kDocTimeVar, "x"}, {kIntegrationTimeVar, "2,1"}}),
     "Test execution warn time should be less or equal to the critical time"},
    // Thresholds come before the shuffle checks and the value checks.
    {{"-Z", "unstable-options", "--report-time", "--shuffle-seed", "x", "--test-threads", "0"},
     with(kBootstrap, {{kUnitTimeVar, "1"}}),
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got 1"},
    {{"-Z", "unstable-options"},
     with(kBootstrap, {{kShuffleSeedVar, "abc"}}),
     "HARNESS_SHUFFLE_SEED is `abc`, should be a number."},
    {{"-Z", "unstable-options", "--include-ignored", "--ignored"},
     with(kBootstrap, {{kShuffleSeedVar, "-5"}}),
     "HARNESS_SHUFFLE_SEED is `-5`, should be a number."},
};

// The order is tested here too. One row has a bad threshold, a bad --shuffle-seed and a zero
// thread count, and the threshold is reported; another has a bad seed setting and two exclusive
// flags, and the setting is reported.
TEST(ParseOptions, MalformedSettingsAreFatal) {
  for (const ErrorCase& row : kFatalCases) {
    SCOPED_TRACE(joined(row.args));
    const Parsed parsed = parse(row.args, row.env);
    ASSERT_FALSE(parsed.outcome);
    // The true is what sets these rows apart from the ordinary errors: the same kind of error
    // object, marked as fatal.
    EXPECT_EQ(parsed.outcome.error(), (ParseError{row.error, true}));
    EXPECT_EQ(parsed.printed, "");
  }
}

// Settings are read only when their option lets them count; a malformed unread one is harmless.
TEST(ParseOptions, UnreadSettingsAreNotChecked) {
  // The time, seed and thread values are malformed, so reading the time or seed settings would
  // give a fatal error. The thread setting is left to worker_count, and "0" for the capture
  // setting is a valid way of leaving capture on.
  const Env bad = {{kUnitTimeVar, "x"},    {kIntegrationTimeVar, "x"}, {kDocTimeVar, "x"},
                   {kShuffleSeedVar, "x"}, {kTestThreadsVar, "x"},     {kShuffleVar, "x"},
                   {kNoCaptureVar, "0"}};
  // In the second row the gate is open, but no time option asks for thresholds and the seed given
  // as an option keeps the seed setting from being read. In the third the gate is closed, so
  // --report-time is refused with an ordinary error first.
  const struct {
    Args args;
    Env env;
  } rows[] = {
      {{}, bad},  // no gate, no time options
      {{"-Z", "unstable-options", "--shuffle-seed", "5"}, with(bad, kBootstrap)},
      {{"--report-time"}, bad},  // refused before thresholds
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(joined(row.args));
    const Parsed parsed = parse(row.args, row.env);
    // An ordinary error is accepted because the third row has one. The message is evaluated only
    // if the check fails, and then the outcome does hold an error.
    EXPECT_TRUE(parsed.outcome || !parsed.outcome.error().fatal) << parsed.outcome.error().message;
  }
}

// ---- help -----------------------------------------------------------------------------------

TEST(ParseOptions, HelpWinsOverEverythingButGrammarAndRepeats) {
  // Without the help option, several of these rows would fail: a bad colour, a gated flag with the
  // gate closed, an unknown -Z value, two exclusive flags. Help is looked at before those checks,
  // wherever it stands among the arguments.
  const Args rows[] = {
      {"--help"},
      {"-h"},
      {"-hq"},
      {"--help", "--color", "blue"},
      {"--fail-fast", "-h"},
      {"-h", "-Z", "other"},
      {"--include-ignored", "--ignored", "--help"},
      {"--logfile", "out.txt", "--help"},  // help is not a successful parse: no warning
  };
  for (const Args& args : rows) {
    SCOPED_TRACE(joined(args));
    const Parsed parsed = parse(args);
    ASSERT_TRUE(parsed.outcome);
    // A successful outcome holds one of two types, so success alone would not show that help was
    // chosen over running the tests.
    EXPECT_TRUE(std::holds_alternative<HelpShown>(*parsed.outcome));
    // Comparing the whole printed text also shows that help is printed once and that nothing, such
    // as the log file warning, is added to it.
    EXPECT_EQ(parsed.printed, help_text("golden_live"));
  }
}

TEST(ParseOptions, HelpNamesTheProgramAsReceived) {
  std::string printed;
  // Both calls below append to the same string, so it has to be cleared between them.
  const auto out = [&](std::string_view text) { printed += text; };
  (void)parse_options({"./bin dir/golden_live.exe", "-h"}, reader({}), out);
  // Calls parse_options directly because the parse helper fixes the name. Directory, blank and
  // ".exe" ending must all appear in the usage line unchanged.
  EXPECT_TRUE(printed.starts_with("Usage: ./bin dir/golden_live.exe [OPTIONS] [FILTERS...]\n"));

  // With no arguments at all there is nothing to ask for help, and "..." stands in the usage.
  printed.clear();
  // The list lacks even the program's name, so the parser must not count on a first argument. The
  // result is a normal set of options.
  EXPECT_TRUE(std::holds_alternative<RunOptions>(parse_options({}, reader({}), out).value()));
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(help_text("...").starts_with("Usage: ... [OPTIONS] [FILTERS...]\n"));
}

// ---- successful parses ----------------------------------------------------------------------

void expect_same(const KindThresholds& actual, const KindThresholds& expected) {
  // The two limits are compared one by one so that a failure tells which of them is wrong.
  EXPECT_EQ(actual.warn, expected.warn);
  EXPECT_EQ(actual.critical, expected.critical);
}

// Compares field by field so that a failure names the field and shows both values, which one
// comparison of the whole object would not do.
void expect_same(const RunOptions& actual, const RunOptions& expected) {
  EXPECT_EQ(actual.list, expected.list);
  EXPECT_EQ(actual.filters, expected.filters);
  EXPECT_EQ(actual.exact, expected.exact);
  EXPECT_EQ(actual.skip, expected.skip);
  EXPECT_EQ(actual.ignored_policy, expected.ignored_policy);
  EXPECT_EQ(actual.exclude_should_panic, expected.exclude_should_panic);
  EXPECT_EQ(actual.run_tests, expected.run_tests);
  EXPECT_EQ(actual.run_benchmarks, expected.run_benchmarks);
  EXPECT_EQ(actual.force_run_in_process, expected.force_run_in_process);
  EXPECT_EQ(actual.fail_fast, expected.fail_fast);
  EXPECT_EQ(actual.no_capture, expected.no_capture);
  EXPECT_EQ(actual.show_output, expected.show_output);
  EXPECT_EQ(actual.test_threads, expected.test_threads);
  EXPECT_EQ(actual.color, expected.color);
  EXPECT_EQ(actual.format, expected.format);
  // The limits below may be read only if both sides have timing. On a mismatch this returns from
  // the helper alone; the calling test goes on to its next check.
  ASSERT_EQ(actual.timing.has_value(), expected.timing.has_value());
  if (actual.timing) {
    EXPECT_EQ(actual.timing->error_on_excess, expected.timing->error_on_excess);
    expect_same(actual.timing->unit, expected.timing->unit);
    expect_same(actual.timing->integration, expected.timing->integration);
    expect_same(actual.timing->documentation, expected.timing->documentation);
  }
  EXPECT_EQ(actual.shuffle, expected.shuffle);
  EXPECT_EQ(actual.shuffle_seed, expected.shuffle_seed);
  EXPECT_EQ(actual.logfile, expected.logfile);
  EXPECT_EQ(actual.shard, expected.shard);
  EXPECT_EQ(actual.shard_status_file, expected.shard_status_file);
  EXPECT_EQ(actual.premature_exit_file, expected.premature_exit_file);
  EXPECT_EQ(actual.no_color, expected.no_color);
  EXPECT_EQ(actual.xml_output_file, expected.xml_output_file);
  // Catches a field missing from the list above, such as runner_filter, which is compared nowhere
  // else. A new field in RunOptions is covered here if its equality includes it, but deserves its
  // own line above for a readable failure.
  EXPECT_TRUE(actual == expected) << "a field not compared above differs";
}

// A row changes a default RunOptions instead of listing every field, so any field it leaves alone
// is checked to have kept its default.
struct SuccessCase {
  Args args;
  Env env;
  std::function<void(RunOptions&)> differs;  // what the row changes from the defaults
};

// A row with an empty function states that its input changes nothing. That is how "--test" and
// "--color auto" show that running tests and automatic colour are the defaults, and how a closed
// gate shows that shuffle settings are ignored.
const SuccessCase kSuccessCases[] = {
    {{}, {}, [](RunOptions&) {}},
    // The sharding protocol: the test-only variable joins the filters and is kept as the
    // runner's filter.
    {{"abc"},
     {{kTotalShardsVar, "3"},
      {kShardIndexVar, "2"},
      {kTestOnlyVar, "case_x"},
      {kShardStatusFileVar, "status"},
      {kPrematureExitFileVar, "exit"}},
     [](RunOptions& o) {
       // The filter from the environment goes after those of the command line and does not replace
       // them.
       o.filters = {"abc", "case_x"};
       o.runner_filter = "case_x";
       // The index comes first, then the total. Since the index must be below the total, 2 is the
       // highest one accepted with 3 shards.
       o.shard = Shard{2, 3};
       o.shard_status_file = "status";
       o.premature_exit_file = "exit";
     }},
    // The report's variables: an empty value counts as unset.
    {{},
     {{kNoColorVar, "1"}, {kXmlOutputFileVar, "out.xml"}},
     [](RunOptions& o) {
       o.no_color = true;
       o.xml_output_file = "out.xml";
     }},
    {{}, {{kNoColorVar, ""}, {kXmlOutputFileVar, ""}}, [](RunOptions&) {}},
    // Output format.
    {{"-q"}, {}, [](RunOptions& o) { o.format = OutputFormat::terse; }},
    {{"--quiet"}, {}, [](RunOptions& o) { o.format = OutputFormat::terse; }},
    {{"-q", "--format", "pretty"}, {}, [](RunOptions& o) { o.format = OutputFormat::pretty; }},
    {{"--format=terse"}, {}, [](RunOptions& o) { o.format = OutputFormat::terse; }},
    {{"-Zunstable-options", "--format", "json"},
     kBootstrap,
     [](RunOptions& o) { o.format = OutputFormat::json; }},
    {{"--format", "junit", "-Z", "unstable-options"},
     kBootstrap,
     [](RunOptions& o) { o.format = OutputFormat::junit; }},
    // Filters: free arguments anywhere, a lone dash, everything after "--".
    {{"--", "-q"}, {}, [](RunOptions& o) { o.filters = {"-q"}; }},
    {{"--", "--bogus", "-h"},
     {},
     [](RunOptions& o) {
       // After "--" nothing is an option any more, so "--bogus" is not an error and "-h" shows no
       // help.
       o.filters = {"--bogus", "-h"};
     }},
    {{"a", "--exact", "-", "b", "--", "--list", "--", ""},
     {},
     [](RunOptions& o) {
       // The first "--" is dropped and the second is kept as a filter, like the empty argument
       // after it. "--exact" still counts as an option although a filter stands before it, while
       // "--list" after the separator does not.
       o.filters = {"a", "-", "b", "--list", "--", ""};
       o.exact = true;
     }},
    // Values: attached, or the next argument whatever it looks like; skip repeats.
    {{"--skip", "x", "--skip=y", "--skip", "--list", "--skip="},
     {},
     [](RunOptions& o) {
       // "--skip" takes the next argument as its value even if it looks like an option, so
       // "--list" lands here and the list option stays off. "--skip=" adds an empty string; it is
       // not an error for a missing value.
       o.skip = {"x", "y", "--list", ""};
     }},
    {{"--test-threads=+2"}, {}, [](RunOptions& o) { o.test_threads = 2; }},
    {{"--test-threads", "007"}, {}, [](RunOptions& o) { o.test_threads = 7; }},
    {{"--logfile", "-q"}, {}, [](RunOptions& o) { o.logfile = "-q"; }},
    {{"--logfile=a=b"}, {}, [](RunOptions& o) { o.logfile = "a=b"; }},
    {{"--color", "always"}, {}, [](RunOptions& o) { o.color = ColorMode::always; }},
    {{"--color=never"}, {}, [](RunOptions& o) { o.color = ColorMode::never; }},
    {{"--color", "auto"}, {}, [](RunOptions&) {}},
    // Flags.
    {{"--include-ignored"}, {}, [](RunOptions& o) { o.ignored_policy = IgnoredPolicy::include; }},
    {{"--ignored"}, {}, [](RunOptions& o) { o.ignored_policy = IgnoredPolicy::only; }},
    {{"--list", "--show-output"},
     {},
     [](RunOptions& o) {
       o.list = true;
       o.show_output = true;
     }},
    {{"--bench"},
     {},
     [](RunOptions& o) {
       // Asking for benchmarks alone turns tests off. Adding "--test", as the next row does, keeps
       // both on.
       o.run_benchmarks = true;
       o.run_tests = false;
     }},
    {{"--test", "--bench"}, {}, [](RunOptions& o) { o.run_benchmarks = true; }},
    {{"--test"}, {}, [](RunOptions&) {}},
    // No capture: either flag, or the setting with any value but "0".
    {{"--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
    {{"--nocapture", "--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
    {{"--nocapture"}, {{kNoCaptureVar, "0"}}, [](RunOptions& o) { o.no_capture = true; }},
    {{}, {{kNoCaptureVar, ""}}, [](RunOptions& o) { o.no_capture = true; }},
    {{}, {{kNoCaptureVar, "false"}}, [](RunOptions& o) { o.no_capture = true; }},
    {{}, {{kNoCaptureVar, "0"}}, [](RunOptions&) {}},
    // The gate: open with any bootstrap value, also empty; opening it changes nothing by itself.
    {{"-Z", "unstable-options"}, kBootstrap, [](RunOptions&) {}},
    {{"-Zunstable-options"}, {{kBootstrapVar, ""}}, [](RunOptions&) {}},
    {{"-Z", "unstable-options", "--force-run-in-process", "--exclude-should-panic", "--fail-fast"},
     kBootstrap,
     [](RunOptions& o) {
       // The same flags are refused in the error table when the gate is closed; here both halves
       // of the gate are present.
       o.force_run_in_process = true;
       o.exclude_should_panic = true;
       o.fail_fast = true;
     }},
    // Time options and thresholds.
    {{"-Z", "unstable-options", "--report-time"},
     kBootstrap,
     [](RunOptions& o) { o.timing = TimingOptions{}; }},
    {{"-Z", "unstable-options", "--ensure-time", "--report-time"},
     kBootstrap,
     [](RunOptions& o) {
       // The default thresholds apply as long as their variables are unset. With both time options
       // given, --report-time must not undo the stricter --ensure-time, whichever comes first.
       o.timing = TimingOptions{};
       o.timing->error_on_excess = true;
     }},
    {{"-Z", "unstable-options", "--ensure-time"},
     with(kBootstrap, {{kUnitTimeVar, "10,20"}, {kIntegrationTimeVar, "+7,7"}}),
     [](RunOptions& o) {
       // --ensure-time turns timing on by itself, without --report-time.
       o.timing = TimingOptions{};
       o.timing->error_on_excess = true;
       // The first number is the warning limit and the second the critical one, both in
       // milliseconds, so "10,20" gives 10ms and 20ms.
       o.timing->unit = {milliseconds(10), milliseconds(20)};
       // A leading plus is accepted, and equal limits are allowed: only a warning limit above the
       // critical one is refused. The documentation limits keep their defaults.
       o.timing->integration = {milliseconds(7), milliseconds(7)};
     }},
    // Beyond what a run can measure: held at the longest measurable time.
    {{"-Z", "unstable-options", "--report-time"},
     with(kBootstrap, {{kDocTimeVar, "0,18446744073709551615"}}),
     [](RunOptions& o) {
       o.timing = TimingOptions{};
       // The critical value given is the largest unsigned 64-bit number, far more milliseconds
       // than a nanosecond count can express. It is cut to the longest such time in whole
       // milliseconds, 9223372036854 with a signed 64-bit count. A warning limit of 0 is valid.
       o.timing->documentation = {milliseconds(0), std::chrono::duration_cast<milliseconds>(
                                                       std::chrono::nanoseconds::max())};
     }},
    // Shuffle and seed: flags, or settings while the gate is open.
    {{"-Z", "unstable-options", "--shuffle"}, kBootstrap, [](RunOptions& o) { o.shuffle = true; }},
    {{"-Z", "unstable-options"},
     with(kBootstrap, {{kShuffleVar, ""}}),
     [](RunOptions& o) { o.shuffle = true; }},
    {{"-Z", "unstable-options"}, with(kBootstrap, {{kShuffleVar, "0"}}), [](RunOptions&) {}},
    {{}, with(kBootstrap, {{kShuffleVar, "1"}, {kShuffleSeedVar, "3"}}), [](RunOptions&) {}},
    {{"-Z", "unstable-options", "--shuffle-seed", "0"},
     kBootstrap,
     [](RunOptions& o) { o.shuffle_seed = 0; }},
    {{"-Z", "unstable-options", "--shuffle-seed=+18446744073709551615"},
     kBootstrap,
     [](RunOptions& o) { o.shuffle_seed = std::numeric_limits<std::uint64_t>::max(); }},
    {{"-Z", "unstable-options"},
     with(kBootstrap, {{kShuffleSeedVar, "+77"}}),
     [](RunOptions& o) { o.shuffle_seed = 77; }},
    {{"-Z", "unstable-options", "--shuffle-seed", "5"},
     with(kBootstrap, {{kShuffleSeedVar, "6"}}),
     [](RunOptions& o) { o.shuffle_seed = 5; }},
};

TEST(ParseOptions, BuildsOptionsFromArgumentsAndSettings) {
  for (const SuccessCase& row : kSuccessCases) {
    SCOPED_TRACE(joined(row.args));
    const Parsed parsed = parse(row.args, row.env);
    ASSERT_TRUE(parsed.outcome) << parsed.outcome.error().message;
    // Gives a null pointer when the outcome is HelpShown, which the next check reports as such
    // instead of reading options that are not there.
    const auto* options = std::get_if<RunOptions>(&*parsed.outcome);
    ASSERT_NE(options, nullptr) << "help shown";
    // Starts from fresh defaults for each row, so that no change carries over to the next.
    RunOptions expected;
    row.differs(expected);
    expect_same(*options, expected);
    // Ties the printed text to the log file option: rows that set it must print exactly this
    // warning, without a line feed, and the others must print nothing.
    const std::string warning = options->logfile ? "warning: `--logfile` is deprecated" : "";
    EXPECT_EQ(parsed.printed, warning);
  }
}

// ---- worker count ---------------------------------------------------------------------------

TEST(WorkerCount, OptionThenSettingThenProcessors) {
  RunOptions options;
  options.test_threads = 3;
  // With the option present the setting is not read, so even the malformed "abc" does no harm.
  EXPECT_EQ(worker_count(options, reader({{kTestThreadsVar, "abc"}})).value(), 3u);

  // Removing the option lets the setting decide in the next two checks.
  options.test_threads.reset();
  EXPECT_EQ(worker_count(options, reader({{kTestThreadsVar, "5"}})).value(), 5u);
  EXPECT_EQ(worker_count(options, reader({{kTestThreadsVar, "+12"}})).value(), 12u);
  // With neither option nor setting the processors are counted. The lower bound of 1 covers a
  // platform that reports 0: there must still be one worker.
  EXPECT_EQ(worker_count(options, reader({})).value(),
            std::max<std::size_t>(platform::processor_count(), 1));
}

TEST(WorkerCount, MalformedSettingIsFatal) {
  // The loop variable is a string, not a character pointer, so that it can be joined into the
  // expected message below. The empty value is listed because it counts as malformed here, while
  // for the colour and XML file settings it means unset.
  for (const std::string value :
       {"", "0", "+0", "abc", "-1", " 3", "3 ", "+", "99999999999999999999999"}) {
    SCOPED_TRACE(value);
    // Default options carry no thread count, so the setting is reached.
    const auto count = worker_count(RunOptions{}, reader({{kTestThreadsVar, value}}));
    ASSERT_FALSE(count);
    // The value is quoted as received, blanks included, so " 3" stays recognisable. The message
    // differs from the one for --test-threads, which gives the reason the number was refused.
    EXPECT_EQ(count.error(),
              "HARNESS_TEST_THREADS is `" + value + "`, should be a positive integer.");
  }
}

}  // namespace
}  // namespace harness
