/*
 * Turns the argument list and the environment into a command or a ParseError. parse_options scans
 * the arguments, rejects wrong repeats and answers help before build_options looks at a single
 * value, so help is shown even beside a bad value or a closed gate. build_options first settles
 * whether the gate is open, then fills a RunOptions step by step and leaves at the first error.
 * worker_count works on the finished options and turns to the environment only when they hold no
 * thread count.
 */
#include "parse_options.h"

#include <span>

#include "command_line.h"
#include "env_settings.h"
#include "help.h"
#include "platform/platform.h"
#include "text/text.h"

namespace harness {
namespace {

constexpr std::string_view kGateValue = "unstable-options";

// The message for a gated option used while the gate is closed.
std::string gated(std::string_view name, std::string_view what = "flag") {
  return "The \"" + std::string(name) + "\" " + std::string(what) +
         " is only accepted on the nightly compiler with -Z unstable-options";
}

// The flag is all that differs from fatal: false goes with mistakes on the command line, true with
// malformed environment settings.
ParseError usage(std::string message) {
  return {std::move(message), false};
}

ParseError fatal(std::string message) {
  return {std::move(message), true};
}

// Decides whether -Z opens the gate; fails when -Z is given wrongly.
base::Result<bool, ParseError> check_gate(const ScannedArgs& args, const EnvReader& env) {
  const std::optional<std::string> value = args.value(OptionId::unstable);
  // Leaving -Z out is no error: the gate stays closed, and only a gated option given later on
  // fails.
  if (!value) return false;
  // Tested before the value, so without this variable even a misspelt value gets the nightly
  // message. Only the variable's presence counts here, not its content.
  if (!env(kBootstrapVar)) {
    return base::fail(usage("the option `Z` is only accepted on the nightly compiler"));
  }
  if (*value != kGateValue) return base::fail(usage("Unrecognized option to `Z`"));
  return true;
}

std::optional<ColorMode> color_keyword(std::string_view word) {
  if (word == "auto") return ColorMode::automatic;
  if (word == "always") return ColorMode::always;
  if (word == "never") return ColorMode::never;
  return std::nullopt;
}

std::optional<OutputFormat> format_keyword(std::string_view word) {
  if (word == "pretty") return OutputFormat::pretty;
  if (word == "terse") return OutputFormat::terse;
  if (word == "json") return OutputFormat::json;
  if (word == "junit") return OutputFormat::junit;
  return std::nullopt;
}

// Turns scanned arguments into options. The checks run in the order in which their errors take
// precedence; the first failing one is the result.
base::Result<RunOptions, ParseError> build_options(const ScannedArgs& args, const EnvReader& env) {
  RunOptions options;
  const auto gate = check_gate(args, env);
  if (!gate) return base::fail(gate.error());
  const bool gate_open = *gate;

  // The order of this list decides which option the error names: with the gate closed,
  // --report-time together with --fail-fast is reported as fail-fast.
  for (OptionId id : {OptionId::force_run_in_process, OptionId::exclude_should_panic,
                      OptionId::fail_fast, OptionId::report_time, OptionId::ensure_time}) {
    if (args.given(id) && !gate_open) return base::fail(usage(gated(option_row(id).long_name)));
  }
  options.force_run_in_process = args.given(OptionId::force_run_in_process);
  options.exclude_should_panic = args.given(OptionId::exclude_should_panic);
  options.fail_fast = args.given(OptionId::fail_fast);

  // Either option switches timing on. With neither, options.timing stays empty and the threshold
  // variables are not read, so a malformed one does not stop the run.
  if (args.given(OptionId::report_time) || args.given(OptionId::ensure_time)) {
    TimingOptions timing;
    timing.error_on_excess = args.given(OptionId::ensure_time);
    // Each slot points into the local timing: the kind's default is passed to threshold_setting
    // and then overwritten by the result. The copy into options therefore has to wait until the
    // loop is done.
    for (auto [var, slot] : {std::pair{kUnitTimeVar, &timing.unit},
                             std::pair{kIntegrationTimeVar, &timing.integration},
                             std::pair{kDocTimeVar, &timing.documentation}}) {
      const auto thresholds = threshold_setting(env, var, *slot);
      if (!thresholds) return base::fail(fatal(thresholds.error()));
      *slot = *thresholds;
    }
    options.timing = timing;
  }

  if (args.given(OptionId::shuffle)) {
    if (!gate_open) return base::fail(usage(gated("shuffle")));
    options.shuffle = true;
  } else if (gate_open) {
    // With the gate closed the variable is passed over silently, whereas the option itself is an
    // error.
    options.shuffle = switch_setting(env, kShuffleVar);
  }

  // A seed on the command line keeps the environment's seed from being read at all. Storing a seed
  // leaves options.shuffle as it was decided above.
  if (const auto seed = args.value(OptionId::shuffle_seed)) {
    if (!gate_open) return base::fail(usage(gated("shuffle-seed", "option")));
    const auto parsed = text::parse_u64(*seed);
    if (!parsed) {
      return base::fail(
          usage("argument for --shuffle-seed must be a number (error: " + parsed.error() + ")"));
    }
    options.shuffle_seed = *parsed;
  } else if (gate_open) {
    auto setting = shuffle_seed_setting(env);
    if (!setting) return base::fail(fatal(std::move(setting).error()));
    options.shuffle_seed = *setting;
  }

  const bool include_ignored = args.given(OptionId::include_ignored);
  const bool only_ignored = args.given(OptionId::ignored);
  if (include_ignored && only_ignored) {
    return base::fail(usage("the options --include-ignored and --ignored are mutually exclusive"));
  }
  options.ignored_policy = include_ignored ? IgnoredPolicy::include
                           : only_ignored  ? IgnoredPolicy::only
                                           : IgnoredPolicy::report;

  if (const auto threads = args.value(OptionId::test_threads)) {
    const auto parsed = text::parse_usize(*threads);
    if (!parsed) {
      return base::fail(usage(
          "argument for --test-threads must be a number > 0 (error: " + parsed.error() + ")"));
    }
    // Zero parses as a valid number, so it needs a check of its own; worker_count later returns
    // this value unchanged.
    if (*parsed == 0) return base::fail(usage("argument for --test-threads must not be 0"));
    options.test_threads = *parsed;
  }

  if (const auto color = args.value(OptionId::color)) {
    const auto mode = color_keyword(*color);
    if (!mode) {
      return base::fail(
          usage("argument for --color must be auto, always, or never (was " + *color + ")"));
    }
    options.color = *mode;
  }

  if (const auto format = args.value(OptionId::format)) {
    const auto chosen = format_keyword(*format);
    if (!chosen) {
      return base::fail(usage("argument for --format must be pretty, terse, json or junit (was " +
                              *format + ")"));
    }
    // Comes after the keyword check, so an unknown format gets the message listing the choices
    // even while the gate is closed. pretty and terse need no gate.
    if ((*chosen == OutputFormat::json || *chosen == OutputFormat::junit) && !gate_open) {
      return base::fail(usage(gated(*format, "format")));
    }
    options.format = *chosen;
  } else if (args.given(OptionId::quiet)) {
    // Reached only without --format, which therefore wins: --quiet --format=pretty gives pretty.
    options.format = OutputFormat::terse;
  }

  options.list = args.given(OptionId::list);
  options.filters = args.free;
  options.exact = args.given(OptionId::exact);
  options.skip = args.of(OptionId::skip);
  options.run_benchmarks = args.given(OptionId::bench);
  // No option runs tests only, --bench alone benchmarks only, and --bench with --test both.
  options.run_tests = !options.run_benchmarks || args.given(OptionId::test);
  options.show_output = args.given(OptionId::show_output);
  options.no_capture = args.given(OptionId::no_capture) || args.given(OptionId::nocapture) ||
                       switch_setting(env, kNoCaptureVar);
  options.logfile = args.value(OptionId::logfile);
  // Added to the command line's filters, not put in their place; runner_filter keeps a record of
  // which one came from the variable.
  if (const auto only = env(kTestOnlyVar)) {
    options.filters.push_back(*only);
    options.runner_filter = *only;
  }

  auto shard = shard_setting(env);
  if (!shard) return base::fail(fatal(std::move(shard).error()));
  options.shard = *shard;
  options.shard_status_file = env(kShardStatusFileVar);
  options.premature_exit_file = env(kPrematureExitFileVar);
  // The common convention: any non-empty NO_COLOR asks for no colour unless colour is forced.
  const std::optional<std::string> no_color = env(kNoColorVar);
  options.no_color = no_color && !no_color->empty();
  // An empty value counts as unset, so no document is asked for at an empty path.
  if (auto xml_file = env(kXmlOutputFileVar); xml_file && !xml_file->empty()) {
    options.xml_output_file = std::move(xml_file);
  }
  return options;
}

}  // namespace

ParseOutcome parse_options(const std::vector<std::string>& args, const EnvReader& env,
                           const std::function<void(std::string_view)>& help_out) {
  const std::span<const std::string> all(args);
  // The first argument is the program's name and is skipped. An empty list is passed on as it is,
  // because subspan(1) of an empty span is undefined.
  auto scanned = scan_arguments(all.empty() ? all : all.subspan(1));
  if (!scanned) return base::fail(usage(std::move(scanned).error()));
  const ScannedArgs& parsed = *scanned;
  if (auto repeats = check_repeats(parsed); !repeats) {
    return base::fail(usage(std::move(repeats).error()));
  }

  if (parsed.given(OptionId::help)) {
    help_out(help_text(args.empty() ? std::string_view("...") : std::string_view(args[0])));
    return Command(HelpShown{});
  }

  auto built = build_options(parsed, env);
  if (!built) return base::fail(std::move(built).error());
  // Given only once the options have been built without error, through the same callback as the
  // help; the command is still returned.
  if (built->logfile) help_out("warning: `--logfile` is deprecated");
  return Command(std::move(built).value());
}

base::Result<std::size_t, std::string> worker_count(const RunOptions& options,
                                                    const EnvReader& env) {
  if (options.test_threads) return *options.test_threads;
  auto setting = worker_count_setting(env);
  if (!setting) return base::fail(std::move(setting).error());
  // The outer dereference opens the result, the inner one the optional inside it, which is empty
  // when the environment sets no count.
  if (*setting) return **setting;
  const unsigned processors = platform::processor_count();
  // A processor count of 0 becomes 1, so this fallback always yields at least one worker.
  return std::size_t{processors > 0 ? processors : 1u};
}

}  // namespace harness
