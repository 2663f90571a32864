// The JUnit document: the declaration when the run starts, everything else when it ends.

#include <string>
#include <vector>

#include "format/formats.h"
#include "format/json_text.h"
#include "format/junit_names.h"
#include "format/xml_text.h"

namespace harness {
namespace {

// What the document needs of a finished case, copied when it finishes.
struct JunitEntry {
  JunitNames names;
  CaseOutcome outcome;
  std::chrono::nanoseconds time{0};
  std::string output;  // as captured, without the "note: " line of a message failure
};

std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_attribute_escape(value) + "\"";
}

std::string case_attributes(const JunitEntry& e) {
  return attribute("classname", e.names.class_name) + attribute("name", e.names.case_name) +
         attribute("time", format_seconds(e.time));
}

class JunitReport final : public ReportFormatter {
 public:
  JunitReport(ReportSink& sink, bool show_output) : sink_(sink), show_output_(show_output) {}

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
    entries_.push_back(JunitEntry{
        .names = junit_names(e.desc.kind, e.desc.name),
        .outcome = e.outcome,
        .time = e.exec_time.value_or(std::chrono::nanoseconds(0)),
        .output = std::string(e.output),
    });
  }

  void report_run_finished(const RunFinished& event) override {
    const RunStats& stats = event.stats;
    std::vector<JunitEntry> entries = std::move(entries_);
    entries_.clear();
    write("<testsuites>");
    write("<testsuite" + attribute("name", "test") + attribute("package", "test") +
          attribute("id", "0") + attribute("errors", "0") +
          attribute("failures", std::to_string(stats.failed)) +
          attribute("tests", std::to_string(stats.total)) +
          attribute("skipped", std::to_string(stats.ignored)) + " >");
    for (const JunitEntry& entry : entries) write_entry(entry);
    write("<system-out/>");
    write("<system-err/>");
    write("</testsuite>");
    write("</testsuites>");
    write("\n");
  }

 private:
  void write_entry(const JunitEntry& e) {
    using Kind = CaseOutcome::Kind;
    switch (e.outcome.kind) {
      case Kind::ok:
        write("<testcase" + case_attributes(e));
        if (show_output_ && !e.output.empty()) {
          write("><system-out>");
          write(to_cdata(e.output));
          write("</system-out>");
          write("</testcase>");
        } else {
          write("/>");
        }
        return;
      case Kind::failed:
      case Kind::failed_with_message:
        write("<testcase" + case_attributes(e) + ">");
        if (e.outcome.kind == Kind::failed_with_message) {
          write("<failure" + attribute("message", e.outcome.message) + attribute("type", "assert") +
                "/>");
        } else {
          write("<failure" + attribute("type", "assert") + "/>");
        }
        if (!e.output.empty()) {
          write("<system-out>");
          write(to_cdata(e.output));
          write("</system-out>");
        }
        write("</testcase>");
        return;
      case Kind::time_limit_exceeded:
        write("<testcase" + case_attributes(e) + ">");
        write("<failure" + attribute("type", "timeout") + "/>");
        write("</testcase>");
        return;
      case Kind::ignored:
        return;  // counted in the skipped attribute only
      case Kind::bench:
        write("<testcase" + attribute("classname", "benchmark::" + e.names.class_name) +
              attribute("name", e.names.case_name) +
              attribute("time", format_number(e.outcome.bench.total_ns)) + " />");
        return;
    }
  }

  void write(std::string_view piece) { sink_.write(piece); }

  ReportSink& sink_;
  bool show_output_;
  std::vector<JunitEntry> entries_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_junit_report(ReportSink& sink, bool show_output) {
  return std::make_unique<JunitReport>(sink, show_output);
}

}  // namespace harness
