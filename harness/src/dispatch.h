#pragma once
// Running the ordinary cases of a run on worker threads, one new thread per case, at most a given
// number at once, with a notice for cases that run long, and the early end of a run. The schedule
// is dispatch_schedule.h; dispatch_threads.cpp runs it on the platform's threads.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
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

// The periods the dispatcher keeps. The defaults are the product's; a test program shortens them.
struct DispatchPeriods {
  // How long a case may run before it gets its notice.
  std::chrono::nanoseconds notice = std::chrono::seconds(60);
  // How long an early end waits for the running cases once their children have been ended. A
  // case that runs on without children is abandoned after it.
  std::chrono::nanoseconds grace = std::chrono::seconds(5);
};

struct DispatchSettings {
  std::size_t workers = 1;
  bool run_tests = true;  // off: every case finishes ignored without running
  CaseRunSettings run;
  DispatchPeriods periods;
};

// completed: every case was reported; stopped: `finished` asked to stop; interrupted: a stop
// request came, and nothing was reported after it.
enum class DispatchEnd { completed, stopped, interrupted };

// Worker threads that early ends left running: cases that did not finish within the grace. The
// entry owns it for the whole process: with any left, the process must end without its teardown,
// which they would meet.
struct Abandoned {
  std::size_t workers = 0;
  // What their threads still write into, kept for them as long as this lives.
  std::vector<std::shared_ptr<void>> kept{};
};

// Runs the cases in order. With more than one worker, a case still running when its notice period
// has passed gets one timed_out; nothing is ever stopped in a run that goes to its end.
//
// The run ends early when `finished` asks to stop, when an event throws (a report that cannot be
// written) or when `stop` is requested: no case starts after that, the children of the running
// cases are ended (every child this process started), and the running cases get the grace period
// to finish, so that their own clean-up removes what they made; their results are never reported.
// Cases still running after it are abandoned and counted in `abandoned`. With one worker the
// driver waits for the running case itself: a stop request ends its children at once, and a case
// that runs on regardless holds the driver until the process ends by the stop's deadline.
DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events, StopRequest& stop, Abandoned& abandoned);

}  // namespace harness
