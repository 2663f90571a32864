#pragma once
// Where the worker threads of a parallel run leave their results: a slot for each case that may
// run at once, owned by the driver and reused from case to case. The driver gives a slot to each
// case it starts, the worker writes the case's result into it, and the driver takes the results
// in the order they were left. Nothing allocates after construction, so a worker whose case
// allocates nothing never touches the heap, and nothing a worker allocates is freed by the driver
// for the hand-over's sake.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "case_runner.h"
#include "platform/platform.h"
#include "selection.h"

namespace harness {

class ResultSlots;

// One case's room. The driver fills in the case and its thread before the case starts and reads
// the result once it has been left; the worker reads the case and writes `done`.
struct ResultSlot {
  ResultSlots* owner = nullptr;
  std::size_t index = 0;
  // Copies: a case abandoned by an early end may outlive the plan and the settings.
  PlannedCase planned;
  CaseRunSettings run;
  std::optional<CompletedCase> done;
  platform::OwnedThread thread;
  // The driver's bookkeeping.
  bool in_use = false;      // from claim until free
  bool has_thread = false;  // `thread` was started and is not yet joined or detached
};

class ResultSlots {
 public:
  explicit ResultSlots(std::size_t count);
  ResultSlots(const ResultSlots&) = delete;
  ResultSlots& operator=(const ResultSlots&) = delete;

  // Driver only: a free slot for case `id`, nullptr when all are in use; the slot of a case;
  // a slot given back; each slot in turn.
  ResultSlot* claim(std::size_t id);
  ResultSlot* find(std::size_t id);
  void free(ResultSlot& slot);
  std::size_t count() const { return count_; }
  ResultSlot& at(std::size_t index) { return slots_[index]; }

  // The slot's `done` is written: its result joins those to be taken. Any thread, once per claim.
  void leave(ResultSlot& slot);

  // The result left first, waiting until `until` at most (without a limit when it is nullopt);
  // nullopt when none came by then or when woken. The slot stays in use. Driver only.
  std::optional<CompletedCase> take(std::optional<std::chrono::steady_clock::time_point> until);

  // Ends the current wait, or the next one, without a result. Any thread.
  void wake();

 private:
  const std::size_t count_;
  std::unique_ptr<ResultSlot[]> slots_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  // The slots left and not yet taken, a ring in the order they were left: never more than the
  // slots.
  std::unique_ptr<std::size_t[]> left_;
  std::size_t first_left_ = 0;
  std::size_t left_count_ = 0;
  bool woken_ = false;
};

}  // namespace harness
