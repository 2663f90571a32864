/*
 * Drives a whole run or listing from the options to the last report event. A run plans its cases,
 * dispatches the ordinary ones to the workers, then measures the benchmarks on the calling thread;
 * each finished case passes through finish_case, which feeds the log, the format and the
 * statistics. A listing only selects cases and reports them. In both, the sink is opened before
 * the format that writes to it.
 */
#include "run_driver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "dispatch.h"
#include "errors.h"
#include "events.h"
#include "parse_options.h"
#include "report_factory.h"
#include "result_log.h"
#include "run_stats.h"
#include "selection.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// What the driver thread owns while the run lasts.
struct Reporting {
  ReportFormatter& format;
  std::optional<ResultLog>& log;
  RunStats& stats;
  bool list_successes;  // only a report that shows their output needs passed cases listed
};

// The log line first, then the format with the statistics as they were, then the statistics.
void finish_case(Reporting& reporting, CompletedCase& done) {
  if (reporting.log) {
    reporting.log->write(run_log_line(done.desc, done.outcome, done.exec_time));
  }
  reporting.format.report_case_finished(CaseFinished{done.desc, done.outcome, done.exec_time,
                                                     done.output, reporting.stats, done.measured,
                                                     done.elapsed, done.summary, done.output_utf8});
  // Last because it moves the output away, which the report above still needs.
  record_outcome(reporting.stats, done.desc, done.outcome, std::move(done.output),
                 reporting.list_successes, done.output_utf8);
}

// Looks at the whole table before selection, so a benchmark that is filtered out can still widen
// the column; 0 when there are none.
std::size_t longest_benchmark_name(std::span<const CaseDescriptor> table) {
  std::size_t width = 0;
  for (const CaseDescriptor& desc : table) {
    if (is_benchmark(desc)) width = std::max(width, desc.name.size());
  }
  return width;
}

}  // namespace

RunResult run_cases(const RunOptions& options, const EnvReader& env,
                    std::span<const CaseDescriptor> table, const DispatchPeriods& periods,
                    StopRequest& stop, Abandoned& abandoned) {
  const auto counted = worker_count(options, env);
  // Checked before the sink and the log are opened, so a malformed setting leaves an existing log
  // file untouched.
  if (!counted) throw FatalError(counted.error());
  const std::size_t workers = *counted;
  const std::unique_ptr<ReportSink> sink = open_report_sink(use_colour(options), env);
  const std::unique_ptr<ReportFormatter> format =
      make_run_formatter(options, *sink, workers > 1, longest_benchmark_name(table));
  RunStats stats;
  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  Reporting reporting{*format, log, stats, options.show_output};
  // Taken before planning, so the reported time includes selecting and shuffling as well as the
  // cases.
  const auto start = Clock::now();

  const RunPlan plan = plan_run(options, table);
  stats.filtered_out = plan.filtered_out;
  stats.total = plan.total;
  format->report_run_started(RunStarted{stats.total, plan.shuffle_seed});

  const DispatchSettings settings{
      workers, options.run_tests, {!options.no_capture, options.timing}, periods};
  const DispatchEvents events{
      [&](const PlannedCase& planned) {
        format->report_case_started(CaseStarted{planned.desc(), planned.measured});
      },
      [&](const CaseDescriptor& desc) { format->report_case_timed_out(CaseTimedOut{desc}); },
      [&](CompletedCase done) {
        finish_case(reporting, done);
        // Evaluated after the case is reported and counted, so the failure that triggers fail_fast
        // is itself in the report.
        return options.fail_fast && is_failure(done.outcome);
      }};
  const DispatchEnd end = dispatch_cases(plan.ordinary, settings, events, stop, abandoned);
  if (end == DispatchEnd::interrupted) return {RunEnd::interrupted};

  // After an end that is neither interrupted nor completed, the benchmarks are skipped but the run
  // is still reported as finished below.
  if (end == DispatchEnd::completed) {
    // Benchmarks measure best alone: one after the other, on this thread.
    for (const PlannedCase& planned : plan.benchmarks) {
      // Asked before each benchmark, as this loop runs outside the dispatch; one already started
      // is finished and reported first. A failed benchmark does not end the loop, even with
      // fail_fast.
      if (stop.signal()) return {RunEnd::interrupted};
      format->report_case_started(CaseStarted{planned.desc(), planned.measured});
      CompletedCase done = run_benchmark(planned, !options.no_capture);
      finish_case(reporting, done);
    }
  }

  // Catches a stop requested during the last benchmark or after the dispatch, before the closing
  // report is written.
  if (stop.signal()) return {RunEnd::interrupted};
  stats.exec_time = Clock::now() - start;
  format->report_run_finished(RunFinished{stats});
  // Ignored, measured and filtered-out cases are not in stats.passed. With 10 cases in the table,
  // 9 passed and 1 ignored, the end is passed but whole_table_passed is false.
  return {stats.failed == 0 ? RunEnd::passed : RunEnd::failed, stats.passed == table.size()};
}

void list_cases(const RunOptions& options, std::span<const CaseDescriptor> table) {
  const std::unique_ptr<ReportSink> sink = open_plain_report_sink();  // never coloured
  const std::unique_ptr<ReportFormatter> format = make_listing_formatter(options.format, *sink);
  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);

  format->report_discovery_started(DiscoveryStarted{});
  // Keeps table order and applies neither the shard nor the shuffle, so a listing shows the
  // selection of all shards together.
  const Selection selection = select_cases(options, table);
  ListingCounts counts;
  for (const CaseDescriptor& desc : selection.kept) {
    const std::string_view label = is_benchmark(desc) ? "benchmark" : "test";
    ++(is_benchmark(desc) ? counts.benchmarks : counts.tests);
    // Counted on top of tests or benchmarks, so those two alone add up to the number listed. The
    // mark is the one selection left, set only under IgnoredPolicy::report.
    if (desc.ignore) ++counts.ignored;
    format->report_case_discovered(CaseDiscovered{desc, label});
    if (log) log->write(listing_log_line(label, desc));
  }
  format->report_discovery_finished(DiscoveryFinished{counts});
}

}  // namespace harness
