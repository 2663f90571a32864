#include "case_runner.h"

#include <exception>
#include <optional>

#include "bench_figures.h"
#include "capture.h"
#include "failure_report.h"
#include "harness/bench.h"
#include "harness/check.h"
#include "outcome.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUnknownFailure = "case ended with an exception of unknown type";

// Calls the case function and turns every way it can fail into a failure report (into the
// capture while capturing) and a CaseEnding.
CaseEnding call_case(const PlannedCase& planned, Bencher& bencher) {
  // Failures that carry no place of their own are placed at the case function; the place is
  // made only for a failure.
  const auto case_place = [&planned] {
    const CaseDescriptor& desc = *planned.table_desc;
    return SourceLocation{std::string(desc.source_path), static_cast<unsigned>(desc.start_line),
                          static_cast<unsigned>(desc.start_col)};
  };
  try {
    const CaseFunction& run = planned.table_desc->run;
    const CaseResult result = run.test           ? run.test()
                              : run.with_context ? run.with_context(run.context)
                                                 : run.bench(bencher);
    if (result.ok) return {CaseEnding::Kind::returned, {}, {}};
    report_failure(result.message, case_place(), {});
    return {CaseEnding::Kind::failed_with_text, result.message, {}};
  } catch (const AssertionFailure& failure) {
    report_failure(failure.message(), failure.where(), failure.backtrace());
    return {CaseEnding::Kind::failed_with_text, failure.message(), failure.summary()};
  } catch (const std::exception& error) {
    report_failure(error.what(), case_place(), {});
    return {CaseEnding::Kind::failed_with_text, error.what(), {}};
  } catch (...) {
    report_failure(kUnknownFailure, case_place(), {});
    return {CaseEnding::Kind::failed_without_text, "exception of unknown type", {}};
  }
}

// The case's result with nothing recorded yet.
CompletedCase unfinished(const PlannedCase& planned) {
  CompletedCase done;
  done.id = planned.id;
  done.desc = planned.desc();
  done.measured = planned.measured;
  return done;
}

}  // namespace

CompletedCase run_case(const PlannedCase& planned, const CaseRunSettings& settings) {
  CompletedCase done = unfinished(planned);
  std::optional<capture::Scope> capturing;
  if (settings.capture) capturing.emplace(done.output);
  const auto start = Clock::now();
  Bencher bencher;
  bencher.run_once = true;
  CaseEnding ending = call_case(planned, bencher);
  // Always measured, for the JUnit file; the consoles show it only when timing was asked for.
  done.elapsed = Clock::now() - start;
  std::optional<std::chrono::nanoseconds> exec_time;
  if (settings.timing) exec_time = done.elapsed;
  capturing.reset();

  done.outcome =
      apply_time_limit(outcome_of(done.desc, ending), done.desc.kind, exec_time, settings.timing);
  done.exec_time = exec_time;
  // A summary says more than the report only of the failure it came with.
  if (done.outcome.kind == CaseOutcome::Kind::failed) done.summary = std::move(ending.summary);
  return done;
}

CompletedCase run_benchmark(const PlannedCase& planned, bool capture) {
  CompletedCase done = unfinished(planned);
  std::optional<capture::Scope> capturing;
  if (capture) capturing.emplace(done.output);
  Bencher bencher;
  const CaseEnding ending = call_case(planned, bencher);
  capturing.reset();

  if (ending.kind == CaseEnding::Kind::returned) {
    done.outcome.kind = CaseOutcome::Kind::bench;
    done.outcome.bench = figures_of(bencher);
  } else {
    done.outcome.kind = CaseOutcome::Kind::failed;
  }
  return done;
}

CompletedCase ignored_case(const PlannedCase& planned) {
  CompletedCase done = unfinished(planned);
  done.outcome.kind = CaseOutcome::Kind::ignored;
  return done;
}

}  // namespace harness
