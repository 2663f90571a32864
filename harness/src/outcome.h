#pragma once
// How a case's outcome follows from the way its function ended, its expected failure and its time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "harness/case.h"
#include "options.h"
#include "records.h"

namespace harness {

// How a case function ended.
struct CaseEnding {
  enum class Kind { returned, failed_with_text, failed_without_text };
  Kind kind = Kind::returned;
  std::string
      text;  // failed_with_text: the failure's message; failed_without_text: what it carried
  std::string summary;  // the failure's text for dashboards (FailureSummary); empty: none
};

// The outcome by the expected-failure rules.
CaseOutcome outcome_of(const CaseDescriptor& desc, const CaseEnding& ending);

// With --ensure-time, an ok case that reached the critical time of its kind exceeded its limit.
CaseOutcome apply_time_limit(CaseOutcome outcome, CaseKind kind,
                             std::optional<std::chrono::nanoseconds> exec_time,
                             const std::optional<TimingOptions>& timing);

// The text between double quotes, with backslash escapes for quotes, backslashes and control
// characters.
std::string quoted(std::string_view text);

}  // namespace harness
