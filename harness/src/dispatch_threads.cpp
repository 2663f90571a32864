// dispatch_cases as the product runs it: the schedule of dispatch_schedule.h over threads of the
// platform, the slots their results come back in, and the steady clock.

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "capture.h"
#include "dispatch.h"
#include "dispatch_schedule.h"
#include "errors.h"
#include "platform/platform.h"
#include "result_slots.h"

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

// A worker's whole life: its case runs, and the result is left in the slot the case was given.
void work(void* context) noexcept {
  ResultSlot& slot = *static_cast<ResultSlot*>(context);
  OsCaseStarter starter;
  slot.done.emplace(detail::run_on_worker(starter, slot.planned, slot.run));
  slot.owner->leave(slot);
}

// One thread of the platform per case, started bare on the slot the driver gives the case, which
// is where the case's result comes back. Threads still running when this goes (cases that did not
// finish within an early end's grace period) are left running and counted as abandoned; their
// slots stay for them.
class ThreadWorkers {
 public:
  // At most `at_once` cases run at a time.
  ThreadWorkers(std::size_t at_once, Abandoned& abandoned)
      : slots_(std::make_shared<ResultSlots>(at_once)), abandoned_(abandoned) {
    released_.reserve(at_once);
  }
  ThreadWorkers(const ThreadWorkers&) = delete;
  ThreadWorkers& operator=(const ThreadWorkers&) = delete;
  ~ThreadWorkers() {
    join_released();
    std::size_t left_running = 0;
    for (std::size_t i = 0; i < slots_->count(); ++i) {
      ResultSlot& slot = slots_->at(i);
      if (!slot.has_thread) continue;
      platform::detach_thread(slot.thread);
      ++left_running;
    }
    // The abandoned threads write into their slots for as long as they run.
    if (left_running > 0) abandoned_.kept.push_back(slots_);
    abandoned_.workers += left_running;
  }

  detail::TimePoint now() const { return std::chrono::steady_clock::now(); }

  void start(const PlannedCase& planned, const CaseRunSettings& run) {
    ResultSlot& slot = claim(planned.id);
    slot.planned = planned;
    slot.run = run;
    slot.thread = {&work, &slot};
    const auto started = platform::start_thread(slot.thread);
    if (started) {
      slot.has_thread = true;
      return;
    }
    detail::check_thread_failure(started.error());
    // The system has no thread to spare: run the case here and now.
    slot.done.emplace(harness::run_case(planned, run));
    slots_->leave(slot);
  }

  void hand_over(CompletedCase done) {
    ResultSlot& slot = claim(done.id);
    slot.done.emplace(std::move(done));
    slots_->leave(slot);
  }

  std::optional<CompletedCase> wait(std::optional<detail::TimePoint> until) {
    return slots_->take(until);
  }

  // The case's result has been taken: its thread is ending, and join_released joins it.
  void release(std::size_t id) {
    ResultSlot* slot = slots_->find(id);
    if (slot == nullptr) return;
    if (slot->has_thread) {
      released_.push_back(slot);
    } else {
      slots_->free(*slot);  // ran without a thread of its own
    }
  }

  // Called after the released cases have been reported, by when their threads have ended, so
  // that the driver does not sleep a second time per case.
  void join_released() {
    for (ResultSlot* slot : released_) {
      platform::join_thread(slot->thread);
      slot->has_thread = false;
      slots_->free(*slot);
    }
    released_.clear();
  }

  void end_children() { platform::end_all_children(); }

  // Shares the slots: a stop may wake them after the dispatch has returned.
  std::function<void()> waker() {
    return [slots = slots_] { slots->wake(); };
  }

 private:
  // The schedule starts no more cases than run at once, and frees each slot before it starts
  // another, so there is always one.
  ResultSlot& claim(std::size_t id) {
    ResultSlot* slot = slots_->claim(id);
    if (slot == nullptr) throw FatalError("no room for another running case");
    return *slot;
  }

  std::shared_ptr<ResultSlots> slots_;
  std::vector<ResultSlot*> released_;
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
