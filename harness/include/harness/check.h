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

class AssertionFailure {
 public:
  AssertionFailure(std::string message, SourceLocation where, std::string backtrace = {})
      : message_(std::move(message)), where_(std::move(where)), backtrace_(std::move(backtrace)) {}
  const std::string& message() const { return message_; }
  const SourceLocation& where() const { return where_; }
  // The stack where the failure was raised; empty unless backtraces were asked for.
  const std::string& backtrace() const { return backtrace_; }

 private:
  std::string message_;
  SourceLocation where_;
  std::string backtrace_;
};

// Ends the current case with a failure carrying the message and the caller's location.
[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

}  // namespace harness
