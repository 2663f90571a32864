// The default console report: one line per case.

#include "bench_figures.h"
#include "format/console.h"
#include "format/formats.h"

namespace harness {
namespace {

// Adds the plural "s" for every count but one: "0 tests", "1 test", "2 tests".
std::string count_part(std::size_t count, std::string_view noun) {
  std::string part = std::to_string(count) + " " + std::string(noun);
  if (count != 1) part += 's';
  return part;
}

// A case's line has two halves, the heading and the outcome. On a single thread the heading
// appears when the case starts, so a running case is already named; with several threads both
// halves are written at the finish, because headings of cases that overlap would otherwise run
// together on one line.
class PrettyReport final : public ReportFormatter {
 public:
  PrettyReport(ReportSink& sink, const ConsoleSettings& settings)
      : sink_(sink), settings_(settings) {}

  void report_discovery_started(const DiscoveryStarted&) override {}

  void report_case_discovered(const CaseDiscovered& event) override {
    write_discovered(sink_, event.desc, event.label);
  }

  void report_discovery_finished(const DiscoveryFinished& event) override {
    const ListingCounts& counts = event.counts;
    // The blank line sets the totals apart from the listed cases; an empty listing prints the
    // totals alone.
    if (counts.tests != 0 || counts.benchmarks != 0) write_plain(sink_, "\n");
    write_plain(sink_, count_part(counts.tests, "test") + ", " +
                           count_part(counts.benchmarks, "benchmark") + "\n");
  }

  void report_run_started(const RunStarted& event) override {
    write_run_started(sink_, event.count, event.shuffle_seed);
  }

  void report_case_started(const CaseStarted& event) override {
    // The line is left open here; report_case_finished adds the outcome and the line end.
    if (!settings_.multithreaded) {
      write_plain(sink_, case_heading(event.desc, event.measured, settings_.name_width));
    }
  }

  void report_case_timed_out(const CaseTimedOut& event) override {
    write_timed_out(sink_, event.desc);
  }

  void report_case_finished(const CaseFinished& event) override {
    // Must test the same setting as report_case_started, or a heading would be printed twice or
    // not at all.
    if (settings_.multithreaded) {
      write_plain(sink_, case_heading(event.desc, event.measured, settings_.name_width));
    }
    write_outcome(event);
    // A time is shown only when timing is configured and the case was measured; write_time relies
    // on the first check when it dereferences settings_.timing.
    if (settings_.timing && event.exec_time) write_time(event.desc.kind, *event.exec_time);
    write_plain(sink_, "\n");
  }

  void report_run_finished(const RunFinished& event) override {
    const RunStats& stats = event.stats;
    if (settings_.show_output) write_results_section(sink_, "successes", stats.successes);
    // Ordinary failures and exceeded time limits are kept in separate lists, so either can be
    // empty although failed is not zero; an empty list gets no heading.
    if (stats.failed != 0) {
      if (!stats.failures.empty()) write_results_section(sink_, "failures", stats.failures);
      if (!stats.time_failures.empty()) {
        write_results_section(sink_, "failures (time limit exceeded)", stats.time_failures);
      }
    }
    write_summary_line(sink_, stats, settings_.use_colour);
  }

 private:
  void coloured(std::string_view word, Colour colour) {
    write_coloured(sink_, word, colour, settings_.use_colour);
  }

  // Writes no line end, since a time may still follow on the same line; report_case_finished
  // closes it.
  void write_outcome(const CaseFinished& event) {
    switch (event.outcome.kind) {
      case CaseOutcome::Kind::ok:
        coloured("ok", kGreen);
        break;
      case CaseOutcome::Kind::failed:
      case CaseOutcome::Kind::failed_with_message:
        coloured("FAILED", kRed);
        break;
      case CaseOutcome::Kind::ignored:
        // The reason is joined to the word before colouring, so both take the same colour.
        if (event.desc.ignore_message) {
          coloured("ignored, " + std::string(*event.desc.ignore_message), kYellow);
        } else {
          coloured("ignored", kYellow);
        }
        break;
      case CaseOutcome::Kind::time_limit_exceeded:
        coloured("FAILED (time limit exceeded)", kRed);
        break;
      case CaseOutcome::Kind::bench:
        coloured("bench", kCyan);
        write_plain(sink_, ": " + bench_summary(event.outcome.bench));
        break;
    }
  }

  // Red from the critical time of the case's kind on, yellow from its warning time on.
  void write_time(CaseKind kind, std::chrono::nanoseconds time) {
    const std::string text = " <" + seconds_text(time, 3) + "s>";
    if (!settings_.use_colour) {
      write_plain(sink_, text);
      return;
    }
    // Reads settings_.timing without a check, so the caller must have made sure that it is set.
    const KindThresholds limits = settings_.timing->for_kind(kind);
    // The critical limit is tested first because a time beyond it normally exceeds the warning
    // limit too. With limits of 50 ms and 100 ms, 100 ms is red, 50 ms is yellow and 49 ms stays
    // plain.
    if (time >= limits.critical) {
      coloured(text, kRed);
    } else if (time >= limits.warn) {
      coloured(text, kYellow);
    } else {
      write_plain(sink_, text);
    }
  }

  // Held by reference, so the sink must outlive the report; the settings are copied.
  ReportSink& sink_;
  ConsoleSettings settings_;
};

}  // namespace

std::unique_ptr<ReportFormatter> make_pretty_report(ReportSink& sink, const ConsoleSettings& s) {
  return std::make_unique<PrettyReport>(sink, s);
}

}  // namespace harness
