#pragma once
// The failure mechanism: a failed check throws AssertionFailure, which unwinds out of the case
// (releasing the case's resources on the way) into the harness, which records the case as failed
// and writes the failure report into the case's captured output.

#include <source_location>
#include <string>
#include <utility>
#include <vector>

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

// One part of a failure message: text as it stands, or bytes shown as their byte values
// ("[104, 105]"). A message that shows whole program outputs is kept in parts and joined only
// where the failure report is written, straight into the case's captured output: the message is
// never held twice.
struct MessagePart {
  enum class Kind { text, byte_list };
  Kind kind = Kind::text;
  std::string bytes;
};
using FailureMessage = std::vector<MessagePart>;

class AssertionFailure {
 public:
  AssertionFailure(std::string message, SourceLocation where, std::string backtrace = {},
                   FailureSummary summary = {})
      : AssertionFailure(FailureMessage{{MessagePart::Kind::text, std::move(message)}},
                         std::move(where), std::move(backtrace), std::move(summary)) {}
  AssertionFailure(FailureMessage message, SourceLocation where, std::string backtrace = {},
                   FailureSummary summary = {})
      : message_(std::move(message)),
        where_(std::move(where)),
        backtrace_(std::move(backtrace)),
        summary_(std::move(summary.text)) {}
  const FailureMessage& message() const { return message_; }
  const SourceLocation& where() const { return where_; }
  // The stack where the failure was raised; empty unless backtraces were asked for.
  const std::string& backtrace() const { return backtrace_; }
  // The dashboard's text for the failure; empty: the message.
  const std::string& summary() const { return summary_; }

 private:
  FailureMessage message_;
  SourceLocation where_;
  std::string backtrace_;
  std::string summary_;
};

// Ends the current case with a failure carrying the message and the caller's location.
[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// The same with a message in parts (MessagePart) and a summary for dashboards (FailureSummary).
[[noreturn]] void fail(FailureMessage message, FailureSummary summary,
                       std::source_location where = std::source_location::current());

}  // namespace harness
