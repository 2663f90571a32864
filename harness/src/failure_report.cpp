#include "failure_report.h"

#include <atomic>

#include "capture.h"
#include "platform/platform.h"
#include "setting_table.h"

namespace harness {
namespace {

std::atomic<bool> backtraces{false};
std::atomic<bool> note_written{false};

}  // namespace

void set_backtraces_wanted(bool wanted) {
  backtraces.store(wanted, std::memory_order_relaxed);
}

bool backtraces_wanted() {
  return backtraces.load(std::memory_order_relaxed);
}

// Both take the stack themselves, so that a backtrace starts at the fail the case called.
void fail(std::string message, std::source_location where) {
  // The stack is only available here, before the failure unwinds it.
  std::string backtrace = backtraces_wanted() ? platform::backtrace_text() : std::string();
  throw AssertionFailure(std::move(message), {where.file_name(), where.line(), where.column()},
                         std::move(backtrace));
}

void fail(std::string message, FailureSummary summary, std::source_location where) {
  std::string backtrace = backtraces_wanted() ? platform::backtrace_text() : std::string();
  throw AssertionFailure(std::move(message), {where.file_name(), where.line(), where.column()},
                         std::move(backtrace), std::move(summary));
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
  if (backtraces_wanted()) {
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
