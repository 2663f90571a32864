/*
 * Judges a finished case in two steps. outcome_of compares how the function ended with the failure
 * its descriptor expects, and apply_time_limit can then turn an ok outcome into an exceeded limit.
 * Neither keeps state, so the result depends on the arguments alone.
 */
#include "outcome.h"

#include "text/escape.h"

namespace harness {
namespace {

CaseOutcome failed_with(std::string message) {
  CaseOutcome outcome;
  outcome.kind = CaseOutcome::Kind::failed_with_message;
  outcome.message = std::move(message);
  return outcome;
}

CaseOutcome ok() {
  return {};
}

std::string did_not_fail_message(const CaseDescriptor& desc) {
  std::string message = "test did not panic as expected";
  if (!desc.source_path.empty()) {
    message += " at " + std::string(desc.source_path) + ":" + std::to_string(desc.start_line) +
               ":" + std::to_string(desc.start_col);
  }
  return message;
}

}  // namespace

std::string quoted(std::string_view text) {
  return text::double_quoted(text, {.nul_as_zero = true, .control = text::ControlEscape::braced});
}

CaseOutcome outcome_of(const CaseDescriptor& desc, const CaseEnding& ending) {
  using Kind = CaseEnding::Kind;
  const ExpectedFailure& expected = desc.expected_failure;
  switch (expected.kind) {
    case ExpectedFailure::Kind::none:
      if (ending.kind == Kind::returned) return ok();
      // The failure's text is not copied into the outcome here; message stays empty.
      return {CaseOutcome::Kind::failed, {}, {}};
    case ExpectedFailure::Kind::any:
      if (ending.kind == Kind::returned) return failed_with(did_not_fail_message(desc));
      return ok();
    // Only this kind needs the text of the ending, so it leaves the switch for the one below.
    case ExpectedFailure::Kind::with_message:
      break;
  }
  switch (ending.kind) {
    case Kind::returned:
      return failed_with(did_not_fail_message(desc));
    case Kind::failed_with_text:
      // A substring is enough: expecting "range" accepts "index out of range", and an empty
      // expected message accepts any text.
      if (ending.text.find(expected.message) != std::string::npos) return ok();
      return failed_with(
          "panic did not contain expected string\n      panic message: " + quoted(ending.text) +
          "\n expected substring: " + quoted(expected.message));
    case Kind::failed_without_text:
      break;
  }
  return failed_with("expected panic with string value,\n found non-string value: `" + ending.text +
                     "`\n     expected substring: " + quoted(expected.message));
}

CaseOutcome apply_time_limit(CaseOutcome outcome, CaseKind kind,
                             std::optional<std::chrono::nanoseconds> exec_time,
                             const std::optional<TimingOptions>& timing) {
  // Only an ok outcome can change, so a case that already failed keeps its own kind and message.
  if (outcome.kind != CaseOutcome::Kind::ok || !timing || !timing->error_on_excess || !exec_time) {
    return outcome;
  }
  // Reaching the limit counts as exceeding it: with a critical time of 100 ms, exactly 100 ms
  // fails.
  if (*exec_time >= timing->for_kind(kind).critical) {
    outcome.kind = CaseOutcome::Kind::time_limit_exceeded;
  }
  return outcome;
}

}  // namespace harness
