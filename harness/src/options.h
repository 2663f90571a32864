#pragma once
// The run's options as plain values: built once from the command line and the environment's
// snapshot (parse_options.h), read-only afterwards.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/case.h"

namespace harness {

enum class OutputFormat { pretty, terse, json, junit };
enum class ColorMode { automatic, always, never };
enum class IgnoredPolicy { report, include, only };

struct KindThresholds {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;

  bool operator==(const KindThresholds&) const = default;
};

struct TimingOptions {
  bool error_on_excess = false;
  KindThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  KindThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  KindThresholds documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  // The thresholds for a kind; unspecified is fixed at 60 s / 120 s.
  KindThresholds for_kind(CaseKind kind) const {
    switch (kind) {
      case CaseKind::unit:
        return unit;
      case CaseKind::integration:
        return integration;
      case CaseKind::documentation:
        return documentation;
      case CaseKind::unspecified:
        break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
  }

  bool operator==(const TimingOptions&) const = default;
};

// One shard of a run split over several processes: the selected cases whose position in table
// order, modulo total, is index.
struct Shard {
  std::size_t index = 0;
  std::size_t total = 1;

  bool operator==(const Shard&) const = default;
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredPolicy ignored_policy = IgnoredPolicy::report;
  bool exclude_should_panic = false;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;
  bool fail_fast = false;
  bool no_capture = false;
  bool show_output = false;
  std::optional<std::size_t> test_threads;
  ColorMode color = ColorMode::automatic;
  OutputFormat format = OutputFormat::pretty;
  std::optional<TimingOptions> timing;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::string> logfile;
  std::optional<Shard> shard;
  std::optional<std::string> runner_filter;        // TESTBRIDGE_TEST_ONLY, also among filters
  std::optional<std::string> shard_status_file;    // touched when the run starts
  std::optional<std::string> premature_exit_file;  // exists while the process runs
  bool no_color = false;                           // NO_COLOR is set and not empty
  std::optional<std::string> xml_output_file;      // a JUnit document of the run goes there too
  std::string program;  // args[0] as the client passed it, which names the JUnit root class

  bool operator==(const RunOptions&) const = default;
};

}  // namespace harness
