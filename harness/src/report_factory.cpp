/*
 * Turns the run's options into the formatter that the drivers report through. A run gets a console
 * format chosen by options.format and, when an XML output file is set, a JUnit file report joined
 * to it; a listing gets a console format with default settings. Both console formats go through
 * flushed_after_each_event on the sink they write to, so the caller supplies the sink first.
 */
#include "report_factory.h"

#include "format/formats.h"
#include "format/forwarding.h"
#include "format/junit_file.h"
#include "format/junit_names.h"
#include "platform/platform.h"

namespace harness {

bool use_colour(const RunOptions& options) {
  switch (options.color) {
    case ColorMode::always:
      return true;
    case ColorMode::never:
      return false;
    case ColorMode::automatic:
      break;
  }
  // The options are tested before the platform, so the console is queried only when they leave the
  // choice open.
  return !options.no_capture && !options.no_color && platform::stdout_is_console();
}

namespace {

std::unique_ptr<ReportFormatter> console_run_format(const RunOptions& options, ReportSink& sink,
                                                    bool multithreaded, std::size_t name_width) {
  ConsoleSettings settings;
  settings.use_colour = use_colour(options);
  settings.name_width = name_width;
  settings.multithreaded = multithreaded;
  settings.show_output = options.show_output;
  switch (options.format) {
    case OutputFormat::pretty:
      // Timing reaches the pretty format alone; terse keeps the default of ConsoleSettings.
      settings.timing = options.timing;
      return make_pretty_report(sink, settings);
    case OutputFormat::terse:
      return make_terse_report(sink, settings);
    case OutputFormat::json:
      return make_json_report(sink, options.show_output);
    case OutputFormat::junit: {
      JunitSettings junit;
      junit.show_output = options.show_output;
      junit.root_class = executable_name(options.program);
      return make_junit_report(sink, std::move(junit));
    }
  }
  // Reached only if format holds a value outside the enumerators, since each case above returns.
  return make_pretty_report(sink, settings);
}

std::unique_ptr<ReportFormatter> console_listing_format(OutputFormat format, ReportSink& sink) {
  const ConsoleSettings settings;
  switch (format) {
    case OutputFormat::pretty:
    case OutputFormat::junit:
      return make_pretty_report(sink, settings);
    case OutputFormat::terse:
      return make_terse_report(sink, settings);
    case OutputFormat::json:
      return make_json_report(sink, false);
  }
  return make_pretty_report(sink, settings);
}

}  // namespace

std::unique_ptr<ReportFormatter> make_run_formatter(const RunOptions& options, ReportSink& sink,
                                                    bool multithreaded, std::size_t name_width) {
  std::unique_ptr<ReportFormatter> console =
      flushed_after_each_event(console_run_format(options, sink, multithreaded, name_width), sink);
  // A JUnit file for dashboards beside the console report, as test runners that shard ask.
  if (!options.xml_output_file) return console;
  // Separate from the settings of a JUnit console report: with --format junit both reports are
  // JUnit, but only the file's carries the dashboard part.
  JunitSettings junit;
  junit.show_output = options.show_output;
  junit.root_class = executable_name(options.program);
  // emplace() creates the dashboard part, so it must come before the host is written through it.
  junit.dashboard.emplace().executable = junit.root_class;
  junit.dashboard->host = platform::host_name();
  return both_formats(std::move(console),
                      make_junit_file_report(*options.xml_output_file, std::move(junit)));
}

std::unique_ptr<ReportFormatter> make_listing_formatter(OutputFormat format, ReportSink& sink) {
  return flushed_after_each_event(console_listing_format(format, sink), sink);
}

}  // namespace harness
