#pragma once
// The dispatcher's schedule: which case starts when, the notices, fail-fast and the early end,
// written against two seams, how a case and a thread start (CaseStarter, one worker) and where
// the workers of a parallel run hand their results over (Workers). dispatch_threads.cpp gives the
// production seams; a test drives the schedule with scripted ones, without threads or clocks.
// Templates, so that the production path makes direct calls: no indirection per case.

#include <algorithm>
#include <chrono>
#include <concepts>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/result.h"
#include "dispatch.h"
#include "errors.h"
#include "platform/platform.h"

namespace harness::detail {

using TimePoint = std::chrono::steady_clock::time_point;

// How a case runs, how a thread starts and what a stop request does while one case runs.
template <typename T>
concept CaseStarter = requires(T& starter, const PlannedCase& planned, const CaseRunSettings& run,
                               platform::ThreadBody body, void* context) {
  // Runs the case on the calling thread.
  { starter.run_case(planned, run) } -> std::same_as<CompletedCase>;
  // Runs body(context) on a new thread and returns when it has ended (platform::run_on_new_thread).
  { starter.run_on_new_thread(body, context) } -> std::same_as<base::Result<void, std::error_code>>;
  // Names the calling thread after the case it runs.
  starter.name_thread(std::string_view());
  // What a stop request calls, on any thread, while a case runs: ends the case's children. It may
  // be called after the dispatch has returned.
  { starter.waker() } -> std::convertible_to<std::function<void()>>;
};

// The workers of a parallel run: they start cases and hand their results over, and keep the time.
template <typename T>
concept Workers = requires(T& workers, const PlannedCase& planned, const CaseRunSettings& run,
                           CompletedCase done, std::optional<TimePoint> until, std::size_t id) {
  { workers.now() } -> std::same_as<TimePoint>;
  // Runs the case on a worker; its result comes out of wait.
  workers.start(planned, run);
  // A result that needs no worker (an ignored case) joins those to come.
  workers.hand_over(std::move(done));
  // The next result, waiting until `until` at most (without a limit when it is nullopt); nullopt
  // when none came by then or when woken.
  { workers.wait(until) } -> std::same_as<std::optional<CompletedCase>>;
  // The driver has the result of case `id`: its worker is ending.
  workers.release(id);
  // Waits for the workers released so far to end.
  workers.join_released();
  // Ends every child of the running cases.
  workers.end_children();
  // What a stop request calls, on any thread, to end the current or next wait; it may be called
  // after the dispatch has returned.
  { workers.waker() } -> std::convertible_to<std::function<void()>>;
};

// Lets a stop request wake the dispatcher for as long as this lives.
class WakeOnStop {
 public:
  WakeOnStop(StopRequest& stop, std::function<void()> wake) : stop_(stop) {
    stop_.set_wake(std::move(wake));
  }
  WakeOnStop(const WakeOnStop&) = delete;
  WakeOnStop& operator=(const WakeOnStop&) = delete;
  ~WakeOnStop() { stop_.set_wake({}); }

 private:
  StopRequest& stop_;
};

// A thread could not be had: when the system has none to spare the case runs on the driver
// instead; any other failure is fatal.
inline void check_thread_failure(std::error_code error) {
  if (error != std::errc::resource_unavailable_try_again) {
    throw FatalError("failed to spawn thread to run test: " + error.message());
  }
}

// Runs a case on the calling worker thread. Always gives a result, or the driver would wait
// forever.
template <CaseStarter Starter>
CompletedCase run_on_worker(Starter& starter, const PlannedCase& planned,
                            const CaseRunSettings& run) {
  starter.name_thread(planned.table_desc->name);
  try {
    return starter.run_case(planned, run);
  } catch (...) {
    // Only the harness's own bookkeeping can get here (run_case catches what the case throws),
    // for instance when memory runs out.
    CompletedCase failed;
    failed.id = planned.id;
    failed.desc = planned.desc();
    failed.measured = planned.measured;
    failed.outcome = {
        CaseOutcome::Kind::failed_with_message, "the harness could not run the case", {}};
    return failed;
  }
}

// Runs one case on a thread of its own and hands its result over by joining the thread: the
// driver wakes once per case, and the worker's start state is on the driver's stack. Without a
// thread to spare the case runs here and now.
template <CaseStarter Starter>
CompletedCase run_alone(Starter& starter, const PlannedCase& planned, const CaseRunSettings& run) {
  struct Job {
    Starter& starter;
    const PlannedCase& planned;
    const CaseRunSettings& run;
    std::optional<CompletedCase> done;
  } job{starter, planned, run, std::nullopt};
  const auto started = starter.run_on_new_thread(
      [](void* context) noexcept {
        Job& job = *static_cast<Job*>(context);
        job.done = run_on_worker(job.starter, job.planned, job.run);
      },
      &job);
  if (started) return std::move(*job.done);
  check_thread_failure(started.error());
  return starter.run_case(planned, run);
}

// One case at a time. The driver waits in a join, where a stop request cannot wake it: the
// request ends the running case's children instead, which ends the case, and the driver sees the
// request when the case returns.
template <CaseStarter Starter>
DispatchEnd dispatch_serially(const std::vector<PlannedCase>& cases,
                              const DispatchSettings& settings, const DispatchEvents& events,
                              StopRequest& stop, Starter& starter) {
  const WakeOnStop waking(stop, starter.waker());
  for (const PlannedCase& planned : cases) {
    if (stop.signal()) return DispatchEnd::interrupted;
    events.started(planned);
    CompletedCase done = !settings.run_tests || planned.ignore
                             ? ignored_case(planned)
                             : run_alone(starter, planned, settings.run);
    // A case that finished after the stop came is not reported.
    if (stop.signal()) return DispatchEnd::interrupted;
    if (events.finished(std::move(done))) return DispatchEnd::stopped;
  }
  return DispatchEnd::completed;
}

// The started cases whose results have not been handled yet: no more than run at once, so a
// vector searched from the front, which allocates once.
class RunningCases {
 public:
  explicit RunningCases(std::size_t at_once) { cases_.reserve(at_once); }

  void add(const PlannedCase& planned) { cases_.push_back(&planned); }
  // The case, while it runs.
  const PlannedCase* find(std::size_t id) const {
    const auto it = std::find_if(cases_.begin(), cases_.end(),
                                 [id](const PlannedCase* planned) { return planned->id == id; });
    return it == cases_.end() ? nullptr : *it;
  }
  void remove(std::size_t id) {
    std::erase_if(cases_, [id](const PlannedCase* planned) { return planned->id == id; });
  }
  std::size_t size() const { return cases_.size(); }
  bool empty() const { return cases_.empty(); }

 private:
  std::vector<const PlannedCase*> cases_;
};

struct Deadline {
  TimePoint at;
  std::size_t id;
};

// Waits for a result, bounded by the earliest deadline, until one arrives or a stop is requested
// (nullopt). Each deadline that passes gives its case a notice if the case is still running.
// The clock is read once for each wake-up.
template <Workers W>
std::optional<CompletedCase> wait_for_result(W& workers, std::deque<Deadline>& deadlines,
                                             const RunningCases& running,
                                             const DispatchEvents& events,
                                             const StopRequest& stop) {
  for (;;) {
    std::optional<CompletedCase> done = workers.wait(
        deadlines.empty() ? std::nullopt : std::optional<TimePoint>(deadlines.front().at));
    const TimePoint now = workers.now();
    while (!deadlines.empty() && deadlines.front().at <= now) {
      const std::size_t id = deadlines.front().id;
      deadlines.pop_front();
      if (const PlannedCase* planned = running.find(id)) events.timed_out(planned->desc());
    }
    if (done) return done;
    if (stop.signal()) return std::nullopt;
  }
}

// Takes a case whose result has come off the running cases and lets its worker end.
template <Workers W>
void drop_running(W& workers, RunningCases& running, std::size_t id) {
  running.remove(id);
  workers.release(id);
}

// The deadlines of finished cases give no notice: those at the front go, so that the deadlines
// kept are about as many as the cases that run.
inline void drop_finished_deadlines(std::deque<Deadline>& deadlines, const RunningCases& running) {
  while (!deadlines.empty() && running.find(deadlines.front().id) == nullptr) {
    deadlines.pop_front();
  }
}

// The early end of a parallel run: ends the children of the running cases, then waits for the
// cases, the grace period at most, dropping their results. Those still running are left to the
// workers, which abandon them.
template <Workers W>
void end_running_cases(W& workers, RunningCases& running, std::chrono::nanoseconds grace) {
  if (running.empty()) return;
  workers.end_children();
  const TimePoint give_up = workers.now() + grace;
  while (!running.empty()) {
    if (std::optional<CompletedCase> done = workers.wait(give_up)) {
      drop_running(workers, running, done->id);
    } else if (workers.now() >= give_up) {
      break;
    }
  }
  workers.join_released();
}

template <Workers W>
DispatchEnd dispatch_in_parallel(const std::vector<PlannedCase>& cases,
                                 const DispatchSettings& settings, const DispatchEvents& events,
                                 StopRequest& stop, W& workers) {
  RunningCases running(std::min(settings.workers, cases.size()));
  const WakeOnStop waking(stop, workers.waker());
  std::deque<Deadline> deadlines;  // ordered by deadline, since every case gets the same period
  std::size_t next = 0;
  try {
    while (next < cases.size() || !running.empty()) {
      // The cases started together count their notice period from one reading of the clock,
      // taken when the first of them starts: after the last finished case's report, which can
      // take long to write.
      std::optional<TimePoint> started_at;
      while (running.size() < settings.workers && next < cases.size() && !stop.signal()) {
        const PlannedCase& planned = cases[next++];
        if (!started_at) started_at = workers.now();
        deadlines.push_back({*started_at + settings.periods.notice, planned.id});
        events.started(planned);
        if (!settings.run_tests || planned.ignore) {
          workers.hand_over(ignored_case(planned));
        } else {
          workers.start(planned, settings.run);
        }
        running.add(planned);
      }
      std::optional<CompletedCase> done =
          stop.signal() ? std::nullopt : wait_for_result(workers, deadlines, running, events, stop);
      if (done) {
        drop_running(workers, running, done->id);
        drop_finished_deadlines(deadlines, running);
      }
      if (stop.signal()) {
        end_running_cases(workers, running, settings.periods.grace);
        return DispatchEnd::interrupted;
      }
      if (events.finished(std::move(*done))) {
        end_running_cases(workers, running, settings.periods.grace);
        return DispatchEnd::stopped;
      }
      workers.join_released();
    }
  } catch (...) {
    // A report could not be written, or the run cannot go on: the same early end.
    end_running_cases(workers, running, settings.periods.grace);
    throw;
  }
  return DispatchEnd::completed;
}

}  // namespace harness::detail
