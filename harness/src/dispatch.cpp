#include "dispatch.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "capture.h"
#include "errors.h"
#include "platform/platform.h"
#include "result_queue.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> abandoned{false};
std::atomic<std::chrono::nanoseconds::rep> notice_ns{
    std::chrono::nanoseconds(std::chrono::seconds(60)).count()};

// Runs a case on the calling worker thread. Always gives a result, or the driver would wait
// forever.
CompletedCase run_on_worker(const PlannedCase& planned, const CaseRunSettings& run) {
  capture::name_thread(planned.table_desc->name);
  try {
    return run_case(planned, run);
  } catch (...) {
    // Only the harness's own bookkeeping can get here (run_case catches what the case throws),
    // for instance when memory runs out.
    return {planned.id,
            planned.desc(),
            planned.measured,
            {CaseOutcome::Kind::failed_with_message, "the harness could not run the case", {}},
            std::nullopt,
            {}};
  }
}

// A thread could not be had: when the system has none to spare the case runs on the driver
// instead; any other failure is fatal.
void check_thread_failure(std::error_code error) {
  if (error != std::errc::resource_unavailable_try_again) {
    throw FatalError("failed to spawn thread to run test: " + error.message());
  }
}

// A thread for a case, or nullopt when the system has none to spare.
template <typename Body>
std::optional<std::thread> try_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    check_thread_failure(error.code());
  }
  return std::nullopt;
}

// Starts a case; its result arrives through the queue. Returns its worker thread, if it got one.
std::optional<std::thread> start_case(const PlannedCase& planned, const DispatchSettings& settings,
                                      const std::shared_ptr<ResultQueue>& queue) {
  if (!settings.run_tests || planned.ignore) {
    queue->push(ignored_case(planned));
    return std::nullopt;
  }
  std::optional<std::thread> thread = try_thread(
      [planned, run = settings.run, queue] { queue->push(run_on_worker(planned, run)); });
  // The system has no thread to spare: run the case here and now.
  if (!thread) queue->push(run_case(planned, settings.run));
  return thread;
}

// The started cases whose results have not been handled yet. Threads still in it when it goes
// (cases that did not finish within an early end's grace period) are left running.
class RunningSet {
 public:
  RunningSet() = default;
  RunningSet(const RunningSet&) = delete;
  RunningSet& operator=(const RunningSet&) = delete;
  ~RunningSet() {
    join_finished();
    for (auto& [id, entry] : entries_) {
      if (entry.thread && entry.thread->joinable()) {
        entry.thread->detach();
        abandoned = true;
      }
    }
  }

  void add(std::size_t id, const CaseDescriptor& desc, std::optional<std::thread> thread) {
    entries_.emplace(id, Entry{desc, std::move(thread)});
  }
  bool contains(std::size_t id) const { return entries_.contains(id); }
  const CaseDescriptor& desc(std::size_t id) const { return entries_.at(id).desc; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Forgets the case; its thread, which has handed its result over and is ending, is joined by
  // join_finished.
  void finish(std::size_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (it->second.thread && it->second.thread->joinable()) {
      finished_.push_back(std::move(*it->second.thread));
    }
    entries_.erase(it);
  }

  // Joins the threads of finished cases. Called after their results have been reported, by when
  // they have ended, so that the driver does not sleep a second time per case.
  void join_finished() {
    for (std::thread& thread : finished_) thread.join();
    finished_.clear();
  }

 private:
  struct Entry {
    CaseDescriptor desc;
    std::optional<std::thread> thread;
  };
  std::map<std::size_t, Entry> entries_;
  std::vector<std::thread> finished_;
};

struct Deadline {
  Clock::time_point at;
  std::size_t id;
};

// Sleeps on the queue, bounded by the earliest deadline, until a result arrives or a stop is
// requested (nullopt). Each deadline that passes gives its case a notice if the case is still
// running.
std::optional<CompletedCase> wait_for_result(ResultQueue& queue, std::deque<Deadline>& deadlines,
                                             const RunningSet& running,
                                             const DispatchEvents& events,
                                             const StopRequest& stop) {
  for (;;) {
    std::optional<CompletedCase> done =
        deadlines.empty() ? queue.pop() : queue.pop_until(deadlines.front().at);
    const auto now = Clock::now();
    while (!deadlines.empty() && deadlines.front().at <= now) {
      const std::size_t id = deadlines.front().id;
      deadlines.pop_front();
      if (running.contains(id)) events.timed_out(running.desc(id));
    }
    if (done) return done;
    if (stop.signal()) return std::nullopt;
  }
}

// The early end of a parallel run: ends the children of the running cases, then waits for the
// cases, the grace period at most, dropping their results. Those still running are left to the
// RunningSet, which abandons them.
void end_running_cases(RunningSet& running, ResultQueue& queue) {
  if (running.empty()) return;
  platform::end_all_children();
  const auto give_up = Clock::now() + kEarlyEndGrace;
  while (!running.empty()) {
    if (std::optional<CompletedCase> done = queue.pop_until(give_up)) {
      running.finish(done->id);
    } else if (Clock::now() >= give_up) {
      break;
    }
  }
  running.join_finished();
}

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

// Runs one case on a thread of its own and hands its result over by joining the thread: the
// driver wakes once per case, and the worker's start state is on the driver's stack. Without a
// thread to spare the case runs here and now.
CompletedCase run_alone(const PlannedCase& planned, const CaseRunSettings& run) {
  struct Job {
    const PlannedCase& planned;
    const CaseRunSettings& run;
    std::optional<CompletedCase> done;
  } job{planned, run, std::nullopt};
  const auto started = platform::run_on_new_thread(
      [](void* context) noexcept {
        Job& job = *static_cast<Job*>(context);
        job.done = run_on_worker(job.planned, job.run);
      },
      &job);
  if (started) return std::move(*job.done);
  check_thread_failure(started.error());
  return run_case(planned, run);
}

// One case at a time. The driver waits in a join, where a stop request cannot wake it: the
// request ends the running case's children instead, which ends the case, and the driver sees the
// request when the case returns.
DispatchEnd dispatch_serially(const std::vector<PlannedCase>& cases,
                              const DispatchSettings& settings, const DispatchEvents& events,
                              StopRequest& stop) {
  const WakeOnStop waking(stop, [] { platform::end_all_children(); });
  for (const PlannedCase& planned : cases) {
    if (stop.signal()) return DispatchEnd::interrupted;
    events.started(planned);
    CompletedCase done = !settings.run_tests || planned.ignore ? ignored_case(planned)
                                                               : run_alone(planned, settings.run);
    // A case that finished after the stop came is not reported.
    if (stop.signal()) return DispatchEnd::interrupted;
    if (events.finished(std::move(done))) return DispatchEnd::stopped;
  }
  return DispatchEnd::completed;
}

DispatchEnd dispatch_in_parallel(const std::vector<PlannedCase>& cases,
                                 const DispatchSettings& settings, const DispatchEvents& events,
                                 StopRequest& stop, const std::shared_ptr<ResultQueue>& queue) {
  RunningSet running;
  const WakeOnStop waking(stop, [queue] { queue->wake(); });
  std::deque<Deadline> deadlines;  // ordered by deadline, since every case gets the same period
  std::size_t next = 0;
  try {
    while (next < cases.size() || !running.empty()) {
      while (running.size() < settings.workers && next < cases.size() && !stop.signal()) {
        const PlannedCase& planned = cases[next++];
        deadlines.push_back({Clock::now() + notice_period(), planned.id});
        events.started(planned);
        running.add(planned.id, planned.desc(), start_case(planned, settings, queue));
      }
      std::optional<CompletedCase> done =
          stop.signal() ? std::nullopt : wait_for_result(*queue, deadlines, running, events, stop);
      if (done) running.finish(done->id);
      if (stop.signal()) {
        end_running_cases(running, *queue);
        return DispatchEnd::interrupted;
      }
      if (events.finished(std::move(*done))) {
        end_running_cases(running, *queue);
        return DispatchEnd::stopped;
      }
      running.join_finished();
    }
  } catch (...) {
    // A report could not be written, or the run cannot go on: the same early end.
    end_running_cases(running, *queue);
    throw;
  }
  return DispatchEnd::completed;
}

}  // namespace

DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events, StopRequest& stop) {
  if (settings.workers <= 1) return dispatch_serially(cases, settings, events, stop);
  // Shared with the workers: an abandoned worker may still hand over its result after the driver
  // has gone.
  const auto queue = std::make_shared<ResultQueue>();
  return dispatch_in_parallel(cases, settings, events, stop, queue);
}

bool workers_abandoned() {
  return abandoned;
}

void set_notice_period(std::chrono::nanoseconds period) {
  notice_ns = period.count();
}

std::chrono::nanoseconds notice_period() {
  return std::chrono::nanoseconds(notice_ns.load());
}

}  // namespace harness
