// The JUnit document of a run written to a file, for dashboards.

#include "format/junit_file.h"

#include <cstdio>
#include <system_error>

#include "errors.h"
#include "platform/platform.h"

namespace harness {
namespace {

// Holds the document until it is complete.
class TextSink final : public ReportSink {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  void flush() override {}
  void set_foreground(Colour) override {}
  void reset() override {}

  std::string text;
};

class JunitFileReport final : public ReportFormatter {
 public:
  JunitFileReport(std::string path, JunitSettings settings)
      : path_(std::move(path)), settings_(std::move(settings)) {}

  void report_discovery_started(const DiscoveryStarted&) override {}
  void report_case_discovered(const CaseDiscovered&) override {}
  void report_discovery_finished(const DiscoveryFinished&) override {}

  void report_run_started(const RunStarted& e) override {
    if (!settings_.dashboard) settings_.dashboard.emplace();
    settings_.dashboard->timestamp = utc_timestamp(std::chrono::system_clock::now());
    format_ = make_junit_report(sink_, settings_);
    format_->report_run_started(e);
  }
  void report_case_started(const CaseStarted& e) override { format_->report_case_started(e); }
  void report_case_timed_out(const CaseTimedOut& e) override { format_->report_case_timed_out(e); }
  void report_case_finished(const CaseFinished& e) override { format_->report_case_finished(e); }

  void report_run_finished(const RunFinished& e) override {
    format_->report_run_finished(e);
    // Written beside the file and renamed over it: a reader never sees the document half written.
    if (auto written = platform::write_file_atomic(path_, sink_.text); !written) {
      throw OutputError(written.error().message());
    }
  }

 private:
  std::string path_;
  JunitSettings settings_;
  TextSink sink_;
  std::unique_ptr<ReportFormatter> format_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_junit_file_report(std::string path, JunitSettings settings) {
  return std::make_unique<JunitFileReport>(std::move(path), std::move(settings));
}

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(when - day));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace harness
