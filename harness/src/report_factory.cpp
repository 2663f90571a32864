#include "report_factory.h"

#include "format/formats.h"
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
  if (options.no_capture || !platform::stdout_is_console()) return false;
  // The common convention: any non-empty NO_COLOR asks for no colour unless colour is forced.
  const std::optional<std::string> no_color = platform::env_var("NO_COLOR");
  return !no_color || no_color->empty();
}

std::unique_ptr<ReportFormatter> make_run_formatter(const RunOptions& options, ReportSink& sink,
                                                    bool multithreaded, std::size_t name_width) {
  ConsoleSettings settings;
  settings.use_colour = use_colour(options);
  settings.name_width = name_width;
  settings.multithreaded = multithreaded;
  settings.show_output = options.show_output;
  switch (options.format) {
    case OutputFormat::pretty:
      settings.timing = options.timing;
      return make_pretty_report(sink, settings);
    case OutputFormat::terse:
      return make_terse_report(sink, settings);
    case OutputFormat::json:
      return make_json_report(sink, options.show_output);
    case OutputFormat::junit:
      return make_junit_report(sink, options.show_output);
  }
  return make_pretty_report(sink, settings);
}

std::unique_ptr<ReportFormatter> make_listing_formatter(OutputFormat format, ReportSink& sink) {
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

}  // namespace harness
