#pragma once
// The four report formats, one file each, all behind ReportFormatter.

#include <cstddef>
#include <memory>
#include <optional>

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
std::unique_ptr<ReportFormatter> make_junit_report(ReportSink& sink, bool show_output);

}  // namespace harness
