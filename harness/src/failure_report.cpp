#include "failure_report.h"

#include <atomic>
#include <string>

#include "capture.h"
#include "platform/platform.h"
#include "setting_table.h"
#include "text/byte_list.h"
#include "text/text.h"

namespace harness {
namespace {

std::atomic<bool> backtraces{false};
// Shared by all threads. The atomic exchange lets exactly one report see false, even when several
// cases fail at once.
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

void fail(FailureMessage message, FailureSummary summary, std::source_location where) {
  std::string backtrace = backtraces_wanted() ? platform::backtrace_text() : std::string();
  throw AssertionFailure(std::move(message), {where.file_name(), where.line(), where.column()},
                         std::move(backtrace), std::move(summary));
}

namespace {

std::size_t message_size(const FailureMessage& message) {
  std::size_t size = 0;
  for (const MessagePart& part : message) {
    size += part.kind == MessagePart::Kind::byte_list ? text::byte_list_size(part.bytes)
                                                      : part.bytes.size();
  }
  return size;
}

void append_message(std::string& out, const FailureMessage& message) {
  for (const MessagePart& part : message) {
    if (part.kind == MessagePart::Kind::byte_list) {
      text::append_byte_list(out, part.bytes);
    } else {
      out += part.bytes;
    }
  }
}

// The text parts: byte lists are digits, commas and spaces, valid by their making.
bool text_parts_are_utf8(const FailureMessage& message) {
  for (const MessagePart& part : message) {
    if (part.kind == MessagePart::Kind::text && !text::is_valid_utf8(part.bytes)) return false;
  }
  return true;
}

// What goes before the message.
std::string report_head(const SourceLocation& where) {
  return "\nthread '" + std::string(capture::thread_name()) + "' (" +
         std::to_string(capture::thread_number()) + ") panicked at " + where.file + ":" +
         std::to_string(where.line) + ":" + std::to_string(where.column) + ":\n";
}

// What follows it: the line's end, then the backtrace or, once per process, the note.
std::string report_tail(std::string_view backtrace) {
  std::string text = "\n";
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
  return text;
}

// Writes head, message and tail, the message by `append` (which adds `message_bytes` bytes);
// `message_is_utf8` is asked only when the report goes into a capture.
template <class IsUtf8, class Append>
bool write_report(const SourceLocation& where, std::string_view backtrace,
                  std::size_t message_bytes, IsUtf8 message_is_utf8, Append append) {
  const std::string head = report_head(where);
  const std::string tail = report_tail(backtrace);
  const std::size_t size = head.size() + message_bytes + tail.size();
  std::string* const captured = capture::buffer();
  if (captured == nullptr) {
    // Straight to the stream, in one write, so that it stays whole beside other threads' output.
    std::string text;
    text.reserve(size);
    text += head;
    append(text);
    text += tail;
    capture::write(platform::Stream::err, text);
    return false;
  }
  // What the case printed is checked here, once; the report's own text as it goes in.
  const bool utf8 = text::is_valid_utf8(*captured) && text::is_valid_utf8(head) &&
                    message_is_utf8() && text::is_valid_utf8(tail);
  captured->reserve(captured->size() + size);
  *captured += head;
  append(*captured);
  *captured += tail;
  return utf8;
}

}  // namespace

std::string message_text(const FailureMessage& message) {
  std::string text;
  text.reserve(message_size(message));
  append_message(text, message);
  return text;
}

bool report_failure(const FailureMessage& message, const SourceLocation& where,
                    std::string_view backtrace) {
  return write_report(
      where, backtrace, message_size(message), [&] { return text_parts_are_utf8(message); },
      [&](std::string& out) { append_message(out, message); });
}

bool report_failure(std::string_view message, const SourceLocation& where,
                    std::string_view backtrace) {
  return write_report(
      where, backtrace, message.size(), [&] { return text::is_valid_utf8(message); },
      [&](std::string& out) { out += message; });
}

}  // namespace harness
