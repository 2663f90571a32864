/*
 * Selects the cases a run would take and reports them through the listing formatter of the chosen
 * format without calling any, adding a log line for each when a log file was asked for.
 */
#include "list_driver.h"

#include <optional>

#include "events.h"
#include "report_factory.h"
#include "result_log.h"
#include "selection.h"

namespace harness {

void list_cases(const RunOptions& options, std::span<const CaseDescriptor> table) {
  const std::unique_ptr<ReportSink> sink = open_plain_report_sink();  // never coloured
  const std::unique_ptr<ReportFormatter> format = make_listing_formatter(options.format, *sink);
  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);

  format->report_discovery_started(DiscoveryStarted{});
  const Selection selection = select_cases(options, table);
  ListingCounts counts;
  for (const CaseDescriptor& desc : selection.kept) {
    const std::string_view label = is_benchmark(desc) ? "benchmark" : "test";
    ++(is_benchmark(desc) ? counts.benchmarks : counts.tests);
    // Counted on top of its kind: one ignored test adds 1 to tests and 1 to ignored, so ignored is
    // no third group.
    if (desc.ignore) ++counts.ignored;
    format->report_case_discovered(CaseDiscovered{desc, label});
    if (log) log->write(listing_log_line(label, desc));
  }
  format->report_discovery_finished(DiscoveryFinished{counts});
}

}  // namespace harness
