#pragma once
// What the drivers and the report formats share: outcomes and run counters.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/case.h"

namespace harness {

struct BenchFigures {
  double median_ns = 0;     // nanoseconds per iteration
  double deviation_ns = 0;  // largest sample minus smallest
  std::uint64_t mb_per_second = 0;
  double total_ns = 0;  // sum of the samples, for the JUnit time attribute
};

struct CaseOutcome {
  enum class Kind { ok, failed, failed_with_message, ignored, bench, time_limit_exceeded };
  Kind kind = Kind::ok;
  std::string message;  // failed_with_message only
  BenchFigures bench;   // bench only
};

struct CaseEntry {
  CaseDescriptor desc;
  std::string output;
  bool output_utf8 = false;  // the output is known to be valid UTF-8; false: not known
};

struct RunStats {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<std::chrono::nanoseconds> exec_time;
  std::vector<CaseEntry> successes;
  std::vector<CaseEntry> failures;  // failed_with_message entries end with "note: {message}"
  std::vector<CaseEntry> ignores;
  std::vector<CaseEntry> time_failures;
  std::map<std::string, BenchFigures, std::less<>> metrics;
};

struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

}  // namespace harness
