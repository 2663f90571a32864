#include "harness/entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <source_location>
#include <variant>

#include "capture.h"
#include "dispatch.h"
#include "errors.h"
#include "failure_report.h"
#include "list_driver.h"
#include "parse_options.h"
#include "platform/platform.h"
#include "run_driver.h"

namespace harness {
namespace {

void write_err(const std::string& text) {
  (void)platform::write_stream(platform::Stream::err, text);
}

// A fatal error is reported as a failure of the driver thread.
int report_fatal(std::string_view message,
                 std::source_location where = std::source_location::current()) {
  (void)capture::end();  // the driver may have been capturing a benchmark
  report_failure(message, {where.file_name(), where.line(), where.column()}, {});
  return 101;
}

// Worker threads left running must not meet the process's teardown: end without it.
int finish(int status) {
  if (workers_abandoned()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

int list_or_run(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases) {
  const ParseOutcome parsed = parse_options(args, platform::env_var, [](std::string_view text) {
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
  } else {
    status = run_cases(options, cases) ? 0 : 101;
  }
  // Only a run that came to its end removes the file; an early end leaves it for the runner.
  if (options.premature_exit_file) (void)platform::remove_file(*options.premature_exit_file);
  return status;
}

}  // namespace

int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases) {
  platform::prepare_process();
  capture::install();
  const std::vector<CaseDescriptor> owned(cases.begin(), cases.end());
  for (const CaseDescriptor& desc : owned) {
    if (desc.run.test == nullptr && desc.run.bench == nullptr) {
      return report_fatal("non-static cases were handed to the static entry");
    }
  }
  try {
    return finish(list_or_run(args, owned));
  } catch (const OutputError& error) {
    write_err(std::string("error: io error when listing tests: ") + error.what() + "\n");
    return finish(101);
  } catch (const FatalError& error) {
    return finish(report_fatal(error.what()));
  } catch (const std::exception& error) {
    return finish(report_fatal(error.what()));
  }
}

int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return test_main_static(args, cases);
}

}  // namespace harness
