#pragma once
// Running the ordinary cases of a run on worker threads, one new thread per case, at most a given
// number at once, with a notice for cases that run long, and the early end of a run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "case_runner.h"
#include "stop_request.h"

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

// completed: every case was reported; stopped: `finished` asked to stop; interrupted: a stop
// request came, and nothing was reported after it.
enum class DispatchEnd { completed, stopped, interrupted };

// How long an early end waits for the running cases once their children have been ended. A case
// that runs on without children is abandoned after it.
inline constexpr std::chrono::seconds kEarlyEndGrace{5};

// Runs the cases in order. With more than one worker, a case still running when its notice period
// has passed gets one timed_out; nothing is ever stopped in a run that goes to its end.
//
// The run ends early when `finished` asks to stop, when an event throws (a report that cannot be
// written) or when `stop` is requested: no case starts after that, the children of the running
// cases are ended (every child this process started), and the running cases get kEarlyEndGrace to
// finish, so that their own clean-up removes what they made; their results are never reported.
// Cases still running after it are abandoned. With one worker the driver waits for the running
// case itself: a stop request ends its children at once, and a case that runs on regardless
// holds the driver until the process ends by the stop's deadline.
DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events, StopRequest& stop);

// True once a dispatch has left worker threads running (an early end with a case that did not
// finish in time): the process must then end without waiting for them.
bool workers_abandoned();

// How long a case may run before it gets its notice; 60 seconds unless a test shortens it.
void set_notice_period(std::chrono::nanoseconds period);
std::chrono::nanoseconds notice_period();

}  // namespace harness
