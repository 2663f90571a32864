#include "result_log.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "bench_figures.h"
#include "errors.h"
#include "number_text.h"

namespace harness {
namespace {

// The stream library keeps no reason of its own; the failed system call left it in errno.
[[noreturn]] void throw_last_error() {
  const int code = errno != 0 ? errno : EIO;
  throw OutputError(std::error_code(code, std::generic_category()).message());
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
  if (exec_time) line += " <" + seconds_text(*exec_time, 3) + "s>";
  line += '\n';
  return line;
}

std::string listing_log_line(std::string_view label, const CaseDescriptor& desc) {
  return std::string(label) + " " + std::string(desc.name) + "\n";
}

ResultLog::ResultLog(const std::string& path) {
  errno = 0;
  const std::u8string utf8(path.begin(), path.end());
  file_.open(std::filesystem::path(utf8), std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) throw_last_error();
}

void ResultLog::write(std::string_view text) {
  errno = 0;
  file_.write(text.data(), static_cast<std::streamsize>(text.size()));
  file_.flush();
  if (!file_) throw_last_error();
}

}  // namespace harness
