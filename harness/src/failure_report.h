#pragma once
// The report written when a case fails: which thread failed, where, and why.

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"

namespace harness {

// Set (to anything but "0") to add the stack of the failing check to every failure report.
inline constexpr const char* kBacktraceVar = "HARNESS_BACKTRACE";

bool backtrace_wanted();

// "\nthread '{thread}' ({number}) panicked at {file}:{line}:{column}:\n{message}\n"
std::string failure_report_text(std::string_view thread, std::uint64_t number,
                                const SourceLocation& where, std::string_view message);

// Writes the calling thread's failure report through its standard-error route (into its capture
// while it captures). The backtrace, taken where the failure was raised, follows when backtraces
// are wanted; otherwise the first report of the process ends with a note on how to get them.
void report_failure(std::string_view message, const SourceLocation& where,
                    std::string_view backtrace);

}  // namespace harness
