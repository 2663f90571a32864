// The JUnit document of a run written to a file, for dashboards.

#include "format/junit_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "errors.h"
#include "platform/platform.h"

namespace harness {
namespace {

// Writes the document into a temporary file beside its path, renamed over it once complete, so
// that a document holding large outputs is never held whole. Small pieces are gathered into
// writes of a useful size; a large piece goes to the file as it stands. The file is made when the
// first bytes leave, which is when the run ends: a run that never ends leaves nothing behind.
class FileSink final : public ReportSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}

  void write(std::string_view bytes) override {
    if (held_.size() + bytes.size() <= kGathered) {
      held_ += bytes;
      return;
    }
    write_held();
    if (bytes.size() < kGathered) {
      held_ = bytes;
    } else {
      send(bytes);
    }
  }
  void flush() override {}
  void set_foreground(Colour) override {}
  void reset() override {}

  // Sends what is held and renames the file over the path.
  void commit() {
    write_held();
    if (!file_) open();
    check(file_->commit());
  }

 private:
  static constexpr std::size_t kGathered = 64 * 1024;

  void write_held() {
    if (held_.empty()) return;
    send(held_);
    held_.clear();
  }
  void send(std::string_view bytes) {
    if (!file_) open();
    check(file_->write(bytes));
  }
  void open() {
    auto made = platform::AtomicFile::create(path_);
    if (!made) throw OutputError(made.error().message());
    file_.emplace(std::move(made).value());
  }
  static void check(const base::Result<void, std::error_code>& done) {
    if (!done) throw OutputError(done.error().message());
  }

  std::string path_;
  std::string held_;
  std::optional<platform::AtomicFile> file_;
};

class JunitFileReport final : public ReportFormatter {
 public:
  JunitFileReport(std::string path, JunitSettings settings)
      : sink_(std::move(path)), settings_(std::move(settings)) {
    // The driver keeps each failed case's output until the run ends: the document reads it there.
    settings_.failure_output_in_stats = true;
  }

  void report_discovery_started(const DiscoveryStarted&) override {}
  void report_case_discovered(const CaseDiscovered&) override {}
  void report_discovery_finished(const DiscoveryFinished&) override {}

  void report_run_started(const RunStarted& e) override {
    // The presence of this setting selects the dashboard form. Values the caller supplied are
    // kept; only the timestamp is replaced.
    if (!settings_.dashboard) settings_.dashboard.emplace();
    settings_.dashboard->timestamp = utc_timestamp(std::chrono::system_clock::now());
    // The formatter receives its own copy of the settings, so the timestamp has to be set before
    // this call.
    format_ = make_junit_report(sink_, settings_);
    format_->report_run_started(e);
  }
  void report_case_started(const CaseStarted& e) override { format_->report_case_started(e); }
  void report_case_timed_out(const CaseTimedOut& e) override { format_->report_case_timed_out(e); }
  void report_case_finished(const CaseFinished& e) override { format_->report_case_finished(e); }

  void report_run_finished(const RunFinished& e) override {
    format_->report_run_finished(e);
    // Written beside the file and renamed over it: a reader never sees the document half written.
    sink_.commit();
  }

 private:
  FileSink sink_;
  JunitSettings settings_;
  std::unique_ptr<ReportFormatter> format_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_junit_file_report(std::string path, JunitSettings settings) {
  return std::make_unique<JunitFileReport>(std::move(path), std::move(settings));
}

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day from going negative before 1970:
  // one second before the epoch gives 1969-12-31 and 23:59:59.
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
