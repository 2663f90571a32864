// The JUnit document: the declaration when the run starts, everything else when it ends. The
// dashboard form adds what dashboards show: failure messages with the output inside the failure,
// the suite's time, timestamp and host, and class names under the executable's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/formats.h"
#include "format/json_text.h"
#include "format/junit_names.h"
#include "format/xml_text.h"
#include "text/text.h"

namespace harness {
namespace {

std::string trimmed(std::string_view text) {
  const std::string valid = text::utf8_lossy(text);
  return std::string(text::trim_white_space(valid));
}

}  // namespace

// How JUnit readers group cases: by kind, or by the parts of a unit or documentation name.
JunitNames junit_names(CaseKind kind, std::string_view name, std::string_view root_class) {
  switch (kind) {
    case CaseKind::integration:
      return {"integration", std::string(name)};
    case CaseKind::unspecified:
      return {"unknown", std::string(name)};
    case CaseKind::documentation: {
      // A documentation name is "{path} - {item}"; one without the separator keeps its whole
      // name as the case name.
      const std::size_t dash = name.find(" - ");
      if (dash == std::string_view::npos) return {"unknown", std::string(name)};
      return {trimmed(name.substr(0, dash)), trimmed(name.substr(dash + 3))};
    }
    case CaseKind::unit: {
      const std::size_t colons = name.rfind("::");
      if (colons == std::string_view::npos) return {std::string(root_class), std::string(name)};
      return {std::string(name.substr(0, colons)), std::string(name.substr(colons + 2))};
    }
  }
  return {"unknown", std::string(name)};
}

std::string executable_name(std::string_view program) {
  program = program.substr(program.find_last_of("/\\") + 1);
  if (program.size() > 4) {
    std::string suffix(program.substr(program.size() - 4));
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (suffix == ".exe") program.remove_suffix(4);
  }
  return std::string(program);
}

namespace {

using namespace std::chrono_literals;

// What the document needs of a finished case, copied when it finishes.
struct JunitEntry {
  JunitNames names;
  CaseOutcome outcome;
  std::chrono::nanoseconds time{0};
  std::string output;   // as captured, without the "note: " line of a message failure
  std::string summary;  // the dashboard form's failure message, when the case gave one
  bool output_utf8 = false;
  // Set when the output is not copied but read from RunStats::failures: its entry there, and the
  // size it had when the case finished (the "note: " line comes after).
  std::optional<std::size_t> failure_entry;
  std::size_t output_size = 0;
};

std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_attribute_escape(value) + "\"";
}

}  // namespace

std::string failure_report_message(std::string_view output) {
  const std::size_t report = output.rfind(") panicked at ");
  if (report == std::string_view::npos) return {};
  const std::size_t line_end = output.find('\n', report);
  if (line_end == std::string_view::npos) return {};
  std::string_view message = output.substr(line_end + 1);
  for (std::string_view next : {"\nnote: run with `", "\nstack backtrace:\n"}) {
    message = message.substr(0, message.find(next));
  }
  if (message.ends_with('\n')) message.remove_suffix(1);
  return std::string(message);
}

namespace {

class JunitReport final : public ReportFormatter {
 public:
  JunitReport(ReportSink& sink, JunitSettings settings)
      : sink_(sink), settings_(std::move(settings)) {}

  // A listing in this format is printed by the pretty listing; these are never called for it.
  void report_discovery_started(const DiscoveryStarted&) override {}
  void report_case_discovered(const CaseDiscovered&) override {}
  void report_discovery_finished(const DiscoveryFinished&) override {}

  void report_run_started(const RunStarted&) override {
    write("<?xml" + attribute("version", "1.0") + attribute("encoding", "UTF-8") + "?>");
  }

  void report_case_started(const CaseStarted&) override {}
  void report_case_timed_out(const CaseTimedOut&) override {}

  void report_case_finished(const CaseFinished& e) override {
    const bool failed = e.outcome.kind == CaseOutcome::Kind::failed ||
                        e.outcome.kind == CaseOutcome::Kind::failed_with_message;
    const bool in_stats = failed && settings_.failure_output_in_stats;
    // A dashboard shows every case's time; the console document only those the run reports.
    entries_.push_back(JunitEntry{
        .names = junit_names(e.desc.kind, e.desc.name, settings_.root_class),
        .outcome = e.outcome,
        .time = dashboard() ? e.elapsed : e.exec_time.value_or(std::chrono::nanoseconds(0)),
        .output = in_stats ? std::string() : std::string(e.output),
        .summary = dashboard() ? std::string(e.summary) : std::string(),
        .output_utf8 = e.output_utf8,
        .failure_entry = in_stats ? std::optional(e.stats.failures.size()) : std::nullopt,
        .output_size = e.output.size(),
    });
  }

  void report_run_finished(const RunFinished& event) override {
    const RunStats& stats = event.stats;
    std::vector<JunitEntry> entries = std::move(entries_);
    entries_.clear();
    write("<testsuites>");
    std::string suite =
        "<testsuite" + attribute("name", dashboard() ? dashboard()->executable : "test") +
        attribute("package", "test") + attribute("id", "0") + attribute("errors", "0") +
        attribute("failures", std::to_string(stats.failed)) +
        attribute("tests", std::to_string(stats.total)) +
        attribute("skipped", std::to_string(stats.ignored));
    if (dashboard()) {
      suite += attribute("time", format_seconds(stats.exec_time.value_or(0ns))) +
               attribute("timestamp", dashboard()->timestamp);
      // The host is left out where it cannot be found.
      if (!dashboard()->host.empty()) suite += attribute("hostname", dashboard()->host);
    }
    write(suite + " >");
    for (const JunitEntry& entry : entries) write_entry(entry, output_of(entry, stats));
    write("<system-out/>");
    write("<system-err/>");
    write("</testsuite>");
    write("</testsuites>");
    write("\n");
  }

 private:
  static std::string_view output_of(const JunitEntry& e, const RunStats& stats) {
    if (!e.failure_entry) return e.output;
    return std::string_view(stats.failures.at(*e.failure_entry).output).substr(0, e.output_size);
  }

  void write_entry(const JunitEntry& e, std::string_view output) {
    using Kind = CaseOutcome::Kind;
    switch (e.outcome.kind) {
      case Kind::ok:
        write("<testcase" + case_attributes(e));
        if (settings_.show_output && !output.empty()) {
          write("><system-out>");
          write_cdata(sink_, output, e.output_utf8);
          write("</system-out>");
          write("</testcase>");
        } else {
          write("/>");
        }
        return;
      case Kind::failed:
      case Kind::failed_with_message:
        write("<testcase" + case_attributes(e) + ">");
        if (dashboard()) {
          write_dashboard_failure(e, output);
        } else if (e.outcome.kind == Kind::failed_with_message) {
          write("<failure" + attribute("message", e.outcome.message) + attribute("type", "assert") +
                "/>");
        } else {
          write("<failure" + attribute("type", "assert") + "/>");
        }
        if (!dashboard() && !output.empty()) {
          write("<system-out>");
          write_cdata(sink_, output, e.output_utf8);
          write("</system-out>");
        }
        write("</testcase>");
        return;
      case Kind::time_limit_exceeded:
        write("<testcase" + case_attributes(e) + ">");
        write("<failure" +
              (dashboard() ? attribute("message", "time limit exceeded") : std::string()) +
              attribute("type", "timeout") + "/>");
        write("</testcase>");
        return;
      case Kind::ignored:
        return;  // counted in the skipped attribute only
      case Kind::bench:
        write("<testcase" + attribute("classname", "benchmark::" + class_name(e)) +
              attribute("name", e.names.case_name) +
              attribute("time", format_number(e.outcome.bench.total_ns)) + " />");
        return;
    }
  }

  // The message of a failure: the outcome's, else the summary the case gave, else the one its
  // failure report printed. The captured output goes inside the failure, where dashboards show
  // it.
  void write_dashboard_failure(const JunitEntry& e, std::string_view output) {
    const std::string message = e.outcome.kind == CaseOutcome::Kind::failed_with_message
                                    ? e.outcome.message
                                : !e.summary.empty() ? e.summary
                                                     : failure_report_message(output);
    write("<failure" + attribute("message", message) + attribute("type", "assert"));
    if (output.empty()) {
      write("/>");
      return;
    }
    write(">");
    write_cdata(sink_, output, e.output_utf8);
    write("</failure>");
  }

  const std::optional<JunitDashboard>& dashboard() const { return settings_.dashboard; }

  // Under the executable's name on a dashboard, so that the cases of several executables stay
  // apart; the root class already is that name.
  std::string class_name(const JunitEntry& e) const {
    if (!dashboard() || e.names.class_name == dashboard()->executable) return e.names.class_name;
    return dashboard()->executable + "." + e.names.class_name;
  }

  std::string case_attributes(const JunitEntry& e) const {
    return attribute("classname", class_name(e)) + attribute("name", e.names.case_name) +
           attribute("time", format_seconds(e.time));
  }

  void write(std::string_view piece) { sink_.write(piece); }

  ReportSink& sink_;
  JunitSettings settings_;
  std::vector<JunitEntry> entries_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_junit_report(ReportSink& sink, JunitSettings settings) {
  return std::make_unique<JunitReport>(sink, std::move(settings));
}

}  // namespace harness
