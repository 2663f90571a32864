#pragma once
// The failure mechanism: a failed check throws AssertionFailure, which unwinds out of the case
// (releasing the case's resources on the way) into the harness, which records the case as failed
// and writes the failure report into the case's captured output.

#include <source_location>
#include <string>

namespace harness {

struct SourceLocation {
  std::string file;  // as the build wrote it, relative to the project root
  unsigned line = 0;
  unsigned column = 0;
};

// What a report with room for one message per failure (the JUnit file for dashboards) shows
// instead of the message, where the case can say it better there: a golden file's name and its
// diff, say, where the message shows the bytes. The console report always shows the message.
struct FailureSummary {
  std::string text;
};

class AssertionFailure {
 public:
  AssertionFailure(std::string message, SourceLocation where, std::string backtrace = {},
                   FailureSummary summary = {})
      : message_(std::move(message)),
        where_(std::move(where)),
        backtrace_(std::move(backtrace)),
        summary_(std::move(summary.text)) {}
  const std::string& message() const { return message_; }
  const SourceLocation& where() const { return where_; }
  // The stack where the failure was raised; empty unless backtraces were asked for.
  const std::string& backtrace() const { return backtrace_; }
  // The dashboard's text for the failure; empty: the message.
  const std::string& summary() const { return summary_; }

 private:
  std::string message_;
  SourceLocation where_;
  std::string backtrace_;
  std::string summary_;
};

// Ends the current case with a failure carrying the message and the caller's location.
[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// The same, with a summary for dashboards (FailureSummary).
[[noreturn]] void fail(std::string message, FailureSummary summary,
                       std::source_location where = std::source_location::current());

}  // namespace harness
