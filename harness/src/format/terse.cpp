// The quiet console report: one character per passing or ignored case.

#include "bench_figures.h"
#include "format/console.h"
#include "format/formats.h"

namespace harness {
namespace {

// A line of short results ends with a progress mark after this many of them.
constexpr std::uint64_t kLineLength = 87;

// Passing and ignored cases share a line of single marks, while a failure takes a line of its own
// with the case's name. count_ holds the marks and failures so far, and column_ the marks on the
// open line; write_progress closes that line and starts column_ again from zero.
class TerseReport final : public ReportFormatter {
 public:
  TerseReport(ReportSink& sink, const ConsoleSettings& settings)
      : sink_(sink), settings_(settings) {}

  void report_discovery_started(const DiscoveryStarted&) override {}

  void report_case_discovered(const CaseDiscovered& event) override {
    write_discovered(sink_, event.desc, event.label);
  }

  void report_discovery_finished(const DiscoveryFinished&) override {}

  void report_run_started(const RunStarted& event) override {
    // Kept for the "done/total" progress marks and for the check on a run of a single case in
    // report_run_finished.
    total_ = event.count;
    write_run_started(sink_, event.count, event.shuffle_seed);
  }

  void report_case_started(const CaseStarted& event) override {
    // Only a measured case is announced at its start; other cases are named only if they fail.
    if (event.measured && !settings_.multithreaded) {
      write_plain(sink_, case_heading(event.desc, event.measured, settings_.name_width));
    }
  }

  void report_case_timed_out(const CaseTimedOut& event) override {
    write_timed_out(sink_, event.desc);
  }

  void report_case_finished(const CaseFinished& event) override {
    switch (event.outcome.kind) {
      case CaseOutcome::Kind::ok:
        write_short_result(".", kGreen);
        break;
      case CaseOutcome::Kind::ignored:
        write_short_result("i", kYellow);
        break;
      case CaseOutcome::Kind::failed:
      case CaseOutcome::Kind::failed_with_message:
      case CaseOutcome::Kind::time_limit_exceeded:
        // Closes an open line of marks so that the failure starts on a fresh one. The failure
        // itself is not counted yet: after three passes in a run of ten the line ends with "
        // 3/10".
        if (column_ != 0) write_progress();
        ++count_;
        write_plain(sink_, std::string(event.desc.name) + " --- ");
        write_coloured(sink_, "FAILED", kRed, settings_.use_colour);
        write_plain(sink_, "\n");
        break;
      case CaseOutcome::Kind::bench:
        // With several threads the heading was not written at the start, so it is written together
        // with the result.
        if (settings_.multithreaded) {
          write_plain(sink_, case_heading(event.desc, event.measured, settings_.name_width));
        }
        write_coloured(sink_, "bench", kCyan, settings_.use_colour);
        write_plain(sink_, ": " + bench_summary(event.outcome.bench) + "\n");
        break;
    }
  }

  void report_run_finished(const RunFinished& event) override {
    const RunStats& stats = event.stats;
    if (settings_.show_output) write_results_section(sink_, "successes", stats.successes);
    if (stats.failed != 0) write_results_section(sink_, "failures", stats.failures);
    write_summary_line(sink_, stats, settings_.use_colour);
    // An "i" alone does not say why a case was ignored. When the run consisted of just that one
    // case, its message is printed after the summary.
    if (total_ == 1 && stats.ignores.size() == 1) {
      const CaseDescriptor& desc = stats.ignores.front().desc;
      if (desc.ignore_message) {
        write_plain(sink_, "test: " + std::string(desc.name) +
                               ", ignore_message: " + std::string(*desc.ignore_message) + "\n\n");
      }
    }
  }

 private:
  void write_short_result(std::string_view mark, Colour colour) {
    write_coloured(sink_, mark, colour, settings_.use_colour);
    ++count_;
    ++column_;
    // True at the 87th mark, as 87 % 88 is 87, and write_progress then resets the column. A run of
    // 200 passing cases gets " 87/200" and " 174/200", and its last 26 marks end without a
    // progress mark.
    if (column_ % (kLineLength + 1) == kLineLength) write_progress();
  }

  // Also ends the line, which is why the column goes back to zero here and not in the callers.
  void write_progress() {
    write_plain(sink_, " " + std::to_string(count_) + "/" + std::to_string(total_) + "\n");
    column_ = 0;
  }

  ReportSink& sink_;
  ConsoleSettings settings_;
  std::uint64_t count_ = 0;
  std::uint64_t column_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_terse_report(ReportSink& sink, const ConsoleSettings& s) {
  return std::make_unique<TerseReport>(sink, s);
}

}  // namespace harness
