#include "run_driver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "dispatch.h"
#include "format/console.h"
#include "platform/platform.h"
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
};

// The log line first, then the format with the statistics as they were, then the statistics.
void finish_case(Reporting& reporting, const CompletedCase& done) {
  if (reporting.log) {
    reporting.log->write(run_log_line(done.desc, done.outcome, done.exec_time));
  }
  reporting.format.report_case_finished(
      CaseFinished{done.desc, done.outcome, done.exec_time, done.output, reporting.stats});
  record_outcome(reporting.stats, done.desc, done.outcome, done.output);
}

std::size_t longest_benchmark_name(std::span<const CaseDescriptor> table) {
  std::size_t width = 0;
  for (const CaseDescriptor& desc : table) {
    if (is_benchmark(desc)) width = std::max(width, desc.name.size());
  }
  return width;
}

struct Plan {
  std::vector<PlannedCase> ordinary;
  std::vector<PlannedCase> benchmarks;
};

Plan plan_cases(const std::vector<CaseDescriptor>& kept, bool run_benchmarks) {
  Plan plan;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    PlannedCase planned{i, kept[i], kept[i].run, false};
    if (is_benchmark(kept[i])) {
      if (run_benchmarks) {
        planned.measured = true;
        plan.benchmarks.push_back(std::move(planned));
        continue;
      }
      planned.desc.run = {};  // from here on an ordinary case
    }
    plan.ordinary.push_back(std::move(planned));
  }
  return plan;
}

void shuffle_planned(std::vector<PlannedCase>& cases, std::uint64_t seed) {
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const PlannedCase& planned : cases) names.push_back(planned.desc.name);
  const std::vector<std::size_t> order = shuffled_order(names, seed);
  std::vector<PlannedCase> shuffled;
  shuffled.reserve(cases.size());
  for (std::size_t index : order) shuffled.push_back(std::move(cases[index]));
  cases = std::move(shuffled);
}

}  // namespace

bool run_cases(const RunOptions& options, std::span<const CaseDescriptor> table) {
  const std::size_t workers = worker_count(options, platform::env_var);
  const std::unique_ptr<ReportSink> sink = open_report_sink(use_colour(options));
  const std::unique_ptr<ReportFormatter> format =
      make_run_formatter(options, *sink, workers > 1, longest_benchmark_name(table));
  RunStats stats;
  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  Reporting reporting{*format, log, stats};
  const auto start = Clock::now();

  const Selection selection = select_cases(options, table);
  Plan plan = plan_cases(selection.kept, options.run_benchmarks);
  stats.filtered_out = selection.filtered_out;
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  stats.total = selection.kept.size();
  format->report_run_started(stats.total, seed);
  if (seed) shuffle_planned(plan.ordinary, *seed);

  const DispatchSettings settings{
      workers, options.run_tests, {!options.no_capture, options.timing}};
  const DispatchEvents events{
      [&](const CaseDescriptor& desc) { format->report_case_started(desc); },
      [&](const CaseDescriptor& desc) { format->report_case_timed_out(desc); },
      [&](CompletedCase done) {
        finish_case(reporting, done);
        return options.fail_fast && is_failure(done.outcome);
      }};
  const DispatchEnd end = dispatch_cases(plan.ordinary, settings, events);

  if (end == DispatchEnd::completed) {
    // Benchmarks measure best alone: one after the other, on this thread.
    for (const PlannedCase& planned : plan.benchmarks) {
      format->report_case_started(planned.desc);
      finish_case(reporting, run_benchmark(planned, !options.no_capture));
    }
  }

  stats.exec_time = Clock::now() - start;
  return format->report_run_finished(stats);
}

}  // namespace harness
