// dispatch_cases as the product runs it: the schedule of dispatch_schedule.h over threads of the
// platform, a queue for their results and the steady clock.

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "capture.h"
#include "dispatch.h"
#include "dispatch_schedule.h"
#include "platform/platform.h"
#include "result_queue.h"

namespace harness {
namespace {

// Cases run by the harness on threads of the platform, their children ended by the platform.
struct OsCaseStarter {
  CompletedCase run_case(const PlannedCase& planned, const CaseRunSettings& run) {
    return harness::run_case(planned, run);
  }
  base::Result<void, std::error_code> run_on_new_thread(platform::ThreadBody body, void* context) {
    return platform::run_on_new_thread(body, context);
  }
  void name_thread(std::string_view name) { capture::name_thread(name); }
  std::function<void()> waker() {
    return [] { platform::end_all_children(); };
  }
};

// A thread for a case, or nullopt when the system has none to spare.
template <typename Body>
std::optional<std::thread> try_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    detail::check_thread_failure(error.code());
  }
  return std::nullopt;
}

// One std::thread per case, handing its result over through a queue. Threads still running when
// this goes (cases that did not finish within an early end's grace period) are left running and
// counted as abandoned.
class ThreadWorkers {
 public:
  // At most `at_once` cases run at a time.
  ThreadWorkers(std::size_t at_once, Abandoned& abandoned) : abandoned_(abandoned) {
    running_.reserve(at_once);
    released_.reserve(at_once);
  }
  ThreadWorkers(const ThreadWorkers&) = delete;
  ThreadWorkers& operator=(const ThreadWorkers&) = delete;
  ~ThreadWorkers() {
    join_released();
    for (auto& [id, thread] : running_) {
      thread.detach();
      ++abandoned_.workers;
    }
  }

  detail::TimePoint now() const { return std::chrono::steady_clock::now(); }

  void start(const PlannedCase& planned, const CaseRunSettings& run) {
    // The case by value: an abandoned thread may outlive the plan.
    std::optional<std::thread> thread = try_thread([planned, run, queue = queue_] {
      OsCaseStarter starter;
      queue->push(detail::run_on_worker(starter, planned, run));
    });
    if (thread) {
      running_.emplace_back(planned.id, std::move(*thread));
    } else {
      // The system has no thread to spare: run the case here and now.
      queue_->push(harness::run_case(planned, run));
    }
  }

  void hand_over(CompletedCase done) { queue_->push(std::move(done)); }

  std::optional<CompletedCase> wait(std::optional<detail::TimePoint> until) {
    return until ? queue_->pop_until(*until) : queue_->pop();
  }

  // The thread has handed its result over and is ending; join_released joins it.
  void release(std::size_t id) {
    const auto it = std::find_if(running_.begin(), running_.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it == running_.end()) return;  // ran without a thread of its own
    released_.push_back(std::move(it->second));
    running_.erase(it);
  }

  // Called after the released cases have been reported, by when their threads have ended, so
  // that the driver does not sleep a second time per case.
  void join_released() {
    for (std::thread& thread : released_) thread.join();
    released_.clear();
  }

  void end_children() { platform::end_all_children(); }

  // Shares the queue: a stop may wake it after the dispatch has returned.
  std::function<void()> waker() {
    return [queue = queue_] { queue->wake(); };
  }

 private:
  // Shared with the threads: an abandoned one may still hand over its result after the driver
  // has gone.
  std::shared_ptr<ResultQueue> queue_ = std::make_shared<ResultQueue>();
  std::vector<std::pair<std::size_t, std::thread>> running_;
  std::vector<std::thread> released_;
  Abandoned& abandoned_;
};

}  // namespace

DispatchEnd dispatch_cases(const std::vector<PlannedCase>& cases, const DispatchSettings& settings,
                           const DispatchEvents& events, StopRequest& stop, Abandoned& abandoned) {
  if (settings.workers <= 1) {
    OsCaseStarter starter;
    return detail::dispatch_serially(cases, settings, events, stop, starter);
  }
  ThreadWorkers workers(std::min(settings.workers, cases.size()), abandoned);
  return detail::dispatch_in_parallel(cases, settings, events, stop, workers);
}

}  // namespace harness
