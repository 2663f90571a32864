#include "harness/entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <source_location>
#include <thread>
#include <variant>

#include "capture.h"
#include "dispatch.h"
#include "entry_periods.h"
#include "env_settings.h"
#include "errors.h"
#include "failure_report.h"
#include "parse_options.h"
#include "platform/platform.h"
#include "run_driver.h"
#include "selection.h"
#include "setting_table.h"
#include "stop_request.h"

namespace harness {
namespace {

void write_err(const std::string& text) {
  (void)platform::write_stream(platform::Stream::err, text);
}

// A fatal error is reported as a failure of the driver thread.
int report_fatal(std::string_view message,
                 std::source_location where = std::source_location::current()) {
  report_failure(message, {where.file_name(), where.line(), where.column()}, {});
  return 101;
}

// From now on the signals that would end the process (SIGHUP, SIGINT, SIGTERM and the like) stop
// the run instead of ending the process at once. The platform's thread only records the request:
// the driver ends the running cases and then the process. Should the driver be held where it cannot
// see the request (a benchmark runs on its thread, the case of a one-worker run does not return, a
// report write waits for a reader that stopped reading), the process still ends by the signal at
// the deadline.
void watch_for_stop(const std::shared_ptr<StopRequest>& stop, std::chrono::nanoseconds deadline) {
  platform::watch_stop_signals([stop, deadline](int signal_number) {
    stop->request(signal_number);
    std::this_thread::sleep_for(deadline);
    platform::end_all_children();
    platform::end_as_signal(signal_number);
  });
}

// After a stop signal the process ends as that signal ends it, and takes every process it started
// with it (a daemon of a case that already finished, too). Worker threads left running must not
// meet the process's teardown: end without it.
int finish(int status, const StopRequest& stop, const Abandoned& abandoned) {
  if (const auto signal_number = stop.signal()) {
    platform::end_all_children();
    platform::end_as_signal(*signal_number);
  }
  if (abandoned.workers > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

int list_or_run(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases,
                const EnvReader& env, const EntryPeriods& periods, const RunHooks& hooks,
                const std::shared_ptr<StopRequest>& stop, Abandoned& abandoned) {
  const ParseOutcome parsed = parse_options(args, env, [](std::string_view text) {
    (void)platform::write_stream(platform::Stream::out, text);
  });
  if (!parsed) {
    if (parsed.error().fatal) return report_fatal(parsed.error().message);
    write_err("error: " + parsed.error().message + "\n");
    return 101;
  }
  if (std::holds_alternative<HelpShown>(*parsed)) return 0;
  RunOptions options = std::get<RunOptions>(*parsed);
  if (!args.empty()) options.program = args[0];
  // Marker files of distributed test runners; their content does not matter.
  for (const auto& marker : {options.premature_exit_file, options.shard_status_file}) {
    if (!marker) continue;
    if (auto written = platform::write_file(*marker, {}); !written) {
      throw FatalError("could not create " + *marker + ": " + written.error().message());
    }
  }
  int status = 0;
  if (options.list) {
    list_cases(options, cases);
  } else if (auto filtered = check_runner_filter(options, cases); !filtered) {
    write_err("error: " + filtered.error() + "\n");
    status = 101;
  } else {
    watch_for_stop(stop, periods.stop_deadline);
    const RunResult run = run_cases(options, env, cases, periods.dispatch, *stop, abandoned);
    // Interrupted: the marker stays, and finish ends the process by the signal.
    if (run.end == RunEnd::interrupted) return 101;
    status = run.end == RunEnd::passed ? 0 : 101;
    if (run.whole_table_passed && hooks.after_whole_run && !hooks.after_whole_run()) status = 101;
  }
  // Only a run that came to its end removes the file; an early end leaves it for the runner.
  if (options.premature_exit_file) (void)platform::remove_file(*options.premature_exit_file);
  return status;
}

}  // namespace

int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases,
                     const EntryPeriods& periods, const RunHooks& hooks) {
  platform::prepare_process();
  capture::install();
  for (const CaseDescriptor& desc : cases) {
    if (desc.run.test == nullptr && desc.run.bench == nullptr && desc.run.with_context == nullptr) {
      return report_fatal("non-static cases were handed to the static entry");
    }
  }
  // The environment is read here, once; everything after reads this snapshot.
  const auto environment = read_environment(harness_settings(), platform::read_env);
  if (!environment) {
    write_err("error: " + environment.error() + "\n");
    return 101;
  }
  const EnvReader env = *environment;
  set_backtraces_wanted(switch_setting(env, kBacktraceVar));
  // Owned by the signal watch too, which lives as long as the process.
  const auto stop = std::make_shared<StopRequest>();
  Abandoned abandoned;
  try {
    return finish(list_or_run(args, cases, env, periods, hooks, stop, abandoned), *stop, abandoned);
  } catch (const OutputError& error) {
    write_err(std::string("error: io error when listing tests: ") + error.what() + "\n");
    return finish(101, *stop, abandoned);
  } catch (const FatalError& error) {
    return finish(report_fatal(error.what()), *stop, abandoned);
  } catch (const std::exception& error) {
    return finish(report_fatal(error.what()), *stop, abandoned);
  }
}

int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases) {
  return test_main_static(args, cases, EntryPeriods{});
}

int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases) {
  return test_main_static(argc, argv, cases, RunHooks{});
}

int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases,
                     const RunHooks& hooks) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return test_main_static(args, cases, EntryPeriods{}, hooks);
}

}  // namespace harness
