/*
 * Hands finished cases over first in, first out, with both waits ending on an item, the wake flag
 * or, in pop_until, the deadline, and then sharing take().
 */
#include "result_queue.h"

namespace harness {

void ResultQueue::push(CompletedCase done) {
  {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(done));
  }
  arrived_.notify_one();
}

void ResultQueue::wake() {
  {
    const std::lock_guard lock(mutex_);
    woken_ = true;
  }
  arrived_.notify_one();
}

std::optional<CompletedCase> ResultQueue::pop() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !items_.empty() || woken_; });
  return take();
}

std::optional<CompletedCase> ResultQueue::pop_until(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, deadline, [this] { return !items_.empty() || woken_; });
  return take();
}

std::optional<CompletedCase> ResultQueue::take() {
  if (items_.empty()) {
    // Cleared only once the queue is empty: results go first, and a pending wake-up still ends a
    // later pop.
    woken_ = false;
    return std::nullopt;
  }
  CompletedCase done = std::move(items_.front());
  items_.pop_front();
  return done;
}

}  // namespace harness
