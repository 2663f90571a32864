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

// The body of a worker thread. It always hands a result over, or the driver would wait forever.
void worker_main(const PlannedCase& planned, const CaseRunSettings& run, ResultQueue& queue) {
  capture::name_thread(std::string(planned.desc.name));
  CompletedCase done;
  try {
    done = run_case(planned, run);
  } catch (...) {
    // Only the harness's own bookkeeping can get here (run_case catches what the case throws),
    // for instance when memory runs out.
    (void)capture::end();
    done = {planned.id,
            planned.desc,
            planned.measured,
            {CaseOutcome::Kind::failed_with_message, "the harness could not run the case", {}},
            std::nullopt,
            {}};
  }
  queue.push(std::move(done));
}

// Starts a case; its result arrives through the queue. Returns its worker thread, if it got one.
std::optional<std::thread> start_case(const PlannedCase& planned, const DispatchSettings& settings,
                                      const std::shared_ptr<ResultQueue>& queue) {
  if (!settings.run_tests || planned.desc.ignore) {
    queue->push(ignored_case(planned));
    return std::nullopt;
  }
  try {
    return std::thread([planned, run = settings.run, queue] { worker_main(planned, run, *queue); });
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::resource_unavailable_try_again) {
      throw FatalError("failed to spawn thread to run test: " + error.code().message());
    }
  }
  // The system has no thread to spare: run the case here and now.
  queue->push(run_case(planned, settings.run));
  return std::nullopt;
}

// The started cases whose results have not been handled yet. Threads still in it when it goes
// (the run stopped, or an error unwinds the driver) are left running.
class RunningSet {
 public:
  RunningSet() = default;
  RunningSet(const RunningSet&) = delete;
  RunningSet& operator=(const RunningSet&) = delete;
  ~RunningSet() {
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

  // Waits for the case's thread to end and forgets the case.
  void finish(std::size_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (it->second.thread && it->second.thread->joinable()) it->second.thread->join();
    entries_.erase(it);
  }

 private:
  struct Entry {
    CaseDescriptor desc;
    std::optional<std::thread> thread;
  };
  std::map<std::size_t, Entry> entries_;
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

DispatchEnd dispatch_serially(const std::vector<PlannedCase>& cases,
                              const DispatchSettings& settings, const DispatchEvents& events,
                              const std::shared_ptr<ResultQueue>& queue) {
  for (const PlannedCase& planned : cases) {
    RunningSet running;
    events.started(planned);
    running.add(planned.id, planned.desc, start_case(planned, settings, queue));
    CompletedCase done = queue->pop();
    running.finish(done.id);
    if (events.finished(std::move(done))) return DispatchEnd::stopped;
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
  }
  return DispatchEnd::completed;
}

}  // namespace

DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events) {
  // Shared with the workers: an abandoned worker may still hand over its result after the driver
  // has gone.
  const auto queue = std::make_shared<ResultQueue>();
  if (settings.workers <= 1) return dispatch_serially(cases, settings, events, queue);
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
