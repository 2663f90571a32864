/*
 * Passes results from workers to the driver through a ring of slot indices guarded by the mutex. A
 * slot goes through claim, leave, take and free in that order. claim, find and free use in_use
 * without the lock, so they must stay on the driver's thread.
 */
#include "result_slots.h"

namespace harness {

ResultSlots::ResultSlots(std::size_t count)
    : count_(count),
      slots_(std::make_unique<ResultSlot[]>(count)),
      left_(std::make_unique<std::size_t[]>(count)) {
  for (std::size_t i = 0; i < count; ++i) {
    slots_[i].owner = this;
    slots_[i].index = i;
  }
}

ResultSlot* ResultSlots::claim(std::size_t id) {
  for (std::size_t i = 0; i < count_; ++i) {
    ResultSlot& slot = slots_[i];
    if (slot.in_use) continue;
    slot.in_use = true;
    slot.planned.id = id;
    return &slot;
  }
  return nullptr;
}

ResultSlot* ResultSlots::find(std::size_t id) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (slots_[i].in_use && slots_[i].planned.id == id) return &slots_[i];
  }
  return nullptr;
}

void ResultSlots::free(ResultSlot& slot) {
  slot.done.reset();
  slot.in_use = false;
}

void ResultSlots::leave(ResultSlot& slot) {
  {
    const std::lock_guard lock(mutex_);
    // Appends behind the newest entry: with 3 slots, first_left_ 2 and left_count_ 1, the index
    // goes to (2 + 1) % 3 = 0.
    left_[(first_left_ + left_count_++) % count_] = slot.index;
  }
  arrived_.notify_one();
}

std::optional<CompletedCase> ResultSlots::take(
    std::optional<std::chrono::steady_clock::time_point> until) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return left_count_ > 0 || woken_; };
  if (until) {
    arrived_.wait_until(lock, *until, ready);
  } else {
    arrived_.wait(lock, ready);
  }
  // Results go before a wake-up: woken_ stays set until a call finds the ring empty.
  if (left_count_ == 0) {
    woken_ = false;
    return std::nullopt;
  }
  ResultSlot& slot = slots_[left_[first_left_]];
  first_left_ = (first_left_ + 1) % count_;
  --left_count_;
  std::optional<CompletedCase> done = std::move(slot.done);
  // A moved-from optional still holds a value, so it is emptied explicitly.
  slot.done.reset();
  return done;
}

void ResultSlots::wake() {
  {
    const std::lock_guard lock(mutex_);
    woken_ = true;
  }
  arrived_.notify_one();
}

}  // namespace harness
