#pragma once
// Running the ordinary cases of a run on worker threads, one new thread per case, at most a given
// number at once, with a notice for cases that run long.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "case_runner.h"

namespace harness {

// What the dispatcher tells the driver. All are called on the driver's thread.
struct DispatchEvents {
  std::function<void(const PlannedCase&)> started;
  std::function<void(const CaseDescriptor&)> timed_out;
  // Returns true when the run must stop (fail-fast).
  std::function<bool(CompletedCase)> finished;
};

struct DispatchSettings {
  std::size_t workers = 1;
  bool run_tests = true;  // off: every case finishes ignored without running
  CaseRunSettings run;
};

enum class DispatchEnd { completed, stopped };

// Runs the cases in order. With more than one worker, a case still running when its notice period
// has passed gets one timed_out; nothing is ever stopped. When `finished` asks to stop, cases
// still running are abandoned: their results are never reported.
DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events);

// True once a dispatch has left worker threads running (fail-fast, or an error that ended the
// run): the process must then end without waiting for them.
bool workers_abandoned();

// How long a case may run before it gets its notice; 60 seconds unless a test shortens it.
void set_notice_period(std::chrono::nanoseconds period);
std::chrono::nanoseconds notice_period();

}  // namespace harness
