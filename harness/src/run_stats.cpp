/*
 * Sorts each finished case by its outcome into one counter and, for most outcomes, a list of
 * entries. The two switches must agree: the kinds is_failure accepts are those that raise
 * stats.failed, which decides how the run ends.
 */
#include "run_stats.h"

#include <string>
#include <utility>

#include "text/text.h"

namespace harness {

bool is_failure(const CaseOutcome& outcome) {
  switch (outcome.kind) {
    case CaseOutcome::Kind::failed:
    case CaseOutcome::Kind::failed_with_message:
    case CaseOutcome::Kind::time_limit_exceeded:
      return true;
    case CaseOutcome::Kind::ok:
    case CaseOutcome::Kind::ignored:
    case CaseOutcome::Kind::bench:
      break;
  }
  return false;
}

void record_outcome(RunStats& stats, const CaseDescriptor& desc, const CaseOutcome& outcome,
                    std::string output, bool list_successes, bool output_utf8) {
  switch (outcome.kind) {
    case CaseOutcome::Kind::ok:
      ++stats.passed;
      if (list_successes) stats.successes.push_back({desc, std::move(output), output_utf8});
      break;
    case CaseOutcome::Kind::failed:
      ++stats.failed;
      stats.failures.push_back({desc, std::move(output), output_utf8});
      break;
    case CaseOutcome::Kind::failed_with_message:
      ++stats.failed;
      output += "note: " + outcome.message;
      // Joining two valid UTF-8 strings gives a valid one, so the entry keeps the mark only if the
      // message is valid too.
      stats.failures.push_back(
          {desc, std::move(output), output_utf8 && text::is_valid_utf8(outcome.message)});
      break;
    case CaseOutcome::Kind::ignored:
      ++stats.ignored;
      stats.ignores.push_back({desc, std::move(output), output_utf8});
      break;
    case CaseOutcome::Kind::bench:
      ++stats.measured;
      // Benchmarks that share a name keep only the last figures, while measured counts each of
      // them.
      stats.metrics.insert_or_assign(std::string(desc.name), outcome.bench);
      break;
    case CaseOutcome::Kind::time_limit_exceeded:
      ++stats.failed;
      // Kept apart from failures, though both raise the same counter.
      stats.time_failures.push_back({desc, std::move(output), output_utf8});
      break;
  }
}

}  // namespace harness
