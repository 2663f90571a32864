/*
 * Builds one-line texts for finished and listed cases and appends text to a log file. The line
 * builders only return strings and touch no file, so the caller joins the two steps by passing a
 * line to ResultLog::write. Opening and writing both turn a platform error into an OutputError
 * that carries its message.
 */
#include "result_log.h"

#include <system_error>

#include "bench_figures.h"
#include "errors.h"
#include "number_text.h"

namespace harness {
namespace {

platform::OutputFile open_log(const std::string& path) {
  auto file = platform::OutputFile::create(path);
  if (!file) throw OutputError(file.error().message());
  return std::move(file).value();
}

std::string result_text(const CaseDescriptor& desc, const CaseOutcome& outcome) {
  switch (outcome.kind) {
    case CaseOutcome::Kind::ok:
      return "ok";
    case CaseOutcome::Kind::failed:
      return "failed";
    case CaseOutcome::Kind::failed_with_message:
      return "failed: " + outcome.message;
    case CaseOutcome::Kind::ignored:
      if (desc.ignore_message) return "ignored: " + std::string(*desc.ignore_message);
      return "ignored";
    case CaseOutcome::Kind::bench:
      return bench_summary(outcome.bench);
    case CaseOutcome::Kind::time_limit_exceeded:
      return "failed (time limit exceeded)";
  }
  return {};
}

}  // namespace

std::string run_log_line(const CaseDescriptor& desc, const CaseOutcome& outcome,
                         std::optional<std::chrono::nanoseconds> exec_time) {
  std::string line = result_text(desc, outcome) + " " + std::string(desc.name);
  // The time goes inside the line, before the line feed; an untimed passed case named "a" gives
  // just "ok a".
  if (exec_time) line += " <" + seconds_text(*exec_time, 3) + "s>";
  line += '\n';
  return line;
}

std::string listing_log_line(std::string_view label, const CaseDescriptor& desc) {
  return std::string(label) + " " + std::string(desc.name) + "\n";
}

// Opening in the initialiser list lets a failure leave the constructor, so no ResultLog comes into
// being without its file.
ResultLog::ResultLog(const std::string& path) : file_(open_log(path)) {}

void ResultLog::write(std::string_view text) {
  if (auto written = file_.write(text); !written) throw OutputError(written.error().message());
}

}  // namespace harness
