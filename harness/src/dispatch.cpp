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
  capture::name_thread(std::string(planned.desc.name));
  try {
    return run_case(planned, run);
  } catch (...) {
    // Only the harness's own bookkeeping can get here (run_case catches what the case throws),
    // for instance when memory runs out.
    (void)capture::end();
    return {planned.id,
            planned.desc,
            planned.measured,
            {CaseOutcome::Kind::failed_with_message, "the harness could not run the case", {}},
            std::nullopt,
            {}};
  }
}

// A thread for a case, or nullopt when the system has none to spare. Other failures to create
// one are fatal.
template <typename Body>
std::optional<std::thread> try_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::resource_unavailable_try_again) {
      throw FatalError("failed to spawn thread to run test: " + error.code().message());
    }
  }
  return std::nullopt;
}

// Starts a case; its result arrives through the queue. Returns its worker thread, if it got one.
std::optional<std::thread> start_case(const PlannedCase& planned, const DispatchSettings& settings,
                                      const std::shared_ptr<ResultQueue>& queue) {
  if (!settings.run_tests || planned.desc.ignore) {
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
// (the run stopped, or an error unwinds the driver) are left running.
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

// Sleeps on the queue, bounded by the earliest deadline, until a result arrives. Each deadline
// that passes gives its case a notice if the case is still running.
CompletedCase wait_for_result(ResultQueue& queue, std::deque<Deadline>& deadlines,
                              const RunningSet& running, const DispatchEvents& events) {
  for (;;) {
    std::optional<CompletedCase> done =
        deadlines.empty() ? std::optional(queue.pop()) : queue.pop_until(deadlines.front().at);
    const auto now = Clock::now();
    while (!deadlines.empty() && deadlines.front().at <= now) {
      const std::size_t id = deadlines.front().id;
      deadlines.pop_front();
      if (running.contains(id)) events.timed_out(running.desc(id));
    }
    if (done) return std::move(*done);
  }
}

// One case at a time: the result comes back by joining the case's thread, so the driver sleeps
// once per case and no queue is needed.
DispatchEnd dispatch_serially(const std::vector<PlannedCase>& cases,
                              const DispatchSettings& settings, const DispatchEvents& events) {
  for (const PlannedCase& planned : cases) {
    events.started(planned);
    std::optional<CompletedCase> done;
    if (!settings.run_tests || planned.desc.ignore) {
      done = ignored_case(planned);
    } else {
      std::optional<std::thread> thread =
          try_thread([&] { done = run_on_worker(planned, settings.run); });
      if (thread) {
        thread->join();
      } else {
        done = run_case(planned, settings.run);
      }
    }
    if (events.finished(std::move(*done))) return DispatchEnd::stopped;
  }
  return DispatchEnd::completed;
}

DispatchEnd dispatch_in_parallel(const std::vector<PlannedCase>& cases,
                                 const DispatchSettings& settings, const DispatchEvents& events,
                                 const std::shared_ptr<ResultQueue>& queue) {
  RunningSet running;
  std::deque<Deadline> deadlines;  // ordered by deadline, since every case gets the same period
  std::size_t next = 0;
  while (next < cases.size() || !running.empty()) {
    while (running.size() < settings.workers && next < cases.size()) {
      const PlannedCase& planned = cases[next++];
      deadlines.push_back({Clock::now() + notice_period(), planned.id});
      events.started(planned);
      running.add(planned.id, planned.desc, start_case(planned, settings, queue));
    }
    CompletedCase done = wait_for_result(*queue, deadlines, running, events);
    running.finish(done.id);
    if (events.finished(std::move(done))) return DispatchEnd::stopped;
    running.join_finished();
  }
  return DispatchEnd::completed;
}

}  // namespace

DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events) {
  if (settings.workers <= 1) return dispatch_serially(cases, settings, events);
  // Shared with the workers: an abandoned worker may still hand over its result after the driver
  // has gone.
  const auto queue = std::make_shared<ResultQueue>();
  return dispatch_in_parallel(cases, settings, events, queue);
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
