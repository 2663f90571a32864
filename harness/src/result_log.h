#pragma once
// The optional result log file: one line per finished case of a run, or per listed case.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "harness/case.h"
#include "platform/platform.h"
#include "records.h"

namespace harness {

// "{result} {name}", then " <{seconds}s>" when the case was timed, then a line feed.
std::string run_log_line(const CaseDescriptor& desc, const CaseOutcome& outcome,
                         std::optional<std::chrono::nanoseconds> exec_time);

// "{label} {name}" and a line feed.
std::string listing_log_line(std::string_view label, const CaseDescriptor& desc);

class ResultLog {
 public:
  // Creates the file, truncating an existing one. Throws OutputError when that fails.
  explicit ResultLog(const std::string& path);

  // Appends the text and hands it to the OS at once. Throws OutputError when that fails.
  void write(std::string_view text);

 private:
  platform::OutputFile file_;
};

}  // namespace harness
