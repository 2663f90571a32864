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

// How the case function ended, and whether its captured output is known to be valid UTF-8 (a
// failure report checked it as it went in; otherwise nobody has looked yet).
struct CaseCall {
  CaseEnding ending;
  bool output_utf8 = false;
};

// Calls the case function and turns every way it can fail into a failure report (into the
// capture while capturing) and a CaseEnding. The ending carries the failure's text only for a
// case that expects a failure with a given text: only the check of that text reads it, and the
// text may show a whole program output that the report already holds.
CaseCall call_case(const PlannedCase& planned, Bencher& bencher) {
  const CaseDescriptor& desc = *planned.table_desc;
  const bool text_needed = desc.expected_failure.kind == ExpectedFailure::Kind::with_message;
  const auto kept = [text_needed](auto make_text) {
    return text_needed ? std::string(make_text()) : std::string();
  };
  // Failures that carry no place of their own are placed at the case function; the place is
  // made only for a failure.
  const auto case_place = [&desc] {
    return SourceLocation{std::string(desc.source_path), static_cast<unsigned>(desc.start_line),
                          static_cast<unsigned>(desc.start_col)};
  };
  try {
    const CaseFunction& run = desc.run;
    const CaseResult result = run.test           ? run.test()
                              : run.with_context ? run.with_context(run.context)
                                                 : run.bench(bencher);
    if (result.ok) return {{CaseEnding::Kind::returned, {}, {}}};
    const bool utf8 = report_failure(result.message, case_place(), {});
    return {{CaseEnding::Kind::failed_with_text, kept([&] { return result.message; }), {}}, utf8};
  } catch (const AssertionFailure& failure) {
    const bool utf8 = report_failure(failure.message(), failure.where(), failure.backtrace());
    return {{CaseEnding::Kind::failed_with_text,
             kept([&] { return message_text(failure.message()); }), failure.summary()},
            utf8};
  } catch (const std::exception& error) {
    const bool utf8 = report_failure(error.what(), case_place(), {});
    return {{CaseEnding::Kind::failed_with_text, kept([&] { return error.what(); }), {}}, utf8};
  } catch (...) {
    const bool utf8 = report_failure(kUnknownFailure, case_place(), {});
    return {{CaseEnding::Kind::failed_without_text, "exception of unknown type", {}}, utf8};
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
  CaseCall call = call_case(planned, bencher);
  CaseEnding& ending = call.ending;
  // Always measured, for the JUnit file; the consoles show it only when timing was asked for.
  done.elapsed = Clock::now() - start;
  std::optional<std::chrono::nanoseconds> exec_time;
  if (settings.timing) exec_time = done.elapsed;
  capturing.reset();

  done.outcome =
      apply_time_limit(outcome_of(done.desc, ending), done.desc.kind, exec_time, settings.timing);
  done.exec_time = exec_time;
  done.output_utf8 = call.output_utf8;
  // A summary says more than the report only of the failure it came with.
  if (done.outcome.kind == CaseOutcome::Kind::failed) done.summary = std::move(ending.summary);
  return done;
}

CompletedCase run_benchmark(const PlannedCase& planned, bool capture) {
  CompletedCase done = unfinished(planned);
  std::optional<capture::Scope> capturing;
  if (capture) capturing.emplace(done.output);
  Bencher bencher;
  const CaseCall call = call_case(planned, bencher);
  capturing.reset();
  done.output_utf8 = call.output_utf8;

  if (call.ending.kind == CaseEnding::Kind::returned) {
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
