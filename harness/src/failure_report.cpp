/*
 * Builds the text of a failure report and sends it through the capture layer. The whole report is
 * assembled first and handed over in one write, so its pieces are not passed on separately.
 */
#include "failure_report.h"

#include <atomic>

#include "capture.h"
#include "platform/platform.h"

namespace harness {
namespace {

// Shared by all threads. The atomic exchange lets exactly one report see false, even when several
// cases fail at once.
std::atomic<bool> note_written{false};

}  // namespace

bool backtrace_wanted() {
  const std::optional<std::string> value = platform::env_var(kBacktraceVar);
  return value && *value != "0";
}

std::string failure_report_text(std::string_view thread, std::uint64_t number,
                                const SourceLocation& where, std::string_view message) {
  std::string text = "\nthread '";
  text += thread;
  text += "' (" + std::to_string(number) + ") panicked at " + where.file + ":" +
          std::to_string(where.line) + ":" + std::to_string(where.column) + ":\n";
  text += message;
  text += '\n';
  return text;
}

void report_failure(std::string_view message, const SourceLocation& where,
                    std::string_view backtrace) {
  std::string text =
      failure_report_text(capture::thread_name(), capture::thread_number(), where, message);
  if (backtrace_wanted()) {
    // With backtraces wanted but none supplied, the report ends after the message, and the note
    // stays unclaimed.
    if (!backtrace.empty()) {
      text += "stack backtrace:\n";
      text += backtrace;
      if (text.back() != '\n') text += '\n';
    }
  } else if (!note_written.exchange(true)) {
    text += "note: run with `";
    text += kBacktraceVar;
    text += "=1` environment variable to display a backtrace\n";
  }
  capture::write(platform::Stream::err, text);
}

}  // namespace harness
