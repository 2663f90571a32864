#pragma once
// The report written when a case fails: which thread failed, where, and why; and harness::fail,
// which raises the failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"

namespace harness {

// Whether failures carry a backtrace: the backtrace setting, fixed once by the entry before any
// case runs. A failure is raised where no options reach (harness::fail in a case's code), so this
// is the process's, like the environment it comes from.
void set_backtraces_wanted(bool wanted);
bool backtraces_wanted();

// The message's parts joined: the text a check failed with.
std::string message_text(const FailureMessage& message);

// Writes the calling thread's failure report through its standard-error route (into its capture
// while it captures): "\nthread '{thread}' ({number}) panicked at {file}:{line}:{column}:\n",
// the message, a line feed. The backtrace, taken where the failure was raised, follows when
// backtraces are wanted; otherwise the first report of the process ends with a note on how to
// get them. Into a capture the report is appended in place, the capture grown once to its size.
// Returns whether the captured output, the report included, is valid UTF-8 (false when nothing
// captures): the byte lists, digits the harness wrote, are not looked at for that.
bool report_failure(const FailureMessage& message, const SourceLocation& where,
                    std::string_view backtrace);
bool report_failure(std::string_view message, const SourceLocation& where,
                    std::string_view backtrace);

}  // namespace harness
