#pragma once
// The four report formats, one file each, all behind ReportFormatter.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "events.h"
#include "options.h"
#include "records.h"
#include "terminal/sink.h"

namespace harness {

struct ConsoleSettings {
  bool use_colour = false;
  std::size_t name_width = 0;  // longest benchmark name; benchmark names are padded to it
  bool multithreaded = false;
  bool show_output = false;
  std::optional<TimingOptions> timing;  // pretty only
};

std::unique_ptr<ReportFormatter> make_pretty_report(ReportSink& sink, const ConsoleSettings& s);
std::unique_ptr<ReportFormatter> make_terse_report(ReportSink& sink, const ConsoleSettings& s);
std::unique_ptr<ReportFormatter> make_json_report(ReportSink& sink, bool show_output);
// What a JUnit document for dashboards adds (the XML_OUTPUT_FILE document).
struct JunitDashboard {
  std::string executable;  // the suite's name, and the class names' prefix
  std::string host;
  std::string timestamp;  // when the run started (utc_timestamp)
};

struct JunitSettings {
  bool show_output = false;
  std::string root_class;                   // the class of unit cases named without a module path
  std::optional<JunitDashboard> dashboard;  // unset: the document of --format junit
  // A failed case's output is read from the run's statistics when the document is written (the
  // driver keeps it there, RunStats::failures) instead of being copied when the case finishes.
  bool failure_output_in_stats = false;
};

std::unique_ptr<ReportFormatter> make_junit_report(ReportSink& sink, JunitSettings settings);

// The message of the last failure report in captured output: the lines after "thread '{name}'
// ({n}) panicked at {place}:" up to the note or backtrace; empty when there is none.
std::string failure_report_message(std::string_view output);

}  // namespace harness
